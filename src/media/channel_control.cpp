/* channel_control.cpp - what acts on every live channel object at once: which
 * sounds may play and which shared inputs are needed, the global play, pause
 * and restart, releasing one channel's object, the per-frame refresh of the
 * channel textures, and how a channel's filter and sRGB settings reach the GL.
 * Main thread only.
 */
#include <SDL2/SDL.h>

#include <cstring>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "media/media.h"
#include "shaders/audio_services.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"

namespace {

/* Time speeds this small (or negative, or not a number) would all but stop
 * the media, so they count as normal speed, as they do for the sound. */
constexpr float kMinSpeed = 0.01f;
/* 2D images and cube maps: the kinds whose textures take mipmaps and sRGB. */
bool is_picture_kind(unsigned code)
{
    const channel_kind k = channel_kind_of((int)code);
    return k == CHANNEL_KIND_IMAGE || k == CHANNEL_KIND_CUBE;
}

bool slot_active(int s) { return g->playing && g->slot_enabled[s]; }

/* Name 0 is the GL's default texture, never a channel's. */
void adopt_rgba8(GLuint name, int w, int h, void* pixels)
{
    if (name)
        uglTextureImage2D(name, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

template <typename F> void for_each_channel(F f)
{
    for (int s = 0; s < SHADER_SLOT_COUNT; s++)
        for (int c = 0; c < CHANNELS_PER_SLOT; c++)
            f(s, shader_slots[s], c);
}

/* The capture's first frame appears in the slot icons: the frame thread draws
 * them again when the icon textures are gone. */
void redraw_icons_after_first_capture()
{
    bool drop;
    {
        frame_lock lock;
        drop = g->icon_state == 2;
        if (drop)
            g->icon_state = 0;
    }
    if (!drop)
        return;
    for (shader_slot& s : shader_slots) {
        if (s.icon_texture)
            SDL_DestroyTexture(s.icon_texture);
        s.icon_texture = nullptr;
    }
}

/* A webcam or capture view: its texture adopts the pixels again and the
 * channel takes their size when they changed (a new picture, or a new size
 * still zeroed). */
template <typename View, typename Update>
bool refresh_view(View& v, Update update, const shader_slot& s, int c)
{
    if (!update(&v, s.channels[c].vflip != 0) || !v.pixels)
        return false;
    adopt_rgba8(channel_gl_texture(&s, c), v.width, v.height, v.pixels);
    iChannelResolution[c] = vec3{(float)v.width, (float)v.height, 1.0f};
    return true;
}

/* One channel's refresh; its time. */
double refresh_channel(shader_slot& s, int c, double step)
{
    video_texture& v = s.video_tex[c];
    if (video_texture_is_open(&v)) {
        if (v.playing)
            video_texture_update_main(&v, step, channel_gl_texture(&s, c),
                                      s.channels[c].vflip != 0);
        return v.shown_time;
    }
    music_texture& m = s.music_tex[c];
    if (music_texture_in_use(&m)) {
        music_texture_update(&m);
        adopt_rgba8(channel_gl_texture(&s, c), MUSIC_TEX_WIDTH, MUSIC_TEX_HEIGHT, m.pixels);
        return m.time;
    }
    webcam_texture& w = s.webcam_tex[c];
    if (w.open) {
        refresh_view(w, webcam_texture_update, s, c);
        return w.time;
    }
    screencap_texture& cap = s.screencap_tex[c];
    if (cap.open) {
        const bool first = cap.serial == 0;
        if (refresh_view(cap, screencap_texture_update, s, c) && first && cap.serial != 0)
            redraw_icons_after_first_capture();
        return cap.time;
    }
    return 0.0;
}

} // namespace

extern "C" {

void sync_active_audio(void)
{
    const int shown = g->cur_slot_idx;
    bool mic = false, webcam = false, capture = false;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        shader_slot& s = shader_slots[k];
        const bool active = slot_active(k);
        if (s.mainSound) {
            if (s.sound_key < 1)
                s.sound_key = audio_attach_sound_shader(s.mainSound);
            if (s.sound_key >= 1)
                active ? audio_play(s.sound_key) : audio_pause(s.sound_key);
        }
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            const music_texture& m = s.music_tex[c];
            if (music_texture_in_use(&m)) {
                const bool wanted = active && m.playing;
                if (music_texture_is_file(&m))
                    wanted ? audio_play(m.audio_key) : audio_pause(m.audio_key);
                else if (m.is_mic && wanted)
                    mic = true;
            }
            webcam = webcam || (active && s.webcam_tex[c].open && s.webcam_tex[c].playing);
            capture = capture || (active && s.screencap_tex[c].open && s.screencap_tex[c].playing);
            /* Only the displayed slot's videos sound, not those it reads as buffers. */
            const video_texture& v = s.video_tex[c];
            if (video_texture_is_open(&v) && v.audio_key > 0) {
                if (k == shown && active && v.playing)
                    audio_play(v.audio_key);
                else
                    audio_pause(v.audio_key);
                if (v.muted)
                    audio_mute(v.audio_key, 1);
            }
        }
    }
    audio_mic_set_output_active(mic);
    webcam_set_output_active(webcam);
    screencap_set_output_active(capture);
}

void pause_all_videos_and_music(void)
{
    for_each_channel([](int, shader_slot& s, int c) {
        const video_texture& v = s.video_tex[c];
        if (video_texture_is_open(&v) && v.audio_key > 0)
            audio_pause(v.audio_key);
        if (music_texture_is_file(&s.music_tex[c]))
            audio_pause(s.music_tex[c].audio_key);
    });
    audio_sound_shaders_pause_all();
    webcam_set_output_active(0);
    screencap_set_output_active(0);
    audio_mic_set_output_active(0);
}

void play_all_videos_and_music(void)
{
    g->playing = 1;
    sync_active_audio();
    g->req_zero_dt = 1;
}

void restart_all_videos_and_music(void)
{
    for_each_channel([](int, shader_slot& s, int c) {
        video_texture& v = s.video_tex[c];
        if (video_texture_is_open(&v)) {
            SDL_LockMutex(v.mutex);
            v.shown_time = v.last_upload = 0.0;
            v.restart = 1;
            v.new_frame = 0;
            SDL_UnlockMutex(v.mutex);
        }
        music_texture_restart(&s.music_tex[c]);
    });
    audio_sound_shaders_restart_all();
    sync_active_audio();
}

void channel_media_free(shader_slot* slot, int c, int code)
{
    /* The GUI calls this between frames of its own choosing: a frame may still
     * be sampling the texels about to be freed. */
    frame_wait_idle();
    if (!slot || c < 0 || c >= CHANNELS_PER_SLOT)
        return;
    switch (channel_kind_of(code)) {
    case CHANNEL_KIND_VIDEO:
        if (video_texture_is_open(&slot->video_tex[c]))
            video_texture_free(&slot->video_tex[c]);
        break;
    case CHANNEL_KIND_MUSIC:
    case CHANNEL_KIND_MAINSOUND:
    case CHANNEL_KIND_AUDIO_MIX:
    case CHANNEL_KIND_MICROPHONE:
        if (music_texture_in_use(&slot->music_tex[c]))
            music_texture_free(&slot->music_tex[c]);
        break;
    case CHANNEL_KIND_WEBCAM:
        if (slot->webcam_tex[c].open)
            webcam_texture_free(&slot->webcam_tex[c]);
        break;
    case CHANNEL_KIND_SCREENCAP:
        if (slot->screencap_tex[c].open)
            screencap_texture_free(&slot->screencap_tex[c]);
        break;
    default: /* the rest own no live object */
        break;
    }
}

int reset_webcam_channels_to_default(void)
{
    frame_wait_idle();
    int changed = 0;
    for_each_channel([&](int, shader_slot& s, int c) {
        if (s.channels[c].source != CH_WEBCAM)
            return;
        delete_gl_tex(s.tex_handle[c]);
        if (s.webcam_tex[c].open)
            webcam_texture_free(&s.webcam_tex[c]);
        s.tex_handle[c] =
            create_new_gl_tex2D(&g->channel_sources[CH_NONE], TF_NEAREST, TS_REPEAT, 1, 0, 0);
        s.channels[c] = channel{};
        s.channels[c].vflip = 1;
        changed = 1;
    });
    if (changed) {
        g->req_rebind = 1;
        if (!g->playing)
            g->pending_request = REDRAW;
    }
    return changed;
}

int channel_inputs_live(void)
{
    int live = 0;
    for_each_channel([&](int k, shader_slot& s, int c) {
        live = live || (g->slot_enabled[k] && (video_texture_is_open(&s.video_tex[c]) ||
                                               music_texture_in_use(&s.music_tex[c]) ||
                                               s.webcam_tex[c].open || s.screencap_tex[c].open));
    });
    return live;
}

void update_channel_inputs(float dt)
{
    if (!g->playing || !g->cur_slot)
        return;
    const float speed = g->time_speed > kMinSpeed ? g->time_speed : 1.0f;
    const double step = double(dt) * double(speed);
    webcam_poll();
    const int shown = g->cur_slot_idx;
    float times[CHANNELS_PER_SLOT] = {};
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        if (!g->slot_enabled[k])
            continue;
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            const double t = refresh_channel(shader_slots[k], c, step);
            if (k == shown)
                times[c] = float(t);
        }
    }
    frame_inputs* in = frame_inputs_lock();
    std::memcpy(in->channel_time, times, sizeof times);
    frame_inputs_unlock();
}

GLenum lx_gl_mag_filter(int filter) { return filter == TF_LINEAR ? GL_LINEAR : GL_NEAREST; }

GLenum lx_gl_min_filter(int filter, int mipmap)
{
    if (!mipmap)
        return lx_gl_mag_filter(filter);
    return filter == TF_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

bool channel_tex_supports_mipmap(unsigned code) { return is_picture_kind(code); }
bool channel_tex_supports_srgb(unsigned code) { return is_picture_kind(code); }

void lx_apply_tex_srgb(GLuint texture, int flag) { uglSetTextureSRGB(texture, flag != 0); }

} // extern "C"
