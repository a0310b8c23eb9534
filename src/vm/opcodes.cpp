// opcodes.cpp - name, operand-count and stack-count lookup generated from
// RYX_OPCODES and RYX_OPCODE_DOCS.
#include "vm/opcodes.h"

#include <array>

#include "vm/opcode_docs.h"

// Fills a table indexed by instruction code once, at static initialization; the pass that assigns
// whole entries must run before the one that sets pops and pushes, or it would overwrite those
// counts.
static const std::array<OpcodeInfo, opcode_limit> opcode_table = [] {
    std::array<OpcodeInfo, opcode_limit> t{};
#define RYX_OPCODE_INFO(code, name, operands) t[code] = OpcodeInfo{#name, operands};
    RYX_OPCODES(RYX_OPCODE_INFO)
#undef RYX_OPCODE_INFO
#define RYX_OPCODE_COUNTS(name, taken, left, operands, stack, effect)                              \
    t[op_##name].pops = taken;                                                                     \
    t[op_##name].pushes = left;
    RYX_OPCODE_DOCS(RYX_OPCODE_COUNTS)
#undef RYX_OPCODE_COUNTS
    return t;
}();

// The mask keeps only the low 8 bits, so 256 becomes index 0 and -1 becomes index 255.
const OpcodeInfo &opcode_info(int code) { return opcode_table[code & 0xff]; }
