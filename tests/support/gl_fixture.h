/* A fresh GL context for every test, and the texture helpers the GL tests
 * share: naming and binding a texture, and adding a record built by hand
 * over storage that the test owns. */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lumivex.h"

class GlFixture : public ::testing::Test {
  protected:
    /* Back-buffer size of the context SetUp creates. */
    GlFixture(int width = 8, int height = 8) : back_w(width), back_h(height) {}

    void SetUp() override { init_glContext(&c, &back, back_w, back_h); }
    void TearDown() override { free_glContext(&c); }

    glTexture& texture(GLuint name) { return c.textures.a[name]; }

    /* A fresh texture name bound to target (first-bind defaults applied). */
    GLuint make(GLenum target)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(target, name);
        return name;
    }

    /* Appends a hand-built record to the texture list; returns its name. */
    GLuint add(const glTexture& t)
    {
        dyn_push_glTexture(&c.textures, t);
        return (GLuint)(c.textures.size - 1);
    }

    /* One level of w x h x d texels over `data` (adopted: never freed by the
     * GL), nearest filtering, the given wrap on all three axes. */
    static glTexture texture_record(int w, int h, int d, void* data, GLenum type, int components,
                                    int type_index, GLenum wrap)
    {
        glTexture t = {};
        t.w = w;
        t.h = h;
        t.d = d;
        t.level_count = 1;
        t.levels[0] = {w, h, data};
        t.mag_filter = t.min_filter = GL_NEAREST;
        t.wrap_s = t.wrap_t = t.wrap_r = wrap;
        t.type = type;
        t.format = GL_RGBA;
        t.components = components;
        t.type_index = type_index;
        t.user_owned = 1;
        t.data = data;
        return t;
    }

    glContext c;
    GLuint* back = nullptr;
    int back_w, back_h;
};

/* Runs lookup(i) for i < count on one thread and again on 8 OpenMP threads
 * and expects bit-identical results: lookups may only read shared state. */
template <typename F> void expect_same_on_threads(int count, F lookup)
{
    std::vector<vec4> serial(count), parallel(count);
    for (int i = 0; i < count; i++)
        serial[i] = lookup(i);
#pragma omp parallel for num_threads(8) schedule(dynamic, 7)
    for (int i = 0; i < count; i++)
        parallel[i] = lookup(i);
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), count * sizeof(vec4)), 0);
}
