/* main_loop.cpp - the program entry, the main loop's iteration with the main
 * thread's side of the frame protocol, the presentation step (the display
 * texture and the rectangle the picture is fitted into) and the window layout. */
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
}

#include "actions/actions.h"
#include "audio/audio.h"
#include "config/config.h"
#include "gl/lxgl.h"
#include "gui/nuklear_sdl.h"
#include "media/media.h"
#include "platform/lx_time.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"
#include "shell/shell.h"
#include "shell/shell_internal.hpp"
#include "shell/shell_util.h"
#include "windows/windows.h"

namespace {

using namespace lx::shell;

constexpr int kCustomTextSize = 8;
/* The display rate assumed when none is known. */
constexpr uint64_t kFallbackRefreshHz = 60;

/* Platform clock at the start of the quit, 0 before it. */
uint64_t quit_started_ns;

void set_custom_texts(int w, int h)
{
    g->custom_w_len = std::snprintf(g->custom_w_text, kCustomTextSize, "%d", w);
    g->custom_h_len = std::snprintf(g->custom_h_text, kCustomTextSize, "%d", h);
    g->custom_w_len = (int32_t)std::strlen(g->custom_w_text);
    g->custom_h_len = (int32_t)std::strlen(g->custom_h_text);
}

/* The picture taken last from the frame thread, valid until the next take, and
 * whether the display texture still lacks it. It goes up when the screen is
 * presented, not as it comes: at a frame rate above the display's most pictures
 * would never be seen. */
frame_picture taken_picture{};
bool taken_unshown = false;
/* The display texture holds taken_picture; false once something else went up
 * (shell_sync_display), so that a picture the frame thread found unchanged still
 * goes up. */
bool display_holds_taken = false;
/* The screen lacks something the next present would show: a picture uploaded,
 * the window exposed, resized or shown again. With the GUI's own geometry and
 * the picture's rectangle, what decides whether a present is needed at all. */
bool screen_stale = true;
SDL_FRect presented_rect{};

/* The shortest time between two presents. Without vsync, one display refresh. With
 * vsync the present itself waits for the display, so its turns come a refresh
 * apart anyway; a driver whose vsync does not wait (no display behind it) is held
 * to about the same rate, a quarter early so a present that does wait is never
 * started after its refresh. */
uint64_t present_interval_ns()
{
    const uint64_t refresh =
        g->ns_per_refresh > 0 ? (uint64_t)g->ns_per_refresh : LX_NS_PER_SECOND / kFallbackRefreshHz;
    return g->vsync ? refresh - refresh / 4 : refresh;
}

/* Presents take at most a quarter of the loop's time while frames run ahead on as
 * many threads as the machine has, and a tenth during a clip export, whose frames
 * the loop hands over and encodes itself: its progress needs no display rate. */
constexpr uint64_t kPresentShare = 4, kExportPresentShare = 10;

/* The frame thread was let run ahead at the last turn. */
bool frames_ahead = false;

/* The time between two refreshes of the screen in this turn. */
uint64_t refresh_interval_ns(const main_loop_state* s, bool exporting)
{
    const uint64_t interval = present_interval_ns();
    const bool machine_full =
        frames_ahead && std::atomic_ref<int>(num_shader_threads).load() >= num_procs;
    if (exporting)
        return std::max(interval, kExportPresentShare * s->present_cost_ns);
    return machine_full ? std::max(interval, kPresentShare * s->present_cost_ns) : interval;
}

/* What is left (platform clock) until the next present is due, 0 when it is. */
uint64_t present_wait_ns(const main_loop_state* s, uint64_t interval)
{
    const uint64_t spent = lx_get_ticks_ns() - s->last_present_ns;
    return spent >= interval ? 0 : interval - spent;
}

/* Sleeps for timeout_ns, or until the frame in flight has finished (the frame
 * thread wakes the loop), or not at all when a finished frame waits for the loop
 * or for the clip export, which takes it at the start of the next turn. A loop
 * that leaves the done codes alone (a full-window screen) wakes only as a frame
 * finishes, else a code it does not take would keep it from sleeping. */
void wait_for_frame_within(uint64_t timeout_ns, bool takes_frames)
{
    if (takes_frames)
        frame_wait_done_within(timeout_ns);
    else if (!frame_is_idle())
        frame_wait_idle_within(timeout_ns);
    else
        lx_delay_ns(timeout_ns);
}

void restart_window(main_loop_state* s, uint64_t now, int frame)
{
    s->window_start_ns = now;
    s->window_frame = frame;
    s->loops = 0;
}

/* Resizes the shader to the size a due relayout asks for. A size that cannot be
 * allocated is refused and the old one kept. Going back never grows a pass that
 * took the new size; one that lacks a block at the old size too (an earlier
 * failure) stays without it, which pass_ensure has reported, and is drawn in place
 * or not at all. */
void apply_resize(int64_t stamp)
{
    int w = 0, h = 0;
    shell_resize_target(stamp, &w, &h);
    if (stamp != RESIZE_STAMP_CUSTOM)
        set_custom_texts(w, h);
    const int old_w = g->shader_w, old_h = g->shader_h;
    g->shader_w = w;
    g->shader_h = h;
    if (!pass_ensure_main_and_run(w, h)) {
        gui_error("Couldn't allocate a %dx%d shader resolution, keeping %dx%d", w, h, old_w, old_h);
        g->shader_w = old_w;
        g->shader_h = old_h;
        if (!pass_ensure_main_and_run(old_w, old_h))
            SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "passes left short at %dx%d", old_w, old_h);
    }
    pass_update_imain_resolution();
    shell_sync_display();
    std::snprintf(g->res_text, sizeof g->res_text, "%dx%d", g->shader_w, g->shader_h);
    g->resize_stamp_ns = 0;
}

