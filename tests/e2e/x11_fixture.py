#!/usr/bin/env python3
"""Things on the test desktop that the screenshot and mouse suites need, each held by a
process of its own for as long as the test lets it run (the X server drops them when the
process's connection closes):

    x11_fixture.py window R G B X Y W H     a plain window of one colour at (X, Y), above
                                            everything, never managed by the window manager
    x11_fixture.py clicks X Y W H           the same in grey, printing "press BUTTON X Y"
                                            (root coordinates) for every button press on it
    x11_fixture.py monitors NAME:X:Y:W:H[:primary] ...
                                            RandR monitors laid over the screen
    x11_fixture.py grab KEYSYM MASK         a passive grab of the key KEYSYM ("space") with
                                            the modifier mask MASK (4 Control, 16 NumLock)
                                            on the root window, as a program holding that
                                            shortcut has

Each prints "ready" once the thing is on the screen, then waits for SIGTERM.
"""

from __future__ import annotations

import ctypes
import signal
import sys
import time

X = ctypes.CDLL("libX11.so.6")
XRANDR = ctypes.CDLL("libXrandr.so.2")

EXPOSURE_MASK = 1 << 15
BUTTON_PRESS_MASK = 1 << 2
STRUCTURE_NOTIFY_MASK = 1 << 17
BUTTON_PRESS = 4
MAP_NOTIFY = 19
CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9
CW_EVENT_MASK = 1 << 11


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


class XButtonEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                ("state", ctypes.c_uint), ("button", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xbutton", XButtonEvent), ("pad", ctypes.c_long * 24)]


class XRRMonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.c_void_p)]


X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XCreateWindow.restype = ctypes.c_ulong
X.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                            ctypes.c_ulong, ctypes.POINTER(XSetWindowAttributes)]
X.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XInternAtom.restype = ctypes.c_ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
XRANDR.XRRAllocateMonitor.restype = ctypes.POINTER(XRRMonitorInfo)
XRANDR.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
XRANDR.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XRRMonitorInfo)]
XRANDR.XRRDeleteMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
X.XSetErrorHandler.argtypes = [ERROR_HANDLER]
X.XStringToKeysym.restype = ctypes.c_ulong
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                       ctypes.c_int, ctypes.c_int]


def ready() -> None:
    print("ready", flush=True)


def open_display() -> int:
    dpy = X.XOpenDisplay(None)
    if not dpy:
        sys.exit("x11_fixture: cannot open the display")
    return dpy


def window(pixel: int, x: int, y: int, w: int, h: int, count_clicks: bool) -> None:
    dpy = open_display()
    attrs = XSetWindowAttributes()
    attrs.background_pixel = pixel
    attrs.override_redirect = 1
    attrs.event_mask = STRUCTURE_NOTIFY_MASK | (BUTTON_PRESS_MASK if count_clicks else 0)
    win = X.XCreateWindow(dpy, X.XDefaultRootWindow(dpy), x, y, w, h, 0, 0, 1, None,
                          CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT | CW_EVENT_MASK, ctypes.byref(attrs))
    X.XMapRaised(dpy, win)
    event = XEvent()
    while True:
        X.XNextEvent(dpy, ctypes.byref(event))
        if event.type == MAP_NOTIFY:
            X.XSync(dpy, 0)
            ready()
        elif event.type == BUTTON_PRESS:
            b = event.xbutton
            print(f"press {b.button} {b.x_root} {b.y_root}", flush=True)


# Deleting a monitor that is not there is an X error; Xlib's default handler would end us.
_ignore_errors = ERROR_HANDLER(lambda dpy, event: 0)


def monitors(specs: list[str]) -> None:
    """The server keeps client-made monitors after the client has gone, so they are taken
    away again on SIGTERM, and any left over by an earlier run are replaced first."""
    dpy = open_display()
    X.XSetErrorHandler(_ignore_errors)
    root = X.XDefaultRootWindow(dpy)
    names = [X.XInternAtom(dpy, spec.split(":")[0].encode(), 0) for spec in specs]

    def remove(*_):
        for name in names:
            XRANDR.XRRDeleteMonitor(dpy, root, name)
        X.XSync(dpy, 0)
        sys.exit(0)
    signal.signal(signal.SIGTERM, remove)
    for name in names:
        XRANDR.XRRDeleteMonitor(dpy, root, name)
    X.XSync(dpy, 0)
    for spec, name in zip(specs, names):
        _, x, y, w, h, *flags = spec.split(":")
        info = XRANDR.XRRAllocateMonitor(dpy, 0)
        m = info.contents
        m.name = name
        m.primary = int("primary" in flags)
        m.x, m.y, m.width, m.height = int(x), int(y), int(w), int(h)
        m.mwidth, m.mheight = int(w) // 4, int(h) // 4
        XRANDR.XRRSetMonitor(dpy, root, info)
    X.XSync(dpy, 0)
    ready()
    while True:
        time.sleep(60)


_grab_errors: list[int] = []
_record_errors = ERROR_HANDLER(lambda dpy, event: _grab_errors.append(1) or 0)


def grab(keysym: str, mask: int) -> None:
    dpy = open_display()
    keycode = X.XKeysymToKeycode(dpy, X.XStringToKeysym(keysym.encode()))
    if keycode == 0:
        sys.exit(f"x11_fixture: no key for {keysym}")
    X.XSetErrorHandler(_record_errors)
    grab_mode_async = 1
    X.XGrabKey(dpy, keycode, mask, X.XDefaultRootWindow(dpy), 0, grab_mode_async, grab_mode_async)
    X.XSync(dpy, 0)
    if _grab_errors:
        sys.exit(f"x11_fixture: {keysym} with mask {mask} is grabbed already")
    ready()
    while True:
        time.sleep(60)


def main(argv: list[str]) -> None:
    if argv[:1] == ["window"] and len(argv) == 8:
        r, g, b, x, y, w, h = map(int, argv[1:])
        window(r << 16 | g << 8 | b, x, y, w, h, count_clicks=False)
    elif argv[:1] == ["clicks"] and len(argv) == 5:
        x, y, w, h = map(int, argv[1:])
        window(0x808080, x, y, w, h, count_clicks=True)
    elif argv[:1] == ["monitors"] and len(argv) > 1:
        monitors(argv[1:])
    elif argv[:1] == ["grab"] and len(argv) == 3:
        grab(argv[1], int(argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
