#pragma once
// The desktop program's entry: one X11 window with its GLX context, and the main loop that
// drains the X events and draws a frame per pass while the window can be seen.
#include "app/FrameLimiter.h"

#include <cstdint>
#include <memory>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct __GLXcontextRec* GLXContext;

class AppEnvironment;

// Whole-word test as the GLX extension string is searched: the first occurrence of name must
// start the string or follow a blank, and be followed by the end or a blank. Only the first
// occurrence is judged.
bool HasGlxExtension(const char* extensions, const char* name);

// Frames a second of an XRandR mode: the pixel clock over the pixels of a whole frame, blanking
// included; interlaced modes show a field per pass, double-scanned ones each line twice. 0 for
// a mode without timings.
double ModeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal,
                       unsigned long modeFlags);

class MainWindow {
public:
    static constexpr unsigned kWidth = 800;
    static constexpr unsigned kHeight = 600;
    static constexpr unsigned kMinWidth = 640;
    static constexpr unsigned kMinHeight = 480;

    // Opens the display and creates and activates the window (WM_CLASS "vexa-orvella") and its
    // GL context; the main loop maps it. Throws the catalogue failure open_display_fail,
    // glx_choose_fail or glx_create_fail.
    static std::unique_ptr<MainWindow> CreateMainWindow();
    // Releases and destroys the GL context (if still there), the window and its colormap, and
    // closes the display.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    Display* GetDisplay() const { return display_; }
    unsigned long GetWindow() const { return window_; }
    const unsigned long* GetWindowPointer() const { return &window_; }
    bool IsSwapEnabled() const { return swapEnabled_; }
    // The highest refresh rate among the screen's active outputs (XRandR), so that pacing to it
    // never slows a window on the fastest; 0 when the display does not tell.
    double GetRefreshRate() const;
    void SwapBuffers();
    void Show();
    // Takes the window off the screen at once: what the program does before it ends may take a
    // while (the last usage-statistics hit, threads waiting for the network).
    void Hide();
    // Makes no context current and destroys it; a failing release is reported to the console
    // loggers and the teardown goes on.
    void ReleaseContext();

private:
    MainWindow() = default;
    void Create();

    Display* display_ = nullptr;
    int screen_ = 0;
    unsigned long colormap_ = 0;
    unsigned long window_ = 0;
    GLXContext context_ = nullptr;
    bool swapEnabled_ = false;
};

// Drains the X events and draws frames until the window manager's close message or a quit
// request; made once the program has started, it maps the window. While the window is fully
// obscured nothing is drawn: the loop waits on the X connection (kHiddenWaitMs at a time) and
// keeps polling the connection, the devices and the update check; the first frame after tells
// the charts' timeline that frames stopped.
class MainLoop {
public:
    static constexpr int kHiddenWaitMs = 100;

    MainLoop(MainWindow& window, AppEnvironment& environment);
    void Run();
    // One frame: the application's pass, the window manager's paint, the swap, the limiter.
    void RenderFrame();
    // One pass of the loop; false once it should end.
    bool RunPass();

    bool IsVisible() const { return visible_; }
    uint64_t GetFramePeriodMicroseconds() const { return limiter_.GetPeriodMicroseconds(); }
    uint64_t GetFrameCount() const { return frames_; }

private:
    // True when the close message was among the events.
    bool DrainEvents();
    void HandleEvent(XEvent& event, bool& quit);
    // False for the auto-repeats of a press that ended a drag, until the key is released: X
    // repeats a held key as further presses (without detectable auto-repeat each after a release
    // of the same time stamp), and a second Esc would leave the screen under the drag.
    bool PassesKeyEvent(const XEvent& event);
    bool IsAutoRepeatRelease(const XEvent& event);
    void ApplySize(unsigned width, unsigned height);
    void PollWhileHidden();

    MainWindow& window_;
    AppEnvironment& environment_;
    FrameLimiter limiter_;
    unsigned long protocolsAtom_;
    unsigned long deleteWindowAtom_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    bool visible_ = false;
    bool framesStopped_ = false;  // a pass ran without a frame since the last frame
    unsigned dragEndKey_ = 0;     // the held key whose press ended a drag; 0 for none
    uint64_t previousFrame_;      // microseconds
    uint64_t previousPass_;
    uint64_t frames_ = 0;
};

// Everything main does after the HTTP library is set up; the exit status.
int OrvellaMain(int argc, char** argv);
