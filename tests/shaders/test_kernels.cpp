/* The pixel kernels with shaders defined here: the RGBA8 and float stores, bottom-up
 * addressing, coverage under every schedule, iterations and ping-pong swaps, mainFrame
 * targets, Cube A directions and storage, and the thread-count setter. */
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "shaders/kernel_env.h"
#include "support/fail_alloc.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

/* ---- frame kernels ---------------------------------------------------------------- */

/* Colour of pixel x of a one-row target: an entry of this table. */
std::vector<vec4> g_row_colors;

void row_table_shader(vec4* out, vec2 fc) { *out = g_row_colors[(size_t)fc.x]; }

using frame_kernel = void (*)(mainimage_fn, uint32_t*, int, int);

/* Draws through each RGBA8 kernel into a fresh w x h buffer (uglDrawFrame3 through a
 * context whose back buffer it is) and hands the pixels to check. */
template <class Check> void for_each_rgba8_kernel(mainimage_fn f, int w, int h, Check check)
{
    struct named {
        const char* name;
        frame_kernel k;
    };
    const named kernels[] = {
        {"uglDrawFrame4", uglDrawFrame4},
        {"uglDrawFrame4_omp", uglDrawFrame4_omp},
        {"uglDrawFrame3", [](mainimage_fn fn, uint32_t*, int, int) { uglDrawFrame3(fn); }},
    };
    for (const named& k : kernels) {
        SCOPED_TRACE(k.name);
        std::vector<GLuint> pixels((size_t)w * h, 0xDEADBEEF);
        GLuint* p = pixels.data();
        glContext gl{};
        init_glContext(&gl, &p, w, h);
        k.k(f, pixels.data() + (size_t)(h - 1) * w, w, h);
        free_glContext(&gl);
        check(pixels);
    }
}

