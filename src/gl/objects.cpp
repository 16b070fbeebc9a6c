/* objects.cpp - GL object names and records: vertex arrays, buffers, texture
 * objects and their sampling parameters, programs and vertex-attribute state.
 *
 * A name is an index into the context's list of that type; entry 0 is the
 * default object and is never handed out. Deleted entries keep their place
 * and their names are handed out again before the list grows.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gl/gl_internal.hpp"

using namespace lx::gl;

namespace {

/* Byte sizes of GL_UNSIGNED_BYTE .. GL_DOUBLE. */
constexpr std::array<int, 8> kTypeBytes = {1, 1, 2, 2, 4, 4, 4, 8};

glBuffer& bound_buffer(glContext* c, GLenum target)
{
    return c->buffers.a[c->bound_buffers[target - GL_ARRAY_BUFFER]];
}

glVertex_Array& bound_vertex_array(glContext* c)
{
    return c->vertex_arrays.a[c->bound_vertex_array];
}

/* A buffer block of size bytes replacing old. A GL-owned block is resized in
 * place (its first bytes kept); a user-owned one stays with its owner and a
 * new block is made. NULL for no size or no memory, with old released when it
 * was the GL's. */
void* resize_block(void* old, bool gl_owned, int64_t size)
{
    if (!gl_owned)
        return size > 0 ? std::malloc((size_t)size) : nullptr;
    if (size <= 0) {
        std::free(old);
        return nullptr;
    }
    void* p = std::realloc(old, (size_t)size);
    if (!p)
        std::free(old);
    return p;
}

/* Installs a GL-owned block; without one the buffer is left empty. */
void set_buffer_block(glBuffer& b, void* block, int64_t size, const void* data)
{
    b.data = block;
    b.user_owned = 0;
    b.size = block ? (int)size : 0;
    if (block && data)
        std::memcpy(block, data, (size_t)size);
}

void copy_sub_data(glBuffer& b, int64_t offset, int64_t size, const void* data)
{
    if (size > 0 && b.data && data)
        std::memcpy((char*)b.data + offset, data, (size_t)size);
}

void set_tex_param(glTexture& t, GLenum pname, GLint param)
{
    GLenum v = (GLenum)param;
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        /* A rectangle texture takes any value: it has no mip levels to filter. */
        if ((v >= GL_NEAREST && v <= GL_LINEAR_MIPMAP_LINEAR) ||
            t.type_index == texture_type_index(GL_TEXTURE_RECTANGLE))
            t.min_filter = v;
        break;
    case GL_TEXTURE_MAG_FILTER:
        t.mag_filter = v;
        break;
    case GL_TEXTURE_WRAP_S:
        t.wrap_s = v;
        break;
    case GL_TEXTURE_WRAP_T:
        t.wrap_t = v;
        break;
    case GL_TEXTURE_WRAP_R:
        t.wrap_r = v;
        break;
    default:
        break;
    }
}

template <class Out> void get_tex_param(const glTexture& t, GLenum pname, Out* out)
{
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        *out = (Out)t.min_filter;
        break;
    case GL_TEXTURE_MAG_FILTER:
        *out = (Out)t.mag_filter;
        break;
    case GL_TEXTURE_WRAP_S:
        *out = (Out)t.wrap_s;
        break;
    case GL_TEXTURE_WRAP_T:
        *out = (Out)t.wrap_t;
        break;
    case GL_TEXTURE_WRAP_R:
        *out = (Out)t.wrap_r;
        break;
    default:
        break;
    }
}

/* A program's output count as the draw path can use it: 0..GL_MAX_VS_OUTPUTS, the
 * size of the interpolation table and of the clipper's per-vertex temporaries. */
int output_count(GLsizei n) { return std::clamp(n, 0, GL_MAX_VS_OUTPUTS); }

void copy_interp(int* dst, GLsizei n, const GLint* modes)
{
    if (modes && n > 0)
        std::copy_n(modes, std::min(n, GL_MAX_VS_OUTPUTS), dst);
}

} // namespace

