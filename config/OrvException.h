#pragma once
// The exception of a failure that must reach the user: what() is the catalogue key
// ("g_strOrv.section.key"), GetText() the entry's text. It owns nothing.
#include <exception>
#include <type_traits>

class OrvExceptionBase : public std::exception {
public:
    virtual const wchar_t* GetText() const = 0;
};

// Instantiated as OrvException<Config::String&>, e.g.
//   throw OrvException<Config::String&>("g_strOrv.out_of_memory", *g_strOrv.out_of_memory);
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
