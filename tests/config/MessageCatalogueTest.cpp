/*
 * Checks the message catalogue against its data file: each entry must be a String in the locked
 * settings tree and a pointer in the g_strOrv record, with the text the file gives. The file is
 * expanded here through the same X-macros, so the expected entries come from the same source as
 * the catalogue. Other tests cover the root's name order, exact texts including blanks and line
 * feeds, locked tables, building into a caller's root, and releasing.
 */
#include "config/MessageCatalogue.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Config;

namespace {

// Every entry as the data file lists it, with the record's pointer for it.
struct Entry {
    const char* section;  // null for a top-level entry
    const char* key;
    const wchar_t* text;
    String* pointer;
};

// ORV_SECTION opens a block binding s and section for the ORV_ENTRY lines up to ORV_END_SECTION;
// ORV_TOP reads a top-level member of the record.
std::vector<Entry> EntriesOf(MessageCatalogue& c)
{
    std::vector<Entry> entries;
#define ORV_SECTION(name)                                                                          \
    {                                                                                              \
        auto& s = c.name;                                                                          \
        const char* section = #name;
#define ORV_ENTRY(key, text) entries.push_back({section, #key, text, s.key});
#define ORV_END_SECTION(name) }
#define ORV_TOP(key, text) entries.push_back({nullptr, #key, text, c.key});
#include "config/MessageCatalogue.def"
#undef ORV_SECTION
#undef ORV_ENTRY
#undef ORV_END_SECTION
#undef ORV_TOP
    return entries;
}

struct NameCollector : ITableVisitor {
    std::vector<std::string> names;
    bool Visit(IVar*, const char* name) override
    {
        names.push_back(name);
        return true;
    }
};

TEST(MessageCatalogue, RootHoldsSectionsAndTopLevelEntriesInNameOrder)
{
    NameCollector visitor;
    // ForEach goes on while Visit returns true, so it reports true after seeing every child.
    EXPECT_TRUE(g_strOrv.root->ForEach(&visitor));
    // Names sort by byte, so the capital first letter of the first name puts it before every
    // lowercase one.
    const std::vector<std::string> expected = {"QueryPerformanceFrequency_failed",
                                               "address",
                                               "adm",
                                               "clientcmd",
                                               "connection_dialog",
                                               "create_graphics_device_error",
                                               "csv",
                                               "desktop",
                                               "imgloader",
                                               "open_colors_failed",
                                               "orv",
                                               "out_of_memory",
                                               "proxy",
                                               "schemeandroid",
                                               "schemetcp",
                                               "server",
                                               "softwareupdate",
                                               "tracecollector",
                                               "tracelistener",
                                               "transport",
                                               "unicode_convert_fail",
                                               "unknown_type",
                                               "win32layer",
                                               "winsock_init_failed"};
    EXPECT_EQ(visitor.names, expected);
}

TEST(MessageCatalogue, EveryEntryOfTheDataFileIsInTheTreeAndTheRecord)
{
    const std::vector<Entry> entries = EntriesOf(g_strOrv);
    ASSERT_EQ(entries.size(), 170u);
    size_t sections = 0;
    const char* lastSection = nullptr;
    std::map<std::string, size_t> perTable;
    for (const Entry& e : entries) {
        const std::string name = std::string(e.section ? e.section : "") + "." + e.key;
        IVarTable* table = g_strOrv.root;
        if (e.section) {
            // A section is counted when its name differs from the previous entry's, which assumes
            // each section's entries are listed together.
            if (!lastSection || std::string(lastSection) != e.section) ++sections;
            lastSection = e.section;
            IVar* section = g_strOrv.root->Get(e.section, VarAny);
            ASSERT_NE(section, nullptr) << name;
            table = section->AsTable();
            ASSERT_NE(table, nullptr) << name;
        }
        // The top level is counted under the empty name.
        ++perTable[e.section ? e.section : ""];
        ASSERT_NE(e.pointer, nullptr) << name;
        EXPECT_EQ(table->Get(e.key, VarAny), e.pointer) << name;
        // The tree child must be the very object the record points to and hold the data file's
        // text.
        EXPECT_EQ(e.pointer->GetValue(), e.text) << name;
    }
    EXPECT_EQ(sections, 17u);
    EXPECT_EQ(perTable[""], 7u);
    // Matching each table's child count to its entries shows the tree holds no child the data file
    // lacks.
    for (const auto& [section, count] : perTable) {
        if (section.empty()) continue;
        auto* table = static_cast<Table*>(ToVar(g_strOrv.root->Get(section.c_str(), VarAny)));
        EXPECT_EQ(table->GetChildCount(), count) << section;
    }
}

TEST(MessageCatalogue, TextsAreExact)
{
    struct Case {
        const char* name;
        const String* entry;
        std::wstring text;
    };
    // Each case keeps whitespace that trimming would lose: doubled, leading and trailing blanks, a
    // trailing line feed, an empty text.
    const Case cases[] = {
        {"double blank", g_strOrv.adm.device_set_opt_fail,
         L"Failed to set the device option.  Contact the Vexa support team."},
        {"trailing line feed", g_strOrv.orv.dri_enabled, L"DRI enabled\n"},
        {"trailing blank", g_strOrv.adm.started_app, L"Started application "},
        {"leading blank", g_strOrv.adm.get_pid_fail_2,
         L" application to close it. Contact the Vexa support team."},
        {"empty", g_strOrv.clientcmd.quit_called, L""},
        {"server namespace", g_strOrv.server.invalid_format,
         L"Invalid buffer format. Contact the Vexa support team."},
        {"address namespace", g_strOrv.address.invalid_format,
         L"Invalid address format. Modify address and try again."},
        {"handshake name", g_strOrv.transport.bad_server_response_IRC_SERVERINFO,
         L"Unrecognized server response - IRC_SERVERINFO received before FSEC_NOERROR"},
        {"top level", g_strOrv.out_of_memory, L"Out of memory. Contact the Vexa support team."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.entry->GetValue(), c.text) << c.name;
}

TEST(MessageCatalogue, TablesStayLocked)
{
    // In a locked table a Get that would create a child or re-type one returns null.
    EXPECT_EQ(g_strOrv.transport.table->Get("new_key", VarString), nullptr);
    EXPECT_EQ(g_strOrv.transport.table->Get("conn_error", VarNumber), nullptr);
    EXPECT_EQ(g_strOrv.root->Get("new_section", VarTable), nullptr);
    EXPECT_EQ(g_strOrv.transport.table->Get("new_key", VarAny), nullptr);
    // The refused gets added nothing: the root still holds its 17 sections and 7 top-level
    // entries.
    EXPECT_EQ(g_strOrv.root->GetChildCount(), 24u);
}

TEST(MessageCatalogue, BuildsIntoAGivenRootWithoutOwningIt)
{
    Table root;
    {
        MessageCatalogue catalogue;
        // Given a root, the catalogue fills and locks it but owns neither the root nor any section
        // table.
        BuildMessageCatalogue(catalogue, &root);
        EXPECT_EQ(catalogue.root, &root);
        EXPECT_EQ(catalogue.ownedRoot, nullptr);
        EXPECT_EQ(catalogue.csv.owned, nullptr);
        EXPECT_EQ(root.Get("csv", VarAny), catalogue.csv.table);
        EXPECT_TRUE(root.IsLocked());
        EXPECT_TRUE(catalogue.csv.table->IsLocked());
        EXPECT_EQ(catalogue.csv.exp_frames->GetValue(), L"Exporting frames: ");
    }
    // The children stay in the root after the catalogue is gone, since it never owned them.
    EXPECT_EQ(root.GetChildCount(), 24u);
}

TEST(MessageCatalogue, ReleaseIsHarmlessWhenRepeated)
{
    auto catalogue = std::make_unique<MessageCatalogue>();
    // With a null root the catalogue makes and owns its own.
    BuildMessageCatalogue(*catalogue, nullptr);
    EXPECT_NE(catalogue->ownedRoot, nullptr);
    catalogue->Release();
    EXPECT_EQ(catalogue->root, nullptr);
    EXPECT_EQ(catalogue->csv.table, nullptr);
    EXPECT_EQ(catalogue->out_of_memory, nullptr);
    // The second Release finds everything already null, and the destructor that follows still runs
    // without fault.
    catalogue->Release();
    catalogue.reset();
}

TEST(MessageCatalogue, ASectionWithoutATableOwnsItsOwn)
{
    CatalogueSection section;
    // Attached to no table, the section creates, locks and owns one.
    section.Attach(nullptr);
    ASSERT_NE(section.table, nullptr);
    EXPECT_EQ(section.table, section.owned.get());
    EXPECT_TRUE(section.table->IsLocked());
    section.Release();
    EXPECT_EQ(section.table, nullptr);
}

}  // namespace
