/* audio_analysis.cpp - the pictures a music or audio channel shows a shader:
 * row 0 a smoothed magnitude spectrum on a decibel scale, row 1 the waveform
 * of the newest samples, both grey. One algorithm serves a source, the sound
 * shaders' output, the played mix and the microphone; they differ only in the
 * ring, its lock and the smoothing array. The u_audio history reuses the step
 * through audio_postmix_analyze. Main thread only.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "audio/audio_internal.hpp"
#include "platform/lx_mutex.hpp"

namespace {

audio_manager& M = g_audio_manager;

/* The fewest points analysed, so a narrow picture still resolves something. */
constexpr int kMinWindow = 64;
constexpr float kSmoothing = 0.8f;
/* -100 dB is black, -30 dB and above white. */
constexpr float kFloorDb = 100.0f, kRangeDb = 70.0f;
constexpr float kTinyMagnitude = 1e-20f;
constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint8_t kSilentWave = 128;

/* RGBA8 with R = G = B = v; bytes R, G, B, A in memory. */
uint32_t grey(uint8_t v) { return kOpaque | uint32_t(v) * 0x010101u; }

void fill_empty(uint32_t* pixels, int width)
{
    std::fill(pixels, pixels + width, grey(0));
    std::fill(pixels + width, pixels + 2 * size_t(width), grey(kSilentWave));
}

/* The largest power of two <= width, at least kMinWindow. */
int window_size(int width)
{
    int n = 1;
    while (n * 2 <= width)
        n *= 2;
    return std::max(n, kMinWindow);
}

/* A sound shader can return NaN or infinities; one such value would stay in
 * the smoothing array for good, so it counts as silence. */
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

/* Copies the newest min(n, fill) frames of r as mono into the end of mono
 * (oldest first); the older entries are zero. */
void mono_from_ring(const stereo_ring& r, float* mono, int n)
{
    std::fill(mono, mono + n, 0.0f);
    if (!r.frames || r.capacity <= 0)
        return;
    const int m = std::min({n, r.fill, r.capacity});
    for (int k = 0; k < m; k++) {
        const int at = (r.write - m + k + r.capacity) % r.capacity;
        const float* f = r.frames + size_t(at) * AUDIO_CHANNELS;
        const float mix = (finite_or_zero(f[0]) + finite_or_zero(f[1])) * 0.5f;
        mono[n - m + k] = finite_or_zero(mix);
    }
}

uint8_t to_byte(float v) { return uint8_t(int(v * 255.0f + 0.5f)); }

uint8_t wave_byte(float sample) { return to_byte(std::clamp(sample, -1.0f, 1.0f) * 0.5f + 0.5f); }

uint8_t level_byte(float magnitude)
{
    const float db = 20.0f * std::log10(std::max(kTinyMagnitude, magnitude));
    return to_byte(std::clamp((db + kFloorDb) / kRangeDb, 0.0f, 1.0f));
}

/* Windows and transforms n mono samples (mono is kept), advances smoothing by
 * one step and hands each column x < width to put(x, smoothed, unsmoothed,
 * waveform byte). */
template <typename Put>
void analyse(const float* mono, float* re, float* im, int n, float* smoothing, int width, Put&& put)
{
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < n; i++) {
        const float a = kTwoPi * float(i) / float(n);
        re[i] = (0.42f - 0.5f * std::cos(a) + 0.08f * std::cos(2.0f * a)) * mono[i];
        im[i] = 0.0f;
    }
    audio_fft(re, im, n);
    const int maxbin = std::min(n / 4, n / 2 - 1);
    const float scale = 1.0f / float(n);
    auto magnitude = [&](int k) {
        const float m = std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale;
        return k > 0 ? 2.0f * m : m;
    };
    for (int x = 0; x < width; x++) {
        const float f = width > 1 ? float(x) / float(width - 1) : 0.0f;
        const float pos = f * float(maxbin);
        int i0 = int(pos);
        const int i1 = i0 >= maxbin ? maxbin : i0 + 1;
        i0 = std::min(i0, maxbin);
        const float frac = pos - float(i0);
        const float v = (1.0f - frac) * magnitude(i0) + frac * magnitude(i1);
        const float s = kSmoothing * smoothing[x] + (1.0f - kSmoothing) * v;
        smoothing[x] = s;
        const unsigned i = std::min(unsigned(x) * unsigned(n) / unsigned(width), unsigned(n - 1));
        put(x, s, v, wave_byte(mono[i]));
    }
}

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

/* Makes a missing smoothing array (zeroed); false when it cannot. */
bool smoothing_ensure(float*& smoothing)
{
    if (!smoothing)
        smoothing = static_cast<float*>(std::calloc(AUDIO_SPECTRUM_SIZE, sizeof(float)));
    return smoothing != nullptr;
}

