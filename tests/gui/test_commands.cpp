/* The command stream widgets produce: kind, rectangle and colour, in order. */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/gui_fixture.h"

namespace {

// The widget rows expected below follow from this rectangle: 4 px of window padding on each side
// puts a full-width row at x 804, y 45 with width 392 (400 - 2 * 4). Changing it shifts the
// expected coordinates of the widget tests.
const struct nk_rect panel_rect = {800, 41, 400, 524};

// One expected command. The colour is written for scissors too, but expect_stream does not compare
// it there, so those rows carry 0, 0, 0.
struct expect_cmd {
    enum nk_command_type type;
    int x, y, w, h;
    int r, g, b;
};

// Compares two streams element by element, in order. Text contents and alpha are not compared, so
// tests that care about a string check it themselves.
void expect_stream(const std::vector<gui_cmd>& got, const std::vector<expect_cmd>& want)
{
    // A length mismatch must end the helper here, since the loop indexes both vectors by the same
    // i. The assertion returns from this function only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Adds the index to each failure message, which tells which command of a long stream
        // differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].w, want[i].w);
        EXPECT_EQ(got[i].h, want[i].h);
        if (want[i].type != NK_COMMAND_SCISSOR) {
            EXPECT_EQ(got[i].color.r, want[i].r);
            EXPECT_EQ(got[i].color.g, want[i].g);
            EXPECT_EQ(got[i].color.b, want[i].b);
        }
    }
}

/* One widget in a full-width row of a NO_SCROLLBAR window; the window's own
 * commands (frame clip, background, content clip, final clip reset) frame the
 * widget's. */
std::vector<gui_cmd> widget_stream(const std::function<void(nk_context*)>& widget,
                                   float mouse_x = 0, float mouse_y = 0)
{
    // Each call gets its own fixture, so no scroll, focus or hover state carries over from one
    // widget to the next. The default mouse position 0, 0 lies outside panel_rect, so a widget is
    // drawn unhovered unless the caller passes a point over it.
    gui_fixture f;
    f.frame({gui_move(mouse_x, mouse_y)}, [&](nk_context* ctx) {
        nk_begin(ctx, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR);
        // Row height 0 selects the toolkit's minimum row height, which comes to 29 px in the
        // button expectations.
        nk_layout_row_dynamic(ctx, 0, 1);
        widget(ctx);
        nk_end(ctx);
    });
    std::vector<gui_cmd> all = f.commands();
    /* Drop the window's frame clip, background, content clip and final clip
     * reset. */
    EXPECT_GE(all.size(), 4u);
    // ASSERT macros cannot be used in a function that returns a value, so the size check is
    // followed by an explicit return; without it the indexing and the iterator arithmetic below
    // could leave the vector.
    if (all.size() < 4)
        return {};
    EXPECT_EQ(all[0].type, NK_COMMAND_SCISSOR);
    EXPECT_EQ(all[1].type, NK_COMMAND_RECT_FILLED);
    EXPECT_EQ(all[2].type, NK_COMMAND_SCISSOR);
    EXPECT_EQ(all.back().type, NK_COMMAND_SCISSOR);
    // Skips three commands in front and one at the back. With exactly four commands the result is
    // empty, meaning that the widget drew nothing.
    return std::vector<gui_cmd>(all.begin() + 3, all.end() - 1);
}

