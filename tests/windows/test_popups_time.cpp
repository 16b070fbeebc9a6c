/* The Time and Errors popups on the headless toolkit: the Errors window's place
 * and size for few and many messages, the list oldest first across the ring's
 * wrap, Dismiss; the loop durations keeping one selected, looping, the speed
 * limits and the engine call; and both popups drawn while other threads log
 * errors and read the frame thread's fields. audio_apply_speed is wrapped at
 * link time to count the calls. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "shaders/frame.h"
#include "support/gui_fixture.h"
#include "support/scoped_restore.h"
#include "windows/windows_env.h"
#include "windows/windows_internal.hpp"

namespace {

struct speed_call {
    int reseek;
    float speed;
};
std::vector<speed_call> speed_calls;

} // namespace

extern "C" void __wrap_audio_apply_speed(int reseek)
{
    speed_calls.push_back({reseek, g->time_speed});
}

namespace {

constexpr int kH = kMainScreenH;

class PopupsTime : public ::testing::Test {
  protected:
    main_screen_geometry screen;
    ScopedValue<int32_t> loop_on{g->loop_on, 0};
    ScopedValue<int32_t> reset_on_loop{g->reset_frame_on_loop, 1};
    ScopedValue<float> loop_time{g->loop_time, 60.0f};
    ScopedValue<float> speed{g->time_speed, 1.0f};
    gui_fixture ui;

    void SetUp() override
    {
        if (!g->frame_mutex)
            g->frame_mutex = SDL_CreateMutex();
        clear_log();
        speed_calls.clear();
    }
    void TearDown() override { clear_log(); }
    static void clear_log()
    {
        g->error_count = g->error_next = 0;
        gui_error_clear();
    }

    static void build(nk_context* ctx)
    {
        if (g->gui_popup == POPUP_TIME)
            draw_time_popup(ctx);
        else if (g->gui_popup == POPUP_ERRORS)
            draw_errors_popup(ctx);
    }
    void draw(const std::vector<gui_event>& script = {}) { ui.frame(script, build); }
    const gui_cmd* find_text(const std::string& s) { return ui.find_text(s); }
    void click_at(float x, float y) { ui.click(x, y, build); }
    /* Press and release on the text drawn as s, over two frames. */
    void click_text(const std::string& s) { ASSERT_TRUE(ui.click_text(s, build)) << s; }
    /* Texts drawn inside the error_log group, in order. */
    std::vector<gui_cmd> listed()
    {
        std::vector<gui_cmd> out;
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
            if (t.text != "Errors" && t.text != "Dismiss")
                out.push_back(t);
        return out;
    }
    struct nk_rect window(const char* name) { return nk_window_find(&ui.ctx, name)->bounds; }
};

/* ---- Errors ------------------------------------------------------------------------------------
 */

