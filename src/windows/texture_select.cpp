/* texture_select.cpp - the channel-input picker: a full-window screen with one
 * tab per kind of input, a grid of entries, and the choice that re-binds the
 * edited channel of the displayed slot. Main thread only.
 *
 * A choice replaces textures and live objects a frame in flight may sample:
 * it waits for that frame first. The picker sends no frame itself.
 */
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>

#include "core/app_state.h"
#include "media/media.h"
#include "media/screencap.h"
#include "media/webcam.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr const char* kWindowName = "channel_select_win";
constexpr nk_flags kWindowFlags = NK_WINDOW_TITLE | NK_WINDOW_CLOSABLE | NK_WINDOW_NO_SCROLLBAR;

enum picker_tab_id {
    TAB_TEXTURES,
    TAB_CUBEMAPS,
    TAB_VOLUMES,
    TAB_MISC,
    TAB_VIDEOS,
    TAB_MUSIC,
    TAB_COUNT
};
constexpr const char* kTabNames[TAB_COUNT] = {"Textures", "Cubemaps", "Volumes",
                                              "Misc",     "Videos",   "Music"};

/* Grid geometry: one column per cell pitch of content width, cells holding a
 * thumbnail area of kThumbArea plus the window padding above and below. */
constexpr float kCellPitch = 240.0f;
constexpr float kThumbArea = 120.0f;
/* Description row heights: built-in entries, filled user slots; 0 is the
 * toolkit's default. */
constexpr float kDescRowH = 21.0f, kUserDescRowH = 19.0f, kDefaultRowH = 0.0f;
/* The analysis picture of music and the live audio inputs. */
constexpr int kAnalysisW = 512, kAnalysisH = 2;
constexpr int kLineCount = 6, kLineSize = 96;

/* The tab shown and the selected value of each tab label; both outlive the
 * picker, so it opens on the tab it closed on. */
int picker_tab = TAB_TEXTURES;
int picker_tab_flags[TAB_COUNT] = {1, 0, 0, 0, 0, 0};

/* ---- what a choice makes, by kind ------------------------------------------ */

enum class make {
    tex2d,
    cubemap,
    volume,
    video,
    music,
    pass,
    mainsound,
    mix,
    mic,
    webcam,
    screencap
};

struct pick_kind {
    int first, last; /* channel codes */
    make how;
    int filter, wrap, vflip; /* mipmap and sRGB are always off */
    bool zero_dt;            /* media and live inputs restart their clocks */
    const char* hit;         /* the choice line, with the code; NULL: none */
    const char* failure;     /* gui_error text (%s: the source's path); NULL: none */
};

constexpr const char* kVideoFailure = "Error opening/creating video texture: %s";
constexpr const char* kMusicFailure = "Error opening/creating music texture: %s";

constexpr pick_kind kKinds[] = {
    {CH_NONE, CH_CUBE_FIRST - 1, make::tex2d, 0, 0, 1, false, "Hit texture %d\n", nullptr},
    {CH_CUBE_FIRST, USER_CUBE0 - 1, make::cubemap, 0, 1, 0, false, "Hit texture %d\n", nullptr},
    {USER_CUBE0, CH_VOLUME_FIRST - 1, make::cubemap, 0, 1, 0, false, nullptr, nullptr},
    {CH_VOLUME_FIRST, USER_VOL0 - 1, make::volume, 0, 1, 0, false, "Hit volume %d\n", nullptr},
    {USER_VOL0, CH_VIDEO_FIRST - 1, make::volume, 0, 1, 0, false, nullptr, nullptr},
    {CH_VIDEO_FIRST, USER_VIDEO0 - 1, make::video, 0, 1, 1, true, "Hit texture %d\n",
     kVideoFailure},
    {USER_VIDEO0, CH_MUSIC_FIRST - 1, make::video, 0, 1, 1, true, nullptr, kVideoFailure},
    {CH_MUSIC_FIRST, USER_MUSIC0 - 1, make::music, 1, 1, 0, true, "Hit music %d\n", kMusicFailure},
    {USER_MUSIC0, CH_BUFFER_FIRST - 1, make::music, 1, 1, 0, true, nullptr, kMusicFailure},
    {CH_BUFFER_A, CH_BUFFER_D, make::pass, 0, 1, 0, false, "Hit misc %d\n", nullptr},
    {CH_CUBE_A, CH_CUBE_A, make::pass, 0, 1, 0, false, "Hit Cube A %d\n", nullptr},
    {CH_MAINSOUND, CH_MAINSOUND, make::mainsound, 1, 1, 0, true, "Hit mainSound live %d\n",
     "Error creating live mainSound texture"},
    {CH_AUDIO_MIX, CH_AUDIO_MIX, make::mix, 1, 1, 0, true, "Hit audio mix live %d\n",
     "Error creating live audio mix texture"},
    {CH_MICROPHONE, CH_MICROPHONE, make::mic, 1, 1, 0, true, "Hit microphone live %d\n",
     "Error creating live microphone texture"},
    {CH_WEBCAM, CH_WEBCAM, make::webcam, 1, 1, 1, true, "Hit webcam live %d\n",
     "Error creating live webcam texture"},
    {CH_SCREENCAP, CH_SCREENCAP, make::screencap, 1, 1, 1, true, "Hit screencap live %d\n",
     "Error creating live screen capture texture"},
};

