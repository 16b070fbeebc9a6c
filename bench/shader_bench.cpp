/* Frames per second of the pass kernel for three reference shaders at 800 x 450 and
 * 1920 x 1080, at 1, 2, 4 and all threads, under each schedule the settings offer, each
 * beside its fair limit: the kernel's own loop with nothing around it (one row split per
 * span, x counted up, the same vector pack and store, the same schedule). The old plain
 * loop (a 64-bit divide and a scalar pack per pixel) is timed too, labelled as such.
 * Then the whole-frame drivers uglDrawFrame2 and uglDrawFrame3 beside a plain loop calling
 * the same shader through the same pointer, the float pass's display conversion, and
 * whole frames through the frame thread's request protocol beside the bare pass kernel.
 *
 * LUMIVEX_BENCH_BUSY=n starts n threads that spin for the whole run, standing in for the
 * GUI, audio and encoders that share the cores; the context printed first names them and
 * the OpenMP wait policy in force (bench/wait_policy.sh runs the policies side by side).
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "math/pixel_pack.hpp"
#include "shaders/frame.h"
#include "shaders/runtime.h"

extern "C" {
void bench_gradient(vec4* fragColor, vec2 fragCoord);
void bench_noise(vec4* fragColor, vec2 fragCoord);
void bench_raymarch(vec4* fragColor, vec2 fragCoord);
void bench_gradient_fs(float* fs_input, shader_builtins* builtins, void* uniform);
}

namespace {

constexpr int kWidth = 800, kHeight = 450;
const mainimage_fn kShaders[] = {bench_gradient, bench_noise, bench_raymarch};
enum { GRADIENT = 0, NOISE = 1, RAYMARCH = 2 };
struct frame_size {
    int w, h;
};
constexpr frame_size kSizes[] = {{kWidth, kHeight}, {1920, 1080}};

/* v, read back through a volatile so the compiler cannot see its value. (Not
 * benchmark::DoNotOptimize: its two-way asm constraint let GCC 12 read an int from a
 * stack slot it had reused.) */
template <class T> T opaque(T v)
{
    volatile T hidden = v;
    return hidden;
}

/* 0 stands for every processor. */
int thread_count(int64_t arg) { return arg > 0 ? (int)arg : omp_get_num_procs(); }

/* ---- the machine the run sees ------------------------------------------------------- */

const char* env_or(const char* name, const char* unset)
{
    const char* v = std::getenv(name);
    return v ? v : unset;
}

/* Threads that spin on their own until the program ends. */
class BusyThreads {
  public:
    explicit BusyThreads(int n)
    {
        for (int i = 0; i < n; i++)
            threads_.emplace_back([this] {
                unsigned x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 1664525u + 1013904223u;
                sink_ = x;
            });
    }
    ~BusyThreads()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> sink_{0};
    std::vector<std::thread> threads_;
};

int busy_thread_count() { return std::max(0, std::atoi(env_or("LUMIVEX_BENCH_BUSY", "0"))); }

const bool g_context_added = [] {
    static BusyThreads busy(busy_thread_count());
    benchmark::AddCustomContext("busy_threads", std::to_string(busy_thread_count()));
    benchmark::AddCustomContext("OMP_WAIT_POLICY", env_or("OMP_WAIT_POLICY", "(unset)"));
    benchmark::AddCustomContext("GOMP_SPINCOUNT", env_or("GOMP_SPINCOUNT", "(unset)"));
    return true;
}();

/* ---- schedules ---------------------------------------------------------------------- */

/* The schedules the settings offer, with the chunks the program picks: guided 64 pixels,
 * dynamic one row of the picture. */
enum { STATIC = 0, GUIDED = 1, DYNAMIC = 2 };
int schedule_chunk(int schedule, int w) { return schedule == GUIDED ? 64 : w; }
const char* schedule_name(int schedule)
{
    return schedule == GUIDED ? "guided" : schedule == DYNAMIC ? "dynamic" : "static";
}

/* Puts a schedule in force as the frame thread does before a frame. */
void use_schedule(int schedule, int chunk)
{
    g->omp_schedule = schedule;
    g->omp_chunk = chunk;
    apply_omp_schedule();
}

/* The displayed Main pass as start-up leaves it: two RGBA8 buffers, the front one the
 * GL's colour buffer and the texture u_main. */
