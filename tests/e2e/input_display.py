"""A private Xvfb display for the real-window tests, and the means to drive
ryx in it: xdotool for keys and the mouse, a WM_DELETE_WINDOW message for the
window's close button (there is no window manager to send it)."""
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import time


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


class XDisplay:
    """with XDisplay(h) as x: x.ready is False (and a message printed) when
    Xvfb cannot start; otherwise x.name is the display, e.g. ":5"."""

    def __init__(self, h):
        self.h = h
        self.name = None
        self.ready = False
        self.server = None
        self.procs = []

    def __enter__(self):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            print("skipped: Xvfb or xdotool is not installed")
            return self
        r, w = os.pipe()
        try:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(w)
        number = b""
        deadline = time.time() + 15
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([r], [], [], 0.5)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        if not number.strip().isdigit():
            print("skipped: Xvfb could not start a display")
            return self
        self.name = ":" + number.strip().decode()
        self.ready = True
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        if self.server:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        return False

    def env(self):
        e = dict(os.environ)
        e.update(DISPLAY=self.name, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                 ASAN_OPTIONS="detect_leaks=0")
        return e

    def start(self, h, image, args=()):
        """Starts ryx on image in the background; its output goes to a file."""
        self.log = open(h.path("ryx-output.txt"), "wb")
        p = subprocess.Popen([h.ryx, image, *args], cwd=h.tmp, env=self.env(),
                             stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)

    def window(self, proc, seconds=40):
        """The window of ryx, once it is shown, with the pointer in it and the
        keyboard focus on it."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            assert proc.poll() is None, f"ryx ended before its window showed: {self.output()}"
            r = subprocess.run(["xdotool", "search", "--name", "^RYXCORE$"], env=self.env(),
                               capture_output=True, text=True, timeout=20)
            ids = r.stdout.split()
            if ids:
                win = ids[0]
                self.xdo("mousemove", "--window", win, "160", "100")
                self.xdo("windowfocus", win)
                return win
            time.sleep(0.2)
        raise AssertionError("the window of ryx did not show")

    def drive(self, proc, actions, seconds=40):
        """Repeats the xdotool actions until ryx ends or the time is up.  The
        program ignores what it is not waiting for, so the repetition carries
        it through the start-up picture and from one step to the next."""
        deadline = time.time() + seconds
        while proc.poll() is None and time.time() < deadline:
            for a in actions:
                if a[0] == "sleep":
                    time.sleep(float(a[1]))
                else:
                    self.xdo(*a)
            time.sleep(0.1)

    def close_window(self, win):
        """Asks the window to close, as a window manager's close button does."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.name.encode())
        assert dpy, "cannot open the display"
        ev = XEvent()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.window = int(win)
        ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0
        x11.XSendEvent(dpy, int(win), 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
        x11.XCloseDisplay(dpy)

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode("latin-1")

    def finish(self, proc, seconds=30):
        """Waits for ryx to end; (its output, its exit status)."""
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError(f"ryx did not end: {self.output()}")
        self.log.close()
        return self.output(), proc.returncode
