/* Frames per second of the pass kernel at 800 x 450 for three reference shaders, at 1, 2,
 * 4 and all threads, each beside its limit: a plain OpenMP loop calling the same shader
 * through the same pointer and storing with the same truncation. Then the raymarcher
 * under each runtime schedule at all threads, and the float pass's display conversion.
 * Last, whole frames through the frame thread's request protocol (export-like: no
 * pacing) beside the bare pass kernel on the calling thread, for the protocol's cost.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"

extern "C" {
void bench_gradient(vec4* fragColor, vec2 fragCoord);
void bench_noise(vec4* fragColor, vec2 fragCoord);
void bench_raymarch(vec4* fragColor, vec2 fragCoord);
}

namespace {

constexpr int kWidth = 800, kHeight = 450;
const mainimage_fn kShaders[] = {bench_gradient, bench_noise, bench_raymarch};
enum { GRADIENT = 0, NOISE = 1, RAYMARCH = 2 };

/* 0 stands for every processor. */
int thread_count(int64_t arg) { return arg > 0 ? (int)arg : omp_get_num_procs(); }

/* The displayed Main pass as start-up leaves it: two RGBA8 buffers, the front one the
 * GL's colour buffer and the texture u_main. */
class MainPass {
  public:
    MainPass()
    {
        GLuint* p = gl_pixels_.data();
        init_glContext(&gl_, &p, 4, 4);
        glGenTextures(1, &u_main);
        pass& m = g->passes[PASS_MAIN];
        m.pingpong = 1;
        pass_ensure(&m, kWidth, kHeight, 0);
        g->shader_w = kWidth;
        g->shader_h = kHeight;
        g->back_buffer = static_cast<uint32_t*>(m.buf[0]);
        g->cur_slot_idx = PASS_MAIN;
        pass_config_set_default(&g->pass_cfgs[PASS_MAIN]);
        pass_sync_u_main_tex();
        pass_apply_display_backbuffer();
        iResolution = {(float)kWidth, (float)kHeight, (float)kWidth / kHeight};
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

inline uint32_t limit_byte(float c)
{
    return !(c > 0.0f) ? 0 : c >= 1.0f ? 255 : (uint32_t)(c * 255.0f);
}

/* The bound: one plain parallel loop over the flattened index, nothing around it. */
void limit_frame(mainimage_fn f, uint32_t* lastrow, int w, int h, int threads)
{
    const int64_t n = (int64_t)w * h;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int64_t p = 0; p < n; p++) {
        const int64_t x = p % w, y = p / w;
        vec4 c;
        f(&c, vec2{(float)x + 0.5f, (float)y + 0.5f});
        lastrow[x - y * w] =
            limit_byte(c.x) | limit_byte(c.y) << 8 | limit_byte(c.z) << 16 | limit_byte(c.w) << 24;
    }
}

/* The pass kernel and the limit frame by frame in turn, so that both see the same
 * machine; the reported time is the pass kernel's. */
void BM_PassVsLimit(benchmark::State& state)
{
    mainimage_fn f = kShaders[state.range(0)];
    const int threads = thread_count(state.range(1));
    int w = kWidth, h = kHeight;
    /* Opaque to the compiler, as the runtime's shader pointer and pass size are. */
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(w);
    benchmark::DoNotOptimize(h);

    MainPass main_pass;
    const shader_slot slot = image_slot(f);
    num_shader_threads = threads;
    omp_set_schedule(omp_sched_static, 0);
    std::vector<uint32_t> pixels((size_t)w * h);
    uint32_t* const lastrow = pixels.data() + (size_t)(h - 1) * w;

    FrameTimes pass_times, limit_times;
    bool pass_first = true;
    for (auto _ : state) {
        auto pass = [&] {
            shader_slot s = slot;
            draw_pass_mainimage(&s, PASS_MAIN, kWidth, kHeight);
            benchmark::ClobberMemory();
        };
        auto limit = [&] {
            limit_frame(f, lastrow, w, h, threads);
            benchmark::ClobberMemory();
        };
        double t;
        if (pass_first) {
            t = pass_times.time(pass);
            limit_times.time(limit);
        } else {
            limit_times.time(limit);
            t = pass_times.time(pass);
        }
        pass_first = !pass_first;
        state.SetIterationTime(t);
    }
    const double tp = pass_times.median(), tl = limit_times.median();
    state.counters["fps"] = 1.0 / tp;
    state.counters["limit_fps"] = 1.0 / tl;
    state.counters["ratio"] = tl / tp;
    state.counters["best_ratio"] = limit_times.best() / pass_times.best();
}

void BM_RaymarchSchedule(benchmark::State& state)
{
    MainPass main_pass;
    shader_slot slot = image_slot(bench_raymarch);
    num_shader_threads = omp_get_num_procs();
    omp_set_schedule((omp_sched_t)state.range(0), (int)state.range(1));
    FrameTimes times;
    for (auto _ : state)
        state.SetIterationTime(times.time([&] {
            draw_pass_mainimage(&slot, PASS_MAIN, kWidth, kHeight);
            benchmark::ClobberMemory();
        }));
    state.counters["fps"] = 1.0 / times.median();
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

void shader_thread_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shader", "threads"});
    for (int s : {GRADIENT, NOISE, RAYMARCH})
        for (int t : {1, 2, 4, 0})
            b->Args({s, t});
    b->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}

void schedule_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kind", "chunk"});
    for (omp_sched_t kind : {omp_sched_static, omp_sched_guided, omp_sched_dynamic})
        for (int chunk : {1, 64, 1024})
            b->Args({(int64_t)kind, chunk});
    b->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PassVsLimit)->Apply(shader_thread_args);
BENCHMARK(BM_RaymarchSchedule)->Apply(schedule_args);
BENCHMARK(BM_DisplayFloatPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameProtocol)
    ->ArgNames({"shader", "threads"})
    ->ArgsProduct({{GRADIENT, NOISE, RAYMARCH}, {4, 0}})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
