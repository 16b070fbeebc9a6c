/* popup_export.cpp - the Export Clip popup over the Controls bar: the setup
 * form (start, length, frame rate, encoder preset, warm-up, sound, estimate,
 * Export), the progress of a running export with Cancel, and the result once
 * the export driver has finished. Opening the dialog pauses playback; closing
 * it without an export resumes it. Main thread only.
 *
 * The export itself is clip_export_start (actions/actions.h) and the driver in
 * audio/clip_export.h; this file only draws and hands over.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "actions/actions.h"
#include "audio/audio.h"
#include "config/config.h"
#include "core/app_state.h"
#include "shaders/frame.h"
#include "shaders/shader_api.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr const char* kTitle = "Export Clip";
constexpr nk_flags kFlags = NK_WINDOW_TITLE | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER;
constexpr float kStartMax = 86400.0f;
constexpr float kDurationMin = 0.01f, kDurationMax = 3600.0f;
constexpr int kFpsMin = 1, kFpsMax = 120;
constexpr float kWidth = 300.0f, kRightInset = 302.0f, kBottomGap = 18.0f;
/* Rows the window is sized for: the setup form, and progress or result. */
constexpr int kFormRows = 9, kShortRows = 4;
constexpr int64_t kEtaPeriodNs = 1000000000;
constexpr int kTextSize = 32;

struct quick_pick {
    const char* label;
    int value;
};
constexpr quick_pick kLengths[] = {{"10", 10}, {"15", 15}, {"30", 30}, {"60", 60}};
constexpr quick_pick kRates[] = {{"24", 24}, {"30", 30}, {"60", 60}, {"120", 120}};

/* The remaining-time text of the running export, refreshed once a second, and
 * the export (by its start tick) it belongs to. */
char export_eta_text[kTextSize];
int64_t export_eta_updated_ns;
int64_t export_eta_start_ns;

int64_t export_now_ns() { return (int64_t)frame_clock_ns(); }

/* Elapsed and remaining times: "42s", "3m 7s", "2h 5m". Seconds round to the
 * nearest, so 119.6 s reads "2m 0s", never "1m 60s". */
void export_duration_text(double t, char* out, size_t size)
{
    if (t < 60.0) {
        std::snprintf(out, size, "%.0fs", t);
    } else if (t < 3600.0) {
        int m = (int)(t / 60.0);
        int s = (int)(t - 60.0 * m + 0.5);
        if (s > 59) {
            m++;
            s = 0;
        }
        std::snprintf(out, size, "%dm %ds", m, s);
    } else {
        const int h = (int)(t / 3600.0);
        const int m = (int)((t - 3600.0 * h) / 60.0);
        std::snprintf(out, size, "%dh %dm", h, m);
    }
}

/* The window above the Controls bar's right end, tall enough for rows rows. */
struct nk_rect export_popup_rect(const struct nk_context* ctx, int rows)
{
    const struct nk_style_window& w = ctx->style.window;
    const float e = (float)(int)(g->font_size + 20.0f);
    const float header =
        ctx->style.font->height + 2.0f * (w.header.padding.y + w.header.label_padding.y);
    const float h = (float)(int)((float)rows * e + (float)(rows - 1) * w.spacing.y +
                                 2.0f * w.padding.y + header + 2.0f * w.border + 0.5f);
    return nk_rect((float)g->disp_area_w - kRightInset, (float)g->win_h - 2.0f * e - h - kBottomGap,
                   kWidth, h);
}

void export_label(struct nk_context* ctx, const char* text)
{
    nk_label(ctx, text, NK_TEXT_CENTERED);
}

/* Four labels of which the one equal to *value shows selected; a click sets it. */
template <typename T>
void export_quick_picks(struct nk_context* ctx, const quick_pick (&picks)[4], T* value)
{
    nk_layout_row_dynamic(ctx, (float)(int)(g->font_size + 20.0f), 4);
    for (const quick_pick& p : picks) {
        nk_bool sel = *value == (T)p.value;
        if (nk_selectable_label(ctx, p.label, NK_TEXT_CENTERED, &sel))
            *value = (T)p.value;
    }
}

