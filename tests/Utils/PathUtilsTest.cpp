/*
 * Table tests for path helpers: detecting absolute paths, expanding "~" and environment variables,
 * joining, splitting into name and parent, comparing logically, cleaning quotes and spaces, and
 * resolving real paths. ScopedEnv sets HOME and a test variable for the expansion and join cases.
 * Expansion must substitute variables and drop quotes and backslash escapes. It must leave command
 * substitution, pipes and semicolons as literal text. An input with unbalanced quotes, or one that
 * is only spaces, is returned unchanged.
 */
#include "Utils/PathUtils.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(PathUtilsTest, IsAbsolutePath)
{
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {" \t/etc", true}, {"/", true},       {"etc/x", false}, {"", false},
        {"   ", false},    {"\n/etc", false}, {"~/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::IsAbsolutePath(c.path), c.expected) << "path '" << c.path << "'";
}

TEST(PathUtilsTest, ExpandPath)
{
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv data("VEXA_TEST_DIR", "/data");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"~", "/home/u"},
        {"~/data", "/home/u/data"},
        {"  /x", "/x"},
        {"/a b/c", "/a b/c"},
        {"/a b ", "/a b "},
        {"/a\\ b", "/a b"},
        {"$VEXA_TEST_DIR/f", "/data/f"},
        {"${VEXA_TEST_DIR}x", "/datax"},
        {"'/q|t'", "/q|t"},
        {"\"$HOME\"/x", "/home/u/x"},
        {"/a|b", "/a|b"},
        {"/a;b", "/a;b"},
        {"$(echo hi)", "$(echo hi)"},
        {"`echo hi`", "`echo hi`"},
        {"'unbalanced", "'unbalanced"},
        {"   ", "   "},
    };
    // Leading spaces are dropped while trailing ones are kept, as "/a b " shows.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::ExpandPath(c.path), c.expected) << "path '" << c.path << "'";
}

TEST(PathUtilsTest, JoinPath)
{
    ScopedEnv home("HOME", "/home/u");
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"~/data", "f.txt", "/home/u/data/f.txt"},
        {"/opt/", "f.txt", "/opt/f.txt"},
        {"/opt", "f.txt", "/opt/f.txt"},
        {"", "f.txt", "f.txt"},
        {"rel", "a b", "rel/a b"},
    };
    // The folder is expanded before joining, one slash separates the parts, and an empty folder
    // yields the name alone.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(PathUtilsTest, FileAndParentNames)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* parent;
    } cases[] = {
        {"/home/u/a.txt", "a.txt", "/home/u"}, {"C:\\dir\\b.bin", "b.bin", "C:\\dir"},
        {"name.txt", "name.txt", "name.txt"},  {"/home/u/", "", "/home/u"},
        {"mixed\\dir/c", "c", "mixed\\dir"},   {"", "", ""},
    };
    // A path without a separator is its own parent, a trailing slash gives an empty name, and both
    // slash kinds count as separators.
    for (const Case& c : cases) {
        EXPECT_EQ(OS_UTILS::GetFileName(c.path), c.fileName) << "path '" << c.path << "'";
        EXPECT_EQ(OS_UTILS::GetParentPath(c.path), c.parent) << "path '" << c.path << "'";
    }
    // The wide variant also splits at a backslash and keeps non-ASCII names intact.
    EXPECT_EQ(OS_UTILS::GetFileNameW(L"/d\\\u00e9t\u00e9.txt"), L"\u00e9t\u00e9.txt");
}

TEST(PathUtilsTest, PathsEqual)
{
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    } cases[] = {
        {"/a//b", "/a/b", true}, {"/a/./b", "/a/b", true}, {"/a/x/../b", "/a/b", true},
        {"a\\b", "a/b", true},   {"a/..", ".", true},      {"", ".", true},
        {"./a", "a", false},     {"../a", "a", false},     {"/a", "a", false},
        {"a/b/", "a/b", false},  {"A/b", "a/b", false},
    };
    // Comparison collapses doubled slashes, "." and "..", treats backslashes as slashes, and reads
    // an empty path as ".". Case, a leading "./" or "../" and a trailing slash still matter.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::PathsEqual(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(PathUtilsTest, CleanPath)
{
    struct Case {
        const char* path;
        bool strip;
        const char* expected;
    } cases[] = {
        {" \"/a/b/\" \r\n", false, "/a/b/"},
        {" \"/a/b/\\/\" ", true, "/a/b"},
        {"///", true, "/"},
        {"", true, ""},
        {"\t\"\"", true, ""},
    };
    // Surrounding spaces, line ends and one pair of quotes are removed; with strip set, trailing
    // slashes and backslashes go too, but the root "/" is kept.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::CleanPath(c.path, c.strip), c.expected) << "path '" << c.path << "'";
}

TEST(PathUtilsTest, RealPathResolvesOrKeepsThePath)
{
    // Both sides go through GetRealPath, so the check holds even when /tmp is itself a link.
    EXPECT_EQ(OS_UTILS::GetRealPath("/tmp/../tmp/./"), OS_UTILS::GetRealPath("/tmp"));
    // A path that does not exist comes back unchanged.
    EXPECT_EQ(OS_UTILS::GetRealPath("/no/such/vexa/path"), "/no/such/vexa/path");
    std::string path = "a\\b\\c";
    OS_UTILS::ToForwardSlashes(path);
    EXPECT_EQ(path, "a/b/c");
}

}  // namespace
