/* channel_cell.cpp - one cell of the Settings panel's Channels tab. Its page is
 * either the channel's thumbnail, which opens the channel-input picker, or the
 * channel's sampler options, which act on its texture at once; under either page
 * a row shows the channel's name or time, its transport and the gear that turns
 * the page. Main thread only.
 *
 * The frame thread samples the channel's texture without a lock, so every
 * texture write here waits for the frame in flight first.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "media/media.h"
#include "platform/lx_mutex.hpp"
#include "shaders/audio_services.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "windows/icons.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace lx::windows {
/* The hover timer of the option tooltips, one for all cells. */
float channel_tip_timer;
} // namespace lx::windows

namespace {

using lx::windows::channel_tip_timer;

constexpr const char* kCellNames[CHANNELS_PER_SLOT] = {"iChannel0", "iChannel1", "iChannel2",
                                                       "iChannel3"};
constexpr const char* kOptionGroups[CHANNELS_PER_SLOT] = {"ch0_settings", "ch1_settings",
                                                          "ch2_settings", "ch3_settings"};
constexpr const char* kFilterItems[TF_COUNT] = {"Nearest", "Linear"};
constexpr const char* kWrapItems[TS_COUNT] = {"Repeat", "Clamp", "Mirror"};
constexpr const char* kCubeWrapItems[] = {"Clamp"};
constexpr float kFilterDropH = 400, kWrapDropH = 300, kComboItemPad = 20;
constexpr int kPageThumbnail = 0, kPageOptions = 1;

constexpr const char* kMipmapTip = "Only useful if you use manual LODs in sampling.";
constexpr const char* kSrgbTip =
    "Decode U8 RGB as sRGB (linear sample). Unchecked is the compatible default.";

bool is_cube_code(int code)
{
    const channel_kind k = channel_kind_of(code);
    return k == CHANNEL_KIND_CUBE || k == CHANNEL_KIND_CUBE_A;
}
/* 2D images and cube maps: the kinds whose texture adopts a source's pixels. */
bool is_picture_code(int code)
{
    const channel_kind k = channel_kind_of(code);
    return k == CHANNEL_KIND_IMAGE || k == CHANNEL_KIND_CUBE;
}
bool is_video_code(int code) { return channel_kind_of(code) == CHANNEL_KIND_VIDEO; }

/* The cell's channel, in the displayed slot. */
struct cell {
    shader_slot& slot;
    int ch;
    channel& c;