TEST(GuiCommands, WindowFrame)
{
    gui_fixture f;
    f.frame({}, [](nk_context* ctx) {
        nk_begin(ctx, "Demo", nk_rect(10, 10, 300, 200),
                 NK_WINDOW_BORDER | NK_WINDOW_TITLE | NK_WINDOW_CLOSABLE);
        nk_end(ctx);
    });
    // The frame clip is the window grown by 2 px on each side: 10 - 2 = 8 and 300 + 4 = 304. The
    // content clip loses borders, padding and the vertical scrollbar: 300 - 4 - 8 - 10 = 278. The
    // close button is drawn before the title, whose width is 4 letters * 7 px = 28. The last
    // scissor opens the clip wide again.
    expect_stream(f.commands(), {
                                    {NK_COMMAND_SCISSOR, 8, 8, 304, 204, 0, 0, 0},
                                    {NK_COMMAND_RECT_FILLED, 10, 10, 300, 30, 40, 40, 40},
                                    {NK_COMMAND_RECT_FILLED, 285, 14, 21, 21, 40, 40, 40},
                                    {NK_COMMAND_TEXT, 292, 18, 7, 10, 175, 175, 175},
                                    {NK_COMMAND_TEXT, 18, 18, 28, 10, 175, 175, 175},
                                    {NK_COMMAND_RECT_FILLED, 10, 39, 300, 171, 45, 45, 45},
                                    {NK_COMMAND_SCISSOR, 16, 41, 278, 157, 0, 0, 0},
                                    {NK_COMMAND_SCISSOR, 8, 8, 304, 204, 0, 0, 0},
                                    {NK_COMMAND_RECT, 10, 10, 300, 200, 65, 65, 65},
                                    {NK_COMMAND_SCISSOR, -8192, -8192, 16384, 16384, 0, 0, 0},
                                });
}

/* Scrollbars and borders lie outside the content clip; panel end draws them
 * under the panel's bounds grown by its border (a group's cut to its parent's
 * clip), then restores the clip the parent or the next window expects. */
TEST(GuiCommands, ScrollbarsAndBordersAtPanelEnd)
{
    gui_fixture f;
    // The content overflows on purpose: ten 30 px rows in a 100 px group, then rows taller in sum
    // than the window, and a 400 px static row wider than its 278 px content area. This brings up
    // the group's vertical scrollbar and both scrollbars of the window.
    auto build = [](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 300, 200), NK_WINDOW_BORDER | NK_WINDOW_SCALABLE);
        nk_layout_row_dynamic(c, 100, 1);
        if (nk_group_begin(c, "g", NK_WINDOW_BORDER)) {
            nk_layout_row_dynamic(c, 30, 1);
            for (int i = 0; i < 10; ++i)
                nk_spacing(c, 1);
            nk_group_end(c);
        }
        nk_layout_row_dynamic(c, 40, 1);
        for (int i = 0; i < 5; ++i)
            nk_spacing(c, 1);
        nk_layout_row_static(c, 20, 400, 1);
        nk_spacing(c, 1);
        nk_end(c);
    };
    // The first frame creates the window, so that nk_window_find has one to return. The offset set
    // on it takes effect when the second frame lays the content out again.
    f.frame({}, build);
    /* Scrolled so the group's top is cut off by the window's clip. */
    nk_window_find(&f.ctx, "w")->scrollbar.y = 20;
    f.frame({}, build);
    // The scroll of 20 moves the group's top from y 6 to -14. Its frame, grown by 1 px, would span
    // -15 to 87 and is cut at the window clip's top, leaving y 2 and height 85. Scrollbar cursors
    // scale with the visible share: across, 278 * 278 / 400 = 193; down, the content is 352 px
    // high, so 186 * 186 / 352 = 98, starting at 2 + 20 * 186 / 352, cut to 12.
    expect_stream(f.commands(),
                  {
                      {NK_COMMAND_SCISSOR, -2, -2, 304, 204, 0, 0, 0}, /* window frame */
                      {NK_COMMAND_RECT_FILLED, 0, 0, 300, 200, 45, 45, 45},
                      {NK_COMMAND_SCISSOR, 6, 2, 278, 186, 0, 0, 0},          /* window content */
                      {NK_COMMAND_SCISSOR, 11, 2, 258, 73, 0, 0, 0},          /* group content */
                      {NK_COMMAND_SCISSOR, 6, 2, 278, 85, 0, 0, 0},           /* group frame, cut */
                      {NK_COMMAND_RECT_FILLED, 273, -13, 10, 88, 40, 40, 40}, /* track */
                      {NK_COMMAND_RECT_FILLED, 273, -13, 10, 22, 100, 100, 100}, /* cursor */
                      {NK_COMMAND_RECT, 6, -14, 278, 100, 65, 65, 65},           /* border */
                      {NK_COMMAND_SCISSOR, 6, 2, 278, 186, 0, 0, 0},   /* back to the window's */
                      {NK_COMMAND_SCISSOR, -2, -2, 304, 204, 0, 0, 0}, /* window frame */
                      {NK_COMMAND_RECT_FILLED, 288, 2, 10, 186, 40, 40, 40},
                      {NK_COMMAND_RECT_FILLED, 288, 12, 10, 98, 100, 100, 100},
                      {NK_COMMAND_RECT_FILLED, 6, 188, 278, 10, 40, 40, 40},
                      {NK_COMMAND_RECT_FILLED, 6, 188, 193, 10, 100, 100, 100},
                      {NK_COMMAND_TRIANGLE_FILLED, 298, 188, 0, 0, 175, 175, 175}, /* grip */
                      {NK_COMMAND_RECT, 0, 0, 300, 200, 65, 65, 65},
                      {NK_COMMAND_SCISSOR, -8192, -8192, 16384, 16384, 0, 0, 0},
                  });
}

