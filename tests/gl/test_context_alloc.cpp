/* test_context_alloc.cpp - the GL context when memory runs out: creation fails cleanly
 * at each allocation it makes, and a resize that cannot get its block says so.
 * Leaks of a half-made context fail the ASan run. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lumivex.h"
#include "support/fail_alloc.h"

namespace {

bool all_zero(const glContext& c)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&c);
    for (size_t i = 0; i < sizeof c; i++)
        if (b[i])
            return false;
    return true;
}

TEST(GlContextAlloc, CreationFailsCleanlyAtEachAllocation)
{
    for (bool adopt : {false, true}) {
        SCOPED_TRACE(adopt ? "adopted back buffer" : "GL-owned back buffer");
        GLuint pixels[8 * 4] = {};
        int failures = 0;
        for (int k = 0;; k++) {
            ASSERT_LT(k, 100) << "creation never succeeded";
            auto c = std::make_unique<glContext>();
            std::memset(c.get(), 0xA5, sizeof *c);
            GLuint* p = adopt ? pixels : nullptr;
            GLboolean made;
            {
                FailAllocScope fail(k);
                made = init_glContext(c.get(), &p, 8, 4);
            }
            if (made) {
                /* Every allocation before this run was made to fail once. */
                EXPECT_EQ(failures, k);
                EXPECT_EQ(p, adopt ? pixels : c->back_buffer.pixels);
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
                glUseProgram(0);
                glBindVertexArray(0);
                free_glContext(c.get());
                break;
            }
            SCOPED_TRACE(k);
            failures++;
            EXPECT_TRUE(all_zero(*c));
            EXPECT_EQ(get_glContext(), nullptr);
            EXPECT_EQ(p, adopt ? pixels : nullptr);
            free_glContext(c.get()); /* a zeroed context can still be released */
        }
        EXPECT_GE(failures, 8); /* the lists, their first entries and the vertex block */
    }
}

TEST(GlContextAlloc, FailedResizeKeepsTheBufferAndReturnsZero)
{
    glContext c;
    GLuint* p = nullptr;
    ASSERT_EQ(init_glContext(&c, &p, 8, 4), 1);
    {
        FailAllocScope fail(0);
        EXPECT_EQ(uglResizeFramebuffer(64, 32), 0);
    }
    EXPECT_EQ(c.back_buffer.pixels, p);
    EXPECT_EQ(c.back_buffer.width, 8);
    EXPECT_EQ(c.back_buffer.height, 4);
    EXPECT_EQ(c.clip_rect.x_max, 8);
    EXPECT_EQ(c.clip_rect.y_max, 4);
    EXPECT_EQ(uglResizeFramebuffer(64, 32), 1);
    EXPECT_EQ(c.back_buffer.width, 64);
    free_glContext(&c);
}

} // namespace
