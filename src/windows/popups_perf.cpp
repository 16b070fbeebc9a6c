/* popups_perf.cpp - the Performance Control and Resolution popups of the
 * Controls bar. Main thread only.
 *
 * Performance Control edits how the shader runs: the whole-frame entry point,
 * vsync and the frame-rate cap that follows it, the compile options of a slot
 * built from source, the thread count, the loop schedule and the frame-rate
 * limit. What the frame thread reads while it renders is written so that it
 * never sees half a change: the slot's entry-point flag only while no frame is
 * in flight, the thread count as one atomic word, the schedule and the frame
 * period under frame_mutex (the thread copies them there when it takes a
 * request).
 *
 * Resolution resizes nothing itself: it writes the option, the lock, the custom
 * size texts, the display rectangle and the resize stamp, and the main loop
 * resizes the passes. A typed size outside the passes' limits is never applied.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "core/runtime_records.h"
#include "shaders/frame.h"
#include "shaders/shader_api.h"
#include "windows/icons.h"
#include "windows/windows_internal.hpp"

namespace lx::windows { /* the popups' rules, reached by the tests */
int perf_rows();
void perf_use_frame_shader(int on);
void perf_set_vsync(int on);
void perf_set_threads(int n);
void perf_pick_schedule(int schedule);
void perf_set_chunk(int chunk);
void perf_set_fps_limit(int fps);
void res_set_lock(int locked);
void res_pick_option(int opt, int main_w, int main_h);
void res_apply_typed();
} // namespace lx::windows

namespace {

const char* toggle_icon_labels[2] = {ICON_TOGGLE_OFF, ICON_TOGGLE_ON};
const char* const omp_schedule_labels[OMP_SCHEDULE_COUNT] = {"Static", "Guided", "Dynamic"};
const char* const res_opt_labels[RES_OPT_COUNT] = {"Quarter", "Half",  "Full",  "2x",    "480p",
                                                   "720p",    "1080p", "1440p", "Custom"};
const char* const fit_labels[3] = {"Best Fit", "Stretch to Fill", "Actual Size"};

constexpr int64_t ns_per_second = 1000000000;
/* resize_stamp_ns values below this are markers (0 none, RESIZE_STAMP_CUSTOM). */
constexpr int64_t stamp_first_time = RESIZE_STAMP_CUSTOM + 1;
/* A typed size is in the fields, waiting for the resize in flight to end. */
bool typed_waiting;
constexpr int fps_unsynced_cap = 1000;
/* A display that reports no refresh rate is taken for 60 Hz. */
constexpr int unknown_refresh_hz = 60;
constexpr int chunk_max = 8192, chunk_guided = 64;
constexpr float combo_drop_h = 200, fit_drop_h = 300;
constexpr int perf_x = 2, perf_w = 300;
constexpr int size_text_max = 8; /* bytes of each custom size buffer */

bool slot_is_source()
{
    const shader_slot* s = g->cur_slot;
    if (!s || !s->is_source || g->cur_slot_idx < 0 || g->cur_slot_idx >= SHADER_SLOT_COUNT)
        return false;
    return g->src_paths[g->cur_slot_idx][0] != '\0';
}

bool slot_has_frame_entry() { return g->cur_slot && g->cur_slot->mainFrame; }

int64_t now_ns() { return (int64_t)frame_clock_ns(); }

/* A label and an integer property in a two-column row; 1 with *v changed. */
bool labelled_int(struct nk_context* ctx, const char* label, int lo, int* v, int hi)
{
    nk_label(ctx, label, NK_TEXT_LEFT);
    return nk_property_int(ctx, "#", lo, v, std::max(lo, hi), 1, 1) != 0;
}

/* The display rectangle of a w x h picture in the display area by fit mode. */
void layout_disp(int w, int h, int fit)
{
    adjust_shader_disp_rect(g->disp_area_w, g->disp_area_h, w, h, fit);
}

} // namespace

