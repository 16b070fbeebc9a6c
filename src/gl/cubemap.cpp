/* cubemap.cpp - cube-map lookups: face selection from a direction, level of
 * detail, and face sampling either clipped to the face by its wrap modes or
 * continued seamlessly onto the neighbouring faces.
 */
#include <algorithm>

#include "gl/cubemap.h"
#include "gl/sample_internal.hpp"

namespace lx::gl {

namespace {

constexpr int type_cube = texture_type_index(GL_TEXTURE_CUBE_MAP);

enum Face { pos_x, neg_x, pos_y, neg_y, pos_z, neg_z };

/* Ties go to Y over X and to Z over both; the zero vector selects +Z. */
inline int select_face(float x, float y, float z)
{
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax > ay && ax > az)
        return x == ax ? pos_x : neg_x;
    if (ay > az)
        return y == ay ? pos_y : neg_y;
    return z == az ? pos_z : neg_z;
}

struct FacePoint {
    float s, t;
};

/* (s, t) of the point (x, y, z) projected onto face f, whichever face the
 * point itself would select (the gradient LOD projects neighbours this way). */
inline FacePoint project_to_face(int f, float x, float y, float z)
{
    float sc, tc, ma;
    switch (f) {
    case pos_x:
        sc = -z, tc = -y, ma = x;
        break;
    case neg_x:
        sc = z, tc = -y, ma = x;
        break;
    case pos_y:
        sc = x, tc = z, ma = y;
        break;
    case neg_y:
        sc = x, tc = -z, ma = y;
        break;
    case pos_z:
        sc = x, tc = -y, ma = z;
        break;
    default:
        sc = -x, tc = -y, ma = z;
        break;
    }
    /* The lower bound on ma keeps the zero direction finite: it reads the face
     * centre. */
    const float mp = std::fmax(std::fabs(ma), 1e-20f);
    return {(sc / mp + 1.0f) * 0.5f, (tc / mp + 1.0f) * 0.5f};
}

/* ---- seamless addressing ----------------------------------------------------
 * Where a texel one step past an edge of a face lies: the neighbouring face and
 * its column and row, each an expression in (i, j) and m = edge length - 1. */

enum EdgeCoord : uint8_t { at_0, at_m, at_i, at_j, at_m_minus_i, at_m_minus_j };

struct EdgeLink {
    uint8_t face;
    EdgeCoord col, row;
};

/* Per face, the sides i < 0, i > m, j < 0, j > m. */
// clang-format off
constexpr EdgeLink edge_links[6][4] = {
    /* +X */ {{pos_z, at_m, at_j},         {neg_z, at_0, at_j},
              {pos_y, at_m, at_m_minus_i}, {neg_y, at_m, at_i}},
    /* -X */ {{neg_z, at_m, at_j},         {pos_z, at_0, at_j},
              {pos_y, at_0, at_i},         {neg_y, at_0, at_m_minus_i}},
    /* +Y */ {{neg_x, at_j, at_0},         {pos_x, at_m_minus_j, at_0},
              {neg_z, at_m_minus_i, at_0}, {pos_z, at_i, at_0}},
    /* -Y */ {{neg_x, at_m_minus_j, at_m}, {pos_x, at_j, at_m},
              {pos_z, at_i, at_m},         {neg_z, at_m_minus_i, at_m}},
    /* +Z */ {{neg_x, at_m, at_j},         {pos_x, at_0, at_j},
              {pos_y, at_i, at_m},         {neg_y, at_i, at_0}},
    /* -Z */ {{pos_x, at_m, at_j},         {neg_x, at_0, at_j},
              {pos_y, at_m_minus_i, at_0}, {neg_y, at_m_minus_i, at_m}},
};
// clang-format on

enum Side { side_left, side_right, side_top, side_bottom };

constexpr int edge_coord(EdgeCoord c, int i, int j, int m)
{
    switch (c) {
    case at_0:
        return 0;
    case at_m:
        return m;
    case at_i:
        return i;
    case at_j:
        return j;
    case at_m_minus_i:
        return m - i;
    default:
        return m - j;
    }
}

/* Texel (i, j), both inside, of face f; faces are face_size texels apart and
 * n texels wide and high. */
template <class Decode>
inline vec4 cube_texel(Decode decode, const glTexture* t, const void* data, ptrdiff_t face_size,
                       int n, int f, int i, int j)
{
    return decode(data, f * face_size + (ptrdiff_t)stored_row(t, j, n) * n + i);
}

template <class Decode>
inline vec4 fetch_across_edge(Decode decode, const glTexture* t, const void* data,
                              ptrdiff_t face_size, int n, int f, Side side, int i, int j)
{
    const EdgeLink& e = edge_links[f][side];
    const int m = n - 1;
    return cube_texel(decode, t, data, face_size, n, e.face, edge_coord(e.col, i, j, m),
                      edge_coord(e.row, i, j, m));
}

/* Texel (i, j) of face f, where i and j may lie one step outside the face: such
 * a texel is read from the neighbouring face, and a corner, which belongs to
 * no face, is the mean of the three texels that meet there. */
template <class Decode>
vec4 cube_texel_seamless(Decode decode, const glTexture* t, const void* data, ptrdiff_t face_size,
                         int n, int f, int i, int j)
{
    const int m = n - 1;
    const bool i_in = i >= 0 && i <= m, j_in = j >= 0 && j <= m;
    if (i_in && j_in)
        return cube_texel(decode, t, data, face_size, n, f, i, j);
    const Side col_side = i < 0 ? side_left : side_right;
    const Side row_side = j < 0 ? side_top : side_bottom;
    if (j_in)
        return fetch_across_edge(decode, t, data, face_size, n, f, col_side, i, j);
    if (i_in)
        return fetch_across_edge(decode, t, data, face_size, n, f, row_side, i, j);

    const int ie = i < 0 ? 0 : m, je = j < 0 ? 0 : m;
    const vec4 a = cube_texel(decode, t, data, face_size, n, f, ie, je);
    const vec4 b = fetch_across_edge(decode, t, data, face_size, n, f, col_side, i, je);
    const vec4 c = fetch_across_edge(decode, t, data, face_size, n, f, row_side, ie, j);
    const float third = 0.33333334f;
    return {(a.x + b.x + c.x) * third, (a.y + b.y + c.y) * third, (a.z + b.z + c.z) * third,
            (a.w + b.w + c.w) * third};
}

/* ---- face sampling ------------------------------------------------------------ */

/* Face f of one level of w x h faces, nearest for GL_NEAREST, bilinear
 * otherwise. Without the seamless capability this is the 2D level sampler
 * confined to the face; with it, nearest clamps into the face whatever the wrap
 * modes and bilinear reaches onto the neighbours. The seams join square faces
 * only: non-square faces (an adopted block) sample as without the capability. */
vec4 cube_level_sample(const glTexture* t, const void* data, int w, int h, int f, float s, float tc,
                       GLenum filter)
{
    const ptrdiff_t face_size = (ptrdiff_t)w * h;
    if (!ctx()->cube_map_seamless || w != h) {
        const void* face = static_cast<const char*>(data) + f * face_size * bytes_per_texel(t);
        return level_sample_2d(t, face, w, h, s, tc, filter);
    }
    const float u = to_texel_space(s, w), v = to_texel_space(tc, h);
    return visit_decoder(t, [&](auto decode) {
        if (filter == GL_NEAREST) {
            const int x = std::clamp(nearest_index(u), 0, w - 1);
            const int y = std::clamp(nearest_index(v), 0, h - 1);
            return decode(data, f * face_size + (ptrdiff_t)stored_row(t, y, h) * w + x);
        }
        const LinearAxis ax = linear_axis(u), ay = linear_axis(v);
        auto at = [&](int i, int j) {
            return cube_texel_seamless(decode, t, data, face_size, w, f, i, j);
        };
        return bilinear4(at(ax.i0, ay.i0), at(ax.i1, ay.i0), at(ax.i0, ay.i1), at(ax.i1, ay.i1),
                         ax.f, ay.f);
    });
}

vec4 cube_mip_sample(const glTexture* t, int f, float s, float tc, float lod)
{
    return select_mip(t, lod, [&](const glTexture_Level& lv, GLenum filter) {
        return cube_level_sample(t, lv.data, lv.w, lv.h, f, s, tc, filter);
    });
}

/* Does a lookup find six faces behind t? A channel bound to a 2D image but read
 * as a cube map would otherwise read six faces out of a one-face block. Adopted
 * blocks are held to the extent their adoption declared, like the GL's own. The
 * default cube map keeps its untyped type index, so name 0 is not held to it. */
bool holds_cube_faces(const glTexture* t, GLuint name)
{
    if (name != 0 && t->type_index != type_cube)
        return false;
    const int levels = is_mipmapped(t) ? t->level_count : 1;
    for (int k = 0; k < levels; k++)
        if (!texture_level_fits(t, k, 6))
            return false;
    return true;
}

const glTexture* resolve_cube(GLuint name)
{
    const glTexture* t = resolve_texture(name, type_cube);
    if (!t->data || !holds_cube_faces(t, name))
        return nullptr;
    return t;
}

vec4 sample_cube(const glTexture* t, int f, FacePoint p, const LevelChoice& choice)
{
    if (choice.use_mips)
        return cube_mip_sample(t, f, p.s, p.t, choice.lod);
    return cube_level_sample(t, t->data, t->w, t->h, f, p.s, p.t, choice.filter);
}

} // namespace

} // namespace lx::gl