TEST(GuiCommands, ButtonCheckboxSlider)
{
    // The label is centred: two letters are 14 px wide, so it starts at 804 + (392 - 14) / 2 =
    // 993.
    expect_stream(widget_stream([](nk_context* c) { nk_button_label(c, "OK"); }),
                  {
                      {NK_COMMAND_RECT_FILLED, 804, 45, 392, 29, 50, 50, 50},
                      {NK_COMMAND_RECT, 804, 45, 392, 29, 65, 65, 65},
                      {NK_COMMAND_TEXT, 993, 53, 14, 7, 175, 175, 175},
                  });
    /* Hovered: the hover background. */
    expect_stream(widget_stream([](nk_context* c) { nk_button_label(c, "OK"); }, 900, 50),
                  {
                      {NK_COMMAND_RECT_FILLED, 804, 45, 392, 29, 40, 40, 40},
                      {NK_COMMAND_RECT, 804, 45, 392, 29, 65, 65, 65},
                      {NK_COMMAND_TEXT, 993, 53, 14, 7, 175, 175, 175},
                  });
    // The checked mark sits 2 px inside the 13 px box, leaving 9 px. The label starts 4 px after
    // the box, at 804 + 13 + 4 = 821, and takes the rest of the row up to 1196.
    expect_stream(widget_stream([](nk_context* c) { nk_check_label(c, "Check", 1); }),
                  {
                      {NK_COMMAND_RECT_FILLED, 804, 53, 13, 13, 100, 100, 100},
                      {NK_COMMAND_RECT_FILLED, 806, 55, 9, 9, 45, 45, 45},
                      {NK_COMMAND_TEXT, 821, 53, 375, 6, 175, 175, 175},
                  });
    // Value 5 in the range 0 to 10 fills half the bar, 186 of 372 px, and the 16 px knob is
    // centred on that point: 814 + 186 - 8 = 992.
    expect_stream(widget_stream([](nk_context* c) { nk_slide_float(c, 0, 5, 10, 1); }),
                  {
                      {NK_COMMAND_RECT_FILLED, 814, 57, 372, 4, 38, 38, 38},
                      {NK_COMMAND_RECT_FILLED, 814, 57, 186, 4, 100, 100, 100},
                      {NK_COMMAND_CIRCLE_FILLED, 992, 51, 16, 16, 100, 100, 100},
                  });
}

