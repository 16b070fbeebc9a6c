/* Cost of the exported math calls as a shader library sees them. */
#include <benchmark/benchmark.h>

#include "lumivex.h"

static void BM_DotV3(benchmark::State& state)
{
    vec3 a = make_v3(1, 2, 3), b = make_v3(4, 5, 6);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(dot_v3s(a, b));
    }
}
BENCHMARK(BM_DotV3);

static void BM_MultM4V4(benchmark::State& state)
{
    mat4 m;
    translation_m4(m, 1, 2, 3);
    vec4 v = make_v4(1, 2, 3, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(mult_m4_v4(m, v));
    }
}
BENCHMARK(BM_MultM4V4);
