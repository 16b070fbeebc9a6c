/* Editing-widget frame costs at 1200 x 565: a Preferences-like page (30
 * property rows, six 500-character fields, a 1024-byte box with an active
 * caret, a 50-node tree) built and converted; a list view of 100 against
 * 100,000 rows (only visible rows should cost); a 1023-character field against
 * the same text as a label. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "support/gui_fixture.h"

namespace {

// Times frames of editing widgets, long lists and long text, with the widgets' values held outside
// the timed loop so they persist from frame to frame. Each benchmark passes the fixture a list of
// input events and a callback that builds the window. The page benchmarks share one builder and
// differ in whether the result is also converted to vertices. The list and text benchmarks each
// change a single factor, the row count or the widget kind, so their paired results can be
// compared directly.
struct page_state {
    int ints[15];
    float floats[15];
    char fields[6][512];
    char box[1024];
    page_state()
    {
        // Starting values lie inside the ranges build_page gives the properties: integers reach 14
        // of 100 and floats 3.5 of 10, so none is clamped.
        for (int i = 0; i < 15; ++i) {
            ints[i] = i;
            floats[i] = 0.25f * (float)i;
        }
        for (auto& f : fields) {
            std::memset(f, 'w', 500);
            f[500] = '\0';
        }
        std::string text;
        // The line is 18 characters, so the loop stops after 56 copies at 1008 and the resize cuts
        // that to 1000. With its terminator the text takes 1001 of the box's 1024 bytes.
        while (text.size() < 1000)
            text += "a line of the box\n";
        text.resize(1000);
        std::memcpy(box, text.c_str(), text.size() + 1);
    }
};

void build_page(nk_context* ctx, page_state& s)
{
    if (nk_begin(ctx, "Preferences", nk_rect(0, 0, 1200, 565), NK_WINDOW_BORDER)) {
        nk_layout_row_dynamic(ctx, 0, 2);
        for (int i = 0; i < 15; ++i) {
            // The leading # isn't shown. It makes the toolkit number the properties in call order,
            // so 15 with the same label keep separate identities.
            nk_property_int(ctx, "#Integer", 0, &s.ints[i], 100, 1, 1);
            nk_property_float(ctx, "#Float", 0, &s.floats[i], 10, 0.1f, 0.01f);
        }
        nk_layout_row_dynamic(ctx, 0, 1);
        for (auto& f : s.fields)
            nk_edit_string_zero_terminated(ctx, NK_EDIT_FIELD, f, 512, nullptr);
        nk_layout_row_dynamic(ctx, 120, 1);
        nk_edit_string_zero_terminated(ctx, NK_EDIT_BOX, s.box, 1024, nullptr);
        if (nk_tree_push(ctx, NK_TREE_TAB, "Tree", NK_MAXIMIZED)) {
            // The index is part of each node's id, as the 50 titles are identical. A pop belongs
            // only to a push that returned true, and nodes start minimized.
            for (int i = 0; i < 50; ++i)
                if (nk_tree_push_id(ctx, NK_TREE_NODE, "node", NK_MINIMIZED, i))
                    nk_tree_pop(ctx);
            nk_tree_pop(ctx);
        }
    }
    nk_end(ctx);
}

/* Frames of the page with the box focused, so its caret is drawn. */
void focus_box(gui_fixture& f, page_state& s)
{
    /* rows: 15 x 33 from y 5, six fields of 33, the box of 124 */
    const float box_y = 5 + 15 * 33 + 6 * 33 + 60;
    f.frame({gui_press(300, box_y)}, [&](nk_context* c) { build_page(c, s); });
    f.frame({gui_release(300, box_y)}, [&](nk_context* c) { build_page(c, s); });
}

void BM_PreferencesBuild(benchmark::State& state)
{
    gui_fixture f;
    page_state s;
    focus_box(f, s);
    for (auto _ : state) {
        f.frame({}, [&](nk_context* c) { build_page(c, s); });
        benchmark::DoNotOptimize(nk__begin(&f.ctx));
    }
}
BENCHMARK(BM_PreferencesBuild)->Unit(benchmark::kMicrosecond);

