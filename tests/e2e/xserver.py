"""A private X server for desktop tests: Xvfb on a display of its own.

    with display_or_skip() as x:         # Skipped without Xvfb or xdotool
        game = x.start(h, [image])       # ryx on that display, real x11 driver
        wid = x.window()                 # waits for the window "RYXCORE"
        x.keys("ctrl", "alt", "p")       # held together, then released
        x.pixel(wid, 10, 10)             # (r, g, b) shown at a window point
        x.drive(game, [["key", "x"]])    # xdotool actions, again until ryx ends
        x.close_window(wid)              # what a window manager's close button sends
        game.finish()                    # the run's Result

Each server takes a display number drawn at random from a range far above
the numbers servers pick for themselves: the folder of X sockets may be
shared with servers this host cannot see (other namespaces, no lock files),
which would otherwise take the same low numbers and remove each other's
sockets.  Xvfb writes the number and a line end to a pipe (-displayfd) once
it is ready; the pipe is read up to the line end, since a server whose second
write meets a closed pipe ends at once.  A number already in use makes it
exit, and another is drawn.  With -noreset the server stays as it is when a
tool that polled before ryx connected leaves.
"""
import contextlib
import ctypes
import ctypes.util
import os
import random
import re
import select
import shutil
import subprocess
import time

from run import Result, Skipped


class Unavailable(Exception):
    """Xvfb or xdotool is missing, or Xvfb does not start here."""


class Game:
    """A ryx run in the background."""

    def __init__(self, proc):
        self.proc = proc

    def running(self):
        return self.proc.poll() is None

    def finish(self, timeout=30):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError(f"ryx did not end within {timeout} s:\n{out.decode('latin-1')}")
        return Result(self.proc.returncode, out.decode("latin-1"), err.decode("latin-1"))


