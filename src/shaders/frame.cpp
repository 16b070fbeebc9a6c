/* frame.cpp - the frame thread and the displayed slot.
 *
 * The thread waits for a request, takes everything the main thread hands over
 * under frame_mutex in one go (the request, the displayed slot, the enabled set,
 * the settings and the staged inputs), then renders without the lock: time,
 * camera, the buffers the displayed slot reads, Cube A, the displayed pass and
 * the icons. It posts the done code and the work time under the lock again and
 * sleeps out the frame period. The main thread's calls of the protocol are here
 * too, so the shell's loop and the tests drive the same code.
 */
#include "shaders/frame.h"

#include <SDL2/SDL.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "math/pixel_pack.hpp"
#include "platform/lx_time.h"
#include "shaders/audio_services.h"
#include "shaders/camera.h"
#include "shaders/channels.h"
#include "shaders/fault_report.h"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

constexpr double kMsPerSecond = 1e3;
/* A longer wait between two frames (a stall, a debugger, a sleeping machine, a
 * window drag) adds nothing to the shader time. */
constexpr int64_t kMaxIdleGapNs = 500000000;
constexpr double kMaxWorkMs = 1000.0;
/* Frames between the per-pass debug lines. */
constexpr int kLogPeriod = 300;
/* The longest single sleep of a bounded wait for the frame thread; the thread
 * wakes the waiter when it finishes, so this only limits how late a deadline
 * is noticed. */
constexpr uint64_t kWaitSliceMs = 10;
constexpr int kIcon = SHADER_ICON_SIZE;

/* Channel type codes the rules below tell apart. */
constexpr int kBufferFirst = CH_BUFFER_A, kBufferLast = CH_BUFFER_D;
constexpr int kMusicFirst = 51, kMusicLast = 61; /* music files */
constexpr int kSoundFirst = 67, kSoundLast = 69; /* mainSound output, mix, microphone */
constexpr int kWebcam = 70, kScreencap = 71;
constexpr int kVideoFirst = 43; /* videos, then music: 43..61 */

/* The main thread's inputs between frames, guarded by frame_mutex. */
frame_inputs staged;
/* The running frame thread; touched by the main thread only. */
SDL_Thread* frame_thread;
/* The slot whose pass (or Cube A faces, or icon) the frame thread is drawing, -1
 * between frames, and the frame clock at the start of the frame in hand. Atomic:
 * the main thread reads them while the frame renders, to name a frame that does
 * not finish. */
std::atomic<int> drawing_slot{-1};
std::atomic<int64_t> drawing_since_ns{0};

/* The displayed picture handed to the main thread: two RGBA8 blocks that only the
 * frame thread allocates and writes. It writes the one the main thread did not
 * take last, and only while a request is outstanding; the main thread takes a
 * finished picture only while none is. So the display reads the picture of frame
 * n while frame n + 1 renders, without a lock and without a copy of its own. An
 * unchanged picture is handed over as the block taken before, unwritten.
 * `held` and `ready` (block indices, -1 none) under frame_mutex. */
struct picture_block {
    uint32_t* pixels = nullptr;
    uint64_t capacity = 0; /* in pixels */
    int width = 0, height = 0, slot = -1;
};
picture_block pictures[3];
int picture_held = -1;
int picture_ready = -1;
bool picture_changed = false;
/* The ready picture's iTime and the frame clock it was set at. */
float picture_time;
int64_t picture_time_set_ns;

/* Running ahead: while `ahead_on`, a frame that finishes (a NEXT_FRAME or RESUME
 * that is not an export's, with iTime up to `ahead_until`) leaves a NEXT_FRAME of
 * the thread's own outstanding, so the next frame starts as soon as this one is
 * done whatever the main thread is doing. `ahead_waiting`: that request is not
 * taken yet, so the main thread may still withdraw it. Under frame_mutex. */
bool ahead_on;
float ahead_until;
bool ahead_waiting;

/* The u_audio picture the main thread staged for the next frame to adopt, and the
 * block the texture adopted last (the other one is written). Under frame_mutex. */
uint8_t* u_audio_blocks[2];
int u_audio_staged = -1;
int u_audio_adopted = -1;

/* The frame clock at the start of the open pause, under frame_mutex; main thread
 * only in practice. */
bool pause_open;
int64_t pause_began_ns;

/* What a request is served as, tested in this order: exit, redraw, the restart
 * family (either restart bit), resume, anything else a plain next frame. */
int serve_as(int code)
{
    if (code == EXIT_THREAD || code == REDRAW)
        return code;
    if (code & (RESTART | LOOP_RESTART))
        return RESTART;
    return code == RESUME ? RESUME : NEXT_FRAME;
}

