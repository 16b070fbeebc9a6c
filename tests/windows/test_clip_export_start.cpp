/* The Export button's start of a clip export, on the audio engine's manual device
 * and the real encoder: the clamped settings, the clip file's name, the frames
 * announced (the warm-up counted as the driver drops it), the resolution lock, a
 * start that fails, the sound sources an export takes and the file's sound track. */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "audio/capture_env.h"
#include "config/config.h"
#include "shaders/runtime.h"
#include "support/log_capture.h"
#include "support/media_probe.h"
#include "windows/windows.h"
#include "windows/windows_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 64, kH = 36;
constexpr const char* kFailed = "Failed to start clip export";

vec2 silent_sound(int, float) { return vec2{0.0f, 0.0f}; }

/* The audio engine as the program starts it (dummy driver), so the played mix and
 * the u_audio history exist. */
class ClipStart : public CaptureEnv {
  protected:
    fs::path dir;
    ScopedValue<float> time{iTime, 1.5f};
    ScopedValue<float> time_delta{iTimeDelta, 0.016f};
    ScopedValue<float> frame_rate{iFrameRate, 60.0f};
    ScopedValue<vec3> resolution{iResolution, vec3{(float)kW, (float)kH, (float)kW / kH}};
    ScopedValue<int32_t> playing{g->playing, 1};
    ScopedValue<int32_t> pending{g->pending_request, REDRAW};
    ScopedValue<int32_t> res_locked{g->res_locked, 0};
    ScopedValue<int32_t> res_opt{g->res_opt, 2};
    ScopedValue<int32_t> rec_locked{g->rec_res_locked, 0};
    ScopedValue<int32_t> rec_saved{g->rec_saved_res_opt, 0};
    ScopedValue<int64_t> resize_stamp{g->resize_stamp_ns, 0};
    ScopedValue<int32_t> shown{g->cur_slot_idx, PASS_MAIN};
    ScopedValue<char*> recording_dir{g->recording_dir, g->recording_dir_buf};
    ScopedValue<int32_t> vsync{g->vsync, 1}; /* no renderer here: the stop flips it back */

    void SetUp() override
    {
        CaptureEnv::SetUp();
        char tmpl[] = "/tmp/lx_clip_start_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        use_recording_dir(dir.string());
        g->slot_enabled[PASS_MAIN] = 1;
        shader_slots[PASS_MAIN].name = "Wave";
        g->clip = clip_export_state{};
        g->clip.export_ui = export_ui_settings{0.0f, 10.0f, 30, 0, 1, 0, 23, 0};
    }

    void TearDown() override
    {
        video_recorder_finish(&g->recorder);
        audio_postmix_set_manual(0);
        g->clip = clip_export_state{};
        for (shader_slot& s : shader_slots)
            shader_slot_set_default(&s);
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        fs::remove_all(dir);
        CaptureEnv::TearDown();
    }
    /* The files in the recording folder. */
    std::vector<std::string> files() const { return file_names(dir); }

    /* Ends the started export with one frame and its sound in the file, and reads
     * it back. */
    media_probe finish_with_one_frame()
    {
        const std::vector<float> pcm(2 * 4800, 0.0f);
        video_recorder_push_pcm(&g->recorder, pcm.data(), 4800, 2, 48000);
        const std::vector<uint32_t> px((size_t)kW * kH, 0xff00ff00u);
        EXPECT_EQ(video_recorder_encode_frame(&g->recorder,
                                              reinterpret_cast<const uint8_t*>(px.data()), 0),
                  0);
        const std::string path = (dir / files().at(0)).string();
        video_recorder_finish(&g->recorder);
        return media_probe_file(path);
    }
};

/* What the dialog asked for, what it shows after the clamps, and what the export
 * is set up to do: the first request, the frames written and counted. */
