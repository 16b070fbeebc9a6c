/* When the program presents the screen, in-process on SDL's dummy drivers with
 * SDL_RenderPresent wrapped: counted, and slowed on purpose. A static screen is
 * not presented again, a new picture or a changed GUI is presented once, a
 * slow present neither holds the frame thread nor paces a clip export, and a
 * shader source opened from the File Selector compiles while the screen goes on
 * being presented. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/actions.h"
#include "audio/clip_export.h"
#include "core/app_state.h"
#include "platform/lx_time.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "shell/shell.h"
#include "shell_env.h"
#include "support/scoped_restore.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "windows/windows.h"

namespace {

int presents = 0;
/* While set, each present sleeps this long and notes what the frame thread did
 * meanwhile. */
uint64_t slow_present_ns = 0;
bool present_waits_for_frames = false; /* a present lasts until two frames have finished */
int presents_without_frames = 0;       /* ... or until the deadline, when they did not */
int slow_presents = 0;
int slow_presents_idle = 0; /* ended with no frame in flight or queued */

int shown_frame()
{
    shown_uniforms u;
    frame_shown_uniforms(&u);
    return u.frame;
}

} // namespace

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* r);
extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* r)
{
    presents++;
    if (present_waits_for_frames) {
        const int before = shown_frame();
        presents_without_frames += !wait_until(
            10.0, [before] { return shown_frame() >= before + 2; }, 1);
        slow_presents++;
        if (!frame_request_outstanding())
            slow_presents_idle++;
    } else if (slow_present_ns) {
        lx_delay_ns(slow_present_ns);
    }
    __real_SDL_RenderPresent(r);
}

namespace {

namespace fs = std::filesystem;

main_loop_state loop_state;
std::string home;

void turn()
{
    handle_events();
    main_loop_iterate(&loop_state);
}

/* One turn that is sure to refresh the screen (a present is due at once). The
 * last present is put far back too: with frames running ahead on every core the
 * loop spaces presents by their own cost, which a loaded machine stretches. */
int refresh()
{
    ScopedValue due(g->ns_per_refresh, 1);
    loop_state.last_present_ns = 0;
    const int before = presents;
    turn();
    return presents - before;
}

/* Refreshes until n refreshes in a row presented nothing. */
bool quiet_for(int n)
{
    int quiet = 0;
    return wait_until(
        10.0,
        [&] {
            quiet = refresh() == 0 ? quiet + 1 : 0;
            return quiet >= n;
        },
        1);
}

void move_mouse(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(g->window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

/* A picture of its own frame number: a new one every frame. */
void numbered_picture(vec4* color, vec2 coord)
{
    (void)coord;
    const float v = (float)(iFrame % 256) / 255.0f;
    *color = vec4{v, 1.0f - v, 0.5f, 1.0f};
}

class Present : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        home = use_temp_home("lx_present_home");
        ASSERT_FALSE(home.empty());
        static char arg0[] = "lumivex";
        char* argv[] = {arg0, nullptr};
        setup(1, argv);
        main_loop_begin(&loop_state);
        /* A small picture: frames take next to nothing on any machine. */
        std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "64");
        std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "36");
        g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
        ASSERT_TRUE(wait_until(
            10.0,
            [] {
                turn();
                return g->shader_w == 64 && frame_is_idle();
            },
            0));
    }
    static void TearDownTestSuite()
    {
        main_loop_end();
        cleanup();
        fs::remove_all(home);
    }
    void TearDown() override
    {
        slow_present_ns = 0;
        g->playing = 0;
        g->pending_request = 0;
        frame_wait_idle();
        turn();
        shader_slots[PASS_MAIN].mainImage = default_shader;
    }

    /* A user's shader that changes every frame, playing. */
    static void play_numbered()
    {
        frame_wait_idle();
        shader_slots[PASS_MAIN].mainImage = numbered_picture;
        g->playing = 1;
        refresh(); /* the first request; the thread runs ahead from there */
    }
};

/* The built-in picture over an unchanged GUI: after start-up settles, a second of
 * refreshes presents nothing. Input that changes the GUI, a changed widget or a
 * window that lost its pixels presents once, and then nothing again. */
