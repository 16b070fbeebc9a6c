/* clip_export_start.cpp - the Export button of the Export Clip dialog: the clip
 * file and its recorder, the resolution lock, the pause, and videos, music,
 * sound shaders and the played mix put where the first rendered frame needs
 * them. The export driver (audio/clip_export.h) runs the export from the next
 * main-loop turn. Main thread only.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "actions/actions.h"
#include "audio/audio.h"
#include "config/config.h"
#include "core/app_state.h"
#include "media/media.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"

namespace {

constexpr float kStartMax = 86400.0f;
constexpr float kDurationMin = 0.01f, kDurationMax = 3600.0f;
constexpr int kFpsMin = 1, kFpsMax = 120;
/* How long the start waits for a rewound video's first picture, in 1 ms rounds. */
constexpr int kRewindWaitRounds = 500;
constexpr int64_t kBitsPerMbit = 1000000;
constexpr const char kStartFailed[] = "Failed to start clip export";

/* The dialog's settings after the clamps, and what follows from them. */
struct clip_plan {
    float start;
    float duration;
    int fps;
    int frames; /* frames to write */
    bool warm;  /* render from 0 up to the start first */
};

/* Clamps the dialog's settings and stores them back, as the dialog shows them. */
clip_plan clip_plan_from_settings(export_ui_settings& ui)
{
    ui.start_time = std::clamp(ui.start_time, 0.0f, kStartMax);
    ui.fps = std::clamp(ui.fps, kFpsMin, kFpsMax);
    ui.duration = std::clamp(ui.duration, kDurationMin, kDurationMax);
    clip_plan p{ui.start_time, ui.duration, ui.fps, 0, ui.warmup != 0 && ui.start_time > 0.0f};
    p.frames = std::max(1, (int)(p.duration * (float)p.fps + 0.5f));
    return p;
}

/* The clip's file in recording_dir; false when its path does not fit. */
bool clip_path_make(const clip_plan& p, char* out, size_t size)
{
    const shader_slot& shown = shader_slots[g->cur_slot_idx];
    output_name n{};
    n.kind = OUTPUT_CLIP;
    n.slot = shown.name;
    n.time = (double)p.start;
    n.length = (double)p.duration;
    n.fps = p.fps;
    n.when = (int64_t)time(nullptr);
    return output_path_make(out, size, g->recording_dir, &n) != 0;
}

/* A video whose sound the export can take from a clip queue. */
bool video_sounds(const video_texture& v)
{
    return video_texture_is_open(&v) && v.playing && v.audio_key > 0;
}

bool music_file_playing(const music_texture& m) { return music_texture_is_file(&m) && m.playing; }

template <typename F> void for_each_enabled_slot(F f)
{
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (g->slot_enabled[k])
            f(k, shader_slots[k]);
}

/* Every enabled slot with a mainSound gets a source when it has none; true
 * when at least one has a source. */
bool clip_sound_shaders_attach()
{
    bool any = false;
    for_each_enabled_slot([&](int, shader_slot& s) {
        if (!s.mainSound)
            return;
        if (s.sound_key <= 0) {
            const int key = audio_attach_sound_shader(s.mainSound);
            if (key > 0)
                s.sound_key = key;
        }
        any = any || s.sound_key > 0;
    });
    return any;
}

/* Warm-up renders from time 0: every playing video goes back to its start,
 * and its first picture into its texture. */
void clip_videos_rewind()
{
    for_each_enabled_slot([](int, shader_slot& s) {
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            video_texture& v = s.video_tex[c];
            if (!video_texture_is_open(&v) || !v.playing)
                continue;
            video_texture_restart(&v);
            video_texture_wait_frame(&v, kRewindWaitRounds);
            video_texture_update_main(&v, 0.0, channel_gl_texture(&s, c), s.channels[c].vflip);
        }
    });
}

/* Sound shaders and, for a warm-up, music files to the time of the first mixed
 * sound; the played mix fed by the export from that time, the u_audio history
 * silent. */
void clip_audio_position(double t0, bool shaders, bool music)
{
    if (shaders)
        audio_sound_shaders_seek(t0);
    if (music)
        for_each_enabled_slot([](int, shader_slot& s) {
            for (music_texture& m : s.music_tex)
                if (music_file_playing(m))
                    music_texture_restart(&m);
        });
    audio_postmix_set_manual(1);
    audio_postmix_clear(t0);
    audio_u_audio_reset();
}

} // namespace

