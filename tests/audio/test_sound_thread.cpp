/* The sound thread and the picture's clock: a stalled main loop leaves no gap,
 * and after an underrun, a picture that jumped or a device that runs fast the
 * sound is where the picture is, counted in whole frames. */
#include <mutex>
#include <thread>

#include "audio_env.h"
#include "platform/lx_time.h"
#include "support/test_time.h"

namespace {

std::mutex calls_mutex;
std::vector<int> samples; /* indices mainSound was asked for, in order */

vec2 counting_sound(int sample, float)
{
    std::lock_guard lock(calls_mutex);
    samples.push_back(sample);
    /* Never 0, so that silence in the mix is a gap. */
    const float v = 0.25f + float(sample % 100) * 1e-3f;
    return vec2{v, v};
}

uint64_t fake_now;
uint64_t fake_clock() { return fake_now; }

class SoundThread : public AudioEnv {
  protected:
    int key = 0;
    audio_source* src() { return audio_find_source(key); }
    ScopedValue<uint64_t (*)(void)> clock{audio_clock_ns, audio_clock_ns};

    void SetUp() override
    {
        AudioEnv::SetUp();
        samples.clear();
        key = audio_attach_sound_shader(counting_sound);
        ASSERT_GT(key, 0);
    }

    void TearDown() override
    {
        audio_sound_thread_stop();
        audio_stop_picture_clock();
        AudioEnv::TearDown();
    }

    std::vector<int> taken()
    {
        std::lock_guard lock(calls_mutex);
        std::vector<int> out;
        out.swap(samples);
        return out;
    }

    /* Frames of the device's mix, as its callback would take them. */
    std::vector<float> pull(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(lx_pull_audio_device(dev, out.data(), frames));
        return out;
    }

    double half_period()
    {
        int period = 0;
        lx_get_audio_device_format(dev, nullptr, &period);
        return 0.5 * period;
    }
};

/* The main loop hands nothing over for 400 ms: the device, pulled at its own
 * pace, never meets silence, since the sound thread keeps the stream full. */
TEST_F(SoundThread, AStalledMainLoopLeavesNoGap)
{
    audio_play(key);
    audio_update(0.0); /* the targets, then nothing more from the main loop */
    ASSERT_TRUE(audio_sound_thread_start());
    ASSERT_TRUE(wait_until(10.0, [&] { return lx_get_audio_stream_queued(src()->stream) > 0; }));

    constexpr int kPeriod = 1024;
    const uint64_t period_ns = uint64_t(kPeriod) * 1000000000ull / AUDIO_RATE;
    const uint64_t start = lx_get_ticks_ns();
    int silent = 0, pulled = 0;
    for (int i = 0; lx_get_ticks_ns() - start < 400000000ull; i++) {
        const uint64_t due = start + uint64_t(i) * period_ns;
        const uint64_t now = lx_get_ticks_ns();
        if (due > now)
            lx_delay_ns(due - now); /* the device's pace is what is simulated */
        const std::vector<float> mix = pull(kPeriod);
        for (size_t f = 0; f < mix.size(); f += 2)
            silent += mix[f] == 0.0f;
        pulled += kPeriod;
    }
    EXPECT_EQ(silent, 0) << "of " << pulled << " frames";
    /* Every index once, in order: a stall is not a reason to skip. */
    const std::vector<int> s = taken();
    for (size_t i = 1; i < s.size(); i++)
        ASSERT_EQ(s[i], s[i - 1] + 1) << i;
}

/* The sound time about to be heard: what is queued, and half of the period the
 * device took last, are still to come. */
double heard(audio_source* s, double half_period, double per_frame)
{
    const int left = lx_get_audio_stream_queued(s->stream) / AUDIO_FRAME_BYTES;
    return s->shader_time - (left + half_period) * per_frame;
}

/* Refills as the thread makes them, on a clock the test moves: the sound is
 * brought to the picture's time whenever it is off by more than a little, by
 * whole frames, and the first frame made after it is the one the picture's
 * clock gives for the moment the device will take it (half a period on). */
TEST_F(SoundThread, AfterAnUnderrunOrAJumpTheSoundIsAtThePicturesTime)
{
    struct Case {
        const char* what;
        float speed;
        int starve;  /* frames the device plays from an empty stream */
        double jump; /* seconds the picture's time moves by itself */
    };
    const Case cases[] = {
        {"underrun of 100 frames", 1.0f, 100, 0.0},    {"underrun of 0.3 s", 1.0f, 14400, 0.0},
        {"underrun at speed 2", 2.0f, 4800, 0.0},      {"picture skipped ahead", 1.0f, 0, 0.5},
        {"picture went back (a loop)", 1.0f, 0, -3.0},
    };
    audio_clock_ns = fake_clock;
    g->prefs.audio_follows_speed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->time_speed = c.speed;
        const double per_frame = c.speed / double(AUDIO_RATE);
        fake_now = 1000000000000000ull;
        audio_pause(key);
        audio_sound_shaders_seek(10.0);
        audio_play(key);
        audio_follow_picture(10.0, fake_now, c.speed);
        audio_update(10.0); /* no thread: the update refills */
        double picture = 10.0;
        if (c.starve) {
            /* The device takes all there is and more; the picture goes on as long. */
            const int played =
                lx_get_audio_stream_queued(src()->stream) / AUDIO_FRAME_BYTES + c.starve;
            const std::vector<float> mix = pull(played);
            EXPECT_EQ(mix[mix.size() - 2], 0.0f) << "the device did run dry";
            fake_now += uint64_t(double(played) * 1e9 / AUDIO_RATE);
            picture += double(played) / AUDIO_RATE * c.speed;
        } else {
            picture = heard(src(), half_period(), per_frame) + c.jump;
            audio_follow_picture(picture, fake_now, c.speed);
        }
        taken();
        audio_update(10.0);
        const std::vector<int> s = taken();
        ASSERT_FALSE(s.empty());
        const double first = (picture + half_period() * per_frame) * AUDIO_RATE;
        /* Whole frames from the seek's index: within one step of it. */
        EXPECT_NEAR(double(s[0]), first, c.speed) << "first index after";
        for (size_t i = 1; i < s.size(); i++)
            ASSERT_EQ(s[i] - s[i - 1], int(c.speed)) << "in whole steps from there";
        EXPECT_NEAR(heard(src(), half_period(), per_frame), picture, per_frame);
        EXPECT_EQ(lx_get_audio_stream_frequency_ratio(src()->stream), 1.0f);
    }
}

