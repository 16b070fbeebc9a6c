/* What the shell adds to a frame, and the whole program's frame rate.
 *
 * Shell cost: taking the displayed pixels, SDL_UpdateTexture, the copy into the
 * window and the present, at 800 x 450 and 1920 x 1080, beside a plain memcpy of
 * the same frame. The video driver is SDL's choice from the environment: run once
 * with SDL_VIDEODRIVER=dummy and once under xvfb-run with SDL_VIDEODRIVER=x11.
 *
 * Whole program: start-up as the program does it, then loop iterations (events,
 * queued work, uploads, requests, present) with vsync off, a limit of 1000 frames/s
 * and all threads, for each reference shader; beside it the same shader through
 * the frame thread alone, the loop stopped (the runtime-only figure). Counters: fps.
 */
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include "core/app_state.h"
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
constexpr int kFramesPerIteration = 8;

bool started = false;
main_loop_state loop_state;

void start_program()
{
    if (started)
        return;
    started = true;
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    main_loop_begin(&loop_state);
    SDL_RenderSetVSync(g->renderer, 0);
    g->vsync = 0;
    SDL_LockMutex(g->frame_mutex);
    g->fps_limit = 1000;
    g->ns_per_frame = 1000000;
    SDL_UnlockMutex(g->frame_mutex);
    num_shader_threads = omp_get_num_procs();
}

int frames_done() { return loop_state.frame_count; }

void settle()
{
    g->playing = 0;
    g->pending_request = 0;
    while (frame_request_outstanding()) {
        handle_events();
        main_loop_iterate(&loop_state);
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

/* Frames through the whole loop while the frame thread draws them. */
void BM_ProgramFrames(benchmark::State& state)
{
    start_program();
    settle();
    shader_slots[PASS_MAIN].mainImage = kShaders[state.range(0)];
    g->playing = 1;
    int64_t frames = 0;
    for (auto _ : state) {
        const int f0 = frames_done();
        while (frames_done() < f0 + kFramesPerIteration) {
            handle_events();
            main_loop_iterate(&loop_state);
        }
        frames += frames_done() - f0;
    }
    settle();
    shader_slots[PASS_MAIN].mainImage = default_shader;
    state.SetLabel(kShaderNames[state.range(0)]);
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

/* The same shader through the frame thread alone: requests sent and waited for
 * with the shell's loop stopped (the runtime-only figure). */
void BM_RuntimeFrames(benchmark::State& state)
{
    start_program();
    settle();
    shader_slots[PASS_MAIN].mainImage = kShaders[state.range(0)];
    frame_done_take();
    for (auto _ : state) {
        frame_request_send(NEXT_FRAME);
        frame_done_wait();
    }
    shader_slots[PASS_MAIN].mainImage = default_shader;
    state.SetLabel(kShaderNames[state.range(0)]);
    state.counters["fps"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ShellPresent)->Args({800, 450})->Args({1920, 1080})->UseRealTime();
BENCHMARK(BM_FrameMemcpy)->Args({800, 450})->Args({1920, 1080});
BENCHMARK(BM_RuntimeFrames)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFrames)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (started) {
        main_loop_end();
        cleanup();
    }
    return 0;
}
