// ryxgfx - makes the game's graphic files from PNG pictures and takes them
// apart again.
//
//     ryxgfx map ship.png -o ship.map [--palette game.pal] [--point 8,8]
//     ryxgfx fpg -o sprites.fpg [--palette game.pal] manifest.txt
//     ryxgfx fpg -o sprites.fpg 1=ship.png 2=rock.png
//     ryxgfx pal picture.png|colours.gpl|any.fpg -o game.pal
//     ryxgfx fnt glyphs.png --cell 8x8 -o font.fnt
//     ryxgfx unpack sprites.fpg|ship.map|font.fnt|game.pal -o folder
//
// A manifest has a line per map: "CODE FILE.png [name=TEXT] [file=NAME]
// [point=X,Y]...", quoted where a value holds blanks; '#' starts a comment.
// unpack writes one that, with the palette.pal it writes beside it, makes
// the same FPG again.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx_files.h"
#include "vm/version.h"

using namespace gfx;

namespace {

const char usage[] =
    "usage: ryxgfx COMMAND [options]\n"
    "  map IN.png -o OUT.map [--code N] [--name TEXT] [--point X,Y]...\n"
    "  fpg -o OUT.fpg (MANIFEST | CODE=IN.png...)\n"
    "  pal IN -o OUT.pal          IN: an indexed PNG, a GIMP .gpl, a PAL, MAP, FPG or FNT\n"
    "  fnt IN.png --cell WxH -o OUT.fnt   a grid of 16 x 16 cells, character c at row c/16\n"
    "  fnt IN.bdf -o OUT.fnt [--ink N]    a BDF font, drawn in colour N (default 15)\n"
    "  unpack IN -o FOLDER        PNGs, a manifest and the palette of a MAP, FPG or FNT;\n"
    "                             the .gpl and a swatch of a PAL\n"
    "Options of map, fpg and fnt:\n"
    "  --palette FILE   the palette every picture is turned into (default: that of\n"
    "                   the first indexed PNG); truecolour pixels take the nearest\n"
    "                   colour, colour 0 only where a pixel is transparent\n"
    "  --dither         spread the colours with an ordered 4 x 4 pattern\n";

// Returns 1 so that a caller can write "return fail(...)" in one step. Wrong usage in main appends
// ", 2" to that: the comma operator drops the 1 and the process ends with 2, which keeps bad
// command lines apart from files that failed.
int fail(const std::string &line) {
    fprintf(stderr, "ryxgfx: %s\n", line.c_str());
    return 1;
}

// One set of options serves every command, and an option the chosen command has no use for is
// accepted and ignored: code, name and points are read only by map, cell only by fnt with a PNG,
// ink only by fnt with a BDF font.
struct Args {
    std::string command, out, palette, name, cell;
    bool dither = false;
    int code = 1;
    int ink = 15;
    std::vector<Point> points;
    std::vector<std::string> inputs;
};

bool parse_point(const std::string &s, Point *p) {
    // tail catches anything after the second number, so only a count of exactly 2 passes: "8,8"
    // gives 2, "8,8x" gives 3 and "8" gives 1. *p is left untouched on failure.
    int x, y;
    char tail;
    if (sscanf(s.c_str(), "%d,%d%c", &x, &y, &tail) != 2 || x < 0 || y < 0 || x > 65535 ||
        y > 65535)
        return false;
    *p = {x, y};
    return true;
}

// The palette the pictures go into: --palette, else the first indexed input's.
bool choose_palette(const Args &a, const std::vector<Picture> &pics, Palette *pal,
                    std::string *why) {
    // --palette wins even when the pictures are indexed. Otherwise the order of the inputs
    // matters, since the first indexed picture decides for all of them.
    if (!a.palette.empty()) return read_palette_file(a.palette, pal, why);
    for (const Picture &p : pics)
        if (p.indexed) return palette_of_png(p, pal, why);
    *why = "truecolour pictures need a palette: give one with --palette";
    return false;
}

void report(const std::string &name, const Quantised &q) {
    printf("%s: %d colours, the farthest pixel moved %.1f\n", name.c_str(), q.colours, q.worst);
}

// Splits a manifest line into words; "..." keeps blanks inside one.
std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> w;
    std::string cur;
    // `any` records that a word has begun, even one with no characters, so "" counts as an empty
    // word while a run of blanks adds none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            // Quotes are dropped and may open in the middle of a word: name="big ship" becomes the
            // single word name=big ship. A quote left open runs to the end of the line.
            quoted = !quoted;
            any = true;
        } else if (!quoted && c == '#') {
            // Outside quotes a '#' ends the line even inside a word, so a file name or text
            // holding one has to be quoted.
            break;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) w.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) w.push_back(cur);
    return w;
}

