/* test_fragment.cpp - fragment output: packed stores with blending, logic operations and
 * colour masks, colour-attachment writes and routing, glClear, the full-frame drivers and
 * back-buffer installation. Expected bytes are worked out by hand from the blend formulas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumivex.h"

namespace {

// Drives the fragment stage of a software renderer on small pictures held in plain vectors and
// compares the resulting words or floats one by one. The Fragment fixture installs a 4 by 3
// caller-owned picture filled with 0x5A5A5A5A, so a pixel that had to stay untouched is known by
// that value; its tests set context fields, call a store, route, clear or draw function and read
// memory back. The FragmentBackBuffer tests build their own contexts, since buffer ownership is
// their subject. Calls without a context argument act on the context init_glContext set up, so
// each init is paired with free_glContext before the next. Drawing coordinates count rows from the
// bottom, while memory holds the top row first.
constexpr GLuint W(unsigned r, unsigned g, unsigned b, unsigned a)
{
    // Red sits in the lowest byte, so W(1, 2, 3, 4) is 0x04030201. The arguments are not masked: a
    // value above 255 would spill into the next channel.
    return r | g << 8 | b << 16 | a << 24;
}

/* A source colour that packs to exactly these bytes (half a step above each byte). */
vec4 bytes(unsigned r, unsigned g, unsigned b, unsigned a)
{
    // The store truncates, so r / 255 alone could land just under r after rounding and lose a
    // step. With the half added, 2 becomes 2.5 / 255 and comes back as 2. For 255 the result is
    // slightly above 1 and relies on the store's clamp.
    return {(r + 0.5f) / 255.0f, (g + 0.5f) / 255.0f, (b + 0.5f) / 255.0f, (a + 0.5f) / 255.0f};
}

/* Memory index of pixel (x, y) in a w x h picture stored top row first. */
size_t mem(int x, int y, int w, int h) { return (size_t)(h - 1 - y) * w + x; }

// Tests of this fixture share no state: each gets a fresh context and a fresh picture. The context
// borrows the vector's memory, so pixels must not be resized while it is installed.
class Fragment : public ::testing::Test {
  protected:
    static constexpr int kW = 4, kH = 3;
    // The fill value is no colour that these tests draw, which makes both a stray write and a
    // missing write show up.
    std::vector<GLuint> pixels = std::vector<GLuint>(kW * kH, 0x5A5A5A5Au);
    glContext gl{};

    void SetUp() override
    {
        // init_glContext takes the address of a pointer. Pointing it at existing memory makes the
        // picture caller-owned; a null pointer makes the context allocate a buffer and hand back
        // its address, as the later ownership tests do.
        GLuint* p = pixels.data();
        init_glContext(&gl, &p, kW, kH);
    }
    void TearDown() override { free_glContext(&gl); }

    // Writes the state fields directly instead of going through the GL entry points, so the tables
    // can also pass values that name no factor or equation. Blending stays on for the rest of the
    // test once this has run.
    void set_blend(GLenum src_rgb, GLenum dst_rgb, GLenum src_a, GLenum dst_a, GLenum eq_rgb,
                   GLenum eq_a)
    {
        gl.blend = 1;
        gl.blend_src_rgb = src_rgb;
        gl.blend_dst_rgb = dst_rgb;
        gl.blend_src_alpha = src_a;
        gl.blend_dst_alpha = dst_a;
        gl.blend_eq_rgb = eq_rgb;
        gl.blend_eq_alpha = eq_a;
    }

    /* Stores color over one word holding dst and returns the word. */
    GLuint store(vec4 color, GLuint dst)
    {
        // A picture of one pixel, addressed at (0, 0), keeps row arithmetic out of the result:
        // what comes back depends on the colour, the old word and the write state alone.
        GLuint px = dst;
        store_backbuffer_fragment(&px, 1, &color, 0, 0);
        return px;
    }

    /* Makes the context draw into hand-built attachment views. */
    void bind_views(std::initializer_list<GLenum> draw_buffers, bool multiple)
    {
        // No framebuffer object is created; the flag alone makes routing and clearing use
        // gl.attachment_views. The views named in the list must be filled in by the test, before
        // or after this call but before drawing.
        gl.drawing_to_framebuffer = 1;
        // Decides the source when routing: set, each position takes its own gl_FragData entry;
        // clear, gl_FragColor goes to one place.
        gl.multiple_outputs = multiple;
        int i = 0;
        for (GLenum b : draw_buffers)
            gl.draw_buffers[i++] = b;
        // The count includes GL_NONE entries in the middle of the list, because a position's index
        // also selects the gl_FragData entry. The slots after it are reset so that a second call
        // in one test leaves nothing of a longer earlier list. The list may hold at most
        // GL_DRAW_BUFFER_SLOTS entries.
        gl.draw_buffer_count = i;
        for (; i < GL_DRAW_BUFFER_SLOTS; ++i)
            gl.draw_buffers[i] = GL_NONE;
    }
};

// The view borrows the vector, which must outlive it and keep its size. The second pointer is the
// bottom row, where y = 0 lives, so going up one row means going back w words. For 3 by 2 it is
// data + 3.
attachment_view packed_view(std::vector<GLuint>& v, int w, int h)
{
    return {v.data(), v.data() + (size_t)w * (h - 1), w, h, GL_UNSIGNED_BYTE, 4};
}

// Like packed_view, but a row is w * c floats long: a 2 by 2 picture of 3 components has its
// bottom row at data + 6.
attachment_view float_view(std::vector<float>& v, int w, int h, int c)
{
    return {v.data(), v.data() + (size_t)w * (h - 1) * c, w, h, GL_FLOAT, c};
}

/* ---- packed stores ----------------------------------------------------------------------- */