/* Pixels onto the display texture, at the texture's own size only: a fallback
 * picture of another size would be read past its end. */
bool upload_pixels(const uint32_t* px, int w, int h)
{
    int tw = 0, th = 0;
    if (!px || !g->display_tex || SDL_QueryTexture(g->display_tex, nullptr, nullptr, &tw, &th) != 0)
        return false;
    return w == tw && h == th && SDL_UpdateTexture(g->display_tex, nullptr, px, w * 4) == 0;
}

/* The displayed pass as it is now; only while no frame is in flight. It is at least
 * as new as the picture taken last. */
void upload_display()
{
    int pw = 0, ph = 0;
    const uint32_t* px = pass_display_rgba8_pixels_sized(&pw, &ph);
    upload_pixels(px, pw, ph);
    display_holds_taken = false;
    taken_unshown = false;
    screen_stale = true;
}

/* A finished frame's picture, to go up at the next present. The same picture as the
 * one shown does not go up again. */
void keep_picture(const frame_picture& pic)
{
    taken_picture = pic;
    taken_unshown = taken_unshown || pic.changed || !display_holds_taken;
}

/* The picture taken last onto the display texture, when it is not there yet. It is
 * read while the next frame renders: the frame thread leaves it alone until the
 * next take. A picture of a slot no longer displayed is dropped. */
void upload_taken_picture()
{
    if (!taken_unshown)
        return;
    taken_unshown = false;
    screen_stale = true;
    display_holds_taken =
        taken_picture.slot == g->cur_slot_idx &&
        upload_pixels(taken_picture.pixels, taken_picture.width, taken_picture.height);
}

/* A finished frame's picture into the live recording, at the recording's size
 * only: a displayed pass of another size (a buffer slot at another scale) would
 * be read past its end. A recording whose file fails ends, and the resolution it
 * held is given back. */
