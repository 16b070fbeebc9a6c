/* test_state.cpp - render state, capabilities, queries and identification.
 *
 * Each test runs on a fresh 64 x 32 context whose back buffer the test owns;
 * expected values are the GL's defaults and formulas worked out in the test,
 * never read back from the code under test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "lumivex.h"

namespace {

// NaN compares false with everything, so a clamp built from plain comparisons can let it through.
// The setter tests feed it in to pin the result to 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Width and height differ, so swapping them shows in the viewport and scissor checks.
constexpr int kW = 64, kH = 32;

// The gl calls take no context argument, so the tests judge them by their effect on c, either
// through a query or by reading the field itself. SetUp builds a new context for each test, so no
// state carries over from one to the next.
class GlState : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // init_glContext wants the address of a pointer to the back buffer. This one already
        // points at the vector's storage, so the vector must not be resized while the context
        // lives.
        GLuint* p = pixels.data();
        init_glContext(&c, &p, kW, kH);
    }
    // This runs before the fixture's members are destroyed, so the pixel buffer still exists while
    // the context is freed.
    void TearDown() override { free_glContext(&c); }

    // The odd start value makes a query that writes nothing fail its comparison instead of passing
    // as 0. Use it only for names that give a single value: the viewport, scissor box and polygon
    // mode queries write more and need an array.
    GLint get_int(GLenum pname)
    {
        GLint v = -12345;
        glGetIntegerv(pname, &v);
        return v;
    }

    // One packed 32-bit word per pixel, 64 * 32 = 2048 in all.
    std::vector<GLuint> pixels = std::vector<GLuint>(kW * kH);
    glContext c;
};

// Byte-for-byte copy of the record, to prove that a call changed nothing.
struct Snapshot {
    // A raw copy takes in the padding as well, which is fine because it is later compared with the
    // same object and not with a second context. Pointer members are compared as addresses; what
    // they point to is not covered.
    explicit Snapshot(const glContext& c) { std::memcpy(bytes, &c, sizeof c); }
    bool same_as(const glContext& c) const { return std::memcmp(bytes, &c, sizeof c) == 0; }
    unsigned char bytes[sizeof(glContext)];
};

/* ---- defaults -------------------------------------------------------------- */

TEST_F(GlState, IntegerQueriesAfterCreation)
{
    // One query name and the value it must give on a context nobody has touched.
    struct Case {
        GLenum pname;
        GLint expected;
    };
    // The expected values are bare numbers, not enum names, so renumbering an enum in the header
    // fails here just as a wrong default does.
    const Case cases[] = {
        {GL_FRAMEBUFFER_BINDING, 0},
        {GL_DRAW_FRAMEBUFFER_BINDING, 0},
        {GL_READ_FRAMEBUFFER_BINDING, 0},
        {GL_POINT_SPRITE_COORD_ORIGIN, 202},
        {GL_LOGIC_OP_MODE, 217},
        {GL_BLEND_SRC_RGB, 78},
        {GL_BLEND_SRC_ALPHA, 78},
        {GL_BLEND_DST_RGB, 77},
        {GL_BLEND_DST_ALPHA, 77},
        {GL_BLEND_EQUATION_RGB, 97},
        {GL_BLEND_EQUATION_ALPHA, 97},
        {GL_CULL_FACE_MODE, 205},
        {GL_FRONT_FACE, 207},
        {GL_DEPTH_FUNC, 69},
        {GL_PROVOKING_VERTEX, 200},
        {GL_TEXTURE_BINDING_2D, 0},
        {GL_ARRAY_BUFFER_BINDING, 0},
        {GL_ELEMENT_ARRAY_BUFFER_BINDING, 0},
        {GL_VERTEX_ARRAY_BINDING, 0},
        {GL_CURRENT_PROGRAM, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(get_int(k.pname), k.expected) << "pname " << k.pname;

    // The polygon mode query writes two values, front then back, so it cannot go through get_int.
    GLint pair[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, pair);
    EXPECT_EQ(pair[0], 57);
    EXPECT_EQ(pair[1], 57);

    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], kW);
    EXPECT_EQ(box[3], kH);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], kW);
    EXPECT_EQ(box[3], kH);
}

