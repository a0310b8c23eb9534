// Fuzz target: any byte string as a program image file (and as a message
// block) must end in a clear message or a loaded image, never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vm/image.h"
#include "vm/memory.h"
#include "vm/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // fmemopen refuses an empty buffer; an empty image is read from /dev/null.
    FILE *f = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
    if (!f) return 0;
    std::string message;
    ImageStatus status = load_image(f, 0, &message);
    fclose(f);
    // Every refusal except the silent code 's' says what went wrong.
    if (status != image_ok && status != image_silent_end && message.empty()) abort();
    if (status == image_ok) {
        char name[] = "ryx", a1[] = "game.img", a2[] = "--level=3";
        char *argv[] = {name, a1, a2, nullptr};
        copy_arguments(3, argv);
    }
    mem_release();
    ignore_errors = false;

    load_text_block(data, size);
    return 0;
}
