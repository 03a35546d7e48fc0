/*
 * Builds g_strOrv by expanding the X-macro list in MessageCatalogue.def three times: once into a
 * builder function per section, once into Release, and once into BuildMessageCatalogue, which adds
 * each section table under the root and declares each top-level entry. Tables stay locked except
 * while an entry or section is being added. While a table is locked, its Get returns null for a
 * missing name or another type, so it creates nothing. A static initialiser runs the build with no
 * root, so the record owns its root.
 */
#include "config/MessageCatalogue.h"

namespace {

// A locked table would make AddString return null, so the lock is lifted only for this call. A key
// that already holds a string keeps its text, and the default given here is not applied.
Config::String* DeclareEntry(Config::Table& table, const char* key, const wchar_t* text)
{
    table.SetLocked(false);
    Config::String* entry = table.AddString(key, text);
    table.SetLocked(true);
    return entry;
}

}  // namespace

// With no table given, the section creates and owns one; a given table stays with its owner, here
// the root it was added to.
void CatalogueSection::Attach(Config::Table* given)
{
    if (!given) {
        owned = std::make_unique<Config::Table>();
        given = owned.get();
    }
    table = given;
    table->SetLocked(true);
}

void CatalogueSection::Release()
{
    // An owned table is destroyed here, while a borrowed one is only forgotten.
    owned.reset();
    table = nullptr;
}

// Each section expands into its own BuildCatalogueSection, which ORV_END_SECTION closes; every
// ORV_ENTRY in it stores the entry's pointer in the section record, and top-level entries expand
// to nothing here.
#define ORV_SECTION(name)                                                                          \
    static void BuildCatalogueSection(MessageCatalogue::Section_##name& s, Config::Table* table)   \
    {                                                                                              \
        s.Attach(table);
#define ORV_ENTRY(key, text) s.key = DeclareEntry(*s.table, #key, text);
#define ORV_END_SECTION(name) }
#define ORV_TOP(key, text)
#include "config/MessageCatalogue.def"
#undef ORV_SECTION
#undef ORV_ENTRY
#undef ORV_END_SECTION
#undef ORV_TOP

void MessageCatalogue::Release()
{
// Assigning a fresh section record destroys any table it owned and nulls all of its entry
// pointers.
#define ORV_SECTION(name) name = Section_##name();
#define ORV_ENTRY(key, text)
#define ORV_END_SECTION(name)
#define ORV_TOP(key, text) key = nullptr;
#include "config/MessageCatalogue.def"
#undef ORV_SECTION
#undef ORV_ENTRY
#undef ORV_END_SECTION
#undef ORV_TOP
    // The root goes last; sections built under it are its children and are destroyed with it.
    ownedRoot.reset();
    root = nullptr;
}

void BuildMessageCatalogue(MessageCatalogue& c, Config::Table* root)
{
    try {
        if (!root) {
            c.ownedRoot = std::make_unique<Config::Table>();
            root = c.ownedRoot.get();
        }
        c.root = root;
        root->SetLocked(true);
// Each section table is added under the root while the root is briefly unlocked, then filled by
// that section's builder; an existing table of that name is reused.
#define ORV_SECTION(name)                                                                          \
    {                                                                                              \
        root->SetLocked(false);                                                                    \
        Config::Table* section = root->AddTable(#name);                                            \
        root->SetLocked(true);                                                                     \
        BuildCatalogueSection(c.name, section);                                                    \
    }
#define ORV_ENTRY(key, text)
#define ORV_END_SECTION(name)
#define ORV_TOP(key, text) c.key = DeclareEntry(*root, #key, text);
#include "config/MessageCatalogue.def"
#undef ORV_SECTION
#undef ORV_ENTRY
#undef ORV_END_SECTION
#undef ORV_TOP
    } catch (...) {
        // Drops whatever the build produced so far, so no pointer is left into a destroyed table;
        // tables already added to a caller's root stay there.
        c.Release();
        throw;
    }
}

// Constant-initialised (all null) before any dynamic initialiser runs, built by the
// initialiser below, destroyed exactly once by its own destructor at exit.
MessageCatalogue g_strOrv;

namespace {

struct InitMessageCatalogue {
    // Fills g_strOrv during this translation unit's dynamic initialisation.
    InitMessageCatalogue() { BuildMessageCatalogue(g_strOrv, nullptr); }
} s_initMessageCatalogue;

}  // namespace
