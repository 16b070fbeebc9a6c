/* Hyperlinks, the caller-owned chart, plots, the published charts and the
 * text toggles, read from the command stream. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "support/gui_fixture.h"

namespace {

/* One frame of a single full-width row holding `widget`; the row is
 * (804, 45, 392, 29) in this window. */
void one_row(gui_fixture& f, const std::vector<gui_event>& script,
             const std::function<void(nk_context*)>& widget, float row = 0)
{
    f.frame(script, [&](nk_context* ctx) {
        nk_begin(ctx, "w", nk_rect(800, 41, 400, 524), NK_WINDOW_NO_SCROLLBAR);
        // A row height of 0 selects the default height, 29 pixels here. Callers that need another
        // size start their own row inside `widget`.
        nk_layout_row_dynamic(ctx, row, 1);
        widget(ctx);
        nk_end(ctx);
    });
}

/* ---- links ---- */

/* NK_TEXT_LEFT centres vertically: in the 29-high row the text spans
 * y 53..66. */

TEST(GuiLink, UnderlineAndClickCoverTheTextOnly)
{
    gui_fixture f;
    nk_bool clicked = 0;
    auto link = [&](nk_context* ctx) { clicked = nk_link_label(ctx, "abc", NK_TEXT_LEFT); };
    // The mouse is kept away from the link, which shows that this variant draws its underline
    // without hovering.
    one_row(f, {gui_move(900, 300)}, link);
    std::vector<gui_cmd> lines = f.commands_of(NK_COMMAND_LINE);
    ASSERT_EQ(lines.size(), 1u);
    // For a line command w and h are the distances between its ends, so h == 0 means horizontal.
    // The text covers x 804 to 825.
    EXPECT_EQ(lines[0].x, 804);
    EXPECT_EQ(lines[0].w, 21); /* three 7-pixel glyphs */
    EXPECT_EQ(lines[0].h, 0);

    /* A press beside the short text, in the same row, is no click. */
    one_row(f, {gui_press(900, 58)}, link);
    EXPECT_FALSE(clicked);
    // The button has to come up first; otherwise the next press would not be a new one. The link
    // then reports its click on the press itself.
    one_row(f, {gui_release(900, 58)}, link);
    one_row(f, {gui_press(810, 58)}, link);
    EXPECT_TRUE(clicked);
}

TEST(GuiLink, HoverUnderlineOnlyOverText)
{
    gui_fixture f;
    auto link = [](nk_context* ctx) { nk_link_label_hover_underline(ctx, "abc", NK_TEXT_LEFT); };
    // (900, 58) is inside the row but right of the text, which ends at 825, so hovering the slot
    // alone draws no line.
    one_row(f, {gui_move(900, 58)}, link);
    EXPECT_TRUE(f.commands_of(NK_COMMAND_LINE).empty());
    one_row(f, {gui_move(810, 58)}, link);
    EXPECT_EQ(f.commands_of(NK_COMMAND_LINE).size(), 1u);
    one_row(f, {gui_move(810, 58)},
            [](nk_context* ctx) { nk_link_label_no_underline(ctx, "abc", NK_TEXT_LEFT); });
    EXPECT_TRUE(f.commands_of(NK_COMMAND_LINE).empty());
}

TEST(GuiLink, ColoredCopyAndDisabledHalves)
{
    gui_fixture f;
    // Copy of the whole link style, compared byte by byte after the frame: the red passed to the
    // coloured variant must not stay behind in the context.
    struct nk_style_link before = f.ctx.style.link;
    one_row(f, {gui_move(810, 58)}, [](nk_context* ctx) {
        nk_link_label_colored(ctx, "abc", NK_TEXT_LEFT, nk_rgb(255, 0, 0));
    });
    std::vector<gui_cmd> text = f.commands_of(NK_COMMAND_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].color.r, 255);
    EXPECT_EQ(text[0].color.g, 0);
    EXPECT_EQ(0, std::memcmp(&before, &f.ctx.style.link, sizeof before));

    // Starts as 1 so that the check below can only pass if the link call wrote 0.
    nk_bool clicked = 1;
    one_row(f, {gui_press(810, 58)}, [&](nk_context* ctx) {
        nk_widget_disable_begin(ctx);
        clicked = nk_link_label(ctx, "abc", NK_TEXT_LEFT);
        nk_widget_disable_end(ctx);
    });
    EXPECT_FALSE(clicked);
    text = f.commands_of(NK_COMMAND_TEXT);
    ASSERT_EQ(text.size(), 1u);
    struct nk_color normal = f.ctx.style.link.normal;
    // Disabling halves the colour channels and cuts the fraction, so 175 would become 87, while
    // alpha keeps its value. The last check makes sure the factor is back at 1 once the disabled
    // block has ended.
    EXPECT_EQ(text[0].color.r, (int)(normal.r * 0.5f));
    EXPECT_EQ(text[0].color.a, normal.a);
    EXPECT_FLOAT_EQ(f.ctx.style.link.color_factor, 1.0f);
}

