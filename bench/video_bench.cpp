/* A video channel decoding and uploading a 5 s 1080p H.264 clip as fast as its
 * frames come (the shown time jumps to each new frame, so pacing never waits),
 * beside the ffmpeg command decoding the same clip with as many threads:
 * `ffmpeg -threads N -i clip -f null -` plain and with `-pix_fmt rgba` (the
 * conversion the channel makes too). Open and free are timed with the channel,
 * the process start with the command. Each reports frames_per_s. */
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "media/media.h"

namespace {

constexpr int kFps = 30, kSeconds = 5, kFrames = kFps * kSeconds;

const std::string& clip()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "lx_video_bench_1080p.mp4").string();
        const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=" +
                                std::to_string(kFps) + ":d=" + std::to_string(kSeconds) +
                                " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

/* Every frame of the clip through the decoder thread and into the upload
 * buffer; false when a frame did not come within a second. */
bool play_through(video_texture& v)
{
    const double last_frame = (kFrames - 1) / (double)kFps - 1e-3;
    for (;;) {
        if (!video_texture_wait_frame(&v, 1000))
            return false;
        SDL_LockMutex(v.mutex);
        const double dt = v.decoded_time > v.shown_time ? v.decoded_time - v.shown_time : 0.0;
        SDL_UnlockMutex(v.mutex);
        video_texture_update_main(&v, dt, 0, 0);
        SDL_LockMutex(v.mutex);
        const bool done = v.shown_time >= last_frame;
        SDL_UnlockMutex(v.mutex);
        if (done)
            return true;
    }
}

void BM_VideoChannel1080p(benchmark::State& state)
{
    const std::string& path = clip();
    for (auto _ : state) {
        video_texture v{};
        if (!video_texture_open(&v, path.c_str(), 0)) {
            state.SkipWithError("open failed");
            break;
        }
        const bool ok = play_through(v);
        video_texture_free(&v);
        if (!ok) {
            state.SkipWithError("a frame did not come");
            break;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        (double)kFrames * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoChannel1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void ffmpeg_decode(benchmark::State& state, const char* output_options)
{
    const std::string cmd = "ffmpeg -nostdin -v error -threads " +
                            std::to_string(std::thread::hardware_concurrency()) + " -i '" + clip() +
                            "' " + output_options + " -f null -";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    state.counters["frames_per_s"] = benchmark::Counter(
        (double)kFrames * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FfmpegDecode1080p(benchmark::State& state) { ffmpeg_decode(state, ""); }
BENCHMARK(BM_FfmpegDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegDecodeRgba1080p(benchmark::State& state) { ffmpeg_decode(state, "-pix_fmt rgba"); }
BENCHMARK(BM_FfmpegDecodeRgba1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
