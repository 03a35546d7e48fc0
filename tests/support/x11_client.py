"""A few X11 requests for Python harnesses, through ctypes and the system's libX11 (standard
library only): find a top-level window by its WM_CLASS, send it the window manager's close
message (WM_DELETE_WINDOW), read its size and map state, and cover the screen with a window of
our own (so that a window below it is fully obscured). A request about a window that is gone
fails (X11Error, or viewable() False) instead of ending the process.

    with X11(display) as x:
        window = x.wait_for_window("vexa-orvella", timeout=30)
        x.send_delete_window(window)
"""
import ctypes
import ctypes.util
import time

_xlib = None
# Xlib's default error handler ends the process. A window that its client has just destroyed
# (BadWindow) is an answer here: the request fails and the caller is told.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)

CLIENT_MESSAGE = 33
VISIBILITY_NOTIFY = 15
NO_EVENT_MASK = 0
VISIBILITY_CHANGE_MASK = 1 << 16
STRUCTURE_NOTIFY_MASK = 1 << 17
CW_OVERRIDE_REDIRECT = 1 << 9
CW_BACK_PIXEL = 1 << 1
IS_VIEWABLE = 2


class ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ClientMessageData)]


class XVisibilityEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xvisibility", XVisibilityEvent), ("pad", ctypes.c_long * 24)]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


def xlib():
    global _xlib
    if _xlib is None:
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XClassHint)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        lib.XCreateWindow.restype = ctypes.c_ulong
        lib.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XSetWindowAttributes)]
        lib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XSetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XSetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        lib.XSetErrorHandler(_ignore_errors)
        _xlib = lib
    return _xlib


class X11Error(RuntimeError):
    pass


class X11:
    """One connection to the display (a name such as ":5")."""

    def __init__(self, display):
        self.lib = xlib()
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise X11Error("cannot open display %s" % display)
        self.root = self.lib.XDefaultRootWindow(self.dpy)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def top_level_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self.lib.XFree(children)
        return windows

    def window_class(self, window):
        """(resource name, class) of WM_CLASS, or None."""
        hint = XClassHint()
        if not self.lib.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return None
        result = (hint.res_name.decode() if hint.res_name else "",
                  hint.res_class.decode() if hint.res_class else "")
        for pointer in (XClassHint.res_name, XClassHint.res_class):
            address = ctypes.c_void_p.from_buffer(hint, pointer.offset).value
            if address:
                self.lib.XFree(address)
        return result

    def find_windows(self, wm_class):
        return [w for w in self.top_level_windows()
                if (self.window_class(w) or ("", ""))[1] == wm_class]

    def wait_for_window(self, wm_class, timeout=30.0, viewable=True):
        """The first top-level window of that class (mapped, unless viewable is False)."""
        deadline = time.monotonic() + timeout
        while True:
            for window in self.find_windows(wm_class):
                if not viewable or self.viewable(window):
                    return window
            if time.monotonic() > deadline:
                raise X11Error("no window of class %r within %g s" % (wm_class, timeout))
            time.sleep(0.05)

    def attributes(self, window):
        attributes = XWindowAttributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            raise X11Error("window 0x%x is gone" % window)
        return attributes

    def viewable(self, window):
        """Whether the window is on the screen; one that is gone is not."""
        try:
            return self.attributes(window).map_state == IS_VIEWABLE
        except X11Error:
            return False

    def send_delete_window(self, window):
        """What a window manager sends when the user closes the window."""
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data.l[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data.l[1] = 0  # CurrentTime
        if not self.lib.XSendEvent(self.dpy, window, 0, NO_EVENT_MASK, ctypes.byref(event)):
            raise X11Error("XSendEvent failed")
        self.lib.XSync(self.dpy, 0)

    def create_window(self, x, y, width, height, override_redirect=False, background=0):
        attributes = XSetWindowAttributes()
        attributes.override_redirect = 1 if override_redirect else 0
        attributes.background_pixel = background
        mask = CW_BACK_PIXEL | (CW_OVERRIDE_REDIRECT if override_redirect else 0)
        window = self.lib.XCreateWindow(self.dpy, self.root, x, y, width, height, 0, 0, 1, None,
                                        mask, ctypes.byref(attributes))
        if not window:
            raise X11Error("XCreateWindow failed")
        return window

    def cover_screen(self):
        """Maps a screen-sized override-redirect window on top; returns it (destroy_window)."""
        width = self.lib.XDisplayWidth(self.dpy, 0)
        height = self.lib.XDisplayHeight(self.dpy, 0)
        window = self.create_window(0, 0, width, height, override_redirect=True)
        self.lib.XMapRaised(self.dpy, window)
        self.lib.XSync(self.dpy, 0)
        return window

    def destroy_window(self, window):
        self.lib.XDestroyWindow(self.dpy, window)
        self.lib.XSync(self.dpy, 0)


def send_delete_window(display, wm_class, timeout=30.0):
    """Finds the window of that class on the display and sends it WM_DELETE_WINDOW."""
    with X11(display) as x:
        window = x.wait_for_window(wm_class, timeout)
        x.send_delete_window(window)
        return window
