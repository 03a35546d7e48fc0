#pragma once
// The exception of a failure that must reach the user: what() is the catalogue key
// ("g_strOrv.section.key"), GetText() the entry's text. It owns nothing.
#include <exception>
#include <type_traits>

class OrvExceptionBase : public std::exception {
public:
    virtual const wchar_t* GetText() const = 0;
};

// Instantiated as OrvException<Config::String&>, always through CATALOGUE_FAILURE below.
template <class Entry> class OrvException : public OrvExceptionBase {
public:
    // The key must outlive the exception (a string literal of the throw site).
    OrvException(const char* key, Entry entry) noexcept : key_(key), entry_(&entry) {}

    const char* what() const noexcept override { return key_; }
    const wchar_t* GetText() const override { return entry_->GetValue().c_str(); }

private:
    const char* key_;
    std::remove_reference_t<Entry>* entry_;
};

// The catalogue failure of the entry g_strOrv.<path>, named by its key, e.g.
//   throw CATALOGUE_FAILURE(clientcmd.app_closed);   // "g_strOrv.clientcmd.app_closed"
//   throw CATALOGUE_FAILURE(out_of_memory);          // "g_strOrv.out_of_memory"
// A macro, so that the key text and the entry come from one spelling. Needs
// config/MessageCatalogue.h where it is used.
#define CATALOGUE_FAILURE(path) OrvException<Config::String&>("g_strOrv." #path, *g_strOrv.path)
