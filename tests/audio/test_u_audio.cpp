/* The u_audio history: the colour of silence, rows scrolling down one per
 * update and falling off the bottom, the smoothing it shares with the "Audio
 * mix" picture, and the copy a texture adopts while frames read it. */
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "capture_env.h"

namespace {

using UAudio = CaptureEnv;

constexpr int kSize = AUDIO_TEX_SIZE;
constexpr size_t kRowBytes = size_t(kSize) * 4;

const uint8_t* row_of(const uint8_t* px, int y) { return px + size_t(y) * kRowBytes; }

bool row_is_silence(const uint8_t* row)
{
    for (int x = 0; x < kSize; x++) {
        const uint8_t* p = row + 4 * x;
        if (p[0] != 0 || p[1] != 128 || p[2] != 0 || p[3] != 255)
            return false;
    }
    return true;
}

/* Interleaved stereo: a sine of freq Hz at amplitude amp, n frames at 48000 Hz. */
std::vector<float> sine(float freq, float amp, int n)
{
    std::vector<float> v(2 * size_t(n));
    for (int i = 0; i < n; i++)
        v[2 * size_t(i)] = v[2 * size_t(i) + 1] =
            amp * std::sin(2.0f * float(M_PI) * freq * float(i) / AUDIO_RATE);
    return v;
}

TEST_F(UAudio, SilenceAndResetGiveTheStartColour)
{
    for (int i = 0; i < 3; i++)
        audio_u_audio_update();
    const uint8_t* px = M.u_audio_pixels;
    for (int y = 0; y < kSize; y++)
        ASSERT_TRUE(row_is_silence(row_of(px, y))) << "row " << y;

    const std::vector<float> loud = sine(1000.0f, 0.9f, 1024);
    audio_postmix_feed(loud.data(), 1024);
    audio_u_audio_update();
    ASSERT_FALSE(row_is_silence(row_of(px, 0)));
    audio_u_audio_reset();
    for (int y = 0; y < kSize; y++)
        ASSERT_TRUE(row_is_silence(row_of(px, y))) << "row " << y;
}

TEST_F(UAudio, AMarkerRowScrollsDownAndFallsOffTheBottom)
{
    const std::vector<float> loud = sine(3000.0f, 0.7f, 1024);
    audio_postmix_feed(loud.data(), 1024);
    audio_u_audio_update();
    std::vector<uint8_t> marker(M.u_audio_pixels, M.u_audio_pixels + kRowBytes);
    ASSERT_FALSE(row_is_silence(marker.data()));
    /* Silence after it; the decaying smoothing keeps later rows apart from
     * the marker (their waveform is flat). */
    audio_postmix_clear(0.0);
    const std::vector<int> checks = {1, 2, 100, 511};
    int done = 0;
    for (const int k : checks) {
        for (; done < k; done++)
            audio_u_audio_update();
        EXPECT_EQ(std::memcmp(row_of(M.u_audio_pixels, k), marker.data(), kRowBytes), 0)
            << "after " << k << " updates";
    }
    audio_u_audio_update();
    for (int y = 0; y < kSize; y++)
        ASSERT_NE(std::memcmp(row_of(M.u_audio_pixels, y), marker.data(), kRowBytes), 0)
            << "still on row " << y << " after 512 updates";
    EXPECT_TRUE(row_is_silence(row_of(M.u_audio_pixels, 0))) << "the smoothing decayed";
}

TEST_F(UAudio, TheAudioMixPictureAndTheHistoryShareOneSmoothing)
{
    const std::vector<float> tone = sine(2000.0f, 0.5f, 2048);
    /* One history update from a zeroed smoothing keeps 0.2 of each value. */
    audio_postmix_feed(tone.data(), 2048);
    audio_u_audio_update();
    const std::vector<float> one(M.postmix_smoothing, M.postmix_smoothing + AUDIO_SPECTRUM_SIZE);

    /* The same sound again, drawn into the channel picture first: two steps,
     * 0.2 + 0.8 x 0.2 = 0.36 of each value. */
    audio_postmix_clear(0.0);
    audio_postmix_feed(tone.data(), 2048);
    std::vector<uint32_t> picture(2 * AUDIO_SPECTRUM_SIZE);
    ASSERT_EQ(audio_fill_postmix_analysis(picture.data(), AUDIO_SPECTRUM_SIZE), 1);
    audio_u_audio_update();
    int compared = 0;
    for (int i = 0; i < AUDIO_SPECTRUM_SIZE; i++) {
        if (one[size_t(i)] < 1e-6f)
            continue;
        EXPECT_NEAR(M.postmix_smoothing[i], 1.8f * one[size_t(i)], 1e-4f * one[size_t(i)])
            << "column " << i;
        compared++;
    }
    EXPECT_GT(compared, 100);
}

/* Frames read the adopted picture while the loop keeps updating the history;
 * the loop refreshes the picture only between frames, as its idle step does. */
TEST_F(UAudio, TheAdoptedPictureIsNotWrittenWhileAFrameReadsIt)
{
    const std::vector<float> tone = sine(500.0f, 0.5f, 256);
    std::atomic<const uint8_t*> adopted{audio_u_audio_pixels()};
    ASSERT_NE(adopted.load(), nullptr);
    ASSERT_TRUE(row_is_silence(adopted.load()));
    std::atomic<int> requested{0}, finished{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> checksum{0};
    std::thread frames([&] {
        int seen = 0;
        while (!stop.load()) {
            if (requested.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            unsigned sum = 0;
            const uint8_t* px = adopted.load();
            for (size_t i = 0; i < kRowBytes * kSize; i += 61)
                sum += px[i];
            checksum += sum;
            seen = requested.load();
            finished = seen;
        }
    });
    for (int turn = 0; turn < 200; turn++) {
        audio_postmix_feed(tone.data(), 256);
        audio_u_audio_update();
        if (finished.load() == requested.load()) {
            adopted = audio_u_audio_pixels();
            requested++;
        }
    }
    while (finished.load() != requested.load())
        std::this_thread::yield();
    stop = true;
    frames.join();
    EXPECT_GT(requested.load(), 0);
    /* The picture is the history as of its last refresh. */
    EXPECT_EQ(std::memcmp(audio_u_audio_pixels(), M.u_audio_pixels, kRowBytes * kSize), 0);
    EXPECT_FALSE(row_is_silence(adopted.load()));
}

} // namespace
