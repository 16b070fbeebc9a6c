/* controls.cpp - the Controls bar under the display area, and the popup rule
 * the bar's popups share.
 *
 * Two rows: play/pause, restart, the time slider and the time button; then the
 * frame-rate and resolution buttons, the status field (the newest error, or the
 * shader's name), and the icon buttons for audio-only recording, Cube A faces,
 * screenshot, clip export, live recording, master mute and fullscreen.
 *
 * One popup at a time: gui_popup holds its code. A control toggles its popup
 * (opening it replaces any other); a popup closes on a click outside it made
 * once it had been on screen 400 ms. Main thread only. The time shown is the
 * last finished frame's; iTime itself is written only while no frame is in
 * flight.
 *
 * The 400 ms are not counted on the clock of the frame that handles the click:
 * on a busy machine a GUI frame takes hundreds of ms, and a click made before
 * the popup reached the screen would be handled long after it opened. They run
 * from the present of the frame that first drew the popup to the earliest
 * moment the click's press can have been made: the start of the event poll
 * before the one that took it. The release does not count, so the release of
 * the press that opened the popup never closes it. The shell reports the times
 * (gui_events_polled, gui_press_taken, gui_input_frame_begins); a press the
 * toolkit backend held back for a later frame keeps the time of the frame it
 * was polled in.
 */
#include <SDL2/SDL.h>

extern "C" {
#include <libavutil/time.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "actions/actions.h"
#include "audio/audio.h"
#include "core/app_state.h"
#include "media/media.h"
#include "shaders/audio_services.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "windows/icons.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr float kIconW = 40, kPlayW = 40, kTextButtonW = 80;
constexpr int64_t kNotShown = INT64_MAX;
constexpr int kStatusSize = 256, kTimeTextSize = 16;

/* Resolution popup: rows of font_size + 28 pixels, 82 pixels from the left. */
constexpr float kResPopupX = 82, kResPopupW = 300;
constexpr int kResPopupRows = 7;

int64_t popup_open_ns;
/* When the popup opened last went on screen, kNotShown until the frame that drew
 * it is presented (popup_unpresented meanwhile); whether the left press down now
 * came late enough for its release outside to close a popup. */
int64_t popup_shown_ns = kNotShown;
bool popup_unpresented, popup_armed;
/* The start of the latest event poll and of the one before it; the earliest
 * moment an event of the current input frame can have been made, and a left
 * press taken into it. */
int64_t poll_began_ns, poll_before_ns, frame_after_ns, press_after_ns;
float controls_tooltip_timer;
int controls_tooltip_clicked;
float time_slider_value;

int64_t now_ns() { return (int64_t)frame_clock_ns(); }

void log_debug(const char* fmt, const char* arg = nullptr)
{
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, fmt, arg);
}

/* A popup drawn from this frame on: its grace starts once the frame is shown. */
void popup_opened()
{
    popup_open_ns = now_ns();
    popup_shown_ns = kNotShown;
    popup_unpresented = true;
    popup_armed = false;
}

/* Opens the popup code, replacing the open one, or closes it when it is open. */
void popup_toggle(int code)
{
    g->gui_popup = ~g->gui_popup & code;
    popup_opened();
}

void tooltip(struct nk_context* ctx, const char* text, struct nk_rect bounds)
{
    nk_do_tooltip_delay_clicked(ctx, text, bounds, &controls_tooltip_timer,
                                &controls_tooltip_clicked);
}

const shader_slot* shown_slot()
{
    return g->cur_slot ? g->cur_slot : &shader_slots[g->cur_slot_idx];
}

const char* shown_name()
{
    const char* name = shown_slot()->name;
    return name ? name : "";
}

bool reads_cube_a()
{
    const shader_slot* s = shown_slot();
    return std::any_of(std::begin(s->channels), std::end(s->channels),
                       [](const channel& ch) { return ch.source == CH_CUBE_A; });
}

bool audio_only_running() { return g->recorder.recording && g->recorder.audio_only; }

/* iTime as shown: the uniform itself while no frame is in flight (as the only
 * sender, this thread keeps it so), else the last finished frame's. */
float shown_time()
{
    if (frame_is_idle())
        return iTime;
    shown_uniforms u;
    frame_shown_uniforms(&u);
    return u.time;
}

void pause_playback()
{
    playback_pause();
    if (audio_only_running())
        g->pending_request = REDRAW;
}

/* ---- the bar --------------------------------------------------------------- */

struct bar_styles {
    struct nk_style_button red, error;
};