TEST(FrameKernels, StoreTruncatesClampsAndZeroesNaN)
{
    ScopedValue<int> threads(num_shader_threads, 4);
    g_row_colors = {
        {0.5f, 1.0f, 2.0f, -1.0f},  {0.999f, 0.0f, -0.0f, 1e-40f},
        {kNaN, -kNaN, kInf, -kInf}, {1.0f / 255, 254.5f / 255, 0.99999994f, 1.0000001f},
        {0.25f, 0.75f, 0.1f, 0.9f},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
    for (int i = 0; i < 400; i++)
        g_row_colors.push_back({dist(rng), dist(rng), dist(rng), dist(rng)});

    const int w = (int)g_row_colors.size();
    for_each_rgba8_kernel(row_table_shader, w, 1, [&](const std::vector<GLuint>& px) {
        /* By hand: 0.5 -> 127, above 1 -> 255, below 0 and NaN -> 0, 0.999 -> 254. */
        EXPECT_EQ(px[0], 127u | 255u << 8 | 255u << 16 | 0u << 24);
        EXPECT_EQ(px[1], 254u);
        EXPECT_EQ(px[2], 255u << 16);
        for (int x = 0; x < w; x++)
            ASSERT_EQ(px[x], ref_pack(g_row_colors[x])) << "pixel " << x;
    });
}

/* Red byte = column, green byte = row, by the truncation of (k + 0.5) / 255. */
void coord_shader(vec4* out, vec2 fc) { *out = {fc.x / 255.0f, fc.y / 255.0f, 0.0f, 1.0f}; }

TEST(FrameKernels, RowZeroIsTheLastRowInMemory)
{
    ScopedValue<int> threads(num_shader_threads, 3);
    for_each_rgba8_kernel(coord_shader, 3, 2, [](const std::vector<GLuint>& px) {
        EXPECT_EQ(px[3], 0u | 0u << 8 | 255u << 24); /* fragCoord (0.5, 0.5) */
        EXPECT_EQ(px[2], 2u | 1u << 8 | 255u << 24); /* fragCoord (2.5, 1.5) */
        EXPECT_EQ(px[0], 0u | 1u << 8 | 255u << 24); /* top-left */
        EXPECT_EQ(px[5], 2u | 0u << 8 | 255u << 24); /* bottom-right */
    });
}

/* Calls per pixel of the target being drawn, the thread that drew each, and the largest
 * team seen. */
std::vector<std::atomic<int>>* g_calls;
std::vector<std::atomic<int>>* g_owner;
int g_calls_w;
std::atomic<int> g_team;

void counting_shader(vec4* out, vec2 fc)
{
    const size_t p = (size_t)fc.y * g_calls_w + (size_t)fc.x;
    (*g_calls)[p]++;
    if (g_owner)
        (*g_owner)[p] = omp_get_thread_num();
    int t = omp_get_num_threads();
    for (int seen = g_team.load(); t > seen && !g_team.compare_exchange_weak(seen, t);) {
    }
    *out = {1, 1, 1, 1};
}

/* The configured schedule governs a kernel started from any thread, not only from the
 * frame thread that applies the settings: here from a thread of its own, whose OpenMP
 * runtime schedule is the runtime's default. Static gives each of the four threads one
 * block, in thread order; guided and dynamic give whole aligned chunks of pixels. */
TEST(FrameKernels, ParallelLoopCallsEveryPixelOnceUnderEverySchedule)
{
    struct sched {
        int schedule, chunk;
    } schedules[] = {{0, 0}, {0, 7}, {2, 1}, {2, 64}, {2, 37}, {1, 5}, {1, 64}};
    /* 49 * (1.0 / 49) falls just short of 1, so row starts of width 49 need care. */
    struct size {
        int w, h;
    } sizes[] = {{37, 23}, {1, 50}, {50, 1}, {129, 3}, {49, 7}, {3, 1}};

    ScopedValue<int> threads(num_shader_threads, 4);
    ScopeExit schedule = omp_schedule_guard();
    for (const sched& s : schedules)
        for (const size& sz : sizes) {
            SCOPED_TRACE(testing::Message() << "schedule " << s.schedule << "," << s.chunk
                                            << " size " << sz.w << "x" << sz.h);
            use_schedule(s.schedule, s.chunk); /* restored by the guard above */
            const size_t n = (size_t)sz.w * sz.h;
            std::vector<std::atomic<int>> calls(n), owner(n);
            g_calls = &calls;
            g_owner = &owner;
            g_calls_w = sz.w;
            g_team = 0;
            std::vector<uint32_t> px(n, 0);
            std::thread([&] {
                uglDrawFrame4_omp(counting_shader, px.data() + (size_t)(sz.h - 1) * sz.w, sz.w,
                                  sz.h);
            }).join();
            g_owner = nullptr;
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(calls[i].load(), 1) << "pixel " << i;
            for (uint32_t v : px)
                ASSERT_EQ(v, 0xFFFFFFFFu);
            EXPECT_EQ(g_team.load(), 4);
            for (size_t i = 0; i < n; i++) {
                if (s.schedule == 0) {
                    const size_t q = n / 4, r = n % 4;
                    const size_t t = i < r * (q + 1) ? i / (q + 1) : r + (i - r * (q + 1)) / q;
                    ASSERT_EQ(owner[i].load(), (int)t) << "pixel " << i;
                } else {
                    const size_t first = i - i % (size_t)s.chunk;
                    ASSERT_EQ(owner[i].load(), owner[first].load()) << "pixel " << i;
                }
            }
        }

    /* Empty and negative sizes make no call and touch no memory. */
    std::vector<std::atomic<int>> none(1);
    g_calls = &none;
    g_calls_w = 1;
    const size empty[] = {{0, 5}, {5, 0}, {-3, 4}, {4, -3}};
    for (const size& sz : empty) {
        uglDrawFrame4_omp(counting_shader, nullptr, sz.w, sz.h);
        uglDrawFrame4(counting_shader, nullptr, sz.w, sz.h);
    }
    EXPECT_EQ(none[0].load(), 0);
}

/* Writes only the first column; the rest keep whatever the record held. */
void sparse_shader(vec4* out, vec2 fc)
{
    if (fc.x < 1.0f)
        *out = {fc.y / 255.0f, 0.0f, 0.0f, 1.0f};
}

TEST(FrameKernels, OutputRecordCarriesOverBetweenPixels)
{
    std::vector<uint32_t> px(4 * 2, 0xDEADBEEF);
    uglDrawFrame4(sparse_shader, px.data() + 4, 4, 2);
    /* Bottom row drawn first: row 0 repeats (0, 0, 0, 1), row 1 repeats (1, 0, 0, 1). */
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(px[4 + x], 255u << 24);
        EXPECT_EQ(px[x], 1u | 255u << 24);
    }
}