TEST_F(Present, StaticScreenPresentsOnlyWhatChanged)
{
    ASSERT_TRUE(quiet_for(10));
    int presented = 0, refreshes = 0;
    test_deadline second(1.0);
    while (!second.passed()) {
        const uint64_t last = loop_state.last_present_ns;
        const int before = presents;
        turn(); /* the loop's own pace: a refresh a display refresh apart */
        presented += presents - before;
        refreshes += loop_state.last_present_ns != last;
    }
    EXPECT_GT(refreshes, 0);
    EXPECT_EQ(presented, 0) << "over " << refreshes << " refreshes";
    EXPECT_TRUE(frame_is_idle()) << "the built-in picture is not drawn again";

    const struct {
        const char* what;
        void (*change)();
    } rows[] = {
        {"the fps text", [] { std::snprintf(g->fps_text, sizeof g->fps_text, "12.5 fps"); }},
        {"the fps text back", [] { std::snprintf(g->fps_text, sizeof g->fps_text, "UNKNOWN"); }},
        {"the mouse onto a widget of the panel (it lights up, no tooltip)",
         [] { move_mouse(810, 125); }},
        {"the mouse back into the picture", [] { move_mouse(300, 300); }},
        {"the window exposed (what it showed is gone)",
         [] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.windowID = SDL_GetWindowID(g->window);
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&e);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.change();
        EXPECT_EQ(refresh(), 1);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(refresh(), 0) << i;
    }
}

/* A new picture every frame: at most one present a refresh, and one at every
 * refresh that brought a new picture. */
TEST_F(Present, NewPictureEveryFramePresentsOncePerRefresh)
{
    play_numbered();
    int with_picture = 0;
    for (int i = 0; i < 30; i++) {
        const int frame = loop_state.frame_count;
        /* Let frames come, as the display's refresh would. */
        ASSERT_TRUE(wait_until(
            10.0, [] { return shown_frame() > loop_state.frame_count; }, 1));
        const int n = refresh();
        EXPECT_LE(n, 1) << i;
        if (loop_state.frame_count != frame) {
            with_picture++;
            EXPECT_EQ(n, 1) << i;
        }
    }
    EXPECT_GT(with_picture, 20);
}

/* A slow present does not hold the frame thread: a cheap shader's frames keep
 * coming while it runs (each present here lasts until two more frames have
 * finished, the second begun during it, whatever the machine's speed), and at
 * its end the next frame is already in flight or queued. */
TEST_F(Present, SlowPresentLeavesTheFrameThreadRunning)
{
    const int64_t period = g->ns_per_frame;
    ScopeExit restore([period] {
        present_waits_for_frames = false;
        frame_wait_idle();
        g->ns_per_frame = period;
    });
    frame_inputs_lock();
    g->ns_per_frame = 0; /* frames back to back: no pacing sleep */
    frame_inputs_unlock();
    play_numbered();
    const int f0 = shown_frame();
    ASSERT_TRUE(wait_until(
        10.0,
        [f0] {
            refresh();
            return shown_frame() > f0 + 2;
        },
        1));
    present_waits_for_frames = true;
    slow_presents = slow_presents_idle = presents_without_frames = 0;
    /* A refresh presents only when a new picture came: on a loaded machine a
     * frame can take longer than several refreshes. */
    const bool presented = wait_until(
        10.0,
        [] {
            refresh();
            return slow_presents >= 5;
        },
        1);
    present_waits_for_frames = false;
    ASSERT_TRUE(presented) << slow_presents << " slow presents";
    EXPECT_EQ(presents_without_frames, 0) << "frames stopped while a present ran";
    EXPECT_EQ(slow_presents_idle, 0);
}

/* An export is not paced by the presents: with each present slowed to 20 ms, 60
 * frames take far fewer presents than frames (each used to wait for one). */
TEST_F(Present, ExportWithSlowPresentIsNotPacedByIt)
{
    play_numbered();
    const std::string dir = home + "/export";
    fs::create_directories(dir);
    std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "%s", dir.c_str());
    g->recording_dir = g->recording_dir_buf;
    export_ui_settings& ui = g->clip.export_ui;
    ui.start_time = 0;
    ui.duration = 2.0f;
    ui.fps = 30;
    ui.warmup = 0;
    ui.with_audio = 0;
    ui.enc_preset = 0;
    ui.enc_crf = 18;
    ui.enc_maxrate_mbps = 0;
    frame_wait_idle();
    ASSERT_EQ(clip_export_start(), 1);
    slow_present_ns = 20 * LX_NS_PER_MS;
    const int before = presents;
    ASSERT_TRUE(wait_until(
        120.0,
        [] {
            turn();
            return !g->clip.exporting;
        },
        0));
    slow_present_ns = 0;
    const int written = g->clip.frames_written;
    EXPECT_EQ(written, 60);
    EXPECT_LE(presents - before, written / 2);
}