bar_styles make_styles(const struct nk_context* ctx)
{
    bar_styles s{ctx->style.button, ctx->style.button};
    const struct nk_color red = nk_rgba(255, 0, 0, 255);
    s.red.border_color = s.red.text_normal = s.red.text_hover = s.red.text_active = red;
    s.error.border_color = s.error.text_normal = nk_rgba(220, 50, 50, 255);
    s.error.text_hover = s.error.text_active = nk_rgba(255, 80, 80, 255);
    return s;
}

/* A button that sets the shared clicked flag and asks for its tooltip. */
bool icon_button(struct nk_context* ctx, const char* icon, const char* tip,
                 const struct nk_style_button* style = nullptr)
{
    const struct nk_rect bounds = nk_widget_bounds(ctx);
    const bool hit = style ? nk_button_label_styled(ctx, style, icon) : nk_button_label(ctx, icon);
    if (hit)
        controls_tooltip_clicked = 1;
    tooltip(ctx, tip, bounds);
    return hit;
}

/* The red slider palette of an audio-only recording, swapped in and out. */
void slider_red(struct nk_context* ctx, struct nk_style_slider* saved)
{
    struct nk_style_slider& s = ctx->style.slider;
    *saved = s;
    const struct nk_color edge = nk_rgba(220, 50, 50, 255);
    s.border_color = edge;
    s.bar_normal = s.bar_hover = s.bar_active = nk_rgba(90, 25, 25, 255);
    s.bar_filled = nk_rgba(160, 35, 35, 255);
    s.cursor_normal = s.cursor_hover = s.cursor_active = nk_style_item_color(edge);
}

void draw_row1(struct nk_context* ctx, bool exporting)
{
    const struct nk_vec2 sp = ctx->style.window.spacing, pad = ctx->style.window.padding;
    const float slider_w =
        std::max(0.0f, (float)(int)((float)g->win_w - 560 - 4 * sp.x - 2 * pad.x));
    nk_layout_row_template_begin(ctx, 0);
    nk_layout_row_template_push_static(ctx, kPlayW);
    nk_layout_row_template_push_static(ctx, kPlayW);
    nk_layout_row_template_push_static(ctx, slider_w);
    nk_layout_row_template_push_static(ctx, kTextButtonW + sp.x);
    nk_layout_row_template_end(ctx);

    /* An audio-only recording pauses the frames: the time is the sound's. */
    const bool audio_clock = audio_only_running() && g->playing;
    double sound_t = 0;
    const bool sound_shader = audio_sound_shaders_time(&sound_t) != 0;
    if (audio_clock && frame_is_idle())
        iTime = sound_shader ? (float)sound_t
                             : (float)(av_gettime_relative() - g->rec_start_us) / 1000000.0f;
    const float t = shown_time();

    if (exporting)
        nk_widget_disable_begin(ctx);
    if (icon_button(ctx, g->playing ? ICON_PAUSE : ICON_PLAY, "Play/Pause")) {
        if (g->playing) {
            pause_playback();
            log_debug("PAUSE\n");
        } else {
            playback_resume();
            log_debug("PLAY\n");
        }
    }
    if (icon_button(ctx, ICON_RESTART, "Restart")) {
        restart_all_videos_and_music();
        g->pending_request = RESTART;
    }

    const float lo = std::min(0.0f, t), hi = std::max(g->loop_time, t);
    time_slider_value = t;
    struct nk_style_slider saved;
    if (audio_clock)
        slider_red(ctx, &saved);
    const bool clocked = audio_clock && !sound_shader;
    if (clocked && !exporting)
        nk_widget_disable_begin(ctx);
    const bool moved = nk_slider_float(ctx, lo, &time_slider_value, hi, 0.01f);
    if (clocked && !exporting)
        nk_widget_disable_end(ctx);
    if (audio_clock)
        ctx->style.slider = saved;
    if (moved && !exporting && !clocked) {
        const float to = hi == g->loop_time ? time_slider_value : g->loop_time;
        playback_set_time(t < 0 ? 0.0f : to, 1);
    }

    char text[kTimeTextSize];
    std::snprintf(text, sizeof text, "%.2f", t);
    if (nk_button_label(ctx, text))
        popup_toggle(POPUP_TIME);
    if (exporting)
        nk_widget_disable_end(ctx);
}

/* The newest error as the status shows it ("Error" for an empty one); false
 * while no error is shown. Taken under the log's lock: other threads add. */
bool status_error(char* text, size_t size)
{
    static gui_error_log log;
    gui_error_copy(&log);
    const char* last =
        log.count > 0 ? log.ring[(log.next + ERROR_RING_SIZE - 1) % ERROR_RING_SIZE] : "";
    std::snprintf(text, size, "%s", last[0] ? last : "Error");
    return log.shown != 0;
}