/* A count beyond four threads per logical CPU would only exhaust memory on worker stacks
 * (a library may ask for any number), so requests are clamped there; 0 or less picks the
 * default, and the result is never below 1. */
TEST(FrameKernels, SetMaxThreads)
{
    ScopedValue<int> threads(num_shader_threads), dflt(dflt_shader_threads), procs(num_procs);
    const int most = 4 * omp_get_num_procs();
    struct Case {
        int dflt, procs, n, expect;
    } cases[] = {
        {6, 8, 0, 6},          {6, 8, -5, 6},          {6, 8, 1, 1},           {0, 8, 0, 8},
        {-1, 3, -1, 3},        {6, 8, most, most},     {6, 8, most + 1, most}, {6, 8, 100000, most},
        {6, 8, INT_MAX, most}, {most + 5, 8, 0, most}, {0, most * 2, 0, most}, {0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        dflt_shader_threads = c.dflt;
        num_procs = c.procs;
        num_shader_threads = 77;
        EXPECT_EQ(uglSetMaxThreads(c.n), c.expect) << c.dflt << " " << c.procs << " " << c.n;
        EXPECT_EQ(num_shader_threads, c.expect);
    }
}

/* ---- pass kernel ----------------------------------------------------------------- */

using PassKernel = RuntimeEnv;

/* Pixel (0, 0) returns (0.5, 1, 2, -1), whose bytes are worked out by hand in the
 * test; pixel (1, 0) NaN and infinities, the rest their coordinates. */
void format_shader(vec4* out, vec2 fc)
{
    if (fc.y > 1.0f)
        *out = {fc.x, fc.y, -fc.x, 7.0f};
    else if (fc.x < 1.0f)
        *out = {0.5f, 1.0f, 2.0f, -1.0f};
    else
        *out = {kNaN, kInf, -kInf, 0.25f};
}

TEST_F(PassKernel, StoresByThePassFormat)
{
    const int w = 5, h = 3;
    pass& f = make_pass(PASS_B, w, h, 1, false);
    pass& b = make_pass(PASS_C, w, h, 0, false);
    shader_slot s = image_slot(format_shader);
    draw_pass_mainimage(&s, PASS_B, w, h);
    draw_pass_mainimage(&s, PASS_C, w, h);

    const vec4* fp = static_cast<const vec4*>(f.buf[0]);
    const uint32_t* bp = static_cast<const uint32_t*>(b.buf[0]);
    EXPECT_EQ(bp[bottom_up(0, 0, w, h)], 127u | 255u << 8 | 255u << 16);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            vec4 c;
            format_shader(&c, {x + 0.5f, y + 0.5f});
            const size_t i = bottom_up(x, y, w, h);
            EXPECT_EQ(std::memcmp(&fp[i], &c, sizeof c), 0) << x << "," << y;
            EXPECT_EQ(bp[i], ref_pack(c)) << x << "," << y;
        }
    EXPECT_EQ(f.drawn, 1);
    EXPECT_EQ(b.drawn, 1);
}

/* Colour (iteration + 1) / 8 in red, written by a shader that also notes the
 * iterations it was run in. */
std::atomic<unsigned> g_seen_iterations;

void iteration_shader(vec4* out, vec2)
{
    g_seen_iterations |= 1u << u_recursion;
    *out = {(float)(u_recursion + 1) / 8.0f, 0.0f, 0.0f, 1.0f};
}