using namespace lx::gl;

extern "C" {

/* The C entry points of the face sampler, mip selection and texel reads: the same
 * code the lookups above inline. Faces outside 0..5 read nothing. */

vec4 sample_cube_face_level(GLuint texture, int level, int face, float s, float tc, GLenum filter)
{
    const glTexture* t = resolve_cube(texture);
    const glTexture_Level* lv = t ? stored_level(t, level) : nullptr;
    if (!lv || face < 0 || face > neg_z)
        return no_storage_texel;
    return cube_level_sample(t, lv->data, lv->w, lv->h, face, s, tc, filter);
}

vec4 select_mip_cube(GLuint texture, int face, float s, float tc, float lod)
{
    const glTexture* t = resolve_cube(texture);
    if (!t || face < 0 || face > neg_z)
        return no_storage_texel;
    return cube_mip_sample(t, face, s, tc, lod);
}

vec4 fetch_cube_texel(GLuint texture, int level, int face, int i, int j)
{
    const glTexture* t = resolve_cube(texture);
    const glTexture_Level* lv = t ? stored_level(t, level) : nullptr;
    if (!lv || face < 0 || face > neg_z || i < 0 || j < 0 || i >= lv->w || j >= lv->h)
        return no_storage_texel;
    const ptrdiff_t face_size = (ptrdiff_t)lv->w * lv->h;
    return visit_decoder(t, [&](auto decode) {
        return cube_texel(decode, t, lv->data, face_size, lv->w, face, i, j);
    });
}

vec4 fetch_cube_texel_seamless(GLuint texture, int level, int face, int i, int j)
{
    const glTexture* t = resolve_cube(texture);
    const glTexture_Level* lv = t ? stored_level(t, level) : nullptr;
    /* The seams pair up edges of square faces only. */
    if (!lv || lv->w != lv->h || face < 0 || face > neg_z || i < -1 || j < -1 || i > lv->w ||
        j > lv->w)
        return no_storage_texel;
    const ptrdiff_t face_size = (ptrdiff_t)lv->w * lv->h;
    return visit_decoder(t, [&](auto decode) {
        return cube_texel_seamless(decode, t, lv->data, face_size, lv->w, face, i, j);
    });
}

vec4 texture_cubemap(GLuint texture, float x, float y, float z)
{
    const glTexture* t = resolve_cube(texture);
    if (!t)
        return no_storage_texel;
    const int f = select_face(x, y, z);
    const int size = std::max({t->w, t->h, 1});
    return sample_cube(t, f, project_to_face(f, x, y, z), choose_level_implicit(t, (float)size));
}

vec4 texture_cubemapLod(GLuint texture, float x, float y, float z, float lod)
{
    const glTexture* t = resolve_cube(texture);
    if (!t)
        return no_storage_texel;
    const int f = select_face(x, y, z);
    return sample_cube(t, f, project_to_face(f, x, y, z), choose_level_explicit(t, lod));
}

vec4 texture_cubemapGrad(GLuint texture, float x, float y, float z, float dPdx_x, float dPdx_y,
                         float dPdx_z, float dPdy_x, float dPdy_y, float dPdy_z)
{
    const glTexture* t = resolve_cube(texture);
    if (!t)
        return no_storage_texel;
    const int f = select_face(x, y, z);
    const FacePoint p0 = project_to_face(f, x, y, z);
    float lod = 0.0f;
    if (is_mipmapped(t)) {
        /* Both neighbours are measured on the direction's own face, so a step
         * across an edge still gives a distance in that face's texels. */
        const FacePoint p1 = project_to_face(f, x + dPdx_x, y + dPdx_y, z + dPdx_z);
        const FacePoint p2 = project_to_face(f, x + dPdy_x, y + dPdy_y, z + dPdy_z);
        lod = lod_from_grad_2d((float)t->w, (float)t->h, p1.s - p0.s, p1.t - p0.t, p2.s - p0.s,
                               p2.t - p0.t);
    }
    return sample_cube(t, f, p0, choose_level_explicit(t, lod));
}

} // extern "C"
