/* windows_internal.hpp - private to the GUI windows: what the dispatcher calls
 * of the windows it draws, the File Selector's result, and the popup rule. */
#pragma once

#include <SDL2/SDL.h>

#include "gui/nuklear.h"
#include "windows/windows.h"

extern "C" {

/* The Top Bar over the whole w-wide window. */
void draw_top_bar(struct nk_context* ctx, int w);
/* The Settings panel along the right edge; it pushes the prepared event with a
 * user code. */
void draw_settings_panel(struct nk_context* ctx, int w, int h, SDL_Event* user_event);
/* ---- the Controls bar (draw_controls, windows.h) and its popups (drawn by draw_controls)
 * -------------------- */

/* The popup rule (controls.cpp), asked in every frame the popup is drawn: 1 when
 * the popup whose window is `rect` is to close, a click released outside it this
 * frame whose press was made more than 400 ms after the popup went on screen at
 * shown_ns (INT64_MAX: not yet). Times are on frame_clock_ns. */
int popup_clicked_outside(struct nk_context* ctx, struct nk_rect rect, int64_t shown_ns);
/* The rule for the bar's popup that is open now. */
int controls_popup_clicked_outside(struct nk_context* ctx, struct nk_rect rect);
/* When the last popup was opened or toggled, on frame_clock_ns. */
int64_t controls_popup_open_ns(void);
/* What the shell reports to the rule: windows.h. */
/* Controls bar (controls.cpp): the bytes of text the status field shows before
 * "..." in space pixels; all of it when it fits or space <= 0. Never splits a
 * UTF-8 character. */
int controls_status_fit(const struct nk_user_font* font, const char* text, float space);
/* The Time and Errors popups (popups_time.cpp). */
void draw_time_popup(struct nk_context* ctx);
void draw_errors_popup(struct nk_context* ctx);
/* popups_time.cpp: the bar hands the left edge of its status field to the Errors
 * popup in every frame it draws (the popup sits there; 0 when not handed). */
void errors_popup_anchor(float status_x);
/* The Performance Control popup (popups_perf.cpp). */
void draw_perf_popup(struct nk_context* ctx);
/* popups_perf.cpp: a typed size that waited for a resize in flight is applied
 * once that resize ends, whether or not the Resolution popup is still open. */
void res_apply_waiting(void);
/* The Export Clip popup's three views and its opening (popup_export.cpp). */
void draw_export_popup(struct nk_context* ctx);
void export_dialog_open(void);
/* Preferences over the whole window. */
void draw_prefs(struct nk_context* ctx, int w, int h, nk_flags flags);

/* Pushes the program's user event with code (an EVENT_ value) for the shell. */
void gui_push_user_event(int code);

/* Acts on a finished File Selector by the GUI mode it was opened in: path is the
 * chosen file or folder, "" (or NULL) when cancelled. */
void gui_filedeck_result(const char* path);

} // extern "C"
