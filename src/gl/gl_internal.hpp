/* gl_internal.hpp - helpers shared by the software GL's own source files.
 *
 * Not part of the exported interface: C++ only, never included by shaders.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "gl/gl_context.h"
#include "math/pixel_pack.hpp"

namespace lx::gl {

inline glContext* ctx() { return current_glContext; }

/* Counts changes of what the full-frame driver's plain store rests on: the current
 * context, its live back buffer, drawing into a framebuffer, blend, logic operation and
 * colour mask. A shader may make GL calls between pixels; every call that changes one of
 * these counts one up, so the driver compares one number per pixel instead of reading
 * all of that state again. Relaxed and without a locked add: the GL's state has one
 * writer at a time, and a count that moves at all is a change. */
extern std::atomic<unsigned> write_state_generation;

inline void write_state_changed()
{
    write_state_generation.store(write_state_generation.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
}

inline unsigned write_state_now() { return write_state_generation.load(std::memory_order_relaxed); }

using lx::pixel::float_to_byte;
using lx::pixel::pack_color;
using lx::pixel::unpack_color;

/* Buffers, textures, framebuffers and renderbuffers: deleted entries are reused in ascending order
 * into names[0], names[1], ...; the rest are appended in one step by extend, whose growth step is
 * the list's start-size global as it stands now. Names that cannot be created come out as 0. */
template <class List, class Elem, class Reuse, class Extend>
void gen_ascending(List* list, GLsizei n, GLuint* names, Reuse reuse, const Elem& fresh,
                   Extend extend)
{
    if (n <= 0)
        return;
    int found = 0;
    for (int64_t i = 1; i < list->size && found < n; i++) {
        if (list->a[i].deleted) {
            reuse(list->a[i]);
            names[found++] = (GLuint)i;
        }
    }
    int missing = n - found;
    if (missing == 0)
        return;
    int64_t first = list->size;
    if (!extend(list, missing)) {
        std::fill_n(names + found, missing, 0u);
        return;
    }
    for (int k = 0; k < missing; k++) {
        list->a[first + k] = fresh;
        names[found + k] = (GLuint)(first + k);
    }
}

/* Type index of a texture target: its slot in bound_textures and
 * default_textures, and what glTexture.type_index records. */
constexpr int texture_type_index(GLenum target) { return (int)target - GL_TEXTURE_1D; }
constexpr GLenum texture_target(int type_index) { return (GLenum)(type_index + GL_TEXTURE_1D); }
constexpr bool is_texture_type(int type_index)
{
    return type_index >= 0 && type_index < GL_TEXTURE_TYPES;
}

/* A minification filter that reads the mip chain. */
constexpr bool is_mip_filter(GLenum f)
{
    return f == GL_NEAREST_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR ||
           f == GL_LINEAR_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_LINEAR;
}

/* Face 0..5 of a cube-face target, -1 for any other target. */
constexpr int cube_face_of(GLenum target)
{
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
               ? (int)(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X)
               : -1;
}

/* The two ways a name reaches a texture record. Both give NULL for a name past
 * the end of the texture list. */

/* Name 0 is the default texture of the type (what binding 0 reads and writes);
 * any other name is its list entry. The lookups and target-taking calls. */
inline glTexture* texture_or_default(glContext* c, GLuint name, int type_index)
{
    if (name == 0)
        return &c->default_textures[type_index];
    return (int64_t)name < c->textures.size ? &c->textures.a[name] : nullptr;
}

/* Every name is its list entry, name 0 included. The calls that take a texture
 * name, the adopting image calls and the size and LOD queries. */
inline glTexture* texture_list_entry(glContext* c, GLuint name)
{
    return (int64_t)name < c->textures.size ? &c->textures.a[name] : nullptr;
}

/* texture_list_entry for the calls that change a texture by name: NULL also for a
 * deleted name, which must stay empty until glGenTextures hands it out again. */
inline glTexture* texture_live_entry(glContext* c, GLuint name)
{
    glTexture* t = texture_list_entry(c, name);
    return t && !t->deleted ? t : nullptr;
}

/* The name bound to a target's type. */
inline GLuint bound_texture_name(const glContext* c, GLenum target)
{
    return c->bound_textures[texture_type_index(target)];
}

/* The texture a target-taking image call acts on: the name bound to the
 * target's type, or that type's default texture when 0 is bound. */
inline glTexture* bound_texture(glContext* c, GLenum target)
{
    return texture_or_default(c, bound_texture_name(c, target), texture_type_index(target));
}

/* Frees a texture's block unless it belongs to the caller. */
inline void texture_free_storage(glTexture* t)
{
    if (!t->user_owned)
        std::free(t->data);
}

/* Frees the texture's block (unless the caller's) and leaves it without storage,
 * levels or render-target mark; its type and sampling state stay. */
void texture_release_storage(glTexture* t);

/* Makes level 0 the texture's only level: the whole w x h block at data. */
void texture_set_single_level(glTexture* t);

/* Does level `level` of t lie inside its block with `faces` faces of the level's
 * size? The block's extent is data_size, which adoption records too. */
bool texture_level_fits(const glTexture* t, int level, int faces);

/* Recomputes the texture's lastrow from data, w, h and render_target. */
void texture_update_lastrow(glTexture* t);

/* A texture of type type_index (or GL_TEXTURE_UNBOUND) as it starts out: linear
 * magnification, nearest minification and repeat wrapping (linear and clamp to
 * edge for a rectangle texture), packed RGBA texels, no storage. */
glTexture texture_defaults(int type_index);

/* Gives a texture its type and the defaults of that type; frees its block first. */
void texture_first_bind(glTexture* t, GLenum target);

/* Sets each given filter, and the wrap mode of every axis a texture of type type_index
 * has (r too for cube maps and 3D textures), as glTexParameteri does; what is not
 * given stays. */
void texture_set_sampling(glTexture* t, int type_index, std::optional<GLenum> min_filter,
                          std::optional<GLenum> mag_filter, std::optional<GLenum> wrap);

/* Makes the texture's block hold levels 0..n-1 (one GL-owned block, level 0
 * kept). Returns 1, or 0 with nothing changed (n outside 1..15, no memory). */
int reserve_mip_chain_1d(glTexture* t, unsigned n);
int reserve_mip_chain_2d(glTexture* t, unsigned n);
int reserve_mip_chain_cube(glTexture* t, unsigned n);

/* Called after a texture's block was freed, replaced or moved. A back buffer installed
 * from that texture (uglSetTexBackBuffer) follows the texture's new block when level 0
 * was kept (a mip chain), and otherwise gives way to the default buffer it displaced:
 * it never points into a freed block. */
void texture_storage_changed(glContext* c, glTexture* t, bool level0_kept = false);

/* Marks every framebuffer that attaches t for a new completeness check and refreshes the
 * bound draw framebuffer when it is one of them, so that no draw view keeps pointing into a
 * block t no longer has. Called by texture_storage_changed. */
void framebuffers_texture_changed(glContext* c, const glTexture* t);

/* Gives the default buffer a texture displaced back (context teardown). */
void back_buffer_drop_texture(glContext* c);

/* clip_rect from the live back buffer and the scissor state. */
void recompute_clip_rect(glContext* c);

/* The default buffer's record: the live one, or the parked one while a framebuffer draws. */
buffer_view& default_buffer(glContext* c);
/* Points the default buffer at pixels (the clip rectangle follows); frees nothing. */
void point_back_buffer(glContext* c, GLuint* pixels, int width, int height, int user_owned);
/* A texture's level 0 as the back buffer: its whole block, or no buffer when it has none. */
void point_back_buffer_at(glContext* c, const glTexture& t);

/* Builds the viewport transform of the box (x, y, w, h) into m. */
void build_viewport_matrix(mat4 m, int x, int y, unsigned w, unsigned h);

} // namespace lx::gl
