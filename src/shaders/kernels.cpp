/* kernels.cpp - the loops that call a shader library per pixel: the pass kernel with its
 * ping-pong swap, the Cube A faces, and the frame kernels libraries call themselves.
 * Parallel loops run on num_shader_threads OpenMP threads with the configured schedule.
 */
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "math/pixel_pack.hpp"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

/* The GL's truncating byte rule, as every store of a shader's colour uses. The record
 * was written by the shader call just before: read it lane by lane. */
inline uint32_t pack_rgba8(const vec4& c) { return lx::pixel::pack_fresh_rgba8<false>(&c.x); }

struct rgba8_store {
    using pixel = uint32_t;
    static void put(pixel* dst, const vec4& c) { *dst = pack_rgba8(c); }
};

struct float_store {
    using pixel = vec4;
    static void put(pixel* dst, const vec4& c)
    {
        const vec4 v = lx::pixel::load_fresh_color(&c.x);
#if defined(__SSE2__)
        _mm_storeu_ps(&dst->x, _mm_setr_ps(v.x, v.y, v.z, v.w));
#else
        *dst = v;
#endif
    }
};

/* Threads of one parallel region. The count is 0 only before start-up has set it. */
int region_threads()
{
    const int n = shader_thread_count();
    return n > 0 ? n : 1;
}

/* Read by every kernel entry, written by whoever applies the settings (the frame thread). */
std::atomic<kernel_schedule> g_schedule{kernel_schedule{OMP_SCHEDULE_STATIC, 1}};
static_assert(std::atomic<kernel_schedule>::is_always_lock_free, "schedule read without a lock");

/* Splits a flattened pixel index into row and column without a 64-bit divide (tens of
 * cycles, as much as a cheap shader; a span of one pixel needs a split per pixel): the
 * double reciprocal lands within one row of the quotient for any index below 2^52, and
 * the correction loops make it exact for every index. */
struct row_splitter {
    int64_t w;
    double inv_w;

    explicit row_splitter(int width) : w(width), inv_w(1.0 / (double)width) {}

    void operator()(int64_t p, int64_t& x, int64_t& y) const
    {
        int64_t q = (int64_t)((double)p * inv_w);
        int64_t r = p - q * w;
        while (r < 0) {
            q--;
            r += w;
        }
        while (r >= w) {
            q++;
            r -= w;
        }
        x = r;
        y = q;
    }
};

/* Shares [0, n) among the threads of the enclosing parallel region under schedule s,
 * calling span(begin, end) for each piece a thread takes; `unit` items make one chunk
 * of the schedule's. Static hands each thread one block, as schedule(static) does, with
 * no call into the runtime; guided and dynamic hand out whole chunks. Ends without a
 * barrier: the region's closing one is the one wait a frame needs. */
template <class Span> void share_spans(kernel_schedule s, int64_t n, int64_t unit, Span span)
{
    if (s.kind != OMP_SCHEDULE_GUIDED && s.kind != OMP_SCHEDULE_DYNAMIC) {
        const int64_t t = omp_get_num_threads(), i = omp_get_thread_num();
        const int64_t q = n / t, r = n % t;
        const int64_t begin = i * q + std::min(i, r);
        span(begin, begin + q + (i < r ? 1 : 0));
        return;
    }
    const int64_t chunk = std::max<int64_t>(unit, 1);
    const int64_t count = (n + chunk - 1) / chunk;
    if (s.kind == OMP_SCHEDULE_DYNAMIC) {
#pragma omp for schedule(dynamic, 1) nowait
        for (int64_t k = 0; k < count; k++)
            span(k * chunk, std::min(n, k * chunk + chunk));
    } else {
#pragma omp for schedule(guided, 1) nowait
        for (int64_t k = 0; k < count; k++)
            span(k * chunk, std::min(n, k * chunk + chunk));
    }
}

