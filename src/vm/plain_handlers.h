// plain_handlers.h - the handler of every instruction, one label L_<name>
// each, written once and included inside the body of both dispatch loops:
// nucleo_exec (vm/interpreter.cpp), which reaches them through decoded code,
// and the reference loop of the tests, which fetches every word afresh.  The
// pieces they are built from are in vm/handler_pieces.h; what differs
// between the loops (how the next instruction is reached, what a store
// records) each loop defines before it includes this file.  Codes without an
// instruction land on L_NOP.
//
// Included once per loop, as the last part of the function's body; it
// removes the pieces at its end.  The labels and bodies are laid out as the
// inside of that function, which the formatter cannot see here, so it leaves
// them as they are.

// clang-format off
L_NOP:
    // Counted like a jump, so that a harness's limit also ends a run through
    // zeroed memory.
    if (--budget < 0) {
        SYNC();
        budget_point();
        budget = exec_budget;
        OUTSIDE_RAN();
    }
    NEXT;

L_PUSH : {
    int32_t k = m[lip++];
    ROOM(1);
    S[++lsp] = k;
    NEXT;
}
L_STORE : {
    NEED(2, STORE);
    int32_t a = S[lsp - 1];
    CHECK(a, STORE);
    m[a] = S[lsp];
    STORED(a);
    S[lsp - 1] = S[lsp];
    lsp--;
    NEXT;
}
L_OR:
    BINARY(OR, x | y)
L_XOR:
    BINARY(XOR, x ^ y)
L_AND:
    BINARY(AND, x & y)
L_EQ:
    BINARY(EQ, x == y)
L_NE:
    BINARY(NE, x != y)
L_GT:
    BINARY(GT, x > y)
L_LT:
    BINARY(LT, x < y)
L_LE:
    BINARY(LE, x <= y)
L_GE:
    BINARY(GE, x >= y)
L_ADD:
    BINARY(ADD, w_add(x, y))
L_SUB:
    BINARY(SUB, w_sub(x, y))
L_MUL:
    BINARY(MUL, w_mul(x, y))
L_QUOT:
    BINARY(QUOT, w_quot(x, y))
L_MOD:
    BINARY(MOD, w_mod(x, y))
L_SHR:
    BINARY(SHR, w_shr(x, y))
L_SHL:
    BINARY(SHL, w_shl(x, y))
L_NEG : {
    NEED(1, NEG);
    S[lsp] = w_neg(S[lsp]);
    NEXT;
}
L_LOAD : {
    NEED(1, LOAD);
    int32_t a = S[lsp];
    CHECK(a, LOAD);
    S[lsp] = m[a];
    NEXT;
}
L_NOT : {
    NEED(1, NOT);
    S[lsp] = ~S[lsp];
    NEXT;
}
L_ADDID : {
    NEED(1, ADDID);
    S[lsp] = w_add(S[lsp], lid);
    NEXT;
}
L_PUSHID : {
    ROOM(1);
    S[++lsp] = lid;
    NEXT;
}
L_SKIP:
    lip++;
    NEXT;
L_JMP:
    JUMP(m[lip]);
    NEXT;
L_JPF : {
    int32_t a = m[lip++];
    NEED(1, JPF);
    if (!(S[lsp--] & 1)) JUMP(a);
    NEXT;
}
L_CALLB:
    CALL_BUILTIN(CALLB);
    NEXT;
L_CALLBD:
    CALL_BUILTIN(CALLBD);
    // A built-in that leaves no result (the do-nothing ones) called on an
    // empty stack has nothing to drop.
    if (lsp > 0) lsp--;
    NEXT;
L_CALLP : {
    int32_t a = m[lip++];
    m[lid + loc::resume_ip] = lip;
    if (lsp > callp_sp_limit) {
        SYNC();
        exer(err_stack_overflow);
    }
    CHECK(int64_t(a) + 2, CALLP);
    SYNC();
    int32_t p = new_block();
    int32_t *b = m + p;
    memmove(b, m + iloc,
            size_t(iloc_pub_len) * 4); // the template may lie in a block of a damaged image
    b[loc::self_id] = p;
    int32_t older = m[lid + loc::child];
    b[loc::older_sibling] = older;
    if (is_block(older)) m[older + loc::younger_sibling] = p;
    m[lid + loc::child] = p;
    b[loc::caller] = b[loc::parent] = lid;
    if (m[a + 2] == 0) b[loc::call_depth] = w_add(m[lid + loc::call_depth], 1);
    id = lid = p;
    OWN(lid);
    JUMP(a);
    NEXT;
}
L_RET : {
    TO_VALUE_SLOT(RET);
    S[lsp] = lid;
    goto end_process;
}
L_RETV : {
    NEED(1, RETV);
    int32_t v = S[lsp];
    int32_t d = lid;
    TO_VALUE_SLOT(RETV);
    S[lsp] = v;
    int32_t w = m[d + loc::caller];
    if (w != 0 && !(w & 1) && is_block(int64_t(w) - 1))
        saved_stack_set_top(w - 1, m[w - 1 + loc::saved_stack], v);
    goto end_process;
}
end_process : {
    // The running process ends: its caller continues, or the turn is over.
    int32_t d = lid;
    int32_t k = m[d + loc::caller];
    lid = k;
    OWN(lid);
    SYNC();
    elimina_proceso(d);
    if (k & 1) {
        if (!is_block(k)) bad_link(k, d, op_RET, lip);
        JUMP(m[k + loc::resume_ip]);
        NEXT;
    }
    m[ide + loc::ran_this_frame] = 1;
    SYNC();
    return;
}
L_POP : {
    NEED(1, POP);
    lsp--;
    NEXT;
}
L_FRAME:
    YIELD_TURN(FRAME, true);
    NEXT;