class XServer:
    def __init__(self, width=1024, height=768):
        self.size = (width, height)
        self.server = None
        self.games = []
        self.helpers = []  # a window manager

    def open(self):
        if not shutil.which("xdotool"):
            raise Unavailable("xdotool is not installed")
        for _ in range(10):
            if self.try_display(random.randrange(1000, 30000)):
                return
        raise Unavailable("Xvfb did not report a display")

    def try_display(self, number):
        """Starts Xvfb on display `number`; False when it did not come up."""
        read_end, write_end = os.pipe()
        try:
            self.server = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                 f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError as e:
            os.close(read_end)
            os.close(write_end)
            raise Unavailable(f"Xvfb cannot be run: {e}")
        os.close(write_end)
        reported = b""
        deadline = time.time() + 15
        while not reported.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            chunk = os.read(read_end, 32) if ready else b""
            if ready and not chunk:
                break  # the server ended
            reported += chunk
        os.close(read_end)
        if reported.decode().strip() != str(number):
            self.server.kill()
            self.server.wait()
            return False
        self.display = f":{number}"
        return True

    def start_window_manager(self):
        """Starts openbox on this display and waits until it says it runs;
        Skipped when it is not installed."""
        try:
            proc = subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        except FileNotFoundError as e:
            raise Skipped("openbox is not installed") from e
        self.helpers.append(proc)
        self.wait_for("the window manager", lambda: "window id" in self.tool(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), timeout=20)

    def close(self):
        for proc in self.helpers:
            proc.kill()
            proc.wait()
        for game in self.games:
            if game.running():
                game.proc.kill()
                game.proc.communicate()
        self.server.terminate()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11",
                   SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
        env.update(extra)
        return env

    def start(self, h, args, cwd=None, exe=None, env=None):
        """Runs ryx (or exe) with args in the background (env: more variables)."""
        env = dict({"XDG_CONFIG_HOME": h.path("config")}, **(env or {}))
        proc = subprocess.Popen([exe or h.ryx] + [str(a) for a in args], cwd=cwd or h.tmp,
                                env=self.env(**env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        game = Game(proc)
        self.games.append(game)
        return game

    def tool(self, *cmd, timeout=30):
        r = subprocess.run(list(cmd), env=self.env(), capture_output=True, timeout=timeout)
        if r.returncode != 0:
            raise AssertionError(f"{cmd} failed: {r.stderr.decode('latin-1')}")
        return r.stdout.decode("latin-1")

    def xdo(self, *args):
        """One xdotool command whose failure does not matter (the window may
        be gone already)."""
        subprocess.run(["xdotool", *args], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def window(self, name="RYXCORE", timeout=40):
        """Identifier of the first window named exactly `name`, once it is
        shown (a window may have its name before it is mapped); fails at once
        when every game started here has ended."""
        end = time.time() + timeout
        while time.time() < end:
            r = subprocess.run(["xdotool", "search", "--name", f"^{name}$"], env=self.env(),
                               capture_output=True, text=True, timeout=30)
            found = r.stdout.split()
            if found and self.viewable(found[0]):
                return found[0]
            if self.games and not any(game.running() for game in self.games):
                raise AssertionError(f"ryx ended before its window showed: "
                                     f"{self.games[-1].finish()}")
            time.sleep(0.2)
        raise AssertionError(f"no window {name} within {timeout} s")

    def viewable(self, wid):
        """Whether a window is mapped and shown; False once it is gone."""
        r = subprocess.run(["xwininfo", "-id", wid], env=self.env(), capture_output=True,
                           text=True, timeout=30)
        return r.returncode == 0 and "IsViewable" in r.stdout

    def geometry(self, wid):
        """(x, y, width, height, viewable) of a window."""
        info = self.tool("xwininfo", "-id", wid)
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"), "IsViewable" in info)

    def wait_for(self, what, test, timeout=20):
        """Polls test() until it is true; fails naming `what`."""
        end = time.time() + timeout
        while time.time() < end:
            value = test()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for {what}")

    def snapshot(self, path):
        """Ctrl+Alt+P, then waits until the PCX file `path` holds more than a
        header and a palette."""
        self.keys("ctrl", "alt", "p")
        self.wait_for(os.path.basename(path),
                      lambda: os.path.exists(path) and os.path.getsize(path) > 896)
        time.sleep(0.3)

    def focus(self, wid):
        self.tool("xdotool", "mousemove", "--window", wid, "5", "5")
        self.tool("xdotool", "windowfocus", "--sync", wid)

    def keys(self, *names, hold=0.4):
        """Presses the keys in order, holds them, releases them in reverse."""
        self.tool("xdotool", "keydown", "--delay", "40", *names)
        time.sleep(hold)
        self.tool("xdotool", "keyup", "--delay", "40", *reversed(names))

    def drive(self, game, actions, seconds=40):
        """Repeats the xdotool actions (["sleep", s] waits) until the game ends
        or the time is up.  A program ignores what it is not waiting for, so
        the repetition carries it through the start-up picture and from one
        step to the next."""
        end = time.time() + seconds
        while game.running() and time.time() < end:
            for action in actions:
                if action[0] == "sleep":
                    time.sleep(float(action[1]))
                else:
                    self.xdo(*action)
            time.sleep(0.1)

    def close_window(self, wid):
        """Asks the window to close, as a window manager's close button does
        (there is no window manager here to send it).  A window that is gone
        already is no error."""
        x11 = _libx11()
        dpy = x11.XOpenDisplay(self.display.encode())
        assert dpy, f"cannot open the display {self.display}"
        ev = _XEvent()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.window = int(wid, 0)
        ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(dpy, int(wid, 0), 0, 0, ctypes.byref(ev))
        x11.XSync(dpy, 0)
        x11.XCloseDisplay(dpy)

    def screen_pixel(self, x, y):
        """(r, g, b) of the whole screen at (x, y)."""
        out = self.tool("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        return tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", out).groups())

    def pixel(self, wid, x, y):
        """(r, g, b) shown at (x, y) inside a window."""
        left, top, _, _, _ = self.geometry(wid)
        return self.screen_pixel(left + x, top + y)

    def full_screen_window(self):
        """A viewable window covering the whole screen, or None."""
        tree = self.tool("xwininfo", "-root", "-children")
        for wid in re.findall(rf"(0x[0-9a-f]+) .*{self.size[0]}x{self.size[1]}\+0\+0", tree):
            if self.geometry(wid)[4]:
                return wid
        return None


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_X11 = []


# Xlib's own handler ends the process on any protocol error, such as a message
# sent to a window that closed meanwhile; this one ignores them.
@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def _ignore_x_error(display, event):
    return 0


def _libx11():
    """libX11 through ctypes, loaded once."""
    if not _X11:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(_ignore_x_error, ctypes.c_void_p))
        _X11.append(x11)
    return _X11[0]


@contextlib.contextmanager
def display_or_skip():
    """An open XServer; raises Skipped when none can be had here."""
    x = XServer()
    try:
        x.open()
    except Unavailable as e:
        raise Skipped(str(e)) from e
    try:
        yield x
    finally:
        x.close()
