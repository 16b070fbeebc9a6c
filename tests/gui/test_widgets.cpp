/* Properties, trees, list views, selectables, the colour picker, knobs, style
 * stacks, the software cursor and the window setters, driven by input
 * scripts. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/gui_fixture.h"

namespace {

// Drives Nuklear widgets by script through gui_fixture. A test passes input events and a lambda
// that builds the window, the fixture runs them as a frame, and the test checks returned flags,
// values it owns, window state or draw commands. Interactions such as press, move and release span
// several frames, so one fixture is kept across them, while the table-driven tests take a new one
// for each row to start without leftover state. Positions in the scripts follow from the fixed
// window rectangle, its padding of 4 and the row spacing of 4.
const struct nk_rect win_rect = {0, 0, 400, 300};

/* ---- properties: a row of 30 at (4, 4, 392, 30); with a one-digit value the
 * value field spans x 366..381, the label "A" 19..34, the arrows 9..15 and
 * 385..392 ---- */
constexpr float row1_y = 19, row2_y = 53;
// Points inside those spans in x. The row middles follow from the layout: 4 + 15 = 19, and 4 + 30
// + 4 + 15 = 53 for a second row.
constexpr float value_x = 374, label_x = 25, dec_x = 12, inc_x = 388;

struct prop {
    int value;
    int min = 0, max = 100;
    float inc_per_pixel = 1;
    nk_bool changed = 0;
};

// One frame of a window with a single property. The range and speed are read from p each time, so
// a test can change them between frames.
void prop_frame(gui_fixture& f, prop& p, const std::vector<gui_event>& script)
{
    f.frame(script, [&](nk_context* c) {
        nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(c, 30, 1);
        p.changed = nk_property_int(c, "#A", p.min, &p.value, p.max, 1, p.inc_per_pixel);
        nk_end(c);
    });
}

TEST(GuiProperty, DragArrowsAndTypedValues)
{
    gui_fixture f;
    prop p{5};
    p.inc_per_pixel = 0.5f;
    prop_frame(f, p, {gui_press(label_x, row1_y)});
    EXPECT_FALSE(p.changed);
    // Dragging adds the movement since the last frame: 5 + 20 * 0.5 = 15.
    prop_frame(f, p, {gui_move(label_x + 20, row1_y)});
    EXPECT_EQ(p.value, 15) << "20 px at 0.5 per pixel";
    EXPECT_TRUE(p.changed);
    // 3 px give 1.5, cut to 1, so 15 becomes 16.
    prop_frame(f, p, {gui_move(label_x + 23, row1_y)});
    EXPECT_EQ(p.value, 16) << "integers add the truncated product";
    prop_frame(f, p, {gui_release(label_x + 23, row1_y)});
    prop_frame(f, p, {gui_move(label_x + 80, row1_y)});
    EXPECT_EQ(p.value, 16) << "released: no more drag";
    EXPECT_FALSE(p.changed);

    // The arrows move by the step of 1 and act on the press.
    prop_frame(f, p, {gui_press(dec_x, row1_y)});
    EXPECT_EQ(p.value, 15);
    prop_frame(f, p, {gui_release(dec_x, row1_y)});
    prop_frame(f, p, {gui_press(inc_x, row1_y)});
    EXPECT_EQ(p.value, 16);
    prop_frame(f, p, {gui_release(inc_x, row1_y)});

    /* typed: the shown text is selected on entry, so typing replaces it */
    p.max = 50;
    // 7 px left of the usual spot is 367, still inside the value field.
    prop_frame(f, p, {gui_press(value_x - 7, row1_y)});
    EXPECT_TRUE(nk_window_find(&f.ctx, "w")->edit.active) << "editing turns text input on";
    prop_frame(f, p, {gui_release(value_x - 7, row1_y), gui_text("99")});
    EXPECT_EQ(p.value, 16) << "nothing changes before the commit";
    prop_frame(f, p, {gui_key(NK_KEY_ENTER)});
    EXPECT_EQ(p.value, 50) << "committed on Enter, clamped";
    EXPECT_TRUE(p.changed);
    EXPECT_FALSE(nk_window_find(&f.ctx, "w")->edit.active);
    prop_frame(f, p, {});
    EXPECT_FALSE(p.changed) << "1 only on the frame of a change";
}