TEST(GuiLink, NullArgumentsReturnZeroAndDrawNothing)
{
    gui_fixture f;
    size_t plain = 0;
    one_row(f, {gui_move(810, 58)}, [](nk_context*) {});
    // Number of commands the empty window produces by itself. The frame with the null calls must
    // give the same number, although the mouse is pressed where link text would be.
    plain = f.commands().size();
    one_row(f, {gui_press(810, 58)}, [](nk_context* ctx) {
        EXPECT_FALSE(nk_link_label(nullptr, "abc", NK_TEXT_LEFT));
        EXPECT_FALSE(nk_link_label(ctx, nullptr, NK_TEXT_LEFT));
        EXPECT_FALSE(nk_link_text_styled(ctx, nullptr, "abc", 3, NK_TEXT_LEFT));
        EXPECT_FALSE(nk_link_label_colored(ctx, nullptr, NK_TEXT_LEFT, nk_rgb(1, 2, 3)));
    });
    EXPECT_EQ(f.commands().size(), plain);
}

/* ---- the caller-owned chart ---- */

struct chart_run {
    // The fixture and the chart live across runs, as a caller would keep them, so a second run()
    // sees the hover and button state the first one left.
    gui_fixture f;
    // Holds the return value of each push, by position. It is indexed unchecked, so a run may pass
    // at most 16 values, and entries beyond the values of the latest run keep what an earlier run
    // stored.
    int results[16] = {};
    struct nk_xchart chart = {};
    std::function<void(nk_context*)> extra;
    void run(const std::vector<gui_event>& script, int slots, float a, float b,
             std::vector<float> values, bool disabled = false)
    {
        one_row(
            f, script,
            [&](nk_context* ctx) {
                if (disabled)
                    nk_widget_disable_begin(ctx);
                nk_style_chart* s = &ctx->style.chart;
                // markers() finds points by their marker rectangles, so markers must be switched
                // on before the chart begins.
                s->show_markers = 1;
                /* A 100-pixel plot: padding 4 on a 108-wide slot. */
                nk_layout_row_static(ctx, 108, 108, 1);
                // On failure ASSERT_TRUE leaves just this lambda; the test that called run()
                // carries on.
                ASSERT_TRUE(nk_xchart_begin(ctx, &chart, slots, a, b));
                for (size_t i = 0; i < values.size(); ++i)
                    results[i] = nk_xchart_push(ctx, &chart, values[i]);
                if (disabled)
                    nk_widget_disable_end(ctx);
            },
            0);
    }
    std::vector<gui_cmd> markers()
    {
        // A marker is recognised purely by its size of 4 x 4. Its centre, and with it the data
        // point, is at x + 2, y + 2.
        std::vector<gui_cmd> out;
        for (const gui_cmd& c : f.commands_of(NK_COMMAND_RECT_FILLED))
            if (c.w == 4 && c.h == 4)
                out.push_back(c);
        return out;
    }
};

TEST(GuiXChart, SlotsAndRange)
{
    chart_run c;
    // Six values go into five slots. The mouse is parked at (0, 0), outside the window, so no
    // point is hovered.
    c.run({gui_move(0, 0)}, 5, 0, 1, {0, 0, 0, 0, 0, 0});
    std::vector<gui_cmd> m = c.markers();
    ASSERT_EQ(m.size(), 5u);
    float plot_x = c.chart.plot.x;
    // Five slots over 100 pixels are 20 apart, and point i sits at the left edge of its slot: 0,
    // 20, 40, 60, 80.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m[i].x + 2, (int)(plot_x + 20 * i)) << i;
    EXPECT_EQ(c.results[5], 0);
    EXPECT_EQ(c.chart.count, 5);

    /* Equal bounds give a range of 1: 3 at the bottom edge, 4 at the top. */
    c.run({gui_move(0, 0)}, 2, 3, 3, {3, 4});
    m = c.markers();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].y + 2, (int)(c.chart.plot.y + c.chart.plot.h));
    EXPECT_EQ(m[1].y + 2, (int)c.chart.plot.y);
    EXPECT_FLOAT_EQ(c.chart.range, 1.0f);
}

