/* readback.cpp - glReadPixels and glBlitFramebuffer: copies out of the read buffer into
 * caller memory, and scaled copies from the read buffer into every draw buffer.
 *
 * Packed words go through unpack_color and back; for them that round trip is exact
 * (trunc(b / 255.0f * 255.0f) == b for every byte b), which is what lets the common cases
 * copy words and bytes directly instead of converting each texel.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/framebuffer_internal.hpp"

using namespace lx::gl;

namespace {

constexpr GLuint kOutsideWord = 0xFF000000u; /* (0, 0, 0, 1) packed */
constexpr vec4 kOutside = {0.0f, 0.0f, 0.0f, 1.0f};

int texel_bytes(const surface& s) { return s.type == GL_FLOAT ? 4 * s.components : 4; }

const uint8_t* texel_at(const surface& s, int64_t x, int64_t y)
{
    return s.lastrow + (x - y * s.width) * texel_bytes(s);
}

/* Texel (x, y) of the picture, which must lie inside it; float texels fill (p, q, r, s)
 * over (0, 0, 0, 1). */
vec4 read_texel(const surface& s, int64_t x, int64_t y)
{
    const uint8_t* p = texel_at(s, x, y);
    if (s.type != GL_FLOAT) {
        GLuint w;
        std::memcpy(&w, p, sizeof w);
        return unpack_color(w);
    }
    vec4 v = kOutside;
    std::memcpy(&v, p, sizeof(float) * (size_t)std::clamp(s.components, 0, 4));
    return v;
}

vec4 texel_or_outside(const surface& s, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < s.width && y < s.height ? read_texel(s, x, y) : kOutside;
}

/* The read buffer as a picture: the default buffer (the parked one while a framebuffer
 * draws), or the read framebuffer's read-buffer attachment when that framebuffer is
 * complete. False when there is nothing to read. */
