/* Spectrum and waveform pictures: sines of known bins settle where and how
 * bright they should, the window follows the width, the waveform clamps and
 * rounds, bad samples and refused requests leave nothing behind, each picture
 * reads its own ring, and the transform agrees with a plain DFT. */
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <thread>

#include "audio_env.h"
#include "support/fail_alloc.h"

namespace {

constexpr int kWidth = AUDIO_SPECTRUM_SIZE;
/* 0.8^80 of any start is far below -100 dB. */
constexpr int kSettleSteps = 80;

using Fill = std::function<int(uint32_t*, int)>;

/* Appends count frames with both channels f(k), k counting from 0. */
void push(stereo_ring& r, int count, const std::function<float(int)>& f)
{
    std::vector<float> frames(2 * size_t(count));
    for (int k = 0; k < count; k++)
        frames[2 * size_t(k)] = frames[2 * size_t(k) + 1] = f(k);
    stereo_ring_append(&r, frames.data(), count);
}

std::function<float(int)> sine(double amplitude, double hz)
{
    return [=](int k) {
        return float(amplitude * std::sin(2.0 * std::numbers::pi * hz * k / AUDIO_RATE));
    };
}

std::function<float(int)> constant(float v)
{
    return [=](int) { return v; };
}

struct Picture {
    int width;
    std::vector<uint32_t> px;
    explicit Picture(int w) : width(w), px(2 * size_t(w), 0xdeadbeefu) {}
    int spectrum(int x) const { return int(px[size_t(x)] & 0xff); }
    int wave(int x) const { return int(px[size_t(width + x)] & 0xff); }
    /* Every pixel R = G = B, A = 255. */
    bool all_grey() const
    {
        for (uint32_t p : px)
            if (p >> 24 != 0xff || (p & 0xff) != ((p >> 8) & 0xff) ||
                (p & 0xff) != ((p >> 16) & 0xff))
                return false;
        return true;
    }
};

Picture settle(const Fill& fill, int width = kWidth, int steps = kSettleSteps)
{
    Picture p(width);
    for (int i = 0; i < steps; i++)
        EXPECT_EQ(fill(p.px.data(), width), 1);
    return p;
}

/* The played-mix or microphone ring with its mutex for one test; the engine's
 * fields are put back (and what the test made freed) at the end. */
class CaptureRing {
  public:
    CaptureRing(stereo_ring& ring, SDL_mutex*& mutex, float*& smoothing)
        : ring_(ring), mutex_(mutex), smoothing_(smoothing), saved_ring_(ring), saved_mutex_(mutex),
          saved_smoothing_(smoothing)
    {
        ring_ = stereo_ring{};
        smoothing_ = nullptr;
        mutex_ = SDL_CreateMutex();
        EXPECT_TRUE(stereo_ring_alloc(&ring_, AUDIO_RING_FRAMES));
    }
    ~CaptureRing()
    {
        stereo_ring_free(&ring_);
        SDL_DestroyMutex(mutex_);
        std::free(smoothing_);
        ring_ = saved_ring_;
        mutex_ = saved_mutex_;
        smoothing_ = saved_smoothing_;
    }
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

  private:
    stereo_ring& ring_;
    SDL_mutex*& mutex_;
    float*& smoothing_;
    stereo_ring saved_ring_;
    SDL_mutex* saved_mutex_;
    float* saved_smoothing_;
};

class Analysis : public AudioEnv {
  protected:
    int key = AUDIO_NO_KEY;
    stereo_ring& ring() { return audio_find_source(key)->ring; }
    Fill source_fill()
    {
        return [this](uint32_t* px, int w) { return audio_fill_analysis_texture(key, px, w); };
    }