TEST_F(GlState, FloatQueriesAndFlagsAfterCreation)
{
    // The start values lie outside the expected results, so an output that was never written
    // cannot pass.
    float range[2] = {-1, -1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);

    const GLenum ones[] = {GL_POINT_SIZE, GL_LINE_WIDTH, GL_DEPTH_CLEAR_VALUE};
    for (GLenum pname : ones) {
        float v = -1;
        glGetFloatv(pname, &v);
        EXPECT_EQ(v, 1.0f) << "pname " << pname;
    }
    const GLenum zeros[] = {GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_UNITS};
    for (GLenum pname : zeros) {
        float v = -1;
        glGetFloatv(pname, &v);
        EXPECT_EQ(v, 0.0f) << "pname " << pname;
    }

    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), 0);
    // Both masks start fully open. color_mask holds one byte per channel, so with all 32 bits set
    // no channel is masked.
    EXPECT_EQ(c.depth_mask, 1);
    EXPECT_EQ(c.color_mask, 0xFFFFFFFFu);
    EXPECT_EQ(c.clear_color, 0u);
}

/* ---- identification and errors ----------------------------------------------- */

TEST_F(GlState, GetStringGivesTheFixedTextsAndNullOtherwise)
{
    EXPECT_STREQ(glGetString(GL_VENDOR), "Lumivex");
    EXPECT_STREQ(glGetString(GL_RENDERER), "Umbrix 0.101.0");
    EXPECT_STREQ(glGetString(GL_VERSION), "0.101.0");
    EXPECT_STREQ(glGetString(GL_SHADING_LANGUAGE_VERSION), "C/C++");
    // A name without a text gives null rather than an empty string, so callers have to test the
    // result before using it.
    EXPECT_EQ(glGetString(245), nullptr);
    EXPECT_EQ(glGetString(250), nullptr);
    // Callers keep the pointer: it must not be a per-call buffer.
    EXPECT_EQ(glGetString(GL_VERSION), glGetString(GL_VERSION));
}

TEST_F(GlState, GetErrorReturnsTheStoredCodeOnceThenNoError)
{
    // The code is written straight into the record, so the test does not depend on some other call
    // failing first. Reading it resets it, which is why the second call gives no error.
    c.error_code = GL_INVALID_OPERATION;
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_OPERATION);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The body is empty because only the function's address matters here; the parameter list has to
// match the callback type.
void debug_sink(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*, const void*) {}

TEST_F(GlState, DebugCallbackIsStoredWithItsUserData)
{
    // The address of a local serves as a unique pointer to recognise; its value is never read.
    int tag = 0;
    glDebugMessageCallback(debug_sink, &tag);
    EXPECT_EQ(c.debug_callback, &debug_sink);
    EXPECT_EQ(c.debug_user_data, &tag);
}

/* ---- capabilities -------------------------------------------------------------- */

TEST_F(GlState, EachCapabilityDrivesExactlyItsOwnFlag)
{
    // A pointer to member lets one loop check every flag. The fields have to be exactly uint8_t
    // for the table to compile.
    struct Case {
        GLenum cap;
        uint8_t glContext::*flag;
    };
    // The numbers run from 187 to 198 with a gap at 197, which is no capability and is tried as an
    // unknown one in the next test.
    const Case cases[] = {
        {187, &glContext::cull_face},
        {188, &glContext::depth_test},
        {189, &glContext::depth_clamp},
        {190, &glContext::line_smooth},
        {191, &glContext::blend},
        {192, &glContext::color_logic_op},
        {193, &glContext::poly_offset_point},
        {194, &glContext::poly_offset_line},
        {195, &glContext::poly_offset_fill},
        {196, &glContext::scissor_test},
        {198, &glContext::cube_map_seamless},
        {311, &glContext::debug_output},
        {312, &glContext::debug_output_synchronous},
    };
    // Each round ends by switching its capability off again, so the next one starts with all of
    // them clear. Without that, the check on the other capabilities would fail from the second
    // round on.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cap);
        glEnable(k.cap);
        // k.flag is evaluated first and .* then applies it to c, so this reads the field that the
        // table row names.
        EXPECT_EQ(c.*k.flag, 1);
        EXPECT_EQ(glIsEnabled(k.cap), 1);
        // 7 is neither of the two valid answers, so a query that leaves b alone is caught.
        GLboolean b = 7;
        // A capability can also be asked for by glGetBooleanv, and both ways must agree.
        glGetBooleanv(k.cap, &b);
        EXPECT_EQ(b, 1);
        // No other capability may have followed along.
        for (const Case& other : cases) {
            if (other.cap != k.cap) {
                EXPECT_EQ(glIsEnabled(other.cap), 0) << "also set: " << other.cap;
            }
        }

        glDisable(k.cap);
        EXPECT_EQ(c.*k.flag, 0);
        EXPECT_EQ(glIsEnabled(k.cap), 0);
        b = 7;
        glGetBooleanv(k.cap, &b);
        EXPECT_EQ(b, 0);
    }
}

