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
#include "core/channel_kinds.hpp"
#include "media/media.h"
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
/* The kinds a tab shows, first to last, and the prefix of its entries' names. */
struct picker_tab_kinds {
    channel_kind first, last;
    const char* prefix;
};
constexpr picker_tab_kinds kTabKinds[TAB_COUNT] = {
    {CHANNEL_KIND_IMAGE, CHANNEL_KIND_IMAGE, "tex"},
    {CHANNEL_KIND_CUBE, CHANNEL_KIND_CUBE, "cubemap"},
    {CHANNEL_KIND_VOLUME, CHANNEL_KIND_VOLUME, "volume"},
    {CHANNEL_KIND_BUFFER, CHANNEL_KIND_SCREENCAP, "misc"},
    {CHANNEL_KIND_VIDEO, CHANNEL_KIND_VIDEO, "tex"},
    {CHANNEL_KIND_MUSIC, CHANNEL_KIND_MUSIC, "tex"},
};

/* Grid geometry: one column per cell pitch of content width, cells holding a
 * thumbnail area of kThumbArea plus the window padding above and below. */
constexpr float kCellPitch = 240.0f;
constexpr float kThumbArea = 120.0f;
/* Description row heights: built-in entries, filled user slots; 0 is the
 * toolkit's default. */
constexpr float kDescRowH = 21.0f, kUserDescRowH = 19.0f, kDefaultRowH = 0.0f;
constexpr int kLineCount = 6, kLineSize = 96;

/* The tab shown and the selected value of each tab label; both outlive the
 * picker, so it opens on the tab it closed on. */
int picker_tab = TAB_TEXTURES;
int picker_tab_flags[TAB_COUNT] = {1, 0, 0, 0, 0, 0};

/* ---- what a choice makes, by kind ------------------------------------------ */

struct pick_kind {
    int kind;
    int filter, wrap, vflip; /* mipmap and sRGB are always off */
    bool zero_dt;            /* media and live inputs restart their clocks */
    const char* hit;         /* the choice line, with the code; NULL: none */
    const char* user_hit;    /* the same for the kind's user entries */
    const char* failure;     /* gui_error text (%s: the source's path); NULL: none */
};

constexpr const char* kVideoFailure = "Error opening/creating video texture: %s";
constexpr const char* kMusicFailure = "Error opening/creating music texture: %s";

/* By channel kind. */
constexpr pick_kind kKinds[CHANNEL_KIND_COUNT] = {
    {CHANNEL_KIND_IMAGE, TF_NEAREST, TS_REPEAT, 1, false, "Hit texture %d\n", "Hit texture %d\n",
     nullptr},
    {CHANNEL_KIND_CUBE, TF_NEAREST, TS_CLAMP, 0, false, "Hit texture %d\n", nullptr, nullptr},
    {CHANNEL_KIND_VOLUME, TF_NEAREST, TS_CLAMP, 0, false, "Hit volume %d\n", nullptr, nullptr},
    {CHANNEL_KIND_VIDEO, TF_NEAREST, TS_CLAMP, 1, true, "Hit texture %d\n", nullptr, kVideoFailure},
    {CHANNEL_KIND_MUSIC, TF_LINEAR, TS_CLAMP, 0, true, "Hit music %d\n", nullptr, kMusicFailure},
    {CHANNEL_KIND_BUFFER, TF_NEAREST, TS_CLAMP, 0, false, "Hit misc %d\n", nullptr, nullptr},
    {CHANNEL_KIND_CUBE_A, TF_NEAREST, TS_CLAMP, 0, false, "Hit Cube A %d\n", nullptr, nullptr},
    {CHANNEL_KIND_MAINSOUND, TF_LINEAR, TS_CLAMP, 0, true, "Hit mainSound live %d\n", nullptr,
     "Error creating live mainSound texture"},
    {CHANNEL_KIND_AUDIO_MIX, TF_LINEAR, TS_CLAMP, 0, true, "Hit audio mix live %d\n", nullptr,
     "Error creating live audio mix texture"},
    {CHANNEL_KIND_MICROPHONE, TF_LINEAR, TS_CLAMP, 0, true, "Hit microphone live %d\n", nullptr,
     "Error creating live microphone texture"},
    {CHANNEL_KIND_WEBCAM, TF_LINEAR, TS_CLAMP, 1, true, "Hit webcam live %d\n", nullptr,
     "Error creating live webcam texture"},
    {CHANNEL_KIND_SCREENCAP, TF_LINEAR, TS_CLAMP, 1, true, "Hit screencap live %d\n", nullptr,
     "Error creating live screen capture texture"},
};
static_assert(lx::rows_by_kind(kKinds));

/* Codes outside the channel codes read as images, as the grid never offers
 * them. */
const pick_kind& kind_of(int code)
{
    const channel_kind k = channel_kind_of(code);
    return kKinds[k == CHANNEL_KIND_NONE ? CHANNEL_KIND_IMAGE : k];
}

bool is_pass_output(int code)
{
    const channel_kind k = channel_kind_of(code);
    return k == CHANNEL_KIND_BUFFER || k == CHANNEL_KIND_CUBE_A;
}

/* ---- user slots -------------------------------------------------------------- */

enum size_form { SIZE_2D, SIZE_3D, SIZE_VIDEO, SIZE_ANALYSIS };