TEST(GuiCommands, DisabledWidgetsDrawAtHalfColourAndTakeNoInput)
{
    // Starts as true, so the check after the frame holds only if the button call really returned
    // false.
    nk_bool pressed = 1;
    std::vector<gui_cmd> got = widget_stream(
        [&](nk_context* c) {
            nk_widget_disable_begin(c);
            pressed = nk_button_label(c, "OK");
            nk_widget_disable_end(c);
        },
        900, 50);
    EXPECT_FALSE(pressed);
    // The mouse is over the button, yet the background is half of the normal 50 and not half of
    // the hover 40, so hovering is ignored too. Halves are cut to whole numbers: 65 gives 32 and
    // 175 gives 87.
    expect_stream(got, {
                           {NK_COMMAND_RECT_FILLED, 804, 45, 392, 29, 25, 25, 25},
                           {NK_COMMAND_RECT, 804, 45, 392, 29, 32, 32, 32},
                           {NK_COMMAND_TEXT, 993, 53, 14, 7, 87, 87, 87},
                       });
    // Disabling works by changing factors in the context's own style, so the end call has to put
    // them back to 1, or whatever is drawn later would stay dimmed. The checks run inside the
    // frame to see both states.
    gui_fixture f;
    f.frame({}, [](nk_context* c) {
        nk_begin(c, "w", panel_rect, 0);
        nk_widget_disable_begin(c);
        EXPECT_EQ(c->style.link.color_factor, 0.5f);
        EXPECT_EQ(c->style.button.color_factor_background, 0.5f);
        nk_widget_disable_end(c);
        EXPECT_EQ(c->style.link.color_factor, 1.0f);
        EXPECT_EQ(c->style.text.color_factor, 1.0f);
        nk_end(c);
    });
}

/* Commands keep 16-bit coordinates: out-of-range values clamp, non-finite
 * ones drop the command instead of converting undefinedly. */
TEST(GuiCommands, CoordinatesClampOrDrop)
{
    gui_fixture f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.frame({}, [&](nk_context* c) {
        nk_begin(c, "w", panel_rect, NK_WINDOW_NO_SCROLLBAR);
        struct nk_command_buffer* out = nk_window_get_canvas(c);
        // With clipping on, a rectangle this far outside the window would be culled before its
        // coordinates are converted, and the clamping would not be seen.
        out->use_clipping = NK_CLIPPING_OFF;
        nk_fill_rect(out, nk_rect(1e9f, -1e9f, 1e9f, 10), 0, nk_rgb(1, 2, 3));
        nk_fill_rect(out, nk_rect(nan, 0, 10, 10), 0, nk_rgb(4, 5, 6));
        nk_fill_rect(out, nk_rect(0, 0, inf, 10), 0, nk_rgb(7, 8, 9));
        nk_stroke_line(out, 0, 0, nan, 1, 1, nk_rgb(1, 1, 1));
        nk_fill_triangle(out, 0, 0, 1, inf, 2, 2, nk_rgb(1, 1, 1));
        // Three points as x, y pairs; only the second point's y is not a number, and that alone
        // must drop the whole polygon.
        float poly[] = {0, 0, 5, nan, 9, 9};
        nk_fill_polygon(out, poly, 3, nk_rgb(1, 1, 1));
        nk_draw_text(out, nk_rect(nan, 0, 100, 13), "x", 1, &f.font, nk_rgb(0, 0, 0),
                     nk_rgb(1, 1, 1));
        // The canvas is the window's own command buffer, so clipping is restored before nk_end
        // goes on using it.
        out->use_clipping = NK_CLIPPING_ON;
        nk_end(c);
    });
    std::vector<gui_cmd> rects = f.commands_of(NK_COMMAND_RECT_FILLED);
    ASSERT_EQ(rects.size(), 2u); /* the window background, then the clamped rect */
    // Positions are signed 16-bit values and sizes unsigned ones, hence the limits 32767 and
    // -32768 for x and y but 65535 for the width.
    EXPECT_EQ(rects[1].x, 32767);
    EXPECT_EQ(rects[1].y, -32768);
    EXPECT_EQ(rects[1].w, 65535);
    EXPECT_EQ(f.commands_of(NK_COMMAND_LINE).size(), 0u);
    EXPECT_EQ(f.commands_of(NK_COMMAND_TRIANGLE_FILLED).size(), 0u);
    EXPECT_EQ(f.commands_of(NK_COMMAND_POLYGON_FILLED).size(), 0u);
    EXPECT_EQ(f.commands_of(NK_COMMAND_TEXT).size(), 0u);
}

