/* windows_standins.cpp - the GUI windows not built yet: each keeps its name and
 * result convention, draws nothing and acts on nothing. The line above each one
 * says what replaces it.
 */
#include <SDL2/SDL.h>

#include "windows/windows_internal.hpp"

extern "C" {

/* Replaced by the Channels tab's cells of the channel-input picker. */
void draw_channel_cell(struct nk_context* ctx, int k, int cell)
{
    (void)ctx;
    (void)k;
    (void)cell;
}

/* Replaced by the channel-input picker. */
void draw_texture_select(struct nk_context* ctx, float w, float h)
{
    (void)ctx;
    (void)w;
    (void)h;
}

/* Replaced by the download dialog. */
void draw_texture_load(struct nk_context* ctx, int w, int h, nk_flags flags)
{
    (void)ctx;
    (void)w;
    (void)h;
    (void)flags;
}

} // extern "C"
