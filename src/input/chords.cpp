// chords.cpp - the player's chords: their table, their keys and key names.
#include "input/chords.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

// Turns key names in settings text into key bindings and back, and tracks which chords the
// keyboard has set off. Text goes through parse_chord_keys(), parse_binding() and key_by_name()
// into chord_keys, and chord_keys_text() rebuilds it with key_name(). Key events are compared with
// chord_keys: a press sets bits in chords_down and chords_pressed, a release clears only
// chords_down, and chord_taken() clears the pressed bit it reads. The table below expands the same
// list as the Chord enum, so a chord's number indexes every array here.
const ChordInfo chord_info[chord_count] = {
#define RYX_CHORD_INFO(id, name, keys, does) {name, keys, does},
    RYX_CHORDS(RYX_CHORD_INFO)
#undef RYX_CHORD_INFO
};

ChordKeys chord_keys[chord_count];
// Chord c owns bit 1 << c (chord_pause is 10, so 1024), so a 32-bit word has room for 32 chords at
// most.
uint32_t chords_pressed = 0;
uint32_t chords_down = 0;
// Meaningful only while the chord's bit in chords_down is set.
static int down_by[chord_count]; // the key that holds a chord down

namespace {

// Both lookups scan this table. A name must hold no comma, where parse_chord_keys() splits, and
// one of two or three characters starting with F would be read as an F-key first.
struct KeyName {
    const char *name;
    int sym;
};

// Keys other than the letters, digits and F-keys, which are named by their
// own character or number.
const KeyName key_names[] = {
    {"Escape", SDLK_ESCAPE},
    {"Tab", SDLK_TAB},
    {"Backspace", SDLK_BACKSPACE},
    {"Enter", SDLK_RETURN},
    {"Space", SDLK_SPACE},
    {"Minus", SDLK_MINUS},
    {"Plus", SDLK_PLUS},
    {"Equals", SDLK_EQUALS},
    {"Comma", SDLK_COMMA},
    {"Period", SDLK_PERIOD},
    {"Slash", SDLK_SLASH},
    {"Backslash", SDLK_BACKSLASH},
    {"Semicolon", SDLK_SEMICOLON},
    {"Quote", SDLK_QUOTE},
    {"Backquote", SDLK_BACKQUOTE},
    {"Left Bracket", SDLK_LEFTBRACKET},
    {"Right Bracket", SDLK_RIGHTBRACKET},
    {"Up", SDLK_UP},
    {"Down", SDLK_DOWN},
    {"Left", SDLK_LEFT},
    {"Right", SDLK_RIGHT},
    {"Insert", SDLK_INSERT},
    {"Delete", SDLK_DELETE},
    {"Home", SDLK_HOME},
    {"End", SDLK_END},
    {"PageUp", SDLK_PAGEUP},
    {"PageDown", SDLK_PAGEDOWN},
    {"Pause", SDLK_PAUSE},
    {"Print", SDLK_PRINT},
    {"Caps Lock", SDLK_CAPSLOCK},
    {"Num Lock", SDLK_NUMLOCK},
    {"Scroll Lock", SDLK_SCROLLOCK},
    {"Left Shift", SDLK_LSHIFT},
    {"Right Shift", SDLK_RSHIFT},
    {"Left Ctrl", SDLK_LCTRL},
    {"Right Ctrl", SDLK_RCTRL},
    {"Left Alt", SDLK_LALT},
    {"Right Alt", SDLK_RALT},
    {"Keypad 0", SDLK_KP0},
    {"Keypad 1", SDLK_KP1},
    {"Keypad 2", SDLK_KP2},
    {"Keypad 3", SDLK_KP3},
    {"Keypad 4", SDLK_KP4},
    {"Keypad 5", SDLK_KP5},
    {"Keypad 6", SDLK_KP6},
    {"Keypad 7", SDLK_KP7},
    {"Keypad 8", SDLK_KP8},
    {"Keypad 9", SDLK_KP9},
    {"Keypad Period", SDLK_KP_PERIOD},
    {"Keypad Divide", SDLK_KP_DIVIDE},
    {"Keypad Multiply", SDLK_KP_MULTIPLY},
    {"Keypad Minus", SDLK_KP_MINUS},
    {"Keypad Plus", SDLK_KP_PLUS},
    {"Keypad Enter", SDLK_KP_ENTER},
};

// The name of a letter, digit or F-key.
char single_name[8];

// The modifiers a binding asks for beside its key.
bool modifiers_match(uint8_t wanted, unsigned mod) {
    // The KMOD masks cover the left and right key alike.
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
    if (ctrl != bool(wanted & chord_ctrl) || alt != bool(wanted & chord_alt)) return false;
    return !(wanted & chord_shift) || shift;
}

// Cuts the blanks around a piece of text [b, e).
void trim(const char *&b, const char *&e) {
    while (b < e && (*b == ' ' || *b == '\t')) b++;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) e--;
}