TEST(GuiCommands, CullingAndTextCut)
{
    gui_fixture f;
    f.frame({}, [&](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 100, 100), NK_WINDOW_NO_SCROLLBAR);
        struct nk_command_buffer* out = nk_window_get_canvas(c);
        nk_fill_rect(out, nk_rect(500, 500, 10, 10), 0, nk_rgb(1, 1, 1));   /* outside */
        nk_fill_rect(out, nk_rect(10, 10, 10, 10), 0, nk_rgba(1, 1, 1, 0)); /* alpha 0 */
        nk_fill_rect(out, nk_rect(10, 10, 0, 10), 0, nk_rgb(1, 1, 1));      /* empty */
        // Lines are neither culled against the clip nor dropped for zero alpha, unlike the
        // rectangles above, so this one is recorded although it would not be visible.
        nk_stroke_line(out, 500, 500, 600, 600, 1, nk_rgba(0, 0, 0, 0));    /* kept */
        nk_draw_text(out, nk_rect(10, 10, 30, 13), "abcdefgh", 8, &f.font, nk_rgb(0, 0, 0),
                     nk_rgb(9, 9, 9));
        nk_end(c);
    });
    EXPECT_EQ(f.commands_of(NK_COMMAND_RECT_FILLED).size(), 1u); /* background only */
    EXPECT_EQ(f.commands_of(NK_COMMAND_LINE).size(), 1u);
    std::vector<gui_cmd> text = f.commands_of(NK_COMMAND_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "abcd"); /* 4 x 7 px fit in 30 */
}

/* Windows draw bottom to top; a window skipped in a frame draws nothing. */
TEST(GuiCommands, WindowOrder)
{
    gui_fixture f;
    auto build = [](bool with_b) {
        // The returned lambda captures with_b by value because it runs after build has returned,
        // when the parameter no longer exists.
        return [with_b](nk_context* c) {
            nk_begin(c, "A", nk_rect(0, 0, 100, 100), NK_WINDOW_NO_SCROLLBAR);
            nk_end(c);
            if (with_b) {
                nk_begin(c, "B", nk_rect(200, 0, 100, 100), NK_WINDOW_NO_SCROLLBAR);
                nk_end(c);
            }
        };
    };
    f.frame({}, build(true));
    // Clicking inside B first puts it on top. The release in the same frame matters: it lets the
    // press of the next frame count as a new one, which then raises A.
    f.frame({gui_press(250, 50), gui_release(250, 50)}, build(true));
    f.frame({gui_press(50, 50)}, build(true)); /* A comes to the top */
    std::vector<gui_cmd> bg = f.commands_of(NK_COMMAND_RECT_FILLED);
    ASSERT_EQ(bg.size(), 2u);
    // B, now at the bottom, is drawn first. The windows are told apart by the x of their
    // backgrounds, 200 for B and 0 for A.
    EXPECT_EQ(bg[0].x, 200);
    EXPECT_EQ(bg[1].x, 0);
    f.frame({}, build(false));
    bg = f.commands_of(NK_COMMAND_RECT_FILLED);
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_EQ(bg[0].x, 0);
}

/* An allocator whose freed blocks stay mapped but inaccessible, so that a write
 * through a stale pointer faults in any build. */
struct guard_heap {
    // The start and full length of one mapping, as mprotect and munmap need them. The pointer
    // given to the toolkit lies 16 bytes after map.
    struct block {
        void* map;
        size_t size;
    };
    // Entries stay after a release, so the size counts allocations ever made, and the destructor
    // still finds every mapping.
    std::vector<block> blocks;

    static size_t page() { return (size_t)sysconf(_SC_PAGESIZE); }
    static void* alloc(nk_handle h, void*, nk_size size)
    {
        auto* self = (guard_heap*)h.ptr;
        // Rounds the request plus its 16-byte offset up to whole pages, because protection applies
        // to whole pages and no two blocks may share one. With 4096-byte pages, a size of 4080
        // takes one page and 4081 takes two.
        size_t bytes = (size + 16 + page() - 1) / page() * page();
        void* map =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        self->blocks.push_back({map, bytes});
        return (char*)map + 16;
    }
    // Finds the mapping by undoing the 16-byte offset; a null or unknown pointer matches nothing.
    // The pages are protected and not unmapped, so the address cannot be handed out again and a
    // stale pointer cannot land in a newer block.
    static void release(nk_handle h, void* p)
    {
        auto* self = (guard_heap*)h.ptr;
        for (const block& b : self->blocks)
            if ((char*)b.map + 16 == p)
                mprotect(b.map, b.size, PROT_NONE);
    }
    ~guard_heap()
    {
        for (const block& b : blocks)
            munmap(b.map, b.size);
    }
};

