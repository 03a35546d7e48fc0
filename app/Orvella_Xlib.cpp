/*
 * Runs the desktop program on X11: it opens the display, builds one GLX-backed window, and drives
 * a loop that drains X events and draws frames until a close message or a quit request.
 * `OrvellaMain` orders the whole life. It creates the `MainWindow` first, so the display, window
 * and current context exist before `AppEnvironment` and its renderer. `MainLoop` then maps the
 * window and runs. Teardown goes in reverse: the window is hidden, the renderer is destroyed while
 * the context is still current, and then the context is released. While the window is fully
 * obscured, the loop blocks on the X connection instead of drawing, and it tells the timeline when
 * frames resume.
 */
#include "app/Orvella_Xlib.h"

#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/IConsoleLogger.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"
#include "app/AppEnvironment.h"
#include "app/AppOptions.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "settings/AppConfig.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"
#include "views/ChartTimeline.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {

float Seconds(uint64_t microseconds)
{
    // Converts a microsecond difference to the float seconds that `Poll` and `Tick` take; for
    // example, 16'667 gives about 0.0167.
    return static_cast<float>(microseconds) / 1'000'000.0f;
}

std::string ConfigPath()
{
    const std::string folder = OS_UTILS::GetUserDataDir();
    // The result of `MakeDirectory` is ignored on purpose, so the path is returned whether or not
    // the folder exists.
    OS_UTILS::MakeDirectory(folder);  // a folder that cannot be made shows when saving
    return OS_UTILS::JoinPath(folder, ".VexaOrvella.cfg");
}

void ReportToConsoleLoggers(const char* function, int line, const std::string& text)
{
    // Walks the singly linked logger chain through `next`; each logger gets the same text, with a
    // newline appended.
    for (IConsoleLogger* logger = GetConsoleLoggers(); logger; logger = logger->next)
        logger->Log("\"Orvella\"", "ERROR", function, __FILE__, line, text + "\n");
}

}  // namespace

bool HasGlxExtension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name) return false;
    const char* found = std::strstr(extensions, name);
    if (!found) return false;
    const char* end = found + std::strlen(name);
    // Example: in "GLX_X_foo_bar GLX_X_foo", the name "GLX_X_foo" is first found at the start but
    // followed by '_', so the result is false even though a whole-word match comes later.
    return (found == extensions || found[-1] == ' ') && (*end == '\0' || *end == ' ');
}

double ModeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal,
                       unsigned long modeFlags)
{
    // Any zero timing would divide by zero or mean the mode has no timings, so 0 is returned
    // instead.
    if (dotClock == 0 || hTotal == 0 || vTotal == 0) return 0;
    double lines = vTotal;
    if (modeFlags & RR_DoubleScan) lines *= 2;
    if (modeFlags & RR_Interlace) lines /= 2;
    // Example: 74,250,000 / (2200 × 1125/2) gives 60 for an interlaced mode, while the same
    // timings without the flag give 30.
    return static_cast<double>(dotClock) / (static_cast<double>(hTotal) * lines);
}

// ---- MainWindow

std::unique_ptr<MainWindow> MainWindow::CreateMainWindow()
{
    // The object is owned by the `unique_ptr` before `Create` runs, so a throw from `Create` still
    // runs the destructor, which frees whatever was made so far.
    std::unique_ptr<MainWindow> window(new MainWindow());
    window->Create();
    return window;
}

