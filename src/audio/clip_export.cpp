/* clip_export.cpp - the frame-exact clip export, run from the main loop once
 * the Export Clip dialog has started it: it requests one frame at a time,
 * steps the videos by 1/fps, mixes each frame's sound offline, and encodes
 * frame k while the frame thread renders frame k + 1.
 *
 * Not here: the start (the dialog's), the frame thread's export clock (the
 * runtime's), the resolution lock (recorder.cpp). Main thread only.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_engine.h"
#include "audio/clip_export.h"
#include "core/app_state.h"
#include "gl/lxgl.h"
#include "platform/lx_time.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"

namespace {

/* A warm-up frame is dropped while the start is later than its time by more
 * than this: the start itself is written even when the clock lands a hair
 * short of it. */
constexpr double kWarmupSlack = 0.0001;
/* u_audio rows per second of sound when the display's rate is unknown, and
 * the most there can be. */
constexpr int kFallbackRows = 60;
constexpr int kMaxRows = AUDIO_RATE;
constexpr int64_t kUsPerSecond = 1000000;

/* Why the export started at failed_export_ns (its start tick) did not give a
 * complete file: the recorder's message, naming the file and the reason. */
char failure_text[ERROR_TEXT_SIZE];
int64_t failed_export_ns = -1;

clip_export_state& clip() { return g->clip; }

/* The recorder has just told the user why the file failed: the dialog says it too. */
void clip_note_failure()
{
    std::snprintf(failure_text, sizeof failure_text, "%s", gui_error_last());
    failed_export_ns = g->clip.start_ticks_ns;
}

int clip_fps() { return std::max(1, g->clip.fps); }

bool clip_before_start(float frame_time)
{
    return clip_export_drops_warmup_frame(g->clip.start_time, frame_time) != 0;
}

/* Grows a stereo buffer to at least frames frames; the old one stays when
 * realloc fails. */
bool clip_grow_sound(float*& buf, int32_t& cap, int frames)
{
    if (buf && cap >= frames)
        return true;
    void* grown = std::realloc(buf, (size_t)frames * AUDIO_FRAME_BYTES);
    if (!grown)
        return false;
    buf = static_cast<float*>(grown);
    cap = frames;
    return true;
}

bool clip_grow_picture(uint64_t bytes)
{
    if (g->clip_frame_buf && g->clip_frame_buf_size >= bytes)
        return true;
    void* grown = std::realloc(g->clip_frame_buf, bytes);
    if (!grown)
        return false;
    g->clip_frame_buf = static_cast<uint8_t*>(grown);
    g->clip_frame_buf_size = bytes;
    return true;
}

template <typename F> void for_each_enabled_slot(F f)
{
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (g->slot_enabled[k])
            f(k, shader_slots[k]);
}

/* iChannelTime entries of the displayed slot that the export step sets. */
struct channel_times {
    float time[CHANNELS_PER_SLOT] = {};
    bool set[CHANNELS_PER_SLOT] = {};

    void put(int c, double t)
    {
        time[c] = (float)t;
        set[c] = true;
    }
    void stage() const
    {
        frame_inputs* in = frame_inputs_lock();
        for (int c = 0; c < CHANNELS_PER_SLOT; c++)
            if (set[c])
                in->channel_time[c] = time[c];
        frame_inputs_unlock();
    }
};

/* How long a frame waits for a video's decoder to reach the frame's time. */
constexpr int kVideoWaitMs = 5000;

/* Video channels whose decoder missed the wait in the export that started at
 * `export_ns`: said once, and not waited for again in that export. */
struct video_stalls {
    int64_t export_ns = -1;
    bool seen[SHADER_SLOT_COUNT][CHANNELS_PER_SLOT] = {};
};
video_stalls stalls;

bool& video_stalled(int k, int c)
{
    if (stalls.export_ns != g->clip.start_ticks_ns)
        stalls = video_stalls{g->clip.start_ticks_ns};
    return stalls.seen[k][c];
}