TEST_F(PassKernel, PingPongSwapsAfterEveryIteration)
{
    pass& p = make_pass(PASS_A, 4, 3, 0, true);
    void* const first[2] = {p.buf[0], p.buf[1]};
    g->pass_cfgs[PASS_A].iterations = 3;
    g_seen_iterations = 0;
    shader_slot s = image_slot(iteration_shader);
    draw_pass_mainimage(&s, PASS_A, 4, 3);

    EXPECT_EQ(g_seen_iterations.load(), 0b111u);
    EXPECT_EQ(u_max_recursion, 3);
    EXPECT_EQ(u_recursion, 2);
    /* Three swaps: the block first drawn into is the front. */
    EXPECT_EQ(p.buf[0], first[1]);
    EXPECT_EQ(p.buf[1], first[0]);
    const uint32_t third = ref_pack({3.0f / 8, 0, 0, 1}), second = ref_pack({2.0f / 8, 0, 0, 1});
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(static_cast<uint32_t*>(p.buf[0])[i], third);
        EXPECT_EQ(static_cast<uint32_t*>(p.buf[1])[i], second);
    }
    /* The new front is what the buffer's channel and texture show. */
    EXPECT_EQ(g->channel_sources[CH_BUFFER_A].pixels, p.buf[0]);
    EXPECT_EQ(uglGetTexture(g->tex_handles[PASS_A])->data, p.buf[0]);
    EXPECT_EQ(p.drawn, 1);
}

TEST_F(PassKernel, WithoutPingPongEveryIterationOverwritesTheFront)
{
    pass& p = make_pass(PASS_D, 2, 2, 0, false);
    void* const front = p.buf[0];
    g->pass_cfgs[PASS_D].iterations = 2;
    g_seen_iterations = 0;
    shader_slot s = image_slot(iteration_shader);
    draw_pass_mainimage(&s, PASS_D, 2, 2);

    EXPECT_EQ(g_seen_iterations.load(), 0b11u);
    EXPECT_EQ(p.buf[0], front);
    EXPECT_EQ(p.buf[1], nullptr);
    EXPECT_EQ(static_cast<uint32_t*>(p.buf[0])[3], ref_pack({2.0f / 8, 0, 0, 1}));
}

TEST_F(PassKernel, MainSwapRepointsTheColourBufferOnlyWhileDisplayed)
{
    for (int displayed : {PASS_MAIN, PASS_B}) {
        SCOPED_TRACE(displayed);
        pass& m = make_pass(PASS_MAIN, 3, 2, 0, true);
        g->cur_slot_idx = displayed;
        GLuint* const gl_before = gl.back_buffer.pixels;
        shader_slot s = image_slot(iteration_shader);
        draw_pass_mainimage(&s, PASS_MAIN, 3, 2);

        EXPECT_EQ(g->back_buffer, m.buf[0]);
        EXPECT_EQ(uglGetTexture(u_main)->data, m.buf[0]);
        if (displayed == PASS_MAIN) {
            EXPECT_EQ(gl.back_buffer.pixels, m.buf[0]);
            EXPECT_EQ(gl.back_buffer.lastrow, static_cast<GLuint*>(m.buf[0]) + 3);
        } else {
            EXPECT_EQ(gl.back_buffer.pixels, gl_before);
        }
        pass_free(&m);
    }
}

/* mainFrame's arguments, per call. */
struct frame_call {
    void* pixels;
    int w, h, iteration;
};
std::vector<frame_call> g_frame_calls;
std::atomic<int> g_image_calls;

void recording_frame(void* pixels, int w, int h)
{
    g_frame_calls.push_back({pixels, w, h, u_recursion});
}

void counting_image(vec4* out, vec2)
{
    g_image_calls++;
    *out = {1, 1, 1, 1};
}

