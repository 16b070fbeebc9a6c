/* The played mix: what the device's callback writes into the ring at any rate
 * and channel count, the clock it keeps, clear, feed, manual mode, and the
 * recording tap, set and removed while the device mixes. */
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "capture_env.h"

namespace {

using Capture = CaptureEnv;

/* Ring frame i counted back from the newest (0 = newest). */
const float* newest(const stereo_ring& r, int back)
{
    return r.frames + 2 * size_t((r.write - 1 - back + r.capacity) % r.capacity);
}

TEST(CaptureStart, InitInstallsThePostmixCallback)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(audio_init(), 1);
    /* The dummy device mixes in real time: its output reaches the ring. */
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio_postmix_time() <= 0.0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(audio_postmix_time(), 0.0);
    EXPECT_GT(g_audio_manager.postmix.fill, 0);
    audio_shutdown();
}

TEST_F(Capture, RingTotalAndTimeFollowTheDeviceAtAnyRateAndChannelCount)
{
    struct Case {
        int rate, channels;
    };
    for (const Case c : {Case{44100, 1}, Case{44100, 2}, Case{44100, 6}, Case{48000, 1},
                         Case{48000, 2}, Case{48000, 6}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        use_manual_device(c.rate, c.channels);
        audio_postmix_clear(0.0);
        /* Left and right differ, so a dropped or swapped channel shows. */
        const lx_audio_spec spec = {AUDIO_F32SYS, 2, AUDIO_RATE};
        lx_audio_stream* s = lx_create_audio_stream(&spec, &spec);
        ASSERT_EQ(lx_bind_audio_stream(manual, s), 1);
        std::vector<float> in(2 * 4000);
        for (size_t i = 0; i < in.size() / 2; i++) {
            in[2 * i] = 0.8f * std::sin(0.01f * float(i));
            in[2 * i + 1] = -0.3f + 0.0001f * float(i);
        }
        ASSERT_EQ(lx_put_audio_stream_data(s, in.data(), int(in.size() * sizeof(float))), 1);
        constexpr int kPull = 1000, kPulls = 3;
        std::vector<float> out(size_t(kPull) * size_t(c.channels));
        for (int p = 0; p < kPulls; p++)
            ASSERT_EQ(lx_pull_audio_device(manual, out.data(), kPull), 1);
        lx_destroy_audio_stream(s);

        EXPECT_EQ(M.postmix.fill, kPulls * kPull);
        EXPECT_EQ(M.postmix_total, kPulls * kPull);
        EXPECT_EQ(postmix_rate, c.rate);
        EXPECT_DOUBLE_EQ(audio_postmix_time(), double(kPulls * kPull) / c.rate);
        /* The ring holds the last pull's first two channels, a mono one twice. */
        const int right = c.channels > 1 ? 1 : 0;
        for (int back = 0; back < kPull; back++) {
            const float* want = out.data() + size_t(kPull - 1 - back) * size_t(c.channels);
            const float* got = newest(M.postmix, back);
            ASSERT_EQ(got[0], want[0]) << "frame " << back << " from the newest";
            ASSERT_EQ(got[1], want[right]) << "frame " << back << " from the newest";
        }
        if (c.channels > 1) {
            EXPECT_NE(out[0], out[1]) << "the channels must differ to show anything";
        }

        /* A feed counts at 48000 Hz whatever the device ran at. */
        audio_postmix_clear(0.0);
        std::vector<float> feed(2 * 480, 0.25f);
        audio_postmix_feed(feed.data(), 480);
        EXPECT_EQ(postmix_rate, AUDIO_RATE);
        EXPECT_DOUBLE_EQ(audio_postmix_time(), 0.01);
    }
}

TEST_F(Capture, ClearStartsTheClockAtTheGivenTime)
{
    use_manual_device(44100, 2);
    std::vector<float> out(2 * 512);
    lx_pull_audio_device(manual, out.data(), 512);
    ASSERT_EQ(postmix_rate, 44100);
    struct Case {
        double start, time;
    };
    for (const Case c : {Case{12.5, 12.5}, Case{-1.0, 0.0}, Case{0.0, 0.0}}) {
        audio_postmix_clear(c.start);
        EXPECT_DOUBLE_EQ(audio_postmix_time(), c.time) << "clear(" << c.start << ")";
        EXPECT_EQ(M.postmix.fill, 0);
        EXPECT_EQ(M.postmix.write, 0);
    }
}

/* What a tap saw, for checking the arguments it is handed. */
struct TapLog {
    std::atomic<int> calls{0};
    std::atomic<int> frames{0};
    std::atomic<int> channels{0};
    std::atomic<int> rate{0};
    std::atomic<bool> gone{false};
    std::atomic<int> after_removal{0};
};

void log_tap(video_recorder* r, const float*, int frame_count, int channels, int rate)
{
    auto* log = reinterpret_cast<TapLog*>(r);
    /* A tap that takes a while widens the window in which a removal could
     * return too early; one still running once it has returned is caught at
     * its end. */
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (log->gone.load())
        log->after_removal++;
    log->frames = frame_count;
    log->channels = channels;
    log->rate = rate;
    log->calls++;
}

TEST_F(Capture, ManualModeLeavesTheRingAloneButStillCallsTheTap)
{
    use_manual_device(44100, 6);
    TapLog log;
    audio_set_recording_tap(log_tap, reinterpret_cast<video_recorder*>(&log));
    audio_postmix_set_manual(1);
    audio_postmix_clear(3.0);
    std::vector<float> out(6 * 700);
    ASSERT_EQ(lx_pull_audio_device(manual, out.data(), 700), 1);
    EXPECT_EQ(M.postmix.fill, 0);
    EXPECT_EQ(postmix_rate, AUDIO_RATE) << "the callback did not write";
    EXPECT_DOUBLE_EQ(audio_postmix_time(), 3.0);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.frames, 700);
    EXPECT_EQ(log.channels, 6);
    EXPECT_EQ(log.rate, 44100);

    /* Out of manual mode the same pull is captured and tapped. */
    audio_postmix_set_manual(0);
    ASSERT_EQ(lx_pull_audio_device(manual, out.data(), 700), 1);
    EXPECT_EQ(M.postmix.fill, 700);
    EXPECT_EQ(log.calls, 2);

    /* Removed: the pulls go on without it. */
    audio_set_recording_tap(nullptr, nullptr);
    ASSERT_EQ(lx_pull_audio_device(manual, out.data(), 700), 1);
    EXPECT_EQ(log.calls, 2);
}

TEST_F(Capture, NoTapCallRunsAfterItsRemovalReturns)
{
    use_manual_device(AUDIO_RATE, 2);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<float> out(2 * 256);
        while (!stop.load())
            lx_pull_audio_device(manual, out.data(), 256);
    });
    for (int round = 0; round < 100; round++) {
        auto* log = new TapLog;
        audio_set_recording_tap(log_tap, reinterpret_cast<video_recorder*>(log));
        while (log->calls.load() < 2)
            std::this_thread::yield();
        audio_set_recording_tap(nullptr, nullptr);
        log->gone = true;
        /* Let a late call show itself, then free the recorder as a finish does. */
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(log->after_removal.load(), 0) << "round " << round;
        delete log;
    }
    stop = true;
    device.join();
}

} // namespace
