/* The clip export end to end, in the program's own process on SDL's dummy
 * drivers: started as the Export button starts it, driven by main-loop
 * iterations (whose first step is clip_export_tick), rendered by the frame
 * thread from test libraries, encoded by libx264 and AAC, read back by the
 * probe. The bar library's pictures and sound are a function of the frame time
 * alone, so every picture is predicted exactly. */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "actions/actions.h"
#include "audio/audio_engine.h"
#include "audio/clip_export.h"
#include "core/app_state.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "support/log_capture.h"
#include "support/media_probe.h"
#include "support/test_io.h"
#include "windows/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kMaxIterations = 20000;
/* How long the bar library holds a frame that must still be in flight. */
constexpr int kHeldFrameMs = 200;
/* The shader size of every export here: res_opt 1 halves the 800 x 450 area,
 * and the odd height is cropped by the encoder. */
constexpr int kResOptHalf = 1;
constexpr int kBars = 32;
constexpr int kVideoBars = 8;    /* the clip's frame index, bit 0 on the left */
constexpr int kVideoFrames = 24; /* the clip: 1 s at 24 fps */
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

main_loop_state loop_state;
std::string home;
bool program_ended = false;
int run_count = 0;

void iterate()
{
    handle_events();
    main_loop_iterate(&loop_state);
}

template <class F> bool iterate_until(F done)
{
    for (int i = 0; i < kMaxIterations && !done(); i++)
        iterate();
    return done();
}

/* Opens a library into Main as the shader browser does, and lets the loop
 * bind it and draw it. */
void use_library(const char* path)
{
    frame_wait_idle();
    ASSERT_EQ(setup_shader(path, g->cur_slot_idx), 1) << gui_error_last();
    g->req_rebind = 1;
    g->pending_request = REDRAW;
    ASSERT_TRUE(iterate_until([] { return !g->req_rebind && !g->pending_request; }));
}

/* The test library's frame hold; set only while no frame is in flight. */
int* frame_hold_ms()
{
    return static_cast<int*>(dlsym(g->lib_handles[PASS_MAIN], "clip_frame_delay_ms"));
}

/* Runs the export until n frames are written, then leaves the next one either
 * finished and not yet handled, or requested and surely still rendering: the
 * bar library holds it. The hold ends with release_held_frame. */
void export_until(int n, bool in_flight)
{
    ASSERT_TRUE(iterate_until([n] { return g->clip.frames_written >= n; }));
    frame_wait_idle();
    if (!in_flight)
        return;
    int* hold = frame_hold_ms();
    ASSERT_NE(hold, nullptr);
    *hold = kHeldFrameMs;
    clip_export_tick();
    ASSERT_TRUE(g->clip.exporting && frame_request_outstanding());
}

void release_held_frame()
{
    frame_wait_idle();
    if (int* hold = frame_hold_ms())
        *hold = 0;
}

/* Each export writes into a folder of its own. */
std::string fresh_recording_dir()
{
    const std::string dir = home + "/run" + std::to_string(++run_count);
    fs::create_directories(dir);
    std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "%s", dir.c_str());
    g->recording_dir = g->recording_dir_buf;
    return dir;
}

std::string only_mp4(const std::string& dir)
{
    std::string found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".mp4")
            found = e.path().string();
    return found;
}

struct export_case {
    int fps;
    float start, duration;
    bool warm, sound;
};

std::ostream& operator<<(std::ostream& o, const export_case& c)
{
    return o << c.fps << " fps from " << c.start << " s for " << c.duration << " s"
             << (c.warm ? ", warm-up" : "") << (c.sound ? ", sound" : "");
}

bool start_export(const export_case& c)
{
    export_ui_settings& ui = g->clip.export_ui;
    ui.start_time = c.start;
    ui.duration = c.duration;
    ui.fps = c.fps;
    ui.warmup = c.warm;
    ui.with_audio = c.sound;
    ui.enc_preset = 0; /* ultrafast */
    ui.enc_crf = 18;
    ui.enc_maxrate_mbps = 0;
    return clip_export_start() == 1;
}

/* The time of written frame n, by the export clock. */
float frame_time(const export_case& c, int n)
{
    return (float)((double)c.start + (double)n / (double)c.fps);
}

bool in_tone(float t) { return std::fmod(t, 0.5f) < 0.25f; }

uint32_t bits_of(float t)
{
    uint32_t b;
    std::memcpy(&b, &t, sizeof b);
    return b;
}