namespace lx::windows {

int perf_rows()
{
    int r = 7;
    if (slot_is_source())
        r += 2;
    if (!slot_has_frame_entry())
        r -= 1;
    return r;
}

void perf_use_frame_shader(int on)
{
    if (!g->cur_slot)
        return;
    frame_wait_idle(); /* the pass drawing reads the flag once per frame */
    g->cur_slot->has_mainFrame = on;
}

void perf_set_vsync(int on)
{
    g->vsync = on;
    /* During an export the renderer stays unsynced; the export applies this at its end. */
    if (!g->clip.exporting && SDL_RenderSetVSync(g->renderer, on) != 0) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Failed to set vsync to %d: %s\n", on,
                     SDL_GetError());
        g->vsync = !on;
    }
    if (!g->vsync) {
        g->fps_cap = fps_unsynced_cap;
        return;
    }
    g->fps_cap = g->refresh_hz >= 1.0f ? (int)g->refresh_hz : unknown_refresh_hz;
    if (g->fps_limit > g->fps_cap) {
        frame_lock lock;
        g->fps_limit = g->fps_cap;
        g->ns_per_frame = ns_per_second / g->fps_cap;
    }
}

void perf_set_threads(int n)
{
    std::atomic_ref<int>(num_shader_threads).store(std::max(n, 1), std::memory_order_relaxed);
}

void perf_pick_schedule(int schedule)
{
    if (schedule < 0 || schedule >= OMP_SCHEDULE_COUNT)
        return;
    frame_lock lock;
    g->omp_schedule = schedule;
    if (schedule == OMP_SCHEDULE_GUIDED)
        g->omp_chunk = chunk_guided;
    else if (schedule == OMP_SCHEDULE_DYNAMIC) /* one row per chunk, inside the field's range */
        g->omp_chunk = std::clamp(g->shader_w, 1, chunk_max);
    g->omp_schedule_changed = 1;
}

void perf_set_chunk(int chunk)
{
    frame_lock lock;
    g->omp_chunk = std::clamp(chunk, 1, chunk_max);
    g->omp_schedule_changed = 1;
}

void perf_set_fps_limit(int fps)
{
    fps = std::clamp(fps, 1, std::max(g->fps_cap, 1));
    frame_lock lock;
    g->fps_limit = fps;
    g->ns_per_frame = ns_per_second / fps;
}

void res_set_lock(int locked)
{
    g->res_locked = locked;
    if (locked) {
        g->res_opt = RES_CUSTOM; /* the shader keeps its size, which the texts hold */
        return;
    }
    g->res_opt = RES_FULL;
    const SDL_FRect& r = g->display_rect;
    if (r.w != (float)g->disp_area_w || r.h != (float)g->disp_area_h) {
        g->display_rect =
            SDL_FRect{0, (float)GUI_TOP_BAR_HEIGHT, (float)g->disp_area_w, (float)g->disp_area_h};
        g->resize_stamp_ns = std::max(now_ns(), stamp_first_time);
    }
}

void res_pick_option(int opt, int main_w, int main_h)
{
    if (opt < 0 || opt >= RES_OPT_COUNT)
        return;
    typed_waiting = false;
    g->res_opt = opt;
    if (opt == RES_CUSTOM) {
        g->res_locked = 1;
    } else if (opt >= RES_480P) {
        const int w = res_preset_sizes[opt][0], h = res_preset_sizes[opt][1];
        g->custom_w_len = std::clamp(snprintf(g->custom_w_text, size_text_max, "%d", w), 0, 7);
        g->custom_h_len = std::clamp(snprintf(g->custom_h_text, size_text_max, "%d", h), 0, 7);
        g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
        g->res_locked = 1;
        layout_disp(w, h, g->locked_fit);
    } else {
        g->res_locked = 0;
        g->resize_stamp_ns = std::max(now_ns() - (int64_t)RESIZE_QUIET_NS, stamp_first_time);
        layout_disp(main_w, main_h, g->resizing_fit);
    }
}

