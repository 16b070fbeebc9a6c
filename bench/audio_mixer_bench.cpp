/* The audio layer's mixer: one 1024-frame pull of a 48 kHz stereo manual device
 * with 1, 4 and 16 bound streams at ratio 1 and 1.37, beside a plain loop that
 * adds as many stereo buffers times a gain (what the mix cannot beat).
 * "period_share_pct" is the pull's share of the 21.3 ms device period. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/lx_audio.h"

namespace {

constexpr int rate = 48000;
constexpr int period_frames = 1024;
constexpr double period_seconds = (double)period_frames / rate;
constexpr int refill_frames = rate; // one second a put
constexpr int low_frames = 4 * period_frames;

std::vector<float> test_signal(int frames)
{
    std::vector<float> v(2 * (size_t)frames);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (float)((i * 7919) % 2001) / 1000.0f - 1.0f;
    return v;
}

/* Per cent of the device period one iteration takes, timed around the measured
 * work alone. */
class PeriodShare {
  public:
    void start() { t0_ = std::chrono::steady_clock::now(); }
    void stop() { total_ += std::chrono::steady_clock::now() - t0_; }
    void report(benchmark::State& state) const
    {
        const double per_iteration =
            std::chrono::duration<double>(total_).count() /
            (double)std::max<benchmark::IterationCount>(1, state.iterations());
        state.counters["period_share_pct"] = 100.0 * per_iteration / period_seconds;
    }

  private:
    std::chrono::steady_clock::time_point t0_;
    std::chrono::steady_clock::duration total_{};
};

void BM_MixerPull(benchmark::State& state)
{
    const int streams = (int)state.range(0);
    const float ratio = (float)state.range(1) / 100.0f;
    const lx_audio_spec spec{AUDIO_F32SYS, 2, rate};
    const lx_audio_device_id dev = lx_open_manual_audio_device(rate, 2);
    const std::vector<float> signal = test_signal(refill_frames);
    std::vector<lx_audio_stream*> all;
    for (int i = 0; i < streams; i++) {
        lx_audio_stream* s = lx_create_audio_stream(&spec, &spec);
        lx_set_audio_stream_frequency_ratio(s, ratio);
        lx_set_audio_stream_gain(s, 0.05f);
        lx_bind_audio_stream(dev, s);
        all.push_back(s);
    }
    std::vector<float> out(2 * period_frames);
    PeriodShare share;
    for (auto _ : state) {
        if (lx_get_audio_stream_queued(all[0]) < low_frames * 8) {
            state.PauseTiming();
            for (lx_audio_stream* s : all)
                lx_put_audio_stream_data(s, signal.data(), (int)(signal.size() * sizeof(float)));
            state.ResumeTiming();
        }
        share.start();
        lx_pull_audio_device(dev, out.data(), period_frames);
        share.stop();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    for (lx_audio_stream* s : all)
        lx_destroy_audio_stream(s);
    lx_close_audio_device(dev);
    share.report(state);
}
BENCHMARK(BM_MixerPull)->ArgsProduct({{1, 4, 16}, {100, 137}})->ArgNames({"streams", "ratio_pct"});

/* The floor: the same number of stereo buffers added times a gain, with nothing
 * else (no resampling, queues, locks or clamp). */
void BM_PlainAdd(benchmark::State& state)
{
    const int streams = (int)state.range(0);
    std::vector<std::vector<float>> inputs(streams, test_signal(period_frames));
    std::vector<float> out(2 * period_frames);
    PeriodShare share;
    for (auto _ : state) {
        share.start();
        std::fill(out.begin(), out.end(), 0.0f);
        for (const std::vector<float>& in : inputs)
            for (size_t i = 0; i < out.size(); i++)
                out[i] += in[i] * 0.05f;
        share.stop();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    share.report(state);
}
BENCHMARK(BM_PlainAdd)->Arg(1)->Arg(4)->Arg(16)->ArgName("streams");

} // namespace