/* The bar library's picture at time t, word for word. */
std::vector<uint32_t> bar_picture(int w, int h, float t)
{
    std::vector<uint32_t> px((size_t)w * h);
    const uint32_t bits = bits_of(t);
    const uint32_t below = in_tone(t) ? kWhite : kBlack;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[(size_t)y * w + x] =
                y < h / 2 ? ((bits >> (kBars - 1 - x * kBars / w)) & 1u ? kWhite : kBlack) : below;
    return px;
}

bool bright(uint32_t rgba) { return (rgba & 0xFFu) > 127u; }

/* The bars a picture of width w shows at row y: bit b at the middle of bar b. */
template <class Pixel> uint32_t read_bars(int bars, int w, int y, Pixel pixel)
{
    uint32_t v = 0;
    for (int b = 0; b < bars; b++)
        v = v << 1 | (bright(pixel((2 * b + 1) * w / (2 * bars), y)) ? 1u : 0u);
    return v;
}

/* Threads that spin until the record goes: a machine twice as busy as it has
 * cores. */
class busy_machine {
  public:
    busy_machine()
    {
        const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; i++)
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~busy_machine()
    {
        stop_ = true;
        for (std::thread& t : spinners_)
            t.join();
    }
    busy_machine(const busy_machine&) = delete;
    busy_machine& operator=(const busy_machine&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

/* What one export did, watched after every iteration. */
struct export_run {
    int w = 0, h = 0;
    int total = 0;
    int dropped = 0;        /* warm-up frames counted before the first write */
    int pictures_wrong = 0; /* written pictures unlike the prediction */
    int progress_wrong = 0; /* writes after which the progress did not add up */
    std::vector<std::vector<uint32_t>> written;
    clip_export_state end{};
    std::string path;
    media_probe probe;
};

/* Runs an export to its end, checking each written picture (clip_frame_buf
 * right after its write) with check(n, picture). */
template <class Check> export_run run_export(const export_case& c, Check check)
{
    export_run r;
    const std::string dir = fresh_recording_dir();
    frame_wait_idle();
    r.w = (int)iResolution.x;
    r.h = (int)iResolution.y;
    if (!start_export(c)) {
        ADD_FAILURE() << c << ": " << gui_error_last();
        return r;
    }
    r.total = g->clip.total_frames;
    int seen = 0;
    for (int i = 0; i < kMaxIterations && g->clip.exporting; i++) {
        iterate();
        const clip_export_state& s = g->clip;
        if (s.frames_written == seen)
            continue;
        EXPECT_EQ(s.frames_written, seen + 1) << c << ": one write per tick";
        if (seen == 0)
            r.dropped = s.progress - 1;
        const uint32_t* px = reinterpret_cast<const uint32_t*>(g->clip_frame_buf);
        r.written.emplace_back(px, px + (size_t)r.w * r.h);
        r.pictures_wrong += !check(seen, r.written.back());
        r.progress_wrong += s.progress_total - s.progress != s.total_frames - s.frames_written;
        seen = s.frames_written;
    }
    EXPECT_FALSE(g->clip.exporting) << c << ": the export did not end";
    r.end = g->clip;
    r.path = only_mp4(dir);
    r.probe = media_probe_file(r.path);
    return r;
}

export_run run_bar_export(const export_case& c)
{
    frame_wait_idle(); /* the uniforms are the frame thread's while frames render */
    int w = (int)iResolution.x, h = (int)iResolution.y;
    return run_export(c, [&](int n, const std::vector<uint32_t>& px) {
        return px == bar_picture(w, h, frame_time(c, n));
    });
}

/* Starts of the tone in the decoded sound: the first 1 ms window loud enough
 * after a silent one. */
std::vector<int64_t> tone_onsets(const media_probe& p)
{
    constexpr int kWindow = kRate / 1000;
    std::vector<int64_t> onsets;
    bool silent = false;
    for (int64_t at = 0; at + kWindow <= p.audio_frames(); at += kWindow) {
        const double rms = probe_rms(p, at, at + kWindow);
        if (rms < 0.05)
            silent = true;
        else if (rms > 0.2 && silent) {
            onsets.push_back(at);
            silent = false;
        }
    }
    return onsets;
}

class ClipExport : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        home = use_temp_home("lx_clip_export");
        ASSERT_FALSE(home.empty());
        setenv("LX_TEST_CLIP_VIDEO", LX_TEST_VIDEO_MEDIA "/bars_tone.mkv", 1);
        static char arg0[] = "lumivex";
        char* argv[] = {arg0, nullptr};
        setup(1, argv);
        main_loop_begin(&loop_state);
        g->res_opt = kResOptHalf;
        g->resize_stamp_ns = (int64_t)frame_clock_ns() - RESIZE_QUIET_NS;
        ASSERT_TRUE(iterate_until([] { return g->resize_stamp_ns == 0; }));
    }
    static void TearDownTestSuite()
    {
        if (!program_ended)
            main_loop_end();
        cleanup();
        std::system(("rm -rf '" + home + "'").c_str());
    }
    void SetUp() override
    {
        ASSERT_FALSE(program_ended);
        use_library(CLIP_BARS_LIB);
    }
};

