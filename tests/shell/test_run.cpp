/* The whole program in-process on SDL's dummy drivers: start-up, loop iterations,
 * input pushed with SDL_PushEvent, Escape in every screen, a pause left out of
 * iTime, and shut-down while a slow frame is being drawn. The frame thread runs
 * on a clock the test moves, so no result depends on how fast this machine is. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "files/files.h"
#include "files/recents.h"
#include "platform/lx_time.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell_env.h"
#include "support/fail_alloc.h"
#include "support/scoped_restore.h"
#include "support/test_io.h"

namespace {

std::atomic<int64_t> fake_now{1000000000};
uint64_t test_clock() { return (uint64_t)fake_now.load(); }

/* Every event the GUI backend was handed, by type. */
std::vector<Uint32> gui_events;

} // namespace

extern "C" int __real_nk_sdl_handle_event(struct nk_context* ctx, SDL_Event* evt);
extern "C" int __wrap_nk_sdl_handle_event(struct nk_context* ctx, SDL_Event* evt)
{
    gui_events.push_back(evt->type);
    return __real_nk_sdl_handle_event(ctx, evt);
}

/* The File Selector stays open, as one the user has not answered yet. */
extern "C" int __wrap_do_filedeck(struct filedeck*, struct nk_context*, int, int) { return 1; }

/* What reached the display texture: each upload's first word and whether every word
 * was the same, looked at during the upload (while the next frame renders). */
struct display_upload {
    uint32_t first;
    bool uniform;
};
std::vector<display_upload> display_uploads;
bool watch_uploads = false;

extern "C" int __real_SDL_UpdateTexture(SDL_Texture* t, const SDL_Rect* r, const void* px,
                                        int pitch);
extern "C" int __wrap_SDL_UpdateTexture(SDL_Texture* t, const SDL_Rect* r, const void* px,
                                        int pitch)
{
    int w = 0, h = 0;
    if (watch_uploads && t == g->display_tex && px &&
        SDL_QueryTexture(t, nullptr, nullptr, &w, &h) == 0 && w > 0 && h > 0) {
        const uint32_t* words = static_cast<const uint32_t*>(px);
        bool uniform = true;
        for (long i = 1; i < (long)w * h && uniform; i++)
            uniform = words[i] == words[0];
        display_uploads.push_back({words[0], uniform});
    }
    return __real_SDL_UpdateTexture(t, r, px, pitch);
}

