/* The program's GUI windows per frame: draw_gui on the application record at
 * 1200 x 565, then the frame converted to vertices, for the main screen with
 * each Settings panel tab shown, the main screen with each Controls bar popup
 * open (Time, Errors holding 16 long messages, Performance Control with every
 * row, Resolution, and Export Clip's setup form, progress and result), each
 * Preferences page (one with a colour drop-down open), About, and the channel
 * inputs: the picker opened from a Channels cell on its Textures and Misc tabs
 * (the built-in entries read from media/ beside the benchmark), the Channels
 * tab with four channels of different kinds on their options pages, and the
 * Download Texture dialog showing the preview of a local picture typed in. Two
 * reference rows beside them: the toolkit's own frame (one empty window) and
 * SDL's software renderer drawing one converted main-screen frame. Text is
 * measured with the fixture's 7 x 13 pixel glyphs. */
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/gui_colors.h"
#include "core/app_state.h"
#include "frame_converter.h"
#include "gl/gl_context.h"
#include "gui/nuklear_sdl.h"
#include "media/media.h"
#include "media/webcam.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "support/gui_fixture.h"
#include "support/png_dir.h"
#include "windows/icons.h"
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
    /* Outside the record: the main slot's fields a benchmark sets, and the time. */
    const char* saved_name = shader_slots[PASS_MAIN].name;
    mainframe_fn saved_frame = shader_slots[PASS_MAIN].mainFrame;
    int saved_source = shader_slots[PASS_MAIN].is_source;
    int saved_has_frame = shader_slots[PASS_MAIN].has_mainFrame;
    float saved_time = iTime;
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
        /* The window's layout as the shell keeps it, and the bar's two texts. */
        g->win_w = win_w;
        g->win_h = win_h;
        g->disp_area_top = GUI_TOP_BAR_HEIGHT;
        g->disp_area_w = win_w - GUI_PANEL_WIDTH;
        g->disp_area_h = win_h - GUI_BOTTOM_RESERVE;
        g->display_rect =
            SDL_FRect{0, (float)GUI_TOP_BAR_HEIGHT, (float)g->disp_area_w, (float)g->disp_area_h};
        std::snprintf(g->fps_text, sizeof g->fps_text, "60.0 fps");
        std::snprintf(g->res_text, sizeof g->res_text, "%dx%d", g->shader_w, g->shader_h);
        g->vsync = 1;
        g->fps_cap = g->fps_limit = 60;
        g->loop_time = 60.0f;
        iTime = 12.5f;
        g->gui_popup = 0;
        g->clip = clip_export_state{};
        g->clip.export_ui.duration = 10.0f; /* the dialog's start values, as the shell sets them */
        g->clip.export_ui.fps = 30;
        g->clip.export_ui.with_audio = 1;
        g->time_speed = 1.0f;
        g->reset_frame_on_loop = 1;
        g->error_count = g->error_next = g->error_shown = 0;
        shader_slots[PASS_MAIN].name = "Wave";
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
        frame_pause_end(0); /* the pause an opened Export Clip dialog began */
        frame_sync_destroy();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        std::memcpy((void*)g, saved.get(), sizeof(app_state));
        shader_slots[PASS_MAIN].name = saved_name;
        shader_slots[PASS_MAIN].mainFrame = saved_frame;
        shader_slots[PASS_MAIN].is_source = saved_source;
        shader_slots[PASS_MAIN].has_mainFrame = saved_has_frame;
        iTime = saved_time;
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

/* ---- the Controls bar's popups ----------------------------------------------- */

enum popup_case {
    POPUP_CASE_TIME,
    POPUP_CASE_ERRORS,
    POPUP_CASE_PERFORMANCE,
    POPUP_CASE_RESOLUTION,
    POPUP_CASE_EXPORT_FORM,
    POPUP_CASE_EXPORT_PROGRESS,
    POPUP_CASE_EXPORT_RESULT
};