TEST_F(Fragment, PackedStoreTruncatesClampsAndMasks)
{
    // The old word differs from the expected result wherever a write is due, so a skipped write
    // cannot pass. In the NaN row it is all ones while red and alpha must come out 0. By
    // truncation 0.999 * 255 = 254.7 gives 254, and 0.5 gives 127.
    struct Case {
        const char* what;
        vec4 color;
        GLuint mask, dst, expected;
    } cases[] = {
        {"clamps and truncates", {1.2f, 0.5f, -0.1f, 1.0f}, ~0u, 0, W(255, 127, 0, 255)},
        {"NaN is 0", {NAN, 1.0f, 0.999f, 0.0f}, ~0u, ~0u, W(0, 255, 254, 0)},
        {"red only", bytes(0xDD, 0xCC, 0xBB, 0xAA), 0x000000FF, W(0x44, 0x33, 0x22, 0x11),
         W(0xDD, 0x33, 0x22, 0x11)},
        {"green and alpha", bytes(1, 2, 3, 4), 0xFF00FF00, W(9, 9, 9, 9), W(9, 2, 9, 4)},
        {"nothing writable", bytes(1, 2, 3, 4), 0, W(9, 8, 7, 6), W(9, 8, 7, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mask is a packed word in the same byte order as W: 0x000000FF lets red through and
        // 0xFF00FF00 lets green and alpha through. Bits outside it keep the old word.
        gl.color_mask = c.mask;
        EXPECT_EQ(store(c.color, c.dst), c.expected);
    }
}

TEST_F(Fragment, LogicOperations)
{
    // Source bits 1100 over destination bits 1010 in every byte tell all 16 ops apart.
    struct Case {
        GLenum op;
        // The result expected in every byte. For GL_AND_REVERSE it is source AND NOT destination:
        // 0xCC & 0x55 = 0x44. The last three rows hold values that name no operation, and these
        // act as a plain copy of the source, 0xCC.
        unsigned byte;
    } cases[] = {
        {GL_CLEAR, 0x00},
        {GL_SET, 0xFF},
        {GL_COPY, 0xCC},
        {GL_COPY_INVERTED, 0x33},
        {GL_NOOP, 0xAA},
        {GL_AND, 0x88},
        {GL_NAND, 0x77},
        {GL_OR, 0xEE},
        {GL_NOR, 0x11},
        {GL_XOR, 0x66},
        {GL_EQUIV, 0x99},
        {GL_AND_REVERSE, 0x44},
        {GL_AND_INVERTED, 0x22},
        {GL_OR_REVERSE, 0xDD},
        {GL_OR_INVERTED, 0xBB},
        {GL_INVERT, 0x55},
        {GL_CLEAR - 1, 0xCC},
        {GL_INVERT + 1, 0xCC},
        {0, 0xCC},
    };
    gl.color_logic_op = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        gl.logic_op = c.op;
        // Multiplying by 0x01010101 repeats the byte in all four lanes, 0x44 becoming 0x44444444,
        // so the alpha lane is checked to go through the operation just like the colours.
        EXPECT_EQ(store(bytes(0xCC, 0xCC, 0xCC, 0xCC), W(0xAA, 0xAA, 0xAA, 0xAA)),
                  c.byte * 0x01010101u);
    }
}

TEST_F(Fragment, BlendThenLogicThenMask)
{
    // Blending is still off for the first store: 0x0F XOR 0xFF gives 0xF0 in each lane, and the
    // mask then lets only red and green through, leaving blue and alpha at the destination's 0xFF.
    gl.color_logic_op = 1;
    gl.logic_op = GL_XOR;
    gl.color_mask = 0x0000FFFF;
    EXPECT_EQ(store(bytes(0x0F, 0x0F, 0x0F, 0x0F), ~0u), W(0xF0, 0xF0, 0xFF, 0xFF));

    // (1, 0.5, 0, 0.5) scaled by its alpha is the bytes 7F 3F 00 3F; XOR FF gives
    // 80 C0 FF C0; the mask keeps the destination's alpha.
    set_blend(GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
    // The logic operation stays on from above, so both stages act on this store, which shows that
    // blending is not switched off by it. The mask comes last: applied before the XOR it would not
    // preserve the old alpha.
    gl.color_mask = 0x00FFFFFF;
    EXPECT_EQ(store({1.0f, 0.5f, 0.0f, 0.5f}, ~0u), W(0x80, 0xC0, 0xFF, 0xFF));
}

/* ---- blending ---------------------------------------------------------------------------- */

// Source, destination (0.2, 0.4, 0.6, 0.8) and constant colour shared by the blend tables.
const vec4 kS = {0.9f, 0.3f, 0.15f, 0.7f};
// Together with kS this reaches both clamps: red adds up to 0.9 + 0.2 = 1.1, while green subtracts
// to 0.3 - 0.4 = -0.1. The channels of each colour differ, so reading the wrong lane changes the
// result.
constexpr GLuint kD = W(51, 102, 153, 204);
const vec4 kC = {0.1f, 0.25f, 0.3f, 0.4f};

// One row of the two factor tables. The factor is used for colour and alpha alike, so the alpha
// byte shows how a colour factor acts on the fourth lane: GL_SRC_COLOR there multiplies by the
// source alpha.
struct FactorCase {
    GLenum factor;
    GLuint expected;
};

TEST_F(Fragment, BlendSourceFactors)
{
    // Result S * Fs with the same factor for alpha; the destination term is zero.
    const FactorCase cases[] = {
        {GL_ZERO - 1, 0},
        {GL_ZERO, 0},
        {GL_ONE, W(229, 76, 38, 178)},
        {GL_SRC_COLOR, W(206, 22, 5, 124)},
        {GL_ONE_MINUS_SRC_COLOR, W(22, 53, 32, 53)},
        {GL_DST_COLOR, W(45, 30, 22, 142)},
        {GL_ONE_MINUS_DST_COLOR, W(183, 45, 15, 35)},
        {GL_SRC_ALPHA, W(160, 53, 26, 124)},
        {GL_ONE_MINUS_SRC_ALPHA, W(68, 22, 11, 53)},
        {GL_DST_ALPHA, W(183, 61, 30, 142)},
        {GL_ONE_MINUS_DST_ALPHA, W(45, 15, 7, 35)},
        {GL_CONSTANT_COLOR, W(22, 19, 11, 71)},
        {GL_ONE_MINUS_CONSTANT_COLOR, W(206, 57, 26, 107)},
        {GL_CONSTANT_ALPHA, W(91, 30, 15, 71)},
        {GL_ONE_MINUS_CONSTANT_ALPHA, W(137, 45, 22, 107)},
        {GL_SRC_ALPHA_SATURATE, W(45, 15, 7, 178)}, // m = 1 - Ad = 0.2, alpha factor 1
        {GL_SRC_ALPHA_SATURATE + 1, 0},
    };
    // Read by the constant factors. For GL_CONSTANT_ALPHA red is 0.9 * 0.4 = 0.36, which is 91.8
    // of 255 and truncates to 91.
    gl.blend_color = kC;
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(c.factor);
        // With a zero destination factor the result is the source term alone. The first and last
        // rows of the table name no factor; given for colour and alpha together, such a value
        // counts as 0 and the pixel becomes 0.
        set_blend(c.factor, GL_ZERO, c.factor, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
        EXPECT_EQ(store(kS, kD), c.expected);
    }
}

TEST_F(Fragment, BlendDestinationFactors)
{
    // Result D * Fd with the same factor for alpha; the source term is zero.
    const FactorCase cases[] = {
        {0, 0},
        {GL_ZERO, 0},
        {GL_ONE, W(51, 102, 153, 204)},
        {GL_SRC_COLOR, W(45, 30, 22, 142)},
        {GL_ONE_MINUS_SRC_COLOR, W(5, 71, 130, 61)},
        {GL_DST_COLOR, W(10, 40, 91, 163)},
        {GL_ONE_MINUS_DST_COLOR, W(40, 61, 61, 40)},
        {GL_SRC_ALPHA, W(35, 71, 107, 142)},
        {GL_ONE_MINUS_SRC_ALPHA, W(15, 30, 45, 61)},
        {GL_DST_ALPHA, W(40, 81, 122, 163)},
        {GL_ONE_MINUS_DST_ALPHA, W(10, 20, 30, 40)},
        {GL_CONSTANT_COLOR, W(5, 25, 45, 81)},
        {GL_ONE_MINUS_CONSTANT_COLOR, W(45, 76, 107, 122)},
        {GL_CONSTANT_ALPHA, W(20, 40, 61, 81)},
        {GL_ONE_MINUS_CONSTANT_ALPHA, W(30, 61, 91, 122)},
        {GL_SRC_ALPHA_SATURATE, W(10, 20, 30, 204)},
        {GL_MAX, 0},
    };
    // As with the source table, this feeds the constant factors only. For GL_CONSTANT_COLOR alpha
    // is 0.8 * 0.4 = 0.32, or 81.6, stored as 81.
    gl.blend_color = kC;
    for (const FactorCase& c : cases) {
        SCOPED_TRACE(c.factor);
        // The source factor is zero, but the source colour still matters, since several
        // destination factors are computed from it: GL_ONE_MINUS_SRC_COLOR gives red 0.2 * 0.1 =
        // 0.02, stored as 5. The rows with 0 and GL_MAX hold values that are no factors and yield
        // 0.
        set_blend(GL_ZERO, c.factor, GL_ZERO, c.factor, GL_FUNC_ADD, GL_FUNC_ADD);
        EXPECT_EQ(store(kS, kD), c.expected);
    }
}

TEST_F(Fragment, BlendEquationsAndFallbacks)
{
    constexpr GLenum ONE = GL_ONE, ZERO = GL_ZERO, ADD = GL_FUNC_ADD;
    // Besides the regular equations, the rows fix what happens to values outside the enums. An
    // unknown colour equation adds. An unknown alpha equation leaves the alpha lane to the colour
    // equation. An unknown alpha factor takes the fourth component of the colour factor: with
    // GL_SRC_COLOR that is 0.7, so alpha is 0.7 * 0.7 = 0.49, stored as 124.
    struct Case {
        const char* what;
        // In the order of set_blend's parameters. Colour and alpha are given apart because the
        // fallbacks show only when they differ. In the row with factors ONE, ZERO and ZERO, ONE,
        // using the colour factors for alpha would give 0.7, or 178, instead of the expected 0.
        GLenum src_rgb, dst_rgb, src_a, dst_a, eq_rgb, eq_a;
        vec4 src;
        GLuint dst, expected;
    } cases[] = {
        {"add", ONE, ONE, ONE, ONE, ADD, ADD, kS, kD, W(255, 178, 191, 255)},
        {"subtract", ONE, ONE, ONE, ONE, GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT, kS, kD,
         W(178, 0, 0, 0)},
        {"reverse subtract", ONE, ONE, ONE, ONE, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
         kS, kD, W(0, 25, 114, 25)},
        {"min ignores factors", ZERO, ZERO, ZERO, ZERO, GL_MIN, GL_MIN, kS, kD, W(51, 76, 38, 178)},
        {"max ignores factors", ZERO, ZERO, ZERO, ZERO, GL_MAX, GL_MAX, kS, kD,
         W(229, 102, 153, 204)},
        {"alpha subtract", ONE, ONE, ONE, ONE, ADD, GL_FUNC_SUBTRACT, kS, kD, W(255, 178, 191, 0)},
        {"alpha reverse subtract", ONE, ONE, ONE, ONE, ADD, GL_FUNC_REVERSE_SUBTRACT, kS, kD,
         W(255, 178, 191, 25)},
        {"alpha min", ONE, ONE, ONE, ONE, ADD, GL_MIN, kS, kD, W(255, 178, 191, 178)},
        {"alpha max", ONE, ONE, ONE, ONE, ADD, GL_MAX, kS, kD, W(255, 178, 191, 204)},
        {"undefined alpha equation takes the colour lane", ONE, ONE, ONE, ONE,
         GL_FUNC_REVERSE_SUBTRACT, GL_MAX + 1, kS, kD, W(0, 25, 114, 25)},
        {"min lane with undefined alpha equation", ZERO, ZERO, ZERO, ZERO, GL_MIN, 0, kS, kD,
         W(51, 76, 38, 178)},
        // Fourth lane: As * 0 - Ad * 1, with the alpha factors, not the colour ones.
        {"colour equation's alpha lane uses alpha factors", ONE, ZERO, ZERO, ONE, GL_FUNC_SUBTRACT,
         GL_FUNC_ADD - 1, kS, kD, W(229, 76, 38, 0)},
        {"undefined colour equation adds", ONE, ONE, ONE, ONE, GL_FUNC_ADD - 1, ADD, kS, kD,
         W(255, 178, 191, 255)},
        {"undefined alpha factor borrows k4 of src colour", GL_SRC_COLOR, ZERO, 92, ZERO, ADD, ADD,
         kS, kD, W(206, 22, 5, 124)},
        {"undefined alpha factor borrows saturate's 1", GL_SRC_ALPHA_SATURATE, ZERO, 0, ZERO, ADD,
         ADD, kS, kD, W(45, 15, 7, 178)},
        {"undefined alpha factor borrows k4 of dst constant", ZERO, GL_CONSTANT_COLOR, ZERO, 200,
         ADD, ADD, kS, kD, W(5, 25, 45, 81)},
        // min(As 0.7, 1 - Ad 0.8) = 0.7
        {"saturate takes the smaller source alpha", GL_SRC_ALPHA_SATURATE, ZERO,
         GL_SRC_ALPHA_SATURATE, ZERO, ADD, ADD, kS, W(51, 102, 153, 51), W(160, 53, 26, 178)},
        // R = 1 * 0.5 + 1 * 0.5; A = 0.5 * 0.5 + 1 * 0.5 = 0.75
        {"alpha over opaque red",
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         ADD,
         ADD,
         {1, 0, 0, 0.5f},
         W(255, 0, 0, 255),
         W(255, 0, 0, 191)},
        // 2 * 0.25 = 0.5 gives 127; clamping first would give 63.
        {"source is not clamped before blending",
         GL_SRC_ALPHA,
         ZERO,
         GL_SRC_ALPHA,
         ZERO,
         ADD,
         ADD,
         {2.0f, -1.0f, 0.5f, 0.25f},
         kD,
         W(127, 0, 31, 15)},
    };
    gl.blend_color = kC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets all six values anew, so no row depends on the one before it.
        set_blend(c.src_rgb, c.dst_rgb, c.src_a, c.dst_a, c.eq_rgb, c.eq_a);
        EXPECT_EQ(store(c.src, c.dst), c.expected);
    }
}

TEST_F(Fragment, BlendColorTakesDestinationAsGiven)
{
    set_blend(GL_ONE, GL_ONE, GL_ONE, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD);
    vec4 src = {0.5f, 0.25f, 1.0f, 1.0f}, dst = {0.5f, 0.5f, 0.5f, -2.0f};
    // Unlike the store, this takes the destination as floats and returns the packed word; only the
    // result is clamped. Alpha is 1 + (-2) = -1, giving 0, whereas clamping the destination first
    // would give 1 + 0 and 255. Green is 0.75, stored as 191.
    EXPECT_EQ(blend_fragment_color(&src, &dst), W(255, 191, 255, 0));
}

/* ---- attachments and routing ------------------------------------------------------------- */

TEST_F(Fragment, FloatAttachmentStoresComponentsUnchanged)
{
    // Blending, logic operation and mask never touch float texels.
    set_blend(GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD);
    // Each of these settings would show on a packed pixel: the blend and GL_CLEAR produce zeros,
    // and a zero mask blocks the write.
    gl.color_logic_op = 1;
    gl.logic_op = GL_CLEAR;
    gl.color_mask = 0;
    // Values outside 0 to 1 reveal any clamping, and the four are distinct so that a shifted
    // component is noticed.
    const float in[4] = {1.5f, -2.0f, 0.25f, 7.0f};
    for (int comps = 1; comps <= 4; ++comps) {
        SCOPED_TRACE(comps);
        // One float more than the 2 by 2 picture needs; it must keep -9 and so catches a write
        // past the end.
        std::vector<float> texels(2 * 2 * comps + 1, -9.0f);
        attachment_view v = float_view(texels, 2, 2, comps);
        vec4 color = {in[0], in[1], in[2], in[3]};
        store_attachment_fragment(&v, &color, 1, 1); // top right: memory texel 1
        for (int i = 0; i < (int)texels.size(); ++i) {
            // Only the second texel in memory may change, and just its own components. With 3
            // components these are floats 3 to 5, taking 1.5, -2 and 0.25; the fourth component of
            // the colour is dropped.
            bool written = i >= comps && i < 2 * comps;
            EXPECT_EQ(texels[i], written ? in[i - comps] : -9.0f) << "float " << i;
        }
    }
}

TEST_F(Fragment, PackedAttachmentBlendsButIgnoresLogicAndMask)
{
    std::vector<GLuint> texels(4, W(255, 0, 0, 255));
    attachment_view v = packed_view(texels, 2, 2);
    // XOR against the old word would turn red into 0, and the zero mask would block the store
    // altogether, so the expected word appears only if neither is applied.
    gl.color_logic_op = 1;
    gl.logic_op = GL_XOR;
    gl.color_mask = 0;
    vec4 color = {1.0f, 0.5f, 0.0f, 0.5f};
    store_attachment_fragment(&v, &color, 1, 0); // bottom right: memory word 3
    // Blending is off here, so the colour replaces the old word, alpha included: 0.5 * 255 = 127.5
    // gives 127.
    EXPECT_EQ(texels[3], W(255, 127, 0, 127));

    set_blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
              GL_FUNC_ADD, GL_FUNC_ADD);
    color = {1.0f, 0.0f, 0.0f, 0.5f};
    store_attachment_fragment(&v, &color, 0, 0);
    // Row 0 of a 2 by 2 picture starts at word 2. Red stays full, as 0.5 + 0.5 = 1, and alpha is
    // 0.5 * 0.5 + 1 * 0.5 = 0.75, or 191. The two words of the top row must be unchanged.
    EXPECT_EQ(texels[2], W(255, 0, 0, 191));
    EXPECT_EQ(texels[0], W(255, 0, 0, 255));
    EXPECT_EQ(texels[1], W(255, 0, 0, 255));
}

