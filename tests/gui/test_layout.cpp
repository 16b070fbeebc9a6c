/* Widget bounds per row kind, and what nk_widget answers for each slot. */
#include <gtest/gtest.h>

#include "support/gui_fixture.h"

namespace {

// Drives small windows through gui_fixture frames and compares the bounds and states that
// nk_widget hands out with numbers worked out by hand. The table test passes each row layout as a
// callback to slots_of, which builds a window, optionally scrolls it, and collects slots through
// take in the order they were asked for. Expected positions follow from this rectangle: content
// starts at (804, 45), is 392 wide, and neighbours are 4 pixels apart. The later tests cover
// widget states, rounding at an odd width and a window with border and title.
const struct nk_rect panel_rect = {800, 41, 400, 524};

// One nk_widget answer: the bounds it filled in and the state it returned.
struct slot {
    struct nk_rect r;
    enum nk_widget_layout_states state;
};

/* Runs one frame in a NO_SCROLLBAR window at panel_rect, with the mouse at
 * (810, 50), and collects the slots that `rows` hands out. */
std::vector<slot> slots_of(const std::function<void(nk_context*, std::vector<slot>&)>& rows,
                           nk_uint scroll_y = 0)
{
    gui_fixture f;
    std::vector<slot> out;
    // The window must exist before its scroll offset can be written, so this frame builds it
    // without rows. The offset is set between the two frames, and slots are collected in the
    // second one.
    f.frame({gui_move(810, 50)}, [&](nk_context* ctx) {
        if (nk_begin(ctx, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR)) {
        }
        nk_end(ctx);
    });
    if (scroll_y)
        nk_window_find(&f.ctx, "w")->scrollbar.y = scroll_y;
    f.frame({gui_move(810, 50)}, [&](nk_context* ctx) {
        if (nk_begin(ctx, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR))
            rows(ctx, out);
        nk_end(ctx);
    });
    return out;
}

void take(nk_context* ctx, std::vector<slot>& out, int n)
{
    // Asking for more slots than the row has columns is allowed: the toolkit then continues in a
    // further row, which the wrap case relies on.
    for (int i = 0; i < n; ++i) {
        slot s;
        s.state = nk_widget(&s.r, ctx);
        out.push_back(s);
    }
}

// One table entry. The slots that `rows` appends must match `expect` in number and order; a
// nonzero scroll_y is applied before the measured frame.
struct row_case {
    const char* name;
    std::function<void(nk_context*, std::vector<slot>&)> rows;
    std::vector<struct nk_rect> expect;
    nk_uint scroll_y;
};

// A negative ratio takes an equal share of what the positive ones leave. Three columns have two
// gaps, so 392 - 8 = 384 pixels are shared: 0.25 takes 96, and the remaining 288 splits into 144
// for each -1.
const float ratio_row[] = {0.25f, -1, -1};
const float static_row[] = {50, 120};

TEST(GuiLayout, BoundsPerRowKind)
{
    const std::vector<row_case> cases = {
        {"dynamic fixed",
         [](nk_context* c, std::vector<slot>& o) {
             // One gap of 4 leaves 388 pixels, 194 per column, so the second starts at 804 + 194 +
             // 4 = 1002.
             nk_layout_row_dynamic(c, 0, 2);
             take(c, o, 2);
         },
         {{804, 45, 194, 29}, {1002, 45, 194, 29}},
         0},
        {"dynamic fixed wraps into a row of the same height",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_dynamic(c, 20, 2);
             // The third slot does not fit in two columns and opens a row at 45 + 20 + 4 = 69.
             take(c, o, 3);
         },
         {{804, 45, 194, 20}, {1002, 45, 194, 20}, {804, 69, 194, 20}},
         0},
        {"static fixed",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_static(c, 30, 100, 3);
             take(c, o, 3);
         },
         {{804, 45, 100, 30}, {908, 45, 100, 30}, {1012, 45, 100, 30}},
         0},
        {"ratio with shared rest",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row(c, NK_DYNAMIC, 0, 3, ratio_row);
             take(c, o, 3);
         },
         {{804, 45, 96, 29}, {904, 45, 144, 29}, {1052, 45, 144, 29}},
         0},
        {"static array",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row(c, NK_STATIC, 25, 2, static_row);
             take(c, o, 2);
         },
         {{804, 45, 50, 25}, {858, 45, 120, 25}},
         0},
        {"begin/push dynamic keeps neighbours gapless",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_begin(c, NK_DYNAMIC, 0, 2);
             // The fractions apply to 388 pixels: 116.4 and 271.6. The second slot starts at
             // 924.4, cut to 924, and still ends at 1196, so its width comes out as 272 and the
             // gap stays 4.
             nk_layout_row_push(c, 0.3f);
             take(c, o, 1);
             nk_layout_row_push(c, 0.7f);
             take(c, o, 1);
             nk_layout_row_end(c);
         },
         {{804, 45, 116, 29}, {924, 45, 272, 29}},
         0},
        {"begin/push static",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_begin(c, NK_STATIC, 22, 2);
             nk_layout_row_push(c, 60);
             take(c, o, 1);
             nk_layout_row_push(c, 80);
             take(c, o, 1);
             nk_layout_row_end(c);
         },
         {{804, 45, 60, 22}, {868, 45, 80, 22}},
         0},
        {"template static, variable, dynamic",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_template_begin(c, 0);
             nk_layout_row_template_push_static(c, 100);
             // The fixed 100 leaves 284 of 384 pixels, 142 for each of the other two columns. That
             // is above the minimum of 80, so the minimum has no effect.
             nk_layout_row_template_push_variable(c, 80);
             nk_layout_row_template_push_dynamic(c);
             nk_layout_row_template_end(c);
             take(c, o, 3);
         },
         {{804, 45, 100, 29}, {908, 45, 142, 29}, {1054, 45, 142, 29}},
         0},
        {"template variable minimum wins when space is short",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_row_template_begin(c, 0);
             nk_layout_row_template_push_static(c, 200);
             // An equal share would be (384 - 200) / 2 = 92, below the minimum of 150. The
             // variable column gets 150 and the dynamic one the last 34.
             nk_layout_row_template_push_variable(c, 150);
             nk_layout_row_template_push_dynamic(c);
             nk_layout_row_template_end(c);
             take(c, o, 3);
         },
         {{804, 45, 200, 29}, {1008, 45, 150, 29}, {1162, 45, 34, 29}},
         0},
        {"static space",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_space_begin(c, NK_STATIC, 60, 2);
             // Positions are offsets from the row's corner (804, 45), without column spacing: 804
             // + 10 and 45 + 5.
             nk_layout_space_push(c, nk_rect(10, 5, 50, 20));
             take(c, o, 1);
             nk_layout_space_push(c, nk_rect(100, 30, 40, 10));
             take(c, o, 1);
             nk_layout_space_end(c);
         },
         {{814, 50, 50, 20}, {904, 75, 40, 10}},
         0},
        {"dynamic space in fractions of the row",
         [](nk_context* c, std::vector<slot>& o) {
             nk_layout_space_begin(c, NK_DYNAMIC, 40, 1);
             // Fractions of the 392 wide row: x is 804 + 196 and the width is 98. A height of 1
             // yields 44, the 40 of the row plus the spacing of 4.
             nk_layout_space_push(c, nk_rect(0.5f, 0, 0.25f, 1));
             take(c, o, 1);
             nk_layout_space_end(c);
         },
         {{1000, 45, 98, 44}},
         0},
        {"scrolled panel moves slots up",
         [](nk_context* c, std::vector<slot>& o) {
             // Scrolling by 20 lifts the first row from 45 to 25; the second follows at 25 + 29 +
             // 4 = 58.
             nk_layout_row_dynamic(c, 0, 1);
             take(c, o, 2);
         },
         {{804, 25, 392, 29}, {804, 58, 392, 29}},
         20},
    };
    for (const row_case& rc : cases) {
        SCOPED_TRACE(rc.name);
        std::vector<slot> got = slots_of(rc.rows, rc.scroll_y);
        // Stops here on a wrong count, since the loop indexes both vectors with the same i.
        ASSERT_EQ(got.size(), rc.expect.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].r.x, rc.expect[i].x);
            EXPECT_EQ(got[i].r.y, rc.expect[i].y);
            EXPECT_EQ(got[i].r.w, rc.expect[i].w);
            EXPECT_EQ(got[i].r.h, rc.expect[i].h);
        }
    }
}

