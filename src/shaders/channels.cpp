/* channels.cpp - a slot's input channels: validating what a library asks for,
 * releasing the old textures and live media objects, and making one GL texture
 * per channel that adopts the media's pixels in place.
 */
#include <SDL2/SDL.h>

#include <cassert>
#include <cstring>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"

namespace {

constexpr int kShared = TEX_HANDLE_CUBE_A; /* handles 1..5 belong to the passes and Cube A */
constexpr int kVideoFirstFrameMs = 2000;
constexpr int kScreencapChecks = 50, kScreencapCheckMs = 10;

/* Textures are only replaced between frames: the frame thread samples them
 * without a lock. */
inline void assert_between_frames()
{
    assert(frame_is_idle() && "channel textures replaced while a frame_request is outstanding");
}

bool is_user_code(int code) { return channel_user_kind_of(code) != nullptr; }

bool is_shared_source(int code)
{
    const channel_kind k = channel_kind_of(code);
    return k == CHANNEL_KIND_BUFFER || k == CHANNEL_KIND_CUBE_A;
}

/* Creators may be called directly (the channel picker), so an index outside a
 * table reads its first entry rather than past it. */
GLenum wrap_gl(int wrap)
{
    return wrap >= 0 && wrap < TS_COUNT ? wrap_mode_gl[wrap] : (GLenum)GL_REPEAT;
}

/* Like find_open_tex_hdl, without the message. */
bool any_free_handle()
{
    for (int h = 1; h < TEX_HANDLE_COUNT; h++)
        if (g->tex_handles[h] == 0)
            return true;
    return false;
}

/* A fresh texture name in the first free handle, bound to target; 0 when no
 * handle is free. */
int new_texture(GLenum target, GLuint* name)
{
    const int h = find_open_tex_hdl();
    if (!h)
        return 0;
    glGenTextures(1, &g->tex_handles[h]);
    *name = g->tex_handles[h];
    glBindTexture(target, *name);
    return h;
}

/* The texture of a live 2D input (video, music, webcam, capture). */
int new_live_texture(int filter, int wrap, GLuint* name)
{
    const int h = new_texture(GL_TEXTURE_2D, name);
    if (h) {
        uglSetTextureSampling(*name, lx_gl_mag_filter(filter), lx_gl_mag_filter(filter),
                              wrap_gl(wrap));
    }
    return h;
}

void adopt_rgba8(GLuint name, int w, int h, void* pixels)
{
    uglTextureImage2D(name, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void release_live_objects(shader_slot* s, int i)
{
    /* Open from a successful open to the free; the decoder thread moves `front`. */
    if (s->video_tex[i].mutex)
        video_texture_free(&s->video_tex[i]);
    if (music_texture_in_use(&s->music_tex[i]))
        music_texture_free(&s->music_tex[i]);
    if (s->webcam_tex[i].open)
        webcam_texture_free(&s->webcam_tex[i]);
    if (s->screencap_tex[i].open)
        screencap_texture_free(&s->screencap_tex[i]);
}

/* Corrections a library's channel gets before anything is made; messages for
 * values that were asked for, silent resets for those that make no sense. */
void correct_channel(channel& c)
{
    if ((unsigned)c.source >= CHANNEL_SOURCE_COUNT) {
        gui_error("ERROR: tried to set a channel to an invalid index");
        c.source = CH_NONE;
    } else if (is_user_code(c.source) && g->channel_sources[c.source].width == 0) {
        /* An entry whose file is on its way reads None until it arrives, when
         * the libraries that named it set their channels again. */
        if (user_fetch_state(c.source, nullptr, nullptr) != USER_FETCH_RUNNING)
            gui_error("ERROR: tried to set a channel to an empty user texture slot. Did you forget "
                      "to fill it in %s()?",
                      "load_user_textures");
        c.source = CH_NONE;
    }
    if (c.filter != TF_NEAREST && c.filter != TF_LINEAR) {
        gui_error("ERROR: tried to set a channel filter to an invalid value");
        c.filter = TF_NEAREST;
    }

    const bool bad_wrap = c.wrap < TS_REPEAT || c.wrap > TS_MIRROR;
    auto invalid_wrap = [&](int replacement) {
        if (bad_wrap) {
            gui_error("ERROR: tried to set a channel wrap to an invalid value");
            c.wrap = replacement;
        }
    };
    auto cube_wrap = [&] {
        if (c.wrap != TS_CLAMP) {
            gui_error("ERROR: tried to set a cubemap wrap to something other than TS_CLAMP");
            c.wrap = TS_CLAMP;
        }
    };
    auto audio = [&] { c.mipmap = c.srgb = c.vflip = 0, c.wrap = TS_CLAMP; };

    switch (channel_kind_of(c.source)) {
    case CHANNEL_KIND_IMAGE:
        invalid_wrap(TS_REPEAT);
        break;
    case CHANNEL_KIND_CUBE:
        cube_wrap();
        break;
    case CHANNEL_KIND_VOLUME:
        invalid_wrap(TS_REPEAT);
        if (c.vflip) {
            gui_error("ERROR: tried to set vflip to true for a volume input");
            c.vflip = 0;
        }
        if (c.mipmap) {
            SDL_Log("WARNING: mipmap ignored for volume input");
            c.mipmap = 0;
        }
        c.srgb = 0;
        break;
    case CHANNEL_KIND_VIDEO:
    case CHANNEL_KIND_WEBCAM:
    case CHANNEL_KIND_SCREENCAP:
        c.mipmap = c.srgb = 0;
        invalid_wrap(TS_CLAMP);
        break;
    case CHANNEL_KIND_MUSIC:
    case CHANNEL_KIND_MAINSOUND:
    case CHANNEL_KIND_AUDIO_MIX:
    case CHANNEL_KIND_MICROPHONE:
        audio();
        break;
    case CHANNEL_KIND_BUFFER:
        invalid_wrap(TS_REPEAT);
        c.mipmap = c.srgb = 0;
        if (c.vflip) {
            gui_error("ERROR: tried to set vflip to true for a buffer input");
            c.vflip = 0;
        }
        break;
    case CHANNEL_KIND_CUBE_A:
        cube_wrap();
        if (c.vflip) {
            gui_error("ERROR: tried to set vflip to true for Cube A");
            c.vflip = 0;
        }
        c.mipmap = c.srgb = 0;
        break;
    case CHANNEL_KIND_NONE: /* the source was made valid above */
        break;
    }
}

/* Makes channel i's input; returns its handle, or -1 when the input could not
 * be opened or no handle was free (the caller then falls back to "None"). */
int make_input(shader_slot* s, int i)
{
    const channel& c = s->channels[i];
    channel_source* src = &g->channel_sources[c.source];
    const auto live = [](int handle) { return handle ? handle : -1; };
    switch (channel_kind_of(c.source)) {
    case CHANNEL_KIND_IMAGE:
        return live(create_new_gl_tex2D(src, c.filter, c.wrap, c.vflip, c.mipmap, c.srgb));
    case CHANNEL_KIND_CUBE:
        return live(create_new_gl_tex_cubemap(src, c.filter, c.vflip, c.mipmap, c.srgb));
    case CHANNEL_KIND_VOLUME:
        return live(create_new_gl_tex_volume(src, c.filter, c.wrap));
    case CHANNEL_KIND_BUFFER:
        return c.source - CH_BUFFER_A + PASS_A;
    case CHANNEL_KIND_CUBE_A: {
        const GLuint name = g->tex_handles[TEX_HANDLE_CUBE_A];
        if (name)
            uglSetTextureSampling(name, lx_gl_mag_filter(c.filter), lx_gl_mag_filter(c.filter), 0);
        return TEX_HANDLE_CUBE_A;
    }
    case CHANNEL_KIND_VIDEO: {
        video_texture* v = &s->video_tex[i];
        if (video_texture_open(v, src->path, 1)) {
            video_texture_set_speed();
            const int h = create_new_gl_tex_video(v, c.filter, c.wrap, c.vflip);
            if (h)
                return h;
            video_texture_free(v);
        }
        gui_error("Error creating video texture: %s", src->path);
        return -1;
    }
    case CHANNEL_KIND_MUSIC:
        if (music_texture_open(&s->music_tex[i], src->path, 1))
            return live(create_new_gl_tex_music(&s->music_tex[i], c.filter, c.wrap));
        gui_error("Error creating music texture: %s", src->path);
        return -1;
    case CHANNEL_KIND_MAINSOUND:
        if (music_texture_open_mainsound(&s->music_tex[i]))
            return live(create_new_gl_tex_music(&s->music_tex[i], c.filter, c.wrap));
        gui_error("Error creating live %s() texture", "mainSound");
        return -1;
    case CHANNEL_KIND_AUDIO_MIX:
        if (music_texture_open_postmix(&s->music_tex[i]))
            return live(create_new_gl_tex_music(&s->music_tex[i], c.filter, c.wrap));
        gui_error("Error creating live audio mix texture");
        return -1;
    case CHANNEL_KIND_MICROPHONE:
        if (music_texture_open_mic(&s->music_tex[i]))
            return live(create_new_gl_tex_music(&s->music_tex[i], c.filter, c.wrap));
        gui_error("Error creating live microphone texture");
        return -1;
    case CHANNEL_KIND_WEBCAM:
        if (webcam_texture_open(&s->webcam_tex[i]))
            return live(create_new_gl_tex_webcam(&s->webcam_tex[i], c.filter, c.wrap, c.vflip));
        gui_error("Error creating live webcam texture");
        return -1;
    case CHANNEL_KIND_SCREENCAP:
        if (screencap_texture_open(&s->screencap_tex[i]))
            return live(
                create_new_gl_tex_screencap(&s->screencap_tex[i], c.filter, c.wrap, c.vflip));
        gui_error("Error creating live screen capture texture");
        return -1;
    case CHANNEL_KIND_NONE:
        break;
    }
    return -1;
}

/* Drops what channel i of s held (its texture, unless a shared one, and its
 * live video, music, camera or capture object) and makes its input again from
 * the channel's settings as they stand. */
void rebind_channel(shader_slot* s, int i, int old_source)
{
    channel& c = s->channels[i];
    /* Handles 1..5 are shared by every channel reading a buffer or Cube A. */
    if (!is_shared_source(old_source) && !(s->tex_handle[i] >= 1 && s->tex_handle[i] <= kShared))
        delete_gl_tex(s->tex_handle[i]);
    s->tex_handle[i] = 0;
    release_live_objects(s, i);

    const int h = make_input(s, i);
    if (h >= 0) {
        s->tex_handle[i] = h;
    } else {
        /* Out of handles, "None" gets no texture either; it was said once. */
        c.source = CH_NONE;
        if (any_free_handle())
            s->tex_handle[i] = create_new_gl_tex2D(&g->channel_sources[CH_NONE], 0, 0, 1, 0, 0);
    }
}

} // namespace

extern "C" {

const GLenum wrap_mode_gl[TS_COUNT] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};
const GLenum filter_mode_gl[TF_COUNT] = {GL_NEAREST, GL_LINEAR};

int find_open_tex_hdl(void)
{
    for (int h = 1; h < TEX_HANDLE_COUNT; h++)
        if (g->tex_handles[h] == 0)
            return h;
    gui_error("Out of texture handles: all %d are in use", TEX_HANDLE_COUNT - 1);
    return 0;
}

void delete_gl_tex(int handle)
{
    assert_between_frames();
    if (handle < 0 || handle >= TEX_HANDLE_COUNT)
        return;
    const GLuint name = g->tex_handles[handle];
    SDL_Log("Deleting tex handle %d: %d", handle, (int)name);
    if (name)
        glDeleteTextures(1, &name);
    g->tex_handles[handle] = 0;
}

void lx_apply_tex_filters(GLuint texture, GLenum target, int filter, int mipmap)
{
    if (mipmap) {
        glBindTexture(target, texture);
        build_mipmaps(uglGetTexture(texture), target);
    }
    uglSetTextureSampling(texture, lx_gl_min_filter(filter, mipmap), lx_gl_mag_filter(filter), 0);
}

int create_new_gl_tex2D(channel_source* src, int filter, int wrap, int vflip, int mipmap, int srgb)
{
    assert_between_frames();
    GLuint name;
    const int h = new_texture(GL_TEXTURE_2D, &name);
    if (!h)
        return 0;
    uglSetTextureSampling(name, 0, 0, wrap_gl(wrap));
    /* The flipped copy is made the first time a texture wants it; one row is
     * its own, and without memory for a copy the picture stays as it is. */
    uint32_t* flipped = vflip ? channel_source_flipped(src) : nullptr;
    uint32_t* px = flipped ? flipped : src->pixels;
    adopt_rgba8(name, src->width, src->height, px);
    lx_apply_tex_srgb(name, srgb);
    lx_apply_tex_filters(name, GL_TEXTURE_2D, filter, mipmap);
    SDL_Log("Created 2D at %d: %d (mipmap=%d srgb=%d)", h, (int)name, mipmap != 0, srgb != 0);
    return h;
}

int create_new_gl_tex_cubemap(channel_source* src, int filter, int vflip, int mipmap, int srgb)
{
    assert_between_frames();
    GLuint name;
    const int h = new_texture(GL_TEXTURE_CUBE_MAP, &name);
    if (!h)
        return 0;
    SDL_Log("Creating cubemap at %d (mipmap=%d srgb=%d)", h, mipmap != 0, srgb != 0);
    uglSetTextureSampling(name, 0, 0, GL_CLAMP_TO_EDGE);
    uint32_t* px = vflip && src->alt_pixels ? src->alt_pixels : src->pixels;
    adopt_rgba8(name, src->width, src->height, px);
    lx_apply_tex_srgb(name, srgb);
    lx_apply_tex_filters(name, GL_TEXTURE_CUBE_MAP, filter, mipmap);
    return h;
}

int create_new_gl_tex_volume(channel_source* src, int filter, int wrap)
{
    assert_between_frames();
    GLuint name;
    const int h = new_texture(GL_TEXTURE_3D, &name);
    if (!h)
        return 0;
    SDL_Log("Creating volume at %d", h);
    uglSetTextureSampling(name, lx_gl_mag_filter(filter), lx_gl_mag_filter(filter), wrap_gl(wrap));
    uglTextureImage3D(name, 0, GL_RGBA8, src->width, src->height, src->depth, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, src->pixels);
    return h;
}

int create_new_gl_tex_video(video_texture* v, int filter, int wrap, int vflip)
{
    assert_between_frames();
    GLuint name;
    const int h = new_live_texture(filter, wrap, &name);
    if (!h)
        return 0;
    SDL_Log("Creating video tex at %d", h);
    adopt_rgba8(name, v->width, v->height, v->upload);
    /* The decoder thread delivers the first frame; one that never comes must
     * not freeze the main thread. */
    const Uint64 deadline = SDL_GetTicks64() + kVideoFirstFrameMs;
    while (!video_texture_update_main(v, 0.0, name, vflip != 0)) {
        if (SDL_GetTicks64() >= deadline) {
            gui_error("No video frame decoded within %d ms", kVideoFirstFrameMs);
            delete_gl_tex(h);
            return 0;
        }
        SDL_Delay(1);
    }
    return h;
}

int create_new_gl_tex_music(music_texture* m, int filter, int wrap)
{
    assert_between_frames();
    GLuint name;
    const int h = new_live_texture(filter, wrap, &name);
    if (!h)
        return 0;
    SDL_Log("Creating music tex at %d", h);
    music_texture_update(m);
    adopt_rgba8(name, m->width, m->height, m->pixels);
    return h;
}

GLuint channel_gl_texture(const shader_slot* s, int c)
{
    const int h = s->tex_handle[c];
    return h > 0 && h < TEX_HANDLE_COUNT ? g->tex_handles[h] : 0;
}

int create_new_gl_tex_webcam(webcam_texture* w, int filter, int wrap, int vflip)
{
    assert_between_frames();
    GLuint name;
    const int h = new_live_texture(filter, wrap, &name);
    if (!h)
        return 0;
    SDL_Log("Creating webcam tex at %d", h);
    webcam_set_output_active(1);
    webcam_poll();
    webcam_texture_update(w, vflip != 0);
    adopt_rgba8(name, w->width, w->height, w->pixels);
    return h;
}

int create_new_gl_tex_screencap(screencap_texture* c, int filter, int wrap, int vflip)
{
    assert_between_frames();
    GLuint name;
    const int h = new_live_texture(filter, wrap, &name);
    if (!h)
        return 0;
    SDL_Log("Creating screencap tex at %d", h);
    screencap_set_output_active(1);
    for (int k = 0; k < kScreencapChecks && !screencap_has_frame(); k++)
        SDL_Delay(kScreencapCheckMs);
    screencap_texture_update(c, vflip != 0);
    adopt_rgba8(name, c->width, c->height, c->pixels);
    return h;
}

void collect_run_passes(void)
{
    for (int32_t& e : g->slot_enabled)
        e = 0;
    const int shown = g->cur_slot_idx;
    g->slot_enabled[shown] = 1;
    for (const channel& c : shader_slots[shown].channels)
        if (channel_kind_of(c.source) == CHANNEL_KIND_BUFFER)
            g->slot_enabled[c.source - CH_BUFFER_A + PASS_A] = 1;
}

void set_channel_wrapper(shader_slot* s)
{
    assert_between_frames();
    channel old[CHANNELS_PER_SLOT];
    std::memcpy(old, s->channels, sizeof old);
    default_set_channels(s->channels);
    s->set_channels(s->channels);

    for (int i = 0; i < CHANNELS_PER_SLOT; i++) {
        /* The last word is the Channels tab's, whatever the library wrote. */
        s->channels[i].reserved = old[i].reserved;
        correct_channel(s->channels[i]);
        rebind_channel(s, i, old[i].source);
    }
    g->req_rebind = 1;
    collect_run_passes();
}

int replace_user_source(int code, channel_source* fresh)
{
    assert_between_frames();
    if (!is_user_code(code)) {
        gui_error("ERROR: %d is not a user texture slot", code);
        channel_source_clear(fresh);
        return 0;
    }
    /* Textures adopt a record's pixels in place: every channel reading the entry
     * is made again on the new record before the old one is freed. */
    channel_source old = g->channel_sources[code];
    g->channel_sources[code] = *fresh;
    *fresh = channel_source{};
    for (shader_slot& s : shader_slots)
        for (int i = 0; i < CHANNELS_PER_SLOT; i++)
            if (s.channels[i].source == code)
                rebind_channel(&s, i, code);
    channel_source_clear(&old);
    g->req_rebind = 1;
    collect_run_passes();
    return 1;
}

void channel_set_none(shader_slot* s, int i)
{
    channel& c = s->channels[i];
    c.source = CH_NONE;
    c.filter = TF_NEAREST;
    c.wrap = TS_REPEAT;
    c.vflip = 1;
    c.mipmap = c.srgb = 0;
    s->tex_handle[i] = create_new_gl_tex2D(&g->channel_sources[CH_NONE], c.filter, c.wrap, c.vflip,
                                           c.mipmap, c.srgb);
}

int clear_user_source(int code)
{
    assert_between_frames();
    if (!is_user_code(code)) {
        gui_error("ERROR: %d is not a user texture slot", code);
        return 0;
    }
    /* Channels of any slot may adopt the pixels or show the preview about to
     * go: none reads the entry any more when it is freed. */
    for (shader_slot& s : shader_slots)
        for (int i = 0; i < CHANNELS_PER_SLOT; i++)
            if (s.channels[i].source == code) {
                delete_gl_tex(s.tex_handle[i]);
                s.tex_handle[i] = 0;
                release_live_objects(&s, i);
                channel_set_none(&s, i);
            }
    channel_source_clear(&g->channel_sources[code]);
    g->req_rebind = 1;
    collect_run_passes();
    return 1;
}

} // extern "C"