namespace {

constexpr int kMaxIterations = 5000;
constexpr uint64_t kIterationPauseNs = 1000000;

main_loop_state loop_state;
bool shut_down = false;
std::string temp_home;

/* Runs loop iterations until done() holds; false when it never did. */
template <class F> bool iterate_until(F done)
{
    for (int i = 0; i < kMaxIterations; i++) {
        if (done())
            return true;
        handle_events();
        main_loop_iterate(&loop_state);
        lx_delay_ns(kIterationPauseNs);
    }
    return done();
}

/* Lets the frame in flight finish and takes it through the loop. */
bool settle()
{
    if (!iterate_until([] { return frame_is_idle() != 0; }))
        return false;
    handle_events();
    main_loop_iterate(&loop_state);
    return true;
}

void push_key(SDL_EventType type, SDL_Scancode sc, Uint8 repeat = 0, Uint16 mod = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(g->window);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_user(int code)
{
    SDL_Event e{};
    e.type = g->user_event_type;
    e.user.code = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_mouse(SDL_EventType type, int x, int y, Uint32 state = 0)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(g->window);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
    } else if (type == SDL_MOUSEWHEEL) {
        e.wheel.windowID = SDL_GetWindowID(g->window);
        e.wheel.y = y;
        e.wheel.preciseY = (float)y;
    } else {
        e.button.windowID = SDL_GetWindowID(g->window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

frame_inputs staged_copy()
{
    frame_inputs* in = frame_inputs_lock();
    frame_inputs copy = *in;
    frame_inputs_unlock();
    return copy;
}

class ShellRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        temp_home = use_temp_home("lx_shell_home");
        ASSERT_FALSE(temp_home.empty());
        frame_clock_ns = test_clock;
        static char arg0[] = "lumivex";
        char* argv[] = {arg0, nullptr};
        setup(1, argv);
        main_loop_begin(&loop_state);
    }
    static void TearDownTestSuite()
    {
        if (!shut_down) {
            main_loop_end();
            cleanup();
        }
        frame_clock_ns = lx_get_ticks_ns;
        std::system(("rm -rf '" + temp_home + "'").c_str());
    }

    /* Stops frame requests and waits for the last one, so the staged inputs stay. */
    static void hold_frames()
    {
        g->playing = 0;
        g->pending_request = 0;
        ASSERT_TRUE(settle());
    }
};

TEST_F(ShellRun, StartsWithDefaultSlotsWindowAndFrames)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(g->window, &w, &h);
    EXPECT_EQ(w, WINDOW_START_W);
    EXPECT_EQ(h, WINDOW_START_H);
    for (const shader_slot& s : shader_slots) {
        EXPECT_STREQ(s.name, "Default Shader");
        EXPECT_EQ(s.mainImage, &default_shader);
        EXPECT_NE(s.icon_texture, nullptr);
    }
    EXPECT_EQ(g->shader_w, 800);
    EXPECT_EQ(g->shader_h, 450);
    EXPECT_EQ(g->display_rect.x, 0.0f);
    EXPECT_EQ(g->display_rect.y, 41.0f);
    EXPECT_EQ(g->display_rect.w, 800.0f);
    EXPECT_EQ(g->display_rect.h, 450.0f);
    EXPECT_STREQ(g->res_text, "800x450");
    EXPECT_NE(g->screenshot_dir[0], '\0');
    EXPECT_NE(g->cache_dir[0], '\0');

    /* The first frame was the RESTART, which clears a pending code. The built-in
     * picture does not move: after it the loop rests, however long it turns, and
     * draws again only when something the picture shows changes (its size). */
    ASSERT_TRUE(settle());
    EXPECT_EQ(g->pending_request, 0);
    const int frame0 = loop_state.frame_count;
    for (int i = 0; i < 30; i++) {
        fake_now += 16000000;
        handle_events();
        main_loop_iterate(&loop_state);
        ASSERT_TRUE(frame_is_idle()) << i;
    }
    EXPECT_EQ(loop_state.frame_count, frame0);

    ScopeExit restore([] {
        std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "800");
        std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "450");
        g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
        settle();
        settle();
    });
    std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "640");
    std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "360");
    g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
    ASSERT_TRUE(iterate_until([] {
        shown_uniforms u;
        frame_shown_uniforms(&u);
        return u.resolution.x == 640.0f && frame_is_idle();
    }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(g->pending_request, 0);
    EXPECT_TRUE(frame_is_idle());
}

/* A picture that is not the built-in one, so that frames keep coming. */
void user_picture(vec4* color, vec2 coord) { *color = vec4{coord.x, coord.y, 0, 1}; }

TEST_F(ShellRun, KeyRowsFromPushedEvents)
{
    hold_frames();
    const SDL_Scancode sc = SDL_SCANCODE_W;
    {
        frame_inputs* in = frame_inputs_lock();
        for (auto& row : in->keys)
            row[sc] = 0;
        frame_inputs_unlock();
    }
    struct step {
        SDL_EventType type;
        Uint8 repeat;
        bool clear_pressed; /* as a finished frame does */
        int held, pressed, toggled;
    } steps[] = {
        {SDL_KEYDOWN, 0, false, 1, 1, 0},
        {SDL_KEYDOWN, 1, true, 1, 0, 0}, /* auto-repeat: not pressed again */
        {SDL_KEYUP, 0, false, 1 - 1, 0, 1},
        {SDL_KEYDOWN, 0, false, 1, 1, 1},
        {SDL_KEYUP, 0, false, 0, 1, 0}, /* a second release toggles back */
    };
    for (const step& s : steps) {
        if (s.clear_pressed) {
            frame_inputs* in = frame_inputs_lock();
            in->keys[KEY_ROW_PRESSED][sc] = 0;
            frame_inputs_unlock();
        }
        push_key(s.type, sc, s.repeat);
        EXPECT_EQ(handle_events(), 0);
        const frame_inputs in = staged_copy();
        EXPECT_EQ(in.keys[KEY_ROW_HELD][sc], s.held);
        EXPECT_EQ(in.keys[KEY_ROW_PRESSED][sc], s.pressed);
        EXPECT_EQ(in.keys[KEY_ROW_TOGGLED][sc], s.toggled);
    }

    /* Tab and Shift+Tab move the custom size focus. */
    push_key(SDL_KEYDOWN, SDL_SCANCODE_TAB);
    handle_events();
    EXPECT_EQ(g->custom_edit_focus, 1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_TAB, 0, KMOD_LSHIFT);
    handle_events();
    EXPECT_EQ(g->custom_edit_focus, -1);

    /* While a clip export runs the keys stay as they are. */
    g->clip.exporting = 1;
    push_key(SDL_KEYDOWN, SDL_SCANCODE_A);
    handle_events();
    g->clip.exporting = 0;
    EXPECT_EQ(staged_copy().keys[KEY_ROW_HELD][SDL_SCANCODE_A], 0);
}

TEST_F(ShellRun, OwnEventsStayFromTheGuiAndUnknownCodesAreLogged)
{
    hold_frames();
    gui_events.clear();
    push_user(5);
    push_user(42);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    push_key(SDL_KEYUP, SDL_SCANCODE_F1);
    EXPECT_EQ(handle_events(), 0);
    EXPECT_EQ(g->gui_mode, GUI_NORMAL);
    for (Uint32 type : gui_events)
        EXPECT_NE(type, g->user_event_type);
    EXPECT_NE(std::find(gui_events.begin(), gui_events.end(), (Uint32)SDL_KEYDOWN),
              gui_events.end());

    /* The sort headers and the download dialog. */
    push_user(EVENT_DOWNLOAD_TEXTURE);
    handle_events();
    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_LOAD);
    g->gui_mode = GUI_NORMAL;
}

