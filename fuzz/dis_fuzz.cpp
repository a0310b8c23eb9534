// Fuzz target: any byte string given to ryxdis is listed or refused with a
// reason, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    DisImage im;
    std::string err;
    if (!dis_read(bytes, im, err)) {
        if (err.empty()) abort();
        return 0;
    }
    dis_listing(im, {});
    // A range that covers the whole image and runs past both of its ends.
    DisOptions opt;
    opt.ranges.push_back({0, int64_t(im.w.size()) + 8});
    dis_listing(im, opt);
    return 0;
}
