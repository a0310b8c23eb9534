// gfx_files.cpp - PNG through libpng, quantising, and the game's graphic files.
#include "gfx_files.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "render/capture.h"

namespace gfx {

namespace {

// These bytes follow the three-letter kind in the writers here. signed_as compares only the first
// three of the five, so a file that differs in the last two is still taken.
const uint8_t file_magic_tail[5] = {0x1A, 0x0D, 0x0A, 0x00, 0x00};
// The head is 8 + 768 + 576 = 1352 bytes.
constexpr size_t head_size = 8 + 768 + 576; // signature, palette, ranges
// The count of points stands after a MAP's 48-byte header and its palette, 48 + 768 + 576 = 1392.
// It takes two bytes, so the points start at 1394.
constexpr size_t map_points_at = 1392, map_first_point = 1394;
// Four bytes follow the head, then 256 descriptors of 16 bytes. The descriptors start at 1356 and
// the pixels at 5452.
constexpr size_t fnt_descriptors = head_size + 4, fnt_pixels = fnt_descriptors + 256 * 16;
// The fixed part of an FPG entry: code 4, length 4, description 32, file name 12, then width,
// height and point count at 4 each, 64 in all. fpg_file and parse_fpg must agree on this order.
constexpr size_t entry_header = 64;

// Low byte first, whatever the byte order of the machine. The shift works on the unsigned value,
// so a negative number keeps its bit pattern and get32 gives it back.
void put32(std::vector<uint8_t> &out, int32_t v) {
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
void put16(std::vector<uint8_t> &out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 128 or
// more would be shifted into the sign.
int32_t get32(const uint8_t *p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
int get16(const uint8_t *p) { return p[0] | p[1] << 8; }

// A fixed-size text field: the text cut to n bytes, zeros after it.
void put_text(std::vector<uint8_t> &out, const std::string &s, size_t n) {
    // A text of n bytes or more fills the field and leaves no zero at its end, which is why
    // get_text stops at n as well as at a zero.
    for (size_t i = 0; i < n; i++) out.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
std::string get_text(const uint8_t *p, size_t n) {
    size_t len = 0;
    while (len < n && p[len]) len++;
    return std::string(reinterpret_cast<const char *>(p), len);
}

std::vector<uint8_t> file_head(const char *magic, const Palette &pal) {
    std::vector<uint8_t> out(head_size);
    memcpy(out.data(), magic, 3);
    memcpy(out.data() + 3, file_magic_tail, 5);
    memcpy(out.data() + 8, pal.rgb, 768);
    memcpy(out.data() + 8 + 768, pal.ranges, 576);
    return out;
}

// True when data starts with the signature of the kind given ("map"...).
bool signed_as(const std::vector<uint8_t> &data, const char *magic) {
    // The size is tested first, so the compares stay inside the data even for an empty file.
    return data.size() >= 8 && memcmp(data.data(), magic, 3) == 0 &&
           memcmp(data.data() + 3, file_magic_tail, 3) == 0;
}

// Reads up to byte 1352 without a check of its own; the caller must have made sure that data holds
// at least head_size bytes.
void head_palette(const std::vector<uint8_t> &data, Palette *pal) {
    memcpy(pal->rgb, data.data() + 8, 768);
    memcpy(pal->ranges, data.data() + 8 + 768, 576);
}

// libpng's own reports stay quiet: a failure comes back through the long
// jump and is told in one line of ours.
void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// A component 0..63 as 0..255, as the run-time's PNG shots write it.
inline int wide(uint8_t v) { return v * 4; }

} // namespace

// Takes components already cut to 0..63, as both callers here pass them, and adds 16 ranges of 36
// bytes, which fill the 576. Range r gets the value 16 in its first byte and 16 * r in each of its
// last 32, so range 3 holds 48 there.
Palette default_ranges(const uint8_t rgb[768]) {
    Palette p;
    memcpy(p.rgb, rgb, 768);
    for (int r = 0; r < 16; r++) {
        uint8_t *d = p.ranges + 36 * r;
        d[0] = 16;
        memset(d + 4, 16 * r, 32);
    }
    return p;
}

// ---------------------------------------------------------------- PNG

bool read_png(const std::string &path, Picture *pic, std::string *why) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        *why = path + ": " + strerror(errno);
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, since it is also null when png could not be made;
    // png_destroy_read_struct accepts a null png.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(f);
        *why = path + ": no memory to read it";
        return false;
    }
    // Built before the setjmp, so that a jump back does not leave the scope of an object with a
    // destructor.
    std::vector<png_bytep> rows;
    // libpng reports a damaged file by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        // The png_error calls further down land here too. Their texts are dropped by
        // png_quiet_error, so the caller sees the same message for a picture that is too large as
        // for a damaged one.
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        *why = path + ": not a PNG file, or a damaged one";
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // A MAP holds sides up to 65535; the pictures stay below 64 Mi pixels.
    if (w > 65535 || h > 65535 || uint64_t(w) * h > (uint64_t(1) << 26))
        png_error(png, "too large");
    *pic = Picture{};
    // The limits above make both casts fit an int. As pic was reset just before, a failure from
    // here on leaves it partly filled, and the caller must not use it after false.
    pic->width = int(w);
    pic->height = int(h);
    pic->indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (pic->indexed) {
        // Indices of 1, 2 or 4 bits are spread to one byte each, which makes a row exactly w bytes
        // long.
        png_set_packing(png);
        png_colorp colours = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &colours, &n);
        pic->png_colours = n;
        for (int i = 0; i < n && i < 256; i++) {
            pic->png_palette[3 * i] = colours[i].red;
            pic->png_palette[3 * i + 1] = colours[i].green;
            pic->png_palette[3 * i + 2] = colours[i].blue;
        }
        png_set_strip_16(png);
    } else {
        // Together these four steps bring grey, grey with alpha, RGB and RGBA of any bit depth to
        // four bytes a pixel: expand turns a transparent colour into alpha, and the filler adds an
        // opaque alpha where there is none.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Must come after the steps are chosen and before the row size is asked for; otherwise
    // png_get_rowbytes would still tell the size of the rows as stored in the file.
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    std::vector<uint8_t> &px = pic->indexed ? pic->index : pic->rgba;
    // The row pointers below are stride bytes apart in a buffer sized from w, so a different
    // stride would send libpng past its end.
    if (stride != size_t(w) * (pic->indexed ? 1 : 4)) png_error(png, "unexpected layout");
    px.assign(size_t(w) * h * (pic->indexed ? 1 : 4), 0);
    // The pointers are taken only after px has its final size, since a later resize could move the
    // pixels. libpng gets all rows at once, which lets it put an interlaced picture together.
    for (png_uint_32 y = 0; y < h; y++) rows.push_back(px.data() + size_t(y) * stride);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

bool write_png(const std::string &path, int width, int height, const uint8_t *index,
               const Palette &pal, std::string *why) {
    // The run-time's own PNG writer, the one of its shots.
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        *why = path + ": " + strerror(errno);
        return false;
    }
    const bool written = ::write_png(index, width, height, pal.rgb, f) == capture_ok;
    // fclose stands first so that the file is closed even when the writer failed, and its result
    // counts because buffered bytes may reach the disk only then.
    if (fclose(f) != 0 || !written) {
        *why = path + ": the PNG could not be written";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- palettes and quantising

bool palette_of_png(const Picture &pic, Palette *pal, std::string *why) {
    if (!pic.indexed) {
        *why = "a truecolour picture has no palette of its own: give one with --palette";
        return false;
    }
    uint8_t rgb[768] = {};
    // Cuts 8-bit components to the 6 bits the game's files hold: 255 becomes 63, which wide()
    // later shows as 252.
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t(pic.png_palette[i] >> 2);
    *pal = default_ranges(rgb);
    return true;
}

bool read_gpl(const std::string &path, Palette *pal, std::string *why) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.rfind("GIMP Palette", 0) != 0) {
        *why = path + ": not a GIMP palette (its first line is \"GIMP Palette\")";
        return false;
    }
    uint8_t rgb[768] = {};
    // The first line has been read already, so the loop counts its first line as 2 and an error
    // names the line as an editor shows it.
    int n = 0, number = 1;
    while (std::getline(in, line)) {
        number++;
        if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0)
            continue;
        std::istringstream s(line);
        int r, g, b;
        // Only the three numbers are read; the colour's name behind them is ignored.
        if (!(s >> r >> g >> b) || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) {
            *why = path + ":" + std::to_string(number) + ": expected three numbers 0 to 255";
            return false;
        }
        // Tested before the store, so a 257th colour is refused instead of written past rgb. With
        // fewer than 256 colours the rest stay black.
        if (n == 256) {
            *why = path + ": more than 256 colours";
            return false;
        }
        rgb[3 * n] = uint8_t(r >> 2), rgb[3 * n + 1] = uint8_t(g >> 2),
                rgb[3 * n + 2] = uint8_t(b >> 2);
        n++;
    }
    *pal = default_ranges(rgb);
    return true;
}

// The components are written times 4, and read_gpl shifts them back without loss: 63 is written as
// 252 and read as 63.
std::string gpl_text(const Palette &pal, const std::string &name) {
    std::string s = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    for (int i = 0; i < 256; i++) {
        char line[64];
        snprintf(line, sizeof line, "%3d %3d %3d\tcolour %d\n", wide(pal.rgb[3 * i]),
                 wide(pal.rgb[3 * i + 1]), wide(pal.rgb[3 * i + 2]), i);
        s += line;
    }
    return s;
}

bool read_palette_file(const std::string &path, Palette *pal, std::string *why) {
    // The ending is matched in lower case only, and the name needs at least one character before
    // it. Other names are judged by the signature in the data.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".gpl") == 0)
        return read_gpl(path, pal, why);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
        Picture pic;
        return read_png(path, &pic, why) && palette_of_png(pic, pal, why);
    }
    std::vector<uint8_t> data;
    if (!read_file(path, &data, why)) return false;
    for (const char *magic : {"pal", "map", "fpg", "fnt"})
        if (signed_as(data, magic) && data.size() >= head_size) {
            head_palette(data, pal);
            return true;
        }
    *why = path + ": not a palette (PAL, MAP, FPG, FNT, GIMP .gpl or indexed PNG)";
    return false;
}

// Turns pic into indices of pal in place and returns how many colours other than 0 it uses and the
// largest distance between a pixel's colour and the one it got, on the 0..255 scale.
Quantised quantise(Picture *pic, const Palette &pal, bool dither) {
    // A picture drawn in this very palette keeps its indices, whatever
    // colours repeat in it.
    if (pic->indexed) {
        bool same = true;
        // The low two bits are left out of the compare, so a PNG component of 255 matches a 63 in
        // the palette.
        for (int i = 0; i < 768 && same; i++) same = (pic->png_palette[i] >> 2) == pal.rgb[i];
        if (same) {
            // Only the file's 6-bit components move the colours.
            Quantised q;
            bool used[256] = {};
            for (uint8_t v : pic->index) used[v] = true;
            for (int i = 1; i < 256; i++) {
                if (!used[i]) continue;
                q.colours++;
                double d2 = 0;
                for (int k = 0; k < 3; k++) {
                    // As the upper six bits agree, the difference is just the low two bits, 0 to
                    // 3. The worst distance on this way is therefore at most the root of 27, about
                    // 5.2.
                    const double d = pic->png_palette[3 * i + k] - wide(pal.rgb[3 * i + k]);
                    d2 += d * d;
                }
                q.worst = std::max(q.worst, std::sqrt(d2));
            }
            // Leaves pic as it was and ignores dither, since the indices already fit.
            return q;
        }
    }
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Quantised q;
    const size_t n = size_t(pic->width) * size_t(pic->height);
    // Starts as all 0, so the pixels skipped below come out transparent.
    std::vector<uint8_t> out(n, 0);
    bool used[256] = {};
    // The nearest colour of 1..255 (0 stays the transparent colour).
    auto nearest = [&](int r, int g, int b) {
        int best = 1;
        // The -1 means that nothing was compared yet. The strict < keeps the lowest index when a
        // colour repeats in the palette.
        long best_d = -1;
        for (int i = 1; i < 256; i++) {
            const long dr = r - wide(pal.rgb[3 * i]), dg = g - wide(pal.rgb[3 * i + 1]),
                       db = b - wide(pal.rgb[3 * i + 2]);
            const long d = dr * dr + dg * dg + db * db;
            if (best_d < 0 || d < best_d) best = i, best_d = d;
        }
        return best;
    };
    for (size_t p = 0; p < n; p++) {
        int r, g, b;
        if (pic->indexed) {
            const int i = pic->index[p];
            if (i == 0) continue;
            r = pic->png_palette[3 * i], g = pic->png_palette[3 * i + 1],
            b = pic->png_palette[3 * i + 2];
        } else {
            // The file has no partial transparency: an alpha of 127 becomes index 0, and 128 is
            // drawn as fully opaque.
            if (pic->rgba[4 * p + 3] < 128) continue;
            r = pic->rgba[4 * p], g = pic->rgba[4 * p + 1], b = pic->rgba[4 * p + 2];
        }
        int tr = r, tg = g, tb = b;
        if (dither) {
            // Table values 0 to 15 become offsets from -30 to 30 in steps of 4: (0 * 2 - 15) * 2 =
            // -30. All three components get the same offset, so the brightness shifts and not the
            // hue. The sum may leave 0..255, which nearest() can handle as it works on plain
            // differences.
            const int d = (bayer[(p / pic->width) % 4][(p % pic->width) % 4] * 2 - 15) * 2;
            tr += d, tg += d, tb += d;
        }
        const int c = nearest(tr, tg, tb);
        out[p] = uint8_t(c);
        used[c] = true;
        // Measured from the pixel's own colour and not the dithered one, so dithering can raise
        // the reported worst distance.
        const double dr = r - wide(pal.rgb[3 * c]), dg = g - wide(pal.rgb[3 * c + 1]),
                     db = b - wide(pal.rgb[3 * c + 2]);
        q.worst = std::max(q.worst, std::sqrt(dr * dr + dg * dg + db * db));
    }
    // Index 0 is never marked, as nearest() starts at 1, so the count leaves out the transparent
    // colour like the early return does.
    for (bool u : used) q.colours += u;
    // Only replaced after the loop, which still reads the old indices of an indexed picture.
    pic->index = std::move(out);
    pic->rgba.clear();
    pic->indexed = true;
    // The picture now carries pal itself, so quantising it again with the same palette takes the
    // early return and keeps its indices.
    for (int i = 0; i < 768; i++) pic->png_palette[i] = uint8_t(wide(pal.rgb[i]));
    pic->png_colours = 256;
    return q;
}

// ---------------------------------------------------------------- the game's files

std::vector<uint8_t> pal_file(const Palette &pal) { return file_head("pal", pal); }

// Unlike the other kinds, a MAP has its size, code and description between signature and palette:
// 8 + 2 + 2 + 4 + 32 = 48 bytes. file_head can't be used for it.
std::vector<uint8_t> map_file(const MapEntry &m, const Palette &pal) {
    std::vector<uint8_t> out(8);
    memcpy(out.data(), "map", 3);
    memcpy(out.data() + 3, file_magic_tail, 5);
    put16(out, m.width);
    put16(out, m.height);
    put32(out, m.code);
    put_text(out, m.description, 32);
    out.insert(out.end(), pal.rgb, pal.rgb + 768);
    out.insert(out.end(), pal.ranges, pal.ranges + 576);
    put16(out, int(m.points.size()));
    for (const Point &p : m.points) {
        put16(out, p.x);
        put16(out, p.y);
    }
    out.insert(out.end(), m.pixels.begin(), m.pixels.end());
    return out;
}

std::vector<uint8_t> fpg_file(const std::vector<MapEntry> &maps, const Palette &pal) {
    std::vector<uint8_t> out = file_head("fpg", pal);
    for (const MapEntry &m : maps) {
        // The length counts the entry's own header: a 10 by 10 map with 2 points gives 64 + 8 +
        // 100 = 172. parse_fpg refuses an entry whose sum differs.
        const size_t length = entry_header + 4 * m.points.size() + m.pixels.size();
        put32(out, m.code);
        put32(out, int32_t(length));
        put_text(out, m.description, 32);
        put_text(out, m.file_name, 12);
        put32(out, m.width);
        put32(out, m.height);
        put32(out, int32_t(m.points.size()));
        for (const Point &p : m.points) {
            put16(out, p.x);
            put16(out, p.y);
        }
        out.insert(out.end(), m.pixels.begin(), m.pixels.end());
    }
    return out;
}

std::vector<uint8_t> fnt_file(const std::vector<uint8_t> &grid, int grid_w, int cell_w, int cell_h,
                              const Palette &pal) {
    std::vector<uint8_t> out = file_head("fnt", pal);
    put32(out, 0);
    // Makes room for the descriptors as zeros, to be filled in per character. A character without
    // ink keeps its zeros, a size of 0 by 0.
    out.resize(fnt_pixels, 0);
    for (int c = 0; c < 256; c++) {
        // The grid has 16 by 16 cells in the order of the codes: character 65 is in column 1 of
        // row 4.
        const int x0 = (c % 16) * cell_w, y0 = (c / 16) * cell_h;
        int w = 0, h = 0;
        for (int y = 0; y < cell_h; y++)
            for (int x = 0; x < cell_w; x++)
                if (grid[size_t(y0 + y) * grid_w + x0 + x])
                    w = std::max(w, x + 1), h = std::max(h, y + 1);
        if (!w) continue;
        // The offset counts from the start of the file and must be taken before the pixels are
        // added.
        const int32_t at = int32_t(out.size());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) out.push_back(grid[size_t(y0 + y) * grid_w + x0 + x]);
        // Taken after the pixels are added, because push_back may move the buffer and leave an
        // earlier pointer dangling.
        uint8_t *d = out.data() + fnt_descriptors + 16 * c;
        const int32_t fields[4] = {w, h, 0, at};
        for (int k = 0; k < 4; k++)
            for (int b = 0; b < 4; b++) d[4 * k + b] = uint8_t(uint32_t(fields[k]) >> (8 * b));
    }
    return out;
}