TEST_F(Fragment, RouteToDefaultBackBufferIsBottomUp)
{
    shader_builtins b{};
    b.gl_FragColor = bytes(1, 2, 3, 4);
    // A different colour in gl_FragData, to show that the back buffer takes gl_FragColor here.
    b.gl_FragData[0] = bytes(9, 9, 9, 9);
    // The pixel at x 2 of the bottom row is word (3 - 1 - 0) * 4 + 2 = 10 in memory; the other
    // eleven words keep the fill value.
    route_fragment_output(&b, 2, 0);
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], i == mem(2, 0, kW, kH) ? W(1, 2, 3, 4) : 0x5A5A5A5Au) << i;
}

TEST_F(Fragment, RouteToFramebufferViews)
{
    std::vector<GLuint> t0(1, 0), t1(1, 0), t2(1, 0);
    gl.attachment_views[0] = packed_view(t0, 1, 1);
    gl.attachment_views[1] = packed_view(t1, 1, 1);
    gl.attachment_views[2] = packed_view(t2, 1, 1);
    shader_builtins b{};
    b.gl_FragColor = bytes(7, 7, 7, 7);
    for (int i = 0; i < 4; ++i)
        b.gl_FragData[i] = bytes(i + 1, i + 1, i + 1, i + 1);

    // Each active position i writes gl_FragData[i] to the attachment it names.
    bind_views({GL_COLOR_ATTACHMENT2, GL_NONE, GL_COLOR_ATTACHMENT0}, true);
    route_fragment_output(&b, 0, 0);
    EXPECT_EQ(t2[0], W(1, 1, 1, 1));
    EXPECT_EQ(t0[0], W(3, 3, 3, 3));
    EXPECT_EQ(t1[0], 0u);

    // One output: gl_FragColor goes to the first active draw buffer only.
    t0[0] = t1[0] = t2[0] = 0;
    // Position 0 is inactive, so the first active one is position 1 and the colour goes to
    // attachment 1. Attachment 0 is active too but gets nothing, because there is a single output.
    bind_views({GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0}, false);
    route_fragment_output(&b, 0, 0);
    EXPECT_EQ(t1[0], W(7, 7, 7, 7));
    EXPECT_EQ(t0[0], 0u);
    EXPECT_EQ(t2[0], 0u);
    // While a framebuffer is drawn to, neither form of routing may reach the default picture.
    for (GLuint p : pixels)
        EXPECT_EQ(p, 0x5A5A5A5Au);
}

