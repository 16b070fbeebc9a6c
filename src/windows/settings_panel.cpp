/* settings_panel.cpp - the Settings panel along the right edge: re-init and Open
 * Shader, then the Channels, Uniforms, Custom and Speed tabs; and the vector
 * editors the Uniforms tab is made of. Main thread only.
 *
 * The frame thread reads the uniforms, the work-time ring and the staged
 * inputs: edits wait for the frame in flight, the ring is read and changed
 * under frame_mutex, and the four inputs the thread copies at every request
 * (mouse, drag, wheel, frame rate) are edited where it copies them from.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "windows/icons.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

// Draws the Settings window once per GUI frame and turns clicks into state that other code acts
// on. draw_settings_panel lays out the buttons and the tab row, then the one tab body that
// settings_tab selects. The Uniforms tab has a read-only form, filled from one snapshot, and an
// editable form for when nothing plays or exports; its edits add up to a single REDRAW request.
// The vector editors share vector_editor, which works on a plain float array that each wrapper
// fills and copies back. The Speed tab draws from a private copy of the work-time ring and takes
// the lock again to change the window or the pause flag.
enum settings_tab_id { TAB_CHANNELS, TAB_UNIFORMS, TAB_CUSTOM, TAB_SPEED, TAB_COUNT };
constexpr const char* kTabNames[TAB_COUNT] = {"Channels", "Uniforms", "Custom", "Speed"};

constexpr struct nk_color kRuleColor = {175, 175, 175, 255};
constexpr struct nk_color kChartLine = {100, 200, 255, 255};
constexpr struct nk_color kChartHighlight = {255, 255, 120, 255};
constexpr struct nk_color kChartHover = {240, 240, 240, 255};
constexpr struct nk_color kChartBudget = {255, 120, 80, 255};
constexpr int kWindowChoices[] = {64, 128, 256};
constexpr float kDefaultBudgetMs = 16.666666f;
constexpr float kComboPopupH = 200, kEditorRowH = 25;

// One flag per tab, written by the toolkit through its address. Exactly the flag at index
// settings_tab is 1 between frames; panel_tabs restores that after each click, so both initial
// values must agree.
int settings_tab_selected[TAB_COUNT] = {1, 0, 0, 0};
int settings_tab = TAB_CHANNELS;
/* The re-init button's tooltip; the Controls bar keeps its own pair. */
float gui_tip_timer = 0;
// Set by a press on the button and passed by address with the timer to the tooltip helper, so both
// have to outlive the frame.
int gui_tip_clicked = 0;

// The widgets are still drawn while another screen is up, so the buttons, tabs, window choices and
// chart test this before they act on a click.
bool panel_acts() { return g->gui_mode == GUI_NORMAL; }
bool panel_exporting() { return g->clip.exporting != 0; }

void label_row(struct nk_context* ctx, const char* text, nk_flags align = NK_TEXT_LEFT)
{
    nk_layout_row_dynamic(ctx, 0, 1);
    nk_label(ctx, text, align);
}

/* One editor: a label, a drop-down previewing the n components, and a property
 * per component inside it. 1 when a component changed this frame. */
int vector_editor(struct nk_context* ctx, const char* label, float* v, int n, const char* preview)
{
    // A leading '#' is not shown: Nuklear drops it and numbers the property, so the same names can
    // recur in one window. The table has four names, so n may not exceed 4.
    static constexpr const char* kNames[4] = {"#X:", "#Y:", "#Z:", "#W:"};
    nk_label(ctx, label, NK_TEXT_LEFT);
    // Has to be read before the combo takes the cell, as it measures the next widget. It makes the
    // popup as wide as the combo.
    const float combo_w = nk_widget_width(ctx);
    if (!nk_combo_begin_text(ctx, preview, (int)std::strlen(preview),
                             nk_vec2(combo_w, kComboPopupH)))
        return 0;
    int changed = 0;
    nk_layout_row_dynamic(ctx, kEditorRowH, 1);
    for (int i = 0; i < n; i++) {
        // The property edits v[i] in place, so the old value is kept to tell whether it changed.
        const float before = v[i];
        nk_property_float(ctx, kNames[i], -FLT_MAX, &v[i], FLT_MAX, 1.0f, 0.5f);
        changed |= v[i] != before;
    }
    // Reached only when the combo is open; Nuklear requires the end call after a successful begin
    // and forbids it after a failed one, hence the early return above.
    nk_combo_end(ctx);
    return changed;
}