TEST_F(PopupsTime, ErrorsSizeOrderAndPlace)
{
    const std::string long_msg(200, 'w');
    const struct {
        int messages;
        float anchor; /* the status field's left edge handed over by the bar */
        bool long_last;
        float x, h;
        const char* first;
        const char* last;
        int shown;
        bool vertical_bar;
    } cases[] = {
        /* e = 33 at font 13: a 29 px title, the Dismiss row, the group (18 px of
         * scrollbar and padding and a row per message, at least one, at most
         * eight) and 8 px. With more than eight the first eight are in view. */
        {0, 300, false, 300, 121, "No errors", "No errors", 1, false},
        {3, 300, false, 300, 187, "m0", "m2", 3, false},
        {16, 300, false, 300, 352, "m0", "m7", 8, true},
        {17, 300, false, 300, 352, "m1", "m8", 8, true},
        {20, 300, false, 300, 352, "m4", "m11", 8, true},
        {3, 500, false, 400, 187, "m0", "m2", 3, false}, /* capped at win_w - 800 */
        {3, 1, false, 2, 187, "m0", "m2", 3, false},     /* near the left edge */
        {3, 0, false, 2, 187, "m0", "m2", 3, false},     /* bar not drawn */
        {2, 300, true, 300, 154, "m0", nullptr, 2, false},
    };
    const float bar_w = ui.ctx.style.window.scrollbar_size.x;
    int short_row_w = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.messages << " messages, anchor " << c.anchor);
        clear_log();
        for (int i = 0; i < c.messages; i++)
            if (c.long_last && i == c.messages - 1)
                gui_error("%s", long_msg.c_str());
            else
                gui_error("m%d", i);
        g->gui_popup = POPUP_ERRORS;
        errors_popup_anchor(c.anchor);
        draw();

        const struct nk_rect r = window("Errors");
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.w, 400);
        EXPECT_EQ(r.h, c.h);
        EXPECT_EQ(r.y + r.h, kH - 2 * 33 - 18);                 /* 10 px above the bar */
        EXPECT_EQ(ui.ctx.style.window.scrollbar_size.x, bar_w); /* restored */

        const std::vector<gui_cmd> rows = listed();
        ASSERT_EQ((int)rows.size(), c.shown);
        EXPECT_EQ(rows.front().text, c.first);
        if (c.last) {
            EXPECT_EQ(rows.back().text, c.last);
        }
        if (c.messages == 0)
            continue;
        const struct nk_color red = {220, 50, 50, 255};
        EXPECT_EQ(std::memcmp(&rows.front().color, &red, sizeof red), 0);
        /* A short message's row is the group's inner width: narrower by the
         * vertical scrollbar when there is one. */
        if (!c.vertical_bar && !c.long_last) {
            short_row_w = rows.front().w;
        } else if (c.vertical_bar) {
            EXPECT_EQ(rows.front().w, short_row_w - (int)bar_w);
        }
        if (c.long_last) {
            EXPECT_GT(rows.back().w, (int)r.w); /* wider than the group: it scrolls sideways */
        }
    }
}

TEST_F(PopupsTime, DismissLowersTheStatusAndCloses)
{
    gui_error("one");
    gui_error("two");
    g->gui_popup = POPUP_ERRORS;
    click_text("Dismiss");
    EXPECT_EQ(g->error_shown, 0);
    EXPECT_EQ(g->gui_popup, 0);
    EXPECT_EQ(g->error_count, 2); /* the messages stay */
}

/* The copy is taken under the log's lock: texts logged meanwhile on another
 * thread are drawn whole, oldest first. Run under ThreadSanitizer. */
TEST_F(PopupsTime, ErrorsDrawWhileAnotherThreadLogs)
{
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        for (int i = 0; !stop; i++)
            gui_error("thread message %d", i);
    });
    g->gui_popup = POPUP_ERRORS;
    for (int frame = 0; frame < 200; frame++) {
        errors_popup_anchor(300);
        draw();
        int prev = -1;
        for (const gui_cmd& t : listed()) {
            if (t.text == "No errors")
                continue;
            int n = -1;
            ASSERT_EQ(std::sscanf(t.text.c_str(), "thread message %d", &n), 1) << t.text;
            ASSERT_EQ(t.text, "thread message " + std::to_string(n));
            EXPECT_GT(n, prev);
            prev = n;
        }
    }
    stop = true;
    logger.join();
}

/* ---- Time --------------------------------------------------------------------------------------
 */

TEST_F(PopupsTime, TimeWindowPlace)
{
    g->gui_popup = POPUP_TIME;
    draw();
    const struct nk_rect r = window("Time");
    EXPECT_EQ(r.x, 800 - 302);
    EXPECT_EQ(r.y, kH - 8 * 33 - 26);
    EXPECT_EQ(r.w, 300);
    EXPECT_EQ(r.h, 6 * 33 + 8);
}

TEST_F(PopupsTime, DurationsKeepOneSelected)
{
    g->gui_popup = POPUP_TIME;
    click_text("60"); /* the selection is the popup's own: start from 60 */
    const struct {
        const char* click;
        int loop_on;
        float preset; /* loop_time before the click */
        const char* label;
        float loop_time;
    } steps[] = {
        {"30", 0, 60, "Loop (0-30s)", 30}, /* applies while looping is off */
        {"30", 0, 45, "Loop (0-30s)", 45}, /* the selected one stays, nothing changes */
        {"2 pi", 0, 30, "Loop (0-6.28s)", 6.2831855f},
        {"10", 1, 6, "Loop (0-10s)", 10},
        {"60", 0, 10, "Loop (0-60s)", 60},
        {"60", 0, 7, "Loop (0-60s)", 7},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.click << " over " << s.preset);
        g->loop_on = s.loop_on;
        g->loop_time = s.preset;
        click_text(s.click);
        draw();
        EXPECT_NE(find_text(s.label), nullptr);
        EXPECT_EQ(g->loop_time, s.loop_time);
        EXPECT_EQ(g->loop_on, s.loop_on);
    }
}

