// The status bar against the headless UI kit: the main font advances 7 pixels a character and
// is 14 high, the badge font 5 and 11. The bar is 1000 by 22 pixels, with the default settings.
#include "views/StatusBar.h"

#include "android/SchemeHandlerAndroid.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "settings/AppConfig.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/FakeScheme.h"
#include "tests/support/MetricFeed.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 1000;
constexpr float kHeight = 22;
constexpr float kTextTop = 4;  // floor((22 - 14) / 2)
// The colour of message lines and of the region's name.
constexpr uint32_t kMessageColor = 0xFFB4B4B4;
// The dimmed colour of statuses, icons and badge texts.
constexpr uint32_t kDimColor = 0x7EFFFFFF;
// The pill's colour when VSync is not reported as "ON".
constexpr uint32_t kVsyncOffColor = 0x107E7E7E;
const std::string kMainFont = "ui/font/main";
const std::string kBadgeFont = "orv/font/status_badges";

using Lines = std::vector<std::wstring>;

// API, VSync, resolution and context: at the right edge x - 212.
const std::vector<SystemInfoEntry> kFourBadges = {{L"API", L"OpenGL 4.6"},
                                                  {L"Res", L"1920x1080"},
                                                  {L"VSync", L"ON"},
                                                  {L"ContextInfo", L"Context 0x1"}};

// Each test starts with a bar on the feed's ServerAPI, no Android handler and the fake "tcp"
// scheme. The bar hands every logged line and status on to a recording logger, which reads them
// back as "level:text". Make can be called again to replace the bar.
class StatusBarTest : public testing::Test {
protected:
    StatusBarTest() { Make(nullptr); }

    void Make(SchemeHandlerAndroid* android)
    {
        bar = StatusBar::Create({&ui.Context()}, &feed.api, android, &tcp);
        bar->SetSize(kWidth, kHeight);
        bar->SetNextLogger(&console);
    }
    // Advancing the window manager's clock is what moves the bar's queue and animations on.
    void Tick(float seconds) { ui.Context().GetWindowManager().Tick(seconds); }
    // Runs the queue dry until the bar is idle.
    void RunUntilIdle()
    {
        // At most 100 one-second ticks; the assertion fails the test if the bar is still animating
        // after them.
        for (int i = 0; i < 100 && bar->IsAnimating(); ++i) Tick(1);
        ASSERT_FALSE(bar->IsAnimating());
    }
    std::vector<test::DrawnText> Paint() { return test::PaintTexts(ui, *bar); }
    // The texts painted in the bar's own font (messages, statuses and the region).
    std::vector<test::DrawnText> PaintMain()
    {
        std::vector<test::DrawnText> main;
        for (test::DrawnText& t : Paint())
            if (t.font == kMainFont) main.push_back(std::move(t));
        return main;
    }
    // The lines still waiting in the queue. The line being shown is not part of it, so tests that
    // want every line put GetCurrentText in front.
    Lines QueuedTexts() const
    {
        Lines texts;
        for (const StatusBar::StatusLine& line : bar->GetQueue()) texts.push_back(line.text);
        return texts;
    }
    int64_t Sprite(const char* name) { return ui.Atlas().Find(name); }
    // The left edge of the badges' texts and boxes in the last paint.
    float BadgesLeft(const std::vector<test::DrawnText>& texts)
    {
        // Starts from the bar's width, so a paint without badges returns that width. Badge-font
        // texts, frame pieces and pills can each move the edge left.
        float left = bar->GetSize().x;
        for (const test::DrawnText& t : texts)
            if (t.font == kBadgeFont) left = std::min(left, t.x);
        for (const char* sprite : {"ui/rect", "orv/rounded_rect"})
            for (const test::DrawnSprite& s : test::DrawnSprites(ui, sprite))
                left = std::min(left, s.rect.x);
        return left;
    }
    void SystemInfo(std::vector<SystemInfoEntry> entries) { feed.api.OnSystemInfo(entries); }
    void Region(const std::string& name, bool begin) { feed.api.OnRegion(1000, name, begin); }

    test::UiTestContext ui;
    test::MetricFeed feed;
    test::FakeScheme tcp{"tcp"};
    RecordingLogger console;
    UI::Handle<StatusBar> bar;
    // Two distinct objects, so their addresses differ even though both values are 0.
    const int owner1 = 0, owner2 = 0;  // addresses that identify two sources
};

// ---- wrapping and the queue ----------------------------------------------------------------

TEST_F(StatusBarTest, WrapsAtLineBreaksAndBetweenWordsAndShortensLongWordsFromTheFront)
{
    const struct Case {
        const char* name;
        const wchar_t* text;
        float width;
        Lines lines;
    } cases[] = {
        {"words on lines around an empty line", L"one\n\ntwo", 1000, {L"one ", L"two "}},
        {"three words that fit", L"one two three", 1000, {L"one two three "}},
        {"broken between words", L"aaaa bbbb cccc", 70, {L"aaaa bbbb ", L"cccc "}},
        {"a line exactly as wide as the room", L"aaaa bbbbb", 70, {L"aaaa bbbbb "}},
        {"runs of blanks collapse", L"  a \t  b\r ", 1000, {L"a b "}},
        {"blanks only", L"  \t ", 1000, {}},
        {"empty", L"", 1000, {}},
        {"a trailing line break", L"a\n", 1000, {L"a "}},
        {"a word too wide alone", L"abcdefghijklmnop", 70, {L"...jklmnop"}},
        {"a short word, then one too wide",
         L"ab abcdefghijklmnop cd",
         70,
         {L"ab ", L"...jklmnop", L"cd "}},
        {"no room even for a tail", L"abcdef", 25, {L"..."}},
        {"no room even for the ellipsis", L"abcdef", 3, {L"..."}},
        {"a one-character word too wide", L"a", 3, {L"..."}},
    };
    for (const Case& c : cases) EXPECT_EQ(bar->WrapMessage(c.text, c.width), c.lines) << c.name;
}

TEST_F(StatusBarTest, AMessageKeepsItsFirstMaxLinesAndDropsOlderQueuedLines)
{
    bar->Log(L"old", MessageLevel::kPlain);
    std::wstring fourteen;
    for (int i = 1; i <= 14; ++i) fourteen += L"line" + std::to_wstring(i) + L"\n";
    // Fourteen lines arrive, but only the first ten are kept, and the earlier "old", still queued,
    // is dropped too.
    bar->Log(fourteen, MessageLevel::kPlain);
    Lines expected;
    for (int i = 1; i <= 10; ++i) expected.push_back(L"line" + std::to_wstring(i) + L" ");
    EXPECT_EQ(QueuedTexts(), expected);

    // With a limit of 3, the two new lines keep only the newest queued line before them, so the
    // limit holds for the whole queue.
    ScopedSetting maxLines(TheAppConfig.statusbar.max_lines, 3);
    bar->Log(L"a\nb", MessageLevel::kPlain);
    EXPECT_EQ(QueuedTexts(), (Lines{L"line10 ", L"a ", L"b "}));
}