// Text measurement without a real font: 7 px per byte, whatever the height.
float fixed_width(nk_handle, float, const char*, int len) { return 7.0f * (float)len; }

/* The software cursor is drawn when the list is built and can grow the command
 * memory; the list must be linked in the grown block. Every fill level up to a
 * few growths puts the cursor's push across a capacity boundary once. */
TEST(GuiCommands, CursorOverlayGrowingTheCommandMemory)
{
    // Declared before the context and kept in place, since the allocator carries its address and
    // the context's memory lives in its mappings.
    guard_heap heap;
    struct nk_allocator a = {nk_handle_ptr(&heap), guard_heap::alloc, guard_heap::release};
    struct nk_user_font font = {};
    font.height = 13;
    font.width = fixed_width;
    nk_context ctx;
    ASSERT_TRUE(nk_init(&ctx, &a, &font));
    // The toolkit keeps pointers to these cursors, so the array has to live as long as the context
    // draws. Zeroing leaves the hot-spot offset at 0, which is why the image is later expected
    // exactly at the mouse x of 40.
    struct nk_cursor cursors[NK_CURSOR_COUNT];
    std::memset(cursors, 0, sizeof cursors);
    for (struct nk_cursor& c : cursors) {
        c.img = nk_image_id(9);
        c.size = nk_vec2(16, 16);
    }
    nk_style_load_all_cursors(&ctx, cursors);
    const struct nk_color mark = nk_rgb(1, 2, 3);
    // Taken after setup, so that the final growth check counts only blocks allocated by the
    // frames.
    const size_t start_blocks = heap.blocks.size();
    for (int rects = 0; rects < 600; ++rects) {
        SCOPED_TRACE(rects);
        nk_input_begin(&ctx);
        nk_input_motion(&ctx, 40, 30);
        nk_input_end(&ctx);
        if (nk_begin(&ctx, "W", nk_rect(0, 0, 300, 200), NK_WINDOW_NO_SCROLLBAR)) {
            struct nk_command_buffer* canvas = nk_window_get_canvas(&ctx);
            for (int i = 0; i < rects; ++i)
                nk_fill_rect(canvas, nk_rect(10, 10, 5, 5), 0, mark);
        }
        // nk_end is called whatever nk_begin returned, as the toolkit requires for windows.
        nk_end(&ctx);
        int marked = 0;
        const struct nk_command* last = nullptr;
        // nk__begin builds the list on its first call in a frame, and that is when the cursor is
        // pushed. Walking the links right after it would fault or lose commands if they still led
        // into the old block.
        for (const struct nk_command* c = nk__begin(&ctx); c; c = nk__next(&ctx, c)) {
            // The window background is a filled rectangle as well, so only those in the marker
            // colour are counted.
            if (c->type == NK_COMMAND_RECT_FILLED &&
                std::memcmp(&((const struct nk_command_rect_filled*)c)->color, &mark,
                            sizeof mark) == 0)
                ++marked;
            last = c;
        }
        ASSERT_EQ(marked, rects);
        ASSERT_NE(last, nullptr);
        ASSERT_EQ(last->type, NK_COMMAND_IMAGE) << "the cursor comes last";
        EXPECT_EQ(((const struct nk_command_image*)last)->x, 40);
        // Ends the frame and resets the command memory; without it the next round would add to
        // this one's commands. It comes after the last use of the last pointer, which leads into
        // that memory.
        nk_clear(&ctx);
    }
    // At least three blocks must have been added, otherwise the loop would not have crossed enough
    // capacity boundaries to test anything.
    EXPECT_GT(heap.blocks.size(), start_blocks + 2) << "the memory grew several times";
    nk_free(&ctx);
}

} // namespace