bool read_source(glContext* c, surface* out)
{
    if (c->bound_read_framebuffer == 0) {
        const buffer_view& d = default_buffer(c);
        if (!d.pixels || !d.lastrow || d.width <= 0 || d.height <= 0)
            return false;
        *out = {reinterpret_cast<uint8_t*>(d.pixels),
                reinterpret_cast<uint8_t*>(d.lastrow),
                d.width,
                d.height,
                GL_UNSIGNED_BYTE,
                4};
        return true;
    }
    glFBO* f = framebuffer_entry(c, c->bound_read_framebuffer);
    if (!f || f->deleted || check_framebuffer_complete(f) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    unsigned slot = f->read_buffer - GL_COLOR_ATTACHMENT0; /* GL_NONE falls outside */
    return slot < GL_COLOR_ATTACHMENT_SLOTS &&
           attachment_surface(c, f->color_attachments[slot], out);
}

/* ---- glReadPixels ------------------------------------------------------------------------ */

/* The components a read-back format writes, in the order written: 0 red .. 3 alpha. */
struct PixelLayout {
    int count;
    int8_t channel[4];
    bool is_rgba() const { return count == 4 && channel[0] == 0 && channel[3] == 3; }
};

constexpr PixelLayout pixel_layout(GLenum format)
{
    switch (format) {
    case GL_RED:
    case GL_LUMINANCE:
        return {1, {0}};
    case GL_ALPHA:
    case GL_COLOR_INDEX:
        return {1, {3}};
    case GL_RG:
        return {2, {0, 1}};
    case GL_LUMINANCE_ALPHA:
        return {2, {0, 3}};
    case GL_RGB:
        return {3, {0, 1, 2}};
    case GL_BGR:
        return {3, {2, 1, 0}};
    case GL_BGRA:
        return {4, {2, 1, 0, 3}};
    case GL_ABGR_EXT:
        return {4, {3, 2, 1, 0}};
    default:
        return {4, {0, 1, 2, 3}};
    }
}

/* Integer part of c x 255, unclamped, stored as its low byte. Converting a float outside
 * the int range (or NaN) to int is undefined, so those give 0. */
inline uint8_t wrap_to_byte(float c)
{
    const float v = c * 255.0f;
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return 0;
    return (uint8_t)(int32_t)v;
}

struct ReadRow {
    const surface& src;
    PixelLayout layout;
    bool bytes; /* GL_UNSIGNED_BYTE output; floats otherwise */

    size_t pixel_bytes() const { return (size_t)layout.count * (bytes ? 1 : sizeof(float)); }

    void put(uint8_t* out, const vec4& v) const
    {
        const float* f = &v.x;
        for (int k = 0; k < layout.count; k++) {
            if (bytes)
                out[k] = wrap_to_byte(f[layout.channel[k]]);
            else
                std::memcpy(out + k * sizeof(float), &f[layout.channel[k]], sizeof(float));
        }
    }

    void put_word(uint8_t* out, GLuint w) const
    {
        for (int k = 0; k < layout.count; k++)
            out[k] = (uint8_t)(w >> (8 * layout.channel[k]));
    }

    /* Output pixels [from, to) of one row, all outside the source. */
    void fill_outside(uint8_t* out, int64_t from, int64_t to) const
    {
        uint8_t one[4 * sizeof(float)];
        put(one, kOutside);
        const size_t n = pixel_bytes();
        for (int64_t i = from; i < to; i++)
            std::memcpy(out + i * n, one, n);
    }

    /* width pixels of source row y from column x on. */
    void copy(uint8_t* out, int64_t x, int64_t y, int64_t width) const
    {
        if (y < 0 || y >= src.height) {
            fill_outside(out, 0, width);
            return;
        }
        /* Output columns [lo, hi) lie inside the source. */
        const int64_t lo = std::clamp<int64_t>(-x, 0, width);
        const int64_t hi = std::clamp<int64_t>(src.width - x, lo, width);
        fill_outside(out, 0, lo);
        fill_outside(out, hi, width);
        const size_t n = pixel_bytes();
        uint8_t* dst = out + lo * n;
        const uint8_t* from = texel_at(src, x + lo, y);
        const int64_t count = hi - lo;
        if (src.type != GL_FLOAT && bytes && layout.is_rgba()) {
            std::memcpy(dst, from, (size_t)count * 4);
        } else if (src.type != GL_FLOAT && bytes) {
            for (int64_t i = 0; i < count; i++) {
                GLuint w;
                std::memcpy(&w, from + i * 4, sizeof w);
                put_word(dst + i * n, w);
            }
        } else {
            for (int64_t i = 0; i < count; i++)
                put(dst + i * n, read_texel(src, x + lo + i, y));
        }
    }
};

/* ---- glBlitFramebuffer ------------------------------------------------------------------ */

/* Where along one axis destination position d samples the source: the scaled centre, less
 * half a texel for linear filtering, in single precision and in this order. */
inline float blit_coord(int64_t d, int64_t dst0, int64_t dst1, int64_t src0, int64_t src1, float e)
{
    return ((float)(d - dst0) + 0.5f) / (float)(dst1 - dst0) * (float)(src1 - src0) + (float)src0 -
           e;
}

/* A sampling position split into its texel index (floor) and the fraction past it. The
 * index is only formed when it is near the source (lo..hi), so a huge or non-finite
 * coordinate never reaches an integer conversion; such positions are outside. */
struct Tap {
    int64_t i;
    float f;
};

inline Tap make_tap(float s, int64_t extent)
{
    const float fl = std::floor(s);
    if (!(fl >= -2.0f && fl <= (float)extent + 1.0f))
        return {-2, 0.0f};
    return {(int64_t)fl, s - fl};
}

inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

void write_texel(const surface& d, int64_t x, int64_t y, const vec4& color)
{
    if (x >= d.width || y >= d.height)
        return;
    vec4 v = {clamp01(color.x), clamp01(color.y), clamp01(color.z), clamp01(color.w)};
    uint8_t* p = const_cast<uint8_t*>(texel_at(d, x, y));
    if (d.type != GL_FLOAT) {
        GLuint w = pack_color(v);
        std::memcpy(p, &w, sizeof w);
    } else {
        std::memcpy(p, &v, sizeof(float) * (size_t)std::clamp(d.components, 0, 4));
    }
}

/* Every draw buffer as a picture: the default buffer, or each active draw buffer of a
 * complete draw framebuffer. Returns how many. */
int blit_destinations(glContext* c, surface out[GL_DRAW_BUFFER_SLOTS])
{
    if (c->bound_draw_framebuffer == 0) {
        const int n = std::clamp(c->default_draw_buffer_count, 0, GL_DRAW_BUFFER_SLOTS);
        const GLenum* b = c->default_draw_buffers;
        const buffer_view& d = default_buffer(c);
        if (std::all_of(b, b + n, [](GLenum v) { return v == GL_NONE; }) || !d.pixels ||
            !d.lastrow || d.width <= 0 || d.height <= 0)
            return 0;
        out[0] = {reinterpret_cast<uint8_t*>(d.pixels),
                  reinterpret_cast<uint8_t*>(d.lastrow),
                  d.width,
                  d.height,
                  GL_UNSIGNED_BYTE,
                  4};
        return 1;
    }
    glFBO* f = framebuffer_entry(c, c->bound_draw_framebuffer);
    if (!f || f->deleted || check_framebuffer_complete(f) != GL_FRAMEBUFFER_COMPLETE)
        return 0;
    int count = 0;
    const int n = std::clamp(f->draw_buffer_count, 0, GL_DRAW_BUFFER_SLOTS);
    for (int j = 0; j < n; j++) {
        unsigned slot = f->draw_buffers[j] - GL_COLOR_ATTACHMENT0;
        if (slot < GL_COLOR_ATTACHMENT_SLOTS &&
            attachment_surface(c, f->color_attachments[slot], &out[count]))
            count++;
    }
    return count;
}

/* n words from src, stride words apart, to dst. The common strides get their own loops
 * so that the compiler sees a fixed step. */
inline void copy_strided(GLuint* dst, const GLuint* src, size_t n, int64_t stride)
{
    switch (stride) {
    case 1:
        std::memcpy(dst, src, n * sizeof(GLuint));
        break;
    case 2:
        for (size_t i = 0; i < n; i++)
            dst[i] = src[2 * i];
        break;
    case -1:
        for (size_t i = 0; i < n; i++)
            dst[i] = *(src - (ptrdiff_t)i);
        break;
    default:
        for (size_t i = 0; i < n; i++)
            dst[i] = src[(ptrdiff_t)i * stride];
        break;
    }
}

/* Nearest copy between packed pictures: one word per destination texel, with the source
 * columns worked out once for the whole rectangle. The sampling position moves one way
 * along a row, so the columns inside the source form one run and the loop over it needs
 * no test per texel. */
void blit_nearest_packed(const surface& src, const surface* dst, int ndst, int64_t x0, int64_t x1,
                         const std::vector<Tap>& rows, int64_t y0, const std::vector<Tap>& cols)
{
    const size_t n = cols.size();
    std::vector<int32_t> col(n);
    size_t in_lo = n, in_hi = 0; /* the run [in_lo, in_hi) of columns inside the source */
    for (size_t k = 0; k < n; k++) {
        const bool in = cols[k].i >= 0 && cols[k].i < src.width;
        col[k] = in ? (int32_t)cols[k].i : 0;
        if (in) {
            in_lo = std::min(in_lo, k);
            in_hi = k + 1;
        }
    }
    if (in_lo > in_hi)
        in_lo = in_hi = 0;
    /* The columns step through the source in runs of one stride: a copy, halving or mirror
     * is one or a few runs (the single-precision positions round a little off now and
     * then), and each run is copied with its fixed step, reading no table. Scales whose
     * steps keep changing leave runs too short for that and read the table. */
    struct Run {
        size_t begin, end;
        int64_t step;
    };
    std::vector<Run> runs;
    for (size_t k = in_lo; k < in_hi;) {
        const int64_t step = k + 1 < in_hi ? (int64_t)col[k + 1] - col[k] : 1;
        size_t e = k + 1;
        while (e < in_hi && (int64_t)col[e] - col[e - 1] == step)
            e++;
        runs.push_back({k, e, step});
        k = e;
    }
    constexpr size_t kShortestMeanRun = 16, kShortestStridedRun = 8;
    const bool by_runs = runs.size() * kShortestMeanRun <= in_hi - in_lo;
    for (size_t r = 0; r < rows.size(); r++) {
        const int64_t y = y0 + (int64_t)r, sy = rows[r].i;
        const bool row_in = sy >= 0 && sy < src.height;
        const GLuint* s = row_in ? reinterpret_cast<const GLuint*>(texel_at(src, 0, sy)) : nullptr;
        for (int k = 0; k < ndst; k++) {
            const surface& d = dst[k];
            if (y >= d.height)
                continue;
            GLuint* out = reinterpret_cast<GLuint*>(const_cast<uint8_t*>(texel_at(d, x0, y)));
            const size_t end = (size_t)std::max<int64_t>(std::min<int64_t>(x1, d.width) - x0, 0);
            const size_t lo = row_in ? std::min(in_lo, end) : end;
            const size_t hi = row_in ? std::min(in_hi, end) : end;
            std::fill(out, out + lo, kOutsideWord);
            if (by_runs) {
                for (const Run& u : runs) {
                    const size_t b = std::max(u.begin, lo), e = std::min(u.end, hi);
                    if (e - b >= kShortestStridedRun)
                        copy_strided(out + b, s + col[b], e - b, u.step);
                    else
                        for (size_t i = b; i < e; i++)
                            out[i] = s[col[i]];
                }
            } else {
                for (size_t i = lo; i < hi; i++)
                    out[i] = s[col[i]];
            }
            std::fill(out + hi, out + end, kOutsideWord);
        }
    }
}

} // namespace

