/* test_context.cpp - the GL context's life cycle: creation, ownership of the
 * back buffer, resizing, freeing, the current-context pointer, the sRGB table
 * and the default programs.
 *
 * Ownership faults show up as crashes or sanitizer reports: adopted memory
 * lives on the stack here, so freeing it aborts, and leaks fail the ASan run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "lumivex.h"

namespace {

// The sides differ so that swapping width and height shows up in the checks. The buffer has 64 *
// 32 = 2048 words, and its last row starts at word 64 * 31 = 1984.
constexpr int kW = 64, kH = 32;

// The maxima are exclusive: a full 64 x 32 buffer clips to (0, 0, 64, 32) although its last column
// is 63. The checks are non-fatal and report a line in this helper, so callers that loop need a
// SCOPED_TRACE to tell their cases apart.
void expect_clip(const glContext& c, int x0, int y0, int x1, int y1)
{
    EXPECT_EQ(c.clip_rect.x_min, x0);
    EXPECT_EQ(c.clip_rect.y_min, y0);
    EXPECT_EQ(c.clip_rect.x_max, x1);
    EXPECT_EQ(c.clip_rect.y_max, y1);
}

// Unlike the clip rectangle, a box holds a width and height rather than a far corner, so the two
// helpers agree on their last two numbers only when the origin is (0, 0).
void expect_box(const gl_box& b, int x, int y, int w, int h)
{
    EXPECT_EQ(b.x, x);
    EXPECT_EQ(b.y, y);
    EXPECT_EQ(b.width, w);
    EXPECT_EQ(b.height, h);
}

/* ---- creation and the back buffer ------------------------------------------------- */