/* Everything one frame takes from the main thread under the lock. */
struct frame_job {
    int request;
    int served_as;
    int icon_state;
    int displayed;
    int enabled[SHADER_SLOT_COUNT];
    int main_w, main_h;
    int64_t paused_ns;
    bool force_cube;
    bool schedule_dirty;
    int schedule, chunk;
    bool exporting;
    int export_fps;
    float time_speed;
    bool reset_frame_on_loop;
    int64_t period_ns;
    int picture_target; /* the block this frame's picture may be written to */
    int picture_held;   /* the newest block handed over, to compare with */
};

/* The pass kernels take the schedule from kernel_set_schedule in whatever thread runs
 * them; the OpenMP one serves the runtime-scheduled loops started on this thread. */
void apply_schedule(int schedule, int chunk)
{
    kernel_set_schedule(schedule, chunk);
    if (schedule == OMP_SCHEDULE_GUIDED)
        omp_set_schedule(omp_sched_guided, chunk);
    else if (schedule == OMP_SCHEDULE_DYNAMIC)
        omp_set_schedule(omp_sched_dynamic, chunk);
    else
        omp_set_schedule(omp_sched_static, 0);
}

/* Staged inputs into the uniforms. A restart clears the mouse at its source too,
 * or the next frame would bring it back; the pressed-keys row goes to exactly one
 * frame. Under frame_mutex. */
void take_inputs(const frame_job& job)
{
    if (job.served_as == RESTART)
        staged.mouse = vec4{0, 0, 0, 0};
    iMouse = staged.mouse;
    u_drag = staged.drag;
    u_scroll = staged.scroll;
    std::memcpy(iChannelTime, staged.channel_time, sizeof iChannelTime);
    std::memcpy(keyboard_texdata, staged.keys, sizeof keyboard_texdata);
    std::memset(staged.keys[KEY_ROW_PRESSED], 0, sizeof staged.keys[KEY_ROW_PRESSED]);
    if (!job.exporting)
        iFrameRate = staged.frame_rate;
}

/* The application state a frame is drawn with. */
struct frame_settings {
    int displayed;
    int enabled[SHADER_SLOT_COUNT];
    int main_w, main_h;
    bool exporting;
    int export_fps;
    float time_speed;
    bool reset_frame_on_loop;
    int64_t period_ns;
};

/* The settings as the main thread holds them now. */
frame_settings settings_now()
{
    frame_settings st{};
    st.displayed =
        g->cur_slot_idx >= 0 && g->cur_slot_idx < SHADER_SLOT_COUNT ? g->cur_slot_idx : PASS_MAIN;
    std::copy(std::begin(g->slot_enabled), std::end(g->slot_enabled), st.enabled);
    st.main_w = g->shader_w;
    st.main_h = g->shader_h;
    st.exporting = g->clip.exporting != 0;
    st.export_fps = g->clip.fps;
    st.time_speed = g->time_speed;
    st.reset_frame_on_loop = g->reset_frame_on_loop != 0;
    st.period_ns = g->ns_per_frame;
    return st;
}

/* The settings of the frames the thread starts by itself, under frame_mutex. */
frame_settings ahead_settings;

/* The staged u_audio picture into the texture; an export makes its own. Under
 * frame_mutex. */
void adopt_staged_u_audio(bool exporting)
{
    const int b = u_audio_staged;
    u_audio_staged = -1;
    if (b < 0 || exporting || !u_audio)
        return;
    uglTextureImage2D(u_audio, 0, GL_RGBA, AUDIO_TEX_SIZE, AUDIO_TEX_SIZE, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, u_audio_blocks[b]);
    u_audio_adopted = b;
}

/* Ends running ahead: the frame in flight still finishes, a next one the thread
 * has not started is withdrawn. Under frame_mutex. */
void stop_ahead_locked()
{
    ahead_on = false;
    if (!ahead_waiting)
        return;
    ahead_waiting = false;
    g->frame_request = 0;
    SDL_CondBroadcast(g->frame_cond);
}