TEST_F(ClipStart, StartsTheClampedClipIntoAStampedFile)
{
    struct row {
        float start, duration;
        int fps, warmup;
        const char* name; /* the file name up to the time stamp */
        float want_start, want_duration;
        int want_fps, frames, progress_total;
        bool warms;
    } rows[] = {
        /* a warm-up drops the frames at 1/fps .. start - 1/fps: 149 of them */
        {5, 10, 30, 1, "Wave_t5.00_10.00s_30fps_", 5, 10, 30, 300, 149 + 300, true},
        {5, 10, 30, 0, "Wave_t5.00_10.00s_30fps_", 5, 10, 30, 300, 300, false},
        {2, 1, 10, 1, "Wave_t2.00_1.00s_10fps_", 2, 1, 10, 10, 19 + 10, true},
        /* 1/7 is before 0.25, 2/7 after: one dropped */
        {0.25f, 2, 7, 1, "Wave_t0.25_2.00s_7fps_", 0.25f, 2, 7, 14, 1 + 14, true},
        /* the first frame at 1/30 is already past the start: none dropped */
        {0.01f, 1, 30, 1, "Wave_t0.01_1.00s_30fps_", 0.01f, 1, 30, 30, 30, true},
        /* clamped: no warm-up from a start of 0, at least one frame */
        {-3, 0.001f, 0, 1, "Wave_t0.00_0.01s_1fps_", 0, 0.01f, 1, 1, 1, false},
        {90000, 5000, 500, 0, "Wave_t86400.00_3600.00s_120fps_", 86400, 3600, 120, 432000, 432000,
         false},
    };
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    ScopeExit quiet([] { SDL_LogResetPriorities(); });
    const std::regex stamp(R"(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.mp4)");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        export_ui_settings& ui = g->clip.export_ui;
        ui.start_time = r.start;
        ui.duration = r.duration;
        ui.fps = r.fps;
        ui.warmup = r.warmup;
        g->playing = 1;
        iTime = 1.5f;
        LogCapture log;
        ASSERT_EQ(clip_export_start(), 1);

        const clip_export_state& c = g->clip;
        EXPECT_EQ(ui.start_time, r.want_start);
        EXPECT_EQ(ui.duration, r.want_duration);
        EXPECT_EQ(ui.fps, r.want_fps);
        EXPECT_EQ(c.start_time, r.want_start);
        EXPECT_EQ(c.fps, r.want_fps);
        EXPECT_EQ(c.total_frames, r.frames);
        EXPECT_EQ(c.progress_total, r.progress_total);
        EXPECT_EQ(c.frames_written, 0);
        EXPECT_EQ(c.exporting, 1);
        EXPECT_EQ(c.warming_up, r.warms);
        EXPECT_EQ(c.restart_first, r.warms);
        EXPECT_EQ(c.redraw_first, !r.warms);
        /* Without a warm-up the first frame is redrawn at the start. */
        EXPECT_EQ(iTime, r.warms ? 1.5f : r.want_start);
        if (!r.warms) {
            EXPECT_EQ(iTimeDelta, 1.0f / (float)r.want_fps);
            EXPECT_EQ(iFrameRate, (float)r.want_fps);
        }
        EXPECT_EQ(g->playing, 0) << "the export pauses playback and keeps it paused";
        EXPECT_EQ(g->pending_request, 0);
        EXPECT_TRUE(g->recorder.recording);
        EXPECT_EQ(g->recorder.width, kW);
        EXPECT_EQ(g->recorder.fps, r.want_fps);

        const std::vector<std::string> names = files();
        ASSERT_EQ(names.size(), 1u);
        const std::string& name = names[0];
        ASSERT_EQ(name.rfind(r.name, 0), 0u) << name;
        EXPECT_TRUE(std::regex_match(name.substr(std::strlen(r.name)), stamp)) << name;
        const std::string announced = "Clip export → " + (dir / name).string() + " (" +
                                      std::to_string(r.frames) +
                                      " frames, warmup=" + (r.warms ? "1" : "0") + ")";
        EXPECT_TRUE(log.has(announced)) << announced;

        clip_export_stop();
        video_recorder_finish(&g->recorder);
        g->clip.exporting = 0;
        fs::remove(dir / name);
    }
}

