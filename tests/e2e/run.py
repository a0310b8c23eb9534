#!/usr/bin/env python3
"""End-to-end test runner.

Each tests/e2e/test_<topic>.py defines functions test_<case>(h) that take a
Harness.  `run.py --list [--sanitized] FILES...` prints one line per case,
"<topic>.<case>" (with --sanitized, not the cases marked release_only);
`run.py <topic>.<case>` runs that case and exits non-zero when it fails, or
with SKIP_RETURN_CODE when it raised Skipped because something it needs is
missing here (ctest then reports it as skipped, never as passed).  CMake
turns every listed case into a ctest entry so that cases run in parallel.
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
# The helpers import this file as "run": let them find the running one, so
# that the Skipped they raise is the one main() catches.
if __name__ == "__main__":
    sys.modules.setdefault("run", sys.modules[__name__])

SKIP_RETURN_CODE = 77


class Skipped(Exception):
    """The case cannot run here: a tool or a service it needs is missing."""


def release_only(case):
    """Marks a case that measures the release build (a sanitized build's
    shadow memory would count): a sanitized build does not list it."""
    case.release_only = True
    return case


class Result:
    def __init__(self, rc, out, err):
        self.rc = rc
        self.out = out
        self.err = err

    def __repr__(self):
        return f"Result(rc={self.rc}, out={self.out!r}, err={self.err!r})"


class Harness:
    """What a case gets: the built programs, a scratch folder, helpers."""

    def __init__(self, tmp):
        self.source = os.environ.get("RYX_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
        self.build = os.environ.get("RYX_BUILD_DIR", os.path.join(self.source, "build"))
        self.asm_warnings = ""
        self.tmp = tmp
        self.ryx = os.path.join(self.build, "ryx")

    def sanitized(self):
        """True when the ryx under test is a sanitized build."""
        with open(os.path.join(self.build, "CMakeCache.txt")) as cache:
            return "RYX_SANITIZE:BOOL=ON" in cache.read()

    def tool(self, name):
        return os.path.join(self.build, name)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def write(self, name, data):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        mode = "wb" if isinstance(data, (bytes, bytearray)) else "w"
        with open(p, mode) as f:
            f.write(data)
        return p

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def asm(self, source, name="game"):
        """Assembles source text with ryxasm; returns the image path.  What it
        warned of is kept in asm_warnings."""
        src = self.write(name + ".asm", source)
        img = self.path(name + ".img")
        r = subprocess.run([self.tool("ryxasm"), src, "-o", img], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"ryxasm failed:\n{r.stdout}{r.stderr}")
        self.asm_warnings = r.stderr
        return img

    def run(self, args, exe=None, cwd=None, env=None, timeout=120, stdin=None):
        """Runs ryx (or exe) with args; returns Result(rc, stdout, stderr)."""
        full_env = dict(os.environ)
        full_env.setdefault("SDL_VIDEODRIVER", "dummy")
        full_env.setdefault("SDL_AUDIODRIVER", "dummy")
        full_env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        # The start-up picture holds every run 5 s; the cases that look at it ask for it.
        full_env.setdefault("RYX_NO_SPLASH", "1")
        # The player's own settings file never reaches a test.
        full_env.setdefault("XDG_CONFIG_HOME", self.path("config"))
        if env:
            full_env.update(env)
        cmd = [exe or self.ryx] + [str(a) for a in args]
        r = subprocess.run(cmd, capture_output=True, cwd=cwd or self.tmp, env=full_env,
                           timeout=timeout, input=stdin)
        return Result(r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1"))

    def check(self, args, rc=26, out=None, contains=None, **kw):
        """Runs and asserts the exit status and (all of, or part of) the output."""
        r = self.run(args, **kw)
        assert r.rc == rc, f"exit status {r.rc}, expected {rc}: {r}"
        if out is not None:
            assert r.out == out, f"output {r.out!r}, expected {out!r}"
        for c in ([contains] if isinstance(contains, str) else contains or []):
            assert c in r.out, f"{c!r} not in output {r.out!r}"
        return r


def load(path):
    topic = os.path.basename(path)[len("test_"):-len(".py")]
    module_spec = importlib.util.spec_from_file_location("e2e_" + topic, path)
    module = importlib.util.module_from_spec(module_spec)
    sys.path.insert(0, HERE)
    module_spec.loader.exec_module(module)
    return topic, module


def main(argv):
    if len(argv) >= 2 and argv[1] == "--list":
        sanitized = len(argv) >= 3 and argv[2] == "--sanitized"
        for path in sorted(argv[3 if sanitized else 2:]):
            topic, module = load(path)
            for name in dir(module):
                case = getattr(module, name)
                if name.startswith("test_") and callable(case) and \
                        not (sanitized and getattr(case, "release_only", False)):
                    print(f"{topic}.{name[len('test_'):]}")
        return 0
    if len(argv) != 2 or "." not in argv[1]:
        print("usage: run.py --list [--sanitized] FILES... | run.py TOPIC.CASE", file=sys.stderr)
        return 2
    topic, case = argv[1].split(".", 1)
    _, module = load(os.path.join(HERE, f"test_{topic}.py"))
    tmp = tempfile.mkdtemp(prefix=f"ryx-e2e-{topic}-")
    try:
        getattr(module, "test_" + case)(Harness(tmp))
    except Skipped as e:
        shutil.rmtree(tmp, ignore_errors=True)
        print(f"skipped: {e}")
        return SKIP_RETURN_CODE
    except Exception:
        traceback.print_exc()
        print(f"kept the scratch folder {tmp}")
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