/* ---- clear ------------------------------------------------------------------------------- */

TEST_F(Fragment, ClearNeedsTheColourBit)
{
    gl.clear_color = W(1, 2, 3, 4);
    // The last value has every bit set except the colour bit, so no other bit may trigger a colour
    // clear. Callers have to use the macro, as the literal 0x4000 clears nothing here.
    for (GLbitfield mask : {0u, 0x100u, 0x4000u, ~(GLbitfield)GL_COLOR_BUFFER_BIT}) {
        glClear(mask);
        for (GLuint p : pixels)
            EXPECT_EQ(p, 0x5A5A5A5Au) << mask;
    }
}

TEST_F(Fragment, ClearWholeBackBufferThroughMask)
{
    gl.clear_color = W(1, 2, 3, 4);
    glClear(GL_COLOR_BUFFER_BIT);
    for (GLuint p : pixels)
        EXPECT_EQ(p, W(1, 2, 3, 4));

    gl.color_mask = 0xFF00FF00; // green and alpha
    // The previous clear left (1, 2, 3, 4) in each pixel. Only green and alpha pass the mask, so
    // red 1 and blue 3 survive next to the new 0xB0 and 0xD0.
    gl.clear_color = W(0xA0, 0xB0, 0xC0, 0xD0);
    // The extra bit must not keep the colour clear from running.
    glClear(GL_COLOR_BUFFER_BIT | 0x100);
    for (GLuint p : pixels)
        EXPECT_EQ(p, W(1, 0xB0, 3, 0xD0));
}