class MainPass {
  public:
    explicit MainPass(frame_size size = kSizes[0])
    {
        GLuint* p = gl_pixels_.data();
        init_glContext(&gl_, &p, 4, 4);
        glGenTextures(1, &u_main);
        pass& m = g->passes[PASS_MAIN];
        m.pingpong = 1;
        pass_ensure(&m, size.w, size.h, 0);
        g->shader_w = size.w;
        g->shader_h = size.h;
        g->back_buffer = static_cast<uint32_t*>(m.buf[0]);
        g->cur_slot_idx = PASS_MAIN;
        pass_config_set_default(&g->pass_cfgs[PASS_MAIN]);
        pass_sync_u_main_tex();
        pass_apply_display_backbuffer();
        iResolution = {(float)size.w, (float)size.h, (float)size.w / size.h};
        iTime = 1.5f;
    }
    ~MainPass()
    {
        pass_free(&g->passes[PASS_MAIN]);
        g->back_buffer = nullptr;
        free_glContext(&gl_);
    }

  private:
    glContext gl_{};
    std::vector<GLuint> gl_pixels_ = std::vector<GLuint>(16);
};

/* Frame times are kept one by one and reduced to their median (and their minimum): on a
 * shared machine a frame now and then loses a worker to another process, and at all
 * threads one late worker stalls the whole frame. */
class FrameTimes {
  public:
    template <class Draw> double time(Draw draw)
    {
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        times_.push_back(s);
        return s;
    }
    double median()
    {
        std::sort(times_.begin(), times_.end());
        return times_.empty() ? 0.0 : times_[times_.size() / 2];
    }
    /* The least disturbed frame. */
    double best() const
    {
        return times_.empty() ? 0.0 : *std::min_element(times_.begin(), times_.end());
    }

  private:
    std::vector<double> times_;
};

/* A slot running f by the pixel loop. */
shader_slot image_slot(mainimage_fn f)
{
    shader_slot slot = shader_slots[PASS_MAIN];
    slot.mainImage = f;
    slot.mainFrame = nullptr;
    slot.has_mainFrame = 0;
    return slot;
}

inline uint32_t plain_byte(float c)
{
    return !(c > 0.0f) ? 0 : c >= 1.0f ? 255 : (uint32_t)(c * 255.0f);
}

/* The old plain loop, kept for comparison: a 64-bit divide to split every index and a
 * branchy scalar pack, under a static schedule. Not a fair limit. */
void plain_frame(mainimage_fn f, uint32_t* lastrow, int w, int h, int threads)
{
    const int64_t n = (int64_t)w * h;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int64_t p = 0; p < n; p++) {
        const int64_t x = p % w, y = p / w;
        vec4 c;
        f(&c, vec2{(float)x + 0.5f, (float)y + 0.5f});
        lastrow[x - y * w] =
            plain_byte(c.x) | plain_byte(c.y) << 8 | plain_byte(c.z) << 16 | plain_byte(c.w) << 24;
    }
}

/* Pixels p .. end-1: one split, then x counted up along each row. */
inline void fair_span(mainimage_fn f, uint32_t* lastrow, int64_t w, int64_t p, int64_t end,
                      vec4& out)
{
    if (p >= end)
        return;
    int64_t y = p / w, x = p - y * w;
    while (p < end) {
        const int64_t stop = std::min(w, x + (end - p));
        uint32_t* row = lastrow - y * w;
        const float fy = (float)y + 0.5f;
        p += stop - x;
        for (; x < stop; x++) {
            f(&out, vec2{(float)x + 0.5f, fy});
            row[x] = lx::pixel::pack_fresh_rgba8<false>(&out.x);
        }
        x = 0;
        y++;
    }
}

/* The fair limit: what a pass kernel cannot beat under the same schedule. */
void fair_frame(mainimage_fn f, uint32_t* lastrow, int w, int h, int threads, int schedule,
                int chunk)
{
    const int64_t n = (int64_t)w * h, c = std::max(chunk, 1), spans = (n + c - 1) / c;
#pragma omp parallel num_threads(threads)
    {
        vec4 out = {0, 0, 0, 0};
        if (schedule == DYNAMIC) {
#pragma omp for schedule(dynamic, 1) nowait
            for (int64_t k = 0; k < spans; k++)
                fair_span(f, lastrow, w, k * c, std::min(n, k * c + c), out);
        } else if (schedule == GUIDED) {
#pragma omp for schedule(guided, 1) nowait
            for (int64_t k = 0; k < spans; k++)
                fair_span(f, lastrow, w, k * c, std::min(n, k * c + c), out);
        } else {
            const int64_t t = omp_get_num_threads(), i = omp_get_thread_num();
            const int64_t q = n / t, r = n % t, begin = i * q + std::min(i, r);
            fair_span(f, lastrow, w, begin, begin + q + (i < r ? 1 : 0), out);
        }
    }
}

/* The pass kernel, its fair limit and the old plain loop frame by frame in turn (the
 * order rotating), so that all see the same machine; the reported time is the pass
 * kernel's, ratio = fair limit's median / kernel's median (1 = at the limit). */
