/* Misuse from shader code does nothing and returns 0: NULL context, calls
 * outside a window, unbalanced begin/end, wild layout arguments. Also the
 * style table, identity hashes and UTF-8 helpers callers rely on. */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

#include "support/gui_fixture.h"

namespace {

// Feeds the toolkit null pointers, calls in the wrong order, and numbers outside the range of
// their target type, then checks the result, the context state or simply that the call returns.
// Tests that need a context build their own gui_fixture and run the calls inside its frame
// callback, so nothing carries over between tests. Two of them are tables whose rows each get a
// fresh fixture. The last tests use valid input as well and pin down style defaults, hash values,
// UTF-8 and number helpers, and the display rectangle.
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
    // The slide functions return a value instead of a flag, so without a context the 3 passed in
    // comes back unchanged.
    EXPECT_EQ(nk_slide_float(nullptr, 0, 3, 10, 1), 3);
    EXPECT_FALSE(nk_group_begin(nullptr, "g", 0));
    nk_group_end(nullptr);
    EXPECT_EQ(nk__begin(nullptr), nullptr);
    // nk_convert reports through flags, where 0 would mean success; missing arguments therefore
    // need a code of their own.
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
    // Starts as true so that the check after the frame proves the nested nk_begin returned 0.
    bool nested = true;
    f.frame({}, [&](nk_context* c) {
        /* Widgets without a window. */
        nk_layout_row_dynamic(c, 0, 1);
        EXPECT_FALSE(nk_button_label(c, "x"));
        nk_label(c, "x", NK_TEXT_LEFT);
        nk_end(c); /* end without begin */
        nk_group_end(c);
        ASSERT_TRUE(nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0));
        // Windows cannot be nested. The refused call must not register "inner" either, which the
        // lookup after the frame confirms.
        nested = nk_begin(c, "inner", nk_rect(0, 0, 10, 10), 0);
        nk_group_end(c); /* no group open */
        nk_layout_row_dynamic(c, 100, 1);
        // The first group fills the 100 pixel row of the window; the second is opened inside it,
        // so two levels are pending when the window ends.
        EXPECT_TRUE(nk_group_begin(c, "g", 0));
        nk_layout_row_dynamic(c, 50, 1);
        EXPECT_TRUE(nk_group_begin(c, "g2", 0));
        /* Both groups left open: nk_end closes them. */
        nk_end(c);
        // One nk_end too many: the window is already closed, and the button after it again has no
        // window to go to.
        nk_end(c);
        nk_button_label(c, "after");
    });
    EXPECT_FALSE(nested);
    // A null current window means that the surplus and missing ends balanced out and no window was
    // left open.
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
    // The last frame never reached nk_end, so the window is still open here and nk_clear has to
    // reset it.
    nk_clear(&f.ctx);
    EXPECT_EQ(f.ctx.current, nullptr);
}

TEST(GuiMisuse, WildLayoutArguments)
{
    gui_fixture f;
    f.frame({}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        // Three columns are announced, but the ratio array is null.
        nk_layout_row(c, NK_DYNAMIC, 0, 3, nullptr);
        nk_layout_row_dynamic(c, 0, 0);
        struct nk_rect r;
        nk_widget(&r, c);
        nk_layout_row_dynamic(c, 0, -5);
        nk_widget(&r, c);
        nk_layout_row_template_begin(c, 0);
        // 40 pushes exceed the template's fixed number of columns. Surplus ones must be dropped,
        // so the column count stops at the maximum.
        for (int i = 0; i < 40; ++i)
            nk_layout_row_template_push_static(c, 10);
        nk_layout_row_template_end(c);
        // Read while the window is open, because `current` is null outside nk_begin and nk_end.
        EXPECT_EQ(c->current->layout->row.columns, NK_MAX_LAYOUT_ROW_TEMPLATE_COLUMNS);
        nk_layout_row_push(c, 0.5f); /* not in a begin/end row */
        nk_layout_space_push(c, nk_rect(0, 0, 1, 1));
        // Asks to skip 2^30 columns, far more than the row has.
        nk_spacing(c, 1 << 30);
        EXPECT_EQ(nk_slide_float(c, 0, 4, 10, 0), 4) << "zero step";
        // Minimum and maximum are both 5, which leaves nothing to slide over; the 4 is returned as
        // it is, not moved to 5.
        EXPECT_EQ(nk_slide_int(c, 5, 4, 5, 1), 4) << "empty range";
        /* A row taller than any scroll offset, scrolled by a huge wheel. */
        nk_layout_row_dynamic(c, 1e30f, 1);
        nk_widget(&r, c);
        nk_end(c);
    });
    // The wheel needs a second frame with the mouse over the window. A negative value scrolls
    // down, and the distance of 1e30 is far beyond what the unsigned offset can hold, so it has to
    // be limited before the conversion; the check rejects an offset that ends up at 0.
    f.frame({gui_move(10, 10), gui_wheel(-1e30f)}, [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0);
        nk_layout_row_dynamic(c, 1e30f, 1);
        nk_label(c, "tall", NK_TEXT_LEFT);
        nk_end(c);
    });
    EXPECT_GT(nk_window_find(&f.ctx, "w")->scrollbar.y, 0u);
}

