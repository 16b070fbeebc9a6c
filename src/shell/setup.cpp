/* setup.cpp - start-up and shut-down of the whole program, the GUI font, and the pure pieces of
 * start-up (command line, core count). */
#include <curl/curl.h>
#include <errno.h>
#include <omp.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "config/config.h"
#include "config/gui_colors.h"
#include "files/files.h"
#include "gl/lxgl.h"
#include "gui/gui_fonts.h"
#include "gui/nuklear_sdl.h"
#include "media/media.h"
#include "platform/lx_time.h"
#include "shaders/camera.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/fault_report.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell/shell_internal.hpp"
#include "shell/shell_util.h"

namespace {

using namespace lx::shell;

constexpr int kIcon = SHADER_ICON_SIZE;
constexpr int kIconPitch = kIcon * 4;
constexpr float kGuiFontSize = 13.0f;
constexpr int kResLockedFirst = 4; /* resolution options 4.. are fixed sizes */
constexpr int kChannelSourceSlotTab = 20;

SDL_TimerID reload_timer;

/* A start-up failure the user is shown: a message box over the window, the
 * log, then the end of the process. */
[[noreturn]] void fail_with_box(const char* fmt)
{
    char text[512];
    std::snprintf(text, sizeof text, fmt, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, g->window);
    SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "%s", text);
    SDL_Quit();
    fatal_exit();
}

void read_display()
{
    SDL_DisplayMode mode{};
    if (SDL_GetNumVideoDisplays() > 0 && SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        const char* name = SDL_GetDisplayName(0);
        /* SDL 2 knows no pixel density; a driver that cannot tell the rate gives 0. */
        g->refresh_hz = mode.refresh_rate > 0 ? (float)mode.refresh_rate : 60.0f;
        g->display_density = 1.0f;
        SDL_Log("Current Display %s:", name ? name : "");
        SDL_Log("pixel density: %f", (double)g->display_density);
        SDL_Log("refresh rate: %f", (double)g->refresh_hz);
    } else {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION,
                     "Could not get display for window to access refresh rate etc.");
        g->refresh_hz = 60.0f;
        g->display_density = 1.0f;
    }
}

/* The CPUs this process may run on, in ascending order. */
std::vector<int> allowed_cpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    return cpus;
}

void read_processors()
{
    num_procs = omp_get_num_procs();
    if (num_procs < 1)
        num_procs = 1;
    const std::vector<int> cpus = allowed_cpus();
    const int cores = cpus.empty() ? -1
                                   : shell_physical_cores("/sys/devices/system/cpu", cpus.data(),
                                                          (int)cpus.size());
    dflt_shader_threads = shell_default_threads(cores, num_procs);
    SDL_Log("CPU: %d logical, %d default shader threads (physical)", num_procs,
            dflt_shader_threads);
}

void copy_prefs_into_force()
{
    const app_prefs& p = g->prefs;
    g->output_w = p.shader_res_w;
    g->output_h = p.shader_res_h;
    g->res_opt = p.shader_res_opt;
    g->locked_fit = p.locked_disp_opt;
    g->resizing_fit = p.resizing_disp_opt;
    g->vsync = p.vsync_status;
    g->fps_limit = p.shader_fps;
    g->compile_optimized_on = p.compile_optimized;
    g->compile_fast_math_on = p.compile_fast_math;
    g->omp_schedule = p.shader_omp_schedule;
    g->omp_chunk = p.shader_omp_chunk;
    g->omp_schedule_changed = 1;
    if (g->omp_schedule == OMP_SCHEDULE_GUIDED || g->omp_schedule == OMP_SCHEDULE_DYNAMIC)
        SDL_Log("OpenMP schedule: %s, %d", omp_schedule_enum2str(g->omp_schedule), g->omp_chunk);
    else
        SDL_Log("OpenMP schedule: static");
    if (g->res_opt >= kResLockedFirst)
        g->res_locked = 1;
}