void BM_PassVsLimit(benchmark::State& state)
{
    /* Opaque to the compiler, as the runtime's shader pointer and pass size are. */
    const mainimage_fn f = opaque(kShaders[state.range(0)]);
    const frame_size size = kSizes[state.range(1)];
    const int threads = thread_count(state.range(2));
    const int schedule = (int)state.range(3);
    const int w = opaque(size.w), h = opaque(size.h);
    const int chunk = schedule_chunk(schedule, w);

    MainPass main_pass(size);
    const shader_slot slot = image_slot(f);
    num_shader_threads = threads;
    use_schedule(schedule, chunk);
    /* Each loop writes a picture of its own, as the kernel writes only its pass buffer:
     * under a dynamic schedule a picture whose rows another loop wrote last under a
     * static one is cheaper to write (its lines sit in other caches), which once made
     * the limit look 12-18% faster than it is. */
    std::vector<uint32_t> fair_pixels((size_t)w * h), plain_pixels((size_t)w * h);
    uint32_t* const fair_last = fair_pixels.data() + (size_t)(h - 1) * w;
    uint32_t* const plain_last = plain_pixels.data() + (size_t)(h - 1) * w;

    FrameTimes pass_times, fair_times, plain_times;
    int turn = 0;
    for (auto _ : state) {
        double t = 0;
        for (int k = 0; k < 3; k++)
            switch ((turn + k) % 3) {
            case 0:
                t = pass_times.time([&] {
                    shader_slot s = slot;
                    draw_pass_mainimage(&s, PASS_MAIN, size.w, size.h);
                    benchmark::ClobberMemory();
                });
                break;
            case 1:
                fair_times.time([&] {
                    fair_frame(f, fair_last, w, h, threads, schedule, chunk);
                    benchmark::ClobberMemory();
                });
                break;
            default:
                plain_times.time([&] {
                    plain_frame(f, plain_last, w, h, threads);
                    benchmark::ClobberMemory();
                });
                break;
            }
        turn++;
        state.SetIterationTime(t);
    }
    const double tp = pass_times.median(), tf = fair_times.median(), tl = plain_times.median();
    state.counters["ms"] = 1e3 * tp;
    state.counters["fair_ms"] = 1e3 * tf;
    state.counters["ratio"] = tf / tp;
    state.counters["best_ratio"] = fair_times.best() / pass_times.best();
    state.counters["plain_ms"] = 1e3 * tl;
    state.SetLabel(std::string(schedule_name(schedule)) + " chunk " +
                   std::to_string(schedule == STATIC ? 0 : chunk) + "; wait " +
                   env_or("OMP_WAIT_POLICY", "-") + "/" + env_or("GOMP_SPINCOUNT", "-"));
    use_schedule(STATIC, 64);
}

/* The whole-frame drivers on one thread beside a plain loop calling the same shader
 * through the same pointer and packing the same way, in turn. Driver 0 is uglDrawFrame2
 * with a fragment shader, 1 uglDrawFrame3 with a mainImage. */
void BM_FrameDriverVsPlain(benchmark::State& state)
{
    const int driver = (int)state.range(0);
    MainPass main_pass;
    const int w = opaque(kWidth), h = opaque(kHeight);
    const fragment_shader_fn fs = opaque(bench_gradient_fs);
    const mainimage_fn f = opaque(kShaders[state.range(1)]);
    std::vector<uint32_t> pixels((size_t)w * h);
    uint32_t* const lastrow = pixels.data() + (size_t)(h - 1) * w;

    auto plain = [&] {
        if (driver == 0) {
            shader_builtins b{};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    b.gl_FragCoord.x = (float)x + 0.5f;
                    b.gl_FragCoord.y = (float)y + 0.5f;
                    b.discard = 0;
                    fs(nullptr, &b, nullptr);
                    if (!b.discard)
                        lastrow[x - (int64_t)y * w] =
                            lx::pixel::pack_fresh_rgba8<false>(&b.gl_FragColor.x);
                }
        } else {
            vec4 out = {0, 0, 0, 0};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    f(&out, vec2{(float)x + 0.5f, (float)y + 0.5f});
                    lastrow[x - (int64_t)y * w] = lx::pixel::pack_fresh_rgba8<false>(&out.x);
                }
        }
        benchmark::ClobberMemory();
    };
    auto driven = [&] {
        if (driver == 0)
            uglDrawFrame2(fs, nullptr);
        else
            uglDrawFrame3(f);
        benchmark::ClobberMemory();
    };
    FrameTimes driver_times, plain_times;
    bool driver_first = true;
    for (auto _ : state) {
        double t;
        if (driver_first) {
            t = driver_times.time(driven);
            plain_times.time(plain);
        } else {
            plain_times.time(plain);
            t = driver_times.time(driven);
        }
        driver_first = !driver_first;
        state.SetIterationTime(t);
    }
    const double td = driver_times.median(), tp = plain_times.median();
    state.counters["ms"] = 1e3 * td;
    state.counters["plain_ms"] = 1e3 * tp;
    state.counters["ratio"] = tp / td;
    state.SetLabel(driver == 0 ? "uglDrawFrame2 (gradient fragment shader)" : "uglDrawFrame3");
}