/* ---- Uniforms ------------------------------------------------------------- */

/* A line of the read-only form: the label left, the value right. */
__attribute__((format(printf, 3, 4))) void value_line(struct nk_context* ctx, const char* label,
                                                      const char* fmt, ...)
{
    // Longer text is cut off, not overrun. A stack buffer is enough because Nuklear copies label
    // text into its command buffer.
    char text[96];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    nk_label(ctx, label, NK_TEXT_LEFT);
    nk_label(ctx, text, NK_TEXT_RIGHT);
}

void uniforms_read_only(struct nk_context* ctx)
{
    shown_uniforms u;
    frame_shown_uniforms(&u);
    // Without a current slot the sources come from the slot at cur_slot_idx, so ch is never null.
    const channel* ch =
        g->cur_slot ? g->cur_slot->channels : shader_slots[g->cur_slot_idx].channels;
    // One layout call serves the rows below: Nuklear repeats the two columns until the next layout
    // call. A value_line must therefore emit exactly two widgets, or later labels and values swap
    // sides.
    nk_layout_row_dynamic(ctx, g->font_size + 8, 2);
    value_line(ctx, "iResolution:", "%.0f, %.0f, %.4f", (double)u.resolution.x,
               (double)u.resolution.y, (double)u.resolution.z);
    value_line(ctx, "iMainResolution:", "%.0f, %.0f, %.4f", (double)u.main_resolution.x,
               (double)u.main_resolution.y, (double)u.main_resolution.z);
    value_line(ctx, "iTime:", "%.4f", (double)u.time);
    value_line(ctx, "iTimeDelta:", "%.4f", (double)u.time_delta);
    value_line(ctx, "iFrameRate:", "%.4f", (double)u.frame_rate);
    value_line(ctx, "iFrame:", "%d", u.frame);
    value_line(ctx, "iDate:", "%.0f, %.0f, %.0f, %.0f", (double)u.date.x, (double)u.date.y,
               (double)u.date.z, (double)u.date.w);
    value_line(ctx, "iMouse:", "%.0f, %.0f, %.0f, %.0f", (double)u.mouse.x, (double)u.mouse.y,
               (double)u.mouse.z, (double)u.mouse.w);
    value_line(ctx, "u_drag:", "%.0f, %.0f", (double)u.drag.x, (double)u.drag.y);
    value_line(ctx, "u_scroll:", "%.4f", (double)u.scroll);
    value_line(ctx, "u_audio:", "%ux%u history", (unsigned)AUDIO_TEX_SIZE,
               (unsigned)AUDIO_TEX_SIZE);
    value_line(ctx, "u_max_recursion:", "%d", u.max_recursion);
    value_line(ctx, "u_camera_pos:", "%.3f, %.3f, %.3f", (double)u.camera_pos.x,
               (double)u.camera_pos.y, (double)u.camera_pos.z);
    value_line(ctx, "u_camera_dir:", "%.3f, %.3f, %.3f", (double)u.camera_dir.x,
               (double)u.camera_dir.y, (double)u.camera_dir.z);
    value_line(ctx, "iChannel0..3:", "%d, %d, %d, %d", ch[0].source, ch[1].source, ch[2].source,
               ch[3].source);

    const float ratios[2] = {0.6f, 0.4f};
    nk_layout_row(ctx, NK_DYNAMIC, g->font_size + 8, 2, ratios);
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        char label[32];
        std::snprintf(label, sizeof label, "iChannelResolution[%d]:", k);
        value_line(ctx, label, "%.0f, %.0f, %.0f", (double)u.channel_res[k][0],
                   (double)u.channel_res[k][1], (double)u.channel_res[k][2]);
    }
}