TEST_F(StatusBarTest, ANegativeMaxLinesCountsAsUnsignedAndLimitsNothing)
{
    // Stored as an unsigned count, -1 becomes the largest value, so all 60 lines stay queued.
    ScopedSetting maxLines(TheAppConfig.statusbar.max_lines, -1);
    std::wstring text;
    for (int i = 0; i < 30; ++i) text += L"x\n";
    bar->Log(text, MessageLevel::kPlain);
    bar->Log(text, MessageLevel::kPlain);
    EXPECT_EQ(bar->GetQueue().size(), 60u);
}

TEST_F(StatusBarTest, MessagesWrapToTheRoomLeftOfTheBadges)
{
    // 200 'w's at 7 pixels each are 1400 pixels; shownCharacters counts the tail that is kept
    // after the three-character "...".
    const std::wstring text(200, L'w');  // 1400 pixels: shortened to the room there is
    const auto shownCharacters = [&] { return bar->GetQueue().back().text.size() - 3; };

    bar->SetSize(0, kHeight);
    bar->Log(text, 0);
    // Width 0 wraps as if 800 wide: (800-20)/7 = 111 characters, minus 3 for "...", leaves 108.
    EXPECT_EQ(shownCharacters(), (800u - 20) / 7 - 3)
        << "no width yet: 800 pixels, the icon's room";

    bar->SetSize(300, kHeight);
    bar->Log(text, 0);
    // At width 300: (300-20)/7 = 40, minus 3, leaves 37.
    EXPECT_EQ(shownCharacters(), (300u - 20) / 7 - 3) << "the client width right of the icon";

    bar->SetSize(kWidth, kHeight);
    SystemInfo({{L"API", L"OpenGL"}, {L"Res", L"1920x1080"}});
    Paint();
    // 872 is where the resolution badge begins, the same edge as in the badge-position test; 20
    // for the icon and 18 more leave 834. 834/7 = 119, minus 3, leaves 116 characters.
    EXPECT_EQ(bar->GetMessageWidth(), 872 - 20 - 3 * 6);
    bar->Log(text, 0);
    EXPECT_EQ(shownCharacters(), 834u / 7 - 3) << "left of the badges";
}

// A message about a connection being made waits for the connection's first messages and wraps
// to the room the badges they bring leave; it reaches the console at once. A connection without
// badges shows it at the width there is, and so does one that ends or takes too long.
TEST_F(StatusBarTest, AMessageBesideTheBadgesWaitsForThemAndWrapsToTheirRoom)
{
    const std::wstring text = L"-subscribe: chart 1 shows at most 4 metrics; left out: " +
                              std::wstring(60, L'm') + L" " + std::wstring(60, L'n') + L" " +
                              std::wstring(60, L'o');
    struct Case {
        const char* name;
        std::function<void()> then;
        float width;  // the lines' wrap width
    };
    // The badge case wraps at 834 pixels; the cases without badges wrap at 980, all right of the
    // 20-pixel icon.
    const float besideBadges = 872 - 20 - 3 * 6;
    const float withoutBadges = kWidth - 20;  // right of the icon
    const Case cases[] = {
        {"badges come",
         [&] {
             SystemInfo({{L"API", L"OpenGL"}, {L"Res", L"1920x1080"}});
         },
         besideBadges},
        {"the connection is made without badges", [&] { tcp.SetState(CONNECTION_CONNECTED); },
         withoutBadges},
        {"the connection fails", [&] { tcp.SetState(CONNECTION_DISCONNECTED); }, withoutBadges},
        {"no badge in time", [&] { Tick(StatusBar::kBadgeWait); }, withoutBadges},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the system information, rebuilds the bar and starts a connection, so no
        // badge from an earlier case is left.
        SystemInfo({});
        Make(nullptr);
        tcp.SetState(CONNECTION_CONNECTING);
        console.lines.clear();
        bar->LogBesideBadges(text, 1);
        // The console gets the whole message once, at once, tagged with level 1, even though the
        // bar holds it back.
        EXPECT_EQ(console.lines, std::vector<std::string>{"1:" + Utf8::FromWide(text)});
        Tick(1);
        Paint();
        // After a second and a paint, nothing is queued or current, so the message is still
        // waiting.
        EXPECT_TRUE(bar->GetQueue().empty() && bar->GetCurrentText().empty()) << "shown early";

        c.then();
        Paint();
        Lines lines = QueuedTexts();  // after the line shown, if any
        if (!bar->GetCurrentText().empty()) lines.insert(lines.begin(), bar->GetCurrentText());
        // The current line (if any) plus the queued lines must equal the message wrapped at the
        // case's width.
        ASSERT_EQ(lines, bar->WrapMessage(text, c.width));
        EXPECT_GE(lines.size(), 2u);
        for (const std::wstring& line : lines)
            EXPECT_LE(7 * float(line.size() - 1), c.width) << Utf8::FromWide(line);
        EXPECT_EQ(console.lines.size(), 1u) << "passed on once";
        RunUntilIdle();
    }
}

// Badges that come after a message is on the bar leave less room: the line shown and the ones
// waiting are wrapped again to it, no word lost, none drawn under the badges.
TEST_F(StatusBarTest, BadgesThatComeLaterWrapTheMessageOnTheBarAgain)
{
    std::wstring text = L"-subscribe: chart 1 shows at most 4 metrics; left out:";
    // Twelve long names make a message that takes several lines even at the full width.
    for (int i = 0; i < 12; ++i) text += L" metric.extra.left_out_number_" + std::to_wstring(i);
    tcp.SetState(CONNECTION_CONNECTING);
    bar->LogBesideBadges(text, 1);
    tcp.SetState(CONNECTION_CONNECTED);
    Paint();
    // Connected without badges, the message is released at the full width; 0.1 s later its first
    // line is current and the rest wait.
    Tick(0.1f);  // the first line is shown, the others wait
    ASSERT_FALSE(bar->GetCurrentText().empty()) << "not shown without badges";
    const size_t fullWidthLines = bar->GetQueue().size() + 1;

    SystemInfo({{L"API", L"OpenGL"}, {L"Res", L"1920x1080"}});
    // The paint after the badges arrive measures the narrower room and wraps the message again.
    Paint();
    const float room = 872 - 20 - 3 * 6;
    ASSERT_EQ(bar->GetMessageWidth(), room);
    Lines lines = QueuedTexts();
    lines.insert(lines.begin(), bar->GetCurrentText());
    EXPECT_GT(lines.size(), fullWidthLines);
    std::wstring words;
    for (const std::wstring& line : lines) {
        EXPECT_LE(7 * float(line.size() - 1), room) << Utf8::FromWide(line);
        words += line;
    }
    // Each line ends in one blank, so joining them gives back the text plus a trailing blank, with
    // no word lost or reordered.
    EXPECT_EQ(words, text + L" ") << "every word, in order";
    for (const auto& q : ui.render.quads) {
        // Every glyph in the message colour must end at or before the room's right edge, 20 + 834.
        if (q.color == kMessageColor && q.rect.width > 0) {
            EXPECT_LE(q.rect.x + q.rect.width, 20 + room) << "a glyph under the badges";
        }
    }
}