    GLuint texture() const { return channel_gl_texture(&slot, ch); }
};

void cell_apply_filters(const cell& k)
{
    const GLuint t = k.texture();
    if (!t)
        return;
    const int code = k.c.source;
    const int mipmap = channel_tex_supports_mipmap((unsigned)code) && k.c.mipmap;
    lx_apply_tex_filters(t, is_cube_code(code) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, k.c.filter,
                         mipmap);
}

void cell_apply_wrap(const cell& k)
{
    const GLuint t = k.texture();
    if (!t)
        return;
    const GLint mode = (GLint)wrap_mode_gl[k.c.wrap];
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTextureParameteri(t, axis, mode);
}

/* The texture adopts the source's other buffer (the flipped rows, or the
 * re-laid-out faces of a cube map, which it takes as one block), as the
 * creators do; the adoption drops its levels and flags, so both come back. */
void cell_readopt(const cell& k)
{
    const GLuint t = k.texture();
    channel_source& src = g->channel_sources[k.c.source];
    if (!t || !src.pixels)
        return;
    /* A 2D image makes its flipped rows on first use; a cube map has its
     * faces' layout from the load. */
    uint32_t* px = src.pixels;
    if (k.c.vflip) {
        uint32_t* alt = is_cube_code(k.c.source) ? src.alt_pixels : channel_source_flipped(&src);
        if (alt)
            px = alt;
    }
    uglTextureImage2D(t, 0, GL_RGBA8, src.width, src.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    lx_apply_tex_srgb(t, k.c.srgb);
    cell_apply_filters(k);
}

/* A video's texture shows `upload`, which takes a decoded frame only when a new
 * one arrives, turned by the channel's vflip. Turning the frame already there
 * shows the new orientation at once, also while paused; the next frame is
 * copied with the new setting. */
void cell_turn_video(video_texture& v)
{
    if (!video_texture_is_open(&v) || !v.upload || v.width <= 0 || v.height <= 0)
        return;
    const lx_mutex_guard lock(v.mutex);
    const size_t row = (size_t)v.width * 4;
    std::vector<uint8_t> scratch(row);
    for (int top = 0, bottom = v.height - 1; top < bottom; top++, bottom--) {
        uint8_t* a = v.upload + (size_t)top * row;
        uint8_t* b = v.upload + (size_t)bottom * row;
        std::memcpy(scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, scratch.data(), row);
    }
}

/* A checkbox over an int flag: true when it changed. */
bool flag_checkbox(struct nk_context* ctx, const char* label, int flag, int* out)
{
    nk_bool on = flag != 0;
    if (!nk_checkbox_label(ctx, label, &on))
        return false;
    *out = on ? 1 : 0;
    return true;
}

/* The options page; true when a sampler setting changed. */
bool draw_options(struct nk_context* ctx, cell& k)
{
    if (!nk_group_begin(ctx, kOptionGroups[k.ch], NK_WINDOW_NO_SCROLLBAR))
        return false;
    channel& c = k.c;
    const int code = c.source;
    const int item_h = (int)(g->font_size + kComboItemPad);
    bool changed = false;
    nk_layout_row_dynamic(ctx, 0, 1);

    const int filter = nk_combo(ctx, kFilterItems, TF_COUNT, c.filter, item_h,
                                nk_vec2(nk_widget_width(ctx), kFilterDropH));
    if (filter != c.filter) {
        frame_wait_idle();
        c.filter = filter;
        cell_apply_filters(k);
        changed = true;
    }

    if (is_cube_code(code)) {
        nk_combo(ctx, kCubeWrapItems, 1, 0, item_h, nk_vec2(nk_widget_width(ctx), kWrapDropH));
    } else {
        const int wrap = nk_combo(ctx, kWrapItems, TS_COUNT, c.wrap, item_h,
                                  nk_vec2(nk_widget_width(ctx), kWrapDropH));
        if (wrap != c.wrap) {
            frame_wait_idle();
            c.wrap = wrap;
            cell_apply_wrap(k);
            changed = true;
        }
    }

    int value;
    if ((is_picture_code(code) || is_video_code(code)) &&
        flag_checkbox(ctx, "Vflip", c.vflip, &value)) {
        frame_wait_idle();
        c.vflip = value;
        if (is_video_code(code))
            cell_turn_video(k.slot.video_tex[k.ch]);
        else
            cell_readopt(k);
        changed = true;
    }

    if (is_picture_code(code)) {
        struct nk_rect tip = nk_widget_bounds(ctx);
        if (flag_checkbox(ctx, "Mipmap", c.mipmap, &value)) {
            frame_wait_idle();
            c.mipmap = value;
            cell_apply_filters(k);
            changed = true;
        }
        nk_do_tooltip_delay(ctx, kMipmapTip, tip, &channel_tip_timer);

        tip = nk_widget_bounds(ctx);
        if (flag_checkbox(ctx, "sRGB", c.srgb, &value)) {
            frame_wait_idle();
            c.srgb = value;
            if (const GLuint t = k.texture())
                lx_apply_tex_srgb(t, c.srgb);
            if (c.mipmap)
                cell_apply_filters(k);
            changed = true;
        }
        nk_do_tooltip_delay(ctx, kSrgbTip, tip, &channel_tip_timer);
    }
    nk_group_end(ctx);
    return changed;
}

/* Pressing the thumbnail opens the picker for the channel and holds playback
 * while it is open; during a clip export it does nothing. */
void draw_thumbnail(struct nk_context* ctx, int ch)
{
    if (!nk_button_image(ctx, g->channel_thumbs[ch]) || g->clip.exporting)
        return;
    g->picker_channel = ch;
    std::snprintf(g->picker_title, sizeof g->picker_title, "Select input for %s", kCellNames[ch]);
    g->gui_mode = GUI_TEXTURE_SELECT;
    gui_modal_pause();
}

/* What the bottom row offers, by the live object the channel holds. */
enum class row_kind { plain, live_audio, mainsound, video, music };

row_kind cell_row_kind(const shader_slot& s, int ch)
{
    if (video_texture_is_open(&s.video_tex[ch]))
        return row_kind::video;
    const music_texture& m = s.music_tex[ch];
    if (!music_texture_in_use(&m))
        return row_kind::plain;
    if (m.is_postmix || m.is_mic)
        return row_kind::live_audio;
    return m.is_mainsound ? row_kind::mainsound : row_kind::music;
}

void time_label(struct nk_context* ctx, double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", seconds);
    nk_label(ctx, text, NK_TEXT_LEFT);
}

/* A mute button, drawn disabled while a clip export runs; the new mute state
 * when pressed, else -1. */
int mute_button(struct nk_context* ctx, bool muted)
{
    const bool locked = g->clip.exporting != 0;
    if (locked)
        nk_widget_disable_begin(ctx);
    const bool pressed = nk_button_label(ctx, muted ? ICON_VOLUME_OFF : ICON_VOLUME_UP);
    if (locked)
        nk_widget_disable_end(ctx);
    return pressed && !locked ? !muted : -1;
}

void video_controls(struct nk_context* ctx, video_texture& v)
{
    double shown;
    {
        const lx_mutex_guard lock(v.mutex);
        shown = v.shown_time;
    }
    time_label(ctx, shown);
    if (nk_button_label(ctx, v.playing ? ICON_PAUSE : ICON_PLAY)) {
        if (v.playing)
            video_texture_pause(&v);
        else
            video_texture_play(&v);
        sync_active_audio();
    }
    if (nk_button_label(ctx, ICON_RESTART)) {
        video_texture_restart(&v);
        sync_active_audio();
    }
    const int mute = mute_button(ctx, v.muted != 0);
    if (mute >= 0)
        video_texture_set_mute(&v, mute);
}

void music_controls(struct nk_context* ctx, music_texture& m)
{
    time_label(ctx, m.time);
    if (nk_button_label(ctx, m.playing ? ICON_PAUSE : ICON_PLAY)) {
        if (m.playing)
            music_texture_pause(&m);
        else
            music_texture_play(&m);
    }
    if (nk_button_label(ctx, ICON_RESTART))
        music_texture_restart(&m);
    const int mute = mute_button(ctx, m.muted != 0);
    if (mute >= 0)
        music_texture_set_mute(&m, mute);
}

void draw_bottom_row(struct nk_context* ctx, cell& k)
{
    static const float kTwo[] = {0.75f, 0.25f};
    static const float kThree[] = {0.5f, 0.25f, 0.25f};
    static const float kFive[] = {0.3f, 0.175f, 0.175f, 0.175f, 0.175f};
    music_texture& m = k.slot.music_tex[k.ch];

    switch (cell_row_kind(k.slot, k.ch)) {
    case row_kind::plain:
        nk_layout_row(ctx, NK_DYNAMIC, 0, 2, kTwo);
        nk_label(ctx, kCellNames[k.ch], NK_TEXT_LEFT);
        break;
    case row_kind::live_audio:
        nk_layout_row(ctx, NK_DYNAMIC, 0, 2, kTwo);
        time_label(ctx, m.time);
        break;
    case row_kind::mainsound:
        nk_layout_row(ctx, NK_DYNAMIC, 0, 3, kThree);
        time_label(ctx, m.time);
        if (nk_button_label(ctx, ICON_RESTART))
            music_texture_restart(&m);
        break;
    case row_kind::video:
        nk_layout_row(ctx, NK_DYNAMIC, 0, 5, kFive);
        video_controls(ctx, k.slot.video_tex[k.ch]);
        break;
    case row_kind::music:
        nk_layout_row(ctx, NK_DYNAMIC, 0, 5, kFive);
        music_controls(ctx, m);
        break;
    }
    if (nk_button_label(ctx, ICON_SETTINGS))
        k.c.reserved = k.c.reserved == kPageThumbnail ? kPageOptions : kPageThumbnail;
}

} // namespace

extern "C" {

void draw_channel_cell(struct nk_context* ctx, int ch, int thumb_h)
{
    if (!nk_group_begin(ctx, kCellNames[ch], NK_WINDOW_NO_SCROLLBAR))
        return;
    shader_slot& slot = g->cur_slot ? *g->cur_slot : shader_slots[g->cur_slot_idx];
    cell k{slot, ch, slot.channels[ch]};

    nk_layout_row_dynamic(ctx, (float)thumb_h, 1);
    bool changed = false;
    if (k.c.reserved == kPageThumbnail)
        draw_thumbnail(ctx, ch);
    else
        changed = draw_options(ctx, k);
    draw_bottom_row(ctx, k);
    nk_group_end(ctx);

    /* A paused picture is drawn again with the new sampling. */
    if (changed && !g->playing)
        g->pending_request = REDRAW;
}

} // extern "C"
