/* webcam_bench.cpp - what a 1280x720 camera costs the main loop per frame: four
 * channel copies of the shared picture (plain and flipped) beside memcpy of the
 * same bytes, and webcam_poll plus the four copies on the camera layer's test
 * source (frames converted on its capture thread). */
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/media.h"
#include "media/webcam.h"
#include "shaders/media_services.h"
#include "thread_cpu.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kChannels = 4;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

/* Four channels on a shared picture set up by hand: no camera is opened. */
struct HandFedChannels {
    webcam_texture views[kChannels] = {};

    HandFedChannels()
    {
        webcam_alloc_frame_buffer(kWidth, kHeight);
        std::memset(g_webcam.buffer, 0x5a, kBytes);
        g_webcam.has_frame = 1;
        g_webcam.frame_serial = 1;
        g_webcam.users = 1; /* the next opens join the "open" camera */
        for (webcam_texture& w : views)
            webcam_texture_open(&w);
    }
    ~HandFedChannels()
    {
        for (webcam_texture& w : views)
            webcam_texture_free(&w);
        webcam_shutdown();
    }
};

void BM_WebcamFourUpdates(benchmark::State& state)
{
    HandFedChannels ch;
    const int flip = int(state.range(0));
    for (auto _ : state) {
        g_webcam.frame_serial++;
        for (webcam_texture& w : ch.views)
            benchmark::DoNotOptimize(webcam_texture_update(&w, flip));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * int64_t(kBytes));
}
BENCHMARK(BM_WebcamFourUpdates)->ArgName("vflip")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFourFrames(benchmark::State& state)
{
    std::vector<uint8_t> src(kBytes, 0x5a);
    std::vector<std::vector<uint8_t>> dst(kChannels, std::vector<uint8_t>(kBytes));
    for (auto _ : state) {
        for (auto& d : dst)
            std::memcpy(d.data(), src.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * int64_t(kBytes));
}
BENCHMARK(BM_MemcpyFourFrames)->Unit(benchmark::kMicrosecond);

/* One webcam_poll that took a new picture plus the four copies; the wait for
 * the capture thread's next frame is not timed. */
void BM_WebcamPollAndFourUpdates(benchmark::State& state)
{
    setenv("LUMIVEX_TEST_CAMERA", "color=c=red:size=1280x720:rate=1000", 1);
    webcam_texture views[kChannels] = {};
    bool opened = true;
    for (webcam_texture& w : views)
        opened = webcam_texture_open(&w) && opened;
    if (!opened || g_webcam.width != kWidth) {
        state.SkipWithError("the camera layer's test source did not open at 1280x720");
    } else {
        webcam_set_output_active(1);
        for (auto _ : state) {
            using clock = std::chrono::steady_clock;
            const uint64_t before = g_webcam.frame_serial;
            for (int tries = 0;; tries++) {
                const auto t0 = clock::now();
                webcam_poll();
                if (g_webcam.frame_serial != before) {
                    for (webcam_texture& w : views)
                        benchmark::DoNotOptimize(webcam_texture_update(&w, 0));
                    state.SetIterationTime(
                        std::chrono::duration<double>(clock::now() - t0).count());
                    break;
                }
                if (tries > 2000) {
                    state.SkipWithError("no frame within 2 s");
                    break;
                }
                SDL_Delay(1);
            }
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * (kChannels + 1) * int64_t(kBytes));
    }
    for (webcam_texture& w : views)
        webcam_texture_free(&w);
    webcam_shutdown();
    unsetenv("LUMIVEX_TEST_CAMERA");
}
BENCHMARK(BM_WebcamPollAndFourUpdates)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* CPU the camera's capture thread spends over 2 s on a 1280x720 picture at
 * 30 fps: with the output off nobody takes the pictures and it converts one a
 * second; on, the channel polls every 5 ms and every picture is converted.
 * The test source's own drawing is part of the figure. */
void BM_CameraThreadCpu(benchmark::State& state)
{
    const bool output = state.range(0) != 0;
    setenv("LUMIVEX_TEST_CAMERA", "color=c=red:size=1280x720:rate=30", 1);
    webcam_texture view = {};
    if (!webcam_texture_open(&view)) {
        state.SkipWithError("the camera layer's test source did not open");
    } else {
        webcam_set_output_active(output);
        for (auto _ : state) {
            const double cpu0 = thread_cpu_seconds("camera");
            if (cpu0 < 0.0) {
                state.SkipWithError("no thread named camera");
                break;
            }
            using clock = std::chrono::steady_clock;
            const auto start = clock::now();
            while (clock::now() - start < std::chrono::seconds(2)) {
                webcam_poll();
                webcam_texture_update(&view, 0);
                SDL_Delay(5);
            }
            const double s = std::chrono::duration<double>(clock::now() - start).count();
            const double cpu = thread_cpu_seconds("camera") - cpu0;
            state.SetIterationTime(s);
            state.counters["cpu_percent"] = 100.0 * cpu / s;
        }
    }
    webcam_texture_free(&view);
    webcam_shutdown();
    unsetenv("LUMIVEX_TEST_CAMERA");
}
BENCHMARK(BM_CameraThreadCpu)
    ->ArgName("output")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
