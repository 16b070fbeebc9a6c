/* The Performance Control and Resolution popups: the popup height by the
 * displayed slot, vsync and the frame-rate cap (a refused vsync through a
 * wrapped SDL_RenderSetVSync), the schedule's chunk, the resolution options,
 * typed sizes (only sizes a pass can hold; one that waits for a resize), Tab
 * and Shift+Tab over the size fields, the closing click and set_res_from_opt. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/config.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "shaders/frame.h"
#include "shaders/shader_api.h"
#include "support/gui_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace lx::windows { /* popups_perf.cpp's rules, not exported */
// These signatures are kept in step by hand. Changed parameters show up as a link error, but a
// changed return type does not, as it is no part of a function's mangled name.
int perf_rows();
void perf_set_vsync(int on);
void perf_pick_schedule(int schedule);
void perf_set_fps_limit(int fps);
void res_set_lock(int locked);
void res_pick_option(int opt, int main_w, int main_h);
void res_apply_typed();
} // namespace lx::windows

/* Linked in place of SDL's (--wrap): records the call, answers as told. */
static int vsync_calls = 0, vsync_last = -1, vsync_result = 0;
// The linker sends calls of SDL_RenderSetVSync to this exact symbol, so it needs C linkage. The
// real function is not called and the renderer argument is ignored, so the tests need no working
// renderer.
extern "C" int __wrap_SDL_RenderSetVSync(SDL_Renderer*, int on)
{
    vsync_calls++;
    vsync_last = on;
    // Failing the way SDL does takes both parts: the non-zero result tells the caller, and the
    // error text is what the caller's log line is later expected to end with.
    if (vsync_result != 0)
        SDL_SetError("vsync refused");
    return vsync_result;
}

namespace {

using namespace lx::windows;

constexpr int64_t ms = 1000000;
// Time stands still unless a test moves this value, so stamps can be compared exactly instead of
// within a tolerance.
uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now; }
void no_frame(void*, int, int) {}

// s may have at most 8 characters, since nothing here checks it against buf. "800" leaves 800xxxxx
// with length 3, and an empty string leaves eight x's with length 0. Code that reads past the
// length picks up an x and fails the comparison.
void set_text(char (&buf)[8], int32_t& len, const char* s)
{
    std::memset(buf, 'x', sizeof buf); /* the length, not a terminator, ends the text */
    std::memcpy(buf, s, std::strlen(s));
    len = (int32_t)std::strlen(s);
}