TEST_F(Fragment, ClearScissoredKeepsOutsidePixels)
{
    gl.scissor_test = 1;
    // The rectangle is x_min, y_min, x_max, y_max with the upper ends excluded, counted from the
    // bottom left. It is normally derived from the scissor box; here it is written directly, so
    // nothing may recompute it before the clear.
    gl.clip_rect = {1, 0, 3, 2}; // x 1..2 of the two bottom rows
    gl.clear_color = W(1, 2, 3, 4);
    gl.color_mask = 0x00FFFFFF;
    glClear(GL_COLOR_BUFFER_BIT);
    // The mask excludes alpha, so cleared pixels keep the 0x5A of the fill value in their top
    // byte. Scissor and mask thus act together on one pixel.
    const GLuint o = 0x5A5A5A5Au, n = W(1, 2, 3, 0x5A);
    const GLuint expected[kW * kH] = {o, o, o, o, //
                                      o, n, n, o, //
                                      o, n, n, o};
    for (int i = 0; i < kW * kH; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;

    // Here x_min lies beyond x_max, and the clear must treat such a rectangle as having no pixels.
    // The mask is opened below so that it cannot be what prevents the write.
    gl.clip_rect = {3, 1, 2, 3}; // empty
    gl.color_mask = ~0u;
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kW * kH; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;
}

TEST_F(Fragment, ClearFramebufferClearsActiveDrawBuffersOnly)
{
    std::vector<GLuint> t0(6, 7);
    // Six texels of two components take twelve floats; the thirteenth guards the end of the block.
    std::vector<float> t1(3 * 2 * 2 + 1, -1.0f);
    gl.attachment_views[0] = packed_view(t0, 3, 2);
    gl.attachment_views[1] = float_view(t1, 3, 2, 2);
    // Attachment 0 has a valid view but is not named as a draw buffer, so it must keep its 7s.
    bind_views({GL_COLOR_ATTACHMENT1, GL_NONE}, false);
    gl.clear_color = W(51, 102, 153, 204);
    gl.color_mask = 0x000000FF;
    glClear(GL_COLOR_BUFFER_BIT);
    for (GLuint p : t0)
        EXPECT_EQ(p, 7u);
    // The packed clear colour is turned back into floats by dividing by 255. A two-component texel
    // takes red, then green, in even and odd floats. Green arriving at all shows that the red-only
    // mask is not applied to attachments.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(t1[i], (i % 2 ? 102 : 51) / 255.0f) << i;
    EXPECT_EQ(t1[12], -1.0f);
    for (GLuint p : pixels)
        EXPECT_EQ(p, 0x5A5A5A5Au);
}

TEST_F(Fragment, ClearFramebufferScissoredIgnoresMask)
{
    std::vector<GLuint> t0(6, 7);
    std::vector<float> t2(6, -1.0f), t3(6 * 4, -1.0f);
    // Attachment slot 1 stays empty and the draw buffers are listed out of order, so the clear has
    // to look up each view by the attachment it is given.
    gl.attachment_views[0] = packed_view(t0, 3, 2);
    gl.attachment_views[2] = float_view(t2, 3, 2, 1);
    gl.attachment_views[3] = float_view(t3, 3, 2, 4);
    bind_views({GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT2}, true);
    gl.clear_color = W(51, 102, 153, 204);
    gl.color_mask = 0;
    gl.scissor_test = 1;
    gl.clip_rect = {1, 1, 3, 2}; // x 1..2 of the top row: memory texels 1 and 2
    glClear(GL_COLOR_BUFFER_BIT);
    const float rgba[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 204 / 255.0f};
    for (int i = 0; i < 6; ++i) {
        // The rectangle covers y = 1, which is the top row of a picture two rows high and comes
        // first in memory. Each format must clear exactly these two texels, taking as many
        // components as it has.
        bool in = i == 1 || i == 2;
        EXPECT_EQ(t0[i], in ? W(51, 102, 153, 204) : 7u) << i;
        EXPECT_EQ(t2[i], in ? rgba[0] : -1.0f) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(t3[i * 4 + k], in ? rgba[k] : -1.0f) << i << "." << k;
    }
}

TEST_F(Fragment, ClearScreenIgnoresScissorAndMask)
{
    gl.scissor_test = 1;
    // A rectangle of one pixel and a zero mask would, if obeyed, leave the fill value in the
    // picture. uglClearScreen has to overwrite the whole buffer with ones regardless.
    gl.clip_rect = {1, 1, 2, 2};
    gl.color_mask = 0;
    uglClearScreen();
    for (GLuint p : pixels)
        EXPECT_EQ(p, 0xFFFFFFFFu);
}

/* ---- full-frame drivers ------------------------------------------------------------------ */

struct Recorder {
    std::vector<vec2> coords;
    std::vector<int> discard_on_entry;
    std::vector<const float*> inputs;
};

/* Writes R = x and G = y as bytes and discards every pixel with odd x. */
void recording_fs(float* fs_input, shader_builtins* b, void* uniform)
{
    auto* r = static_cast<Recorder*>(uniform);
    r->coords.push_back({b->gl_FragCoord.x, b->gl_FragCoord.y});
    // Recorded before the shader sets it below: a driver that did not reset the flag between
    // pixels would pass on the 1 left by an odd x.
    r->discard_on_entry.push_back(b->discard);
    r->inputs.push_back(fs_input);
    // gl_FragCoord is the pixel centre, so x = 2 arrives as 2.5 and truncates to the byte 2.
    b->gl_FragColor = {b->gl_FragCoord.x / 255.0f, b->gl_FragCoord.y / 255.0f, 0.0f, 1.0f};
    // The colour is already written at this point, so a discarded pixel proves that the driver
    // looks at the flag and not at whether a colour was set.
    b->discard = ((int)b->gl_FragCoord.x) % 2;
}

TEST_F(Fragment, DrawFrameVisitsBottomRowFirst)
{
    std::vector<GLuint> buf(4 * 2, 0x5A5A5A5Au);
    // The last argument marks the memory as the caller's. buf is gone by the time TearDown runs,
    // so the context must not touch or free it there.
    uglSetBackBuffer(buf.data(), 4, 2, 1);
    Recorder r;
    uglDrawFrame2(recording_fs, &r);

    ASSERT_EQ(r.coords.size(), 8u);
    // Call i belongs to column i % 4 and row i / 4 from the bottom: call 5 must see (1.5, 1.5). A
    // full-frame shader has no vertex outputs, hence the null input pointer.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.coords[i].x, i % 4 + 0.5f) << i;
        EXPECT_EQ(r.coords[i].y, i / 4 + 0.5f) << i;
        EXPECT_EQ(r.discard_on_entry[i], 0) << i;
        EXPECT_EQ(r.inputs[i], nullptr) << i;
    }
    // Memory holds the top row first: pixel (0, 0) is word 4.
    const GLuint o = 0x5A5A5A5Au;
    // Green carries the row, so the first four words, being the top row, have 1 there. The words
    // at odd x keep the fill value because of the discard.
    const GLuint expected[8] = {W(0, 1, 0, 255), o, W(2, 1, 0, 255), o,
                                W(0, 0, 0, 255), o, W(2, 0, 0, 255), o};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buf[i], expected[i]) << i;
}

TEST_F(Fragment, DrawFrameUsesCurrentProgramAndWriteState)
{
    Recorder r;
    // uglDrawFrame takes no arguments; shader and uniform pointer come from the current program's
    // record. r therefore has to live until the draw has finished.
    gl.programs.a[gl.current_program].fragment_shader = recording_fs;
    gl.programs.a[gl.current_program].uniform = &r;
    gl.color_mask = 0x000000FF;
    uglDrawFrame();
    ASSERT_EQ(r.coords.size(), (size_t)(kW * kH));
    // Kept pixels (even x) take red = x; the rest of the word stays.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(pixels[mem(x, y, kW, kH)], x % 2 ? 0x5A5A5A5Au : 0x5A5A5A00u | x)
                << x << "," << y;
}

TEST_F(Fragment, DrawFrameWithoutPixelsCallsNothing)
{
    const int sizes[][2] = {{0, 0}, {4, 0}, {0, 3}};
    // The pixel pointer is valid in each case, so it is the zero side alone that has to stop the
    // frame before the first shader call.
    for (const auto& s : sizes) {
        SCOPED_TRACE(s[0] * 10 + s[1]);
        uglSetBackBuffer(pixels.data(), s[0], s[1], 1);
        Recorder r;
        uglDrawFrame2(recording_fs, &r);
        EXPECT_TRUE(r.coords.empty());
    }
}

struct Shrinker {
    std::vector<GLuint>* small;
    int calls = 0;
};

void shrinking_fs(float*, shader_builtins* b, void* uniform)
{
    auto* s = static_cast<Shrinker*>(uniform);
    // Replaces the buffer during the first call only. The calls after it already run on the
    // smaller picture.
    if (s->calls++ == 0)
        uglSetBackBuffer(s->small->data(), 2, 1, 1);
    b->gl_FragColor = {1, 1, 1, 1};
}

TEST_F(Fragment, DrawFrameRereadsBackBufferAfterEachCall)
{
    std::vector<GLuint> small(2, 0);
    Shrinker s{&small};
    uglDrawFrame2(shrinking_fs, &s);
    // After the swap the picture is 2 by 1, so the frame ends after pixel (1, 0). The first
    // pixel's colour also goes to the new buffer, because the driver looks up its target after the
    // shader returns; the old picture gets nothing.
    EXPECT_EQ(s.calls, 2);
    EXPECT_EQ(small[0], ~0u);
    EXPECT_EQ(small[1], ~0u);
    for (GLuint p : pixels)
        EXPECT_EQ(p, 0x5A5A5A5Au);
}

/* Changes the write state from inside the frame: the colour mask after the first row,
 * a logic operation after the second. */