namespace lx::gl {

glTexture texture_defaults(int type_index)
{
    const bool rect = type_index == texture_type_index(GL_TEXTURE_RECTANGLE);
    glTexture f = {};
    f.type_index = type_index;
    f.mag_filter = GL_LINEAR;
    f.min_filter = rect ? GL_LINEAR : GL_NEAREST;
    f.wrap_s = f.wrap_t = f.wrap_r = rect ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    f.type = GL_UNSIGNED_BYTE;
    f.format = GL_RGBA;
    f.components = 4;
    f.user_owned = 1; /* no block yet: nothing for the GL to free */
    return f;
}

void texture_first_bind(glTexture* t, GLenum target)
{
    /* An untyped name may still carry a GL-owned block from an image call
     * made by name before any bind; the reset below would lose it. */
    texture_free_storage(t);
    *t = texture_defaults(texture_type_index(target));
    texture_storage_changed(ctx(), t);
}

void texture_set_sampling(glTexture* t, int type_index, std::optional<GLenum> min_filter,
                          std::optional<GLenum> mag_filter, std::optional<GLenum> wrap)
{
    const bool has_r = type_index == texture_type_index(GL_TEXTURE_CUBE_MAP) ||
                       type_index == texture_type_index(GL_TEXTURE_3D);
    const struct {
        GLenum pname;
        std::optional<GLenum> value;
    } params[] = {{GL_TEXTURE_WRAP_S, wrap},
                  {GL_TEXTURE_WRAP_T, wrap},
                  {GL_TEXTURE_WRAP_R, has_r ? wrap : std::nullopt},
                  {GL_TEXTURE_MIN_FILTER, min_filter},
                  {GL_TEXTURE_MAG_FILTER, mag_filter}};
    for (const auto& p : params)
        if (p.value)
            set_tex_param(*t, p.pname, (GLint)*p.value);
}

} // namespace lx::gl

extern "C" {

/* ---- vertex arrays -------------------------------------------------------- */

void glGenVertexArrays(GLsizei n, GLuint* arrays)
{
    if (n <= 0)
        return;
    dynarr_glVertex_Array* list = &ctx()->vertex_arrays;
    int pos = n; /* arrays[pos..n) are filled; names go in from the top down */
    for (int64_t i = 1; i < list->size && pos > 0; i++) {
        if (list->a[i].deleted) {
            list->a[i] = glVertex_Array{};
            arrays[--pos] = (GLuint)i;
        }
    }
    while (pos > 0 && dyn_push_glVertex_Array(list, glVertex_Array{}))
        arrays[--pos] = (GLuint)(list->size - 1);
    std::fill_n(arrays, pos, 0u);
}

void glDeleteVertexArrays(GLsizei n, const GLuint* arrays)
{
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++) {
        GLuint name = arrays[k];
        if (name == 0 || name >= c->vertex_arrays.size)
            continue;
        /* Draws go on reading the deleted array's attributes through entry 0;
         * the element binding already equals the copied element_buffer. */
        if (name == c->bound_vertex_array) {
            c->vertex_arrays.a[0] = c->vertex_arrays.a[name];
            c->bound_vertex_array = 0;
        }
        c->vertex_arrays.a[name].deleted = 1;
    }
}

void glBindVertexArray(GLuint array)
{
    glContext* c = ctx();
    c->bound_vertex_array = array;
    c->bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER] =
        c->vertex_arrays.a[array].element_buffer;
}

/* ---- buffers -------------------------------------------------------------- */

void glGenBuffers(GLsizei n, GLuint* buffers)
{
    gen_ascending(
        &ctx()->buffers, n, buffers, [](glBuffer& b) { b.deleted = 0; }, glBuffer{},
        dyn_extend_glBuffer);
}

void glDeleteBuffers(GLsizei n, const GLuint* buffers)
{
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++) {
        GLuint name = buffers[k];
        if (name == 0 || name >= c->buffers.size)
            continue;
        glBuffer& b = c->buffers.a[name];
        if (c->bound_buffers[b.target_index] == name)
            c->bound_buffers[b.target_index] = 0;
        if (!b.user_owned)
            std::free(b.data);
        b.data = nullptr;
        b.deleted = 1;
        b.user_owned = 0;
    }
}

void glBindBuffer(GLenum target, GLuint buffer)
{
    glContext* c = ctx();
    int slot = (int)target - GL_ARRAY_BUFFER;
    c->bound_buffers[slot] = buffer;
    c->buffers.a[buffer].target_index = slot;
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        bound_vertex_array(c).element_buffer = buffer;
}

void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum)
{
    glBuffer& b = bound_buffer(ctx(), target);
    set_buffer_block(b, resize_block(b.data, !b.user_owned, size), size, data);
}

void glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum)
{
    glBuffer& b = ctx()->buffers.a[buffer];
    if (!b.user_owned)
        std::free(b.data);
    b.data = nullptr;
    set_buffer_block(b, size > 0 ? std::malloc((size_t)size) : nullptr, size, data);
}

void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    copy_sub_data(bound_buffer(ctx(), target), offset, size, data);
}

void glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data)
{
    copy_sub_data(ctx()->buffers.a[buffer], offset, size, data);
}

void uglBufferData(GLenum target, GLsizei size, void* data)
{
    glContext* c = ctx();
    glBuffer& b = bound_buffer(c, target);
    if (!b.user_owned)
        std::free(b.data);
    b.data = data;
    b.user_owned = 1;
    b.size = size;
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        bound_vertex_array(c).element_buffer =
            c->bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER];
}

void* glMapBuffer(GLenum target, GLenum) { return bound_buffer(ctx(), target).data; }

void* glMapNamedBuffer(GLuint buffer, GLenum) { return ctx()->buffers.a[buffer].data; }

void uglGetBufferData(GLuint buffer, void** out) { *out = ctx()->buffers.a[buffer].data; }

/* ---- vertex attributes ---------------------------------------------------- */

void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const void* offset)
{
    /* An implied stride (size x type bytes) that no int holds is refused with the
     * rest of the call, as are an unknown type and a slot past the last. */
    if (type < GL_UNSIGNED_BYTE || type > GL_DOUBLE || index >= GL_VERTEX_ATTRIB_SLOTS)
        return;
    const int64_t packed = (int64_t)size * kTypeBytes[type - GL_UNSIGNED_BYTE];
    if (!stride && (packed < INT32_MIN || packed > INT32_MAX))
        return;
    glContext* c = ctx();
    glVertex_Attrib& a = bound_vertex_array(c).attribs[index];
    a.size = size;
    a.type = type;
    a.normalized = normalized;
    a.stride = stride ? stride : (int)packed;
    a.offset = (int64_t)(intptr_t)offset;
    a.buffer = c->bound_buffers[GL_ARRAY_BUFFER - GL_ARRAY_BUFFER];
}

void glEnableVertexAttribArray(GLuint index)
{
    bound_vertex_array(ctx()).attribs[index].enabled = 1;
}

void glDisableVertexAttribArray(GLuint index)
{
    bound_vertex_array(ctx()).attribs[index].enabled = 0;
}

void glEnableVertexArrayAttrib(GLuint array, GLuint index)
{
    ctx()->vertex_arrays.a[array].attribs[index].enabled = 1;
}

void glDisableVertexArrayAttrib(GLuint array, GLuint index)
{
    ctx()->vertex_arrays.a[array].attribs[index].enabled = 0;
}

void glVertexAttribDivisor(GLuint index, GLuint divisor)
{
    bound_vertex_array(ctx()).attribs[index].divisor = divisor;
}

/* ---- texture objects ------------------------------------------------------ */

void glGenTextures(GLsizei n, GLuint* textures)
{
    glTexture fresh = {};
    fresh.type_index = GL_TEXTURE_UNBOUND;
    /* A name handed out again starts as empty as a new one. */
    gen_ascending(
        &ctx()->textures, n, textures,
        [&fresh](glTexture& t) {
            texture_free_storage(&t);
            t = fresh;
        },
        fresh, dyn_extend_glTexture);
}

void glCreateTextures(GLenum target, GLsizei n, GLuint* textures)
{
    glGenTextures(n, textures);
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++)
        if (textures[k])
            texture_first_bind(texture_list_entry(c, textures[k]), target);
}

/* The first bind gives a name its type. Binding a typed name to a target of
 * another type, an error in GL, makes it a new texture of that type here: its
 * storage was laid out for the old type (six faces, or one), and keeping it under
 * the new one would let lookups and uploads read it by the wrong layout. It also
 * leaves the old type's binding. Unknown targets and names not handed out (or
 * deleted) are ignored. */
void glBindTexture(GLenum target, GLuint texture)
{
    glContext* c = ctx();
    const int type = texture_type_index(target);
    if (!is_texture_type(type))
        return;
    if (texture == 0) {
        c->bound_textures[type] = 0;
        return;
    }
    glTexture* t = texture_live_entry(c, texture);
    if (!t)
        return;
    if (t->type_index != type) {
        if (is_texture_type(t->type_index) && c->bound_textures[t->type_index] == texture)
            c->bound_textures[t->type_index] = 0;
        texture_first_bind(t, target);
    }
    c->bound_textures[type] = texture;
}