extern "C" {

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels)
{
    glContext* c = ctx();
    surface src;
    if (width <= 0 || height <= 0 || !pixels || !read_source(c, &src))
        return;
    const ReadRow row = {src, pixel_layout(format), type == GL_UNSIGNED_BYTE};
    const size_t stride = (size_t)width * row.pixel_bytes();
    auto* out = static_cast<uint8_t*>(pixels);
    for (int64_t i = 0; i < height; i++)
        row.copy(out + (size_t)i * stride, x, (int64_t)y + i, width);
}

void glBlitFramebuffer(GLint src_x0, GLint src_y0, GLint src_x1, GLint src_y1, GLint dst_x0,
                       GLint dst_y0, GLint dst_x1, GLint dst_y1, GLbitfield mask, GLenum filter)
{
    if (!(mask & GL_COLOR_BUFFER_BIT) || src_x1 == src_x0 || src_y1 == src_y0 || dst_x1 == dst_x0 ||
        dst_y1 == dst_y0)
        return;
    glContext* c = ctx();
    surface src;
    surface dst[GL_DRAW_BUFFER_SLOTS];
    if (!read_source(c, &src))
        return;
    const int ndst = blit_destinations(c, dst);
    if (ndst == 0)
        return;

    const gl_clip_rect& clip = c->clip_rect;
    const int64_t x0 = std::max<int64_t>({clip.x_min, std::min(dst_x0, dst_x1), 0});
    const int64_t x1 = std::min<int64_t>({clip.x_max, std::max(dst_x0, dst_x1), dst[0].width});
    const int64_t y0 = std::max<int64_t>({clip.y_min, std::min(dst_y0, dst_y1), 0});
    const int64_t y1 = std::min<int64_t>({clip.y_max, std::max(dst_y0, dst_y1), dst[0].height});
    if (x1 <= x0 || y1 <= y0)
        return;

    const bool linear = filter == GL_LINEAR;
    const float e = linear ? 0.5f : 0.0f;
    std::vector<Tap> cols((size_t)(x1 - x0)), rows((size_t)(y1 - y0));
    for (int64_t x = x0; x < x1; x++)
        cols[(size_t)(x - x0)] =
            make_tap(blit_coord(x, dst_x0, dst_x1, src_x0, src_x1, e), src.width);
    for (int64_t y = y0; y < y1; y++)
        rows[(size_t)(y - y0)] =
            make_tap(blit_coord(y, dst_y0, dst_y1, src_y0, src_y1, e), src.height);

    const bool all_packed =
        src.type != GL_FLOAT &&
        std::all_of(dst, dst + ndst, [](const surface& d) { return d.type != GL_FLOAT; });
    if (!linear && all_packed) {
        blit_nearest_packed(src, dst, ndst, x0, x1, rows, y0, cols);
        return;
    }

    for (int64_t y = y0; y < y1; y++) {
        const Tap ty = rows[(size_t)(y - y0)];
        for (int64_t x = x0; x < x1; x++) {
            const Tap tx = cols[(size_t)(x - x0)];
            vec4 color;
            if (!linear) {
                color = texel_or_outside(src, tx.i, ty.i);
            } else {
                const vec4 a = texel_or_outside(src, tx.i, ty.i);
                const vec4 b = texel_or_outside(src, tx.i + 1, ty.i);
                const vec4 cc = texel_or_outside(src, tx.i, ty.i + 1);
                const vec4 d = texel_or_outside(src, tx.i + 1, ty.i + 1);
                const float fx = tx.f, fy = ty.f;
                auto mix = [&](float pa, float pb, float pc, float pd) {
                    return pa * (1 - fx) * (1 - fy) + pb * fx * (1 - fy) + pc * (1 - fx) * fy +
                           pd * fx * fy;
                };
                color = {mix(a.x, b.x, cc.x, d.x), mix(a.y, b.y, cc.y, d.y),
                         mix(a.z, b.z, cc.z, d.z), mix(a.w, b.w, cc.w, d.w)};
            }
            for (int k = 0; k < ndst; k++)
                write_texel(dst[k], x, y, color);
        }
    }
}

} // extern "C"
