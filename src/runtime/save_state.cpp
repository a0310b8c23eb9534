// save_state.cpp - taking, writing, reading and restoring save states.
#include "runtime/save_state.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/mixer.h"
#include "files/directories.h"
#include "files/gamefiles.h"
#include "files/packfile.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "logic/blocks.h"
#include "logic/random.h"
#include "logic/sort.h"
#include "planes/mode7.h"
#include "planes/scroll.h"
#include "platform/game_folder.h"
#include "platform/paths.h"
#include "render/capture.h"
#include "render/draw.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/notice.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/text.h"
#include "render/video.h"
#include "vm/ceiling.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/trace.h"
#include "vm/vm_state.h"

namespace {

// Turns the running game into one block of bytes and back, and keeps such blocks in compressed
// slot files. parts_out and parts_in walk the same parts in the same order; reading goes through
// parts_in once to check and again to apply. A file has a fixed header, checked before anything is
// unpacked, then the compressed state. Slot saves capture the state at once and leave compressing
// and writing to a single background thread, which finish_state_writes joins before another save
// or a restore goes on.
constexpr char magic[8] = {'R', 'Y', 'X', 'S', 'T', 'A', 'T', 'E'};
// Magic, format version, image hash, state length, packed length and checksum: 40 bytes, at
// offsets 0, 8, 12, 20, 28 and 36.
constexpr size_t header_size = 8 + 4 + 8 + 8 + 8 + 4;
// The largest state read back: mem below the arena is under 8 GiB, and so
// is all the game may hold.
constexpr uint64_t largest_state = uint64_t(1) << 34;

// Stored in the file byte for byte, so a changed, added or reordered field changes the format and
// needs a new state_format_version.
struct ScreenScalars {
    int32_t width, height;
    int32_t old_dump_type, old_restore_type;
    int32_t pointer[4];
    int32_t recording, framecount;
};

// Writes the header into its header_size bytes at out.
void put_header(uint8_t *out, uint64_t state_len, uint64_t packed_len, uint32_t crc) {
    memcpy(out, magic, 8);
    memcpy(out + 8, &state_format_version, 4);
    memcpy(out + 12, &image_hash, 8);
    memcpy(out + 20, &state_len, 8);
    memcpy(out + 28, &packed_len, 8);
    memcpy(out + 36, &crc, 4);
}

// The working directory as a path inside the game's folder ("" at its top,
// "-" when outside it or unknown).
std::string working_folder() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || !game_folder[0]) return "-";
    const size_t n = strlen(game_folder);
    // A matching prefix is not enough: with the game in /g/demo, /g/demo2 is outside, since the
    // next character is neither the end nor a slash. A length of 1 is the root folder, whose slash
    // is already part of the prefix.
    if (strncmp(cwd, game_folder, n) != 0 || (cwd[n] != 0 && cwd[n] != '/' && n != 1)) return "-";
    // Skips the separating slash, so /g/demo/lvl gives "lvl".
    return cwd + n + (cwd[n] == '/');
}

// The sizes go first because parts_in needs them to know how many bytes the two screens take.
void screen_out(StateOut &out) {
    ScreenScalars s{vga_an,
                    vga_al,
                    old_dump_type,
                    old_restore_type,
                    {pointer_x0, pointer_y0, pointer_x1, pointer_y1},
                    recording,
                    framecount};
    out.pod(s);
    const size_t pixels = size_t(vga_an) * size_t(vga_al);
    out.raw(copia, pixels);
    out.raw(copia2, pixels);
    out.pod(scan);
    out.pod(region);
}

// The parts in their order; `screen` is read first so that the planes can be
// checked against it.
void parts_out(StateOut &out) {
    // No marker separates the parts here, so any change of order or type must be made in parts_in
    // as well.
    vm_state_out(out);
    blocks_state_out(out);
    screen_out(out);
    palette_state_out(out);
    ghost_state_out(out);
    graphics_state_out(out);
    fonts_state_out(out);
    out.pod(texto);
    out.pod(drawing);
    scroll_state_out(out);
    out.pod(im7);
    out.pod(seed);
    out.pod(xlat_rnd);
    out.pod(kbdFLAGS);
    out.pod(int32_t(alt_x));
    out.pod(input::_mouse_x);
    out.pod(input::_mouse_y);
    out.raw(packfile, sizeof packfile);
    out.pod(npackfiles);
    // The count written just before tells the reader how many entries follow; with none, packdir
    // is not touched.
    if (npackfiles > 0) out.raw(packdir, size_t(npackfiles) * sizeof(PackEntry));
    sound_state_out(out);
    out.text(working_folder());
    game_files_state_out(out);
}

