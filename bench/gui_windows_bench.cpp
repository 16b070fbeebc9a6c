/* The program's GUI windows per frame: draw_gui on the application record at
 * 1200 x 565, then the frame converted to vertices, for the main screen with
 * each Settings panel tab shown, each Preferences page (one with a colour
 * drop-down open) and About. Two reference rows beside them: the toolkit's own
 * frame (one empty window) and SDL's software renderer drawing one converted
 * main-screen frame. Text is measured with the fixture's 7 x 13 pixel glyphs. */
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/gui_colors.h"
#include "core/app_state.h"
#include "frame_converter.h"
#include "gui/nuklear_sdl.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "support/gui_fixture.h"
#include "windows/windows.h"

namespace {

constexpr int win_w = 1200, win_h = 565;
/* Over the display area, clear of every window. */
constexpr float rest_x = 300, rest_y = 300;

/* The application record as the running program has it while a benchmark
 * draws from it, put back as it was afterwards. Playback runs (the GUI is drawn
 * every frame then), the theme is the program's own and the frame protocol's
 * lock exists, so every copy the panel takes is locked as in the program. */
struct app_record {
    std::unique_ptr<unsigned char[]> saved{new unsigned char[sizeof(app_state)]};
    gui_fixture ui;
    bool ok = false;

    app_record()
    {
        std::memcpy(saved.get(), g, sizeof(app_state));
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0 || !frame_sync_create())
            return;
        nk_set_display_size(&ui.ctx, win_w, win_h);
        ui.ctx.delta_time_seconds = 1.0f / 60;
        g->user_event_type = SDL_RegisterEvents(1);
        g->font_size = 13.0f;
        g->refresh_hz = 60.0f;
        g->shader_w = 800;
        g->shader_h = 450;
        g->playing = 1;
        g->clip.exporting = 0;
        g->cur_slot_idx = PASS_MAIN;
        g->cur_slot = &shader_slots[PASS_MAIN];
        g->slot_enabled[PASS_MAIN] = 1;
        g->screenshot_dir = g->screenshot_dir_buf;
        g->recording_dir = g->recording_dir_buf;
        g->cache_dir = g->cache_dir_buf;
        std::snprintf(g->screenshot_dir_buf, LX_PATH_SIZE, "/home/user/Pictures/Lumivex");
        std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "/home/user/Videos/Lumivex");
        std::snprintf(g->cache_dir_buf, LX_PATH_SIZE, "/home/user/.cache/lumivex");
        g->dir_target = nullptr;
        g->prefs.gui_theme = THEME_FRAGCOORD;
        set_gui_theme(&ui.ctx, g->prefs.gui_theme);
        g->gui_mode = GUI_NORMAL;
        ok = true;
    }
    ~app_record()
    {
        frame_sync_destroy();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        std::memcpy((void*)g, saved.get(), sizeof(app_state));
    }
    app_record(const app_record&) = delete;
    app_record& operator=(const app_record&) = delete;

    void draw(const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [](nk_context* ctx) { draw_gui(ctx, win_w, win_h); });
    }
    /* The drawn text equal to s, or starting with it when prefix. */
    bool find_text(const std::string& s, gui_cmd* out, bool prefix = false)
    {
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (prefix ? c.text.rfind(s, 0) == 0 : c.text == s) {
                *out = c;
                return true;
            }
        return false;
    }
    /* A press and its release over two frames, then the pointer back at rest. */
    void click(float x, float y)
    {
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
        draw({gui_move(rest_x, rest_y)});
    }
    bool click_text(const std::string& s)
    {
        draw();
        gui_cmd c;
        if (!find_text(s, &c))
            return false;
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
        return true;
    }
    /* Frames until the layout and every window have settled. */
    void settle(const std::vector<gui_event>& first = {})
    {
        draw(first);
        for (int i = 0; i < 4; i++)
            draw();
    }
};