/* A source opened as the File Selector opens one, with zig's caches empty: while
 * it compiles (seconds) the loop turns as usual, so a window that lost its pixels
 * is presented again at the next refresh, and the built-in picture stays up. Once
 * built, the shader is in place and shown. */
TEST_F(Present, SourceOpenedFromTheSelectorCompilesWhileTheScreenIsPresented)
{
    shell_test::TempDir dir;
    /* The folders the templates name, beside the program: here the build's. */
    const std::string base = dir / "base";
    fs::create_directories(base);
    for (const char* sub : {"src", "libs", "shaders"})
        fs::create_directory_symlink(std::string(LX_TEST_RUNTIME) + "/" + sub, base + "/" + sub);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(base);
    const std::string global_cache = dir / "zig-global", local_cache = dir / "zig-local";
    ScopedEnv global("ZIG_GLOBAL_CACHE_DIR", global_cache.c_str());
    ScopedEnv local("ZIG_LOCAL_CACHE_DIR", local_cache.c_str());
    char saved_compiler[sizeof g->compiler_path];
    std::memcpy(saved_compiler, g->compiler_path, sizeof saved_compiler);
    std::snprintf(g->compiler_path, sizeof g->compiler_path, "%s", LX_TEST_ZIG);
    ScopeExit restore([&] {
        frame_wait_idle();
        shader_watch_lock();
        unload_shader_dll(&shader_slots[PASS_MAIN], &g->lib_handles[PASS_MAIN]);
        shader_slot_set_default(&shader_slots[PASS_MAIN]);
        g->src_paths[PASS_MAIN][0] = g->lib_paths[PASS_MAIN][0] = '\0';
        g->mod_times[PASS_MAIN] = 0;
        shader_watch_unlock();
        cleanup_shader_reload_copies();
        std::memcpy(g->compiler_path, saved_compiler, sizeof saved_compiler);
        fs::current_path(old_cwd);
    });
    const std::string src = dir / "red.c";
    shell_test::write_file(src, "// UGL\n#include \"lumivex.h\"\nLX_BEGIN_DECLS\n"
                                "void mainImage(vec4* c, vec2 f)\n{\n    (void)f;\n"
                                "    *c = make_v4(1.0f, 0.0f, 0.0f, 1.0f);\n}\nLX_END_DECLS\n");
    /* The source watcher's timer thread reads the slot index. */
    std::atomic_ref<int32_t>(g->cur_slot_idx).store(PASS_MAIN);
    g->playing = 0;
    ASSERT_TRUE(quiet_for(3));

    auto expose = [] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(g->window);
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
    };
    /* What the File Selector does with the chosen file. */
    uint64_t last_present = lx_get_ticks_ns(), longest_gap = 0;
    int presents_while_compiling = 0;
    frame_wait_idle();
    ASSERT_EQ(shader_open_file(src.c_str(), g->cur_slot_idx), 1) << gui_error_last();
    g->req_rebind = 1;
    const bool built = wait_until(
        120.0,
        [&] {
            expose();
            const int before = presents;
            turn();
            if (presents == before)
                return g->lib_handles[PASS_MAIN] != nullptr;
            const uint64_t now = lx_get_ticks_ns();
            longest_gap = std::max(longest_gap, now - last_present);
            last_present = now;
            if (!g->lib_handles[PASS_MAIN]) {
                presents_while_compiling++;
                EXPECT_EQ(shader_slots[PASS_MAIN].mainImage, default_shader);
            }
            return g->lib_handles[PASS_MAIN] != nullptr;
        },
        0);
    ASSERT_TRUE(built) << gui_error_last();
    EXPECT_GT(presents_while_compiling, 10) << "the compile ran outside the loop";
    /* A turn waits a display refresh at most; the compile took seconds. */
    EXPECT_LT(longest_gap, (uint64_t)(scaled_seconds(0.5) * LX_NS_PER_SECOND));
    EXPECT_EQ(std::string(g->lib_paths[PASS_MAIN]), dir / "red.so");
    EXPECT_NE(shader_slots[PASS_MAIN].mainImage, default_shader);
    EXPECT_TRUE(wait_until(
        10.0,
        [] {
            turn();
            const uint32_t* px = frame_is_idle() ? pass_display_rgba8_pixels() : nullptr;
            return px && px[0] == 0xff0000ffu;
        },
        1))
        << "the new shader is drawn";
}

} // namespace
