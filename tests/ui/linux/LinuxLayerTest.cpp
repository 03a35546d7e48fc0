/*
 * Drives the X11 platform layer against a private virtual X server and records what it forwards to
 * a recording window manager as strings: "key code modifiers kind" and "mouse type x y wheel".
 * Synthetic events built by the fixture feed ProcessEvent directly to test key translation,
 * modifier tracking, double clicks and button mapping. xdotool and xclip run as child processes to
 * test real server input and both directions of clipboard transfer, including incremental ones and
 * owners that never reply. Whenever a child runs, the fixture pumps the window's queued events,
 * because the layer answers selection requests only while its events are served.
 */
#include "ui/linux/LinuxLayer.h"

#include "Utils/TimeUtils.h"
#include "config/Utf8.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeClipboardOwner.h"
#include "tests/support/RecordingWindowManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/XTestWindow.h"
#include "tests/support/XclipOwner.h"
#include "tests/support/XvfbServer.h"
#include "ui/KeyCodes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <gtest/gtest.h>

// Every test process has its own server: the xdotool and xclip tests move the pointer, type
// and own the clipboard.
[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

using Calls = std::vector<std::string>;

// Each test gets a new test window and a layer bound to it. Handle passes one event straight to
// ProcessEvent, while the Pump helpers serve whatever the server has queued.
class LinuxLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Ok()) << window.Error();
        // The layer needs the window's display, so it is created after the window is checked and
        // is released in TearDown.
        layer = std::make_unique<UI::LinuxLayer>(window.GetDisplay(), window.WindowId());
    }
    void TearDown() override { layer.reset(); }

    Display* X() { return window.GetDisplay(); }
    void Handle(const XEvent& event) { layer->ProcessEvent(wm, event); }
    // Serves what is queued.
    void Pump()
    {
        test::PumpXEvents(X(), [this](const XEvent& e) { Handle(e); });
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        // Returns false if done has not become true within 20 seconds.
        return test::PumpXEvents(
            X(), [this](const XEvent& e) { Handle(e); }, done, std::chrono::seconds(20));
    }
    // Runs a tool to its end while this window's events are served; its output.
    std::string Run(const std::vector<std::string>& argv, int* status = nullptr)
    {
        ChildProcess tool(argv, {}, ChildProcess::Io{false, {}, true});
        // Waiting while pumping is required: an xclip read blocks until this window answers its
        // selection request, and that happens only inside Pump.
        const int result = tool.Wait([this] { Pump(); });
        if (status) *status = result;
        EXPECT_NE(result, -1) << argv[0] << " did not end";
        return tool.Output();
    }
    bool Has(const std::string& call) const
    {
        return std::find(wm.calls.begin(), wm.calls.end(), call) != wm.calls.end();
    }
    // Only the key calls.
    Calls Keys()
    {
        Calls keys;
        for (const std::string& call : wm.Take())
            if (call.rfind("key", 0) == 0) keys.push_back(call);
        return keys;
    }

    XEvent Key(bool press, KeySym keysym, unsigned state = 0)
    {
        XEvent e{};
        e.xkey.type = press ? KeyPress : KeyRelease;
        e.xkey.display = X();
        e.xkey.window = window.GetWindow();
        e.xkey.root = DefaultRootWindow(X());
        e.xkey.state = state;
        // The code comes from the server's current keyboard map, so a keysym with no key gives
        // code 0; MapSpareKey exists for that case.
        e.xkey.keycode = XKeysymToKeycode(X(), keysym);
        e.xkey.same_screen = True;
        return e;
    }
    // Gives the key symbol a spare key code when the keyboard map has none for it.
    void MapSpareKey(KeySym keysym)
    {
        if (XKeysymToKeycode(X(), keysym) != 0) return;
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(X(), &first, &last);
        KeySym* map = XGetKeyboardMapping(X(), KeyCode(first), last - first + 1, &perCode);
        int spare = 0;
        // Searches from the highest code down for a code with no symbol in any column, so keys
        // already in use are left alone.
        for (int code = last; code >= first && spare == 0; --code) {
            const KeySym* syms = map + (code - first) * perCode;
            if (std::all_of(syms, syms + perCode, [](KeySym k) { return k == NoSymbol; }))
                spare = code;
        }
        XFree(map);
        ASSERT_NE(spare, 0);
        // The mapping change is asynchronous. The pump below refreshes Xlib's cached map on each
        // MappingNotify until the keysym resolves to the chosen code.
        XChangeKeyboardMapping(X(), spare, 1, &keysym, 1);
        XSync(X(), False);
        ASSERT_TRUE(test::PumpXEvents(
            X(),
            [](const XEvent& e) {
                // XRefreshKeyboardMapping takes a non-const event, hence the copy.
                XEvent copy = e;
                if (e.type == MappingNotify) XRefreshKeyboardMapping(&copy.xmapping);
            },
            [&] { return XKeysymToKeycode(X(), keysym) == spare; }, std::chrono::seconds(20)));
    }
    XEvent Button(bool press, unsigned button, unsigned long time, int x = 10, int y = 20)
    {
        XEvent e{};
        e.xbutton.type = press ? ButtonPress : ButtonRelease;
        e.xbutton.display = X();
        e.xbutton.window = window.GetWindow();
        e.xbutton.button = button;
        e.xbutton.time = time;
        e.xbutton.x = x;
        e.xbutton.y = y;
        return e;
    }
    // The clipboard owner's text as xclip reads it for a target.
    std::string ReadWithXclip(const std::string& target, int* status = nullptr)
    {
        return Run({"xclip", "-o", "-selection", "clipboard", "-t", target}, status);
    }

    test::XTestWindow window;
    test::RecordingWindowManager wm;
    std::unique_ptr<UI::LinuxLayer> layer;
};