/* Every written picture is the library's at start + n / fps, bit for bit, and
 * the file says so too: frame count, timestamps, rate, the time each picture
 * shows, the sound handed over and where the tone starts, and which pictures
 * have a white half. */
TEST_F(ClipExport, FramesAndSoundAreExactlyAtTheirTimes)
{
    ASSERT_EQ((int)(g->refresh_hz + 0.5f), 60) << "u_audio rows below assume 60 a second";
    for (const export_case c :
         {export_case{30, 0.0f, 1.0f, false, true}, export_case{10, 2.0f, 1.0f, true, true},
          export_case{7, 0.25f, 2.0f, false, true}, export_case{24, 0.0f, 1.0f, false, false}}) {
        SCOPED_TRACE(testing::Message() << c);
        const export_run r = run_bar_export(c);
        const int n = std::max(1, (int)(c.duration * (float)c.fps + 0.5f));
        ASSERT_EQ(r.total, n);
        ASSERT_EQ((int)r.written.size(), n);
        EXPECT_EQ(r.pictures_wrong, 0);
        EXPECT_EQ(r.progress_wrong, 0);
        EXPECT_EQ(r.end.progress, r.end.progress_total);
        EXPECT_EQ(r.dropped, c.warm ? (int)(c.start * c.fps) - 1 : 0);
        EXPECT_TRUE(r.end.result_shown);
        EXPECT_EQ(r.end.result_frames, n);
        EXPECT_EQ(r.end.u_audio_rows, r.end.audio_frames_mixed * 60 / kRate);

        const media_probe& p = r.probe;
        ASSERT_TRUE(p.read_to_end) << r.path;
        const probe_stream* v = p.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(v);
        ASSERT_GT(v->avg_rate_den, 0);
        EXPECT_NEAR((double)v->avg_rate_num / v->avg_rate_den, c.fps, 0.01);
        ASSERT_EQ((int)p.pictures.size(), n);
        int times_wrong = 0, halves_wrong = 0;
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR((double)p.pictures[k].pts_us, (double)((int64_t)k * 1000000 / c.fps), 1.0);
            const float t = frame_time(c, k);
            const auto px = [&](int x, int y) { return p.pixel(k, x, y); };
            times_wrong += read_bars(kBars, p.width, p.height / 4, px) != bits_of(t);
            halves_wrong += bright(px(p.width / 2, 3 * p.height / 4)) != in_tone(t);
        }
        EXPECT_EQ(times_wrong, 0);
        EXPECT_EQ(halves_wrong, 0);

        const probe_stream* a = p.first(AVMEDIA_TYPE_AUDIO);
        if (!c.sound) {
            EXPECT_FALSE(a) << "no sound track without sound";
            continue;
        }
        ASSERT_TRUE(a);
        const int64_t clip_frames = (int64_t)n * kRate / c.fps;
        EXPECT_EQ(r.end.audio_frames_written, clip_frames);
        EXPECT_NEAR((double)p.audio_frames(), (double)clip_frames, 1024.0);
        /* The tone starts every half second of shader time (sample 24000 m). */
        const int64_t first = (int64_t)std::llround((double)c.start * kRate);
        std::vector<int64_t> expected;
        for (int64_t s = 0; s < first + clip_frames; s += kRate / 2)
            if (s - first > kRate / 100 && s - first < clip_frames - kRate / 100)
                expected.push_back(s - first);
        const std::vector<int64_t> found = tone_onsets(p);
        ASSERT_EQ(found.size(), expected.size());
        const double quarter_frame = kRate / (4.0 * c.fps);
        for (size_t i = 0; i < found.size(); i++)
            EXPECT_NEAR((double)found[i], (double)expected[i], quarter_frame) << i;
    }
}

