// The window, the loop and the teardown under a private Xvfb.
#include "app/AppEnvironment.h"
#include "app/Orvella_Xlib.h"
#include "config/ConfigFile.h"
#include "config/LuaPendingException.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeAdbOnPath.h"
#include "tests/support/RecordingContainer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace {

testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

TEST(HasGlxExtension, OnlyTheFirstOccurrenceIsJudgedAsAWholeWord)
{
    struct Case {
        const char* extensions;
        bool found;
    };
    const Case cases[] = {
        {"GLX_SGI_swap_control", true},
        {"GLX_ARB_a GLX_SGI_swap_control GLX_ARB_b", true},
        {"GLX_ARB_a GLX_SGI_swap_control", true},
        {"GLX_SGI_swap_controlX", false},
        {"XGLX_SGI_swap_control", false},
        {"GLX_SGI_swap_controlX GLX_SGI_swap_control", false},  // the first match decides
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasGlxExtension(c.extensions, "GLX_SGI_swap_control"), c.found)
            << (c.extensions ? c.extensions : "(null)");
}

TEST(ModeRefreshRate, PixelClockOverTheFramesPixels)
{
    struct Case {
        const char* name;
        unsigned long dotClock;
        unsigned hTotal, vTotal;
        unsigned long flags;
        double hz;
    };
    const Case cases[] = {
        {"1920x1080 60 Hz", 148'500'000, 2200, 1125, 0, 60},
        {"1920x1080 59.94 Hz", 148'352'000, 2200, 1125, 0, 59.94},
        {"2560x1440 144 Hz", 586'586'000, 2720, 1497, 0, 144.06},
        {"1920x1080i", 74'250'000, 2200, 1125, RR_Interlace, 60},
        {"320x200 double-scanned", 12'588'000, 400, 262, RR_DoubleScan, 60.05},
        {"no timings", 0, 0, 0, 0, 0},
        {"no clock", 0, 2200, 1125, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ModeRefreshRate(c.dotClock, c.hTotal, c.vTotal, c.flags), c.hz, 0.01) << c.name;
}

class OrvellaXlibTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadConfigFile(TheAppConfig.root.table,
                                   VEXA_SOURCE_DIR "/tests/settings/golden/VexaOrvella.cfg"));
        TheAppConfig.software_update.enabled->SetValue(false);
        TheAppConfig.max_fps->SetInt(30);
    }

    std::string ReadConfig() const
    {
        std::ifstream file(config_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The program as main builds it, up to the first frame.
    struct Program {
        explicit Program(const std::string& config)
            : window(MainWindow::CreateMainWindow()),
              environment(window->GetDisplay(), window->GetWindowPointer(),
                          {L"vexa-orvella", L"-disable-usage"}, config)
        {
            environment.CreateRenderer();
            loop = std::make_unique<MainLoop>(*window, environment);
            while (loop->GetFrameCount() < 1) EXPECT_TRUE(loop->RunPass());
        }
        // As main ends the run: the renderer and the GL context go before the rest.
        ~Program()
        {
            environment.DestroyRenderer();
            window->ReleaseContext();
        }

        std::unique_ptr<MainWindow> window;
        AppEnvironment environment;
        std::unique_ptr<MainLoop> loop;
    };

    TempDir temp_;
    const std::string config_ = temp_.File("VexaOrvella.cfg");
};

// A close can come as soon as the window is on the screen, and the main loop is the first to
// read it: the window shows when the loop is made, not before the start-up (seconds under a
// sanitizer), which the close would wait out.
TEST_F(OrvellaXlibTest, TheWindowShowsOnceTheLoopReadsItsEvents)
{
    const std::unique_ptr<MainWindow> window = MainWindow::CreateMainWindow();
    const auto mapState = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(window->GetDisplay(), window->GetWindow(), &attributes);
        return attributes.map_state;
    };
    EXPECT_EQ(mapState(), IsUnmapped) << "a window of its own";
    AppEnvironment environment(window->GetDisplay(), window->GetWindowPointer(),
                               {L"vexa-orvella", L"-disable-usage"}, config_);
    environment.CreateRenderer();
    EXPECT_EQ(mapState(), IsUnmapped) << "the program started";
    {
        MainLoop loop(*window, environment);
        EXPECT_EQ(mapState(), IsViewable);
        while (loop.GetFrameCount() < 1) ASSERT_TRUE(loop.RunPass());
    }
    environment.DestroyRenderer();
    window->ReleaseContext();
}

TEST_F(OrvellaXlibTest, QuitEndsTheLoopAfterThePassAndTheSettingsAreSaved)
{
    {
        Program program(config_);
        EXPECT_TRUE(program.window->IsSwapEnabled());
        // The root has the window's size without any ConfigureNotify (no window manager here).
        const UI::Vec2 size = program.environment.GetApp().GetDesktop().GetSize();
        EXPECT_EQ(size.x, 800);
        EXPECT_EQ(size.y, 600);
        while (program.loop->GetFrameCount() < 3) ASSERT_TRUE(program.loop->RunPass());

        lua_State* L = program.environment.GetApp().GetLuaState();
        ASSERT_EQ(luaL_loadstring(L, "quit()"), LUA_OK);
        ASSERT_EQ(LuaPCall(L, 0, 0), LUA_OK);
        EXPECT_TRUE(program.environment.IsQuitRequested());
        EXPECT_FALSE(program.loop->RunPass());
    }
    EXPECT_NE(ReadConfig().find("max_fps = 30;"), std::string::npos);
}