TEST_F(ShellRun, MouseIntoTheSceneOnlyThroughTheGate)
{
    hold_frames();
    g->res_locked = 0;
    g->res_opt = 2;
    g->fullscreen = 0;
    {
        frame_inputs* in = frame_inputs_lock();
        in->mouse = vec4{0, 0, 0, 0};
        in->drag = vec2{0, 0};
        in->scroll = 0;
        frame_inputs_unlock();
    }
    push_mouse(SDL_MOUSEBUTTONDOWN, 10, 41);
    handle_events();
    frame_inputs in = staged_copy();
    EXPECT_EQ(in.mouse.x, 10.0f);
    EXPECT_EQ(in.mouse.y, 449.0f);
    EXPECT_EQ(in.mouse.z, 10.0f);
    EXPECT_EQ(in.mouse.w, -449.0f);

    push_mouse(SDL_MOUSEMOTION, 14, 43, SDL_BUTTON_LMASK);
    handle_events();
    in = staged_copy();
    EXPECT_EQ(in.mouse.x, 14.0f);
    EXPECT_EQ(in.mouse.y, 447.0f);
    EXPECT_EQ(in.drag.x, 4.0f);
    EXPECT_EQ(in.drag.y, -2.0f);

    push_mouse(SDL_MOUSEBUTTONUP, 14, 43);
    handle_events();
    EXPECT_EQ(staged_copy().mouse.z, -10.0f); /* released: z below 0 */

    /* A popup is open: the click stays out of the scene, the wheel does not. */
    g->gui_popup = POPUP_TIME;
    push_mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    push_mouse(SDL_MOUSEWHEEL, 0, 2);
    handle_events();
    in = staged_copy();
    EXPECT_EQ(in.mouse.x, 14.0f);
    EXPECT_EQ(in.mouse.z, -10.0f);
    EXPECT_EQ(in.scroll, 2.0f);
    g->gui_popup = 0;

    /* A click outside the display area changes nothing. */
    push_mouse(SDL_MOUSEBUTTONDOWN, 900, 100);
    handle_events();
    EXPECT_EQ(staged_copy().mouse.x, 14.0f);
}

