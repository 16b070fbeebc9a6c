/* Popups fitted into the display, combos, menus and contextual menus over
 * several frames, the hover-delay queries and tooltips placement. */
#include <gtest/gtest.h>

#include <string>

#include "gui/nk_internal.hpp"
#include "support/gui_fixture.h"

namespace {

using lx::gui::nk_popup_fit_to_display;
using lx::gui::popup_fit_at_point;
using lx::gui::popup_fit_below;
using lx::gui::popup_scrollbar_flags;

// The comparisons are non-fatal, so one failure still reports the other three members. A failure
// is reported at these lines rather than at the caller's, which is why the looping tests wrap
// their calls in SCOPED_TRACE.
void expect_rect(struct nk_rect got, struct nk_rect want)
{
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.w, want.w);
    EXPECT_FLOAT_EQ(got.h, want.h);
}

TEST(GuiPopupFit, Cases)
{
    // Each row gives the inputs of one fit and the expected rectangle. The body is where the popup
    // would go unfitted, the header is the widget or click point it belongs to, and content is the
    // measured height, with 0 meaning not measured yet. With 0 the vertical placement is left
    // alone, as in "no content height", where a 600 high body at y 280 stays as it is on a 300
    // high display.
    struct fit_case {
        const char* name;
        struct nk_rect display, body, header;
        int kind;
        float content;
        // Nonzero means the popup already opened upward, and it then stays up even if there is
        // room below. In "kept up while open" the display leaves 180 below the header for 50 of
        // content, yet the result ends at the header's top: 200 - 50 = 150.
        int keep_up;
        // Horizontally, a body that sticks out on the right is first aligned with the header's
        // right edge: 250 + 40 - 100 = 190. If that goes past the left edge it stops there with
        // its width kept: 290 - 400 = -110 becomes 0. Contextual popups align with the display's
        // right edge instead: 10 + 400 - 100 = 310.
        struct nk_rect want;
        // True when the fitted height is smaller than the content, such as 280 of room for 500 of
        // content. It is false while the content height is still 0.
        bool scrollbar;
    } cases[] = {
        {"no display",
         {0, 0, 0, 300},
         {1000, 280, 200, 250},
         {1000, 260, 100, 21},
         popup_fit_below,
         200,
         1,
         {1000, 280, 200, 250},
         false},
        /* Header at 300, body 40 above the bottom: up, overlapping by the
         * combo border (1) as it did below. */
        {"combo upward",
         {0, 0, 1200, 368},
         {10, 328, 200, 250},
         {10, 300, 100, 29},
         popup_fit_below,
         200,
         0,
         {10, 101, 200, 200},
         false},
        {"menu shrinks below",
         {0, 0, 800, 300},
         {0, 20, 200, 600},
         {0, 0, 100, 20},
         popup_fit_below,
         500,
         0,
         {0, 20, 200, 280},
         true},
        {"no content height",
         {0, 0, 800, 300},
         {0, 280, 200, 600},
         {0, 260, 100, 20},
         popup_fit_below,
         0,
         0,
         {0, 280, 200, 600},
         false},
        {"kept up while open",
         {0, 0, 800, 400},
         {0, 220, 100, 50},
         {0, 200, 100, 20},
         popup_fit_below,
         50,
         1,
         {0, 150, 100, 50},
         false},
        {"right edges aligned",
         {0, 0, 300, 300},
         {250, 20, 100, 50},
         {250, 0, 40, 20},
         popup_fit_below,
         0,
         0,
         {190, 20, 100, 50},
         false},
        {"wider than display",
         {0, 0, 300, 300},
         {250, 20, 400, 50},
         {250, 0, 40, 20},
         popup_fit_below,
         0,
         0,
         {0, 20, 400, 50},
         false},
        {"contextual near bottom",
         {0, 0, 400, 300},
         {50, 280, 100, 150},
         {50, 280, 1, 1},
         popup_fit_at_point,
         120,
         0,
         {50, 180, 100, 120},
         false},
        {"contextual taller than display",
         {0, 0, 400, 300},
         {50, 280, 100, 600},
         {50, 280, 1, 1},
         popup_fit_at_point,
         500,
         0,
         {50, 0, 100, 300},
         true},
        {"contextual at right edge",
         {10, 0, 400, 300},
         {380, 10, 100, 50},
         {380, 10, 1, 1},
         popup_fit_at_point,
         40,
         0,
         {310, 10, 100, 50},
         false},
    };
    // One context serves all rows, so each row has to set its own display bounds before the fit.
    // The "no display" row has width 0, which switches the fitting off, and its keep_up of 1 then
    // has no effect either.
    gui_fixture f;
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        nk_set_display_bounds(&f.ctx, c.display);
        struct nk_rect got =
            nk_popup_fit_to_display(&f.ctx, c.body, c.header, c.kind, c.content, c.keep_up);
        expect_rect(got, c.want);
        // Zero flags mean that the scrollbar is shown, hence the comparison with 0. The flags are
        // computed from the fitted rectangle and not from the requested body, since it is the
        // fitted height that may cut the content.
        EXPECT_EQ(popup_scrollbar_flags(got, c.content) == 0, c.scrollbar);
    }
}

