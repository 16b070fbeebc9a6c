/* back_buffer.cpp - where the GL's default colour buffer points: the calls that hand
 * it (and the depth buffer) out or install another, the clip rectangle that follows
 * it, and a texture installed as the back buffer (uglSetTexBackBuffer, in textures.cpp)
 * that the buffer follows or gives way to when the texture's storage changes.
 */
#include <cstdlib>

#include "gl/gl_internal.hpp"

namespace lx::gl {

void recompute_clip_rect(glContext* c)
{
    int W = c->back_buffer.width, H = c->back_buffer.height;
    if (!c->scissor_test) {
        c->clip_rect = {0, 0, W, H};
        return;
    }
    const gl_box& s = c->scissor_box;
    int64_t x1 = (int64_t)s.x + s.width, y1 = (int64_t)s.y + s.height;
    c->clip_rect = {s.x > 0 ? s.x : 0, s.y > 0 ? s.y : 0, (int)(x1 < W ? x1 : W),
                    (int)(y1 < H ? y1 : H)};
}

/* The default buffer's record: the live one, or the parked one while a framebuffer draws. */
buffer_view& default_buffer(glContext* c)
{
    return c->back_buffer_saved ? c->saved_back_buffer : c->back_buffer;
}

/* Points the default buffer at pixels; frees nothing. */
void point_back_buffer(glContext* c, GLuint* pixels, int width, int height, int user_owned)
{
    buffer_view& target = default_buffer(c);
    GLuint* lastrow = pixels && height > 0 ? pixels + (ptrdiff_t)width * (height - 1) : pixels;
    target = {pixels, lastrow, width, height};
    write_state_changed();
    /* The clip rectangle follows the live buffer only. Keyed on the parked flag rather than
     * on a bound framebuffer, so that an incomplete one (default buffer still live) gets
     * its rectangle too. */
    if (!c->back_buffer_saved)
        recompute_clip_rect(c);
    c->back_buffer_user_owned = user_owned;
}

/* A texture's level 0 as a back buffer: its whole block, or no buffer when it has none. */
void point_back_buffer_at(glContext* c, const glTexture& t)
{
    /* A zero dimension, depth included, means no texels however large the others are. */
    if (t.data && t.w > 0 && t.h > 0 && t.d > 0)
        point_back_buffer(c, static_cast<GLuint*>(t.data), t.w, t.h, 1);
    else
        point_back_buffer(c, nullptr, 0, 0, 1);
}

/* Forgets the installed texture and gives the default buffer it displaced back. */
static void restore_displaced_buffer(glContext* c)
{
    c->back_buffer_is_texture = 0;
    const buffer_view& d = c->displaced_back_buffer;
    point_back_buffer(c, d.pixels, d.width, d.height, c->displaced_back_buffer_user_owned);
    c->displaced_back_buffer = {};
}

void texture_storage_changed(glContext* c, glTexture* t, bool level0_kept)
{
    if (c)
        framebuffers_texture_changed(c, t);
    if (!c || !c->back_buffer_is_texture || texture_list_entry(c, c->back_buffer_texture) != t)
        return;
    /* A mip chain keeps level 0's size, texels and bottom-up rows at a new address: the
     * caller still draws into it, so follow the block. A new image or adopted block is a
     * picture handed in top row first, and a reset has no picture: the displaced default
     * buffer comes back. */
    if (level0_kept && t->data)
        point_back_buffer_at(c, *t);
    else
        restore_displaced_buffer(c);
}

void back_buffer_drop_texture(glContext* c)
{
    if (c->back_buffer_is_texture)
        restore_displaced_buffer(c);
}

} // namespace lx::gl

using namespace lx::gl;

/* ---- the back buffer ------------------------------------------------------------------- */

GLuint* uglGetBackBuffer(void) { return ctx()->back_buffer.pixels; }

GLuint* uglGetBackBufferLastrow(void) { return ctx()->back_buffer.lastrow; }

void* uglGetDepthBuffer(void) { return ctx()->depth_buffer.pixels; }

void* uglGetDepthBufferLastrow(void) { return ctx()->depth_buffer.lastrow; }

/* The buffer a new one replaces is freed when the GL allocated it, unless it is the one
 * being installed; while a texture is installed, that is the default buffer it displaced. */
void uglSetBackBuffer(GLuint* pixels, int width, int height, GLboolean user_owned)
{
    glContext* c = ctx();
    const bool displaced = c->back_buffer_is_texture;
    const buffer_view& old = displaced ? c->displaced_back_buffer : default_buffer(c);
    const int old_user_owned =
        displaced ? c->displaced_back_buffer_user_owned : c->back_buffer_user_owned;
    if (!old_user_owned && old.pixels != pixels)
        std::free(old.pixels);
    c->back_buffer_is_texture = 0;
    c->displaced_back_buffer = {};
    point_back_buffer(c, pixels, width, height, user_owned);
}
