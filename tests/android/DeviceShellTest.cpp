/*
 * Checks the shell quoting used for text sent to the device shell, and the validators for serials,
 * package names and process ids, through a table of inputs with expected outputs. ShellQuote
 * single-quotes anything that is not plain, writing an embedded quote as '\'' , while
 * ShellQuoteWords trims the text and leaves space-separated plain words unquoted.
 */
#include "android/DeviceShell.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceShell, QuotingAndTokenChecks)
{
    struct Case {
        std::string in, quoted, words;
    };
    // The empty string is quoted as '' by ShellQuote but stays empty for ShellQuoteWords; a
    // leading tilde is quoted so the shell does not expand it.
    const Case cases[] = {
        {"com.a/.Main", "com.a/.Main", "com.a/.Main"},
        {"a b", "'a b'", "a b"},
        {"$(id)", "'$(id)'", "'$(id)'"},
        {"`id`;x", "'`id`;x'", "'`id`;x'"},
        {"it's", "'it'\\''s'", "'it'\\''s'"},
        {"", "''", ""},
        {"~/x", "'~/x'", "'~/x'"},
        {" --es tcp_port 27062 ", "' --es tcp_port 27062 '", "--es tcp_port 27062"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Android::ShellQuote(c.in), c.quoted) << c.in;
        EXPECT_EQ(Android::ShellQuoteWords(c.in), c.words) << c.in;
    }
    // Each backslash-backslash-backslash-dollar run becomes a plain dollar, while a lone
    // backslash-dollar is left as it is.
    EXPECT_EQ(Android::UnescapeComponent("a/.B\\\\\\$C\\\\\\$D"), "a/.B$C$D");
    EXPECT_EQ(Android::UnescapeComponent("a/.B\\$C"), "a/.B\\$C");
    // The package is the text before the first slash, or the whole string when there is no slash.
    EXPECT_EQ(Android::PackageOfComponent("com.a/.M/x"), "com.a");
    EXPECT_EQ(Android::PackageOfComponent("com.a"), "com.a");

    // Dots, colons, hyphens and underscores are allowed; spaces, shell metacharacters, control
    // characters and the empty string are not.
    EXPECT_TRUE(Android::IsValidSerial("192.168.1.5:5555"));
    EXPECT_TRUE(Android::IsValidSerial("emulator-5554"));
    EXPECT_TRUE(Android::IsValidSerial("adb-R58M._adb-tls-connect._tcp"));
    for (const char* bad : {"", "a b", "a;b", "$(x)", "a\nb", "-s\x01"})
        EXPECT_FALSE(Android::IsValidSerial(bad)) << bad;
    // Underscores and digits are accepted in package names, hyphens and slashes are not.
    EXPECT_TRUE(Android::IsValidPackageName("com.brenmar.vexa_2"));
    for (const char* bad : {"", "com-a", "com/a", "a`b`"})
        EXPECT_FALSE(Android::IsValidPackageName(bad)) << bad;
    // Leading zeros pass; signs, spaces, letters and empty text fail.
    EXPECT_TRUE(Android::IsValidPid("0123"));
    for (const char* bad : {"", "-1", "1 2", "12a"}) EXPECT_FALSE(Android::IsValidPid(bad)) << bad;
}

}  // namespace
