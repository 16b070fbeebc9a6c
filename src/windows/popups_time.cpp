/* popups_time.cpp - the Time and Errors popups of the Controls bar.
 *
 * Time: the loop length (one of four durations, exactly one selected), looping
 * and the frame reset on loop, and the playback speed. Errors: the error log,
 * oldest message first, and Dismiss, which lowers the bar's error status.
 *
 * Both are drawn by draw_controls right after the bar while gui_popup selects
 * them, and close by the shared popup rule (controls_popup_clicked_outside).
 * Main thread only. Fields the frame thread reads under frame_mutex
 * (time_speed, reset_frame_on_loop) are written under it here; the error log is
 * read through a copy taken under the log's own lock, because gui_error runs on
 * other threads too.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "audio/audio.h"
#include "core/app_state.h"
#include "shaders/frame.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr nk_flags kPopupFlags = NK_WINDOW_TITLE | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER;

constexpr int kDurationCount = 4;
constexpr float loop_durations[kDurationCount] = {6.2831855f, 10.0f, 30.0f, 60.0f};
constexpr const char* loop_labels[kDurationCount] = {"Loop (0-6.28s)", "Loop (0-10s)",
                                                     "Loop (0-30s)", "Loop (0-60s)"};
constexpr const char* duration_names[kDurationCount] = {"2 pi", "10", "30", "60"};
const char* off_on_labels[2] = {"Off", "On"};

/* Start on 60 s, loop_time's start value; not saved. */
nk_bool loop_duration_selected[kDurationCount] = {0, 0, 0, 1};
int loop_duration_index = 3;

constexpr float kSpeedMin = -10.0f, kSpeedMax = 10.0f;
constexpr struct nk_color kRuleColor = {175, 175, 175, 255};
constexpr struct nk_color kErrorColor = {220, 50, 50, 255};
constexpr int kErrorRowsMax = 8;
constexpr float kErrorsWidth = 400;

/* Left edge of the bar's status field, handed over by the bar in the frame it is
 * drawn; 0 when it was not. */
float errors_anchor_x = 0;

/* Row height unit shared with the bar. */
int row_unit(void) { return (int)(g->font_size + 20); }

void time_durations(struct nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, kDurationCount);
    for (int i = 0; i < kDurationCount; i++) {
        if (!nk_selectable_label(ctx, duration_names[i], NK_TEXT_CENTERED,
                                 &loop_duration_selected[i]))
            continue;
        if (!loop_duration_selected[i]) {
            loop_duration_selected[i] = 1; /* the selected one stays selected */
            continue;
        }
        loop_duration_selected[loop_duration_index] = 0;
        loop_duration_index = i;
        g->loop_time = loop_durations[i];
    }
}

void time_toggles(struct nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, loop_labels[loop_duration_index], NK_TEXT_CENTERED);
    if (nk_button_label_togglev(ctx, off_on_labels, &g->loop_on)) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "is_looped toggle clicked\n");
        if (g->loop_on) {
            SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "is_looped on\n");
            g->loop_time = loop_durations[loop_duration_index];
        }
    }
    nk_label(ctx, "Reset frames on loop", NK_TEXT_CENTERED);
    int reset = g->reset_frame_on_loop;
    if (nk_button_label_togglev(ctx, off_on_labels, &reset)) {
        frame_lock lock;
        g->reset_frame_on_loop = reset;
    }
}

void time_speed_row(struct nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Speed", NK_TEXT_CENTERED);
    float speed = g->time_speed; /* only this thread writes it */
    nk_property_float(ctx, "#", kSpeedMin, &speed, kSpeedMax, 0.5f, 0.05f);
    if (speed == g->time_speed)
        return;
    {
        frame_lock lock;
        g->time_speed = speed;
    }
    audio_apply_speed(1);
}

/* The group's rows: the messages oldest first, each as wide as its text needs. */
void errors_list(struct nk_context* ctx, const gui_error_log& log)
{
    if (log.count <= 0) {
        nk_layout_row_dynamic(ctx, 0, 1);
        nk_label(ctx, "No errors", NK_TEXT_LEFT);
        return;
    }
    const struct nk_user_font* font = ctx->style.font;
    const float inner_w = nk_window_get_content_region(ctx).w;
    const int oldest = (log.next - log.count + ERROR_RING_SIZE) % ERROR_RING_SIZE;
    for (int i = 0; i < log.count; i++) {
        const char* msg = log.ring[(oldest + i) % ERROR_RING_SIZE];
        const int len = (int)strnlen(msg, ERROR_TEXT_SIZE);
        const float t = font->width(font->userdata, font->height, msg, len);
        nk_layout_row_static(ctx, 0, (int)(std::max(inner_w, t + 8) + 0.5f), 1);
        nk_text_colored(ctx, msg, len, NK_TEXT_LEFT, kErrorColor);
    }
}

} // namespace

extern "C" {

void errors_popup_anchor(float status_x) { errors_anchor_x = status_x; }

void draw_time_popup(struct nk_context* ctx)
{
    const int e = row_unit();
    const struct nk_rect rect =
        nk_rect((float)(g->disp_area_w - 302), (float)(g->win_h - 8 * e - 26), 300, 6 * e + 8);
    if (nk_begin(ctx, "Time", rect, kPopupFlags)) {
        nk_layout_row_dynamic(ctx, 0, 1);
        nk_label(ctx, "Duration", NK_TEXT_CENTERED);
        time_durations(ctx);
        time_toggles(ctx);
        nk_layout_row_dynamic(ctx, 2, 1);
        nk_rule_horizontal(ctx, kRuleColor, nk_true);
        time_speed_row(ctx);
    }
    nk_end(ctx);
    if (controls_popup_clicked_outside(ctx, rect))
        g->gui_popup = 0;
}

void draw_errors_popup(struct nk_context* ctx)
{
    static gui_error_log log; /* 4 KB: kept off the stack */
    gui_error_copy(&log);

    const struct nk_style_window& ws = ctx->style.window;
    const int e = row_unit();
    const int rows = std::clamp(log.count, 1, kErrorRowsMax);
    const int group_h = (int)ws.scrollbar_size.y + (int)(2 * ws.padding.y) + rows * e;
    const int header_h =
        (int)(2 * (ws.header.padding.y + ws.header.label_padding.y) + g->font_size + 0.5f);
    const int h = header_h + e + group_h + 8;
    int x = std::min((int)errors_anchor_x, g->win_w - 800);
    if (x < 3)
        x = 2;
    errors_anchor_x = 0;
    const struct nk_rect rect =
        nk_rect((float)x, (float)(g->win_h - 2 * e - h - 18), kErrorsWidth, (float)h);

    if (nk_begin(ctx, "Errors", rect, kPopupFlags)) {
        nk_layout_row_dynamic(ctx, 0, 1);
        if (nk_button_label(ctx, "Dismiss")) {
            gui_error_clear();
            g->gui_popup = 0;
        }
        nk_layout_row_dynamic(ctx, (float)group_h, 1);
        const float bar_w = ctx->style.window.scrollbar_size.x;
        if (log.count <= kErrorRowsMax)
            ctx->style.window.scrollbar_size.x = 0;
        if (nk_group_begin(ctx, "error_log", NK_WINDOW_BORDER)) {
            errors_list(ctx, log);
            nk_group_end(ctx);
        }
        ctx->style.window.scrollbar_size.x = bar_w;
    }
    nk_end(ctx);
    if (controls_popup_clicked_outside(ctx, rect))
        g->gui_popup = 0;
}

} // extern "C"