void state_changing_fs(float*, shader_builtins* b, void*)
{
    // Pixel centres make this true just at x = 0.5, y = 1.5, the first pixel of row 1. The change
    // counts from that very pixel, since the driver reads the state after the call.
    if (b->gl_FragCoord.x < 1.0f && b->gl_FragCoord.y > 1.0f && b->gl_FragCoord.y < 2.0f)
        glColorMask(1, 0, 0, 0);
    if (b->gl_FragCoord.x < 1.0f && b->gl_FragCoord.y > 2.0f) {
        // Reopens the mask first; otherwise row 2 would show the XOR in its red byte alone.
        glColorMask(1, 1, 1, 1);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_XOR);
    }
    b->gl_FragColor = bytes(0x11, 0x22, 0x33, 0x44);
}

/* The plain store is taken only while nothing of the write state asks otherwise, and that
 * state is read again after every call. */
TEST_F(Fragment, DrawFrameFollowsWriteStateChangedDuringTheFrame)
{
    uglDrawFrame2(state_changing_fs, nullptr);
    for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(pixels[mem(x, 0, kW, kH)], W(0x11, 0x22, 0x33, 0x44)) << x;
        // Row 1 has red from the shader and the other three bytes from the fill value, including
        // at x = 0, where the mask was set during the call.
        EXPECT_EQ(pixels[mem(x, 1, kW, kH)], 0x5A5A5A11u) << x;
        EXPECT_EQ(pixels[mem(x, 2, kW, kH)], 0x5A5A5A5Au ^ W(0x11, 0x22, 0x33, 0x44)) << x;
    }
}

void two_colour_fs(float*, shader_builtins* b, void*)
{
    b->gl_FragColor = bytes(1, 2, 3, 4);
    for (vec4& d : b->gl_FragData)
        d = bytes(9, 9, 9, 9);
}

TEST_F(Fragment, DrawFrameIntoFramebufferWritesFirstDrawBufferOnly)
{
    std::vector<GLuint> t0(2, 0), t1(2, 0);
    gl.attachment_views[0] = packed_view(t0, 2, 1);
    gl.attachment_views[1] = packed_view(t1, 2, 1);
    bind_views({GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0}, true);
    // Gives the frame its size, 2 by 1. No buffer is recorded as saved, so this replaces the live
    // one.
    uglSetBackBuffer(t1.data(), 2, 1, 1); // the live buffer is the first draw attachment
    gl.color_mask = 0;                    // does not apply to attachments
    uglDrawFrame2(two_colour_fs, nullptr);
    // The shader fills gl_FragData with 9s, which must not appear: even with multiple outputs on,
    // the full-frame driver stores gl_FragColor, and only into the first active draw buffer.
    // Attachment 0, listed later, stays 0.
    EXPECT_EQ(t1[0], W(1, 2, 3, 4));
    EXPECT_EQ(t1[1], W(1, 2, 3, 4));
    EXPECT_EQ(t0[0], 0u);
    EXPECT_EQ(t0[1], 0u);
}

/* ---- installing and reading the back buffer ---------------------------------------------- */

TEST(FragmentBackBuffer, SetBackBufferReplacesTheLiveBuffer)
{
    glContext gl{};
    // A null pointer makes the context allocate the 8 by 8 buffer and own it. Installing another
    // buffer then has to free it.
    GLuint* owned = nullptr;
    init_glContext(&gl, &owned, 8, 8);
    std::vector<GLuint> p(640 * 360);
    uglSetBackBuffer(p.data(), 640, 360, 1);
    EXPECT_EQ(uglGetBackBuffer(), p.data());
    // The last row starts 359 rows of 640 words into the block, which is where y = 0 is drawn.
    EXPECT_EQ(uglGetBackBufferLastrow(), p.data() + 640 * 359);
    EXPECT_EQ(gl.clip_rect.x_min, 0);
    EXPECT_EQ(gl.clip_rect.y_min, 0);
    EXPECT_EQ(gl.clip_rect.x_max, 640);
    EXPECT_EQ(gl.clip_rect.y_max, 360);
    EXPECT_EQ(gl.back_buffer_user_owned, 1);
    EXPECT_EQ(uglGetDepthBuffer(), nullptr);
    EXPECT_EQ(uglGetDepthBufferLastrow(), nullptr);

    gl.scissor_test = 1;
    // The box is x, y, width, height. It is only stored here; the clip rectangle follows when the
    // next buffer is installed. X runs from -5 to 15 and is cut to 0 to 15, and y runs from 10 to
    // 1010 and is cut to 10 to 32.
    gl.scissor_box = {-5, 10, 20, 1000};
    uglSetBackBuffer(p.data(), 64, 32, 1);
    EXPECT_EQ(gl.clip_rect.x_min, 0);
    EXPECT_EQ(gl.clip_rect.y_min, 10);
    EXPECT_EQ(gl.clip_rect.x_max, 15);
    EXPECT_EQ(gl.clip_rect.y_max, 32);

    // The replaced GL-owned buffer was freed by the GL (the leak check catches a miss);
    // the caller's never is.
    free_glContext(&gl);
}

TEST(FragmentBackBuffer, ReinstallingTheGlOwnedBufferKeepsIt)
{
    glContext gl{};
    GLuint* owned = nullptr;
    init_glContext(&gl, &owned, 4, 2);
    for (GLboolean user_owned : {GLboolean{1}, GLboolean{0}}) {
        // The pointer being installed is the one already live, so freeing the old buffer on
        // replacement would free the new one as well. The first pass hands ownership to the
        // caller, the second hands it back.
        uglSetBackBuffer(owned, 4, 2, user_owned);
        uglClearScreen(); // writes all eight words of a block that must still be live
        EXPECT_EQ(owned[7], 0xFFFFFFFFu);
    }
    free_glContext(&gl); // GL-owned again: freed here, once
}

TEST(FragmentBackBuffer, SetBackBufferWhileFramebufferBoundChangesSavedRecord)
{
    glContext gl{};
    std::vector<GLuint> fbo(16), def(16);
    GLuint* p = def.data();
    init_glContext(&gl, &p, 4, 4);
    // Imitates a bound framebuffer: the default buffer is parked in the saved record and the live
    // record points at the framebuffer's memory. The 4 by 4 picture has its last row at word 12.
    gl.saved_back_buffer = gl.back_buffer;
    gl.back_buffer = {fbo.data(), fbo.data() + 12, 4, 4};
    gl.back_buffer_saved = 1;
    gl_clip_rect clip = gl.clip_rect;

    // Allocated with malloc because the 0 passed next gives the block to the GL, which frees it.
    // Memory of a vector could not be handed over like this.
    auto* q = static_cast<GLuint*>(std::malloc(8 * 4 * sizeof(GLuint)));
    uglSetBackBuffer(q, 8, 4, 0);
    EXPECT_EQ(gl.saved_back_buffer.pixels, q);
    EXPECT_EQ(gl.saved_back_buffer.lastrow, q + 24);
    EXPECT_EQ(gl.saved_back_buffer.width, 8);
    EXPECT_EQ(gl.saved_back_buffer.height, 4);
    EXPECT_EQ(uglGetBackBuffer(), fbo.data());
    // The clip rectangle belongs to the picture being drawn into, still the framebuffer's, so it
    // must keep its width of 4 although the default is now 8 wide.
    EXPECT_EQ(gl.clip_rect.x_max, clip.x_max);
    EXPECT_EQ(gl.back_buffer_user_owned, 0);
    // Teardown restores the saved buffer and, being GL-owned now, frees it.
    free_glContext(&gl);
}