/* The record's fields both popups touch, restored after each test. */
struct Popups : ::testing::Test {
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, fake_clock};
    ScopedValue<float> font{g->font_size, 13.0f};
    ScopedValue<int32_t> win_w{g->win_w, 1200}, win_h{g->win_h, 600};
    ScopedValue<int32_t> area_top{g->disp_area_top, 41}, area_w{g->disp_area_w, 800},
        area_h{g->disp_area_h, 450};
    // This is exactly the display area set above, so a test starts with a picture that fills it.
    // The unlock test relies on that for its case without a stamp.
    ScopedValue<SDL_FRect> rect{g->display_rect, SDL_FRect{0, 41, 800, 450}};
    ScopedValue<int32_t> shader_w{g->shader_w, 800}, shader_h{g->shader_h, 450};
    ScopedValue<int32_t> res_opt{g->res_opt, RES_FULL}, locked{g->res_locked, 0};
    ScopedValue<int32_t> locked_fit{g->locked_fit, 0}, resizing_fit{g->resizing_fit, 0};
    ScopedValue<int64_t> stamp{g->resize_stamp_ns, 0};
    ScopedValue<int32_t> focus{g->custom_edit_focus, 0};
    ScopedValue<int32_t> w_len{g->custom_w_len}, h_len{g->custom_h_len};
    // Arrays cannot go through ScopedValue's plain assignment, so the two text buffers are saved
    // and put back by hand in the constructor and destructor.
    char saved_w[8], saved_h[8];
    ScopedValue<int32_t> popup{g->gui_popup, POPUP_RESOLUTION};
    ScopedValue<int32_t> vsync{g->vsync, 0}, fps_cap{g->fps_cap, 1000},
        fps_limit{g->fps_limit, 120};
    // It has to match fps_limit: 120 frames a second give 8333333 ns, with the fraction dropped.
    ScopedValue<int64_t> period{g->ns_per_frame, 1000000000 / 120};
    ScopedValue<float> refresh{g->refresh_hz, 60.0f};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    ScopedValue<int32_t> schedule{g->omp_schedule, 0}, chunk{g->omp_chunk, 7},
        sched_changed{g->omp_schedule_changed, 0};
    ScopedValue<shader_slot*> slot{g->cur_slot, nullptr};
    ScopedValue<int32_t> slot_idx{g->cur_slot_idx, 0};
    ScopedValue<int32_t> threads{num_shader_threads, 2};
    ScopedValue<int32_t> procs{num_procs, 8};
    ScopedValue<uint8_t> recording{g->recorder.recording, 0};

    // The members above are built before this body runs, so w_len and h_len have already saved the
    // old lengths when set_text overwrites them. Moving the set_text calls ahead of the two copies
    // would save the test's texts instead of the old ones.
    Popups()
    {
        std::memcpy(saved_w, g->custom_w_text, 8);
        std::memcpy(saved_h, g->custom_h_text, 8);
        // Ten seconds is far enough from zero that a stamp set 250 ms back stays positive and
        // cannot be mistaken for 0, the value for no resize under way.
        fake_now = 10000 * ms;
        vsync_calls = 0, vsync_last = -1, vsync_result = 0;
        set_text(g->custom_w_text, g->custom_w_len, "800");
        set_text(g->custom_h_text, g->custom_h_len, "450");
    }
    ~Popups() override
    {
        std::memcpy(g->custom_w_text, saved_w, 8);
        std::memcpy(g->custom_h_text, saved_h, 8);
    }

    // Exact comparison of floats works here because the expected edges are whole numbers, which a
    // float holds without rounding.
    void expect_rect(float x, float y, float w, float h)
    {
        EXPECT_EQ(g->display_rect.x, x);
        EXPECT_EQ(g->display_rect.y, y);
        EXPECT_EQ(g->display_rect.w, w);
        EXPECT_EQ(g->display_rect.h, h);
    }
};

/* ---- Performance Control ---------------------------------------------------- */

TEST_F(Popups, PerfHeightFollowsTheDisplayedSlot)
{
    // Six rows are always there, a frame entry adds one, and the two compile lines come together
    // when the source flag is set and the path is not empty. So a slot with both has 6 + 1 + 2 =
    // 9.
    struct row {
        bool frame_entry, source_flag;
        const char* src;
        int rows;
    } const rows[] = {
        {true, false, "", 7},     {false, false, "", 6}, {true, true, "/a.c", 9},
        {false, true, "/a.c", 8}, {true, true, "", 7}, /* a source flag without a path */
    };
    auto* s = new shader_slot{};
    ScopeExit free_slot([s] { delete s; });
    char saved_path[sizeof g->src_paths[0]];
    std::memcpy(saved_path, g->src_paths[0], sizeof saved_path);
    ScopeExit restore_path([&] { std::memcpy(g->src_paths[0], saved_path, sizeof saved_path); });
    g->cur_slot = s;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.frame_entry << r.source_flag << r.src);
        s->mainFrame = r.frame_entry ? &no_frame : nullptr;
        s->is_source = r.source_flag;
        std::strcpy(g->src_paths[0], r.src);
        EXPECT_EQ(perf_rows(), r.rows);

        gui_fixture f;
        f.frame({}, [](nk_context* ctx) { draw_perf_popup(ctx); });
        const nk_window* w = nk_window_find(&f.ctx, "Performance Control");
        ASSERT_NE(w, nullptr);
        // The row height at font size 13. The bottom edge stays put and the popup grows upwards: 7
        // rows give y 277 and height 239, 9 rows give y 211 and height 305, and both end at 516.
        const int e = 33;
        EXPECT_EQ(w->bounds.h, (float)(r.rows * e + 8));
        EXPECT_EQ(w->bounds.y, (float)(600 - 2 * e - r.rows * e - 26));
        bool frame_line = false, compile_line = false;
        for (const gui_cmd& c : f.commands_of(NK_COMMAND_TEXT)) {
            frame_line |= c.text == "Use Frame Shader";
            compile_line |= c.text == "Optimized Compile" || c.text == "Fast Math";
        }
        EXPECT_EQ(frame_line, r.frame_entry);
        // Taking off the rows without compile lines leaves 2 when they are due: 9 - 7 and 8 - 6
        // give 2, while 7 - 7 gives 0.
        EXPECT_EQ(compile_line, r.rows - (r.frame_entry ? 7 : 6) == 2);
    }
}

