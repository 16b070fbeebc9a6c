/* The program's own GUI layer per frame: a 256-slot line chart like the
 * Settings panel's work-time graph (pushes, a reference line, the hovered
 * slot and its tooltip) on the caller-owned chart against the published
 * chart over the same values; and a 1200 x 565 frame with an open 200-item
 * combo or an open menu and ten armed delayed tooltips, built and converted. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame_converter.h"
#include "gui/nuklear_sdl.h"
#include "support/gui_fixture.h"

namespace {

constexpr int chart_slots = 256;

std::vector<float> work_times()
{
    std::vector<float> v(chart_slots);
    for (int i = 0; i < chart_slots; ++i)
        v[(size_t)i] = 8.0f + 4.0f * std::sin((float)i * 0.21f) + (float)(i % 7) * 0.3f;
    return v;
}

/* The mouse over slot 100 of a chart filling the window's one row. */
constexpr float chart_mouse_x = 8 + 384.0f * 100.5f / chart_slots, chart_mouse_y = 120;

void chart_window(nk_context* ctx, const std::function<void(nk_context*)>& chart)
{
    if (nk_begin(ctx, "graph", nk_rect(0, 0, 400, 240), NK_WINDOW_NO_SCROLLBAR)) {
        nk_layout_row_dynamic(ctx, 200, 1);
        chart(ctx);
    }
    nk_end(ctx);
}

void xchart_frame(nk_context* ctx, const std::vector<float>& v)
{
    struct nk_xchart c;
    if (!nk_xchart_begin(ctx, &c, chart_slots, 0, 16))
        return;
    nk_xchart_hline(&c, 10.0f, nk_rgb(200, 60, 60));
    for (int i = 0; i < chart_slots; ++i)
        if (nk_xchart_push(ctx, &c, v[(size_t)i]) & NK_CHART_HOVERING)
            nk_tooltipf(ctx, "%d: %.2f ms", i, (double)v[(size_t)i]);
    nk_xchart_end(&c);
}

void published_frame(nk_context* ctx, const std::vector<float>& v)
{
    if (!nk_chart_begin(ctx, NK_CHART_LINES, chart_slots, 0, 16))
        return;
    for (int i = 0; i < chart_slots; ++i)
        if (nk_chart_push(ctx, v[(size_t)i]) & NK_CHART_HOVERING)
            nk_tooltipf(ctx, "%d: %.2f ms", i, (double)v[(size_t)i]);
    nk_chart_end(ctx);
}

/* Arg 0: the caller-owned chart, 1: the published chart; Arg 1: convert
 * the frame to vertices too. */
void BM_GuiChart256(benchmark::State& state)
{
    const bool published = state.range(0) != 0, convert = state.range(1) != 0;
    gui_fixture f;
    nk_set_display_size(&f.ctx, 1200, 565);
    frame_converter conv;
    const std::vector<float> v = work_times();
    auto build = [&](nk_context* ctx) {
        chart_window(ctx, [&](nk_context* c) {
            if (published)
                published_frame(c, v);
            else
                xchart_frame(c, v);
        });
    };
    f.frame({gui_move(chart_mouse_x, chart_mouse_y)}, build);
    size_t bytes = 0;
    for (auto _ : state) {
        f.frame({}, build);
        if (convert)
            bytes = conv.run(&f.ctx);
    }
    state.counters["commands"] = (double)f.commands().size();
    if (convert)
        state.counters["vertex_bytes"] = (double)bytes;
    state.SetLabel(published ? "published chart" : "caller-owned chart");
}
BENCHMARK(BM_GuiChart256)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"published", "convert"})
    ->Unit(benchmark::kMicrosecond);

/* ---- a full program frame with popups ---- */

struct program_state {
    std::vector<std::string> names;
    int selected = 0;
    float timers[10] = {};
    struct nk_rect combo_header = {}, menu_header = {};
    bool combo_open = false, menu_open = false;
    program_state()
    {
        char buf[32];
        for (int i = 0; i < 200; ++i) {
            std::snprintf(buf, sizeof buf, "channel source %d", i);
            names.emplace_back(buf);
        }
    }
};

