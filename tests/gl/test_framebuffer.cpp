/* Framebuffer objects and renderbuffers: names, the completeness rules, the refresh that
 * redirects drawing, textures changing under an attachment, and drawing into texture
 * levels through the geometry path and the full-frame driver. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/fbo_fixture.h"

namespace {

// Gives these tests a suite name of their own. The case tables in the tests pass the fixture as an
// argument, so their lambdas can reach its helpers and the context without capturing anything.
class Framebuffer : public FboFixture {};

TEST_F(Framebuffer, NamesStartAfterAPlaceholderAndAreReusedAscending)
{
    GLuint none = 7;
    // A count of zero must leave the list untouched. The placeholder in slot 0 is expected only
    // once a name is really asked for.
    glGenFramebuffers(0, &none);
    EXPECT_EQ(c.framebuffers.size, 0);

    GLuint f[3] = {};
    glGenFramebuffers(2, f);
    EXPECT_EQ(f[0], 1u);
    EXPECT_EQ(f[1], 2u);
    // Two names and the placeholder make three slots. Slot 0 is marked deleted, so 0 is never
    // reported as a framebuffer object even though it has an entry.
    ASSERT_EQ(c.framebuffers.size, 3);
    EXPECT_TRUE(c.framebuffers.a[0].deleted);
    EXPECT_FALSE(glIsFramebuffer(0));
    EXPECT_TRUE(glIsFramebuffer(2));

    glDeleteFramebuffers(2, f);
    EXPECT_FALSE(glIsFramebuffer(1));
    // Both earlier names are free and three are wanted, so 1 and 2 come back in ascending order
    // and only 3 is new.
    glGenFramebuffers(3, f);
    EXPECT_EQ(f[0], 1u);
    EXPECT_EQ(f[1], 2u);
    EXPECT_EQ(f[2], 3u);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE); /* 0 bound */
    glBindFramebuffer(GL_FRAMEBUFFER, f[0]);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT);
}