/* What a popup looked like in one frame. */
struct popup_seen {
    bool open = false;
    struct nk_rect bounds = {};
    nk_flags flags = 0;
};

// Must be called between a popup's begin and end, while the current window of the context is the
// popup. Outside of them it would record the parent window's bounds and flags.
popup_seen seen_now(const nk_context* ctx)
{
    return {true, ctx->current->bounds, ctx->current->flags};
}

// The builders index this with i % 6, so the number of entries and that divisor must change
// together. Longer lists simply repeat the names.
const char* const fruits[] = {"apple", "pear", "plum", "fig", "kiwi", "lime"};

/* A combo whose header sits near the bottom of a 1200 x 565 display. */
struct combo_scene {
    // The context lives as long as the scene, so popup state carries over from one frame() call to
    // the next. The tests rely on this to press in one frame and look at the refitted popup in the
    // following one.
    gui_fixture f;
    // Refreshed in every frame, open or not. A test therefore runs one empty frame first to learn
    // where to press.
    struct nk_rect header = {};
    // Rewritten only in frames where the combo is open, so after closing it still holds the
    // positions of the last open frame.
    std::vector<struct nk_rect> items;
    int item_count = 6;
    int selected = 0;
    float height = 250;

    combo_scene() { nk_set_display_size(&f.ctx, 1200, 565); }
    // Feeds the script as this frame's input, builds the window once and returns what the combo
    // looked like while it was being filled. The result stays at its default, closed, when the
    // combo does not begin.
    popup_seen frame(const std::vector<gui_event>& script)
    {
        popup_seen seen;
        f.frame(script, [&](nk_context* ctx) {
            nk_begin(ctx, "w", nk_rect(0, 0, 400, 565), NK_WINDOW_NO_SCROLLBAR);
            // An empty row of 480 pushes the combo down, leaving less room below its header than
            // the six items need, but plenty above.
            nk_layout_row_dynamic(ctx, 480, 1);
            nk_spacing(ctx, 1);
            nk_layout_row_dynamic(ctx, 25, 1);
            // This peeks at the slot of the next widget without using it up, so it has to come
            // right before the combo that takes the slot.
            header = nk_widget_bounds(ctx);
            if (nk_combo_begin_label(ctx, "pick", nk_vec2(200, height))) {
                seen = seen_now(ctx);
                items.clear();
                nk_layout_row_dynamic(ctx, 20, 1);
                for (int i = 0; i < item_count; ++i) {
                    items.push_back(nk_widget_bounds(ctx));
                    if (nk_combo_item_label(ctx, fruits[i % 6], NK_TEXT_LEFT))
                        selected = i;
                }
                nk_combo_end(ctx);
            }
            nk_end(ctx);
        });
        return seen;
    }
    // The window is looked up by name and the result is dereferenced unchecked, so at least one
    // frame must have been built before this is called.
    const struct nk_popup_state& state() { return nk_window_find(&f.ctx, "w")->popup; }
};

