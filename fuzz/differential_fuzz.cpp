// Fuzz target: the dispatch loop against the plain reference loop.  A program
// image (the form of run_fuzz: ten header words, then the words from 9 on)
// runs for up to 20 frames under a budget of 20000 through each loop; the two
// runs must leave the same memory (image, blocks and every touched page of the
// arena), stack with its guard words, registers, output and trace.  A
// difference is printed and aborts.
//
// Bytes 36 .. 39 (the unpacked length, which the target sets itself) choose
// the budget: with the top bit of byte 39 clear, 20000 and no poll; with it
// set, byte 36 is the budget, byte 37 the number of polls, the low six bits of
// byte 38 the refill less one and its top two bits where the poll writes (ip
// - 1 .. ip + 2), and the low seven bits of byte 39 the bits it flips there.
//
// Built-ins of other subsystems end the run where they are called, as do all
// exits; the VM's own (signal, let_me_alone...) run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "differential.h"
#include "vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> image;
    if (!make_fuzz_image(data, size, image)) return 0;
    DiffLimits lim; // 20 frames, budget 20000, no poll
    if (data[39] & 0x80) {
        lim.budget = data[36];
        lim.refills = data[37];
        lim.refill = 1 + (data[38] & 63);
        lim.poll_at = (data[38] >> 6) - 1;
        lim.poll_xor = data[39] & 0x7F;
    }
    const std::string d = diff_loops(image, lim);
    if (!d.empty()) {
        fprintf(stderr, "the loops differ:\n%s", d.c_str());
        abort();
    }
    return 0;
}
