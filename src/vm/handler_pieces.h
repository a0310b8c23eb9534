// handler_pieces.h - the pieces the plain instruction handlers are built
// from, shared by the run-time's dispatch loop (nucleo_exec) and the
// reference loop of the tests: stack and address checks, the fault paths,
// the end of a turn, the built-in call, and one macro for each family of
// instructions (binary operations, set-ops, steps, strings, the byte and
// 16-bit views).
//
// Included once at file scope before the loop function; the bodies that use
// these pieces are in vm/plain_handlers.h, which removes them again at its end.
// The pieces expand inside the loop and use its locals: m (mem), mb and mw
// (its byte and 16-bit views), S (pila), lim (mem_words), and the cached
// registers lsp, lip, lid and budget.  The including loop defines what
// differs between loops before it includes vm/plain_handlers.h:
//
//     SYNC()            writes the cached registers back to the globals
//     NEXT              dispatches the instruction at lip
//     JUMP(target)      sets lip to a jump target and counts the jump
//     STORED(a)         a store into word a happened (the scheduler, the
//                       decoded code)
//     STORED_RANGE(a, n), STORED_STRING(d)   the same for words a .. a+n-1
//                       and for the string at d
//     OWN(b)            block b runs from here on
//     OUTSIDE_RAN()     code outside the loop ran (a built-in, the poll)
//
// OP names the instruction for fault lines (op_OP).

