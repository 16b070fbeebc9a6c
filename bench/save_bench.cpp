/* Save-to-picture latency of hot reload, beside the compile command alone.
 *
 * The program is started in-process on the dummy drivers with a small C shader in
 * Main. Each round writes a new version of the source (a new constant, so zig's
 * cache cannot serve it), then runs the main loop until a frame finished by the
 * frame thread shows the new code: the watcher's tick, the compile, the load, the
 * re-initialisation and one frame are all inside. Saves land at spread phases of
 * the watcher's one-second period, so the median holds about half a period;
 * tick_median_ms is the part after the watcher raised its request. The shader
 * runs trivial (arg 0) and with frames of about half a second (arg 3000),
 * where a compile that waited for the frame in flight would show. Beside it, the
 * same expanded command through /bin/sh on its own. The aim: save-to-frame stays
 * within the compile plus the watcher's period plus 100 ms.
 *
 * Run by hand, not by ctest: build/bench/bench_save. Counters in milliseconds.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "program_bench.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 7;
/* A round that has not shown its picture by then has failed. */
constexpr double kGiveUpSeconds = 20.0;

bool started = false;
fs::path work_dir;
std::string source;
int version = 0;

/* The shader publishes which version drew and in which frame, so the loop can
 * tell when a finished frame shows the new code. */
void write_source(int v, int work)
{
    const std::string tmp = source + ".tmp";
    std::ofstream(tmp) << "#include \"lumivex.h\"\n"
                          "int bench_version, bench_frame, bench_seen;\n"
                          "void mainImage(vec4* c, vec2 f)\n{\n"
                          "    if (!__atomic_exchange_n(&bench_seen, 1, __ATOMIC_RELAXED)) {\n"
                          "        __atomic_store_n(&bench_frame, iFrame, __ATOMIC_RELAXED);\n"
                          "        __atomic_store_n(&bench_version, "
                       << v
                       << ", __ATOMIC_RELEASE);\n    }\n"
                          "    float a = f.x;\n"
                          "    for (int i = 0; i < "
                       << work
                       << "; i++)\n"
                          "        a = a * 0.999f + 0.001f;\n"
                          "    *c = make_v4("
                       << (v % 997) / 997.0f << "f, 0.5f + a * 1e-9f, 0.25f, 1.0f);\n}\n";
    /* Saved whole, as editors do: a half-written file is never seen. */
    fs::rename(tmp, source);
}

int library_int(const char* name)
{
    void* lib = g->lib_handles[PASS_MAIN];
    const int* p = lib ? static_cast<const int*>(SDL_LoadFunction(lib, name)) : nullptr;
    return p ? __atomic_load_n(p, __ATOMIC_ACQUIRE) : -1;
}

/* True once the loop has taken a finished frame drawn by version v. */
bool shows(int v)
{
    if (library_int("bench_version") != v)
        return false;
    return bench_loop_state.frame_count >= library_int("bench_frame");
}

/* When the watcher last raised req_compile, seen from a thread of our own: the
 * flag is only ever touched atomically, and the loop may clear it within the same
 * turn that serves it, so the loop itself cannot be asked. */
std::atomic<int64_t> raised_ns{0};
std::atomic<bool> observing{false};
std::thread observer;

int64_t ns_since(clock_type::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - t).count();
}

const clock_type::time_point epoch = clock_type::now();