/* Warming up from 0 writes the same pictures and the same sound as starting
 * at the start time directly. */
TEST_F(ClipExport, WarmUpWritesWhatAStartAtTheStartWrites)
{
    const export_run cold = run_bar_export({10, 2.0f, 1.0f, false, true});
    const export_run warm = run_bar_export({10, 2.0f, 1.0f, true, true});
    EXPECT_EQ(cold.pictures_wrong + warm.pictures_wrong, 0);
    EXPECT_EQ(warm.dropped, 19);
    EXPECT_EQ(warm.written, cold.written);
    ASSERT_TRUE(cold.probe.read_to_end && warm.probe.read_to_end);
    ASSERT_GT(cold.probe.audio_frames(), 0);
    EXPECT_EQ(warm.probe.samples, cold.probe.samples);
}

/* A video channel steps 1/fps per frame and each frame waits for its decoder
 * thread: on a machine kept busy by twice as many spinning threads as it has
 * cores, and with frames that take no time at all, every frame shows the
 * clip's picture of the frame's time exactly, the clip's sine is in the file,
 * and the 1 s clip loops, or stops on its last picture and falls silent. */
TEST_F(ClipExport, VideoFollowsTheFramesOnABusyMachineAndItsSoundIsWritten)
{
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        use_library(CLIP_VIDEO_LIB);
        video_texture& video = shader_slots[g->cur_slot_idx].video_tex[0];
        ASSERT_NE(video.mutex, nullptr);
        ASSERT_GT(video.audio_key, 0);
        std::atomic_ref<uint8_t>(video.looping).store(loop ? 1 : 0);
        LogCapture log;
        const busy_machine busy;

        const export_case c{kVideoFrames, 0.5f, 2.0f, true, true};
        int w = (int)iResolution.x, h = (int)iResolution.y;
        std::vector<int> shown;
        const export_run r = run_export(c, [&](int, const std::vector<uint32_t>& px) {
            /* The clip's bars read the other way: bit 0 on the left. */
            int index = 0;
            for (int b = 0; b < kVideoBars; b++)
                index |= bright(px[(size_t)(h / 4) * w + (2 * b + 1) * w / (2 * kVideoBars)]) << b;
            shown.push_back(index);
            return true;
        });
        ASSERT_EQ((int)shown.size(), 2 * kVideoFrames);
        /* The channel's own clock: rewound to 0 by the warm-up, 1/fps a frame,
         * back to 0 (or stopped) once it reaches the clip's length. */
        double clock = 0.0;
        for (int k = 1 - kVideoFrames / 2; k < (int)shown.size(); k++) {
            clock += (double)(1.0f / (float)kVideoFrames);
            if (clock >= video.duration)
                clock = loop ? 0.0 : video.duration;
            if (k < 0)
                continue;
            const int want = std::min((int)(clock * kVideoFrames + 1e-6), kVideoFrames - 1);
            EXPECT_EQ(shown[k], want) << "frame " << k;
        }
        EXPECT_FALSE(log.has("was not decoded within")) << gui_error_last();

        const media_probe& p = r.probe;
        ASSERT_TRUE(p.read_to_end);
        ASSERT_TRUE(p.first(AVMEDIA_TYPE_AUDIO));
        /* The clip's first half second is written while it plays (440 Hz);
         * its second pass only when it loops. */
        const int64_t q = kRate / 4;
        EXPECT_NEAR(probe_zero_crossings(p, q / 2, q / 2 + q), 2 * 440 * 0.25, 10.0);
        if (loop)
            EXPECT_NEAR(probe_zero_crossings(p, 3 * q, 4 * q), 2 * 440 * 0.25, 10.0);
        else
            EXPECT_LT(probe_rms(p, 3 * q, 7 * q), 0.01);
    }
}

/* Cancel (with the frame after the last written one in flight, or finished):
 * the stop waits for it, the file plays with the frames written, the
 * resolution and vsync are back as they were, playback stays paused, no result
 * is shown. A resolution locked before the export stays locked. */