bool bdf_grid(const std::string &text, uint8_t ink, std::vector<uint8_t> *grid, int *grid_w,
              int *cell_w, int *cell_h, std::string *why) {
    std::istringstream in(text);
    std::string line;
    int box_w = 0, box_h = 0, box_x = 0, box_y = 0;
    if (!std::getline(in, line) || line.rfind("STARTFONT", 0) != 0) {
        *why = "not a BDF font (its first line is STARTFONT)";
        return false;
    }
    struct Char {
        // A code of -1 stands for a character without an ENCODING line; it is dropped at ENDCHAR.
        int code = -1, w = 0, h = 0, x = 0, y = 0;
        std::vector<std::string> rows;
    };
    std::vector<Char> chars;
    Char cur;
    bool in_bitmap = false;
    for (int number = 2; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream w(line);
        std::string key;
        w >> key;
        // Inside a bitmap a line is a row of hex digits and not a keyword, so this test has to
        // come before the others.
        if (in_bitmap && key != "ENDCHAR") {
            cur.rows.push_back(key);
            continue;
        }
        if (key == "FONTBOUNDINGBOX") {
            w >> box_w >> box_h >> box_x >> box_y;
        } else if (key == "STARTCHAR") {
            // Starts afresh, so no size, code or rows carry over from the character before.
            cur = Char{};
        } else if (key == "ENCODING") {
            w >> cur.code;
        } else if (key == "BBX") {
            w >> cur.w >> cur.h >> cur.x >> cur.y;
        } else if (key == "BITMAP") {
            in_bitmap = true;
        } else if (key == "ENDCHAR") {
            in_bitmap = false;
            if (cur.code >= 0 && cur.code < 256) chars.push_back(cur);
        }
    }
    // Also catches a font without the line, as the sizes then are still 0.
    if (box_w < 1 || box_h < 1 || box_w > 256 || box_h > 256) {
        *why = "a BDF font needs a FONTBOUNDINGBOX of 1 to 256 pixels a side";
        return false;
    }
    // For a box 16 high with y -4 this is 16 - 4 = 12.
    const int ascent = box_h + box_y; // rows above the baseline
    *cell_w = box_w - std::min(box_x, 0), *cell_h = box_h;
    *grid_w = 16 * *cell_w;
    grid->assign(size_t(*grid_w) * size_t(16 * *cell_h), 0);
    for (const Char &c : chars) {
        // BDF gives a glyph's lower edge relative to the baseline, upwards; the grid counts rows
        // downwards. With an ascent of 12, a glyph 9 high at y -2 starts at row 12 - 7 = 5.
        const int left = std::max(c.x, 0), top = ascent - (c.y + c.h);
        for (int r = 0; r < c.h && r < int(c.rows.size()); r++) {
            const std::string &hex = c.rows[size_t(r)];
            // Each digit holds four pixels. A row with too few digits for the width ends early and
            // leaves the rest blank.
            for (int x = 0; x < c.w && size_t(x / 4) < hex.size(); x++) {
                const int nibble =
                    int(strtol(std::string(1, hex[size_t(x / 4)]).c_str(), nullptr, 16));
                // The leftmost pixel is the highest bit: x = 5 is in the second digit, shifted by
                // 3 - 1 = 2.
                if (!((nibble >> (3 - x % 4)) & 1)) continue;
                const int gx = left + x, gy = top + r;
                // Ink outside the cell is cut off, as it would land in a neighbour's cell or
                // outside the grid.
                if (gx < 0 || gy < 0 || gx >= *cell_w || gy >= *cell_h) continue;
                (*grid)[size_t((c.code / 16) * *cell_h + gy) * *grid_w + (c.code % 16) * *cell_w +
                        gx] = ink;
            }
        }
    }
    return true;
}