TEST_F(Popups, VsyncSetsTheCapAndLowersTheLimit)
{
    LogCapture log;
    SDL_LogPriority old = SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION);
    // SDL drops messages below the category's priority before they reach a log callback, so the
    // level is lowered for the test and put back on exit.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    ScopeExit restore([old] { SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, old); });

    struct row {
        const char* name;
        float hz;
        int on, refused, export_runs;
        int calls, vsync, cap, limit;
        int64_t period;
    } const rows[] = {
        {"60 Hz lowers 120", 60.0f, 1, 0, 0, 1, 1, 60, 60, 1000000000 / 60},
        {"59.94 Hz truncates", 59.94f, 1, 0, 0, 1, 1, 59, 59, 1000000000 / 59},
        {"no refresh rate", 0.0f, 1, 0, 0, 1, 1, 60, 60, 1000000000 / 60},
        {"refused stays off", 60.0f, 1, 1, 0, 1, 0, 1000, 120, 1000000000 / 120},
        {"export: setting only", 60.0f, 1, 0, 1, 0, 1, 60, 60, 1000000000 / 60},
        {"off raises the cap only", 60.0f, 0, 0, 0, 1, 0, 1000, 120, 1000000000 / 120},
    };
    // The starting vsync is the opposite of the one asked for, so a call that did nothing would
    // show. The cap is the refresh rate cut to a whole number, or 60 when the rate is 0, and the
    // limit follows it down: 59.94 Hz gives 59 and a period of 16949152 ns. During an export the
    // renderer is not called, yet vsync, cap and limit still change.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vsync_calls = 0, vsync_result = r.refused ? -1 : 0;
        log.clear();
        g->vsync = !r.on, g->refresh_hz = r.hz, g->clip.exporting = r.export_runs;
        g->fps_limit = 120, g->ns_per_frame = 1000000000 / 120, g->fps_cap = 1000;
        perf_set_vsync(r.on);
        EXPECT_EQ(vsync_calls, r.calls);
        if (r.calls) {
            EXPECT_EQ(vsync_last, r.on);
        }
        EXPECT_EQ(g->vsync, r.vsync);
        EXPECT_EQ(g->fps_cap, r.cap);
        EXPECT_EQ(g->fps_limit, r.limit);
        EXPECT_EQ(g->ns_per_frame, r.period);
        EXPECT_EQ(log.count("Failed to set vsync to 1: vsync refused"), r.refused ? 1u : 0u);
    }
    /* Off again after on: the cap rises, the lowered limit stays. */
    g->clip.exporting = 0, vsync_result = 0;
    // The last row left vsync off, the cap at 1000 and the limit at 120, so this call is what
    // brings the limit down to 60.
    perf_set_vsync(1);
    perf_set_vsync(0);
    EXPECT_EQ(g->fps_cap, 1000);
    EXPECT_EQ(g->fps_limit, 60);
}

/* Clicks the line whose text is label (drawn by draw); false when none shows. */
bool click_label(gui_fixture& f, const std::function<void(nk_context*)>& draw, const char* label)
{
    // The first frame has no input and is drawn to learn where the label is. The click then lands
    // 2 px inside the text, so the layout must not move between the frames. If the label is drawn
    // twice the last one is clicked, and -1 marks a label that was not found.
    f.frame({}, draw);
    float x = -1, y = -1;
    for (const gui_cmd& c : f.commands_of(NK_COMMAND_TEXT))
        if (c.text == label)
            x = (float)c.x + 2, y = (float)c.y + 2;
    if (x < 0)
        return false;
    f.frame({gui_move(x, y), gui_press(x, y)}, draw);
    f.frame({gui_release(x, y)}, draw);
    return true;
}

