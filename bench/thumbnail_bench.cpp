/* The picture 10 s into a 20 s 640 x 480 H.264 clip: video_extract_thumbnail
 * (decode from the keyframe before 10 s, one RGBA conversion) beside the ffmpeg
 * command doing the same search, `ffmpeg -ss 10 -i clip -frames:v 1 -f null -`
 * (its process start included: that is what a user would otherwise run). */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/media.h"

namespace {

const std::string& clip()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "lx_thumb_bench.mp4").string();
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=640x480:r=30:d=20 "
            "-c:v libx264 -pix_fmt yuv420p '" +
            p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

void BM_ThumbnailAt10s(benchmark::State& state)
{
    const std::string& path = clip();
    for (auto _ : state) {
        video_thumbnail t;
        if (!video_extract_thumbnail(path.c_str(), 10.0, &t))
            state.SkipWithError("no thumbnail");
        std::free(t.pixels);
    }
}
BENCHMARK(BM_ThumbnailAt10s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegCommandAt10s(benchmark::State& state)
{
    const std::string cmd =
        "ffmpeg -nostdin -v error -ss 10 -i '" + clip() + "' -frames:v 1 -f null -";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FfmpegCommandAt10s)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
