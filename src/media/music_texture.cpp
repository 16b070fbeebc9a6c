/* music_texture.cpp - channels that show sound as an analysis picture
 * (spectrum row, waveform row): a music file playing through an audio source
 * of its own, or a view of sound that exists anyway (the sound shaders' output,
 * the played mix, the shared microphone). Main thread only.
 */
#include <cstdlib>

#include "shaders/audio_services.h"
#include "shaders/media_services.h"

namespace {

constexpr int kWidth = MUSIC_TEX_WIDTH, kHeight = MUSIC_TEX_HEIGHT;
constexpr size_t kPixelBytes = size_t(kWidth) * kHeight * 4;

/* Microphone channels of every slot; the first opens the shared microphone
 * and the last one to go closes it. */
int mic_users;

/* The pixels come from calloc, so they are aligned for whole texels. */
uint32_t* texels(music_texture* m) { return reinterpret_cast<uint32_t*>(m->pixels); }

bool is_file(const music_texture& m)
{
    return m.audio_key > 0 && !m.is_mainsound && !m.is_postmix && !m.is_mic;
}

/* A zeroed picture of the one size every kind has. */
bool alloc_pixels(music_texture* m)
{
    m->width = kWidth;
    m->height = kHeight;
    m->pixels = static_cast<uint8_t*>(std::calloc(kPixelBytes, 1));
    return m->pixels != nullptr;
}

/* The live kinds start playing and looping; only the flag differs. */
bool open_live(music_texture* m, uint8_t music_texture::*kind)
{
    if (!m)
        return false;
    *m = music_texture{};
    m->*kind = 1;
    m->playing = 1;
    m->looping = 1;
    if (!alloc_pixels(m)) {
        *m = music_texture{};
        return false;
    }
    return true;
}

void mic_release()
{
    if (mic_users > 0 && --mic_users == 0)
        audio_mic_close();
}

} // namespace

extern "C" {

int music_texture_open(music_texture* m, const char* path, int loop)
{
    if (!m || !path)
        return 0;
    *m = music_texture{};
    m->audio_key = audio_load_file(path);
    if (m->audio_key <= 0)
        return 0;
    audio_set_looping(m->audio_key, loop);
    m->looping = uint8_t(loop != 0);
    m->playing = 1;
    m->duration = audio_get_duration(m->audio_key);
    if (!alloc_pixels(m)) {
        audio_unload(m->audio_key);
        m->audio_key = -1;
        return 0;
    }
    /* Queue decoded sound at once so that the first picture shows some; a slot
     * that is not active is paused again by sync_active_audio. */
    audio_play(m->audio_key);
    audio_update(audio_get_clock());
    audio_fill_analysis_texture(m->audio_key, texels(m), kWidth);
    return 1;
}

int music_texture_open_mainsound(music_texture* m)
{
    if (!open_live(m, &music_texture::is_mainsound))
        return 0;
    double t = 0.0;
    if (audio_sound_shaders_time(&t))
        m->time = t;
    audio_fill_mainsound_analysis(texels(m), kWidth);
    return 1;
}

int music_texture_open_postmix(music_texture* m)
{
    if (!open_live(m, &music_texture::is_postmix))
        return 0;
    m->time = audio_postmix_time();
    audio_fill_postmix_analysis(texels(m), kWidth);
    return 1;
}

int music_texture_open_mic(music_texture* m)
{
    if (!m)
        return 0;
    *m = music_texture{};
    /* audio_mic_open keeps a microphone that is open already. */
    if (mic_users == 0 && !audio_mic_open())
        return 0;
    mic_users++;
    if (!open_live(m, &music_texture::is_mic)) {
        mic_release();
        return 0;
    }
    mic_poll();
    m->time = audio_mic_time();
    audio_fill_mic_analysis(texels(m), kWidth);
    return 1;
}

void music_texture_free(music_texture* m)
{
    if (!m)
        return;
    if (m->is_mic)
        mic_release();
    if (m->audio_key > 0)
        audio_unload(m->audio_key);
    std::free(m->pixels);
    *m = music_texture{};
}

void music_texture_update(music_texture* m)
{
    if (!m || !music_texture_in_use(m) || !m->pixels)
        return;
    m->duration = 0.0;
    if (m->is_mainsound) {
        double t;
        if (audio_sound_shaders_time(&t))
            m->time = t;
        audio_fill_mainsound_analysis(texels(m), kWidth);
    } else if (m->is_postmix) {
        m->time = audio_postmix_time();
        audio_fill_postmix_analysis(texels(m), kWidth);
    } else if (m->is_mic) {
        mic_poll();
        m->time = audio_mic_time();
        audio_fill_mic_analysis(texels(m), kWidth);
    } else {
        /* Both read 0 once the source is gone. */
        m->time = audio_get_play_time(m->audio_key);
        m->duration = audio_get_duration(m->audio_key);
        audio_fill_analysis_texture(m->audio_key, texels(m), kWidth);
    }
}

void music_texture_play(music_texture* m)
{
    if (!m || !music_texture_in_use(m))
        return;
    m->playing = 1;
    if (is_file(*m))
        audio_play(m->audio_key);
}

void music_texture_pause(music_texture* m)
{
    if (!m || !music_texture_in_use(m))
        return;
    m->playing = 0;
    if (is_file(*m))
        audio_pause(m->audio_key);
}

void music_texture_set_mute(music_texture* m, int mute)
{
    if (!m || !music_texture_in_use(m))
        return;
    m->muted = uint8_t(mute != 0);
    if (is_file(*m))
        audio_mute(m->audio_key, m->muted);
}

void music_texture_restart(music_texture* m)
{
    if (!m || !music_texture_in_use(m))
        return;
    if (m->is_mainsound) {
        audio_sound_shaders_restart_all();
        m->time = 0.0;
    } else if (m->is_postmix) {
        /* The played mix is what it is: the channel only catches up with it. */
        m->time = audio_postmix_time();
    } else if (m->is_mic) {
        m->time = audio_mic_time();
    } else {
        audio_restart(m->audio_key);
        m->time = 0.0;
    }
}

} // extern "C"
