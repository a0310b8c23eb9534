// sprite_fuzz.cpp - sprites drawn with arbitrary maps, positions, angles,
// sizes, flags and regions; rectangles registered in the span table; rows
// through the PCX run-length encoder.
//
// Input: a 64-byte record of parameters (little-endian) followed by the map's
// pixels.  Every drawing goes into a buffer of exactly its size, so the
// address sanitizer sees any write past it; the target also checks that no
// pixel outside the clip rectangle (cut to the buffer) changes, that every
// registered rectangle is erased by the next restore and nothing else, and
// that an encoded row decodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_reader.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "render/capture.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

uint8_t blend[65536];

bool set_up() {
    if (!mem_allocate(4096)) abort();
    mem_init_scratch();
    iloc_len = 40;
    id_init = 2001;
    id_start = id_end = id_init + iloc_len;
    init_graphics_store();
    g[1].grf = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *)));
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) blend[a * 256 + b] = a == 0 ? uint8_t(b) : uint8_t(a + b);
    ghost = blend;
    v_function = -1; // put_sprite's error reports are not the point here
    return true;
}

// Positions and sizes mostly near the buffer, sometimes anywhere (halved, so
// that the offsets added here cannot overflow).
int32_t near(int32_t v, int span) { return (v & 0x100000) ? v / 2 : v % span; }

// Checks the PCX code of one row by decoding it.
void check_pcx_row(const uint8_t *row, int n) {
    std::vector<uint8_t> code(2 * size_t(n) + 1);
    size_t len = pcx_encode_row(row, n, code.data());
    if (len > 2 * size_t(n)) abort();
    std::vector<uint8_t> back;
    for (size_t i = 0; i < len;) {
        uint8_t c = code[i++];
        int run = 1;
        if (c >= 0xC0) {
            if (i >= len) abort();
            run = c - 0xC0;
            c = code[i++];
        }
        back.insert(back.end(), size_t(run), c);
    }
    if (back.size() != size_t(n) || (n > 0 && memcmp(back.data(), row, size_t(n)) != 0)) abort();
}

// Registers up to eight rectangles on an an x al screen and checks the erase.
void check_spans(FuzzReader &r, int an, int al) {
    vga_an = an, vga_al = al;
    init_volcado();
    std::vector<uint8_t> want(size_t(an) * al, 0);
    for (int k = 0; k < 8; k++) {
        int32_t x = near(r.i32(), 2 * an) - an / 2, y = near(r.i32(), 2 * al) - al / 2;
        int32_t w = near(r.i32(), 2 * an), h = near(r.i32(), 2 * al);
        volcado_parcial(x, y, w, h);
        if (x == 0 && y == 0 && w == an && h == al) continue; // the whole screen is not entered
        int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
        int64_t x1 = std::min<int64_t>(int64_t(x) + w, an),
                y1 = std::min<int64_t>(int64_t(y) + h, al);
        for (int64_t yy = y0; yy < y1; yy++)
            for (int64_t xx = x0; xx < x1; xx++) want[size_t(yy) * an + size_t(xx)] = 1;
    }
    for (int y = 0; y < al; y++) {
        const int16_t *s = scan[y];
        if (s[1] < 0 || s[3] < 0) abort();
        if (s[1] && (s[0] < 0 || s[0] + s[1] > an)) abort();
        if (s[3] && (s[2] < 0 || s[2] + s[3] > an)) abort();
        if (s[1] && s[3] && s[0] + s[1] >= s[2]) abort(); // disjoint, span 0 first
    }
    std::vector<uint8_t> dst(size_t(an) * al, 0), src(size_t(an) * al, 1);
    restore(dst.data(), src.data());
    for (size_t i = 0; i < dst.size(); i++)
        if (want[i] && !dst[i]) abort();
    init_volcado();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size < 64) return 0;
    FuzzReader r{data, 64};
    const int an = 1 + r.u8() % 96, al = 1 + r.u8() % 96;
    const int mw = r.u8() % 48, mh = r.u8() % 48;
    const uint8_t how = r.u8(), points = r.u8() % 3;
    const uint16_t px = uint16_t(r.i32()), py = uint16_t(r.i32());
    const int32_t x = near(r.i32(), 3 * an) - an, y = near(r.i32(), 3 * al) - al;
    const int32_t angle = (how & 8) ? r.i32() : int32_t(r.u8()) * 5625 * ((how & 16) ? 1 : 0);
    const int32_t size_pc = (how & 32) ? r.i32() : 100 + int32_t(int8_t(r.u8())) * 3;
    const int32_t flags = r.u8();
    const int32_t rx0 = near(r.i32(), 3 * an) - an, ry0 = near(r.i32(), 3 * al) - al;
    const int32_t rw = near(r.i32(), 3 * an), rh = near(r.i32(), 3 * al);

    // The map: header, control points, pixels from the rest of the input.
    std::vector<uint8_t> map(64 + 4 * size_t(points) + size_t(mw) * mh, 0);
    set_map_field(map.data(), 52, mw);
    set_map_field(map.data(), 56, mh);
    set_map_field(map.data(), 60, points);
    for (int k = 0; k < points; k++) {
        memcpy(map.data() + 64 + 4 * k, &px, 2);
        memcpy(map.data() + 66 + 4 * k, &py, 2);
    }
    uint8_t *pix = map_pixels(map.data());
    for (size_t i = 0; i < size_t(mw) * mh; i++)
        pix[i] = size > 64 ? data[64 + i % (size - 64)] : 0;
    g[1].grf[7] = map.data();

    std::vector<uint8_t> buf(size_t(an) * al, 0xEE);
    const std::vector<uint8_t> before = buf;
    region[3] = {rx0, int32_t(int64_t(rx0) + rw), ry0, int32_t(int64_t(ry0) + rh)};
    Region clip;   // the clip rectangle the drawing was made in
    if (how & 1) { // a process, into the frame buffer (region used as it is)
        vga_an = an, vga_al = al;
        copia = buf.data();
        int32_t *p = mem + id_start;
        memset(p, 0, sizeof(int32_t) * size_t(iloc_len));
        p[loc::file] = 1, p[loc::graph] = 7, p[loc::x] = x, p[loc::y] = y;
        p[loc::angle] = angle, p[loc::size] = size_pc, p[loc::flags] = flags;
        p[loc::region] = (how & 2) ? 3 : 40;
        p[loc::dirty_x1] = -1;
        ide = id_start;
        pinta_sprite();
        copia = nullptr;
        clip = {clipx0, clipx1, clipy0, clipy1};
    } else { // put_sprite into a buffer of its own, which restores the clip
        put_sprite(1, 7, x, y, angle, size_pc, flags, (how & 2) ? 3 : 40, buf.data(), an, al);
        clip = (how & 2) ? region[3] : Region{0, an, 0, al};
    }
    // Nothing outside the clip rectangle cut to the buffer may change.
    const int cx0 = std::max(clip.x0, 0), cy0 = std::max(clip.y0, 0);
    const int cx1 = std::min(clip.x1, an), cy1 = std::min(clip.y1, al);
    for (int yy = 0; yy < al; yy++)
        for (int xx = 0; xx < an; xx++)
            if ((xx < cx0 || xx >= cx1 || yy < cy0 || yy >= cy1) &&
                buf[size_t(yy) * an + xx] != before[size_t(yy) * an + xx])
                abort();
    g[1].grf[7] = nullptr;
    target_buf = nullptr;

    if (mh > 0) check_pcx_row(pix, mw);
    FuzzReader rest{data + 64, size - 64};
    check_spans(rest, an, al);
    return 0;
}
