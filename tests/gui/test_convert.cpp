/* nk_convert: vertex and index counts per shape and anti-aliasing mode, the
 * vertex formats, and the 16-bit index limit. */
#include <gtest/gtest.h>

#include <cstring>

#include "support/gui_fixture.h"

namespace {

// The record nk_convert writes per vertex by default: 20 bytes, with pos at 0, uv at 8 and col at
// 16. byte_layout takes its offsets from here and convert_run::run its stride, so a changed field
// needs a matching format in byte_layout.
struct out_vertex {
    float pos[2];
    float uv[2];
    unsigned char col[4];
};

// nk_convert is given no element count; it reads entries until NK_VERTEX_LAYOUT_END, so that entry
// has to stay last.
const struct nk_draw_vertex_layout_element byte_layout[] = {
    {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, offsetof(out_vertex, pos)},
    {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, offsetof(out_vertex, uv)},
    {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, offsetof(out_vertex, col)},
    {NK_VERTEX_LAYOUT_END}};

// Totals of one conversion: elements adds up elem_count over all commands, empty ones included,
// and max_index is the highest index found among them.
struct converted {
    nk_flags result;
    unsigned vertices;
    unsigned elements;
    unsigned commands;
    unsigned max_index;
    std::vector<unsigned> per_command;
};

// Owns the three buffers of one conversion. The tests read cmds and verts after run returns, so
// the object must outlive those reads. run does not clear the buffers, so each conversion gets a
// new object.
struct convert_run {
    struct nk_buffer cmds, verts, idx;
    convert_run()
    {
        struct nk_allocator a = gui_test_allocator();
        nk_buffer_init(&cmds, &a, 4096);
        nk_buffer_init(&verts, &a, 4096);
        nk_buffer_init(&idx, &a, 4096);
    }
    ~convert_run()
    {
        nk_buffer_free(&cmds);
        nk_buffer_free(&verts);
        nk_buffer_free(&idx);
    }
    converted run(nk_context* ctx, enum nk_anti_aliasing aa,
                  const struct nk_draw_vertex_layout_element* layout = byte_layout,
                  nk_size vsize = sizeof(out_vertex))
    {
        struct nk_convert_config cfg;
        // Fields not set below must be zero, not stack leftovers, since nk_convert reads the whole
        // configuration.
        std::memset(&cfg, 0, sizeof(cfg));
        cfg.global_alpha = 1.0f;
        cfg.line_AA = cfg.shape_AA = aa;
        // A 22-segment circle comes out as 23 outline points, which is where the 23 and 46
        // vertices in the count table come from.
        cfg.circle_segment_count = cfg.arc_segment_count = cfg.curve_segment_count = 22;
        // Shapes without an image are drawn with this texture, so their commands carry id 1.
        // CommandsSplitByTextureAndClip relies on that number.
        cfg.tex_null.texture = nk_handle_id(1);
        cfg.vertex_layout = layout;
        cfg.vertex_size = vsize;
        cfg.vertex_alignment = 4;
        converted c = {};
        c.result = nk_convert(ctx, &cmds, &verts, &idx, &cfg);
        // needed is in bytes, so the stride turns it into vertices: a plain rectangle needs 80
        // bytes, and 80 / 20 = 4.
        c.vertices = (unsigned)(verts.needed / vsize);
        const struct nk_draw_command* dc;
        nk_draw_foreach(dc, ctx, &cmds)
        {
            c.commands++;
            c.elements += dc->elem_count;
            c.per_command.push_back(dc->elem_count);
        }
        // The commands' indices lie one after another in a single array, so its first c.elements
        // entries cover every command. With no elements the loop is skipped and max_index stays 0.
        const auto* ix = (const nk_draw_index*)nk_buffer_memory_const(&idx);
        for (unsigned i = 0; i < c.elements; ++i)
            c.max_index = std::max<unsigned>(c.max_index, ix[i]);
        return c;
    }
};

/* A frame whose only drawing is `draw` on the canvas of a window with no
 * background. */
void draw_frame(gui_fixture& f, const std::function<void(struct nk_command_buffer*)>& draw)
{
    // A visible background would be converted too, and its vertices would add to the counts
    // expected of the shape alone.
    f.ctx.style.window.fixed_background = nk_style_item_hide();
    f.frame({}, [&](nk_context* c) {
        nk_begin(c, "w", nk_rect(0, 0, 400, 400), NK_WINDOW_NO_SCROLLBAR);
        // The canvas belongs to the window being built, so drawing has to happen between nk_begin
        // and nk_end.
        draw(nk_window_get_canvas(c));
        nk_end(c);
    });
}

struct count_case {
    const char* name;
    std::function<void(struct nk_command_buffer*)> draw;
    // Expected vertex and index counts, first without and then with anti-aliasing.
    unsigned v_off, i_off, v_on, i_on;
};

// Strokes without anti-aliasing take 4 vertices and 6 indices per segment: 4 sides give 16 and 24.
// With it, a 1-px stroke takes 3 vertices per point and 12 indices per segment (12 and 48), a 2-px
// stroke 4 and 18 (16 and 72). The open line has 2 points but one segment, hence 6 and 12.
TEST(GuiConvert, CountsPerShapeAndMode)
{
    const struct nk_color c = nk_rgb(200, 100, 50);
    // A fill of n points is n - 2 triangles. Anti-aliasing doubles the vertices and adds 6 indices
    // per edge for the soft rim. The rounded rectangle has 16 points: 14 * 3 = 42 indices, then 32
    // vertices and 42 + 16 * 6 = 138 indices. The multi-colour rectangle gets no rim, so its
    // counts are equal in both modes.
    const std::vector<count_case> cases = {
        {"filled rect", [&](auto* o) { nk_fill_rect(o, nk_rect(10, 10, 50, 40), 0, c); }, 4, 6, 8,
         30},
        {"1-px stroked rect", [&](auto* o) { nk_stroke_rect(o, nk_rect(10, 10, 50, 40), 0, 1, c); },
         16, 24, 12, 48},
        {"2-px stroked rect", [&](auto* o) { nk_stroke_rect(o, nk_rect(10, 10, 50, 40), 0, 2, c); },
         16, 24, 16, 72},
        {"22-segment filled circle",
         [&](auto* o) { nk_fill_circle(o, nk_rect(10, 10, 40, 40), c); }, 23, 63, 46, 201},
        {"multi-colour rect",
         [&](auto* o) { nk_fill_rect_multi_color(o, nk_rect(10, 10, 50, 40), c, c, c, c); }, 4, 6,
         4, 6},
        {"rounded filled rect (4 points a corner)",
         [&](auto* o) { nk_fill_rect(o, nk_rect(10, 10, 50, 40), 4, c); }, 16, 42, 32, 138},
        {"1-px line", [&](auto* o) { nk_stroke_line(o, 0, 0, 30, 30, 1, c); }, 4, 6, 6, 12},
    };
    for (const count_case& k : cases) {
        SCOPED_TRACE(k.name);
        for (enum nk_anti_aliasing aa : {NK_ANTI_ALIASING_OFF, NK_ANTI_ALIASING_ON}) {
            // Each mode gets a new context and a newly drawn frame, so nothing from the previous
            // conversion can enter the counts.
            gui_fixture f;
            draw_frame(f, k.draw);
            convert_run r;
            converted got = r.run(&f.ctx, aa);
            EXPECT_EQ(got.result, (nk_flags)NK_CONVERT_SUCCESS);
            EXPECT_EQ(got.vertices, aa ? k.v_on : k.v_off);
            EXPECT_EQ(got.elements, aa ? k.i_on : k.i_off);
            EXPECT_LT(got.max_index, got.vertices);
        }
    }
}

/* Text and images get their own texture's command; scissors start commands
 * (some stay empty, which consumers skip). */
TEST(GuiConvert, CommandsSplitByTextureAndClip)
{
    gui_fixture f;
    struct nk_image img = nk_image_id(42);
    draw_frame(f, [&](struct nk_command_buffer* o) {
        nk_fill_rect(o, nk_rect(0, 0, 10, 10), 0, nk_rgb(1, 2, 3));
        nk_draw_text(o, nk_rect(0, 20, 100, 13), "ab", 2, &f.font, nk_rgb(0, 0, 0),
                     nk_rgb(9, 9, 9));
        nk_draw_image(o, nk_rect(0, 40, 10, 10), &img, nk_rgb(255, 255, 255));
        nk_fill_rect(o, nk_rect(0, 60, 10, 10), 0, nk_rgb(1, 2, 3));
    });
    convert_run r;
    converted got = r.run(&f.ctx, NK_ANTI_ALIASING_OFF);
    std::vector<int> textures;
    std::vector<unsigned> counts;
    const struct nk_draw_command* dc;
    nk_draw_foreach(dc, &f.ctx, &r.cmds)
    {
        // A command without elements draws nothing, so it is left out of the expected lists.
        if (dc->elem_count) {
            textures.push_back(dc->texture.id);
            counts.push_back(dc->elem_count);
        }
    }
    // Commands keep the drawing order. The last rectangle uses texture 1 again but cannot join the
    // first one's command, because text (77) and image (42) lie between them.
    EXPECT_EQ(textures, (std::vector<int>{1, 77, 42, 1}));
    // Six indices per quad: the two glyphs of "ab" share one command and give 12.
    EXPECT_EQ(counts, (std::vector<unsigned>{6, 12, 6, 6}));
    EXPECT_GT(got.commands, textures.size()) << "scissor commands leave empty ones";
}

struct format_case {
    enum nk_draw_vertex_layout_format format;
    std::vector<unsigned char> bytes;
};

/* Every colour format, from the colour (255, 0, 128, 64). */
TEST(GuiConvert, EveryColourFormat)
{
    // Low byte first, so the 16-bit expectations are little-endian; the other helpers copy the
    // value in the host's own byte order.
    auto u16 = [](unsigned v) {
        return std::vector<unsigned char>{(unsigned char)(v & 255), (unsigned char)(v >> 8)};
    };
    auto cat = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> o;
        for (auto& p : parts)
            o.insert(o.end(), p.begin(), p.end());
        return o;
    };
    auto f32 = [](float v) {
        std::vector<unsigned char> o(4);
        std::memcpy(o.data(), &v, 4);
        return o;
    };
    auto f64 = [](double v) {
        std::vector<unsigned char> o(8);
        std::memcpy(o.data(), &v, 8);
        return o;
    };
    auto u32 = [](uint32_t v) {
        std::vector<unsigned char> o(4);
        std::memcpy(o.data(), &v, 4);
        return o;
    };
    // Wider integers repeat the 8-bit value: 128 becomes 128 * 257 = 0x8080, then 0x80808080. The
    // packed formats hold red in the lowest byte, and RGB32 has 255 on top although the colour's
    // alpha is 64. The double values are divided as float first, so they carry float precision; a
    // division in double would give other low bits.
    const std::vector<format_case> cases = {
        {NK_FORMAT_R8G8B8, {255, 0, 128}},
        {NK_FORMAT_R8G8B8A8, {255, 0, 128, 64}},
        {NK_FORMAT_B8G8R8A8, {128, 0, 255, 64}},
        {NK_FORMAT_R16G15B16, cat({u16(65535), u16(0), u16(128 * 257)})},
        {NK_FORMAT_R16G15B16A16, cat({u16(65535), u16(0), u16(128 * 257), u16(64 * 257)})},
        {NK_FORMAT_R32G32B32, cat({u32(0xFFFFFFFF), u32(0), u32(0x80808080)})},
        {NK_FORMAT_R32G32B32A32, cat({u32(0xFFFFFFFF), u32(0), u32(0x80808080), u32(0x40404040)})},
        {NK_FORMAT_R32G32B32A32_FLOAT,
         cat({f32(1.0f), f32(0.0f), f32(128 / 255.0f), f32(64 / 255.0f)})},
        {NK_FORMAT_R32G32B32A32_DOUBLE,
         cat({f64(1.0f), f64(0.0f), f64(128 / 255.0f), f64(64 / 255.0f)})},
        {NK_FORMAT_RGB32, u32(0xFF8000FF)},
        {NK_FORMAT_RGBA32, u32(0x408000FF)},
    };
    for (const format_case& k : cases) {
        SCOPED_TRACE(k.format);
        // Position takes two signed bytes at 0 and the colour starts at 8. The largest colour,
        // four doubles, ends at byte 40, inside the 48-byte stride passed to run.
        const struct nk_draw_vertex_layout_element layout[] = {
            {NK_VERTEX_POSITION, NK_FORMAT_SCHAR, 0},
            {NK_VERTEX_COLOR, k.format, 8},
            {NK_VERTEX_LAYOUT_END}};
        gui_fixture f;
        draw_frame(f, [](struct nk_command_buffer* o) {
            // x = 200 is above the signed byte maximum and must clamp to 127, while y = 7 fits and
            // must come through unchanged.
            nk_fill_rect(o, nk_rect(200, 7, 50, 40), 0, nk_rgba(255, 0, 128, 64));
        });
        convert_run r;
        converted got = r.run(&f.ctx, NK_ANTI_ALIASING_ON, layout, 48);
        // Stops here on failure, because the lines below read the first vertex out of the buffer.
        ASSERT_EQ(got.result, (nk_flags)NK_CONVERT_SUCCESS);
        const auto* v = (const unsigned char*)nk_buffer_memory_const(&r.verts);
        EXPECT_EQ(std::vector<unsigned char>(v + 8, v + 8 + k.bytes.size()), k.bytes);
        EXPECT_EQ((signed char)v[0], 127) << "positions clamp to the format's range";
        EXPECT_EQ((signed char)v[1], 7);
    }
}