// Lowercase letter keysyms map to the uppercase letter's code, and left and right Shift or Control
// share one code. Keysyms outside the table, including uppercase A, digits, keypad Enter, Alt and
// F13, give -1.
TEST(KeyCodeFromKeySym, FollowsTheVirtualKeyNumbering)
{
    const struct Case {
        KeySym keysym;
        int code;
    } cases[] = {
        {XK_space, 32},     {XK_grave, 192},    {XK_a, 65},        {XK_z, 90},
        {XK_BackSpace, 8},  {XK_Tab, 9},        {XK_Return, 13},   {XK_Pause, 19},
        {XK_Escape, 27},    {XK_Home, 36},      {XK_Left, 37},     {XK_Up, 38},
        {XK_Right, 39},     {XK_Down, 40},      {XK_Prior, 33},    {XK_Next, 34},
        {XK_End, 35},       {XK_Insert, 45},    {XK_Delete, 46},   {XK_F1, 112},
        {XK_F12, 123},      {XK_Shift_L, 160},  {XK_Shift_R, 160}, {XK_Control_L, 17},
        {XK_Control_R, 17}, {XK_Caps_Lock, 20}, {XK_A, -1},        {XK_1, -1},
        {XK_KP_Enter, -1},  {XK_Alt_L, -1},     {XK_F13, -1},      {NoSymbol, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(UI::KeyCodeFromKeySym(c.keysym), c.code) << c.keysym;
}

TEST_F(LinuxLayerTest, KeysBecomeKeyEventsAndTheirTextCharacters)
{
    // The typed characters below come through the input context, so it must exist.
    ASSERT_TRUE(layer->HasInputContext());
    // Kind 1 is a press, 2 a typed character and 0 a release. Shift shows as modifier 1 and Alt as
    // 4, and Caps Lock adds nothing. A digit yields only its character, and Alt_L alone yields no
    // call at all.
    const struct Case {
        const char* name;
        KeySym keysym;
        unsigned state;
        Calls press, release;
    } cases[] = {
        {"a", XK_a, 0, {"key 65 0 1", "key 97 0 2"}, {"key 65 0 0"}},
        {"shift a", XK_a, ShiftMask, {"key 65 1 1", "key 65 1 2"}, {"key 65 1 0"}},
        {"alt a", XK_a, Mod1Mask | LockMask, {"key 65 4 1", "key 65 4 2"}, {"key 65 4 0"}},
        {"1: text only", XK_1, 0, {"key 49 0 2"}, {}},
        {"grave", XK_grave, 0, {"key 192 0 1", "key 96 0 2"}, {"key 192 0 0"}},
        {"F1", XK_F1, 0, {"key 112 0 1"}, {"key 112 0 0"}},
        {"Escape", XK_Escape, 0, {"key 27 0 1", "key 27 0 2"}, {"key 27 0 0"}},
        {"Return", XK_Return, 0, {"key 13 0 1", "key 13 0 2"}, {"key 13 0 0"}},
        {"Shift_L", XK_Shift_L, 0, {"key 160 0 1"}, {"key 160 0 0"}},
        {"Alt_L", XK_Alt_L, 0, {}, {}},
    };
    // Take returns and clears the recorded calls, so each expectation sees only the calls of one
    // event.
    for (const Case& c : cases) {
        Handle(Key(true, c.keysym, c.state));
        EXPECT_EQ(wm.Take(), c.press) << c.name;
        Handle(Key(false, c.keysym, c.state));
        EXPECT_EQ(wm.Take(), c.release) << c.name;
    }
}

// Without an input context characters come from XLookupString, whose bytes are UTF-8 in a
// UTF-8 locale and ISO-8859-1 otherwise.
TEST_F(LinuxLayerTest, WithoutAnInputMethodTypedTextIsDecoded)
{
    // The euro sign checks that three UTF-8 bytes decode to the single code 8364; a-umlaut must
    // give 228 both from UTF-8 and from the single byte the C locale produces.
    const struct Case {
        const char* locale;
        KeySym keysym;
        Calls press;
    } cases[] = {
        {"C.UTF-8", XK_EuroSign, {"key 8364 0 2"}},  // three UTF-8 bytes, one character
        {"C.UTF-8", XK_adiaeresis, {"key 228 0 2"}},
        {"C", XK_adiaeresis, {"key 228 0 2"}},  // one ISO-8859-1 byte
        {"C.UTF-8", XK_a, {"key 65 0 1", "key 97 0 2"}},
    };
    // The fixture's layer is replaced per case by one built under that case's LC_ALL. Its input
    // method name cannot be found, so the layer falls back to XLookupString.
    layer.reset();
    const ScopedLocale restore("C");
    const ScopedEnv noInputMethod("XMODIFIERS", "@im=none-such");
    for (const Case& c : cases) {
        const ScopedEnv lcAll("LC_ALL", c.locale);
        {
            StdoutCapture err(STDERR_FILENO);
            // stderr is captured only around construction, which must report the missing input
            // method exactly once.
            layer = std::make_unique<UI::LinuxLayer>(X(), window.WindowId());
            EXPECT_EQ(err.Text(), "Couldn't open input method\n") << c.locale;
        }
        ASSERT_FALSE(layer->HasInputContext());
        // Keysyms such as the euro sign may have no key in the server's map; a spare code lets Key
        // build a real key code for them.
        MapSpareKey(c.keysym);
        Handle(Key(true, c.keysym));
        EXPECT_EQ(wm.Take(), c.press) << c.locale << " " << c.keysym;
    }
}

TEST_F(LinuxLayerTest, ControlAndShiftAreTrackedForIsKeyDown)
{
    for (const KeySym keysym : {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R}) {
        const int key =
            keysym == XK_Control_L || keysym == XK_Control_R ? UI::kKeyControl : UI::kKeyShift;
        EXPECT_FALSE(layer->IsKeyDown(key));
        Handle(Key(true, keysym));
        EXPECT_TRUE(layer->IsKeyDown(key)) << keysym;
        // Tracking is per key: pressing one modifier must not mark the other as down.
        EXPECT_FALSE(layer->IsKeyDown(key == UI::kKeyShift ? UI::kKeyControl : UI::kKeyShift));
        Handle(Key(false, keysym));
        EXPECT_FALSE(layer->IsKeyDown(key)) << keysym;
    }
    EXPECT_FALSE(layer->IsKeyDown(UI::kKeyShiftPress));
    Handle(Key(true, XK_Control_L));
    // Tracking does not replace forwarding: the Control press still reaches the window manager.
    EXPECT_EQ(wm.calls.back(), "key 17 0 1");
}

TEST_F(LinuxLayerTest, LeftPressesCloserThanTheLimitMakeADoubleClick)
{
    // Type 9 is a double click and 0 a single press. 399 ms pairs but 400 ms does not, and a third
    // press 300 ms after a double click starts over as a single. Times are 32-bit server
    // milliseconds, so 0xFFFFFF00 followed by 0x10 is 0x100 + 0x10 = 272 ms apart.
    const struct Case {
        const char* name;
        std::vector<unsigned long> times;
        std::vector<int> types;
    } cases[] = {
        {"300 ms apart, then a third", {1000, 1300, 1600}, {0, 9, 0}},
        {"400 ms apart", {1000, 1400}, {0, 0}},
        {"399 ms apart", {5000, 5399}, {0, 9}},
        {"the 32-bit clock wraps", {0xFFFFFF00, 0x10}, {0, 9}},
    };
    for (const Case& c : cases) {
        // A fresh layer per case keeps the previous case's last press from pairing with this
        // case's first.
        layer = std::make_unique<UI::LinuxLayer>(X(), window.WindowId());
        std::vector<int> types;
        for (const unsigned long time : c.times) {
            Handle(Button(true, Button1, time));
            const Calls calls = wm.Take();
            ASSERT_EQ(calls.size(), 2u);
            // The first call reads "mouse " and then the type, so the type starts at offset 6.
            types.push_back(std::stoi(calls[0].substr(6)));
            EXPECT_EQ(calls[1].substr(0, 8), "mouse 8 ");
        }
        EXPECT_EQ(types, c.types) << c.name;
    }
}

TEST_F(LinuxLayerTest, ButtonsMapToMouseEventsEachFollowedByACursorQuery)
{
    // Press types are 0 for left, 2 for middle and 1 for right, and their releases add 3. Buttons
    // 4 and 5 are wheel steps of +1 and -1, reported as type 7 on both press and release. Any
    // other button becomes type 6, the same type motion gets. Every event is followed by a type 8
    // call.
    const struct Case {
        bool press;
        unsigned button;
        Calls calls;
    } cases[] = {
        {true, Button1, {"mouse 0 10 20 0", "mouse 8 10 20 0"}},
        {false, Button1, {"mouse 3 10 20 0", "mouse 8 10 20 0"}},
        {true, Button2, {"mouse 2 10 20 0", "mouse 8 10 20 0"}},
        {false, Button2, {"mouse 5 10 20 0", "mouse 8 10 20 0"}},
        {true, Button3, {"mouse 1 10 20 0", "mouse 8 10 20 0"}},
        {false, Button3, {"mouse 4 10 20 0", "mouse 8 10 20 0"}},
        {true, Button4, {"mouse 7 10 20 1", "mouse 8 10 20 1"}},
        {false, Button4, {"mouse 7 10 20 1", "mouse 8 10 20 1"}},
        {true, Button5, {"mouse 7 10 20 -1", "mouse 8 10 20 -1"}},
        {false, Button5, {"mouse 7 10 20 -1", "mouse 8 10 20 -1"}},
        {true, 8, {"mouse 6 10 20 0", "mouse 8 10 20 0"}},
    };
    // Presses 1000 ms apart never form a double click.
    unsigned long time = 100000;
    for (const Case& c : cases) {
        time += 1000;
        EXPECT_TRUE(layer->ProcessEvent(wm, Button(c.press, c.button, time)));
        EXPECT_EQ(wm.Take(), c.calls) << c.button << (c.press ? " press" : " release");
    }
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x = 3;
    motion.xmotion.y = 4;
    EXPECT_TRUE(layer->ProcessEvent(wm, motion));
    EXPECT_EQ(wm.Take(), (Calls{"mouse 6 3 4 0", "mouse 8 3 4 0"}));
    XEvent other{};
    other.type = Expose;
    // An event type the layer does not handle returns false.
    EXPECT_FALSE(layer->ProcessEvent(wm, other));
}

TEST_F(LinuxLayerTest, TypedKeysAndClicksArriveFromTheServer)
{
    // Keys go where the pointer is: there is no window manager to give the focus.
    Run({"xdotool", "mousemove", "--window", window.WindowArgument(), "50", "60"});
    // Pointer motion to (50, 60) shows up as the type 8 call; everything recorded until then is
    // discarded before typing.
    ASSERT_TRUE(PumpUntil([&] { return Has("mouse 8 50 60 0"); }));
    wm.Take();

    Run({"xdotool", "key", "a", "shift+b", "Escape", "1"});
    // The '1' character is the last call the typed keys produce, so seeing it means all of them
    // have arrived.
    ASSERT_TRUE(PumpUntil([&] { return Has("key 49 0 2"); }));
    // xdotool lets go of Shift before the letter.
    EXPECT_EQ(Keys(), (Calls{"key 65 0 1", "key 97 0 2", "key 65 0 0", "key 160 0 1", "key 66 1 1",
                             "key 66 1 2", "key 160 1 0", "key 66 0 0", "key 27 0 1", "key 27 0 2",
                             "key 27 0 0", "key 49 0 2"}));

    Run({"xdotool", "click", "1", "click", "4"});
    // Each click is a press and a release, and wheel clicks become two wheel steps; each is
    // followed by a type 8 call, which makes eight calls.
    ASSERT_TRUE(PumpUntil([&] { return wm.calls.size() >= 8; }));
    EXPECT_EQ(wm.Take(),
              (Calls{"mouse 0 50 60 0", "mouse 8 50 60 0", "mouse 3 50 60 0", "mouse 8 50 60 0",
                     "mouse 7 50 60 1", "mouse 8 50 60 1", "mouse 7 50 60 1", "mouse 8 50 60 1"}));
}

TEST_F(LinuxLayerTest, TheClockStartsWithTheLayerAndOnlyGoesForward)
{
    // The clock counts from the layer's construction in SetUp, so it reads under five seconds
    // here.
    const double first = layer->GetTimeSeconds();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 5);
    OS_UTILS::SleepMicroseconds(20000);
    EXPECT_GE(layer->GetTimeSeconds() - first, 0.019);
}

TEST_F(LinuxLayerTest, CursorsAndDiagnostics)
{
    // The cursor runs from -1 to kCursorCount inclusive, so both ends of the loop are out of
    // range.
    for (int cursor = -1; cursor <= UI::LinuxLayer::kCursorCount; ++cursor)
        layer->SetCursor(cursor);  // out of range does nothing
    // XSync waits for the server, so any X error from the cursor calls arrives before the test
    // goes on.
    XSync(X(), False);
    StdoutCapture err(STDERR_FILENO);
    layer->WriteDiagnostic("no newline");
    // The text reaches stderr exactly as given, with no newline added.
    EXPECT_EQ(err.Text(), "no newline");
    EXPECT_FALSE(layer->GetFlag());
}

TEST_F(LinuxLayerTest, ABogusLocaleIsReported)
{
    layer.reset();
    const ScopedEnv lcAll("LC_ALL", "xx_XX.bogus");
    StdoutCapture err(STDERR_FILENO);
    UI::LinuxLayer bogus(X(), window.WindowId());
    const std::string text = err.Text();
    EXPECT_EQ(text.substr(0, 20), "\xD0\xA1"
                                  "annot set locale.\n");
}

TEST_F(LinuxLayerTest, OwnedTextIsServedAsUtf8AndLatin1)
{
    // Mixes ISO-8859-1 letters with an omega and a euro sign, which ISO-8859-1 lacks.
    const std::wstring text = L"Gr\u00FC\u00DFe \u03A9 \u20AC 1";
    layer->SetClipboardText(text);
    EXPECT_EQ(layer->GetClipboardText(), text);  // without asking the server
    EXPECT_EQ(ReadWithXclip("UTF8_STRING"), Utf8::FromWide(text));
    // In the STRING target each character outside ISO-8859-1 becomes '?'.
    EXPECT_EQ(ReadWithXclip("STRING"), "Gr\xFC\xDF"
                                       "e ? ? 1");
    // xclip prints the offered target atoms one per line, and exactly these three are offered.
    EXPECT_EQ(ReadWithXclip("TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
    // A target it does not offer is refused, not answered with a property.
    int status = 0;
    EXPECT_EQ(ReadWithXclip("text/html", &status), "");
    // xclip exits with a nonzero status when its request is refused.
    EXPECT_NE(status, 0);
}

TEST_F(LinuxLayerTest, LargeOwnedTextGoesIncrementally)
{
    const size_t chunk = layer->GetClipboardChunkSize();
    ASSERT_GT(chunk, 0u);
    std::wstring text;
    // Adds lines until the wide text is more than 1000 characters past one chunk. The UTF-8 form
    // is longer still, since é and € take two and three bytes, so the UTF-8 read must go
    // incrementally.
    for (size_t i = 0; text.size() <= chunk + 1000; ++i)
        text += L"line " + std::to_wstring(i) + L" \u00E9\u20AC\n";
    layer->SetClipboardText(text);
    const std::string utf8 = ReadWithXclip("UTF8_STRING");
    EXPECT_EQ(utf8.size(), Utf8::FromWide(text).size());
    // EXPECT_TRUE keeps a failure from printing both large strings.
    EXPECT_TRUE(utf8 == Utf8::FromWide(text));
    // The next transfer starts afresh.
    const std::string latin1 = ReadWithXclip("STRING");
    // In ISO-8859-1 every character is one byte, so the byte count equals the character count.
    EXPECT_EQ(latin1.size(), text.size());
}

TEST_F(LinuxLayerTest, ARequestorThatVanishedDoesNotEndTheProgram)
{
    layer->SetClipboardText(L"text");
    // The window is destroyed at once, so its id names no window when the layer tries to write the
    // reply property.
    const ::Window gone = XCreateSimpleWindow(X(), DefaultRootWindow(X()), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(X(), gone);
    XEvent request{};
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = window.GetWindow();
    request.xselectionrequest.requestor = gone;
    request.xselectionrequest.selection = XInternAtom(X(), "CLIPBOARD", False);
    request.xselectionrequest.target = XInternAtom(X(), "UTF8_STRING", False);
    request.xselectionrequest.property = XInternAtom(X(), "OUT", False);
    // The request still counts as handled, and the stored text is kept.
    EXPECT_TRUE(layer->ProcessEvent(wm, request));
    XSync(X(), False);
    EXPECT_EQ(layer->GetClipboardText(), L"text");
}

TEST_F(LinuxLayerTest, ForeignTextIsAskedForAsUtf8ThenAsLatin1)
{
    // Setting text first makes the layer the owner, so the foreign owner's takeover sends it
    // SelectionClear.
    layer->SetClipboardText(L"ours");
    {
        test::XclipOwner owner(X(),
                               "Gr\xC3\xBC\xC3\x9F"
                               "e \xCE\xA9 \xE2\x82\xAC",
                               "UTF8_STRING");
        ASSERT_TRUE(owner.Owns());
        Pump();  // SelectionClear: the stored text goes
        // The UTF-8 bytes the owner holds must decode to the same characters as the wide literal.
        EXPECT_EQ(layer->GetClipboardText(), L"Gr\u00FC\u00DFe \u03A9 \u20AC");
    }
    {
        // An owner that only offers STRING refuses UTF8_STRING; its bytes are ISO-8859-1.
        test::XclipOwner owner(X(),
                               "Gr\xFC\xDF"
                               "e",
                               "STRING", 2);
        ASSERT_TRUE(owner.Owns());
        EXPECT_EQ(layer->GetClipboardText(), L"Gr\u00FC\u00DFe");
    }
}

TEST_F(LinuxLayerTest, LargeForeignTextArrivesIncrementally)
{
    std::string text;
    // Rows are added until the text is 5000 bytes past one chunk, so the owner has to answer
    // incrementally.
    for (int i = 0; text.size() <= layer->GetClipboardChunkSize() + 5000; ++i)
        text += "row " + std::to_string(i) + " \xC3\xA9\n";
    test::XclipOwner owner(X(), text, "UTF8_STRING");
    ASSERT_TRUE(owner.Owns());
    const std::wstring received = layer->GetClipboardText();
    EXPECT_EQ(received.size(), Utf8::ToWide(text).size());
    EXPECT_TRUE(received == Utf8::ToWide(text));
}

TEST_F(LinuxLayerTest, WithoutAnOwnerTheTextIsEmpty)
{
    EXPECT_EQ(layer->GetClipboardText(), L"");
}

TEST_F(LinuxLayerTest, AnOwnerThatNeverAnswersGivesTheEmptyTextAfterASecond)
{
    // Silent never answers the request; IncrStall begins an incremental transfer and then sends no
    // chunk.
    const struct Case {
        const char* name;
        test::FakeClipboardOwner::Mode mode;
    } cases[] = {
        {"no answer", test::FakeClipboardOwner::Mode::Silent},
        {"no INCR chunk", test::FakeClipboardOwner::Mode::IncrStall},
    };
    for (const Case& c : cases) {
        test::FakeClipboardOwner owner(c.mode);
        ASSERT_TRUE(owner.Ok()) << c.name;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(layer->GetClipboardText(), L"") << c.name;
        const auto waited = std::chrono::steady_clock::now() - start;
        // Both modes must give up after about one second: 990 ms allows for clock granularity.
        EXPECT_GE(waited, std::chrono::milliseconds(990)) << c.name;
        EXPECT_LT(waited, std::chrono::seconds(10)) << c.name;  // generous: a busy machine
    }
}

}  // namespace