// A manifest's entries: the pictures and their codes, names and points.
bool read_manifest(const std::string &path, std::vector<MapEntry> *maps,
                   std::vector<std::string> *files, std::string *why) {
    std::ifstream in(path);
    if (!in) {
        *why = path + ": cannot be read";
        return false;
    }
    // Picture paths count from the manifest's own folder, not the current one: "art/list.txt"
    // gives "art/", and a path without a slash gives an empty prefix.
    const std::string folder =
        path.rfind('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        const std::vector<std::string> w = words_of(line);
        // Blank lines and lines that are only a comment yield no words; they are skipped but still
        // counted, so the numbers in messages match the text file.
        if (w.empty()) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        MapEntry m;
        char *end = nullptr;
        m.code = int(strtol(w[0].c_str(), &end, 10));
        // *end must be the terminator, which rejects "12a"; an empty quoted word converts to 0 and
        // falls to the range check.
        if (*end || m.code < 1 || m.code > 999 || w.size() < 2) {
            *why = where + "expected CODE (1 to 999) and FILE.png";
            return false;
        }
        // Points keep the order in which they stand on the line. A point= that parse_point refuses
        // drops through to the same error as an unknown word.
        for (size_t k = 2; k < w.size(); k++) {
            Point p;
            if (w[k].rfind("name=", 0) == 0)
                m.description = w[k].substr(5);
            else if (w[k].rfind("file=", 0) == 0)
                m.file_name = w[k].substr(5);
            else if (w[k].rfind("point=", 0) == 0 && parse_point(w[k].substr(6), &p))
                m.points.push_back(p);
            else {
                *why = where + "not name=, file= or point=X,Y: '" + w[k] + "'";
                return false;
            }
        }
        if (m.description.size() > 32 || m.file_name.size() > 12) {
            *why = where + "a name holds 32 bytes, a file name 12";
            return false;
        }
        // maps and files grow together, because pictures_into pairs them by index. Entries are
        // appended, so several manifests and CODE=FILE arguments can feed one FPG.
        maps->push_back(m);
        files->push_back(w[1][0] == '/' ? w[1] : folder + w[1]);
    }
    return true;
}

// Reads the pictures, turns them into the palette and fills the entries.
bool pictures_into(const Args &a, const std::vector<std::string> &files,
                   std::vector<MapEntry> *maps, Palette *pal, std::string *why) {
    // Needs one entry in *maps for each file, in the same order. All pictures are read before any
    // is converted, since the palette may come from an indexed PNG late in the list.
    std::vector<Picture> pics(files.size());
    for (size_t i = 0; i < files.size(); i++)
        if (!read_png(files[i], &pics[i], why)) return false;
    if (!choose_palette(a, pics, pal, why)) return false;
    for (size_t i = 0; i < files.size(); i++) {
        // quantise runs here as an argument of report, and it is what fills index for a truecolour
        // picture; the copy into m.pixels below must come after it.
        report(files[i], quantise(&pics[i], *pal, a.dither));
        MapEntry &m = (*maps)[i];
        m.width = pics[i].width, m.height = pics[i].height;
        m.pixels = pics[i].index;
        // Points can be checked only now that the picture's size is known. They count from 0, so
        // in a picture 16 wide the largest x is 15.
        for (const Point &p : m.points)
            if (p.x >= m.width || p.y >= m.height) {
                *why = files[i] + ": a point lies outside the picture";
                return false;
            }
    }
    return true;
}

std::string quoted(const std::string &s) {
    // Writes a value so that words_of reads it as one word: big ship gains quotes, ship stays
    // bare, and an empty text becomes "" so that it is still visible.
    return s.find_first_of(" \t#\"") == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
}