void record_live_frame(const frame_picture& pic)
{
    video_recorder* r = &g->recorder;
    if (!r->recording || r->audio_only || g->clip.exporting)
        return;
    if (!pic.pixels || pic.width != r->width || pic.height != r->height) {
        static int64_t mismatch_logged_for = -1;
        if (mismatch_logged_for != g->rec_start_us) {
            mismatch_logged_for = g->rec_start_us;
            SDL_Log("Recording %dx%d: pictures of %dx%d are left out", r->width, r->height,
                    pic.width, pic.height);
        }
        return;
    }
    /* Stamped on the picture's clock, as the sound is: when its iTime was set. */
    const int64_t ticks_to_rel_us = av_gettime_relative() - int64_t(lx_get_ticks_ns() / 1000);
    const int64_t pts_us = pic.time_set_ns / 1000 + ticks_to_rel_us - g->rec_start_us;
    video_recorder_encode_frame(r, reinterpret_cast<const uint8_t*>(pic.pixels),
                                std::max<int64_t>(pts_us, 0));
    if (!r->recording)
        recording_restore_res();
}

/* The played mix into an audio-only recording; a failed file ends it. */
void record_audio_only()
{
    video_recorder_process_audio(&g->recorder);
    if (!g->recorder.recording)
        recording_restore_res();
}

/* An opened source's library is built and waits for its load (shader_compile_step,
 * every turn). */
bool open_built = false;

/* The watcher's requests are raised on the timer thread. */
bool file_request_raised()
{
    return std::atomic_ref<int32_t>(g->req_compile).load() != 0 ||
           std::atomic_ref<int32_t>(g->req_reload_lib).load() != 0 || open_built;
}

/* The queued work of steps that change render inputs; the frame thread is idle.
 * True when there was some. */
bool serve_queued_work()
{
    const bool any = g->req_screenshot || g->req_cube_faces || g->req_switch_slot ||
                     g->req_reinit || file_request_raised() || user_fetches_arrived();
    /* Files fetched for user entries go in between frames. */
    if (user_fetches_serve() && !g->playing)
        g->pending_request = REDRAW;
    screenshot_serve();
    if (g->req_switch_slot) {
        g->cur_slot = &shader_slots[g->cur_slot_idx];
        set_shader_tex(g->cur_slot);
        shell_sync_display();
        sync_active_audio();
        g->req_switch_slot = 0;
    }
    const bool opened = open_built && serve_shader_open_loads();
    open_built = false;
    if (opened)
        g->req_rebind = 1;
    if (serve_shader_file_requests() || opened) {
        shell_sync_display();
        if (!g->playing)
            g->pending_request = REDRAW;
    }
    if (g->req_reinit) {
        reinit_shader(g->cur_slot_idx, 1);
        shell_sync_display();
        g->req_reinit = 0;
        if (!g->playing)
            g->pending_request = REDRAW;
    }
    return any;
}

/* A compile or reload is served only between frames: while the frame in hand is
 * late the request would wait unseen, so it is reported, once per late frame. */
void report_late_frame(main_loop_state* s)
{
    if (!file_request_raised())
        return;
    int64_t since = 0;
    const int slot = frame_busy_slot(&since);
    if (slot < 0 || (s->late_reported && s->late_since_ns == since))
        return;
    const int64_t late = (int64_t)now_ns() - since;
    if (late < SHELL_LATE_FRAME_NS)
        return;
    s->late_reported = 1;
    s->late_since_ns = since;
    char what[LX_PATH_SIZE];
    describe_slot(slot, what, sizeof what);
    gui_error("The frame of %s has not finished for %d s; the reload waits for it", what,
              (int)(late / LX_NS_PER_SECOND));
}