TEST_F(Framebuffer, CompletenessFollowsTheFirstBrokenRule)
{
    // Declared before the table because one setup captures it by reference and hands its memory to
    // a texture. At one byte a texel the 16 x 16 image needs 256 bytes, and this block has 1024.
    std::vector<float> red_plane(16 * 16);
    // Each setup runs with a new framebuffer already bound. The name is passed as well for the
    // case that has to write into the framebuffer's record directly.
    struct Case {
        const char* what;
        std::function<void(Framebuffer&, GLuint fb)> setup;
        GLenum status;
    } cases[] = {
        {"nothing attached", [](Framebuffer&, GLuint) {},
         GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT},
        {"RGBA8 level 0",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    t.texture_2d(64, 64), 0);
         },
         GL_FRAMEBUFFER_COMPLETE},
        {"two-float texels",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  t.texture_2d(4, 4, GL_RG, GL_FLOAT), 0);
         },
         GL_FRAMEBUFFER_COMPLETE},
        {"three-float texels",
         [](Framebuffer& t, GLuint) {
             // Three floats make a 12-byte texel, which is refused as unsupported, while the
             // 8-byte texel of the case above is accepted. The attachment itself is well formed,
             // so the status is UNSUPPORTED and not INCOMPLETE_ATTACHMENT.
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  t.texture_2d(4, 4, GL_RGB, GL_FLOAT), 0);
         },
         GL_FRAMEBUFFER_UNSUPPORTED},
        {"one-byte texels (adopted)",
         [&](Framebuffer& t, GLuint) {
             GLuint tex = t.make(GL_TEXTURE_2D);
             uglTexImage2D(GL_TEXTURE_2D, 0, GL_RED, 16, 16, 0, GL_RED, GL_UNSIGNED_BYTE,
                           red_plane.data());
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, 0);
         },
         GL_FRAMEBUFFER_UNSUPPORTED},
        {"64 and 32 square",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(64, 64), 0);
             // Attachment 2 is never named as a draw buffer here, yet its size still counts: the
             // dimension rule looks at what is attached, not at what is drawn to.
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, t.texture_2d(32, 32), 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS},
        {"level 1 of a chain matches a half-size texture",
         [](Framebuffer& t, GLuint) {
             // Sizes are compared at the attached level, not at the base: level 1 of a 64-wide
             // chain is 64 / 2 = 32, the same as the other texture's level 0.
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  t.texture_2d(64, 64, GL_RGBA, GL_UNSIGNED_BYTE, 7), 1);
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, t.texture_2d(32, 32), 0);
         },
         GL_FRAMEBUFFER_COMPLETE},
        {"level 3 of a texture with 2 levels",
         [](Framebuffer& t, GLuint) {
             GLuint tex = t.texture_2d(4, 4);
             // The count is set by hand so that only levels 0 and 1 are valid. Level 3 then has to
             // be refused because of the count.
             t.texture(tex).level_count = 2;
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, 3);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"level 15",
         [](Framebuffer& t, GLuint) {
             // A full chain from 64 down to 1 has seven levels, 0 to 6, so 15 lies far past its
             // end.
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  t.texture_2d(64, 64, GL_RGBA, GL_UNSIGNED_BYTE, 7), 15);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"negative level",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(4, 4), -1);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"texture without storage",
         [](Framebuffer& t, GLuint) {
             // The name exists and has a target, but no image was ever specified for it, so there
             // are no pixels to draw into.
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.make(GL_TEXTURE_2D), 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"name past the texture list",
         [](Framebuffer&, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 999, 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"depth texture",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  t.texture_2d(4, 4, GL_DEPTH_COMPONENT, GL_FLOAT), 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"cube face of a 2D texture",
         [](Framebuffer& t, GLuint) {
             // The texture itself could be attached as GL_TEXTURE_2D. What breaks the rule is a
             // face target that does not fit the texture's own type.
             glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, t.texture_2d(4, 4), 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
        {"cube face of a cube map",
         [](Framebuffer& t, GLuint) {
             GLuint cube = t.make(GL_TEXTURE_CUBE_MAP);
             // Only the positive X face is specified, while the negative Y face is attached. The
             // case therefore relies on this one call giving storage to the other faces too.
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
             glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, cube, 0);
         },
         GL_FRAMEBUFFER_COMPLETE},
        {"depth attachment recorded",
         [](Framebuffer& t, GLuint fb) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(4, 4), 0);
             // Written straight into the record instead of through a GL call, so that the check
             // meets a depth attachment beside a colour attachment that is complete by itself.
             t.c.framebuffers.a[fb].depth_attachment.texture = 1;
         },
         GL_FRAMEBUFFER_UNSUPPORTED},
        {"draw buffer without a texture",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(4, 4), 0);
             // Attachment 0 is fine, but drawing is pointed at attachment 1, which is empty. That
             // gives a status of its own, distinct from a missing attachment.
             const GLenum b[] = {GL_COLOR_ATTACHMENT1};
             glDrawBuffers(1, b);
         },
         GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER},
        {"read buffer without a texture",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(4, 4), 0);
             glReadBuffer(GL_COLOR_ATTACHMENT2);
         },
         GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER},
        {"read buffer none",
         [](Framebuffer& t, GLuint) {
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.texture_2d(4, 4), 0);
             // With no read buffer selected there is nothing for the read rule to look up, so the
             // single colour attachment is enough.
             glReadBuffer(GL_NONE);
         },
         GL_FRAMEBUFFER_COMPLETE},
        {"attached texture deleted",
         [](Framebuffer& t, GLuint) {
             GLuint tex = t.texture_2d(4, 4);
             glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, 0);
             // The order matters: the texture is deleted after it was attached and while the
             // framebuffer is bound, so a status remembered from the attach call would be out of
             // date.
             glDeleteTextures(1, &tex);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        // GL_FRAMEBUFFER binds the object for both drawing and reading, which is why the two
        // queries below must agree.
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        k.setup(*this, fb);
        EXPECT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), k.status);
        EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), k.status);
        // Each case ends on framebuffer 0 and gives its name back, so no attachment or buffer
        // selection carries over into the next one.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
    }
}