TEST(GuiLayout, WidgetStateFollowsMouseAndVisibility)
{
    std::vector<slot> got = slots_of([](nk_context* c, std::vector<slot>& o) {
        // The mouse at (810, 50) lies in the first column, 804 to 998, and outside the second,
        // which starts at 1002.
        nk_layout_row_dynamic(c, 0, 2);
        take(c, o, 2);
        nk_layout_row_dynamic(c, 600, 1); /* runs past the panel bottom */
        take(c, o, 1);
        nk_layout_row_dynamic(c, 0, 1); /* starts below the clip */
        take(c, o, 1);
        // This slot is both disabled and below the clip. The expected state is NK_WIDGET_INVALID,
        // so being out of sight takes precedence over being disabled.
        nk_widget_disable_begin(c);
        nk_layout_row_dynamic(c, 0, 1);
        take(c, o, 1);
        nk_widget_disable_end(c);
    });
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].state, NK_WIDGET_VALID);
    EXPECT_EQ(got[1].state, NK_WIDGET_ROM);
    EXPECT_EQ(got[2].state, NK_WIDGET_ROM);
    EXPECT_EQ(got[3].state, NK_WIDGET_INVALID);
    EXPECT_EQ(got[4].state, NK_WIDGET_INVALID);
}

/* Three dynamic columns over an odd width: cut to whole pixels, the gaps stay
 * exactly one spacing wide and the last item ends at the content edge. */