TEST_F(ClipExport, CancelLeavesAPlayableFileAndRestoresTheSettings)
{
    struct row {
        bool in_flight, locked_before;
    };
    for (const row r : {row{true, false}, row{false, false}, row{true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "in flight " << r.in_flight << ", locked " << r.locked_before);
        g->res_locked = r.locked_before;
        const int res_opt = g->res_opt, vsync = g->vsync;
        const std::string dir = fresh_recording_dir();
        ASSERT_TRUE(start_export({30, 0.0f, 10.0f, false, true}));
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(g->renderer, &info);
        EXPECT_FALSE(info.flags & SDL_RENDERER_PRESENTVSYNC) << "vsync is off while exporting";
        export_until(6, r.in_flight);
        const int written = g->clip.frames_written;

        g->clip.result_shown = 0;
        clip_export_stop();
        EXPECT_FALSE(frame_request_outstanding()) << "the stop waited for the frame";
        release_held_frame();
        EXPECT_FALSE(g->clip.exporting);
        EXPECT_FALSE(g->clip.result_shown);
        EXPECT_FALSE(g->playing);
        EXPECT_EQ(g->res_locked, r.locked_before ? 1 : 0);
        EXPECT_EQ(g->res_opt, res_opt);
        EXPECT_EQ(g->vsync, vsync);
        SDL_GetRendererInfo(g->renderer, &info);
        EXPECT_EQ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0, vsync != 0);

        const media_probe p = media_probe_file(only_mp4(dir));
        EXPECT_TRUE(p.read_to_end);
        EXPECT_EQ((int)p.pictures.size(), written);
        EXPECT_TRUE(p.first(AVMEDIA_TYPE_AUDIO));
        g->res_locked = 0;
        iterate();
    }
}

/* The child of the full-disk test: an export into files limited to 48 KiB.
 * Exits 0 when it ended with the recorder's error, shown as the dialog's
 * result instead of a completed export, and the lock and vsync given back. */
[[noreturn]] void export_onto_full_disk()
{
    signal(SIGXFSZ, SIG_IGN);
    fresh_recording_dir();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 48 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::_Exit(2);
    LogCapture log;
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    const int vsync = g->vsync;
    /* The muxer writes in blocks of 256 KiB: a minute is long enough for the
     * limit to be met while the export runs. */
    const bool started = start_export({30, 0.0f, 60.0f, false, true});
    iterate_until([] { return !g->clip.exporting; });
    const char* failure = clip_export_failure();
    const bool ok = started && !g->clip.exporting && g->clip.result_shown && failure &&
                    std::strstr(failure, "couldn't write") &&
                    g->clip.frames_written < g->clip.total_frames &&
                    !log.has("Clip export finished") && g->res_locked == 0 && g->vsync == vsync;
    std::fprintf(stderr, "full disk after %d frames: %s\n", g->clip.frames_written,
                 gui_error_last());
    /* The child set the program up in a home of its own. */
    fs::remove_all(home);
    std::_Exit(ok ? 0 : 1);
}

/* A file that cannot grow (RLIMIT_FSIZE in a child process) stops the export
 * with the recorder's error, which the dialog shows; the lock and vsync are back. */
TEST_F(ClipExport, FullDiskStopsWithTheErrorAsItsResult)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(export_onto_full_disk(), ::testing::ExitedWithCode(0),
                "full disk after [0-9]+ frames: .*couldn't write");
}

/* Quitting mid-export (the program's exit flush) writes the frame in flight,
 * finishes the file and logs how many frames it holds. Runs last: the program
 * ends here. */
TEST_F(ClipExport, QuittingWritesTheFrameInFlightAndFinishesTheFile)
{
    const std::string dir = fresh_recording_dir();
    const export_case c{30, 0.0f, 10.0f, false, true};
    ASSERT_TRUE(start_export(c));
    export_until(6, true);
    const int written = g->clip.frames_written;
    LogCapture log;
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    main_loop_end();
    program_ended = true;
    release_held_frame();
    EXPECT_FALSE(g->clip.exporting);
    EXPECT_EQ(g->clip.frames_written, written + 1);
    EXPECT_TRUE(
        log.has("Clip export stopped on exit (" + std::to_string(written + 1) + " frames)"));
    const media_probe p = media_probe_file(only_mp4(dir));
    ASSERT_TRUE(p.read_to_end);
    ASSERT_EQ((int)p.pictures.size(), written + 1);
    const auto last = [&](int x, int y) { return p.pixel(written, x, y); };
    EXPECT_EQ(read_bars(kBars, p.width, p.height / 4, last), bits_of(frame_time(c, written)));
}

} // namespace