TEST(GuiCombo, OpensUpwardFromSecondFrameAndClosesClean)
{
    combo_scene s;
    s.frame({});
    float hx = s.header.x + 5, hy = s.header.y + 5;
    // Pressing opens the combo in this same frame. Its content has not been laid out before, so
    // there is no height to fit with yet; the measurement becomes available once this frame has
    // ended.
    popup_seen first = s.frame({gui_press(hx, hy)});
    ASSERT_TRUE(first.open);
    float border = s.f.ctx.style.window.combo_border;
    /* First frame: the requested size below the header. */
    expect_rect(first.bounds, {s.header.x, s.header.y + s.header.h - border, 200, 250});
    EXPECT_TRUE(first.flags & NK_WINDOW_NO_SCROLLBAR);
    float content = s.state().content_height;
    ASSERT_GT(content, 0);
    // The six items must need less than the requested 250, otherwise the height check in the loop
    // could not tell the measured height from the requested one.
    ASSERT_LT(content, 250);

    // Several frames are run because each fit starts again from the header. The popup must settle
    // on the same upward place each time instead of jumping between above and below. Only the
    // first round has input, the release of the opening press.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        popup_seen up = s.frame(i == 0 ? std::vector<gui_event>{gui_release(hx, hy)}
                                       : std::vector<gui_event>{});
        ASSERT_TRUE(up.open);
        EXPECT_FLOAT_EQ(up.bounds.h, content);
        // The bottom edge overlaps the header's top by one border width, mirroring the overlap
        // checked for the first frame below the header.
        EXPECT_FLOAT_EQ(up.bounds.y + up.bounds.h, s.header.y + border);
        EXPECT_TRUE(up.flags & NK_WINDOW_NO_SCROLLBAR);
        EXPECT_EQ(s.state().opened_up, 1);
    }
    /* A press outside closes it and forgets the measurement. */
    EXPECT_FALSE(s.frame({gui_press(1000, 10)}).open);
    EXPECT_EQ(s.state().content_height, 0);
    EXPECT_EQ(s.state().opened_up, 0);
    s.frame({gui_release(1000, 10)});
    // An extra frame without input shows that the closed state lasts and that the release did not
    // open the combo again.
    EXPECT_FALSE(s.frame({}).open);
}

TEST(GuiCombo, ScrollbarOnlyWhenContentDoesNotFit)
{
    combo_scene s;
    // Forty rows of 20 are at least 800 high, well over the requested 250, so the content cannot
    // fit whichever side is chosen.
    s.item_count = 40;
    s.frame({});
    float hx = s.header.x + 5, hy = s.header.y + 5;
    // No scrollbar yet although the content is too tall: the first open frame is the one that
    // measures it, so the decision can come in the next frame at the earliest.
    EXPECT_TRUE(s.frame({gui_press(hx, hy)}).flags & NK_WINDOW_NO_SCROLLBAR);
    popup_seen second = s.frame({gui_release(hx, hy)});
    ASSERT_TRUE(second.open);
    EXPECT_FALSE(second.flags & NK_WINDOW_NO_SCROLLBAR);
    // The requested height remains the upper limit. The measured content can shrink the popup but
    // does not stretch it past 250.
    EXPECT_FLOAT_EQ(second.bounds.h, 250);
    EXPECT_GT(s.state().content_height, 250);
}

TEST(GuiCombo, ItemPressReturnsIndexAndCloses)
{
    combo_scene s;
    s.frame({});
    float hx = s.header.x + 5, hy = s.header.y + 5;
    s.frame({gui_press(hx, hy)});
    // This second open frame is needed before reading the item positions. In the first one the
    // items were laid out below the header; now the combo has moved up, and a press at the old
    // places would miss them.
    s.frame({gui_release(hx, hy)});
    ASSERT_EQ(s.items.size(), 6u);
    struct nk_rect pear = s.items[1];
    // The item reacts to the press, not the release. The combo had already begun when the item
    // took the press, so this frame still counts as open and the next one is the first without it.
    EXPECT_TRUE(s.frame({gui_press(pear.x + 5, pear.y + 5)}).open);
    EXPECT_EQ(s.selected, 1);
    EXPECT_FALSE(s.frame({gui_release(pear.x + 5, pear.y + 5)}).open);
    EXPECT_EQ(s.state().content_height, 0);
}

