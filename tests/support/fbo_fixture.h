/* A GL context with helpers for framebuffer tests: textures with storage, framebuffers
 * with attachments, and pixel access to bottom-up pictures. */
#pragma once

#include <vector>

#include "support/gl_fixture.h"

constexpr GLuint rgba_word(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | g << 8 | b << 16 | a << 24;
}

class FboFixture : public GlFixture {
  public:
    /* Public, so that table cases can set a test up through a reference to it. */
    using GlFixture::c;
    using GlFixture::make;
    using GlFixture::texture;

    FboFixture() : GlFixture(8, 8) {}

    /* A fresh context, for table cases that each need one. */
    void restart()
    {
        TearDown();
        back = nullptr; /* the buffer just freed must not be adopted */
        SetUp();
    }

    /* A 2D texture with zeroed storage at level 0 (and levels below, when levels > 1). */
    GLuint texture_2d(int w, int h, GLenum format = GL_RGBA, GLenum type = GL_UNSIGNED_BYTE,
                      int levels = 1)
    {
        GLuint t = make(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, format, type, nullptr);
        if (levels > 1)
            glGenerateMipmap(GL_TEXTURE_2D);
        return t;
    }

    /* A framebuffer bound to both targets with `texture` level `level` as attachment 0. */
    GLuint framebuffer_with(GLuint texture, int level = 0)
    {
        GLuint f = 0;
        glGenFramebuffers(1, &f);
        glBindFramebuffer(GL_FRAMEBUFFER, f);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        return f;
    }

    /* Word at (x, y), y = 0 the bottom row, of the default buffer. */
    GLuint back_pixel(int x, int y) const { return back[(back_h - 1 - y) * back_w + x]; }
    void set_back_pixel(int x, int y, GLuint w) { back[(back_h - 1 - y) * back_w + x] = w; }

    /* Word at (x, y) of a packed texture level drawn into (rows bottom-up). */
    GLuint level_pixel(GLuint t, int level, int x, int y)
    {
        const glTexture_Level& l = texture(t).levels[level];
        return static_cast<const GLuint*>(l.data)[(l.h - 1 - y) * l.w + x];
    }
    void set_level_pixel(GLuint t, int level, int x, int y, GLuint w)
    {
        const glTexture_Level& l = texture(t).levels[level];
        static_cast<GLuint*>(l.data)[(l.h - 1 - y) * l.w + x] = w;
    }
};