int unpack(const Args &a) {
    std::string why;
    std::vector<uint8_t> data;
    if (a.inputs.size() != 1) return fail("unpack takes one file");
    if (!read_file(a.inputs[0], &data, &why)) return fail(why);
    // The result is not looked at, so an existing folder is fine. mkdir makes only the last part
    // of the path; its parents must exist already.
    mkdir(a.out.c_str(), 0755);
    const std::string dir = a.out + "/";
    Palette pal;
    std::vector<MapEntry> maps;
    std::vector<uint8_t> grid;
    int cw = 0, ch = 0;
    // The formats are tried in turn until one parser accepts the data. The comma expression clears
    // the message of the failed FPG attempt and yields false, which leads on to the next test;
    // when the FPG parses, maps is already filled and the branch has nothing to do.
    if (parse_fpg(data, &maps, &pal, &why) || (why.clear(), false)) {
    } else if (MapEntry m; parse_map(data, &m, &pal, &why)) {
        // A MAP becomes a list of one, so the manifest code below handles it just like an FPG.
        maps.push_back(m);
    } else if (parse_fnt(data, &grid, &cw, &ch, &pal, &why)) {
        if (!write_png(dir + "font.png", 16 * cw, 16 * ch, grid.data(), pal, &why) ||
            !write_file(dir + "palette.pal", pal_file(pal), &why))
            return fail(why);
        printf(
            "font.png: cells of %dx%d (ryxgfx fnt font.png --cell %dx%d --palette palette.pal)\n",
            cw, ch, cw, ch);
        return 0;
    } else if (data.size() >= 8 + 768 + 576 && memcmp(data.data(), "pal\x1a\x0d\x0a", 6) == 0) {
        // The colours follow 8 bytes of header and the ranges follow the 768 colour bytes, which
        // is why the size test asks for at least 1352 bytes.
        memcpy(pal.rgb, &data[8], 768);
        memcpy(pal.ranges, &data[8 + 768], 576);
        std::vector<uint8_t> swatch(128 * 128);
        // Draws 16 rows of 16 squares, each 8 x 8 pixels, in index order: the pixel x = 20, y = 9
        // gets 1 * 16 + 2 = colour 18.
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                swatch[size_t(y) * 128 + x] = uint8_t((y / 8) * 16 + x / 8);
        std::ofstream(dir + "palette.gpl") << gpl_text(pal, "palette");
        if (!write_png(dir + "palette.png", 128, 128, swatch.data(), pal, &why)) return fail(why);
        return 0;
    } else {
        return fail(a.inputs[0] + ": not an FPG, MAP, FNT or PAL file");
    }
    std::ofstream manifest(dir + "manifest.txt");
    manifest << "# ryxgfx fpg -o OUT.fpg --palette palette.pal manifest.txt\n";
    for (const MapEntry &m : maps) {
        char name[32];
        // Codes are padded to three digits, so map 7 becomes 007.png and a folder listing follows
        // the order of the codes.
        snprintf(name, sizeof name, "%03d.png", m.code);
        if (!write_png(dir + name, m.width, m.height, m.pixels.data(), pal, &why)) return fail(why);
        // name= is written even for an empty description; quoted turns it into name="", which
        // words_of and read_manifest take back as an empty text.
        manifest << m.code << " " << name << " name=" << quoted(m.description);
        if (!m.file_name.empty()) manifest << " file=" << quoted(m.file_name);
        for (const Point &p : m.points) manifest << " point=" << p.x << "," << p.y;
        manifest << "\n";
    }
    if (!write_file(dir + "palette.pal", pal_file(pal), &why)) return fail(why);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Args a;
    // A result of 0 or more is the exit status of a request already answered; a negative one means
    // there is a command to run.
    if (int s = tool_help_or_version(argc, argv, "ryxgfx", usage); s >= 0) return s;
    if (argc < 2) {
        fail("a command is needed");
        fputs(usage, stderr);
        return 2;
    }
    a.command = argv[1];
    for (int i = 2; i < argc; i++) {
        const std::string s = argv[i];
        // Takes the argument after the option. i is captured by reference, so ++i also makes the
        // loop step over the value. A missing value ends the program at once with status 2.
        auto value = [&](const char *what) -> std::string {
            if (i + 1 >= argc) {
                fail(s + " needs " + what);
                exit(2);
            }
            return argv[++i];
        };
        if (s == "-o")
            a.out = value("a file");
        else if (s == "--palette")
            a.palette = value("a file");
        else if (s == "--dither")
            a.dither = true;
        else if (s == "--name")
            a.name = value("a text");
        else if (s == "--cell")
            a.cell = value("WxH");
        else if (s == "--code")
            a.code = atoi(value("a number").c_str());
        else if (s == "--ink")
            a.ink = std::clamp(atoi(value("a colour").c_str()), 1, 255);
        else if (s == "--point") {
            Point p;
            if (!parse_point(value("X,Y"), &p)) return fail("--point takes X,Y"), 2;
            a.points.push_back(p);
        } else if (s.size() > 1 && s[0] == '-') {
            fail("unknown option '" + s + "' (see ryxgfx --help)");
            return 2;
        } else {
            // Whatever is not an option is an input, including a lone "-". Options and inputs may
            // come in any order after the command.
            a.inputs.push_back(s);
        }
    }
    if (a.out.empty()) return fail("-o names the output"), 2;
    std::string why;
    if (a.command == "unpack") return unpack(a);
    if (a.command == "pal") {
        Palette pal;
        if (a.inputs.size() != 1) return fail("pal takes one file"), 2;
        if (!read_palette_file(a.inputs[0], &pal, &why)) return fail(why);
        return write_file(a.out, pal_file(pal), &why) ? 0 : fail(why);
    }
    if (a.command == "map") {
        if (a.inputs.size() != 1) return fail("map takes one PNG"), 2;
        if (a.code < 1 || a.code > 999) return fail("--code takes 1 to 999"), 2;
        std::vector<MapEntry> maps(1);
        maps[0].code = a.code;
        // A long --name is cut to 32 bytes here, whereas a manifest with a longer one is refused.
        maps[0].description = a.name.substr(0, 32);
        maps[0].points = a.points;
        Palette pal;
        if (!pictures_into(a, a.inputs, &maps, &pal, &why)) return fail(why);
        return write_file(a.out, map_file(maps[0], pal), &why) ? 0 : fail(why);
    }
    if (a.command == "fpg") {
        std::vector<MapEntry> maps;
        std::vector<std::string> files;
        for (const std::string &in : a.inputs) {
            // An argument with '=' is CODE=FILE, one without is a manifest. The split is at the
            // first '=', so the picture's path may hold more of them.
            const size_t eq = in.find('=');
            if (eq == std::string::npos) {
                if (!read_manifest(in, &maps, &files, &why)) return fail(why);
                continue;
            }
            MapEntry m;
            m.code = atoi(in.substr(0, eq).c_str());
            if (m.code < 1 || m.code > 999)
                return fail("a code runs from 1 to 999: '" + in + "'"), 2;
            maps.push_back(m);
            files.push_back(in.substr(eq + 1));
        }
        if (maps.empty()) return fail("fpg takes a manifest or CODE=FILE.png"), 2;
        Palette pal;
        if (!pictures_into(a, files, &maps, &pal, &why)) return fail(why);
        return write_file(a.out, fpg_file(maps, pal), &why) ? 0 : fail(why);
    }
    // This test must stand before the PNG form of fnt, which would demand --cell; a BDF font
    // brings its own cell size. The length check keeps size() - 4 from wrapping below zero.
    if (a.command == "fnt" && a.inputs.size() == 1 && a.inputs[0].size() > 4 &&
        a.inputs[0].compare(a.inputs[0].size() - 4, 4, ".bdf") == 0) {
        // A BDF font: its glyphs in colour --ink (default 15) of the palette.
        std::vector<uint8_t> text, grid;
        int gw = 0, cw = 0, ch = 0;
        Palette pal;
        if (!read_file(a.inputs[0], &text, &why)) return fail(why);
        if (a.palette.empty()) {
            uint8_t rgb[768] = {};
            // Starts at 1, so colour 0 stays black; 63 is full brightness in the 0..63 components.
            // With all other colours white, any --ink gives the same look.
            for (int i = 1; i < 256; i++) memset(rgb + 3 * i, 63, 3); // every colour but 0 white
            pal = default_ranges(rgb);
        } else if (!read_palette_file(a.palette, &pal, &why)) {
            return fail(why);
        }
        if (!bdf_grid(std::string(text.begin(), text.end()), uint8_t(a.ink), &grid, &gw, &cw, &ch,
                      &why))
            return fail(a.inputs[0] + ": " + why);
        return write_file(a.out, fnt_file(grid, gw, cw, ch, pal), &why) ? 0 : fail(why);
    }
    if (a.command == "fnt") {
        int cw = 0, ch = 0;
        char tail;
        // As in parse_point, tail makes "8x8" count 2 and "8x8x" count 3, so trailing text is
        // refused.
        if (sscanf(a.cell.c_str(), "%dx%d%c", &cw, &ch, &tail) != 2 || cw < 1 || ch < 1 ||
            cw > 256 || ch > 256)
            return fail("fnt needs --cell WxH (1 to 256 each)"), 2;
        if (a.inputs.size() != 1) return fail("fnt takes one PNG"), 2;
        // A MapEntry is borrowed to carry the glyph sheet through pictures_into; only its size and
        // pixels are used afterwards.
        std::vector<MapEntry> grid(1);
        Palette pal;
        if (!pictures_into(a, a.inputs, &grid, &pal, &why)) return fail(why);
        // Cells of 8x8 need at least 128 x 128 pixels. A larger picture is accepted, and its real
        // width goes to fnt_file along with the cell size.
        if (grid[0].width < 16 * cw || grid[0].height < 16 * ch)
            return fail(a.inputs[0] + ": smaller than 16 x 16 cells of " + a.cell);
        return write_file(a.out, fnt_file(grid[0].pixels, grid[0].width, cw, ch, pal), &why)
                   ? 0
                   : fail(why);
    }
    // Reached only when no command matched. The check for -o comes earlier, so a mistyped command
    // without -o gets that message instead.
    fail("unknown command '" + a.command + "' (see ryxgfx --help)");
    return 2;
}