/* Numbers a shader library may pass that the toolkit must take without undefined
 * behaviour: one row per place that converted, indexed or multiplied them unchecked.
 * Under UBSan each row aborts without its guard. Enum values reach the calls as a C
 * caller's ints do. */
template <class E> E as_enum(int v) { return static_cast<E>(v); }

// `what` names the row in failure output; `call` runs inside the open window "w", between its
// nk_begin and nk_end.
struct misuse_row {
    const char* what;
    std::function<void(gui_fixture&, nk_context*)> call;
};

TEST(GuiMisuse, HostileNumbersAreDefined)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const misuse_row rows[] = {
        {"sub-image region from floats beyond nk_ushort",
         [](gui_fixture&, nk_context*) {
             // The region is stored in 16-bit unsigned fields. 1e30 and 70000 are limited to
             // 65535, while -5 and NaN become 0; converting such floats directly would be
             // undefined.
             struct nk_image img = nk_subimage_id(1, 8, 8, nk_rect(1e30f, nan, -5, 70000));
             EXPECT_EQ(img.region[0], 65535);
             EXPECT_EQ(img.region[1], 0);
             EXPECT_EQ(img.region[2], 0);
             EXPECT_EQ(img.region[3], 65535);
         }},
        {"int slider at the int limits (INT_MAX is 2^31 as a float)",
         [](gui_fixture&, nk_context* c) {
             // A float has 24 significant bits, so INT_MAX rounds up to 2147483648, one more than
             // an int can hold. The way back from float to int has to saturate for the value to
             // survive.
             int v = INT_MAX;
             nk_slider_int(c, INT_MIN, &v, INT_MAX, 1);
             EXPECT_EQ(v, INT_MAX);
         }},
        {"int knob at the int limits",
         [](gui_fixture&, nk_context* c) {
             int v = INT_MAX;
             nk_knob_int(c, INT_MIN, &v, INT_MAX, 1, NK_UP, 0);
             EXPECT_EQ(v, INT_MAX);
         }},
        {"colour picker markers from NaN and huge channels",
         [](gui_fixture&, nk_context* c) {
             nk_layout_row_dynamic(c, 100, 1);
             // The result is not compared; the row passes if the marker positions are computed
             // without an undefined conversion.
             nk_color_picker(c, nk_colorf{nan, 1e30f, -1e30f, inf}, NK_RGBA);
         }},
        {"colour factor of NaN",
         [](gui_fixture&, nk_context*) {
             // NaN is treated as a factor of 0 for the colour channels, while alpha is not scaled
             // and keeps its 40.
             struct nk_color k = nk_rgb_factor(nk_rgba(10, 20, 30, 40), nan);
             EXPECT_EQ(k.r, 0);
             EXPECT_EQ(k.a, 40);
         }},
        {"tree with a collapse state outside the enum",
         [](gui_fixture&, nk_context* c) {
             const int state = 7;
             // A state of 7 must act as collapsed: the push returns 0, and so no matching pop
             // follows.
             EXPECT_FALSE(nk_tree_push_hashed(c, NK_TREE_TAB, "t",
                                              as_enum<enum nk_collapse_states>(state), "t", 1, 0));
         }},
        {"button symbol outside the enum",
         [](gui_fixture&, nk_context* c) {
             const int symbol = 200;
             nk_layout_row_dynamic(c, 30, 1);
             nk_button_symbol(c, as_enum<enum nk_symbol_type>(symbol));
         }},
        {"chart type outside the enum",
         [](gui_fixture&, nk_context* c) {
             const int type = 9;
             nk_layout_row_dynamic(c, 50, 1);
             // The chart itself opens with the unknown type; it is the push that then meets a
             // value with no drawing routine.
             ASSERT_TRUE(nk_chart_begin(c, as_enum<enum nk_chart_type>(type), 2, 0, 1));
             nk_chart_push(c, 0.5f);
             nk_chart_end(c);
         }},
        {"button behaviour outside the enum pushed",
         [](gui_fixture&, nk_context* c) {
             const int behavior = 5;
             // The refused push stores nothing, so there is nothing to pop, and the button after
             // it runs with the behaviour that was set before.
             EXPECT_FALSE(nk_button_push_behavior(c, as_enum<enum nk_button_behavior>(behavior)));
             nk_button_label(c, "b");
         }},
        {"list view of INT_MAX rows of INT_MAX pixels",
         [](gui_fixture&, nk_context* c) {
             struct nk_list_view view;
             nk_layout_row_dynamic(c, 100, 1);
             // Rows times height would be about 2^62, far beyond an int, so the total is held at
             // INT_MAX. The view is not scrolled and begins at row 0.
             ASSERT_TRUE(nk_list_view_begin(c, &view, "l", 0, INT_MAX, INT_MAX));
             EXPECT_EQ(view.total_height, INT_MAX);
             EXPECT_EQ(view.begin, 0);
             nk_list_view_end(&view);
         }},
        {"list view under a spacing of 1e30",
         [](gui_fixture&, nk_context* c) {
             struct nk_list_view view;
             nk_layout_row_dynamic(c, 100, 1);
             nk_style_push_vec2(c, &c->style.window.spacing, nk_vec2(0, 1e30f));
             // The result is left open here: with such a spacing the list may or may not open.
             // nk_list_view_end belongs to a successful begin, whereas the pushed style value is
             // popped in both cases.
             if (nk_list_view_begin(c, &view, "s", 0, 10, 10))
                 nk_list_view_end(&view);
             nk_style_pop_vec2(c);
         }},
    };
    for (const misuse_row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new context for each row, so that state damaged by one case cannot affect the next.
        gui_fixture f;
        f.frame({}, [&](nk_context* c) {
            ASSERT_TRUE(nk_begin(c, "w", nk_rect(0, 0, 300, 300), 0));
            // An ASSERT that fails in the row leaves only the row's own function; nk_end still
            // runs and closes the window.
            row.call(f, c);
            nk_end(c);
        });
        EXPECT_EQ(f.ctx.current, nullptr);
    }
}