/* Waits for a request and takes the frame's share of the application state. */
frame_job accept_request()
{
    frame_job job{};
    frame_lock lock;
    while (g->frame_request == 0)
        SDL_CondWait(g->frame_cond, g->frame_mutex);
    job.request = g->frame_request;
    job.served_as = serve_as(job.request);
    if (job.served_as == EXIT_THREAD)
        return job;

    job.icon_state = g->icon_state;
    /* A frame the thread starts by itself takes the settings the main thread left
     * with its permission: the main thread changes the live ones at any time. */
    const frame_settings st = ahead_waiting ? ahead_settings : settings_now();
    job.displayed = st.displayed;
    std::copy(std::begin(st.enabled), std::end(st.enabled), job.enabled);
    job.main_w = st.main_w;
    job.main_h = st.main_h;
    if (job.served_as == RESUME) {
        job.paused_ns = g->paused_ns;
        g->paused_ns = 0;
    }
    job.force_cube = g->req_cube_a_update != 0;
    if (g->omp_schedule_changed) {
        job.schedule_dirty = true;
        job.schedule = g->omp_schedule;
        job.chunk = g->omp_chunk;
        g->omp_schedule_changed = 0;
    }
    job.exporting = st.exporting;
    job.export_fps = st.export_fps;
    job.time_speed = st.time_speed;
    job.reset_frame_on_loop = st.reset_frame_on_loop;
    job.period_ns = st.period_ns;
    /* Compared with the newest picture handed over; written into the block that is
     * neither held by the display nor waiting to be taken. */
    job.picture_held = picture_ready >= 0 ? picture_ready : picture_held;
    job.picture_target = 0;
    while (job.picture_target == picture_held || job.picture_target == picture_ready)
        job.picture_target++;
    ahead_waiting = false;
    adopt_staged_u_audio(job.exporting);
    take_inputs(job);
    return job;
}

void set_date()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    iDate = vec4{(float)(local.tm_year + 1900), (float)(local.tm_mon + 1), (float)local.tm_mday,
                 (float)(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec)};
}

/* The frame clock's marks of the last frame that advanced time. */
struct time_marks {
    int64_t start = 0; /* when it began: the frame period is counted from here */
    int64_t end = 0;   /* when its rendering ended */
};

/* The seconds a frame starting at `now` adds to the shader time, before
 * time_speed: only time spent rendering or briefly between frames counts. The
 * previous frame's rendering time always counts, however long, so a shader
 * whose frames take 2 s animates at the wall-clock rate; the wait from its end
 * to this start counts when it is at most 0.5 s, after the time spent paused
 * has been taken out of it, and otherwise adds 0. */
float active_step(const time_marks& last, int64_t now, int64_t paused_ns)
{
    const int64_t render = std::max<int64_t>(last.end - last.start, 0);
    const int64_t gap = now - last.end - paused_ns;
    const int64_t idle = gap >= 0 && gap <= kMaxIdleGapNs ? gap : 0;
    return (float)((double)(render + idle) / LX_NS_PER_SECOND);
}

/* The clip export's clock, the frame thread's own: export frame n after the
 * anchor is at t0 + n / fps, reckoned in double from the frame count. Summing
 * the float step instead drifts (at 30 fps 1.7 frames after ten minutes). */
struct export_clock {
    double t0 = 0.0;
    int64_t n = 0;
    int fps = 0; /* 0: not anchored (no export frame since the last other frame) */
};
export_clock clock_of_export;

} // namespace

namespace lx::shaders {

float frame_export_time_step(int served_as, int fps, float time)
{
    export_clock& c = clock_of_export;
    if (served_as == RESTART)
        c = export_clock{0.0, 0, fps};
    else if (served_as == REDRAW || c.fps != fps)
        c = export_clock{(double)time, 0, fps};
    if (served_as == REDRAW)
        return time;
    c.n++;
    return (float)(c.t0 + (double)c.n / (double)fps);
}

void frame_export_clock_drop() { clock_of_export.fps = 0; }

} // namespace lx::shaders

namespace {

using lx::shaders::frame_export_clock_drop;
using lx::shaders::frame_export_time_step;

/* The export's frame rate, a rate below 1 counting as 1. */
int export_rate(const frame_job& job) { return job.export_fps < 2 ? 1 : job.export_fps; }

/* Time uniforms of a frame that advances time. */
void advance_time(const frame_job& job, const time_marks& last, int64_t now)
{
    const bool restart = job.served_as == RESTART;
    if (restart) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "RESTART: %d", job.request);
        iTime = 0.0f;
        /* A loop restart keeps counting frames unless told to reset them. */
        const bool loop_only = (job.request & RESTART) == 0;
        if (!loop_only || job.reset_frame_on_loop)
            iFrame = -1;
        iMouse = vec4{0, 0, 0, 0};
    }

    iFrame = (int)((unsigned)iFrame + 1u);
    if (job.exporting) {
        const int fps = export_rate(job);
        iFrameRate = (float)fps;
        iTimeDelta = 1.0f / (float)fps;
        iTime = frame_export_time_step(job.served_as, fps, iTime);
    } else {
        frame_export_clock_drop();
        float step =
            restart ? 0.0f : active_step(last, now, job.served_as == RESUME ? job.paused_ns : 0);
        step *= job.time_speed;
        iTimeDelta = step;
        iTime += step;
    }
    set_date();
}

vec3 size_with_aspect(int w, int h) { return vec3{(float)w, (float)h, (float)w / (float)h}; }

void set_channel_names(const shader_slot& s)
{
    uint32_t* const names[CHANNELS_PER_SLOT] = {&iChannel0, &iChannel1, &iChannel2, &iChannel3};
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        const int h = s.tex_handle[k];
        *names[k] = h >= 0 && h < TEX_HANDLE_COUNT ? g->tex_handles[h] : 0;
    }
}