// Badges that come after a long message has been queued at the bar's full width leave less
// room: what is left of the message is wrapped again as a whole, so each line holds as many words
// as the room takes, and the queue stays within statusbar.max_lines, as if the message had come
// with the badges.
TEST_F(StatusBarTest, LateBadgesWrapWhatIsLeftOfAMessageAsAWholeWithinMaxLines)
{
    // Splits on whitespace, so lines and the message can be compared word by word.
    const auto words = [](const std::wstring& line) {
        std::vector<std::wstring> found;
        std::wistringstream in(line);
        for (std::wstring word; in >> word;) found.push_back(word);
        return found;
    };
    const wchar_t* const wide = L"OpenGL 4.6 core profile context, debug, NVIDIA 535.54";
    const struct Case {
        const char* name;
        int names;  // metrics the message names
        const wchar_t* context;
        int shownBefore;  // lines of the message that ran their time before the badges came
        bool status;      // a status posted: its line slides out first, the message waits whole
    } cases[] = {
        {"badges", 40, L"ctx", 0, false},
        {"a wide context badge", 40, wide, 0, false},
        {"badges after two lines", 40, L"ctx", 2, false},
        {"badges while the status slides out", 20, wide, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = L"-subscribe: chart 1 shows at most 4 metrics; left out:";
        for (int i = 0; i < c.names; ++i)
            text += L" metric.extra.left_out_number_" + std::to_wstring(i);
        const std::vector<std::wstring> textWords = words(text);
        SystemInfo({});
        Make(nullptr);
        // With a status posted, its line is current and sliding out when the message comes, so the
        // whole message waits in the queue.
        if (c.status) bar->SetStatus(&owner1, L"Monitoring: Game", MessageLevel::kPlain);
        tcp.SetState(CONNECTION_CONNECTING);
        bar->LogBesideBadges(text, 1);
        tcp.SetState(CONNECTION_CONNECTED);
        Paint();
        Tick(0.1f);
        // Each pair of ticks lets one line run its 2 s and brings the next one up.
        for (int i = 0; i < c.shownBefore; ++i) {
            Tick(2);
            Tick(0.1f);
        }
        const size_t fullWidthLines = bar->WrapMessage(text, kWidth - 20).size();
        // With a status, every full-width line is queued. Otherwise, at most ten lines were kept,
        // and one is current plus shownBefore have already run; for example, 10 - 1 - 2 = 7 remain
        // after two lines.
        ASSERT_EQ(bar->GetQueue().size(),
                  c.status ? fullWidthLines
                           : std::min<size_t>(fullWidthLines, 10) - 1 - c.shownBefore);

        SystemInfo({{L"API", L"OpenGL"}, {L"Res", L"1920x1080"}, {L"ContextInfo", c.context}});
        Paint();
        const float room = bar->GetMessageWidth();
        ASSERT_GT(room, 0);
        Lines lines = QueuedTexts();
        if (!c.status) lines.insert(lines.begin(), bar->GetCurrentText());
        EXPECT_LE(bar->GetQueue().size(), 10u);
        EXPECT_LE(c.shownBefore + lines.size(), 10u) << "the message's lines in all";
        std::vector<std::wstring> shown;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::wstring> line = words(lines[i]);
            ASSERT_FALSE(line.empty());
            EXPECT_LE(7 * float(lines[i].size() - 1), room) << Utf8::FromWide(lines[i]);
            if (i + 1 < lines.size()) {
                // A line is full only when the next line's first word would not fit after it: the
                // line's length includes its blank, so this is the width with one more word.
                EXPECT_GT(7 * float(lines[i].size() + words(lines[i + 1]).front().size()), room)
                    << "room for the next word after \"" << Utf8::FromWide(lines[i]) << "\"";
            }
            shown.insert(shown.end(), line.begin(), line.end());
        }
        // The shown words must form one unbroken run of the message's words. It starts at the
        // message's first word only when no line had run before the badges came.
        const auto from =
            std::search(textWords.begin(), textWords.end(), shown.begin(), shown.end());
        EXPECT_NE(from, textWords.end()) << "the words in the message's order, none left out";
        EXPECT_EQ(from == textWords.begin(), c.shownBefore == 0) << "from the line shown on";
        RunUntilIdle();
    }
}

TEST_F(StatusBarTest, LevelsPickIconsAndReachTheConsoleAsKnownLevels)
{
    const struct Case {
        int level;
        const char* icon;  // null: none
        int consoleLevel;
    } cases[] = {
        {-1, nullptr, 0},           {0, nullptr, 0},          {1, "orv/icon/progress", 1},
        {2, "orv/icon/error", 2},   {3, "orv/icon/error", 3}, {4, "orv/icon/hint", 4},
        {5, "orv/icon/capture", 5}, {6, "orv/icon/rec", 6},   {7, nullptr, 0},
        {1000, nullptr, 0},
    };
    for (const Case& c : cases) {
        bar->Log(L"text", c.level);
        EXPECT_EQ(bar->GetQueue().back().icon, c.icon ? Sprite(c.icon) : -1) << c.level;
        EXPECT_EQ(console.Take(), std::to_string(c.consoleLevel) + ":text") << c.level;
    }
    // Statuses go through the same mapping, so level 9 reaches the console as 0.
    bar->SetStatus(&owner1, L"status", 9);
    EXPECT_EQ(console.Take(), "0:status");
}

