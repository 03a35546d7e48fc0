/*
 * Checks the application rows built from a ServerAPI that is fed an application list through
 * OnApplications and a running application through OnCurrentApplication. Describe turns rows and
 * the current index into one string, so each case states the whole layout at once.
 * BuildApplicationRows orders the categories and names, SyncApplicationRows enables rows and picks
 * the current one from the selection, and ProgressIconRow and ProgressIconFrame place and animate
 * the icon. ApplicationNameLess and the frame arithmetic are also checked case by case.
 */
#include "app/ApplicationRows.h"

#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Used as the current index when no row is current; Describe then marks no row.
constexpr unsigned kNoRow = ApplicationRowList::kNoRow;

struct App {
    const wchar_t* name;
    uint32_t category;
    uint32_t id;
    // This default lets cases that ignore the process identifier share one value.
    uint32_t pid = 100;
};

// A server model holding an application list, as the decoder leaves it.
class ListedServer {
public:
    // An application's place in apps becomes its row's data, printed as "#index".
    ListedServer(const std::vector<std::wstring>& categories, const std::vector<App>& apps)
    {
        std::vector<ApplicationInfo> infos;
        for (const App& a : apps) {
            ApplicationInfo info;
            info.id = a.id;
            info.pid = a.pid;
            info.name = a.name;
            info.categoryIndex = a.category;
            infos.push_back(info);
        }
        api.OnApplications(infos, categories);
    }
    // The server reports this application as running.
    void Run(uint32_t id, uint32_t pid) { api.OnCurrentApplication(id, pid, &app); }

    ServerAPI api{0xFFFFFFFF};
    FakeServerApp app;
};

// The rows joined by " | ": "[head n]" for a head of n rows, "name #index" for an item row,
// " off" after a disabled row, "*" before the current row.
std::string Describe(const std::vector<ApplicationRow>& rows, unsigned current)
{
    std::string out;
    for (unsigned r = 0; r < rows.size(); ++r) {
        const ApplicationRow& row = rows[r];
        // Each wide character is narrowed by truncation, which is enough for these ASCII names.
        const std::string text(row.text.begin(), row.text.end());
        if (r > 0) out += " | ";
        if (r == current) out += "*";
        // A head shows its groupSize; an item shows its data, which is -1 for the "<None>"
        // placeholder.
        out += row.IsItem() ? text + " #" + std::to_string(row.data)
                            : "[" + text + " " + std::to_string(row.groupSize) + "]";
        if (!row.enabled) out += " off";
    }
    return out;
}

TEST(ApplicationRowsTest, CategoriesAndNamesAreOrdered)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> categories;
        std::vector<App> apps;
        const char* rows;
    };
    // Uppercase 'G' (0x47) sorts before 'a' (0x61), so "Games" comes before "apps"; category index
    // 5 past the single category files "x" under an empty name, which sorts first.
    const Case cases[] = {
        {"categories by character code, upper case first",
         {L"apps", L"Games"},
         {{L"b", 0, 1}, {L"a", 1, 2}},
         "[Games 1] off | a #1 | [apps 1] off | b #0"},
        {"names ignore case",
         {L"Games"},
         {{L"gamma", 0, 1}, {L"Beta", 0, 2}, {L"alpha", 0, 3}},
         "[Games 3] off | alpha #2 | Beta #1 | gamma #0"},
        {"a prefix comes first",
         {L"Games"},
         {{L"apple", 0, 1}, {L"App", 0, 2}},
         "[Games 2] off | App #1 | apple #0"},
        {"a category without applications gets a placeholder",
         {L"Empty", L"Games"},
         {{L"x", 1, 1}},
         "[Empty 1] off | <None> #-1 off | [Games 1] off | x #0"},
        {"an application past the categories is filed under an empty name",
         {L"Games"},
         {{L"x", 5, 1}, {L"y", 0, 2}},
         "[ 1] off | x #0 | [Games 1] off | y #1"},
        {"no applications, no categories", {}, {}, ""},
    };
    for (const Case& c : cases) {
        ListedServer server(c.categories, c.apps);
        const ApplicationRowList list = BuildApplicationRows(server.api);
        EXPECT_EQ(Describe(list.rows, list.current), c.rows) << c.name;
    }
}

TEST(ApplicationRowsTest, TheRunningApplicationIsCurrent)
{
    ListedServer server({L"Games"}, {{L"b", 0, 7, 1}, {L"a", 0, 8, 2}});
    // Before the server reports a running application, no row is current.
    EXPECT_EQ(BuildApplicationRows(server.api).current, kNoRow);
    // The identifier decides; the process identifier is not compared here.
    server.Run(7, 99);
    const ApplicationRowList list = BuildApplicationRows(server.api);
    // b has identifier 7 and application index 0; after sorting, it is row 2.
    EXPECT_EQ(Describe(list.rows, list.current), "[Games 2] off | a #1 | *b #0");
}

TEST(ApplicationRowsTest, NamesCompareByTheirLowBytesLowered)
{
    struct Case {
        std::wstring a, b;
        bool less;
    };
    // "abc" and "ABC" are each not less than the other: names equal but for case compare as
    // equivalent.
    const Case cases[] = {
        {L"alpha", L"Beta", true},
        {L"Beta", L"alpha", false},
        {L"App", L"apple", true},
        {L"apple", L"App", false},
        {L"abc", L"ABC", false},
        {L"ABC", L"abc", false},
        {L"", L"a", true},
        {L"a", L"", false},
        // U+0142 has the low byte 0x42, 'B' lowered: it sorts between "a" and "c".
        {L"\u0142", L"c", true},
        {L"a", L"\u0142", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationNameLess(c.a, c.b), c.less)
            << std::string(c.a.begin(), c.a.end()) << " < " << std::string(c.b.begin(), c.b.end());
    }
}

