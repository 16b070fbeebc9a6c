/* gui_windows.cpp - the GUI's one entry point: what each GUI mode draws, the
 * File Selector's results (and the click that closed it), and the pause and
 * resume around the screens that cover the main one. Main thread only.
 */
#include <SDL2/SDL.h>

#include <cstdio>

#include "actions/actions.h"
#include "audio/audio.h"
#include "core/app_state.h"
#include "media/media.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/frame.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

/* What the screens that cover the whole window are opened with. */
constexpr nk_flags kScreenFlags = NK_WINDOW_BORDER | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_TITLE;

/* Set while the mouse gesture whose left press closed the File Selector goes on:
 * the button held and let go, and the further presses of the same multi-click
 * (SDL counts them; the backend feeds them as NK_BUTTON_DOUBLE too), reach no
 * screen under the selector. A double-click whose first click opened a row
 * would otherwise press what the next screen has there. */
bool closing_gesture = false;

/* Hides the closing gesture's left button from this frame's windows, until a
 * press that starts a new gesture. The button is shown up, so its release
 * changes nothing either. */
void closing_gesture_hide(struct nk_context* ctx)
{
    if (!closing_gesture)
        return;
    const struct nk_input* in = &ctx->input;
    if (nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT) &&
        !nk_input_is_mouse_pressed(in, NK_BUTTON_DOUBLE)) {
        closing_gesture = false;
        return;
    }
    struct nk_mouse_button* buttons = ctx->input.mouse.buttons;
    buttons[NK_BUTTON_LEFT].down = buttons[NK_BUTTON_DOUBLE].down = nk_false;
    buttons[NK_BUTTON_LEFT].clicked = buttons[NK_BUTTON_DOUBLE].clicked = 0;
}

/* The shader replaces the library a frame in flight calls: the frame requested
 * before the browser opened finishes first. A source compiles in the background
 * and loads between frames once built. */
void filedeck_shader_result(const char* path)
{
    if (path[0]) {
        frame_wait_idle();
        shader_open_file(path, g->cur_slot_idx);
        g->req_rebind = 1;
    }
    gui_modal_resume();
    g->gui_mode = GUI_NORMAL;
}

/* Preferences measures its folder fields again and lets go of dir_target; a
 * cancel tells it so by the NULL. */
void filedeck_dir_result(const char* path)
{
    if (!path[0])
        g->dir_target = nullptr;
    else if (g->dir_target)
        std::snprintf(g->dir_target, LX_PATH_SIZE, "%s", path);
    g->gui_mode = GUI_PREFS;
}

/* The chosen file goes into the user entry the picker asked for, in place of
 * what it held; a file that does not load leaves the entry as it was (the loader
 * said why). Back to the picker either way. */
void filedeck_texture_result(const char* path)
{
    if (path[0]) {
        channel_source fresh{};
        frame_wait_idle();
        if (load_user_source(g->picker_code, path, &fresh))
            replace_user_source(g->picker_code, &fresh);
    }
    g->gui_mode = GUI_TEXTURE_SELECT;
}

} // namespace

extern "C" {

void gui_modal_pause(void)
{
    g->was_playing = playback_pause();
    /* Paused or not, nothing plays under the screen. */
    if (!g->was_playing)
        pause_all_videos_and_music();
}

void gui_modal_resume(void)
{
    if (g->was_playing) {
        playback_resume();
    } else {
        g->pending_request = REDRAW;
        pause_all_videos_and_music();
    }
}

void gui_filedeck_result(const char* path)
{
    if (!path)
        path = "";
    switch (g->gui_mode) {
    case GUI_SHADER_BROWSER:
        filedeck_shader_result(path);
        break;
    case GUI_DIR_BROWSER:
        filedeck_dir_result(path);
        break;
    case GUI_TEXTURE_BROWSER:
        filedeck_texture_result(path);
        break;
    default:
        break;
    }
}

void gui_push_user_event(int code)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = g->user_event_type;
    e.user.code = code;
    SDL_PushEvent(&e);
}

void draw_gui(struct nk_context* ctx, int w, int h)
{
    SDL_Event user_event;
    SDL_zero(user_event);
    user_event.type = g->user_event_type;
    closing_gesture_hide(ctx);

    switch (g->gui_mode) {
    case GUI_NORMAL:
        draw_top_bar(ctx, w);
        draw_settings_panel(ctx, w, h, &user_event);
        draw_controls(ctx);
        break;
    case GUI_SHADER_BROWSER:
    case GUI_DIR_BROWSER:
    case GUI_TEXTURE_BROWSER: {
        if (do_filedeck(&g->browser, ctx, w, h) == 0) {
            closing_gesture = nk_input_is_mouse_pressed(&ctx->input, NK_BUTTON_LEFT);
            gui_filedeck_result(g->browser.file);
        }
        break;
    }
    case GUI_TEXTURE_SELECT:
        draw_texture_select(ctx, (float)w, (float)h);
        break;
    case GUI_TEXTURE_LOAD:
        draw_texture_load(ctx, w, h, kScreenFlags);
        break;
    case GUI_PREFS:
        draw_prefs(ctx, w, h, kScreenFlags);
        break;
    case GUI_ABOUT:
        draw_about(ctx, w, h, kScreenFlags);
        break;
    default:
        break;
    }
}

} // extern "C"