TEST(GuiMisuse, HostileTextEditAndConvert)
{
    /* Deleting at INT_MIN: the length left after `where` overflowed. */
    struct nk_text_edit te;
    // Used by the text editor and by the three buffers of each conversion below, so it has to
    // outlive them.
    struct nk_allocator a = gui_test_allocator();
    nk_textedit_init(&te, &a, 16);
    // Typed text is ignored in view mode, so the editor is put into insert mode before "hello"
    // goes in.
    te.mode = NK_TEXT_EDIT_MODE_INSERT;
    nk_textedit_text(&te, "hello", 5);
    nk_textedit_delete(&te, INT_MIN, 3);
    // 2 + INT_MAX does not fit in an int. The count has to be cut to what follows position 2,
    // which leaves two characters.
    nk_textedit_delete(&te, 2, INT_MAX);
    EXPECT_EQ(nk_str_len(&te.string), 2);
    nk_textedit_free(&te);

    /* nk_convert: the caller's records carry floats and enum fields of any value. */
    struct vtx {
        float pos[2];
        short uv[2];
        unsigned char col[4];
    };
    // One conversion per row. line_aa and format are plain ints so that they can hold 1000, which
    // is no member of the enums they are copied into; `want` is the expected result of nk_convert.
    struct row {
        const char* what;
        float alpha;
        struct nk_vec2 null_uv;
        int line_aa, format;
        nk_flags want;
    } rows[] = {
        {"global alpha NaN",
         std::numeric_limits<float>::quiet_NaN(),
         {0, 0},
         1,
         NK_FORMAT_R8G8B8A8,
         NK_CONVERT_SUCCESS},
        {"texture coordinates NaN into shorts",
         1,
         {std::numeric_limits<float>::quiet_NaN(), 1e30f},
         1,
         NK_FORMAT_R8G8B8A8,
         NK_CONVERT_SUCCESS},
        {"anti-aliasing outside the enum", 1, {0, 0}, 1000, NK_FORMAT_R8G8B8A8, NK_CONVERT_SUCCESS},
        {"vertex format outside the enum", 1, {0, 0}, 1, 1000, NK_CONVERT_INVALID_PARAM},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        gui_fixture f;
        f.frame({}, [](nk_context* c) {
            // The bordered window provides something to draw; without commands the conversion
            // would have no vertices to write.
            nk_begin(c, "w", nk_rect(0, 0, 100, 100), NK_WINDOW_BORDER);
            nk_end(c);
        });
        // Describes vtx to nk_convert by attribute, format and byte offset. The last entry ends
        // the list, which carries no length.
        struct nk_draw_vertex_layout_element layout[] = {
            {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, offsetof(vtx, pos)},
            {NK_VERTEX_TEXCOORD, NK_FORMAT_SSHORT, offsetof(vtx, uv)},
            {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, offsetof(vtx, col)},
            {NK_VERTEX_LAYOUT_END}};
        // Copies the bytes into the enum field of the colour entry, so that the out-of-range
        // number gets there without a cast to the enum type.
        std::memcpy(&layout[2].format, &r.format, sizeof r.format);
        struct nk_convert_config cfg;
        // Fields not set below stay 0.
        std::memset(&cfg, 0, sizeof cfg);
        cfg.global_alpha = r.alpha;
        std::memcpy(&cfg.line_AA, &r.line_aa, sizeof r.line_aa);
        cfg.circle_segment_count = cfg.arc_segment_count = cfg.curve_segment_count = 22;
        cfg.tex_null.uv = r.null_uv;
        cfg.vertex_layout = layout;
        cfg.vertex_size = sizeof(vtx);
        cfg.vertex_alignment = 4;
        struct nk_buffer cmds, verts, idx;
        nk_buffer_init(&cmds, &a, 1024);
        nk_buffer_init(&verts, &a, 1024);
        nk_buffer_init(&idx, &a, 1024);
        // Runs after the frame, on the commands the window left in the context. Only the unknown
        // vertex format is refused; the odd alpha, coordinates and anti-aliasing value are
        // expected to convert.
        EXPECT_EQ(nk_convert(&f.ctx, &cmds, &verts, &idx, &cfg), r.want);
        nk_buffer_free(&cmds);
        nk_buffer_free(&verts);
        nk_buffer_free(&idx);
    }
}