void res_apply_typed()
{
    const int wl = g->custom_w_len, hl = g->custom_h_len;
    if (wl <= 0 || hl <= 0 || wl >= size_text_max || hl >= size_text_max)
        return;
    g->custom_w_text[wl] = '\0';
    g->custom_h_text[hl] = '\0';
    const int w = atoi(g->custom_w_text), h = atoi(g->custom_h_text);
    /* Zero, a minus sign or more than a pass can hold is not a size. */
    typed_waiting = false;
    if (w < 1 || w > PASS_MAX_WIDTH || h < 1 || h > PASS_MAX_HEIGHT)
        return;
    if (w == g->shader_w && h == g->shader_h)
        return;
    /* The next size waits for the resize in flight; "2" of "200" can be. */
    if (g->resize_stamp_ns != 0) {
        typed_waiting = true;
        return;
    }
    layout_disp(w, h, g->locked_fit);
    g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
    g->res_opt = RES_CUSTOM;
    g->res_locked = 1;
}

} // namespace lx::windows

void res_apply_waiting(void)
{
    if (typed_waiting)
        lx::windows::res_apply_typed();
}

namespace {

using namespace lx::windows;

void draw_perf_rows(struct nk_context* ctx, float fs)
{
    nk_layout_row_dynamic(ctx, 0, 1);
    if (slot_has_frame_entry()) {
        int on = g->cur_slot->has_mainFrame != 0;
        if (nk_split_label_togglev(ctx, "Use Frame Shader", toggle_icon_labels, &on))
            perf_use_frame_shader(on);
    }
    int vsync = g->vsync != 0;
    if (nk_split_label_togglev(ctx, "VSYNC", toggle_icon_labels, &vsync))
        perf_set_vsync(vsync);
    if (slot_is_source()) {
        if (nk_split_label_togglev(ctx, "Optimized Compile", toggle_icon_labels,
                                   &g->compile_optimized_on))
            g->req_compile = 1;
        const bool fast_math_off = !g->compile_optimized_on;
        if (fast_math_off)
            nk_widget_disable_begin(ctx);
        if (nk_split_label_togglev(ctx, "Fast Math", toggle_icon_labels, &g->compile_fast_math_on))
            g->req_compile = 1;
        if (fast_math_off)
            nk_widget_disable_end(ctx);
    }

    nk_layout_row_dynamic(ctx, 0, 2);
    int threads = std::atomic_ref<int>(num_shader_threads).load(std::memory_order_relaxed);
    if (labelled_int(ctx, "Shader Threads", 1, &threads, num_procs))
        perf_set_threads(threads);

    nk_label(ctx, "OpenMP Schedule", NK_TEXT_LEFT);
    const int schedule = nk_combo(ctx, omp_schedule_labels, OMP_SCHEDULE_COUNT, g->omp_schedule,
                                  (int)(fs + 28), nk_vec2(nk_widget_width(ctx), combo_drop_h));
    if (schedule != g->omp_schedule)
        perf_pick_schedule(schedule);

    const bool chunk_off = g->omp_schedule == OMP_SCHEDULE_STATIC;
    if (chunk_off)
        nk_widget_disable_begin(ctx);
    int chunk = g->omp_chunk;
    if (labelled_int(ctx, "OpenMP Chunk", 1, &chunk, chunk_max))
        perf_set_chunk(chunk);
    if (chunk_off)
        nk_widget_disable_end(ctx);

    int fps = g->fps_limit;
    if (labelled_int(ctx, "Max Shader FPS:", 1, &fps, g->fps_cap))
        perf_set_fps_limit(fps);
}

void draw_size_fields(struct nk_context* ctx)
{
    constexpr nk_flags edit_flags = (nk_flags)NK_EDIT_FIELD | NK_EDIT_SIG_ENTER |
                                    NK_EDIT_AUTO_SELECT | NK_EDIT_ALWAYS_INSERT_MODE;
    nk_layout_row_dynamic(ctx, 0, 2);
    /* Tab walks width, height, none; Shift+Tab goes back to the width. */
    if (g->custom_edit_focus == -1) {
        nk_edit_focus(ctx, NK_EDIT_ALWAYS_INSERT_MODE);
        g->custom_edit_focus = 0;
    }
    const nk_flags wr = nk_edit_string(ctx, edit_flags, g->custom_w_text, &g->custom_w_len,
                                       size_text_max, nk_filter_decimal);
    if ((wr & NK_EDIT_ACTIVE) && g->custom_edit_focus != 0) {
        nk_edit_focus(ctx, NK_EDIT_ALWAYS_INSERT_MODE);
        g->custom_edit_focus = 0;
    }
    const nk_flags hr = nk_edit_string(ctx, edit_flags, g->custom_h_text, &g->custom_h_len,
                                       size_text_max, nk_filter_decimal);
    if ((hr & NK_EDIT_ACTIVE) && g->custom_edit_focus != 0) {
        nk_edit_unfocus(ctx);
        if (g->custom_edit_focus == 1)
            g->custom_edit_focus = 0;
    }
    res_apply_typed();
    if ((wr | hr) & NK_EDIT_COMMITED)
        nk_edit_unfocus(ctx);
}

void draw_res_rows(struct nk_context* ctx, float fs)
{
    const bool video_recording = g->recorder.recording && !g->recorder.audio_only;
    if (video_recording)
        nk_widget_disable_begin(ctx);
    nk_layout_row_dynamic(ctx, fs + 28, 1);
    int locked = g->res_locked != 0;
    if (nk_split_label_togglev(ctx, "Lock Shader Resolution", toggle_icon_labels, &locked))
        res_set_lock(locked);

    const int main_w = g->shader_w, main_h = g->shader_h;
    nk_layout_row_dynamic(ctx, 0, 2);
    nk_label(ctx, "Resolution", NK_TEXT_CENTERED);
    const int opt = nk_combo(ctx, res_opt_labels, RES_OPT_COUNT, g->res_opt, (int)(fs + 20),
                             nk_vec2(nk_widget_width(ctx), combo_drop_h));
    if (opt != g->res_opt)
        res_pick_option(opt, main_w, main_h);

    draw_size_fields(ctx);
    if (video_recording)
        nk_widget_disable_end(ctx);

    nk_layout_row_dynamic(ctx, 0, 2);
    if (g->res_locked) {
        nk_label(ctx, "Locked:", NK_TEXT_CENTERED);
        g->locked_fit = nk_combo(ctx, fit_labels, 3, g->locked_fit, (int)(fs + 20),
                                 nk_vec2(nk_widget_width(ctx), fit_drop_h));
        const int idx = std::clamp((int)g->cur_slot_idx, 0, SHADER_SLOT_COUNT - 1);
        layout_disp(g->passes[idx].width, g->passes[idx].height, g->locked_fit);
    } else {
        nk_label(ctx, "Resizing:", NK_TEXT_CENTERED);
        g->resizing_fit = nk_combo(ctx, fit_labels, 2, g->resizing_fit, (int)(fs + 20),
                                   nk_vec2(nk_widget_width(ctx), fit_drop_h));
    }
}

} // namespace