void glDeleteTextures(GLsizei n, const GLuint* textures)
{
    glContext* c = ctx();
    for (GLsizei k = 0; k < n; k++) {
        GLuint name = textures[k];
        if (name == 0 || name >= c->textures.size)
            continue;
        glTexture& t = c->textures.a[name];
        for (GLuint& bound : c->bound_textures)
            if (bound == name)
                bound = 0;
        texture_release_storage(&t);
        t.type_index = GL_TEXTURE_UNBOUND;
        t.deleted = 1;
    }
}

void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    set_tex_param(*bound_texture(ctx(), target), pname, param);
}

void glTextureParameteri(GLuint texture, GLenum pname, GLint param)
{
    if (glTexture* t = texture_live_entry(ctx(), texture))
        set_tex_param(*t, pname, param);
}

void uglSetTextureSampling(GLuint texture, GLenum min_filter, GLenum mag_filter, GLenum wrap)
{
    const auto given = [](GLenum v) { return v ? std::optional<GLenum>(v) : std::nullopt; };
    if (glTexture* t = texture_live_entry(ctx(), texture))
        texture_set_sampling(t, t->type_index, given(min_filter), given(mag_filter), given(wrap));
}

void glGetTexParameteriv(GLenum target, GLenum pname, GLint* out)
{
    get_tex_param(*bound_texture(ctx(), target), pname, out);
}

void glGetTexParameterIiv(GLenum target, GLenum pname, GLint* out)
{
    get_tex_param(*bound_texture(ctx(), target), pname, out);
}

void glGetTexParameterIuiv(GLenum target, GLenum pname, GLuint* out)
{
    get_tex_param(*bound_texture(ctx(), target), pname, out);
}

void glGetTextureParameteriv(GLuint texture, GLenum pname, GLint* out)
{
    get_tex_param(*texture_list_entry(ctx(), texture), pname, out);
}

void glGetTextureParameterIiv(GLuint texture, GLenum pname, GLint* out)
{
    get_tex_param(*texture_list_entry(ctx(), texture), pname, out);
}

void glGetTextureParameterIuiv(GLuint texture, GLenum pname, GLuint* out)
{
    get_tex_param(*texture_list_entry(ctx(), texture), pname, out);
}

/* ---- programs -------------------------------------------------------------- */

GLuint uglCreateProgram(vertex_shader_fn vs, fragment_shader_fn fs, GLsizei n,
                        const GLint* interpolation, GLboolean flag)
{
    glContext* c = ctx();
    glProgram p = {};
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.vs_output_count = output_count(n);
    copy_interp(p.interpolation, n, interpolation);
    p.program_flag = flag;

    dynarr_glProgram* list = &c->programs;
    /* The current program stays in use even when deleted, so its entry must
     * not be overwritten under the running draw state. */
    for (int64_t i = 1; i < list->size; i++) {
        if (list->a[i].deleted && i != c->current_program) {
            list->a[i] = p;
            return (GLuint)i;
        }
    }
    if (!dyn_push_glProgram(list, p))
        return 0;
    /* Growth may have moved the storage vs_out_interp points into. */
    c->vs_out_interp = list->a[c->current_program].interpolation;
    return (GLuint)(list->size - 1);
}

GLuint uglCreateFragProgram(fragment_shader_fn fs, GLboolean flag)
{
    return uglCreateProgram(default_vs, fs, 0, nullptr, flag);
}

void glDeleteProgram(GLuint program)
{
    if (program)
        ctx()->programs.a[program].deleted = 1;
}

GLboolean glIsProgram(GLuint program)
{
    glContext* c = ctx();
    return program != 0 && program < c->programs.size && !c->programs.a[program].deleted;
}

void uglSetUniform(void* uniform)
{
    glContext* c = ctx();
    c->programs.a[c->current_program].uniform = uniform;
}

void uglSetProgramUniform(GLuint program, void* uniform)
{
    ctx()->programs.a[program].uniform = uniform;
}

void uglSetInterp(GLsizei n, const GLint* interpolation)
{
    glContext* c = ctx();
    glProgram& p = c->programs.a[c->current_program];
    p.vs_output_count = output_count(n);
    copy_interp(p.interpolation, n, interpolation);
    c->vs_out_count = p.vs_output_count;
    c->vs_out_interp = p.interpolation;
}

} // extern "C"
