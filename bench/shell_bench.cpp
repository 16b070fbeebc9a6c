/* What the shell adds to a frame, and the whole program's frame rate.
 *
 * Shell cost: taking the displayed pixels, SDL_UpdateTexture, the copy into the
 * window and the present, at 800 x 450 and 1920 x 1080, beside a plain memcpy of
 * the same frame. The video driver is SDL's choice from the environment: run once
 * with SDL_VIDEODRIVER=dummy and once under xvfb-run with SDL_VIDEODRIVER=x11.
 *
 * Whole program: start-up as the program does it, then loop iterations (events,
 * queued work, uploads, requests, present) with vsync off and a limit of 1000
 * frames/s, for each reference shader on one and on all threads; interleaved with
 * rounds of the same shader through the frame thread alone, the loop stopped (the
 * runtime-only figure). Counters: both frame rates and their ratio. The CPU the
 * program takes at rest is bench/rest_cpu.sh's.
 */
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "program_bench.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"

extern "C" {
void bench_gradient(vec4* fragColor, vec2 fragCoord);
void bench_noise(vec4* fragColor, vec2 fragCoord);
void bench_raymarch(vec4* fragColor, vec2 fragCoord);
}

namespace {

const mainimage_fn kShaders[] = {bench_gradient, bench_noise, bench_raymarch};
const char* const kShaderNames[] = {"gradient", "noise", "raymarch"};

bool started = false;

void start_program()
{
    if (started)
        return;
    started = true;
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    main_loop_begin(&bench_loop_state);
    SDL_RenderSetVSync(g->renderer, 0);
    g->vsync = 0;
    SDL_LockMutex(g->frame_mutex);
    g->fps_limit = 1000;
    g->ns_per_frame = 1000000;
    SDL_UnlockMutex(g->frame_mutex);
    num_shader_threads = omp_get_num_procs();
}

int frames_done() { return bench_loop_state.frame_count; }

void settle()
{
    g->playing = 0;
    g->pending_request = 0;
    while (frame_request_outstanding()) {
        handle_events();
        main_loop_iterate(&bench_loop_state);
    }
}

/* The shell's share of one displayed frame: pixels to texture to window. */
void BM_ShellPresent(benchmark::State& state)
{
    start_program();
    settle();
    const int w = (int)state.range(0), h = (int)state.range(1);
    g->shader_w = w;
    g->shader_h = h;
    pass_ensure_main_and_run(w, h);
    pass_update_imain_resolution();
    pass_sync_display_size();
    g->display_rect = SDL_FRect{0, 41, 800, 450};
    for (auto _ : state) {
        int pw = 0, ph = 0;
        const uint32_t* px = pass_display_rgba8_pixels_sized(&pw, &ph);
        SDL_UpdateTexture(g->display_tex, nullptr, px, pw * 4);
        SDL_RenderClear(g->renderer);
        SDL_RenderCopyF(g->renderer, g->display_tex, nullptr, &g->display_rect);
        SDL_RenderPresent(g->renderer);
    }
    state.SetLabel(SDL_GetCurrentVideoDriver());
    state.SetBytesProcessed((int64_t)state.iterations() * w * h * 4);
    g->shader_w = 800;
    g->shader_h = 450;
    pass_ensure_main_and_run(800, 450);
    pass_update_imain_resolution();
    pass_sync_display_size();
}

void BM_FrameMemcpy(benchmark::State& state)
{
    const size_t n = (size_t)state.range(0) * (size_t)state.range(1);
    std::vector<uint32_t> a(n, 0x80402010u), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n * 4);
}

/* A round lasts about this long: many rounds for the medians, enough frames in each
 * for a steady rate. */
constexpr double kRoundSeconds = 0.1;
constexpr int kMinRoundFrames = 3;

/* The whole program: loop iterations while playing, frames counted as the loop
 * takes them and timed from the first finished one on, so the start of the round is
 * left out. Ends with the loop settled (nothing in flight). Seconds per frame. */
double program_round_s(int round_frames)
{
    g->playing = 1;
    auto step = [] {
        handle_events();
        main_loop_iterate(&bench_loop_state);
    };
    const int f0 = frames_done();
    while (frames_done() == f0)
        step();
    const int f1 = frames_done();
    const auto t0 = std::chrono::steady_clock::now();
    while (frames_done() < f1 + round_frames)
        step();
    const auto t1 = std::chrono::steady_clock::now();
    const int frames = frames_done() - f1;
    settle();
    return std::chrono::duration<double>(t1 - t0).count() / frames;
}

/* The frame thread alone on the same state: requests sent and waited for with the
 * loop stopped. Seconds per frame. */
double runtime_round_s(int round_frames)
{
    frame_done_take();
    frame_request_send(NEXT_FRAME);
    frame_done_wait();
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < round_frames; k++) {
        frame_request_send(NEXT_FRAME);
        frame_done_wait();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / round_frames;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/* The whole program's frame rate beside the frame thread's alone, same shader, size,
 * threads and schedule, one round of each per iteration in alternating order so that
 * both see the same machine; medians of the rounds' frame times. ratio = program fps /
 * runtime fps (1: the loop costs the frames nothing). */
void BM_ProgramVsRuntime(benchmark::State& state)
{
    start_program();
    settle();
    const int threads = state.range(1) > 0 ? (int)state.range(1) : omp_get_num_procs();
    const int saved_threads = num_shader_threads;
    num_shader_threads = threads;
    shader_slots[PASS_MAIN].mainImage = kShaders[state.range(0)];
    const int round_frames =
        std::max(kMinRoundFrames, (int)(kRoundSeconds / runtime_round_s(kMinRoundFrames)));
    std::vector<double> program, runtime;
    bool program_first = true;
    for (auto _ : state) {
        if (program_first) {
            program.push_back(program_round_s(round_frames));
            runtime.push_back(runtime_round_s(round_frames));
        } else {
            runtime.push_back(runtime_round_s(round_frames));
            program.push_back(program_round_s(round_frames));
        }
        program_first = !program_first;
        state.SetIterationTime(program.back() * round_frames);
    }
    shader_slots[PASS_MAIN].mainImage = default_shader;
    num_shader_threads = saved_threads;
    const double tp = median(program), tr = median(runtime);
    state.counters["program_fps"] = 1.0 / tp;
    state.counters["runtime_fps"] = 1.0 / tr;
    state.counters["ratio"] = tr / tp;
    state.counters["rounds"] = (double)program.size();
    state.SetLabel(std::string(kShaderNames[state.range(0)]) + " " + std::to_string(threads) +
                   " threads, " + SDL_GetCurrentVideoDriver());
}

BENCHMARK(BM_ShellPresent)->Args({800, 450})->Args({1920, 1080})->UseRealTime();
BENCHMARK(BM_FrameMemcpy)->Args({800, 450})->Args({1920, 1080});
BENCHMARK(BM_ProgramVsRuntime)
    ->ArgNames({"shader", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    run_benchmarks_on_dummy_drivers(&argc, argv);
    if (started) {
        main_loop_end();
        cleanup();
    }
    return 0;
}