TEST_F(StatusBarTest, StatusesSlideOutAsOneLineBeforeANewMessage)
{
    bar->SetStatus(&owner1, L"Connecting", MessageLevel::kProgress);
    bar->SetStatus(&owner2, L"Waiting", MessageLevel::kHint);
    bar->Log(L"hello", MessageLevel::kError);
    // text, icon, display time, slide-out, slide-in
    const auto describe = [&](const StatusBar::StatusLine& line) {
        return Utf8::FromWide(line.text) + "|" + std::to_string(line.icon) + "|" +
               std::to_string(line.displayTime) + "|" + std::to_string(line.slideOut) +
               std::to_string(line.slideIn);
    };
    // The two statuses become one line, each followed by three blanks, with the first status's
    // icon. It shows for 0.2 s, slides out but not in ("10"), and precedes the message line, which
    // shows for 2 s and slides both ways ("11").
    ASSERT_EQ(bar->GetQueue().size(), 2u);
    EXPECT_EQ(describe(bar->GetQueue()[0]), "Connecting   Waiting   |" +
                                                std::to_string(Sprite("orv/icon/progress")) + "|" +
                                                std::to_string(0.2f) + "|10");
    EXPECT_EQ(describe(bar->GetQueue()[1]),
              "hello |" + std::to_string(Sprite("orv/icon/error")) + "|2.000000|11");

    bar->Log(L"more", MessageLevel::kPlain);  // the queue is not empty: no second status line
    EXPECT_EQ(QueuedTexts(), (Lines{L"Connecting   Waiting   ", L"hello ", L"more "}));
}

TEST_F(StatusBarTest, ABlankMessageQueuesOnlyTheStatusLineAndStillAnimates)
{
    // A blank message queues nothing but still asks for one tick; after that tick the bar is idle.
    bar->Log(L"   ", MessageLevel::kPlain);
    EXPECT_TRUE(bar->GetQueue().empty());
    EXPECT_TRUE(bar->IsAnimating());
    Tick(0.016f);
    EXPECT_FALSE(bar->IsAnimating()) << "nothing to show";

    bar->SetStatus(&owner1, L"Ready", MessageLevel::kPlain);
    // An empty message with a status posted queues just the status line, so the status slides out
    // with nothing after it.
    bar->Log(L"", MessageLevel::kPlain);
    EXPECT_EQ(QueuedTexts(), (Lines{L"Ready   "}));
    EXPECT_TRUE(bar->IsAnimating());
}

// ---- time --------------------------------------------------------------------------------------

TEST_F(StatusBarTest, LinesRunTheirTimeThenAnEmptyLineThenTheBarGoesIdle)
{
    // Lines show for 2 s each: 1.0 plus 0.99 s keeps "first", and the tick past 2 s brings
    // "second" on the following tick.
    bar->Log(L"first\nsecond", MessageLevel::kPlain);
    Tick(0.016f);
    EXPECT_EQ(bar->GetCurrentText(), L"first ");
    EXPECT_FLOAT_EQ(bar->GetRemainingTime(), 2.0f);
    Tick(1.0f);
    Tick(0.99f);
    EXPECT_EQ(bar->GetCurrentText(), L"first ");
    Tick(0.02f);  // its time is up
    Tick(0.016f);
    EXPECT_EQ(bar->GetCurrentText(), L"second ");
    Tick(2.0f);
    Tick(0.016f);  // no status: an empty line is queued
    // With no status to return to, an empty line is queued that slides in but not out. It holds
    // the bar for another 2 s before the bar goes idle.
    EXPECT_EQ(QueuedTexts(), (Lines{L""}));
    EXPECT_FALSE(bar->GetQueue().front().slideOut);
    EXPECT_TRUE(bar->GetQueue().front().slideIn);
    Tick(0.016f);
    EXPECT_EQ(bar->GetCurrentText(), L"");
    EXPECT_FLOAT_EQ(bar->GetRemainingTime(), 2.0f);
    Tick(1.99f);
    EXPECT_TRUE(bar->IsAnimating());
    Tick(0.02f);
    Tick(0.016f);
    EXPECT_FALSE(bar->IsAnimating());
    // The window manager reports a tick count of 0 once the bar is idle.
    EXPECT_EQ(ui.Context().GetWindowManager().GetTickCount(), 0u);
}

TEST_F(StatusBarTest, AfterTheMessagesTheLastStatusSlidesInAndStays)
{
    bar->SetStatus(&owner1, L"Connected", MessageLevel::kPlain);
    bar->Log(L"note", MessageLevel::kHint);
    Tick(0);      // the status line slides out
    Tick(0.25f);  // its 0.2 s are over
    Tick(0);      // the message
    EXPECT_EQ(bar->GetCurrentText(), L"note ");
    Tick(2.01f);
    Tick(0);  // the status comes back
    // The status comes back as its own line, without the three blanks, sliding in only.
    ASSERT_EQ(QueuedTexts(), (Lines{L"Connected"}));
    EXPECT_FALSE(bar->GetQueue().front().slideOut);
    EXPECT_TRUE(bar->GetQueue().front().slideIn);
    Tick(0);
    EXPECT_EQ(bar->GetCurrentText(), L"Connected");
    Tick(2.01f);
    Tick(0);
    EXPECT_FALSE(bar->IsAnimating());
    EXPECT_EQ(bar->GetCurrentText(), L"");
    // When the bar is idle, nothing is current, yet the status is still painted, dimmed.
    const auto texts = PaintMain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"Connected");
    EXPECT_EQ(texts[0].color, kDimColor);
}

// ---- statuses ------------------------------------------------------------------------------

TEST_F(StatusBarTest, StatusesArePerOwnerAndANullOwnerIsRefused)
{
    // Each owner holds one status; posting again replaces that owner's text, and the latest post
    // is the one shown.
    bar->SetStatus(&owner1, L"one", MessageLevel::kPlain);
    bar->SetStatus(&owner2, L"two", MessageLevel::kPlain);
    bar->SetStatus(&owner1, L"one again", MessageLevel::kPlain);
    EXPECT_EQ(bar->GetStatusText(), L"one again");
    // Clearing owner1 reveals owner2's status; clearing owner1 again changes nothing.
    bar->ClearStatus(&owner1);
    EXPECT_EQ(bar->GetStatusText(), L"two");
    bar->ClearStatus(&owner1);  // nothing posted any more: no change
    EXPECT_EQ(bar->GetStatusText(), L"two");
    bar->ClearStatus(&owner2);
    EXPECT_EQ(bar->GetStatusText(), L"");
    console.Take();

    // A null owner throws std::invalid_argument with the message "owner", but the text reaches the
    // console first (level 3) and the shown status stays empty.
    try {
        bar->SetStatus(nullptr, L"lost", MessageLevel::kError);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "owner");
    }
    EXPECT_EQ(console.Take(), "3:lost") << "passed on before the owner is checked";
    EXPECT_EQ(bar->GetStatusText(), L"");
    EXPECT_THROW(bar->ClearStatus(nullptr), std::invalid_argument);
}