TEST(GuiCombo, OneCallHeightIsClampedToItems)
{
    gui_fixture f;
    struct nk_rect header = {};
    int selected = 2;
    popup_seen seen;
    auto build = [&](nk_context* ctx) {
        nk_begin(ctx, "w", nk_rect(0, 0, 400, 400), NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(ctx, 25, 1);
        header = nk_widget_bounds(ctx);
        selected = nk_combo(ctx, fruits, 3, selected, 20, nk_vec2(200, 400));
        // The one-call combo begins and ends its popup internally, so by now the current window is
        // the parent again and the popup has to be reached through it. The pointer is null until
        // the combo has been opened, as in the first frame.
        if (ctx->current->popup.win)
            seen = {true, ctx->current->popup.win->bounds, ctx->current->popup.win->flags};
        nk_end(ctx);
    };
    f.frame({}, build);
    f.frame({gui_press(header.x + 5, header.y + 5)}, build);
    ASSERT_TRUE(seen.open);
    const struct nk_style_window& w = f.ctx.style.window;
    // Three items of 20 with a spacing each, plus two more spacings and two paddings. If spacing
    // and padding were both 4, this would be 60 + 12 + 8 + 8 = 88, far below the 400 asked for.
    // The casts drop fractions from the style values.
    float want = 3 * 20 + 3 * (int)w.spacing.y + 2 * (int)w.spacing.y + 2 * (int)w.padding.y;
    EXPECT_FLOAT_EQ(seen.bounds.h, want);
    // The press that opens the list must hand back the index that was passed in.
    EXPECT_EQ(selected, 2);
}

TEST(GuiMenu, ShrinksToRoomBelowWithScrollbar)
{
    gui_fixture f;
    nk_set_display_size(&f.ctx, 800, 300);
    struct nk_rect header = {};
    popup_seen seen;
    auto build = [&](nk_context* ctx) {
        // Cleared at the start of each build, so a frame in which the menu does not begin reads as
        // closed instead of repeating the previous frame's values.
        seen = {};
        nk_begin(ctx, "w", nk_rect(0, 0, 800, 300), NK_WINDOW_NO_SCROLLBAR);
        nk_menubar_begin(ctx);
        nk_layout_row_static(ctx, 20, 60, 1);
        header = nk_widget_bounds(ctx);
        if (nk_menu_begin_label(ctx, "File", NK_TEXT_LEFT, nk_vec2(120, 600))) {
            seen = seen_now(ctx);
            nk_layout_row_dynamic(ctx, 20, 1);
            // Thirty items of 20 are at least 600 high, twice the display, so neither side of the
            // header can hold them.
            for (int i = 0; i < 30; ++i)
                nk_menu_item_label(ctx, fruits[i % 6], NK_TEXT_LEFT);
            nk_menu_end(ctx);
        }
        nk_menubar_end(ctx);
        nk_end(ctx);
    };
    f.frame({}, build);
    f.frame({gui_press(header.x + 5, header.y + 5)}, build);
    ASSERT_TRUE(seen.open);
    EXPECT_FLOAT_EQ(seen.bounds.h, 600);
    EXPECT_TRUE(seen.flags & NK_WINDOW_NO_SCROLLBAR);
    // The second open frame has a measured height to work with. The header sits near the top, so
    // the larger room is below: the menu stays there, is cut at the display's bottom edge and gets
    // its scrollbar.
    f.frame({gui_release(header.x + 5, header.y + 5)}, build);
    ASSERT_TRUE(seen.open);
    EXPECT_FLOAT_EQ(seen.bounds.y, header.y + header.h);
    EXPECT_FLOAT_EQ(seen.bounds.h, 300 - (header.y + header.h));
    EXPECT_FALSE(seen.flags & NK_WINDOW_NO_SCROLLBAR);
    EXPECT_EQ(nk_window_find(&f.ctx, "w")->popup.opened_up, 0);
    /* A press on the header closes it. */
    f.frame({gui_press(header.x + 5, header.y + 5)}, build);
    EXPECT_FALSE(seen.open);
}

gui_event right_click_at(float x, float y, bool down)
{
    gui_event e = {down ? gui_event::press : gui_event::release, x, y};
    // The button is assigned separately because the braces above fill just the kind and the
    // position.
    e.button = NK_BUTTON_RIGHT;
    return e;
}

TEST(GuiContextual, OpensAtClickThenFitsAboveBottom)
{
    gui_fixture f;
    nk_set_display_size(&f.ctx, 400, 300);
    bool disabled = false;
    popup_seen seen;
    auto build = [&](nk_context* ctx) {
        seen = {};
        nk_begin(ctx, "w", nk_rect(0, 0, 400, 300), NK_WINDOW_NO_SCROLLBAR);
        // Disabling has to wrap the contextual call itself, and its end is paired under the same
        // condition, since the flag does not change during a build.
        if (disabled)
            nk_widget_disable_begin(ctx);
        if (nk_contextual_begin(ctx, 0, nk_vec2(100, 150), nk_rect(0, 0, 400, 300))) {
            seen = seen_now(ctx);
            nk_layout_row_dynamic(ctx, 20, 1);
            nk_contextual_item_label(ctx, "copy", NK_TEXT_LEFT);
            nk_contextual_item_label(ctx, "paste", NK_TEXT_LEFT);
            nk_contextual_end(ctx);
        }
        if (disabled)
            nk_widget_disable_end(ctx);
        nk_end(ctx);
    };
    f.frame({}, build);
    // Press and release arrive in the same frame, and that one frame is enough to open the menu at
    // the click point. Its first bounds may run past the display: 280 + 150 = 430 on a height of
    // 300.
    f.frame({right_click_at(50, 280, true), right_click_at(50, 280, false)}, build);
    ASSERT_TRUE(seen.open);
    expect_rect(seen.bounds, {50, 280, 100, 150});
    float content = nk_window_find(&f.ctx, "w")->popup.content_height;
    ASSERT_GT(content, 0);
    for (int i = 0; i < 2; ++i) {
        // The mouse moves elsewhere between these frames to show that the popup is fitted from the
        // stored click point and does not follow the pointer. The stored point must also remain
        // (50, 280) after the box has moved up; otherwise each frame would start from an already
        // shifted place.
        f.frame({gui_move(60 + (float)i, 100)}, build);
        ASSERT_TRUE(seen.open);
        expect_rect(seen.bounds, {50, 300 - content, 100, content});
        struct nk_rect anchor = nk_window_find(&f.ctx, "w")->popup.header;
        EXPECT_FLOAT_EQ(anchor.x, 50);
        EXPECT_FLOAT_EQ(anchor.y, 280);
    }
    f.frame({gui_press(390, 10)}, build);
    EXPECT_FALSE(seen.open);
    // Ends the left press before the next part, so that the right click on the disabled area
    // starts with no button held.
    f.frame({gui_release(390, 10)}, build);

    disabled = true;
    f.frame({right_click_at(50, 50, true), right_click_at(50, 50, false)}, build);
    EXPECT_FALSE(seen.open);
}

/* ---- hover queries ---- */

TEST(GuiHoverQueries, FrameTable)
{
    enum query { delay, still_delay, still_delay_clicked };
    struct row {
        const char* name;
        query q;
        // The outside position differs from both possible previous positions, so a row with inside
        // false must have moving true.
        bool prev_inside, inside, moving;
        // The delay is 0.5 in all rows. A step of 0.1 takes a timer of 0.2 to 0.3, still short,
        // and 0.45 to 0.55, which is enough. The still variant does not add time while the mouse
        // moves: 0.3 falls back to 0, but 0.6 is past the delay and stays 0.6.
        float dt, timer;
        int clicked;
        bool want;
        float want_timer;
        // A set flag suppresses the result while the mouse rests and leaves the timer at 0.9.
        // Movement clears the flag and the timer together, so the full delay has to pass again.
        int want_clicked;
    } rows[] = {
        {"rest accumulates", still_delay, true, true, false, 0.1f, 0.2f, 0, false, 0.3f, 0},
        {"rest reaches delay", still_delay, true, true, false, 0.1f, 0.45f, 0, true, 0.55f, 0},
        {"moving resets", still_delay, true, true, true, 0.1f, 0.3f, 0, false, 0.0f, 0},
        {"shown stays while moving", still_delay, true, true, true, 0.1f, 0.6f, 0, true, 0.6f, 0},
        {"leaving resets", still_delay, true, false, true, 0.1f, 0.3f, 0, false, 0.0f, 0},
        {"outside keeps", still_delay, false, false, true, 0.1f, 0.3f, 0, false, 0.3f, 0},
        {"plain delay counts moving", delay, true, true, true, 0.1f, 0.45f, 0, true, 0.55f, 0},
        {"plain delay leaving", delay, true, false, true, 0.1f, 0.45f, 0, false, 0.0f, 0},
        {"clicked and still", still_delay_clicked, true, true, false, 0.1f, 0.9f, 1, false, 0.9f,
         1},
        {"clicked then moved", still_delay_clicked, true, true, true, 0.1f, 0.9f, 1, false, 0.0f,
         0},
        {"unclicked rest", still_delay_clicked, true, true, false, 0.1f, 0.45f, 0, true, 0.55f, 0},
    };
    const struct nk_rect r = {10, 10, 20, 20};
    gui_fixture f;
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        // The mouse state is written directly, without an input pass, so nothing derives the
        // movement from the positions. The delta must be set here to agree with them.
        struct nk_mouse* m = &f.ctx.input.mouse;
        m->prev = c.prev_inside ? nk_vec2(20, 20) : nk_vec2(60, 60);
        m->pos = !c.inside ? nk_vec2(50, 50) : c.moving ? nk_vec2(21, 20) : nk_vec2(20, 20);
        m->delta = nk_vec2(m->pos.x - m->prev.x, m->pos.y - m->prev.y);
        f.ctx.delta_time_seconds = c.dt;
        // Working copies, because the queries update the timer and the flag through the pointers
        // and the table is const.
        float timer = c.timer;
        int clicked = c.clicked;
        bool got = false;
        switch (c.q) {
        case delay:
            got = nk_input_is_mouse_hovering_delay_rect(&f.ctx.input, r, &timer, 0.5f);
            break;
        case still_delay:
            got = nk_input_is_mouse_hovering_still_delay_rect(&f.ctx.input, r, &timer, 0.5f);
            break;
        case still_delay_clicked:
            got = nk_input_is_mouse_hovering_still_delay_clicked_rect(&f.ctx.input, r, &timer, 0.5f,
                                                                      &clicked);
            break;
        }
        EXPECT_EQ(got, c.want);
        EXPECT_FLOAT_EQ(timer, c.want_timer);
        EXPECT_EQ(clicked, c.want_clicked);
        EXPECT_EQ(nk_input_is_mouse_moved(&f.ctx.input), c.moving);
        EXPECT_EQ(nk_input_is_mouse_hovering_still_rect(&f.ctx.input, r), c.inside && !c.moving);
    }
    // The last row left the mouse resting inside the rectangle and the delay here is 0, so neither
    // position nor time explains a false result; the null argument does.
    float timer = 0;
    int clicked = 0;
    EXPECT_FALSE(
        nk_input_is_mouse_hovering_still_delay_clicked_rect(nullptr, r, &timer, 0, &clicked));
    EXPECT_FALSE(
        nk_input_is_mouse_hovering_still_delay_clicked_rect(&f.ctx.input, r, &timer, 0, nullptr));
    EXPECT_FALSE(nk_input_is_mouse_hovering_delay_rect(&f.ctx.input, r, nullptr, 0));
}