TEST_F(PassKernel, MainFrameGetsTheDrawTargetInsteadOfThePixelLoop)
{
    pass& p = make_pass(PASS_A, 6, 4, 1, true);
    void* const first[2] = {p.buf[0], p.buf[1]};
    g->pass_cfgs[PASS_A].iterations = 2;
    shader_slot s = image_slot(counting_image);
    s.mainFrame = recording_frame;
    s.has_mainFrame = 1;
    g_frame_calls.clear();
    g_image_calls = 0;
    draw_pass_mainimage(&s, PASS_A, 6, 4);

    ASSERT_EQ(g_frame_calls.size(), 2u);
    EXPECT_EQ(g_frame_calls[0].pixels, first[1]); /* the back buffer, swapped after */
    EXPECT_EQ(g_frame_calls[1].pixels, first[0]);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(g_frame_calls[k].w, 6);
        EXPECT_EQ(g_frame_calls[k].h, 4);
        EXPECT_EQ(g_frame_calls[k].iteration, k);
    }
    EXPECT_EQ(g_image_calls.load(), 0);
    EXPECT_EQ(p.buf[0], first[0]);
}

TEST_F(PassKernel, EmptySizeCallsNoPixelButStillMainFrame)
{
    pass& p = make_pass(PASS_C, 4, 4, 0, false);
    shader_slot img = image_slot(counting_image);
    g_image_calls = 0;
    draw_pass_mainimage(&img, PASS_C, 0, 4);
    draw_pass_mainimage(&img, PASS_C, 4, 0);
    EXPECT_EQ(g_image_calls.load(), 0);
    EXPECT_EQ(p.drawn, 1);

    shader_slot frame = img;
    frame.mainFrame = recording_frame;
    frame.has_mainFrame = 1;
    g_frame_calls.clear();
    draw_pass_mainimage(&frame, PASS_C, 0, 4);
    ASSERT_EQ(g_frame_calls.size(), 1u);
    EXPECT_EQ(g_frame_calls[0].pixels, p.buf[0]);
    EXPECT_EQ(g_frame_calls[0].w, 0);
    EXPECT_EQ(g_frame_calls[0].h, 4);
}

TEST_F(PassKernel, NeverHandsOutAMissingOrShortTarget)
{
    shader_slot frame = image_slot(counting_image);
    frame.mainFrame = recording_frame;
    frame.has_mainFrame = 1;
    shader_slot img = image_slot(counting_image);

    /* Began to read itself but was never ensured since: no back buffer. The pass
     * draws in place and keeps its front. */
    pass& p = make_pass(PASS_B, 8, 8, 1, false);
    p.pingpong = 1;
    void* const front = p.buf[0];
    g_frame_calls.clear();
    draw_pass_mainimage(&frame, PASS_B, 8, 8);
    ASSERT_EQ(g_frame_calls.size(), 1u);
    EXPECT_EQ(g_frame_calls[0].pixels, front);
    g_image_calls = 0;
    draw_pass_mainimage(&img, PASS_B, 8, 8);
    EXPECT_EQ(g_image_calls.load(), 64);
    EXPECT_EQ(p.buf[0], front);
    EXPECT_EQ(p.buf[1], nullptr);
    EXPECT_EQ(g->channel_sources[CH_BUFFER_A + 1].pixels, front);
    pass_swap_ping_pong(PASS_B);
    EXPECT_EQ(p.buf[0], front);

    /* A 64 x 64 picture is more than an 8 x 8 pass holds: nothing is drawn. */
    p.drawn = 0;
    g_frame_calls.clear();
    g_image_calls = 0;
    draw_pass_mainimage(&frame, PASS_B, 64, 64);
    draw_pass_mainimage(&img, PASS_B, 64, 64);
    EXPECT_TRUE(g_frame_calls.empty());
    EXPECT_EQ(g_image_calls.load(), 0);
    EXPECT_EQ(p.drawn, 0);

    /* A ping-pong pass whose back buffer is short draws into its front, unswapped. */
    pass& q = make_pass(PASS_D, 4, 4, 0, true);
    q.cap[1] = 4 * 4 * 4 - 1;
    void* const q_front = q.buf[0];
    g_frame_calls.clear();
    draw_pass_mainimage(&frame, PASS_D, 4, 4);
    ASSERT_EQ(g_frame_calls.size(), 1u);
    EXPECT_EQ(g_frame_calls[0].pixels, q_front);
    EXPECT_EQ(q.buf[0], q_front);
    q.cap[1] = 4 * 4 * 4;

    /* A float buffer left RGBA8 (its float blocks could not be had at this size):
     * mainFrame would write four times what the block holds. mainImage stores by the
     * pass's own format and still draws. */
    pass& r = make_pass(PASS_C, 4, 4, 0, false);
    g->pass_cfgs[PASS_C].format = PASS_FORMAT_FLOAT;
    g_frame_calls.clear();
    draw_pass_mainimage(&frame, PASS_C, 4, 4);
    EXPECT_TRUE(g_frame_calls.empty());
    EXPECT_EQ(r.drawn, 0);
    g_image_calls = 0;
    draw_pass_mainimage(&img, PASS_C, 4, 4);
    EXPECT_EQ(g_image_calls.load(), 16);
}

