#!/usr/bin/env bash
# Writes the seeds of the songs fuzz target into fuzz/corpus/songs: short
# songs of every format the mixer plays here, made by sox, modgen (our MOD
# writer, from a build folder) and a few lines of Python for MIDI.
# Usage: fuzz/song_seeds.sh [build-dir]
set -euo pipefail
build=${1:-build}
out=$(dirname "$0")/corpus/songs
mkdir -p "$out"
sox -n -r 8000 -c 1 -t ogg "$out/ogg_vorbis" synth 0.2 sine 440
sox -n -r 8000 -c 1 -b 16 -t flac "$out/flac_16bit" synth 0.2 sine 440
sox -n -r 8000 -c 1 -t flac "$out/flac_24bit" synth 0.2 sine 440
"$build/modgen" "$out/mod_tracker" 2
python3 - "$out/midi_one_note" <<'PY'
import struct, sys
track = bytes([0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
data = (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) +
        b"MTrk" + struct.pack(">I", len(track)) + track)
open(sys.argv[1], "wb").write(data)
PY
