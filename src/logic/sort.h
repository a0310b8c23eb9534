// sort.h - the `sort` built-in: sorting and shuffling tables of records in mem
// or in a memory block.
//
// sort(t, size, count, key, type, order) sorts `count` records of `size` words
// from word t by the key at word `key` of each record: type 0 an integer
// (compared by wrap-around difference), 1 a string stored inline from that
// word on, 2 the word index of a string; order 0 ascending, 1 descending, any
// other order shuffles them by a hash of the key word through 256 bytes of
// the random generator.  The keys are gathered outside mem and sorted with a
// merge sort, which stays inside its arrays whatever the comparison answers
// (the integer difference is not a consistent order), then the records are
// moved once.  A table that does not lie inside the program's memory or one
// block, or a key outside the record, is error 122.
#pragma once

#include <cstdint>

extern int32_t offset_clave;  // key offset of the sort under way
extern uint8_t xlat_rnd[256]; // the random bytes of the last shuffle
