// messages.cpp - message texts and the text scrambler.
#include "vm/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/bytes.h"

char *text[256];
char *textos = nullptr;
char *fin_textos = nullptr;
const char message_key[5] = "RyX5";
const char message_marker[4] = {'Z', 'k', '!', 0};
uint8_t seed_coder[128];

void init_rnd_coder(int32_t n, const char *key) {
    for (int i = 0; i < 128; i += 4) {
        seed_coder[i] = uint8_t(n);
        seed_coder[i + 1] = uint8_t(n >> 8);
        seed_coder[i + 2] = uint8_t(n >> 16);
        seed_coder[i + 3] = uint8_t(n >> 24);
    }
    if (key)
        for (int i = 0; key[i] != 0 && i <= 126; i++) seed_coder[i] ^= uint8_t(key[i]);
    seed_coder[127] &= 127;
    for (int k = 0; k < 2048; k++) rndb();
}

uint8_t rndb() {
    uint8_t *s = seed_coder;
    int a = s[127];
    int j = ((a + s[a]) & 255) & 127;
    if (j == 127) j = 0;
    s[127] = uint8_t(j);
    uint8_t b = uint8_t(a + s[j] + 1);
    s[j] = b;
    return b;
}

void analiza_textos() {
    char *in = textos;
    if (fin_textos - textos >= 4 && memcmp(textos, message_marker, 4) == 0) in += 4;
    char *out = in; // texts are compacted in place; out never passes in
    int number = 0;
    while (in < fin_textos) {
        char c = *in;
        if (c >= '0' && c <= '9') {
            long v = 0;
            while (in < fin_textos && *in >= '0' && *in <= '9') {
                if (v < 100000) v = v * 10 + (*in - '0');
                in++;
            }
            number = v >= 256 ? 0 : int(v);
        } else if (c == '"') {
            in++;
            char *start = out;
            while (in < fin_textos && *in != '"' && *in != '\r') {
                if (*in == '\\' && in + 1 < fin_textos) {
                    in++;
                    if (*in == 'n') {
                        // Two characters in place of two: out stays behind in.
                        *out++ = '\r';
                        *out++ = '\n';
                    } else if (*in == '#') {
                        *out++ = '\r';
                    } else {
                        *out++ = *in;
                    }
                    in++;
                } else {
                    *out++ = *in++;
                }
            }
            if (in < fin_textos && *in == '"') in++;
            *out++ = 0; // the closing quote's place (or the CR's) takes the zero
            // Texts past number 255 have no entry and are dropped.
            if (number < 256) text[number++] = start;
        } else if (c == '#') {
            while (in < fin_textos && *in != '\r') in++;
        } else {
            in++;
        }
    }
}

// Unscrambles (when the block starts with the marker) and parses the block
// held in textos; n is the block length L the file announced.
static void decode_block(uint32_t n) {
    size_t len = size_t(fin_textos - textos);
    if (len >= 4 && memcmp(textos, message_marker, 4) == 0) {
        init_rnd_coder(int32_t(n - 4), message_key);
        for (size_t i = 4; i < len; i++) textos[i] = char(textos[i] ^ rndb());
    }
    analiza_textos();
}

// Copies len bytes into a fresh textos and parses them; `announced` is the
// block length the file gave (the unscrambling starts from it).
static void install_block(const uint8_t *block, size_t len, uint32_t announced) {
    free(textos);
    textos = static_cast<char *>(malloc(len + 1));
    fin_textos = textos;
    if (!textos) return;
    memcpy(textos, block, len);
    textos[len] = 0;
    fin_textos = textos + len;
    decode_block(announced);
}

void load_text_block(const uint8_t *block, size_t len) {
    memset(text, 0, sizeof text);
    install_block(block, len, uint32_t(len));
}

void inicializa_textos(const char *path) {
    memset(text, 0, sizeof text);
    FILE *f = fopen(path, "rb");
    if (!f) return;
    uint8_t tail[4];
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size >= 4 && fseek(f, -4, SEEK_END) == 0 && fread(tail, 1, 4, f) == 4) {
        uint32_t l = le32(tail);
        // An executable ending with an image trailer, or a length beyond the
        // file, carries no block.
        bool trailer = tail[2] == 'D' && tail[3] == 'X';
        if (!trailer && l > 0 && uint64_t(l) + 4 <= uint64_t(size) &&
            fseek(f, -long(l) - 4, SEEK_END) == 0) {
            uint8_t *block = static_cast<uint8_t *>(malloc(size_t(l)));
            if (block) {
                install_block(block, fread(block, 1, l, f), l);
                free(block);
            } else {
                free(textos); // as with a block that cannot be held: no texts
                textos = fin_textos = nullptr;
            }
        }
    }
    fclose(f);
}