TEST(GuiHoverQueries, ClickedOutsideOnReleaseFrameOnly)
{
    const struct nk_rect r = {10, 10, 20, 20};
    // The steps form one sequence on a shared context and their order matters. What counts is
    // where the button is released: pressing inside and releasing at (100, 100) is a click
    // outside, while pressing outside and releasing at (20, 20) is not. The move after the first
    // release shows that the answer does not linger.
    struct step {
        gui_event e;
        bool want;
    } steps[] = {
        {gui_press(20, 20), false},   {gui_release(100, 100), true}, {gui_move(100, 100), false},
        {gui_press(100, 100), false}, {gui_release(20, 20), false},
    };
    gui_fixture f;
    for (const step& s : steps) {
        f.frame({s.e}, [](nk_context*) {});
        EXPECT_EQ(nk_input_mouse_clicked_outside(&f.ctx.input, NK_BUTTON_LEFT, r), s.want)
            << s.e.x << "," << s.e.y;
    }
}

/* ---- tooltips ---- */

/* Opens a tooltip of the given width with the mouse at (mx, my) and reports
 * where its box went (absolute), or nothing. */
struct tooltip_probe {
    gui_fixture f;
    struct nk_rect box = {};
    // Reset by each run, whereas the box keeps its old value when no tooltip opens. Check this
    // before reading the box.
    bool shown = false;
    void run(float mx, float my, float width, int anchor, struct nk_vec2 offset)
    {
        shown = false;
        f.frame({gui_move(mx, my)}, [&](nk_context* ctx) {
            nk_begin(ctx, "w", nk_rect(0, 0, 1000, 1000), NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(ctx, 0, 1);
            if (nk_tooltip_begin_offset(ctx, width, anchor, offset)) {
                shown = true;
                // Read between begin and end, while the tooltip is the current window.
                box = ctx->current->bounds;
                nk_tooltip_end(ctx);
            }
            nk_end(ctx);
        });
    }
};

TEST(GuiTooltip, AnchorTable)
{
    /* Mouse (100, 200), offset (0, -15): the point is (101, 186); width 80
     * and the one-line height 29 of the default style. */
    struct {
        int anchor;
        // The anchor picks the column by its remainder by 3 and the row by its quotient. Columns
        // take 0, 40 or 80 off the point's x of 101; rows take 0, 14 or 29 off its y of 186. So 5
        // gives 101 - 80 = 21 and 186 - 14 = 172. Values outside 0 to 8 behave like 0.
        float left, top;
    } rows[] = {{0, 101, 186}, {1, 61, 186},  {2, 21, 186},  {3, 101, 172},
                {4, 61, 172},  {5, 21, 172},  {6, 101, 157}, {7, 61, 157},
                {8, 21, 157},  {9, 101, 186}, {-1, 101, 186}};
    tooltip_probe p;
    for (auto& r : rows) {
        SCOPED_TRACE(r.anchor);
        p.run(100, 200, 80, r.anchor, nk_vec2(0, -15));
        ASSERT_TRUE(p.shown);
        EXPECT_FLOAT_EQ(p.box.x, r.left);
        EXPECT_FLOAT_EQ(p.box.y, r.top);
        EXPECT_FLOAT_EQ(p.box.w, 80);
    }
    /* Odd sizes halve toward zero; the width is rounded up first. */
    p.run(100, 200, 78.5f, 4, nk_vec2(0, 0));
    // 78.5 becomes 79, whose half is 39, and the height of 29 gives 14. Rounding after halving
    // would place the box differently.
    EXPECT_FLOAT_EQ(p.box.x, 101 - 39);
    EXPECT_FLOAT_EQ(p.box.y, 201 - 14);
}

TEST(GuiTooltip, DisplayEdges)
{
    struct {
        const char* name;
        struct nk_rect display;
        float mx, my, width;
        int anchor;
        struct nk_vec2 offset;
        // On the right, 280 + 12 + 1 + 80 = 373 exceeds 300, so the box ends at the mouse: 280 -
        // 80 = 200. If that would be negative, the box is pushed against the right edge, 100 - 80
        // = 20, and a box wider than the display starts at 0. At the bottom, 290 + 13 + 29 exceeds
        // 300 and gives 290 - 29 = 261. Without a display, the -33 that is otherwise raised to 0
        // stays.
        float left, top;
    } rows[] = {
        {"flips to end at the mouse", {0, 0, 300, 300}, 280, 100, 80, 0, {12, 12}, 200, 113},
        {"pushed inside the right edge", {0, 0, 100, 300}, 50, 100, 80, 0, {12, 12}, 20, 113},
        {"never past the left edge", {0, 0, 100, 300}, 50, 100, 150, 0, {12, 12}, 0, 113},
        {"pushed down to the top", {0, 0, 300, 300}, 100, 10, 80, 7, {0, -15}, 61, 0},
        {"bottom flips up", {0, 0, 300, 300}, 100, 290, 80, 0, {12, 12}, 113, 261},
        {"no display", {0, 0, 0, 0}, 280, 10, 80, 7, {0, -15}, 241, -33},
    };
    tooltip_probe p;
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        nk_set_display_bounds(&p.f.ctx, r.display);
        p.run(r.mx, r.my, r.width, r.anchor, r.offset);
        ASSERT_TRUE(p.shown);
        EXPECT_FLOAT_EQ(p.box.x, r.left);
        EXPECT_FLOAT_EQ(p.box.y, r.top);
    }
}