TEST_F(Framebuffer, BindingRedirectsTheBackBufferAndUnbindingRestoresIt)
{
    // Taken before any framebuffer is bound, since afterwards the same call returns the attached
    // level's pixels.
    GLuint* const default_pixels = uglGetBackBuffer();
    GLuint t0 = texture_2d(4, 2), t1 = texture_2d(4, 2);
    GLuint fb = framebuffer_with(t0);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, t1, 0);
    const GLenum both[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);

    // The back buffer stands for attachment 0. Its size and the clip rectangle must follow the 4 x
    // 2 level, or drawing would run past the end of the texture's block.
    EXPECT_EQ(uglGetBackBuffer(), texture(t0).levels[0].data);
    EXPECT_EQ(c.back_buffer.width, 4);
    EXPECT_EQ(c.clip_rect.x_max, 4);
    EXPECT_EQ(c.clip_rect.y_max, 2);
    EXPECT_TRUE(c.multiple_outputs);
    EXPECT_TRUE(c.drawing_to_framebuffer);
    EXPECT_TRUE(texture(t1).render_target);

    glClearColor(0.5f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // 0.5 * 255 is 127.5, which is cut down to 127. Reading the far corner of the second texture
    // shows that the clear covers the whole level and reaches every selected draw buffer, not just
    // the first.
    EXPECT_EQ(level_pixel(t1, 0, 3, 1), rgba_word(127, 0, 0, 255));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(uglGetBackBuffer(), default_pixels);
    // The default buffer is 8 wide, so the clip rectangle has to grow back from 4. Otherwise later
    // drawing would be confined to the old level's area.
    EXPECT_EQ(c.clip_rect.x_max, 8);
    EXPECT_FALSE(c.drawing_to_framebuffer);
    EXPECT_EQ(c.draw_buffers[0], (GLenum)GL_BACK);
    (void)fb;
}

TEST_F(Framebuffer, AnIncompleteFramebufferLeavesDrawingOnTheDefaultBuffer)
{
    GLuint* const default_pixels = uglGetBackBuffer();
    GLuint empty = 0;
    glGenFramebuffers(1, &empty);
    GLuint complete = framebuffer_with(texture_2d(4, 4));
    // Makes sure drawing really is redirected at this point; without that, the checks after the
    // next bind would pass trivially.
    ASSERT_NE(uglGetBackBuffer(), default_pixels);

    /* From a complete framebuffer too: the previous level does not stay the target. */
    glBindFramebuffer(GL_FRAMEBUFFER, empty);
    EXPECT_EQ(uglGetBackBuffer(), default_pixels);
    EXPECT_FALSE(c.drawing_to_framebuffer);
    EXPECT_FALSE(c.back_buffer_saved);
    // Views left pointing at the previous texture would let a later multi-output draw write into
    // it.
    for (const attachment_view& v : c.attachment_views)
        EXPECT_EQ(v.pixels, nullptr);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Pixel (7, 7) lies outside the 4 x 4 texture bound before, so this also shows that the full
    // default extent is back in force.
    EXPECT_EQ(back_pixel(7, 7), rgba_word(0, 0, 255, 255));

    glBindFramebuffer(GL_FRAMEBUFFER, complete);
    glDeleteFramebuffers(1, &complete); /* deleting the bound one rebinds 0 */
    EXPECT_EQ(c.bound_draw_framebuffer, 0u);
    EXPECT_EQ(c.bound_read_framebuffer, 0u);
    EXPECT_EQ(uglGetBackBuffer(), default_pixels);
}

TEST_F(Framebuffer, DrawAndReadBuffersOfTheDefaultFramebuffer)
{
    // An attachment point means nothing while framebuffer 0 is bound, so the request is ignored
    // and the read buffer stays at GL_BACK.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(c.read_buffer, (GLenum)GL_BACK);
    const GLenum two[] = {GL_FRONT, GL_BACK};
    glDrawBuffers(2, two);
    EXPECT_EQ(c.draw_buffer_count, 2);
    EXPECT_EQ(c.draw_buffers[1], (GLenum)GL_BACK);
    // Two entries are recorded, but framebuffer 0 has no attachments to spread outputs over, so
    // drawing stays single-output.
    EXPECT_FALSE(c.multiple_outputs);
    glDrawBuffers(0, nullptr);
    EXPECT_EQ(c.default_draw_buffer_count, 1);
    EXPECT_EQ(c.default_draw_buffers[0], (GLenum)GL_BACK);

    /* A count past the four slots is held to four. */
    const GLenum six[] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    glDrawBuffers(6, six);
    EXPECT_EQ(c.draw_buffer_count, 4);
}

