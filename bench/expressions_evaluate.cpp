// Evaluation speed per call, each against a peer that does the same arithmetic without the parser:
// a 1,000-term expression against reading and summing its numbers with strtold, and the root search
// against the same pattern search over a compiled function.
#include "expressions/evaluator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string ThousandTerms() {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        if (i > 0)
            text += i % 3 == 0 ? "-" : "+";
        text += std::to_string(i % 97) + "." + std::to_string(i % 10);
        if (i % 4 == 1)
            text += "*2";
    }
    return text;
}

void BM_Evaluate1000Terms(benchmark::State& state) {
    std::string text = ThousandTerms();
    markplate::TSymbolTable table;
    for (auto _ : state)
        benchmark::DoNotOptimize(markplate::Evaluate(text, &table));
}
BENCHMARK(BM_Evaluate1000Terms);

void BM_Peer_Strtold1000Terms(benchmark::State& state) {
    std::string text = ThousandTerms();
    for (auto _ : state) {
        long double sum = 0;
        const char* p = text.c_str();
        while (*p) {
            char* end;
            sum += std::strtold(p, &end);
            p = *end ? end + 1 : end;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Peer_Strtold1000Terms);

void BM_NumRoot(benchmark::State& state) {
    markplate::TSymbolTable table;
    for (auto _ : state)
        benchmark::DoNotOptimize(markplate::Evaluate("num.root(x^2-2, x)", &table));
}
BENCHMARK(BM_NumRoot);

// The same search with the objective compiled in.
void BM_Peer_CompiledPatternSearch(benchmark::State& state) {
    for (auto _ : state) {
        auto f = [](long double x) { return std::fabs(x * x - 2); };
        long double x = 0.500000001L, best = f(x), step = 1;
        for (int i = 0; i < markplate::MaxSearchIterations && x + step != x; ++i) {
            benchmark::DoNotOptimize(x);
            long double up = f(x + step), down;
            if (up < best)
                x += step, best = up, step *= 1.1L;
            else if ((down = f(x - step)) < best)
                x -= step, best = down, step *= -1.1L;
            else
                step /= 2;
        }
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_Peer_CompiledPatternSearch);

} // namespace

BENCHMARK_MAIN();
