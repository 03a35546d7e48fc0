/*
 * Checks OpenUrl and OpenLink, which hand a web address to an opener program, and
 * DocumentationAddress, which builds a help page address. The fixture's fake xdg-open logs each
 * call's arguments as one JSON line, and the tests wait for that log to fill before reading it.
 */
#include "app/DesktopLinks.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string kSupport = VEXA_SOURCE_DIR "/tests/support";

// The fake xdg-open of tests/support first on PATH, logging into a private folder.
class DesktopLinksTest : public testing::Test {
protected:
    // Rereads the whole log on each call. The opener runs detached, so lines appear only some time
    // after OpenUrl returns.
    std::vector<std::string> LogLines() const
    {
        std::ifstream file(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    bool WaitForLines(size_t count) const
    {
        // Polls for up to 30 seconds and returns false if the lines never come.
        return test::WaitUntil([&] { return LogLines().size() >= count; },
                               std::chrono::seconds(30));
    }

    TempDir temp_;
    const std::string log_ = temp_.File("xdg-open.jsonl");
    // Both ScopedEnv members put back the previous values when the test ends, and members go in
    // reverse order of declaration.
    ScopedEnv path_{"PATH", (kSupport + ":/usr/bin:/bin").c_str()};
    ScopedEnv logEnv_{"FAKE_XDG_OPEN_LOG", log_.c_str()};
};

TEST_F(DesktopLinksTest, TheAddressIsTheOpenersOneArgumentWithoutAShell)
{
    const std::string marker = temp_.File("ran");
    // The address is full of shell syntax; if a shell ran it, touch would create the marker file.
    const std::string address = "https://example.invalid/a (b)?q=$(touch " + marker + ")&x=`id`; y";
    ASSERT_TRUE(OpenUrl(address));
    ASSERT_TRUE(WaitForLines(1));
    // json.dumps of the argument list; the address holds nothing JSON escapes.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"[\"" + address + "\"]"});
    EXPECT_FALSE(std::ifstream(marker).good());
    // The opener was started detached: nothing is left for this process to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(DesktopLinksTest, OnlyWebAddressesAreOpened)
{
    // Refused: schemes other than http and https, text that looks like an option, a bare path, an
    // empty string and an http address without a host.
    const char* refused[] = {
        "file:///etc/passwd",     "--help",      "javascript:alert(1)",    "", "http://",
        "ftp://example.invalid/", "/usr/bin/id", "httpx://example.invalid"};
    for (const char* address : refused) EXPECT_FALSE(OpenUrl(address)) << address;
    // The scheme check ignores case.
    EXPECT_TRUE(OpenLink("HTTP://example.invalid/upper"));
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"[\"HTTP://example.invalid/upper\"]"});
}

TEST_F(DesktopLinksTest, WithoutAnOpenerNothingStarts)
{
    // With PATH set to an empty temp folder no opener can be found, and OpenUrl reports failure
    // instead of starting anything.
    const ScopedEnv path("PATH", temp_.Path().c_str());
    EXPECT_FALSE(OpenUrl("https://example.invalid/"));
}

TEST(DesktopLinks, DocumentationPagesLieInThePlatformFolder)
{
    EXPECT_EQ(DocumentationAddress("Dialog_Box_Settings_A.htm"),
              "https://docs.vexa.invalid/orvella/ubuntu/Dialog_Box_Settings_A.htm");
}

}  // namespace