L_FRAMEP : {
    NEED(1, FRAMEP);
    int32_t credit = w_add(m[lid + loc::frame_credit], S[lsp]);
    if (credit > 99) {
        credit -= 100;
        m[lid + loc::ran_this_frame] = 1;
    }
    m[lid + loc::frame_credit] = credit;
    YIELD_TURN(FRAMEP, false);
    NEXT;
}
L_NPAR : {
    int32_t n = m[lip++];
    m[lid + loc::param_count] = n;
    m[lid + loc::param_next] = w_sub(lsp + 1, n);
    NEXT;
}
L_PARAM : {
    NEED(1, PARAM);
    int32_t a = S[lsp--];
    CHECK(a, PARAM);
    NEXT_PARAM(slot, PARAM);
    m[a] = S[slot];
    STORED(a);
    NEXT;
}
L_PTYPE:
    m[lid + loc::type_code] = m[lip++];
    inicio_privadas = m[hdr::public_len];
    NEXT;
L_PRIVDATA : {
    int32_t at = lip;
    int32_t end = m[lip++];
    int64_t count = int64_t(end) - at - 1;
    if (count > 0) {
        int64_t to = int64_t(lid) + inicio_privadas;
        CHECK(end - 1, PRIVDATA);
        CHECK(to, PRIVDATA);
        CHECK(to + count - 1, PRIVDATA);
        memmove(m + to, m + at + 1, size_t(count) * 4);
        STORED_RANGE(to, count);
        inicio_privadas = w_add(inicio_privadas, int32_t(count));
    }
    JUMP(end);
    NEXT;
}
L_CASE : {
    int32_t a = m[lip++];
    NEED(2, CASE);
    int32_t v = S[lsp--];
    if (S[lsp] != v) JUMP(a);
    NEXT;
}
L_CASER : {
    int32_t a = m[lip++];
    NEED(3, CASER);
    int32_t hi = S[lsp], lo = S[lsp - 1];
    lsp -= 2;
    int32_t s = S[lsp];
    if (s < lo || s > hi) JUMP(a);
    NEXT;
}
L_INC:
    WORD_STEP(INC, 1, false)
L_POSTINC:
    WORD_STEP(POSTINC, 1, true)
L_DEC:
    WORD_STEP(DEC, -1, false)
L_POSTDEC:
    WORD_STEP(POSTDEC, -1, true)
L_ADDSET:
    WORD_SET(ADDSET, w_add)
L_SUBSET:
    WORD_SET(SUBSET, w_sub)
L_MULSET:
    WORD_SET(MULSET, w_mul)
L_QUOTSET:
    WORD_SET(QUOTSET, w_quot)
L_MODSET:
    WORD_SET(MODSET, w_mod)
L_ANDSET:
    WORD_SET(ANDSET, w_and)
L_ORSET:
    WORD_SET(ORSET, w_or)
L_XORSET:
    WORD_SET(XORSET, w_xor)
L_SHRSET:
    WORD_SET(SHRSET, w_shr)
L_SHLSET:
    WORD_SET(SHLSET, w_shl)
L_PRIVSKIP:
    inicio_privadas = w_add(inicio_privadas, m[lip++]);
    NEXT;
L_CLONE : {
    int32_t a = m[lip++];
    SYNC();
    int32_t p = new_block();
    int32_t *b = m + p;
    memmove(b, m + lid, size_t(iloc_len) * 4); // p is lid when a program freed its own block
    b[loc::self_id] = p;
    b[loc::resume_ip] = lip;
    b[loc::caller] = 0;
    b[loc::younger_sibling] = 0;
    b[loc::child] = 0;
    b[loc::saved_stack] = 0; // records belong to one process
    int32_t older = m[lid + loc::child];
    b[loc::older_sibling] = older;
    if (is_block(older)) m[older + loc::younger_sibling] = p;
    b[loc::parent] = lid;
    m[lid + loc::child] = p;
    JUMP(a);
    NEXT;
}
L_IMPORT : {
    int32_t s = m[lip++];
    uint8_t buf[2];
    size_t n;
    const uint8_t *name = str_bytes(s, buf, &n);
    if (!name) STRING_FAULT(s, IMPORT);
    trace("skipping dll %.*s", int(n), reinterpret_cast<const char *>(name));
    NEXT;
}
L_PUSH2:
    PUSH_N(PUSH2, 2)