TEST_F(PopupsTime, LoopOnAppliesTheSelectedDuration)
{
    g->gui_popup = POPUP_TIME;
    click_text("30");
    g->loop_time = 99;
    draw();
    std::vector<gui_cmd> offs;
    for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
        if (t.text == "Off")
            offs.push_back(t);
    ASSERT_EQ(offs.size(), 1u); /* looping off, reset on */
    click_at((float)offs[0].x + 2, (float)offs[0].y + 2);
    EXPECT_EQ(g->loop_on, 1);
    EXPECT_EQ(g->loop_time, 30);

    g->loop_time = 99;
    click_text("On"); /* the first "On" is the looping toggle's */
    EXPECT_EQ(g->loop_on, 0);
    EXPECT_EQ(g->loop_time, 99); /* turning it off keeps the time */
}

/* The Speed property's arrows: -0.5 and +0.5 a click, held to -10..10. Each
 * change reaches the frame thread's field first, then the engine, once. */
TEST_F(PopupsTime, SpeedStepsToTheLimitsAndTellsTheEngine)
{
    g->gui_popup = POPUP_TIME;
    const struct {
        float from;
        bool right;
        float to;
        int calls;
    } cases[] = {
        {1, true, 1.5f, 1},  {9.8f, true, 10, 1},    {10, true, 10, 0},
        {1, false, 0.5f, 1}, {-9.8f, false, -10, 1}, {-10, false, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << (c.right ? " +" : " -"));
        g->time_speed = c.from;
        speed_calls.clear();
        draw();
        const std::vector<gui_cmd> arrows = ui.commands_of(NK_COMMAND_TRIANGLE_FILLED);
        ASSERT_EQ(arrows.size(), 2u);
        /* The first point is the left arrow's tip, the right arrow's top left. */
        const gui_cmd& a = arrows[c.right ? 1 : 0];
        click_at((float)a.x + 2, (float)a.y + (c.right ? 3.0f : 0.0f));
        draw();
        EXPECT_EQ(g->time_speed, c.to);
        ASSERT_EQ((int)speed_calls.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(speed_calls[0].reseek, 1);
            EXPECT_EQ(speed_calls[0].speed, c.to);
        }
    }
}

/* Speed and the frame reset change while a stand-in frame thread takes them
 * under frame_mutex, as the real one does. Run under ThreadSanitizer. */
TEST_F(PopupsTime, TimeFieldsChangeWhileTheFrameThreadReads)
{
    g->gui_popup = POPUP_TIME;
    g->time_speed = 0; /* set before the reader starts */
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            frame_lock lock;
            const float v = g->time_speed;
            const int r = g->reset_frame_on_loop;
            if (v >= -10 && v <= 10 && (r == 0 || r == 1))
                reads++;
        }
    });
    for (int i = 0; i < 20; i++) {
        draw();
        const std::vector<gui_cmd> arrows = ui.commands_of(NK_COMMAND_TRIANGLE_FILLED);
        ASSERT_EQ(arrows.size(), 2u);
        click_at((float)arrows[1].x + 2, (float)arrows[1].y + 3);
        gui_cmd reset{};
        reset.x = -1;
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
            if (t.text == "Off" || t.text == "On")
                reset = t; /* the last toggle is the frame reset's */
        ASSERT_GE(reset.x, 0);
        click_at((float)reset.x + 2, (float)reset.y + 2);
    }
    while (reads.load() == 0)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(g->time_speed, 10);
    EXPECT_EQ(g->reset_frame_on_loop, 1); /* twenty flips from on */
    EXPECT_EQ((int)speed_calls.size(), 20);
}

} // namespace