TEST(GuiLayout, FractionFixLeavesNoGaps)
{
    gui_fixture f;
    std::vector<struct nk_rect> r(3);
    f.frame({}, [&](nk_context* ctx) {
        nk_begin(ctx, "w", nk_rect(800, 41, 401, 300), NK_WINDOW_NO_SCROLLBAR);
        // The content is 393 wide, so 385 pixels remain for three columns, 128.33 each.
        // Whole-pixel widths cannot all be equal: cutting each to 128 would end one pixel short of
        // 1197.
        nk_layout_row_dynamic(ctx, 0, 3);
        for (auto& b : r)
            nk_widget(&b, ctx);
        nk_end(ctx);
    });
    EXPECT_EQ(r[0].x, 804);
    EXPECT_EQ(r[1].x - (r[0].x + r[0].w), 4);
    EXPECT_EQ(r[2].x - (r[1].x + r[1].w), 4);
    EXPECT_EQ(r[2].x + r[2].w, 804 + 393);
}

TEST(GuiLayout, BorderedTitledWindowContentRegion)
{
    gui_fixture f;
    struct nk_rect first, region;
    f.frame({}, [&](nk_context* ctx) {
        // Without NK_WINDOW_NO_SCROLLBAR the content also gives up 10 pixels on the right: 300 - 2
        // * 6 - 10 = 278, where 6 is border plus padding.
        nk_begin(ctx, "Demo", nk_rect(10, 10, 300, 200), NK_WINDOW_BORDER | NK_WINDOW_TITLE);
        region = nk_window_get_content_region(ctx);
        nk_layout_row_dynamic(ctx, 0, 1);
        nk_widget(&first, ctx);
        nk_end(ctx);
    });
    EXPECT_EQ(first.x, 16);
    EXPECT_EQ(first.y, 45);
    EXPECT_EQ(first.w, 278);
    EXPECT_EQ(first.h, 29);
    EXPECT_EQ(region.x, 16);
    // The region begins 4 pixels above the first row, which is placed one spacing below it.
    EXPECT_EQ(region.y, 41);
    EXPECT_EQ(region.w, 278);
    EXPECT_EQ(region.h, 157);
}

} // namespace