extern "C" {

int clip_audio_sources(int* shaders, int* music, int* video)
{
    int found[3] = {0, 0, 0};
    for_each_enabled_slot([&](int k, shader_slot& s) {
        found[0] |= s.mainSound != nullptr;
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            found[1] |= music_file_playing(s.music_tex[c]);
            found[2] |= k == g->cur_slot_idx && video_sounds(s.video_tex[c]);
        }
    });
    if (shaders)
        *shaders = found[0];
    if (music)
        *music = found[1];
    if (video)
        *video = found[2];
    return found[0] || found[1] || found[2];
}

int clip_export_start(void)
{
    clip_export_state& clip = g->clip;
    const clip_plan plan = clip_plan_from_settings(clip.export_ui);
    char path[LX_PATH_SIZE];
    if (!clip_path_make(plan, path, sizeof path)) {
        gui_error("%s", kStartFailed);
        return 0;
    }

    /* The frame thread reads iResolution, the export flag, the time uniforms and
     * the channel textures while it renders: all of it changes only between frames. */
    frame_wait_idle();
    const bool locked_here = !g->res_locked;
    recording_lock_res();
    const int w = std::max(1, (int)iResolution.x), h = std::max(1, (int)iResolution.y);

    int shaders = 0, music = 0, video = 0;
    clip_audio_sources(&shaders, &music, &video);
    if (shaders)
        shaders = clip_sound_shaders_attach();
    const bool audio_written = clip.export_ui.with_audio && (video || music || shaders);

    const encoder_settings enc{
        enc_preset_enum2str(clip.export_ui.enc_preset), clip.export_ui.enc_crf,
        (int32_t)(std::max(0, clip.export_ui.enc_maxrate_mbps) * kBitsPerMbit)};
    if (video_recorder_init(&g->recorder, path, w, h, plan.fps, audio_written, 1, &enc) != 0) {
        gui_error("%s", kStartFailed);
        if (locked_here)
            recording_restore_res();
        return 0;
    }

    clip.popup_paused_play = 0;
    playback_pause();

    clip.start_time = plan.start;
    clip.duration = plan.duration;
    clip.fps = plan.fps;
    clip.total_frames = plan.frames;
    clip.frames_written = 0;
    clip.progress = 0;
    clip.with_audio = music || shaders || (video && audio_written);
    clip.warming_up = plan.warm;
    clip.restart_first = plan.warm;
    clip.redraw_first = !plan.warm;
    if (plan.warm) {
        clip.progress_total = plan.frames + clip_export_warmup_frames(plan.start, plan.fps);
    } else {
        clip.progress_total = plan.frames;
        playback_set_time(plan.start, 0);
        iTimeDelta = 1.0f / (float)plan.fps;
        iFrameRate = (float)plan.fps;
        std::snprintf(g->fps_text, sizeof g->fps_text, "%.1f fps", (double)plan.fps);
    }

    clip.frame_in_flight = 0;
    clip.start_ticks_ns = (int64_t)frame_clock_ns();
    g->pending_request = 0;
    clip.result_shown = 0;
    g->clip_audio_pending_frames = 0;
    g->clip_audio_copy_frames = 0;
    clip.audio_frames_written = 0;
    clip.audio_frames_mixed = 0;
    clip.audio_frame_index = 0;
    clip.u_audio_rows = 0;

    if (audio_written && video) {
        const shader_slot& shown = shader_slots[g->cur_slot_idx];
        for (const video_texture& v : shown.video_tex)
            if (video_sounds(v))
                audio_clip_queue_enable(v.audio_key);
    }
    if (plan.warm)
        clip_videos_rewind();
    if (clip.with_audio)
        clip_audio_position(plan.warm ? 0.0 : (double)plan.start, shaders, music && plan.warm);

    clip.exporting = 1;
    export_vsync_off();
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Clip export → %s (%d frames, warmup=%d)\n", path,
                 plan.frames, plan.warm ? 1 : 0);
    return 1;
}

} // extern "C"