/* The measured loop: one draw_gui and its conversion per iteration. */
void run_frames(benchmark::State& state, app_record& r)
{
    frame_converter conv;
    size_t bytes = 0;
    for (auto _ : state) {
        r.draw();
        bytes = conv.run(&r.ui.ctx);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["commands"] = (double)r.ui.commands().size();
    state.counters["vertex_bytes"] = (double)bytes;
}

/* ---- the main screen ------------------------------------------------------ */

/* 256 work times (ms) in the ring with the window at 256: the Speed tab's full
 * chart, as the frame thread's record_work_time leaves it. */
void fill_work_ring()
{
    for (int i = 0; i < WORK_RING_SIZE; i++)
        g->work_times[i] = 9.0f + 5.0f * (float)((i * 37) % 23) / 23.0f;
    g->work_time_window = WORK_RING_SIZE;
    g->work_time_count = WORK_RING_SIZE;
    g->work_time_next = 0;
    g->last_work_ms = g->work_times[WORK_RING_SIZE - 1];
    g->graph_paused = 0;
}

enum main_case {
    MAIN_CHANNELS,
    MAIN_UNIFORMS,
    MAIN_UNIFORMS_PAUSED,
    MAIN_CUSTOM,
    MAIN_SPEED,
    MAIN_SPEED_HOVER
};

/* Shows the tab the case names; false when it could not be selected. */
bool show_main(app_record& r, main_case c)
{
    static const char* const tabs[] = {"Channels", "Uniforms", "Uniforms",
                                       "Custom",   "Speed",    "Speed"};
    fill_work_ring();
    g->playing = c == MAIN_UNIFORMS_PAUSED ? 0 : 1;
    r.settle({gui_move(rest_x, rest_y)});
    if (!r.click_text(tabs[c]))
        return false;
    r.settle();
    gui_cmd probe;
    switch (c) {
    case MAIN_UNIFORMS:
        return r.find_text("iChannel0..3:", &probe);
    case MAIN_UNIFORMS_PAUSED:
        return r.find_text("u_camera_dir:", &probe);
    case MAIN_CUSTOM:
        return r.find_text("No User GUI Provided", &probe);
    case MAIN_SPEED:
        return r.find_text("Avg:", &probe, true) &&
               probe.text.find("(256 samples)") != std::string::npos;
    case MAIN_SPEED_HOVER: {
        /* The pointer halfway down the chart, between the budget line above it
         * and the help text below: the hovered sample's tooltip is drawn. */
        gui_cmd budget, help;
        if (!r.find_text("Budget:", &budget, true) || !r.find_text("Blue:", &help, true))
            return false;
        const float x = win_w - GUI_PANEL_WIDTH / 2.0f;
        const float y = (float)(budget.y + budget.h + help.y) / 2;
        r.settle({gui_move(x, y)});
        for (const gui_cmd& t : r.ui.commands_of(NK_COMMAND_TEXT))
            if (t.text.find(" ms  (") != std::string::npos && t.text.rfind("Last:", 0) != 0)
                return true;
        return false;
    }
    default:
        return true;
    }
}

void BM_WindowsMain(benchmark::State& state, main_case c)
{
    app_record r;
    if (!r.ok || !show_main(r, c)) {
        state.SkipWithError("the tab could not be shown");
        return;
    }
    run_frames(state, r);
}
BENCHMARK_CAPTURE(BM_WindowsMain, Channels, MAIN_CHANNELS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsMain, Uniforms, MAIN_UNIFORMS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsMain, UniformsPaused, MAIN_UNIFORMS_PAUSED)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsMain, Custom, MAIN_CUSTOM)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsMain, Speed256, MAIN_SPEED)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsMain, Speed256Hover, MAIN_SPEED_HOVER)->Unit(benchmark::kMicrosecond);

/* ---- Preferences and About -------------------------------------------------- */

enum screen_case { PREFS_APPEARANCE, PREFS_APPEARANCE_COLOR, PREFS_BEHAVIOR, PREFS_DATA, ABOUT };

/* Opens the colour drop-down of the first colour row (the custom theme enables
 * the rows) by a click on its header, the right-hand cell of the row. */
bool open_color_dropdown(app_record& r)
{
    g->prefs.gui_theme = THEME_CUSTOM;
    r.settle();
    gui_cmd label;
    char text[128];
    std::snprintf(text, sizeof text, "%s:", color_labels[0]);
    if (!r.find_text(text, &label))
        return false;
    const float y = (float)label.y + (float)label.h / 2;
    for (const gui_cmd& rect : r.ui.commands_of(NK_COMMAND_RECT_FILLED))
        if (rect.x > label.x + label.w + 40 && rect.y <= y && rect.y + rect.h >= y) {
            r.click((float)rect.x + 4, y);
            break;
        }
    r.settle();
    gui_cmd probe;
    return r.find_text("R:", &probe) && r.find_text("G:", &probe) && r.find_text("B:", &probe);
}

bool show_screen(app_record& r, screen_case c)
{
    g->playing = 0; /* a covering screen pauses playback */
    if (c == ABOUT) {
        g->gui_mode = GUI_ABOUT;
        r.settle({gui_move(rest_x, rest_y)});
        gui_cmd ok;
        return r.find_text("Ok", &ok);
    }
    static const char* const pages[] = {"Appearance", "Appearance", "Behavior", "Data"};
    g->gui_mode = GUI_PREFS;
    r.settle({gui_move(rest_x, rest_y)});
    if (!r.click_text(pages[c]))
        return false;
    r.settle();
    if (c == PREFS_APPEARANCE_COLOR)
        return open_color_dropdown(r);
    gui_cmd probe;
    return r.find_text("Theme:", &probe) == (c == PREFS_APPEARANCE) && g->gui_mode == GUI_PREFS;
}