TEST_F(StatusBarTest, AStatusPostedWhileIdleShowsAtOnceWithoutAnimation)
{
    // Posted while idle, a status is drawn at once without starting an animation: at x 20 after
    // the icon, at the text top, dimmed, with its progress icon drawn once.
    bar->SetStatus(&owner1, L"Waiting for the server", MessageLevel::kProgress);
    EXPECT_FALSE(bar->IsAnimating());
    const auto texts = PaintMain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"Waiting for the server");
    EXPECT_EQ(texts[0].x, 20);
    EXPECT_EQ(texts[0].y, kTextTop);
    EXPECT_EQ(texts[0].color, kDimColor);
    EXPECT_EQ(test::DrawnSprites(ui, "orv/icon/progress").size(), 1u);
}

// ---- painting ------------------------------------------------------------------------------

// e(u) = 2.10837 u - 1.10837 u^2; offsets are multiples of 0.5 x 14 = 7 pixels.
TEST_F(StatusBarTest, LinesSlideInFromBelowAndOutUpwards)
{
    // offset(0) is 7, so "just in" expects floor(4+7)+7 = 18. At u = 0.5 the curve gives about
    // 0.777, an offset of about 1.56, so the expected y is 5 + 1.56 = 6.56.
    const auto offset = [](double u) { return (1 - (2.10837 * u - 1.10837 * u * u)) * 7; };
    const struct Case {
        const char* name;
        float elapsed;  // seconds since the line became current (display time 2)
        // The table puts u = 0.5 at 0.1 s after the line becomes current, and halfway out at 1.9 s
        // of its 2-s display time.
        double y;
    } cases[] = {
        {"just in", 0, std::floor(4 + offset(0)) + offset(0)},
        {"halfway in", 0.1f, std::floor(4 + offset(0.5)) + offset(0.5)},
        {"in place", 0.5f, 4},
        {"still in place", 1.8f, 4},
        {"halfway out", 1.9f, std::floor(4 - offset(0.5)) - offset(0.5)},
    };
    for (const Case& c : cases) {
        // Each case logs a new line, makes it current with a zero tick, then advances by the
        // case's time; RunUntilIdle clears the bar before the next case.
        bar->Log(L"m", MessageLevel::kPlain);
        Tick(0);
        Tick(c.elapsed);
        const auto texts = PaintMain();
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_NEAR(texts[0].y, c.y, 1e-3) << c.name;
        EXPECT_EQ(texts[0].x, 20) << c.name;
        EXPECT_EQ(texts[0].color, kMessageColor) << c.name;
        RunUntilIdle();
    }
}

TEST_F(StatusBarTest, WithoutAPositiveAnimationDurationLinesDoNotMove)
{
    // A zero or negative duration leaves y at the text top at every moment, even past the display
    // time.
    for (double duration : {0.0, -1.0}) {
        ScopedSetting anim(TheAppConfig.statusbar.msg_anim_duration, duration);
        for (float elapsed : {0.0f, 1.0f, 2.0f, 2.5f}) {
            bar->Log(L"m", MessageLevel::kPlain);
            Tick(0);
            Tick(elapsed);  // 2.5: the remaining time is below zero
            const auto texts = PaintMain();
            ASSERT_EQ(texts.size(), 1u) << duration << " " << elapsed;
            EXPECT_EQ(texts[0].y, kTextTop) << duration << " " << elapsed;
            RunUntilIdle();
        }
    }
}

TEST_F(StatusBarTest, IconsAnimateAtTheAnimationSpeedBesideTheText)
{
    // "orv/icon/progress": 12 frames of 20 x 17; m = floor((22 - 17) / 2) = 2.
    const struct Case {
        double time;
        int frame;
    } cases[] = {
        {0, 0},    {0.35, 3}, {1.15, 11},
        {1.25, 0}, {1e12, 4},  // 10^13 taken modulo 2^32 is 1316134912
    };
    bar->Log(L"working", MessageLevel::kProgress);
    Tick(0);
    for (const Case& c : cases) {
        // Only the system clock moves between cases, so the frame is computed from the time at
        // paint, not from ticks.
        ui.system.time = c.time;
        PaintMain();
        const auto icons = test::DrawnSprites(ui, "orv/icon/progress");
        ASSERT_EQ(icons.size(), 1u) << c.time;
        EXPECT_EQ(icons[0].frame, c.frame) << c.time;
        EXPECT_EQ(icons[0].rect.x, 2) << c.time;
        EXPECT_EQ(icons[0].rect.y, 2) << c.time;
        EXPECT_EQ(icons[0].color, kDimColor) << c.time;
    }

    // Level 7 has no icon, and its text still starts at x 20, where an icon would leave room.
    bar->Log(L"unknown level", 7);
    Tick(10);
    Tick(0);
    ASSERT_EQ(bar->GetCurrentText(), L"unknown level ");
    const auto texts = PaintMain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, 20) << "no icon, same place";
    EXPECT_TRUE(test::DrawnSprites(ui, "orv/icon/progress").empty());
}

TEST_F(StatusBarTest, BadgesStandAtTheRightEdgeFromApiToContext)
{
    // The GPU entry has no badge, so four texts are drawn, from the right edge leftwards: API,
    // VSync, resolution, context.
    SystemInfo({{L"API", L"OpenGL"},
                {L"Res", L"1920x1080"},
                {L"VSync", L"ON"},
                {L"GPU", L"ignored"},
                {L"ContextInfo", L"ctx"}});
    const auto texts = Paint();
    // ax = 1000 - 30 - 2 - 1 - 7; vx = (ax + 1 - 1) - 25 - 4 - 6 - 2; rx = (vx + 4 - 1) - 45 - 9;
    // cx = rx - 15 - 9.
    const struct {
        const wchar_t* text;
        float x;
        uint32_t color;
    } expected[] = {
        {L"OpenGL", 962, kDimColor},
        {L"Vsync", 925, 0xFF000000},
        {L"1920x1080", 872, kDimColor},
        {L"ctx", 848, kDimColor},
    };
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].x, expected[i].x) << i;
        EXPECT_EQ(texts[i].y, 3) << i;
        EXPECT_EQ(texts[i].color, expected[i].color) << i;
        EXPECT_EQ(texts[i].font, kBadgeFont) << i;
    }
    const auto frame = test::DrawnSprites(ui, "ui/rect");
    // The frame around the API text is drawn in eight "ui/rect" pieces; the first two are its left
    // and right sides.
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[0].rect.x, 959);  // the left piece, outside the 34 x 11 box at (960, 3)
    EXPECT_EQ(frame[0].rect.height, 11);
    EXPECT_EQ(frame[1].rect.x, 994);  // the right piece
    const auto pill = test::DrawnSprites(ui, "orv/rounded_rect");
    ASSERT_EQ(pill.size(), 9u);  // one stretched quad, then the nine-patch around it
    EXPECT_EQ(pill[0].piece, -1);
    EXPECT_EQ(pill[0].rect.x, 926);
    EXPECT_EQ(pill[0].rect.y, 6);
    EXPECT_EQ(pill[0].rect.width, 23);
    EXPECT_EQ(pill[0].rect.height, 5);
    for (const auto& piece : pill) EXPECT_EQ(piece.color, kDimColor);
    // The context text starts at 848, so messages get 848 - 20 - 18 = 810 pixels.
    EXPECT_EQ(bar->GetMessageWidth(), 848 - 20 - 18);
}

