/* framebuffer_internal.hpp - what the framebuffer, read-back and blit code share: the
 * framebuffer list lookup and an attachment's level as a bottom-up picture.
 */
#pragma once

#include "gl/framebuffer.h"
#include "gl/gl_internal.hpp"

namespace lx::gl {

/* A picture addressed bottom-up from its last row: texel (x, y) starts at
 * lastrow + (x - y * width) * texel bytes. type GL_FLOAT holds `components` floats a
 * texel, anything else packed RGBA8 words. */
struct surface {
    uint8_t* pixels;
    uint8_t* lastrow;
    int width, height;
    GLenum type;
    int components;
};

/* The list entry of a framebuffer name; NULL past the end of the list. */
glFBO* framebuffer_entry(glContext* c, GLuint name);

/* The level (and cube face) an attachment names, when that level has texels. */
bool attachment_surface(glContext* c, const framebuffer_attachment& a, surface* out);

} // namespace lx::gl