/* A compiler's message as long as a real one, numbered i. */
std::string long_error(int i)
{
    char text[ERROR_TEXT_SIZE];
    std::snprintf(text, sizeof text,
                  "/home/user/shaders/raymarch_terrain_%02d.c:%d:17: error: use of undeclared "
                  "identifier 'sdBoxFrame'; did you mean 'sdBox'? note: 'sdBox' declared here in "
                  "/home/user/shaders/common/sdf_primitives.h:42:7",
                  i, 100 + 7 * i);
    return text;
}

/* 16 long messages through gui_error, filling the ring; its log lines muted. */
void fill_error_ring()
{
    const SDL_LogPriority old = SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION);
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
    for (int i = 0; i < ERROR_RING_SIZE; i++)
        gui_error("%s", long_error(i).c_str());
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, old);
}

void no_frame(void*, int, int) {}

/* A click on the bar's control drawn as text; true when popup code is open after it. */
bool open_from_bar(app_record& r, const std::string& text, int code)
{
    r.settle({gui_move(rest_x, rest_y)});
    if (!r.click_text(text))
        return false;
    r.settle();
    return g->gui_popup == code;
}

/* Opens the popup the case names over the main screen with the Channels tab
 * shown, as the program does: a click on its control in the bar, or for an
 * export's progress and result the clip export state the export driver leaves
 * (no export runs). False when it did not open. */
bool show_popup(app_record& r, popup_case c)
{
    r.settle({gui_move(rest_x, rest_y)});
    if (!r.click_text("Channels"))
        return false;
    gui_cmd probe;
    switch (c) {
    case POPUP_CASE_TIME:
        return open_from_bar(r, "12.50", POPUP_TIME) && r.find_text("Duration", &probe) &&
               r.find_text("Reset frames on loop", &probe);
    case POPUP_CASE_ERRORS: {
        fill_error_ring();
        r.settle({gui_move(rest_x, rest_y)});
        /* The status field shows the newest message, cut to its width. */
        gui_cmd status;
        if (!r.find_text(long_error(ERROR_RING_SIZE - 1).substr(0, 38), &status, true))
            return false;
        r.click((float)status.x + (float)status.w / 2, (float)status.y + (float)status.h / 2);
        r.settle();
        return g->gui_popup == POPUP_ERRORS && r.find_text("Dismiss", &probe) &&
               r.find_text(long_error(0), &probe);
    }
    case POPUP_CASE_PERFORMANCE:
        /* Every row: a slot with a whole-frame entry point, built from source. */
        shader_slots[PASS_MAIN].mainFrame = no_frame;
        shader_slots[PASS_MAIN].has_mainFrame = 1;
        shader_slots[PASS_MAIN].is_source = 1;
        std::snprintf(g->src_paths[PASS_MAIN], LX_PATH_SIZE, "/home/user/shaders/wave.c");
        return open_from_bar(r, g->fps_text, POPUP_PERFORMANCE) &&
               r.find_text("Use Frame Shader", &probe) && r.find_text("Fast Math", &probe) &&
               r.find_text("Max Shader FPS:", &probe);
    case POPUP_CASE_RESOLUTION:
        return open_from_bar(r, g->res_text, POPUP_RESOLUTION) &&
               r.find_text("Lock Shader Resolution", &probe) && r.find_text("Resizing:", &probe);
    case POPUP_CASE_EXPORT_FORM:
        /* Opening the dialog pauses playback. */
        return open_from_bar(r, ICON_EXPORT_CLIP, POPUP_EXPORT_CLIP) && !g->playing &&
               r.find_text("Export", &probe) && r.find_text("Include audio", &probe) &&
               r.find_text("300 frames, ~", &probe, true);
    case POPUP_CASE_EXPORT_PROGRESS: {
        /* Halfway through 10 s at 24 fps, started 5 s ago. */
        clip_export_state& clip = g->clip;
        clip.exporting = 1;
        clip.total_frames = clip.progress_total = 240;
        clip.frames_written = clip.progress = 120;
        clip.start_ticks_ns = (int64_t)frame_clock_ns() - 5000000000LL;
        g->playing = 0;
        g->gui_popup = POPUP_EXPORT_CLIP;
        r.settle({gui_move(rest_x, rest_y)});
        return r.find_text("Encoding  120 / 240", &probe) && r.find_text("Cancel", &probe) &&
               r.find_text("5s elapsed, ~5s left", &probe);
    }
    case POPUP_CASE_EXPORT_RESULT: {
        clip_export_state& clip = g->clip;
        clip.result_shown = 1;
        clip.result_frames = 240;
        clip.result_seconds = 9.6f;
        clip.result_fps = 25.0f;
        g->playing = 0;
        g->gui_popup = POPUP_EXPORT_CLIP;
        r.settle({gui_move(rest_x, rest_y)});
        return r.find_text("Export complete", &probe) && r.find_text("240 frames in 10s", &probe) &&
               r.find_text("Ok", &probe);
    }
    }
    return false;
}

