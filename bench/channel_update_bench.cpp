/* The per-frame refresh of the live channels, update_channel_inputs, as the main
 * loop calls it: all five slots running with twenty channels that are empty or hold
 * paused videos (the floor: nothing to do but look), then four playing 1280 x 720
 * videos that each deliver a frame every call beside memcpy of the same bytes.
 * "allocs" counts the program's malloc, calloc and realloc calls per refresh.
 */
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "media/media.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "support/fail_alloc.h"

namespace {

constexpr int kW = 1280, kH = 720, kVideos = 4;
constexpr float kStep = 1.0f / 30.0f; /* a frame period of the videos: every call copies */

/* Every slot runs and Main is shown; videos are opened by hand: what the refresh
 * reads of an open video is its mutex, play state, time and buffers. */
class Slots {
  public:
    Slots()
    {
        frame_sync_create();
        g->playing = 1;
        g->time_speed = 1.0f;
        g->cur_slot_idx = 0;
        g->cur_slot = &shader_slots[0];
        for (int32_t& e : g->slot_enabled)
            e = 1;
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
    }
    ~Slots()
    {
        for (shader_slot& s : shader_slots)
            for (video_texture& v : s.video_tex)
                close(v);
        frame_sync_destroy();
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    static void open(video_texture& v, int w, int h, bool playing)
    {
        v = video_texture{};
        v.mutex = SDL_CreateMutex();
        v.width = w;
        v.height = h;
        v.fps = 30.0;
        v.playing = playing;
        v.looping = 1;
        v.audio_key = -1;
        v.upload = static_cast<uint8_t*>(std::calloc((size_t)w * h, 4));
        v.front = static_cast<uint8_t*>(std::malloc((size_t)w * h * 4));
        std::memset(v.front, 0x5a, (size_t)w * h * 4);
    }
    static void close(video_texture& v)
    {
        if (!v.mutex)
            return;
        SDL_DestroyMutex(v.mutex);
        std::free(v.upload);
        std::free(v.front);
        v = video_texture{};
    }
};

void count_allocs(benchmark::State& state, int calls)
{
    state.counters["allocs"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
}

void BM_RefreshTwentyEmptyChannels(benchmark::State& state)
{
    Slots slots;
    fail_alloc_after(INT_MAX);
    for (auto _ : state)
        update_channel_inputs(kStep);
    count_allocs(state, fail_alloc_calls());
    fail_alloc_off();
}
BENCHMARK(BM_RefreshTwentyEmptyChannels);

void BM_RefreshTwentyPausedVideos(benchmark::State& state)
{
    Slots slots;
    for (shader_slot& s : shader_slots)
        for (video_texture& v : s.video_tex)
            Slots::open(v, 16, 16, false);
    fail_alloc_after(INT_MAX);
    for (auto _ : state)
        update_channel_inputs(kStep);
    count_allocs(state, fail_alloc_calls());
    fail_alloc_off();
}
BENCHMARK(BM_RefreshTwentyPausedVideos);

/* Each video shows its new frame upright (vflip 1, the default): a row at a time. */
void BM_RefreshFourPlayingVideos(benchmark::State& state)
{
    Slots slots;
    shader_slot& main = shader_slots[0];
    for (int c = 0; c < kVideos; c++) {
        Slots::open(main.video_tex[c], kW, kH, true);
        main.channels[c].vflip = 1;
    }
    fail_alloc_after(INT_MAX);
    for (auto _ : state) {
        for (video_texture& v : main.video_tex)
            v.new_frame = 1; /* the decoder thread's part */
        update_channel_inputs(kStep);
        benchmark::DoNotOptimize(main.video_tex[0].upload[0]);
    }
    count_allocs(state, fail_alloc_calls());
    fail_alloc_off();
    state.SetBytesProcessed(state.iterations() * kVideos * kW * kH * 4);
}
BENCHMARK(BM_RefreshFourPlayingVideos)->Unit(benchmark::kMicrosecond);

/* The floor: the same bytes copied with nothing around them. */
void BM_MemcpyFourFrames(benchmark::State& state)
{
    const size_t bytes = (size_t)kW * kH * 4;
    std::vector<uint8_t> from((size_t)kVideos * bytes, 0x5a), to((size_t)kVideos * bytes);
    for (auto _ : state) {
        for (int k = 0; k < kVideos; k++)
            std::memcpy(to.data() + k * bytes, from.data() + k * bytes, bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kVideos * (int64_t)bytes);
}
BENCHMARK(BM_MemcpyFourFrames)->Unit(benchmark::kMicrosecond);

} // namespace
