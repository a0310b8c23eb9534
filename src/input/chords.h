// chords.h - the player's own keys (save states, pause, volume, shots, speed,
// the frame counter): written once, each with its name in the settings file
// and its default keys.
//
// A chord is up to three key bindings, each a key with the modifiers that
// must be held with it ("Ctrl+Alt+H, Pause"; "off" for none).  Ctrl and Alt
// must be held exactly as named; Shift only when named (so Ctrl+Alt+Plus is
// the same chord whichever key gives the plus).  The keys still reach the
// game as always: a chord is seen beside the game's key flags, not instead.
//
//     chord_key_down(sym, mod);        // the keyboard, for every key press
//     chord_key_up(sym);               //   ... and release
//     if (chord_taken(chord_pause))    // pressed since the last look (repeats not)
//     if (chords_down & chord_bit(chord_fast))   // held now
//
// The settings rebind one: parse_chord_keys("Ctrl+Shift+F5", &chord_keys[c]).
#pragma once

#include <cstdint>
#include <string>

// clang-format off
// X(enum name, name in the settings file, default keys, what it does)
#define RYX_CHORDS(X)                                                                      \
    X(slot_1, "key-slot-1", "Ctrl+Alt+1", "choose save-state slot 1")                      \
    X(slot_2, "key-slot-2", "Ctrl+Alt+2", "choose save-state slot 2")                      \
    X(slot_3, "key-slot-3", "Ctrl+Alt+3", "choose save-state slot 3")                      \
    X(slot_4, "key-slot-4", "Ctrl+Alt+4", "choose save-state slot 4")                      \
    X(slot_5, "key-slot-5", "Ctrl+Alt+5", "choose save-state slot 5")                      \
    X(slot_6, "key-slot-6", "Ctrl+Alt+6", "choose save-state slot 6")                      \
    X(slot_7, "key-slot-7", "Ctrl+Alt+7", "choose save-state slot 7")                      \
    X(slot_8, "key-slot-8", "Ctrl+Alt+8", "choose save-state slot 8")                      \
    X(save_state, "key-save-state", "Ctrl+Alt+S", "save the state into the chosen slot")   \
    X(restore_state, "key-restore-state", "Ctrl+Alt+R", "restore the chosen slot")         \
    X(pause, "key-pause", "Ctrl+Alt+H, Pause", "pause / resume")                           \
    X(mute, "key-mute", "Ctrl+Alt+M", "mute / unmute")                                     \
    X(volume_up, "key-volume-up", "Ctrl+Alt+Plus, Ctrl+Alt+Equals, Ctrl+Alt+Keypad Plus",  \
      "master volume up")                                                                  \
    X(volume_down, "key-volume-down", "Ctrl+Alt+Minus, Ctrl+Alt+Keypad Minus",             \
      "master volume down")                                                                \
    X(png_shot, "key-png-shot", "Ctrl+Alt+I", "PNG shot into the game's shots folder")     \
    X(fast, "key-fast", "Ctrl+Alt+F", "fast while held")                                   \
    X(half_speed, "key-half-speed", "Ctrl+Alt+V", "half speed on / off")                   \
    X(frame_counter, "key-frame-counter", "Ctrl+Alt+C", "frame counter on / off")
// clang-format on

enum Chord : int {
#define RYX_CHORD_ENUM(id, name, keys, does) chord_##id,
    RYX_CHORDS(RYX_CHORD_ENUM)
#undef RYX_CHORD_ENUM
        chord_count
};

struct ChordInfo {
    const char *name;     // its name in the settings file
    const char *defaults; // its keys unless the settings rebind it
    const char *does;     // for --help
};
extern const ChordInfo chord_info[chord_count];

// Modifier bits of a binding.
enum : uint8_t { chord_ctrl = 1, chord_alt = 2, chord_shift = 4 };
struct KeyBinding {
    int sym = 0; // SDL key symbol; 0: none
    uint8_t mods = 0;
};
constexpr int bindings_per_chord = 3;
struct ChordKeys {
    KeyBinding keys[bindings_per_chord];
};
extern ChordKeys chord_keys[chord_count]; // the defaults until the settings change them

constexpr uint32_t chord_bit(Chord c) { return uint32_t(1) << c; }
extern uint32_t chords_pressed; // went down since the run-time last took them
extern uint32_t chords_down;    // held now

// Sets every chord to its default keys, forgets presses.
void reset_chords();
// Reads "off" or up to three bindings separated by commas, each
// "[Ctrl+][Alt+][Shift+]KEY" (any case); false, *out unchanged, when one is wrong.
bool parse_chord_keys(const char *text, ChordKeys *out);
// The text parse_chord_keys reads back.
std::string chord_keys_text(const ChordKeys &keys);

// Key press and release from the keyboard (SDL key symbol, SDL modifiers).
void chord_key_down(int sym, unsigned sdl_mods);
void chord_key_up(int sym);
// True once for each press of the chord since the last call.
bool chord_taken(Chord c);

// The SDL key symbol of a key name ("h", "F5", "Keypad Plus", "Pause"; any
// case), 0 for none; the name of a symbol ("" for none).
int key_by_name(const char *name);
const char *key_name(int sym);