/* Each way a texture's block can go or move while attached to the bound framebuffer. */
TEST_F(Framebuffer, ChangingAnAttachedTextureNeverLeavesViewsIntoItsOldBlock)
{
    // Static, so the lambda can use it without a capture and still be a plain function pointer,
    // and so the block outlives the test body: the texture that adopts it is not deleted here. 4 x
    // 4 words match the RGBA8 image.
    static GLuint adopted[4 * 4];
    struct Case {
        const char* what;
        void (*change)(GLuint tex);
        bool stays_complete;
    } cases[] = {
        {"deleted", [](GLuint tex) { glDeleteTextures(1, &tex); }, false},
        {"re-specified",
         [](GLuint) {
             // The texture is reached through the GL_TEXTURE_2D binding left by texture_2d, so the
             // loop must not bind another texture before it calls this.
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         },
         true},
        {"adopting a caller's block",
         [](GLuint) {
             uglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, adopted);
         },
         true},
        {"given a mip chain", [](GLuint) { glGenerateMipmap(GL_TEXTURE_2D); }, true},
        {"bound afresh after deletion",
         [](GLuint tex) {
             glDeleteTextures(1, &tex);
             GLuint again = 0;
             glGenTextures(1, &again);
             // Whether or not the new name is the old one again, the texture behind it has no
             // storage yet, so the attachment stays incomplete.
             glBindTexture(GL_TEXTURE_2D, again);
         },
         false},
    };
    GLuint* const default_pixels = uglGetBackBuffer();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GLuint tex = texture_2d(4, 4);
        GLuint fb = framebuffer_with(tex);
        void* old_block = texture(tex).data;
        // Confirms that the views point into the old block before the change, which is the state
        // each case has to move away from.
        ASSERT_EQ(uglGetBackBuffer(), old_block);

        k.change(tex);
        const glTexture& t = texture(tex);
        if (k.stays_complete) {
            // Compared with the texture's current block rather than checked to differ from the old
            // one, because an allocator may hand out the same address again.
            EXPECT_EQ(uglGetBackBuffer(), t.levels[0].data);
            EXPECT_EQ(c.attachment_views[0].pixels, t.levels[0].data);
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(level_pixel(tex, 0, 1, 1), rgba_word(0, 255, 0, 255));
        } else {
            EXPECT_EQ(uglGetBackBuffer(), default_pixels);
            EXPECT_EQ(c.attachment_views[0].pixels, nullptr);
            glClear(GL_COLOR_BUFFER_BIT); /* would write into the freed block */
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
    }
}

