/* context.cpp - the GL context's life cycle, the default back buffer, the
 * viewport and clip rectangle, the sRGB decode table and the object lists.
 *
 * One context is current for the whole process; every GL call works on it.
 */
#include <cmath>
#include <cstring>

#include "gl/gl_internal.hpp"
#include "gl/raster.h"
#include "math/dynarr_impl.hpp"

// Sets up a glContext in storage the caller provides, makes it the one that current_glContext
// points to, and later releases what it holds. Init fills slot 0 of the vertex array, buffer,
// texture and program lists with default objects, so these lists start with one element each. Back
// buffer pixels belong either to the caller or to the context, and back_buffer_user_owned decides
// whether resizing and freeing may touch them. Init, free, a context switch and each view change
// made through set_view also call write_state_changed.
LX_DYNARR_DEFINE(glVertex_Array, 50);
LX_DYNARR_DEFINE(glBuffer, 50);
LX_DYNARR_DEFINE(glTexture, 50);
LX_DYNARR_DEFINE(glProgram, 50);
LX_DYNARR_DEFINE(glVertex, 50);
LX_DYNARR_DEFINE(glFBO, 50);
LX_DYNARR_DEFINE(glRenderbuffer, 50);

extern "C" {
glContext* current_glContext = nullptr;
float srgb_to_linear_table[256];
}

namespace lx::gl {

std::atomic<unsigned> write_state_generation{0};

void build_viewport_matrix(mat4 m, int x, int y, unsigned w, unsigned h)
{
    make_viewport_m4(m, x, y, w, h, 1);
}

} // namespace lx::gl

using namespace lx::gl;

namespace {

void build_srgb_table()
{
    // 0.04045 * 255 is about 10.3, so entries 0 to 10 take the linear segment and 11 to 255 the
    // power curve. Entry 10 is 0.0392 / 12.92, about 0.0030.
    for (int i = 0; i < 256; i++) {
        float v = i / 255.0f;
        srgb_to_linear_table[i] = v <= 0.04045f ? v / 12.92f : powf((v + 0.055f) / 1.055f, 2.4f);
    }
}

void set_view(buffer_view* v, GLuint* pixels, int width, int height)
{
    // The second field points at the start of the last row: 640 x 480 gives pixels + 640 * 479.
    // The product is widened to 64 bits first, and null pixels give a null row pointer.
    write_state_changed();
    *v = {pixels, pixels ? pixels + (int64_t)width * (height - 1) : nullptr, width, height};
}

/* Reallocates a GL-owned back buffer to width x height words. On failure the
 * old buffer and its size stay. */
bool resize_owned_buffer(buffer_view* v, int width, int height)
{
    size_t bytes = (size_t)width * (size_t)height * sizeof(GLuint);
    // With null pixels realloc acts as a plain allocation, so the first buffer and later resizes
    // share this path. After success the old address may be stale, and added words are not
    // cleared.
    GLuint* p = (GLuint*)std::realloc(v->pixels, bytes);
    if (!p)
        return false;
    set_view(v, p, width, height);
    return true;
}

} // namespace

