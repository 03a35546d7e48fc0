/*
 * Maps X11 input onto the window manager's calls and serves the cursor, clock and diagnostics of
 * the system layer. ProcessEvent is the entry point. Key events go through OnKeyEvent, which sends
 * a key event for keys KeyCodeFromKeySym knows and, on presses, the typed characters from
 * SendCharacters. Button and motion events become OnMouse calls, each followed by a cursor query,
 * and everything else goes to the clipboard. The constructor runs setlocale and
 * XSetLocaleModifiers before OpenInputMethod, so the input method opens for the locale in force.
 * Shift and Control state and the last left-press time are kept between events.
 */
#include "ui/linux/LinuxLayer.h"

#include "Utils/TimeUtils.h"
#include "config/Utf8.h"
#include "ui/WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <clocale>
#include <cstdio>

namespace UI {
namespace {

// Indexed by the cursor number SetCursor takes; the order has to match kCursorCount and the list
// in the header.
constexpr unsigned kCursorShapes[LinuxLayer::kCursorCount] = {
    XC_clock,
    XC_arrow,
    XC_crosshair,
    XC_hand2,
    XC_arrow,
    XC_question_arrow,
    XC_xterm,
    XC_cross,
    XC_sizing,
    XC_fleur,
    XC_sb_v_double_arrow,
    XC_fleur,
    XC_sb_h_double_arrow,
    XC_center_ptr,
    XC_watch,
};

// Input styles the layer can serve: a pre-edit and a status area, nothing or none, without
// callbacks or a pre-edit position.
constexpr unsigned long kServedStyles = XIMPreeditArea | XIMPreeditNothing | XIMPreeditNone |
                                        XIMStatusArea | XIMStatusNothing | XIMStatusNone;

// Mod1 is taken as Alt.
int ModifiersOf(unsigned state)
{
    return ((state & ShiftMask) ? kModifierShift : 0) |
           ((state & ControlMask) ? kModifierControl : 0) | ((state & Mod1Mask) ? kModifierAlt : 0);
}

// XLookupString's bytes: UTF-8 in a UTF-8 locale, one byte a character otherwise.
std::wstring DecodeLookedUp(const std::string& bytes)
{
    std::wstring text = Utf8::ToWide(bytes);
    // The bytes count as UTF-8 only when decoding and re-encoding gives them back unchanged.
    // Otherwise each byte becomes the character with the same value, so a lone byte 0xE9 on this
    // path gives L'\xE9'.
    if (Utf8::FromWide(text) == bytes) return text;
    text.assign(bytes.size(), L'\0');
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = wchar_t(uint8_t(bytes[i]));
    return text;
}

}  // namespace

int KeyCodeFromKeySym(unsigned long keysym)
{
    static constexpr struct {
        unsigned long keysym;
        int code;
    } kKeys[] = {
        {XK_space, kKeySpace},
        {XK_grave, kKeyBackquote},
        {XK_BackSpace, kKeyBackspace},
        {XK_Tab, kKeyTab},
        {XK_Return, kKeyEnter},
        {XK_Pause, kKeyPause},
        {XK_Escape, kKeyEscape},
        {XK_Home, kKeyHome},
        {XK_Left, kKeyLeft},
        {XK_Up, kKeyUp},
        {XK_Right, kKeyRight},
        {XK_Down, kKeyDown},
        {XK_Prior, kKeyPageUp},
        {XK_Next, kKeyPageDown},
        {XK_End, kKeyEnd},
        {XK_Insert, kKeyInsert},
        {XK_Delete, kKeyDelete},
        {XK_Shift_L, kKeyShiftPress},
        {XK_Shift_R, kKeyShiftPress},
        {XK_Control_L, kKeyControl},
        {XK_Control_R, kKeyControl},
        {XK_Caps_Lock, kKeyCapsLock},
    };
    // Relies on a to z and F1 to F12 being consecutive key symbols: XK_c gives kKeyA + 2. Only
    // lower-case letters match here, and the caller looks up the unshifted symbol.
    if (keysym >= XK_a && keysym <= XK_z) return int(keysym - XK_a) + kKeyA;
    if (keysym >= XK_F1 && keysym <= XK_F12) return int(keysym - XK_F1) + kKeyF1;
    // Left and right Shift share one code, and so do left and right Control.
    for (const auto& key : kKeys)
        if (key.keysym == keysym) return key.code;
    return -1;
}

LinuxLayer::LinuxLayer(Display* display, const unsigned long* window)
    : creationNs_(OS_UTILS::GetMonotonicTimeNs()),
      display_(display),
      window_(window),
      clipboard_(display, window)
{
    // One cursor is made per shape up front, so SetCursor only has to define it on the window.
    for (const unsigned shape : kCursorShapes)
        cursors_.push_back(XCreateFontCursor(display, shape));
    // Begins with U+0421, the Cyrillic capital Es: the message as users have always seen it.
    if (!std::setlocale(LC_ALL, ""))
        WriteDiagnostic("\xD0\xA1"
                        "annot set locale.\n");
    if (!XSetLocaleModifiers("")) WriteDiagnostic("Warning: cannot set locale modifiers.\n");
    OpenInputMethod();
}

void LinuxLayer::OpenInputMethod()
{
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (!im_) {
        WriteDiagnostic("Couldn't open input method\n");
        return;
    }
    XIMStyles* styles = nullptr;
    XIMStyle chosen = 0;
    // XGetIMValues returns null on success. The first style whose bits all lie in kServedStyles
    // wins, so a style asking for a pre-edit position is skipped.
    if (!XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) && styles) {
        for (unsigned short i = 0; i < styles->count_styles; ++i) {
            if ((styles->supported_styles[i] & ~kServedStyles) != 0) continue;
            chosen = styles->supported_styles[i];
            break;
        }
    }
    if (styles) XFree(styles);
    if (chosen == 0) {
        WriteDiagnostic(
            "Server and program do not share a commonly supported interaction style.\n");
        return;
    }
    // The client window is whatever id the pointer holds at this moment.
    ic_ = XCreateIC(im_, XNInputStyle, chosen, XNClientWindow, ::Window(*window_), nullptr);
    if (ic_)
        XSetICFocus(ic_);
    else
        WriteDiagnostic("Couldn't create input context\n");
}