/* ---- Cube A ------------------------------------------------------------------------ */

using CubeA = RuntimeEnv;

/* Direction each texel received, by face (found from the dominant axis), row, column. */
std::vector<vec3> g_dirs;
std::vector<std::atomic<int>>* g_texel_calls;
int g_cube_n;

int face_of(vec3 d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax > ay && ax > az)
        return d.x > 0 ? 0 : 1;
    if (ay > az)
        return d.y > 0 ? 2 : 3;
    return d.z > 0 ? 4 : 5;
}

/* Bytes: face, column, row (each k by the (k + 0.5) / 255 truncation). */
vec4 texel_color(int face, float fx, float fy)
{
    return {((float)face + 0.5f) / 255.0f, fx / 255.0f, fy / 255.0f, 1.0f};
}

void recording_cubemap(vec4* out, vec2 fc, vec3 d)
{
    const int face = face_of(d), n = g_cube_n;
    const size_t i = ((size_t)face * n + (size_t)fc.y) * n + (size_t)fc.x;
    g_dirs[i] = d;
    (*g_texel_calls)[i]++;
    *out = texel_color(face, fc.x, fc.y);
}

/* Unit direction of texel (x, y) of a face, by the face table. */
vec3 expected_direction(int face, int x, int y, int n)
{
    const float sx = 2.0f * ((float)x + 0.5f) / (float)n - 1.0f;
    const float sy = 2.0f * ((float)y + 0.5f) / (float)n - 1.0f;
    vec3 d;
    switch (face) {
    case 0:
        d = {1, sy, -sx};
        break;
    case 1:
        d = {-1, sy, sx};
        break;
    case 2:
        d = {sx, 1, -sy};
        break;
    case 3:
        d = {sx, -1, sy};
        break;
    case 4:
        d = {sx, sy, 1};
        break;
    default:
        d = {-sx, sy, -1};
        break;
    }
    const float inv = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x * inv, d.y * inv, d.z * inv};
}

TEST_F(CubeA, FaceDirectionsAndStorage)
{
    for (int res : {0, 1}) {
        g->prefs.cube_a_res = res;
        ASSERT_EQ(cube_a_ensure_size(), 1);
        const int n = cube_a_sizes[res];
        SCOPED_TRACE(n);
        g_cube_n = n;
        g_dirs.assign((size_t)6 * n * n, vec3{});
        std::vector<std::atomic<int>> calls((size_t)6 * n * n);
        g_texel_calls = &calls;
        draw_cube_a(recording_cubemap, n);

        const uint32_t* px = g->channel_sources[CH_CUBE_A].pixels;
        for (int face = 0; face < 6; face++)
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) {
                    const size_t i = ((size_t)face * n + y) * n + x;
                    ASSERT_EQ(calls[i].load(), 1) << face << " " << x << "," << y;
                    const vec3 e = expected_direction(face, x, y, n);
                    ASSERT_FLOAT_EQ(g_dirs[i].x, e.x);
                    ASSERT_FLOAT_EQ(g_dirs[i].y, e.y);
                    ASSERT_FLOAT_EQ(g_dirs[i].z, e.z);
                    const size_t word = (size_t)face * n * n + (size_t)(n - 1 - y) * n + x;
                    ASSERT_EQ(px[word], ref_pack(texel_color(face, x + 0.5f, y + 0.5f)));
                }
    }
}