/* More vertices than 16-bit indices reach: conversion stops and says so, and
 * no index points past the vertices written. */
TEST(GuiConvert, VertexLimitStopsInsteadOfWrapping)
{
    gui_fixture f;
    draw_frame(f, [](struct nk_command_buffer* o) {
        // 1500 * 46 = 69000 vertices, more than the 65536 that 16-bit indices can address. The
        // positions stay within 319 px across, inside the 400-px window.
        for (int i = 0; i < 1500; ++i) /* 46 vertices each with AA */
            nk_fill_circle(o, nk_rect((float)(i % 300), (float)(i / 300), 20, 20), nk_rgb(1, 2, 3));
    });
    convert_run r;
    converted got = r.run(&f.ctx, NK_ANTI_ALIASING_ON);
    EXPECT_TRUE(got.result & NK_CONVERT_VERTEX_BUFFER_FULL);
    EXPECT_LE(got.vertices, 65536u);
    // 65536 is not a multiple of 46: at most 1424 circles fit, 65504 vertices, and a circle cut
    // short would leave a remainder.
    EXPECT_EQ(got.vertices % 46, 0u) << "whole shapes only";
    EXPECT_LT(got.max_index, got.vertices);
}

TEST(GuiConvert, FixedBuffersReportWhichIsFull)
{
    gui_fixture f;
    draw_frame(f, [](struct nk_command_buffer* o) {
        for (int i = 0; i < 10; ++i)
            nk_fill_rect(o, nk_rect(0, 0, 10, 10), 0, nk_rgb(1, 1, 1));
    });
    // 64 bytes hold three 20-byte vertices, one fewer than a single rectangle needs, while the
    // command and index buffers have ample room. The exact comparison below therefore expects the
    // vertex flag and no other.
    char small[64], big[1 << 14], big2[1 << 14];
    struct nk_buffer cmds, verts, idx;
    nk_buffer_init_fixed(&cmds, big, sizeof(big));
    nk_buffer_init_fixed(&verts, small, sizeof(small));
    nk_buffer_init_fixed(&idx, big2, sizeof(big2));
    struct nk_convert_config cfg = {};
    cfg.global_alpha = 1;
    cfg.vertex_layout = byte_layout;
    cfg.vertex_size = sizeof(out_vertex);
    cfg.vertex_alignment = 4;
    EXPECT_EQ(nk_convert(&f.ctx, &cmds, &verts, &idx, &cfg),
              (nk_flags)NK_CONVERT_VERTEX_BUFFER_FULL);
    // A missing layout is reported as a bad parameter, not as a full buffer, even though the
    // vertex buffer is still too small.
    cfg.vertex_layout = nullptr;
    EXPECT_EQ(nk_convert(&f.ctx, &cmds, &verts, &idx, &cfg), (nk_flags)NK_CONVERT_INVALID_PARAM);
}

} // namespace