const char* const kUsage[] = {
    "While you can start it with no arguments and load shaders",
    "using the GUI, you can also pass it shaders as arguments.",
    "",
    "Shaders can be source files (.c, .cpp, .cc, .cxx) or compiled shared libraries (.so)",
    nullptr, /* the usage line */
    "",
    "Arguments map to those tabs in order. Use - to skip a slot.",
    "A combined multipass shader (mainImage_Buffer_A etc.) occupies its named",
    "Buffer A-D slots, so skip those to load another shader after it:",
    nullptr, /* the example line */
    "loads extra.cpp into Buffer B.",
    "",
    "You can load up to 5 different shaders/passes at a time",
};

void print_usage(const char* prog)
{
    int blanks = 0;
    for (const char* line : kUsage) {
        if (line) {
            std::printf("%s\n", line);
        } else if (blanks++ == 0) {
            std::printf("Usage: %s [Main [BufferA [BufferB [BufferC [BufferD]]]]]\n", prog);
        } else {
            std::printf("  %s combined.cpp - extra.cpp\n", prog);
        }
    }
}

} // namespace

namespace lx::shell {

/* The frame thread's clock: pauses measured here are taken out of its time base. */
uint64_t now_ns() { return frame_clock_ns(); }

void describe_slot(int slot, char* out, size_t size)
{
    if (slot < 0 || slot >= SHADER_SLOT_COUNT) {
        std::snprintf(out, size, "no slot");
        return;
    }
    const char* file = g->src_paths[slot][0] ? g->src_paths[slot] : g->lib_paths[slot];
    for (int k = 0; !file[0] && g->lib_handles[slot] && k < SHADER_SLOT_COUNT; k++)
        if (g->lib_handles[k] == g->lib_handles[slot])
            file = g->lib_paths[k];
    const char* base = shell_path_file_part(file);
    std::snprintf(out, size, "%s (%s)", slot_names[slot], base[0] ? base : "built-in shader");
}

uint64_t quit_wait_left_ns()
{
    const uint64_t now = lx_get_ticks_ns();
    if (!quit_started_ns)
        quit_started_ns = now;
    const uint64_t spent = now - quit_started_ns;
    return spent < SHELL_QUIT_FRAME_WAIT_NS ? SHELL_QUIT_FRAME_WAIT_NS - spent : 0;
}

void quit_wait_reset() { quit_started_ns = 0; }

void screen_needs_present() { screen_stale = true; }

/* The one fit of the picture: the fit mode in force, applied to the displayed
 * pass's size. Not iResolution: the frame thread sets that to each pass it draws
 * (and the icons' size) while a resize or the end of fullscreen fits here. */
void fit_display_rect()
{
    const int fit = g->res_locked ? g->locked_fit : g->resizing_fit;
    const pass& p = g->passes[g->cur_slot_idx];
    adjust_shader_disp_rect(g->disp_area_w, g->disp_area_h, p.width, p.height, fit);
}

} // namespace lx::shell

extern "C" {

int shell_display_texture_make(int w, int h)
{
    if (g->display_tex)
        SDL_DestroyTexture(g->display_tex);
    g->display_tex =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!g->display_tex)
        return 0;
    SDL_SetTextureBlendMode(g->display_tex, SDL_BLENDMODE_NONE);
    return 1;
}

void shell_sync_display(void)
{
    pass_sync_display_size();
    const pass& p = g->passes[g->cur_slot_idx];
    int tw = 0, th = 0;
    if (!g->display_tex || SDL_QueryTexture(g->display_tex, nullptr, nullptr, &tw, &th) != 0 ||
        tw != p.width || th != p.height)
        shell_display_texture_make(p.width, p.height);
    upload_display();
    fit_display_rect();
}

int shell_choose_request(int pending, int64_t paused_ns, int playing, int audio_only)
{
    if (pending)
        return pending;
    if (!playing || audio_only)
        return 0;
    return paused_ns != 0 ? RESUME : NEXT_FRAME;
}

int shell_resize_due(int64_t stamp, uint64_t now)
{
    if (stamp == 0)
        return 0;
    return stamp == RESIZE_STAMP_CUSTOM || (int64_t)now - stamp >= RESIZE_QUIET_NS;
}