TEST(GuiProperty, DecimalEditRejectsLetters)
{
    gui_fixture f;
    prop p{5};
    prop_frame(f, p, {gui_press(value_x, row1_y)});
    // The filter drops the letter and keeps the digits on both sides, leaving 42.
    prop_frame(f, p, {gui_release(value_x, row1_y), gui_text("4a2")});
    prop_frame(f, p, {gui_press(300, 200)});
    EXPECT_EQ(p.value, 42) << "a press outside commits";
}

/* Typing into A and clicking into B commits A's text on A's next draw, in
 * either drawing order. */
class PendingCommit : public ::testing::TestWithParam<bool> {};

TEST_P(PendingCommit, TextTypedInOnePropertySurvivesAClickIntoAnother)
{
    // A window has one property edit state. If B is drawn first, it takes over the edit before A
    // is reached, so A's text has to be kept as pending until A is drawn again.
    bool a_first = GetParam();
    gui_fixture f;
    int a = 5, b = 5;
    auto frame = [&](const std::vector<gui_event>& s) {
        f.frame(s, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 30, 1);
            if (a_first) {
                nk_property_int(c, "#A", 0, &a, 10, 1, 1);
                nk_property_int(c, "#B", 0, &b, 10, 1, 1);
            } else {
                nk_property_int(c, "#B", 0, &b, 10, 1, 1);
                nk_property_int(c, "#A", 0, &a, 10, 1, 1);
            }
            nk_end(c);
        });
    };
    float a_y = a_first ? row1_y : row2_y, b_y = a_first ? row2_y : row1_y;
    frame({gui_press(value_x, a_y)});
    frame({gui_release(value_x, a_y), gui_text("12")});
    frame({gui_press(value_x, b_y)});
    // This extra frame gives A its next draw in both orders, so 12 is committed by now and clamped
    // to 10.
    frame({gui_release(value_x, b_y)});
    EXPECT_EQ(a, 10) << "12 committed, clamped";
    EXPECT_EQ(b, 5);
    const nk_property_state& ps = nk_window_find(&f.ctx, "w")->property;
    EXPECT_TRUE(ps.active);
    EXPECT_EQ(ps.state, 1) << "B is being edited";
    EXPECT_EQ(ps.pending, 0) << "the pending text was used";
}

INSTANTIATE_TEST_SUITE_P(Gui, PendingCommit, ::testing::Bool());

/* The shown number: digits expanded one by one and cut two places after the
 * point; magnitudes around 2^31 and beyond terminate. */
TEST(GuiProperty, NumberText)
{
    // Floats show their stored value: 0.7 is held as about 0.69999999 and is cut to 0.69, and 0.01
    // falls just short and shows 0.00. 0.5 is exact and stops after one digit, while the tiny
    // excess in 0.1 yields the 0 of 0.10.
    struct row {
        double value;
        bool as_float;
        const char* text;
    } rows[] = {
        {1, true, "1"},
        {0.5, true, "0.5"},
        {0.125, true, "0.12"},
        {0.1, true, "0.10"},
        {0.7, true, "0.69"},
        {-0.25, true, "-0.24"},
        {0.01, true, "0.00"},
        {3.14159, true, "3.14"},
        {100, true, "100"},
        {-1e9, false, "-1e+9"},
        {-2e9, false, "-2e+9"},
        {2.147e9, false, "2147000000"},
        {2.148e9, false, "2148000000"},
        {-3e9, false, "-3e+9"},
        {0, false, "0"},
    };
    for (const row& r : rows) {
        gui_fixture f;
        f.frame({}, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 30, 1);
            if (r.as_float) {
                float v = (float)r.value;
                nk_property_float(c, "#n", -1e10f, &v, 1e10f, 1, 1);
            } else {
                double v = r.value;
                nk_property_double(c, "#n", -1e10, &v, 1e10, 1, 1);
            }
            nk_end(c);
        });
        bool found = false;
        for (const gui_cmd& cmd : f.commands_of(NK_COMMAND_TEXT))
            found = found || cmd.text == r.text;
        EXPECT_TRUE(found) << r.value << " should show " << r.text;
    }
}