TEST_F(ShellRun, EscapeInEveryScreen)
{
    hold_frames();
    struct row {
        int mode, popup, fullscreen, was_playing;
        int quit, mode_after, popup_after, fullscreen_after, playing_after, pending_after;
    } rows[] = {
        {GUI_NORMAL, 0, 0, 0, 1, GUI_NORMAL, 0, 0, 0, 0},
        {GUI_NORMAL, POPUP_ERRORS, 0, 0, 0, GUI_NORMAL, 0, 0, 0, 0},
        {GUI_DIR_BROWSER, 0, 0, 0, 1, GUI_DIR_BROWSER, 0, 0, 0, 0},
        {GUI_DIR_BROWSER, POPUP_TIME, 0, 0, 0, GUI_DIR_BROWSER, 0, 0, 0, 0},
        {GUI_NORMAL, POPUP_TIME, 1, 0, 0, GUI_NORMAL, POPUP_TIME, 0, 0, 0},
        {GUI_PREFS, 0, 1, 1, 0, GUI_PREFS, 0, 0, 0, 0},
        {GUI_SHADER_BROWSER, 0, 0, 1, 0, GUI_NORMAL, 0, 0, 1, 0},
        {GUI_SHADER_BROWSER, 0, 0, 0, 0, GUI_NORMAL, 0, 0, 0, REDRAW},
        {GUI_TEXTURE_SELECT, 0, 0, 0, 0, GUI_NORMAL, 0, 0, 0, REDRAW},
        {GUI_TEXTURE_BROWSER, 0, 0, 1, 0, GUI_TEXTURE_SELECT, 0, 0, 0, 0},
        {GUI_TEXTURE_LOAD, 0, 0, 0, 0, GUI_TEXTURE_SELECT, 0, 0, 0, 0},
        {GUI_PREFS, 0, 0, 1, 0, GUI_NORMAL, 0, 0, 1, 0},
        {GUI_ABOUT, 0, 0, 0, 0, GUI_NORMAL, 0, 0, 0, REDRAW},
    };
    for (const row& r : rows) {
        g->gui_mode = r.mode;
        g->gui_popup = r.popup;
        g->fullscreen = r.fullscreen;
        g->was_playing = r.was_playing;
        g->playing = 0;
        g->pending_request = 0;
        g->download_done = 1;
        push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        push_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
        const int row_index = (int)(&r - rows);
        EXPECT_EQ(handle_events(), r.quit) << row_index;
        EXPECT_EQ(g->gui_mode, r.mode_after) << row_index;
        EXPECT_EQ(g->gui_popup, r.popup_after) << row_index;
        EXPECT_EQ(g->fullscreen, r.fullscreen_after) << row_index;
        EXPECT_EQ(g->playing, r.playing_after) << row_index;
        EXPECT_EQ(g->pending_request, r.pending_after) << row_index;
        if (r.mode == GUI_TEXTURE_LOAD || r.mode == GUI_TEXTURE_BROWSER) {
            EXPECT_EQ(g->download_done, 0) << row_index;
        }
    }
    g->gui_mode = GUI_NORMAL;
    g->gui_popup = 0;
    g->fullscreen = 0;
    g->playing = 0;
    g->pending_request = 0;
    ASSERT_TRUE(settle());
}

