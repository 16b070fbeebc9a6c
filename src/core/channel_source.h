/* channel_source.h - the media record behind one channel type code.
 *
 * app_state keeps 72 of them, indexed by the code. GL textures adopt
 * `pixels` or `alt_pixels` in place, so a record outlives its textures.
 */
#ifndef LX_CORE_CHANNEL_SOURCE_H
#define LX_CORE_CHANNEL_SOURCE_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/limits.h"
#include "core/nk_values.h"

LX_BEGIN_DECLS

struct SDL_Texture;

typedef struct channel_source {
    int width, height;
    int depth; /* 1 except volumes */
    int components;
    uint32_t* pixels;     /* RGBA8; cube faces or volume slices one after another */
    uint32_t* alt_pixels; /* rows reversed (2D images) or faces re-laid out (cube maps) */
    struct SDL_Texture* preview_tex;
    struct nk_image preview_img; /* over preview_tex: its size, region = the whole texture */
    int fps;
    int duration; /* whole seconds */
    char path[LX_PATH_SIZE];
    char title[64];
} channel_source;

/* The GUI and shader libraries read records through g: pin the layout. */
LX_STATIC_ASSERT(offsetof(channel_source, preview_img) == 40 &&
                     offsetof(channel_source, fps) == 64 && offsetof(channel_source, path) == 72 &&
                     offsetof(channel_source, title) == 72 + LX_PATH_SIZE &&
                     sizeof(channel_source) == 136 + LX_PATH_SIZE,
                 "channel_source layout");

/* One record per channel type code, CH_NONE..CH_SCREENCAP. */
enum { CHANNEL_SOURCE_COUNT = 72 };

LX_END_DECLS

#endif
