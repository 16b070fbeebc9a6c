/* events.cpp - SDL events into the shader inputs, the program's own events, quit
 * and window-size handling, Escape, and the event watch. */
#include <cstring>

#include "audio/audio.h"
#include "core/channel_kinds.hpp"
#include "files/files.h"
#include "gui/nuklear_sdl.h"
#include "media/media.h"
#include "platform/lx_window.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "shell/shell_internal.hpp"
#include "shell/shell_util.h"
#include "windows/windows.h"

namespace {

using namespace lx::shell;

constexpr int kScancodeTab = SDL_SCANCODE_TAB;
constexpr int kScancodeEscape = SDL_SCANCODE_ESCAPE;

/* What the file browser offers for the picker's Open target, by its channel
 * kind: the file kinds. */
struct open_kind {
    int kind;
    const char* const* exts;
    int ext_count;
    const char* label;
};
constexpr open_kind kOpenKinds[USER_KIND_COUNT] = {
    {CHANNEL_KIND_IMAGE, image_exts, IMAGE_EXT_COUNT, "Images"},
    {CHANNEL_KIND_CUBE, image_exts, IMAGE_EXT_COUNT, "Cubemaps"},
    {CHANNEL_KIND_VOLUME, volume_exts, VOLUME_EXT_COUNT, "Volumes"},
    {CHANNEL_KIND_VIDEO, video_exts, VIDEO_EXT_COUNT, "Videos"},
    {CHANNEL_KIND_MUSIC, music_exts, MUSIC_EXT_COUNT, "Music"},
};
static_assert(lx::rows_by_kind(kOpenKinds));

bool exporting() { return g->clip.exporting != 0; }

bool scene_input_open() { return g->gui_mode == GUI_NORMAL && g->gui_popup == 0 && !exporting(); }

bool is_main_window(const SDL_Event& e)
{
    return g->window && lx_get_window_from_event(&e) == g->window;
}

/* The slot whose files the shader browser starts from: the displayed one, or for
 * a buffer slot served by a combined library the first slot of that library
 * with a library path; -1 for none. */
int open_target_slot()
{
    const int cur = g->cur_slot_idx;
    if (g->src_paths[cur][0] || g->lib_paths[cur][0] || !g->lib_handles[cur])
        return cur;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (g->lib_handles[k] == g->lib_handles[cur] && g->lib_paths[k][0])
            return k;
    return -1;
}

void open_shader_browser()
{
    g->gui_mode = GUI_SHADER_BROWSER;
    const int t = open_target_slot();
    const char* path = nullptr;
    if (t >= 0 && g->src_paths[t][0])
        path = g->src_paths[t];
    else if (t >= 0 && g->lib_paths[t][0])
        path = g->lib_paths[t];
    /* Paths are kept with forward slashes, so none need turning around here. */
    char dir[LX_PATH_SIZE + 2];
    if (path)
        mydirname(path, dir);
    reset_filedeck(&g->browser, kShaderExts, kShaderExtCount, path ? dir : nullptr,
                   "Shader Objects");
    gui_modal_pause();
}

/* The browser only reads its extension list; its field is not const for the
 * sake of its C callers. */
const char** exts(const char* const* list) { return const_cast<const char**>(list); }

void open_texture_browser()
{
    g->gui_mode = GUI_TEXTURE_BROWSER;
    /* A code that is no user entry browses images. */
    const channel_user_kind* u = channel_user_kind_of(g->picker_code);
    const open_kind& k = kOpenKinds[u ? u->kind : CHANNEL_KIND_IMAGE];
    reset_filedeck(&g->browser, exts(k.exts), k.ext_count, nullptr, k.label);
}

void handle_user_event(const SDL_UserEvent& e)
{
    switch (e.code) {
    case EVENT_OPEN_SHADER:
        open_shader_browser();
        break;
    case EVENT_OPEN_TEXTURE:
        open_texture_browser();
        break;
    case EVENT_DOWNLOAD_TEXTURE:
        g->gui_mode = GUI_TEXTURE_LOAD;
        break;
    case EVENT_CHOOSE_DIR:
        g->gui_mode = GUI_DIR_BROWSER;
        reset_filedeck(&g->browser, nullptr, 0, nullptr, nullptr);
        g->browser.dir_mode = 1;
        switch_dir(&g->browser, nullptr);
        break;
    case EVENT_SORT_NAME:
        fdk_sort_toggle(&g->browser, 0);
        break;
    case EVENT_SORT_SIZE:
        fdk_sort_toggle(&g->browser, 1);
        break;
    case EVENT_SORT_MODIFIED:
        fdk_sort_toggle(&g->browser, 2);
        break;
    default:
        SDL_Log("Unknown or unhandled user event!");
        break;
    }
}

/* Escape: leaves fullscreen, or the screen shown, or closes a popup; on the main
 * screen with nothing open it quits. Returns 1 to quit. */
int press_escape()
{
    if (g->fullscreen) {
        g->fullscreen = 0;
        SDL_SetWindowFullscreen(g->window, 0);
        fit_display_rect();
        return 0;
    }
    switch (g->gui_mode) {
    case GUI_SHADER_BROWSER:
    case GUI_TEXTURE_SELECT:
        g->gui_mode = GUI_NORMAL;
        gui_modal_resume();
        return 0;
    case GUI_TEXTURE_BROWSER:
    case GUI_TEXTURE_LOAD:
        g->gui_mode = GUI_TEXTURE_SELECT;
        g->download_done = 0;
        texture_load_cancel(); /* a transfer under way ends */
        return 0;
    case GUI_PREFS:
    case GUI_ABOUT:
        g->gui_mode = GUI_NORMAL;
        if (!exporting())
            gui_modal_resume();
        return 0;
    default:
        if (g->gui_popup) {
            /* The Export Clip dialog paused playback when it opened. */
            const bool export_dialog = g->gui_popup == POPUP_EXPORT_CLIP;
            g->gui_popup = 0;
            if (export_dialog)
                export_dialog_resume();
            return 0;
        }
        return 1;
    }
}

int key_down(const SDL_KeyboardEvent& e)
{
    const int sc = e.keysym.scancode;
    int quit = 0;
    if (sc == kScancodeTab)
        g->custom_edit_focus = (e.keysym.mod & KMOD_SHIFT) ? -1 : 1;
    if (sc == kScancodeEscape)
        quit = press_escape();
    if (!exporting() && sc >= 0 && sc < KEY_CODES) {
        frame_inputs* in = frame_inputs_lock();
        if (!in->keys[KEY_ROW_HELD][sc]) {
            in->keys[KEY_ROW_PRESSED][sc] = 1;
            in->keys[KEY_ROW_HELD][sc] = 1;
        }
        frame_inputs_unlock();
    }
    return quit;
}

void key_up(const SDL_KeyboardEvent& e)
{
    const int sc = e.keysym.scancode;
    if (exporting() || sc < 0 || sc >= KEY_CODES)
        return;
    frame_inputs* in = frame_inputs_lock();
    in->keys[KEY_ROW_HELD][sc] = 0;
    in->keys[KEY_ROW_TOGGLED][sc] = 1 - in->keys[KEY_ROW_TOGGLED][sc];
    frame_inputs_unlock();
}

void mouse_motion(const SDL_MouseMotionEvent& e)
{
    float p[2];
    if (!scene_input_open() || e.state == 0 || !shell_map_mouse((float)e.x, (float)e.y, p))
        return;
    frame_inputs* in = frame_inputs_lock();
    in->drag.x += p[0] - in->mouse.x;
    in->drag.y += p[1] - in->mouse.y;
    in->mouse.x = p[0];
    in->mouse.y = p[1];
    frame_inputs_unlock();
}

void mouse_down(const SDL_MouseButtonEvent& e)
{
    float p[2];
    if (!scene_input_open())
        return;
    if (g->res_locked && (g->locked_fit < FIT_BEST || g->locked_fit > FIT_ACTUAL))
        return;
    if (!shell_map_mouse((float)e.x, (float)e.y, p))
        return;
    frame_inputs* in = frame_inputs_lock();
    in->mouse = vec4{p[0], p[1], p[0], -p[1]};
    frame_inputs_unlock();
}

void mouse_up()
{
    if (!scene_input_open())
        return;
    frame_inputs* in = frame_inputs_lock();
    if (in->mouse.z > 0)
        in->mouse.z = -in->mouse.z;
    frame_inputs_unlock();
}

void mouse_wheel(const SDL_MouseWheelEvent& e)
{
    if (exporting())
        return;
    frame_inputs* in = frame_inputs_lock();
    in->scroll += e.preciseY;
    frame_inputs_unlock();
}

void window_resized()
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g->renderer, &w, &h) != 0)
        SDL_GetWindowSize(g->window, &w, &h);
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "window size %d x %d", w, h);
    relayout_display_area(w, h);
}