/* The file kinds' labels, and the size lines of their entries. */
struct file_kind {
    int kind;
    const char* actions; /* an empty user slot's button group */
    const char* open;
    const char* clear;
    const char* empty_name; /* the empty slot's first line; NULL: entry 0's size lines */
    size_form size;
};

/* By channel kind: the file kinds. */
constexpr file_kind kFileKinds[USER_KIND_COUNT] = {
    {CHANNEL_KIND_IMAGE, "#open_download", "Open Image", "Clear Image", nullptr, SIZE_2D},
    {CHANNEL_KIND_CUBE, "#open_cube", "Open Cubemap", "Clear Cubemap", nullptr, SIZE_2D},
    {CHANNEL_KIND_VOLUME, "#open_vol", "Open Volume", "Clear Volume", nullptr, SIZE_3D},
    {CHANNEL_KIND_VIDEO, "#open_download", "Open Video", "Clear Video", "User video", SIZE_VIDEO},
    {CHANNEL_KIND_MUSIC, "#open_download", "Open Music", "Clear Music", "User music",
     SIZE_ANALYSIS},
};
static_assert(lx::rows_by_kind(kFileKinds));

/* The labels of the user slot code; NULL when code is no user slot. */
const file_kind* user_kind_of(int code)
{
    const channel_user_kind* u = channel_user_kind_of(code);
    return u ? &kFileKinds[u->kind] : nullptr;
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
    switch ((channel_kind)k.kind) {
    case CHANNEL_KIND_IMAGE:
        return create_new_gl_tex2D(src, k.filter, k.wrap, k.vflip, 0, 0);
    case CHANNEL_KIND_CUBE:
        return create_new_gl_tex_cubemap(src, k.filter, k.vflip, 0, 0);
    case CHANNEL_KIND_VOLUME:
        return create_new_gl_tex_volume(src, k.filter, k.wrap);
    case CHANNEL_KIND_BUFFER:
        return code - CH_BUFFER_A + PASS_A;
    case CHANNEL_KIND_CUBE_A:
        return TEX_HANDLE_CUBE_A;
    case CHANNEL_KIND_VIDEO:
        opened = video_texture_open(&s->video_tex[ch], src->path, 1) != 0;
        if (opened) {
            video_texture_set_speed();
            h = create_new_gl_tex_video(&s->video_tex[ch], k.filter, k.wrap, k.vflip);
        }
        break;
    case CHANNEL_KIND_MUSIC:
        opened = music_texture_open(&s->music_tex[ch], src->path, 1) != 0;
        if (opened)
            h = create_new_gl_tex_music(&s->music_tex[ch], k.filter, k.wrap);
        break;
    case CHANNEL_KIND_MAINSOUND:
    case CHANNEL_KIND_AUDIO_MIX:
    case CHANNEL_KIND_MICROPHONE: {
        music_texture* m = &s->music_tex[ch];
        opened = (k.kind == CHANNEL_KIND_MAINSOUND   ? music_texture_open_mainsound(m)
                  : k.kind == CHANNEL_KIND_AUDIO_MIX ? music_texture_open_postmix(m)
                                                     : music_texture_open_mic(m)) != 0;
        if (opened)
            h = create_new_gl_tex_music(m, k.filter, k.wrap);
        break;
    }
    case CHANNEL_KIND_WEBCAM:
        opened = webcam_texture_open(&s->webcam_tex[ch]) != 0;
        if (opened)
            h = create_new_gl_tex_webcam(&s->webcam_tex[ch], k.filter, k.wrap, k.vflip);
        break;
    case CHANNEL_KIND_SCREENCAP:
        opened = screencap_texture_open(&s->screencap_tex[ch]) != 0;
        if (opened)
            h = create_new_gl_tex_screencap(&s->screencap_tex[ch], k.filter, k.wrap, k.vflip);
        break;
    case CHANNEL_KIND_NONE:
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
    const char* hit = channel_user_kind_of(code) ? k.user_hit : k.hit;
    if (hit) {
        std::printf(hit, code);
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
            add("%dx%d analysis", MUSIC_TEX_WIDTH, MUSIC_TEX_HEIGHT);
            add("%d seconds", src.duration);
            break;
        }
    }
};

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
        t.add("%dx%d analysis", MUSIC_TEX_WIDTH, MUSIC_TEX_HEIGHT);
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
    const channel_kind kind = channel_kind_of(code);
    if (kind >= CHANNEL_KIND_BUFFER) {
        misc_text(code, camera, t);
    } else if (const file_kind* u = user_kind_of(code)) {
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
        const size_form form = kFileKinds[kind].size;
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

void draw_actions(struct nk_context* ctx, int code, const file_kind& u, const grid_metrics& m)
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

    const file_kind* u = user_kind_of(code);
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
    if (picker_tab < 0 || picker_tab >= TAB_COUNT)
        return;
    const picker_tab_kinds& t = kTabKinds[picker_tab];
    const bool camera = picker_tab == TAB_MISC && webcam_device_available() > 0;
    const int first = channel_kind_codes[t.first].first, last = channel_kind_codes[t.last].last;
    for (int code = first; code <= last; code++)
        draw_entry(ctx, t.prefix, code, m, camera);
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
