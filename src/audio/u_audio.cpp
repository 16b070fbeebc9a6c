/* u_audio.cpp - the u_audio history: 512 rows of the played mix's analysis,
 * the newest on row 0 (R smoothed spectrum, G waveform, B raw spectrum). Main
 * thread only.
 *
 * The texture does not adopt the history itself: every update scrolls it, and
 * frames sample the texture while the loop runs. It adopts a copy that is
 * refreshed only while no frame is in flight (audio_u_audio_pixels).
 */
#include <cstdlib>
#include <cstring>

#include "audio/audio_internal.hpp"

namespace {

audio_manager& M = g_audio_manager;

constexpr int kSize = AUDIO_TEX_SIZE;
constexpr size_t kRowBytes = size_t(kSize) * 4;
constexpr size_t kPictureBytes = kRowBytes * kSize;
constexpr uint8_t kSilence[4] = {0, 128, 0, 255};
static_assert(kSize == AUDIO_SPECTRUM_SIZE, "one analysis column per pixel");

/* The copy the texture adopts; it lives as long as the program. */
uint8_t* shown;

void fill_silence(uint8_t* px)
{
    for (size_t i = 0; i < size_t(kSize) * kSize; i++)
        std::memcpy(px + 4 * i, kSilence, 4);
}

} // namespace

extern "C" {

void audio_u_audio_update(void)
{
    if (!M.u_audio_pixels || !M.u_audio_mono || !M.u_audio_re || !M.u_audio_im ||
        !M.postmix_smoothing)
        return;
    std::memmove(M.u_audio_pixels + kRowBytes, M.u_audio_pixels, kPictureBytes - kRowBytes);
    /* The "Audio mix" picture's own step at full width: the same bins and the
     * same smoothing array, drawn as one coloured row. */
    audio_levels row[kSize];
    if (!audio_postmix_analyze(M.u_audio_mono, M.u_audio_re, M.u_audio_im, row))
        return;
    for (int i = 0; i < kSize; i++) {
        uint8_t* px = M.u_audio_pixels + 4 * size_t(i);
        px[0] = row[i].smoothed;
        px[1] = row[i].wave;
        px[2] = row[i].unsmoothed;
        px[3] = 255;
    }
}

void audio_u_audio_reset(void)
{
    if (M.u_audio_pixels)
        fill_silence(M.u_audio_pixels);
}

uint8_t* audio_u_audio_pixels(void)
{
    if (!M.u_audio_pixels)
        return nullptr;
    if (!shown) {
        shown = static_cast<uint8_t*>(std::malloc(kPictureBytes));
        if (!shown)
            return nullptr;
    }
    std::memcpy(shown, M.u_audio_pixels, kPictureBytes);
    return shown;
}

} // extern "C"