void MainWindow::Create()
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw CATALOGUE_FAILURE(orv.open_display_fail);
    screen_ = XDefaultScreen(display_);
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4, None};
    XVisualInfo* visual = glXChooseVisual(display_, screen_, attributes);
    if (!visual) throw CATALOGUE_FAILURE(orv.glx_choose_fail);
    // Frees the visual info with `XFree` on every path out, throws included; the window and
    // colormap only need it until creation.
    std::unique_ptr<XVisualInfo, int (*)(void*)> visualOwner(visual, &XFree);
    swapEnabled_ = true;
    context_ = glXCreateContext(display_, visual, nullptr, True);
    if (!context_) throw CATALOGUE_FAILURE(orv.glx_create_fail);

    const Window root = XRootWindow(display_, screen_);
    // A colormap made for the chosen visual is needed because that visual may differ from the root
    // window's; creating the window with a mismatched visual and colormap fails.
    colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
    XSetWindowAttributes attributesOfWindow{};
    attributesOfWindow.border_pixel = 0;
    attributesOfWindow.colormap = colormap_;
    attributesOfWindow.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                    ButtonReleaseMask | PointerMotionMask | ExposureMask |
                                    VisibilityChangeMask | StructureNotifyMask | FocusChangeMask;
    window_ = XCreateWindow(display_, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput,
                            visual->visual, CWBorderPixel | CWEventMask | CWColormap,
                            &attributesOfWindow);

    // Made when missing: on a display where no window manager has run yet it does not exist, and
    // a window manager started later would find no close protocol.
    Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    // Asks the window manager to send a `WM_DELETE_WINDOW` message instead of killing the client
    // when the user closes the window; `HandleEvent` checks for this message.
    XSetWMProtocols(display_, window_, &deleteWindow, 1);

    XClassHint* classHint = XAllocClassHint();
    if (classHint) {
        char name[] = "vexa-orvella";
        classHint->res_name = name;
        classHint->res_class = name;
        XSetClassHint(display_, window_, classHint);
        XFree(classHint);
    }
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints) {
        sizeHints->flags = PMinSize;
        sizeHints->min_width = kMinWidth;
        sizeHints->min_height = kMinHeight;
        XSetWMNormalHints(display_, window_, sizeHints);
        XFree(sizeHints);
    }

    // Binds the context before the swap-interval call, because `glXSwapIntervalSGI` acts on the
    // current context.
    glXMakeCurrent(display_, window_, context_);

    if (HasGlxExtension(glXQueryExtensionsString(display_, screen_), "GLX_SGI_swap_control")) {
        using SwapInterval = int (*)(int);
        const auto swapInterval = reinterpret_cast<SwapInterval>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
        // An interval of 1 ties each buffer swap to the vertical retrace; when the extension or
        // its entry point is missing, swaps run unsynchronised.
        if (swapInterval) swapInterval(1);
    }
}

MainWindow::~MainWindow()
{
    if (!display_) return;
    // The context is released while the window still exists, and the display is closed last,
    // because every earlier call needs it.
    ReleaseContext();
    if (window_) XDestroyWindow(display_, window_);
    if (colormap_) XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
}

double MainWindow::GetRefreshRate() const
{
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display_, &eventBase, &errorBase)) return 0;
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display_, XRootWindow(display_, screen_));
    if (!resources) return 0;
    double highest = 0;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, resources->crtcs[c]);
        if (!crtc) continue;
        // A CRTC whose mode is `None` is switched off, so the loop condition skips it; otherwise
        // its mode is looked up by id among the screen's modes.
        for (int m = 0; crtc->mode != None && m < resources->nmode; ++m) {
            const XRRModeInfo& mode = resources->modes[m];
            if (mode.id == crtc->mode)
                highest = std::max(highest, ModeRefreshRate(mode.dotClock, mode.hTotal, mode.vTotal,
                                                            mode.modeFlags));
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return highest;
}

void MainWindow::SwapBuffers()
{
    if (swapEnabled_) glXSwapBuffers(display_, window_);
}

void MainWindow::Show()
{
    XMapRaised(display_, window_);
    // Without a flush, the map request could wait in Xlib's output buffer until the next read of
    // the queue.
    XFlush(display_);
}

void MainWindow::Hide()
{
    XUnmapWindow(display_, window_);
    // `XSync` waits until the server has handled the unmap, so the window is gone before the slow
    // teardown that follows.
    XSync(display_, False);
}

