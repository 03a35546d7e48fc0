/*
 * Tests ReadMetricFile and ConsoleLoggerAdapter. ReadMetricFile reads one metric identifier per
 * line, ignoring text after '#' and blank lines. It throws a catalogued OrvExceptionBase when no
 * identifiers are found, and a std::runtime_error naming the system error when the file cannot be
 * opened. It refuses input longer than kMaxMetricFileBytes. The fixture writes each test's text to
 * a temporary file and removes it after the test. The final test checks the logger's stderr layout
 * with timestamps off and on.
 */
#include "console/MetricFile.h"

#include "config/OrvException.h"
#include "config/Utf8.h"
#include "console/ConsoleLoggerAdapter.h"
#include "console/ConsoleOptions.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

class MetricFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // The process id in the name keeps concurrent test processes from sharing one file.
    std::string path_ = ::testing::TempDir() + "metrics-" + std::to_string(::getpid()) + ".cfg";
};

TEST_F(MetricFileTest, ReadsIdentifiers)
{
    const std::string path = Write("  metric.gl.fps.gl  # frames\n\n# only a comment\n"
                                   "\tmetric.tab \nmetric.last");
    // A leading tab is kept while the trailing space is dropped, and the last line is read without
    // a final newline.
    const std::vector<std::wstring> expected = {L"metric.dx.fps.gl", L"\tmetric.tab",
                                                L"metric.last"};
    EXPECT_EQ(ReadMetricFile(path.c_str()), expected);
}

TEST_F(MetricFileTest, NoMetricsIsTheCatalogueFailure)
{
    for (const char* text : {"", "# comment only\n", "   \n  # x\n"}) {
        const std::string path = Write(text);
        try {
            ReadMetricFile(path.c_str());
            ADD_FAILURE() << "no failure for: " << text;
        } catch (const OrvExceptionBase& e) {
            EXPECT_STREQ(e.what(), "g_strOrv.clientcmd.no_metrics_to_subscribe");
            // rfind(..., 0) == 0 checks that the text starts with the English message.
            EXPECT_EQ(
                std::wstring(e.GetText()).rfind(L"Configuration file contains no metrics.", 0), 0u);
        }
    }
}

TEST_F(MetricFileTest, MissingFileNamesTheSystemError)
{
    try {
        ReadMetricFile("/nonexistent/m.cfg");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not open '/nonexistent/m.cfg': No such file or directory");
    }
}

// An endless file (a device, say) is refused once it passes the bound, with the reason.
TEST_F(MetricFileTest, LargerThanTheBoundIsRefused)
{
    struct Case {
        std::string name;
        std::string path;
        const char* metric;  // the one metric read, or null for the failure
    };
    // Exactly kMaxMetricFileBytes long: 5 bytes of "m.a #", then kMaxMetricFileBytes - 6 x's, then
    // the newline.
    const std::string padded = "m.a #" + std::string(kMaxMetricFileBytes - 6, 'x') + "\n";
    const Case cases[] = {
        {"endless", "/dev/zero", nullptr},
        {"at the bound", Write(padded), "m.a"},
    };
    for (const Case& c : cases) {
        try {
            const std::vector<std::wstring> metrics = ReadMetricFile(c.path.c_str());
            // The failure row (metric null) must not reach this point.
            ASSERT_TRUE(c.metric) << c.name;
            EXPECT_EQ(metrics, std::vector<std::wstring>{Utf8::ToWide(c.metric)}) << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.metric) << c.name << ": " << e.what();
            EXPECT_EQ(e.what(), "The file '" + c.path +
                                    "' is larger than 4 MiB: it is not a list "
                                    "of metrics.")
                << c.name;
        }
    }
    // Four more bytes push the file past the bound, so it is refused.
    const std::string over = Write(padded + "m.b\n");
    EXPECT_THROW(ReadMetricFile(over.c_str()), std::runtime_error);
}

TEST(ConsoleLoggerAdapter, ErrorsGetALeadingEmptyLine)
{
    ConsoleLoggerAdapter logger;
    // The logger reads the global timestamps option, so the test sets it and sets it back to false
    // afterwards.
    g_consoleOptions.timestamps = false;
    ::testing::internal::CaptureStderr();
    logger.Log(L"plain \u00e9", 0);
    logger.Log(L"broken", 3);
    // Level 0 prints the text as UTF-8. Level 3 adds an "ERROR: " prefix and an empty line before
    // it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "plain \xC3\xA9\n\nERROR: broken\n");

    g_consoleOptions.timestamps = true;
    ::testing::internal::CaptureStderr();
    logger.Log(L"x", 3);
    const std::string stamped = ::testing::internal::GetCapturedStderr();
    g_consoleOptions.timestamps = false;
    // "\n[HH:MM:SS] ERROR: x\n"
    ASSERT_EQ(stamped.size(), 21u) << stamped;
    EXPECT_EQ(stamped.substr(0, 2), "\n[");
    EXPECT_EQ(stamped[4], ':');
    EXPECT_EQ(stamped[7], ':');
    EXPECT_EQ(stamped.substr(10), "] ERROR: x\n");
}

}  // namespace
