// Fuzz target: any text as assembler source either assembles into an image
// that ryxdis reads back (or refuses for the code byte `.codebyte` asked for),
// or is refused with "input:line:column: error: message" lines, each
// followed by its source line and a caret line (both indented).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assembler.h"
#include "disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string source(reinterpret_cast<const char *>(data), size);
    AsmResult r = ryx_assemble_text(source);
    if (!r.ok) {
        if (r.errors.empty() || !r.image.empty()) abort();
        // Every error line names the source, a line and a column.
        for (size_t at = 0; at < r.errors.size();) {
            size_t nl = r.errors.find('\n', at);
            if (nl == std::string::npos) abort();
            const std::string line = r.errors.substr(at, nl - at);
            at = nl + 1;
            if (line.compare(0, 4, "    ") == 0) continue; // the source line or its caret
            unsigned row = 0, col = 0;
            int used = 0;
            if (sscanf(line.c_str(), "input:%u:%u: error: %n", &row, &col, &used) != 2 || !used ||
                row < 1 || col < 1)
                abort();
        }
        return 0;
    }
    DisImage im;
    std::string err;
    // .codebyte may ask for a code byte no image has (to test refusals): ryxdis
    // then says so; any other image must read back.
    const bool image_code = r.image.size() > 2 && (r.image[2] == 'j' || r.image[2] == 0x90);
    if (!dis_read(r.image, im, err)) {
        if (image_code || err.find("unknown code byte") == std::string::npos) abort();
        return 0;
    }
    dis_listing(im, {});
    return 0;
}