void MainWindow::ReleaseContext()
{
    if (!context_) return;
    if (!glXMakeCurrent(display_, None, nullptr))
        ReportToConsoleLoggers("destroyWindow", __LINE__, "glXMakeCurrent failed");
    glXDestroyContext(display_, context_);
    // Clearing the handle makes a second call a no-op; `OrvellaMain` calls this before the
    // destructor calls it again.
    context_ = nullptr;
}

// ---- MainLoop

MainLoop::MainLoop(MainWindow& window, AppEnvironment& environment)
    : window_(window),
      environment_(environment),
      limiter_(TheAppConfig.max_fps->Get(), window.GetRefreshRate()),
      protocolsAtom_(XInternAtom(window.GetDisplay(), "WM_PROTOCOLS", False)),
      deleteWindowAtom_(XInternAtom(window.GetDisplay(), "WM_DELETE_WINDOW", False)),
      previousFrame_(OS_UTILS::NowMicroseconds()),
      previousPass_(previousFrame_)
{
    // Without a window manager no ConfigureNotify follows the mapping: take the size now.
    XWindowAttributes attributes{};
    // The first call always applies, because `width_` and `height_` start at 0.
    if (XGetWindowAttributes(window.GetDisplay(), window.GetWindow(), &attributes))
        ApplySize(static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height));
    // Shown only now that its events are read: a close that came while the program was still
    // starting waited for the rest of the start-up.
    window.Show();
}

void MainLoop::Run()
{
    while (RunPass()) {
    }
}

bool MainLoop::RunPass()
{
    // Blocks for up to `kHiddenWaitMs` when there is nothing to read, so a hidden window does not
    // spin the CPU.
    if (!visible_) PollWhileHidden();
    const bool closed = DrainEvents();
    if (closed) return false;  // no frame for a window about to go
    if (visible_) RenderFrame();
    // A quit can also come from inside the application, not only from the window manager's close
    // message.
    return !environment_.IsQuitRequested();
}

bool MainLoop::DrainEvents()
{
    Display* display = window_.GetDisplay();
    bool quit = false;
    // `XPending` flushes output and reads what has arrived; the loop empties the queue before any
    // frame, so input is not delayed by a frame.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        HandleEvent(event, quit);
    }
    return quit;
}

void MainLoop::HandleEvent(XEvent& event, bool& quit)
{
    switch (event.type) {
    case ConfigureNotify:
        ApplySize(static_cast<unsigned>(event.xconfigure.width),
                  static_cast<unsigned>(event.xconfigure.height));
        break;
    case ClientMessage:
        // Only the close request of the protocols the window takes part in ends the loop.
        if (event.xclient.message_type == protocolsAtom_ && event.xclient.format == 32 &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == deleteWindowAtom_) {
            // The shutdown's deadline counts from here. The message's own time stamp is the X
            // server's clock, and whatever the sender put there.
            environment_.GetApp().NoteCloseRequest(BackgroundThread::Clock::now());
            quit = true;
        }
        break;
    case VisibilityNotify:
        // A partly obscured window counts as visible and keeps drawing.
        visible_ = event.xvisibility.state != VisibilityFullyObscured;
        break;
    case FocusOut:
        // Its release goes to the window that has the keyboard now.
        dragEndKey_ = 0;
        break;
    case KeyPress:
    case KeyRelease:
        // A swallowed key event returns early and never reaches the system layer.
        if (!PassesKeyEvent(event)) return;
        break;
    default:
        break;
    }
    UI::WindowManager& windows = environment_.GetApp().GetUiContext().GetWindowManager();
    // The drag state must be read before `ProcessEvent`, so that a key press which ends a drag can
    // be told apart from one that happens outside a drag.
    const bool dragging = windows.GetDragEntity() != nullptr;
    environment_.GetSystemLayer().ProcessEvent(windows, event);
    if (event.type == KeyPress && dragging && !windows.GetDragEntity())
        dragEndKey_ = event.xkey.keycode;
}

