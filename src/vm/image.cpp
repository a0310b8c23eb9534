// image.cpp - program image loading and the command-line argument copies.
#include "vm/image.h"
#include "vm/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/ceiling.h"
#include "vm/memory.h"

uint64_t image_hash = 0;
// Turns a stored program into a filled mem. load_image() finds the header through the code byte,
// checks its sizes, gets the memory size from image_memory_words(), and only then allocates and
// inflates. A refusal before mem_allocate() leaves mem and the layout globals as they were; a
// later one does not. copy_arguments() writes into mem, so it must follow a successful load.
bool ignore_errors = false;

Trailer read_trailer(FILE *f) {
    Trailer t;
    uint8_t buf[trailer_size];
    // The seek fails on a file shorter than ten bytes; the zeroed Trailer then stands for "none".
    if (fseek(f, -trailer_size, SEEK_END) != 0) return t;
    if (fread(buf, 1, trailer_size, f) != trailer_size) return t;
    if (buf[8] != 'D' || buf[9] != 'X') return t;
    t.image_len = le32(buf);
    t.data_len = le32(buf + 4);
    return t;
}

void write_trailer(FILE *f, const Trailer &t) {
    uint8_t buf[trailer_size];
    // Shifting writes the low byte first on any host: 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; i++) {
        buf[i] = uint8_t(t.image_len >> (8 * i));
        buf[4 + i] = uint8_t(t.data_len >> (8 * i));
    }
    buf[8] = 'D';
    buf[9] = 'X';
    fwrite(buf, 1, trailer_size, f);
}

int64_t image_memory_words(const int32_t h[hdr::count]) {
    int64_t len = int64_t(h[hdr::public_len]) + h[hdr::private_len];
    // An even length keeps every block address odd, since the first one is made odd too.
    // end_turn() relies on this: an odd caller link is a block, an even one is not.
    if (len & 1) len++;
    int64_t v;
    if (h[hdr::max_procs] > 0) {
        // With imem 2000, len 50 and max_procs 5 this gives 2000 + 50 * 6 + 2 = 2302 words.
        v = int64_t(h[hdr::imem]) + len * (int64_t(h[hdr::max_procs]) + 1) + 2;
    } else {
        // Without a process limit there is room for 129 blocks, then the clamp applies: 2000 + 129
        // * 50 + 2 = 8452 is raised to 0x80000.
        v = int64_t(h[hdr::imem]) + 129 * len + 2;
        if (v < 0x80000) v = 0x80000;
        if (v > 0x200000) v = 0x200000;
    }
    return v;
}

// Largest image memory we agree to allocate (words); anything above is
// treated as an allocation failure.
static constexpr int64_t max_image_words = int64_t(1) << 28;

const char *image_damage = "";
static char image_need[160]; // the line of an image asking for too much memory

// Inflates the zlib stream at f's position, of at most `available` bytes,
// into out (room for `room` bytes), reading it a piece at a time and nothing
// after its end: a file with bytes after the stream costs no more than its
// stream.  Z_OK when the whole stream fitted (a shorter output is kept, as
// uncompress keeps it); Z_ERRNO when the file cannot be read; another zlib
// code when the stream is damaged, cut short or larger than the room.
static int inflate_stream(FILE *f, long available, uint8_t *out, uint32_t room) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    uint8_t piece[64 * 1024];
    z.next_out = out;
    z.avail_out = room;
    int r = Z_OK;
    while (r == Z_OK) {
        if (z.avail_in == 0) {
            const size_t want = size_t(std::min<long>(available, long(sizeof piece)));
            if (want == 0) {
                r = Z_BUF_ERROR; // the stream is cut short
                break;
            }
            const size_t got = fread(piece, 1, want, f);
            if (got != want) {
                r = Z_ERRNO;
                break;
            }
            available -= long(got);
            z.next_in = piece;
            z.avail_in = uInt(got);
        }
        r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_BUF_ERROR && z.avail_out == 0) break; // larger than its room
        if (r == Z_BUF_ERROR) r = Z_OK;                  // more input wanted
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? Z_OK : r == Z_OK ? Z_BUF_ERROR : r;
}

