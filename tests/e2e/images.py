"""Image files read back with ImageMagick: sizes, colours and pixels."""
import re
import subprocess


def magick(*args):
    """Runs an ImageMagick command; its standard output."""
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, f"{args}: {r.stderr}"
    return r.stdout


def size(path):
    """The width and height of an image file, as "W H"."""
    return magick("identify", "-format", "%w %h", path)


def colours(path, crop=None):
    """The distinct (r, g, b) colours of an image file, or of the part of it
    that an ImageMagick geometry such as "320x10+0+0" names."""
    part = ["-crop", crop, "+repage"] if crop else []
    out = magick("convert", path, *part, "-depth", "8", "-unique-colors", "txt:-")
    return {tuple(int(v) for v in m) for m in re.findall(r"\((\d+),(\d+),(\d+)", out)}


def pixels(path):
    """{(x, y): (r, g, b)} of an image file."""
    out = magick("convert", path, "-depth", "8", "txt:-")
    found = {}
    for m in re.finditer(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", out, re.M):
        x, y, r, g, b = (int(v) for v in m.groups())
        found[(x, y)] = (r, g, b)
    return found
