#pragma once
// The message catalogue g_strOrv: one record per section with a typed pointer per message,
// over a tree of Config::Table sections holding Config::String entries. Code reads a text
// through its pointer (g_strOrv.transport.conn_error->GetValue()), never by name.
//
// g_strOrv is built by a static initialiser of this library and destroyed once at exit:
// no other static initialiser or static destructor may read it.
#include "config/String.h"
#include "config/Table.h"

#include <memory>

struct CatalogueSection {
    Config::Table* table = nullptr;
    std::unique_ptr<Config::Table> owned;  // set only when the section made its own table

    // The first step of every section build: take the given table or create and own one;
    // either way it ends up locked.
    void Attach(Config::Table* given);
    void Release();
};

struct MessageCatalogue {
    Config::Table* root = nullptr;
    std::unique_ptr<Config::Table> ownedRoot;  // set when the record created the root

#define ORV_SECTION(name) struct Section_##name : CatalogueSection {
#define ORV_ENTRY(key, text) Config::String* key = nullptr;
#define ORV_END_SECTION(name)                                                                      \
    }                                                                                              \
    name;
#define ORV_TOP(key, text) Config::String* key = nullptr;
#include "config/MessageCatalogue.def"
#undef ORV_SECTION
#undef ORV_ENTRY
#undef ORV_END_SECTION
#undef ORV_TOP

    MessageCatalogue() = default;
    MessageCatalogue(const MessageCatalogue&) = delete;
    MessageCatalogue& operator=(const MessageCatalogue&) = delete;
    // Members go in reverse order: owned section tables first, then an owned root.
    ~MessageCatalogue() = default;

    // Destroys every table the record owns and clears every pointer; harmless when repeated.
    void Release();
};

// Builds the whole catalogue into the given root, or into a new root the record owns.
// On failure everything the record owns is destroyed and the exception propagates.
void BuildMessageCatalogue(MessageCatalogue& catalogue, Config::Table* root);

extern MessageCatalogue g_strOrv;