TEST(GuiXChart, NonFiniteValueDrawsNothingForItsPoint)
{
    chart_run c;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite and non-finite values alternate, so no two neighbouring points are both drawable and
    // no connecting line may appear. The bad values still use up their slots, which is why count
    // reaches 5.
    c.run({gui_move(0, 0)}, 5, 0, 1, {0.5f, nan, 0.5f, inf, 0.5f});
    EXPECT_EQ(c.markers().size(), 3u);
    EXPECT_TRUE(c.f.commands_of(NK_COMMAND_LINE).empty());
    EXPECT_EQ(c.chart.count, 5);
}

TEST(GuiXChart, HoverClickAndDisabled)
{
    chart_run c;
    // A run without values, needed because the mouse position below is computed from the plot
    // rectangle that nk_xchart_begin fills in.
    c.run({}, 10, 0, 1, {});
    // 35 pixels into the plot: with ten slots of 10 pixels this is the middle of slot 3, which
    // covers 30 to 40.
    float px = c.chart.plot.x + 0.35f * c.chart.plot.w;
    // The value 0.5 is drawn 50 pixels down, 40 below the mouse. The point still counts as
    // hovered, so the column decides and not the distance to the marker.
    float py = c.chart.plot.y + 10;
    std::vector<float> values(10, 0.5f);
    c.run({gui_move(px, py)}, 10, 0, 1, values);
    EXPECT_EQ(c.chart.hovered, 3);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(c.results[i], i == 3 ? 1 : 0) << i;
    EXPECT_EQ(c.f.commands_of(NK_COMMAND_CIRCLE_FILLED).size(), 1u);
    c.run({gui_press(px, py)}, 10, 0, 1, values);
    EXPECT_EQ(c.results[3], 1);
    c.run({gui_release(px, py)}, 10, 0, 1, values);
    // Bit 1 reports hovering and bit 2 the click. The press frame gave 1; the click is added when
    // the button is released, hence 3.
    EXPECT_EQ(c.results[3], 3);
    c.run({gui_move(px, py)}, 10, 0, 1, values, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(c.results[i], 0) << i;
    // A disabled chart also drops the index 3 that the previous run had left in the same chart.
    EXPECT_EQ(c.chart.hovered, -1);
}

TEST(GuiXChart, ReferenceLineIsClamped)
{
    chart_run c;
    c.run({}, 2, 0, 1, {});
    one_row(c.f, {}, [&](nk_context* ctx) {
        nk_layout_row_static(ctx, 108, 108, 1);
        ASSERT_TRUE(nk_xchart_begin(ctx, &c.chart, 2, 0, 1));
        // 5 lies above the range 0 to 1 and is drawn at the top edge. The line is requested before
        // the pushes, so it comes first in the command stream, ahead of the line joining the two
        // points.
        nk_xchart_hline(&c.chart, 5, nk_rgb(1, 2, 3));
        nk_xchart_push(ctx, &c.chart, 0.5f);
        nk_xchart_push(ctx, &c.chart, 0.5f);
    });
    std::vector<gui_cmd> lines = c.f.commands_of(NK_COMMAND_LINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color.b, 3);
    EXPECT_EQ(lines[0].y, (int)c.chart.plot.y);
    // Ending works on the chart alone, without a context, and sets its slots back to 0.
    nk_xchart_end(&c.chart);
    EXPECT_EQ(c.chart.slots, 0);
}

TEST(GuiXPlot, CountZeroAndHoveredIndex)
{
    gui_fixture f;
    // 7 is a marker value: the call has to overwrite it with -1 even when there is nothing to
    // plot.
    int hovered = 7;
    one_row(f, {}, [&](nk_context* ctx) {
        static const float v[] = {1};
        EXPECT_EQ(nk_xplot(ctx, v, 0, 0, 1, &hovered), 0);
    });
    EXPECT_EQ(hovered, -1);
    hovered = 7;
    // The output index is also reset when context and values are null.
    EXPECT_EQ(nk_xplot(nullptr, nullptr, 3, 0, 1, &hovered), 0);
    EXPECT_EQ(hovered, -1);
}

/* ---- published charts ---- */

TEST(GuiChart, EqualBoundsAndNonFiniteValues)
{
    gui_fixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    one_row(f, {}, [&](nk_context* ctx) {
        nk_layout_row_static(ctx, 108, 108, 1);
        ASSERT_TRUE(nk_chart_begin(ctx, NK_CHART_COLUMN, 3, 0, 0));
        nk_chart_push(ctx, 0.5f);
        // NaN draws no column but takes the second of three slots. If it were skipped without
        // taking one, the fourth push would still find a free slot and draw a third column.
        nk_chart_push(ctx, nan);
        nk_chart_push(ctx, 0.5f);
        EXPECT_EQ(nk_chart_push(ctx, 0.5f), 0u);
        nk_chart_end(ctx);
    });
    std::vector<gui_cmd> rects = f.commands_of(NK_COMMAND_RECT_FILLED);
    /* window, chart border and background, two columns */
    ASSERT_EQ(rects.size(), 5u);
    /* Half of the 100-pixel plot: the range of equal bounds is 1. */
    EXPECT_EQ(rects[3].h, 50);
    EXPECT_EQ(rects[4].h, 50);
}

/* ---- toggles ---- */

TEST(GuiToggle, FlipOnlyOnClickAndNeverReadPastTwoTexts)
{
    gui_fixture f;
    const char* texts[] = {"Off", "On"};
    int index = 0;
    nk_bool got = 0;
    auto toggle = [&](nk_context* ctx) { got = nk_label_togglev(ctx, texts, &index); };
    one_row(f, {gui_move(900, 50)}, toggle);
    EXPECT_FALSE(got);
    // A label toggle waits for the release: after the press the index is still 0, and it becomes 1
    // one frame later.
    one_row(f, {gui_press(900, 50)}, toggle);
    EXPECT_EQ(index, 0);
    one_row(f, {gui_release(900, 50)}, toggle);
    EXPECT_TRUE(got);
    EXPECT_EQ(index, 1);
    one_row(f, {}, toggle);
    EXPECT_EQ(f.commands_of(NK_COMMAND_TEXT)[0].text, "On");

    // An index beyond the two texts must show the second one instead of reading texts[7].
    index = 7;
    one_row(f, {}, toggle);
    EXPECT_EQ(f.commands_of(NK_COMMAND_TEXT)[0].text, "On");

    size_t plain = 0;
    one_row(f, {}, [](nk_context*) {});
    plain = f.commands().size();
    // Each call lacks one pointer it needs. Comparing with the empty window's command count shows
    // that they draw nothing either.
    one_row(f, {gui_press(900, 50)}, [&](nk_context* ctx) {
        EXPECT_FALSE(nk_label_togglev(ctx, nullptr, &index));
        EXPECT_FALSE(nk_button_label_togglev(ctx, texts, nullptr));
        EXPECT_FALSE(nk_split_label_toggle(ctx, "Lock", "Off", "On", nullptr));
    });
    EXPECT_EQ(f.commands().size(), plain);
}

TEST(GuiToggle, SplitLabelAndButton)
{
    gui_fixture f;
    int index = 0;
    nk_bool got = 0;
    auto split = [&](nk_context* ctx) {
        got = nk_split_label_toggle(ctx, "Lock", "Off", "On", &index);
    };
    one_row(f, {gui_move(900, 50)}, split);
    std::vector<gui_cmd> text = f.commands_of(NK_COMMAND_TEXT);
    // The caption is drawn first and the current state second, so index 1 is the text that
    // changes.
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0].text, "Lock");
    EXPECT_EQ(text[1].text, "Off");
    one_row(f, {gui_press(900, 50)}, split);
    one_row(f, {gui_release(900, 50)}, split);
    EXPECT_TRUE(got);
    one_row(f, {}, split);
    EXPECT_EQ(f.commands_of(NK_COMMAND_TEXT)[1].text, "On");

    const char* texts[] = {"A", "B"};
    auto button = [&](nk_context* ctx) { got = nk_button_label_togglev(ctx, texts, &index); };
    // The split toggle left the index at 1; it is set back so that the flip to 1 below can be
    // seen.
    index = 0;
    one_row(f, {gui_move(900, 50)}, button);
    EXPECT_FALSE(got);
    EXPECT_EQ(index, 0);
    // Unlike the label toggles, the button variant flips on the press, without waiting for the
    // release.
    one_row(f, {gui_press(900, 50)}, button);
    EXPECT_TRUE(got);
    EXPECT_EQ(index, 1);
}

} // namespace