/* A device whose clock runs fast leaves the sound a little ahead: it is played
 * slower until it is not, without a jump. */
TEST_F(SoundThread, ASmallOffsetIsTrimmedNotJumped)
{
    audio_clock_ns = fake_clock;
    fake_now = 3000000000000000ull;
    const double per_frame = 1.0 / AUDIO_RATE;
    audio_play(key);
    audio_follow_picture(1.0, fake_now, 1.0f);
    audio_update(1.0);
    for (double ahead : {0.010, -0.010}) {
        audio_follow_picture(heard(src(), half_period(), per_frame) - ahead, fake_now, 1.0f);
        /* 50 ms on, on both clocks. */
        pull(AUDIO_RATE / 20);
        fake_now += 50000000;
        taken();
        audio_update(0.0);
        const std::vector<int> s = taken();
        for (size_t i = 1; i < s.size(); i++)
            ASSERT_EQ(s[i], s[i - 1] + 1) << ahead;
        const float ratio = lx_get_audio_stream_frequency_ratio(src()->stream);
        if (ahead > 0)
            EXPECT_LT(ratio, 1.0f);
        else
            EXPECT_GT(ratio, 1.0f);
    }
}

/* Paused, seeked or rewound, the clock waits for a frame drawn after that: a
 * frame begun before (still in flight at the seek) does not pull the sound back. */
TEST_F(SoundThread, AnchorsOfFramesBegunBeforeASeekAreIgnored)
{
    audio_clock_ns = fake_clock;
    fake_now = 2000000000000000ull;
    audio_play(key);
    audio_sound_shaders_seek(0.0);
    const uint64_t seek_ns = fake_now;
    fake_now += 50000000;
    audio_follow_picture(30.0, seek_ns - 1000, 1.0f); /* the old frame, taken late */
    taken();
    audio_update(0.0);
    std::vector<int> s = taken();
    ASSERT_FALSE(s.empty());
    EXPECT_LT(s[0], AUDIO_RATE) << "the sound stays at the seek";

    audio_follow_picture(0.05, seek_ns + 1000, 1.0f); /* the first frame after it */
    const int left = lx_get_audio_stream_queued(src()->stream) / AUDIO_FRAME_BYTES;
    pull(left); /* the device has taken what was made */
    audio_update(0.0);
    s = taken();
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(s[0], (0.05 + 0.05) * AUDIO_RATE + half_period(), 2.0);
}

/* A pause drops the sound not heard yet and gives its time back: play goes on
 * from the frame after the last one the device took, as the picture does. */
TEST_F(SoundThread, PauseGoesOnFromWhatWasHeard)
{
    audio_play(key);
    audio_update(0.0);
    ASSERT_GT(lx_get_audio_stream_queued(src()->stream), 1000 * AUDIO_FRAME_BYTES);
    pull(1000);
    audio_sound_shaders_pause_all();
    EXPECT_EQ(lx_get_audio_stream_queued(src()->stream), 0);
    EXPECT_EQ(src()->shader_time, 1000.0 / AUDIO_RATE);
    taken();
    audio_play(key);
    audio_update(0.0);
    const std::vector<int> s = taken();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], 1000);
}

} // namespace
