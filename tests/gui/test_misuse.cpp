/* Misuse from shader code does nothing and returns 0: NULL context, calls
 * outside a window, unbalanced begin/end, wild layout arguments. Also the
 * style table, identity hashes and UTF-8 helpers callers rely on. */
#include <gtest/gtest.h>

#include <cstring>

#include "support/gui_fixture.h"

namespace {

TEST(GuiMisuse, NullContextIsHarmless)
{
    struct nk_rect r;
    EXPECT_FALSE(nk_begin(nullptr, "x", nk_rect(0, 0, 10, 10), 0));
    nk_end(nullptr);
    nk_clear(nullptr);
    nk_free(nullptr);
    nk_input_begin(nullptr);
    nk_input_motion(nullptr, 1, 2);
    nk_input_end(nullptr);
    nk_layout_row_dynamic(nullptr, 0, 1);
    EXPECT_EQ(nk_widget(&r, nullptr), NK_WIDGET_INVALID);
    EXPECT_FALSE(nk_button_label(nullptr, "b"));
    EXPECT_FALSE(nk_check_label(nullptr, "c", 0));
    EXPECT_EQ(nk_slide_float(nullptr, 0, 3, 10, 1), 3);
    EXPECT_FALSE(nk_group_begin(nullptr, "g", 0));
    nk_group_end(nullptr);
    EXPECT_EQ(nk__begin(nullptr), nullptr);
    EXPECT_EQ(nk_convert(nullptr, nullptr, nullptr, nullptr, nullptr),
              (nk_flags)NK_CONVERT_INVALID_PARAM);
    nk_style_from_table(nullptr, nullptr);
    nk_set_display_size(nullptr, 1, 1);
    EXPECT_FALSE(nk_input_is_mouse_down(nullptr, NK_BUTTON_LEFT));
    EXPECT_FALSE(nk_init(nullptr, nullptr, nullptr));
}

TEST(GuiMisuse, CallsOutsideAndUnbalanced)
{
    gui_fixture f;
    bool nested = true;
    f.frame({}, [&](nk_context* c) {
        /* Widgets without a window. */
        nk_layout_row_dynamic(c, 0, 1);
        EXPECT_FALSE(nk_button_label(c, "x"));
        nk_label(c, "x", NK_TEXT_LEFT);
        nk_end(c); /* end without begin */
        nk_group_end(c);
        ASSERT_TRUE(nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0));
        nested = nk_begin(c, "inner", nk_rect(0, 0, 10, 10), 0);
        nk_group_end(c); /* no group open */
        nk_layout_row_dynamic(c, 100, 1);
        EXPECT_TRUE(nk_group_begin(c, "g", 0));
        nk_layout_row_dynamic(c, 50, 1);
        EXPECT_TRUE(nk_group_begin(c, "g2", 0));
        /* Both groups left open: nk_end closes them. */
        nk_end(c);
        nk_end(c);
        nk_button_label(c, "after");
    });
    EXPECT_FALSE(nested);
    EXPECT_EQ(f.ctx.current, nullptr);
    EXPECT_EQ(nk_window_find(&f.ctx, "inner"), nullptr);
    /* The frame still produces a sound command stream and a next frame. */
    EXPECT_FALSE(f.commands().empty());
    f.frame({}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        nk_end(c);
    });
    /* A frame abandoned inside a window and group is cleared. */
    f.frame({}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        nk_layout_row_dynamic(c, 100, 1);
        nk_group_begin(c, "g", 0);
    });
    nk_clear(&f.ctx);
    EXPECT_EQ(f.ctx.current, nullptr);
}

TEST(GuiMisuse, WildLayoutArguments)
{
    gui_fixture f;
    f.frame({}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        nk_layout_row(c, NK_DYNAMIC, 0, 3, nullptr);
        nk_layout_row_dynamic(c, 0, 0);
        struct nk_rect r;
        nk_widget(&r, c);
        nk_layout_row_dynamic(c, 0, -5);
        nk_widget(&r, c);
        nk_layout_row_template_begin(c, 0);
        for (int i = 0; i < 40; ++i)
            nk_layout_row_template_push_static(c, 10);
        nk_layout_row_template_end(c);
        EXPECT_EQ(c->current->layout->row.columns, NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS);
        nk_layout_row_push(c, 0.5f); /* not in a begin/end row */
        nk_layout_space_push(c, nk_rect(0, 0, 1, 1));
        nk_spacing(c, 1 << 30);
        EXPECT_EQ(nk_slide_float(c, 0, 4, 10, 0), 4) << "zero step";
        EXPECT_EQ(nk_slide_int(c, 5, 4, 5, 1), 4) << "empty range";
        /* A row taller than any scroll offset, scrolled by a huge wheel. */
        nk_layout_row_dynamic(c, 1e30f, 1);
        nk_widget(&r, c);
        nk_end(c);
    });
    f.frame({gui_move(10, 10), gui_wheel(-1e30f)}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        nk_layout_row_dynamic(c, 1e30f, 1);
        nk_label(c, "tall", NK_TEXT_LEFT);
        nk_end(c);
    });
    EXPECT_GT(nk_window_find(&f.ctx, "w")->scrollbar.y, 0u);
}

