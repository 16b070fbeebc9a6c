/* Sound shaders: frames made per second live (into a stream on a manual device)
 * and offline (the clip export's mix), beside a plain loop that calls the same
 * mainSound through a pointer. The counter x_realtime is frames/s over 48000. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/audio_internal.hpp"
#include "core/app_state.h"

namespace {

constexpr int kBatch = AUDIO_PASS_FRAMES;

__attribute__((noinline)) vec2 sine(int, float t)
{
    const float v = 0.5f * sinf(6.2831853f * 440.0f * t);
    return vec2{v, v};
}

/* Eight decaying partials with a little vibrato: a typical small synth voice. */
__attribute__((noinline)) vec2 voice(int sample, float t)
{
    const float beat = fmodf(t, 0.5f);
    const float env = expf(-6.0f * beat);
    float l = 0.0f, r = 0.0f;
    for (int h = 1; h <= 8; h++) {
        const float f = 220.0f * float(h) * (1.0f + 0.002f * sinf(5.0f * t));
        const float a = env / float(h);
        l += a * sinf(6.2831853f * f * t);
        r += a * sinf(6.2831853f * f * t + 0.3f * float(h));
    }
    (void)sample;
    return vec2{0.2f * l, 0.2f * r};
}

mainsound_fn const kShaders[] = {sine, voice};

struct Engine {
    lx_audio_device_id dev = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
    int key;
    explicit Engine(mainsound_fn fn)
    {
        g->time_speed = 1.0f;
        g_audio_manager.device = dev;
        key = audio_attach_sound_shader(fn);
    }
    ~Engine()
    {
        audio_unload(key);
        lx_close_audio_device(dev);
        g_audio_manager.device = 0;
    }
};

void report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * kBatch / AUDIO_RATE, benchmark::Counter::kIsRate);
}

void BM_PlainLoop(benchmark::State& state)
{
    mainsound_fn volatile fn = kShaders[state.range(0)];
    std::vector<float> out(2 * kBatch);
    int64_t n = 0;
    for (auto _ : state) {
        mainsound_fn f = fn;
        for (int i = 0; i < kBatch; i++, n++) {
            const vec2 v = f(int(n), float(double(n) / AUDIO_RATE));
            out[2 * i] = v.x;
            out[2 * i + 1] = v.y;
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

void BM_Live(benchmark::State& state)
{
    Engine e(kShaders[state.range(0)]);
    audio_source* s = audio_find_source(e.key);
    for (auto _ : state) {
        if (audio_sound_shader_generate(s, kBatch) != kBatch)
            state.SkipWithError("generate made too little");
        lx_clear_audio_stream(s->stream);
    }
    report(state);
}

void BM_Offline(benchmark::State& state)
{
    Engine e(kShaders[state.range(0)]);
    std::vector<float> mix(2 * kBatch);
    for (auto _ : state)
        benchmark::DoNotOptimize(audio_sound_shader_mix_pcm(e.key, mix.data(), kBatch));
    report(state);
}

/* Argument 0: the sine; 1: the synth voice. */
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_Live)->Arg(0)->Arg(1);
BENCHMARK(BM_Offline)->Arg(0)->Arg(1);

} // namespace
