/* draw.cpp - the draw calls, attribute fetch, the vertex stage and primitive
 * assembly. Clipping and triangle set-up are in clip.cpp.
 *
 * Everything fixed for a draw (attribute converters and their buffer bounds, the
 * index reader, the line rasterizer, the provoking convention) is resolved once
 * before the vertex loop; the loops themselves only index and call.
 */
#include <cstdint>
#include <cstring>
#include <limits>

#include "gl/draw.h"
#include "gl/draw_internal.hpp"

using namespace lx::gl;

namespace lx::gl {

raster_targets draw_raster_targets = {rasterize_point, rasterize_line, rasterize_smooth_line};

} // namespace lx::gl

namespace {

/* ---- attribute conversion ------------------------------------------------------ */

template <class T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> float as_float(T v) { return (float)v; }

/* A double beyond the float range becomes an infinity of its sign (a plain
 * conversion of such a value has no defined result). */
float double_as_float(double d)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax)
        return std::numeric_limits<float>::infinity();
    if (d < -kMax)
        return -std::numeric_limits<float>::infinity();
    return (float)d;
}

/* The normalized forms, all in single precision after converting v to float.
 * Signed shorts and ints map to 0..1 and unsigned ints divide by 2^32. */
float norm_ubyte(uint8_t v) { return (float)v / 255.0f; }
float norm_byte(int8_t v) { return ((float)v + 128.0f) / 255.0f * 2.0f - 1.0f; }
float norm_ushort(uint16_t v) { return (float)v / 65535.0f; }
float norm_short(int16_t v) { return ((float)v + 32768.0f) / 65535.0f; }
float norm_uint(uint32_t v) { return (float)v * 0x1p-32f; }
float norm_int(int32_t v) { return ((float)v + 2147483648.0f) * 0x1p-32f; }

using convert_fn = void (*)(float* out, const unsigned char* p, int n);

template <class T, float (*F)(T)> void convert_n(float* out, const unsigned char* p, int n)
{
    for (int k = 0; k < n; k++)
        out[k] = F(load<T>(p + k * sizeof(T)));
}

struct attrib_type {
    int bytes;
    convert_fn plain, normalized;
};

/* GL_UNSIGNED_BYTE .. GL_DOUBLE; floats and doubles ignore the normalized flag. */
constexpr attrib_type kAttribTypes[] = {
    {1, convert_n<uint8_t, as_float<uint8_t>>, convert_n<uint8_t, norm_ubyte>},
    {1, convert_n<int8_t, as_float<int8_t>>, convert_n<int8_t, norm_byte>},
    {2, convert_n<uint16_t, as_float<uint16_t>>, convert_n<uint16_t, norm_ushort>},
    {2, convert_n<int16_t, as_float<int16_t>>, convert_n<int16_t, norm_short>},
    {4, convert_n<uint32_t, as_float<uint32_t>>, convert_n<uint32_t, norm_uint>},
    {4, convert_n<int32_t, as_float<int32_t>>, convert_n<int32_t, norm_int>},
    {4, convert_n<float, as_float<float>>, convert_n<float, as_float<float>>},
    {8, convert_n<double, double_as_float>, convert_n<double, double_as_float>},
};
constexpr int kAttribTypeCount = (int)(sizeof kAttribTypes / sizeof kAttribTypes[0]);

/* One attribute resolved for a draw. Element i starts at byte offset + stride x i
 * of the GL buffer's block (checked against its extent) or, for buffer 0, at that
 * client address. */
struct attrib_fetch {
    int slot;
    const unsigned char* block; /* NULL: client memory */
    int64_t extent;             /* bytes of the GL buffer's block */
    int64_t offset;
    int64_t stride;
    int64_t bytes; /* bytes one element reads */
    int components;
    convert_fn convert;
};