/* A checkbox over an int field, greyed out and inert unless enabled. */
void export_checkbox(struct nk_context* ctx, const char* label, int32_t* field, bool enabled)
{
    if (!enabled)
        nk_widget_disable_begin(ctx);
    nk_bool on = *field != 0;
    if (nk_checkbox_label(ctx, label, &on))
        *field = on ? 1 : 0;
    if (!enabled)
        nk_widget_disable_end(ctx);
}

void export_draw_form(struct nk_context* ctx, float e)
{
    export_ui_settings& ui = g->clip.export_ui;
    nk_layout_row_dynamic(ctx, e, 1);
    float start = ui.start_time;
    nk_property_float(ctx, "Start:", 0.0f, &start, kStartMax, 1.0f, 0.25f);
    if (start != ui.start_time) {
        ui.start_time = start;
        playback_set_time(start, 0);
    }
    nk_property_float(ctx, "Length:", kDurationMin, &ui.duration, kDurationMax, 1.0f, 0.25f);
    export_quick_picks(ctx, kLengths, &ui.duration);

    nk_layout_row_dynamic(ctx, e, 1);
    int fps = ui.fps;
    nk_property_int(ctx, "FPS:", kFpsMin, &fps, kFpsMax, 1, 1.0f);
    ui.fps = fps;
    export_quick_picks(ctx, kRates, &ui.fps);

    nk_layout_row_dynamic(ctx, e, 2);
    int preset = ui.enc_preset, crf = ui.enc_crf, rate = ui.enc_maxrate_mbps;
    draw_encoder_presets(ctx, &preset, &crf, &rate, 0);
    ui.enc_preset = preset;
    ui.enc_crf = crf;
    ui.enc_maxrate_mbps = rate;

    nk_layout_row_dynamic(ctx, e, 2);
    export_checkbox(ctx, "Warm up from 0", &ui.warmup, ui.start_time > 0.0f);
    export_checkbox(ctx, "Include audio", &ui.with_audio,
                    clip_audio_sources(nullptr, nullptr, nullptr) != 0);

    /* The estimate at the rate the shader renders now, from the last finished frame. */
    const int frames = std::max(1, (int)((float)std::max(1, (int)ui.fps) * ui.duration + 0.5f));
    shown_uniforms shown;
    frame_shown_uniforms(&shown);
    char took[kTextSize] = "?";
    if (shown.frame_rate > 0.05f)
        export_duration_text((double)frames / (double)shown.frame_rate, took, sizeof took);
    char estimate[2 * kTextSize];
    std::snprintf(estimate, sizeof estimate, "%d frames, ~%s", frames, took);
    export_label(ctx, estimate);
    /* A refused start has said why in the status field; the form stays as it is. */
    if (nk_button_label(ctx, "Export"))
        clip_export_start();
}

/* The remaining time, recomputed at most once a second so it does not flicker. */
void export_update_eta(const clip_export_state& clip, int64_t now, double elapsed)
{
    if (clip.start_ticks_ns != export_eta_start_ns) {
        export_eta_start_ns = clip.start_ticks_ns;
        export_eta_updated_ns = 0;
        std::snprintf(export_eta_text, sizeof export_eta_text, "?");
    }
    if (export_eta_updated_ns != 0 && now - export_eta_updated_ns < kEtaPeriodNs)
        return;
    export_eta_updated_ns = now;
    if (clip.progress > 0 && elapsed > 0.0) {
        const double left =
            elapsed / clip.progress * std::max(0, clip.progress_total - clip.progress);
        export_duration_text(left, export_eta_text, sizeof export_eta_text);
    } else {
        std::snprintf(export_eta_text, sizeof export_eta_text, "0s");
    }
}