TEST_F(GlState, UnknownCapabilitiesChangeAndReportNothing)
{
    // These probe the edges of the table: 197 is the gap inside the run, 186 and 199 lie just
    // outside it, and 0 and 999 are far away. Treating the whole range 187 to 198 as valid would
    // fail on 197.
    const GLenum unknown[] = {197, 999, 186, 199, 0};
    for (GLenum cap : unknown) {
        SCOPED_TRACE(cap);
        // Taken afresh for each value, so a failure is reported against the capability that caused
        // it.
        Snapshot before(c);
        glEnable(cap);
        EXPECT_TRUE(before.same_as(c));
        EXPECT_EQ(glIsEnabled(cap), 0);
        GLboolean b = 7;
        glGetBooleanv(cap, &b);
        // glIsEnabled has to return something and says 0, while glGetBooleanv leaves the caller's
        // variable as it was.
        EXPECT_EQ(b, 7);
        glDisable(cap);
        EXPECT_TRUE(before.same_as(c));
    }
}

/* ---- scissor and viewport --------------------------------------------------------- */

TEST_F(GlState, ScissorBoxClipsOnlyWhileTheTestIsOn)
{
    // Reads the rectangle anew on each call, and as a vector, so a failure prints all four bounds
    // together. The max bounds are one past the last pixel: 64 and 32 for the whole buffer.
    auto clip = [&] {
        return std::vector<int>{c.clip_rect.x_min, c.clip_rect.y_min, c.clip_rect.x_max,
                                c.clip_rect.y_max};
    };
    EXPECT_EQ(clip(), (std::vector<int>{0, 0, kW, kH}));

    // Set while off: stored, but the whole buffer stays drawable.
    glScissor(-5, 10, 20, 1000);
    EXPECT_EQ(clip(), (std::vector<int>{0, 0, kW, kH}));

    glEnable(GL_SCISSOR_TEST);
    // The far edge comes from the box as given and only then is each side cut to the buffer: x
    // runs from -5 to -5 + 20 = 15 and becomes 0 to 15, not 0 to 20; y runs from 10 to 1010 and
    // becomes 10 to 32.
    EXPECT_EQ(clip(), (std::vector<int>{0, 10, 15, kH}));

    // While the test is on, a new box takes effect at once: 3 + 5 = 8 and 4 + 6 = 10.
    glScissor(3, 4, 5, 6);
    EXPECT_EQ(clip(), (std::vector<int>{3, 4, 8, 10}));

    // A box that would clip is in force just before the test goes off, so the full rectangle
    // afterwards must come from glDisable.
    glScissor(-5, 10, 20, 1000);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(clip(), (std::vector<int>{0, 0, kW, kH}));

    GLint box[4] = {};
    // The query gives back the box exactly as it was set, negative origin and oversized height
    // included. The clipped rectangle is a separate, derived value.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], -5);
    EXPECT_EQ(box[1], 10);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 1000);
}