/* One scale per resolution option that follows the window: shader pixels per
 * display pixel. */
float follow_scale(int res_opt)
{
    switch (res_opt) {
    case 0:
        return 0.25f;
    case 1:
        return 0.5f;
    case 3:
        return 2.0f;
    default:
        return 1.0f;
    }
}

/* How many events the toolkit's SDL backend (which its context's user data
 * points to) holds back for its next input frame. */
int gui_events_held(struct nk_context* ctx)
{
    const auto* sdl = static_cast<const struct nk_sdl*>(ctx->userdata.ptr);
    return sdl && &sdl->ctx == ctx ? sdl->held_count : 0;
}

} // namespace

namespace lx::shell {

void begin_gui_input()
{
    gui_input_frame_begins((int64_t)now_ns(), gui_events_held(g->gui_ctx));
    nk_sdl_input_begin(g->gui_ctx);
}

/* Window events after which what the window showed may be gone. */
bool window_lost_its_pixels(Uint8 event)
{
    switch (event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace lx::shell

extern "C" {

int shell_map_mouse(float x, float y, float out[2])
{
    if (g->res_locked) {
        const SDL_FRect r = g->display_rect;
        if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h))
            return 0;
        /* The Main pass's size: what iMainResolution holds, read from the main
         * thread's own copy since the frame thread writes the uniform. */
        const float sx = g->shader_w >= 2 ? (float)(g->shader_w - 1) : 0.0f;
        const float sy = g->shader_h >= 2 ? (float)(g->shader_h - 1) : 0.0f;
        /* A rectangle one pixel wide or high has a single position on that axis:
         * the division by its extent minus one would give NaN. */
        const float fx = r.w > 1 ? (x - r.x) / (r.w - 1) : 0.0f;
        const float fy = r.h > 1 ? (r.h - (y - r.y) - 1) / (r.h - 1) : 0.0f;
        out[0] = fx * sx;
        out[1] = fy * sy;
        return 1;
    }
    const float top = g->fullscreen ? 0.0f : (float)GUI_TOP_BAR_HEIGHT;
    const float dy = y - top;
    if (!(x >= 0 && x < (float)g->disp_area_w && dy >= 0 && dy < (float)g->disp_area_h))
        return 0;
    const float s = follow_scale(g->res_opt);
    out[0] = s * x;
    out[1] = s * ((float)g->disp_area_h - dy - 1);
    return 1;
}

int handle_events(void)
{
    int quit = 0;
    /* The toolkit's input frame was begun by the main loop once the last one was
     * drawn; every turn until the next present adds to it. The popup rule learns
     * when each poll began: an event it takes was made after the last one. */
    if (g->gui_ctx)
        gui_events_polled((int64_t)now_ns());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (g->user_event_type && e.type == g->user_event_type) {
            handle_user_event(e.user);
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            quit = 1;
            break;
        case SDL_WINDOWEVENT:
            if (!is_main_window(e))
                break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                quit = 1;
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                window_resized();
            if (window_lost_its_pixels(e.window.event))
                screen_needs_present();
            break;
        case SDL_KEYDOWN:
            quit |= key_down(e.key);
            break;
        case SDL_KEYUP:
            key_up(e.key);
            break;
        case SDL_MOUSEMOTION:
            mouse_motion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouse_down(e.button);
            break;
        case SDL_MOUSEBUTTONUP:
            mouse_up();
            break;
        case SDL_MOUSEWHEEL:
            mouse_wheel(e.wheel);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            screen_needs_present();
            break;
        default:
            break;
        }
        if (g->gui_ctx && nk_sdl_handle_event(g->gui_ctx, &e) && e.type == SDL_MOUSEBUTTONDOWN &&
            e.button.button == SDL_BUTTON_LEFT && gui_events_held(g->gui_ctx) == 0)
            gui_press_taken();
    }
    if (g->gui_ctx)
        nk_input_end(g->gui_ctx);
    return quit;
}

/* SDL 2 runs watches while an event is queued, in the middle of SDL_PollEvent,
 * and Linux has no modal resize loop that would block the main loop: only the
 * layout is brought up to date here, the loop itself keeps the frames coming. */
int resize_event_watch(void* userdata, SDL_Event* event)
{
    (void)userdata;
    if (event && event->type == SDL_WINDOWEVENT &&
        event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED && is_main_window(*event) &&
        g->renderer)
        window_resized();
    return 1;
}

} // extern "C"
