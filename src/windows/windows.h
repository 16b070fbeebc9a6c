/* windows.h - the program's GUI windows (Top Bar, Settings panel, Controls bar
 * and the screens that cover the whole window), drawn with the toolkit in
 * src/gui/. The shell calls draw_gui once per presented frame.
 */
#ifndef LX_WINDOWS_WINDOWS_H
#define LX_WINDOWS_WINDOWS_H

#include "base/lx_export.h"

struct nk_context;

LX_BEGIN_DECLS

/* Draws one frame of GUI for the w x h window as the GUI mode selects, between
 * the toolkit's input and render steps; acts on a finished File Selector. */
LX_API void draw_gui(struct nk_context* ctx, int w, int h);

LX_END_DECLS

#endif