TEST_F(CubeA, FirstTexelOfPositiveXAt128)
{
    g->prefs.cube_a_res = 0;
    ASSERT_EQ(cube_a_ensure_size(), 1);
    /* Only the corner texel of +X points into (+, -, +). */
    static vec3 dir;
    draw_cube_a(
        [](vec4* out, vec2 fc, vec3 d) {
            const bool hit = fc.x < 1 && fc.y < 1 && d.x > 0.5f && d.y < -0.5f && d.z > 0.5f;
            if (hit)
                dir = d;
            *out = hit ? vec4{1, 1, 1, 1} : vec4{0, 0, 0, 0};
        },
        128);
    const float len = std::sqrt(1.0f + 2 * 0.9921875f * 0.9921875f);
    EXPECT_FLOAT_EQ(dir.x, 1.0f / len);
    EXPECT_FLOAT_EQ(dir.y, -0.9921875f / len);
    EXPECT_FLOAT_EQ(dir.z, 0.9921875f / len);
    const uint32_t* px = g->channel_sources[CH_CUBE_A].pixels;
    for (int i = 0; i < 6 * 128 * 128; i++)
        ASSERT_EQ(px[i], i == 127 * 128 ? 0xFFFFFFFFu : 0u) << i;
}

TEST_F(CubeA, EnsureSizeFollowsTheSettingAndKeepsAnUnchangedBlock)
{
    EXPECT_EQ(cube_a_sizes[0], 128);
    EXPECT_EQ(cube_a_sizes[3], 1024);
    channel_source& src = g->channel_sources[CH_CUBE_A];
    for (int res = 0; res < 4; res++) {
        g->prefs.cube_a_res = res;
        const int n = cube_a_sizes[res];
        if (src.pixels)
            std::memset(src.pixels, 0xAB, (size_t)src.width * src.height * 24);
        g->req_cube_a_update = 0;
        ASSERT_EQ(cube_a_ensure_size(), 1);
        EXPECT_EQ(src.width, n);
        EXPECT_EQ(src.height, n);
        EXPECT_EQ(src.depth, 1);
        EXPECT_EQ(src.components, 4);
        EXPECT_EQ(g->req_cube_a_update, 1);
        for (size_t i = 0; i < (size_t)6 * n * n; i++)
            ASSERT_EQ(src.pixels[i], 0u) << i;

        const glTexture* t = uglGetTexture(g->tex_handles[5]);
        EXPECT_EQ(t->type_index, GL_TEXTURE_CUBE_MAP - GL_TEXTURE_1D);
        EXPECT_EQ(t->data, src.pixels);
        EXPECT_EQ(t->w, n);
        EXPECT_EQ(t->h, n);
        EXPECT_EQ(t->render_target, 0);
        EXPECT_EQ(t->user_owned, 1);
    }

    /* The same setting again: no clearing, no forced update. */
    uint32_t* const block = src.pixels;
    src.pixels[5] = 0x12345678;
    g->req_cube_a_update = 0;
    EXPECT_EQ(cube_a_ensure_size(), 1);
    EXPECT_EQ(src.pixels, block);
    EXPECT_EQ(src.pixels[5], 0x12345678u);
    EXPECT_EQ(g->req_cube_a_update, 0);
}

TEST_F(CubeA, OutOfMemoryIsReportedAndKeepsTheBlockInUse)
{
    channel_source& src = g->channel_sources[CH_CUBE_A];
    g->prefs.cube_a_res = 0;
    ASSERT_EQ(cube_a_ensure_size(), 1);
    uint32_t* const block = src.pixels;
    gui_error_clear();

    g->prefs.cube_a_res = 1;
    {
        FailAllocScope fail(0);
        EXPECT_EQ(cube_a_ensure_size(), 0);
    }
    EXPECT_EQ(src.pixels, block);
    EXPECT_EQ(src.width, 128);
    EXPECT_EQ(uglGetTexture(g->tex_handles[5])->data, block);
    EXPECT_EQ(g->error_shown, 1);
    EXPECT_STREQ(gui_error_last(), "Out of memory for the 256x256 faces of Cube A");
}

} // namespace