/* ---- trees ---- */
TEST(GuiTree, StateKeptAcrossFramesAndRowsIndented)
{
    gui_fixture f;
    nk_bool open = 0;
    struct nk_rect inner = {};
    auto frame = [&](const std::vector<gui_event>& s) {
        f.frame(s, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            open = nk_tree_push(c, NK_TREE_TAB, "T", NK_MINIMIZED);
            if (open) {
                nk_layout_row_dynamic(c, 20, 1);
                // Asks where the next widget would go without placing one.
                inner = nk_widget_bounds(c);
                nk_tree_pop(c);
            }
            nk_tree_pop(c); /* unmatched: ignored */
            nk_layout_row_dynamic(c, 20, 1);
            // After the tree the row must be back at the full 400 - 2 * 4 = 392.
            struct nk_rect after = nk_widget_bounds(c);
            EXPECT_EQ(after.x, 4);
            EXPECT_EQ(after.w, 392);
            nk_end(c);
        });
    };
    frame({});
    EXPECT_FALSE(open);
    frame({gui_press(100, 10)});
    EXPECT_TRUE(open);
    // Left edge 4 + 10 = 14, width 392 - 14 = 378.
    EXPECT_EQ(inner.x, 14) << "indent 10";
    EXPECT_EQ(inner.w, 378) << "14 narrower";
    frame({gui_release(100, 10)});
    EXPECT_TRUE(open) << "state kept";
    // A second press folds it again; letting go in between did not toggle it.
    frame({gui_press(100, 10)});
    EXPECT_FALSE(open);
}

TEST(GuiTree, StateFormUsesTheCallersVariable)
{
    gui_fixture f;
    enum nk_collapse_states st = NK_MAXIMIZED;
    nk_bool open = 0;
    f.frame({gui_press(100, 10)}, [&](nk_context* c) {
        nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
        // The state lives in st, not in the window: the press flips it from maximized to minimized
        // in this frame, and the call returns the new state.
        open = nk_tree_state_push(c, NK_TREE_NODE, "N", &st);
        if (open)
            nk_tree_state_pop(c);
        nk_end(c);
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(st, NK_MINIMIZED);
}

/* ---- list views ---- */
TEST(GuiListView, VisibleRowsFromScrollAndRowHeight)
{
    // begin is the scroll offset divided by the pitch, rounded down: 185 / 33 gives 5. A height of
    // -7 counts as 1, so the pitch is 1 + 4 = 5 and an offset of 10 starts at row 2.
    struct row {
        int row_height, rows;
        nk_uint scroll;
        int begin, pitch;
    } rows[] = {
        {29, 100, 0, 0, 33},                             /* pitch: row height + spacing 4 */
        {29, 100, 33 * 5, 5, 33},                        /* scrolled by name */
        {29, 100, 33 * 5 + 20, 5, 33},                   /* whole rows only */
        {29, 8, 33 * 5, 5, 33},        {0, 10, 0, 0, 5}, /* a row height below 1 counts as 1 */
        {-7, 100, 10, 2, 5},           {29, 0, 0, 0, 33},
    };
    for (const row& r : rows) {
        gui_fixture f;
        struct nk_list_view view = {};
        nk_bool opened = 0;
        float clip_h = 0;
        f.frame({}, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 200, 1);
            // Set before the group opens, so that the list uses the offset in this very frame.
            nk_group_set_scroll(c, "list", 0, r.scroll);
            opened =
                nk_list_view_begin(c, &view, "list", NK_WINDOW_NO_SCROLLBAR, r.row_height, r.rows);
            if (opened) {
                // Read while the group is current; outside it this would be the height of the
                // whole window's content.
                clip_h = nk_window_get_content_region(c).h;
                nk_list_view_end(&view);
            }
            nk_end(c);
        });
        ASSERT_TRUE(opened);
        EXPECT_EQ(view.begin, r.begin) << r.row_height << " " << r.scroll;
        // A row showing in part counts, hence the rounding up, and the end of the list limits the
        // count: with 8 rows from row 5 at most 3 are left, with no rows 0.
        int visible = (int)std::ceil(clip_h / (float)r.pitch);
        EXPECT_EQ(view.count, std::min(visible, r.rows - r.begin))
            << r.row_height << " " << r.scroll;
        EXPECT_EQ(view.end, view.begin + view.count);
    }
}