LinuxLayer::~LinuxLayer()
{
    for (const unsigned long cursor : cursors_) XFreeCursor(display_, cursor);
    // The input context belongs to the input method, so it is destroyed first.
    if (ic_) XDestroyIC(ic_);
    if (im_) XCloseIM(im_);
}

bool LinuxLayer::IsKeyDown(int key)
{
    if (key == kKeyShift) return shiftDown_;
    if (key == kKeyControl) return controlDown_;
    return false;
}

void LinuxLayer::SetCursor(int cursor)
{
    // Cursor numbers outside the table are ignored, and so is a window id that is still 0.
    if (cursor < 0 || cursor >= kCursorCount || *window_ == 0) return;
    XDefineCursor(display_, *window_, cursors_[size_t(cursor)]);
}

double LinuxLayer::GetTimeSeconds()
{
    // Nanoseconds since the layer was built, turned into seconds.
    return double(OS_UTILS::GetMonotonicTimeNs() - creationNs_) / 1e9;
}

void LinuxLayer::WriteDiagnostic(const char* text)
{
    std::fputs(text, stderr);
}

bool LinuxLayer::ProcessEvent(WindowManager& manager, const XEvent& event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        return OnKeyEvent(manager, event);
    case ButtonPress:
    case ButtonRelease:
        return OnButtonEvent(manager, event);
    case MotionNotify:
        manager.OnMouse(kMouseMove, float(event.xmotion.x), float(event.xmotion.y), 0);
        manager.OnMouse(kMouseCursorQuery, float(event.xmotion.x), float(event.xmotion.y), 0);
        return true;
    default:
        return clipboard_.ProcessEvent(event);
    }
}