void BM_WindowsScreen(benchmark::State& state, screen_case c)
{
    app_record r;
    if (!r.ok || !show_screen(r, c)) {
        state.SkipWithError("the screen could not be shown");
        return;
    }
    run_frames(state, r);
}
BENCHMARK_CAPTURE(BM_WindowsScreen, PrefsAppearance, PREFS_APPEARANCE)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsScreen, PrefsAppearanceColorOpen, PREFS_APPEARANCE_COLOR)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsScreen, PrefsBehavior, PREFS_BEHAVIOR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsScreen, PrefsData, PREFS_DATA)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsScreen, About, ABOUT)->Unit(benchmark::kMicrosecond);

/* ---- reference rows ----------------------------------------------------------- */

/* The toolkit's floor: one empty window over the whole frame, begun, ended and
 * converted. */
void BM_WindowsToolkitEmptyFrame(benchmark::State& state)
{
    gui_fixture f;
    nk_set_display_size(&f.ctx, win_w, win_h);
    frame_converter conv;
    auto build = [](nk_context* ctx) {
        nk_begin(ctx, "empty", nk_rect(0, 0, win_w, win_h), NK_WINDOW_NO_SCROLLBAR);
        nk_end(ctx);
    };
    f.frame({gui_move(rest_x, rest_y)}, build);
    size_t bytes = 0;
    for (auto _ : state) {
        f.frame({}, build);
        bytes = conv.run(&f.ctx);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["commands"] = (double)f.commands().size();
    state.counters["vertex_bytes"] = (double)bytes;
}
BENCHMARK(BM_WindowsToolkitEmptyFrame)->Unit(benchmark::kMicrosecond);

/* SDL's software renderer drawing one converted main-screen frame (the Speed
 * tab with 256 samples) onto a 1200 x 565 surface, as nk_sdl_render draws:
 * per draw command a clip rectangle and SDL_RenderGeometryRaw, then the
 * renderer's queue flushed. Glyphs and the null texture sample one white
 * texture (the fixture's font has no atlas), so text costs its boxes. */
void BM_WindowsSdlSoftwareRender(benchmark::State& state)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, win_w, win_h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Texture* white = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                                      SDL_TEXTUREACCESS_STATIC, 8, 8)
                                  : nullptr;
    auto release = [&] {
        if (white)
            SDL_DestroyTexture(white);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
    };
    if (!white) {
        state.SkipWithError(SDL_GetError());
        release();
        return;
    }
    const std::vector<uint32_t> texels(64, 0xffffffffu);
    SDL_UpdateTexture(white, nullptr, texels.data(), 8 * 4);
    SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);

    size_t vertex_count = 0, draw_calls = 0;
    {
        app_record r;
        r.ui.font.texture = nk_handle_ptr(white);
        if (!r.ok || !show_main(r, MAIN_SPEED)) {
            state.SkipWithError("the Speed tab could not be shown");
        } else {
            frame_converter conv;
            conv.cfg.tex_null.texture = nk_handle_ptr(white);
            conv.cfg.tex_null.uv = nk_vec2(0, 0);
            r.draw();
            vertex_count = conv.run(&r.ui.ctx) / NK_SDL_VERTEX_SIZE;
            const auto* vertices = (const unsigned char*)nk_buffer_memory_const(&conv.verts);
            const auto* first_index = (const nk_draw_index*)nk_buffer_memory_const(&conv.elems);
            SDL_SetRenderDrawColor(renderer, 20, 20, 20, 255);
            for (auto _ : state) {
                const nk_draw_index* indices = first_index;
                const struct nk_draw_command* cmd;
                draw_calls = 0;
                nk_draw_foreach(cmd, &r.ui.ctx, &conv.cmds)
                {
                    if (!cmd->elem_count)
                        continue;
                    const SDL_Rect clip = {(int)cmd->clip_rect.x, (int)cmd->clip_rect.y,
                                           (int)cmd->clip_rect.w, (int)cmd->clip_rect.h};
                    SDL_RenderSetClipRect(renderer, &clip);
                    SDL_RenderGeometryRaw(renderer, (SDL_Texture*)cmd->texture.ptr,
                                          (const float*)vertices, NK_SDL_VERTEX_SIZE,
                                          (const SDL_Color*)(vertices + NK_SDL_VERTEX_COLOR_OFFSET),
                                          NK_SDL_VERTEX_SIZE,
                                          (const float*)(vertices + NK_SDL_VERTEX_UV_OFFSET),
                                          NK_SDL_VERTEX_SIZE, (int)vertex_count, indices,
                                          (int)cmd->elem_count, sizeof(nk_draw_index));
                    indices += cmd->elem_count;
                    draw_calls++;
                }
                SDL_RenderSetClipRect(renderer, nullptr);
                SDL_RenderFlush(renderer);
            }
        }
    }
    state.counters["vertices"] = (double)vertex_count;
    state.counters["draw_calls"] = (double)draw_calls;
    release();
}
BENCHMARK(BM_WindowsSdlSoftwareRender)->Unit(benchmark::kMicrosecond);

} // namespace