void shell_resize_target(int64_t stamp, int* width, int* height)
{
    int w, h;
    if (stamp == RESIZE_STAMP_CUSTOM) {
        w = std::atoi(g->custom_w_text);
        h = std::atoi(g->custom_h_text);
    } else {
        w = g->disp_area_w;
        h = g->disp_area_h;
        switch (g->res_opt) {
        case 0:
            w /= 4;
            h /= 4;
            break;
        case 1:
            w /= 2;
            h /= 2;
            break;
        case 3:
            w *= 2;
            h *= 2;
            break;
        default:
            break;
        }
    }
    /* A window smaller than the GUI's frame, or an empty custom field, still
     * leaves a picture of one pixel. */
    *width = w < 1 ? 1 : w;
    *height = h < 1 ? 1 : h;
}

void relayout_display_area(int w, int h)
{
    g->win_w = w;
    g->win_h = h;
    g->disp_area_left = 0;
    if (g->fullscreen) {
        g->disp_area_top = 0;
        g->disp_area_w = w;
        g->disp_area_h = h;
    } else {
        g->disp_area_top = GUI_TOP_BAR_HEIGHT;
        g->disp_area_w = w - GUI_PANEL_WIDTH;
        g->disp_area_h = h - GUI_BOTTOM_RESERVE;
    }
    fit_display_rect();
    if (!g->res_locked)
        g->resize_stamp_ns = (int64_t)now_ns();
}

void present_frame(void)
{
    SDL_RenderClear(g->renderer);
    if (g->display_tex)
        SDL_RenderCopyF(g->renderer, g->display_tex, nullptr, &g->display_rect);
    if (!g->fullscreen && g->gui_ctx)
        nk_sdl_draw(g->gui_ctx);
    SDL_RenderPresent(g->renderer);
    screen_stale = false;
    presented_rect = g->display_rect;
}

void main_loop_begin(main_loop_state* s)
{
    const float ow = (float)g->output_w, oh = (float)g->output_h;
    iResolution = vec3{ow, oh, ow / oh};
    pass_update_imain_resolution();
    set_custom_texts(g->output_w, g->output_h);
    fit_display_rect();

    frame_request_send(RESTART);
    play_all_videos_and_music();

    SDL_AddEventWatch(resize_event_watch, nullptr);
    std::snprintf(g->fps_text, sizeof g->fps_text, "UNKNOWN");
    std::snprintf(g->res_text, sizeof g->res_text, "%dx%d", g->output_w, g->output_h);

    *s = main_loop_state{};
    s->last_media_ns = now_ns();
    taken_picture = frame_picture{};
    taken_unshown = display_holds_taken = false;
    frames_ahead = false;
    screen_stale = true;
}

} // extern "C"

namespace {

/* What kind of turn this is, fixed at its start. */
struct turn {
    bool exporting;
    bool audio_only;
    bool takes_frames; /* the loop takes the finished frames (not a full-window screen or an export)
                        */
    uint64_t interval; /* between two refreshes of the screen */
};

/* The loops and frames of the last second, for the log and the fps text. */
void measure_rates(main_loop_state* s)
{
    const uint64_t now = now_ns();
    s->loops++;
    if (now - s->window_start_ns < (uint64_t)LX_NS_PER_SECOND)
        return;
    const double elapsed = (double)(now - s->window_start_ns);
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "%f LPS",
                 (double)s->loops * LX_NS_PER_SECOND / elapsed);
    s->measured_rate = (float)((s->frame_count - s->window_frame) / (elapsed / LX_NS_PER_SECOND));
    if (g->playing)
        s->measured = 1;
    restart_window(s, now, s->frame_count);
}

/* Only the built-in picture is up (no library in any slot) and nothing records it:
 * it does not move, so it is drawn when something it shows changes, not every
 * frame. */
