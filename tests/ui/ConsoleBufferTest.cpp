/*
 * Tests the console's line buffer. It splits added text at line breaks, wraps it at a width
 * counted in characters, and stamps each line with a colour index and a millisecond time. Once its
 * capacity is reached it overwrites the oldest lines. Also covered are ConsolePrinter, which
 * gathers streamed values and adds them as one text when destroyed, the default command history,
 * and the Lua savelog global that writes a registered buffer to a file. Every buffer starts with
 * one empty line, so expected line lists begin with L"".
 */
#include "ui/ConsoleBuffer.h"

#include "tests/support/LuaScriptHost.h"
#include "tests/support/TempDir.h"
#include "ui/ConsoleHistory.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using UI::ConsoleBuffer;
using UI::ConsolePrinter;

uint64_t NowMs()
{
    using namespace std::chrono;
    // Milliseconds since the epoch, the same unit as the buffer's stamps; read before and after an
    // add, these bound that add's stamps.
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Every line, oldest first.
std::vector<std::wstring> Lines(const ConsoleBuffer& buffer)
{
    std::vector<std::wstring> out;
    // Index 0 is the oldest line still held, which after an overwrite is not the first line ever
    // added.
    for (uint32_t i = 0; i < buffer.LineCount(); ++i) out.emplace_back(buffer.LineText(i));
    return out;
}

TEST(ConsoleBufferTest, ANewBufferHoldsOneEmptyLine)
{
    ConsoleBuffer buffer(100, 1000);
    EXPECT_EQ(buffer.LineCount(), 1u);
    EXPECT_EQ(std::wstring(buffer.LineText(0)), L"");
    // The initial line's stamp and colour of 0 are what savelog later prints as "[0.000
    // Notification]".
    EXPECT_EQ(buffer.LineTimestamp(0), 0u);
    EXPECT_EQ(buffer.LineColorIndex(0), 0u);
}

TEST(ConsoleBufferTest, TextIsSplitAtLineBreaksAndWrappedAtTheWidth)
{
    const struct Case {
        const char* name;
        uint32_t width;
        std::wstring text;
        std::vector<std::wstring> lines;  // after the empty first line
    } cases[] = {
        {"three letters", 100, L"abc", {L"abc"}},
        {"a trailing newline ends one more line", 100, L"abc\n", {L"abc", L""}},
        {"an empty text", 100, L"", {L""}},
        {"two lines", 100, L"a\nb", {L"a", L"b"}},
        {"blank lines", 100, L"\n\nx", {L"", L"", L"x"}},
        {"250 characters",
         100,
         std::wstring(250, L'x'),
         {std::wstring(100, L'x'), std::wstring(100, L'x'), std::wstring(50, L'x')}},
        {"exactly the width", 3, L"abcdef", {L"abc", L"def"}},
        {"the width, then a newline", 3, L"abc\nd", {L"abc", L"d"}},
        {"up to the first NUL", 100, std::wstring(L"ab\0cd", 5), {L"ab"}},
        {"no words are kept whole", 4, L"ab cdef", {L"ab c", L"def"}},
    };
    // AddText starts a new line rather than extending the initial empty one. For example, 250 x's
    // at width 100 give 100, 100 and 50, text after an embedded NUL is dropped, and wrapping cuts
    // words.
    for (const Case& c : cases) {
        ConsoleBuffer buffer(c.width, 1000);
        buffer.AddText(0, c.text);
        std::vector<std::wstring> expected{L""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Lines(buffer), expected) << c.name;
    }
}

TEST(ConsoleBufferTest, EveryLineIsStampedWithItsColourAndTime)
{
    // At width 3, "abcdef\n" becomes "abc", "def" and the empty line after the newline; with the
    // initial line that makes 4, each new one with colour 4.
    ConsoleBuffer buffer(3, 10);
    const uint64_t before = NowMs();
    buffer.AddText(4, L"abcdef\n");
    const uint64_t after = NowMs();
    ASSERT_EQ(buffer.LineCount(), 4u);
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(buffer.LineColorIndex(i), 4u) << i;
        EXPECT_GE(buffer.LineTimestamp(i), before) << i;
        EXPECT_LE(buffer.LineTimestamp(i), after) << i;
    }
}