void report_video_stall(const shader_slot& s, int c)
{
    const int code = s.channels[c].source;
    const char* path =
        code >= 0 && code < CHANNEL_SOURCE_COUNT ? g->channel_sources[code].path : "";
    const char* slash = std::strrchr(path, '/');
    gui_error("Clip export: the video %s (iChannel%d) was not decoded within %d s; its pictures "
              "may lag in this clip",
              slash ? slash + 1 : path, c, kVideoWaitMs / 1000);
}

/* Every playing video of the enabled slots one step on. The step waits until
 * the video's decoder thread has the picture of the new time, so a frame shows
 * it however busy the machine is; a decoder that misses the wait is said once
 * and the export goes on without waiting for it. A video past its end loops or
 * stops on its last picture. */
void clip_step_videos(float step, channel_times& times)
{
    for_each_enabled_slot([&](int k, shader_slot& s) {
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            video_texture& v = s.video_tex[c];
            if (!video_texture_is_open(&v) || !v.playing)
                continue;
            bool& stalled = video_stalled(k, c);
            if (video_texture_step_exact(&v, step, s.channels[c].vflip != 0,
                                         stalled ? 0 : kVideoWaitMs) < 0 &&
                !stalled) {
                stalled = true;
                report_video_stall(s, c);
            }
            if (k != g->cur_slot_idx)
                continue;
            /* The decoder thread moves the time too (a clip without a length). */
            SDL_LockMutex(v.mutex);
            times.put(c, v.shown_time);
            SDL_UnlockMutex(v.mutex);
        }
    });
}

/* Sound shaders, music files and the displayed slot's video sound of one
 * frame, added into mix (n zeroed stereo frames) in slot order. */
void clip_mix_sources(float* mix, int n)
{
    for_each_enabled_slot([&](int k, shader_slot& s) {
        if (s.sound_key > 0)
            audio_sound_shader_mix_pcm(s.sound_key, mix, n);
        for (const music_texture& m : s.music_tex)
            if (music_texture_is_file(&m) && m.playing)
                audio_file_mix_pcm(m.audio_key, mix, n);
        if (k != g->cur_slot_idx)
            return;
        for (const video_texture& v : s.video_tex)
            if (video_texture_is_open(&v) && v.playing && v.audio_key > 0)
                audio_video_mix_pcm(v.audio_key, mix, n);
    });
}

/* Rows of u_audio per second of sound: the display's refresh rate. */
int64_t clip_u_audio_rate()
{
    const int r = (int)(g->refresh_hz + 0.5f);
    return r <= 0 ? kFallbackRows : std::min(r, kMaxRows);
}

/* The played mix takes the frame's sound in pieces, and a u_audio row is made
 * as soon as the sound up to its place has gone in: row r belongs after
 * (r + 1) x 48000 / R frames of the export's sound, so the history moves as it
 * does live at R presents a second. */
void clip_feed_played_mix(const float* mix, int n)
{
    clip_export_state& c = clip();
    const int64_t rate = clip_u_audio_rate();
    auto row_at = [rate](int64_t row) { return (row + 1) * AUDIO_RATE / rate; };
    int64_t pos = c.audio_frames_mixed;
    for (int done = 0;;) {
        while (row_at(c.u_audio_rows) <= pos) {
            audio_u_audio_update();
            c.u_audio_rows++;
        }
        if (done == n)
            return;
        const int piece = (int)std::min<int64_t>(n - done, row_at(c.u_audio_rows) - pos);
        audio_postmix_feed(mix + (size_t)done * 2, piece);
        done += piece;
        pos += piece;
    }
}

/* The sound of the next frame into clip_audio_pending: exactly the frames that
 * bring the total to floor((index + 1) x 48000 / fps), so the per-frame
 * counts differ by one at most and the total never drifts. false when the
 * buffer cannot grow (the frame then has no sound and nothing advances). */