/* iChannelResolution[k]: a live music, webcam or screen-capture channel with
 * pixels gives its own size, anything else the size of its source. */
void set_channel_resolutions(const shader_slot& s)
{
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        const int src = s.channels[k].source;
        const bool music =
            (src >= kMusicFirst && src <= kMusicLast) || (src >= kSoundFirst && src <= kSoundLast);
        vec3 res;
        if (music && s.music_tex[k].pixels)
            res = {(float)s.music_tex[k].width, (float)s.music_tex[k].height, 1.0f};
        else if (src == kWebcam && s.webcam_tex[k].pixels)
            res = {(float)s.webcam_tex[k].width, (float)s.webcam_tex[k].height, 1.0f};
        else if (src == kScreencap && s.screencap_tex[k].pixels)
            res = {(float)s.screencap_tex[k].width, (float)s.screencap_tex[k].height, 1.0f};
        else if (src >= 0 && src < CHANNEL_SOURCE_COUNT) {
            const channel_source& c = g->channel_sources[src];
            res = {(float)c.width, (float)c.height, (float)c.depth};
        } else
            res = {0, 0, 0};
        iChannelResolution[k] = res;
    }
}

void set_channel_uniforms(const shader_slot& s)
{
    set_channel_names(s);
    set_channel_resolutions(s);
}

shown_uniforms shown_copy{};

/* Called with frame_mutex held (or before the frame thread exists). */
void copy_gui_channel_resolution()
{
    static_assert(sizeof g->channel_res == sizeof iChannelResolution);
    std::memcpy(g->channel_res, iChannelResolution, sizeof g->channel_res);
    shown_uniforms& u = shown_copy;
    u.resolution = iResolution;
    u.main_resolution = iMainResolution;
    u.time = iTime;
    u.time_delta = iTimeDelta;
    u.frame_rate = iFrameRate;
    u.frame = iFrame;
    u.date = iDate;
    u.mouse = iMouse;
    u.drag = u_drag;
    u.scroll = u_scroll;
    u.max_recursion = u_max_recursion;
    u.camera_pos = u_camera_pos;
    u.camera_dir = u_camera_dir;
    static_assert(sizeof u.channel_res == sizeof iChannelResolution);
    std::memcpy(u.channel_res, iChannelResolution, sizeof u.channel_res);
}

/* Runs slot x into its pass, with its channels and its size in the uniforms. */
void draw_slot(int x)
{
    drawing_slot.store(x);
    const pass& p = g->passes[x];
    set_channel_uniforms(shader_slots[x]);
    iResolution = size_with_aspect(p.width, p.height);
    draw_pass_mainimage(&shader_slots[x], x, p.width, p.height);
}

/* Cube A by the displayed slot's mainCubemap, else the first slot's that has
 * one; all zero when none has. Returns true when the faces were rendered. */
bool render_cube_a(const frame_job& job)
{
    const shader_slot* by = &shader_slots[job.displayed];
    if (!by->mainCubemap) {
        by = nullptr;
        for (const shader_slot& s : shader_slots)
            if (s.mainCubemap) {
                by = &s;
                break;
            }
    }
    if (!by) {
        cube_a_clear_if_unused();
        return false;
    }
    const bool unchanged = by->cube_a_should_update && by->cube_a_should_update() == 0;
    if (unchanged && !job.force_cube)
        return false;
    const int n = g->channel_sources[CH_CUBE_A].width;
    drawing_slot.store((int)(by - shader_slots));
    set_channel_uniforms(*by);
    iResolution = vec3{(float)n, (float)n, 1.0f};
    draw_cube_a(by->mainCubemap, n);
    return true;
}

/* What the frame did that the done step publishes. */
struct frame_result {
    bool cube_rendered = false;
    int icon_state = 0;
};

/* The 16-byte pixels a float slot's mainFrame writes for its icon; the frame
 * thread is the only user. */
vec4 icon_scratch[kIcon * kIcon];

void draw_icons()
{
    const vec3 kept = iResolution;
    iResolution = vec3{(float)kIcon, (float)kIcon, 1.0f};
    u_is_icon = 1;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        shader_slot& s = shader_slots[k];
        drawing_slot.store(k);
        set_channel_names(s);
        if (s.has_mainFrame && s.mainFrame) {
            /* mainFrame writes in its pass's format; the icon block holds RGBA8
             * words, so a float slot draws into floats shown as the display
             * shows a float pass. */
            if (pass_format_for(k) == PASS_FORMAT_FLOAT) {
                s.mainFrame(icon_scratch, kIcon, kIcon);
                for (int p = 0; p < kIcon * kIcon; p++)
                    s.icon_pixels[p] = lx::pixel::pack_rgba8<true>(&icon_scratch[p].x);
            } else {
                s.mainFrame(s.icon_pixels, kIcon, kIcon);
            }
        } else {
            uglDrawFrame4_omp(s.mainImage ? s.mainImage : default_shader, s.icon_last_row, kIcon,
                              kIcon);
        }
    }
    iResolution = kept;
    u_is_icon = 0;
}