TEST(FragmentBackBuffer, TextureAsBackBufferStaysOwnedByTheTexture)
{
    glContext gl{};
    GLuint* none = nullptr;
    init_glContext(&gl, &none, 0, 0);
    // Copies an existing entry so that the fields not set below hold valid values. The default
    // buffer was created with no size, which leaves the texture as the only picture.
    glTexture t = gl.textures.a[0];
    t.w = 3;
    t.h = 2;
    t.d = 1;
    t.type_index = GL_TEXTURE_2D - GL_TEXTURE_1D;
    // Heap memory, as the texture is marked as owning its block and frees it at teardown.
    t.data = std::calloc(6, sizeof(GLuint));
    t.user_owned = 0;
    t.level_count = 1;
    t.levels[0] = {3, 2, t.data};
    ASSERT_TRUE(dyn_push_glTexture(&gl.textures, t));
    GLuint name = (GLuint)gl.textures.size - 1;

    uglSetTexBackBuffer(name);
    // The reference is taken after the push, which may move the array; one taken earlier could
    // dangle.
    const glTexture& tex = gl.textures.a[name];
    auto* data = static_cast<GLuint*>(tex.data);
    EXPECT_EQ(tex.render_target, 1);
    // Three texels per row and two rows put the last row at data + 3.
    EXPECT_EQ(tex.lastrow, data + 3);
    EXPECT_EQ(uglGetBackBuffer(), data);
    EXPECT_EQ(uglGetBackBufferLastrow(), data + 3);
    EXPECT_EQ(gl.back_buffer.width, 3);
    EXPECT_EQ(gl.back_buffer.height, 2);
    EXPECT_EQ(gl.clip_rect.x_max, 3);
    EXPECT_EQ(gl.clip_rect.y_max, 2);
    // The texture frees its block at teardown; the back buffer must not free it again.
    EXPECT_EQ(gl.back_buffer_user_owned, 1);
    free_glContext(&gl);
}

/* ---- a texture installed as the back buffer loses or changes its storage ----------------- */

void white_fs(float*, shader_builtins* b, void*) { b->gl_FragColor = {1, 1, 1, 1}; }

// How the texture gets its first storage: copied into a block of the GL, adopted from the caller
// after a bind, or adopted by name with no bind before, so that the texture has no target yet.
enum class Start { gl_block, adopted, untyped };

struct StorageCase {
    const char* what;
    Start start;
    // A plain function pointer, so the lambdas in the table can capture nothing and receive what
    // they need as arguments. The second argument is spare memory of 16 words for a change that
    // adopts a new block.
    void (*change)(GLuint name, GLuint* caller);
    bool follows; /* true: the back buffer is the texture's new level 0; false: the default */
};

TEST(FragmentBackBuffer, TextureBackBufferFollowsOrGivesWayWhenItsStorageChanges)
{
    const StorageCase cases[] = {
        {"deleted", Start::gl_block, [](GLuint n, GLuint*) { glDeleteTextures(1, &n); }, false},
        {"first bind of a name imaged before any bind", Start::untyped,
         [](GLuint n, GLuint*) { glBindTexture(GL_TEXTURE_2D, n); }, false},
        {"re-imaged", Start::gl_block,
         [](GLuint, GLuint*) {
             // glTexImage2D copies the image, so this vector may end with the lambda. The
             // installed block is replaced all the same, and the back buffer must not go on
             // pointing at it.
             const std::vector<GLuint> img(6 * 2, 0);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 6, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          img.data());
         },
         false},
        {"re-adopted", Start::gl_block,
         [](GLuint n, GLuint* caller) {
             // Takes the caller's own memory as level 0, so unlike the copying call above it needs
             // a block that lives as long as the texture; 2 by 2 fits in its 16 words.
             uglTextureImage2D(n, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, caller);
         },
         false},
        {"mipmapped (GL block grows)", Start::gl_block,
         [](GLuint, GLuint*) { glGenerateMipmap(GL_TEXTURE_2D); }, true},
        {"mipmapped (adopted block copied out)", Start::adopted,
         [](GLuint, GLuint*) { glGenerateMipmap(GL_TEXTURE_2D); }, true},
    };
    for (const StorageCase& k : cases) {
        SCOPED_TRACE(k.what);
        glContext gl{};
        GLuint* def = nullptr;
        // def receives the address of the allocated default buffer. It is kept for comparison,
        // since that same block must come back when the texture gives way.
        init_glContext(&gl, &def, 8, 8); // GL-owned default buffer
        std::vector<GLuint> caller(16, 0), start_block(16, 0);
        GLuint name = 0;
        glGenTextures(1, &name);
        if (k.start == Start::untyped) {
            uglTextureImage2D(name, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              start_block.data());
        } else {
            glBindTexture(GL_TEXTURE_2D, name);
            if (k.start == Start::adopted)
                uglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              start_block.data());
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             nullptr);
        }
        uglSetTexBackBuffer(name);
        // Confirms that the texture really is installed before its storage changes; without this
        // the cases expecting the default buffer could pass for the wrong reason.
        ASSERT_EQ(uglGetBackBuffer(), gl.textures.a[name].data);

        k.change(name, caller.data());
        const glTexture& t = gl.textures.a[name];
        if (k.follows) {
            EXPECT_EQ(uglGetBackBuffer(), t.data);
            // Only level 0 is the picture. At 4 by 4 its last row is at data + 12, and the smaller
            // mipmap levels do not move it.
            EXPECT_EQ(uglGetBackBufferLastrow(), static_cast<GLuint*>(t.data) + t.w * (t.h - 1));
            EXPECT_EQ(gl.back_buffer.width, t.w);
            EXPECT_EQ(gl.back_buffer.height, t.h);
            EXPECT_EQ(gl.clip_rect.x_max, t.w);
            // The texture owns the block even after it has grown or been copied, so the back
            // buffer must stay marked as not the GL's to free.
            EXPECT_EQ(gl.back_buffer_user_owned, 1);
        } else {
            EXPECT_EQ(uglGetBackBuffer(), def);
            EXPECT_EQ(gl.back_buffer.width, 8);
            EXPECT_EQ(gl.back_buffer.height, 8);
            EXPECT_EQ(gl.clip_rect.x_max, 8);
            EXPECT_EQ(gl.back_buffer_user_owned, 0); // the GL frees it at teardown
        }
        // Drawing through a pointer left over from the old storage would write to freed or foreign
        // memory, which a memory checker reports here.
        uglDrawFrame2(white_fs, nullptr); // lands in live memory only
        EXPECT_EQ(uglGetBackBuffer()[0], ~0u);
        free_glContext(&gl);
    }
}