TEST_F(Framebuffer, RenderbufferStorageSizesAndLifetime)
{
    GLuint r[2] = {};
    glGenRenderbuffers(2, r);
    EXPECT_EQ(r[0], 1u);
    EXPECT_TRUE(c.renderbuffers.a[0].deleted);
    glBindRenderbuffer(GL_RENDERBUFFER, r[1]);
    // The offset is (h - 1) rows: for 10 x 4 a stencil row is 10 bytes, giving 40 in all and 30 to
    // the last row, and an RGBA8 row is 40 bytes, giving 160 and 120. A 0 x 0 store has offset 0,
    // not a negative one, and still has a non-null block.
    struct Case {
        GLenum format;
        int w, h;
        int64_t size, lastrow_offset;
    } cases[] = {
        {GL_STENCIL_INDEX8, 10, 4, 40, 30},
        {GL_RGBA8, 10, 4, 160, 120},
        {GL_RGBA8, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        glRenderbufferStorage(GL_RENDERBUFFER, k.format, k.w, k.h);
        const glRenderbuffer& rb = c.renderbuffers.a[r[1]];
        EXPECT_EQ(rb.size, k.size);
        ASSERT_NE(rb.data, nullptr);
        EXPECT_EQ((char*)rb.lastrow - (char*)rb.data, k.lastrow_offset);
        std::vector<char> zero((size_t)k.size);
        // New storage must read as zero, also when it replaces an earlier store. The empty test
        // comes first because an empty vector may return a null pointer, which memcmp must not be
        // given.
        EXPECT_TRUE(zero.empty() || std::memcmp(rb.data, zero.data(), zero.size()) == 0);
    }
    /* A negative or unrepresentable size keeps the storage there is. */
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 10, 4);
    void* kept = c.renderbuffers.a[r[1]].data;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, -3, 4);
    // Four bytes times 0x7FFFFFFF squared is close to 2 to the 64th, more than the signed 64-bit
    // size can hold.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(c.renderbuffers.a[r[1]].data, kept);
    EXPECT_EQ(c.renderbuffers.a[r[1]].width, 10);

    GLuint fb = framebuffer_with(texture_2d(4, 4));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, r[1]);
    // The call leaves the colour attachment without a texture, so attaching a renderbuffer must
    // not be counted on to make a drawable target.
    EXPECT_EQ(c.framebuffers.a[fb].color_attachments[1].texture, 0u);

    // One of the two is bound and has storage, the other never had any. Deletion has to drop the
    // binding and clear the pointer, so nothing can reach the freed block.
    glDeleteRenderbuffers(2, r);
    EXPECT_FALSE(glIsRenderbuffer(r[1]));
    EXPECT_EQ(c.bound_renderbuffer, 0u);
    EXPECT_EQ(c.renderbuffers.a[r[1]].data, nullptr);
}

/* ---- drawing through the geometry path ------------------------------------------------- */

/* Attribute 0 is the position, attribute 1 a colour passed on as four smooth outputs. */
void colour_vs(float* out, vec4* attribs, shader_builtins* b, void*)
{
    b->gl_Position = attribs[0];
    // Copies four consecutive floats, which must match the four outputs and interpolation modes
    // the program is created with.
    std::memcpy(out, &attribs[1], sizeof(vec4));
}

void colour_fs(float* in, shader_builtins* b, void*)
{
    std::memcpy(&b->gl_FragColor, in, sizeof(vec4));
}

/* A colour that packs to these bytes even a rounding step away (half a step above each). */
vec4 bytes_colour(unsigned r, unsigned g, unsigned b, unsigned a)
{
    // For example 200 becomes 200.5 / 255 and scales back to 200.5, so a small interpolation error
    // still truncates to 200. For 255 the value is slightly above 1, so the result depends on
    // clamping when the colour is packed.
    return {(r + 0.5f) / 255, (g + 0.5f) / 255, (b + 0.5f) / 255, (a + 0.5f) / 255};
}