void create_window_and_renderer()
{
    g->window = SDL_CreateWindow("Lumivex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 WINDOW_START_W, WINDOW_START_H, SDL_WINDOW_RESIZABLE);
    if (!g->window) {
        std::printf("Failed to create window: %s\n", SDL_GetError());
        SDL_Quit();
        fatal_exit();
    }
    /* Whatever renderer SDL picks: a software one is fine, an accelerated one is
     * not demanded. */
    g->renderer = SDL_CreateRenderer(g->window, -1, 0);
    if (!g->renderer)
        fail_with_box("Creating a HW-accelerated renderer failed: %s; exiting.");
    if (SDL_RenderSetVSync(g->renderer, g->vsync) != 0) {
        SDL_Log("Failed to set vsync to %d: %s", g->vsync, SDL_GetError());
        g->vsync = !g->vsync;
    }
    if (!shell_display_texture_make(g->output_w, g->output_h))
        fail_with_box("Creating a texture failed: %s; exiting.");
    SDL_SetRenderDrawBlendMode(g->renderer, SDL_BLENDMODE_NONE);
}

void create_main_pass()
{
    GLuint* none = nullptr;
    init_glContext(&g->gl_ctx, &none, g->output_w, g->output_h);
    pass_config_reset_defaults();
    pass& m = g->passes[PASS_MAIN];
    m.pingpong = 1;
    if (!pass_ensure(&m, g->output_w, g->output_h, PASS_FORMAT_RGBA8)) {
        std::puts("Failed to allocate Main ping-pong buffer for u_main");
        fatal_exit();
    }
    g->shader_w = g->output_w;
    g->shader_h = g->output_h;
    g->back_buffer = static_cast<uint32_t*>(m.buf[0]);
    pass_apply_display_backbuffer();

    glGenTextures(1, &u_main);
    glBindTexture(GL_TEXTURE_2D, u_main);
    uglSetTextureSampling(u_main, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    pass_sync_u_main_tex();

    glGenTextures(1, &u_audio);
    glBindTexture(GL_TEXTURE_2D, u_audio);
    uglSetTextureSampling(u_audio, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    if (uint8_t* px = audio_u_audio_pixels())
        uglTextureImage2D(u_audio, 0, GL_RGBA, AUDIO_TEX_SIZE, AUDIO_TEX_SIZE, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, px);
}

void create_gui()
{
    g->gui_ctx = nk_sdl_init(g->window, g->renderer, nk_sdl_allocator());
    if (!g->gui_ctx) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "nk_sdl_init() failed!");
        /* Nothing after the window exists yet but the display texture and the
         * GL context; the process ends, so only SDL's own state is taken down. */
        SDL_DestroyTexture(g->display_tex);
        SDL_DestroyRenderer(g->renderer);
        SDL_DestroyWindow(g->window);
        g->display_tex = nullptr;
        g->renderer = nullptr;
        g->window = nullptr;
        SDL_Quit();
        fatal_exit();
    }
    /* The configured colours, and the tooltips anchored above the pointer. */
    set_gui_theme(g->gui_ctx, g->prefs.gui_theme);

    g->pixel_ratio = 1.0f;
    SDL_Log("gui scale %f", (double)g->pixel_ratio);
    nk_sdl_scale(g->gui_ctx, g->pixel_ratio);
    g->font_size = kGuiFontSize;
    setup_fonts(nullptr, kGuiFontSize);
}

void set_layout_defaults()
{
    g->win_w = WINDOW_START_W;
    g->win_h = WINDOW_START_H;
    g->disp_area_left = 0;
    g->disp_area_top = GUI_TOP_BAR_HEIGHT;
    g->disp_area_w = WINDOW_START_W - GUI_PANEL_WIDTH;
    g->disp_area_h = WINDOW_START_H - GUI_BOTTOM_RESERVE;
    g->loop_on = 0;
    g->reset_frame_on_loop = 1;
    g->loop_time = 60.0f;
    g->time_speed = 1.0f;
    export_ui_settings& ui = g->clip.export_ui;
    ui.start_time = 0.0f;
    ui.duration = 10.0f;
    ui.fps = 30;
    ui.warmup = 0;
    ui.with_audio = 1;
    export_ui_enc_from_prefs(); /* the preferences are loaded by now */
    g->ns_per_refresh = (int32_t)(LX_NS_PER_SECOND / (double)g->refresh_hz);
    g->ns_per_frame = (int64_t)(LX_NS_PER_SECOND / (double)(g->fps_limit > 0 ? g->fps_limit : 1));
}

void require(int ok)
{
    if (!ok)
        fatal_exit();
}

/* Every slot gets the built-in checkerboard, its default channels and its icon. */
void install_default_slots()
{
    const vec3 kept = iResolution;
    iResolution = vec3{(float)kIcon, (float)kIcon, 1.0f};
    u_is_icon = 1;
    for (int i = 0; i < SHADER_SLOT_COUNT; i++) {
        shader_slot* s = &shader_slots[i];
        if (s->sound_key > 0)
            audio_unload(s->sound_key);
        shader_slot_set_default(s); /* also destroys an old icon texture */
        set_channel_wrapper(s);
        g->icon_state = 0;
        s->icon_pixels = shader_icons_mem[i];
        s->icon_last_row = shader_icons_mem[i] + (kIcon - 1) * kIcon;
        uglDrawFrame4_omp(s->mainImage, s->icon_last_row, kIcon, kIcon);
        s->icon_texture = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888,
                                            SDL_TEXTUREACCESS_STATIC, kIcon, kIcon);
        if (s->icon_texture)
            SDL_UpdateTexture(s->icon_texture, nullptr, s->icon_pixels, kIconPitch);
    }
    u_is_icon = 0;
    iResolution = kept;
}