const pick_kind& kind_of(int code)
{
    for (const pick_kind& k : kKinds)
        if (code >= k.first && code <= k.last)
            return k;
    return kKinds[0];
}

bool is_pass_output(int code) { return code >= CH_BUFFER_FIRST && code <= CH_CUBE_A; }

/* ---- user slots -------------------------------------------------------------- */

enum size_form { SIZE_2D, SIZE_3D, SIZE_VIDEO, SIZE_ANALYSIS };

struct user_kind {
    int first; /* USER_TEX0, USER_CUBE0, ... */
    const char* actions;
    const char* open;
    const char* clear;
    const char* empty_name; /* the empty slot's first line; NULL: entry 0's size lines */
    size_form size;
};

constexpr user_kind kUserKinds[] = {
    {USER_TEX0, "#open_download", "Open Image", "Clear Image", nullptr, SIZE_2D},
    {USER_CUBE0, "#open_cube", "Open Cubemap", "Clear Cubemap", nullptr, SIZE_2D},
    {USER_VOL0, "#open_vol", "Open Volume", "Clear Volume", nullptr, SIZE_3D},
    {USER_VIDEO0, "#open_download", "Open Video", "Clear Video", "User video", SIZE_VIDEO},
    {USER_MUSIC0, "#open_download", "Open Music", "Clear Music", "User music", SIZE_ANALYSIS},
};

const user_kind* user_kind_of(int code)
{
    for (const user_kind& u : kUserKinds)
        if (code >= u.first && code < u.first + USER_SLOTS_PER_KIND)
            return &u;
    return nullptr;
}

bool slot_filled(int code) { return g->channel_sources[code].width != 0; }

/* ---- the choice ---------------------------------------------------------------- */

/* Opens the live object of channel ch (when the kind has one) and makes its
 * texture: the handle, or 0 with the object closed again. */
int make_input(shader_slot* s, int ch, int code, const pick_kind& k)
{
    channel_source* src = &g->channel_sources[code];
    bool opened = false;
    int h = 0;
    switch (k.how) {
    case make::tex2d:
        return create_new_gl_tex2D(src, k.filter, k.wrap, k.vflip, 0, 0);
    case make::cubemap:
        return create_new_gl_tex_cubemap(src, k.filter, k.vflip, 0, 0);
    case make::volume:
        return create_new_gl_tex_volume(src, k.filter, k.wrap);
    case make::pass:
        return code - (CH_BUFFER_FIRST - 1); /* Buffer A..D 1..4, Cube A 5 */
    case make::video:
        opened = video_texture_open(&s->video_tex[ch], src->path, 1) != 0;
        if (opened) {
            video_texture_set_speed();
            h = create_new_gl_tex_video(&s->video_tex[ch], k.filter, k.wrap, k.vflip);
        }
        break;
    case make::music:
        opened = music_texture_open(&s->music_tex[ch], src->path, 1) != 0;
        if (opened)
            h = create_new_gl_tex_music(&s->music_tex[ch], k.filter, k.wrap);
        break;
    case make::mainsound:
    case make::mix:
    case make::mic: {
        music_texture* m = &s->music_tex[ch];
        opened = (k.how == make::mainsound ? music_texture_open_mainsound(m)
                  : k.how == make::mix     ? music_texture_open_postmix(m)
                                           : music_texture_open_mic(m)) != 0;
        if (opened)
            h = create_new_gl_tex_music(m, k.filter, k.wrap);
        break;
    }
    case make::webcam:
        opened = webcam_texture_open(&s->webcam_tex[ch]) != 0;
        if (opened)
            h = create_new_gl_tex_webcam(&s->webcam_tex[ch], k.filter, k.wrap, k.vflip);
        break;
    case make::screencap:
        opened = screencap_texture_open(&s->screencap_tex[ch]) != 0;
        if (opened)
            h = create_new_gl_tex_screencap(&s->screencap_tex[ch], k.filter, k.wrap, k.vflip);
        break;
    }
    /* A creator that gives up (a video whose first frame never comes) leaves
     * the object open. */
    if (opened && !h)
        channel_media_free(s, ch, code);
    return h;
}

