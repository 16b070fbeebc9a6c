/* Input scripts over several frames: buttons act on press, focus of
 * overlapping windows, wheel step and clamp, the close button, slider drag. */
#include <gtest/gtest.h>

#include "support/gui_fixture.h"

namespace {

const struct nk_rect panel_rect = {800, 41, 400, 524};

/* A button in the first row of a NO_SCROLLBAR window: (804, 45, 392, 29). */
nk_bool button_frame(gui_fixture& f, const std::vector<gui_event>& script)
{
    nk_bool pressed = 0;
    f.frame(script, [&](nk_context* c) {
        nk_begin(c, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(c, 0, 1);
        pressed = nk_button_label(c, "OK");
        nk_end(c);
    });
    return pressed;
}

TEST(GuiInput, ButtonsActOnPressOnly)
{
    gui_fixture f;
    EXPECT_FALSE(button_frame(f, {gui_move(900, 50)}));
    EXPECT_TRUE(button_frame(f, {gui_press(900, 50)}));
    EXPECT_FALSE(button_frame(f, {})) << "holding does not fire again";
    EXPECT_FALSE(button_frame(f, {gui_release(900, 50)})) << "release does not fire";
    /* A press outside that is released inside fires nothing. */
    EXPECT_FALSE(button_frame(f, {gui_press(900, 200)}));
    EXPECT_FALSE(button_frame(f, {gui_move(900, 50), gui_release(900, 50)}));
    /* Press and release within one frame: the button is up when the frame is
     * built, so nothing fires (the rule tests the button being down). */
    EXPECT_FALSE(button_frame(f, {gui_press(900, 50), gui_release(900, 50)}));
}

TEST(GuiInput, OverlappingWindowsFocusAndInput)
{
    gui_fixture f;
    nk_bool a_pressed = 0, b_pressed = 0;
    auto build = [&](nk_context* c) {
        a_pressed = b_pressed = 0;
        if (nk_begin(c, "A", nk_rect(0, 0, 200, 200), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(c, 150, 1);
            a_pressed = nk_button_label(c, "a");
        }
        nk_end(c);
        if (nk_begin(c, "B", nk_rect(100, 100, 200, 200), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(c, 150, 1);
            b_pressed = nk_button_label(c, "b");
        }
        nk_end(c);
    };
    f.frame({}, build);
    EXPECT_TRUE(nk_window_is_active(&f.ctx, "B")) << "the newest window is on top";
    /* Where both overlap, only the top window takes the press. */
    f.frame({gui_press(150, 120)}, build);
    EXPECT_FALSE(a_pressed);
    EXPECT_TRUE(b_pressed);
    f.frame({gui_release(150, 120)}, build);
    /* A press on A where B is not raises A and acts at once. */
    f.frame({gui_press(50, 50)}, build);
    EXPECT_TRUE(a_pressed);
    EXPECT_TRUE(nk_window_is_active(&f.ctx, "A"));
    f.frame({gui_release(50, 50)}, build);
    f.frame({gui_press(150, 120)}, build);
    EXPECT_TRUE(a_pressed);
    EXPECT_FALSE(b_pressed);
    /* Hovering B's free part with the button up raises nothing while A
     * overlaps B. */
    f.frame({gui_release(150, 120), gui_move(250, 250)}, build);
    EXPECT_TRUE(nk_window_is_active(&f.ctx, "A"));
}

/* 30 rows in a 200 x 200 window: visible height 190 (footer 10), extent 994. */
nk_uint wheel_frame(gui_fixture& f, float wheel)
{
    f.frame({gui_move(50, 50), gui_wheel(wheel)}, [](nk_context* c) {
        nk_begin(c, "s", nk_rect(0, 0, 200, 200), 0);
        nk_layout_row_dynamic(c, 0, 1);
        for (int i = 0; i < 30; ++i)
            nk_label(c, "row", NK_TEXT_LEFT);
        nk_end(c);
    });
    nk_uint x = 0, y = 0;
    struct nk_window* w = nk_window_find(&f.ctx, "s");
    if (w) {
        x = w->scrollbar.x;
        y = w->scrollbar.y;
    }
    EXPECT_EQ(x, 0u);
    return y;
}

TEST(GuiInput, WheelStepAndClamp)
{
    gui_fixture f;
    EXPECT_EQ(wheel_frame(f, 0), 0u);
    EXPECT_EQ(wheel_frame(f, -1), 19u) << "10% of the visible height per unit";
    EXPECT_EQ(wheel_frame(f, -2), 57u);
    EXPECT_EQ(wheel_frame(f, -100), 994u - 190u) << "clamped at the end";
    EXPECT_EQ(wheel_frame(f, 1000), 0u) << "clamped at the start";
    EXPECT_EQ(f.ctx.input.mouse.scroll_delta.y, 0) << "the panel consumed the wheel";
}

TEST(GuiInput, CloseButtonHidesWindow)
{
    gui_fixture f;
    nk_bool shown = 0;
    auto build = [&](nk_context* c) {
        shown = nk_begin(c, "Demo", nk_rect(10, 10, 300, 200),
                         NK_WINDOW_TITLE | NK_WINDOW_CLOSABLE | NK_WINDOW_BORDER);
        nk_end(c);
    };
    f.frame({}, build);
    EXPECT_TRUE(shown);
    f.frame({gui_press(295, 24)}, build); /* close button (285, 14, 21, 21) */
    EXPECT_FALSE(shown);
    EXPECT_TRUE(nk_window_is_hidden(&f.ctx, "Demo"));
    f.frame({gui_release(295, 24)}, build);
    EXPECT_FALSE(shown) << "stays hidden until shown again";
    nk_window_show(&f.ctx, "Demo", NK_SHOWN);
    f.frame({}, build);
    EXPECT_TRUE(shown);
}

TEST(GuiInput, SliderDragsInWholeSteps)
{
    gui_fixture f;
    float value = 5;
    auto build = [&](nk_context* c) {
        nk_begin(c, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(c, 0, 1);
        nk_slider_float(c, 0, &value, 10, 1);
        nk_end(c);
    };
    /* Track from 814, 37.2 px per step: cursor centre at 1000 for 5. */
    f.frame({gui_press(1000, 59)}, build);
    EXPECT_EQ(value, 5);
    f.frame({gui_move(1075, 59)}, build);
    EXPECT_EQ(value, 7);
    f.frame({gui_move(1300, 300)}, build);
    EXPECT_EQ(value, 10) << "follows outside the widget, clamped";
    f.frame({gui_release(1300, 300)}, build);
    f.frame({gui_move(820, 59)}, build);
    EXPECT_EQ(value, 10) << "moves only while held";
    /* A press on the bar away from the cursor does nothing. */
    f.frame({gui_press(850, 59)}, build);
    f.frame({gui_move(840, 59)}, build);
    EXPECT_EQ(value, 10);
}

TEST(GuiInput, TextInputKeepsWithinBuffer)
{
    gui_fixture f;
    nk_input_begin(&f.ctx);
    for (int i = 0; i < 20; ++i)
        nk_input_unicode(&f.ctx, 0x00E9); /* two bytes each */
    nk_input_end(&f.ctx);
    EXPECT_EQ(f.ctx.input.keyboard.text_len, 14);
}

} // namespace
