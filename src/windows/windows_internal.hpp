/* windows_internal.hpp - private to the GUI windows: what the dispatcher calls
 * of the windows it draws, and the File Selector's result. */
#pragma once

#include <SDL2/SDL.h>

#include "gui/nuklear.h"

extern "C" {

/* The Top Bar over the whole w-wide window. */
void draw_top_bar(struct nk_context* ctx, int w);
/* The Settings panel along the right edge; it pushes the prepared event with a
 * user code. */
void draw_settings_panel(struct nk_context* ctx, int w, int h, SDL_Event* user_event);
/* The Controls bar under the display area and its open popup. */
void draw_controls(struct nk_context* ctx);
/* One cell of the Channels tab for channel k, cell pixels square. */
void draw_channel_cell(struct nk_context* ctx, int k, int cell);
/* The channel-input picker over the whole window. */
void draw_texture_select(struct nk_context* ctx, float w, float h);
/* The download dialog over the whole window. */
void draw_texture_load(struct nk_context* ctx, int w, int h, nk_flags flags);
/* Preferences over the whole window. */
void draw_prefs(struct nk_context* ctx, int w, int h, nk_flags flags);

/* Acts on a finished File Selector by the GUI mode it was opened in: path is the
 * chosen file or folder, "" (or NULL) when cancelled. */
void gui_filedeck_result(const char* path);

} // extern "C"
