/*
 * Checks how launch commands are split into program and arguments, parsed against a folder,
 * formatted and compared. Cases write "{T}" for a temporary folder that holds the files "my app"
 * and "tool" but no "none". An unquoted program ends at a space only where the text before it
 * names an existing file, so "{T}/none a b" stays whole. An unclosed quote also keeps the whole
 * text as the program.
 */
#include "Utils/LaunchCommand.h"

#include "Utils/StringUtils.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// "{T}" in a case stands for the temporary folder.
std::string Expand(const std::string& text, const std::string& folder)
{
    return OS_UTILS::ReplaceAll(text, "{T}", folder);
}

TEST(LaunchCommandTest, SplitCommandLine)
{
    TempDir temp;
    temp.Write("my app", "");
    temp.Write("tool", "");
    struct Case {
        const char* command;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"", "", ""},
        {"\"{T}/my app\" -x  y ", "{T}/my app", "-x  y"},
        {"\"unclosed -x", "\"unclosed -x", ""},
        {"{T}/my app -v", "{T}/my app", "-v"},
        {"{T}/tool a b", "{T}/tool", "a b"},
        {"{T}/tool", "{T}/tool", ""},
        {"{T}/none a b", "{T}/none a b", ""},
    };
    for (const Case& c : cases) {
        // Only the program column is expanded before comparing; the arguments are compared as
        // written, with inner double spaces kept.
        auto split = OS_UTILS::SplitCommandLine(Expand(c.command, temp.Path()));
        EXPECT_EQ(split.first, Expand(c.program, temp.Path())) << "command '" << c.command << "'";
        EXPECT_EQ(split.second, c.arguments) << "command '" << c.command << "'";
    }
}

TEST(LaunchCommandTest, ParseFormatAndCompare)
{
    TempDir temp;
    temp.Write("tool", "");
    OS_UTILS::LaunchCommand inFolder =
        OS_UTILS::ParseLaunchCommand(" tool -a ", " \"" + temp.Path() + "//\" ");
    EXPECT_EQ(inFolder.program, temp.File("tool"));
    EXPECT_EQ(inFolder.arguments, "-a");
    EXPECT_EQ(inFolder.folder, temp.Path());

    // With no folder given, the folder is taken from the parent of the absolute program.
    OS_UTILS::LaunchCommand absolute = OS_UTILS::ParseLaunchCommand(temp.File("tool"), "");
    EXPECT_EQ(absolute.program, temp.File("tool"));
    EXPECT_EQ(absolute.arguments, "");
    EXPECT_EQ(absolute.folder, temp.Path());

    // An empty command leaves every field empty, even when a folder is supplied.
    OS_UTILS::LaunchCommand empty = OS_UTILS::ParseLaunchCommand("", "/x");
    EXPECT_TRUE(empty.program.empty() && empty.arguments.empty() && empty.folder.empty());

    // The program is always quoted, the arguments follow after one space, and the folder is left
    // out of the text.
    EXPECT_EQ(OS_UTILS::FormatCommandLine({"/a b/p", "-x y", "/a b"}), "\"/a b/p\" -x y");
    EXPECT_EQ(OS_UTILS::FormatCommandLine({"/p", "", "/"}), "\"/p\"");

    // Paths are normalised before comparing, while arguments must match exactly, so a trailing
    // space makes them differ.
    EXPECT_TRUE(OS_UTILS::LaunchCommandsEqual({"/a/./b", "-x", "/a/"}, {"/a//b", "-x", "/a/."}));
    EXPECT_FALSE(OS_UTILS::LaunchCommandsEqual({"/a/b", "-x", "/a"}, {"/a/b", "-x ", "/a"}));
    EXPECT_FALSE(OS_UTILS::LaunchCommandsEqual({"/a/b", "", "/a"}, {"/a/c", "", "/a"}));
}

}  // namespace