void export_draw_progress(struct nk_context* ctx, float e)
{
    clip_export_state& clip = g->clip;
    nk_layout_row_dynamic(ctx, e, 1);
    char line[2 * kTextSize + 32];
    if (clip.warming_up) {
        shown_uniforms shown;
        frame_shown_uniforms(&shown);
        std::snprintf(line, sizeof line, "Warming up  t=%.2f", (double)shown.time);
    } else {
        std::snprintf(line, sizeof line, "Encoding  %d / %d", clip.frames_written,
                      clip.total_frames);
    }
    export_label(ctx, line);

    const nk_size total = clip.progress_total > 0 ? (nk_size)clip.progress_total : 1;
    nk_size done = clip.progress > 0 ? std::min((nk_size)clip.progress, total) : 0;
    nk_progress(ctx, &done, total, nk_false);

    const int64_t now = export_now_ns();
    const double elapsed = (double)(now - clip.start_ticks_ns) / 1e9;
    export_update_eta(clip, now, elapsed);
    char spent[kTextSize];
    export_duration_text(elapsed, spent, sizeof spent);
    std::snprintf(line, sizeof line, "%s elapsed, ~%s left", spent, export_eta_text);
    export_label(ctx, line);

    if (nk_button_label(ctx, "Cancel")) {
        clip.result_shown = 0;
        clip_export_stop();
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Clip export cancelled\n");
    }
}

void export_draw_result(struct nk_context* ctx, float e)
{
    clip_export_state& clip = g->clip;
    nk_layout_row_dynamic(ctx, e, 1);
    char took[kTextSize];
    export_duration_text(std::max(0.0, (double)clip.result_seconds), took, sizeof took);
    char line[2 * kTextSize];
    std::snprintf(line, sizeof line, "%d frames in %s", clip.result_frames, took);
    /* A file that failed is never shown as a result: the reason takes the rows. */
    if (const char* failure = clip_export_failure()) {
        export_label(ctx, "Export failed");
        /* Two rows' height: the message names the whole path. */
        nk_layout_row_dynamic(ctx, 2.0f * e + ctx->style.window.spacing.y, 1);
        nk_label_wrap(ctx, failure);
        nk_layout_row_dynamic(ctx, e, 1);
    } else {
        export_label(ctx, "Export complete");
        export_label(ctx, line);
        std::snprintf(line, sizeof line, "%.1f fps average", (double)clip.result_fps);
        export_label(ctx, line);
    }
    if (nk_button_label(ctx, "Ok")) {
        clip.result_shown = 0;
        g->gui_popup = 0;
    }
}

} // namespace

extern "C" {

void draw_export_popup(struct nk_context* ctx)
{
    const clip_export_state& clip = g->clip;
    const bool running = clip.exporting != 0;
    const bool result = !running && clip.result_shown;
    const struct nk_rect rect = export_popup_rect(ctx, running || result ? kShortRows : kFormRows);
    const float e = (float)(int)(g->font_size + 20.0f);
    if (nk_begin(ctx, kTitle, rect, kFlags)) {
        if (running)
            export_draw_progress(ctx, e);
        else if (result)
            export_draw_result(ctx, e);
        else
            export_draw_form(ctx, e);
    }
    nk_end(ctx);

    if (!controls_popup_clicked_outside(ctx, rect))
        return;
    /* Hidden, not ended: an export runs on and a result stays until Ok. */
    if (!g->clip.exporting && !g->clip.result_shown)
        export_dialog_resume();
    g->gui_popup = 0;
}

void export_dialog_open(void)
{
    export_ui_enc_from_prefs();
    /* iTime is the frame thread's while a frame renders. */
    frame_wait_idle();
    const float t = iTime;
    const float start = std::clamp(t, 0.0f, kStartMax);
    g->clip.export_ui.start_time = start;
    if (start != t)
        playback_set_time(start, 0);
    g->clip.popup_paused_play = playback_pause();
}

void export_dialog_resume(void)
{
    clip_export_state& clip = g->clip;
    if (clip.exporting || !clip.popup_paused_play)
        return;
    playback_resume();
    clip.popup_paused_play = 0;
}

} // extern "C"
