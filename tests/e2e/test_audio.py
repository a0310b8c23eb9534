"""Sound effects and songs heard through SDL's disk audio driver and measured
with sox: lengths at each speed, a WAV's own rate, volumes, loops, eight
channels at once, Ogg Vorbis and MOD songs; and a run without an audio device.

Each run writes its own output file and takes real time (the start-up
picture, then the sounds one after another with silences between them).
Freed memory is filled while they run, so that a mixer that walked a freed
effect record would crash.
"""
import resource
import subprocess
import time

from sounds import (RATE, RAW_RATE, disk_env, level, longest_quiet_run, raw_input, segments, sox,
                    square, stereo16, wav)
from vm_programs import PUT, SHOW
from xserver import display_or_skip

ASAN_FILL = "detect_leaks=0:max_free_fill_size=4096:free_fill_byte=165"
GAP = "FRAME\n" * 8  # a third of a second of silence
FINISH = "PUSH out\nPUSH 0\nCALLB exit\n"  # prints the values shown


def values(result):
    """The numbers the program showed: the last line it printed."""
    return [int(v) for v in result.out.rstrip("\n").split("\n")[-1].split()]


class Program:
    """Assembly text of a test program, built step by step."""

    def __init__(self):
        self.lines = [".global ch", ".global sounds[16]", PUT, "program main"]
        self.labels = 0

    def add(self, *lines):
        self.lines += lines

    def label(self):
        self.labels += 1
        return f"l{self.labels}"

    def show(self, *push):
        self.add(*push, SHOW)

    def load(self, slot, name, loop, builtin="load_pcm"):
        """sounds[slot] = load_pcm(name, loop), shown."""
        self.add(f"PUSH sounds+{slot}", f'PUSH "{name}"', f"PUSH {loop}", f"CALLB {builtin}",
                 "STOREP")
        self.show(f"PUSHG sounds+{slot}")

    def play(self, slot, volume, frequency):
        """ch = sound(sounds[slot], volume, frequency)."""
        self.add("PUSH ch", f"PUSHG sounds+{slot}", f"PUSH {volume}", f"PUSH {frequency}",
                 "CALLB sound", "STOREP")

    def wait_while(self, *test):
        """Frames until the pushed test is false."""
        top, done = self.label(), self.label()
        self.add(f"{top}:", "FRAME", *test, f"JPF {done}", f"JMP {top}", f"{done}:")

    def sound_segment(self, slot, volume=256, frequency=256):
        self.play(slot, volume, frequency)
        self.wait_while("PUSHG ch", "CALLB is_playing_sound")
        self.add(GAP)

    def text(self):
        return "\n".join(self.lines + [GAP, FINISH, "end", ""])


def run_measured(h, program, name):
    r = h.check([h.asm(program.text(), name)], rc=0, env=dict(disk_env(h, name + ".raw"),
                                                            ASAN_OPTIONS=ASAN_FILL))
    return values(r), segments(h, h.path(name + ".raw"))


def near(value, expected, tolerance):
    return abs(value - expected) <= tolerance