// n values must be on the stack (slots 1 .. sp).
#define NEED(n, OP)                                                                                \
    if (lsp < (n)) {                                                                               \
        SYNC();                                                                                    \
        underflow(op_##OP, lip);                                                                   \
    }
// Room for n more values.
#define ROOM(n)                                                                                    \
    if (lsp > pila_size - 1 - (n)) {                                                               \
        SYNC();                                                                                    \
        exer(err_stack_overflow);                                                                  \
    }
#define CHECK(a, OP)                                                                               \
    if (uint64_t(int64_t(a)) >= lim) {                                                             \
        SYNC();                                                                                    \
        bad_address(a, op_##OP, lip);                                                              \
    }
// e = the element of the pair (b, i) at S[at - 1], S[at] in the byte view
// (SCALE 4) or the 16-bit view (SCALE 2), checked.
#define ELEMENT(e, at, SCALE, OP)                                                                  \
    int64_t e = int64_t(S[(at)-1]) * (SCALE) + S[at];                                              \
    if (uint64_t(e) >= lim * (SCALE)) {                                                            \
        SYNC();                                                                                    \
        bad_element(e, op_##OP, lip, SCALE);                                                       \
    }
#define CHECK_SLOT(i, OP)                                                                          \
    if (uint32_t(i) >= uint32_t(pila_size)) {                                                      \
        SYNC();                                                                                    \
        bad_stack_index(i, op_##OP, lip);                                                          \
    }
// sp = the slot where the value of the running process's call belongs.
#define TO_VALUE_SLOT(OP)                                                                          \
    do {                                                                                           \
        int32_t base = w_sub(m[lid + loc::param_next], m[lid + loc::param_count]);                 \
        CHECK_SLOT(base, OP);                                                                      \
        lsp = base;                                                                                \
    } while (0)
// The running process yields the rest of its turn (end_turn); its caller
// continues or nucleo_exec returns.
#define YIELD_TURN(OP, MARK)                                                                       \
    do {                                                                                           \
        m[lid + loc::resume_ip] = lip;                                                             \
        TO_VALUE_SLOT(OP);                                                                         \
        SYNC();                                                                                    \
        if (!end_turn(MARK, op_##OP)) return;                                                      \
        lsp = sp, lid = id;                                                                        \
        OWN(lid);                                                                                  \
        JUMP(ip);                                                                                  \
    } while (0)
// Runs built-in n (the operand); function() reads ip on the operand.
#define CALL_BUILTIN(OP)                                                                           \
    do {                                                                                           \
        SYNC();                                                                                    \
        function();                                                                                \
        sched_touch_all();                                                                         \
        OUTSIDE_RAN();                                                                             \
        lsp = sp;                                                                                  \
        lip = ip;                                                                                  \
        if (lsp < 0) underflow(op_##OP, lip);                                                      \
        if (lsp > pila_size - 1) exer(err_stack_overflow);                                         \
    } while (0)
#define STRING_FAULT(a, OP)                                                                        \
    do {                                                                                           \
        SYNC();                                                                                    \
        bad_string(a, op_##OP, lip);                                                               \
    } while (0)

// x y -> f(x, y)
#define BINARY(OP, F)                                                                              \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        int32_t x = S[lsp - 1], y = S[lsp];                                                        \
        S[--lsp] = F;                                                                              \
        NEXT;                                                                                      \
    }
// -> k1 .. kN, the operands
#define PUSH_N(OP, N)                                                                              \
    {                                                                                              \
        ROOM(N);                                                                                   \
        for (int j = 0; j < N; j++) S[lsp + 1 + j] = m[lip + j];                                   \
        lsp += N;                                                                                  \
        lip += N;                                                                                  \
        NEXT;                                                                                      \
    }
// x -> f(x, k), k the operand
#define CONST_OP(OP, F)                                                                            \
    {                                                                                              \
        int32_t k = m[lip++];                                                                      \
        NEED(1, OP);                                                                               \
        S[lsp] = F(S[lsp], k);                                                                     \
        NEXT;                                                                                      \
    }
// a v -> mem[a] = f(mem[a], v)
#define WORD_SET(OP, F)                                                                            \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        int32_t a = S[lsp - 1];                                                                    \
        CHECK(a, OP);                                                                              \
        int32_t r = F(m[a], S[lsp]);                                                               \
        m[a] = r;                                                                                  \
        STORED(a);                                                                                 \
        S[--lsp] = r;                                                                              \
        NEXT;                                                                                      \
    }
// a -> mem[a] += d; pushes the new value (POST: the old one)
#define WORD_STEP(OP, D, POST)                                                                     \
    {                                                                                              \
        NEED(1, OP);                                                                               \
        int32_t a = S[lsp];                                                                        \
        CHECK(a, OP);                                                                              \
        const int32_t old = m[a], now = w_add(old, D);                                             \
        m[a] = now;                                                                                \
        STORED(a);                                                                                 \
        S[lsp] = POST ? old : now;                                                                 \
        NEXT;                                                                                      \
    }
// d s -> d, string d changed by f(d, s)
#define STRING_INTO(OP, F)                                                                         \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        int32_t d = S[lsp - 1], s = S[lsp];                                                        \
        if (!F(d, s)) STRING_FAULT(str_room(d) < 0 ? d : s, OP);                                   \
        STORED_STRING(d);                                                                          \
        lsp--;                                                                                     \
        NEXT;                                                                                      \
    }
// a b -> compare(a, b) REL 0
#define STRING_COMPARE(OP, REL)                                                                    \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        bool ok;                                                                                   \
        int c = str_compare(S[lsp - 1], S[lsp], &ok);                                              \
        if (!ok) STRING_FAULT(str_length(S[lsp - 1]) < 0 ? S[lsp - 1] : S[lsp], OP);               \
        S[--lsp] = c REL 0;                                                                        \
        NEXT;                                                                                      \
    }
// The slot of the next parameter of the running process, checked.
#define NEXT_PARAM(var, OP)                                                                        \
    int32_t var = m[lid + loc::param_next];                                                        \
    CHECK_SLOT(var, OP);                                                                           \
    m[lid + loc::param_next] = var + 1;
// The byte (P = B, view V = mb of T = uint8_t, SCALE 4) and 16-bit (P = W,
// V = mw, T = uint16_t, SCALE 2) families.  Values are unsigned; v is taken
// to its low 8 (16) bits.
// b i -> element
#define NARROW_LOAD(OP, V, SCALE)                                                                  \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        ELEMENT(e, lsp, SCALE, OP);                                                                \
        S[--lsp] = V[e];                                                                           \
        NEXT;                                                                                      \
    }
// b i v -> element = v; pushes the element
#define NARROW_STORE(OP, V, T, SCALE)                                                              \
    {                                                                                              \
        NEED(3, OP);                                                                               \
        ELEMENT(e, lsp - 1, SCALE, OP);                                                            \
        V[e] = T(S[lsp]);                                                                          \
        STORED(e / (SCALE));                                                                       \
        lsp -= 2;                                                                                  \
        S[lsp] = V[e];                                                                             \
        NEXT;                                                                                      \
    }
// b i -> element += d, wrapping; pushes the new value (POST: the old one)
#define NARROW_STEP(OP, V, T, SCALE, D, POST)                                                      \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        ELEMENT(e, lsp, SCALE, OP);                                                                \
        T old = V[e];                                                                              \
        V[e] = T(old + D);                                                                         \
        STORED(e / (SCALE));                                                                       \
        S[--lsp] = POST ? old : V[e];                                                              \
        NEXT;                                                                                      \
    }
// b i v -> element = f(element, v), kept to T
#define NARROW_SET(OP, V, T, SCALE, F)                                                             \
    {                                                                                              \
        NEED(3, OP);                                                                               \
        ELEMENT(e, lsp - 1, SCALE, OP);                                                            \
        T r = T(F(V[e], T(S[lsp])));                                                               \
        V[e] = r;                                                                                  \
        STORED(e / (SCALE));                                                                       \
        lsp -= 2;                                                                                  \
        S[lsp] = r;                                                                                \
        NEXT;                                                                                      \
    }
// b i -> ; element = the next parameter converted to T
#define NARROW_PARAM(OP, V, T, SCALE)                                                              \
    {                                                                                              \
        NEED(2, OP);                                                                               \
        ELEMENT(e, lsp, SCALE, OP);                                                                \
        lsp -= 2;                                                                                  \
        NEXT_PARAM(slot, OP);                                                                      \
        V[e] = param_element<T>(S[slot]);                                                          \
        STORED(e / (SCALE));                                                                       \
        NEXT;                                                                                      \
    }