void draw_status(struct nk_context* ctx, float field_w, const bar_styles& st)
{
    /* The Errors popup opens over the status field. */
    errors_popup_anchor(nk_widget_bounds(ctx).x);
    char text[ERROR_TEXT_SIZE];
    if (!status_error(text, sizeof text)) {
        nk_label(ctx, shown_name(), NK_TEXT_CENTERED);
        return;
    }
    /* The label gets the field less padding, border and rounding on both sides;
     * without the rounding the toolkit would clip the "..." itself. */
    const struct nk_style_button& b = st.error;
    const float space = field_w - 2 * (b.padding.x + b.border + b.rounding);
    char shown[kStatusSize];
    const int n = controls_status_fit(ctx->style.font, text, space);
    if (n < (int)std::strlen(text))
        std::snprintf(shown, sizeof shown, "%.*s...", n, text);
    else
        std::snprintf(shown, sizeof shown, "%s", text);
    const struct nk_rect bounds = nk_widget_bounds(ctx);
    if (nk_button_label_styled(ctx, &b, shown))
        popup_toggle(POPUP_ERRORS);
    tooltip(ctx, "Click for error log", bounds);
}

void draw_row2(struct nk_context* ctx, bool exporting)
{
    const struct nk_vec2 sp = ctx->style.window.spacing, pad = ctx->style.window.padding;
    const bool cube = reads_cube_a();
    const float status_w =
        std::max(0.0f, cube ? (float)(int)((float)g->win_w - 840 - 11 * sp.x - 2 * pad.x)
                            : (float)(int)((float)g->win_w - 800 - 10 * sp.x - 2 * pad.x));
    nk_layout_row_template_begin(ctx, 0);
    nk_layout_row_template_push_static(ctx, kTextButtonW + sp.x);
    nk_layout_row_template_push_static(ctx, kTextButtonW + sp.x);
    nk_layout_row_template_push_static(ctx, status_w);
    for (int i = 0; i < (cube ? 7 : 6); i++)
        nk_layout_row_template_push_static(ctx, kIconW);
    nk_layout_row_template_end(ctx);

    const bar_styles st = make_styles(ctx);
    if (nk_button_label(ctx, g->fps_text))
        popup_toggle(POPUP_PERFORMANCE);
    if (nk_button_label(ctx, g->res_text))
        popup_toggle(POPUP_RESOLUTION);
    draw_status(ctx, status_w, st);

    /* The audio-only choice is a label: its click is asked before it is drawn. */
    {
        const struct nk_rect bounds = nk_widget_bounds(ctx);
        if (exporting)
            nk_widget_disable_begin(ctx);
        if (!exporting && nk_widget_is_mouse_clicked(ctx, NK_BUTTON_LEFT)) {
            g->record_audio_only = !g->record_audio_only;
            controls_tooltip_clicked = 1;
        }
        nk_label(ctx,
                 g->record_audio_only ? ICON_AUDIO_FILE " " ICON_TOGGLE_ON
                                      : ICON_AUDIO_FILE " " ICON_TOGGLE_OFF,
                 NK_TEXT_CENTERED);
        if (exporting)
            nk_widget_disable_end(ctx);
        tooltip(ctx, "Record only audio (pauses visual rendering while recording)", bounds);
    }

    if (cube && icon_button(ctx, ICON_CUBE_FACES,
                            "Save Cube A faces to the screenshot directory (*_0.png - *_5.png)")) {
        screenshot_request(1);
    }
    if (icon_button(ctx, ICON_SCREENSHOT, "Save a screenshot"))
        screenshot_request(0);

    const bool recording = g->recorder.recording != 0;
    const bool export_off = recording && !exporting;
    if (export_off)
        nk_widget_disable_begin(ctx);
    if (icon_button(ctx, ICON_EXPORT_CLIP, "Export clip", exporting ? &st.red : nullptr) &&
        !export_off) {
        popup_toggle(POPUP_EXPORT_CLIP);
        if (!g->clip.exporting && !g->clip.result_shown) {
            if (g->gui_popup == POPUP_EXPORT_CLIP)
                export_dialog_open();
            else
                export_dialog_resume();
        }
    }
    if (export_off)
        nk_widget_disable_end(ctx);

    if (exporting)
        nk_widget_disable_begin(ctx);
    const float t = shown_time();
    if (icon_button(ctx, ICON_RECORD, "Record", recording ? &st.red : nullptr) && !exporting) {
        if (recording)
            record_stop();
        else
            record_start(shown_name(), t);
    }
    const bool muted = audio_master_muted() != 0;
    if (icon_button(ctx, muted ? ICON_VOLUME_OFF : ICON_VOLUME_UP, "Global Mute/Unmute") &&
        !exporting) {
        audio_set_master_mute(!muted);
        log_debug(muted ? "Master unmute\n" : "Master mute\n");
    }
    if (icon_button(ctx, ICON_FULLSCREEN, "Fullscreen") && !exporting) {
        g->fullscreen = 1;
        SDL_SetWindowFullscreen(g->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        log_debug("Fullscreen\n");
    }
    if (exporting)
        nk_widget_disable_end(ctx);
}

void draw_popup(struct nk_context* ctx, float bar_y)
{
    if (g->clip.result_reopen) {
        g->gui_popup = POPUP_EXPORT_CLIP;
        popup_opened();
        g->clip.result_reopen = 0;
    }
    switch (g->gui_popup) {
    case POPUP_TIME:
        draw_time_popup(ctx);
        break;
    case POPUP_EXPORT_CLIP:
        draw_export_popup(ctx);
        break;
    case POPUP_PERFORMANCE:
        draw_perf_popup(ctx);
        break;
    case POPUP_RESOLUTION: {
        const float h = kResPopupRows * (g->font_size + 28);
        draw_res_popup(ctx, nk_rect(kResPopupX, (float)(int)(bar_y - h - 10), kResPopupW, h),
                       NK_WINDOW_TITLE | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER, popup_shown_ns);
        break;
    }
    case POPUP_ERRORS:
        draw_errors_popup(ctx);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

int controls_status_fit(const struct nk_user_font* font, const char* text, float space)
{
    const int len = (int)std::strlen(text);
    if (!font || space <= 0)
        return len;
    auto width = [font](const char* s, int n) {
        return font->width(font->userdata, font->height, s, n);
    };
    if (width(text, len) <= space)
        return len;
    const float dots = width("...", 3);
    int lo = 0, hi = len;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (width(text, mid) + dots <= space)
            lo = mid;
        else
            hi = mid - 1;
    }
    /* Never split a character: a shorter prefix still fits. */
    while (lo > 0 && (text[lo] & 0xC0) == 0x80)
        lo--;
    return lo;
}

void draw_controls(struct nk_context* ctx)
{
    const int e = (int)(g->font_size + 20);
    const float bar_y = (float)(g->win_h - 2 * e - 8);
    const bool exporting = g->clip.exporting != 0;
    if (nk_begin(ctx, "Controls",
                 nk_rect(0, bar_y, std::max(0.0f, (float)g->win_w - (float)GUI_PANEL_WIDTH),
                         (float)(2 * e + 8)),
                 NK_WINDOW_NO_SCROLLBAR)) {
        draw_row1(ctx, exporting);
        draw_row2(ctx, exporting);
    }
    nk_end(ctx);
    draw_popup(ctx, bar_y);
    res_apply_waiting();
}

int popup_clicked_outside(struct nk_context* ctx, struct nk_rect rect, int64_t shown_ns)
{
    if (!ctx)
        return 0;
    const struct nk_mouse_button& left = ctx->input.mouse.buttons[NK_BUTTON_LEFT];
    if (left.down && left.clicked)
        popup_armed = shown_ns != kNotShown && press_after_ns - shown_ns > GUI_POPUP_GRACE_NS;
    return popup_armed && nk_input_mouse_clicked_outside(&ctx->input, NK_BUTTON_LEFT, rect);
}

int controls_popup_clicked_outside(struct nk_context* ctx, struct nk_rect rect)
{
    return popup_clicked_outside(ctx, rect, popup_shown_ns);
}

int64_t controls_popup_open_ns(void) { return popup_open_ns; }

void gui_events_polled(int64_t began_ns)
{
    poll_before_ns = poll_began_ns;
    poll_began_ns = began_ns;
}

void gui_press_taken(void) { press_after_ns = poll_before_ns; }

void gui_input_frame_begins(int64_t at_ns, int held)
{
    if (popup_unpresented) {
        popup_shown_ns = at_ns;
        popup_unpresented = false;
    }
    /* The new frame's events come from polls after the last one of the frame
     * just drawn; events held back came from that frame or an earlier one, whose
     * bound stays, and a press among them goes in now. */
    if (!held)
        frame_after_ns = poll_began_ns;
    press_after_ns = frame_after_ns;
}

} // extern "C"