attrib_fetch resolve_attrib(const glContext* c, const glVertex_Attrib& a, int slot)
{
    attrib_fetch f = {};
    f.slot = slot;
    f.offset = a.offset;
    f.stride = a.stride;
    const int type = (int)a.type - GL_UNSIGNED_BYTE;
    if (type < 0 || type >= kAttribTypeCount || a.size <= 0)
        return f; /* nothing to convert: the preset stays */
    const attrib_type& t = kAttribTypes[type];
    f.components = a.size > 4 ? 4 : a.size;
    f.bytes = (int64_t)f.components * t.bytes;
    f.convert = a.normalized ? t.normalized : t.plain;
    if (a.buffer != 0) {
        const bool named = (int64_t)a.buffer < c->buffers.size;
        const glBuffer* b = named ? &c->buffers.a[a.buffer] : nullptr;
        f.block = b && b->data && b->size > 0 ? (const unsigned char*)b->data : nullptr;
        f.extent = f.block ? b->size : 0;
        if (!f.block)
            f.components = 0; /* no storage: every element is out of range */
    }
    return f;
}

void fetch_attrib(const attrib_fetch& f, int64_t element, vec4* out)
{
    *out = vec4{0.0f, 0.0f, 0.0f, 1.0f};
    if (f.components == 0)
        return;
    const unsigned char* p;
    if (f.block) {
        int64_t at;
        if (__builtin_mul_overflow(f.stride, element, &at) ||
            __builtin_add_overflow(at, f.offset, &at) || at < 0 || at > f.extent - f.bytes)
            return;
        p = f.block + at;
    } else {
        /* Client memory is the caller's to keep valid; the address wraps like the
         * pointer arithmetic it stands for. */
        p = (const unsigned char*)(uintptr_t)((uint64_t)f.offset +
                                              (uint64_t)f.stride * (uint64_t)element);
    }
    f.convert(&out->x, p, f.components);
}

/* ---- index lists -------------------------------------------------------------- */

GLenum index_type_of(GLenum type)
{
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT ? type : (GLenum)GL_UNSIGNED_INT;
}

int index_bytes(GLenum type)
{
    return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
}

/* The first byte of a draw's index list, or NULL when the list does not lie
 * inside the bound element buffer (or that buffer has no storage). */
const unsigned char* resolve_indices(const glContext* c, const void* indices, int count,
                                     GLenum type)
{
    if (!c->bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER])
        return (const unsigned char*)indices;
    const GLuint name = c->vertex_arrays.a[c->bound_vertex_array].element_buffer;
    if ((int64_t)name >= c->buffers.size)
        return nullptr;
    const glBuffer& b = c->buffers.a[name];
    const int64_t offset = (int64_t)(intptr_t)indices;
    const int64_t bytes = (int64_t)count * index_bytes(type);
    if (!b.data || offset < 0 || offset > (int64_t)b.size - bytes)
        return nullptr;
    return (const unsigned char*)b.data + offset;
}

/* ---- vertex stage -------------------------------------------------------------- */

void run_vertex_shader(glContext* c, const glProgram& p, int slot)
{
    float* out = c->vs_out_buffer + (int64_t)slot * c->vs_out_count;
    p.vertex_shader(out, c->attrib_values, &c->builtins, p.uniform);
    glVertex& v = c->processed_vertices.a[slot];
    v.varyings = out;
    v.clip_pos = c->builtins.gl_Position;
    v.outcode = clip_outcode(v.clip_pos, c->depth_clamp);
}

/* Slot i takes vertex index index_of(i); there is no vertex cache. */
template <class IndexOf>
void shade_slots(glContext* c, const glProgram& p, const attrib_fetch* fetches, int fetch_count,
                 int count, IndexOf index_of)
{
    for (int i = 0; i < count; i++) {
        const int64_t index = index_of(i);
        for (int k = 0; k < fetch_count; k++)
            fetch_attrib(fetches[k], index, &c->attrib_values[fetches[k].slot]);
        run_vertex_shader(c, p, i);
    }
}

/* Room for count slots: grown to the start size plus count, as one 64-bit sum
 * whatever the writable start size holds. */
bool reserve_slots(glContext* c, int count)
{
    dynarr_glVertex* pv = &c->processed_vertices;
    if (pv->capacity >= count)
        return true;
    const int64_t start = DYN_glVertex_SZ < 0 ? 0 : DYN_glVertex_SZ;
    const int64_t room = start > INT64_MAX - count ? INT64_MAX : start + count;
    return dyn_set_cap_glVertex(pv, room) != 0;
}

