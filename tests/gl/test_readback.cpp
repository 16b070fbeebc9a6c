/* glReadPixels and glBlitFramebuffer: row order, positions outside the source, the packed
 * size of every format (a guard byte after the buffer), conversions, and blits with
 * nearest blocks, linear edges, mirroring and scissor. */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/fbo_fixture.h"

namespace {

// Fills the buffers before a read. The sources are chosen so that no byte which must change ends
// up as 0xAB; a guard left in the wrong place, or overwritten, therefore shows.
constexpr uint8_t kGuard = 0xAB;

// Read-back tests against an 8 x 8 default buffer whose pixels encode their own position, so an
// expected byte can be worked out from its coordinates.
class ReadPixels : public FboFixture {
  protected:
    void SetUp() override
    {
        FboFixture::SetUp();
        // Red is 16x and green 16y, at most 112, while blue 7 and alpha 200 are constant. Pixel
        // (3, 5) is thus 48, 80, 7, 200, and a swapped row, column or channel changes the bytes.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                set_back_pixel(x, y, rgba_word(x * 16, y * 16, 7, 200));
    }

    /* Reads into a buffer of exactly `bytes` plus guard bytes; returns the whole buffer. */
    std::vector<uint8_t> read(int x, int y, int w, int h, GLenum format, GLenum type, size_t bytes)
    {
        // The 8 extra bytes also hold two whole RGBA byte pixels, so a call with `bytes` 0 can
        // still show a write that should not have happened.
        std::vector<uint8_t> out(bytes + 8, kGuard);
        glReadPixels(x, y, w, h, format, type, out.data());
        return out;
    }
};

TEST_F(ReadPixels, BottomRowFirstInRgbaBytes)
{
    set_back_pixel(0, 0, rgba_word(0xFF, 0, 0, 0xFF));
    // Four different components, so any exchange of channels would alter the bytes.
    set_back_pixel(1, 0, rgba_word(0x10, 0x20, 0x40, 0x80));
    auto out = read(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, 8);
    // The ninth byte is the guard, so the one memcmp checks both the two pixels and the end of the
    // write.
    const uint8_t want[] = {0xFF, 0, 0, 0xFF, 0x10, 0x20, 0x40, 0x80, kGuard};
    EXPECT_EQ(std::memcmp(out.data(), want, sizeof want), 0);

    /* Two rows: y = 5 first, then y = 6; column 3 on. */
    out = read(3, 5, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16);
    const uint8_t rows[] = {48, 80, 7, 200, 64, 80, 7, 200, 48, 96, 7, 200, 64, 96, 7, 200};
    EXPECT_EQ(std::memcmp(out.data(), rows, sizeof rows), 0);
}

TEST_F(ReadPixels, PositionsOutsideTheBufferReadOpaqueBlack)
{
    // The rectangle spans x -1..1 and y 7..8, so only (0, 7) and (1, 7) have pixels, with green 7
    // x 16 = 112. The other four must be written as black with alpha 255, not skipped.
    auto out = read(-1, 7, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, 24);
    const uint8_t want[] = {0, 0, 0, 255, 0, 112, 7, 200, 16, 112, 7, 200,  /* y = 7 */
                            0, 0, 0, 255, 0, 0,   0, 255, 0,  0,   0, 255}; /* y = 8 */
    EXPECT_EQ(std::memcmp(out.data(), want, sizeof want), 0);
    EXPECT_EQ(out[24], kGuard);

    /* Far outside, including positions whose sums pass the int range. */
    out = read(INT_MAX - 1, INT_MAX - 1, 2, 2, GL_RED, GL_UNSIGNED_BYTE, 4);
    // Red of opaque black is 0. The buffer started as guard bytes, so a zero OR proves that all
    // four bytes were written.
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    EXPECT_EQ(out[4], kGuard);
}

TEST_F(ReadPixels, EachFormatWritesItsPackedSizeInItsOrder)
{
    // The first pixel read is (2, 3), which holds 32, 48, 7, 200. The table fixes that luminance
    // takes red alone and that a colour index takes alpha.
    struct Case {
        GLenum format, type;
        size_t pixel_bytes;
        std::vector<uint8_t> first_pixel; /* bytes; for floats only the size matters here */
    } cases[] = {
        {GL_RED, GL_UNSIGNED_BYTE, 1, {32}},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, {32}},
        {GL_ALPHA, GL_UNSIGNED_BYTE, 1, {200}},
        {GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1, {200}},
        {GL_RG, GL_UNSIGNED_BYTE, 2, {32, 48}},
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, {32, 200}},
        {GL_RGB, GL_UNSIGNED_BYTE, 3, {32, 48, 7}},
        {GL_BGR, GL_UNSIGNED_BYTE, 3, {7, 48, 32}},
        {GL_RGBA, GL_UNSIGNED_BYTE, 4, {32, 48, 7, 200}},
        {GL_BGRA, GL_UNSIGNED_BYTE, 4, {7, 48, 32, 200}},
        {GL_ABGR_EXT, GL_UNSIGNED_BYTE, 4, {200, 7, 48, 32}},
        {GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, {32, 48, 7, 200}},
        {GL_RED, GL_FLOAT, 4, {}},
        {GL_RG, GL_FLOAT, 8, {}},
        {GL_RGB, GL_FLOAT, 12, {}},
        {GL_BGR, GL_FLOAT, 12, {}},
        {GL_RGBA, GL_FLOAT, 16, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "format " << k.format << " type " << k.type);
        // Rows follow each other without padding. GL_RGB bytes need 3 x 3 = 9 per row and 18 in
        // all; rows aligned to 4 bytes would start the second at 12 and run over the guard at 18.
        const size_t bytes = 3 * 2 * k.pixel_bytes;
        auto out = read(2, 3, 3, 2, k.format, k.type, bytes);
        EXPECT_EQ(out[bytes], kGuard);
        EXPECT_NE(out[bytes - 1], kGuard); /* the last pixel was written */
        // Float formats list no bytes, so this loop does nothing for them and the two size checks
        // above are their whole test.
        for (size_t i = 0; i < k.first_pixel.size(); i++)
            EXPECT_EQ(out[i], k.first_pixel[i]) << i;
    }
}