TEST(GuiStyle, TableGivesLinkAndTooltipDefaults)
{
    gui_fixture f;
    struct nk_color table[NK_COLOR_COUNT];
    // Starts from the built-in palette and replaces the text colour, from which the three link
    // colours are expected to be taken.
    std::memcpy(table, nk_default_color_style, sizeof(table));
    table[NK_COLOR_TEXT] = nk_rgba(200, 10, 10, 255);
    // Deliberately not the defaults, so the checks for 0 and 0.5 show that applying a table resets
    // the tooltip settings too.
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
    // Applies the built-in palette again; the link colour returns from 200 to 175, so nothing of
    // the custom table remains.
    nk_style_default(&f.ctx);
    EXPECT_EQ(f.ctx.style.link.normal.r, 175);
    EXPECT_STREQ(nk_style_get_color_by_name(NK_COLOR_KNOB_CURSOR_ACTIVE),
                 "NK_COLOR_KNOB_CURSOR_ACTIVE");
    // NK_COLOR_COUNT is one past the last colour and has no name.
    EXPECT_EQ(nk_style_get_color_by_name(NK_COLOR_COUNT), nullptr);
}

TEST(GuiUtil, MurmurVectors)
{
    // Fixed key, seed and result triples. Windows and widgets are found again by hashes like
    // these, so a change in the algorithm would show up here as a different number.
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
    // A null key gives 0 without being read, even though the length says 4.
    EXPECT_EQ(nk_murmur_hash(nullptr, 4, 9), 0u);
}