void set_channel_words(channel& c, int source, int filter, int wrap, int vflip)
{
    c.source = source;
    c.filter = filter;
    c.wrap = wrap;
    c.vflip = vflip;
    c.mipmap = 0;
    c.srgb = 0; /* the last word is the Channels tab's */
}

/* Releases what channel ch of s reads and binds code in its place; an input
 * that cannot be made leaves the channel at "None". */
void picker_bind(shader_slot* s, int ch, int code, const pick_kind& k)
{
    frame_wait_idle();
    const int old = s->channels[ch].source;
    /* Handles 1..5 belong to the passes and Cube A for the whole run. */
    if (!is_pass_output(old)) {
        delete_gl_tex(s->tex_handle[ch]);
        channel_media_free(s, ch, old);
    }
    s->tex_handle[ch] = 0;

    const int h = make_input(s, ch, code, k);
    if (h) {
        s->tex_handle[ch] = h;
        set_channel_words(s->channels[ch], code, k.filter, k.wrap, k.vflip);
    } else {
        if (k.failure)
            gui_error(k.failure, g->channel_sources[code].path);
        channel_set_none(s, ch);
    }
    g->req_rebind = 1;
    if (k.zero_dt)
        g->req_zero_dt = 1;
}

/* The entry code was pressed: bind it to the edited channel and close. The
 * same entry again changes nothing, except a user slot that the last Open or
 * Download filled, which is made again from its new contents. */
void picker_choose(int code)
{
    const pick_kind& k = kind_of(code);
    if (k.hit) {
        std::printf(k.hit, code);
        std::fflush(stdout);
    }
    const int ch = g->picker_channel;
    if (ch >= 0 && ch < CHANNELS_PER_SLOT) {
        shader_slot* s = g->cur_slot;
        const int old = s->channels[ch].source;
        const bool rebuild = user_kind_of(code) && code == g->picker_code;
        if (code != old || rebuild)
            picker_bind(s, ch, code, k);
    }
    g->picker_channel = -1;
    g->gui_mode = GUI_NORMAL;
}

/* An Open or "Download URL" button: the shell switches to the screen that
 * fills the slot. */
void picker_push_event(int code, int event_code)
{
    g->picker_code = code;
    gui_push_user_event(event_code);
}

void picker_clear(int code)
{
    frame_wait_idle();
    clear_user_source(code);
}

/* ---- drawing ---------------------------------------------------------------------- */

/* The description lines of one entry and their row height. */
struct entry_text {
    char lines[kLineCount][kLineSize];
    int count = 0;
    float row_h = kDefaultRowH;
    const char* clear = nullptr; /* the clear button's label below the lines */

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (count == kLineCount)
            return;
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(lines[count++], kLineSize, fmt, ap);
        va_end(ap);
    }
    void add_title(const channel_source& src)
    {
        if (src.title[0])
            add("%s", src.title);
    }
    void add_size(size_form form, const channel_source& src)
    {
        switch (form) {
        case SIZE_2D:
            add("%d x %d", src.width, src.height);
            add("%d channels", src.components);
            break;
        case SIZE_3D:
            add("%d x %d x %d", src.width, src.height, src.depth);
            add("%d channels", src.components);
            break;
        case SIZE_VIDEO:
            add("%d x %d, %d fps", src.width, src.height, src.fps);
            add("%d seconds", src.duration);
            break;
        case SIZE_ANALYSIS:
            add("%dx%d analysis", kAnalysisW, kAnalysisH);
            add("%d seconds", src.duration);
            break;
        }
    }
};

size_form builtin_form(int code)
{
    if (code >= CH_VOLUME_FIRST && code < CH_VIDEO_FIRST)
        return SIZE_3D;
    if (code >= CH_VIDEO_FIRST && code < CH_MUSIC_FIRST)
        return SIZE_VIDEO;
    if (code >= CH_MUSIC_FIRST && code < CH_BUFFER_FIRST)
        return SIZE_ANALYSIS;
    return SIZE_2D;
}