void BM_WindowsPopup(benchmark::State& state, popup_case c)
{
    app_record r;
    if (!r.ok || !show_popup(r, c)) {
        state.SkipWithError("the popup could not be shown");
        return;
    }
    run_frames(state, r);
}
BENCHMARK_CAPTURE(BM_WindowsPopup, Time, POPUP_CASE_TIME)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, Errors16, POPUP_CASE_ERRORS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, PerformanceControl, POPUP_CASE_PERFORMANCE)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, Resolution, POPUP_CASE_RESOLUTION)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, ExportForm, POPUP_CASE_EXPORT_FORM)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, ExportProgress, POPUP_CASE_EXPORT_PROGRESS)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsPopup, ExportResult, POPUP_CASE_EXPORT_RESULT)
    ->Unit(benchmark::kMicrosecond);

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

/* ---- the channel inputs ------------------------------------------------------ */

/* Runs load with standard output sent to /dev/null: the loaders report what
 * they made there. */
bool quietly(int (*load)(void))
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    const bool ok = load() != 0;
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return ok;
}

/* What the channel-input screens draw from, as start-up leaves it: preview
 * textures on an SDL software renderer, a GL context for the passes' texture
 * names, built-in entries read by the program's own loaders from media/ beside
 * the benchmark (its folder, as the program's). Declared after the record:
 * every entry, pass and object it made is released and Main's channels are put
 * back before the record is. */
struct channel_inputs {
    std::vector<channel_source> saved_sources{g->channel_sources,
                                              g->channel_sources + CHANNEL_SOURCE_COUNT};
    channel saved_channels[CHANNELS_PER_SLOT];
    int saved_handles[CHANNELS_PER_SLOT];
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    std::vector<GLuint> gl_pixels = std::vector<GLuint>(4 * 4);
    glContext gl{};
    bool gl_made = false;
    bool ok = false;

    channel_inputs()
    {
        const shader_slot& main_slot = shader_slots[PASS_MAIN];
        std::memcpy(saved_channels, main_slot.channels, sizeof saved_channels);
        std::memcpy(saved_handles, main_slot.tex_handle, sizeof saved_handles);
        g->renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        GLuint* p = gl_pixels.data();
        gl_made = init_glContext(&gl, &p, 4, 4) != 0;
        g->output_w = g->shader_w;
        g->output_h = g->shader_h;
        ok = g->renderer && gl_made;
    }
    ~channel_inputs()
    {
        webcam_shutdown();
        g_webcam.webcam_available = -1;
        for (int code = 0; code < CHANNEL_SOURCE_COUNT; code++) {
            channel_source& src = g->channel_sources[code];
            if (std::memcmp(&src, &saved_sources[code], sizeof src) == 0)
                continue;
            if (code == CH_NONE || (code >= CH_BUFFER_A && code <= CH_BUFFER_D)) {
                /* Pixels it does not own: the loader's one texel of None, the
                 * passes' front buffers. */
                if (src.preview_tex)
                    SDL_DestroyTexture(src.preview_tex);
                src = channel_source{};
            } else {
                channel_source_clear(&src);
            }
        }
        for (pass& p : g->passes)
            pass_free(&p);
        shader_slot& main_slot = shader_slots[PASS_MAIN];
        std::memcpy(main_slot.channels, saved_channels, sizeof saved_channels);
        std::memcpy(main_slot.tex_handle, saved_handles, sizeof saved_handles);
        if (gl_made)
            free_glContext(&gl);
        if (g->renderer)
            SDL_DestroyRenderer(g->renderer);
        if (surface)
            SDL_FreeSurface(surface);
    }
    channel_inputs(const channel_inputs&) = delete;
    channel_inputs& operator=(const channel_inputs&) = delete;