bool at_rest()
{
    if (g->recorder.recording)
        return false;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        const shader_slot& sl = shader_slots[k];
        if (g->lib_handles[k] || sl.mainImage != default_shader || sl.mainFrame || sl.mainCubemap ||
            sl.mainSound)
            return false;
    }
    return true;
}

/* A new measured rate goes to the next frame and the fps text. */
void publish_rate(main_loop_state* s)
{
    if (!s->measured)
        return;
    frame_inputs* in = frame_inputs_lock();
    in->frame_rate = s->measured_rate;
    frame_inputs_unlock();
    std::snprintf(g->fps_text, sizeof g->fps_text, "%.1f fps", (double)s->measured_rate);
    s->measured = 0;
}

/* The newest finished frame's picture, to show and record, and its icons. */
void take_picture()
{
    frame_picture picture{};
    if (frame_picture_take(&picture)) {
        keep_picture(picture);
        record_live_frame(picture);
        /* The sound shaders keep to the picture's clock while frames advance it
         * (an audio-only recording's clock is the sound's). */
        if (g->playing && !g->clip.exporting && !(g->recorder.recording && g->recorder.audio_only))
            audio_follow_picture(picture.time, (uint64_t)picture.time_set_ns, g->time_speed);
    }
    /* The icon pixels were drawn by a frame before the one in flight, which
     * leaves them alone. */
    if (shader_icons_make_textures())
        screen_stale = true;
}

/* A frame that the thread is running ahead with: its picture and clock. */
void take_running_frame(main_loop_state* s)
{
    take_picture();
    shown_uniforms u;
    frame_shown_uniforms(&u);
    s->frame_time = u.time;
    s->frame_count = u.frame;
    publish_rate(s);
}

/* The finished frame (its done code taken), with the thread idle. */
void take_finished_frame(main_loop_state* s, int done)
{
    s->frame_time = iTime;
    s->frame_count = iFrame;
    take_picture();
    if (done == RESTART || done == LOOP_RESTART)
        restart_window(s, now_ns(), 0);
    if (done == RESTART || done == LOOP_RESTART || done == REDRAW)
        g->pending_request = 0;
    publish_rate(s);
}

/* The resolution a relayout asks for, once it is due. */
bool resize_if_due()
{
    if (!shell_resize_due(g->resize_stamp_ns, now_ns()))
        return false;
    apply_resize(g->resize_stamp_ns);
    return true;
}

/* Everything between two frames, with the thread idle: the queued work, the new
 * size, the channels' inputs, the finished frame, then the next request. */
void serve_between_frames(main_loop_state* s, const turn& t)
{
    const bool rest = at_rest();
    bool changed = serve_queued_work();
    float step = g->pending_request == REDRAW
                     ? 0.0f
                     : (float)((double)(now_ns() - s->last_media_ns) / LX_NS_PER_SECOND);
    const bool resized = resize_if_due();
    if (g->req_rebind) {
        set_shader_tex(g->cur_slot);
        changed = true;
    }
    if (g->req_zero_dt) {
        g->req_zero_dt = 0;
        step = 0.0f;
    }
    if (g->playing) {
        update_channel_inputs(step);
        s->last_media_ns = now_ns();
    }
    if (!t.exporting)
        if (const int done = frame_done_take())
            take_finished_frame(s, done);

    if (!g->playing || t.audio_only) {
        if (resized) {
            SDL_Log("%s", t.audio_only && g->playing ? "audio-only recording: refresh after resize"
                                                     : "paused and resize done");
            g->pending_request = REDRAW;
        }
    } else if (rest) {
        /* New icons are drawn by a frame too. */
        frame_lock lock;
        if (resized || changed || g->icon_state == 0)
            g->pending_request = REDRAW;
    } else if (g->loop_on && s->frame_time > g->loop_time) {
        g->pending_request = LOOP_RESTART;
    }
    if (t.exporting)
        return;
    const int code = shell_choose_request(g->pending_request, frame_paused_ns(),
                                          g->playing && !rest, t.audio_only);
    if (!code)
        return;
    /* Frames sample u_audio: the history as of this request goes with it. */
    if (u_audio)
        frame_stage_u_audio(reinterpret_cast<const uint8_t*>(u_audio_pixels()));
    if (frame_request_send(code) && code == RESUME) {
        restart_window(s, now_ns(), s->frame_count);
        s->measured = 0;
    }
}

