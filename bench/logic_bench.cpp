// logic_bench.cpp - the expression evaluator and the random generator.
//
// BM_calculate evaluates a formula of 60 tokens (numbers of every form, every
// operator level, parentheses, sqrt and the words) and reports evaluations per
// second; BM_calculate_tokens gives the same run per token.  BM_rand draws
// rand(1, 1000) values, against the C library's rand() in BM_rand_libc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "logic/calculate.h"
#include "logic/random.h"

namespace {

const char formula[] = "(12.5 + 0x1F) * 3 - sqrt(144) / 4 + (7 mod 3) * pi - (1 << 4) + "
                       "(255 and 0xF0) / 16 + -2.25 * (8 - 3) + (100 >> 2) - sqrt 81 * 2 + not -9";
constexpr int formula_tokens = 60;

void BM_calculate(benchmark::State &state) {
    size_t len = strlen(formula);
    int32_t v = 0;
    for (auto _ : state) {
        v = calculate(formula, len);
        benchmark::DoNotOptimize(v);
    }
    if (v != 133) state.SkipWithError("wrong value");
    state.SetItemsProcessed(state.iterations());
    state.counters["tokens_per_s"] = benchmark::Counter(double(state.iterations()) * formula_tokens,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_calculate);

void BM_rand(benchmark::State &state) {
    init_rnd(1);
    for (auto _ : state) benchmark::DoNotOptimize(rnd_range(1, 1000));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_rand);

void BM_rand_libc(benchmark::State &state) {
    srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(1 + rand() % 1000);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_rand_libc);

} // namespace