    /* Runs one of the start-up loaders in the benchmark's folder. */
    static bool load(int (*loader)(void))
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path old = fs::current_path(ec);
        char* base = SDL_GetBasePath();
        const bool loaded = base && chdir(base) == 0 && quietly(loader);
        SDL_free(base);
        fs::current_path(old, ec);
        return loaded;
    }
};

enum input_case { INPUT_PICKER_TEXTURES, INPUT_PICKER_MISC, INPUT_CELL_OPTIONS, INPUT_DOWNLOAD };

/* How many drawn texts read s. */
int text_count(app_record& r, const std::string& s)
{
    int n = 0;
    for (const gui_cmd& c : r.ui.commands_of(NK_COMMAND_TEXT))
        n += c.text == s;
    return n;
}

/* Opens the picker as the program does, by a click on channel 0's thumbnail on
 * the Channels tab (it fills the cell above the bottom row's name), then shows
 * the tab. False unless the picker shows with its title and its six tabs. */
bool open_picker(app_record& r, const char* tab)
{
    r.settle({gui_move(rest_x, rest_y)});
    if (!r.click_text("Channels"))
        return false;
    r.settle();
    gui_cmd name;
    if (!r.find_text("iChannel0", &name))
        return false;
    r.click((float)name.x + 40, (float)name.y - 40);
    r.settle();
    if (g->gui_mode != GUI_TEXTURE_SELECT || !r.click_text(tab))
        return false;
    r.settle();
    gui_cmd probe;
    for (const char* t : {"Textures", "Cubemaps", "Volumes", "Misc", "Videos", "Music"})
        if (!r.find_text(t, &probe))
            return false;
    return g->gui_mode == GUI_TEXTURE_SELECT && r.find_text("Select input for iChannel0", &probe);
}

/* Channel 0's picker on Textures, scrolled down to the user entries; its
 * "Download URL" pressed, and the user event it sends handled as the shell
 * does: the dialog for the first user image. The path of a picture is typed
 * and Enter pressed; the dialog then shows the loaded entry's preview. */
bool show_download_preview(app_record& r)
{
    constexpr int pic_w = 640, pic_h = 360;
    if (!channel_inputs::load(load_2D_images) || !open_picker(r, "Textures"))
        return false;
    gui_cmd button;
    for (int i = 0; i < 40 && !r.find_text("Download URL", &button); i++)
        r.draw({gui_wheel(-1)});
    r.settle(); /* the scroll taken in */
    if (!r.find_text("Download URL", &button))
        return false;
    r.click((float)button.x + (float)button.w / 2, (float)button.y + (float)button.h / 2);
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, g->user_event_type, g->user_event_type) != 1 ||
        e.user.code != EVENT_DOWNLOAD_TEXTURE || g->picker_code != USER_TEX0)
        return false;
    g->gui_mode = GUI_TEXTURE_LOAD;
    r.settle();

    std::vector<uint32_t> px((size_t)pic_w * pic_h);
    for (int y = 0; y < pic_h; y++)
        for (int x = 0; x < pic_w; x++)
            px[(size_t)y * pic_w + x] =
                0xff000000u | (uint32_t)(y * 255 / pic_h) << 8 | (uint32_t)(x * 255 / pic_w);
    PngDir dir;
    const std::string path = dir.write("photo.png", pic_w, pic_h, px);
    constexpr size_t per_frame = NK_INPUT_MAX - 1;
    for (size_t at = 0; at < path.size(); at += per_frame) {
        const std::string part = path.substr(at, per_frame);
        r.draw({gui_text(part.c_str())});
    }
    r.draw({gui_key(NK_KEY_ENTER)});
    r.draw({gui_key_up(NK_KEY_ENTER)});
    r.settle();

    gui_cmd probe;
    const channel_source& entry = g->channel_sources[USER_TEX0];
    /* The entry's preview drawn, with a size. */
    bool preview = false;
    const struct nk_command* cmd;
    nk_foreach(cmd, &r.ui.ctx)
    {
        if (cmd->type != NK_COMMAND_IMAGE)
            continue;
        const auto* img = (const struct nk_command_image*)cmd;
        preview |= img->w > 0 && img->h > 0 && entry.preview_tex &&
                   img->img.handle.ptr == entry.preview_img.handle.ptr;
    }
    return g->gui_mode == GUI_TEXTURE_LOAD && entry.width == pic_w && entry.height == pic_h &&
           preview && r.find_text("Download Texture", &probe) &&
           r.find_text("Enter the URL of the 2D image:", &probe) && r.find_text("Ok", &probe);
}