class GeometryPath : public FboFixture {
  protected:
    void SetUp() override
    {
        // The base set-up comes first because the GL calls below need the context it prepares.
        // Clearing to zero then gives the pixels that draw_scene leaves alone the value that
        // expected returns for them.
        FboFixture::SetUp();
        const GLint interp[4] = {INTERP_SMOOTH, INTERP_SMOOTH, INTERP_SMOOTH, INTERP_SMOOTH};
        glUseProgram(uglCreateProgram(colour_vs, colour_fs, 4, interp, 0));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    /* The left half of the target as two triangles in one colour, and the top-right
     * quarter as one triangle pair in another. */
    void draw_scene()
    {
        const vec4 left = bytes_colour(200, 10, 20, 255), corner = bytes_colour(5, 100, 250, 128);
        // Six vertices for the rectangle x -1 to 0 over the full height, then six for x and y from
        // 0 to 1. The bottom-right quarter is never covered, which lets a test notice drawing
        // outside the shapes.
        positions = {{-1, -1, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {-1, -1, 0, 1},
                     {0, 1, 0, 1},   {-1, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1},
                     {1, 1, 0, 1},   {0, 0, 0, 1},  {1, 1, 0, 1}, {0, 1, 0, 1}};
        // All twelve vertices start with the corner colour and the first six are then overwritten,
        // so each triangle has one flat colour and interpolation should not change it.
        colours.assign(12, corner);
        std::fill_n(colours.begin(), 6, left);
        glVertexAttribPointer(0, 4, GL_FLOAT, 0, 0, positions.data());
        glVertexAttribPointer(1, 4, GL_FLOAT, 0, 0, colours.data());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, 12);
    }

    /* What draw_scene leaves at (x, y) of a w x h target. */
    static GLuint expected(int x, int y, int w, int h)
    {
        // In an 8 x 8 target, x 0 to 3 is the left colour, x and y both from 4 up is the corner
        // colour, and the rest keeps its zero. Rows count upwards from the bottom.
        if (x < w / 2)
            return rgba_word(200, 10, 20, 255);
        if (y >= h / 2)
            return rgba_word(5, 100, 250, 128);
        return 0;
    }

    // Members rather than locals, because the attribute pointers refer to this memory and remain
    // set in the context after draw_scene returns.
    std::vector<vec4> positions, colours;
};

TEST_F(GeometryPath, TrianglesReachTheDefaultBufferPixelExact)
{
    draw_scene();
    // Checking each pixel also covers the diagonals shared by two triangles and the edges at x = 4
    // and y = 4, where a wrong fill rule would leave gaps or spill over.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(back_pixel(x, y), expected(x, y, 8, 8)) << x << "," << y;
}

TEST_F(GeometryPath, TrianglesDrawnIntoATextureLevelAreSampledBack)
{
    GLuint tex = texture_2d(32, 32, GL_RGBA, GL_UNSIGNED_BYTE, 3); /* level 2 is 8 x 8 */
    // A mipmap filter is needed for the explicit level of detail to select a level, and nearest
    // sampling keeps neighbouring texels from blending, so the values can be compared exactly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    framebuffer_with(tex, 2);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    // Copied after the redirect and before the draw; comparing it later proves that no triangle
    // reached the default buffer's 64 pixels.
    std::vector<GLuint> before(back, back + 64);

    draw_scene();
    // Unbound before sampling, so the level is no longer a drawing target while it is being read.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(std::memcmp(before.data(), back, 64 * sizeof(GLuint)), 0);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_EQ(level_pixel(tex, 2, x, y), expected(x, y, 8, 8));
            // Samples at texel centres: x = 3 gives 3.5 / 8 = 0.4375, which falls in texel 3 of
            // the 8-wide level. The last argument asks for level 2.
            vec4 s = texture2DLod(tex, (x + 0.5f) / 8, (y + 0.5f) / 8, 2.0f);
            GLuint w = expected(x, y, 8, 8);
            // The packed word holds red in its lowest byte and alpha in its highest, and each
            // comes back as byte / 255.
            EXPECT_EQ(s.x, (float)(w & 0xFF) / 255);
            EXPECT_EQ(s.w, (float)(w >> 24) / 255);
        }
    }
    /* The other levels were not drawn into. */
    EXPECT_EQ(level_pixel(tex, 0, 0, 0), 0u);
    EXPECT_EQ(level_pixel(tex, 1, 0, 0), 0u);
}

void coord_fs(float*, shader_builtins* b, void*)
{
    // Pixel centres lie at half steps, and scaling y by ten keeps the two coordinates
    // distinguishable, so swapped axes or channels would show up.
    b->gl_FragColor = {b->gl_FragCoord.x, b->gl_FragCoord.y * 10, 0, 1};
}

TEST_F(GeometryPath, FullFrameDriverFillsAFloatAttachmentBottomUp)
{
    GLuint tex = texture_2d(3, 2, GL_RG, GL_FLOAT);
    framebuffer_with(tex);
    // The fragment shader is passed in directly and no vertex arrays are set up; the driver itself
    // visits each pixel of the bound target.
    uglDrawFrame2(coord_fs, nullptr);
    const auto* f = static_cast<const float*>(texture(tex).levels[0].data);
    /* Memory row 0 is the top row, y = 1. */
    const float want[] = {0.5f, 15, 1.5f, 15, 2.5f, 15, 0.5f, 5, 1.5f, 5, 2.5f, 5};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(f[i], want[i]) << i;
}

} // namespace