TEST_F(OrvellaXlibTest, FramesAreAtLeastAPeriodApartAtMaxFps30)
{
    Program program(config_);
    MainLoop& loop = *program.loop;
    const auto start = std::chrono::steady_clock::now();
    while (loop.GetFrameCount() < 7) ASSERT_TRUE(loop.RunPass());
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::microseconds(6 * 33'333 - 2000));
}

// Xvfb's swap returns at once: without pacing the connection screen ran at ~100 frames a second
// and took a whole core.
TEST_F(OrvellaXlibTest, MaxFpsZeroPacesFramesToTheDisplaysRefreshRate)
{
    TheAppConfig.max_fps->SetInt(0);
    Program program(config_);
    const double hz = program.window->GetRefreshRate();
    const double expected = hz >= 1 ? hz : 60;
    MainLoop& loop = *program.loop;
    EXPECT_NEAR(double(loop.GetFramePeriodMicroseconds()), 1e6 / expected, 1) << hz << " Hz";
    const auto start = std::chrono::steady_clock::now();
    while (loop.GetFrameCount() < 7) ASSERT_TRUE(loop.RunPass());
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::microseconds(int64_t(6 * 1e6 / expected) - 2000));
}

TEST_F(OrvellaXlibTest, TheCloseMessageEndsTheLoop)
{
    Program program(config_);
    MainWindow& window = *program.window;
    MainLoop& loop = *program.loop;
    Display* display = window.GetDisplay();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.GetWindow();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Another protocol message does not close the window.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_TAKE_FOCUS", False));
    XSendEvent(display, window.GetWindow(), False, NoEventMask, &event);
    XSync(display, False);
    EXPECT_TRUE(loop.RunPass());
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window.GetWindow(), False, NoEventMask, &event);
    XSync(display, False);
    EXPECT_FALSE(loop.RunPass());
}

struct KeyStep {
    int type;  // KeyPress or KeyRelease; 0 starts a drag
    unsigned long time;
};

// Held during a drag, Esc ends the drag with its press; its auto-repeats (further presses, or
// release and press pairs of one time stamp) would reach the screen under it as a second Esc
// (the monitoring screen leaves for the application list). A new press after the release counts.
TEST_F(OrvellaXlibTest, TheHeldKeyThatEndedADragRepeatsNothingUntilReleased)
{
    struct Case {
        const char* name;
        std::vector<KeyStep> steps;
        int escapes;  // key downs of Esc that reached the focused widget
    };
    const Case cases[] = {
        {"repeats as presses",
         {{0, 0}, {KeyPress, 100}, {KeyPress, 600}, {KeyPress, 633}, {KeyRelease, 700}},
         0},
        {"repeats as pairs",
         {{0, 0},
          {KeyPress, 100},
          {KeyRelease, 600},
          {KeyPress, 600},
          {KeyRelease, 633},
          {KeyPress, 633},
          {KeyRelease, 700}},
         0},
        {"a new press after the release",
         {{0, 0}, {KeyPress, 100}, {KeyPress, 600}, {KeyRelease, 700}, {KeyPress, 900}},
         1},
        {"a new press after a paired release",
         {{0, 0},
          {KeyPress, 100},
          {KeyRelease, 600},
          {KeyPress, 600},
          {KeyRelease, 700},
          {KeyPress, 900},
          {KeyRelease, 950}},
         1},
        {"held without a drag", {{KeyPress, 100}, {KeyPress, 600}, {KeyRelease, 700}}, 2},
    };
    test::EventLog log;  // outlives the recorder, which the program's window ends
    Program program(config_);
    MainWindow& window = *program.window;
    Display* display = window.GetDisplay();
    UI::Context& context = program.environment.GetApp().GetUiContext();
    UI::WindowManager& windows = context.GetWindowManager();
    const auto recorder = test::RecordingContainer::Create(context, "w", log, {0, 0, 10, 10});
    recorder->handlesKeys = true;
    program.environment.GetApp().GetDesktop().AddChild(recorder);
    struct Payload : UI::DragDropEntity {
        bool Paint(UI::DrawContext&) override { return false; }
        void* GetData(const char*) override { return nullptr; }
    };
    const unsigned escape = XKeysymToKeycode(display, XK_Escape);
    unsigned long base = 1000;
    for (const Case& c : cases) {
        windows.SetFocus(recorder.Get());
        log.clear();
        for (const KeyStep& step : c.steps) {
            if (step.type == 0) {
                windows.StartDrag(std::make_unique<Payload>());
                continue;
            }
            XEvent event{};
            event.xkey.type = step.type;
            event.xkey.window = window.GetWindow();
            event.xkey.root = XDefaultRootWindow(display);
            event.xkey.same_screen = True;
            event.xkey.keycode = escape;
            event.xkey.time = base + step.time;
            XSendEvent(display, window.GetWindow(), False, NoEventMask, &event);
        }
        XSync(display, False);
        ASSERT_TRUE(program.loop->RunPass()) << c.name;
        EXPECT_EQ(windows.GetDragEntity(), nullptr) << c.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), "w key 27 m0"), c.escapes) << c.name;
        base += 10'000;
    }
}

}  // namespace