/* The common path of the four fills. The work arrays are made before the ring
 * is copied (under lock, when one is given) so that a failure writes nothing.
 * width is checked by the caller. */
template <typename Guard, typename... GuardArgs>
int fill_picture(const stereo_ring& ring, float*& smoothing, uint32_t* pixels, int width,
                 GuardArgs... guard_args)
{
    if (!smoothing_ensure(smoothing))
        return 0;
    const int n = window_size(width);
    std::unique_ptr<float, free_deleter> work(
        static_cast<float*>(std::malloc(3 * size_t(n) * sizeof(float))));
    if (!work)
        return 0;
    float* mono = work.get();
    {
        const Guard held(guard_args...);
        mono_from_ring(ring, mono, n);
    }
    analyse(mono, mono + n, mono + 2 * n, n, smoothing, width,
            [&](int x, float s, float, uint8_t wave) {
                pixels[x] = grey(level_byte(s));
                pixels[width + x] = grey(wave);
            });
    return 1;
}

bool bad_request(const uint32_t* pixels, int width)
{
    /* The smoothing arrays hold AUDIO_SPECTRUM_SIZE columns. */
    return !pixels || width < 1 || width > AUDIO_SPECTRUM_SIZE;
}

} // namespace

int audio_postmix_analyze(float* mono, float* re, float* im, audio_levels* out)
{
    if (!M.postmix_smoothing || !mono || !re || !im || !out)
        return 0;
    constexpr int n = AUDIO_SPECTRUM_SIZE;
    if (M.postmix.frames && M.postmix_mutex) {
        lx_mutex_guard held(M.postmix_mutex);
        mono_from_ring(M.postmix, mono, n);
    } else {
        std::fill(mono, mono + n, 0.0f);
    }
    analyse(mono, re, im, n, M.postmix_smoothing, n, [&](int x, float s, float v, uint8_t wave) {
        out[x] = audio_levels{level_byte(s), level_byte(v), wave};
    });
    return 1;
}

extern "C" {

void audio_fft(float* re, float* im, int n)
{
    if (n < 2 || !re || !im)
        return;
    for (int i = 1, j = 0; i < n; i++) {
        int bit = n / 2;
        while (j & bit) {
            j &= ~bit;
            bit /= 2;
        }
        j |= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int len = 2; len <= n; len *= 2) {
        const float theta = float(-2.0 * std::numbers::pi / len);
        const float wr = std::cos(theta), wi = std::sin(theta);
        const int half = len / 2;
        for (int b = 0; b < n; b += len) {
            float ur = 1.0f, ui = 0.0f;
            for (int j = 0; j < half; j++) {
                const int p = b + j, q = p + half;
                const float tr = ur * re[q] - ui * im[q];
                const float ti = ur * im[q] + ui * re[q];
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
                const float next = ur * wr - ui * wi;
                ui = ur * wi + ui * wr;
                ur = next;
            }
        }
    }
}

int audio_fill_analysis_texture(int key, uint32_t* pixels, int width)
{
    if (bad_request(pixels, width))
        return 0;
    audio_source* s = audio_find_source(key);
    if (!s)
        return 0;
    /* A video's decoder thread appends to this ring under the table lock. */
    return fill_picture<audio_table_guard>(s->ring, s->smoothing, pixels, width);
}

int audio_fill_mainsound_analysis(uint32_t* pixels, int width)
{
    if (bad_request(pixels, width))
        return 0;
    const audio_source* first = nullptr;
    for (int i = 0; i < M.count; i++) {
        const audio_source& s = M.sources[i];
        if (s.kind != AUDIO_KIND_SOUND_SHADER)
            continue;
        if (s.playing) {
            first = &s;
            break;
        }
        if (!first)
            first = &s;
    }
    if (!first) {
        fill_empty(pixels, width);
        return 1;
    }
    return audio_fill_analysis_texture(first->key, pixels, width);
}

int audio_fill_postmix_analysis(uint32_t* pixels, int width)
{
    if (bad_request(pixels, width))
        return 0;
    if (!M.postmix.frames || !M.postmix_mutex) {
        fill_empty(pixels, width);
        return 1;
    }
    return fill_picture<lx_mutex_guard>(M.postmix, M.postmix_smoothing, pixels, width,
                                        M.postmix_mutex);
}

int audio_fill_mic_analysis(uint32_t* pixels, int width)
{
    if (bad_request(pixels, width))
        return 0;
    if (!M.mic_ring.frames || !M.mic_mutex || M.mic_users == 0) {
        fill_empty(pixels, width);
        return 1;
    }
    return fill_picture<lx_mutex_guard>(M.mic_ring, M.mic_smoothing, pixels, width, M.mic_mutex);
}

} // extern "C"