/* Work that waits for the thread to be idle, so the frames must not run ahead. */
bool work_waiting()
{
    return g->pending_request || g->req_screenshot || g->req_cube_faces || g->req_switch_slot ||
           g->req_reinit || g->req_rebind || g->resize_stamp_ns || file_request_raised() ||
           user_fetches_arrived();
}

/* The frame thread goes on from one frame to the next by itself while nothing the
 * loop does between frames is due: every turn it may go on, with the settings
 * and the u_audio history of this turn; otherwise the frame in flight is the
 * last, and the loop serves its work once it has finished. A live recording
 * takes every frame, and channels fed from the main thread (video, music,
 * camera, capture) are refreshed between frames, so those keep the one frame
 * per hand-off. */
void let_frames_run_ahead(const turn& t)
{
    const bool go = t.takes_frames && g->playing && !t.audio_only && !g->recorder.recording &&
                    !work_waiting() && !at_rest() && !channel_inputs_live();
    if (go && u_audio)
        frame_stage_u_audio(reinterpret_cast<const uint8_t*>(u_audio_pixels()));
    frame_run_ahead(go, g->loop_on ? g->loop_time : FLT_MAX);
    frames_ahead = go;
}

/* The frame protocol's turn: the frame in flight waited for (no longer than until
 * the next refresh), then either the work between frames or, while the thread
 * runs ahead, its newest picture. */
void hand_off_frames(main_loop_state* s, const turn& t, uint64_t wait)
{
    if (t.takes_frames && !frame_is_idle())
        frame_wait_done_within(wait);
    if (frame_is_idle()) {
        serve_between_frames(s, t);
    } else {
        if (t.takes_frames)
            take_running_frame(s);
        /* The frame in flight runs a copy of the library, so a compile need not
         * wait for it to finish; only the load does, on the next idle turn. */
        if (g->prefs.safe_reload)
            serve_shader_compile_request();
    }
    let_frames_run_ahead(t);
}

/* The GUI's frame, built and converted: true when it would draw other pixels than
 * the ones on screen. */
bool build_gui()
{
    if (g->fullscreen || !g->gui_ctx)
        return false;
    draw_gui(g->gui_ctx, g->win_w, g->win_h);
    return nk_sdl_prepare(g->gui_ctx, NK_ANTI_ALIASING_ON) != 0;
}

/* Once a display refresh: the GUI answers the input gathered since its last frame,
 * the newest picture goes up, and the screen is presented only when something on
 * it changed (a picture, the GUI, the picture's place, the window itself). */
void refresh_screen(main_loop_state* s, const turn& t)
{
    s->last_present_ns = lx_get_ticks_ns();
    const bool gui_changed = build_gui();
    upload_taken_picture();
    if (t.exporting && g->clip.frames_written != s->export_frames_shown) {
        s->export_frames_shown = g->clip.frames_written;
        screen_stale = true; /* the export shows its frames itself */
    }
    const SDL_FRect& r = g->display_rect;
    const bool moved = r.x != presented_rect.x || r.y != presented_rect.y ||
                       r.w != presented_rect.w || r.h != presented_rect.h;
    if (gui_changed || screen_stale || moved) {
        const uint64_t start = lx_get_ticks_ns();
        present_frame();
        s->present_cost_ns = lx_get_ticks_ns() - start;
    }
}

} // namespace

