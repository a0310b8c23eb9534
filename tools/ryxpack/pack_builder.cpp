// pack_builder.cpp - packfile writer, lister and image signature reader.
#include "pack_builder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "files/packfile.h"
#include "vm/bytes.h"
#include "vm/image.h"

namespace {

// Reads program signatures and writes or lists packfiles, reporting failures as false plus a text
// through fail. A packfile is a fixed header, a directory of fixed-size entries and then the
// compressed data. build_packfile assembles all of it in one byte vector, filling in the directory
// as each file's data is appended, and writes it out at the end. list_packfile reads the same
// layout back without decompressing. File closes its stream on every early return.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Overwrites four existing bytes, low byte first; out must already reach at + 3.
void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

// The result is constantly false, so callers can set the text and leave in one return statement. A
// null err drops the text.
bool fail(std::string *err, std::string text) {
    if (err) *err = std::move(text);
    return false;
}

// Appends to data, so callers pass an empty vector.
bool read_whole(const std::string &path, std::vector<uint8_t> *data) {
    File f(fopen(path.c_str(), "rb"));
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) data->insert(data->end(), buf, buf + n);
    return !ferror(f.get());
}

} // namespace

bool image_signature(const char *path, uint32_t *signature, std::string *err) {
    File f(fopen(path, "rb"));
    if (!f) return fail(err, std::string("cannot open ") + path);
    Trailer t = read_trailer(f.get());
    long base = 0;
    // A zero image_len leaves base at 0, which treats the file itself as the image.
    if (t.image_len != 0) {
        if (fseek(f.get(), 0, SEEK_END) != 0) return fail(err, std::string("cannot read ") + path);
        // The image starts where image, data and trailer, counted back from the end, begin: with
        // lengths 300 and 200 and 1000 bytes before the trailer, base is 500.
        base = ftell(f.get()) - long(t.image_len) - long(t.data_len) - trailer_size;
        if (base < 0) return fail(err, std::string(path) + ": damaged trailer");
    }
    uint8_t code = 0;
    // The byte at offset 2 of the image selects where its header lies.
    if (fseek(f.get(), base + 2, SEEK_SET) != 0 || fread(&code, 1, 1, f.get()) != 1)
        return fail(err, std::string(path) + " is not a program image");
    long header;
    if (code == 'j')
        header = header_offset_j;
    else if (code == 0x90)
        header = header_offset_90;
    else
        return fail(err, std::string(path) + " is not a program image");
    // Nine little-endian 32-bit words, the input of program_signature.
    uint8_t raw[36];
    if (fseek(f.get(), base + header, SEEK_SET) != 0 || fread(raw, 1, sizeof raw, f.get()) != 36)
        return fail(err, std::string(path) + ": the program image is truncated");
    int32_t words[9];
    for (int i = 0; i < 9; i++) words[i] = int32_t(le32(raw + 4 * i));
    *signature = program_signature(words);
    return true;
}

bool build_packfile(const char *out, const std::vector<uint32_t> &signatures,
                    const std::vector<std::string> &files, std::string *err) {
    if (signatures.empty() || signatures.size() > size_t(packfile_slots))
        return fail(err, "a packfile serves one to three programs");
    if (files.empty()) return fail(err, "no files to pack");

    // The zero fill matters: name bytes that are not written later stay NUL and end the name.
    size_t dir_end = packfile_header_size + files.size() * packfile_entry_size;
    std::vector<uint8_t> pack(dir_end, 0);
    memcpy(pack.data(), packfile_magic, sizeof packfile_magic);
    // Two signatures A and B fill the slots as A, B, A.
    for (int s = 0; s < packfile_slots; s++)
        put32(pack, 8 + 4 * s, signatures[size_t(s) < signatures.size() ? s : 0]);
    put32(pack, 20, uint32_t(files.size()));

    std::set<std::string> names;
    for (size_t i = 0; i < files.size(); i++) {
        char key[packfile_name_size];
        if (!packfile_key(files[i].c_str(), key))
            return fail(err, files[i] + ": its name and extension must be 1 to 15 characters");
        // Names are compared as stored keys, so files from different directories can collide. A
        // duplicate ends the build.
        if (!names.insert(key).second)
            return fail(err, files[i] + ": a file named " + key + " is already packed");
        std::vector<uint8_t> data;
        if (!read_whole(files[i], &data)) return fail(err, "cannot read " + files[i]);
        // compressBound gives the worst case; compress2 then replaces packed_len with the real
        // size, and the buffer's tail stays unused.
        uLongf packed_len = compressBound(uLong(data.size()));
        std::vector<uint8_t> packed(packed_len);
        if (compress2(packed.data(), &packed_len, data.data(), uLong(data.size()), 9) != Z_OK)
            return fail(err, "cannot compress " + files[i]);
        // Tested before appending, so offsets and lengths fit the signed 32-bit values that the
        // reader uses.
        if (pack.size() + packed_len > 0x7fffffff || data.size() > 0x7fffffff)
            return fail(err, "the packfile would exceed 2 GiB");

        // Kept as an index because the insert below can move the vector's storage.
        size_t at = packfile_header_size + i * packfile_entry_size;
        memcpy(&pack[at], key, strlen(key));
        // The current size is the offset where this file's data will start, so it must be stored
        // before the insert. For the first file it equals dir_end.
        put32(pack, at + 16, uint32_t(pack.size()));
        put32(pack, at + 20, uint32_t(packed_len));
        put32(pack, at + 24, uint32_t(data.size()));
        pack.insert(pack.end(), packed.begin(), packed.begin() + long(packed_len));
    }

    // The output is opened only after all inputs have been packed, so a failure above leaves an
    // existing file untouched.
    File f(fopen(out, "wb"));
    if (!f) return fail(err, std::string("cannot create ") + out);
    // release hands the stream to fclose, which allows its result to be checked without a second
    // close. After a short fwrite it is not reached, and File closes the stream.
    if (fwrite(pack.data(), 1, pack.size(), f.get()) != pack.size() || fclose(f.release()) != 0)
        return fail(err, std::string("cannot write ") + out);
    return true;
}

bool list_packfile(const char *path, std::string *listing, std::string *err) {
    std::vector<uint8_t> data;
    if (!read_whole(path, &data)) return fail(err, std::string("cannot read ") + path);
    // The size test comes first, since the comparison and the header reads below need a full
    // header.
    if (data.size() < size_t(packfile_header_size) ||
        memcmp(data.data(), packfile_magic, sizeof packfile_magic) != 0)
        return fail(err, std::string(path) + " is not a packfile");
    // A count with the top bit set turns negative and is refused. The 64-bit type keeps the
    // directory size from overflowing in the next test.
    int64_t count = int32_t(le32(&data[20]));
    if (count <= 0 || packfile_header_size + count * packfile_entry_size > int64_t(data.size()))
        return fail(err, std::string(path) + ": damaged directory");
    char line[128];
    snprintf(line, sizeof line, "signatures %08x %08x %08x\n", le32(&data[8]), le32(&data[12]),
             le32(&data[16]));
    *listing = line;
    for (int64_t i = 0; i < count; i++) {
        PackEntry entry;
        memcpy(&entry, &data[size_t(packfile_header_size + i * packfile_entry_size)], sizeof entry);
        // Forces an end on a name that fills its whole field, before it is printed as a string.
        entry.name[packfile_name_size - 1] = 0;
        // An empty name marks a deleted entry; its lengths are still printed.
        snprintf(line, sizeof line, "%-15s %d %d\n", entry.name[0] ? entry.name : "(deleted)",
                 entry.stored_len, entry.length);
        *listing += line;
    }
    return true;
}