TEST_F(ReadPixels, FloatsOfPackedAndFloatSources)
{
    set_back_pixel(0, 0, rgba_word(51, 102, 0, 255));
    float red = 0;
    glReadPixels(0, 0, 1, 1, GL_RED, GL_FLOAT, &red);
    // An exact comparison: the conversion has to give the same float as 51 divided by 255 in
    // single precision.
    EXPECT_EQ(red, 51 / 255.0f);

    GLuint tex = texture_2d(2, 1, GL_RED, GL_FLOAT);
    framebuffer_with(tex);
    // A GL_RED float level has one float per texel, so index 1 is texel (1, 0). Texel 0 is
    // expected to read as zero.
    static_cast<float*>(texture(tex).levels[0].data)[1] = 0.25f;
    float px[2][4];
    glReadPixels(0, 0, 2, 1, GL_RGBA, GL_FLOAT, px);
    // Channels the texture lacks are filled in: green and blue with 0, alpha with 1.
    const float want[2][4] = {{0, 0, 0, 1}, {0.25f, 0, 0, 1}};
    EXPECT_EQ(std::memcmp(px, want, sizeof want), 0);
}

/* Float texels are not clamped: the integer part of v x 255 keeps its low byte while it
 * is an int, and values that are not (NaN, infinities, huge) give 0. */