TEST_F(Popups, PerfRowsActOnAClick)
{
    auto* s = new shader_slot{};
    ScopeExit free_slot([s] { delete s; });
    char saved_path[sizeof g->src_paths[0]];
    std::memcpy(saved_path, g->src_paths[0], sizeof saved_path);
    ScopeExit restore_path([&] { std::memcpy(g->src_paths[0], saved_path, sizeof saved_path); });
    ScopedValue<int32_t> opt_on{g->compile_optimized_on, 0}, fast_on{g->compile_fast_math_on, 0},
        req{g->req_compile, 0};
    // The frame line needs mainFrame, and the compile lines need both the source flag and the path
    // set below. Without any one of them click_label would find no such label and the test would
    // stop there.
    s->mainFrame = &no_frame, s->is_source = 1;
    std::strcpy(g->src_paths[0], "/a.c");
    g->cur_slot = s;
    gui_fixture f;
    auto draw = [](nk_context* ctx) { draw_perf_popup(ctx); };

    ASSERT_TRUE(click_label(f, draw, "Use Frame Shader"));
    EXPECT_EQ(s->has_mainFrame, 1);
    ASSERT_TRUE(click_label(f, draw, "VSYNC"));
    EXPECT_EQ(vsync_calls, 1);
    EXPECT_EQ(g->vsync, 1);
    EXPECT_EQ(g->fps_cap, 60);
    // A greyed line still draws its text, so the click is delivered and the assertion passes. What
    // shows the line is inactive is that neither the setting nor the compile request changes.
    ASSERT_TRUE(click_label(f, draw, "Fast Math")); /* greyed out: Optimized Compile is off */
    EXPECT_EQ(g->compile_fast_math_on, 0);
    EXPECT_EQ(g->req_compile, 0);
    ASSERT_TRUE(click_label(f, draw, "Optimized Compile"));
    EXPECT_EQ(g->compile_optimized_on, 1);
    EXPECT_EQ(g->req_compile, 1);
    // Cleared so that the next check sees the request made by Fast Math and not the one left by
    // Optimized Compile.
    g->req_compile = 0;
    ASSERT_TRUE(click_label(f, draw, "Fast Math"));
    EXPECT_EQ(g->compile_fast_math_on, 1);
    EXPECT_EQ(g->req_compile, 1);
}

// Guided takes a fixed chunk of 64, while dynamic and static take the shader width, 800 in this
// fixture. Picking dynamic straight after guided also shows that the old chunk is not kept.
TEST_F(Popups, ScheduleChoiceSetsTheChunk)
{
    struct row {
        int schedule, chunk;
    } const rows[] = {
        {OMP_SCHEDULE_GUIDED, 64}, {OMP_SCHEDULE_DYNAMIC, 800}, {OMP_SCHEDULE_STATIC, 800}};
    for (const row& r : rows) {
        g->omp_schedule_changed = 0;
        perf_pick_schedule(r.schedule);
        EXPECT_EQ(g->omp_schedule, r.schedule);
        EXPECT_EQ(g->omp_chunk, r.chunk);
        EXPECT_EQ(g->omp_schedule_changed, 1);
    }
    g->shader_w = 0; /* no Main size yet: a chunk still in the field's range */
    perf_pick_schedule(OMP_SCHEDULE_DYNAMIC);
    EXPECT_EQ(g->omp_chunk, 1);
}

TEST_F(Popups, FpsLimitSetsThePeriodWithinTheCap)
{
    // The limit is held to the cap before the period is worked out: 500 becomes 60, and 1000000000
    // / 60 gives 16666666 after integer division.
    g->fps_cap = 60;
    perf_set_fps_limit(30);
    EXPECT_EQ(g->fps_limit, 30);
    EXPECT_EQ(g->ns_per_frame, 33333333);
    perf_set_fps_limit(500);
    EXPECT_EQ(g->fps_limit, 60);
    EXPECT_EQ(g->ns_per_frame, 16666666);
}

/* ---- Resolution --------------------------------------------------------------- */