/* ---- primitive assembly --------------------------------------------------------- */

void assemble_triangle(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    if (a->outcode & b->outcode & c->outcode)
        return;
    a->edge_visible = b->edge_visible = c->edge_visible = 1;
    if (a->outcode | b->outcode | c->outcode)
        clip_triangle(a, b, c, provoking, 0);
    else
        setup_triangle(a, b, c, provoking);
}

void assemble_points(glContext* c, glVertex* v, int count, point_raster_fn point)
{
    for (int k = 0; k < count; k++) {
        glVertex* p = &v[k];
        /* Points are tested against the near and far planes only. */
        if (p->outcode & (OUT_NEAR | OUT_FAR))
            continue;
        p->win_pos = mult_m4_v4(c->viewport_matrix, p->clip_pos);
        const float w = p->win_pos.w;
        if (!(w > 0.0f) || !window_position_usable(p->win_pos.x / w, p->win_pos.y / w))
            continue;
        point(p, 0.0f);
    }
}

void assemble(glContext* c, GLenum mode, int count)
{
    glVertex* v = c->processed_vertices.a;
    const bool last = c->provoking_vertex == GL_LAST_VERTEX_CONVENTION;
    const line_raster_fn line =
        c->line_smooth ? draw_raster_targets.smooth_line : draw_raster_targets.line;
    switch (mode) {
    case GL_POINTS:
        assemble_points(c, v, count, draw_raster_targets.point);
        break;
    case GL_LINES:
        for (int k = 0; k + 1 < count; k += 2)
            clip_line_to(c, line, &v[k], &v[k + 1]);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (int k = 0; k + 1 < count; k++)
            clip_line_to(c, line, &v[k], &v[k + 1]);
        if (mode == GL_LINE_LOOP)
            clip_line_to(c, line, &v[count - 1], &v[0]);
        break;
    case GL_TRIANGLES:
        for (int k = 0; k + 2 < count; k += 3)
            assemble_triangle(&v[k], &v[k + 1], &v[k + 2], last ? k + 2 : k);
        break;
    case GL_TRIANGLE_STRIP:
        /* Odd triangles swap their first two vertices to keep the strip's winding. */
        for (int k = 0; k + 2 < count; k++) {
            const int first = k % 2 ? k + 1 : k, second = k % 2 ? k : k + 1;
            assemble_triangle(&v[first], &v[second], &v[k + 2], last ? k + 2 : k);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int k = 0; k + 2 < count; k++)
            assemble_triangle(&v[0], &v[k + 1], &v[k + 2], last ? k + 2 : k + 1);
        break;
    default:
        break;
    }
}

template <class T> int64_t read_index(const unsigned char* list, int i)
{
    /* Stored unsigned, used as a signed 32-bit element number. */
    return (int32_t)load<T>(list + (size_t)i * sizeof(T));
}

} // namespace