/* The passes of one frame, in order: the buffers the displayed slot reads and
 * Cube A (channel order, each once), the displayed pass, undrawn loaded buffers
 * and the icons when icons are due. */
frame_result render(frame_job& job)
{
    frame_result out;
    const shader_slot& shown = shader_slots[job.displayed];
    bool shown_ran = false, cube_seen = false;
    for (const channel& ch : shown.channels) {
        const int src = ch.source;
        if (src >= kBufferFirst && src <= kBufferLast) {
            const int x = src - kBufferFirst + PASS_A;
            if (!job.enabled[x])
                continue;
            job.enabled[x] = 0;
            const pass& p = g->passes[x];
            if (iFrame % kLogPeriod == 0)
                SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "running buffer %d (%dx%d fmt=%d)",
                             src - kBufferFirst, p.width, p.height, p.is_float);
            draw_slot(x);
            shown_ran = shown_ran || x == job.displayed;
        } else if (src == CH_CUBE_A && !cube_seen) {
            cube_seen = true;
            out.cube_rendered = render_cube_a(job);
        }
    }

    if (!shown_ran) {
        const pass& p = g->passes[job.displayed];
        if (iFrame % kLogPeriod == 0)
            SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION,
                         "running main/current pass %d (%dx%d fmt=%d)", job.displayed, p.width,
                         p.height, p.is_float);
        draw_slot(job.displayed);
    }

    const bool icons_due = job.icon_state == 0;
    if (icons_due)
        for (int x = PASS_A; x <= PASS_D; x++)
            if (g->lib_handles[x] && !g->passes[x].drawn)
                draw_slot(x);

    const pass& dp = g->passes[job.displayed];
    iResolution = size_with_aspect(dp.width, dp.height);
    u_max_recursion = g->pass_cfgs[job.displayed].iterations;
    u_recursion = u_max_recursion - 1;
    set_channel_resolutions(shown);

    if (icons_due)
        draw_icons();
    out.icon_state = icons_due ? 1 : job.icon_state;
    return out;
}

/* The displayed pass's picture into the frame's block, compared with the block the
 * display holds, on the frame's threads (each a span of the pixels). Returns the
 * block to hand over, -1 for none; *changed is false when that is the held block,
 * whose pixels are the same. */
int publish_picture(const frame_job& job, bool* changed)
{
    const pass& p = g->passes[job.displayed];
    const uint64_t n = (uint64_t)std::max(p.width, 0) * (uint64_t)std::max(p.height, 0);
    *changed = true;
    if (!p.buf[0] || n == 0)
        return -1;
    picture_block& to = pictures[job.picture_target];
    if (to.capacity < n) {
        /* Only when the displayed pass has grown; a failure shows no new picture. */
        void* grown = std::realloc(to.pixels, n * sizeof(uint32_t));
        if (!grown)
            return -1;
        to.pixels = static_cast<uint32_t*>(grown);
        to.capacity = n;
    }
    const picture_block* held = job.picture_held >= 0 ? &pictures[job.picture_held] : nullptr;
    if (held && (held->width != p.width || held->height != p.height || held->slot != job.displayed))
        held = nullptr;

    const bool is_float = p.is_float != 0;
    std::atomic<bool> differs{held == nullptr};
#pragma omp parallel num_threads(std::max(shader_thread_count(), 1))
    {
        const uint64_t t = (uint64_t)omp_get_num_threads(), i = (uint64_t)omp_get_thread_num();
        const uint64_t begin = n * i / t, end = n * (i + 1) / t, len = end - begin;
        /* A float pass is converted first and compared after: the words are what counts. */
        if (is_float)
            lx::pixel::pack_rgba8_pixels<true>(static_cast<const float*>(p.buf[0]) + begin * 4,
                                               to.pixels + begin, len);
        const uint32_t* words = is_float ? to.pixels : static_cast<const uint32_t*>(p.buf[0]);
        if (held && len && !differs.load(std::memory_order_relaxed) &&
            std::memcmp(words + begin, held->pixels + begin, len * sizeof(uint32_t)) != 0)
            differs.store(true, std::memory_order_relaxed);
#pragma omp barrier
        if (!is_float && differs.load(std::memory_order_relaxed) && len)
            std::memcpy(to.pixels + begin, words + begin, len * sizeof(uint32_t));
    }
    if (!differs.load()) {
        *changed = false;
        return job.picture_held;
    }
    to.width = p.width;
    to.height = p.height;
    to.slot = job.displayed;
    return job.picture_target;
}

