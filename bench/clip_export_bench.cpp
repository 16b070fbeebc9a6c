/* A clip export's wall time beside its parts: 4 s at 30 fps (120 frames) at
 * 800 x 450 with the clip encoder preferences, for each reference shader, with
 * and without a mainSound, started as the Export button does and driven by the
 * program's main loop on SDL's dummy drivers.
 *
 * Beside it, in the same iteration and on the same state: render only (the same
 * 120 frames through the frame protocol, one request at a time, exporting so the
 * time steps by 1/30 s and nothing is paced) and encode only (the recorder taking
 * those 120 pictures, and 1600 sound frames each with a mainSound). Counters:
 * the three times (medians) and export / render, export / (render + encode).
 * The export overlaps encoding with rendering, so the second ratio stays below 1
 * and for a slow shader the first nears 1.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "audio/audio_engine.h"
#include "config/config.h"
#include "core/app_state.h"
#include "program_bench.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "windows/windows.h"

extern "C" {
void bench_gradient(vec4* fragColor, vec2 fragCoord);
void bench_noise(vec4* fragColor, vec2 fragCoord);
void bench_raymarch(vec4* fragColor, vec2 fragCoord);
}

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr float kSeconds = 4.0f;
constexpr int kFrames = 120;
constexpr int kRate = 48000;
constexpr int kWidth = 800, kHeight = 450;

const mainimage_fn kShaders[] = {bench_gradient, bench_noise, bench_raymarch};
const char* const kShaderNames[] = {"gradient", "noise", "raymarch"};

/* A 440 Hz sine from the sample index. */
vec2 bench_sine(int sample, float time)
{
    (void)time;
    const float v = 0.5f * (float)std::sin(2.0 * 3.14159265358979323846 * 440.0 *
                                           (double)(sample % kRate) / (double)kRate);
    return vec2{v, v};
}

bool started = false;
std::string out_dir;

void start_program()
{
    if (started)
        return;
    started = true;
    /* A home of its own: the program's start-up and exit write its configuration. */
    out_dir = (std::filesystem::temp_directory_path() / "lx_clip_export_bench").string();
    std::filesystem::create_directories(out_dir);
    setenv("HOME", out_dir.c_str(), 1);
    setenv("XDG_DATA_HOME", out_dir.c_str(), 1);
    static char arg0[] = "lumivex";
    char* argv[] = {arg0, nullptr};
    setup(1, argv);
    main_loop_begin(&bench_loop_state);
    g->playing = 0;
    std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "%s", out_dir.c_str());
    g->recording_dir = g->recording_dir_buf;
    SDL_LockMutex(g->frame_mutex);
    g->fps_limit = 1000;
    g->ns_per_frame = 1000000;
    SDL_UnlockMutex(g->frame_mutex);
}

/* Nothing in flight, no frame waiting, at the bench size. */
void settle()
{
    g->pending_request = 0;
    while (frame_request_outstanding() || g->resize_stamp_ns)
        bench_iterate();
    frame_done_take();
}

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

/* The export as the user runs it, start to file finished. */
double export_s(bool sound)
{
    export_ui_enc_from_prefs();
    export_ui_settings& ui = g->clip.export_ui;
    ui.start_time = 0.0f;
    ui.duration = kSeconds;
    ui.fps = kFps;
    ui.warmup = 0;
    ui.with_audio = sound;
    const auto t0 = clock_type::now();
    if (!clip_export_start())
        return -1.0;
    while (g->clip.exporting)
        bench_iterate();
    const double s = seconds_since(t0);
    g->clip.result_shown = 0;
    settle();
    for (const auto& e : std::filesystem::directory_iterator(out_dir))
        if (e.path().extension() == ".mp4")
            std::filesystem::remove(e.path());
    return g->clip.frames_written == kFrames ? s : -1.0;
}

/* The same frames through the frame protocol alone; with keep, their pictures
 * are kept for the encoder (not timed then). */
double render_s(std::vector<std::vector<uint32_t>>* keep)
{
    g->clip.exporting = 1;
    g->clip.fps = kFps;
    const auto t0 = clock_type::now();
    for (int k = 0; k < kFrames; k++) {
        frame_request_send(k == 0 ? RESTART : NEXT_FRAME);
        frame_done_wait();
        frame_picture pic{};
        if (keep && frame_picture_take(&pic))
            keep->emplace_back(pic.pixels, pic.pixels + (size_t)pic.width * pic.height);
    }
    const double s = seconds_since(t0);
    g->clip.exporting = 0;
    return s;
}

/* The recorder alone on those pictures, with the export's sound when asked. */
double encode_s(const std::vector<std::vector<uint32_t>>& pics, bool sound)
{
    const std::string path = out_dir + "/encode_only.mp4";
    const encoder_settings enc{enc_preset_enum2str(g->prefs.clip_enc_preset), g->prefs.clip_enc_crf,
                               g->prefs.clip_enc_maxrate_mbps * 1000000};
    std::vector<float> pcm((size_t)kRate / kFps * 2);
    const auto t0 = clock_type::now();
    video_recorder r{};
    if (video_recorder_init(&r, path.c_str(), kWidth, kHeight, kFps, sound, 1, &enc) != 0)
        return -1.0;
    for (int k = 0; k < kFrames; k++) {
        if (sound) {
            for (int i = 0; i < kRate / kFps; i++)
                pcm[(size_t)i * 2] = pcm[(size_t)i * 2 + 1] = bench_sine(k * kRate / kFps + i, 0).x;
            video_recorder_push_pcm(&r, pcm.data(), kRate / kFps, 2, kRate);
        }
        video_recorder_encode_frame(&r, reinterpret_cast<const uint8_t*>(pics[k].data()),
                                    (int64_t)k * 1000000 / kFps);
    }
    video_recorder_finish(&r);
    const double s = seconds_since(t0);
    std::filesystem::remove(path);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_ClipExport(benchmark::State& state)
{
    start_program();
    settle();
    const bool sound = state.range(1) != 0;
    shader_slot& main = shader_slots[PASS_MAIN];
    main.mainImage = kShaders[state.range(0)];
    main.mainSound = sound ? bench_sine : nullptr;
    if (g->shader_w != kWidth || g->shader_h != kHeight) {
        state.SkipWithError("the shader is not at 800 x 450");
        return;
    }
    std::vector<std::vector<uint32_t>> pics;
    render_s(&pics);
    std::vector<double> ex, re, en;
    for (auto _ : state) {
        ex.push_back(export_s(sound));
        re.push_back(render_s(nullptr));
        en.push_back(encode_s(pics, sound));
        if (ex.back() < 0 || en.back() < 0) {
            state.SkipWithError("the export or the recorder failed");
            break;
        }
        state.SetIterationTime(ex.back());
    }
    main.mainImage = default_shader;
    main.mainSound = nullptr;
    audio_detach_sound_shader(main.sound_key);
    main.sound_key = 0;
    const double e = median(ex), r = median(re), c = median(en);
    state.counters["export_s"] = e;
    state.counters["render_s"] = r;
    state.counters["encode_s"] = c;
    state.counters["export_per_render"] = e / r;
    state.counters["export_per_sum"] = e / (r + c);
    state.SetLabel(std::string(kShaderNames[state.range(0)]) + (sound ? " with sound" : ""));
}

BENCHMARK(BM_ClipExport)
    ->ArgNames({"shader", "sound"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    run_benchmarks_on_dummy_drivers(&argc, argv);
    if (started) {
        main_loop_end();
        cleanup();
        std::filesystem::remove_all(out_dir);
    }
    return 0;
}