extern "C" {

void read_vertex_attribute(vec4* out, const glVertex_Attrib* attrib, GLint element)
{
    fetch_attrib(resolve_attrib(ctx(), *attrib, 0), element, out);
}

void shade_vertex(const glVertex_Array* array, const int* attribs, int attrib_count,
                  GLint vertex_index, int slot)
{
    glContext* c = ctx();
    const glProgram& p = c->programs.a[c->current_program];
    if (!p.vertex_shader || slot < 0 || slot >= c->processed_vertices.capacity ||
        c->vs_out_count < 0 || c->vs_out_count > GL_MAX_VS_OUTPUTS ||
        ((int64_t)slot + 1) * c->vs_out_count > VS_OUT_FLOATS)
        return;
    for (int k = 0; k < attrib_count; k++)
        read_vertex_attribute(&c->attrib_values[attribs[k]], &array->attribs[attribs[k]],
                              vertex_index);
    run_vertex_shader(c, p, slot);
}

void execute_draw(GLenum mode, const void* first_or_indices, GLsizei count, GLint instance,
                  GLuint baseinstance, GLenum index_type)
{
    glContext* c = ctx();
    if (count <= 0)
        return;
    const glProgram& p = c->programs.a[c->current_program];
    /* Every slot's outputs must fit the vertex-output block and the clipper's
     * 32-float temporaries; otherwise nothing is drawn. */
    if (!p.vertex_shader || c->vs_out_count < 0 || c->vs_out_count > GL_MAX_VS_OUTPUTS ||
        (int64_t)count * c->vs_out_count > VS_OUT_FLOATS)
        return;
    const unsigned char* indices = nullptr;
    if (index_type != 0) {
        indices = resolve_indices(c, first_or_indices, count, index_type);
        if (!indices)
            return;
    }
    if (!reserve_slots(c, count))
        return;

    const glVertex_Array& va = c->vertex_arrays.a[c->bound_vertex_array];
    attrib_fetch per_vertex[GL_VERTEX_ATTRIB_SLOTS];
    int per_vertex_count = 0;
    for (int i = 0; i < GL_VERTEX_ATTRIB_SLOTS; i++) {
        const glVertex_Attrib& a = va.attribs[i];
        if (!a.enabled)
            continue;
        if (a.divisor == 0) {
            per_vertex[per_vertex_count++] = resolve_attrib(c, a, i);
        } else if ((GLuint)instance % a.divisor == 0) {
            const GLuint element = baseinstance + (GLuint)instance / a.divisor;
            fetch_attrib(resolve_attrib(c, a, i), (int32_t)element, &c->attrib_values[i]);
        }
    }

    c->builtins.gl_InstanceID = instance;
    c->builtins.gl_BaseInstance = (int)baseinstance;

    switch (index_type) {
    case 0: {
        const int64_t first = (int64_t)(intptr_t)first_or_indices;
        shade_slots(c, p, per_vertex, per_vertex_count, count,
                    [first](int i) { return (int64_t)(int32_t)(uint32_t)(first + i); });
        break;
    }
    case GL_UNSIGNED_BYTE:
        shade_slots(c, p, per_vertex, per_vertex_count, count,
                    [indices](int i) { return read_index<uint8_t>(indices, i); });
        break;
    case GL_UNSIGNED_SHORT:
        shade_slots(c, p, per_vertex, per_vertex_count, count,
                    [indices](int i) { return read_index<uint16_t>(indices, i); });
        break;
    default:
        shade_slots(c, p, per_vertex, per_vertex_count, count,
                    [indices](int i) { return read_index<uint32_t>(indices, i); });
        break;
    }
    assemble(c, mode, count);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (count != 0)
        execute_draw(mode, (const void*)(intptr_t)first, count, 0, 0, 0);
}

void glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount)
{
    for (GLsizei i = 0; i < drawcount; i++)
        glDrawArrays(mode, first[i], count[i]);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (count != 0)
        execute_draw(mode, indices, count, 0, 0, index_type_of(type));
}

void glMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices,
                         GLsizei drawcount)
{
    for (GLsizei i = 0; i < drawcount; i++)
        glDrawElements(mode, count[i], type, indices[i]);
}

void glDrawArraysInstancedBaseInstance(GLenum mode, GLint first, GLsizei count,
                                       GLsizei instancecount, GLuint baseinstance)
{
    if (count == 0)
        return;
    for (GLsizei i = 0; i < instancecount; i++)
        execute_draw(mode, (const void*)(intptr_t)first, count, i, baseinstance, 0);
}

void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount)
{
    glDrawArraysInstancedBaseInstance(mode, first, count, instancecount, 0);
}

void glDrawElementsInstancedBaseInstance(GLenum mode, GLsizei count, GLenum type,
                                         const void* indices, GLsizei instancecount,
                                         GLuint baseinstance)
{
    if (count == 0)
        return;
    for (GLsizei i = 0; i < instancecount; i++)
        execute_draw(mode, indices, count, i, baseinstance, index_type_of(type));
}

void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                             GLsizei instancecount)
{
    glDrawElementsInstancedBaseInstance(mode, count, type, indices, instancecount, 0);
}

} // extern "C"
