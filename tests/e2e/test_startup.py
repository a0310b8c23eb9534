"""Start-up of ryx: finding the image, refusing what is not one."""


def test_no_arguments(h):
    h.check([], out="RYXCORE Run time library - version 2.02a - https://ryx.example.org\n"
                     "Error: Needs a RYX executable to load.\n")


def test_missing_file(h):
    h.check([h.path("absent.img")], out="Error: Needs a RYX executable to load!\n")