/* ---- selectables ---- */
TEST(GuiSelectable, TogglesOnPress)
{
    gui_fixture f;
    nk_bool value = 0, changed = 0;
    auto frame = [&](const std::vector<gui_event>& s) {
        f.frame(s, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 30, 1);
            changed = nk_selectable_label(c, "item", NK_TEXT_LEFT, &value);
            nk_end(c);
        });
    };
    frame({gui_press(100, 19)});
    EXPECT_TRUE(changed);
    EXPECT_TRUE(value);
    frame({});
    EXPECT_FALSE(changed) << "holding does not toggle again";
    frame({gui_release(100, 19)});
    EXPECT_TRUE(value);
    frame({gui_press(100, 19)});
    EXPECT_FALSE(value);
    // Both events fall in one frame: the release on the item and the new press below it.
    frame({gui_release(100, 19), gui_press(100, 200)});
    EXPECT_FALSE(changed) << "a press elsewhere";
}

/* ---- colour picker in (4, 4, 392, 240): square 366 wide, hue bar at 370,
 * alpha bar at 383, bars 13 wide ---- */
TEST(GuiColorPicker, SquareHueAndAlphaBars)
{
    // Saturation runs across the square and brightness falls down it: a quarter down gives 0.75,
    // and half way across leaves 0.75 * (1 - 0.5) = 0.375 for the other channels. A third down the
    // hue bar is green. Alpha is 1 at the top, so three quarters down gives 0.25.
    struct row {
        enum nk_color_format fmt;
        float x, y;
        struct nk_colorf want;
    } rows[] = {
        {NK_RGBA, 4 + 365 * 0.5f, 4 + 239 * 0.25f, {0.75f, 0.375f, 0.375f, 1}},
        {NK_RGBA, 376, 4 + 239 / 3.0f, {0, 1, 0, 1}},
        {NK_RGBA, 389, 4 + 239 * 0.75f, {1, 0, 0, 0.25f}},
        {NK_RGB, 389, 4 + 239 * 0.75f, {1, 0, 0, 1}}, /* no alpha bar */
    };
    for (const row& r : rows) {
        gui_fixture f;
        struct nk_colorf col = {1, 0, 0, 1};
        nk_bool changed = 0;
        f.frame({gui_press(r.x, r.y)}, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 240, 1);
            changed = nk_color_pick(c, &col, r.fmt);
            nk_end(c);
        });
        // The colour starts as opaque red, so a change is due only where the wanted colour
        // differs. The RGB case has no alpha bar, so its press changes nothing.
        bool moved = r.want.r != 1 || r.want.g != 0 || r.want.a != 1;
        EXPECT_EQ(changed != 0, moved) << r.x << "," << r.y;
        EXPECT_NEAR(col.r, r.want.r, 0.02f);
        EXPECT_NEAR(col.g, r.want.g, 0.02f);
        EXPECT_NEAR(col.b, r.want.b, 0.02f);
        EXPECT_NEAR(col.a, r.want.a, 0.02f);
    }
}

/* ---- knob in a 60 x 60 slot: the dial (6, 6, 56, 56), centre (34, 34) ---- */
TEST(GuiKnob, DragSetsTheValueByAngle)
{
    // Values grow clockwise from the zero heading, 25 for a quarter turn. From the bottom, left is
    // 25, top 50 and right 75; from the top, right is 25 and bottom 50.
    struct row {
        enum nk_heading zero;
        float x, y;
        int want;
    } rows[] = {
        {NK_DOWN, 60, 34, 75}, {NK_DOWN, 34, 10, 50}, {NK_DOWN, 8, 34, 25},
        {NK_UP, 34, 58, 50},   {NK_UP, 60, 34, 25},
    };
    for (const row& r : rows) {
        gui_fixture f;
        int value = 0;
        nk_bool changed = 0;
        f.frame({gui_press(r.x, r.y)}, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_static(c, 60, 60, 1);
            // The closing 0 leaves no dead zone, so the full circle covers 0 to 100.
            changed = nk_knob_int(c, 0, &value, 100, 1, r.zero, 0);
            nk_end(c);
        });
        EXPECT_EQ(value, r.want) << r.x << "," << r.y;
        EXPECT_TRUE(changed);
    }
}