void enable_displayed_slot()
{
    g->cur_slot_idx = PASS_MAIN;
    g->cur_slot = &shader_slots[PASS_MAIN];
    collect_run_passes();
}

/* A run that crashed leaves its safe-reload copies beside the library; those of a
 * file opened at start go before it loads. Only the program's own names
 * "<library>.reload.<n>" are removed (cleanup_reload_copies), never a file of the
 * user's that merely looks alike. */
void remove_stale_reload_copies(const char* path)
{
    char lib[LX_PATH_SIZE];
    const bool named = is_shader_source_path(path)
                           ? source_to_binary_path(path, lib, sizeof lib) != 0
                           : std::snprintf(lib, sizeof lib, "%s", path) < (int)sizeof lib;
    if (named)
        cleanup_reload_copies(lib, nullptr);
}

/* Quitting with a frame that did not finish in time: its thread cannot be
 * stopped, and the libraries, passes, slots, GL context and OpenMP team it runs
 * on must stay as they are under it, so the process ends here without the
 * teardown. The configuration has been written before the wait. */
[[noreturn]] void quit_without_stuck_frame(int config_saved)
{
    const int slot = frame_busy_slot(nullptr);
    char what[LX_PATH_SIZE];
    describe_slot(slot, what, sizeof what);
    SDL_LogError(
        SDL_LOG_CATEGORY_APPLICATION,
        "The frame of %s did not finish within %d s of quitting; %s, ending without "
        "waiting for it (exit code %d)",
        slot >= 0 ? what : "the shader thread", (int)(SHELL_QUIT_FRAME_WAIT_NS / LX_NS_PER_SECOND),
        config_saved ? "configuration saved" : "configuration NOT saved", SHELL_EXIT_FRAME_STUCK);
    /* Only the files of the safe-reload copies go: the code mapped from them
     * stays in place until the process has ended. */
    for (const char* lib : g->lib_paths)
        if (lib[0])
            cleanup_reload_copies(lib, nullptr);
    std::fflush(nullptr);
    _exit(SHELL_EXIT_FRAME_STUCK);
}

} // namespace

namespace lx::shell {

void fatal_exit() { std::exit(1); }

} // namespace lx::shell

extern "C" {

int shell_parse_args(int argc, char** argv, char* paths[SHELL_ARG_SLOTS])
{
    int k = 0, stored = 0;
    for (int s = 0; s < SHELL_ARG_SLOTS; s++)
        paths[s] = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (k >= SHELL_ARG_SLOTS) {
            if (std::strcmp(arg, "-") != 0)
                gui_error("Warning, ignoring extra shader argument: %s", arg);
            continue;
        }
        if (std::strcmp(arg, "-") != 0) {
            char full[LX_PATH_SIZE];
            if (shell_absolute_path(arg, full, sizeof full)) {
                paths[k] = strdup(full);
                stored += paths[k] != nullptr;
            } else {
                gui_error("Bad shader path for arg %d: %s", i, arg);
            }
        }
        k++;
    }
    return stored;
}

int shell_physical_cores(const char* cpu_root, const int* cpus, int cpu_count)
{
    if (!cpu_root || !cpus || cpu_count <= 0)
        return -1;
    std::set<std::pair<long, long>> cores;
    for (int i = 0; i < cpu_count; i++) {
        long ids[2];
        const char* const names[2] = {"physical_package_id", "core_id"};
        for (int n = 0; n < 2; n++) {
            char path[LX_PATH_SIZE];
            std::snprintf(path, sizeof path, "%s/cpu%d/topology/%s", cpu_root, cpus[i], names[n]);
            FILE* f = std::fopen(path, "r");
            if (!f)
                return -1;
            const int got = std::fscanf(f, "%ld", &ids[n]);
            std::fclose(f);
            if (got != 1)
                return -1;
        }
        cores.insert({ids[0], ids[1]});
    }
    return (int)cores.size();
}