bool parse_map(const std::vector<uint8_t> &data, MapEntry *m, Palette *pal, std::string *why) {
    if (!signed_as(data, "map") || data.size() < map_first_point) {
        *why = "not a MAP file";
        return false;
    }
    *m = MapEntry{};
    m->width = get16(&data[8]);
    m->height = get16(&data[10]);
    m->code = get32(&data[12]);
    m->description = get_text(&data[16], 32);
    const int points = get16(&data[map_points_at]);
    const size_t pixels = map_first_point + 4 * size_t(points);
    // The first test keeps the subtraction from wrapping below zero. Bytes after the last pixel
    // are allowed.
    if (pixels > data.size() || data.size() - pixels < size_t(m->width) * size_t(m->height)) {
        *why = "the MAP file is cut short";
        return false;
    }
    for (int k = 0; k < points; k++)
        m->points.push_back(
            {get16(&data[map_first_point + 4 * k]), get16(&data[map_first_point + 4 * k + 2])});
    m->pixels.assign(data.begin() + long(pixels),
                     data.begin() + long(pixels + size_t(m->width) * m->height));
    // A MAP's palette follows its 48-byte header.
    memcpy(pal->rgb, &data[48], 768);
    memcpy(pal->ranges, &data[48 + 768], 576);
    return true;
}