/* Calls fn for pixels p .. end-1 of a picture of split.w columns, row by row with x
 * counted up, and stores each result below `last` (the picture's last row). Out of line,
 * so that the loop keeps its values in registers across the shader call whatever the
 * schedule's loop around it holds. */
template <class Store>
[[gnu::noinline]] void draw_span(mainimage_fn fn, typename Store::pixel* last,
                                 const row_splitter& split, int64_t p, int64_t end, vec4& out)
{
    if (p >= end)
        return;
    int64_t x, y;
    split(p, x, y);
    const int64_t w = split.w;
    while (p < end) {
        const int64_t stop = std::min(w, x + (end - p));
        typename Store::pixel* const row = last - y * w;
        const float fy = (float)y + 0.5f;
        p += stop - x;
        for (; x < stop; x++) {
            fn(&out, vec2{(float)x + 0.5f, fy});
            Store::put(row + x, out);
        }
        x = 0;
        y++;
    }
}

/* Calls f once for every pixel of a w x h target given by its last row, on the
 * OpenMP workers. The output record lives for the whole region of a worker and is
 * not reset between pixels: what f leaves there is stored. Started from a shader call
 * already on a worker, the region runs on that worker alone (OpenMP keeps one active
 * level unless told otherwise), so a frame never asks for threads squared. */
template <class Store>
void parallel_pixels(mainimage_fn f, typename Store::pixel* lastrow, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int64_t n = (int64_t)w * h;
    const row_splitter shared_split(w);
    const kernel_schedule s = kernel_get_schedule();
#pragma omp parallel num_threads(region_threads())
    {
        /* Private copies stay in registers across the shader call. */
        const row_splitter split = shared_split;
        const mainimage_fn fn = f;
        typename Store::pixel* const last = lastrow;
        vec4 out = {0, 0, 0, 0};
        share_spans(s, n, s.chunk, [&](int64_t begin, int64_t end) {
            draw_span<Store>(fn, last, split, begin, end, out);
        });
    }
}

/* The single-threaded row-by-row loop of the frame kernels. */
void serial_pixels(mainimage_fn f, uint32_t* lastrow, int w, int h)
{
    vec4 out = {0, 0, 0, 0};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            f(&out, vec2{(float)x + 0.5f, (float)y + 0.5f});
            lastrow[x - (int64_t)y * w] = pack_rgba8(out);
        }
}

/* Face axes of Cube A, in face order +X, -X, +Y, -Y, +Z, -Z: the unnormalised
 * direction of a texel is sx * along_x + sy * along_y + centre. The entries are 0 and
 * +-1, so each component comes out exactly as the direction written beside its face. */
constexpr int kCubeFaces = 6;
/* Cube A's block: one packed RGBA8 word per texel on each of the six faces. */
constexpr size_t kCubeFaceBytesPerTexel = kCubeFaces * sizeof(uint32_t);

struct face_axes {
    vec3 along_x, along_y, centre;
};
constexpr face_axes cube_faces[kCubeFaces] = {
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  /* (1, sy, -sx) */
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  /* (-1, sy, sx) */
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  /* (sx, 1, -sy) */
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  /* (sx, -1, sy) */
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   /* (sx, sy, 1) */
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, /* (-sx, sy, -1) */
};

inline float face_component(float ax, float ay, float ac, float sx, float sy)
{
    return ax * sx + ay * sy + ac;
}

} // namespace

thread_local int pass_frame_displayed = -1;

int shader_thread_count()
{
    return std::atomic_ref<int>(num_shader_threads).load(std::memory_order_relaxed);
}

void kernel_set_schedule(int schedule, int chunk)
{
    const bool chunked = schedule == OMP_SCHEDULE_GUIDED || schedule == OMP_SCHEDULE_DYNAMIC;
    g_schedule.store({chunked ? schedule : OMP_SCHEDULE_STATIC, std::max(chunk, 1)},
                     std::memory_order_relaxed);
}