TEST(GuiUtil, Utf8AndNumbers)
{
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // sizeof counts the terminating zero, hence the - 1. The ten bytes hold four characters of 1,
    // 2, 3 and 4 bytes.
    EXPECT_EQ(nk_utf_len(text, (int)sizeof(text) - 1), 4);
    nk_rune r;
    int len;
    // The index counts characters from 0, not bytes: number 2 is the third one, which takes 3
    // bytes.
    EXPECT_NE(nk_utf_at(text, (int)sizeof(text) - 1, 2, &r, &len), nullptr);
    EXPECT_EQ(r, 0x20ACu);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(nk_utf_len("a\xC3", 2), 1) << "stops at a cut sequence";
    EXPECT_EQ(nk_utf_decode("\xC0\x80", &r, 2), 0) << "overlong form refused";
    char out[4];
    EXPECT_EQ(nk_utf_encode(0x1F600, out, 4), 4);
    // The character needs 4 bytes. With room for 3 the result is 0 and not a cut sequence.
    EXPECT_EQ(nk_utf_encode(0x1F600, out, 3), 0);
    // Parsing ends at the first character that is not a digit.
    EXPECT_EQ(nk_strtoi("-42x", nullptr), -42);
    EXPECT_FLOAT_EQ(nk_strtof("1.25e2", nullptr), 125.0f);
    // Without anchors the pattern may match in the middle of the text; ^ and $ tie it to the start
    // and the end, so "^e" fails on "hello".
    EXPECT_TRUE(nk_strfilter("hello world", "o w"));
    EXPECT_TRUE(nk_strfilter("hello", "^h.*o$"));
    EXPECT_FALSE(nk_strfilter("hello", "^e"));
    EXPECT_EQ(nk_stricmp("ABC", "abc"), 0);
    // 101 * 0.5 = 50.5 is cut to 50, not rounded up, and alpha stays at 33.
    struct nk_color c = nk_rgb_factor(nk_rgba(200, 101, 7, 33), 0.5f);
    EXPECT_EQ(c.r, 100);
    EXPECT_EQ(c.g, 50);
    EXPECT_EQ(c.a, 33);
    // Two digits for each of four channels plus the terminating zero.
    char hex[9];
    nk_color_hex_rgba(hex, nk_rgba(255, 0, 16, 1));
    EXPECT_STREQ(hex, "FF001001");
}

TEST(GuiUtil, DisplayRectangle)
{
    gui_fixture f;
    EXPECT_EQ(f.ctx.display.w, 0);
    // A negative size becomes 0, while the valid width beside it is kept.
    nk_set_display_size(&f.ctx, 640, -5);
    EXPECT_EQ(f.ctx.display.w, 640);
    EXPECT_EQ(f.ctx.display.h, 0);
    // Position and size are set together here; the width of -1 becomes 0 and does not affect the
    // other fields.
    nk_set_display_bounds(&f.ctx, nk_rect(3, 4, -1, 50));
    EXPECT_EQ(f.ctx.display.x, 3);
    EXPECT_EQ(f.ctx.display.w, 0);
    EXPECT_EQ(f.ctx.display.h, 50);
}

} // namespace
