// mapping.cpp - the player's key and pad mapping.
#include "input/mapping.h"

#include <cstdlib>
#include <cstring>

#include "input/chords.h"

int16_t key_remap[key_symbols];
int16_t pad_button_key[pad_buttons];
int16_t pad_axis_key[pad_axes][2];
int8_t joy_button_from[pad_buttons];
int8_t joy_axis_from[joy_axes];
bool pad_mapped = false;

void clear_mappings() {
    memset(key_remap, 0, sizeof key_remap);
    memset(pad_button_key, 0, sizeof pad_button_key);
    memset(pad_axis_key, 0, sizeof pad_axis_key);
    // Filling every byte with 0xFF makes each int8_t entry -1, "its own number"; 0 would not do,
    // since it names a real button or axis.
    memset(joy_button_from, -1, sizeof joy_button_from);
    memset(joy_axis_from, -1, sizeof joy_axis_from);
    pad_mapped = false;
}

// Runs during static initialisation, because zero-filled joy tables would send every game button
// to pad button 0.
[[maybe_unused]] static const bool cleared = (clear_mappings(), true);

// "prefix-N" with 0 <= N < limit: N; -1 otherwise.  *rest gets what follows N.
static int numbered(const char *text, const char *prefix, int limit, const char **rest) {
    const size_t n = strlen(prefix);
    // The digit test comes first because strtol would also accept blanks or a sign, as in
    // "pad-button- 3".
    if (strncmp(text, prefix, n) != 0 || text[n] < '0' || text[n] > '9') return -1;
    char *end = nullptr;
    const long v = strtol(text + n, &end, 10);
    *rest = end;
    // A number too large for long comes back as LONG_MAX and fails the limit like any other.
    return v >= 0 && v < limit ? int(v) : -1;
}

// Builds the result in r, so *m changes only on success and *why only on failure.
bool parse_mapping(const char *source, const char *target, Mapping *m, std::string *why) {
    const char *rest = "";
    Mapping r;
    // Looked up before the kind is known; a 0 matters only to the kinds that hold a key, checked
    // at the end.
    const int sym = key_by_name(target);
    if (int b = numbered(source, "pad-button-", pad_buttons, &rest); b >= 0 && !*rest) {
        r.source = b;
        if (int j = numbered(target, "joy-button-", pad_buttons, &rest); j >= 0 && !*rest) {
            r.kind = map_button_joy;
            r.target = j;
        } else {
            r.kind = map_button_key;
            r.target = sym;
        }
    } else if (int a = numbered(source, "pad-axis-", pad_axes, &rest); a >= 0) {
        r.source = a;
        if (!*rest) {
            const int j = numbered(target, "joy-axis-", joy_axes, &rest);
            if (j < 0 || *rest) {
                *why = "a whole pad axis maps to joy-axis-0 .. joy-axis-3, not '" +
                       std::string(target) + "'";
                return false;
            }
            r.kind = map_axis_joy;
            r.target = j;
        } else if ((*rest == '-' || *rest == '+') && !rest[1]) {
            r.kind = map_axis_key;
            // "pad-axis-1-" leaves "-" in rest, giving source 1, side 0.
            r.side = *rest == '+';
            r.target = sym;
        } else {
            *why = "not a source of a mapping: '" + std::string(source) + "'";
            return false;
        }
    } else if (int k = key_by_name(source); k != 0) {
        r.kind = map_key;
        r.source = k;
        r.target = sym;
    } else {
        *why = "not a key or pad part to map: '" + std::string(source) +
               "' (a key name, pad-button-N or pad-axis-N, pad-axis-N+, pad-axis-N-)";
        return false;
    }
    if ((r.kind == map_key || r.kind == map_button_key || r.kind == map_axis_key) &&
        r.target == 0) {
        *why = "not a key to map to: '" + std::string(target) + "'";
        return false;
    }
    *m = r;
    return true;
}

// Indexes the tables unchecked, relying on the ranges parse_mapping enforces.
void apply_mapping(const Mapping &m) {
    switch (m.kind) {
    case map_key:
        // Returns early so that a key mapping alone leaves pad_mapped false.
        key_remap[m.source] = int16_t(m.target);
        return;
    case map_button_key:
        pad_button_key[m.source] = int16_t(m.target);
        break;
    case map_axis_key:
        pad_axis_key[m.source][m.side] = int16_t(m.target);
        break;
    case map_button_joy:
        // Indexed by the game's button: "pad-button-3 = joy-button-0" stores 3 at [0], and a later
        // line for the same game button replaces it.
        joy_button_from[m.target] = int8_t(m.source);
        break;
    case map_axis_joy:
        joy_axis_from[m.target] = int8_t(m.source);
        break;
    }
    // init_joystick reads this flag to decide whether to keep the pad, so mappings must be applied
    // before it runs.
    pad_mapped = true;
}