ImageStatus load_image(FILE *f, long base, std::string *message, long length) {
    image_damage = "";
    auto fail = [&](ImageStatus s, const char *text) {
        if (message) *message = text;
        return s;
    };
    uint8_t code = 0;
    if (fseek(f, base + 2, SEEK_SET) != 0 || fread(&code, 1, 1, f) != 1) {
        // The fixed line stays; the one that names the file says which.
        image_damage = fseek(f, 0, SEEK_END) == 0 && ftell(f) == 0 ? "empty" : "not a RYX image";
        return fail(image_unknown_code, "Unknown ryx code, aborting");
    }
    long header_at;
    if (code == 'j') {
        header_at = header_offset_j;
    } else if (code == 0x90) {
        header_at = header_offset_90;
    } else if (code == 's') {
        return fail(image_silent_end, "");
    } else {
        image_damage = "not a RYX image";
        return fail(image_unknown_code, "Unknown ryx code, aborting");
    }

    uint8_t raw[hdr::count * 4];
    if (fseek(f, base + header_at, SEEK_SET) != 0 || fread(raw, 1, sizeof raw, f) != sizeof raw)
        return fail(image_bad_header, "Error: The program image is truncated.");
    int32_t h[hdr::count];
    for (int i = 0; i < hdr::count; i++) h[i] = int32_t(le32(raw + 4 * i));

    // Sizes no compiler writes would make the layout arithmetic meaningless.
    if (h[hdr::public_len] < 39 || h[hdr::private_len] < 0 || h[hdr::public_len] > (1 << 20) ||
        h[hdr::private_len] > (1 << 20) || h[hdr::imem] < 1597)
        return fail(image_bad_header, "Error: The program image has a damaged header.");
    int64_t words = image_memory_words(h);
    // The image's memory counts against the same ceiling as its resources.
    if (words > max_image_words || !can_hold(uint64_t(words) * 4)) {
        snprintf(
            image_need, sizeof image_need,
            "the program asks for %lld bytes of memory, more than the %llu it may have",
            (long long)(words * 4),
            (unsigned long long)std::min<uint64_t>(memory_ceiling, uint64_t(max_image_words) * 4));
        image_damage = image_need;
        return fail(image_no_memory, "Error: Out of memory!");
    }
    int32_t len = h[hdr::public_len] + h[hdr::private_len];
    if (len & 1) len++;
    int32_t first = h[hdr::imem] | 1;
    if (h[hdr::iloc] < 1597 || int64_t(h[hdr::iloc]) + h[hdr::public_len] > words ||
        h[hdr::entry] < 0 || h[hdr::entry] >= words)
        return fail(image_bad_header, "Error: The program image has a damaged header.");
    if (int64_t(first) + 2 * int64_t(len) > words)
        return fail(image_too_many_process, "Error: Too many process!");

    // The zlib stream: the bytes after the header, up to the image's end.
    if (fseek(f, 0, SEEK_END) != 0) return fail(image_no_memory, "Error: Out of memory!");
    long file_end = ftell(f);
    if (length >= 0 && base + length < file_end) file_end = base + length;
    long stream_at = base + header_at + hdr::count * 4;
    long stream_len = file_end - stream_at;
    if (stream_len < 0) stream_len = 0;

    uint32_t unpacked = uint32_t(h[hdr::unpacked_len]);
    if (uint64_t(unpacked) > uint64_t(words - 9) * 4)
        return fail(image_too_large, "Error: The program image does not fit in its memory.");

    if (!mem_allocate(int32_t(words))) return fail(image_no_memory, "Error: Out of memory!");
    mem_init_scratch();
    for (int i = 0; i < hdr::count; i++) mem[i] = h[i];
    if (fseek(f, stream_at, SEEK_SET) != 0) {
        image_damage = "the program stream could not be read";
        return fail(image_no_memory, "Error: Out of memory!");
    }
    switch (inflate_stream(f, stream_len, memb + 9 * 4, unpacked)) {
    case Z_OK:
        break;
    case Z_ERRNO:
        image_damage = "the program stream could not be read";
        return fail(image_no_memory, "Error: Out of memory!");
    case Z_MEM_ERROR:
        return fail(image_no_memory, "Error: Out of memory!");
    default:
        image_damage = "the program stream is damaged";
        return fail(image_no_memory, "Error: Out of memory!");
    }

    iloc = h[hdr::iloc];
    iloc_pub_len = h[hdr::public_len];
    iloc_len = len;
    imem = first;

    uint32_t flags = uint32_t(mem[hdr::flags]);
    flags &= ~flag_trace;
    ignore_errors = (flags & flag_ignore_errors) != 0;
    flags &= ~flag_ignore_errors;
    mem[hdr::flags] = int32_t(flags);
    if (flags > 1) return fail(image_not_ryx, "Error: Needs a RYX executable to load.");
    // The image as loaded names it: 64-bit FNV-1a over its words.
    image_hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size_t(imem_max) * 4; i++)
        image_hash = (image_hash ^ memb[i]) * 0x100000001b3ull;
    return image_ok;
}

void copy_arguments(int argc, char **argv) {
    int count = argc - 1;
    if (count < 0) count = 0;
    if (count > 10) count = 10;
    mem[glob::arg_count] = count;
    int32_t at = imem_max + extra_args;
    int32_t end = at + extra_args_words;
    for (int k = 0; k < 10; k++) {
        if (k >= count) {
            mem[glob::arg_values + k] = 0;
            continue;
        }
        // Leave at least one word for each argument still to come.
        int32_t room = end - at - (count - 1 - k);
        size_t len = strlen(argv[k + 1]);
        // One byte is kept for the terminator: room for 3 words takes 11 characters.
        if (len > size_t(room) * 4 - 1) len = size_t(room) * 4 - 1;
        memcpy(memb + size_t(at) * 4, argv[k + 1], len);
        memb[size_t(at) * 4 + len] = 0;
        mem[glob::arg_values + k] = at;
        // Rounds up with the terminator counted: 3 characters take one word, 4 take two.
        at += int32_t((len + 4) / 4);
    }
}