// The title the main window posts ("Monitoring: <application> (VM ID: <pid>)"), shown still or
// sliding out before a message, stops before the badges at every width: whole when it fits the
// room the messages wrap to, else its longest beginning that fits followed by "...".
TEST_F(StatusBarTest, TheTitleStopsBeforeTheBadgesCutWithAnEllipsis)
{
    SystemInfo(kFourBadges);
    // Titles of 52 and 62 characters, checked against several bar widths, with the sizes asserted
    // below.
    const std::wstring app52 = L"com.example.studio.racing/com.example.studio.MainAct";
    const std::wstring app62 = L"com.example.verylongcompanyname.games.racing.MainGameActivity2";
    const struct Case {
        float width;
        std::wstring application;
        bool cut;
    } cases[] = {
        {420, L"Game", true},
        {420, app62, true},
        {640, L"Game", false},
        {640, app52, true},
        {800, app52, false},
        {800, app62, true},
        {800, std::wstring(120, L'x'), true},
        {1280, app62, false},
        {1280, std::wstring(120, L'x'), false},
        {1280, std::wstring(200, L'x'), true},
    };
    ASSERT_EQ(app52.size(), 52u);
    ASSERT_EQ(app62.size(), 62u);
    for (const Case& c : cases) {
        const std::wstring title = L"Monitoring: " + c.application + L" (VM ID: 4242)";
        bar->SetSize(c.width, kHeight);
        bar->SetStatus(&owner1, title, MessageLevel::kPlain);
        for (const char* state : {"shown still", "sliding out"}) {
            const std::string name =
                std::to_string(int(c.width)) + " px, " + Utf8::FromWide(title) + ", " + state;
            // Picks the "sliding out" pass by its second letter. That pass logs a message so the
            // status line becomes current with its three trailing blanks.
            if (state[1] == 'l') {
                bar->Log(L"m", MessageLevel::kPlain);
                Tick(0);
                ASSERT_EQ(bar->GetCurrentText(), title + L"   ") << name;
            }
            const auto texts = Paint();
            const float badges = BadgesLeft(texts);
            const auto drawn = std::find_if(texts.begin(), texts.end(),
                                            [](const auto& t) { return t.font == kMainFont; });
            ASSERT_NE(drawn, texts.end()) << name;
            std::wstring text = drawn->text;
            // The three blanks a sliding status line carries are trimmed before its width is
            // measured.
            text.erase(text.find_last_not_of(L' ') + 1);
            EXPECT_LT(drawn->x + 7 * float(text.size()), badges) << name;
            // Titles are cut at the same room messages wrap to: the badges' left edge minus 18,
            // minus the 20-pixel icon.
            const float room = badges - 3 * 6 - 20;
            if (!c.cut) {
                EXPECT_EQ(text, title) << name;
            } else {
                ASSERT_GE(text.size(), 3u) << name;
                EXPECT_EQ(text.substr(text.size() - 3), L"...") << name;
                EXPECT_EQ(title.compare(0, text.size() - 3, text, 0, text.size() - 3), 0) << name;
                // The cut is the longest: one more character would pass the room.
                EXPECT_GT(7 * float(text.size() + 1), room) << name << ": not the longest cut";
            }
            RunUntilIdle();
        }
    }
}

// The region's name sits in the middle: a status stops before it, the name itself stops before
// the badges, and a message line, which shows every word wrapped to the badges' room, takes the
// middle for its time while the name waits.
TEST_F(StatusBarTest, TheRegionInTheMiddleNeitherRunsUnderTheBadgesNorUnderATextBesideIt)
{
    // Unlike the default 1000-pixel bar, this test uses 800 pixels, so the middle is x 400; the
    // 84-character title cannot fit in the 362 pixels before it.
    bar->SetSize(800, kHeight);
    SystemInfo(kFourBadges);
    feed.Attach({});
    tcp.SetState(CONNECTION_CONNECTED);
    const std::wstring title = L"Monitoring: " + std::wstring(70, L'x') + L" (VM ID: 4242)";
    bar->SetStatus(&owner1, title, MessageLevel::kPlain);
    const auto mainTexts = [&](float& badges) {
        const auto texts = Paint();
        badges = BadgesLeft(texts);
        std::vector<test::DrawnText> main;
        for (const test::DrawnText& t : texts)
            if (t.font == kMainFont) main.push_back(t);
        return main;
    };
    float badges = 0;

    Region("Level 1", true);
    auto texts = mainTexts(badges);
    ASSERT_EQ(texts.size(), 2u);
    // The title is cut with "..." so that it ends 18 pixels before the region's name at 400.
    EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), L"...");
    EXPECT_LE(20 + 7 * float(texts[0].text.size()), 400 - 3 * 6) << "the title before the region";
    EXPECT_EQ(texts[1].text, L"Level 1");
    EXPECT_EQ(texts[1].x, 400);

    Region("Underground level 12: the long way back to the surface", true);
    texts = mainTexts(badges);
    ASSERT_EQ(texts.size(), 2u);
    // A long region name is cut with "..." so that it ends before the badges' left edge.
    EXPECT_EQ(texts[1].text, L"Underground level 12:...");
    EXPECT_LT(400 + 7 * float(texts[1].text.size()), badges);

    bar->Log(L"A message whose line passes the middle of the bar where the region is named",
             MessageLevel::kPlain);
    // The first tick starts the status line sliding out, the 0.25 s finishes its 0.2 s, and the
    // last tick makes the message current.
    Tick(0);
    Tick(0.25f);  // the status line has slid out
    Tick(0);
    texts = mainTexts(badges);
    // While a message line is current, the region's name is not drawn; once the bar is idle, both
    // the title and the name are drawn again.
    ASSERT_EQ(texts.size(), 1u) << "the region waits";
    EXPECT_EQ(texts[0].text,
              L"A message whose line passes the middle of the bar where the region is named ");
    RunUntilIdle();
    EXPECT_EQ(mainTexts(badges).size(), 2u) << "and comes back";
}

