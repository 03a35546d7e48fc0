/*
 * Table-driven checks of the string helpers: splitting, substring search, the locale-dependent
 * list separator, trimming, replacing and case handling. Each test loops over a case array and
 * adds the row's inputs to every failed expectation, so the failing row can be found.
 */
#include "Utils/StringUtils.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

// Prefixes the count and brackets each part so empty parts stay visible: {"", "a"} gives
// "2:[][a]", and an empty vector gives "0:".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text = std::to_string(parts.size()) + ":";
    for (const std::string& part : parts) text += "[" + part + "]";
    return text;
}

TEST(StringUtilsTest, SplitString)
{
    struct Case {
        const char* text;
        const char* separator;
        const char* expected;
    } cases[] = {
        {"/a//b/", "/", "4:[][a][][b]"},
        {"abc", "/", "1:[abc]"},
        {"", "/", "0:"},
        {"/", "/", "1:[]"},
        {"x::y", "::", "2:[x][y]"},
        {"::y", "::", "2:[][y]"},
        {"x::", "::", "1:[x]"},
        {"x:y", "::", "1:[x:y]"},
        {"abc", "", "1:[abc]"},
    };
    // An empty piece before a separator is kept but a trailing one is dropped, so "/a//b/" yields
    // four parts, not five, and "x::" only [x]. Empty text yields no part, and an empty separator
    // yields the whole text.
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        OS_UTILS::SplitString(c.text, c.separator, parts);
        EXPECT_EQ(Joined(parts), c.expected) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST(StringUtilsTest, SplitStringAppendsToTheGivenVector)
{
    // The existing element stays first, so the vector has to be cleared beforehand when only the
    // new parts are wanted.
    std::vector<std::string> parts{"kept"};
    OS_UTILS::SplitString("a/b", "/", parts);
    EXPECT_EQ(Joined(parts), "3:[kept][a][b]");
}

TEST(StringUtilsTest, Contains)
{
    struct Case {
        const char* text;
        const char* part;
        bool expected;
    } cases[] = {
        {"Success", "Success", true},
        {"Failure [INSTALL_FAILED]", "Failure [", true},
        {"uid=2000(shell)", "uid=0", false},
        {"ab", "abc", false},
        {"", "", true},
        {"text", "", true},
        {"", "x", false},
    };
    // An empty part is found in any text, including empty text.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::Contains(c.text, c.part), c.expected) << c.text << " / " << c.part;
}

// Switches the calling thread's locale only, so no other thread sees the change.
class ThreadLocale {
public:
    // If the locale name is not installed, newlocale returns null and the thread keeps its current
    // locale; Valid() reports this.
    explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, nullptr))
    {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~ThreadLocale()
    {
        if (!locale_) return;
        // Restores the previous locale before freeing, so the thread never keeps a freed locale in
        // use.
        uselocale(previous_);
        freelocale(locale_);
    }
    bool Valid() const { return locale_ != nullptr; }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

TEST(StringUtilsTest, GetListSeparatorFollowsTheDecimalPoint)
{
    struct Case {
        const char* locale;
        int mode;
        const char* expected;
    } cases[] = {
        {"C", 4, ","},          {"C", 2, ","},           {"de_DE.UTF-8", 4, ";"},
        {"de_DE.UTF-8", 1, ""}, {"de_DE.UTF-8", 0, "?"}, {"C", -1, "?"},
    };
    for (const Case& c : cases) {
        ThreadLocale locale(c.locale);
        ASSERT_TRUE(locale.Valid()) << "locale " << c.locale << " is not installed";
        // Preset to '?', so a mode that writes nothing still reads '?', while one that writes an
        // empty string reads ''.
        char separator[2] = {'?', '\0'};
        // In the C locale the decimal point is '.' and modes 4 and 2 give ','. In de_DE.UTF-8 it
        // is ',' and mode 4 gives ';'. Mode 1 writes an empty string, and modes 0 and -1 leave the
        // buffer as it was.
        OS_UTILS::GetListSeparator(separator, c.mode);
        EXPECT_STREQ(separator, c.expected) << c.locale << " mode " << c.mode;
    }
}

TEST(StringUtilsTest, TrimString)
{
    const std::string& ws = OS_UTILS::WhitespaceChars();
    EXPECT_EQ(ws, " \r\n\t");
    struct Case {
        const char* text;
        bool left;
        bool right;
        const char* expected;
    } cases[] = {
        {" \ta b\r\n", true, true, "a b"},     {" \ta b\r\n", true, false, "a b\r\n"},
        {" \ta b\r\n", false, true, " \ta b"}, {" \ta b\r\n", false, false, " \ta b\r\n"},
        {" \t\r\n", true, true, ""},           {" \t\r\n", false, true, ""},
        {" \t\r\n", true, false, ""},          {"", true, true, ""},
    };
    // Text made only of whitespace trims to empty even when only one side is trimmed, because that
    // side takes it all.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::TrimString(c.text, ws, c.left, c.right), c.expected)
            << "'" << c.text << "' left " << c.left << " right " << c.right;
}

TEST(StringUtilsTest, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "a", "aa", "aaaaaa"}, {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},         {"abc", "d", "x", "abc"},     {"", "a", "x", ""},
    };
    // Matches do not overlap, and scanning resumes after the inserted text. "aaa" with a→aa gives
    // six a's instead of looping, and "aaaa" with aa→a gives "aa" in one pass.
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::ReplaceAll(c.text, c.search, c.replacement), c.expected)
            << c.text << " / " << c.search << " / " << c.replacement;
}

TEST(StringUtilsTest, CaseOperations)
{
    // Passing true as the third argument makes the comparison case-sensitive.
    EXPECT_TRUE(OS_UTILS::StringsEqual("Orvella", "oRVELLA", false));
    EXPECT_FALSE(OS_UTILS::StringsEqual("Orvella", "oRVELLA", true));
    EXPECT_FALSE(OS_UTILS::StringsEqual("abc", "abcd", false));
    EXPECT_TRUE(OS_UTILS::StringsEqual("", "", true));
    EXPECT_EQ(OS_UTILS::ToLowerCopy("MiXed-1"), "mixed-1");
    EXPECT_EQ(OS_UTILS::ToUpperCopy("MiXed-1"), "MIXED-1");
    std::string text = "AbC";
    // ToLower changes its argument in place and returns a reference to that same string.
    EXPECT_EQ(&OS_UTILS::ToLower(text), &text);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(OS_UTILS::ToUpper(text), "ABC");
}

}  // namespace
