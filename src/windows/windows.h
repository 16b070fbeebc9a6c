/* windows.h - the program's GUI windows (Top Bar, Settings panel, Controls bar
 * and the screens that cover the whole window), drawn with the toolkit in
 * src/gui/. The shell calls draw_gui once per presented frame.
 */
#ifndef LX_WINDOWS_WINDOWS_H
#define LX_WINDOWS_WINDOWS_H

#include "base/lx_export.h"
#include "gui/nuklear.h"
#include "math/vector.h"

struct nk_context;
struct filedeck;

LX_BEGIN_DECLS

/* Draws one frame of GUI for the w x h window as the GUI mode selects, between
 * the toolkit's input and render steps; acts on a finished File Selector. */
LX_API void draw_gui(struct nk_context* ctx, int w, int h);

/* The File Selector over fdk, covering the w x h window: 1 while browsing goes
 * on, 0 once it ended with the chosen path in fdk->file ("" when cancelled).
 * In directory mode, and in the folder chooser (GUI_DIR_BROWSER) whatever its
 * "Open Dir" box says, only a folder is chosen: a file listed there is greyed
 * and takes no clicks.
 * Returns 0 at once while fdk->file holds a path. */
LX_API int do_filedeck(struct filedeck* fdk, struct nk_context* ctx, int w, int h);

/* Stops playback around a screen that covers the main one (media paused, time
 * held), remembering whether it ran. */
LX_API void gui_modal_pause(void);
/* Back on the main screen: playback runs again without the paused time when it
 * ran before, else the displayed slot is drawn once and the media stay paused. */
LX_API void gui_modal_resume(void);

/* The channel-input picker over the whole w x h window: a pressed entry is
 * bound to channel picker_channel of the displayed slot and the picker closes,
 * playback resuming as it was. */
LX_API void draw_texture_select(struct nk_context* ctx, float w, float h);

/* The About screen over the whole w x h window; Ok returns to the main screen. */
LX_API void draw_about(struct nk_context* ctx, int w, int h, nk_flags flags);

/* The "Download Texture" dialog over the whole w x h window: loads a URL or a
 * local path into the user entry picker_code names; Ok or Cancel returns to the
 * channel-input picker. A URL is fetched on a worker while the dialog shows the
 * bytes received; the main loop loads it (user_fetches_serve). */
LX_API void draw_texture_load(struct nk_context* ctx, int w, int h, nk_flags flags);
/* Ends the dialog's transfer, if one runs (Escape, leaving the dialog). */
LX_API void texture_load_cancel(void);

/* Preferences over the whole w x h window; Ok returns to the main screen. */
LX_API void draw_prefs(struct nk_context* ctx, int w, int h, nk_flags flags);
/* A label and a colour drop-down over *c (two cells); 1 every frame it is open. */
LX_API int do_color_setting(struct nk_context* ctx, const char* label, struct nk_color* c,
                            int with_alpha);
/* "Master" and "Upload" (two cells) setting the three encoder values; 1 when one was clicked. */
LX_API int draw_encoder_presets(struct nk_context* ctx, int* preset, int* crf, int* maxrate_mbps,
                                int live);

/* Uniform editors of the Settings panel, two cells of the current row each: 1
 * when a component changed this frame. The drag editor edits u_drag. */
LX_API int draw_vec4_editor(struct nk_context* ctx, const char* label, vec4* v);
LX_API int draw_vec3_editor(struct nk_context* ctx, const char* label, vec3* v);
LX_API int draw_drag_editor(struct nk_context* ctx);

/* The Controls bar and its popups. draw_res_popup draws the "Resolution"
 * window at rect with flags and closes it by the popup rule (on screen since
 * shown_ns, INT64_MAX: not yet); set_res_from_opt writes the size of
 * resolution option 0..7 and nothing for any other; export_dialog_resume
 * resumes the playback the Export Clip dialog paused when it opened (not
 * during an export). */
LX_API void draw_controls(struct nk_context* ctx);
LX_API void draw_res_popup(struct nk_context* ctx, struct nk_rect rect, nk_flags flags,
                           int64_t shown_ns);
LX_API void set_res_from_opt(int opt, int* out_w, int* out_h);
LX_API void export_dialog_resume(void);

/* One cell of the Settings panel's Channels tab for channel ch (0..3) of the
 * displayed slot, its page thumb_h pixels high (0: the default row height):
 * the thumbnail that opens the channel-input picker, or the sampler options,
 * applied to the channel's texture at once; then the channel's name or time,
 * its transport and the gear that turns the page. A sampler change while
 * paused asks for one REDRAW. */
LX_API void draw_channel_cell(struct nk_context* ctx, int ch, int thumb_h);

/* What the shell reports to the popup rule (a popup closes on a click outside
 * it pressed 400 ms after it went on screen), main thread only, times on
 * frame_clock_ns: an event poll began at began_ns; the left press just polled
 * went into the toolkit's current input frame (it was not held back for a
 * later one); a new input frame begins at at_ns, the GUI frame drawn last being
 * on screen, held nonzero when the backend still holds events polled for
 * earlier frames. */
void gui_events_polled(int64_t began_ns);
void gui_press_taken(void);
void gui_input_frame_begins(int64_t at_ns, int held);

LX_END_DECLS

#endif