    void SetUp() override
    {
        AudioEnv::SetUp();
        key = make_media_source();
        ASSERT_GT(key, 0);
    }
};

/* A bin-centred sine through a Blackman window lights bins 62..66 only; the
 * columns interpolating them are the ones above black, the ones nearest the
 * peak reach white, and a quiet sine lands on the level the dB scale gives.
 * The first step shows the smoothing still rising. */
TEST_F(Analysis, SineSettlesAroundItsBin)
{
    push(ring(), AUDIO_RING_FRAMES, sine(1.0, 6000.0));
    const Picture loud = settle(source_fill());
    EXPECT_TRUE(loud.all_grey());
    for (int x = 0; x < kWidth; x++) {
        SCOPED_TRACE(x);
        if (x >= 247 && x <= 264) {
            EXPECT_EQ(loud.spectrum(x), 255);
        }
        if (x < 244 || x > 267) {
            EXPECT_EQ(loud.spectrum(x), 0);
        } else {
            EXPECT_GT(loud.spectrum(x), 0);
        }
    }

    audio_unload(key);
    key = make_media_source();
    push(ring(), AUDIO_RING_FRAMES, sine(1.34e-3, 6000.0));
    const Picture first = settle(source_fill(), kWidth, 1);
    const Picture quiet = settle(source_fill());
    EXPECT_EQ(quiet.spectrum(255), 126);
    EXPECT_EQ(quiet.spectrum(256), 126);
    EXPECT_LT(first.spectrum(255), 100);
}

/* N is the largest power of two up to the width, at least 64. Width 100 reads
 * only the newest 64 frames (the DC before them stays out of column 0) and
 * spans bins 0..16, so 6000 Hz (bin 8) sits at columns 49/50; width 1 shows
 * bin 0, undoubled. */
TEST_F(Analysis, WidthPicksTheWindow)
{
    push(ring(), 4096, constant(1.0f));
    push(ring(), 64, sine(1.0, 6000.0));
    const Picture narrow = settle(source_fill(), 100);
    EXPECT_EQ(narrow.spectrum(0), 0);
    EXPECT_EQ(narrow.spectrum(49), 255);
    EXPECT_EQ(narrow.spectrum(50), 255);
    EXPECT_EQ(narrow.spectrum(99), 0);
    EXPECT_EQ(narrow.wave(0), 128); // the oldest of the 64: sin 0
    EXPECT_EQ(narrow.wave(99), 37); // the newest: sin(2 pi 63 / 8) = -0.7071
    EXPECT_TRUE(narrow.all_grey());

    /* DC 0.01: mag 0.01 x 0.42 = -47.5 dB -> 191 (doubled it would be 213). */
    push(ring(), 4096, constant(0.01f));
    const Picture one = settle(source_fill(), 1);
    EXPECT_EQ(one.spectrum(0), 191);
    EXPECT_EQ(one.wave(0), 129);
}

TEST_F(Analysis, WaveformClampsAndRounds)
{
    const float samples[] = {-1.5f, -1.0f, 0.0f, 0.5f, 1.0f, 1.5f};
    const int expected[] = {0, 0, 128, 191, 255, 255};
    push(ring(), 6, [&](int k) { return samples[k]; });
    const Picture p = settle(source_fill(), kWidth, 1);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(p.wave(kWidth - 6 + k), expected[k]) << samples[k];
    EXPECT_EQ(p.wave(0), 128); // before the ring's first frame
}

/* One NaN or infinity in the window would poison every bin and, through the
 * smoothing, every later picture of the source. */
TEST_F(Analysis, NonFiniteSamplesCountAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {NAN, inf, -inf};
    std::vector<float> frames;
    for (int k = 0; k < AUDIO_RING_FRAMES; k++) {
        frames.push_back(bad[k % 3]);
        frames.push_back(k % 2 ? 0.5f : -inf);
    }
    stereo_ring_append(&ring(), frames.data(), AUDIO_RING_FRAMES);
    const Picture p = settle(source_fill(), kWidth, 1);
    EXPECT_TRUE(p.all_grey());
    for (int x = 0; x < kWidth; x++) {
        /* (0 + 0.5) / 2 -> 159, (0 + 0) / 2 -> 128 */
        const int k = AUDIO_RING_FRAMES - kWidth + x;
        EXPECT_EQ(p.wave(x), k % 2 ? 159 : 128) << x;
    }

    push(ring(), AUDIO_RING_FRAMES, sine(1.0, 6000.0));
    const Picture after = settle(source_fill());
    EXPECT_EQ(after.spectrum(255), 255);
    EXPECT_EQ(after.spectrum(100), 0);
}

/* Silence decays what the smoothing held to black; row 1 is mid-grey. */
TEST_F(Analysis, EmptyRingDecaysToSilence)
{
    Picture p(kWidth);
    ASSERT_EQ(audio_fill_analysis_texture(key, p.px.data(), kWidth), 1);
    float* smoothing = audio_find_source(key)->smoothing;
    ASSERT_NE(smoothing, nullptr);
    std::fill(smoothing, smoothing + kWidth, 1.0f);
    ASSERT_EQ(audio_fill_analysis_texture(key, p.px.data(), kWidth), 1);
    EXPECT_EQ(p.spectrum(300), 255);

    p = settle(source_fill());
    for (int x = 0; x < kWidth; x++) {
        EXPECT_EQ(p.px[size_t(x)], 0xff000000u) << x;
        EXPECT_EQ(p.px[size_t(kWidth + x)], 0xff808080u) << x;
    }
}

/* Every fill refuses what would overrun the picture or the 512-column
 * smoothing array, and a failed allocation, writing nothing. */
TEST_F(Analysis, RefusedRequestsWriteNothing)
{
    CaptureRing mix(M.postmix, M.postmix_mutex, M.postmix_smoothing);
    CaptureRing mic(M.mic_ring, M.mic_mutex, M.mic_smoothing);
    ScopedValue<int32_t> users(M.mic_users, 1);
    ASSERT_GT(audio_attach_sound_shader(silent_sound), 0);
    push(M.postmix, 512, sine(1.0, 6000.0));
    push(ring(), 512, sine(1.0, 6000.0));
    const std::pair<const char*, Fill> fills[] = {
        {"source", source_fill()},
        {"mainSound", audio_fill_mainsound_analysis},
        {"played mix", audio_fill_postmix_analysis},
        {"microphone", audio_fill_mic_analysis},
    };
    for (const auto& [name, fill] : fills) {
        SCOPED_TRACE(name);
        std::vector<uint32_t> px(2 * 1024, 0x12345678u);
        const std::vector<uint32_t> before = px;
        EXPECT_EQ(fill(nullptr, kWidth), 0);
        EXPECT_EQ(fill(px.data(), 0), 0);
        EXPECT_EQ(fill(px.data(), -1), 0);
        EXPECT_EQ(fill(px.data(), kWidth + 1), 0);
        {
            FailAllocScope fail(0);
            EXPECT_EQ(fill(px.data(), kWidth), 0);
        }
        EXPECT_EQ(px, before);
        EXPECT_EQ(fill(px.data(), kWidth), 1);
    }
    std::vector<uint32_t> px(2 * kWidth, 0x12345678u);
    EXPECT_EQ(audio_fill_analysis_texture(key + 1000, px.data(), kWidth), 0);
    EXPECT_EQ(px, std::vector<uint32_t>(2 * kWidth, 0x12345678u));
}

/* The played mix and the microphone read their own rings (silence without
 * one, and the microphone also without users) and make their smoothing when
 * it is missing; two calls are two smoothing steps. */
TEST_F(Analysis, CapturePicturesReadTheirOwnRing)
{
    struct Case {
        const char* name;
        stereo_ring& ring;
        SDL_mutex*& mutex;
        float*& smoothing;
        Fill fill;
    };
    const Case cases[] = {
        {"played mix", M.postmix, M.postmix_mutex, M.postmix_smoothing,
         audio_fill_postmix_analysis},
        {"microphone", M.mic_ring, M.mic_mutex, M.mic_smoothing, audio_fill_mic_analysis},
    };
    ScopedValue<int32_t> users(M.mic_users, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            /* No ring: the empty rows, result 1. */
            ScopedValue<stereo_ring> none(c.ring, stereo_ring{});
            const Picture p = settle(c.fill, kWidth, 1);
            EXPECT_EQ(p.px[0], 0xff000000u);
            EXPECT_EQ(p.px[size_t(kWidth)], 0xff808080u);
        }
        CaptureRing capture(c.ring, c.mutex, c.smoothing);
        push(c.ring, 512, sine(1.34e-3, 6000.0));
        settle(c.fill, kWidth, 1);
        ASSERT_NE(c.smoothing, nullptr);
        const float one = c.smoothing[255];
        settle(c.fill, kWidth, 1);
        EXPECT_FLOAT_EQ(c.smoothing[255], 1.8f * one);
        EXPECT_EQ(settle(c.fill).spectrum(255), 126);
    }

