/* The Settings panel on the application record, drawn with the headless toolkit
 * beside the real frame thread: paused edits reach the redraw they ask for, the
 * Speed tab's statistics and window over the work-time ring, the shader's own
 * controls, and the buttons. The frame thread's clock and sleep are the test's. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "core/app_state.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"
#include "shaders/runtime.h"
#include "support/gui_fixture.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace lx::windows { /* prefs.cpp's page, not exported */
void prefs_show_page(int page);
} // namespace lx::windows

namespace {

constexpr int kW = 1200, kH = 565;

uint64_t test_clock() { return 0; }
void test_delay(uint64_t) {}

/* What Main's frame saw when it drew. */
struct seen_uniforms {
    float time, frame_rate, scroll;
    vec4 mouse;
    vec2 drag;
};
std::vector<seen_uniforms> seen;

/* Holds Main's frame in flight while set. */
std::atomic<bool> hold_frames{false};

void note_frame(void*, int, int)
{
    seen.push_back({iTime, iFrameRate, u_scroll, iMouse, u_drag});
    while (hold_frames)
        std::this_thread::yield();
}

int user_gui_calls = 0, user_gui_running = -1;
int user_gui_asks_redraw(struct nk_context*, int running)
{
    user_gui_calls++;
    user_gui_running = running;
    return 1;
}

class SettingsPanel : public RuntimeEnv {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, test_clock};
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, test_delay};
    ScopedValue<float> font_size{g->font_size, 13.0f};
    ScopedValue<int32_t> mode{g->gui_mode, GUI_NORMAL};
    ScopedValue<int32_t> playing{g->playing, 0};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> reinit{g->req_reinit, 0};
    ScopedValue<int32_t> exporting{g->clip.exporting, 0};
    ScopedValue<int32_t> fps_limit{g->fps_limit, 0};
    ScopedValue<shader_slot*> cur_slot{g->cur_slot, &shader_slots[PASS_MAIN]};
    ScopedValue<float> time_delta{iTimeDelta};
    ScopedValue<float> frame_rate{iFrameRate};
    ScopedValue<int> frame{iFrame};
    ScopedValue<vec4> mouse{iMouse};
    ScopedValue<vec2> drag{u_drag};
    ScopedValue<float> scroll{u_scroll};
    gui_fixture ui;

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        seen.clear();
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 2;
        make_pass(PASS_MAIN, 8, 6, 0, true);
        shader_slots[PASS_MAIN].mainFrame = note_frame;
        shader_slots[PASS_MAIN].has_mainFrame = 1;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        g->user_event_type = SDL_RegisterEvents(1);
    }
    void TearDown() override
    {
        frame_thread_stop();
        frame_sync_destroy();
        g->frame_request = g->frame_done_code = 0;
        *frame_inputs_lock() = frame_inputs{};
        frame_inputs_unlock();
        std::memset(g->work_times, 0, sizeof g->work_times);
        g->work_time_count = g->work_time_next = g->work_time_window = 0;
        g->graph_paused = 0;
        g->last_work_ms = 0;
        g->icon_state = 0;
        g->shader_w = g->shader_h = 0;
        g->fps_text[0] = '\0';
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        RuntimeEnv::TearDown();
    }

    void draw(const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [](nk_context* ctx) { draw_settings_panel_for_test(ctx); });
    }
    static void draw_settings_panel_for_test(nk_context* ctx)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = g->user_event_type;
        draw_settings_panel(ctx, kW, kH, &e);
    }
    void click(float x, float y)
    {
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
    }
    /* The drawn text starting with s, or an empty box when none is drawn. */
    gui_cmd text_of(const std::string& s)
    {
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.text.rfind(s, 0) == 0)
                return c;
        return gui_cmd{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
    }
    std::string line_of(const std::string& s) { return text_of(s).text; }
    void click_text(const std::string& s)
    {
        const gui_cmd c = text_of(s);
        ASSERT_EQ(c.type, NK_COMMAND_TEXT) << s << " is not drawn";
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
    }
    /* Clicks the increment arrow of the property whose label starts with s: the
     * rightmost arrow on its line. */
    void click_increment(const std::string& s)
    {
        const gui_cmd label = text_of(s);
        ASSERT_EQ(label.type, NK_COMMAND_TEXT) << s << " is not drawn";
        gui_cmd arrow{NK_COMMAND_NOP, -1, 0, 0, 0, {}, ""};
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TRIANGLE_FILLED))
            if (t.y >= label.y - 4 && t.y <= label.y + label.h + 4 && t.x > arrow.x)
                arrow = t;
        ASSERT_GT(arrow.x, 0) << "no arrow beside " << s;
        /* A right arrow's first corner is its top left. */
        click((float)arrow.x + 3, (float)arrow.y + 3);
    }
    void show_tab(const char* tab)
    {
        draw();
        click_text(tab);
        draw();
    }
    /* The main loop's part while paused: the pending redraw is sent and drawn. */
    void run_pending_redraw()
    {
        ASSERT_EQ(g->pending_request, REDRAW);
        g->pending_request = 0;
        ASSERT_EQ(frame_request_send(REDRAW), 1);
        EXPECT_EQ(frame_done_wait(), REDRAW);
    }
    static void stage(vec4 m, float rate)
    {
        frame_inputs* in = frame_inputs_lock();
        in->mouse = m;
        in->frame_rate = rate;
        frame_inputs_unlock();
    }
    void start_frames()
    {
        g->cur_slot_idx = PASS_MAIN;
        ASSERT_EQ(set_shader_tex(&shader_slots[PASS_MAIN]), 1);
        g->icon_state = 2;
        ASSERT_EQ(frame_thread_start(), 1);
    }
};