/* Paused: the uniforms are edited in place once the frame in flight (the last
 * one sent before the pause, or a redraw) is done; the four staged inputs are
 * edited in the staged record, which the next request copies over them. */
void uniforms_editable(struct nk_context* ctx)
{
    frame_wait_idle();
    frame_inputs staged;
    {
        // The lock covers only the copy and is released before any widget is drawn, so the frame
        // thread is not held up by the GUI.
        frame_inputs* in = frame_inputs_lock();
        staged = *in;
        frame_inputs_unlock();
    }
    const float ratios[2] = {0.4f, 0.6f};
    nk_layout_row(ctx, NK_DYNAMIC, g->font_size + 8, 2, ratios);
    // Kept apart from changed because this edit lands in the local copy and must be written back
    // below, unlike the uniforms edited in place.
    const bool mouse_changed = draw_vec4_editor(ctx, "iMouse:", &staged.mouse);
    int changed = mouse_changed;
    changed |= draw_vec4_editor(ctx, "iDate:", &iDate);
    // Stages its own result under the lock, so the write-back below leaves drag out.
    changed |= draw_drag_editor(ctx);
    changed |= draw_vec3_editor(ctx, "u_camera_pos:", &u_camera_pos);
    changed |= draw_vec3_editor(ctx, "u_camera_dir:", &u_camera_dir);

    nk_layout_row_dynamic(ctx, 0, 1);
    changed |= nk_property_float(ctx, "iTime:", -FLT_MAX, &iTime, FLT_MAX, 1.0f, 0.25f);
    changed |= nk_property_float(ctx, "iTimeDelta:", 0.0f, &iTimeDelta, FLT_MAX, 0.005f, 0.005f);
    // FLT_MIN is the smallest positive normal float, so the edited rate stays above zero.
    const bool rate_changed =
        nk_property_float(ctx, "iFrameRate:", FLT_MIN, &staged.frame_rate, FLT_MAX, 1.0f, 1.0f);
    changed |= rate_changed;
    // Refreshed on any edit, not just one of the rate; the text shows the staged rate either way.
    if (changed)
        std::snprintf(g->fps_text, sizeof g->fps_text, "%.1f fps", (double)staged.frame_rate);
    const bool scroll_changed =
        nk_property_float(ctx, "u_scroll:", -FLT_MAX, &staged.scroll, FLT_MAX, 0.5f, 0.25f);
    changed |= scroll_changed;
    changed |= nk_property_int(ctx, "iFrame", 0, &iFrame, INT_MAX, 1, 1.0f);

    // Only the edited fields go back. Storing the whole copy would overwrite anything staged in
    // the record since it was taken.
    if (mouse_changed || rate_changed || scroll_changed) {
        frame_inputs* in = frame_inputs_lock();
        if (mouse_changed)
            in->mouse = staged.mouse;
        if (rate_changed)
            in->frame_rate = staged.frame_rate;
        if (scroll_changed)
            in->scroll = staged.scroll;
        frame_inputs_unlock();
    }
    if (changed)
        g->pending_request = REDRAW;
}

/* ---- Custom --------------------------------------------------------------- */

void custom_tab(struct nk_context* ctx)
{
    const shader_slot* slot = g->cur_slot ? g->cur_slot : &shader_slots[g->cur_slot_idx];
    const do_user_gui_fn fn = slot->do_user_gui;
    if (!fn) {
        label_row(ctx, "No User GUI Provided", NK_TEXT_CENTERED);
        return;
    }
    const int running = g->playing || panel_exporting();
    /* Paused, what the library's controls change is read by the redraw they ask
     * for, not by a frame still in flight. */
    if (!running)
        frame_wait_idle();
    // The library's function is called in both states, since it also draws the controls; its
    // result asks for a redraw only when nothing is running.
    if (fn(ctx, running) && !running)
        g->pending_request = REDRAW;
}

/* ---- Speed ---------------------------------------------------------------- */

/* The frame thread appends to the ring as frames finish: one copy under the
 * lock per GUI frame. */