TEST_F(GlState, ViewportStoresTheBoxAndBuildsItsMatrix)
{
    struct Case {
        int x, y;
        unsigned w, h;
    };
    // The cases cover an origin at zero, one inside the buffer, and a negative one whose box is a
    // single row high.
    const Case cases[] = {{0, 0, 100, 50}, {10, 20, 30, 40}, {-8, 3, 7, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << "," << k.w << "," << k.h);
        // A scissor box smaller than the buffer gives {1, 2, 4, 6} as the clip rectangle. With the
        // full rectangle in place, a viewport call that reset the clip would go unnoticed.
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 2, 3, 4);
        gl_clip_rect clip_before = c.clip_rect;

        glViewport(k.x, k.y, k.w, k.h);

        GLint box[4] = {};
        glGetIntegerv(GL_VIEWPORT, box);
        EXPECT_EQ(box[0], k.x);
        EXPECT_EQ(box[1], k.y);
        EXPECT_EQ(box[2], (int)k.w);
        EXPECT_EQ(box[3], (int)k.h);

        // The far edge is pulled in by 0.01 in double precision, then rounded to float.
        float x = (float)k.x, y = (float)k.y;
        // The width is cast to int before the sum because -8 + 7u would wrap to 4294967295 instead
        // of giving -1. The checks below are exact, so the order of the conversions matters too.
        float X = (float)((double)(float)(k.x + (int)k.w) - 0.01);
        float Y = (float)((double)(float)(k.y + (int)k.h) - 0.01);
        float expected[16] = {};
        // Scale sits in elements 0 and 5 and offset in 12 and 13, so -1 maps to the near edge and
        // +1 to the pulled-in far edge. For x = 10 and w = 30, X is 39.99, the scale 14.995 and
        // the offset 24.995, and 24.995 - 14.995 gives 10 again.
        expected[0] = (X - x) / 2;
        expected[5] = (Y - y) / 2;
        expected[10] = 1;
        expected[12] = (x + X) / 2;
        expected[13] = (y + Y) / 2;
        expected[15] = 1;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(c.viewport_matrix[i], expected[i]) << "element " << i;

        EXPECT_EQ(std::memcmp(&c.clip_rect, &clip_before, sizeof clip_before), 0)
            << "glViewport must not touch the clip rectangle";
    }

    // 100 x 50 by hand: half of 100 - 0.01 and of 50 - 0.01, scale and offset alike.
    glViewport(0, 0, 100, 50);
    EXPECT_EQ(c.viewport_matrix[0], 49.995f);
    EXPECT_EQ(c.viewport_matrix[12], 49.995f);
    EXPECT_EQ(c.viewport_matrix[5], 24.995f);
    EXPECT_EQ(c.viewport_matrix[13], 24.995f);
}

/* ---- setters ---------------------------------------------------------------------- */

TEST_F(GlState, EnumSettersReachTheirQueries)
{
    // Each value set here differs from its default and from the other values, so a setter that
    // does nothing or writes a neighbour's field is caught.
    glDepthFunc(GL_GREATER);
    glCullFace(GL_FRONT_AND_BACK);
    glFrontFace(GL_CW);
    glLogicOp(GL_XOR);
    glProvokingVertex(199);
    glPointParameteri(12345, GL_LOWER_LEFT); // whatever the pname, the origin is set
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    // Argument order is (src rgb, dst rgb, src alpha, dst alpha), unlike the field order.
    glBlendFuncSeparate(GL_SRC_COLOR, GL_DST_COLOR, GL_SRC_ALPHA, GL_DST_ALPHA);

    struct Case {
        GLenum pname;
        GLint expected;
    };
    const Case cases[] = {
        {GL_DEPTH_FUNC, 72},         {GL_CULL_FACE_MODE, 206},
        {GL_FRONT_FACE, 208},        {GL_LOGIC_OP_MODE, 224},
        {GL_PROVOKING_VERTEX, 199},  {GL_POINT_SPRITE_COORD_ORIGIN, 203},
        {GL_BLEND_EQUATION_RGB, 98}, {GL_BLEND_EQUATION_ALPHA, 101},
        {GL_BLEND_SRC_RGB, 79},      {GL_BLEND_DST_RGB, 81},
        {GL_BLEND_SRC_ALPHA, 83},    {GL_BLEND_DST_ALPHA, 85},
    };
    for (const Case& k : cases)
        EXPECT_EQ(get_int(k.pname), k.expected) << "pname " << k.pname;

    // The combined forms must set colour and alpha alike. The separate calls above left the two
    // halves different, so a form that reached only one of them would show.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_ALPHA);
    glBlendEquation(GL_MIN);
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), 84);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), 84);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), 89);
    EXPECT_EQ(get_int(GL_BLEND_DST_ALPHA), 89);
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), 100);
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_ALPHA), 100);

    glDepthMask(0);
    EXPECT_EQ(c.depth_mask, 0);
}