TEST(ConsoleBufferTest, AFullBufferOverwritesItsOldestLines)
{
    const uint32_t capacity = 10;
    ConsoleBuffer buffer(100, capacity);
    // Fifteen adds plus the initial empty line make 16 lines; capacity 10 keeps the newest ten, t6
    // to t15, with t6 now at index 0.
    for (uint32_t i = 1; i <= capacity + 5; ++i) buffer.AddText(i, L"t" + std::to_wstring(i));
    EXPECT_EQ(buffer.LineCount(), capacity);
    EXPECT_EQ(std::wstring(buffer.LineText(0)), L"t6");
    EXPECT_EQ(buffer.LineColorIndex(0), 6u);
    EXPECT_EQ(std::wstring(buffer.LineText(capacity - 1)), L"t15");
    // A longer old line beyond a shorter new one does not show.
    buffer.AddText(0, L"x");
    EXPECT_EQ(std::wstring(buffer.LineText(capacity - 1)), L"x");
}

TEST(ConsoleBufferTest, ADegenerateSizeStillHoldsALineOfOneCharacter)
{
    // Width and capacity of 0 are raised to 1, so "ab" wraps into "a" and "b" and only the newest,
    // "b", is kept.
    ConsoleBuffer buffer(0, 0);
    EXPECT_EQ(buffer.GetWidth(), 1u);
    EXPECT_EQ(buffer.GetCapacity(), 1u);
    buffer.AddText(0, L"ab");
    EXPECT_EQ(buffer.LineCount(), 1u);
    EXPECT_EQ(std::wstring(buffer.LineText(0)), L"b");
}

struct RecordingListener : UI::IConsoleBufferListener {
    void OnTextAdded(uint32_t colorIndex, const std::wstring& text) override
    {
        // The line count at call time shows whether the text had already been stored.
        seen.push_back(std::to_wstring(colorIndex) + L":" + text + L":" +
                       std::to_wstring(buffer->LineCount()));
    }
    ConsoleBuffer* buffer = nullptr;
    std::vector<std::wstring> seen;
};

TEST(ConsoleBufferTest, TheListenerHearsEachTextBeforeItIsStored)
{
    ConsoleBuffer buffer(100, 10);
    RecordingListener listener;
    listener.buffer = &buffer;
    buffer.SetListener(&listener);
    buffer.AddText(2, L"a\nb");
    buffer.SetListener(nullptr);
    buffer.AddText(2, L"c");
    // The listener got one call with the whole text, newline included, while the count was still
    // 1; the "c" added after SetListener(nullptr) was not reported.
    EXPECT_EQ(listener.seen, std::vector<std::wstring>{L"2:a\nb:1"});
}