void observe_raises()
{
    bool was = false;
    while (observing.load()) {
        const bool up = std::atomic_ref<int32_t>(g->req_compile).load() != 0;
        if (up && !was)
            raised_ns.store(ns_since(epoch));
        was = up;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

float last_frame_ms()
{
    SDL_LockMutex(g->frame_mutex);
    const float ms = g->last_work_ms;
    SDL_UnlockMutex(g->frame_mutex);
    return ms;
}

void start_program()
{
    if (started)
        return;
    started = true;
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    /* The templates' relative paths name the folders beside the program. */
    fs::current_path(LX_BENCH_BINARY_DIR);
    std::snprintf(g->compiler_path, sizeof g->compiler_path, "%s", LX_BENCH_ZIG);
    g->compile_optimized_on = 1;
    g->compile_fast_math_on = 0;
    main_loop_begin(&bench_loop_state);

    char tmpl[] = "/tmp/lumivex-save-bench-XXXXXX";
    work_dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    source = (work_dir / "save.c").string();
    write_source(++version, 0);

    g->playing = 0;
    while (frame_request_outstanding())
        bench_iterate();
    if (!setup_shader(source.c_str(), PASS_MAIN))
        std::fprintf(stderr, "save bench: %s\n", gui_error_last());
    g->playing = 1;
    const auto give_up = clock_type::now() + std::chrono::duration<double>(kGiveUpSeconds);
    while (!shows(version) && clock_type::now() < give_up)
        bench_iterate();
    observing = true;
    observer = std::thread(observe_raises);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(benchmark::State& state, const std::vector<double>& ms, const char* prefix = "")
{
    const std::string p = prefix;
    state.counters[p + "median_ms"] = median(ms);
    if (!*prefix) {
        state.counters["min_ms"] = ms.empty() ? 0.0 : *std::min_element(ms.begin(), ms.end());
        state.counters["max_ms"] = ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
    }
}

/* Save to the first finished frame of the new code, through the running program;
 * tick_median_ms is the part after the watcher's tick, frame_ms the last frame's
 * work time. */
void BM_SaveToFirstFrame(benchmark::State& state)
{
    start_program();
    std::vector<double> ms, after_tick;
    int round = 0;
    for (auto _ : state) {
        /* Spread the saves over the watcher's period: 0.1 s, 0.25 s, ... after the
         * last picture, wrapping at 1 s, with the loop running meanwhile. */
        const double phase = 0.1 + 0.15 * (round++ % 7);
        const auto save_at = clock_type::now() + std::chrono::duration<double>(phase);
        while (clock_type::now() < save_at)
            bench_iterate();

        const int v = ++version;
        const auto t0 = clock_type::now();
        write_source(v, (int)state.range(0));
        const auto give_up = t0 + std::chrono::duration<double>(kGiveUpSeconds);
        while (!shows(v) && clock_type::now() < give_up)
            bench_iterate();
        const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
        if (!shows(v)) {
            state.SkipWithError("the new code never showed");
            break;
        }
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
        after_tick.push_back((double)(ns_since(epoch) - raised_ns.load()) / 1e6);
    }
    report(state, ms);
    report(state, after_tick, "tick_");
    state.counters["frame_ms"] = last_frame_ms();
}

/* The same expanded command through /bin/sh, with nothing of the program around it. */
void BM_CompileCommandAlone(benchmark::State& state)
{
    start_program();
    char out[512];
    char cmd[COMPILE_CMD_SIZE];
    source_to_binary_path(source.c_str(), out, sizeof out);
    const char* tmpl = g->prefs.compile_cmds[1][COMPILE_UGL];
    std::vector<double> ms;
    for (auto _ : state) {
        write_source(++version, 0);
        if (!expand_compile_cmd(tmpl, source.c_str(), out, cmd, sizeof cmd)) {
            state.SkipWithError("command too long");
            break;
        }
        const auto t0 = clock_type::now();
        const int rc = std::system(cmd);
        const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError("the compile command failed");
            break;
        }
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    report(state, ms);
}

/* Arg: loop steps per pixel of the saved shader. */
BENCHMARK(BM_SaveToFirstFrame)
    ->Arg(0)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileCommandAlone)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    run_benchmarks_on_dummy_drivers(&argc, argv);
    if (started) {
        observing = false;
        observer.join();
        g->playing = 0;
        main_loop_end();
        cleanup();
        std::error_code ec;
        fs::remove_all(work_dir, ec);
    }
    return 0;
}