/* Records the work time in the ring the performance graph reads. Under frame_mutex. */
void record_work_time(double ms)
{
    g->last_work_ms = (float)ms;
    if (g->graph_paused)
        return;
    const int window = g->work_time_window < 1 ? WORK_WINDOW_DEFAULT
                                               : std::min(g->work_time_window, WORK_RING_SIZE);
    const int next =
        g->work_time_next >= 0 && g->work_time_next < WORK_RING_SIZE ? g->work_time_next : 0;
    g->work_times[next] = (float)ms;
    g->work_time_next = (next + 1) % WORK_RING_SIZE;
    if (g->work_time_count < window)
        g->work_time_count++;
    else if (g->work_time_count > window)
        g->work_time_count = window;
}

/* Waits on frame_cond under frame_mutex (held by the caller) until done() holds
 * or timeout_ns have passed on the platform clock since start; FRAME_WAIT_FOREVER
 * never passes. The frame thread broadcasts when it finishes a frame or leaves.
 * Returns done(). */
template <class Done> bool wait_until(Done done, uint64_t start, uint64_t timeout_ns)
{
    while (!done()) {
        if (timeout_ns == FRAME_WAIT_FOREVER) {
            SDL_CondWait(g->frame_cond, g->frame_mutex);
            continue;
        }
        const uint64_t spent = lx_get_ticks_ns() - start;
        if (spent >= timeout_ns)
            return false;
        const uint64_t left_ms = (timeout_ns - spent + LX_NS_PER_MS - 1) / LX_NS_PER_MS;
        SDL_CondWaitTimeout(g->frame_cond, g->frame_mutex,
                            (Uint32)std::min<uint64_t>(left_ms, kWaitSliceMs));
    }
    return true;
}

/* No request in hand, or no thread to serve one. Under frame_mutex. */
bool idle_locked() { return g->frame_request == 0 || g->frame_done_code == EXIT_THREAD; }

/* The done code, cleared unless the thread has gone. Under frame_mutex. */
int take_done_code()
{
    const int code = g->frame_done_code;
    if (code != EXIT_THREAD)
        g->frame_done_code = 0;
    return code;
}

} // namespace

frame_lock::frame_lock() : m_(g->frame_mutex)
{
    if (m_)
        SDL_LockMutex(m_);
}

frame_lock::~frame_lock()
{
    if (m_)
        SDL_UnlockMutex(m_);
}