TEST(ConsolePrinterTest, StreamedTextIsAddedAsOneEntry)
{
    const unsigned char bytes[] = "bytes";
    const struct Case {
        const char* name;
        std::function<void(ConsolePrinter&)> stream;
        std::vector<std::wstring> lines;  // after the empty first line
    } cases[] = {
        {"nothing streamed", [](ConsolePrinter&) {}, {}},
        {"values",
         [](ConsolePrinter& p) { p << "n=" << 42 << L' ' << 2.5 << L"!"; },
         {L"n=42 2.5!"}},
        {"null narrow text",
         [](ConsolePrinter& p) { p << static_cast<const char*>(nullptr); },
         {L"<null>"}},
        {"null wide text",
         [](ConsolePrinter& p) { p << static_cast<const wchar_t*>(nullptr); },
         {L"<null>"}},
        {"unsigned characters", [&](ConsolePrinter& p) { p << bytes; }, {L"bytes"}},
        {"UTF-8 with an invalid byte",
         [](ConsolePrinter& p) { p << "caf\xC3\xA9 \xFF!"; },
         {L"caf\u00e9 !"}},
        {"a narrow string",
         [](ConsolePrinter& p) { p << std::string("\xE4\xB8\xAD"); },
         {L"\u4e2d"}},
        {"line breaks", [](ConsolePrinter& p) { p << "a\nb"; }, {L"a", L"b"}},
    };
    for (const Case& c : cases) {
        ConsoleBuffer buffer(100, 10);
        {
            // The printer adds its text when it is destroyed at the end of this block, so the
            // buffer is checked only afterwards.
            ConsolePrinter printer(1, &buffer);
            c.stream(printer);
        }
        std::vector<std::wstring> expected{L""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Lines(buffer), expected) << c.name;
        if (!c.lines.empty()) {
            // The added line takes the printer's colour index, 1.
            EXPECT_EQ(buffer.LineColorIndex(1), 1u) << c.name;
        }
    }
    // A printer with no buffer accepts streamed values and adds them nowhere.
    ConsolePrinter(0, nullptr) << "without a buffer nothing happens";
}

TEST(ConsoleHistoryDefaultTest, TheOldestEntriesGoFirst)
{
    // With capacity 2, adding a third command drops the oldest, "one"; Get(0) is the oldest one
    // kept.
    UI::ConsoleHistoryDefault history(2);
    EXPECT_EQ(history.GetCount(), 0);
    for (const wchar_t* command : {L"one", L"two", L"three"}) history.Add(command);
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_EQ(history.Get(0), L"two");
    EXPECT_EQ(history.Get(1), L"three");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The Lua global that saves the console reads a real buffer through the registry.
TEST(ConsoleBufferSaveLogTest, SaveLogWritesEveryLineOfTheBuffer)
{
    TempDir dir;
    ConsoleBuffer buffer(10, 100);
    const uint64_t before = NowMs();
    buffer.AddText(0, L"started");
    buffer.AddText(3, L"caf\u00e9 failed with a long reason");
    buffer.AddText(1, L"two\nlines");
    const uint64_t after = NowMs();

    LuaScriptHost host;
    host.SetEntry("CONSOLELOG", static_cast<UI::IConsoleBuffer*>(&buffer));
    const std::string path = dir.File("console.log");
    // The script is expected to return an empty string from Run and to print nothing to the
    // console.
    ASSERT_EQ(host.Run("savelog('" + path + "')"), "");
    EXPECT_EQ(host.console.Take(), "");

    // Colour 0 is labelled Notification, 3 Error and 1 Progress, each padded to 12 characters; the
    // Error text wraps at width 10 into three lines.
    const char* const levels[] = {"Notification", "Error       ", "Error       ",
                                  "Error       ", "Progress    ", "Progress    "};
    // Width counts characters, not bytes: "café faile" is 10 characters but 11 bytes in the UTF-8
    // that the file holds.
    const char* const texts[] = {"started", "caf\xC3\xA9 faile", "d with a l", "ong reason", "two",
                                 "lines"};
    std::string expected = "[0.000 Notification] \n";  // the empty first line
    for (uint32_t i = 1; i < buffer.LineCount(); ++i) {
        const uint64_t stamp = buffer.LineTimestamp(i);
        ASSERT_GE(stamp, before);
        ASSERT_LE(stamp, after);
        char prefix[64];
        // The stamp prints as seconds and zero-padded milliseconds: 1234567 ms becomes "1234.567".
        std::snprintf(prefix, sizeof prefix, "[%llu.%03llu %s] ",
                      static_cast<unsigned long long>(stamp / 1000),
                      static_cast<unsigned long long>(stamp % 1000), levels[i - 1]);
        expected += std::string(prefix) + texts[i - 1] + "\n";
    }
    EXPECT_EQ(ReadFile(path), expected);
}

}  // namespace