/* The export holds the resolution at its size unless something else holds it
 * already; a start that fails (a folder that cannot be written, a path that does
 * not fit) leaves it as it was, and everything else too. */
TEST_F(ClipStart, ResolutionLockAndFailedStarts)
{
    const std::string too_long = "/tmp/" + std::string(LX_PATH_SIZE - 40, 'd');
    struct row {
        const char* what;
        std::string folder;
        int locked_before;
        bool starts;
    } rows[] = {
        {"free size", "", 0, true},
        {"size already locked", "", 1, true},
        {"missing folder", "/nonexistent/lx_clips", 0, false},
        {"missing folder, size locked", "/nonexistent/lx_clips", 1, false},
        {"path too long", too_long, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        use_recording_dir(r.folder.empty() ? dir.string() : r.folder);
        g->res_locked = r.locked_before;
        g->res_opt = 5;
        g->rec_res_locked = 0;
        g->playing = 1;
        gui_error_clear();
        ASSERT_EQ(clip_export_start(), r.starts ? 1 : 0);
        EXPECT_EQ(g->clip.exporting, r.starts ? 1 : 0);
        EXPECT_EQ(g->recorder.recording, r.starts ? 1 : 0);
        EXPECT_EQ(g->res_locked, 1 - (!r.starts && !r.locked_before));
        const bool locks = r.starts && !r.locked_before;
        EXPECT_EQ(g->rec_res_locked, locks ? 1 : 0);
        EXPECT_EQ(g->res_opt, locks ? RES_CUSTOM : 5);
        if (locks) {
            EXPECT_EQ(g->rec_saved_res_opt, 5);
        }
        if (!r.starts) {
            EXPECT_STREQ(gui_error_last(), kFailed);
            EXPECT_EQ(g->error_shown, 1);
            EXPECT_EQ(g->playing, 1) << "a failed start changes nothing";
            EXPECT_TRUE(files().empty());
        }
        clip_export_stop();
        EXPECT_EQ(g->res_locked, r.locked_before) << "the lock is as before once the export ends";
        EXPECT_EQ(g->res_opt, 5);
        video_recorder_finish(&g->recorder);
        g->clip.exporting = 0;
        g->rec_res_locked = 0;
        for (const std::string& name : files())
            fs::remove(dir / name);
    }
}

/* Which sources an export takes: sound shaders and playing music files of the
 * enabled slots, playing videos with sound of the displayed slot only. */
TEST_F(ClipStart, AudioSourcesOfTheEnabledSlots)
{
    SDL_mutex* open = SDL_CreateMutex(); /* a video counts as open while it has its mutex */
    ScopeExit free_mutex([open] { SDL_DestroyMutex(open); });
    enum kind { NONE, SHADER, MUSIC, MUSIC_PAUSED, MIC, VIDEO, VIDEO_PAUSED, VIDEO_SILENT };
    struct row {
        const char* what;
        kind k;
        int slot;
        int enabled;
        int shaders, music, video;
    } rows[] = {
        {"nothing", NONE, 0, 1, 0, 0, 0},
        {"sound shader", SHADER, 2, 1, 1, 0, 0},
        {"sound shader, slot off", SHADER, 2, 0, 0, 0, 0},
        {"music file", MUSIC, 1, 1, 0, 1, 0},
        {"music file paused", MUSIC_PAUSED, 1, 1, 0, 0, 0},
        {"music file, slot off", MUSIC, 1, 0, 0, 0, 0},
        {"microphone", MIC, 0, 1, 0, 0, 0},
        {"video with sound", VIDEO, 0, 1, 0, 0, 1},
        {"video of a buffer read by the display", VIDEO, 3, 1, 0, 0, 0},
        {"video paused", VIDEO_PAUSED, 0, 1, 0, 0, 0},
        {"video without sound", VIDEO_SILENT, 0, 1, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        shader_slot& s = shader_slots[r.slot];
        g->slot_enabled[r.slot] = r.enabled;
        music_texture& m = s.music_tex[2];
        video_texture& v = s.video_tex[1];
        switch (r.k) {
        case SHADER:
            s.mainSound = silent_sound;
            break;
        case MUSIC:
        case MUSIC_PAUSED:
        case MIC:
            m.audio_key = 7;
            m.playing = r.k != MUSIC_PAUSED;
            m.is_mic = r.k == MIC;
            break;
        case VIDEO:
        case VIDEO_PAUSED:
        case VIDEO_SILENT:
            v.mutex = open;
            v.playing = r.k != VIDEO_PAUSED;
            v.audio_key = r.k == VIDEO_SILENT ? -1 : 7;
            break;
        case NONE:
            break;
        }
        int found[3] = {-1, -1, -1};
        const int any = r.shaders || r.music || r.video;
        EXPECT_EQ(clip_audio_sources(&found[0], &found[1], &found[2]), any);
        EXPECT_EQ(found[0], r.shaders);
        EXPECT_EQ(found[1], r.music);
        EXPECT_EQ(found[2], r.video);
        EXPECT_EQ(clip_audio_sources(nullptr, nullptr, nullptr), any);
        s.mainSound = nullptr;
        m = music_texture{};
        v = video_texture{};
        g->slot_enabled[r.slot] = r.slot == PASS_MAIN;
    }
}

/* "Include audio" writes a sound track only when there is sound to include; the
 * sound shaders then start where the first mixed frame is, and so does the
 * played mix the export feeds. Sound shaders drive the export's sound even when
 * it is not written (music textures, u_audio). */
TEST_F(ClipStart, IncludeAudioWritesASoundTrackOnlyWithASource)
{
    struct row {
        const char* what;
        int include;
        bool shader;
        int warmup;
        bool track;
        int drives_sound;
    } rows[] = {
        {"no source", 1, false, 0, false, 0},
        {"sound shader", 1, true, 0, true, 1},
        {"sound shader, warm-up", 1, true, 1, true, 1},
        {"sound shader, box off", 0, true, 0, false, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        shader_slot& s = shader_slots[PASS_MAIN];
        s.mainSound = r.shader ? silent_sound : nullptr;
        export_ui_settings& ui = g->clip.export_ui;
        ui = export_ui_settings{2.0f, 1.0f, 30, r.warmup, r.include, 0, 23, 0};
        std::memset(M.u_audio_pixels, 0xff, (size_t)AUDIO_TEX_SIZE * AUDIO_TEX_SIZE * 4);
        ASSERT_EQ(clip_export_start(), 1);
        EXPECT_EQ(g->clip.with_audio, r.drives_sound);
        if (r.drives_sound) {
            const uint8_t silence[4] = {0, 128, 0, 255};
            size_t loud = 0;
            for (size_t i = 0; i < (size_t)AUDIO_TEX_SIZE * AUDIO_TEX_SIZE; i++)
                loud += std::memcmp(M.u_audio_pixels + 4 * i, silence, 4) != 0;
            EXPECT_EQ(loud, 0u) << "the u_audio history starts silent";
        }
        EXPECT_EQ(g->recorder.has_audio, r.track ? 1 : 0);
        if (r.shader) {
            EXPECT_GT(s.sound_key, 0) << "the slot's mainSound has a source";
            double t = -1;
            ASSERT_EQ(audio_sound_shaders_time(&t), 1);
            EXPECT_DOUBLE_EQ(t, r.warmup ? 0.0 : 2.0);
            EXPECT_DOUBLE_EQ(audio_postmix_time(), r.warmup ? 0.0 : 2.0);
        }

        const media_probe p = finish_with_one_frame();
        ASSERT_TRUE(p.read_to_end);
        EXPECT_NE(p.first(AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_EQ(p.first(AVMEDIA_TYPE_AUDIO) != nullptr, r.track);

        clip_export_stop();
        audio_postmix_set_manual(0);
        g->clip.exporting = 0;
        if (s.sound_key > 0)
            audio_unload(s.sound_key);
        s.sound_key = 0;
        for (const std::string& name : files())
            fs::remove(dir / name);
    }
}

} // namespace