TEST_F(ReadPixels, FloatToByteWrapsWithinTheIntRangeOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Worked values: 1.5 x 255 = 382.5, cut to 382 = 0x17E, leaves 0x7E = 126. -0.5 x 255 = -127.5
    // is cut toward zero to -127, whose low byte is 0x81. 2.0 gives 510 = 0x1FE, so 254.
    struct Case {
        float v;
        uint8_t byte;
    } cases[] = {
        {0.5f, 127},
        {1.5f, 126},
        {-0.5f, 0x81},
        {2.0f, 254},
        {1e6f, (uint8_t)(int)(1e6f * 255)},
        {1e30f, 0},
        {-1e30f, 0},
        {inf, 0},
        {-inf, 0},
        {std::nanf(""), 0},
        {8421505.0f, 0}, /* x 255 passes INT_MAX */
    };
    GLuint tex = texture_2d(1, 1, GL_RED, GL_FLOAT);
    framebuffer_with(tex);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.v);
        *static_cast<float*>(texture(tex).levels[0].data) = k.v;
        // No case expects 9, so a component that was left unwritten would be noticed.
        uint8_t out[5] = {9, 9, 9, 9, kGuard};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        EXPECT_EQ(out[0], k.byte);
        EXPECT_EQ(out[3], 255);
        EXPECT_EQ(out[4], kGuard);
    }
}