/* The Misc tab's entries describe themselves rather than a file. */
void misc_text(int code, bool camera, entry_text& t)
{
    t.row_h = kDescRowH;
    switch (code) {
    case CH_CUBE_A:
        t.add("Cube A");
        t.add("%d x %d x 6", g->channel_sources[CH_CUBE_A].width,
              g->channel_sources[CH_CUBE_A].height);
        t.add("mainCubemap");
        break;
    case CH_MAINSOUND:
    case CH_AUDIO_MIX:
    case CH_MICROPHONE: {
        static constexpr const char* kNames[] = {"mainSound", "Audio mix", "Microphone"};
        static constexpr const char* kNotes[] = {"live", "live postmix", "live (speakers)"};
        t.add("%s", kNames[code - CH_MAINSOUND]);
        t.add("%dx%d analysis", kAnalysisW, kAnalysisH);
        t.add("%s", kNotes[code - CH_MAINSOUND]);
        break;
    }
    case CH_WEBCAM:
        t.add("%s", camera ? "Webcam" : "Webcam (none)");
        t.add("%s", camera ? "live camera" : "no camera detected");
        t.add("2D RGBA");
        break;
    case CH_SCREENCAP:
        t.add("Screen Capture");
        t.add("%s @ %d fps", screencap_res_labels[g->prefs.screencap_res], g->prefs.screencap_fps);
        t.add("2D RGBA live");
        break;
    default: /* Buffer A..D */
        t.row_h = kDefaultRowH;
        t.add("Viewport Res");
        t.add("4 channels");
        break;
    }
}

entry_text describe_entry(int code, bool camera)
{
    entry_text t;
    t.add("Index: %d", code);
    const channel_source& src = g->channel_sources[code];
    if (code >= CH_BUFFER_FIRST) {
        misc_text(code, camera, t);
    } else if (const user_kind* u = user_kind_of(code)) {
        if (slot_filled(code)) {
            t.row_h = kUserDescRowH;
            t.add_title(src);
            t.add_size(u->size, src);
            t.clear = u->clear;
        } else if (u->empty_name) {
            t.add("%s", u->empty_name);
            t.add("slot empty");
        } else {
            t.add_size(u->size, g->channel_sources[CH_NONE]);
        }
    } else {
        const size_form form = builtin_form(code);
        /* Images and cube maps without a title keep the default rows. */
        t.row_h = form == SIZE_2D && !src.title[0] ? kDefaultRowH : kDescRowH;
        t.add_title(src);
        t.add_size(form, src);
    }
    return t;
}

struct grid_metrics {
    float thumb;    /* S: the square thumbnail */
    float action_h; /* rows of an empty slot's buttons */
    float row_h;    /* one grid row */
    int cols;
};

grid_metrics grid_measure(const struct nk_context* ctx)
{
    const struct nk_vec2 spacing = ctx->style.window.spacing;
    const struct nk_vec2 padding = ctx->style.window.padding;
    grid_metrics m;
    m.thumb = kThumbArea - spacing.x;
    m.action_h = (float)(int)((m.thumb - 2 * padding.x - spacing.x) / 2);
    m.row_h = kThumbArea + 2 * padding.x;
    const float content = nk_window_get_content_region(ctx).w;
    const int cols = (int)((content - spacing.x - padding.x) / kCellPitch);
    /* A window narrower than one cell still shows the entries, one a row. */
    m.cols = cols < 1 ? 1 : cols;
    return m;
}

void draw_actions(struct nk_context* ctx, int code, const user_kind& u, const grid_metrics& m)
{
    if (!nk_group_begin(ctx, u.actions, NK_WINDOW_NO_SCROLLBAR))
        return;
    nk_layout_row_dynamic(ctx, m.action_h, 1);
    if (nk_button_label(ctx, u.open))
        picker_push_event(code, EVENT_OPEN_TEXTURE);
    if (nk_button_label(ctx, "Download URL"))
        picker_push_event(code, EVENT_DOWNLOAD_TEXTURE);
    nk_group_end(ctx);
}