void BM_PreferencesBuildConvert(benchmark::State& state)
{
    gui_fixture f;
    page_state s;
    focus_box(f, s);
    struct nk_allocator a = gui_test_allocator();
    struct nk_buffer cmds, v, e;
    // These buffers live across iterations and are only cleared, so once they have grown to the
    // frame's size later frames reuse the memory.
    nk_buffer_init(&cmds, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&v, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&e, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    // Two floats of position, two of texture coordinate and four colour bytes make 8 + 8 + 4 = 20
    // bytes, which vertex_size below must equal.
    static const struct nk_draw_vertex_layout_element layout[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, 0},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, 8},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, 16},
        {NK_VERTEX_LAYOUT_END}};
    struct nk_convert_config cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.global_alpha = 1;
    cfg.line_AA = cfg.shape_AA = NK_ANTI_ALIASING_ON;
    cfg.circle_segment_count = cfg.arc_segment_count = cfg.curve_segment_count = 22;
    cfg.vertex_layout = layout;
    cfg.vertex_size = 20;
    cfg.vertex_alignment = 4;
    for (auto _ : state) {
        f.frame({}, [&](nk_context* c) { build_page(c, s); });
        nk_convert(&f.ctx, &cmds, &v, &e, &cfg);
        // Conversion appends to the buffers, so without these clears each frame's geometry would
        // pile up on the last.
        nk_buffer_clear(&cmds);
        nk_buffer_clear(&v);
        nk_buffer_clear(&e);
    }
    nk_buffer_free(&cmds);
    nk_buffer_free(&v);
    nk_buffer_free(&e);
}
BENCHMARK(BM_PreferencesBuildConvert)->Unit(benchmark::kMicrosecond);

void BM_ListView(benchmark::State& state)
{
    gui_fixture f;
    const int rows = (int)state.range(0);
    nk_uint scroll = 0;
    for (auto _ : state) {
        f.frame({}, [&](nk_context* c) {
            nk_begin(c, "Files", nk_rect(0, 0, 1200, 565), NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 500, 1);
            // Set before the list begins, because nk_list_view_begin works out the visible range
            // from the group's scroll offset.
            nk_group_set_scroll(c, "list", 0, scroll);
            struct nk_list_view view;
            if (nk_list_view_begin(c, &view, "list", 0, 29, rows)) {
                // Must be the row height given to nk_list_view_begin, or the rows would drift from
                // the computed range.
                nk_layout_row_dynamic(c, 29, 1);
                // Only rows in the visible range are built, roughly 500 / 33 or about 15, whatever
                // the total.
                for (int i = view.begin; i < view.end; ++i)
                    nk_label(c, "file name.glsl", NK_TEXT_LEFT);
                nk_list_view_end(&view);
            }
            nk_end(c);
        });
        // A row is 29 px plus 4 px of spacing, so each frame moves seven rows and wraps at 50:
        // starts run 0, 7, ... 49, then 6. Even the 100-row list is long enough for every offset.
        scroll = (scroll + 33 * 7) % (nk_uint)(33 * 50);
    }
}
BENCHMARK(BM_ListView)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Both variants put the same 1023 characters in the same 30 px row. No input events are sent, so
// the field is never focused and is measured without editing.
void long_text_frame(benchmark::State& state, bool field)
{
    gui_fixture f;
    char text[1024];
    std::memset(text, 'm', 1023);
    text[1023] = '\0';
    for (auto _ : state) {
        f.frame({}, [&](nk_context* c) {
            nk_begin(c, "w", nk_rect(0, 0, 1200, 565), NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 30, 1);
            if (field)
                nk_edit_string_zero_terminated(c, NK_EDIT_FIELD, text, sizeof text, nullptr);
            else
                nk_label(c, text, NK_TEXT_LEFT);
            nk_end(c);
        });
        benchmark::DoNotOptimize(nk__begin(&f.ctx));
    }
}
// BENCHMARK registers functions that take only the state, so each variant gets its own wrapper.
void BM_LongField(benchmark::State& state) { long_text_frame(state, true); }
void BM_LongLabel(benchmark::State& state) { long_text_frame(state, false); }
BENCHMARK(BM_LongField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLabel)->Unit(benchmark::kMicrosecond);

} // namespace