// Reads every part; applies them when in.apply.  The screen's part, read
// before the planes, gives their size limits.
void parts_in(StateIn &in) {
    vm_state_in(in);
    blocks_state_in(in);
    ScreenScalars s{};
    in.pod(s);
    // The size is bounded before it is multiplied or used to step through the data.
    in.check(s.width > 0 && s.height > 0 && s.width <= max_screen_width &&
             s.height <= max_screen_height && (s.recording == 0 || s.recording == 1));
    const size_t pixels = in.ok ? size_t(s.width) * size_t(s.height) : 0;
    // The pixels are not copied out here, only pointed to, so the state's buffer must outlive this
    // call.
    const uint8_t *screens = in.at;
    in.check(2 * pixels <= size_t(in.end - in.at));
    if (in.ok) in.at += 2 * pixels;
    // Static tables are shared by every call, so two threads must not run parts_in at once.
    static int16_t spans[scan_lines][4];
    static Region regions[32];
    in.pod(spans);
    in.pod(regions);
    if (in.apply && in.ok) {
        // The new size is set before the screens are allocated and the mode set, and the pixels
        // are copied only after that, into buffers of the right size. At an unchanged size the
        // present buffers are reused.
        if (s.width != vga_an || s.height != vga_al) {
            vga_an = s.width;
            vga_al = s.height;
            alloc_screens();
            svmode();
        }
        memcpy(copia, screens, pixels);
        memcpy(copia2, screens + pixels, pixels);
        memcpy(scan, spans, sizeof scan);
        memcpy(region, regions, sizeof region);
        old_dump_type = s.old_dump_type, old_restore_type = s.old_restore_type;
        pointer_x0 = s.pointer[0], pointer_y0 = s.pointer[1];
        pointer_x1 = s.pointer[2], pointer_y1 = s.pointer[3];
        recording = s.recording, framecount = s.framecount;
    }
    palette_state_in(in);
    ghost_state_in(in);
    graphics_state_in(in);
    fonts_state_in(in);
    static std::array<Texto, max_texts> texts;
    static Drawing drawings[max_drawings];
    in.pod(texts);
    in.pod(drawings);
    // Font -1 is allowed as well as 0 to max_fonts - 1; a drawing's region must be one of the 32
    // read above.
    for (const Texto &t : texts) in.check(t.font >= -1 && t.font < max_fonts);
    for (const Drawing &d : drawings) in.check(d.region >= 0 && d.region < 32);
    scroll_state_in(in, s.width, s.height);
    static IMode7 planes[10];
    in.pod(planes);
    // The flag bytes are checked before p.active is read as a bool. An active plane must lie
    // wholly inside the saved screen: at width 320, x 200 with an 120 passes and an 121 does not.
    for (const IMode7 &p : planes)
        in.bools(p, {offsetof(IMode7, active), offsetof(IMode7, blank)}) &&
            in.check(!p.active || (p.x >= 0 && p.y >= 0 && p.an > 0 && p.al > 0 &&
                                   p.x + p.an <= s.width && p.y + p.al <= s.height));
    uint8_t seeds[seed_len], shuffle[256], keys[128];
    int32_t quit = 0, mx = 0, my = 0;
    in.pod(seeds);
    in.pod(shuffle);
    in.pod(keys);
    in.pod(quit);
    in.pod(mx);
    in.pod(my);
    in.check(seeds[seed_len - 1] < seed_len - 1);
    char pack_name[sizeof packfile];
    int32_t entries = 0;
    in.raw(pack_name, sizeof pack_name);
    in.pod(entries);
    // The count is held against the bytes left, in 64 bits so that the product cannot wrap, and
    // the name must contain its terminating zero.
    in.check(entries >= 0 && uint64_t(entries) * sizeof(PackEntry) <= uint64_t(in.end - in.at) &&
             memchr(pack_name, 0, sizeof pack_name));
    const uint8_t *pack_entries = in.at;
    if (in.ok) in.at += size_t(entries) * sizeof(PackEntry);
    sound_state_in(in);
    std::string folder;
    in.text(folder, 4096);
    // The game's files open again from the working folder they were saved in.
    if (in.apply && in.ok && folder != "-" && game_folder[0])
        ryx_chdir((std::string(game_folder) + (folder.empty() ? "" : "/" + folder)).c_str());
    game_files_state_in(in);
    // Bytes left over mean that writer and reader disagree about the layout, so they count as
    // damage too.
    in.check(in.at == in.end);
    // The checking pass ends here; what was read into local tables reaches the game's globals only
    // below.
    if (!in.apply || !in.ok) return;
    texto = texts;
    memcpy(drawing, drawings, sizeof drawing);
    memcpy(im7, planes, sizeof im7);
    memcpy(seed, seeds, sizeof seed);
    memcpy(xlat_rnd, shuffle, sizeof xlat_rnd);
    memcpy(kbdFLAGS, keys, sizeof kbdFLAGS);
    // A key held when the state was saved (the save keys themselves) is not
    // held now unless the player holds it: it would stick.
    keys_as_held_now();
    alt_x = quit;
    input::_mouse_x = mx;
    input::_mouse_y = my;
    memcpy(packfile, pack_name, sizeof packfile);
    // packdir is owned through malloc and free. The old directory is dropped and the count zeroed
    // first, so the count never promises entries that are not there.
    free(packdir);
    packdir = nullptr;
    npackfiles = 0;
    if (entries > 0) {
        packdir = static_cast<PackEntry *>(malloc(size_t(entries) * sizeof(PackEntry)));
        if (!packdir) exer(err_out_of_memory);
        memcpy(packdir, pack_entries, size_t(entries) * sizeof(PackEntry));
        npackfiles = entries;
    }
    // The palette as restored reaches the window (which shows the whole frame
    // each time: the span table stays as saved, for the next erase).
    set_dac();
}

