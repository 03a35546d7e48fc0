#pragma once
// The X11 system layer of the desktop program's one window: the clipboard, the Shift and
// Control state, cursor shapes, the clock and diagnostics, and the translation of the X
// events the program's loop hands it into the window manager's key and mouse calls (key
// symbols to the toolkit's key codes, typed text to characters through the input method,
// buttons to mouse events with double-click detection).
#include "ui/ISystemLayer.h"
#include "ui/linux/X11Clipboard.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;

namespace UI {

class WindowManager;

// The toolkit's key code (Windows virtual-key numbering) of an X key symbol; -1 for keys that
// give no key events (their text still arrives as characters).
int KeyCodeFromKeySym(unsigned long keysym);

class LinuxLayer : public ISystemLayer {
public:
    // Two left presses closer than this (X event time) make a double click.
    static constexpr uint32_t kDoubleClickMs = 400;
    static constexpr int kCursorCount = 15;

    // Reads the window id through the pointer each time. Sets the locale from the environment
    // and opens the input method; failures are reported on standard error and leave the
    // layer working (characters then come from XLookupString).
    LinuxLayer(Display* display, const unsigned long* window);
    ~LinuxLayer() override;
    LinuxLayer(const LinuxLayer&) = delete;
    LinuxLayer& operator=(const LinuxLayer&) = delete;

    void SetClipboardText(const std::wstring& text) override { clipboard_.SetText(text); }
    std::wstring GetClipboardText() override { return clipboard_.GetText(); }
    bool IsKeyDown(int key) override;
    // 0 clock, 1 arrow (the containers' default), 2 crosshair, 3 hand, 4 arrow, 5 question
    // arrow, 6 text beam, 7 cross, 8 sizing, 9 fleur, 10 vertical arrows, 11 fleur, 12
    // horizontal arrows, 13 centre pointer, 14 watch.
    void SetCursor(int cursor) override;
    bool GetFlag() override { return false; }
    // Monotonic: only differences are used.
    double GetTimeSeconds() override;
    void WriteDiagnostic(const char* text) override;

    // Key, button and motion events go to the window manager (every mouse event followed by
    // a cursor query); clipboard events are served. False for events it does not handle.
    bool ProcessEvent(WindowManager& manager, const XEvent& event);

    bool HasInputContext() const { return ic_ != nullptr; }
    size_t GetClipboardChunkSize() const { return clipboard_.GetChunkSize(); }

private:
    void OpenInputMethod();
    bool OnKeyEvent(WindowManager& manager, const XEvent& event);
    bool SendCharacters(WindowManager& manager, XEvent& event, int modifiers);
    bool OnButtonEvent(WindowManager& manager, const XEvent& event);
    int LeftPressType(unsigned long time);

    uint64_t creationNs_;
    std::vector<unsigned long> cursors_;
    Display* display_;
    const unsigned long* window_;
    bool controlDown_ = false;
    bool shiftDown_ = false;
    X11Clipboard clipboard_;
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
    std::vector<wchar_t> characters_ = std::vector<wchar_t>(10);
    unsigned long lastLeftPress_ = 0;  // X time of the last single left press; 0: none
};

}  // namespace UI
