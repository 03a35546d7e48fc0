/*
 * Tests how names coming from the server become output file names. ToFileNameComponent must turn
 * any name into a single path component. MakeDefaultExportPath must fall back to a folder under
 * HOME unless a local server reports an existing absolute folder. The current application name
 * must come only from the application list. Each export case builds a fresh ServerAPI on fake
 * server objects and sets, in this order, the applications, the current application, the output
 * folder and the remote flag.
 */
#include "server/OutputNames.h"

#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

TEST(OutputNames, PeerNamesBecomeOnePathComponent)
{
    struct Case {
        std::wstring name;
        const char* expected;
    };
    // Control characters, DEL, NUL and both slash kinds become '_'. Names made only of dots become
    // as many underscores, while dots next to other characters stay. Non-ASCII text comes out as
    // UTF-8, and only the bidirectional controls are dropped; the neighbouring code points in the
    // last case are kept.
    const Case cases[] = {
        {std::wstring(L".VexaOrvella.cfg\0", 17), ".VexaOrvella.cfg_"},
        {L"a\x1b]0;title\ab", "a_]0;title_b"},
        {L"cr\rlf\ntab\tdel\x7f", "cr_lf_tab_del_"},
        {L"\x1f \x20", "_  "},
        {L"Game", "Game"},
        {L"../x", ".._x"},
        {L"..", "__"},
        {L".", "_"},
        {L"...", "___"},
        {L"a\\b/c", "a_b_c"},
        {L".hidden", ".hidden"},
        {L"a:b?c", "a:b?c"},  // the output-name builder cleans these
        {L"", ""},
        {L"Sp\u00e9l", "Sp\xc3\xa9l"},
        // Bidirectional controls go: "\u202Eexe.\u202C" would show the name as ending in ".exe".
        {L"Game\u202Eexe.\u202C", "Gameexe."},
        {L"\u202A\u202B\u202Dx\u2066\u2067\u2068\u2069", "x"},
        {L"\u2029\u2065\u206A\u200F", "\xe2\x80\xa9\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8f"},
    };
    // The expected text labels a failure, so the failing case can be found among the others.
    for (const Case& c : cases) EXPECT_EQ(ToFileNameComponent(c.name), c.expected) << c.expected;
}

TEST(OutputNames, DefaultExportPathTrustsOnlyAnExistingAbsoluteLocalFolder)
{
    ScopedEnv frameName("VEXA_FRAME_NAME", "run7");
    TempDir dir;
    // Every case that does not use the reported folder expects this folder under HOME.
    const std::string dataFolder = std::string(std::getenv("HOME")) + "/VEXA/";
    struct Case {
        const char* name;
        bool remote;
        std::string reported;
        std::string expected;
    };
    // The file name is the application name followed by the value of the scoped environment
    // variable and .csv: Game plus run7 gives Gamerun7.csv.
    const Case cases[] = {
        {"remote server", true, dir.Path(), dataFolder + "Gamerun7.csv"},
        {"local existing folder", false, dir.Path(), dir.Path() + "/Gamerun7.csv"},
        {"local relative folder", false, "out", dataFolder + "Gamerun7.csv"},
        {"local missing folder", false, dir.File("missing"), dataFolder + "Gamerun7.csv"},
        {"local without folder", false, "", dataFolder + "Gamerun7.csv"},
        {"local folder holding a NUL", false, dir.Path() + std::string("\0/x", 3),
         dataFolder + "Gamerun7.csv"},
    };
    for (const Case& c : cases) {
        FakeServer connection;
        FakeServerApp app;
        ServerAPI server(0xFFFFFFFF);
        server.SetServer(&connection);
        server.OnApplications({ApplicationInfo{3, 30, L"Game", "", 0, nullptr}}, {});
        server.OnCurrentApplication(3, 30, &app);
        server.OnOutputFolder(c.reported);
        server.SetRemoteServer(c.remote);
        EXPECT_EQ(MakeDefaultExportPath(server), c.expected) << c.name;
    }
    // Rejecting the missing folder must not create it as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(OutputNames, ApplicationNameIsEmptyWithoutAListedCurrentApplication)
{
    FakeServer connection;
    FakeServerApp app;
    ServerAPI server(0xFFFFFFFF);
    server.SetServer(&connection);
    server.OnApplications({ApplicationInfo{3, 30, L"Game", "", 0, nullptr}}, {});
    EXPECT_EQ(GetCurrentApplicationName(server), L"");
    server.OnCurrentApplication(4, 40, &app);
    // Application 4/40 is current but absent from the list, so the name stays empty until the
    // current pair matches the listed 3/30.
    EXPECT_EQ(GetCurrentApplicationName(server), L"");
    server.OnCurrentApplication(3, 30, &app);
    EXPECT_EQ(GetCurrentApplicationName(server), L"Game");
}