TEST_F(GlState, FloatSettersClampOnlyDepthAndBlendColor)
{
    // For names with a single value only; -99 is a value no check here expects.
    auto get1 = [](GLenum pname) {
        float v = -99;
        glGetFloatv(pname, &v);
        return v;
    };
    // Returns both ends as a pair, so one comparison checks near and far together.
    auto range = [] {
        float r[2] = {-99, -99};
        glGetFloatv(GL_DEPTH_RANGE, r);
        return std::pair<float, float>{r[0], r[1]};
    };

    // Widths, sizes and offsets are taken as given.
    glLineWidth(-3.5f);
    glPointSize(0.0f);
    glPolygonOffset(2.5f, -1.25f);
    EXPECT_EQ(get1(GL_LINE_WIDTH), -3.5f);
    EXPECT_EQ(get1(GL_POINT_SIZE), 0.0f);
    EXPECT_EQ(get1(GL_POLYGON_OFFSET_FACTOR), 2.5f);
    EXPECT_EQ(get1(GL_POLYGON_OFFSET_UNITS), -1.25f);

    // The double and float forms write the same value, clamped to 0..1. 0.375 is exact in binary,
    // so an unclamped value can be compared with plain equality.
    glClearDepth(2.0);
    EXPECT_EQ(get1(GL_DEPTH_CLEAR_VALUE), 1.0f);
    glClearDepthf(-0.5f);
    EXPECT_EQ(get1(GL_DEPTH_CLEAR_VALUE), 0.0f);
    glClearDepthf(0.375f);
    EXPECT_EQ(get1(GL_DEPTH_CLEAR_VALUE), 0.375f);

    glDepthRange(0.25, 1.5);
    EXPECT_EQ(range(), std::make_pair(0.25f, 1.0f));
    // NaN becomes 0 rather than staying NaN or turning into 1.
    glDepthRangef(kNaN, -2.0f);
    EXPECT_EQ(range(), std::make_pair(0.0f, 0.0f));
    // Each end is clamped by itself and nothing orders them, so a near value of 0.75 with a far
    // value of 0 is kept.
    glDepthRangef(0.75f, kNaN);
    EXPECT_EQ(range(), std::make_pair(0.75f, 0.0f));

    // The four channels cover the four cases in turn: below the range, inside it, above it, and
    // NaN.
    glBlendColor(-1.0f, 0.5f, 7.0f, kNaN);
    EXPECT_EQ(c.blend_color.x, 0.0f);
    EXPECT_EQ(c.blend_color.y, 0.5f);
    EXPECT_EQ(c.blend_color.z, 1.0f);
    EXPECT_EQ(c.blend_color.w, 0.0f);
}

TEST_F(GlState, ClearColorTruncatesEachChannelToAByte)
{
    struct Case {
        float r, g, b, a;
        GLuint packed;
    };
    // Red is the lowest byte and alpha the highest. In the first row 1.5 is clamped to 1 and gives
    // FF, -1 gives 00, 0.5 * 255 = 127.5 gives 7F and alpha gives FF, which packs to FF7F00FF.
    const Case cases[] = {
        {1.5f, -1.0f, 0.5f, 1.0f, 0xFF7F00FFu},   // 0.5 truncates to 127
        {kNaN, 1.0f, 0.0f, 0.0f, 0x0000FF00u},    // NaN counts as 0
        {0.999f, 0.25f, 0.0f, 1.0f, 0xFF003FFEu}, // 254.745 and 63.75 both truncate
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
    };
    for (const Case& k : cases) {
        glClearColor(k.r, k.g, k.b, k.a);
        EXPECT_EQ(c.clear_color, k.packed) << std::hex << k.packed;
    }
}