int shell_default_threads(int physical, int logical)
{
    return physical > 0 && physical < logical ? physical : logical;
}

void setup_fonts(const char* font_path, float size)
{
    if (g->font_atlas) {
        nk_font_atlas_clear(g->font_atlas);
        g->font_atlas = nullptr;
    }
    g->gui_font = nullptr;
    g->font_atlas = nk_sdl_font_stash_begin(g->gui_ctx);
    const float ratio = g->pixel_ratio > 0 ? g->pixel_ratio : 1.0f;
    /* A missing icon font leaves the GUI font without the icon glyphs. */
    g->gui_font = gui_fonts_add(g->font_atlas, font_path, GUI_ICON_FONT_PATH, size * ratio);
    nk_sdl_font_stash_end(g->gui_ctx);
    if (g->gui_font) {
        g->gui_font->handle.height /= ratio;
        nk_style_set_font(g->gui_ctx, &g->gui_font->handle);
    }
}

void setup(int argc, char** argv)
{
    SDL_SetMainReady();
    fault_report_install(); /* a crashing shader is named before the process dies */
    /* A write past the file-size limit fails with EFBIG, which the recorder
     * reports, instead of ending the program. */
    signal(SIGXFSZ, SIG_IGN);
    /* Audio is brought up by audio_init alone, which falls back to a silent
     * driver when the machine has no usable sound: a driver that cannot start
     * must not end a program whose main work is the picture. */
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "SDL_Init error: %s", SDL_GetError());
        fatal_exit();
    }
    /* SDL falls back to a window nobody sees when there is no display; only a
     * driver asked for by name may run without one (the tests ask for dummy). */
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((!wanted || !wanted[0]) && driver &&
        (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "SDL_Init error: %s",
                        "no display to open a window on");
        SDL_Quit();
        fatal_exit();
    }
    if (!audio_init()) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "audio_init failed: %s", SDL_GetError());
        fatal_exit();
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != 0) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "Failed to initialize libcurl");
        fatal_exit();
    }
    read_display();
    read_processors();

    char* arg_paths[SHELL_ARG_SLOTS];
    shell_parse_args(argc, argv, arg_paths);

    g->base_path = SDL_GetBasePath();
    SDL_Log("Base path: %s", g->base_path ? g->base_path : "(none)");
    if (!g->base_path || chdir(g->base_path) != 0) {
        std::perror("Failed to chdir()");
        fatal_exit();
    }
    g->pref_path = SDL_GetPrefPath("", "lumivex");
    g->screenshot_dir = g->screenshot_dir_buf;
    g->recording_dir = g->recording_dir_buf;
    g->cache_dir = g->cache_dir_buf;
    find_zig();
    init_compile_cmd_defaults();
    load_config();
    sync_camera_move_keys();
    copy_prefs_into_force();
    setup_dirs();

    create_window_and_renderer();
    create_main_pass();
    init_filedeck(&g->browser, kShaderExts, kShaderExtCount, nullptr, linux_recents, nullptr);
    create_gui();
    set_layout_defaults();

    require(load_2D_images());
    for (vec3& r : iChannelResolution)
        r = vec3{1, 1, 1};
    for (auto& r : g->channel_res)
        r[0] = r[1] = r[2] = 1.0f;
    u_camera_pos = vec3{0, 0, 0};
    u_camera_dir = vec3{0, 0, -1};
    init_freefly_camera();
    require(load_cubemaps());
    require(load_volumes());
    require(load_videos());
    require(load_music());
    g->slot_tab_images[0] = g->channel_sources[kChannelSourceSlotTab].preview_img;
    require(load_misc_ui_and_buffer_textures());

    install_default_slots();
    enable_displayed_slot();
    /* All before the first load, whose own copy must stay. */
    for (const char* path : arg_paths)
        if (path)
            remove_stale_reload_copies(path);
    for (int k = 0; k < SHELL_ARG_SLOTS; k++) {
        if (arg_paths[k])
            shader_open_file(arg_paths[k], k);
        std::free(arg_paths[k]);
    }
    /* A source compiling in the background has no library yet: its folder. */
    const char* main_file =
        g->lib_paths[PASS_MAIN][0] ? g->lib_paths[PASS_MAIN] : g->src_paths[PASS_MAIN];
    if (main_file[0]) {
        char full[LX_PATH_SIZE];
        std::puts("Setting filedeck.dir");
        if (shell_absolute_path(main_file, full, sizeof full))
            mydirname(full, g->browser.dir);
        else
            std::snprintf(g->browser.dir, sizeof g->browser.dir, ".");
    }
    set_shader_tex(g->cur_slot);
    shell_sync_display();

    reload_timer = lx_add_timer(SHADER_WATCH_INTERVAL_MS, check_if_modified, g->lib_paths);
    if (!reload_timer) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Failed to create reload timer: %s",
                        SDL_GetError());
        fatal_exit();
    }
    g->user_event_type = SDL_RegisterEvents(1);
    if (g->user_event_type == (Uint32)-1 || !frame_sync_create()) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "%s", SDL_GetError());
        fatal_exit();
    }
    if (!frame_thread_start()) {
        SDL_LogCritical(SDL_LOG_CATEGORY_ERROR, "couldn't create frame generation thread: %s",
                        SDL_GetError());
        fatal_exit();
    }
}