extern "C" {

frame_clock_fn frame_clock_ns = lx_get_ticks_ns;
frame_delay_fn frame_delay_ns = lx_delay_ns;

void apply_omp_schedule(void) { apply_schedule(g->omp_schedule, g->omp_chunk); }

void snapshot_gui_channel_resolution(void)
{
    frame_lock lock;
    copy_gui_channel_resolution();
}

void frame_shown_uniforms(shown_uniforms* out)
{
    frame_lock lock;
    *out = shown_copy;
}

int generate_frame(void* data)
{
    (void)data;
    fault_report_thread_init(); /* shaders run here too: a stack overflow is still named */
    /* The OpenMP schedule belongs to the thread that starts a region, and a new
     * thread starts from the runtime's default: put the configured one in force. */
    {
        frame_lock lock;
        g->omp_schedule_changed = 0;
        apply_omp_schedule();
    }
    time_marks last;

    for (;;) {
        frame_job job = accept_request();
        if (job.served_as == EXIT_THREAD) {
            frame_lock lock;
            SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Exiting frame generation thread");
            g->frame_done_code = EXIT_THREAD;
            SDL_CondBroadcast(g->frame_cond);
            return 0;
        }
        if (job.schedule_dirty)
            apply_schedule(job.schedule, job.chunk);
        pass_frame_displayed = job.displayed;

        const int64_t now = (int64_t)frame_clock_ns();
        drawing_since_ns.store(now);
        drawing_slot.store(job.displayed);
        const bool advancing = job.served_as != REDRAW;
        if (advancing)
            advance_time(job, last, now);
        else if (job.exporting)
            frame_export_time_step(REDRAW, export_rate(job), iTime);
        else
            frame_export_clock_drop();
        update_freefly_camera(advancing);
        iMainResolution = size_with_aspect(job.main_w, job.main_h);

        const frame_result done = render(job);
        bool picture_new = true;
        const int picture = publish_picture(job, &picture_new);

        /* A redraw leaves the marks alone: the next step is measured from the last
         * frame that advanced time, as its pacing is. */
        const int64_t end = (int64_t)frame_clock_ns();
        if (advancing)
            last = time_marks{now, end};
        const double ms = kMsPerSecond * (double)(end - now) / LX_NS_PER_SECOND;
        {
            frame_lock lock;
            drawing_slot.store(-1);
            record_work_time(std::clamp(ms, 0.0, kMaxWorkMs));
            copy_gui_channel_resolution();
            if (done.cube_rendered)
                g->req_cube_a_update = 0;
            if (done.icon_state != job.icon_state)
                g->icon_state = done.icon_state;
            /* An unchanged picture is the newest handed over; when that one has not
             * been taken yet, it is still news to the main thread. */
            picture_changed = picture_new || (picture == picture_ready && picture_changed);
            picture_ready = picture;
            picture_time = iTime;
            picture_time_set_ns = last.start;
            g->frame_done_code = job.request;
            const bool go_on = ahead_on && !job.exporting &&
                               (job.served_as == NEXT_FRAME || job.served_as == RESUME) &&
                               iTime <= ahead_until;
            g->frame_request = go_on ? NEXT_FRAME : 0;
            ahead_waiting = go_on;
            /* Wakes a main thread sleeping in frame_done_wait. */
            SDL_CondBroadcast(g->frame_cond);
        }

        /* Paced from the start of the last frame that advanced time, so a slow
         * frame is not delayed further; a clip export runs flat out. */
        if (!job.exporting) {
            const int64_t wait = job.period_ns - ((int64_t)frame_clock_ns() - last.start);
            if (wait > 0)
                frame_delay_ns((uint64_t)wait);
        }
    }
}

int set_shader_tex(shader_slot* s)
{
    set_channel_uniforms(*s);
    /* A plain change of the displayed slot keeps the icons; anything else (a
     * start, a rebind) may have changed what they show. */
    if (!g->req_switch_slot) {
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            shader_slot& other = shader_slots[k];
            if (g->lib_handles[k] && other.icon_texture) {
                SDL_DestroyTexture(other.icon_texture);
                other.icon_texture = nullptr;
            }
        }
        frame_lock lock;
        g->icon_state = 0;
    }

    bool timed = false;
    for (const channel& ch : s->channels) {
        const int src = ch.source;
        timed = timed || (src >= kVideoFirst && src <= kMusicLast) ||
                (src >= kSoundFirst && src <= kScreencap);
    }
    g->req_zero_dt = timed;
    g->req_rebind = 0;

    /* The Channels tab shows each input by its source's preview. */
    for (int k = 0; k < CHANNELS_PER_SLOT; k++) {
        const int src = s->channels[k].source;
        g->channel_thumbs[k] = {};
        if (src >= 0 && src < CHANNEL_SOURCE_COUNT)
            g->channel_thumbs[k] = g->channel_sources[src].preview_img;
    }

    collect_run_passes();
    sync_active_audio();
    /* The passes that could not grow keep their previous size and contents, and
     * every view of them (GL colour buffer, textures) still points at live
     * memory, so the program can go on; pass_ensure has told the user. */
    const int ok = pass_ensure_main_and_run(g->shader_w, g->shader_h);
    if (!ok)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "pass allocation failure in set_shader_tex");
    snapshot_gui_channel_resolution();
    return ok;
}

int frame_sync_create(void)
{
    if (!g->frame_mutex)
        g->frame_mutex = SDL_CreateMutex();
    if (!g->frame_cond)
        g->frame_cond = SDL_CreateCond();
    return g->frame_mutex && g->frame_cond;
}

void frame_sync_destroy(void)
{
    for (picture_block& b : pictures) {
        std::free(b.pixels);
        b = picture_block{};
    }
    picture_held = picture_ready = -1;
    ahead_on = ahead_waiting = false;
    u_audio_staged = -1; /* the blocks stay: the texture may hold one */
    SDL_DestroyCond(g->frame_cond);
    SDL_DestroyMutex(g->frame_mutex);
    g->frame_cond = nullptr;
    g->frame_mutex = nullptr;
    pause_open = false;
}

int frame_thread_start(void)
{
    if (frame_thread)
        return 1;
    if (!frame_sync_create())
        return 0;
    {
        /* A thread that left answered 64; the new one starts idle. A request
         * written before this call stays and is served. */
        frame_lock lock;
        if (g->frame_done_code == EXIT_THREAD) {
            g->frame_done_code = 0;
            g->frame_request = 0;
        }
    }
    frame_thread = SDL_CreateThread(generate_frame, "generate_frame", nullptr);
    return frame_thread != nullptr;
}

int frame_thread_stop_within(uint64_t timeout_ns)
{
    if (!frame_thread)
        return 1;
    SDL_Log("Waiting for shader thread to exit...");
    const uint64_t start = lx_get_ticks_ns();
    {
        frame_lock lock;
        auto gone = [] { return g->frame_done_code == EXIT_THREAD; };
        stop_ahead_locked();
        if (!wait_until(idle_locked, start, timeout_ns))
            return 0;
        if (!gone()) {
            g->frame_request = EXIT_THREAD;
            SDL_CondBroadcast(g->frame_cond);
        }
        /* The thread may still be sleeping out the last frame period. */
        if (!wait_until(gone, start, timeout_ns))
            return 0;
    }
    SDL_WaitThread(frame_thread, nullptr);
    frame_thread = nullptr;
    return 1;
}