    CaptureRing capture(M.mic_ring, M.mic_mutex, M.mic_smoothing);
    push(M.mic_ring, 512, sine(1.0, 6000.0));
    M.mic_users = 0;
    EXPECT_EQ(settle(audio_fill_mic_analysis).spectrum(255), 0);
}

/* mainSound shows the first playing sound shader, else the first one, else
 * silence; media sources never count. */
TEST_F(Analysis, MainSoundPicksTheFirstPlayingShader)
{
    push(ring(), 512, sine(1.0, 6000.0)); // a media source: never shown
    EXPECT_EQ(settle(audio_fill_mainsound_analysis).spectrum(255), 0);

    const int first = audio_attach_sound_shader(silent_sound);
    const int second = audio_attach_sound_shader(silent_sound);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    stereo_ring& loud = audio_find_source(second)->ring;
    stereo_ring_clear(&loud);
    push(loud, 512, sine(1.0, 6000.0));

    audio_pause(first);
    audio_pause(second);
    EXPECT_EQ(settle(audio_fill_mainsound_analysis).spectrum(255), 0);
    audio_play(second);
    EXPECT_EQ(settle(audio_fill_mainsound_analysis).spectrum(255), 255);
    audio_play(first);
    EXPECT_EQ(settle(audio_fill_mainsound_analysis).spectrum(255), 0);
}