TEST(FragmentBackBuffer, TextureWithoutTexelsInstallsNoBuffer)
{
    /* A zero on any axis, depth included, is a texture of no texels: installed as the back
     * buffer it gives no buffer, whatever its other sides say, and nothing is drawn. */
    struct Case {
        const char* what;
        GLenum target;
        int w, h, d;
    } cases[] = {{"3D of depth 0", GL_TEXTURE_3D, 1, 4, 0},
                 {"2D array of depth 0", GL_TEXTURE_2D_ARRAY, 3, 3, 0},
                 {"2D of width 0", GL_TEXTURE_2D, 0, 4, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        glContext gl{};
        GLuint* def = nullptr;
        init_glContext(&gl, &def, 8, 8);
        // Holds a known value that any store would replace, as the clear and the draw below both
        // write ones.
        std::vector<GLuint> block(1, 0x12345678u); // the zero-texel extent needs no more
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(k.target, name);
        if (k.target == GL_TEXTURE_2D)
            uglTexImage2D(k.target, 0, GL_RGBA, k.w, k.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          block.data());
        else
            uglTexImage3D(k.target, 0, GL_RGBA, k.w, k.h, k.d, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          block.data());
        // The texture does have a non-null block, so the null buffer expected next comes from its
        // zero side and not from missing memory.
        ASSERT_EQ(gl.textures.a[name].data, block.data());

        uglSetTexBackBuffer(name);
        EXPECT_EQ(uglGetBackBuffer(), nullptr);
        glClearColor(1, 1, 1, 1);
        uglClearScreen();
        uglDrawFrame2(white_fs, nullptr);
        EXPECT_EQ(block[0], 0x12345678u);
        free_glContext(&gl);
    }
}

TEST(FragmentBackBuffer, DisplacedDefaultBufferIsFreedOnceWhateverComesNext)
{
    /* Installing a texture keeps the GL-owned default; installing a caller's buffer over
     * the texture, or tearing the context down, frees it (the leak check counts). */
    for (bool reinstall : {false, true}) {
        glContext gl{};
        GLuint* def = nullptr;
        init_glContext(&gl, &def, 8, 8);
        GLuint names[2];
        glGenTextures(2, names);
        // Two textures are installed in turn, so the second displaces a texture, not the default.
        // The default must be remembered once and not be lost or freed by the second installation.
        for (GLuint n : names) {
            glBindTexture(GL_TEXTURE_2D, n);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            uglSetTexBackBuffer(n);
        }
        EXPECT_EQ(uglGetBackBuffer(), gl.textures.a[names[1]].data);
        glDeleteTextures(1, &names[0]); // not the installed one: nothing moves
        EXPECT_EQ(uglGetBackBuffer(), gl.textures.a[names[1]].data);
        std::vector<GLuint> mine(4, 0);
        if (reinstall) {
            uglSetBackBuffer(mine.data(), 2, 2, 1);
            // The caller's buffer is in place by now, so deleting the texture must not bring back
            // the default, which was freed when that buffer was installed.
            glDeleteTextures(1, &names[1]); // no longer installed
            EXPECT_EQ(uglGetBackBuffer(), mine.data());
        }
        uglSetTexBackBuffer(1000); // past the list: nothing installed
        EXPECT_EQ(uglGetBackBuffer(), reinstall ? mine.data() : gl.textures.a[names[1]].data);
        free_glContext(&gl);
    }
}

/* ---- a missing back buffer and hostile full-frame calls ---------------------------------- */

int mainimage_calls = 0;
// This kind of kernel has no uniform pointer, so calls are counted in a global that a test must
// reset before using it.
void white_mainimage(vec4* out, vec2)
{
    ++mainimage_calls;
    *out = {1, 1, 1, 1};
}

TEST_F(Fragment, NoBackBufferDrawsNothing)
{
    // The null buffer still claims 4 by 4, so a check of the size alone would let drawing start.
    // The pointer itself has to be tested.
    uglSetBackBuffer(nullptr, 4, 4, 1);
    Recorder r;
    uglDrawFrame2(recording_fs, &r);
    EXPECT_TRUE(r.coords.empty());
    gl.programs.a[gl.current_program].fragment_shader = white_fs;
    uglDrawFrame();
    mainimage_calls = 0;
    uglDrawFrame3(white_mainimage);
    EXPECT_EQ(mainimage_calls, 0);
    // Stores made outside the full-frame drivers face the same null buffer. These calls and the
    // clears have no expectation of their own: a write through null would crash the test.
    shader_builtins b{};
    b.gl_FragColor = {1, 1, 1, 1};
    route_fragment_output(&b, 1, 1);
    vec4 color = {1, 1, 1, 1};
    store_backbuffer_fragment(nullptr, 4, &color, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uglClearScreen();
}

TEST_F(Fragment, MissingShadersAndOutOfRangeFragmentsWriteNothing)
{
    gl.programs.a[gl.current_program].fragment_shader = nullptr;
    uglDrawFrame();
    uglDrawFrame2(nullptr, nullptr);
    uglDrawFrame3(nullptr);

    shader_builtins b{};
    b.gl_FragColor = {1, 1, 1, 1};
    // Each point lies outside both the 4 by 3 picture and the 2 by 1 view below. The last shows
    // why bounds are checked before the index is computed: row 2^30 times width 4 is 2^32, too
    // large for a 32-bit int.
    const int outside[][2] = {{-1, 0}, {0, -1}, {kW, 0}, {0, kH}, {1 << 30, 1 << 30}};
    for (const auto& p : outside)
        route_fragment_output(&b, p[0], p[1]);
    std::vector<GLuint> t0(2, 0);
    // With a single row, the first and the last row are the same pointer.
    attachment_view v = {t0.data(), t0.data(), 2, 1, GL_UNSIGNED_BYTE, 4};
    for (const auto& p : outside)
        store_attachment_fragment(&v, &b.gl_FragColor, p[0], p[1]);
    store_attachment_fragment(nullptr, &b.gl_FragColor, 0, 0);
    for (GLuint p : pixels)
        EXPECT_EQ(p, 0x5A5A5A5Au);
    EXPECT_EQ(t0[0], 0u);
    EXPECT_EQ(t0[1], 0u);
}

/* Shader code that, at the first pixel of row 1, installs another buffer: one row high,
 * or none at all while still claiming the old size. */
struct Swapper {
    GLuint* next;
    int w, h;
    int calls = 0;
};

void swapping_fs(float*, shader_builtins* b, void* uniform)
{
    auto* s = static_cast<Swapper*>(uniform);
    // Calls count from 0, so with a width of 4 this holds at the fifth call, the first pixel of
    // row 1. Row 0 has been stored by then.
    if (s->calls++ == s->w)
        uglSetBackBuffer(s->next, s->w, s->h, 1);
    b->gl_FragColor = {1, 1, 1, 1};
}

// Passes the swapper to the kernel form, whose signature has no room for it. It must point to a
// live object before uglDrawFrame3 runs.
Swapper* mainimage_swapper = nullptr;
void swapping_mainimage(vec4* out, vec2)
{
    // Local builtins let the kernel reuse the fragment shader above, so both drivers see the swap
    // at the same call.
    shader_builtins b{};
    swapping_fs(nullptr, &b, mainimage_swapper);
    *out = b.gl_FragColor;
}

TEST_F(Fragment, BackBufferTakenAwayMidFrameStopsTheStores)
{
    /* Row 1 runs on after the swap, past the new buffer's only row or over no buffer:
     * none of its pixels may be stored, in the new buffer or the old. */
    for (bool via_kernel : {false, true}) {
        for (bool one_row : {true, false}) {
            SCOPED_TRACE(testing::Message() << "kernel " << via_kernel << " one row " << one_row);
            std::vector<GLuint> tall(kW * kH, 0), row(kW, 0);
            // Each round installs fresh memory before drawing, since the buffer left by the
            // previous round no longer exists.
            uglSetBackBuffer(tall.data(), kW, kH, 1);
            Swapper s = one_row ? Swapper{row.data(), kW, 1} : Swapper{nullptr, kW, kH};
            mainimage_swapper = &s;
            if (via_kernel)
                uglDrawFrame3(swapping_mainimage);
            else
                uglDrawFrame2(swapping_fs, &s);
            // At least row 0 and the swapping call must have run. The driver may go on calling the
            // shader or stop early; the number is left open and only the stores are fixed.
            EXPECT_GE(s.calls, kW + 1);
            for (GLuint p : row)
                EXPECT_EQ(p, 0u);
            for (int i = 0; i < kW * (kH - 1); ++i) // rows 2 and 1, top first
                EXPECT_EQ(tall[i], 0u) << i;
            // Row 0 is the last four words, 8 to 11. They must be white, which shows that the
            // frame did draw before the swap and that the zeros above are not from a frame that
            // never started.
            for (int i = kW * (kH - 1); i < kW * kH; ++i) // row 0, drawn before the swap
                EXPECT_EQ(tall[i], ~0u) << i;
        }
    }
}

} // namespace
