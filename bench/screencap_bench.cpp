/* screencap_bench.cpp - the screen capture on the current $DISPLAY: frames per
 * second at 1280x720 (option 2, 60 asked) beside ffmpeg's own x11grab into the
 * null muxer on the same display, and the capture thread's CPU time over 2 s
 * with the output off and on. Run it on a server of that size:
 *
 *     xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_screencap
 */
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "media/media.h"
#include "media/screencap.h"
#include "shaders/media_services.h"
#include "thread_cpu.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kFps = 60, kOpt = 2;
constexpr double kCaptureSeconds = 3.0, kCpuSeconds = 2.0;
constexpr int kFfmpegSeconds = 5;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

/* One capture channel on the display, frames flowing (or not), closed at the end. */
struct CaptureChannel {
    screencap_texture view{};
    bool ok = false;

    explicit CaptureChannel(bool output)
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        screencap_apply_prefs(kFps, kOpt);
        if (!screencap_texture_open(&view))
            return;
        screencap_set_output_active(output);
        const auto start = clock_type::now();
        while (output && !screencap_has_frame() && seconds_since(start) < 2.0)
            SDL_Delay(1);
        ok = !output || screencap_has_frame();
    }
    ~CaptureChannel()
    {
        screencap_texture_free(&view);
        screencap_shutdown();
        SDL_Quit();
    }
};

/* Frames the capture thread delivered so far. */
int64_t frames_captured()
{
    return (int64_t)(screencap_time() * g_screencap.screencap_fps_f64 + 0.5);
}

/* The capture thread's CPU time in seconds; -1 when there is none. */
double capture_thread_cpu() { return thread_cpu_seconds("screencap"); }

/* Captured frames per second, and how many of them one channel copied when
 * polled every millisecond as a busy main loop would. */
void BM_CaptureFps(benchmark::State& state)
{
    CaptureChannel ch(true);
    if (!ch.ok) {
        state.SkipWithError("no capture (is DISPLAY set?)");
        return;
    }
    for (auto _ : state) {
        screencap_texture_update(&ch.view, 0);
        const int64_t first = frames_captured();
        int64_t copies = 0;
        const auto start = clock_type::now();
        while (seconds_since(start) < kCaptureSeconds) {
            copies += screencap_texture_update(&ch.view, 0);
            SDL_Delay(1);
        }
        const double s = seconds_since(start);
        state.SetIterationTime(s);
        state.counters["fps"] = (double)(frames_captured() - first) / s;
        state.counters["channel_fps"] = (double)copies / s;
    }
    state.counters["width"] = ch.view.width;
    state.counters["height"] = ch.view.height;
}
BENCHMARK(BM_CaptureFps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/* `ffmpeg -f x11grab -framerate 60 -video_size 1280x720 -i $DISPLAY -t 5 -f
 * null -`: frames it reports over the 5 s it grabs, and its wall time. */
void BM_FfmpegX11grab(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    const std::string cmd = std::string("ffmpeg -nostdin -hide_banner -f x11grab -framerate ") +
                            std::to_string(kFps) + " -video_size 1280x720 -i '" + display +
                            "' -t " + std::to_string(kFfmpegSeconds) + " -f null - 2>&1";
    for (auto _ : state) {
        const auto start = clock_type::now();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("cannot run ffmpeg");
            return;
        }
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        const int rc = pclose(p);
        state.SetIterationTime(seconds_since(start));
        const size_t at = out.rfind("frame=");
        if (rc != 0 || at == std::string::npos) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.counters["fps"] = std::atof(out.c_str() + at + 6) / kFfmpegSeconds;
    }
}
BENCHMARK(BM_FfmpegX11grab)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

/* CPU the capture thread spends over 2 s: with the output off it only sleeps
 * between looks at its flags; on, it grabs, converts and exchanges at 60 fps. */
void BM_CaptureThreadCpu(benchmark::State& state)
{
    const bool output = state.range(0) != 0;
    CaptureChannel ch(output);
    if (!ch.ok) {
        state.SkipWithError("no capture (is DISPLAY set?)");
        return;
    }
    for (auto _ : state) {
        const double cpu0 = capture_thread_cpu();
        if (cpu0 < 0.0) {
            state.SkipWithError("no thread named screencap");
            return;
        }
        const auto start = clock_type::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kCpuSeconds));
        const double s = seconds_since(start);
        const double cpu = capture_thread_cpu() - cpu0;
        state.SetIterationTime(s);
        state.counters["cpu_ms"] = cpu * 1e3;
        state.counters["cpu_percent"] = 100.0 * cpu / s;
    }
}
BENCHMARK(BM_CaptureThreadCpu)
    ->ArgName("output")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
