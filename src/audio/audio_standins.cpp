/* audio_standins.cpp - the least of the recorder, the clip export, the
 * played-mix capture, the microphone reader, the analysis pictures and the
 * u_audio history until they exist: nothing is captured or analysed, so every
 * time reads 0 and every picture is the one of silence. */
#include <cstdint>

#include "audio/audio_internal.hpp"

namespace {

/* Silence as the analysis draws it: a black spectrum row over a mid-grey
 * waveform row. */
constexpr uint32_t kSilentSpectrum = 0xff000000u, kSilentWave = 0xff808080u;

int silent_picture(uint32_t* pixels, int width)
{
    if (!pixels || width < 1)
        return 0;
    for (int x = 0; x < width; x++) {
        pixels[x] = kSilentSpectrum;
        pixels[width + x] = kSilentWave;
    }
    return 1;
}

} // namespace

extern "C" {

int recorder_is_recording(void) { return 0; }
int recorder_is_audio_only(void) { return 0; }
void clip_export_tick(void) {}

/* No history yet: it keeps its start colour, which is silence. */
void audio_u_audio_update(void) {}

double audio_postmix_time(void) { return 0.0; }
/* Nothing is read from the recording stream yet. */
void mic_poll(void) {}

int audio_fill_analysis_texture(int key, uint32_t* pixels, int width)
{
    (void)key;
    return silent_picture(pixels, width);
}
int audio_fill_mainsound_analysis(uint32_t* pixels, int width)
{
    return silent_picture(pixels, width);
}
int audio_fill_postmix_analysis(uint32_t* pixels, int width)
{
    return silent_picture(pixels, width);
}
int audio_fill_mic_analysis(uint32_t* pixels, int width) { return silent_picture(pixels, width); }

} // extern "C"