// Guards the `writer` handle, not the file; the writing thread itself never takes it.
std::mutex writer_lock;
std::thread writer;

} // namespace

std::string states_folder() { return game_data_folder("states"); }

// Slot 3 gives slot3.state in the states folder. An empty result means there is no such folder,
// which save_state_slot tests for.
std::string state_slot_path(int slot) {
    const std::string folder = states_folder();
    return folder.empty() ? "" : folder + "/slot" + std::to_string(slot) + ".state";
}

// Returns a copy that no longer depends on the running game, so another thread may work on it
// while frames go on.
std::vector<uint8_t> capture_state() {
    StateOut out;
    parts_out(out);
    return std::move(out.data);
}

// Writes to a temporary name beside the target and renames it at the end, so a failed write leaves
// an earlier state under `path` as it was.
bool write_state_file(const std::string &path, const std::vector<uint8_t> &state,
                      std::string *why) {
    // packed_len goes into compress2 as the room available, the worst case, and comes out as the
    // length used; the buffer is then cut to that.
    uLongf packed_len = compressBound(uLong(state.size()));
    std::vector<uint8_t> file(header_size + packed_len);
    if (compress2(file.data() + header_size, &packed_len, state.data(), uLong(state.size()), 1) !=
        Z_OK) {
        *why = path + ": the state could not be compressed";
        return false;
    }
    file.resize(header_size + packed_len);
    put_header(file.data(), state.size(), packed_len,
               uint32_t(crc32(0, file.data() + header_size, uInt(packed_len))));
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    // write may take only part of the data, so the loop goes on from `done`, and an interrupted
    // call is tried again.
    for (size_t done = 0; ok && done < file.size();) {
        const ssize_t n = write(fd, file.data() + done, file.size() - done);
        if (n <= 0 && errno != EINTR) ok = false;
        if (n > 0) done += size_t(n);
    }
    // The data is forced to disk before the rename, lest the final name point to contents not yet
    // stored.
    ok = ok && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *why = path + ": " + strerror(errno);
        unlink(temp.c_str());
    }
    return ok;
}

// Runs parts_in twice: the first pass only checks, so a damaged state is refused before the second
// one starts changing the game. With check_only the second pass is left out.
bool apply_state(const std::vector<uint8_t> &state, std::string *why, bool check_only) {
    StateIn in;
    in.at = state.data();
    in.end = state.data() + state.size();
    parts_in(in);
    if (!in.ok) {
        *why = "the state is damaged";
        return false;
    }
    if (check_only) return true;
    in = StateIn{state.data(), state.data() + state.size(), true, true};
    parts_in(in);
    return true;
}