TEST_F(ReadPixels, NothingIsWrittenWithoutASource)
{
    // Each setup takes away one thing a read needs. Except for the first row the width is 2, so
    // only the state can stop the read.
    struct Case {
        const char* what;
        void (*setup)(ReadPixels& t);
        int w;
    } cases[] = {
        {"width 0", [](ReadPixels&) {}, 0},
        {"read buffer none",
         [](ReadPixels& t) {
             // The 4 x 4 texture would be a usable source; GL_NONE alone must stop the read.
             t.framebuffer_with(t.texture_2d(4, 4));
             glReadBuffer(GL_NONE);
         },
         2},
        {"incomplete read framebuffer",
         [](ReadPixels& t) { t.framebuffer_with(t.texture_2d(4, 4, GL_RGB, GL_FLOAT)); }, 2},
        {"attached level past the chain",
         [](ReadPixels& t) { t.framebuffer_with(t.texture_2d(4, 4), 15); }, 2},
        {"attached texture deleted",
         [](ReadPixels& t) {
             GLuint tex = t.texture_2d(4, 4);
             t.framebuffer_with(tex);
             // Deleted after being attached, so the read has to cope with an attachment whose
             // texture has gone.
             glDeleteTextures(1, &tex);
         },
         2},
        {"read framebuffer name never handed out",
         [](ReadPixels&) { glBindFramebuffer(GL_READ_FRAMEBUFFER, 77); }, 2},
        {"default buffer without pixels", [](ReadPixels&) { uglSetBackBuffer(nullptr, 0, 0, 1); },
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The setups leave changed bindings or a null back buffer behind, so each case has to
        // begin from a restarted context.
        restart();
        k.setup(*this);
        // With `bytes` 0 the vector is 8 guard bytes, exactly the size of two RGBA pixels: a
        // wrongful read would stay inside it and be caught below.
        auto out = read(0, 0, k.w, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        for (uint8_t b : out)
            ASSERT_EQ(b, kGuard);
    }
}

/* ---- blits --------------------------------------------------------------------------------- */

class Blit : public FboFixture {
  protected:
    /* A 2 x 2 packed source in a framebuffer bound for reading; the default buffer (cleared
     * to a marker) is the destination. */
    void SetUp() override
    {
        FboFixture::SetUp();
        src = texture_2d(2, 2);
        GLuint fb = framebuffer_with(src);
        // Reading and drawing are bound separately: the source framebuffer must not also be the
        // destination, since the tests look for results in `back`.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        // A and B form the bottom row, C and D the top one, so an unscaled picture shows "CD"
        // above "AB".
        set_level_pixel(src, 0, 0, 0, A);
        set_level_pixel(src, 0, 1, 0, B);
        set_level_pixel(src, 0, 0, 1, C);
        set_level_pixel(src, 0, 1, 1, D);
        // Pixels a blit leaves alone keep the marker, which differs from the four source colours
        // and from opaque black.
        std::fill_n(back, 64, kMarker);
    }

    /* The default buffer's rows, top row (y = 7) first, as a picture of source letters. */
    std::vector<std::string> picture(int w, int h)
    {
        std::vector<std::string> rows;
        for (int y = h - 1; y >= 0; y--) {
            std::string row;
            for (int x = 0; x < w; x++) {
                GLuint p = back_pixel(x, y);
                // A blended or otherwise unexpected word becomes '?', so a failed comparison still
                // prints a readable picture.
                row += p == A              ? 'A'
                       : p == B            ? 'B'
                       : p == C            ? 'C'
                       : p == D            ? 'D'
                       : p == kMarker      ? '.'
                       : p == kOutsideWord ? 'o'
                                           : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // D's alpha of 100 makes alpha take part in the checks; the other three are opaque like the
    // outside colour.
    static constexpr GLuint A = rgba_word(200, 0, 0, 255), B = rgba_word(0, 200, 0, 255),
                            C = rgba_word(0, 0, 200, 255), D = rgba_word(100, 100, 100, 100);
    static constexpr GLuint kMarker = rgba_word(1, 2, 3, 4), kOutsideWord = 0xFF000000u;

  public:
    GLuint src = 0;
};

TEST_F(Blit, NearestScalesMirrorsAndReadsOutsideAsOpaqueBlack)
{
    using P = std::vector<std::string>;
    // A destination centre maps to a source position whose floor names the texel. "minified": 0.5
    // / 1 x 2 = 1 on both axes, hence D. "destination past the edge": x = 0 lies 1.5 columns into
    // a width of 4, 1.5 / 4 x 2 = 0.75, hence the left texel; clipping must not shift the mapping.
    struct Case {
        const char* what;
        int sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1;
        P want; /* the bottom-left 4 x 4 of the default buffer, top row first */
    } cases[] = {
        {"2x2 to 4x4 blocks", 0, 0, 2, 2, 0, 0, 4, 4, {"CCDD", "CCDD", "AABB", "AABB"}},
        {"mirrored in x", 0, 0, 2, 2, 4, 0, 0, 4, {"DDCC", "DDCC", "BBAA", "BBAA"}},
        {"mirrored in y", 0, 0, 2, 2, 0, 4, 4, 0, {"AABB", "AABB", "CCDD", "CCDD"}},
        {"source reversed", 2, 0, 0, 2, 0, 0, 2, 2, {"....", "....", "DC..", "BA.."}},
        {"source past the edge", 1, 1, 3, 3, 0, 0, 2, 2, {"....", "....", "oo..", "Do.."}},
        {"destination past the edge", 0, 0, 2, 2, -1, -1, 3, 1, {"....", "....", "....", "CDD."}},
        {"minified", 0, 0, 2, 2, 0, 0, 1, 1, {"....", "....", "....", "D..."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::fill_n(back, 64, kMarker);
        glBlitFramebuffer(k.sx0, k.sy0, k.sx1, k.sy1, k.dx0, k.dy0, k.dx1, k.dy1,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        P got = picture(8, 8);
        // The picture starts at the top row, so its last four rows are y = 3..0. The added dots
        // require columns 4 to 7 to be untouched.
        EXPECT_EQ(P(got.begin() + 4, got.end()), (P{k.want[0] + "....", k.want[1] + "....",
                                                    k.want[2] + "....", k.want[3] + "...."}));
        EXPECT_EQ(got[0], "........");
    }
}

TEST_F(Blit, LinearDarkensEdgesTowardOpaqueBlack)
{
    // Results are cut, not rounded: 0.5625 x 200 = 112.5 is stored as 112. At (3, 3) alpha is
    // 0.5625 x 100 + 0.4375 x 255 = 167.8, stored as 167, because the outside contributes full
    // alpha.
    glBlitFramebuffer(0, 0, 2, 2, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    /* (0, 0) samples at (-0.25, -0.25): 0.5625 x A + 0.4375 x (0, 0, 0, 1). */
    EXPECT_EQ(back_pixel(0, 0), rgba_word(112, 0, 0, 255));
    /* (1, 1) samples at (0.25, 0.25): 0.5625 A + 0.1875 B + 0.1875 C + 0.0625 D. */
    EXPECT_EQ(back_pixel(1, 1), rgba_word(118, 43, 43, 245));
    /* (3, 3) at (1.25, 1.25): 0.5625 D, the rest outside. */
    EXPECT_EQ(back_pixel(3, 3), rgba_word(56, 56, 56, 167));
    EXPECT_EQ(back_pixel(4, 4), kMarker);
}

TEST_F(Blit, ScissorLimitsTheWrittenPixels)
{
    // Columns 1 and 2 of row 2. Without scissor that row is "CCDD"; its middle "CD" must remain,
    // so the scissor cuts the result and does not rescale the blit.
    glScissor(1, 2, 2, 1);
    glEnable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, 2, 2, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    using P = std::vector<std::string>;
    P got = picture(4, 4);
    EXPECT_EQ(got, (P{"....", ".CD.", "....", "...."}));
}

TEST_F(Blit, IntoEveryDrawBufferOfAFramebufferWithClamping)
{
    GLuint packed = texture_2d(2, 2), floats = texture_2d(2, 2, GL_RGBA, GL_FLOAT);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, packed, 0);
    glFramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, floats, 0);
    // Slots deliberately differ from attachment numbers, with a GL_NONE between them: the blit
    // must follow the list and pass over the empty slot.
    const GLenum bufs[] = {GL_COLOR_ATTACHMENT3, GL_NONE, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(3, bufs);
    // The float texture is both source and one of the destinations. The rectangles are equal and
    // all texels alike, so the order in which the two targets are written cannot change the
    // result.
    glReadBuffer(GL_COLOR_ATTACHMENT3);
    ASSERT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);

    /* The float source holds values outside [0, 1]; the blit clamps them. */
    auto* f = static_cast<float*>(texture(floats).levels[0].data);
    const float texel[4] = {2.0f, -1.0f, 0.5f, std::nanf("")};
    for (int i = 0; i < 4; i++)
        std::memcpy(f + 4 * i, texel, sizeof texel);
    glBlitFramebuffer(0, 0, 2, 2, 0, 0, 2, 2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // 2 clamps to 1, -1 and NaN become 0, and 0.5 x 255 = 127.5 is cut to 127.
    EXPECT_EQ(level_pixel(packed, 0, 1, 1), rgba_word(255, 0, 127, 0));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    // A float target keeps 0.5 itself; going through bytes would have given 127 / 255.
    EXPECT_EQ(f[2], 0.5f);
    EXPECT_EQ(f[3], 0.0f);
}

TEST_F(Blit, DoesNothingWhenItCannot)
{
    // `extent` is the destination's right edge, so 0 makes a rectangle without width. The other
    // rows would cover a 4 x 4 block if their setup or mask did not prevent it.
    struct Case {
        const char* what;
        void (*setup)(Blit& t);
        GLbitfield mask;
        int extent;
    } cases[] = {
        {"mask without colour", [](Blit&) {}, 0, 4},
        {"zero extent", [](Blit&) {}, GL_COLOR_BUFFER_BIT, 0},
        {"read buffer none", [](Blit&) { glReadBuffer(GL_NONE); }, GL_COLOR_BUFFER_BIT, 4},
        {"default draw buffer none", [](Blit&) { glDrawBuffer(GL_NONE); }, GL_COLOR_BUFFER_BIT, 4},
        {"incomplete draw framebuffer",
         [](Blit&) {
             // A framebuffer without any attachment is incomplete.
             GLuint fb = 0;
             glGenFramebuffers(1, &fb);
             glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
         },
         GL_COLOR_BUFFER_BIT, 4},
        {"source texture deleted", [](Blit& t) { glDeleteTextures(1, &t.src); },
         GL_COLOR_BUFFER_BIT, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        k.setup(*this);
        glBlitFramebuffer(0, 0, 2, 2, 0, 0, k.extent, 4, k.mask, GL_LINEAR);
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(back[i], kMarker) << i;
    }
}

TEST_F(Blit, HugeRectanglesStayWithinTheBuffers)
{
    // INT_MAX - INT_MIN is 4294967295, so widths and heights taken in int would overflow. Each
    // destination used below, mirrored or not, contains the whole 8 x 8 buffer.
    const int big = INT_MAX, small = INT_MIN;
    for (GLenum filter : {GL_NEAREST, GL_LINEAR}) {
        glBlitFramebuffer(small, small, big, big, small, small, big, big, GL_COLOR_BUFFER_BIT,
                          filter);
        glBlitFramebuffer(0, 0, 1, 1, big, big, small, small, GL_COLOR_BUFFER_BIT, filter);
        glBlitFramebuffer(big, big, small, small, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, filter);
    }
    /* Every pixel was written with something the source or the outside gives. */
    for (int i = 0; i < 64; i++)
        EXPECT_NE(back[i], kMarker) << i;
}

} // namespace

/* Nearest blits of one wide row at scales whose single-precision sample positions round
 * unevenly: every destination word is the texel the position rule names, or opaque black
 * outside the source, whether the columns are copied in strided runs or looked up. */
TEST(BlitWideRow, NearestFollowsThePositionRuleAtUnevenScales)
{
    constexpr int kSrcW = 2000, kDstW = 1920;
    // The vector owns the pixels the context draws into, so results are read from `dst` directly;
    // it must outlive `gl`.
    std::vector<GLuint> dst(kDstW);
    GLuint* p = dst.data();
    glContext gl{};
    init_glContext(&gl, &p, kDstW, 1);
    GLuint tex = 0, fb = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSrcW, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fb);
    // Only the read binding changes; drawing stays on the default buffer, which is `dst`.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glFramebufferTexture(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, 0);
    // The upload had no data, so the test writes the texels through this pointer itself.
    auto* src = static_cast<GLuint*>(gl.textures.a[tex].data);
    ASSERT_NE(src, nullptr);
    // The product wraps at 32 bits and the remainder stays below 0xFFFFFF, so the top byte is 0x01
    // throughout. No texel can equal the fill word 0x12345678 or opaque black 0xFF000000.
    for (GLuint i = 0; i < (GLuint)kSrcW; i++)
        src[i] = 0x01000000u + i * 2654435761u % 0xFFFFFFu;

    // For 0..1920 to 0..960 the exact position is 2x + 1, a whole number, so the last bit of
    // rounding decides between two texels. For -40..1960 to 0..1920 the first 38 columns lie
    // outside: x = 37 gives -0.94, x = 38 gives 0.10.
    const struct {
        int sx0, sx1, dx0, dx1;
    } cases[] = {
        {0, 1920, 0, 960},    {0, 1920, 0, 800},  {0, 1000, 0, 1920},  {0, 1920, 0, 1000},
        {0, 1920, 960, 0},    {1920, 0, 0, 960},  {7, 1927, -13, 947}, {0, 2000, 0, 1920},
        {-40, 1960, 0, 1920}, {0, 1999, 0, 1920}, {3, 1443, 0, 1920},  {0, 640, 0, 1920},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.sx0 << ".." << k.sx1 << " to " << k.dx0 << ".." << k.dx1);
        std::fill(dst.begin(), dst.end(), 0x12345678u);
        glBlitFramebuffer(k.sx0, 0, k.sx1, 1, k.dx0, 0, k.dx1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The written columns are the half-open range lo..hi; min and max also serve a mirrored
        // destination such as 960..0.
        const int lo = std::max(std::min(k.dx0, k.dx1), 0);
        const int hi = std::min(std::max(k.dx0, k.dx1), kDstW);
        for (int x = 0; x < kDstW; x++) {
            GLuint want = 0x12345678u;
            if (x >= lo && x < hi) {
                // The order of the float operations is part of the rule: multiplying before
                // dividing could round differently and name the neighbouring texel.
                const float s =
                    ((float)(x - k.dx0) + 0.5f) / (float)(k.dx1 - k.dx0) * (float)(k.sx1 - k.sx0) +
                    (float)k.sx0;
                // Floor, since a plain cast would turn -0.94 into 0 and take an outside position
                // for the first texel.
                const int64_t i = (int64_t)std::floor(s);
                want = i >= 0 && i < kSrcW ? src[i] : 0xFF000000u;
            }
            ASSERT_EQ(dst[x], want) << x;
        }
    }
    free_glContext(&gl);
}