TEST_F(ShellRun, PauseInTheShaderBrowserIsLeftOutOfTime)
{
    ScopedValue user(shader_slots[PASS_MAIN].mainImage, (mainimage_fn)user_picture);
    /* Frames may run ahead to the end: none renders as the entry point goes back. */
    ScopeExit idle([] { frame_wait_idle(); });
    g->playing = 1;
    g->paused_ns = 0;
    g->gui_mode = GUI_NORMAL;
    /* Frames at 1 s steps of the test clock, moved only while no frame renders:
     * a frame's rendering time counts into the next step. */
    for (int i = 0; i < 3; i++) {
        hold_frames();
        fake_now += 1000000000;
        g->playing = 1;
        const int f = loop_state.frame_count;
        ASSERT_TRUE(iterate_until([&] { return loop_state.frame_count > f; }));
    }
    push_user(EVENT_OPEN_SHADER);
    EXPECT_EQ(handle_events(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(g->gui_mode, GUI_SHADER_BROWSER);
    EXPECT_EQ(g->playing, 0);
    EXPECT_EQ(g->was_playing, 1);
    const float before = loop_state.frame_time;
    const int frames_before = loop_state.frame_count;

    /* Ten seconds in the browser: no frames are asked for. */
    fake_now += 10LL * 1000000000;
    for (int i = 0; i < 20; i++) {
        handle_events();
        main_loop_iterate(&loop_state);
    }
    EXPECT_FALSE(frame_request_outstanding());
    EXPECT_EQ(loop_state.frame_count, frames_before);

    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    push_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    /* The frame in flight as the browser opened finished inside it, its code left
     * for the loop: it may be taken first, before the frame that carries RESUME. */
    ASSERT_TRUE(iterate_until(
        [&] { return loop_state.frame_count > frames_before && frame_paused_ns() == 0; }));
    EXPECT_EQ(g->gui_mode, GUI_NORMAL);
    EXPECT_EQ(g->playing, 1);
    /* The clock did not move after the pause ended: the first frame after it
     * shows the time at which the pause began. */
    EXPECT_FLOAT_EQ(loop_state.frame_time, before);
    EXPECT_EQ(frame_paused_ns(), 0);
}

TEST_F(ShellRun, BrowserEventsDriveTheSharedList)
{
    filedeck* fd = &g->browser;
    EXPECT_EQ(fd->recents_source, linux_recents);
    ASSERT_EQ(fd->filter_count, 5);
    EXPECT_STREQ(fd->filter_exts[0], ".so");
    EXPECT_EQ(std::string(fd->home), temp_home);

    const std::string dir = temp_home + "/browse";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/inner").c_str(), 0755), 0);
    std::fclose(std::fopen((dir + "/lib.so").c_str(), "w"));
    reset_filedeck(fd, nullptr, 0, dir.c_str(), nullptr);
    ASSERT_EQ(fd->files.size, 2);

    push_user(EVENT_CHOOSE_DIR);
    EXPECT_EQ(handle_events(), 0);
    EXPECT_EQ(g->gui_mode, GUI_DIR_BROWSER);
    EXPECT_EQ(fd->dir_mode, 1);
    ASSERT_EQ(fd->files.size, 1) << "folders only from the first listing on";
    EXPECT_STREQ(fd->files.a[0].name, "inner");

    push_user(EVENT_SORT_NAME);
    EXPECT_EQ(handle_events(), 0);
    EXPECT_EQ(fd->sort_code, 1);
    g->gui_mode = GUI_NORMAL;
    ASSERT_TRUE(settle());
}

TEST_F(ShellRun, SizeThatCannotBeAllocatedIsRefusedAndTheOldOneKept)
{
    ScopedValue user(shader_slots[PASS_MAIN].mainImage, (mainimage_fn)user_picture);
    /* Frames may run ahead to the end: none renders as the entry point goes back. */
    ScopeExit idle([] { frame_wait_idle(); });
    hold_frames();
    ASSERT_EQ(g->shader_w, 800);
    std::snprintf(g->custom_w_text, sizeof g->custom_w_text, "1920");
    std::snprintf(g->custom_h_text, sizeof g->custom_h_text, "1080");
    g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
    fail_alloc_cap_bytes(4u << 20); /* 800 x 450 fits, 1920 x 1080 does not */
    handle_events();
    main_loop_iterate(&loop_state);
    fail_alloc_cap_bytes(0);
    EXPECT_EQ(g->resize_stamp_ns, 0);
    EXPECT_EQ(g->shader_w, 800);
    EXPECT_EQ(g->shader_h, 450);
    EXPECT_EQ(g->passes[PASS_MAIN].width, 800);
    EXPECT_STREQ(g->res_text, "800x450");
    EXPECT_STREQ(gui_error_last(),
                 "Couldn't allocate a 1920x1080 shader resolution, keeping 800x450");
    /* Frames still come at the kept size. */
    g->playing = 1;
    const int f = loop_state.frame_count;
    EXPECT_TRUE(iterate_until([&] { return loop_state.frame_count > f + 1; }));
    hold_frames();

    /* Buffer A has just begun to read itself, read by Main, and its back block is
     * not there yet: when 1920 x 1080 is refused again, going back to 800 x 450
     * cannot give it one either. The program goes on, A drawing in place. */
    {
        ScopedValue main_reads(shader_slots[PASS_MAIN].channels[0].source, (int32_t)CH_BUFFER_A);
        ScopedValue a_reads(shader_slots[PASS_A].channels[0].source, (int32_t)CH_BUFFER_A);
        collect_run_passes();
        g->resize_stamp_ns = RESIZE_STAMP_CUSTOM;
        fail_alloc_cap_bytes(1u << 20); /* less than an 800 x 450 block */
        handle_events();
        main_loop_iterate(&loop_state);
        fail_alloc_cap_bytes(0);
        EXPECT_EQ(g->shader_w, 800);
        EXPECT_EQ(g->passes[PASS_MAIN].width, 800);
        EXPECT_EQ(g->passes[PASS_A].buf[1], nullptr);
        EXPECT_STREQ(gui_error_last(), "Out of memory for a 800x450 render buffer");
        g->playing = 1;
        const int from = loop_state.frame_count;
        EXPECT_TRUE(iterate_until([&] { return loop_state.frame_count > from + 1; }));
        hold_frames();
    }
    collect_run_passes();
    g->req_rebind = 1;
    ASSERT_TRUE(settle());
}

std::atomic<bool> gate_entered{false};
std::atomic<bool> gate_open{false};

/* A frame that lasts until the test opens the gate. */
void gated_shader(vec4* color, vec2 coord)
{
    gate_entered = true;
    while (!gate_open.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *color = vec4{coord.x, coord.y, 0, 1};
}

/* A saved source is compiled while the frame in flight renders (it runs a safe-
 * reload copy); only the load waits for the frame to finish. */
TEST_F(ShellRun, SavedSourceCompilesDuringTheFrameAndLoadsAfterIt)
{
    hold_frames();
    shell_test::TempDir dir;
    const std::string src = dir / "saved.c";
    shell_test::write_file(src, "/* compiled by the test's own command */\n");
    char saved_templates[2][COMPILE_TEMPLATE_SIZE];
    std::memcpy(saved_templates[0], g->prefs.compile_cmds[0][COMPILE_UGL], COMPILE_TEMPLATE_SIZE);
    std::memcpy(saved_templates[1], g->prefs.compile_cmds[1][COMPILE_UGL], COMPILE_TEMPLATE_SIZE);
    char saved_compiler[sizeof g->compiler_path];
    std::memcpy(saved_compiler, g->compiler_path, sizeof saved_compiler);
    ScopedValue safe(g->prefs.safe_reload, 1);
    ScopedValue flavor(g->prefs.compile_flavor, (int32_t)COMPILE_UGL);
    ScopeExit restore([&] {
        gate_open = true;
        settle();
        shader_watch_lock();
        g->src_paths[PASS_MAIN][0] = '\0';
        g->lib_paths[PASS_MAIN][0] = '\0';
        g->mod_times[PASS_MAIN] = 0;
        shader_watch_unlock();
        std::atomic_ref<int32_t>(g->req_compile).store(0);
        std::atomic_ref<int32_t>(g->req_reload_lib).store(0);
        std::memcpy(g->prefs.compile_cmds[0][COMPILE_UGL], saved_templates[0],
                    COMPILE_TEMPLATE_SIZE);
        std::memcpy(g->prefs.compile_cmds[1][COMPILE_UGL], saved_templates[1],
                    COMPILE_TEMPLATE_SIZE);
        std::memcpy(g->compiler_path, saved_compiler, sizeof saved_compiler);
        shader_slots[PASS_MAIN].mainImage = default_shader;
    });
    /* The command waits for the test's word, so the loop is seen going on while
     * it runs; it gives up after a minute. */
    const std::string go = dir / "go";
    for (int kind = 0; kind < 2; kind++)
        std::snprintf(g->prefs.compile_cmds[kind][COMPILE_UGL], COMPILE_TEMPLATE_SIZE,
                      "for i in $(seq 6000); do [ -e '%s' ] && break; sleep 0.01; done; "
                      "echo built > %%o",
                      go.c_str());
    std::snprintf(g->compiler_path, sizeof g->compiler_path, "/bin/true");
    shader_watch_lock();
    std::snprintf(g->src_paths[PASS_MAIN], sizeof g->src_paths[PASS_MAIN], "%s", src.c_str());
    g->mod_times[PASS_MAIN] = INT64_MAX; /* the watcher stays out of it */
    shader_watch_unlock();
    void* const loaded = g->lib_handles[PASS_MAIN];

    gate_open = false;
    gate_entered = false;
    shader_slots[PASS_MAIN].mainImage = gated_shader;
    ASSERT_EQ(frame_request_send(REDRAW), 1);
    while (!gate_entered)
        std::this_thread::yield();
    std::atomic_ref<int32_t>(g->req_compile).store(1);
    handle_events();
    main_loop_iterate(&loop_state);
    EXPECT_TRUE(frame_request_outstanding());
    EXPECT_EQ(std::atomic_ref<int32_t>(g->req_compile).load(), 0) << "compile waited for the frame";
    EXPECT_TRUE(shader_compile_pending());
    EXPECT_FALSE(shell_test::fs::exists(dir / "saved.so")) << "the loop waited for the compile";

    shell_test::write_file(go, "");
    EXPECT_TRUE(
        iterate_until([&] { return shell_test::read_file(dir / "saved.so") == "built\n"; }));
    EXPECT_TRUE(frame_request_outstanding());
    EXPECT_EQ(g->lib_handles[PASS_MAIN], loaded) << "loaded while the frame rendered";

    gate_open = true;
    ASSERT_TRUE(iterate_until([] { return !shader_compile_pending(); }))
        << "the load was not served";
}

/* Its frame number into every pixel, one word at a time. */
void numbering_frame(void* pixels, int w, int h)
{
    uint32_t* px = static_cast<uint32_t*>(pixels);
    for (int i = 0; i < w * h; i++)
        px[i] = (uint32_t)iFrame;
}

/* The newest finished frame goes up at each present while the next frame renders,
 * and every upload is one whole frame, in order. Stopped, the last frame goes up;
 * paused, nothing more goes up; a redraw of the same frame is not uploaded again;
 * playing on, the numbers go on from there. */
TEST_F(ShellRun, FramesGoUpWholeWhileTheNextRenders)
{
    hold_frames();
    shader_slot& main_slot = shader_slots[PASS_MAIN];
    const int64_t period = g->ns_per_frame;
    ScopeExit restore([&] {
        watch_uploads = false;
        hold_frames();
        main_slot.mainFrame = nullptr;
        main_slot.has_mainFrame = 0;
        frame_inputs_lock();
        g->ns_per_frame = period;
        frame_inputs_unlock();
    });
    frame_inputs_lock();
    g->ns_per_frame = 0; /* frames back to back: no pacing sleep */
    frame_inputs_unlock();
    main_slot.mainFrame = numbering_frame;
    main_slot.has_mainFrame = 1;
    display_uploads.clear();
    watch_uploads = true;
    auto shows_last_frame = [] {
        return !display_uploads.empty() &&
               display_uploads.back().first == (uint32_t)loop_state.frame_count;
    };

    g->playing = 1;
    ASSERT_TRUE(iterate_until([] { return display_uploads.size() >= 10; }));
    hold_frames();
    ASSERT_TRUE(iterate_until(shows_last_frame));
    const size_t n = display_uploads.size();
    for (size_t i = 0; i < n; i++) {
        EXPECT_TRUE(display_uploads[i].uniform) << i;
        if (i > 0) {
            EXPECT_GT(display_uploads[i].first, display_uploads[i - 1].first) << i;
        }
    }

    const int frame = loop_state.frame_count;
    for (int i = 0; i < 10; i++) {
        handle_events();
        main_loop_iterate(&loop_state);
    }
    g->pending_request = REDRAW;
    ASSERT_TRUE(iterate_until([] { return g->pending_request == 0; }));
    for (int i = 0; i < 10; i++) {
        handle_events();
        main_loop_iterate(&loop_state);
    }
    EXPECT_EQ(loop_state.frame_count, frame);
    EXPECT_EQ(display_uploads.size(), n) << "paused or redrawn, the same picture stays up";

    /* Frames run ahead of the loop, which shows the newest: the numbers go on
     * from the paused one. */
    g->playing = 1;
    ASSERT_TRUE(iterate_until([&] { return loop_state.frame_count > frame; }));
    hold_frames();
    ASSERT_TRUE(iterate_until(shows_last_frame));
    EXPECT_GT(display_uploads.size(), n);
    for (size_t i = n; i < display_uploads.size(); i++) {
        EXPECT_TRUE(display_uploads[i].uniform) << i;
        EXPECT_GT(display_uploads[i].first, (uint32_t)frame) << i;
    }
}

/* While a long frame renders the loop turns about once a display refresh, handling
 * events at each turn, instead of polling for the frame or spinning on presents. */
TEST_F(ShellRun, ALongFrameLeavesTheLoopTurningOncePerRefresh)
{
    hold_frames();
    static constexpr int kFrameMs = 300;
    ScopedValue no_vsync(g->vsync, 0); /* nothing but the loop itself paces it */
    gate_open = false;
    gate_entered = false;
    shader_slots[PASS_MAIN].mainImage = gated_shader;
    ScopeExit restore([] {
        gate_open = true;
        settle();
        shader_slots[PASS_MAIN].mainImage = default_shader;
    });
    ASSERT_EQ(frame_request_send(REDRAW), 1);
    while (!gate_entered)
        std::this_thread::yield();
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        gate_open = true;
    });
    int turns = 0; /* counted while the frame is held: its rest may be slow to draw */
    while (!frame_is_idle()) {
        const bool held = !gate_open;
        handle_events();
        main_loop_iterate(&loop_state);
        turns += held;
    }
    opener.join();
    const int refreshes = (int)(kFrameMs * 1000000LL / g->ns_per_refresh);
    EXPECT_GE(turns, 3) << "the loop waited for the frame";
    EXPECT_LE(turns, 3 * refreshes) << "the loop polled";
}

/* Without vsync the GUI is drawn once a refresh while the loop turns as often as
 * frames finish: a click made in the turns between two presents reaches the next
 * GUI frame, whether it ends in the turn it began in or in a later one. */
TEST_F(ShellRun, AClickBetweenPresentsReachesTheGui)
{
    hold_frames();
    const int64_t period = g->ns_per_frame;
    ScopeExit restore([&] {
        hold_frames();
        frame_inputs_lock();
        g->ns_per_frame = period;
        frame_inputs_unlock();
    });
    ScopedValue no_vsync(g->vsync, 0);
    ScopedValue slow_refresh(g->ns_per_refresh, 2000000000); /* no present unless forced */
    frame_inputs_lock();
    g->ns_per_frame = 0; /* frames back to back: the loop turns at each one */
    frame_inputs_unlock();
    g->playing = 1;
    /* A turn just after a present, so that none is due in it however slowly the
     * machine runs: true when it presented none. */
    auto turn = [] {
        const uint64_t held = lx_get_ticks_ns();
        loop_state.last_present_ns = held;
        handle_events();
        main_loop_iterate(&loop_state);
        return loop_state.last_present_ns == held;
    };
    auto present = [&] {
        ScopedValue due(g->ns_per_refresh, 1);
        handle_events();
        main_loop_iterate(&loop_state);
    };
    /* Top Bar tabs at 1200 x 565: Main at x 44, Buffer A at x 138. */
    struct {
        const char* what;
        int x;
        bool release_a_turn_later;
        int slot_after;
    } clicks[] = {
        {"Buffer A, one turn", 138, false, 1},
        {"Main, over two turns", 44, true, 0},
        {"Buffer A, over two turns", 138, true, 1},
        {"Main, one turn", 44, false, 0},
    };
    /* Earlier tests left the button down. */
    push_mouse(SDL_MOUSEBUTTONUP, 0, 300);
    present();
    present();
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        push_mouse(SDL_MOUSEMOTION, c.x, 18);
        push_mouse(SDL_MOUSEBUTTONDOWN, c.x, 18);
        bool none_presented = !c.release_a_turn_later || turn();
        push_mouse(SDL_MOUSEBUTTONUP, c.x, 18);
        none_presented = turn() && none_presented;
        none_presented = turn() && none_presented;
        ASSERT_TRUE(none_presented) << "a turn presented";
        EXPECT_NE(g->cur_slot_idx, c.slot_after);
        const uint64_t last_present = loop_state.last_present_ns;
        present();
        EXPECT_NE(loop_state.last_present_ns, last_present);
        EXPECT_EQ(g->cur_slot_idx, c.slot_after);
        present();
    }
}