extern "C" {

void main_loop_iterate(main_loop_state* s)
{
    clip_export_tick();
    measure_rates(s);
    config_save_step(lx_get_ticks_ns() / 1000000);
    /* Opened sources compile while the loop goes on; the load waits for a turn
     * between frames. */
    open_built = shader_compile_step() != 0;

    /* With the picture not taken (a dialog shows), a fetched file waits for the
     * frame in flight only. */
    if (g->gui_mode != GUI_NORMAL && user_fetches_arrived()) {
        frame_wait_idle();
        user_fetches_serve();
    }

    turn t{};
    t.exporting = g->clip.exporting != 0;
    t.audio_only = g->recorder.recording && g->recorder.audio_only;
    t.takes_frames = g->gui_mode == GUI_NORMAL && !t.exporting;
    t.interval = refresh_interval_ns(s, t.exporting);
    if (g->gui_mode == GUI_NORMAL) {
        audio_update(s->frame_time);
        if (t.audio_only && g->recorder.has_audio)
            record_audio_only();
        /* The frame in flight is waited for here, after the events and the work
         * that does not need it, so that the next request leaves as soon as it
         * has finished; no longer than until the next refresh. */
        hand_off_frames(s, t, present_wait_ns(s, t.interval));
    }
    if (frame_request_outstanding())
        report_late_frame(s);
    /* The screen is refreshed once a display refresh. In between the loop sleeps
     * until the frame in flight has finished or the next refresh is due, so it
     * answers a finished frame at once and events at least once a refresh, and
     * takes no core from the frame's threads. A frame it takes is waited for in
     * the next turn, after the events. */
    const uint64_t wait = present_wait_ns(s, t.interval);
    const bool refreshed = wait == 0;
    if (refreshed)
        refresh_screen(s, t);
    else if (!t.takes_frames || frame_is_idle())
        wait_for_frame_within(wait, t.takes_frames || t.exporting);
    /* A new toolkit input frame only once the GUI has answered the last one: the
     * turns between two refreshes all add to one frame, so no press, key or text
     * is cleared unseen. With the GUI off screen every turn starts one, so nothing
     * gathers for the next GUI frame. */
    if (g->gui_ctx && (refreshed || g->fullscreen))
        begin_gui_input();
    if (!g->fullscreen && g->gui_ctx)
        nk_sdl_update_TextInput(g->gui_ctx);
}

void main_loop_end(void)
{
    SDL_DelEventWatch(resize_event_watch, nullptr);
    if (!g->recorder.recording)
        return;
    /* A frame still in flight is slept on, no longer than quitting may take: a
     * frame that never finishes is left to cleanup, which ends the program
     * without it. The frame waited for goes into the recording, or into the
     * export when it is the export's, at the time it was rendered for. */
    frame_wait_idle_within(quit_wait_left_ns());
    const int done = frame_done_take();
    frame_picture picture{};
    if (done && done != EXIT_THREAD && frame_picture_take(&picture)) {
        const video_recorder& r = g->recorder;
        if (g->clip.exporting && g->clip.frame_in_flight && picture.width == r.width &&
            picture.height == r.height)
            clip_export_write_frame(reinterpret_cast<const uint8_t*>(picture.pixels), iTime);
        else
            record_live_frame(picture);
    }
    if (g->recorder.audio_only && g->recorder.has_audio)
        record_audio_only();
    if (g->clip.exporting) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Clip export stopped on exit (%d frames)\n",
                     g->clip.frames_written);
        clip_export_stop();
        return;
    }
    video_recorder_finish(&g->recorder);
    recording_restore_res();
}

int SDL_main(int argc, char* argv[])
{
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        print_usage(argv[0]);
        return 0;
    }
    SDL_SetHint(SDL_HINT_APP_NAME, "Lumivex");
    setup(argc, argv);
    main_loop_state state;
    main_loop_begin(&state);
    while (!handle_events())
        main_loop_iterate(&state);
    main_loop_end();
    cleanup();
    return 0;
}

} // extern "C"
