"""The programs of the documentation run.  docs/first-game.md is followed as
a reader would: its shell blocks run in
order in an empty folder (the build's tools on PATH), its program blocks are
written into their files first; the game then runs to its end by itself (no
key pressed: three stars fall past the basket) and keeps its best score."""
import os
import re
import struct
import subprocess


def blocks(page):
    """The page's fenced blocks in order: (info string, text)."""
    return re.findall(r"^```([^\n]*)\n(.*?)^```", page, re.S | re.M)


def test_the_guide_builds_its_game_and_the_game_runs_to_its_end(h):
    with open(os.path.join(h.source, "docs", "first-game.md")) as f:
        page = f.read()
    env = dict(os.environ, PATH=h.build + os.pathsep + os.environ["PATH"],
               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", RYX_NO_SPLASH="1",
               XDG_CONFIG_HOME=h.path("config"), ASAN_OPTIONS="detect_leaks=0")
    ran = []
    for info, text in blocks(page):
        if info.startswith("asm file="):
            with open(h.path(info.split("=", 1)[1]), "a") as f:
                f.write(text + "\n")
        elif info == "sh":
            r = subprocess.run(["bash", "-e", "-c", text], cwd=h.tmp, env=env,
                               capture_output=True, text=True, timeout=120)
            assert r.returncode == 0, (text, r.stdout, r.stderr)
            assert "warning:" not in r.stderr, (text, r.stderr)
            ran.append(r)
    assert len(ran) >= 4, "the page's shell steps"
    assert ran[-1].stdout.rstrip().endswith("thanks for playing"), ran[-1]
    with open(h.path("stars.hi"), "rb") as f:
        best, = struct.unpack("<i", f.read())
    assert best >= 0
    # A second game reads the best score back (and keeps it or beats it).
    r = subprocess.run(["ryx", "--quiet", "stars.img"], cwd=h.tmp, env=env, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == 0 and "thanks for playing" in r.stdout, r
    with open(h.path("stars.hi"), "rb") as f:
        assert struct.unpack("<i", f.read())[0] >= best


def test_every_other_program_of_the_docs_assembles_and_runs_to_its_end(h):
    """Each ```asm block of the other pages is a whole program: it
    assembles without a warning, and it ends normally without an error."""
    found = 0
    docs = os.path.join(h.source, "docs")
    for page in sorted(os.listdir(docs)):
        if not page.endswith(".md") or page == "first-game.md":
            continue
        with open(os.path.join(docs, page)) as f:
            for n, (info, text) in enumerate(blocks(f.read())):
                if info != "asm":
                    continue
                found += 1
                img = h.asm(text, f"{page[:-3]}{n}")
                assert h.asm_warnings == "", (page, n, h.asm_warnings)
                r = h.run(["--quiet", img])
                assert r.rc == 26 and "Error" not in r.out and r.err == "", (page, n, r)
    assert found >= 1, "the worked example of assembler.md"