/* Paused edits are what the redraw renders: the mouse and frame rate through
 * the staged inputs every request copies over the uniforms, the time in place. */
TEST_F(SettingsPanel, PausedEditsReachTheRedraw)
{
    stage(vec4{5, 6, 7, 8}, 30.0f);
    iTime = 10.0f;
    start_frames();
    ASSERT_EQ(frame_request_send(REDRAW), 1);
    ASSERT_EQ(frame_done_wait(), REDRAW);
    show_tab("Uniforms");

    click_increment("iTime:");
    EXPECT_FLOAT_EQ(iTime, 11.0f);
    run_pending_redraw();

    click_text("5, 6, 7, 8"); /* the iMouse drop-down */
    draw();
    click_increment("X:");
    run_pending_redraw();
    draw(); /* the drop-down closes on a click outside */
    click(1000, 540);
    draw();

    click_increment("iFrameRate:");
    EXPECT_STREQ(g->fps_text, "31.0 fps");
    run_pending_redraw();

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FLOAT_EQ(seen[1].time, 11.0f);
    EXPECT_FLOAT_EQ(seen[2].mouse.x, 6.0f) << "the edited mouse, not the staged one";
    EXPECT_FLOAT_EQ(seen[2].mouse.w, 8.0f);
    EXPECT_FLOAT_EQ(seen[3].frame_rate, 31.0f);
    EXPECT_FLOAT_EQ(seen[3].mouse.x, 6.0f);
    EXPECT_FLOAT_EQ(seen[3].time, 11.0f) << "a redraw does not move time";
}

/* The main loop's order while playing: a frame is sent, then the GUI drawn while
 * it renders. Every tab reads what the frame thread writes (the ring, the
 * uniforms, the channel resolutions); under ThreadSanitizer this catches a read
 * outside the frame protocol. */
TEST_F(SettingsPanel, TabsDrawWhileFramesRender)
{
    ScopedValue<do_user_gui_fn> fn{shader_slots[PASS_MAIN].do_user_gui, user_gui_asks_redraw};
    start_frames();
    g->playing = 1;
    draw();
    for (const char* tab : {"Speed", "Uniforms", "Custom", "Channels"}) {
        click_text(tab);
        for (int i = 0; i < 20; i++) {
            ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
            draw();
            EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
        }
        if (std::string(tab) == "Uniforms") {
            EXPECT_EQ(line_of("512x"), "512x512 history") << "the read-only form while playing";
            /* The form shows the last finished frame's time, drawn while the
             * next frame renders. */
            char time_text[32];
            std::snprintf(time_text, sizeof time_text, "%.4f", (double)iTime);
            hold_frames = true;
            ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
            draw();
            hold_frames = false;
            EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
            EXPECT_EQ(line_of(time_text), time_text);
        }
    }
    /* Pausing turns the form editable with a frame still in flight, one that has
     * advanced the uniforms the form shows: the form waits for it. */
    click_text("Uniforms");
    hold_frames = true;
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold_frames = false;
    });
    g->playing = 0;
    draw();
    EXPECT_TRUE(frame_is_idle());
    releaser.join();
    EXPECT_NE(text_of("iTimeDelta:").type, NK_COMMAND_NOP);
    frame_done_wait();
    EXPECT_EQ(g->pending_request, 0) << "drawing alone asks for no frame";
}

/* The rest of the window while frames render: the Top Bar's tabs switch the
 * displayed slot (the frame thread reads the slot and the enabled set), and the
 * Cube A size chosen in Preferences waits for a frame that is in flight before
 * it reallocates the faces. */