TEST_F(Popups, ResolutionOptions)
{
    g->passes[0].width = 800, g->passes[0].height = 450;
    struct row {
        int opt;
        const char *w_text, *h_text;
        int locked;
        int64_t stamp;
        SDL_FRect rect;
    } const rows[] = {
        {RES_480P, "640", "480", 1, 1, {100, 41, 600, 450}},
        {RES_720P, "1280", "720", 1, 1, {0, 41, 800, 450}},
        {RES_1080P, "1920", "1080", 1, 1, {0, 41, 800, 450}},
        {RES_1440P, "2560", "1440", 1, 1, {0, 41, 800, 450}},
        {RES_CUSTOM, "800", "450", 1, 0, {5, 6, 7, 8}},
        {RES_HALF, "800", "450", 0, 10000 * ms - 250 * ms, {0, 41, 800, 450}},
    };
    // The expected rectangles are best fits into the 800 x 450 area that starts at y 41. For 640 x
    // 480 the height limits: 450 * 4 / 3 = 600 wide, with (800 - 600) / 2 = 100 left on each side.
    // The 16:9 presets fill the area exactly.
    for (const row& r : rows) {
        SCOPED_TRACE(r.opt);
        set_text(g->custom_w_text, g->custom_w_len, "800");
        set_text(g->custom_h_text, g->custom_h_len, "450");
        // The lock starts opposite to the state the option should leave, so both locking and
        // unlocking are seen to happen. The odd rectangle set next shows when an option leaves the
        // display alone, as RES_CUSTOM does.
        g->resize_stamp_ns = 0, g->res_locked = r.opt == RES_HALF;
        g->display_rect = SDL_FRect{5, 6, 7, 8};
        g->resizing_fit = 1; /* stretch: the Main size is not what a scaled option shows */
        res_pick_option(r.opt, 400, 225);
        EXPECT_EQ(g->res_opt, r.opt);
        EXPECT_EQ(std::string(g->custom_w_text, g->custom_w_len), r.w_text);
        EXPECT_EQ(std::string(g->custom_h_text, g->custom_h_len), r.h_text);
        EXPECT_EQ(g->res_locked, r.locked);
        EXPECT_EQ(g->resize_stamp_ns, r.stamp);
        expect_rect(r.rect.x, r.rect.y, r.rect.w, r.rect.h);
    }
    // With stretching off the size passed in does matter: 400 x 300 is 4:3, so the unlocked option
    // now shows the same 600 x 450 rectangle as 480p.
    g->resizing_fit = 0, g->res_locked = 1;
    res_pick_option(RES_QUARTER, 400, 300);
    expect_rect(100, 41, 600, 450);
    g->locked_fit = 2; /* actual size: centred, overhanging the area's top */
    res_pick_option(RES_480P, 400, 300);
    // Unscaled, 640 x 480 is centred at x (800 - 640) / 2 = 80 and y 41 + (450 - 480) / 2 = 26,
    // which is 15 px above the area.
    expect_rect(80, 26, 640, 480);
}

TEST_F(Popups, UnlockStampsOnlyWhenTheRectangleDoesNotFill)
{
    res_set_lock(1);
    EXPECT_EQ(g->res_opt, RES_CUSTOM);
    res_set_lock(0);
    EXPECT_EQ(g->res_opt, RES_FULL);
    EXPECT_EQ(g->resize_stamp_ns, 0);
    // A rectangle 200 px narrower than the area. Unlocking again, though already unlocked, has to
    // notice this, stamp the current time without the 250 ms taken off for a scaled option, and
    // widen the rectangle.
    g->display_rect = SDL_FRect{100, 41, 600, 450};
    res_set_lock(0);
    EXPECT_EQ(g->resize_stamp_ns, (int64_t)fake_now);
    expect_rect(0, 41, 800, 450);
}

TEST_F(Popups, TypedSizesApplyOnlyWhenTheyFitAPass)
{
    struct row {
        const char *w, *h;
        int64_t stamp_before;
        bool applied;
    } const rows[] = {
        {"0", "720", 0, false},        {"1280", "", 0, false},     {"800", "450", 0, false},
        {"1280", "720", 77, false},    {"-5", "720", 0, false},    {"3841", "720", 0, false},
        {"1280", "9999999", 0, false}, {"1280", "2161", 0, false}, {"3840", "2160", 0, true},
        {"1", "1", 0, true},           {"640", "480", 0, true},
    };
    // The largest size accepted is 3840 x 2160, and one more in either direction is refused. 800 x
    // 450 is skipped because it is the current shader size, and 1280 x 720 because a resize is
    // pending. A refused size must leave stamp, option, lock and rectangle as they were, and a
    // width still at 7 shows the last of these.
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        set_text(g->custom_w_text, g->custom_w_len, r.w);
        set_text(g->custom_h_text, g->custom_h_len, r.h);
        g->resize_stamp_ns = r.stamp_before, g->res_opt = RES_FULL, g->res_locked = 0;
        g->display_rect = SDL_FRect{5, 6, 7, 8};
        res_apply_typed();
        EXPECT_EQ(g->resize_stamp_ns, r.applied ? 1 : r.stamp_before);
        EXPECT_EQ(g->res_opt, r.applied ? RES_CUSTOM : RES_FULL);
        EXPECT_EQ(g->res_locked, r.applied ? 1 : 0);
        EXPECT_EQ(g->display_rect.w == 7, !r.applied);
    }
    expect_rect(100, 41, 600, 450); /* 640 x 480 best fit */
}