bool LinuxLayer::OnKeyEvent(WindowManager& manager, const XEvent& event)
{
    XEvent copy = event;  // Xlib's lookups take a non-constant event
    const bool press = event.type == KeyPress;
    // Index 0 gives the unshifted symbol, so Shift+a still reports XK_a.
    const KeySym keysym = XLookupKeysym(&copy.xkey, 0);
    // The Shift and Control flags follow the key's own press and release, not the event's modifier
    // state.
    if (keysym == XK_Control_L || keysym == XK_Control_R) controlDown_ = press;
    if (keysym == XK_Shift_L || keysym == XK_Shift_R) shiftDown_ = press;
    const int modifiers = ModifiersOf(event.xkey.state);
    const int code = KeyCodeFromKeySym(keysym);
    bool handled = code >= 0 && manager.OnKey(code, modifiers, press ? kKeyEventDown : kKeyEventUp);
    // Characters are sent even when the key event was handled; either one marks the event as
    // handled.
    if (press && keysym != NoSymbol) handled |= SendCharacters(manager, copy, modifiers);
    return handled;
}

bool LinuxLayer::SendCharacters(WindowManager& manager, XEvent& event, int modifiers)
{
    std::wstring text;
    if (ic_) {
        KeySym keysym = NoSymbol;
        Status status = 0;
        // On XBufferOverflow the count is the length needed. The buffer is grown to it and the
        // lookup repeated, and the buffer stays that large for later keys.
        int count = XwcLookupString(ic_, &event.xkey, characters_.data(), int(characters_.size()),
                                    &keysym, &status);
        if (status == XBufferOverflow) {
            characters_.resize(size_t(count));
            count = XwcLookupString(ic_, &event.xkey, characters_.data(), int(characters_.size()),
                                    &keysym, &status);
        }
        // Only XLookupChars and XLookupBoth deliver text; a key with only a symbol sends no
        // characters.
        if ((status != XLookupChars && status != XLookupBoth) || count <= 0) return false;
        text.assign(characters_.data(), size_t(count));
    } else {
        char bytes[16];
        const int count = XLookupString(&event.xkey, bytes, sizeof bytes, nullptr, nullptr);
        if (count <= 0) return false;
        text = DecodeLookedUp(std::string(bytes, size_t(count)));
    }
    bool handled = false;
    // Each character is its own OnKey call with kKeyEventChar, carrying the press's modifiers.
    for (const wchar_t c : text) handled |= manager.OnKey(int(c), modifiers, kKeyEventChar);
    return handled;
}

int LinuxLayer::LeftPressType(unsigned long time)
{
    // X times are 32-bit milliseconds that wrap.
    if (lastLeftPress_ != 0 && uint32_t(time) - uint32_t(lastLeftPress_) < kDoubleClickMs) {
        lastLeftPress_ = 0;  // a third press starts over
        return kMouseLeftDoubleClick;
    }
    lastLeftPress_ = time;
    return kMouseLeftDown;
}

bool LinuxLayer::OnButtonEvent(WindowManager& manager, const XEvent& event)
{
    const XButtonEvent& button = event.xbutton;
    const bool press = event.type == ButtonPress;
    // Buttons other than 1 to 5 arrive as a plain move at the pointer's position.
    int type = kMouseMove;
    int wheel = 0;
    switch (button.button) {
    case Button1:
        type = press ? LeftPressType(button.time) : kMouseLeftUp;
        break;
    case Button2:
        type = press ? kMouseMiddleDown : kMouseMiddleUp;
        break;
    case Button3:
        type = press ? kMouseRightDown : kMouseRightUp;
        break;
    case Button4:
        // Button 4 gives step +1 and Button 5 gives -1.
        type = kMouseWheel;
        wheel = 1;
        break;
    case Button5:
        type = kMouseWheel;
        wheel = -1;
        break;
    default:
        break;
    }
    manager.OnMouse(type, float(button.x), float(button.y), wheel);
    manager.OnMouse(kMouseCursorQuery, float(button.x), float(button.y), wheel);
    return true;
}

}  // namespace UI
