/* windows_standins.cpp - the GUI windows until they are built: nothing is drawn,
 * so the program window shows the display area alone.
 */
#include "windows/windows.h"

extern "C" {

void draw_gui(struct nk_context* ctx, int w, int h)
{
    (void)ctx;
    (void)w;
    (void)h;
}

} // extern "C"