TEST_F(GlState, ColorMaskSetsAByteForEachNonZeroChannel)
{
    struct Case {
        GLboolean r, g, b, a;
        GLuint mask;
    };
    // The bytes lie as in the clear colour, red lowest, so red and blue alone give 00FF00FF. The
    // last row has 2 and 0x80, whose lowest bit is clear: a channel counts as on for any non-zero
    // value, not just for 1.
    const Case cases[] = {
        {1, 0, 1, 0, 0x00FF00FFu},
        {0, 1, 0, 1, 0xFF00FF00u},
        {0, 0, 0, 0, 0x00000000u},
        {2, 0x80, 0xFF, 1, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        glColorMask(k.r, k.g, k.b, k.a);
        EXPECT_EQ(c.color_mask, k.mask) << std::hex << k.mask;
    }
}

TEST_F(GlState, PolygonModePicksTheTriangleFunctionPerFace)
{
    // Held in the context's own function pointer type, so table entries and fields compare
    // directly.
    gl_triangle_fn fill = rasterize_filled_triangle;
    gl_triangle_fn lines = draw_triangle_as_lines;
    gl_triangle_fn points = draw_triangle_as_points;

    struct Case {
        GLenum face, mode;
        GLenum front_mode, back_mode;
        gl_triangle_fn front_fn, back_fn;
    };
    // Each case starts from both faces filled.
    const Case cases[] = {
        {GL_FRONT, GL_LINE, GL_LINE, GL_FILL, lines, fill},
        {GL_BACK, GL_POINT, GL_FILL, GL_POINT, fill, points},
        {GL_FRONT_AND_BACK, GL_LINE, GL_LINE, GL_LINE, lines, lines},
        {GL_FRONT_AND_BACK, 99, 99, 99, fill, fill},          // unknown mode: stored, drawn filled
        {1234, GL_POINT, GL_POINT, GL_POINT, points, points}, // unknown face: both
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "face " << k.face << " mode " << k.mode);
        // A call for one face leaves the other as it was, so both are reset first. Otherwise the
        // first case's line mode would still be on the front when the second expects it filled.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glPolygonMode(k.face, k.mode);
        // The mode and the function are stored separately and can disagree: mode 99 is kept as 99
        // while the function is the filling one.
        EXPECT_EQ(c.polygon_mode_front, k.front_mode);
        EXPECT_EQ(c.polygon_mode_back, k.back_mode);
        EXPECT_EQ(c.front_triangle_fn, k.front_fn);
        EXPECT_EQ(c.back_triangle_fn, k.back_fn);
        GLint pair[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, pair);
        EXPECT_EQ(pair[0], (GLint)k.front_mode);
        EXPECT_EQ(pair[1], (GLint)k.back_mode);
    }
}

TEST_F(GlState, UseProgramTakesOutputsAndFlagFromTheProgram)
{
    // Zeroed first, so the fields not set below have known values. Five outputs make index 4 the
    // last one in use.
    glProgram p = {};
    p.vertex_shader = default_vs;
    p.fragment_shader = default_fs;
    p.vs_output_count = 5;
    p.interpolation[4] = INTERP_FLAT;
    p.program_flag = 1;
    // Program 0 already occupies the first entry, so the pushed one becomes number 1. The
    // assertion stops the test if the push fails, since entry 1 is read below.
    ASSERT_TRUE(dyn_push_glProgram(&c.programs, p));

    glUseProgram(1);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), 1);
    EXPECT_EQ(c.vs_out_count, 5);
    // This compares addresses: the context points into the program's own record instead of holding
    // a copy of the interpolation modes.
    EXPECT_EQ(c.vs_out_interp, c.programs.a[1].interpolation);
    EXPECT_EQ(c.program_flag, 1);

    // Going back to program 0 has to replace all of the values: the count falls from 5 to 0 and
    // the flag from 1 to 0.
    glUseProgram(0);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(c.vs_out_count, 0);
    EXPECT_EQ(c.vs_out_interp, c.programs.a[0].interpolation);
    EXPECT_EQ(c.program_flag, 0);
}

/* ---- queries ------------------------------------------------------------------------ */