extern "C" {

void draw_perf_popup(struct nk_context* ctx)
{
    const float fs = g->font_size;
    const int e = (int)(fs + 20), rows = perf_rows();
    const struct nk_rect rect = nk_rect((float)perf_x, (float)(g->win_h - 2 * e - rows * e - 26),
                                        (float)perf_w, (float)(rows * e + 8));
    if (nk_begin(ctx, "Performance Control", rect,
                 NK_WINDOW_TITLE | NK_WINDOW_BORDER | NK_WINDOW_NO_SCROLLBAR))
        draw_perf_rows(ctx, fs);
    nk_end(ctx);
    if (controls_popup_clicked_outside(ctx, rect))
        g->gui_popup = 0;
}

/* shown_ns: when the popup went on screen, for the shared popup rule. */
void draw_res_popup(struct nk_context* ctx, struct nk_rect rect, nk_flags flags, int64_t shown_ns)
{
    if (nk_begin(ctx, "Resolution", rect, flags))
        draw_res_rows(ctx, g->font_size);
    nk_end(ctx);
    if (popup_clicked_outside(ctx, rect, shown_ns))
        g->gui_popup = 0;
}

void set_res_from_opt(int opt, int* out_w, int* out_h)
{
    if (opt < 0 || opt >= RES_CUSTOM)
        return;
    if (out_w)
        *out_w = res_preset_sizes[opt][0];
    if (out_h)
        *out_h = res_preset_sizes[opt][1];
}

} // extern "C"