/* Converting a float pass to the display's RGBA8 words, the per-frame cost of showing a
 * float buffer; the values cover the clamp on both sides and the rounding. */
void BM_DisplayFloatPass(benchmark::State& state)
{
    MainPass main_pass;
    pass& a = g->passes[PASS_A];
    pass_ensure(&a, kWidth, kHeight, 1);
    float* px = static_cast<float*>(a.buf[0]);
    for (int64_t i = 0; i < (int64_t)kWidth * kHeight * 4; i++)
        px[i] = (float)(i % 301) / 250.0f - 0.1f;
    g->cur_slot_idx = PASS_A;
    for (auto _ : state) {
        int w = 0, h = 0;
        benchmark::DoNotOptimize(pass_display_rgba8_pixels_sized(&w, &h));
        benchmark::ClobberMemory();
    }
    g->cur_slot_idx = PASS_MAIN;
    pass_free(&a);
    std::free(g->display_scratch);
    g->display_scratch = nullptr;
    g->display_scratch_cap = 0;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

/* A frame as the shell gets it: request sent, rendered by the frame thread (time,
 * camera, the displayed Main, the work ring), done code waited for; export-like, so no
 * pacing. Beside it, frame by frame in turn, the bare pass kernel on this thread; the
 * reported time is the protocol's. Two OpenMP teams take turns here, so run it with
 * OMP_WAIT_POLICY=passive: an idle team that spins steals the other's cores. */
void BM_FrameProtocol(benchmark::State& state)
{
    MainPass main_pass;
    shader_slot& main_slot = shader_slots[PASS_MAIN];
    const shader_slot saved = main_slot;
    main_slot = image_slot(kShaders[state.range(0)]);
    num_shader_threads = thread_count(state.range(1));
    omp_set_schedule(omp_sched_static, 0);
    g->omp_schedule = 0;
    g->slot_enabled[PASS_MAIN] = 1;
    g->icon_state = 2;
    g->clip.exporting = 1;
    g->clip.fps = 60;
    if (!frame_thread_start()) {
        state.SkipWithError("no frame thread");
        return;
    }

    FrameTimes protocol_times, bare_times;
    bool protocol_first = true;
    for (auto _ : state) {
        auto protocol = [&] {
            frame_request_send(NEXT_FRAME);
            frame_done_wait();
        };
        auto bare = [&] {
            draw_pass_mainimage(&main_slot, PASS_MAIN, kWidth, kHeight);
            benchmark::ClobberMemory();
        };
        double t;
        if (protocol_first) {
            t = protocol_times.time(protocol);
            bare_times.time(bare);
        } else {
            bare_times.time(bare);
            t = protocol_times.time(protocol);
        }
        protocol_first = !protocol_first;
        state.SetIterationTime(t);
    }
    const double tp = protocol_times.median(), tb = bare_times.median();
    state.counters["fps"] = 1.0 / tp;
    state.counters["bare_fps"] = 1.0 / tb;
    state.counters["overhead_pct"] = 100.0 * (tp / tb - 1.0);

    frame_thread_stop();
    SDL_DestroyCond(g->frame_cond);
    SDL_DestroyMutex(g->frame_mutex);
    g->frame_cond = nullptr;
    g->frame_mutex = nullptr;
    g->frame_request = g->frame_done_code = 0;
    g->clip = clip_export_state{};
    g->slot_enabled[PASS_MAIN] = 0;
    main_slot = saved;
}

/* size 0 is 800 x 450, 1 is 1920 x 1080; threads 0 is all; schedule 0 static, 1 guided
 * (chunk 64), 2 dynamic (chunk one row). */
void shader_thread_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shader", "size", "threads", "schedule"});
    b->ArgsProduct({{GRADIENT, NOISE, RAYMARCH}, {0, 1}, {1, 2, 4, 0}, {STATIC, GUIDED, DYNAMIC}});
    b->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PassVsLimit)->Apply(shader_thread_args);
BENCHMARK(BM_FrameDriverVsPlain)
    ->ArgNames({"driver", "shader"})
    ->Args({0, GRADIENT})
    ->ArgsProduct({{1}, {GRADIENT, NOISE, RAYMARCH}})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFloatPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameProtocol)
    ->ArgNames({"shader", "threads"})
    ->ArgsProduct({{GRADIENT, NOISE, RAYMARCH}, {4, 0}})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
