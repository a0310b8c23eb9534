// vm_state.cpp - the virtual machine's part of a save state.
#include "vm/vm_state.h"

#include <cmath>

#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/turn_order.h"

namespace {

// Every value of the clock and the registers, in the order written.
struct VmScalars {
    int32_t words_below_arena;
    int32_t ip, id, ide, inicio_privadas, nstring;
    int32_t procesos, id_end;
    int32_t reloj, ultimo_reloj;
    double ireloj, freloj;
    int32_t dfps, game_fps, max_saltos, volcados_saltados;
    float ffps;
    int32_t nomitidos;
    int32_t omitidos[max_omitidos];
    int32_t nullstring[4];
    uint32_t since_hundredth;
    int32_t unused; // no padding: a state is the same bytes each time
};

} // namespace

void vm_state_out(StateOut &out) {
    VmScalars s{};
    s.words_below_arena = arena_start();
    s.ip = ip, s.id = id, s.ide = ide, s.inicio_privadas = inicio_privadas, s.nstring = nstring;
    s.procesos = procesos, s.id_end = id_end;
    s.reloj = reloj, s.ultimo_reloj = ultimo_reloj, s.ireloj = ireloj, s.freloj = freloj;
    s.dfps = dfps, s.game_fps = game_fps, s.max_saltos = max_saltos;
    s.volcados_saltados = volcados_saltados, s.ffps = ffps, s.nomitidos = nomitidos;
    memcpy(s.omitidos, omitidos, sizeof s.omitidos);
    memcpy(s.nullstring, nullstring, sizeof s.nullstring);
    s.since_hundredth = clock_since_hundredth();
    out.pod(s);
    out.bytes(mem, size_t(arena_start()) * 4);
    saved_stacks_state_out(out);
}

void vm_state_in(StateIn &in) {
    VmScalars s{};
    in.pod(s);
    // The same image has the same layout.
    in.check(s.words_below_arena == arena_start() && s.nomitidos >= 0 &&
             s.nomitidos <= max_omitidos && s.dfps >= 0 && s.ireloj > 0 && s.ireloj < 1e9 &&
             std::fabs(s.freloj) < 2e9 && std::fabs(s.ffps) < 2e9 && s.max_saltos >= 0 &&
             s.max_saltos <= 10 && s.id_end >= 0 && s.id_end < imem_max);
    uint64_t n = 0;
    in.pod(n);
    in.check(n == uint64_t(arena_start()) * 4 && n <= uint64_t(in.end - in.at));
    const uint8_t *words = in.at;
    if (in.ok) in.at += n;
    saved_stacks_state_in(in);
    if (!in.apply || !in.ok) return;
    memcpy(mem, words, size_t(n));
    ip = s.ip, id = s.id, ide = s.ide, inicio_privadas = s.inicio_privadas, nstring = s.nstring;
    procesos = s.procesos, id_end = s.id_end;
    reloj = s.reloj, ultimo_reloj = s.ultimo_reloj, ireloj = s.ireloj, freloj = s.freloj;
    dfps = s.dfps, game_fps = s.game_fps, max_saltos = s.max_saltos;
    volcados_saltados = s.volcados_saltados, ffps = s.ffps, nomitidos = s.nomitidos;
    memcpy(omitidos, s.omitidos, sizeof s.omitidos);
    memcpy(nullstring, s.nullstring, sizeof s.nullstring);
    sp = 0;
    saltar_volcado = 0;
    // Everything in mem changed: the decoded code and the turn order are read afresh.
    exec_code_current = false;
    sched_touch_all();
    // Only the pacing reference moves: the clock goes on from its saved value.
    clock_resume(s.since_hundredth);
}