TEST_F(SettingsPanel, SlotTabsAndCubeASizeWhileFramesRender)
{
    ScopedValue<int32_t> slot_idx{g->cur_slot_idx};
    int32_t saved_enabled[SHADER_SLOT_COUNT];
    std::copy(std::begin(g->slot_enabled), std::end(g->slot_enabled), saved_enabled);
    int gui_h = kH;
    auto whole = [&](const std::vector<gui_event>& script) {
        ui.frame(script, [&](nk_context* ctx) { draw_gui(ctx, kW, gui_h); });
    };
    auto press = [&](float x, float y) {
        whole({gui_move(x, y), gui_press(x, y)});
        whole({gui_release(x, y)});
    };
    auto text_at = [&](const std::string& t) {
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.text == t)
                return c;
        return gui_cmd{NK_COMMAND_NOP, 0, 0, 0, 0, {}, ""};
    };
    start_frames();
    g->playing = 1;
    whole({});
    for (int round = 0; round < 10; round++) {
        ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
        press(138, 18); /* Buffer A */
        EXPECT_EQ(g->cur_slot_idx, PASS_A);
        press(44, 18); /* Main */
        EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
    }
    EXPECT_EQ(g->cur_slot_idx, PASS_MAIN);

    g->gui_mode = GUI_PREFS; /* the fixture puts the mode back */
    lx::windows::prefs_show_page(1);
    gui_h = 2000; /* every Behavior row in view */
    g->prefs.cube_a_res = 0;
    whole({});
    const gui_cmd shown = text_at(cube_a_res_enum2str(0));
    ASSERT_EQ(shown.type, NK_COMMAND_TEXT) << "the Cube A row";
    press((float)shown.x + 2, (float)shown.y + 2);
    const gui_cmd other = text_at(cube_a_res_enum2str(1));
    ASSERT_EQ(other.type, NK_COMMAND_TEXT) << "the drop-down's second size";
    hold_frames = true;
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold_frames = false;
    });
    press((float)other.x + 2, (float)other.y + 2);
    EXPECT_TRUE(frame_is_idle()) << "the size changed only after the frame finished";
    releaser.join();
    EXPECT_EQ(g->prefs.cube_a_res, 1);
    EXPECT_EQ(frame_done_wait(), NEXT_FRAME);
    std::copy(std::begin(saved_enabled), std::end(saved_enabled), g->slot_enabled);
}

/* The ring's newest samples, oldest first across the wrap, against the budget
 * of the frame-rate limit and the chart's top. */
TEST_F(SettingsPanel, SpeedRing)
{
    const struct {
        const char* name;
        int fps_limit, next, count;
        std::vector<float> newest; /* written ending at next - 1 */
        const char* avg_line;
        const char* budget_line;
        float top; /* the chart's upper value */
    } cases[] = {
        {"wraps",
         60,
         3,
         5,
         {1, 2, 3, 4, 5},
         "Avg: 3.00  Min: 1.00  Max: 5.00  (5 samples)",
         "Budget: 16.67 ms  (60 fps target)",
         1.15f * 1000 / 60},
        {"no limit",
         0,
         10,
         2,
         {40, 20},
         "Avg: 30.00  Min: 20.00  Max: 40.00  (2 samples)",
         "Budget: 16.67 ms  (0 fps target)",
         1.15f * 40},
        {"at least 1",
         5000,
         0,
         3,
         {0.1f, 0.2f, 0.1f},
         "Avg: 0.13  Min: 0.10  Max: 0.20  (3 samples)",
         "Budget: 0.20 ms  (5000 fps target)",
         1},
    };
    show_tab("Speed");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->fps_limit = c.fps_limit;
        std::fill(std::begin(g->work_times), std::end(g->work_times), 900.0f);
        const int n = (int)c.newest.size();
        for (int i = 0; i < n; i++)
            g->work_times[(c.next - n + i + WORK_RING_SIZE) % WORK_RING_SIZE] = c.newest[i];
        g->work_time_next = c.next;
        g->work_time_count = c.count;
        g->last_work_ms = 4.0f;
        draw();
        EXPECT_EQ(line_of("Last:"), "Last: 4.00 ms  (250.0 fps)");
        EXPECT_EQ(line_of("Avg:"), c.avg_line);
        EXPECT_EQ(line_of("Budget:"), c.budget_line);

        /* The budget line's height in the plot gives the chart's top value. */
        const nk_color budget_color = {255, 120, 80, 255};
        const nk_color chart_bg = ui.ctx.style.chart.background.data.color;
        float hline_y = -1, plot_top = -1, plot_h = -1;
        for (const gui_cmd& l : ui.commands_of(NK_COMMAND_LINE))
            if (l.h == 0 && l.color.r == budget_color.r && l.color.g == budget_color.g &&
                l.color.b == budget_color.b)
                hline_y = (float)l.y;
        for (const gui_cmd& r : ui.commands_of(NK_COMMAND_RECT_FILLED))
            if (r.color.r == chart_bg.r && r.color.g == chart_bg.g && r.color.b == chart_bg.b &&
                r.h >= 60) {
                const float pad = ui.ctx.style.chart.padding.y, border = ui.ctx.style.chart.border;
                plot_top = (float)r.y - border + pad;
                plot_h = (float)r.h + 2 * border - 2 * pad;
            }
        ASSERT_GT(hline_y, 0);
        ASSERT_GT(plot_h, 0);
        const float budget = c.fps_limit > 0 ? 1000.0f / (float)c.fps_limit : 16.666666f;
        const float frac = (plot_top + plot_h - hline_y) / plot_h;
        EXPECT_NEAR(budget / frac, c.top, 0.03f * c.top);
    }
}