TEST_F(GlState, BindingQueriesReadTheRightSlot)
{
    // Distinct values in every slot expose a query that reads a neighbour.
    for (int i = 0; i < GL_TEXTURE_TYPES; i++)
        c.bound_textures[i] = 10 + i;
    for (int i = 0; i < GL_BUFFER_TARGETS; i++)
        c.bound_buffers[i] = 20 + i;
    // No objects stand behind these names. They are written directly into the record because the
    // queries only report the stored number.
    c.bound_draw_framebuffer = 31;
    c.bound_read_framebuffer = 32;
    c.bound_vertex_array = 33;

    struct Case {
        GLenum pname;
        GLint expected;
    };
    // The last digit gives the slot, so the element array buffer is read from slot 3. The plain
    // framebuffer query must answer with the draw binding, 31, and not the read binding, 32.
    const Case cases[] = {
        {GL_TEXTURE_BINDING_1D, 10},           {GL_TEXTURE_BINDING_2D, 11},
        {GL_TEXTURE_BINDING_3D, 12},           {GL_TEXTURE_BINDING_1D_ARRAY, 13},
        {GL_TEXTURE_BINDING_2D_ARRAY, 14},     {GL_TEXTURE_BINDING_RECTANGLE, 15},
        {GL_TEXTURE_BINDING_CUBE_MAP, 16},     {GL_ARRAY_BUFFER_BINDING, 20},
        {GL_ELEMENT_ARRAY_BUFFER_BINDING, 23}, {GL_FRAMEBUFFER_BINDING, 31},
        {GL_DRAW_FRAMEBUFFER_BINDING, 31},     {GL_READ_FRAMEBUFFER_BINDING, 32},
        {GL_VERTEX_ARRAY_BINDING, 33},
    };
    for (const Case& k : cases)
        EXPECT_EQ(get_int(k.pname), k.expected) << "pname " << k.pname;
}

TEST_F(GlState, ConstantQueriesGiveTheirFixedValues)
{
    struct IntCase {
        GLenum pname;
        GLint expected;
    };
    const IntCase ints[] = {
        {GL_MAJOR_VERSION, 3},
        {GL_MINOR_VERSION, 2},
        {GL_NUM_EXTENSIONS, 0},
        {GL_MAX_TEXTURE_SIZE, 16384},
        {GL_MAX_VIEWPORT_WIDTH, 8192},
        {GL_MAX_VIEWPORT_HEIGHT, 8192},
        {GL_MAX_3D_TEXTURE_SIZE, 256},
        // The limits the context's arrays are sized by.
        {GL_MAX_VERTEX_ATTRIBS, 8},
        {GL_MAX_COLOR_ATTACHMENTS, 4},
        {GL_MAX_DRAW_BUFFERS, 4},
    };
    for (const IntCase& k : ints)
        EXPECT_EQ(get_int(k.pname), k.expected) << "pname " << k.pname;

    // n is how many values the query writes; for n = 1 the second expected value is unused.
    struct FloatCase {
        GLenum pname;
        int n;
        float expected[2];
    };
    const FloatCase floats[] = {
        {GL_ALIASED_LINE_WIDTH_RANGE, 2, {1.0f, 2048.0f}},
        {GL_SMOOTH_LINE_WIDTH_RANGE, 2, {1.0f, 1.0f}},
        {GL_SMOOTH_LINE_WIDTH_GRANULARITY, 1, {1.0f}},
        {GL_MAX_TEXTURE_SIZE, 1, {16384.0f}},
        {GL_MAX_VIEWPORT_WIDTH, 1, {8192.0f}},
        {GL_MAX_VIEWPORT_HEIGHT, 1, {8192.0f}},
    };
    // The size limits appear in both tables, since the integer and the float query must each
    // answer them.
    for (const FloatCase& k : floats) {
        // One element longer than the longest answer, so out[n] lies inside the array and acts as
        // a guard: out[1] for one value, out[2] for two.
        float out[3] = {-1, -1, -1};
        glGetFloatv(k.pname, out);
        for (int i = 0; i < k.n; i++)
            EXPECT_EQ(out[i], k.expected[i]) << "pname " << k.pname << " value " << i;
        EXPECT_EQ(out[k.n], -1.0f) << "pname " << k.pname << " wrote too many values";
    }
}

TEST_F(GlState, UnknownQueryNamesLeaveTheOutputUntouched)
{
    // 196 is the scissor test, which glIsEnabled and glGetBooleanv do answer; the integer and
    // float queries must not.
    const GLenum unknown[] = {0, 6, 196, 288, 305, 999};
    for (GLenum pname : unknown) {
        // Four elements match the widest answers used in these tests, the viewport and scissor
        // boxes, so a stray write of that size lands where the loop looks.
        GLint iv[4] = {-7, -7, -7, -7};
        glGetIntegerv(pname, iv);
        for (GLint v : iv)
            EXPECT_EQ(v, -7) << "glGetIntegerv " << pname;
        float fv[4] = {-7, -7, -7, -7};
        glGetFloatv(pname, fv);
        for (float v : fv)
            EXPECT_EQ(v, -7.0f) << "glGetFloatv " << pname;
    }
}

