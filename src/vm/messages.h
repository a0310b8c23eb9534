// messages.h - the error message texts appended to the executable, and the
// byte-stream generator that unscrambles them (also the cipher of `encode`).
//
// The last 4 bytes of the executable are a little-endian length L; the L bytes
// before them are the block: plain text, or "Zk!\0" followed by L-4 bytes
// XORed with the stream of init_rnd_coder(L-4, message_key).  The text lists
// numbered, quoted messages:   100 "Not enough memory."  "next is 101"
#pragma once

#include <cstddef>
#include <cstdint>

extern char *text[256];              // message text by number, or nullptr
extern char *textos;                 // buffer holding the parsed texts
extern char *fin_textos;             // end of the block inside textos
extern const char message_key[5];    // 4-character key of the scrambled block
extern const char message_marker[4]; // "Zk!" and a zero byte

// Loads and parses the text block at the end of the file at path.
void inicializa_textos(const char *path);
// Parses textos .. fin_textos (after the marker, if any) into text[].
void analiza_textos();
// Loads a block from memory (what inicializa_textos does after reading it).
void load_text_block(const uint8_t *block, size_t len);

// Generator state: S[0..126] mixing bytes, S[127] the current index.
extern uint8_t seed_coder[128];
void init_rnd_coder(int32_t n, const char *key);
uint8_t rndb();