L_PUSH3:
    PUSH_N(PUSH3, 3)
L_PUSH4:
    PUSH_N(PUSH4, 4)
L_STOREP : {
    NEED(2, STOREP);
    int32_t a = S[lsp - 1];
    CHECK(a, STOREP);
    m[a] = S[lsp];
    STORED(a);
    lsp -= 2;
    NEXT;
}
L_PUSHLA : {
    int32_t o = m[lip++];
    ROOM(1);
    S[++lsp] = w_add(lid, o);
    NEXT;
}
L_PUSHG : {
    int32_t a = m[lip++];
    CHECK(a, PUSHG);
    ROOM(1);
    S[++lsp] = m[a];
    NEXT;
}
L_LOADL : {
    NEED(1, LOADL);
    int64_t a = int64_t(lid) + S[lsp];
    CHECK(a, LOADL);
    S[lsp] = m[a];
    NEXT;
}
L_PUSHL : {
    int64_t a = int64_t(lid) + m[lip++];
    CHECK(a, PUSHL);
    ROOM(1);
    S[++lsp] = m[a];
    NEXT;
}
L_PARAML : {
    int64_t a = int64_t(lid) + m[lip++];
    CHECK(a, PARAML);
    NEXT_PARAM(slot, PARAML);
    m[a] = S[slot];
    STORED(a);
    NEXT;
}
L_INDEX : {
    NEED(2, INDEX);
    int64_t a = int64_t(S[lsp - 1]) + S[lsp];
    CHECK(a, INDEX);
    S[--lsp] = m[a];
    NEXT;
}
L_ADDK:
    CONST_OP(ADDK, w_add)
L_LOADK : {
    int32_t k = m[lip++];
    NEED(1, LOADK);
    int64_t a = int64_t(S[lsp]) + k;
    CHECK(a, LOADK);
    S[lsp] = m[a];
    NEXT;
}
L_MULK:
    CONST_OP(MULK, w_mul)
L_IDXK : {
    int32_t k = m[lip++];
    NEED(2, IDXK);
    S[lsp - 1] = w_add(S[lsp - 1], w_mul(S[lsp], k));
    lsp--;
    NEXT;
}
L_STOREK : {
    int32_t k = m[lip++];
    NEED(1, STOREK);
    int32_t a = S[lsp--];
    CHECK(a, STOREK);
    m[a] = k;
    STORED(a);
    NEXT;
}
L_SUBK:
    CONST_OP(SUBK, w_sub)
L_QUOTK:
    CONST_OP(QUOTK, w_quot)
    // the byte family: memb elements (b, i) = byte 4 * b + i
L_BLOAD:
    NARROW_LOAD(BLOAD, mb, 4)
L_BSTORE:
    NARROW_STORE(BSTORE, mb, uint8_t, 4)
L_BINC:
    NARROW_STEP(BINC, mb, uint8_t, 4, 1, false)
L_BPOSTINC:
    NARROW_STEP(BPOSTINC, mb, uint8_t, 4, 1, true)
L_BDEC:
    NARROW_STEP(BDEC, mb, uint8_t, 4, -1, false)
L_BPOSTDEC:
    NARROW_STEP(BPOSTDEC, mb, uint8_t, 4, -1, true)
L_BADDSET:
    NARROW_SET(BADDSET, mb, uint8_t, 4, u_add)
L_BSUBSET:
    NARROW_SET(BSUBSET, mb, uint8_t, 4, u_sub)
L_BMULSET:
    NARROW_SET(BMULSET, mb, uint8_t, 4, u_mul)
L_BQUOTSET:
    NARROW_SET(BQUOTSET, mb, uint8_t, 4, u_quot)
L_BMODSET:
    NARROW_SET(BMODSET, mb, uint8_t, 4, u_mod)
L_BANDSET:
    NARROW_SET(BANDSET, mb, uint8_t, 4, u_and)
L_BORSET:
    NARROW_SET(BORSET, mb, uint8_t, 4, u_or)
L_BXORSET:
    NARROW_SET(BXORSET, mb, uint8_t, 4, u_xor)
L_BSHRSET:
    NARROW_SET(BSHRSET, mb, uint8_t, 4, u_shr)
L_BSHLSET:
    NARROW_SET(BSHLSET, mb, uint8_t, 4, u_shl)