std::vector<std::string> texts_of(gui_fixture& f)
{
    std::vector<std::string> out;
    for (const gui_cmd& c : f.commands_of(NK_COMMAND_TEXT))
        out.push_back(c.text);
    return out;
}

// Compares whole strings, so a text that merely contains the wanted one, or is cut short, does not
// count.
bool shows(gui_fixture& f, const std::string& text)
{
    for (const std::string& t : texts_of(f))
        if (t == text)
            return true;
    return false;
}

TEST(GuiTooltip, FormattedTextKeeps255Characters)
{
    gui_fixture f;
    std::string long_text(300, 'x');
    f.frame({gui_move(10, 10)}, [&](nk_context* ctx) {
        nk_begin(ctx, "w", nk_rect(0, 0, 1000, 1000), NK_WINDOW_NO_SCROLLBAR);
        nk_tooltipf(ctx, "%s", long_text.c_str());
        nk_end(ctx);
    });
    // The exact comparison makes this check both ends: 254 or 256 characters would fail as well.
    EXPECT_TRUE(shows(f, std::string(255, 'x')));
}

TEST(GuiTooltip, NoneWhileComboOpen)
{
    combo_scene s;
    s.frame({});
    float hx = s.header.x + 5, hy = s.header.y + 5;
    s.frame({gui_press(hx, hy)});
    // Starts as true so that the final check can pass only if the tooltip call ran and refused.
    bool opened = true;
    s.f.frame({gui_release(hx, hy)}, [&](nk_context* ctx) {
        // The scene's layout is repeated by hand because the tooltip has to be requested inside
        // the same window after the combo has ended, which frame() offers no place for. Name,
        // bounds and rows must match the scene so that this is the same combo, still open.
        nk_begin(ctx, "w", nk_rect(0, 0, 400, 565), NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(ctx, 480, 1);
        nk_spacing(ctx, 1);
        nk_layout_row_dynamic(ctx, 25, 1);
        if (nk_combo_begin_label(ctx, "pick", nk_vec2(200, 250))) {
            nk_layout_row_dynamic(ctx, 20, 1);
            nk_combo_item_label(ctx, "apple", NK_TEXT_LEFT);
            nk_combo_end(ctx);
        }
        // No matching end call follows, as the tooltip is expected not to begin.
        opened = nk_tooltip_begin(ctx, 50);
        nk_end(ctx);
    });
    EXPECT_FALSE(opened);
}

TEST(GuiTooltip, DelayedAndClickedSequences)
{
    const struct nk_rect area = {10, 10, 100, 30};
    struct step {
        gui_event e;
        bool set_clicked;
        bool want;
    } plain[] =
        {
            {gui_move(20, 20), false, false},  /* entering: moving */
            {gui_move(20, 20), false, false},  /* 0.3 s of rest */
            {gui_move(20, 20), false, true},   /* 0.6 s: shown */
            {gui_move(40, 20), false, true},   /* moving inside keeps it */
            {gui_move(400, 20), false, false}, /* leaving hides it */
            {gui_move(20, 20), false, false},  /* back in: starts over */
        },
      clicked[] = {
          {gui_move(20, 20), false, false}, {gui_move(20, 20), false, false},
          {gui_move(20, 20), true, true},   /* shown, then the widget is clicked */
          {gui_move(20, 20), false, false}, /* hidden while still */
          {gui_move(21, 20), false, false}, /* moved: the delay starts over */
          {gui_move(21, 20), false, false}, {gui_move(21, 20), false, true},
      };
    for (bool with_click : {false, true}) {
        SCOPED_TRACE(with_click);
        gui_fixture f;
        float timer = 0;
        int click_flag = 0;
        // The two sequences have different lengths, 6 and 7, so the count has to be taken from the
        // arrays themselves before they are reduced to a pointer.
        const step* steps = with_click ? clicked : plain;
        size_t n = with_click ? std::size(clicked) : std::size(plain);
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            // At 0.3 s a frame, one frame of rest is too short for the tooltip and a second one,
            // 0.6 s in total, is enough.
            f.ctx.delta_time_seconds = 0.3f;
            f.frame({steps[i].e}, [&](nk_context* ctx) {
                nk_begin(ctx, "w", nk_rect(0, 0, 1000, 1000), NK_WINDOW_NO_SCROLLBAR);
                if (with_click)
                    nk_do_tooltip_delay_clicked(ctx, "help", area, &timer, &click_flag);
                else
                    nk_do_tooltip_delay(ctx, "help", area, &timer);
                nk_end(ctx);
            });
            EXPECT_EQ(shows(f, "help"), steps[i].want);
            // Set after the frame has been checked, the way a widget's click would be noted by the
            // caller, so it takes effect in the next step. The test does not clear it; the tooltip
            // call does that once the mouse moves.
            if (steps[i].set_clicked)
                click_flag = 1;
        }
    }
    /* NULL arguments do nothing. */
    gui_fixture f;
    // Starts above the 0.6 s that sufficed before, so an unfinished delay is not what keeps the
    // text from appearing.
    float timer = 1;
    f.frame({gui_move(20, 20)}, [&](nk_context* ctx) {
        nk_begin(ctx, "w", nk_rect(0, 0, 1000, 1000), NK_WINDOW_NO_SCROLLBAR);
        nk_do_tooltip_delay(nullptr, "help", area, &timer);
        nk_do_tooltip_delay(ctx, nullptr, area, &timer);
        nk_do_tooltip_delay(ctx, "help", area, nullptr);
        nk_do_tooltip_delay_clicked(nullptr, "help", area, &timer, nullptr);
        nk_do_tooltip_delay_clicked(ctx, "help", area, &timer, nullptr);
        nk_do_tooltip_delay_clicked(ctx, "help", area, nullptr, nullptr);
        nk_end(ctx);
    });
    EXPECT_FALSE(shows(f, "help"));
}

} // namespace