bool parse_fpg(const std::vector<uint8_t> &data, std::vector<MapEntry> *maps, Palette *pal,
               std::string *why) {
    if (!signed_as(data, "fpg") || data.size() < head_size) {
        *why = "not an FPG file";
        return false;
    }
    head_palette(data, pal);
    // Palette and list are already changed when an entry turns out bad, so after false maps holds
    // the entries read before it.
    maps->clear();
    size_t pos = head_size;
    while (pos < data.size()) {
        if (data.size() - pos < entry_header) {
            *why = "an entry at byte " + std::to_string(pos) + " is cut short";
            return false;
        }
        const uint8_t *e = &data[pos];
        MapEntry m;
        m.code = get32(e);
        const int64_t length = get32(e + 4);
        m.description = get_text(e + 8, 32);
        m.file_name = get_text(e + 40, 12);
        m.width = get32(e + 52);
        m.height = get32(e + 56);
        const int64_t points = get32(e + 60);
        // The signs are tested before the casts to unsigned, and the sum is taken in 64 bits,
        // where two 31-bit sides can't overflow. The exact match of the sum keeps the reads of
        // points and pixels below inside the entry, and a length of at least 64 makes pos move on
        // each turn.
        if (m.code < 1 || m.code > 999 || m.width < 0 || m.height < 0 || points < 0 ||
            length < int64_t(entry_header) || uint64_t(length) > data.size() - pos ||
            uint64_t(entry_header) + 4 * uint64_t(points) +
                    uint64_t(m.width) * uint64_t(m.height) !=
                uint64_t(length)) {
            *why =
                "the entry at byte " + std::to_string(pos) + " is not one the run-time reads whole";
            return false;
        }
        for (int64_t k = 0; k < points; k++)
            m.points.push_back(
                {get16(e + entry_header + 4 * k), get16(e + entry_header + 4 * k + 2)});
        const uint8_t *px = e + entry_header + 4 * points;
        m.pixels.assign(px, px + size_t(m.width) * size_t(m.height));
        maps->push_back(std::move(m));
        pos += size_t(length);
    }
    return true;
}

