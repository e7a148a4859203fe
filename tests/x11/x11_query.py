"""The X server asked over one connection of the test's own (libX11 through
ctypes), for what the tools xwininfo, xprop, xdpyinfo and xdotool's
searches tell: on a loaded host each tool started costs a tenth of a second
or more, and a test that asks hundreds of questions outgrows its time limit.

Windows are named by their ids in decimal strings, as xdotool prints them.
A window that goes meanwhile is no error: the answer is None or empty."""
import ctypes
import ctypes.util
import os

_x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
_p, _ul, _i, _ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
_pul, _pi, _pui = ctypes.POINTER(_ul), ctypes.POINTER(_i), ctypes.POINTER(_ui)


class _Attributes(ctypes.Structure):  # XWindowAttributes
    _fields_ = [("x", _i), ("y", _i), ("width", _i), ("height", _i), ("border_width", _i), ("depth", _i),
                ("visual", _p), ("root", _ul), ("class_", _i), ("bit_gravity", _i), ("win_gravity", _i),
                ("backing_store", _i), ("backing_planes", _ul), ("backing_pixel", _ul), ("save_under", _i),
                ("colormap", _ul), ("map_installed", _i), ("map_state", _i), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", _i), ("screen", _p)]


class _ClassHint(ctypes.Structure):  # XClassHint
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


for name, result, args in (
        ("XOpenDisplay", _p, (ctypes.c_char_p,)),
        ("XSetErrorHandler", _p, (_p,)),
        ("XDefaultRootWindow", _ul, (_p,)),
        ("XDisplayWidth", _i, (_p, _i)),
        ("XDisplayHeight", _i, (_p, _i)),
        ("XDefaultScreen", _i, (_p,)),
        ("XInternAtom", _ul, (_p, ctypes.c_char_p, _i)),
        ("XGetWindowAttributes", _i, (_p, _ul, ctypes.POINTER(_Attributes))),
        ("XTranslateCoordinates", _i, (_p, _ul, _ul, _i, _i, _pi, _pi, _pul)),
        ("XGetWindowProperty", _i, (_p, _ul, _ul, ctypes.c_long, ctypes.c_long, _i, _ul, _pul, _pi, _pul, _pul,
                                    ctypes.POINTER(ctypes.c_void_p))),
        ("XQueryTree", _i, (_p, _ul, _pul, _pul, ctypes.POINTER(_pul), _pui)),
        ("XGetClassHint", _i, (_p, _ul, ctypes.POINTER(_ClassHint))),
        ("XWarpPointer", _i, (_p, _ul, _ul, _i, _i, _ui, _ui, _i, _i)),
        ("XQueryPointer", _i, (_p, _ul, _pul, _pul, _pi, _pi, _pi, _pi, _pui)),
        ("XSync", _i, (_p, _i)),
        ("XChangeProperty", _i, (_p, _ul, _ul, _ul, _i, _i, _p, _i)),
        ("XCreateSimpleWindow", _ul, (_p, _ul, _i, _i, _ui, _ui, _ui, _ul, _ul)),
        ("XDeleteProperty", _i, (_p, _ul, _ul)),
        ("XSendEvent", _i, (_p, _ul, _i, ctypes.c_long, _p)),
        ("XFree", _i, (_p,))):
    getattr(_x, name).restype = result
    getattr(_x, name).argtypes = args

# A request on a window that went fails: the answer says so, the test goes on
# (libX11's own handler would end the process).
_on_error = ctypes.CFUNCTYPE(_i, _p, _p)(lambda display, event: 0)
_connection = [None, None]  # the display's name, the connection


def _display():
    """The connection to the display DISPLAY names now. A case may switch
    servers and end them: a connection left is never used again (closing it
    on a server gone would end the process)."""
    name = os.environ.get("DISPLAY", "")
    if _connection[0] != name or not _connection[1]:
        d = _x.XOpenDisplay(name.encode())
        if not d:
            raise RuntimeError("cannot open the display " + name)
        _x.XSetErrorHandler(ctypes.cast(_on_error, _p))
        _connection[:] = [name, d]
    return _connection[1]


def _atom(name):
    return _x.XInternAtom(_display(), name.encode(), 0)


def _root():
    return _x.XDefaultRootWindow(_display())


def _property(window, name, kind=0):
    """The property's items (numbers for formats 16 and 32, bytes for 8), or None."""
    actual, fmt, count, after = _ul(), _i(), _ul(), _ul()
    data = ctypes.c_void_p()
    if _x.XGetWindowProperty(_display(), int(window), _atom(name), 0, 1 << 16, 0, kind, ctypes.byref(actual),
                             ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                             ctypes.byref(data)) != 0 or not data.value:
        return None
    try:
        if fmt.value == 8:
            return ctypes.string_at(data.value, count.value)
        item = {16: ctypes.c_short, 32: ctypes.c_ulong}[fmt.value]  # format 32 comes as longs
        return list((item * count.value).from_address(data.value))
    finally:
        _x.XFree(data)


def attributes(window):
    a = _Attributes()
    return a if _x.XGetWindowAttributes(_display(), int(window), ctypes.byref(a)) else None


def geometry(window):
    """(x, y, width, height) of a viewable window's own area on the screen, as
    xwininfo tells it, or None once it is gone or unmapped."""
    a = attributes(window)
    if a is None or a.map_state != 2:  # IsViewable
        return None
    x, y, child = _i(), _i(), _ul()
    if not _x.XTranslateCoordinates(_display(), int(window), _root(), -a.border_width, -a.border_width,
                                    ctypes.byref(x), ctypes.byref(y), ctypes.byref(child)):
        return None
    return x.value, y.value, a.width, a.height


def cardinals(window, name):
    """A property of numbers (frame extents, a list of windows), or None."""
    value = _property(window, name)
    return value if isinstance(value, list) else None


def root_cardinals(name):
    return cardinals(_root(), name)


def screen_size():
    d = _display()
    return _x.XDisplayWidth(d, _x.XDefaultScreen(d)), _x.XDisplayHeight(d, _x.XDefaultScreen(d))


def name(window):
    """The window's title (_NET_WM_NAME, else WM_NAME), as xdotool getwindowname gives it."""
    value = _property(window, "_NET_WM_NAME")
    if not isinstance(value, bytes):
        value = _property(window, "WM_NAME")
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else ""


def _children(window):
    root, parent, children, count = _ul(), _ul(), _pul(), _ui()
    if not _x.XQueryTree(_display(), int(window), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                         ctypes.byref(count)):
        return None, []
    found = [children[i] for i in range(count.value)]
    if children:
        _x.XFree(children)
    return parent.value, found


def _class_of(window):
    hint = _ClassHint()
    if not _x.XGetClassHint(_display(), int(window), ctypes.byref(hint)):
        return ""
    try:
        return ctypes.string_at(hint.res_class).decode("latin-1") if hint.res_class else ""
    finally:
        for field in (hint.res_name, hint.res_class):
            if field:
                _x.XFree(field)


def viewable_of_class(wanted):
    """The viewable windows whose class is `wanted` (any case), in the order
    xdotool search --onlyvisible --class finds them: each level's matches
    before the levels below it."""
    found = []

    def walk(window):
        _, children = _children(window)
        for w in children:
            a = attributes(w)
            if a is not None and a.map_state == 2 and _class_of(w).lower() == wanted.lower():
                found.append(str(w))
        for w in children:
            walk(w)
    walk(_root())
    return found


def top_level(window):
    """The child of the root window that holds the window (its frame under a window manager)."""
    w = int(window)
    for _ in range(10):
        parent, _ = _children(w)
        if not parent or parent == _root():
            return w
        w = parent
    return w


def under_pointer_at(x, y):
    """The pointer moved to (x, y): the child of the root window it lies over, or None."""
    d = _display()
    _x.XWarpPointer(d, 0, _root(), 0, 0, 0, 0, x, y)
    root, child, rx, ry, wx, wy, mask = _ul(), _ul(), _i(), _i(), _i(), _i(), _ui()
    _x.XQueryPointer(d, _root(), ctypes.byref(root), ctypes.byref(child), ctypes.byref(rx), ctypes.byref(ry),
                     ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
    return child.value or None


def tell_root_windows(name, windows):
    """Writes a list of windows on the root window, as a window manager tells
    its stacking, and waits until the server has it."""
    d = _display()
    items = (ctypes.c_ulong * len(windows))(*(int(w) for w in windows))
    _x.XChangeProperty(d, _root(), _atom(name), 33, 32, 0, items, len(windows))  # XA_WINDOW, PropModeReplace
    _x.XSync(d, 0)


class _ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to an XEvent
    _fields_ = [("type", _i), ("serial", _ul), ("send_event", _i), ("display", _p), ("window", _ul),
                ("message_type", _ul), ("format", _i), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]


_asking = [None, None]  # the display's name, a window of ours never shown


def manager_caught_up(seconds=30):
    """Whether the window manager answers a request for the frame extents of
    a window never shown within `seconds`: it handles requests in turn, so
    by then it has handled every one sent before, a stopped manager's
    backlog included."""
    import time
    d = _display()
    if _asking[0] != _connection[0]:
        _asking[:] = [_connection[0], _x.XCreateSimpleWindow(d, _root(), 0, 0, 1, 1, 0, 0, 0)]
    window, extents = _asking[1], _atom("_NET_FRAME_EXTENTS")
    _x.XDeleteProperty(d, window, extents)
    e = _ClientMessage(type=33, window=window, message_type=_atom("_NET_REQUEST_FRAME_EXTENTS"), format=32)
    _x.XSendEvent(d, _root(), 0, (1 << 20) | (1 << 19), ctypes.byref(e))  # SubstructureRedirect | SubstructureNotify
    _x.XSync(d, 0)
    end = time.monotonic() + seconds
    while _property(window, "_NET_FRAME_EXTENTS") is None:
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def send_close(window):
    """The window manager's close request (WM_DELETE_WINDOW), as a click on a frame's close button sends it."""
    d = _display()
    e = _ClientMessage(type=33, window=int(window), message_type=_atom("WM_PROTOCOLS"), format=32)
    e.data[0] = _atom("WM_DELETE_WINDOW")
    _x.XSendEvent(d, int(window), 0, 0, ctypes.byref(e))
    _x.XSync(d, 0)
