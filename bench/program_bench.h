/* program_bench.h - what the benchmarks that run the program itself share: its
 * main-loop state, one iteration as the program's own main runs it, and the
 * body of main (SDL's dummy video and audio drivers unless the environment
 * names others, then the benchmarks; the caller ends the program it started). */
#ifndef LX_BENCH_PROGRAM_BENCH_H
#define LX_BENCH_PROGRAM_BENCH_H

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "shell/shell.h"

inline main_loop_state bench_loop_state;

inline void bench_iterate()
{
    handle_events();
    main_loop_iterate(&bench_loop_state);
}

inline void run_benchmarks_on_dummy_drivers(int* argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

#endif
