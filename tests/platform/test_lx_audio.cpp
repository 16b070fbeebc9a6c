/* The audio layer's mixer, driven through manual devices: resampling, gains,
 * queues, the post-mix function, the final clamp, and binding changes while
 * another thread pulls. */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/lx_audio.h"

namespace {

constexpr int rate = 48000;
// One frame of this spec is 8 bytes, which is the 8 in the queued byte counts below.
const lx_audio_spec f32_stereo{AUDIO_F32SYS, 2, rate};
const lx_audio_spec f32_mono{AUDIO_F32SYS, 1, rate};

/* Deterministic samples in -1..1 with every mantissa bit in use. */
std::vector<float> noise(size_t n, uint32_t seed = 1)
{
    std::vector<float> v(n);
    for (float& x : v) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same samples on each run.
        // Seed 1 becomes 1015568748, and divided by 2^31 that is about 0.473.
        seed = seed * 1664525u + 1013904223u;
        x = (float)(int32_t)seed / 2147483648.0f;
    }
    return v;
}

/* Ramp frames: left = i, right = -i (exact in float and easy to interpolate). */
std::vector<float> ramp(int frames, float step = 1.0f / 1024)
{
    std::vector<float> v;
    for (int i = 0; i < frames; i++) {
        v.push_back(i * step);
        v.push_back(-i * step);
    }
    return v;
}

// Holds one manual device, on which nothing is mixed until a test calls pull(). Streams listed in
// streams belong to the fixture: TearDown destroys them, so a test must not destroy them itself.
struct Manual : ::testing::Test {
    lx_audio_device_id dev = 0;
    int channels = 2;
    std::vector<lx_audio_stream*> streams;

    // A test may call this again to change the layout. The old device is closed first, and
    // channels follows the new one because pull() sizes its buffer from it.
    void open(int freq = rate, int ch = 2)
    {
        if (dev)
            lx_close_audio_device(dev);
        dev = lx_open_manual_audio_device(freq, ch);
        channels = ch;
        ASSERT_NE(dev, 0u) << SDL_GetError();
    }
    void SetUp() override { open(); }
    void TearDown() override
    {
        for (lx_audio_stream* s : streams)
            lx_destroy_audio_stream(s);
        lx_close_audio_device(dev);
    }
    lx_audio_stream* bound(const lx_audio_spec& src, const std::vector<float>& data = {})
    {
        lx_audio_stream* s = lx_create_audio_stream(&src, &src);
        EXPECT_NE(s, nullptr) << SDL_GetError();
        // Listed before the bind is checked, so TearDown destroys the stream even when binding
        // fails.
        streams.push_back(s);
        EXPECT_EQ(lx_bind_audio_stream(dev, s), 1) << SDL_GetError();
        // Without data this puts zero bytes, which must succeed as well.
        put(s, data);
        return s;
    }
    static void put(lx_audio_stream* s, const std::vector<float>& data)
    {
        EXPECT_EQ(lx_put_audio_stream_data(s, data.data(), (int)(data.size() * sizeof(float))), 1)
            << SDL_GetError();
    }
    std::vector<float> pull(int frames)
    {
        // 99 is far outside the played range, so a sample that the pull leaves unwritten stands
        // out. Silence has to be written as zeros.
        std::vector<float> out((size_t)frames * channels, 99.0f);
        EXPECT_EQ(lx_pull_audio_device(dev, out.data(), frames), 1);
        return out;
    }
};