void frame_thread_stop(void) { frame_thread_stop_within(FRAME_WAIT_FOREVER); }

int frame_busy_slot(int64_t* since_ns)
{
    const int slot = drawing_slot.load();
    if (since_ns)
        *since_ns = slot >= 0 ? drawing_since_ns.load() : 0;
    return slot;
}

int frame_request_send(int code)
{
    if (code == 0 || !g->frame_mutex)
        return 0;
    frame_lock lock;
    if (g->frame_request != 0 || g->frame_done_code == EXIT_THREAD)
        return 0;
    g->frame_request = code;
    SDL_CondSignal(g->frame_cond);
    return 1;
}

int frame_request_outstanding(void) { return !frame_is_idle(); }

int frame_is_idle(void)
{
    frame_lock lock;
    return idle_locked();
}

void frame_wait_idle(void) { frame_wait_idle_within(FRAME_WAIT_FOREVER); }

int frame_wait_idle_within(uint64_t timeout_ns)
{
    frame_lock lock;
    if (!g->frame_cond)
        return idle_locked();
    stop_ahead_locked();
    return wait_until(idle_locked, lx_get_ticks_ns(), timeout_ns);
}

int frame_done_take(void)
{
    frame_lock lock;
    return take_done_code();
}

int frame_done_wait(void)
{
    if (!g->frame_mutex)
        return 0;
    frame_lock lock;
    stop_ahead_locked();
    /* An untaken code of an earlier frame does not end the wait for this one. */
    while (!idle_locked())
        SDL_CondWait(g->frame_cond, g->frame_mutex);
    return take_done_code();
}

int frame_wait_done_within(uint64_t timeout_ns)
{
    frame_lock lock;
    auto waiting = [] {
        return g->frame_request == 0 && g->frame_done_code != 0 &&
               g->frame_done_code != EXIT_THREAD;
    };
    if (!g->frame_cond) {
        lx_delay_ns(timeout_ns);
        return waiting();
    }
    return wait_until(waiting, lx_get_ticks_ns(), timeout_ns);
}

int frame_picture_take(frame_picture* out)
{
    frame_lock lock;
    if (picture_ready < 0)
        return 0;
    const picture_block& b = pictures[picture_ready];
    *out = frame_picture{
        b.pixels,           b.width, b.height, b.slot, picture_changed ? 1 : 0, picture_time,
        picture_time_set_ns};
    picture_held = picture_ready;
    picture_ready = -1;
    return 1;
}

void frame_run_ahead(int on, float until_time)
{
    const frame_settings st = on ? settings_now() : frame_settings{};
    frame_lock lock;
    if (!on || st.exporting) {
        stop_ahead_locked();
        return;
    }
    ahead_on = true;
    ahead_until = until_time;
    ahead_settings = st;
}

int frame_stage_u_audio(const uint8_t* rgba)
{
    constexpr size_t kBytes = size_t(AUDIO_TEX_SIZE) * AUDIO_TEX_SIZE * 4;
    frame_lock lock;
    const int b = u_audio_adopted == 0 ? 1 : 0;
    if (!u_audio_blocks[b])
        u_audio_blocks[b] = static_cast<uint8_t*>(std::malloc(kBytes));
    if (!rgba || !u_audio_blocks[b])
        return 0;
    std::memcpy(u_audio_blocks[b], rgba, kBytes);
    u_audio_staged = b;
    return 1;
}

int frame_icons_claim(void)
{
    frame_lock lock;
    if (g->icon_state != 1)
        return 0;
    g->icon_state = 2;
    return 1;
}

void frame_add_paused_ns(int64_t ns)
{
    frame_lock lock;
    g->paused_ns += ns;
}

void frame_pause_begin(int64_t now_ns)
{
    frame_lock lock;
    if (pause_open)
        return;
    pause_open = true;
    pause_began_ns = now_ns;
}

void frame_pause_end(int64_t now_ns)
{
    frame_lock lock;
    if (!pause_open)
        return;
    pause_open = false;
    g->paused_ns += now_ns - pause_began_ns;
}

int64_t frame_paused_ns(void)
{
    frame_lock lock;
    return g->paused_ns;
}

frame_inputs* frame_inputs_lock(void)
{
    if (g->frame_mutex)
        SDL_LockMutex(g->frame_mutex);
    return &staged;
}

void frame_inputs_unlock(void)
{
    if (g->frame_mutex)
        SDL_UnlockMutex(g->frame_mutex);
}

} // extern "C"