/* The u_audio row's step is the played-mix picture's: the same smoothed level
 * and waveform per column, plus the unsmoothed level, which already has the
 * settled value on the first step. */
TEST_F(Analysis, PostmixStepMatchesThePicture)
{
    CaptureRing capture(M.postmix, M.postmix_mutex, M.postmix_smoothing);
    std::vector<float> mono(kWidth), re(kWidth), im(kWidth);
    std::vector<audio_levels> row(kWidth);
    EXPECT_EQ(audio_postmix_analyze(mono.data(), re.data(), im.data(), row.data()), 0);

    push(M.postmix, 700, sine(1.34e-3, 6000.0));
    push(M.postmix, 1, constant(1.5f));
    const Picture p = settle(audio_fill_postmix_analysis, kWidth, 1);
    std::fill(M.postmix_smoothing, M.postmix_smoothing + kWidth, 0.0f);
    ASSERT_EQ(audio_postmix_analyze(mono.data(), re.data(), im.data(), row.data()), 1);
    for (int x = 0; x < kWidth; x++) {
        ASSERT_EQ(row[size_t(x)].smoothed, p.spectrum(x)) << x;
        ASSERT_EQ(row[size_t(x)].wave, p.wave(x)) << x;
    }
    EXPECT_EQ(row[kWidth - 1].wave, 255);
    /* One step more on the same sine: the unsmoothed level is already the
     * settled one, the smoothed level is still rising. */
    push(M.postmix, 700, sine(1.34e-3, 6000.0));
    ASSERT_EQ(audio_postmix_analyze(mono.data(), re.data(), im.data(), row.data()), 1);
    EXPECT_EQ(row[255].unsmoothed, 126);
    EXPECT_LT(row[255].smoothed, 126);
}

/* A video's decoder thread appends to its source's ring while the main thread
 * draws the picture (the race shows under ThreadSanitizer). */
TEST_F(Analysis, SourceFedWhileDrawn)
{
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        std::vector<float> frames(2 * 256, 0.25f);
        while (!done.load())
            audio_feed_pcm(key, frames.data(), 256);
    });
    Picture p(kWidth);
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(audio_fill_analysis_texture(key, p.px.data(), kWidth), 1);
    done = true;
    feeder.join();
    EXPECT_TRUE(p.all_grey());
}

/* The transform against a double-precision DFT of the same random input, for
 * every size from 2 to 1024; sizes below 2 leave the input alone. */
TEST(AudioFft, MatchesAPlainDft)
{
    std::mt19937 rng(32);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 2; n <= 1024; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            re[size_t(i)] = u(rng);
            im[size_t(i)] = u(rng);
        }
        std::vector<std::complex<double>> want(static_cast<size_t>(n));
        double peak = 0.0;
        for (int k = 0; k < n; k++) {
            for (int i = 0; i < n; i++)
                want[size_t(k)] += std::complex<double>(re[size_t(i)], im[size_t(i)]) *
                                   std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
            peak = std::max(peak, std::abs(want[size_t(k)]));
        }
        audio_fft(re.data(), im.data(), n);
        double worst = 0.0;
        for (int k = 0; k < n; k++)
            worst = std::max(worst, std::abs(std::complex<double>(re[size_t(k)], im[size_t(k)]) -
                                             want[size_t(k)]));
        EXPECT_LT(worst / peak, 1e-4);
    }
    float re = 0.75f, im = -0.25f;
    audio_fft(&re, &im, 1);
    audio_fft(&re, &im, 0);
    EXPECT_EQ(re, 0.75f);
    EXPECT_EQ(im, -0.25f);
}

} // namespace