void cleanup(void)
{
    /* The recording is finished while the audio engine still runs its tap. */
    if (g->recorder.recording)
        video_recorder_finish(&g->recorder);
    /* A compile still running is not waited for; transfers end at once and leave
     * no partial file. */
    shader_compile_cancel();
    user_fetches_cancel_all();
    /* The watcher reads the slot paths on the timer thread: it goes first. */
    if (reload_timer) {
        lx_remove_timer(reload_timer);
        reload_timer = 0;
    }
    if (g->gui_ctx) {
        nk_sdl_shutdown(g->gui_ctx);
        g->gui_ctx = nullptr;
        g->font_atlas = nullptr;
        g->gui_font = nullptr;
    }
    const int config_saved = save_config_at_exit();

    /* The frame thread reads the passes, the slots and the export flag until it
     * has answered. */
    if (!frame_thread_stop_within(quit_wait_left_ns()))
        quit_without_stuck_frame(config_saved);
    quit_wait_reset();
    g->clip.exporting = 0;

    /* SDL 2 frees a renderer's textures with it: every texture the record holds
     * goes first, so no pointer is left to a freed one. */
    for (shader_slot& s : shader_slots) {
        if (s.icon_texture)
            SDL_DestroyTexture(s.icon_texture);
        s.icon_texture = nullptr;
    }
    for (channel_source& src : g->channel_sources) {
        if (src.preview_tex)
            SDL_DestroyTexture(src.preview_tex);
        src.preview_tex = nullptr;
    }
    for (struct nk_image& img : g->slot_tab_images)
        img = {};
    for (struct nk_image& img : g->channel_thumbs)
        img = {};
    if (g->display_tex)
        SDL_DestroyTexture(g->display_tex);
    g->display_tex = nullptr;
    if (g->renderer)
        SDL_DestroyRenderer(g->renderer);
    g->renderer = nullptr;
    if (g->window)
        SDL_DestroyWindow(g->window);
    g->window = nullptr;

    /* The sound thread calls the libraries' mainSound: it ends before they go. */
    audio_sound_thread_stop();
    cleanup_shader_reload_copies();
    free_filedeck(&g->browser);
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Closing videos/music if any...");
    for (shader_slot& s : shader_slots) {
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            if (s.video_tex[c].mutex) /* open: `front` is the decoder thread's */
                video_texture_free(&s.video_tex[c]);
            const music_texture& m = s.music_tex[c];
            if (m.audio_key > 0 || m.is_mainsound || m.is_postmix || m.is_mic || m.pixels)
                music_texture_free(&s.music_tex[c]);
        }
    }
    audio_shutdown();
    webcam_shutdown();
    screencap_shutdown();

    free_glContext(&g->gl_ctx);
    for (pass& p : g->passes)
        pass_free(&p);
    g->back_buffer = nullptr;
    channel_source& cube = g->channel_sources[CH_CUBE_A];
    std::free(cube.pixels);
    cube.pixels = nullptr;
    std::free(g->display_scratch);
    g->display_scratch = nullptr;
    g->display_scratch_cap = 0;
    std::free(g->clip_frame_buf);
    g->clip_frame_buf = nullptr;
    g->clip_frame_buf_size = 0;
    std::free(g->clip_audio_pending);
    g->clip_audio_pending = nullptr;
    g->clip_audio_pending_frames = g->clip_audio_pending_cap = 0;
    std::free(g->clip_audio_copy);
    g->clip_audio_copy = nullptr;
    g->clip_audio_copy_frames = g->clip_audio_copy_cap = 0;

    frame_sync_destroy();
    SDL_free(g->base_path);
    SDL_free(g->pref_path);
    g->base_path = g->pref_path = nullptr;
    curl_global_cleanup();
    SDL_Quit();
}

} // extern "C"