struct work_ring_copy {
    float times[WORK_RING_SIZE];
    // The newest sample sits just before next, and the count samples ending there are the valid
    // ones.
    int count, next, window;
    float last_ms;
    int paused;
};

// The lock lasts until the function returns, so samples, count and position belong together.
work_ring_copy speed_copy_ring()
{
    work_ring_copy r;
    frame_lock lock;
    std::memcpy(r.times, g->work_times, sizeof r.times);
    // Bounds the loop in speed_tab, which fills an array of WORK_RING_SIZE entries.
    r.count = std::clamp(g->work_time_count, 0, WORK_RING_SIZE);
    r.next = g->work_time_next;
    // A window of zero or less means that none was chosen yet and reads as the default.
    r.window = g->work_time_window > 0 ? g->work_time_window : WORK_WINDOW_DEFAULT;
    r.last_ms = g->last_work_ms;
    r.paused = g->graph_paused;
    return r;
}

void speed_window_choices(struct nk_context* ctx, int window)
{
    nk_layout_row_dynamic(ctx, 0, 4);
    nk_label(ctx, "Frames:", NK_TEXT_LEFT);
    for (int choice : kWindowChoices) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", choice);
        // A local flag for the label to toggle. Clicking the current choice turns it to 0, which
        // the test below rejects, so nothing is written.
        int selected = window == choice;
        if (!nk_selectable_label(ctx, text, NK_TEXT_CENTERED, &selected) || !selected ||
            !panel_acts())
            continue;
        /* A smaller window drops the oldest samples at once; a larger one fills
         * up as frames come. */
        frame_lock lock;
        g->work_time_window = choice;
        // Lowering the count is enough, because readers count back from next: with 200 samples and
        // 64 chosen, the newest 64 remain.
        g->work_time_count = std::min(g->work_time_count, choice);
    }
}