/* ---- style stacks ---- */
TEST(GuiStyleStack, RestoreOnPopRefuseOverflowAndUnderflow)
{
    gui_fixture f;
    nk_context* c = &f.ctx;
    float* rounding = &c->style.button.rounding;
    const float original = *rounding;
    // Distinct values, so that the later check can tell which push was the last to take effect:
    // 100 plus the stack size less 1.
    for (int i = 0; i < NK_FLOAT_STACK_SIZE; ++i)
        ASSERT_TRUE(nk_style_push_float(c, rounding, (float)i + 100));
    EXPECT_FALSE(nk_style_push_float(c, rounding, -1.0f)) << "full";
    EXPECT_EQ(*rounding, NK_FLOAT_STACK_SIZE - 1 + 100.0f) << "a refused push changes nothing";
    struct nk_color* text = &c->style.text.color;
    const struct nk_color text_was = *text;
    ASSERT_TRUE(nk_style_push_color(c, text, nk_rgb(1, 2, 3)));
    for (int i = 0; i < NK_FLOAT_STACK_SIZE; ++i)
        ASSERT_TRUE(nk_style_pop_float(c));
    EXPECT_EQ(*rounding, original);
    EXPECT_FALSE(nk_style_pop_float(c)) << "empty";
    EXPECT_EQ(*rounding, original);
    EXPECT_EQ(text->r, 1) << "stacks are independent";
    ASSERT_TRUE(nk_style_pop_color(c));
    EXPECT_EQ(text->r, text_was.r);

    const struct nk_user_font* font = c->style.font;
    // The style holds the pointer and not a copy, so this font has to outlive the push.
    struct nk_user_font other = *font;
    ASSERT_TRUE(nk_style_push_font(c, &other));
    EXPECT_EQ(c->style.font, &other);
    ASSERT_TRUE(nk_style_pop_font(c));
    EXPECT_EQ(c->style.font, font);

    for (int i = 0; i < NK_BUTTON_BEHAVIOR_STACK_SIZE; ++i)
        ASSERT_TRUE(nk_button_push_behavior(c, NK_BUTTON_REPEATER));
    EXPECT_FALSE(nk_button_push_behavior(c, NK_BUTTON_DEFAULT));
    EXPECT_EQ(c->button_behavior, NK_BUTTON_REPEATER);
    for (int i = 0; i < NK_BUTTON_BEHAVIOR_STACK_SIZE; ++i)
        ASSERT_TRUE(nk_button_pop_behavior(c));
    EXPECT_FALSE(nk_button_pop_behavior(c));
    EXPECT_EQ(c->button_behavior, NK_BUTTON_DEFAULT);
    EXPECT_FALSE(nk_style_push_float(nullptr, rounding, 1));
    EXPECT_FALSE(nk_style_pop_vec2(c));
}