TEST_F(StatusBarTest, VsyncBadgeIsLitOnlyWhenTheServerReportsItOn)
{
    const struct Case {
        const wchar_t* vsync;  // null: not reported
        uint32_t color;
    } cases[] = {{L"ON", kDimColor},
                 {L"OFF", kVsyncOffColor},
                 {L"on", kVsyncOffColor},
                 {nullptr, kVsyncOffColor}};
    for (const Case& c : cases) {
        std::vector<SystemInfoEntry> info{{L"API", L"GL"}};
        if (c.vsync) info.push_back({L"VSync", c.vsync});
        SystemInfo({});  // resets the server's flag
        SystemInfo(info);
        Paint();
        const auto pill = test::DrawnSprites(ui, "orv/rounded_rect");
        ASSERT_FALSE(pill.empty());
        EXPECT_EQ(pill[0].color, c.color) << (c.vsync ? "reported" : "not reported");
    }
}

TEST_F(StatusBarTest, WithoutApiNoBadgeIsDrawnAndTheMetricSetStandsAtTheRightEdge)
{
    std::vector<MetricInfo> metrics;
    std::map<uint32_t, std::string> sets{{1, "Basic"}};
    feed.Attach({});
    // One unnamed-but-labelled set gives "Basic 1/1": its name and its position among the sets.
    feed.api.OnMetricList(metrics, sets);
    ASSERT_EQ(bar->GetMetricSetText(), L"Basic 1/1");
    SystemInfo({{L"Res", L"1920x1080"}, {L"ContextInfo", L"ctx"}});
    const auto texts = Paint();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"Basic 1/1");
    // Without an API entry, no badge is drawn. The set text, 9 characters at 5 pixels = 45, stands
    // 9 pixels inside the right edge, at 946, and messages get 1000 - 45 - 9 - 20 - 18 = 908
    // pixels.
    EXPECT_EQ(texts[0].x, kWidth - 45 - 8 - 1);
    EXPECT_EQ(texts[0].y, 3);
    EXPECT_TRUE(test::DrawnSprites(ui, "orv/rounded_rect").empty());
    EXPECT_EQ(bar->GetMessageWidth(), kWidth - 45 - 9 - 20 - 18);

    SystemInfo({{L"API", L"GL"}, {L"ContextInfo", L"ctx"}});
    const auto withBadges = Paint();
    ASSERT_EQ(withBadges.back().text, L"Basic 1/1");
    // With an API and a context, the set text is painted last and placed 45 + 9 pixels left of the
    // context text.
    EXPECT_EQ(withBadges.back().x, withBadges[withBadges.size() - 2].x - 45 - 9)
        << "left of the context";
}

TEST_F(StatusBarTest, SystemInformationWithoutEntriesClearsApiResolutionAndVsyncButNotContext)
{
    SystemInfo({{L"API", L"GL"}, {L"Res", L"800x600"}, {L"VSync", L"ON"}, {L"ContextInfo", L"c"}});
    EXPECT_TRUE(bar->GetVsyncShown());
    // An update that names none of the bar's entries leaves their texts as they were.
    SystemInfo({{L"GPU", L"other"}});  // names not reported keep their texts
    EXPECT_EQ(bar->GetApiText(), L"GL");
    EXPECT_EQ(bar->GetResolutionText(), L"800x600");
    // An empty list clears the API, resolution and VSync, yet the context text stays.
    SystemInfo({});
    EXPECT_EQ(bar->GetApiText(), L"");
    EXPECT_EQ(bar->GetResolutionText(), L"");
    EXPECT_FALSE(bar->GetVsyncShown());
    EXPECT_EQ(bar->GetContextText(), L"c");
}

TEST_F(StatusBarTest, TheServersSystemInformationIsShownFromTheStart)
{
    SystemInfo({{L"API", L"Vulkan"}});
    // A bar built after the server reported system information reads it at creation.
    Make(nullptr);
    EXPECT_EQ(bar->GetApiText(), L"Vulkan");
}

// ---- metric set and region -----------------------------------------------------------------

TEST_F(StatusBarTest, MetricSetTextIsTheNameAndThePositionAmongTheSets)
{
    using Sets = std::map<uint32_t, std::string>;
    // Sets are ordered by id, so id 7 is third; the position counts the sets, not their ids.
    const Sets three{{1, "Basic"}, {2, ""}, {7, "Full"}};
    const struct Case {
        const char* name;
        Sets sets;
        uint32_t pick;  // 0: the server's first
        const wchar_t* text;
    } cases[] = {
        {"the first of three", three, 0, L"Basic 1/3"},
        {"the second, without a name", three, 2, L"2/3"},
        {"the third, by position", three, 7, L"Full 3/3"},
        {"a name in UTF-8",
         {{4, "Gr\xC3\xBC\xC3\x9F"
              "e"}},
         0,
         L"Gr\u00FC\u00DFe 1/1"},
        {"malformed bytes dropped",
         {{4, "A\xFF"
              "B"}},
         0,
         L"AB 1/1"},
        {"no sets", {}, 0, L""},
    };
    for (const Case& c : cases) {
        // Each case gets its own feed and bar without an Android handler or scheme; pick 0 leaves
        // the server's first set current.
        test::MetricFeed server;
        auto shown = StatusBar::Create({&ui.Context()}, &server.api, nullptr, nullptr);
        server.Attach({});
        std::vector<MetricInfo> metrics;
        Sets sets = c.sets;
        server.api.OnMetricList(metrics, sets);
        if (c.pick) server.api.SwitchMetricSet(c.pick);
        EXPECT_EQ(shown->GetMetricSetText(), c.text) << c.name;
    }
}

TEST_F(StatusBarTest, ACurrentMetricSetTheServerDidNotListClearsTheText)
{
    std::vector<MetricInfo> metrics;
    std::map<uint32_t, std::string> sets{{1, "Basic"}, {2, "Full"}};
    // The sets arrive before any application, so the current set stays 0, which matches no listed
    // set and leaves the text empty.
    feed.api.OnMetricList(metrics, sets);  // no application yet: the current set stays 0
    feed.api.OnCurrentApplication(1, 100, &feed.app);
    EXPECT_EQ(feed.api.GetCurrentMetricSetId(), 0u);
    EXPECT_EQ(bar->GetMetricSetText(), L"");
    feed.api.SwitchMetricSet(2);
    EXPECT_EQ(bar->GetMetricSetText(), L"Full 2/2");
}