void speed_tab(struct nk_context* ctx)
{
    const work_ring_copy r = speed_copy_ring();
    char text[96];
    label_row(ctx,
              r.paused ? "Shader work time (ms)  [Paused - click graph]" : "Shader work time (ms)");
    // The rate is 1000 / ms, so 8 ms reads as 125.0 fps. A time near zero shows 0.0 instead of
    // dividing by it.
    std::snprintf(text, sizeof text, "Last: %.2f ms  (%.1f fps)", (double)r.last_ms,
                  r.last_ms > 1e-6f ? 1000.0 / r.last_ms : 0.0);
    nk_label(ctx, text, NK_TEXT_LEFT);
    speed_window_choices(ctx, r.window);

    const int n = r.count;
    // Leaves before the average divides by n and before lo is shown with its starting value.
    if (n < 1) {
        label_row(ctx, "No samples yet \xe2\x80\x94 run a shader.");
        return;
    }
    float samples[WORK_RING_SIZE];
    float lo = 1e30f, hi = 0, sum = 0;
    // Position of the oldest sample. In a ring of 8 with next 2 and n 5, first is 5 and the loop
    // visits 5, 6, 7, 0, 1, oldest to newest.
    const int first = r.next - n + WORK_RING_SIZE;
    for (int i = 0; i < n; i++) {
        const float v = r.times[((first + i) % WORK_RING_SIZE + WORK_RING_SIZE) % WORK_RING_SIZE];
        samples[i] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    // A limit of 50 gives 20 ms; with no positive limit the default applies, which equals 1000 /
    // 60.
    const float budget = g->fps_limit > 0 ? 1000.0f / (float)g->fps_limit : kDefaultBudgetMs;

    std::snprintf(text, sizeof text, "Avg: %.2f  Min: %.2f  Max: %.2f  (%d samples)",
                  (double)(sum / (float)n), (double)lo, (double)hi, n);
    label_row(ctx, text);
    std::snprintf(text, sizeof text, "Budget: %.2f ms  (%d fps target)", (double)budget,
                  g->fps_limit);
    label_row(ctx, text);

    // 45% of the content height within limits: 300 gives 135, while 1000 would give 450 and is
    // held at 220.
    const float chart_h =
        std::clamp(0.45f * nk_window_get_content_region_size(ctx).y, 80.0f, 220.0f);
    nk_layout_row_dynamic(ctx, chart_h, 1);
    struct nk_xchart chart;
    // Leaves 15% above the larger of budget and peak, so the budget line is always inside the
    // chart. Budget 20 and peak 40 give 46.
    const float top = std::max(1.0f, 1.15f * std::max(budget, hi));
    if (nk_xchart_begin_colored(ctx, &chart, kChartLine, kChartHighlight, kChartHover, n, 0, top)) {
        chart.show_markers = 0;
        nk_xchart_hline(&chart, budget, kChartBudget);
        const struct nk_rect b = chart.bounds;
        bool flip = false;
        for (int i = 0; i < n; i++) {
            const int res = nk_xchart_push(ctx, &chart, samples[i]);
            if (!(res & NK_CHART_HOVERING))
                continue;
            const float v = samples[i];
            const bool upper = ctx->input.mouse.pos.y < b.y + b.h / 2;
            nk_tooltipf_offset(ctx, upper ? 8 : 2, nk_vec2(0, upper ? -20.0f : 20.0f),
                               "%.2f ms  (%.1f fps)%s", (double)v, v > 1e-6f ? 1000.0 / v : 0.0,
                               r.paused ? "  [paused]" : "");
            // Only noted here; the toggle waits until the chart is closed and happens once,
            // however many samples report the click.
            if (res == (NK_CHART_HOVERING | NK_CHART_CLICKED) && panel_acts())
                flip = true;
        }
        nk_xchart_end(&chart);
        if (flip) {
            frame_lock lock;
            // Flips the live flag under the lock, not the copy in r, so the heading changes on the
            // next GUI frame.
            g->graph_paused = !g->graph_paused;
        }
    }
    nk_layout_row_dynamic(ctx, 0, 1);
    nk_label_wrap(ctx, "Blue: shader work ms (excludes FPS limit wait). Orange: target frame "
                       "budget from FPS setting. Hover for sample; click graph to pause/resume.");
}

/* ---- the panel -------------------------------------------------------------- */

void panel_buttons(struct nk_context* ctx, SDL_Event* user_event)
{
    const bool acts = panel_acts() && !panel_exporting();
    nk_layout_row_dynamic(ctx, 0, 2);
    // Taken before the button is drawn, because it returns the bounds of the next widget.
    const struct nk_rect reinit_bounds = nk_widget_bounds(ctx);
    // The button call stands first in the test so that it is drawn even when the panel may not
    // act.
    if (nk_button_label(ctx, ICON_REINIT) && acts) {
        g->req_reinit = 1;
        gui_tip_clicked = 1;
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "shader reinit\n");
    }
    nk_do_tooltip_delay_clicked(ctx, "Re-initialize Shader", reinit_bounds, &gui_tip_timer,
                                &gui_tip_clicked);
    if (nk_button_label(ctx, "Open Shader") && acts) {
        // Only the code is set here; the caller supplies the rest of the event. SDL copies it into
        // its queue, so the caller can reuse it.
        user_event->user.code = EVENT_OPEN_SHADER;
        SDL_PushEvent(user_event);
    }
}

void panel_tabs(struct nk_context* ctx)
{
    nk_layout_row_dynamic(ctx, 0, TAB_COUNT);
    for (int i = 0; i < TAB_COUNT; i++) {
        // A click toggles the tab's flag and returns non-zero; without one there is nothing to
        // repair.
        if (!nk_selectable_label(ctx, kTabNames[i], NK_TEXT_CENTERED, &settings_tab_selected[i]))
            continue;
        if (panel_acts() && settings_tab_selected[i]) {
            // The old tab's flag has to be cleared before settings_tab moves on, or two tabs would
            // stay highlighted.
            settings_tab_selected[settings_tab] = 0;
            settings_tab = i;
        } else {
            /* The shown tab clicked again, or any tab while another screen covers
             * the panel: the selection stays. */
            settings_tab_selected[i] = i == settings_tab;
        }
    }
}

} // namespace