bool clip_mix_frame_sound()
{
    clip_export_state& c = clip();
    const int64_t n =
        (int64_t)(c.audio_frame_index + 1) * AUDIO_RATE / clip_fps() - c.audio_frames_mixed;
    if (n <= 0) {
        c.audio_frame_index++;
        return true;
    }
    if (!clip_grow_sound(g->clip_audio_pending, g->clip_audio_pending_cap, (int)n))
        return false;
    std::memset(g->clip_audio_pending, 0, (size_t)n * AUDIO_FRAME_BYTES);
    clip_mix_sources(g->clip_audio_pending, (int)n);
    clip_feed_played_mix(g->clip_audio_pending, (int)n);
    g->clip_audio_pending_frames = (int32_t)n;
    c.audio_frames_mixed += n;
    c.audio_frame_index++;
    return true;
}

/* Music, sound-shader, mix and file channels show the analysis of the sound
 * mixed so far (the microphone is live and keeps its own pace). */
void clip_step_music(channel_times& times)
{
    for_each_enabled_slot([&](int k, shader_slot& s) {
        for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
            music_texture& m = s.music_tex[c];
            if (!music_texture_in_use(&m) || m.is_mic)
                continue;
            music_texture_update(&m);
            if (const uint32_t name = channel_gl_texture(&s, c); name && m.pixels)
                uglTextureImage2D(name, 0, GL_RGBA8, m.width, m.height, 0, GL_RGBA,
                                  GL_UNSIGNED_BYTE, m.pixels);
            if (k == g->cur_slot_idx)
                times.put(c, m.time);
        }
    });
}

/* The u_audio texture adopts the history as it stands now. */
void clip_publish_u_audio()
{
    if (!u_audio)
        return;
    if (uint8_t* px = audio_u_audio_pixels())
        uglTextureImage2D(u_audio, 0, GL_RGBA, AUDIO_TEX_SIZE, AUDIO_TEX_SIZE, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, px);
}

void clip_request()
{
    clip_export_state& c = clip();
    const int code = c.restart_first ? RESTART : c.redraw_first ? REDRAW : NEXT_FRAME;
    if (!frame_request_send(code))
        return;
    if (code == RESTART)
        c.restart_first = 0;
    else if (code == REDRAW)
        c.redraw_first = 0;
    c.frame_in_flight = 1;
}

/* The sound the recorder takes with a frame: the copy made for a pipelined
 * frame, else the pending sound. Emptied by the call; NULL without any. */
float* clip_take_frame_sound(int* frames)
{
    int32_t* count = nullptr;
    float* buf = nullptr;
    if (g->clip_audio_copy_frames > 0 && g->clip_audio_copy) {
        count = &g->clip_audio_copy_frames;
        buf = g->clip_audio_copy;
    } else if (g->clip_audio_pending_frames > 0 && g->clip_audio_pending) {
        count = &g->clip_audio_pending_frames;
        buf = g->clip_audio_pending;
    }
    *frames = count ? *count : 0;
    if (count)
        *count = 0;
    return buf;
}

/* The result the dialog shows: at the last frame, or when the file failed;
 * the success is logged only once the file is finished whole. */
void clip_finish()
{
    clip_export_state& c = clip();
    if (clip_export_failure() == nullptr)
        c.progress = c.progress_total;
    const int64_t spent_ns = (int64_t)frame_clock_ns() - c.start_ticks_ns;
    c.result_seconds = (float)((double)spent_ns / (double)LX_NS_PER_SECOND);
    c.result_frames = c.frames_written;
    c.result_fps = c.result_seconds > 0.001f ? (float)c.result_frames / c.result_seconds : 0.0f;
    c.result_shown = 1;
    c.result_reopen = 1;
    clip_export_stop();
    if (clip_export_failure() == nullptr)
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Clip export finished (%d frames, %.1f fps)\n",
                     c.result_frames, (double)c.result_fps);
}

