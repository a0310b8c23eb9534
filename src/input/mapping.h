// mapping.h - the player's remapping of keys and of a pad, from the settings
// file's mapping lines:
//
//     map z = Space               the Z key reaches the game as Space
//     map pad-button-0 = Enter    pad button 0 holds the game's Enter
//     map pad-axis-1- = Up        pad axis 1 pushed a third of its way towards - holds Up
//     map pad-button-3 = joy-button-0   the game's joystick button 0 is pad button 3
//     map pad-axis-2 = joy-axis-0       the game's axis 0 is pad axis 2
//
// Keys are named as in the chords (input/chords.h).  The run-time's own
// chords always see the keys the player pressed.
//
//     Mapping m;
//     if (parse_mapping("z", "Space", &m, &why)) apply_mapping(m);
#pragma once

#include <cstdint>
#include <string>

constexpr int key_symbols = 2048;
constexpr int pad_buttons = 32, pad_axes = 8, joy_axes = 4;

// The key with SDL symbol s reaches the game as key_remap[s] (0: as itself).
extern int16_t key_remap[key_symbols];
// Pad button b holds the game key pad_button_key[b] (an SDL symbol; 0: none).
extern int16_t pad_button_key[pad_buttons];
// Pad axis a pushed past axis_pushed towards - ([a][0]) or + ([a][1]) holds
// that key.
extern int16_t pad_axis_key[pad_axes][2];
constexpr int axis_pushed = 32767 / 3;
// The game's joystick button n reads pad button joy_button_from[n], its axis
// n pad axis joy_axis_from[n] (-1: its own number).
extern int8_t joy_button_from[pad_buttons];
extern int8_t joy_axis_from[joy_axes];
// True when a mapping line names the pad.
extern bool pad_mapped;

enum MappingKind : uint8_t { map_key, map_button_key, map_axis_key, map_button_joy, map_axis_joy };
struct Mapping {
    MappingKind kind = map_key;
    int source = 0; // SDL symbol, pad button or pad axis
    int side = 0;   // an axis: 0 towards -, 1 towards +
    int target = 0; // SDL symbol, or the game's joystick button or axis
};

// Reads a mapping line's two sides; false with *why when one is wrong.
bool parse_mapping(const char *source, const char *target, Mapping *m, std::string *why);
void apply_mapping(const Mapping &m);
// Undoes every mapping.
void clear_mappings();