// Checks the header, then the checksum, then the unpacked state itself; *out is set only once all
// have passed.
bool read_state_file(const std::string &path, std::vector<uint8_t> *out, std::string *why) {
    auto refuse = [&](const std::string &reason) {
        *why = path + ": " + reason;
        return false;
    };
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return refuse(strerror(errno));
    std::vector<uint8_t> file;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        file.insert(file.end(), chunk, chunk + n);
    const bool read_error = ferror(f);
    fclose(f);
    if (read_error) return refuse(strerror(EIO));
    if (file.size() < header_size || memcmp(file.data(), magic, 8) != 0)
        return refuse("not a RYX save state");
    uint32_t version, crc;
    uint64_t hash, state_len, packed_len;
    // The fields are copied out with memcpy because they are not aligned: the 8-byte hash begins
    // at offset 12 of the file.
    const uint8_t *h = file.data() + 8;
    memcpy(&version, h, 4);
    memcpy(&hash, h + 4, 8);
    memcpy(&state_len, h + 12, 8);
    memcpy(&packed_len, h + 20, 8);
    memcpy(&crc, h + 28, 4);
    if (version != state_format_version)
        return refuse("a save state of format " + std::to_string(version) +
                      ", this run-time reads " + std::to_string(state_format_version));
    if (hash != image_hash) return refuse("a save state of another game image");
    // The checksum covers only the packed bytes, not the header, so state_len gets its own limit
    // before memory is set aside for it. The packed length must match exactly, which refuses both
    // a cut file and one with extra bytes.
    if (packed_len != file.size() - header_size || state_len > largest_state ||
        crc32(0, file.data() + header_size, uInt(packed_len)) != crc)
        return refuse("the save state is damaged");
    if (!can_hold(state_len)) return refuse("not enough memory to read the save state");
    std::vector<uint8_t> state(state_len);
    uLongf got = uLongf(state_len);
    if (uncompress(state.data(), &got, file.data() + header_size, uLong(packed_len)) != Z_OK ||
        got != state_len)
        return refuse("the save state is damaged");
    // Frees the packed bytes, no longer needed, before the state is checked.
    file = {};
    if (!apply_state(state, why, true)) return refuse("the save state is damaged");
    *out = std::move(state);
    return true;
}

bool restore_state_file(const std::string &path, std::string *why) {
    std::vector<uint8_t> state;
    return read_state_file(path, &state, why) && apply_state(state, why);
}

// Returns at once when no write was started or the last was already joined. A std::thread that is
// still joinable must not be destroyed or assigned over, as that terminates the program.
void finish_state_writes() {
    std::lock_guard<std::mutex> hold(writer_lock);
    if (writer.joinable()) writer.join();
}

void save_state_slot(int slot) {
    const std::string path = state_slot_path(slot);
    char text[64];
    if (path.empty() || !make_folders(states_folder())) {
        snprintf(text, sizeof text, "SLOT %d NOT SAVED", slot);
        notice(text, 2000);
        return;
    }
    // The copy is taken now; compressing and writing go on beside the game.
    std::vector<uint8_t> state = capture_state();
    // Must come before the lock is taken, since it locks the same mutex itself, and before
    // `writer` is assigned a new thread.
    finish_state_writes();
    std::lock_guard<std::mutex> hold(writer_lock);
    // The thread owns its copies of the path and the state, so nothing it uses goes away when this
    // function returns.
    writer = std::thread([path, state = std::move(state)] {
        std::string why;
        if (!write_state_file(path, state, &why)) file_fault(path.c_str(), "%s", why.c_str());
    });
    snprintf(text, sizeof text, "SAVED SLOT %d", slot);
    notice(text, 1500);
}

void restore_state_slot(int slot) {
    // A save still being written is finished first, so restoring a slot just saved reads the new
    // file.
    finish_state_writes();
    std::string why;
    char text[64];
    if (restore_state_file(state_slot_path(slot), &why)) {
        snprintf(text, sizeof text, "RESTORED SLOT %d", slot);
    } else {
        fprintf(stderr, "ryx: %s\n", why.c_str());
        snprintf(text, sizeof text, "SLOT %d NOT RESTORED", slot);
    }
    notice(text, 1500);
}
