// opcodes.cpp - name and operand-count lookup generated from RYX_OPCODES.
#include "vm/opcodes.h"

#include <array>

// Fills a table from the opcode list once, starting from zeroed entries, and answers lookups by
// indexing it with the low 8 bits of the code.
static const std::array<OpcodeInfo, opcode_limit> opcode_table = [] {
    std::array<OpcodeInfo, opcode_limit> t{};
#define RYX_OPCODE_INFO(code, name, operands) t[code] = OpcodeInfo{#name, operands};
    RYX_OPCODES(RYX_OPCODE_INFO)
#undef RYX_OPCODE_INFO
    return t;
}();

const OpcodeInfo &opcode_info(int code) { return opcode_table[code & 0xff]; }