kernel_schedule kernel_get_schedule() { return g_schedule.load(std::memory_order_relaxed); }

extern "C" {

const int cube_a_sizes[CUBE_A_SIZE_COUNT] = {128, 256, 512, 1024};

void uglDrawFrame4_omp(mainimage_fn f, uint32_t* lastrow, int w, int h)
{
    parallel_pixels<rgba8_store>(f, lastrow, w, h);
}

void uglDrawFrame4(mainimage_fn f, uint32_t* lastrow, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    serial_pixels(f, lastrow, w, h);
}

void uglDrawFrame3(mainimage_fn f)
{
    glContext* c = current_glContext;
    if (!c || !f || !c->back_buffer.pixels)
        return;
    /* The back buffer is read anew for every pixel: shader code may re-point or
     * resize it while the frame is drawn, or take it away (then nothing is stored). */
    vec4 out = {0, 0, 0, 0};
    for (int y = 0; y < c->back_buffer.height; y++)
        for (int x = 0; x < c->back_buffer.width; x++) {
            f(&out, vec2{(float)x + 0.5f, (float)y + 0.5f});
            const buffer_view& bb = c->back_buffer;
            if (bb.lastrow && x < bb.width && y < bb.height)
                bb.lastrow[x - (int64_t)y * bb.width] = pack_rgba8(out);
        }
}

int uglSetMaxThreads(int n)
{
    /* Each OpenMP worker has a stack of its own: a shader library asking for a huge team
     * would exhaust memory at the next kernel, while more than a few threads per CPU
     * gains nothing. */
    const int most = 4 * std::max(omp_get_num_procs(), 1);
    if (n <= 0)
        n = dflt_shader_threads > 0 ? dflt_shader_threads : num_procs;
    n = std::clamp(n, 1, most);
    std::atomic_ref<int>(num_shader_threads).store(n, std::memory_order_relaxed);
    return n;
}

void pass_swap_ping_pong(int pass_index)
{
    const int shown = pass_frame_displayed >= 0 ? pass_frame_displayed : g->cur_slot_idx;
    pass* p = &g->passes[pass_index];
    /* A pass without its back buffer (never ensured since it began to ping-pong) keeps
     * its front: swapping would publish NULL as its picture. */
    if (!p->pingpong || !p->buf[1])
        return;
    std::swap(p->buf[0], p->buf[1]);
    std::swap(p->cap[0], p->cap[1]);
    if (pass_index != PASS_MAIN) {
        pass_sync_buffer_tex(pass_index);
        return;
    }
    g->back_buffer = static_cast<uint32_t*>(p->buf[0]);
    pass_sync_u_main_tex();
    if (shown == PASS_MAIN)
        pass_apply_display_backbuffer();
}

void draw_pass_mainimage(shader_slot* slot, int pass_index, int w, int h)
{
    pass* p = &g->passes[pass_index];
    const int n = g->pass_cfgs[pass_index].iterations;
    u_max_recursion = n;

    /* Every target handed on must hold w x h pixels of the pass's format. A ping-pong
     * pass draws into its back buffer only when both buffers can take the picture
     * (they trade places every iteration); otherwise it draws into its front buffer
     * in place, and a pass whose front cannot take it is not drawn at all. mainFrame
     * writes the format the pass is configured for, which a pass left in its old one
     * (its float blocks could not be had) does not have: its target must hold that. */
    mainframe_fn frame = slot->has_mainFrame ? slot->mainFrame : nullptr;
    const bool wide = p->is_float || (frame && pass_format_for(pass_index) == PASS_FORMAT_FLOAT);
    const uint64_t need =
        (uint64_t)(w > 0 ? w : 0) * (uint64_t)(h > 0 ? h : 0) * pass_bytes_per_pixel(wide);
    auto fits = [&](int k) { return p->buf[k] && p->cap[k] >= need; };
    if (!fits(0))
        return;
    const bool swap = p->pingpong && fits(1);
    const int target = swap ? 1 : 0;

    mainimage_fn image = slot->mainImage ? slot->mainImage : default_shader;
    const bool has_pixels = w > 0 && h > 0;
    const int64_t last_row = has_pixels ? (int64_t)(h - 1) * w : 0;

    for (int k = 0; k < n; k++) {
        u_recursion = k;
        void* buf = p->buf[target];
        if (frame)
            frame(buf, w, h);
        else if (has_pixels && p->is_float)
            parallel_pixels<float_store>(image, static_cast<vec4*>(buf) + last_row, w, h);
        else if (has_pixels)
            parallel_pixels<rgba8_store>(image, static_cast<uint32_t*>(buf) + last_row, w, h);
        if (swap)
            pass_swap_ping_pong(pass_index);
    }
    p->drawn = 1;
}

void draw_cube_a(maincubemap_fn f, int n)
{
    uint32_t* pixels = g->channel_sources[CH_CUBE_A].pixels;
    const channel_source& src = g->channel_sources[CH_CUBE_A];
    if (!f || !pixels || n <= 0 || src.width < n || src.height < n)
        return;
    const int64_t rows = kCubeFaces * (int64_t)n;
    const float fn = (float)n;
    const kernel_schedule s = kernel_get_schedule();
    /* The configured chunk counts pixels; here it becomes whole face rows. */
    const int64_t rows_per_chunk = ((int64_t)s.chunk + n - 1) / n;
#pragma omp parallel num_threads(region_threads())
    {
        vec4 out = {0, 0, 0, 0};
        share_spans(s, rows, rows_per_chunk, [&](int64_t first, int64_t end) {
            for (int64_t r = first; r < end; r++) {
                const int face = (int)(r / n), y = (int)(r % n);
                const face_axes& a = cube_faces[face];
                const float sy = 2.0f * ((float)y + 0.5f) / fn - 1.0f;
                uint32_t* row = pixels + (int64_t)face * n * n + (int64_t)(n - 1 - y) * n;
                for (int x = 0; x < n; x++) {
                    const float sx = 2.0f * ((float)x + 0.5f) / fn - 1.0f;
                    const float dx = face_component(a.along_x.x, a.along_y.x, a.centre.x, sx, sy);
                    const float dy = face_component(a.along_x.y, a.along_y.y, a.centre.y, sx, sy);
                    const float dz = face_component(a.along_x.z, a.along_y.z, a.centre.z, sx, sy);
                    const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
                    f(&out, vec2{(float)x + 0.5f, (float)y + 0.5f},
                      vec3{dx * inv, dy * inv, dz * inv});
                    row[x] = pack_rgba8(out);
                }
            }
        });
    }
}

int cube_a_ensure_size(void)
{
    int res = g->prefs.cube_a_res;
    if (res < 0 || res >= CUBE_A_SIZE_COUNT)
        res = CUBE_A_SIZE_DEFAULT;
    const int n = cube_a_sizes[res];
    channel_source& src = g->channel_sources[CH_CUBE_A];
    if (src.pixels && src.width == n && src.height == n)
        return 1;

    void* block = std::realloc(src.pixels, (size_t)n * n * kCubeFaceBytesPerTexel);
    if (!block) {
        gui_error("Out of memory for the %dx%d faces of Cube A", n, n);
        return 0;
    }
    std::memset(block, 0, (size_t)n * n * kCubeFaceBytesPerTexel);
    src.pixels = static_cast<uint32_t*>(block);
    src.width = n;
    src.height = n;
    src.depth = 1;
    src.components = 4;
    g->req_cube_a_update = 1;

    const GLuint tex = g->tex_handles[TEX_HANDLE_CUBE_A];
    glBindTexture(GL_TEXTURE_CUBE_MAP, tex);
    uglTextureImage2D(tex, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
    return 1;
}

} // extern "C"