/* "2" of "200" starts a resize; "200" waits for it and is applied when it ends,
 * also once the popup is closed (the bar calls res_apply_waiting every frame),
 * unless an option was picked since. */
TEST_F(Popups, TypedSizeWaitingForAResizeAppliesAfterThePopupCloses)
{
    struct row {
        const char* why;
        bool pick_option, resize_ends;
        int64_t stamp_after;
    } const rows[] = {
        {"the resize ends", false, true, 1},
        {"a resize still in flight", false, false, 77},
        {"an option picked since", true, true, 0},
    };
    // The order of the rows matters: the second ends with its size still waiting, and the pick in
    // the third drops it, so nothing is left waiting for a later test.
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // The state after the "2" was applied: the shader is 320 x 2, so the typed 320 x 200
        // differs from it and is worth applying.
        g->shader_w = 320, g->shader_h = 2, g->res_opt = RES_FULL;
        g->display_rect = SDL_FRect{5, 6, 7, 8};
        set_text(g->custom_w_text, g->custom_w_len, "320");
        set_text(g->custom_h_text, g->custom_h_len, "200");
        g->resize_stamp_ns = 77;
        res_apply_typed();
        EXPECT_EQ(g->resize_stamp_ns, 77);
        // RES_CUSTOM sets no stamp and moves no rectangle, so a stamp of 0 at the end can only
        // mean that the waiting size was dropped.
        if (r.pick_option)
            res_pick_option(RES_CUSTOM, 800, 450);
        if (r.resize_ends)
            g->resize_stamp_ns = 0;
        res_apply_waiting();
        EXPECT_EQ(g->resize_stamp_ns, r.stamp_after);
        if (r.stamp_after == 1) {
            EXPECT_EQ(g->res_opt, RES_CUSTOM);
            expect_rect(40, 41, 720, 450); /* 320 x 200 best fit */
            g->shader_w = 320, g->shader_h = 200, g->resize_stamp_ns = 0;
            res_apply_waiting(); /* applied once */
            EXPECT_EQ(g->resize_stamp_ns, 0);
        }
    }
}

TEST_F(Popups, TabWalksTheSizeFields)
{
    const struct nk_rect r = nk_rect(82, 100, 300, 7 * (13 + 28));
    const nk_flags flags = NK_WINDOW_TITLE | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER;
    g->resize_stamp_ns = 77; /* a resize pending: typing only edits the texts */
    gui_fixture f;
    auto draw = [&](nk_context* ctx) { draw_res_popup(ctx, r, flags, 0); };
    // Types s for one frame and names the field whose text changed: "w", "h", both, or an empty
    // string when no field had the focus. The old texts are copied first because the popup edits
    // the buffers in place.
    auto type = [&](const char* s) {
        const std::string w(g->custom_w_text, g->custom_w_len),
            h(g->custom_h_text, g->custom_h_len);
        f.frame({gui_text(s)}, draw);
        return std::string(std::string(g->custom_w_text, g->custom_w_len) != w ? "w" : "") +
               (std::string(g->custom_h_text, g->custom_h_len) != h ? "h" : "");
    };
    f.frame({}, draw);
    EXPECT_EQ(type("1"), "");  /* nothing focused */
    // The value is a request to move the focus, not the focused field. Drawing the popup carries
    // it out and sets it back to 0, so a frame must be drawn before typing. With nothing focused,
    // a step back lands on the width.
    g->custom_edit_focus = -1; /* Shift+Tab */
    f.frame({}, draw);
    EXPECT_EQ(g->custom_edit_focus, 0);
    EXPECT_EQ(type("2"), "w");
    g->custom_edit_focus = 1; /* Tab */
    f.frame({}, draw);
    EXPECT_EQ(g->custom_edit_focus, 0);
    EXPECT_EQ(type("3"), "h");
    g->custom_edit_focus = 1; /* Tab past the height: no field */
    f.frame({}, draw);
    EXPECT_EQ(g->custom_edit_focus, 0);
    EXPECT_EQ(type("4"), "");
    g->custom_edit_focus = -1;
    f.frame({}, draw);
    EXPECT_EQ(type("5"), "w");
}