/* The finished frame's picture as the recorder takes it: the displayed pass at
 * the recording's size. NULL when there is none. */
const uint8_t* clip_frame_picture(int* w, int* h)
{
    frame_picture pic{};
    if (!frame_picture_take(&pic) || !pic.pixels || pic.width <= 0 || pic.height <= 0)
        return nullptr;
    /* Another size (the displayed slot changed) would be read past its end. */
    const video_recorder& r = g->recorder;
    if (r.recording && (pic.width != r.width || pic.height != r.height))
        return nullptr;
    *w = pic.width;
    *h = pic.height;
    return reinterpret_cast<const uint8_t*>(pic.pixels);
}

void clip_show(const uint8_t* px, int w, int h)
{
    int tw = 0, th = 0;
    if (g->display_tex && SDL_QueryTexture(g->display_tex, nullptr, nullptr, &tw, &th) == 0 &&
        tw == w && th == h)
        SDL_UpdateTexture(g->display_tex, nullptr, px, w * 4);
}

} // namespace

extern "C" {

const char* clip_export_failure(void)
{
    return failed_export_ns == g->clip.start_ticks_ns && failure_text[0] ? failure_text : nullptr;
}

int clip_export_drops_warmup_frame(float start, float frame_time)
{
    return (double)start > (double)frame_time + kWarmupSlack;
}

int clip_export_warmup_frames(float start, int fps)
{
    /* Frame k of the warm-up is at k / fps by the frame thread's export clock
     * (frame 1 is the restart); the rule is monotonic in k. */
    const auto drops = [&](int k) {
        return clip_export_drops_warmup_frame(start, (float)((double)k / (double)fps)) != 0;
    };
    int m = std::max(0, (int)(((double)start - kWarmupSlack) * fps));
    while (m > 0 && !drops(m))
        m--;
    while (drops(m + 1))
        m++;
    return m;
}

void clip_export_tick(void)
{
    clip_export_state& c = clip();
    if (!c.exporting || frame_request_outstanding())
        return;
    const int done = frame_done_take();
    if (done == 0 || done == EXIT_THREAD) {
        c.frame_in_flight = 0;
        clip_export_next_frame();
        return;
    }

    /* The frame's time is read now: the next request moves it. */
    const float frame_time = iTime;
    const bool ours = c.frame_in_flight != 0;
    int w = 0, h = 0;
    const uint8_t* px = clip_frame_picture(&w, &h);
    if (px)
        clip_show(px, w, h);
    bool pipeline = false;
    if (ours && px) {
        pipeline = c.warming_up && clip_before_start(frame_time)
                       ? true
                       : c.frames_written + 1 < c.total_frames;
        /* The frame thread draws the next frame meanwhile: encode from a copy. */
        const uint64_t bytes = (uint64_t)w * (uint64_t)h * 4;
        if (clip_grow_picture(bytes)) {
            std::memcpy(g->clip_frame_buf, px, bytes);
            px = g->clip_frame_buf;
        } else {
            pipeline = false;
        }
    }

    shader_icons_make_textures();
    c.frame_in_flight = 0;

    if (pipeline) {
        if (!c.with_audio || g->clip_audio_pending_frames <= 0)
            clip_export_next_frame();
        else if (clip_export_take_audio())
            clip_export_next_frame();
    }
    if (ours && px)
        clip_export_write_frame(px, frame_time);
    clip_export_next_frame();
}

void clip_export_next_frame(void)
{
    clip_export_state& c = clip();
    if (!c.exporting || c.frame_in_flight || frame_request_outstanding())
        return;
    const float step = 1.0f / (float)clip_fps();
    channel_times times;
    clip_step_videos(step, times);
    if (c.with_audio) {
        /* Warm-up pictures start one step after 0, the sound at 0: one frame of
         * sound is mixed and dropped first, so the sound of each frame starts at
         * its picture's time, as it does without warm-up. */
        bool mixed = true;
        if (c.restart_first && c.audio_frame_index == 0) {
            mixed = clip_mix_frame_sound();
            g->clip_audio_pending_frames = 0;
        }
        if (mixed && clip_mix_frame_sound()) {
            clip_step_music(times);
            clip_publish_u_audio();
        }
    }
    times.stage();
    clip_request();
}

int clip_export_take_audio(void)
{
    const int n = g->clip_audio_pending_frames;
    if (n <= 0 || !g->clip_audio_pending) {
        g->clip_audio_copy_frames = 0;
        return 1;
    }
    if (!clip_grow_sound(g->clip_audio_copy, g->clip_audio_copy_cap, n))
        return 0;
    std::memcpy(g->clip_audio_copy, g->clip_audio_pending, (size_t)n * AUDIO_FRAME_BYTES);
    g->clip_audio_copy_frames = n;
    g->clip_audio_pending_frames = 0;
    return 1;
}

void clip_export_write_frame(const uint8_t* pixels, float frame_time)
{
    clip_export_state& c = clip();
    if (!c.exporting)
        return;
    if (c.warming_up && clip_before_start(frame_time)) {
        g->clip_audio_copy_frames = 0;
        c.progress++;
        return;
    }
    c.warming_up = 0;

    video_recorder& r = g->recorder;
    if (c.with_audio && r.has_audio) {
        int n = 0;
        if (const float* sound = clip_take_frame_sound(&n)) {
            if (r.recording && r.audio_queue.frames)
                video_recorder_push_pcm(&r, sound, n, AUDIO_CHANNELS, AUDIO_RATE);
            c.audio_frames_written += n;
        }
    }

    /* In 64 bits: frames x 10^6 passes 2^31 after 2147 frames. */
    const int64_t pts_us = (int64_t)c.frames_written * kUsPerSecond / clip_fps();
    const bool was_recording = r.recording != 0;
    if (video_recorder_encode_frame(&r, pixels, pts_us) < 0) {
        /* A file that failed has been reported and closed by the recorder. */
        if (!was_recording)
            gui_error("Clip export stopped: the clip file is not open");
        clip_note_failure();
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Clip export failed after %d frames\n",
                     c.frames_written);
        clip_finish();
        return;
    }
    c.frames_written++;
    c.progress++;
    if (c.frames_written >= c.total_frames)
        clip_finish();
}