extern "C" {

// Passes attribute 0 through as the clip position and writes no varyings, matching the
// vs_out_count of 0 set for program 0.
void default_vs(float*, vec4* vertex_attribs, shader_builtins* builtins, void*)
{
    builtins->gl_Position = vertex_attribs[0];
}

void default_fs(float*, shader_builtins* builtins, void*) { builtins->gl_FragColor = {1, 0, 0, 1}; }

// *back_buffer is read as well as written: non-null pixels are adopted if the size is positive,
// null asks for an allocation. On success it receives the buffer in use, which is null for a
// non-positive size. On failure it is left unchanged and 0 is returned.
GLboolean init_glContext(glContext* c, GLuint** back_buffer, int width, int height)
{
    current_glContext = c;
    write_state_changed();
    // Wipes without releasing anything, so a context already in use must go through free_glContext
    // first.
    std::memset(c, 0, sizeof *c);

    /* A negative size makes no buffer at all, as a zero one does. */
    bool sized = width > 0 && height > 0;
    if (sized && *back_buffer) {
        set_view(&c->back_buffer, *back_buffer, width, height);
        c->back_buffer_user_owned = 1;
    }
    c->viewport = {0, 0, width, height};
    c->color_mask = 0xFFFFFFFF;

    /* Every step that can run out of memory is collected here; the context is
     * released and zeroed at the end if one failed, so no half-made context escapes. */
    bool ok = dyn_glVertex_Array(&c->vertex_arrays, 0, 3);
    // The call stands left of && so that it runs even after an earlier failure. The pushes further
    // down put ok first and are skipped instead.
    ok = dyn_glBuffer(&c->buffers, 0, 3) && ok;
    ok = dyn_glTexture(&c->textures, 0, 1) && ok;
    ok = dyn_glProgram(&c->programs, 0, 3) && ok;
    ok = dyn_glFBO(&c->framebuffers, 0, 4) && ok;
    ok = dyn_glRenderbuffer(&c->renderbuffers, 0, 4) && ok;
    ok = dyn_glVertex(&c->processed_vertices, 0, 10) && ok;

    c->default_draw_buffers[0] = c->draw_buffers[0] = GL_BACK;
    for (int i = 1; i < GL_DRAW_BUFFER_SLOTS; i++)
        c->default_draw_buffers[i] = c->draw_buffers[i] = GL_NONE;
    c->default_draw_buffer_count = c->draw_buffer_count = 1;
    c->read_buffer = c->default_read_buffer = GL_BACK;

    build_srgb_table();
    c->vs_out_buffer = (float*)std::malloc(GL_VS_OUT_BUFFER_BYTES);
    ok = c->vs_out_buffer && ok;

    c->point_size = 1;
    c->line_width = 1;
    c->clear_depth = 1;
    c->depth_range_far = 1;
    build_viewport_matrix(c->viewport_matrix, 0, 0, (unsigned)width, (unsigned)height);
    c->depth_mask = 1;

    c->logic_op = GL_COPY;
    c->blend_src_rgb = c->blend_src_alpha = GL_ONE;
    c->blend_dst_rgb = c->blend_dst_alpha = GL_ZERO;
    c->blend_eq_rgb = c->blend_eq_alpha = GL_FUNC_ADD;
    c->cull_face_mode = GL_BACK;
    c->front_face = GL_CCW;
    c->polygon_mode_front = c->polygon_mode_back = GL_FILL;
    c->depth_func = GL_LESS;
    c->point_sprite_origin = GL_UPPER_LEFT;
    c->provoking_vertex = GL_LAST_VERTEX_CONVENTION;
    c->scissor_box = {0, 0, width, height};
    c->unpack_alignment = c->pack_alignment = 4;
    c->front_triangle_fn = c->back_triangle_fn = rasterize_filled_triangle;

    glProgram p0 = {};
    p0.vertex_shader = default_vs;
    p0.fragment_shader = default_fs;
    ok = ok && dyn_push_glProgram(&c->programs, p0);
    c->vs_out_count = 0;
    // The size check covers a skipped or failed push, when there is no element 0 to read.
    c->vs_out_interp = c->programs.size ? c->programs.a[0].interpolation : nullptr;
    c->program_flag = 0;

    ok = ok && dyn_push_glVertex_Array(&c->vertex_arrays, glVertex_Array{});
    glBuffer b0 = {};
    // Keeps the release loop in free_glContext from freeing this buffer's data.
    b0.user_owned = 1;
    ok = ok && dyn_push_glBuffer(&c->buffers, b0);
    const glTexture t0 = texture_defaults(GL_TEXTURE_UNBOUND);
    ok = ok && dyn_push_glTexture(&c->textures, t0);
    for (glTexture& t : c->default_textures)
        t = t0;

    if (sized) {
        // An adopted buffer already has the requested size and is left alone. Otherwise the view
        // is still 0 x 0 from the memset, so the sizes differ and the pixels are allocated.
        buffer_view* target = c->back_buffer_saved ? &c->saved_back_buffer : &c->back_buffer;
        if (ok && (target->width != width || target->height != height) &&
            !c->back_buffer_user_owned)
            ok = resize_owned_buffer(target, width, height);
        recompute_clip_rect(c);
    }
    if (!ok) {
        free_glContext(c);
        std::memset(c, 0, sizeof *c);
        return 0;
    }
    *back_buffer = c->back_buffer.pixels;
    return 1;
}

// Releases what the context owns but not the glContext struct itself, which stays the caller's.
void free_glContext(glContext* c)
{
    back_buffer_drop_texture(c);
    // While back_buffer_saved is set, the default buffer sits in saved_back_buffer. It must be put
    // back before the free below, which would otherwise act on the view that replaced it.
    if (c->back_buffer_saved) {
        c->back_buffer = c->saved_back_buffer;
        c->back_buffer_saved = 0;
    }
    if (!c->back_buffer_user_owned)
        std::free(c->back_buffer.pixels);
    c->back_buffer = {};

    // Element storage has to go before the lists are freed, since the pointers to it live in the
    // list elements.
    for (int64_t i = 0; i < c->buffers.size; i++) {
        glBuffer& b = c->buffers.a[i];
        if (!b.user_owned)
            std::free(b.data);
        b.data = nullptr;
    }

    for (int64_t i = 0; i < c->textures.size; i++)
        texture_release_storage(&c->textures.a[i]);
    for (glTexture& t : c->default_textures)
        texture_release_storage(&t);

    dyn_free_glVertex_Array(&c->vertex_arrays);
    dyn_free_glBuffer(&c->buffers);
    dyn_free_glProgram(&c->programs);
    dyn_free_glTexture(&c->textures);
    dyn_free_glFBO(&c->framebuffers);

    for (int64_t i = 0; i < c->renderbuffers.size; i++) {
        glRenderbuffer& r = c->renderbuffers.a[i];
        if (!r.user_owned)
            std::free(r.data);
        r.data = nullptr;
    }
    dyn_free_glRenderbuffer(&c->renderbuffers);
    dyn_free_glVertex(&c->processed_vertices);
    std::free(c->vs_out_buffer);
    c->vs_out_buffer = nullptr;
    c->vs_out_interp = nullptr;

    // Freeing a context that is not current leaves the current one in place.
    if (current_glContext == c)
        current_glContext = nullptr;
    write_state_changed();
}

// Only switches the pointer: the previous context is not released and can be made current again.
void set_glContext(glContext* context)
{
    current_glContext = context;
    write_state_changed();
}

glContext* get_glContext(void) { return current_glContext; }

GLboolean uglResizeFramebuffer(int width, int height)
{
    glContext* c = ctx();
    // While another view stands in for the back buffer, the saved default buffer is the one
    // resized.
    buffer_view* target = c->back_buffer_saved ? &c->saved_back_buffer : &c->back_buffer;
    if (target->width == width && target->height == height)
        return 1;
    /* A non-positive size would leave a buffer of no words behind a view that
     * claims rows: keep the buffer as it is. */
    bool ok = true;
    // A caller-owned buffer is never reallocated: the call then leaves its size as it was and
    // still returns 1. Only a failed allocation returns 0.
    if (!c->back_buffer_user_owned && width > 0 && height > 0)
        ok = resize_owned_buffer(target, width, height);
    recompute_clip_rect(c);
    return ok ? 1 : 0;
}

} // extern "C"