/* The shared rule, counted from the time on screen the caller passes: a click
 * whose press was made 300 ms after it (polled after a poll that began then)
 * leaves the popup however late the frame, one made 500 ms after closes it. */
TEST_F(Popups, ResolutionClosesOnAClickOutsideAfterTheGrace)
{
    const struct nk_rect r = nk_rect(82, 100, 300, 200);
    gui_fixture f;
    // Taken before any click, because click moves fake_now and the grace must keep counting from
    // the same moment.
    const int64_t shown = (int64_t)fake_now;
    auto draw = [&](nk_context* ctx) { draw_res_popup(ctx, r, NK_WINDOW_BORDER, shown); };
    auto click = [&](float x, float y, int64_t made_after_ms) {
        // Two polls 1 ms apart date the press by the start of the first. The clock then jumps to
        // 5000 ms, so a popup that measured the grace by the frame's time would close on the 300
        // ms click and fail the first check.
        gui_events_polled(shown + made_after_ms * ms);
        gui_events_polled(shown + (made_after_ms + 1) * ms);
        gui_press_taken();
        fake_now = (uint64_t)(shown + 5000 * ms);
        f.frame({gui_move(x, y), gui_press(x, y)}, draw);
        f.frame({gui_release(x, y)}, draw);
    };
    click(700, 500, 300);
    EXPECT_EQ(g->gui_popup, POPUP_RESOLUTION); /* within 400 ms */
    click(150, 110, 500);
    EXPECT_EQ(g->gui_popup, POPUP_RESOLUTION); /* inside */
    click(700, 500, 500);
    EXPECT_EQ(g->gui_popup, 0);
}

// Both halves click the same label and differ only in audio_only. The toolkit is built anew for
// each, so no mouse or widget state carries over from the refused click.
TEST_F(Popups, VideoRecordingGreysOutTheSizeControlsOnly)
{
    ScopedValue<uint8_t> audio_only{g->recorder.audio_only, 0};
    const struct nk_rect r = nk_rect(82, 100, 300, 7 * (13 + 28));
    auto draw = [&](nk_context* ctx) {
        draw_res_popup(ctx, r, NK_WINDOW_TITLE | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_BORDER, 0);
    };
    g->recorder.recording = 1;
    {
        gui_fixture f;
        ASSERT_TRUE(click_label(f, draw, "Lock Shader Resolution"));
        EXPECT_EQ(g->res_locked, 0);
    }
    g->recorder.audio_only = 1; /* sound only: the size may change */
    {
        gui_fixture f;
        ASSERT_TRUE(click_label(f, draw, "Lock Shader Resolution"));
        EXPECT_EQ(g->res_locked, 1);
        EXPECT_EQ(g->res_opt, RES_CUSTOM);
    }
}

TEST(SetResFromOpt, PresetsOnly)
{
    for (int opt = 0; opt < RES_CUSTOM; opt++) {
        int w = -1, h = -1;
        set_res_from_opt(opt, &w, &h);
        EXPECT_EQ(w, res_preset_sizes[opt][0]);
        EXPECT_EQ(h, res_preset_sizes[opt][1]);
    }
    int w = -1, h = -1;
    // The loop above compares with the same table the function may read from, so a wrong entry
    // would pass there. This pins one preset to its actual numbers.
    set_res_from_opt(5, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // For a value that is no preset the outputs are left untouched, at both ends of the range. A
    // caller must therefore fill in the width and height before the call.
    for (int opt : {(int)RES_CUSTOM, -1, 99}) {
        w = 3, h = 4;
        set_res_from_opt(opt, &w, &h);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 4);
    }
}

} // namespace