void clip_export_stop(void)
{
    clip_export_state& c = clip();
    /* The frame thread reads the export flag while it renders (the camera): a
     * frame still in flight finishes first. Its done code stays for the loop. */
    if (c.exporting)
        frame_wait_idle();
    /* A file that could not be completed has been reported by the recorder;
     * one that holds no frame yet (a Cancel during warm-up) is removed by it. */
    if (g->recorder.recording && video_recorder_finish(&g->recorder) < 0)
        clip_note_failure();
    g->clip_audio_pending_frames = 0;
    g->clip_audio_copy_frames = 0;
    c.exporting = c.warming_up = c.frame_in_flight = c.restart_first = c.redraw_first = 0;
    audio_clip_queue_disable_all();
    audio_postmix_set_manual(0);
    /* Playback stays paused; a later resume leaves the time from here out. */
    if (!g->playing)
        frame_pause_begin((int64_t)frame_clock_ns());
    recording_restore_res();
    export_vsync_restore();
}

void export_vsync_off(void)
{
    if (SDL_RenderSetVSync(g->renderer, 0) != 0)
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Failed to disable vsync for clip export: %s\n",
                     SDL_GetError());
}

void export_vsync_restore(void)
{
    if (SDL_RenderSetVSync(g->renderer, g->vsync) == 0)
        return;
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Failed to restore vsync to %d: %s\n", g->vsync,
                 SDL_GetError());
    /* The renderer kept the other setting: the stored one follows it. */
    g->vsync = !g->vsync;
}

} // extern "C"