// Peels modifiers off the front until the rest is a key name. "Ctrl+Alt++" loses "Ctrl", then
// "Alt", and leaves "+". Only the outer blanks are cut, so "Ctrl + H" fails; *out is written only
// on success.
bool parse_binding(const char *b, const char *e, KeyBinding *out) {
    trim(b, e);
    KeyBinding k;
    for (;;) {
        const char *plus = static_cast<const char *>(memchr(b, '+', size_t(e - b)));
        // A '+' that ends the text is the key itself ("Ctrl+Alt++").
        if (!plus || plus + 1 == e) break;
        const std::string mod(b, plus);
        if (strcasecmp(mod.c_str(), "Ctrl") == 0)
            k.mods |= chord_ctrl;
        else if (strcasecmp(mod.c_str(), "Alt") == 0)
            k.mods |= chord_alt;
        else if (strcasecmp(mod.c_str(), "Shift") == 0)
            k.mods |= chord_shift;
        else
            break; // a key name with a '+' of its own, as "Keypad+" is not
        b = plus + 1;
    }
    const std::string key(b, e);
    // "+" is handled here because key_by_name() knows that key only as "Plus".
    k.sym = key == "+" ? int(SDLK_PLUS) : key_by_name(key.c_str());
    if (k.sym == 0) return false;
    *out = k;
    return true;
}

} // namespace

int key_by_name(const char *name) {
    const size_t n = strlen(name);
    if (n == 1) {
        const char c = name[0];
        // Both cases give the same symbol, as SDL names letter keys by their lower-case character.
        if (c >= 'a' && c <= 'z') return SDLK_a + (c - 'a');
        if (c >= 'A' && c <= 'Z') return SDLK_a + (c - 'A');
        if (c >= '0' && c <= '9') return SDLK_0 + (c - '0');
        if (c == '-') return SDLK_MINUS;
        if (c == '=') return SDLK_EQUALS;
    }
    // A lone "F" has already returned as the letter. "F5" and "F05" both give F5; "F0" and "F16"
    // give 0.
    if ((name[0] == 'F' || name[0] == 'f') && n >= 2 && n <= 3) {
        int f = 0;
        for (size_t i = 1; i < n; i++) {
            if (name[i] < '0' || name[i] > '9') return 0;
            f = f * 10 + (name[i] - '0');
        }
        return f >= 1 && f <= 15 ? SDLK_F1 + (f - 1) : 0;
    }
    for (const KeyName &k : key_names)
        if (strcasecmp(k.name, name) == 0) return k.sym;
    return 0;
}