def test_sound_effects_measured(h):
    h.write("one.raw", square(RAW_RATE))                     # 1 s of raw samples
    h.write("rate.wav", wav(square(RAW_RATE), 2 * RAW_RATE))  # 0.5 s at its own rate
    h.write("quarter.raw", square(RAW_RATE // 4))
    h.write("stereo.wav", wav(stereo16(RATE // 2, 16000, 0), RATE, 2, 16))
    p = Program()
    for slot, (name, loop) in enumerate([("one.raw", 0), ("rate.wav", 0), ("quarter.raw", 0),
                                         ("quarter.raw", 1), ("quarter.raw", 2),
                                         ("stereo.wav", 0)]):
        p.load(slot, name, loop)
    p.sound_segment(0)                  # 1 s
    p.sound_segment(0, frequency=512)   # 0.5 s
    p.sound_segment(1)                  # 0.5 s: the WAV's own rate
    p.sound_segment(2, volume=600)      # full volume
    p.sound_segment(2, volume=128)      # half volume
    p.play(3, 256, 256)                 # loop 1: until stopped, a second later
    p.add("FRAME\n" * 24, "PUSHG ch", "CALLB stop_sound", "POP", GAP)
    p.sound_segment(4)                  # loop 2: once
    p.sound_segment(5, frequency=512)   # stereo at twice the speed
    # Every channel free first, whatever a loaded machine's audio thread has
    # left of the sounds before (once in a few full runs channel 0 was taken).
    p.add("PUSH -1", "CALLB stop_sound", "POP")
    for _ in range(8):                  # eight at once, at an eighth of full volume
        p.play(3, 32, 256)
        p.show("PUSHG ch")
    p.play(3, 32, 256)                  # the ninth
    p.show("PUSHG ch")
    p.add("FRAME\n" * 12)
    p.show("PUSH -1", "CALLB is_playing_sound")
    p.add("PUSH -1", "CALLB stop_sound", "POP")
    p.show("PUSH -1", "CALLB is_playing_sound")
    got, parts = run_measured(h, p, "effects")

    assert got == [0, 1, 2, 3, 4, 5] + list(range(8)) + [-1, 8, 0], got
    assert len(parts) == 9, parts
    lengths = [s for s, _, _ in parts]
    full = parts[0][1]
    assert full > 0.3
    for i, expected in [(0, 1.0), (1, 0.5), (2, 0.5), (3, 0.25), (4, 0.25), (6, 0.25),
                        (7, 0.25)]:
        assert near(lengths[i], expected, 0.005), (i, lengths)
    assert 0.7 < lengths[5] < 3, "the looping sound repeats until stopped"
    assert 0.3 < lengths[8] < 2, "every channel stops at once"
    # Levels of the same sound, at volumes 600, 128 and 256 (the loop-2 play).
    quarter = parts[6][1]
    assert near(parts[3][1], quarter, 0.005), ("volume 600 plays at full volume", parts)
    assert near(parts[4][1], quarter / 2, 0.005), ("volume 128 plays at half", parts)
    assert parts[7][1] > 0.4 and parts[7][2] == 0, "left and right stay apart at any speed"
    assert near(parts[8][1], full, 0.02), "eight channels sound together"


def test_looping_sound_has_no_gaps(h):
    h.write("short.raw", square(1000))  # ends in the middle of a mixer buffer
    p = Program()
    p.load(0, "short.raw", 1)
    p.play(0, 256, 300)
    p.add("FRAME\n" * 24, "PUSHG ch", "CALLB stop_sound", "POP")
    got, parts = run_measured(h, p, "loop")
    assert got == [0]
    assert len(parts) == 1 and parts[0][0] > 0.7, parts
    # A square wave of constant height: a gap where the loop starts again
    # would be a quiet stretch far longer than a crossing.
    assert parts[0][1] > 0.4, parts
    quiet = longest_quiet_run(h.path("loop.raw"))
    assert quiet < 8, f"a quiet stretch of {quiet} frames inside the loop"


def test_songs_measured(h):
    for name, args in [("tone.ogg", ["synth", 0.5, "sine", 440]),
                       ("long.ogg", ["synth", 3, "sine", 660])]:
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", h.path(name)]
                       + [str(a) for a in args], check=True, capture_output=True)
    subprocess.run([h.tool("modgen"), h.path("song.mod"), "8"], check=True)
    h.write("bad.mod", b"not a song at all" * 10)
    p = Program()
    for slot, (name, loop) in enumerate([("tone.ogg", 0), ("song.mod", 0), ("long.ogg", 0),
                                         ("long.ogg", 1), ("bad.mod", 0)]):
        p.load(slot, name, loop, "load_song")
    for slot in (0, 1):                 # each song once, to its end
        p.add(f"PUSHG sounds+{slot}", "CALLB song", "POP")
        p.wait_while("CALLB is_playing_song")
        p.add(GAP)
    p.add("PUSHG sounds+2", "CALLB song", "POP", "FRAME\n" * 12)  # the second song stops it
    p.add("PUSHG sounds+0", "CALLB song", "POP")
    p.wait_while("CALLB is_playing_song")
    p.add(GAP, "PUSHG sounds+3", "CALLB song", "POP", "FRAME\n" * 12)  # looping, stopped
    p.show("CALLB is_playing_song")
    p.add("CALLB stop_song", "POP")
    p.show("CALLB is_playing_song")
    got, parts = run_measured(h, p, "songs")

    assert got == [0, 1, 2, 3, -1, 1, 0], got
    assert len(parts) == 4, parts
    assert near(parts[0][0], 0.5, 0.02), parts
    assert near(parts[1][0], 8 * 0.12, 0.05), parts
    assert 0.8 < parts[2][0] < 2.5, "the second song ends the first"
    assert 0.3 < parts[3][0] < 2, "stop_song ends a looping song"


def test_flac_songs_loop_and_play_again(h):
    """The mixer's FLAC music can hang the run-time when it plays again after
    its end (sox's default 24-bit FLAC, which the mixer plays as silence, does
    every time): FLAC songs played twice and looping sound as they should, and
    the run ends."""
    for name, bits in (("tone.flac", ["-b", "16"]), ("deep.flac", [])):
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2"] + bits +
                       [h.path(name), "synth", "1", "sine", "440"], check=True, capture_output=True)
    p = Program()
    for slot, (name, loop) in enumerate([("tone.flac", 0), ("tone.flac", 1), ("deep.flac", 1)]):
        p.load(slot, name, loop, "load_song")
    for _ in range(2):                  # to its end, twice
        p.add("PUSHG sounds+0", "CALLB song", "POP")
        p.wait_while("CALLB is_playing_song")
        p.add(GAP)
    for slot in (1, 2):                 # looping for 2.5 seconds, then stopped
        p.add(f"PUSHG sounds+{slot}", "CALLB song", "POP", "FRAME\n" * 60)
        p.show("CALLB is_playing_song")
        p.add("CALLB stop_song", "POP")
        p.show("CALLB is_playing_song")
        p.add(GAP)
    got, parts = run_measured(h, p, "flac")

    assert got == [0, 1, 2, 1, 0, 1, 0], got
    assert len(parts) == 3, parts
    assert near(parts[0][0], 1, 0.03) and near(parts[1][0], 1, 0.03), parts
    assert 2.2 < parts[2][0] < 2.8, "the loop sounds until stop_song, without a gap"


def test_a_long_slow_sound_is_refused_before_the_mixer_converts_it(h):
    """An 8 MiB sound at 1000 Hz grows more than a hundred times in the
    mixer's conversion: under a 16 MiB ceiling it is error 100 before that
    buffer is made, so the run's memory stays far below it."""
    h.write("slow.wav", wav(bytes(8 << 20), 1000, 1, 8))
    p = Program()
    p.load(0, "slow.wav", 0)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    r = h.run([h.asm(p.text(), "slow")], env={"RYX_MEMORY_LIMIT": "16M"})
    assert r.rc == 26 and "Error 100 (load_pcm/wav)" in r.out, r
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB, the largest child
    assert peak < 600 << 10 or peak == before, f"the run peaked at {peak} KiB"


def test_without_an_audio_device_the_game_runs_silently(h):
    h.write("one.raw", square(RAW_RATE))
    subprocess.run([h.tool("modgen"), h.path("song.mod")], check=True)
    p = Program()
    p.load(0, "one.raw", 0)
    p.load(1, "absent.raw", 0)
    p.load(2, "song.mod", 0, "load_song")
    p.show("PUSH 0", "PUSH 256", "PUSH 256", "CALLB sound")
    p.show("PUSH 0", "CALLB is_playing_sound")
    p.show("PUSH -1", "CALLB is_playing_sound")
    p.show("PUSH 0", "CALLB song")
    p.show("CALLB is_playing_song")
    p.show("PUSH -1", "CALLB stop_sound")
    r = h.check([h.asm(p.text(), "silent")], rc=0, env={"SDL_AUDIODRIVER": "none-such"})
    assert values(r) == [-1, -1, -1, -1, 0, 0, 0, 0, 0], r
    assert "Unable to initialize audio: " in r.err
    assert "Error" not in r.out and "Mix_LoadWAV" not in r.out, r.out


# A looping square wave until Q is held.
LOOPING = """
.global snd
program main
    PUSH snd
    PUSH "loop.raw"
    PUSH 1
    CALLB load_pcm
    STOREP
    PUSHG snd
    PUSH 256
    PUSH 256
    CALLB sound
    POP
wait:
    FRAME
    PUSH 16
    CALLB key
    JPF wait
    PUSH "done"
    PUSH 0
    CALLB exit
end
"""


def test_the_sound_is_silent_while_the_game_runs_fast(h):
    """Held, Ctrl+Alt+F runs the game fast and hushes its sound; let go, the
    sound comes back: two stretches of sound on the disk driver's output."""
    h.write("loop.raw", square(RAW_RATE))
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(LOOPING, "looping")],
                       env=disk_env(h, "fast.raw"))
        win = x.window()
        x.focus(win)
        time.sleep(1.5)
        x.keys("ctrl", "alt", "f", hold=1.5)
        time.sleep(1.5)
        x.focus(win)
        x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
        assert game.finish().rc == 0
    parts = segments(h, h.path("fast.raw"), gap=0.5)
    assert len(parts) == 2, ("hushed once: two stretches of sound", parts)


def test_mute_and_the_master_volume(h):
    """Ctrl+Alt+M silences everything the mixer makes until pressed again;
    --volume 50 halves the level, and Ctrl+Alt+Plus brings it back up."""
    h.write("loop.raw", square(RAW_RATE))
    img = h.asm(LOOPING, "looping")
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", img], env=disk_env(h, "muted.raw"))
        win = x.window()
        x.focus(win)
        time.sleep(1.5)
        x.keys("ctrl", "alt", "m")
        time.sleep(1.5)
        x.focus(win)
        x.keys("ctrl", "alt", "m")
        time.sleep(1.5)
        x.focus(win)
        x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
        assert game.finish().rc == 0
        parts = segments(h, h.path("muted.raw"), gap=0.5)
        assert len(parts) == 2, ("muted once: two stretches of sound", parts)
        full = parts[0][1]

        game = x.start(h, ["--no-splash", "--volume", "50", img], env=disk_env(h, "half.raw"))
        win = x.window()
        x.focus(win)
        time.sleep(1.5)
        for _ in range(5):
            x.keys("ctrl", "alt", "equal", hold=0.15)
        time.sleep(1.5)
        x.focus(win)
        x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
        assert game.finish().rc == 0
    half = segments(h, h.path("half.raw"), gap=0.5)
    assert len(half) == 1, half
    # The first second at half the level, the last at the full one.
    start, end = h.path("start.wav"), h.path("end.wav")
    sox(*raw_input(h.path("half.raw")), start, "silence", 1, "1s", 0, "trim", 0, 0.8)
    assert near(level(start, 1), full / 2, 0.02), (level(start, 1), full)
    sox(*raw_input(h.path("half.raw")), end, "reverse", "silence", 1, "1s", 0, "trim", 0, 0.8)
    assert near(level(end, 1), full, 0.02), (level(end, 1), full)