bool MainLoop::PassesKeyEvent(const XEvent& event)
{
    // Trace: Esc ends a drag, so `dragEndKey_` holds Esc. While Esc is held, each
    // release-and-press pair sharing one time stamp is dropped. The real release has no such press
    // after it, so it clears the key and passes.
    if (dragEndKey_ == 0 || event.xkey.keycode != dragEndKey_) return true;
    if (event.type == KeyPress || IsAutoRepeatRelease(event)) return false;
    dragEndKey_ = 0;
    return true;
}

bool MainLoop::IsAutoRepeatRelease(const XEvent& event)
{
    // The server sends a repeat's release and press together.
    Display* display = window_.GetDisplay();
    // `QueuedAfterReading` reads what has arrived without blocking; `XPeekEvent` would block on an
    // empty queue.
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
           next.xkey.time == event.xkey.time;
}

void MainLoop::ApplySize(unsigned width, unsigned height)
{
    // Skips repeated `ConfigureNotify` events, such as moves, that do not change the size.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (UI::IRender* renderer = environment_.GetRenderer()) renderer->SetViewport(width, height);
    if (UI::Container* root = environment_.GetApp().GetUiContext().GetWindowManager().GetRoot())
        root->SetSize(static_cast<float>(width), static_cast<float>(height));
}

void MainLoop::PollWhileHidden()
{
    Display* display = window_.GetDisplay();
    // Waits only when nothing is queued; `poll` returns early as soon as the X connection has
    // data.
    if (XPending(display) == 0) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, kHiddenWaitMs);
    }
    const uint64_t now = OS_UTILS::NowMicroseconds();
    // Gives the application the time since the last pass, which is about 0.1 s while hidden.
    environment_.GetApp().Poll(Seconds(now - previousPass_));
    previousPass_ = now;
    // Marks that a pass ran without a frame, so the next `RenderFrame` resumes the timeline.
    framesStopped_ = true;
}

void MainLoop::RenderFrame()
{
    const uint64_t now = OS_UTILS::NowMicroseconds();
    OrvRemoteApp& app = environment_.GetApp();
    app.Poll(Seconds(now - previousPass_));
    // Only this loop knows that no frame ran because none could be seen; a slow frame is no stop.
    if (framesStopped_)
        app.GetDesktop().GetTimeline().ResumeFrames(environment_.GetSystemLayer().GetTimeSeconds());
    framesStopped_ = false;
    // `Tick` gets the time since the last drawn frame, which covers any hidden stretch; for
    // example, after 3 s hidden with 100 ms passes, `Poll` gets about 0.1 while `Tick` gets about
    // 3.
    app.Tick(Seconds(now - previousFrame_));
    previousFrame_ = previousPass_ = now;

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UI::DrawContext dc(app.GetUiContext());
    dc.BeginFrame();
    app.GetUiContext().GetWindowManager().Paint(dc);
    dc.EndFrame();
    window_.SwapBuffers();
    ++frames_;
    // Pacing comes after the swap, so the wait covers only what is left of the frame period.
    limiter_.Wait();
}

// ---- Entry

int OrvellaMain(int argc, char** argv)
{
    try {
        const std::unique_ptr<MainWindow> window = MainWindow::CreateMainWindow();
        const std::vector<std::wstring> arguments = WidenArguments(argc, argv);
        AppEnvironment environment(window->GetDisplay(), window->GetWindowPointer(), arguments,
                                   ConfigPath());
        environment.CreateRenderer();
        MainLoop loop(*window, environment);
        loop.Run();
        // Teardown order matters: the window is hidden first, then the renderer is destroyed while
        // its context is still current, then the context is released; the loop, the environment
        // and then the window are destroyed in reverse order of declaration.
        window->Hide();
        environment.DestroyRenderer();
        window->ReleaseContext();
        // The application object saves the settings as it goes; the tree, a static, outlives it.
    } catch (const std::exception& e) {
        // Any `std::exception` that escapes start-up or the loop is printed to stderr and ends
        // with status 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