// Letters, digits and F-keys come back in the shared single_name buffer, which the next such call
// overwrites, so copy the result before calling again.
const char *key_name(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        snprintf(single_name, sizeof single_name, "%c", 'A' + (sym - SDLK_a));
        return single_name;
    }
    if (sym >= SDLK_0 && sym <= SDLK_9) {
        snprintf(single_name, sizeof single_name, "%c", '0' + (sym - SDLK_0));
        return single_name;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F15) {
        snprintf(single_name, sizeof single_name, "F%d", 1 + (sym - SDLK_F1));
        return single_name;
    }
    for (const KeyName &k : key_names)
        if (k.sym == sym) return k.name;
    return "";
}

// Bindings collect in a local copy, so a bad one late in the list leaves *out untouched. Blank
// text is refused, not read as "off", and a comma after the last binding is accepted.
bool parse_chord_keys(const char *text, ChordKeys *out) {
    const char *b = text, *e = text + strlen(text);
    trim(b, e);
    ChordKeys keys;
    if (std::string(b, e) == "off" || std::string(b, e) == "none") {
        *out = keys;
        return true;
    }
    int n = 0;
    while (b < e) {
        const char *comma = static_cast<const char *>(memchr(b, ',', size_t(e - b)));
        const char *end = comma ? comma : e;
        // The count is tested first, so a fourth binding fails before anything is written past the
        // array.
        if (n == bindings_per_chord || !parse_binding(b, end, &keys.keys[n])) return false;
        n++;
        b = comma ? comma + 1 : e;
    }
    if (n == 0) return false;
    *out = keys;
    return true;
}

std::string chord_keys_text(const ChordKeys &keys) {
    std::string s;
    for (const KeyBinding &k : keys.keys) {
        // Empty slots are skipped; with none filled the result is "off", which parses back to no
        // bindings.
        if (k.sym == 0) continue;
        if (!s.empty()) s += ", ";
        if (k.mods & chord_ctrl) s += "Ctrl+";
        if (k.mods & chord_alt) s += "Alt+";
        if (k.mods & chord_shift) s += "Shift+";
        s += key_name(k.sym);
    }
    return s.empty() ? "off" : s;
}

void reset_chords() {
    // The result is ignored: a default text that does not parse would leave that chord's keys as
    // they were.
    for (int c = 0; c < chord_count; c++) parse_chord_keys(chord_info[c].defaults, &chord_keys[c]);
    chords_pressed = chords_down = 0;
}

void chord_key_down(int sym, unsigned sdl_mods) {
    for (int c = 0; c < chord_count; c++) {
        for (const KeyBinding &k : chord_keys[c].keys) {
            // The test for 0 keeps an unknown key, whose symbol is 0, from matching empty slots.
            if (k.sym == 0 || k.sym != sym || !modifiers_match(k.mods, sdl_mods)) continue;
            // A key held down repeats: only its first press counts.
            if (!(chords_down & chord_bit(Chord(c)))) chords_pressed |= chord_bit(Chord(c));
            // Set after the test above, which needs the state from before this press.
            chords_down |= chord_bit(Chord(c));
            down_by[c] = sym;
        }
    }
}

void chord_key_up(int sym) {
    // down_by holds no modifiers, so releasing any Ctrl, Alt or Shift key ends every held chord.
    // chords_pressed stays, so a quick tap is still seen later.
    const bool modifier = sym == SDLK_LCTRL || sym == SDLK_RCTRL || sym == SDLK_LALT ||
                          sym == SDLK_RALT || sym == SDLK_LSHIFT || sym == SDLK_RSHIFT;
    for (int c = 0; c < chord_count; c++)
        if ((chords_down & chord_bit(Chord(c))) && (modifier || down_by[c] == sym))
            chords_down &= ~chord_bit(Chord(c));
}

bool chord_taken(Chord c) {
    const bool pressed = chords_pressed & chord_bit(c);
    // One bit, not a count: two presses between calls give a single true.
    chords_pressed &= ~chord_bit(c);
    return pressed;
}

// Every chord has its default keys from the start.
[[maybe_unused]] static const bool defaults_set = (reset_chords(), true);
