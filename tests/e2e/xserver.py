"""A private X server for desktop tests: Xvfb on a display of its own.

    with display_or_skip() as x:         # None (and a "skipped" line) without Xvfb
        if not x:
            return
        game = x.start(h, [image])       # ryx on that display, real x11 driver
        wid = x.window("RYXCORE")        # waits for the window
        x.keys("ctrl", "alt", "p")       # held together, then released
        x.pixel(wid, 10, 10)             # (r, g, b) shown at a window point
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
import os
import random
import re
import select
import subprocess
import time

from run import Result


class Unavailable(Exception):
    """Xvfb is missing or does not start here."""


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

    def open(self):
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

    def close(self):
        for game in self.games:
            if game.running():
                game.proc.kill()
                game.proc.communicate()
        self.server.terminate()
        self.server.wait()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11",
                   SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
        env.update(extra)
        return env

    def start(self, h, args, cwd=None):
        proc = subprocess.Popen([h.ryx] + [str(a) for a in args], cwd=cwd or h.tmp,
                                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        game = Game(proc)
        self.games.append(game)
        return game

    def tool(self, *cmd, timeout=30):
        r = subprocess.run(list(cmd), env=self.env(), capture_output=True, timeout=timeout)
        if r.returncode != 0:
            raise AssertionError(f"{cmd} failed: {r.stderr.decode('latin-1')}")
        return r.stdout.decode("latin-1")

    def window(self, name, timeout=20):
        """Identifier of the first window named exactly `name`."""
        out = self.tool("xdotool", "search", "--sync", "--name", f"^{name}$", timeout=timeout)
        return out.split()[0]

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

    def focus(self, wid):
        self.tool("xdotool", "mousemove", "--window", wid, "5", "5")
        self.tool("xdotool", "windowfocus", "--sync", wid)

    def keys(self, *names, hold=0.4):
        """Presses the keys in order, holds them, releases them in reverse."""
        self.tool("xdotool", "keydown", "--delay", "40", *names)
        time.sleep(hold)
        self.tool("xdotool", "keyup", "--delay", "40", *reversed(names))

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


@contextlib.contextmanager
def display_or_skip():
    """An open XServer, or None after printing why the case is skipped."""
    x = XServer()
    try:
        x.open()
    except Unavailable as e:
        print(f"skipped: {e}")
        yield None
        return
    try:
        yield x
    finally:
        x.close()
