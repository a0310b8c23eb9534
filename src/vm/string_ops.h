// string_ops.h - the string instructions' work on mem: operands that are a
// character or a string, bounded lengths, destinations with or without a
// string header, and the four rotating scratch slots.
//
// A value 0..255 is a one-character string; a larger value is the word index
// of zero-terminated bytes in mem.  No function here reads or writes outside
// mem: a string that runs to the end of mem ends there, and a destination
// holds at most its room (capacity + 1 characters when it has a header, else
// up to the end of mem but never more than the largest header states, 2^20).
// Functions taking a value return false (writing nothing) when it is neither
// a character nor a word index inside mem, or when a destination without a
// header would grow past 2^20 characters (then str_too_long is set).
//
//     size_t n;
//     uint8_t buf[2];
//     const uint8_t *s = str_bytes(v, buf, &n);  // nullptr: not a string
#pragma once

#include <cstddef>
#include <cstdint>

// Set when a string function failed because a destination without a header
// would have grown past the largest string; the caller ends the run.
extern bool str_too_long;

// Bytes and length of a character or string operand; nullptr when v is
// neither.  buf holds the character's one-character string.
const uint8_t *str_bytes(int32_t v, uint8_t buf[2], size_t *len);
// Characters the destination at word d can hold; -1 when d is not a word index
// inside mem.
int64_t str_room(int32_t d);
// Length as SLEN gives it (a character, 0 included, has length 1); -1 when v is
// not a string.
int64_t str_length(int32_t v);

// d = s, truncated to d's room.
bool str_store(int32_t d, int32_t s);
// d = d followed by s, truncated to d's room.
bool str_append(int32_t d, int32_t s);
// The next scratch slot holding a followed by b (nstring advances); 0 when an
// operand is not a string.
int32_t str_concat(int32_t a, int32_t b);
// The next scratch slot holding s shortened by n characters (n > 0) or padded
// with spaces (n < 0); 0 when s is not a string.
int32_t str_sub(int32_t s, int32_t n);
// d shortened by n characters (n > 0) or padded with -n spaces (n < 0).
bool str_sub_set(int32_t d, int32_t n);
// Prepares a store into character i of string s (spaces up to i, terminator
// after it), never beyond s's room.
bool str_prepare(int32_t s, int32_t i);
// Compares two operands: <0, 0, >0.  Two characters compare as integers,
// anything else byte-wise unsigned as zero-terminated strings.  *ok is false
// when an operand is not a string.
int str_compare(int32_t a, int32_t b, bool *ok);
// The next scratch slot (nstring advances).
int32_t str_scratch();