TEST(GlContextInit, ZeroOrNegativeSideGivesNoBackBuffer)
{
    struct Case {
        int w, h;
    };
    // Each side is zero on its own as well as together. The (-1, -1) case matters because its
    // product is +1, so a check on the area alone would take it for a buffer of one pixel.
    const Case cases[] = {{0, kH}, {kW, 0}, {0, 0}, {-1, -1}, {kW, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
        // Offered a caller buffer or not, nothing may be adopted, allocated or written.
        GLuint sentinel[2] = {0xA5A5A5A5u, 0x5A5A5A5Au};
        for (GLuint* offered : {(GLuint*)nullptr, sentinel}) {
            glContext c;
            GLuint* p = offered;
            // Having no back buffer is still a successful creation, so the result is 1. The
            // caller's pointer is set to null even when it came in pointing at the sentinel, which
            // is why a copy is passed and not the loop variable.
            EXPECT_EQ(init_glContext(&c, &p, k.w, k.h), 1);
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(c.back_buffer.pixels, nullptr);
            EXPECT_EQ(c.back_buffer.lastrow, nullptr);
            expect_clip(c, 0, 0, 0, 0);
            // Viewport and scissor box keep the requested sides unchanged, negative ones included,
            // while the clip rectangle collapses to zero. For (64, -1) the box is 64 by -1 and the
            // clip is (0, 0, 0, 0).
            expect_box(c.viewport, 0, 0, k.w, k.h);
            expect_box(c.scissor_box, 0, 0, k.w, k.h);
            // Freeing has to cope with a null back buffer. The sentinel words are compared after
            // this call, so a write made while freeing is caught as well as one made during
            // creation.
            free_glContext(&c);
            EXPECT_EQ(sentinel[0], 0xA5A5A5A5u);
            EXPECT_EQ(sentinel[1], 0x5A5A5A5Au);
        }
    }
}

TEST(GlContextInit, CallerBufferIsAdoptedAndNeverFreed)
{
    GLuint pixels[kW * kH];
    // Each word gets its own non-zero value, so a cleared, overwritten or moved word fails the
    // comparison after the context has been freed.
    for (int i = 0; i < kW * kH; i++)
        pixels[i] = 0x01000000u + (GLuint)i;

    glContext c;
    GLuint* p = pixels;
    EXPECT_EQ(init_glContext(&c, &p, kW, kH), 1);
    EXPECT_EQ(p, pixels);
    EXPECT_EQ(c.back_buffer.pixels, pixels);
    // Pixel (0, 0) is the first word of the last row in memory.
    EXPECT_EQ(c.back_buffer.lastrow, pixels + kW * (kH - 1));
    EXPECT_EQ(c.back_buffer.width, kW);
    EXPECT_EQ(c.back_buffer.height, kH);
    EXPECT_EQ(c.back_buffer_user_owned, 1);
    expect_clip(c, 0, 0, kW, kH);
    free_glContext(&c);

    for (int i = 0; i < kW * kH; i++)
        ASSERT_EQ(pixels[i], 0x01000000u + (GLuint)i) << "word " << i;
}

TEST(GlContextInit, NullBufferIsAllocatedAtFullSize)
{
    glContext c;
    GLuint* p = nullptr;
    // With a null pointer going in, the new block comes back through the same argument. The
    // caller's pointer and the context then name one block, which the context owns and releases.
    EXPECT_EQ(init_glContext(&c, &p, kW, kH), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c.back_buffer.pixels, p);
    EXPECT_EQ(c.back_buffer.lastrow, p + kW * (kH - 1));
    EXPECT_EQ(c.back_buffer_user_owned, 0);
    expect_clip(c, 0, 0, kW, kH);
    // Every word must be writable (the sanitizer run checks the block's size).
    for (int i = 0; i < kW * kH; i++)
        p[i] = (GLuint)i;
    // The value was stored through p and is read through lastrow, so this shows that both address
    // the same memory: word 1984 holds 1984.
    EXPECT_EQ(c.back_buffer.lastrow[0], (GLuint)(kW * (kH - 1)));
    free_glContext(&c); // the sanitizer run reports a leak if this does not free it
}

TEST(GlContextInit, WholeRecordStartsFromZero)
{
    glContext c;
    // Filling the record with a non-zero pattern first means that a field creation forgets to set
    // keeps 0xAB bytes and fails below, instead of passing because the stack happened to hold
    // zeros.
    std::memset(&c, 0xAB, sizeof c);
    GLuint* p = nullptr;
    init_glContext(&c, &p, kW, kH);

    EXPECT_EQ(c.error_code, 0u);
    EXPECT_EQ(c.debug_callback, nullptr);
    EXPECT_EQ(c.debug_output, 0);
    EXPECT_EQ(c.debug_output_synchronous, 0);
    EXPECT_EQ(c.tex_lod_scale, 0.0f);
    EXPECT_EQ(c.clear_color, 0u);
    EXPECT_EQ(c.blend_color.x, 0.0f);
    EXPECT_EQ(c.blend_color.w, 0.0f);
    EXPECT_EQ(c.poly_offset_factor, 0.0f);
    EXPECT_EQ(c.poly_offset_units, 0.0f);
    EXPECT_EQ(c.depth_range_near, 0.0f);
    EXPECT_EQ(c.bound_vertex_array, 0u);
    EXPECT_EQ(c.current_program, 0u);
    EXPECT_EQ(c.bound_renderbuffer, 0u);
    EXPECT_EQ(c.back_buffer_saved, 0);
    EXPECT_EQ(c.multiple_outputs, 0);
    EXPECT_EQ(c.drawing_to_framebuffer, 0);
    EXPECT_EQ(c.depth_buffer.pixels, nullptr);
    for (GLuint b : c.bound_buffers)
        EXPECT_EQ(b, 0u);
    for (GLuint t : c.bound_textures)
        EXPECT_EQ(t, 0u);
    for (const attachment_view& v : c.attachment_views)
        EXPECT_EQ(v.pixels, nullptr);

    const uint8_t flags[] = {c.depth_test,       c.line_smooth,       c.cull_face,
                             c.program_flag,     c.depth_clamp,       c.blend,
                             c.color_logic_op,   c.poly_offset_point, c.poly_offset_line,
                             c.poly_offset_fill, c.scissor_test,      c.cube_map_seamless};
    for (uint8_t f : flags)
        EXPECT_EQ(f, 0);
    // The depth mask is the exception among these flags: it starts at 1, so clearing the record is
    // not enough and creation must set it afterwards.
    EXPECT_EQ(c.depth_mask, 1);
    free_glContext(&c);
}

TEST(GlContextInit, FramebufferAndBufferDefaults)
{
    glContext c;
    GLuint* p = nullptr;
    init_glContext(&c, &p, kW, kH);

    const GLenum expected_draw[4] = {GL_BACK, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < 4; i++) {
        // The active state and the stored defaults are separate fields and must start out equal,
        // for the draw buffers here and for the count and read buffer below.
        EXPECT_EQ(c.draw_buffers[i], expected_draw[i]) << i;
        EXPECT_EQ(c.default_draw_buffers[i], expected_draw[i]) << i;
    }
    EXPECT_EQ(c.draw_buffer_count, 1);
    EXPECT_EQ(c.default_draw_buffer_count, 1);
    EXPECT_EQ(c.read_buffer, (GLenum)GL_BACK);
    EXPECT_EQ(c.default_read_buffer, (GLenum)GL_BACK);
    EXPECT_EQ(c.unpack_alignment, 4);
    EXPECT_EQ(c.pack_alignment, 4);
    EXPECT_EQ(c.front_triangle_fn, &rasterize_filled_triangle);
    EXPECT_EQ(c.back_triangle_fn, &rasterize_filled_triangle);

    // The vertex-output block holds 64,000,000 bytes; touch both ends.
    ASSERT_NE(c.vs_out_buffer, nullptr);
    // The size constant counts bytes, so the block is indexed as bytes; the last valid index is
    // 63,999,999.
    unsigned char* out = (unsigned char*)c.vs_out_buffer;
    out[0] = 1;
    out[GL_VS_OUT_BUFFER_BYTES - 1] = 2;
    free_glContext(&c);
}

TEST(GlContextInit, ObjectZeroOfEachList)
{
    glContext c;
    GLuint* p = nullptr;
    // A context of size 0 x 0 is enough here, because the object lists are set up whether or not
    // there is a back buffer.
    init_glContext(&c, &p, 0, 0);

    struct ListCase {
        const char* name;
        int64_t size, capacity, expected_capacity;
    };
    // The sizes and capacities are copied by value when this table is built, so it has to come
    // after creation.
    const ListCase lists[] = {
        {"vertex arrays", c.vertex_arrays.size, c.vertex_arrays.capacity, 3},
        {"buffers", c.buffers.size, c.buffers.capacity, 3},
        {"textures", c.textures.size, c.textures.capacity, 1},
        {"programs", c.programs.size, c.programs.capacity, 3},
    };
    for (const ListCase& l : lists) {
        EXPECT_EQ(l.size, 1) << l.name;
        EXPECT_EQ(l.capacity, l.expected_capacity) << l.name;
    }
    EXPECT_EQ(c.framebuffers.capacity, 4);
    EXPECT_EQ(c.renderbuffers.capacity, 4);
    EXPECT_EQ(c.processed_vertices.size, 0);
    EXPECT_EQ(c.processed_vertices.capacity, 10);

    const glProgram& p0 = c.programs.a[0];
    EXPECT_EQ(p0.vertex_shader, &default_vs);
    EXPECT_EQ(p0.fragment_shader, &default_fs);
    EXPECT_EQ(p0.uniform, nullptr);
    EXPECT_EQ(p0.vs_output_count, 0);
    EXPECT_EQ(p0.program_flag, 0);
    EXPECT_EQ(p0.deleted, 0);
    for (int v : p0.interpolation)
        EXPECT_EQ(v, 0);
    // This compares addresses, not contents: the context points into program 0's own interpolation
    // array and does not hold a copy.
    EXPECT_EQ(c.vs_out_interp, c.programs.a[0].interpolation);
    EXPECT_EQ(c.vs_out_count, 0);

    // memset clears the padding bytes too, which an empty initialiser need not do. The memcmp
    // below covers the whole object, so padding left unset on either side could make it fail.
    glVertex_Array zero_va;
    std::memset(&zero_va, 0, sizeof zero_va);
    EXPECT_EQ(std::memcmp(&c.vertex_arrays.a[0], &zero_va, sizeof zero_va), 0);

    const glBuffer& b0 = c.buffers.a[0];
    EXPECT_EQ(b0.size, 0);
    EXPECT_EQ(b0.data, nullptr);
    EXPECT_EQ(b0.deleted, 0);
    EXPECT_EQ(b0.user_owned, 1);

    // Texture 0 and all seven default textures are the untyped texture.
    const glTexture* untyped[8] = {&c.textures.a[0]};
    // Slot 0 already holds texture 0, so default texture i goes into slot i + 1; seven defaults
    // fill the eight slots exactly.
    for (int i = 0; i < GL_TEXTURE_TYPES; i++)
        untyped[i + 1] = &c.default_textures[i];
    for (const glTexture* t : untyped) {
        EXPECT_EQ(t->w, 0);
        EXPECT_EQ(t->h, 0);
        EXPECT_EQ(t->d, 0);
        EXPECT_EQ(t->level_count, 0);
        EXPECT_EQ(t->data_size, 0u);
        EXPECT_EQ(t->data, nullptr);
        EXPECT_EQ(t->lastrow, nullptr);
        EXPECT_EQ(t->type_index, 103);
        EXPECT_EQ(t->mag_filter, (GLenum)GL_LINEAR);
        EXPECT_EQ(t->min_filter, (GLenum)GL_NEAREST);
        EXPECT_EQ(t->wrap_s, (GLenum)GL_REPEAT);
        EXPECT_EQ(t->wrap_t, (GLenum)GL_REPEAT);
        EXPECT_EQ(t->wrap_r, (GLenum)GL_REPEAT);
        EXPECT_EQ(t->type, (GLenum)GL_UNSIGNED_BYTE);
        EXPECT_EQ(t->format, (GLenum)GL_RGBA);
        EXPECT_EQ(t->components, 4);
        EXPECT_EQ(t->srgb, 0);
        EXPECT_EQ(t->is_depth, 0);
        EXPECT_EQ(t->deleted, 0);
        EXPECT_EQ(t->user_owned, 1);
        EXPECT_EQ(t->render_target, 0);
    }
    free_glContext(&c);
}

/* ---- the current context ----------------------------------------------------------- */

TEST(GlContextCurrent, CreationSwitchesAndFreeingClearsOnlyItsOwn)
{
    glContext a, b;
    GLuint* pa = nullptr;
    GLuint* pb = nullptr;
    init_glContext(&a, &pa, 8, 8);
    EXPECT_EQ(get_glContext(), &a);
    init_glContext(&b, &pb, 8, 8);
    EXPECT_EQ(get_glContext(), &b);
    EXPECT_EQ(current_glContext, &b);

    // Creating b made it current, so a has to be selected again before b can be freed as a context
    // that is not current.
    set_glContext(&a);
    EXPECT_EQ(get_glContext(), &a);
    free_glContext(&b); // not current: the current pointer stays
    EXPECT_EQ(get_glContext(), &a);
    // Freeing the current context leaves the pointer null; it does not fall back to another
    // context.
    free_glContext(&a);
    EXPECT_EQ(get_glContext(), nullptr);
}

TEST(GlContextFree, ReleasesOwnedDataAndSparesAdoptedData)
{
    glContext c;
    GLuint* p = nullptr;
    init_glContext(&c, &p, 4, 4);

    GLuint adopted[16];
    for (int i = 0; i < 16; i++)
        adopted[i] = 0xC0FFEE00u + (GLuint)i;

    // Empty initialisation leaves user_owned at 0, which hands the malloc block to the context.
    // The test must not free it itself.
    glBuffer owned_buf = {};
    owned_buf.size = 64;
    owned_buf.data = std::malloc(64);
    glBuffer deleted_buf = owned_buf;
    // The copied record still points at the first block, so it needs its own; otherwise two list
    // entries would release the same memory.
    deleted_buf.data = std::malloc(32);
    // A deleted mark does not exempt the data from release: if freeing skipped such entries, these
    // 32 bytes would leak.
    deleted_buf.deleted = 1;
    glBuffer adopted_buf = {};
    adopted_buf.size = (int)sizeof adopted;
    adopted_buf.data = adopted;
    adopted_buf.user_owned = 1;
    ASSERT_TRUE(dyn_push_glBuffer(&c.buffers, owned_buf));
    ASSERT_TRUE(dyn_push_glBuffer(&c.buffers, deleted_buf));
    // Entry 0 is already in the list, so this push makes the fourth element and goes past the
    // initial capacity of 3, so the list has to grow as well.
    ASSERT_TRUE(dyn_push_glBuffer(&c.buffers, adopted_buf));

    // Texture 0 is marked user owned, so the copy needs the flag cleared before it can stand for
    // GL-owned data. Both copies are taken before the pushes, which may move the list's storage.
    glTexture owned_tex = c.textures.a[0];
    owned_tex.user_owned = 0;
    owned_tex.data = std::malloc(256);
    glTexture adopted_tex = c.textures.a[0];
    adopted_tex.user_owned = 1;
    adopted_tex.data = adopted;
    ASSERT_TRUE(dyn_push_glTexture(&c.textures, owned_tex));
    ASSERT_TRUE(dyn_push_glTexture(&c.textures, adopted_tex));
    // The default textures sit in an array inside the context and not in the texture list, so
    // freeing has to visit them separately.
    c.default_textures[1].user_owned = 0;
    c.default_textures[1].data = std::malloc(128);

    free_glContext(&c);

    for (int i = 0; i < 16; i++)
        EXPECT_EQ(adopted[i], 0xC0FFEE00u + (GLuint)i);
    // Reading c after the free is valid because the record itself is a local of this test; only
    // what it pointed to has been released.
    EXPECT_EQ(c.buffers.size, 0);
    EXPECT_EQ(c.buffers.capacity, 0);
    EXPECT_EQ(c.textures.size, 0);
    EXPECT_EQ(c.programs.size, 0);
    EXPECT_EQ(c.vertex_arrays.size, 0);
    EXPECT_EQ(c.default_textures[1].data, nullptr);
    EXPECT_EQ(c.default_textures[1].user_owned, 0);
}

/* ---- resizing ------------------------------------------------------------------------ */

TEST(GlContextResize, OwnedBufferTakesTheNewSize)
{
    glContext c;
    GLuint* p = nullptr;
    init_glContext(&c, &p, kW, kH);
    glEnable(GL_SCISSOR_TEST);
    // The scissor reaches to (104, 102), beyond the buffer, so the clip's far corner is cut to the
    // buffer size. That makes it follow each resize: (64, 32), then (16, 8), then (100, 60).
    glScissor(4, 2, 100, 100);
    expect_clip(c, 4, 2, kW, kH);

    // The resize takes no context argument and works on the current one, which creation has just
    // set. It does not update p, so from here on the pixels must be reached through c.back_buffer.
    EXPECT_EQ(uglResizeFramebuffer(16, 8), 1);
    EXPECT_EQ(c.back_buffer.width, 16);
    EXPECT_EQ(c.back_buffer.height, 8);
    EXPECT_EQ(c.back_buffer.lastrow, c.back_buffer.pixels + 16 * 7);
    expect_clip(c, 4, 2, 16, 8);          // scissor still applies
    expect_box(c.viewport, 0, 0, kW, kH); // the viewport is the caller's business
    for (int i = 0; i < 16 * 8; i++)
        c.back_buffer.pixels[i] = (GLuint)i;

    // Growing again must give a block of the full new size.
    EXPECT_EQ(uglResizeFramebuffer(100, 60), 1);
    for (int i = 0; i < 100 * 60; i++)
        c.back_buffer.pixels[i] = (GLuint)i;
    EXPECT_EQ(c.back_buffer.lastrow, c.back_buffer.pixels + 100 * 59);
    expect_clip(c, 4, 2, 100, 60);

    // Same size: nothing at all happens.
    GLuint* before = c.back_buffer.pixels;
    // This rectangle is one that no recomputation would give, so finding it intact after the call
    // proves that the clip was not touched.
    c.clip_rect = {1, 1, 1, 1};
    EXPECT_EQ(uglResizeFramebuffer(100, 60), 1);
    EXPECT_EQ(c.back_buffer.pixels, before);
    expect_clip(c, 1, 1, 1, 1);
    free_glContext(&c);
}

TEST(GlContextResize, UserOwnedBufferKeepsItsSize)
{
    GLuint pixels[kW * kH] = {};
    glContext c;
    GLuint* p = pixels;
    init_glContext(&c, &p, kW, kH);
    c.clip_rect = {9, 9, 9, 9};

    // The result is 1 although the size stays 64 x 32, so success does not mean that the requested
    // size was taken; a caller has to read the buffer's own width and height.
    EXPECT_EQ(uglResizeFramebuffer(16, 8), 1);
    EXPECT_EQ(c.back_buffer.pixels, pixels);
    EXPECT_EQ(c.back_buffer.width, kW);
    EXPECT_EQ(c.back_buffer.height, kH);
    EXPECT_EQ(c.back_buffer.lastrow, pixels + kW * (kH - 1));
    expect_clip(c, 0, 0, kW, kH); // recomputed all the same
    free_glContext(&c);
}

TEST(GlContextResize, SavedDefaultBufferIsResizedWhileAnAttachmentIsLive)
{
    glContext c;
    GLuint* p = nullptr;
    init_glContext(&c, &p, kW, kH);

    // Stand-in for a bound framebuffer object: the live view is its attachment.
    GLuint attachment[8 * 4] = {};
    // The default buffer is saved before the live view is overwritten, since the view holds the
    // context's pointer to the allocated block. The flag then tells resizing and freeing which of
    // the two views is the default.
    c.saved_back_buffer = c.back_buffer;
    c.back_buffer_saved = 1;
    c.back_buffer = {attachment, attachment + 8 * 3, 8, 4};

    EXPECT_EQ(uglResizeFramebuffer(16, 8), 1);
    EXPECT_EQ(c.saved_back_buffer.width, 16);
    EXPECT_EQ(c.saved_back_buffer.height, 8);
    EXPECT_EQ(c.saved_back_buffer.lastrow, c.saved_back_buffer.pixels + 16 * 7);
    EXPECT_EQ(c.back_buffer.pixels, attachment);
    EXPECT_EQ(c.back_buffer.width, 8);
    expect_clip(c, 0, 0, 8, 4); // from the live attachment
    for (int i = 0; i < 16 * 8; i++)
        c.saved_back_buffer.pixels[i] = (GLuint)i;

    // Freeing restores the default buffer first: the attachment is not freed.
    free_glContext(&c);
}

/* ---- process-wide tables and default programs ----------------------------------------- */

TEST(GlContextSrgb, TableFollowsTheDecodeFormula)
{
    glContext c;
    GLuint* p = nullptr;
    // The table is shared by the whole process and may have been filled by an earlier test.
    // Clearing it first proves that this creation writes the entries.
    std::memset(srgb_to_linear_table, 0, sizeof srgb_to_linear_table);
    init_glContext(&c, &p, 0, 0);

    // The same single-precision steps are repeated here so that entries can be compared exactly.
    // The threshold 0.04045 * 255 is about 10.3, so entry 10 takes the linear branch and entry 11
    // the power branch.
    auto decode = [](int i) {
        float v = (float)i / 255.0f;
        return v <= 0.04045f ? v / 12.92f : powf((v + 0.055f) / 1.055f, 2.4f);
    };
    const int entries[] = {0, 1, 10, 11, 128, 254, 255};
    for (int i : entries)
        EXPECT_EQ(srgb_to_linear_table[i], decode(i)) << "entry " << i;

    EXPECT_EQ(srgb_to_linear_table[0], 0.0f);
    EXPECT_EQ(srgb_to_linear_table[255], 1.0f);
    // These literals do not depend on the lambda above, so a mistake made in both the table and
    // the lambda would still show.
    EXPECT_NEAR(srgb_to_linear_table[10], 0.0030353f, 1e-7);
    EXPECT_NEAR(srgb_to_linear_table[11], 0.0033465f, 1e-7);
    EXPECT_NEAR(srgb_to_linear_table[128], 0.2158605f, 1e-7);
    // Strict growth covers the entries that are not sampled above: one left at zero or out of
    // order breaks the chain.
    for (int i = 1; i < 256; i++)
        EXPECT_GT(srgb_to_linear_table[i], srgb_to_linear_table[i - 1]) << "entry " << i;
    free_glContext(&c);
}

TEST(GlContextPrograms, DefaultShadersPassPositionAndPaintRed)
{
    vec4 attribs[GL_VERTEX_ATTRIB_SLOTS] = {};
    attribs[0] = {0.25f, -0.5f, 0.75f, 2.0f};
    // A second attribute with different values shows up if the shader reads the wrong slot.
    attribs[1] = {9, 9, 9, 9};
    float outputs[4] = {-1, -1, -1, -1};
    shader_builtins b = {};

    // The shaders are plain functions and are called here without any context. The uniform pointer
    // is null because the default program has none.
    default_vs(outputs, attribs, &b, nullptr);
    EXPECT_EQ(b.gl_Position.x, 0.25f);
    EXPECT_EQ(b.gl_Position.y, -0.5f);
    EXPECT_EQ(b.gl_Position.z, 0.75f);
    EXPECT_EQ(b.gl_Position.w, 2.0f);
    for (float o : outputs)
        EXPECT_EQ(o, -1.0f); // no outputs written

    default_fs(nullptr, &b, nullptr);
    EXPECT_EQ(b.gl_FragColor.x, 1.0f);
    EXPECT_EQ(b.gl_FragColor.y, 0.0f);
    EXPECT_EQ(b.gl_FragColor.z, 0.0f);
    EXPECT_EQ(b.gl_FragColor.w, 1.0f);
}

} // namespace