bool parse_fnt(const std::vector<uint8_t> &data, std::vector<uint8_t> *grid, int *cell_w,
               int *cell_h, Palette *pal, std::string *why) {
    if (!signed_as(data, "fnt") || data.size() < fnt_pixels) {
        *why = "not an FNT file";
        return false;
    }
    head_palette(data, pal);
    // Starting at 1 gives a font without any glyph a grid of 16 by 16 blank pixels instead of an
    // empty one.
    int cw = 1, ch = 1;
    struct G {
        int w, h, y;
        int64_t at;
    } glyphs[256];
    // The first pass checks all descriptors and finds the cell size; the grid can only be laid out
    // once the largest glyph is known.
    for (int c = 0; c < 256; c++) {
        const uint8_t *d = &data[fnt_descriptors + 16 * c];
        G &g = glyphs[c];
        g = {get32(d), get32(d + 4), get32(d + 8), get32(d + 12)};
        if (g.w < 0 || g.h < 0 || g.w > 1024 || g.h > 1024 || g.y < 0 || g.y > 1024 ||
            (g.w && g.h &&
             (g.at < 0 || uint64_t(g.at) + uint64_t(g.w) * uint64_t(g.h) > data.size()))) {
            *why = "the descriptor of character " + std::to_string(c) +
                   " is not one the run-time draws";
            return false;
        }
        cw = std::max(cw, g.w);
        // The glyph's offset from the top counts too: 10 rows at offset 3 need a cell 13 high.
        ch = std::max(ch, g.h + g.y);
    }
    *cell_w = cw, *cell_h = ch;
    grid->assign(size_t(16 * cw) * size_t(16 * ch), 0);
    for (int c = 0; c < 256; c++) {
        const G &g = glyphs[c];
        for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++)
                (*grid)[size_t((c / 16) * ch + g.y + y) * (16 * cw) + (c % 16) * cw + x] =
                    data[size_t(g.at) + size_t(y) * g.w + x];
    }
    return true;
}

bool read_file(const std::string &path, std::vector<uint8_t> *data, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = path + ": " + strerror(errno);
        return false;
    }
    // An empty file is no error here: it gives empty data and true, and the signature test of the
    // parsers then refuses it.
    data->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data, std::string *why) {
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands before ok, so an opened file is closed after a short write too. A failed close
    // also makes the result false, since the last buffered bytes may be written only there.
    ok = f && fclose(f) == 0 && ok;
    if (!ok) *why = path + ": " + strerror(errno);
    return ok;
}

} // namespace gfx
