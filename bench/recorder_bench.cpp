/* The recorder encoding 2 s of pictures (60 frames at 30 fps: 20 pre-rendered
 * frames of a moving plasma, cycled) at 800x450 and 1920x1080 with the live
 * defaults (veryfast, CRF 20) and the clip defaults (fast, CRF 20), beside the
 * ffmpeg command encoding the same raw RGBA frames with the same settings
 * (libx264 High, 2 B-frames, GOP 60, bilinear scaling). Start and finish are
 * timed with the recorder, the process start with the command. Each reports
 * frames_per_s. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/recorder.h"

namespace {

// kFrames must stay a whole multiple of kDistinct: the recorder wraps its picture index, while the
// command repeats its input a whole number of times, here 60 / 20 = 3 passes for both.
constexpr int kFps = 30, kFrames = 60, kDistinct = 20;

// Settings one benchmark pair shares. The clip flag goes only to the recorder; the command takes
// just preset and crf.
struct Mode {
    const char* preset;
    int crf;
    int clip;
};
constexpr Mode kLive{"veryfast", 20, 0}, kClip{"fast", 20, 1};

/* The reference picture: a plasma moving with t, RGBA8 words, top row first. */
std::vector<uint32_t> plasma(int w, int h, double t)
{
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double u = (double)x / w * 8.0, v = (double)y / h * 6.0;
            const double s = std::sin(u + t) + std::sin(v * 1.3 - t) + std::sin((u + v) * 0.7 + t);
            // Maps a sine from -1..1 onto 0..255, so each channel fits its byte and the shifts
            // below cannot spill into a neighbour.
            const auto c = [](double a) { return (uint32_t)(127.5 + 127.5 * std::sin(a)); };
            px[(size_t)y * w + x] = 0xff000000u | c(s) | c(s + 2.1) << 8 | c(s + 4.2) << 16;
        }
    return px;
}

// Holds the pictures of one size at a time. A call with another size clears the cache, so a
// reference returned earlier must no longer be used.
const std::vector<std::vector<uint32_t>>& frames(int w, int h)
{
    static int cw = 0, ch = 0;
    static std::vector<std::vector<uint32_t>> cache;
    if (cw != w || ch != h) {
        cache.clear();
        for (int k = 0; k < kDistinct; k++)
            cache.push_back(plasma(w, h, (double)k / kFps));
        cw = w;
        ch = h;
    }
    return cache;
}

std::string temp_file(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_Recorder(benchmark::State& state, Mode mode)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    const auto& pics = frames(w, h);
    const std::string path = temp_file("lx_recorder_bench.mp4");
    const encoder_settings enc{mode.preset, mode.crf, 0};
    // A new recorder each iteration keeps its start and finish inside the measured time; the
    // pictures were rendered before the loop.
    for (auto _ : state) {
        video_recorder r{};
        if (video_recorder_init(&r, path.c_str(), w, h, kFps, 0, mode.clip, &enc) != 0) {
            state.SkipWithError("recorder did not start");
            return;
        }
        // Timestamps are in microseconds, each computed from k, so rounding never accumulates: k =
        // 1 gives 33333, k = 59 gives 1966666.
        for (int k = 0; k < kFrames; k++)
            video_recorder_encode_frame(
                &r, reinterpret_cast<const uint8_t*>(pics[k % kDistinct].data()),
                (int64_t)k * 1000000 / kFps);
        video_recorder_finish(&r);
    }
    std::filesystem::remove(path);
    state.counters["frames_per_s"] =
        benchmark::Counter((double)kFrames * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FfmpegCommand(benchmark::State& state, Mode mode)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    const auto& pics = frames(w, h);
    const std::string raw = temp_file("lx_recorder_bench.rgba");
    const std::string out = temp_file("lx_recorder_bench_ffmpeg.mp4");
    // Only the 20 distinct pictures are written, 4 bytes per pixel, before timing begins.
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        for (const auto& p : pics)
            std::fwrite(p.data(), 4, p.size(), f);
        std::fclose(f);
    }
    // -stream_loop counts extra passes, so 60 / 20 - 1 = 2 yields 60 frames. -y lets every
    // iteration overwrite the previous output.
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(w) + "x" +
        std::to_string(h) + " -r " + std::to_string(kFps) + " -stream_loop " +
        std::to_string(kFrames / kDistinct - 1) + " -i '" + raw +
        "' -sws_flags bilinear -pix_fmt yuv420p -c:v libx264 -preset " + mode.preset + " -crf " +
        std::to_string(mode.crf) + " -profile:v high -bf 2 -g " + std::to_string(2 * kFps) + " '" +
        out + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            // Leaves the loop rather than the function, so both temporary files are still removed.
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(out);
    state.counters["frames_per_s"] =
        benchmark::Counter((double)kFrames * state.iterations(), benchmark::Counter::kIsRate);
}

void sizes(benchmark::internal::Benchmark* b)
{
    // The pairs arrive as range(0) width and range(1) height. The iteration count is fixed at 3,
    // so each run encodes 180 frames.
    b->Args({800, 450})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(3);
}

// Rates need wall time: CPU time of the calling thread would miss encoding done on other threads,
// and for the command, the work of the child process.
BENCHMARK_CAPTURE(BM_Recorder, live, kLive)->Apply(sizes)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegCommand, live, kLive)->Apply(sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_Recorder, clip, kClip)->Apply(sizes)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegCommand, clip, kClip)->Apply(sizes)->UseManualTime();

} // namespace