/* ---- software cursor: drawn last, at the mouse less the hot spot ---- */
TEST(GuiCursor, DrawnOnTheOverlayAfterEveryWindow)
{
    gui_fixture f;
    struct nk_cursor cursors[NK_CURSOR_COUNT] = {};
    for (int i = 0; i < NK_CURSOR_COUNT; ++i) {
        cursors[i].img = nk_image_id(500 + i);
        cursors[i].size = nk_vec2(10, 12);
        // The x offset equals the cursor's index, so the position of the drawn image tells which
        // cursor was chosen.
        cursors[i].offset = nk_vec2((float)i, 3);
    }
    // The style keeps pointers into this array, so it must outlive the frames below.
    nk_style_load_all_cursors(&f.ctx, cursors);
    auto build = [&](nk_context* c) {
        nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(c, 30, 1);
        char buf[8] = "x";
        nk_edit_string_zero_terminated(c, NK_EDIT_FIELD, buf, sizeof buf, nullptr);
        nk_end(c);
    };
    auto last_image = [&](int* x, int* y) {
        const struct nk_command* c;
        const struct nk_command* last = nullptr;
        // Commands come in drawing order, so the last one is on top.
        nk_foreach(c, &f.ctx) last = c;
        if (!last || last->type != NK_COMMAND_IMAGE)
            return false;
        auto* img = (const struct nk_command_image*)last;
        *x = img->x;
        *y = img->y;
        return true;
    };
    int x = 0, y = 0;
    f.frame({gui_move(200, 200)}, build);
    ASSERT_TRUE(last_image(&x, &y));
    // 200 - 0 = 200 shows cursor 0, and y is 200 - 3 = 197.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 197);
    f.frame({gui_move(100, 19)}, build);
    ASSERT_TRUE(last_image(&x, &y));
    EXPECT_EQ(x, 100 - NK_CURSOR_TEXT) << "the text cursor over a field";
    nk_style_hide_cursor(&f.ctx);
    f.frame({}, build);
    EXPECT_FALSE(last_image(&x, &y));
    EXPECT_FALSE(nk_style_set_cursor(&f.ctx, NK_CURSOR_COUNT));
}

/* ---- window setters ---- */
TEST(GuiWindowSet, BoundsShowForMovableWindowsFocusMovesToTop)
{
    gui_fixture f;
    struct nk_rect seen = {};
    auto build = [&](nk_context* c) {
        nk_begin(c, "m", nk_rect(0, 0, 100, 100), NK_WINDOW_MOVABLE);
        seen = nk_window_get_bounds(c);
        nk_end(c);
        nk_begin(c, "fixed", nk_rect(200, 0, 100, 100), 0);
        nk_end(c);
    };
    f.frame({}, build);
    // The setters find a window by name, so the first frame has to create both.
    nk_window_set_position(&f.ctx, "m", nk_vec2(30, 40));
    nk_window_set_size(&f.ctx, "fixed", nk_vec2(5, 5));
    f.frame({}, build);
    EXPECT_EQ(seen.x, 30);
    EXPECT_EQ(seen.y, 40);
    EXPECT_EQ(nk_window_find(&f.ctx, "fixed")->bounds.w, 100) << "begin's bounds win";
    nk_window_set_focus(&f.ctx, "m");
    EXPECT_TRUE(nk_window_is_active(&f.ctx, "m"));
    // The window list ends with the topmost one.
    EXPECT_EQ(f.ctx.end, nk_window_find(&f.ctx, "m"));
    nk_window_set_focus(&f.ctx, "nobody");
    EXPECT_EQ(f.ctx.active, nullptr);
}

/* Auto-hidden scrollbars stop being processed after 4 s without input over
 * the window: an offset set beyond the content is no longer clamped. */
TEST(GuiWindowFlags, ScrollbarsAutoHide)
{
    gui_fixture f;
    nk_uint y = 0;
    auto build = [&](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 200, 100), NK_WINDOW_SCROLL_AUTO_HIDE);
        // Asks for an offset far beyond the content in each frame; processing the scrollbar pulls
        // it back to the end.
        nk_window_set_scroll(c, 0, 100000);
        nk_layout_row_dynamic(c, 40, 1);
        for (int i = 0; i < 10; ++i)
            nk_label(c, "row", NK_TEXT_LEFT);
        nk_end(c);
        y = nk_window_find(c, "w")->scrollbar.y;
    };
    // One second a frame, so frames count seconds.
    f.ctx.delta_time_seconds = 1.0f;
    f.frame({gui_move(50, 50)}, build);
    const nk_uint clamped = y;
    // Ten rows of 40 with spacing come to about 440 px, so a clamped offset is far below 1000.
    EXPECT_LT(clamped, 1000u);
    for (int i = 0; i < 3; ++i)
        f.frame({}, build);
    EXPECT_EQ(y, clamped) << "3 s: still processed";
    f.frame({}, build);
    EXPECT_EQ(y, 100000u) << "4 s: hidden";
    f.frame({gui_move(60, 50)}, build);
    EXPECT_EQ(y, clamped) << "input brings them back";
}

} // namespace
