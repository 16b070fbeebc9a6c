/* media_standins.cpp - the least of the media inputs the program needs until
 * the decoders and devices exist: no video or camera or capture device, music
 * and audio views with silent analysis pictures. Each keeps the real function's
 * name and result conventions.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "media/media.h"
#include "shaders/runtime.h"

namespace {

constexpr int kAnalysisW = 512, kAnalysisH = 2;

bool file_readable(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

/* The analysis picture of silence: a black spectrum row over a mid-grey
 * waveform row. */
bool silent_analysis_view(music_texture* m)
{
    *m = music_texture{};
    m->pixels = static_cast<uint32_t*>(std::malloc(kAnalysisW * kAnalysisH * 4));
    if (!m->pixels)
        return false;
    for (int x = 0; x < kAnalysisW; x++) {
        m->pixels[x] = 0xff000000u;
        m->pixels[kAnalysisW + x] = 0xff808080u;
    }
    m->width = kAnalysisW;
    m->height = kAnalysisH;
    m->playing = 1;
    m->looping = 1;
    return true;
}

int next_music_key = 1;
int webcam_wanted, screencap_wanted;

} // namespace

extern "C" {

void update_channel_inputs(float dt) { (void)dt; }

int video_texture_open(video_texture* v, const char* path, int loop)
{
    (void)loop;
    *v = video_texture{};
    std::fprintf(stderr, "Failed to open video: %s\n", path);
    return 0;
}

void video_texture_free(video_texture* v) { *v = video_texture{}; }

/* Without a decoder thread the newest frame is whatever `frame` points at. */
int video_texture_update_main(video_texture* v, double dt, uint32_t texture, int flip)
{
    (void)dt;
    (void)texture;
    if (!v->frame || !v->upload)
        return 0;
    const size_t row = (size_t)v->width * 4;
    for (int r = 0; r < v->height; r++) {
        const int to = flip ? v->height - 1 - r : r;
        std::memcpy(reinterpret_cast<uint8_t*>(v->upload) + to * row, v->frame + r * row, row);
    }
    return 1;
}

void video_texture_set_speed(void) {}

int music_texture_open(music_texture* m, const char* path, int loop)
{
    *m = music_texture{};
    if (!file_readable(path) || !silent_analysis_view(m))
        return 0;
    m->source_key = next_music_key++;
    m->looping = (uint8_t)(loop != 0);
    return 1;
}

int music_texture_open_mainsound(music_texture* m)
{
    if (!silent_analysis_view(m))
        return 0;
    m->is_mainsound = 1;
    return 1;
}

int music_texture_open_postmix(music_texture* m)
{
    if (!silent_analysis_view(m))
        return 0;
    m->is_audio_mix = 1;
    return 1;
}

int music_texture_open_mic(music_texture* m)
{
    *m = music_texture{};
    return 0;
}

void music_texture_free(music_texture* m)
{
    std::free(m->pixels);
    *m = music_texture{};
}

void music_texture_update(music_texture* m) { (void)m; }

int webcam_texture_open(webcam_texture* w)
{
    *w = webcam_texture{};
    return 0;
}

void webcam_texture_free(webcam_texture* w)
{
    std::free(w->pixels);
    *w = webcam_texture{};
}

void webcam_poll(void) {}
void webcam_texture_update(webcam_texture* w, int flip) { (void)w, (void)flip; }
void webcam_set_wanted(int wanted) { webcam_wanted = wanted; }

int screencap_texture_open(screencap_texture* c)
{
    *c = screencap_texture{};
    return 0;
}

void screencap_texture_free(screencap_texture* c)
{
    std::free(c->pixels);
    *c = screencap_texture{};
}

void screencap_texture_update(screencap_texture* c, int flip) { (void)c, (void)flip; }
void screencap_set_wanted(int wanted) { screencap_wanted = wanted; }
int screencap_frame_available(void) { return 0; }

/* Nothing is ever captured, so there is no capture to reopen. */
void screencap_apply_prefs(int fps, int res_opt)
{
    (void)fps;
    (void)res_opt;
}

void webcam_shutdown(void) {}
void screencap_shutdown(void) {}

} // extern "C"