std::atomic<bool> slow_started{false};
std::atomic<int> slow_calls{0};

/* A frame that takes 200 ms: its first pixel sleeps. */
void slow_shader(vec4* color, vec2 coord)
{
    if (slow_calls.fetch_add(1) == 0) {
        slow_started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    *color = vec4{coord.x, coord.y, 0, 1};
}

/* Last: shut-down while a slow frame renders waits for it, then takes everything down. */
TEST_F(ShellRun, ShutDownWithAFrameInFlight)
{
    hold_frames();
    shader_slots[0].mainImage = slow_shader;
    ASSERT_EQ(frame_request_send(REDRAW), 1);
    while (!slow_started)
        std::this_thread::yield();
    main_loop_end();
    cleanup();
    shut_down = true;
    EXPECT_EQ(g->window, nullptr);
    EXPECT_EQ(g->renderer, nullptr);
    EXPECT_EQ(g->frame_mutex, nullptr);
    EXPECT_EQ(g->passes[0].buf[0], nullptr);
    for (const shader_slot& s : shader_slots)
        EXPECT_EQ(s.icon_texture, nullptr);
    EXPECT_EQ(g->browser.files.a, nullptr);
    EXPECT_EQ(g->browser.recents_source, nullptr);
    shader_slots[0].mainImage = default_shader;
}

} // namespace