void program_frame(nk_context* ctx, program_state& s)
{
    s.combo_open = s.menu_open = false;
    if (nk_begin(ctx, "top", nk_rect(0, 0, 1200, 41), NK_WINDOW_NO_SCROLLBAR)) {
        nk_menubar_begin(ctx);
        nk_layout_row_static(ctx, 25, 80, 4);
        s.menu_header = nk_widget_bounds(ctx);
        if (nk_menu_begin_label(ctx, "File", NK_TEXT_LEFT, nk_vec2(200, 300))) {
            s.menu_open = true;
            nk_layout_row_dynamic(ctx, 25, 1);
            for (const char* item : {"Open", "Save", "Save as", "Export", "Reload", "Quit"})
                nk_menu_item_label(ctx, item, NK_TEXT_LEFT);
            nk_menu_end(ctx);
        }
        nk_button_label(ctx, "Edit");
        nk_button_label(ctx, "View");
        nk_button_label(ctx, "Help");
        nk_menubar_end(ctx);
    }
    nk_end(ctx);
    if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_BORDER)) {
        nk_layout_row_dynamic(ctx, 0, 2);
        for (int i = 0; i < 10; ++i) {
            nk_label(ctx, "Setting", NK_TEXT_LEFT);
            struct nk_rect area = nk_widget_bounds(ctx);
            nk_label(ctx, "value", NK_TEXT_RIGHT);
            nk_do_tooltip_delay(ctx, "what this setting does", area, &s.timers[i]);
        }
        nk_layout_row_dynamic(ctx, 25, 1);
        s.combo_header = nk_widget_bounds(ctx);
        if (nk_combo_begin_label(ctx, s.names[(size_t)s.selected].c_str(), nk_vec2(380, 400))) {
            s.combo_open = true;
            nk_layout_row_dynamic(ctx, 20, 1);
            for (int i = 0; i < 200; ++i)
                if (nk_combo_item_label(ctx, s.names[(size_t)i].c_str(), NK_TEXT_LEFT))
                    s.selected = i;
            nk_combo_end(ctx);
        }
    }
    nk_end(ctx);
}

void BM_GuiProgramFrame(benchmark::State& state)
{
    gui_fixture f;
    nk_set_display_size(&f.ctx, 1200, 565);
    f.ctx.delta_time_seconds = 1.0f / 60;
    program_state s;
    frame_converter conv;
    auto build = [&](nk_context* ctx) { program_frame(ctx, s); };
    f.frame({}, build);
    /* Arg 0 opens the combo, 1 the menu (a press outside closes the other
     * one, so one is open at a time); the mouse then rests over the first
     * setting, so its delayed tooltip is armed. */
    const bool menu = state.range(0) != 0;
    struct nk_rect h = menu ? s.menu_header : s.combo_header;
    f.frame({gui_press(h.x + 5, h.y + 5)}, build);
    f.frame({gui_release(h.x + 5, h.y + 5)}, build);
    f.frame({gui_move(810, 55)}, build);
    for (int i = 0; i < 3; ++i)
        f.frame({}, build);
    if (!(menu ? s.menu_open : s.combo_open)) {
        state.SkipWithError("the popup did not stay open");
        return;
    }
    size_t bytes = 0, frames = 0, over = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        f.frame({}, build);
        bytes = conv.run(&f.ctx);
        auto dt = std::chrono::steady_clock::now() - t0;
        frames++;
        if (dt > std::chrono::milliseconds(1))
            over++;
    }
    state.counters["menu_open"] = s.menu_open;
    state.counters["combo_open"] = s.combo_open;
    state.counters["vertex_bytes"] = (double)bytes;
    state.counters["frames_over_1ms"] = (double)over / (double)frames;
}
BENCHMARK(BM_GuiProgramFrame)->ArgName("menu")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
