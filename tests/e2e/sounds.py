"""Sound files for the audio tests, and the output of SDL's disk audio driver
measured with sox.

A test runs ryx with disk_env(): the mixer's output (16-bit stereo at 44100
Hz, no header) goes to a file of its own, at real speed.  segments() splits
that file with sox at every silence of at least `gap` seconds and measures
each piece: its length in seconds and the RMS level of each channel (0..1).
Levels are RMS, not peaks: SDL 2 under the 1.2 interface resamples with a
band-limited filter whose peaks overshoot where SDL 1.2 repeats samples,
while the energy, and so the level relative to another sound, is the same.
"""
import array
import glob
import os
import re
import struct
import subprocess

RATE = 44100
RAW_RATE = 11025


def square(n, low=64, high=192):
    """n raw samples (unsigned 8-bit) of a square wave: never the silent 128."""
    return bytes(high if (i // 4) % 2 else low for i in range(n))


def wav(data, rate, channels=1, bits=8):
    """A WAV file holding data (already in the sample format named)."""
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16)
            + fmt + b"data" + struct.pack("<I", len(data)) + data)


def stereo16(frames, left, right):
    """frames frames of 16-bit stereo: a square wave of peak `left` on the left
    and of peak `right` on the right."""
    out = bytearray()
    for i in range(frames):
        sign = 1 if (i // 8) % 2 else -1
        out += struct.pack("<hh", sign * left, sign * right)
    return bytes(out)


def disk_env(h, name="audio.raw"):
    """Environment for ryx that writes the mixer's output to h.path(name)."""
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": h.path(name),
            "SDL_DISKAUDIODELAY": "23"}


def sox(*args):
    r = subprocess.run(["sox"] + [str(a) for a in args], capture_output=True, text=True,
                       timeout=120)
    assert r.returncode == 0, f"sox {args}: {r.stderr}"
    return r.stderr


def level(path, channel):
    """The RMS level of one channel of a sound file, 0..1, from sox's statistics."""
    out = sox(path, "-n", "remix", channel, "stat")
    return float(re.search(r"RMS\s+amplitude:\s+(-?[\d.]+)", out).group(1))


def raw_input(raw):
    return ["-t", "raw", "-r", RATE, "-e", "signed-integer", "-b", 16, "-c", 2, raw]


def longest_quiet_run(raw, threshold=0.05):
    """The longest run of frames, between the first and the last sounding
    one of a disk-driver output file, whose left channel stays below
    threshold: a few at a wave's crossings, hundreds at a gap."""
    with open(raw, "rb") as f:
        data = f.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 4 * 4])
    left = samples[0::2]
    limit = threshold * 32768
    loud = [i for i, v in enumerate(left) if abs(v) >= limit]
    assert loud, "nothing sounds"
    run = longest = 0
    for v in left[loud[0]:loud[-1] + 1]:
        run = run + 1 if abs(v) < limit else 0
        longest = max(longest, run)
    return longest


def segments(h, raw, gap=0.15):
    """[(seconds, left level, right level)] of the sounding parts of a disk-driver
    output file, in order."""
    folder = h.path("segments-" + os.path.basename(raw))
    os.makedirs(folder, exist_ok=True)
    sox(*raw_input(raw), os.path.join(folder, "part.wav"), "silence", 1, "1s", 0, 1, gap, 0, ":", "newfile",
        ":", "restart")
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "part*.wav"))):
        # Each part keeps a little of the silence after it: trimmed here.
        out = sox(path, "-n", "reverse", "silence", 1, "1s", 0, "reverse", "stat")
        seconds = float(re.search(r"Length \(seconds\):\s+([\d.]+)", out).group(1))
        if seconds > 0:
            found.append((seconds, level(path, 1), level(path, 2)))
    return found