TEST_F(StatusBarTest, RegionMarksOverTcpNameTheRegionInTheMiddle)
{
    feed.Attach({});
    Region("Before", true);
    // Region marks are only listened to while the "tcp" scheme is connected; connecting is not
    // enough.
    EXPECT_EQ(bar->GetRegionText(), L"") << "not connected: not listening";

    tcp.SetState(CONNECTION_CONNECTING);
    Region("Loading", true);
    EXPECT_EQ(bar->GetRegionText(), L"");
    tcp.SetState(CONNECTION_CONNECTED);
    // The malformed byte is dropped from the name, which is drawn at x 500, the bar's middle, in
    // the message colour.
    Region("Lo\xFF"
           "ading",
           true);
    EXPECT_EQ(bar->GetRegionText(), L"Loading");
    const auto texts = PaintMain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"Loading");
    EXPECT_EQ(texts[0].x, kWidth / 2);
    EXPECT_EQ(texts[0].y, kTextTop);
    EXPECT_EQ(texts[0].color, kMessageColor);

    // An end mark clears the shown region even when its name differs from the one shown.
    Region("Other", false);
    EXPECT_EQ(bar->GetRegionText(), L"") << "an end clears whatever its name";
    Region("Level 1", true);
    // Each connected notice subscribes again and clears the region. A single begin mark then shows
    // it once, so only one subscription is active.
    tcp.SetState(CONNECTION_CONNECTED);  // each notice while connected subscribes anew
    EXPECT_EQ(bar->GetRegionText(), L"");
    Region("Level 1", true);
    EXPECT_EQ(bar->GetRegionText(), L"Level 1") << "one subscription, not two";
    // Disconnecting clears the region, and marks after that are ignored.
    tcp.SetState(CONNECTION_DISCONNECTED);
    EXPECT_EQ(bar->GetRegionText(), L"");
    Region("After", true);
    EXPECT_EQ(bar->GetRegionText(), L"");
}

TEST_F(StatusBarTest, NoApplicationClearsTheRegionAndAnotherApplicationBringsMarksBack)
{
    tcp.SetState(CONNECTION_CONNECTED);
    feed.Attach({});
    Region("Menu", true);
    ASSERT_EQ(bar->GetRegionText(), L"Menu");

    // Closing the application clears the region; a new application on the same connection receives
    // marks again.
    feed.api.OnCurrentApplication(NO_APPLICATION, 0, nullptr);  // the application closed
    EXPECT_EQ(bar->GetRegionText(), L"");
    feed.api.OnCurrentApplication(2, 200, &feed.app);  // another one on the same connection
    Region("Level 2", true);
    EXPECT_EQ(bar->GetRegionText(), L"Level 2");
}

// ---- the Android scheme --------------------------------------------------------------------

class StatusBarAndroidTest : public StatusBarTest {
protected:
    // The device offers one application, and the bar is rebuilt with the Android handler, so VSync
    // and region marks follow the device.
    StatusBarAndroidTest()
    {
        device->AddApplication("Game", "Analyzable applications");
        android = std::make_unique<SchemeHandlerAndroid>(&feed.api, manager);
        Make(android.get());
    }
    // The derived class's members (the handler and its device manager) are destroyed before the
    // base class's, so the bar is released first to keep it from outliving the handler it was
    // given.
    ~StatusBarAndroidTest() override { bar.Reset(); }

    void Connect()
    {
        android->Connect(ConnectionAddress::Parse(L"android://"), false);
        device->Initialized();
        EXPECT_EQ(android->GetState(), CONNECTION_CONNECTED);
    }

    test::CallLog calls;
    std::shared_ptr<test::FakeDeviceManager> manager =
        std::make_shared<test::FakeDeviceManager>(calls);
    std::shared_ptr<test::FakeDevice> device = manager->AddDevice("emulator-5554");
    std::unique_ptr<SchemeHandlerAndroid> android;
};

TEST_F(StatusBarAndroidTest, TheDevicesVsyncCountsWhenItIsAvailable)
{
    SystemInfo({{L"API", L"GLES"}, {L"VSync", L"ON"}});
    // With no device, and with a device that has no VSync control, the server's "ON" decides.
    EXPECT_TRUE(bar->GetVsyncShown()) << "no device: its flag counts as set";
    Connect();
    EXPECT_TRUE(bar->GetVsyncShown()) << "VSync control not available";

    device->vsyncControl = true;
    device->vsync = false;
    // Once the device controls VSync, its own setting overrides the server's report, and the pill
    // is drawn in the off colour.
    device->OptionValue(Android::Vsync, 0);
    EXPECT_FALSE(bar->GetVsyncShown());
    Paint();
    EXPECT_EQ(test::DrawnSprites(ui, "orv/rounded_rect")[0].color, kVsyncOffColor);

    device->vsync = true;
    // The device's setting is read again both when options are applied and when the device
    // initializes.
    device->OptionsApplied();
    EXPECT_TRUE(bar->GetVsyncShown());
    device->vsync = false;
    device->Initialized();
    EXPECT_FALSE(bar->GetVsyncShown());
}

TEST_F(StatusBarAndroidTest, RegionMarksFollowTheDeviceConnection)
{
    feed.api.OnCurrentApplication(1, 100, &feed.app);
    // Before the Android connection, marks are ignored even with an application current.
    Region("Before", true);
    EXPECT_EQ(bar->GetRegionText(), L"");

    Connect();
    feed.api.OnCurrentApplication(1, 100, &feed.app);
    Region("Menu", true);
    EXPECT_EQ(bar->GetRegionText(), L"Menu");

    feed.api.OnCurrentApplication(NO_APPLICATION, 0, nullptr);
    EXPECT_EQ(bar->GetRegionText(), L"");
    feed.api.OnCurrentApplication(2, 200, &feed.app);  // a second application
    Region("Level 2", true);
    EXPECT_EQ(bar->GetRegionText(), L"Level 2");

    // After a disconnect, the device restores its options and the handler becomes disconnected;
    // marks for a later application are then ignored.
    android->Disconnect();
    device->OptionsApplied();  // the device's options are restored: disconnected
    ASSERT_EQ(android->GetState(), CONNECTION_DISCONNECTED);
    feed.api.OnCurrentApplication(3, 300, &feed.app);
    Region("Gone", true);
    EXPECT_EQ(bar->GetRegionText(), L"") << "released with the device";

    // Connecting again brings the marks back for the next application.
    Connect();
    feed.api.OnCurrentApplication(4, 400, &feed.app);
    Region("Back", true);
    EXPECT_EQ(bar->GetRegionText(), L"Back");
}

}  // namespace