extern "C" {

// The preview rounds to whole numbers, but the components are edited at full precision. v is
// written back even when nothing changed, so it must be a private copy or a uniform no frame is
// reading.
int draw_vec4_editor(struct nk_context* ctx, const char* label, vec4* v)
{
    char preview[64];
    std::snprintf(preview, sizeof preview, "%.0f, %.0f, %.0f, %.0f", (double)v->x, (double)v->y,
                  (double)v->z, (double)v->w);
    float c[4] = {v->x, v->y, v->z, v->w};
    const int changed = vector_editor(ctx, label, c, 4, preview);
    *v = vec4{c[0], c[1], c[2], c[3]};
    return changed;
}

// Works as the four-component editor does, including the unconditional write-back, with three
// decimals in the preview.
int draw_vec3_editor(struct nk_context* ctx, const char* label, vec3* v)
{
    char preview[64];
    std::snprintf(preview, sizeof preview, "%.3f, %.3f, %.3f", (double)v->x, (double)v->y,
                  (double)v->z);
    float c[3] = {v->x, v->y, v->z};
    const int changed = vector_editor(ctx, label, c, 3, preview);
    *v = vec3{c[0], c[1], c[2]};
    return changed;
}

/* u_drag as the frame thread takes it: the staged drag, which every request
 * copies over the uniform. */
int draw_drag_editor(struct nk_context* ctx)
{
    vec2 drag;
    {
        frame_inputs* in = frame_inputs_lock();
        drag = in->drag;
        frame_inputs_unlock();
    }
    char preview[64];
    std::snprintf(preview, sizeof preview, "%.0f, %.0f", (double)drag.x, (double)drag.y);
    float c[2] = {drag.x, drag.y};
    const int changed = vector_editor(ctx, "u_drag:", c, 2, preview);
    // The lock was released while the widgets ran, so an unchanged value is not stored: it could
    // replace a newer drag.
    if (changed) {
        frame_inputs* in = frame_inputs_lock();
        in->drag = vec2{c[0], c[1]};
        frame_inputs_unlock();
    }
    return changed;
}

void draw_settings_panel(struct nk_context* ctx, int w, int h, SDL_Event* user_event)
{
    const struct nk_rect rect = nk_rect((float)(w - GUI_PANEL_WIDTH), g->font_size + 28,
                                        (float)GUI_PANEL_WIDTH, (float)(h - GUI_TOP_BAR_HEIGHT));
    if (nk_begin(ctx, "Settings", rect, NK_WINDOW_NO_SCROLLBAR)) {
        nk_layout_row_dynamic(ctx, 2, 1);
        nk_rule_horizontal(ctx, kRuleColor, nk_true);
        panel_buttons(ctx, user_event);
        panel_tabs(ctx);

        // Read after panel_tabs, so a newly clicked tab shows its body in the same frame.
        switch (settings_tab) {
        case TAB_CHANNELS: {
            const float cw = nk_window_get_content_region_size(ctx).x;
            const struct nk_vec2 spacing = ctx->style.window.spacing;
            const struct nk_vec2 padding = ctx->style.window.padding;
            // Side of one channel cell: half the width left after the gap and paddings, less 5%. A
            // width of 300 with spacing and padding of 4 gives 288 * 0.5 * 0.95 = 136.8, passed on
            // as 136.
            const float cell = (cw - spacing.x - 2 * padding.x) * 0.5f * 0.95f;
            nk_layout_row_dynamic(ctx, cell + g->font_size + 28, 2);
            for (int k = 0; k < CHANNELS_PER_SLOT; k++)
                draw_channel_cell(ctx, k, (int)cell);
            break;
        }
        case TAB_UNIFORMS:
            // The editable form waits for the frame in flight, so it is kept to the paused state,
            // outside an export.
            if (!g->playing && !panel_exporting())
                uniforms_editable(ctx);
            else
                uniforms_read_only(ctx);
            break;
        case TAB_CUSTOM:
            custom_tab(ctx);
            break;
        case TAB_SPEED:
            speed_tab(ctx);
            break;
        default:
            break;
        }
    }
    // Called whether or not nk_begin returned true, as Nuklear requires.
    nk_end(ctx);
}

} // extern "C"