TEST(ApplicationRowsTest, SelectionDisablesTheOtherApplicationsUnlessReconnectIsAllowed)
{
    // Rows as built: [Games 2] off | a #1 | b #0 | [Tools 1] off | <None> #-1 off.
    const std::vector<std::wstring> categories = {L"Games", L"Tools"};
    // Index 0 is b (identifier 7) and index 1 is a (identifier 8); their rows are 2 and 1.
    const std::vector<App> apps = {{L"b", 0, 7, 1}, {L"a", 0, 8, 2}};
    struct Case {
        const char* name;
        int select;  // index to select, -1 none
        int run;     // index reported running, -1 none
        bool reconnect;
        const char* enabledBefore;  // per row '+' or '-' before the sync; "": as built
        const char* rows;
    };
    const Case cases[] = {
        {"nothing selected: all applications choosable", -1, -1, false, "",
         "[Games 2] off | a #1 | b #0 | [Tools 1] off | <None> #-1 off"},
        {"nothing selected re-enables rows", -1, -1, false, "-----",
         "[Games 2] off | a #1 | b #0 | [Tools 1] off | <None> #-1 off"},
        {"selected: the others are disabled", 1, -1, false, "",
         "[Games 2] off | *a #1 | b #0 off | [Tools 1] off | <None> #-1 off"},
        {"selected with reconnect: all stay choosable", 1, -1, true, "",
         "[Games 2] off | *a #1 | b #0 | [Tools 1] off | <None> #-1 off"},
        {"running follows the server's report", -1, 0, false, "",
         "[Games 2] off | a #1 | *b #0 | [Tools 1] off | <None> #-1 off"},
        {"a disabled selected row is not made current", 1, -1, false, "--+--",
         "[Games 2] off | a #1 off | b #0 off | [Tools 1] off | <None> #-1 off"},
    };
    for (const Case& c : cases) {
        ListedServer server(categories, apps);
        if (c.run >= 0) server.Run(apps[size_t(c.run)].id, apps[size_t(c.run)].pid);
        if (c.select >= 0) server.api.SelectApplication(uint32_t(c.select), nullptr);
        std::vector<ApplicationRow> rows = BuildApplicationRows(server.api).rows;
        // This overwrites the enabled flags of the first rows, stopping at the string's end, so ""
        // keeps the rows as built.
        for (size_t r = 0; c.enabledBefore[r]; ++r) rows[r].enabled = c.enabledBefore[r] == '+';
        // The return value is the current row, or kNoRow; the last case shows that a selected row
        // left disabled is not made current.
        const unsigned current = SyncApplicationRows(rows, server.api, c.reconnect);
        EXPECT_EQ(Describe(rows, current), c.rows) << c.name;
    }
}

TEST(ApplicationRowsTest, SelectionMatchesTheLastApplicationWithItsIdentifiers)
{
    // Two entries with the same identifiers: the later one's row is the selection.
    ListedServer server({L"Games"}, {{L"a", 0, 7, 1}, {L"b", 0, 7, 1}, {L"c", 0, 7, 2}});
    // Selecting a (identifier 7, process 1) makes b's row current, the later entry with both
    // identifiers equal; c differs in process identifier and is passed over.
    server.api.SelectApplication(0, nullptr);
    std::vector<ApplicationRow> rows = BuildApplicationRows(server.api).rows;
    EXPECT_EQ(SyncApplicationRows(rows, server.api, true), 2u);
}

TEST(ApplicationRowsTest, ProgressIconSitsOnTheSelectedApplication)
{
    ListedServer server({L"Games"}, {{L"b", 0, 7, 1}, {L"a", 0, 8, 2}, {L"c", 0, 8, 3}});
    std::vector<ApplicationRow> rows = BuildApplicationRows(server.api).rows;
    ASSERT_EQ(Describe(rows, kNoRow), "[Games 3] off | a #1 | b #0 | c #2");
    EXPECT_EQ(ProgressIconRow(rows, server.api), kNoRow);
    // Selecting c: the first application with its identifier (a, index 1) shows the icon;
    // the process identifier is not compared.
    server.api.SelectApplication(2, nullptr);
    // Application index 2 is c (identifier 8, process 3), yet the icon goes to row 1, a, the first
    // row with identifier 8.
    EXPECT_EQ(ProgressIconRow(rows, server.api), 1u);
    rows[1].enabled = false;
    // A disabled row gets no icon, even when it matches.
    EXPECT_EQ(ProgressIconRow(rows, server.api), kNoRow);
}

TEST(ApplicationRowsTest, ProgressIconCyclesThroughItsFrames)
{
    struct Case {
        float seconds, speed;
        int frames, frame;
    };
    // The frame is floor(seconds × speed) wrapped by frames: 1.15 s at 10 fps gives 11.5, so frame
    // 11; 1.35 s gives 13, and 13 mod 12 is 1. A speed of zero, zero frames, NaN and infinity all
    // give frame 0. For 2^30 s, 10737418240 mod 12 is 4.
    const Case cases[] = {
        {0, 10, 12, 0},
        {0.09f, 10, 12, 0},
        {0.1f, 10, 12, 1},
        {1.15f, 10, 12, 11},
        {1.2f, 10, 12, 0},
        {1.35f, 10, 12, 1},
        {5, 0, 12, 0},
        {2, 10, 0, 0},
        // Past the range of int: 2^30 s at 10 fps.
        {1073741824.0f, 10, 12, 4},
        {std::nanf(""), 10, 12, 0},
        {HUGE_VALF, 10, 12, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressIconFrame(c.seconds, c.speed, c.frames), c.frame)
            << c.seconds << " s at " << c.speed << " fps over " << c.frames;
    }
}

}  // namespace