void draw_description(struct nk_context* ctx, int code, bool camera)
{
    if (!nk_group_begin(ctx, "#texdesc", NK_WINDOW_NO_SCROLLBAR))
        return;
    const entry_text t = describe_entry(code, camera);
    nk_layout_row_dynamic(ctx, t.row_h, 1);
    for (int i = 0; i < t.count; i++)
        nk_label_colored(ctx, t.lines[i], NK_TEXT_LEFT, ctx->style.text.color);
    if (t.clear && nk_button_label(ctx, t.clear))
        picker_clear(code);
    nk_group_end(ctx);
}

/* One entry: its thumbnail button (or an empty slot's buttons) beside its
 * description. */
void draw_entry(struct nk_context* ctx, const char* prefix, int code, const grid_metrics& m,
                bool camera)
{
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", prefix, code);
    if (!nk_group_begin(ctx, name, NK_WINDOW_NO_SCROLLBAR))
        return;
    nk_layout_row_template_begin(ctx, m.thumb);
    nk_layout_row_template_push_static(ctx, m.thumb);
    nk_layout_row_template_push_dynamic(ctx);
    nk_layout_row_template_end(ctx);

    const user_kind* u = user_kind_of(code);
    if (u && !slot_filled(code)) {
        draw_actions(ctx, code, *u, m);
    } else {
        /* Without a camera the webcam cannot be chosen. */
        const bool disabled = code == CH_WEBCAM && !camera;
        if (disabled)
            nk_widget_disable_begin(ctx);
        if (nk_button_image(ctx, g->channel_sources[code].preview_img) && !disabled)
            picker_choose(code);
        if (disabled)
            nk_widget_disable_end(ctx);
    }
    draw_description(ctx, code, camera);
    nk_group_end(ctx);
}

void draw_tab_row(struct nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, TAB_COUNT);
    for (int i = 0; i < TAB_COUNT; i++) {
        if (!nk_selectable_label(ctx, kTabNames[i], NK_TEXT_CENTERED, &picker_tab_flags[i]))
            continue;
        if (i != picker_tab) {
            picker_tab_flags[picker_tab] = 0;
            picker_tab = i;
            if (i == TAB_MISC)
                webcam_refresh_availability();
        }
        picker_tab_flags[i] = 1; /* one tab is always selected */
    }
}

void draw_grid(struct nk_context* ctx, const grid_metrics& m)
{
    nk_layout_row_dynamic(ctx, m.row_h, m.cols);
    bool camera = false;
    int first = 0, last = -1;
    const char* prefix = "tex";
    switch (picker_tab) {
    case TAB_TEXTURES:
        first = CH_NONE, last = CH_CUBE_FIRST - 1;
        break;
    case TAB_CUBEMAPS:
        first = CH_CUBE_FIRST, last = CH_VOLUME_FIRST - 1, prefix = "cubemap";
        break;
    case TAB_VOLUMES:
        first = CH_VOLUME_FIRST, last = CH_VIDEO_FIRST - 1, prefix = "volume";
        break;
    case TAB_VIDEOS:
        first = CH_VIDEO_FIRST, last = CH_MUSIC_FIRST - 1;
        break;
    case TAB_MUSIC:
        first = CH_MUSIC_FIRST, last = CH_BUFFER_FIRST - 1;
        break;
    case TAB_MISC:
        first = CH_BUFFER_FIRST, last = CH_SCREENCAP, prefix = "misc";
        camera = webcam_device_available() > 0;
        break;
    default:
        break;
    }
    for (int code = first; code <= last; code++)
        draw_entry(ctx, prefix, code, m, camera);
}

/* Back to the main screen once a choice or the close button ended the picker. */
void picker_close(struct nk_context* ctx)
{
    gui_modal_resume();
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "closing %s", kWindowName);
    nk_window_close(ctx, kWindowName);
}

} // namespace

extern "C" {

void draw_texture_select(struct nk_context* ctx, float w, float h)
{
    if (nk_begin_titled(ctx, kWindowName, g->picker_title, nk_rect(0, 0, w, h), kWindowFlags)) {
        const grid_metrics m = grid_measure(ctx);
        draw_tab_row(ctx);
        nk_layout_row_dynamic(ctx, h - nk_widget_position(ctx).y, 1);
        if (nk_group_begin(ctx, "#tex_panel", 0)) {
            draw_grid(ctx, m);
            nk_group_end(ctx);
        }
    } else {
        g->gui_mode = GUI_NORMAL; /* the title-bar close button */
    }
    nk_end(ctx);
    if (g->gui_mode != GUI_TEXTURE_SELECT)
        picker_close(ctx);
}

} // extern "C"