// Comparing bit patterns is stricter than comparing floats: it tells -0.0 from 0.0, and it would
// also show a change in the last mantissa bit.
uint32_t bits(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

TEST_F(Manual, StreamsAreMixedTimesTheirGainsIntoTheDeviceLayout)
{
    struct Case {
        const char* name;
        int device_channels;
        int src_channels[2];
        float gains[2];
        float in[2][4]; // two frames of each stream (mono streams use the first two)
        float expected[4];
    };
    // In "two stereo" the first left sample is 0.5 x 0.5 + 1 x 0.25 = 0.5. A mono source goes to
    // both sides at full level: 0.25 + 0.125 = 0.375 on the right. Stereo on a mono device is
    // halved after adding: (0.5 + 0.25) / 2 + 0.5 x 0.5 = 0.625.
    const Case cases[] = {
        {"two stereo",
         2,
         {2, 2},
         {0.5f, 0.25f},
         {{0.5f, -1, 1, 0.25f}, {1, 1, -1, 0.5f}},
         {0.5f, -0.25f, 0.25f, 0.25f}},
        {"mono duplicated",
         2,
         {1, 2},
         {1, 1},
         {{0.25f, -0.5f}, {0, 0.125f, 0, 0}},
         {0.25f, 0.375f, -0.5f, -0.5f}},
        {"stereo averaged",
         1,
         {2, 1},
         {1, 0.5f},
         {{0.5f, 0.25f, -1, 0}, {0.5f, 1}},
         {0.625f, 0.0f}},
        {"gain 0 is silent", 2, {2, 2}, {0, 1}, {{1, 1, 1, 1}, {0, 0, 0.5f, 0}}, {0, 0, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a new device also keeps the streams of the previous case out of this mix, as
        // they were bound to the closed one.
        open(rate, c.device_channels);
        std::vector<lx_audio_stream*> mine;
        for (int i = 0; i < 2; i++) {
            const lx_audio_spec src{AUDIO_F32SYS, c.src_channels[i], rate};
            lx_audio_stream* s =
                bound(src, std::vector<float>(c.in[i], c.in[i] + 2 * c.src_channels[i]));
            EXPECT_EQ(lx_set_audio_stream_gain(s, c.gains[i]), 1);
            mine.push_back(s);
        }
        const std::vector<float> out = pull(3); // the third frame is past both streams
        for (int i = 0; i < 2 * c.device_channels; i++)
            EXPECT_EQ(out[i], c.expected[i]) << "sample " << i;
        // Streams that have run out add nothing, and the rest of the buffer is filled with exact
        // zeros.
        for (int i = 2 * c.device_channels; i < 3 * c.device_channels; i++)
            EXPECT_EQ(out[i], 0.0f) << "sample " << i;
        for (lx_audio_stream* s : mine)
            EXPECT_EQ(lx_get_audio_stream_queued(s), 0) << "gain 0 consumes too";
    }
}

TEST_F(Manual, UnitStepPassesEverySampleBitForBit)
{
    /* The step is ratio x src rate / device rate: each of these is 1. */
    struct Case {
        float ratio;
        int src_rate;
    };
    // For example, ratio 2 on a 24000 Hz source gives 2 x 24000 / 48000 = 1, so no output falls
    // between two input frames.
    for (const Case c : {Case{1.0f, rate}, Case{2.0f, rate / 2}, Case{0.5f, rate * 2}}) {
        SCOPED_TRACE(c.src_rate);
        const lx_audio_spec src{AUDIO_F32SYS, 2, c.src_rate};
        const std::vector<float> in = noise(2 * 5000, (uint32_t)c.src_rate);
        lx_audio_stream* s = bound(src, in);
        ASSERT_EQ(lx_set_audio_stream_frequency_ratio(s, c.ratio), 1);
        std::vector<float> got;
        // The chunks add up to 5365 frames, more than the 5000 queued. At step 1 the last input
        // frame needs no successor, so it is played and the queue ends empty.
        for (int chunk : {1, 7, 1024, 333, 4000}) { // uneven pulls keep the phase
            const std::vector<float> part = pull(chunk);
            got.insert(got.end(), part.begin(), part.end());
        }
        for (size_t i = 0; i < in.size(); i++)
            ASSERT_EQ(bits(got[i]), bits(in[i])) << "sample " << i;
        EXPECT_EQ(lx_get_audio_stream_queued(s), 0);
        lx_unbind_audio_stream(s);
    }
}

TEST_F(Manual, SixteenBitInputIsScaledExactly)
{
    const lx_audio_spec s16{AUDIO_S16SYS, 2, rate};
    lx_audio_stream* s = bound(s16);
    const int16_t in[] = {-32768, 32767, 1, -1};
    ASSERT_EQ(lx_put_audio_stream_data(s, in, sizeof in), 1);
    // The count is in bytes of the source format: two stereo frames of 16-bit samples are 8 bytes,
    // not the 16 they would take as floats.
    EXPECT_EQ(lx_get_audio_stream_queued(s), (int)sizeof in);
    const std::vector<float> out = pull(2);
    // Dividing by 32768, a power of two, is exact in float. -32768 becomes -1, while 32767 stays
    // just below 1.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(out[i], in[i] / 32768.0f);
}

TEST_F(Manual, RatioSetsTheSpeedAndQueuedCountsInputBytes)
{
    const std::vector<float> in = ramp(100);
    struct Case {
        float ratio;
        int src_rate;
        std::vector<float> frames; // expected input positions of the first six output frames
        int consumed;              // input frames gone after those six
    };
    // An input frame is gone once the read position has passed it. At step 0.5 six outputs move
    // the position to 3, so frames 0, 1 and 2 are consumed. At step 0.25 it stands at 1.5, so only
    // frame 0 is gone, because frame 1 is still needed for interpolation.
    const Case cases[] = {
        {2.0f, rate, {0, 2, 4, 6, 8, 10}, 12},
        {1.0f, rate * 2, {0, 2, 4, 6, 8, 10}, 12},
        {0.5f, rate, {0, 0.5f, 1, 1.5f, 2, 2.5f}, 3},
        {1.0f, rate / 4, {0, 0.25f, 0.5f, 0.75f, 1, 1.25f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio * c.src_rate);
        const lx_audio_spec src{AUDIO_F32SYS, 2, c.src_rate};
        lx_audio_stream* s = bound(src, in);
        ASSERT_EQ(lx_set_audio_stream_frequency_ratio(s, c.ratio), 1);
        EXPECT_EQ(lx_get_audio_stream_frequency_ratio(s), c.ratio);
        EXPECT_EQ(lx_get_audio_stream_queued(s), 100 * 8);
        const std::vector<float> out = pull(6);
        for (int k = 0; k < 6; k++) {
            // Position 1.5 lies halfway between ramp frames 1 and 2, which gives 1.5 / 1024. These
            // values are exact in float, so the test can compare without a tolerance.
            EXPECT_EQ(out[2 * k], c.frames[k] / 1024) << "frame " << k;
            EXPECT_EQ(out[2 * k + 1], -c.frames[k] / 1024) << "frame " << k;
        }
        EXPECT_EQ(lx_get_audio_stream_queued(s), (100 - c.consumed) * 8);
        // Most of the input is still queued here, and it would be mixed into the next case if the
        // stream stayed bound.
        lx_unbind_audio_stream(s);
    }
}

TEST_F(Manual, PhaseCarriesAcrossPullsRatioChangesAndUnderruns)
{
    /* One stream pulled in one go, its twin in pieces with a gap in its input:
     * apart from the silence of the gap both give the same samples. */
    const std::vector<float> in = noise(2 * 3000, 7);
    const size_t half = 2 * 1501;
    lx_audio_stream* whole = bound(f32_stereo, in);
    ASSERT_EQ(lx_set_audio_stream_frequency_ratio(whole, 1.37f), 1);
    // At step 1.37 these 1000 output frames reach input position 1369 or so, well inside the 3000
    // queued frames, so the reference contains no silence.
    std::vector<float> reference = pull(1000);
    lx_unbind_audio_stream(whole);

    lx_audio_stream* pieces = bound(f32_stereo, std::vector<float>(in.begin(), in.begin() + half));
    ASSERT_EQ(lx_set_audio_stream_frequency_ratio(pieces, 1.37f), 1);
    std::vector<float> got;
    // 1501 input frames last for roughly 1095 output frames at this step. The chunks ask for 3256,
    // so the last one runs into silence.
    for (int chunk : {1, 5, 250, 3000}) {
        for (float x : pull(chunk))
            got.push_back(x);
    }
    /* The input ran out: the tail of the last pull was silence. */
    ASSERT_GT(got.size(), 2 * 1000u);
    EXPECT_EQ(got.back(), 0.0f);
    // Samples are removed in pairs, and only when both are zero, so the left channel stays at even
    // indexes.
    while (got.size() > 2 && got[got.size() - 1] == 0.0f && got[got.size() - 2] == 0.0f)
        got.resize(got.size() - 2);
    put(pieces, std::vector<float>(in.begin() + half, in.end()));
    for (float x : pull(1000))
        got.push_back(x);
    got.resize(reference.size());
    for (size_t i = 0; i < reference.size(); i++)
        ASSERT_EQ(bits(got[i]), bits(reference[i])) << "sample " << i;
}

TEST_F(Manual, QueueGrowsAcrossItsWrapAndStopsAtTheLimit)
{
    lx_audio_stream* s = bound(f32_stereo);
    const std::vector<float> in = noise(2 * 20000, 3);
    /* Leave the oldest frame mid-ring before each growth. */
    std::vector<float> got;
    size_t fed = 0;
    // The pulls lag behind the puts: 1000 frames are left after the first round, then 1500, 8500
    // and 12000. That remainder is what the pull after the loop fetches.
    for (size_t part : {3000u, 2500u, 9000u, 5500u}) {
        put(s, std::vector<float>(in.begin() + 2 * fed, in.begin() + 2 * (fed + part)));
        fed += part;
        for (float x : pull(2000))
            got.push_back(x);
    }
    for (float x : pull(20000 - 8000))
        got.push_back(x);
    ASSERT_EQ(got.size(), in.size());
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(bits(got[i]), bits(in[i])) << "sample " << i;

    /* Speed 100 keeps 100 x 0.35 s ahead; the limit is well above that. */
    std::vector<float> block(2 * 48000 * 35, 0.25f); // 35 s, 13.4 MB
    put(s, block);
    const int queued = lx_get_audio_stream_queued(s);
    EXPECT_EQ(queued, (int)(block.size() * sizeof(float)));
    // Sized to the remaining room plus two samples, so the put is one stereo frame too large. It
    // must be refused as a whole, with nothing of it queued.
    block.resize((LX_AUDIO_STREAM_QUEUE_LIMIT - queued) / sizeof(float) + 2);
    EXPECT_EQ(lx_put_audio_stream_data(s, block.data(), (int)(block.size() * sizeof(float))), 0);
    EXPECT_EQ(lx_get_audio_stream_queued(s), queued);
}

TEST_F(Manual, ClearDropsTheQueueAndThePhase)
{
    lx_audio_stream* s = bound(f32_stereo, ramp(50));
    ASSERT_EQ(lx_set_audio_stream_frequency_ratio(s, 0.5f), 1);
    // At step 0.5 the three outputs read positions 0, 0.5 and 1, which leaves the next one at 1.5.
    // If the clear kept that half step, the first output after the new put would be 0.75, midway
    // between 0.5 and 1, instead of 0.5.
    pull(3); // mid-frame
    ASSERT_EQ(lx_clear_audio_stream(s), 1);
    EXPECT_EQ(lx_get_audio_stream_queued(s), 0);
    // Pulling from the empty stream gives silence and must not advance the phase either, or the
    // next put would not start on its first frame.
    EXPECT_EQ(pull(4), std::vector<float>(8, 0.0f));
    put(s, {0.5f, 0.25f, 1.0f, 0.75f});
    const std::vector<float> out = pull(1);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.25f);
}

void record_postmix(void* userdata, const lx_audio_spec* spec, float* buffer, int buflen)
{
    auto* seen = static_cast<std::vector<float>*>(userdata);
    EXPECT_EQ(spec->format, AUDIO_F32SYS);
    // buflen is in bytes. The mix is copied before the buffer is changed, so seen holds what the
    // callback was given.
    seen->assign(buffer, buffer + buflen / sizeof(float));
    buffer[0] = std::numeric_limits<float>::quiet_NaN(); // what the post-mix writes is cleaned too
}

TEST_F(Manual, PostMixSeesTheUnclampedMixThenTheOutputIsCleaned)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With three device channels, stereo streams fill the first two and the third stays zero,
    // hence the 0 at the end of each frame in the tables below.
    open(44100, 3);
    std::vector<float> seen;
    ASSERT_EQ(lx_set_audio_postmix_callback(dev, record_postmix, &seen), 1);
    ASSERT_EQ(lx_set_audio_device_gain(dev, 0.5f), 1);
    EXPECT_EQ(lx_get_audio_device_gain(dev), 0.5f);
    const lx_audio_spec src{AUDIO_F32SYS, 2, 44100};
    /* left, right per frame; two streams add up before the device gain */
    bound(src, {1.5f, 1.5f, 0.5f, -6.0f, nan, 1.0f, inf, -inf, 0.25f, 0.25f});
    bound(src, {1.5f, 0.25f, 0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const std::vector<float> out = pull(5);
    // The device gain is already applied here but no clamp: (1.5 + 1.5) x 0.5 = 1.5 and (-6 - 0.5)
    // x 0.5 = -3.25.
    const std::vector<float> mixed{1.5f, 0.875f, 0,    0.5f, -3.25f, 0,      nan, 0.5f,
                                   0,    inf,    -inf, 0,    0.125f, 0.125f, 0};
    // -3.25 is clamped to -1, but NaN and both infinities become 0 rather than full scale. The
    // first sample is 0 because the callback put a NaN over its 1.5.
    const std::vector<float> played{0, 0.875f, 0, 0.5f, -1,     0,      0, 0.5f,
                                    0, 0,      0, 0,    0.125f, 0.125f, 0};
    ASSERT_EQ(seen.size(), mixed.size());
    for (size_t i = 0; i < mixed.size(); i++) {
        // NaN never compares equal, not even to itself, so it needs its own check.
        if (std::isnan(mixed[i]))
            EXPECT_TRUE(std::isnan(seen[i])) << i;
        else
            EXPECT_EQ(seen[i], mixed[i]) << i;
        EXPECT_EQ(bits(out[i]), bits(played[i])) << i;
    }
    // The device outlives seen, which is local to this test, so the callback has to be removed
    // before the test returns.
    ASSERT_EQ(lx_set_audio_postmix_callback(dev, nullptr, nullptr), 1);
    seen.clear();
    pull(1);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Manual, UnboundStreamConvertsToItsDstSpecWhenRead)
{
    const lx_audio_spec dst{AUDIO_S16SYS, 1, rate / 2};
    lx_audio_stream* s = lx_create_audio_stream(&f32_stereo, &dst);
    ASSERT_NE(s, nullptr);
    streams.push_back(s);
    put(s, {0.5f, 0.0f, 1.0f, 1.0f, -0.5f, -0.25f, 0.0f, 0.0f, 0.25f, 0.25f});
    ASSERT_EQ(lx_set_audio_stream_gain(s, 0.5f), 1);
    // Going from 48000 to 24000 Hz makes the step 2, and each output is a single 16-bit sample of
    // 2 bytes.
    EXPECT_EQ(lx_get_audio_stream_available(s), 3 * 2); // input frames 0, 2, 4
    int16_t out[4] = {};
    EXPECT_EQ(lx_get_audio_stream_data(s, out, sizeof out), 3 * 2);
    // Frame 0 averages to 0.25, and the gain makes that 0.125. Times 32767 this is 4095.875, which
    // rounds to 4096.
    EXPECT_EQ(out[0], (int16_t)std::lrint(0.125f * 32767));
    EXPECT_EQ(out[1], (int16_t)std::lrint(-0.1875f * 32767));
    EXPECT_EQ(out[2], (int16_t)std::lrint(0.125f * 32767));
    EXPECT_EQ(lx_get_audio_stream_queued(s), 0);
    /* The next output reads input frame 6: frame 5 is skipped as it comes. */
    put(s, {0.5f, 0.5f});
    EXPECT_EQ(lx_get_audio_stream_queued(s), 0);
    // This is input frame 6, the one the read position was waiting for, so one output sample
    // becomes available.
    put(s, {0.75f, 0.25f});
    EXPECT_EQ(lx_get_audio_stream_available(s), 2);
    /* Bound, it plays instead. */
    ASSERT_EQ(lx_bind_audio_stream(dev, s), 1);
    EXPECT_EQ(lx_get_audio_stream_available(s), 0);
    // A bound stream belongs to the device's mix, so reading it by hand is an error (-1) and not
    // merely an empty result.
    EXPECT_EQ(lx_get_audio_stream_data(s, out, sizeof out), -1);
}

TEST_F(Manual, RejectedArgumentsChangeNothing)
{
    lx_audio_stream* s = bound(f32_stereo);
    ASSERT_EQ(lx_set_audio_stream_frequency_ratio(s, 3.0f), 1);
    // NaN is worth its own case: it is neither below a minimum nor above a maximum, so a plain
    // range test would let it pass.
    for (float r : {0.0f, 0.009f, 100.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(lx_set_audio_stream_frequency_ratio(s, r), 0) << r;
    EXPECT_EQ(lx_get_audio_stream_frequency_ratio(s), 3.0f);
    // Both ends of the range, 0.01 and 100, are themselves accepted.
    EXPECT_EQ(lx_set_audio_stream_frequency_ratio(s, 0.01f), 1);
    EXPECT_EQ(lx_set_audio_stream_frequency_ratio(s, 100.0f), 1);
    EXPECT_EQ(lx_set_audio_stream_gain(s, -0.5f), 0);
    EXPECT_EQ(lx_get_audio_stream_gain(s), 1.0f);

    // One float is half of a stereo frame. Accepting it would shift left and right for everything
    // queued after it.
    const float half_frame = 0.5f;
    EXPECT_EQ(lx_put_audio_stream_data(s, &half_frame, sizeof half_frame), 0);
    EXPECT_EQ(lx_get_audio_stream_queued(s), 0);
    EXPECT_EQ(lx_bind_audio_stream(dev, s), 0) << "already bound";

    // Three channels are refused for a stream, although a manual device may have three.
    const lx_audio_spec bad[] = {
        {AUDIO_F32SYS, 3, rate}, {AUDIO_F32SYS, 2, 0}, {AUDIO_U8, 2, rate}};
    for (const lx_audio_spec& spec : bad)
        EXPECT_EQ(lx_create_audio_stream(&spec, &f32_stereo), nullptr);
    EXPECT_EQ(lx_create_audio_stream(nullptr, &f32_stereo), nullptr);

    float out[2];
    EXPECT_EQ(lx_pull_audio_device(dev + 1000, out, 1), 0);
    EXPECT_EQ(lx_open_manual_audio_device(rate, 0), 0u);
    // The two ways to open are not interchangeable: a plain device open refuses recording, and
    // opening a device together with a stream refuses playback.
    EXPECT_EQ(lx_open_audio_device(LX_AUDIO_DEVICE_DEFAULT_RECORDING, nullptr), 0u);
    EXPECT_EQ(lx_open_audio_device_stream(LX_AUDIO_DEVICE_DEFAULT_PLAYBACK, &f32_mono), nullptr);
    EXPECT_EQ(lx_get_audio_stream_queued(nullptr), -1);
    lx_destroy_audio_stream(nullptr);
}

TEST_F(Manual, ClosingADeviceLeavesItsStreamsToBindAgain)
{
    lx_audio_stream* s = bound(f32_stereo, {0.25f, 0.5f, 0.75f, 1.0f});
    pull(1);
    // The first frame has been played by now. Closing keeps the rest of the queue and the read
    // position, so the new device continues with 0.75 and 1.0.
    lx_close_audio_device(dev);
    dev = lx_open_manual_audio_device(rate, 2);
    ASSERT_EQ(lx_bind_audio_stream(dev, s), 1) << SDL_GetError();
    const std::vector<float> out = pull(1);
    EXPECT_EQ(out[0], 0.75f);
    EXPECT_EQ(out[1], 1.0f);
}

/* ---- changes while another thread pulls --------------------------------------- */

struct PostmixProbe {
    // The test thread sets retired and the puller thread reads it inside the callback, while the
    // other two fields go the opposite way, so they are atomic.
    std::atomic<bool> retired{false};
    std::atomic<bool> called_after_retire{false};
    std::atomic<int> calls{0};
};

void probe_postmix(void* userdata, const lx_audio_spec*, float*, int)
{
    auto* p = static_cast<PostmixProbe*>(userdata);
    // Once set, called_after_retire stays set, so a single late call anywhere in the round is
    // still seen at the check.
    if (p->retired.load())
        p->called_after_retire = true;
    p->calls++;
}

TEST_F(Manual, UnbindDestroyAndPostMixChangesWaitForTheMix)
{
    std::atomic<bool> stop{false};
    std::atomic<int> pulls{0};
    lx_audio_stream* watched = bound(f32_stereo); // read by the puller while it is (un)bound
    std::thread puller([&] {
        std::vector<float> out(2 * 256);
        while (!stop) {
            lx_pull_audio_device(dev, out.data(), 256);
            lx_get_audio_stream_available(watched);
            pulls++;
        }
    });
    // Waits for two more finished pulls because the first may have begun before the count was
    // read. The second began afterwards, so it ran entirely with the current bindings.
    auto wait_for_pulls = [&] {
        const int from = pulls.load();
        while (pulls.load() < from + 2)
            std::this_thread::yield();
    };
    // 4096 frames last for 16 pulls of 256, so kept can still have sound queued when it is
    // unbound.
    const std::vector<float> data(2 * 4096, 0.125f);
    for (int round = 0; round < 50; round++) {
        PostmixProbe probes[2];
        ASSERT_EQ(lx_set_audio_postmix_callback(dev, probe_postmix, &probes[0]), 1);
        lx_audio_stream* kept = lx_create_audio_stream(&f32_stereo, &f32_stereo);
        lx_audio_stream* dropped = lx_create_audio_stream(&f32_stereo, &f32_stereo);
        put(kept, data);
        put(dropped, data);
        ASSERT_EQ(lx_bind_audio_stream(dev, kept), 1);
        ASSERT_EQ(lx_bind_audio_stream(dev, dropped), 1);
        wait_for_pulls();

        // Replacing the callback must not return while a mix is still inside the old one. That is
        // why probes[0] can be retired on the very next line.
        ASSERT_EQ(lx_set_audio_postmix_callback(dev, probe_postmix, &probes[1]), 1);
        probes[0].retired = true;
        lx_destroy_audio_stream(dropped); // the mix must be done with it when this returns
        lx_unbind_audio_stream(kept);
        lx_unbind_audio_stream(watched);
        ASSERT_EQ(lx_bind_audio_stream(dev, watched), 1);
        // Read after the unbind, so if the mix still consumed this stream, the pulls that follow
        // would lower the count.
        const int queued = lx_get_audio_stream_queued(kept);
        wait_for_pulls();
        EXPECT_EQ(lx_get_audio_stream_queued(kept), queued) << "an unbound stream is not played";
        EXPECT_FALSE(probes[0].called_after_retire);
        EXPECT_GT(probes[1].calls.load(), 0);
        lx_destroy_audio_stream(kept);
        ASSERT_EQ(lx_set_audio_postmix_callback(dev, nullptr, nullptr), 1); // probes go now
    }
    stop = true;
    // The puller uses dev and watched, so it has to end before TearDown destroys the stream and
    // closes the device.
    puller.join();
}

} // namespace