/* ---- entry points that do nothing ---------------------------------------------------- */

TEST_F(GlState, IgnoredEntryPointsReturnTheirFixedResultsAndChangeNothing)
{
    // One snapshot spans all the calls below, so the final comparison shows that the record
    // changed but not which call did it.
    Snapshot before(c);

    // Null even for a name that glGetString answers.
    EXPECT_EQ(glGetStringi(GL_VERSION, 0), nullptr);
    EXPECT_EQ(glCreateProgram(), 0u);
    EXPECT_EQ(glCreateShader(1), 0u);
    // Locations come back as 0, not as the -1 with which GL reports a name it cannot find.
    EXPECT_EQ(glGetUniformLocation(0, "u_time"), 0);
    EXPECT_EQ(glGetAttribLocation(0, "position"), 0);
    // Unmapping reports success although nothing was mapped.
    EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), 1);
    EXPECT_EQ(glUnmapNamedBuffer(0), 1);

    // Output arguments of the ignored getters stay as the caller left them.
    double d = -3;
    // The line width is answered by glGetFloatv, but the double form ignores even this known name.
    glGetDoublev(GL_LINE_WIDTH, &d);
    EXPECT_EQ(d, -3);
    GLint64 i64 = -3;
    glGetInteger64v(GL_MAJOR_VERSION, &i64);
    EXPECT_EQ(i64, -3);
    float f = -3;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
    glGetTextureParameterfv(0, GL_TEXTURE_MIN_FILTER, &f);
    EXPECT_EQ(f, -3);

    // State-looking calls that must not reach the context.
    const GLint linear = GL_LINEAR;
    // The unsigned and float copies exist because those parameter calls take pointers to their own
    // types.
    const GLuint ulinear = GL_LINEAR;
    const float flinear = (float)GL_LINEAR;
    glActiveTexture(3);
    // The colour mask starts with all bits set, so these zeros would show in the snapshot if they
    // reached it.
    glColorMaski(0, 0, 0, 0, 0);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, flinear);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &flinear);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linear);
    glTextureParameterfv(0, GL_TEXTURE_MIN_FILTER, &flinear);
    glTextureParameteriv(0, GL_TEXTURE_MIN_FILTER, &linear);
    glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linear);
    glTexParameterliv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &linear);
    glTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &ulinear);
    glTexParameterluiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &ulinear);
    glTextureParameterIiv(0, GL_TEXTURE_MIN_FILTER, &linear);
    glTextureParameterliv(0, GL_TEXTURE_MIN_FILTER, &linear);
    glTextureParameterIuiv(0, GL_TEXTURE_MIN_FILTER, &ulinear);
    glTextureParameterluiv(0, GL_TEXTURE_MIN_FILTER, &ulinear);
    const float red[4] = {1, 0, 0, 1};
    glClearBufferfv(0, 0, red);
    glUniform4f(0, 1, 2, 3, 4);

    EXPECT_TRUE(before.same_as(c));
}

// Shader libraries link against either spelling; the lower-case-L names must be
// exported as aliases of the same code, not as copies that could drift apart.
TEST(GlCompat, LowerCaseLSpellingsAreAliasesOfTheStandardOnes)
{
    // Each pair is the alias first, then the standard name it must share its code with.
    const std::pair<const char*, const char*> pairs[] = {
        {"glTexParameterliv", "glTexParameterIiv"},
        {"glTexParameterluiv", "glTexParameterIuiv"},
        {"glTextureParameterliv", "glTextureParameterIiv"},
        {"glTextureParameterluiv", "glTextureParameterIuiv"},
    };
    for (const auto& [alias, target] : pairs) {
        // RTLD_DEFAULT searches the symbols visible to the whole process, so the names are found
        // as a separately loaded library would find them.
        void* a = dlsym(RTLD_DEFAULT, alias);
        void* t = dlsym(RTLD_DEFAULT, target);
        // Checked first because two failed lookups are both null and would compare as equal.
        ASSERT_NE(t, nullptr) << target;
        // Equal addresses prove a single body; two functions with the same source would normally
        // have different ones.
        EXPECT_EQ(a, t) << alias;
    }
}

} // namespace