TEST_F(SettingsPanel, SpeedWindowAndPause)
{
    show_tab("Speed");
    g->work_time_window = 0; /* unset reads as 128 */
    g->work_time_count = 128;
    g->work_time_next = 128;
    std::fill(std::begin(g->work_times), std::end(g->work_times), 2.0f);
    draw();
    EXPECT_EQ(line_of("Avg:"), "Avg: 2.00  Min: 2.00  Max: 2.00  (128 samples)");

    click_text("128"); /* the selected one: nothing */
    EXPECT_EQ(g->work_time_window, 0);
    click_text("64");
    EXPECT_EQ(g->work_time_window, 64);
    EXPECT_EQ(g->work_time_count, 64) << "cut at once";
    click_text("256");
    EXPECT_EQ(g->work_time_window, 256);
    EXPECT_EQ(g->work_time_count, 64) << "grows as frames come";

    draw();
    EXPECT_EQ(line_of("Shader work time"), "Shader work time (ms)");
    const gui_cmd avg = text_of("Avg:");
    click(1000, (float)avg.y + 100); /* inside the chart */
    EXPECT_EQ(g->graph_paused, 1);
    draw();
    EXPECT_EQ(line_of("Shader work time"), "Shader work time (ms)  [Paused - click graph]");
    click(1000, (float)avg.y + 100);
    EXPECT_EQ(g->graph_paused, 0);

    g->work_time_count = 0;
    draw();
    EXPECT_EQ(line_of("No samples yet"), "No samples yet \xe2\x80\x94 run a shader.");
    EXPECT_EQ(text_of("Avg:").type, NK_COMMAND_NOP);
}

TEST_F(SettingsPanel, CustomTab)
{
    show_tab("Custom");
    EXPECT_EQ(line_of("No User GUI"), "No User GUI Provided");

    ScopedValue<do_user_gui_fn> fn{shader_slots[PASS_MAIN].do_user_gui, user_gui_asks_redraw};
    const struct {
        const char* name;
        bool playing, exporting;
        int running, pending;
    } cases[] = {
        {"paused", false, false, 0, REDRAW},
        {"playing", true, false, 1, 0},
        {"exporting", false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->playing = c.playing;
        g->clip.exporting = c.exporting;
        g->pending_request = 0;
        user_gui_calls = 0;
        draw();
        EXPECT_EQ(user_gui_calls, 1);
        EXPECT_EQ(user_gui_running, c.running);
        EXPECT_EQ(g->pending_request, c.pending);
    }
}

/* Re-init and Open Shader act on the main screen only, and not during an export. */
TEST_F(SettingsPanel, Buttons)
{
    const struct {
        const char* name;
        int mode;
        bool exporting, acts;
    } cases[] = {
        {"main screen", GUI_NORMAL, false, true},
        {"exporting", GUI_NORMAL, true, false},
        {"covered", GUI_ABOUT, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->gui_mode = c.mode;
        g->clip.exporting = c.exporting;
        g->req_reinit = 0;
        draw();
        click_text("Open Shader");
        SDL_Event e;
        const int pushed =
            SDL_PeepEvents(&e, 1, SDL_GETEVENT, g->user_event_type, g->user_event_type);
        EXPECT_EQ(pushed, c.acts ? 1 : 0);
        if (pushed == 1) {
            EXPECT_EQ(e.user.code, EVENT_OPEN_SHADER);
        }
        const gui_cmd open = text_of("Open Shader");
        click(810, (float)open.y + (float)open.h / 2); /* the re-init button */
        EXPECT_EQ(g->req_reinit, c.acts ? 1 : 0);
        /* A tab click on a covered panel leaves the shown tab. */
        click_text("Speed");
        draw();
        EXPECT_EQ(text_of("Avg:").type == NK_COMMAND_TEXT ||
                      text_of("No samples").type == NK_COMMAND_TEXT,
                  c.mode == GUI_NORMAL);
        g->gui_mode = GUI_NORMAL;
        show_tab("Channels");
    }
}

} // namespace