L_BPARAM:
    NARROW_PARAM(BPARAM, mb, uint8_t, 4)
L_SSTORE:
    STRING_INTO(SSTORE, str_store)
L_SPREP : {
    NEED(2, SPREP);
    if (!str_prepare(S[lsp - 1], S[lsp])) STRING_FAULT(S[lsp - 1], SPREP);
    STORED_STRING(S[lsp - 1]);
    NEXT;
}
L_SADDSET:
    STRING_INTO(SADDSET, str_append)
L_SCAT : {
    NEED(2, SCAT);
    int32_t a = S[lsp - 1], b = S[lsp];
    int32_t t = str_concat(a, b);
    if (!t) STRING_FAULT(str_length(a) < 0 ? a : b, SCAT);
    S[--lsp] = t;
    NEXT;
}
L_SSUB : {
    NEED(2, SSUB);
    int32_t t = str_sub(S[lsp - 1], S[lsp]);
    if (!t) STRING_FAULT(S[lsp - 1], SSUB);
    S[--lsp] = t;
    NEXT;
}
L_SSUBSET : {
    NEED(2, SSUBSET);
    if (!str_sub_set(S[lsp - 1], S[lsp])) STRING_FAULT(S[lsp - 1], SSUBSET);
    STORED_STRING(S[lsp - 1]);
    lsp--;
    NEXT;
}
L_SLEN : {
    NEED(1, SLEN);
    int64_t n = str_length(S[lsp]);
    if (n < 0) STRING_FAULT(S[lsp], SLEN);
    S[lsp] = int32_t(n);
    NEXT;
}
L_SEQ:
    STRING_COMPARE(SEQ, ==)
L_SNE:
    STRING_COMPARE(SNE, !=)
L_SGT:
    STRING_COMPARE(SGT, >)
L_SLT:
    STRING_COMPARE(SLT, <)
L_SLE:
    STRING_COMPARE(SLE, <=)
L_SGE:
    STRING_COMPARE(SGE, >=)
L_SPARAM : {
    NEED(1, SPARAM);
    int32_t d = S[lsp--];
    NEXT_PARAM(slot, SPARAM);
    if (!str_store(d, S[slot])) STRING_FAULT(str_room(d) < 0 ? d : S[slot], SPARAM);
    STORED_STRING(d);
    NEXT;
}
    // the 16-bit family: memw elements (b, i) = half-word 2 * b + i
L_WLOAD:
    NARROW_LOAD(WLOAD, mw, 2)
L_WSTORE:
    NARROW_STORE(WSTORE, mw, uint16_t, 2)
L_WINC:
    NARROW_STEP(WINC, mw, uint16_t, 2, 1, false)
L_WPOSTINC:
    NARROW_STEP(WPOSTINC, mw, uint16_t, 2, 1, true)
L_WDEC:
    NARROW_STEP(WDEC, mw, uint16_t, 2, -1, false)
L_WPOSTDEC:
    NARROW_STEP(WPOSTDEC, mw, uint16_t, 2, -1, true)
L_WADDSET:
    NARROW_SET(WADDSET, mw, uint16_t, 2, u_add)
L_WSUBSET:
    NARROW_SET(WSUBSET, mw, uint16_t, 2, u_sub)
L_WMULSET:
    NARROW_SET(WMULSET, mw, uint16_t, 2, u_mul)
L_WQUOTSET:
    NARROW_SET(WQUOTSET, mw, uint16_t, 2, u_quot)
L_WMODSET:
    NARROW_SET(WMODSET, mw, uint16_t, 2, u_mod)
L_WANDSET:
    NARROW_SET(WANDSET, mw, uint16_t, 2, u_and)
L_WORSET:
    NARROW_SET(WORSET, mw, uint16_t, 2, u_or)
L_WXORSET:
    NARROW_SET(WXORSET, mw, uint16_t, 2, u_xor)
L_WSHRSET:
    NARROW_SET(WSHRSET, mw, uint16_t, 2, u_shr)
L_WSHLSET:
    NARROW_SET(WSHLSET, mw, uint16_t, 2, u_shl)
L_WPARAM:
    NARROW_PARAM(WPARAM, mw, uint16_t, 2)
// clang-format on

#undef NEED
#undef ROOM
#undef CHECK
#undef ELEMENT
#undef CHECK_SLOT
#undef STRING_FAULT
#undef TO_VALUE_SLOT
#undef CALL_BUILTIN
#undef YIELD_TURN
#undef BINARY
#undef CONST_OP
#undef PUSH_N
#undef WORD_SET
#undef WORD_STEP
#undef STRING_COMPARE
#undef STRING_INTO
#undef NEXT_PARAM
#undef NARROW_LOAD
#undef NARROW_STORE
#undef NARROW_STEP
#undef NARROW_SET
#undef NARROW_PARAM