TEST(GuiStyle, TableGivesLinkAndTooltipDefaults)
{
    gui_fixture f;
    struct nk_color table[NK_COLOR_COUNT];
    std::memcpy(table, nk_default_color_style, sizeof(table));
    table[NK_COLOR_TEXT] = nk_rgba(200, 10, 10, 255);
    f.ctx.style.tooltip.anchor = 7;
    f.ctx.style.tooltip.delay = 0.8f;
    nk_style_from_table(&f.ctx, table);
    const struct nk_style_link& l = f.ctx.style.link;
    for (struct nk_color c : {l.normal, l.hover, l.active}) {
        EXPECT_EQ(c.r, 200);
        EXPECT_EQ(c.g, 10);
    }
    EXPECT_EQ(l.underline, 2);
    EXPECT_EQ(l.underline_thickness, 1.0f);
    EXPECT_EQ(l.disabled_factor, 0.5f);
    EXPECT_EQ(f.ctx.style.tooltip.anchor, 0);
    EXPECT_EQ(f.ctx.style.tooltip.offset.x, 12);
    EXPECT_EQ(f.ctx.style.tooltip.delay, 0.5f);
    nk_style_default(&f.ctx);
    EXPECT_EQ(f.ctx.style.link.normal.r, 175);
    EXPECT_STREQ(nk_style_get_color_by_name(NK_COLOR_KNOB_CURSOR_ACTIVE),
                 "NK_COLOR_KNOB_CURSOR_ACTIVE");
    EXPECT_EQ(nk_style_get_color_by_name(NK_COLOR_COUNT), nullptr);
}

TEST(GuiUtil, MurmurVectors)
{
    struct {
        const char* key;
        nk_hash seed, want;
    } cases[] = {{"", 0, 0x00000000},
                 {"", 1, 0x514E28B7},
                 {"hello", 0, 0x248BFA47},
                 {"Demo", 64, 0x842DADF0},
                 {"Menu", 64, 0x9D28B657},
                 {"Value", 42, 0x6042EB41},
                 {"__##Tooltip##__", 4, 0xCF479FCA},
                 {"lock_res_toggle", 2, 0xB75557F2}};
    for (auto& c : cases)
        EXPECT_EQ(nk_murmur_hash(c.key, nk_strlen(c.key), c.seed), c.want) << c.key;
    EXPECT_EQ(nk_murmur_hash(nullptr, 4, 9), 0u);
}

TEST(GuiUtil, Utf8AndNumbers)
{
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(nk_utf_len(text, (int)sizeof(text) - 1), 4);
    nk_rune r;
    int len;
    EXPECT_NE(nk_utf_at(text, (int)sizeof(text) - 1, 2, &r, &len), nullptr);
    EXPECT_EQ(r, 0x20ACu);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(nk_utf_len("a\xC3", 2), 1) << "stops at a cut sequence";
    EXPECT_EQ(nk_utf_decode("\xC0\x80", &r, 2), 0) << "overlong form refused";
    char out[4];
    EXPECT_EQ(nk_utf_encode(0x1F600, out, 4), 4);
    EXPECT_EQ(nk_utf_encode(0x1F600, out, 3), 0);
    EXPECT_EQ(nk_strtoi("-42x", nullptr), -42);
    EXPECT_FLOAT_EQ(nk_strtof("1.25e2", nullptr), 125.0f);
    EXPECT_TRUE(nk_strfilter("hello world", "o w"));
    EXPECT_TRUE(nk_strfilter("hello", "^h.*o$"));
    EXPECT_FALSE(nk_strfilter("hello", "^e"));
    EXPECT_EQ(nk_stricmp("ABC", "abc"), 0);
    struct nk_color c = nk_rgb_factor(nk_rgba(200, 101, 7, 33), 0.5f);
    EXPECT_EQ(c.r, 100);
    EXPECT_EQ(c.g, 50);
    EXPECT_EQ(c.a, 33);
    char hex[9];
    nk_color_hex_rgba(hex, nk_rgba(255, 0, 16, 1));
    EXPECT_STREQ(hex, "FF001001");
}

TEST(GuiUtil, DisplayRectangle)
{
    gui_fixture f;
    EXPECT_EQ(f.ctx.display.w, 0);
    nk_set_display_size(&f.ctx, 640, -5);
    EXPECT_EQ(f.ctx.display.w, 640);
    EXPECT_EQ(f.ctx.display.h, 0);
    nk_set_display_bounds(&f.ctx, nk_rect(3, 4, -1, 50));
    EXPECT_EQ(f.ctx.display.x, 3);
    EXPECT_EQ(f.ctx.display.w, 0);
    EXPECT_EQ(f.ctx.display.h, 50);
}

} // namespace
