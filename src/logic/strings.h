// strings.h - the string built-ins (char, strcpy .. strdel, itoa) and the case
// tables of strupr and strlwr.
//
// Operands follow mem's string convention: a value 0..255 is a one-character
// string, a larger value the word index of zero-terminated bytes.  A
// destination must be a string variable, whose header word (0xDAD and the
// capacity cap) sits just before it; it holds at most cap + 1 characters.
// Nothing here reads or writes outside mem: a source string ends at the end of
// mem at the latest, and a destination never grows past cap + 1 characters
// nor past the end of mem.  Errors: 164 the destination has no header, 140 the
// result would not fit, 122 an operand is neither a character nor an address
// inside mem.
#pragma once

#include <array>
#include <cstdint>

// Case tables by character code: the converted character, or 32 (space) when
// the character stays as it is.  strupper also maps the accented letters of
// code page 437 to their plain capitals.
extern const std::array<uint8_t, 256> strupper;
extern const std::array<uint8_t, 256> strlower;