bool show_input(app_record& r, input_case c)
{
    gui_cmd probe;
    switch (c) {
    case INPUT_PICKER_TEXTURES:
        return channel_inputs::load(load_2D_images) && open_picker(r, "Textures") &&
               r.find_text("Index: 1", &probe) && r.find_text("Abstract 1", &probe) &&
               r.find_text("512 x 512", &probe);
    case INPUT_PICKER_MISC: {
        if (!channel_inputs::load(load_misc_ui_and_buffer_textures) || !open_picker(r, "Misc"))
            return false;
        const std::string buffer_a = "Index: " + std::to_string(CH_BUFFER_A);
        return r.find_text(buffer_a, &probe) && r.find_text("Viewport Res", &probe) &&
               r.find_text("Cube A", &probe) && r.find_text("Screen Capture", &probe);
    }
    case INPUT_CELL_OPTIONS: {
        /* Main's four channels bound as the picker leaves an image, a cube map,
         * Buffer A and a volume (sampler settings varied), each cell on its
         * options page: the last word. */
        channel* chs = shader_slots[PASS_MAIN].channels;
        chs[0] = channel{1, TF_LINEAR, TS_REPEAT, 1, 1, 0, 1};
        chs[1] = channel{CH_CUBE_FIRST, TF_NEAREST, TS_CLAMP, 0, 0, 1, 1};
        chs[2] = channel{CH_BUFFER_A, TF_LINEAR, TS_CLAMP, 0, 0, 0, 1};
        chs[3] = channel{CH_VOLUME_FIRST, TF_NEAREST, TS_MIRROR, 0, 0, 0, 1};
        r.settle({gui_move(rest_x, rest_y)});
        if (!r.click_text("Channels"))
            return false;
        r.settle();
        /* Filter and wrap in every cell, "Clamp" for the cube map, the three
         * checkboxes for the image and the cube map; no thumbnail pages. */
        const struct {
            const char* text;
            int count;
        } shown[] = {{"Linear", 2},    {"Nearest", 2},   {"Repeat", 1},    {"Clamp", 2},
                     {"Mirror", 1},    {"Vflip", 2},     {"Mipmap", 2},    {"sRGB", 2},
                     {"iChannel0", 1}, {"iChannel1", 1}, {"iChannel2", 1}, {"iChannel3", 1}};
        for (const auto& s : shown)
            if (text_count(r, s.text) != s.count)
                return false;
        return g->gui_mode == GUI_NORMAL;
    }
    case INPUT_DOWNLOAD:
        return show_download_preview(r);
    }
    return false;
}

void BM_WindowsInputs(benchmark::State& state, input_case c)
{
    app_record r;
    channel_inputs inputs;
    if (!r.ok || !inputs.ok || !show_input(r, c)) {
        state.SkipWithError("the channel-input screen could not be shown");
        return;
    }
    run_frames(state, r);
}
BENCHMARK_CAPTURE(BM_WindowsInputs, PickerTextures, INPUT_PICKER_TEXTURES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsInputs, PickerMisc, INPUT_PICKER_MISC)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsInputs, ChannelsFourOptionPages, INPUT_CELL_OPTIONS)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowsInputs, DownloadTexturePreview, INPUT_DOWNLOAD)
    ->Unit(benchmark::kMicrosecond);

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
