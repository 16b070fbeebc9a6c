/* channel_source.h - the media record behind one channel type code.
 *
 * app_state keeps 72 of them, indexed by the code. GL textures adopt
 * `pixels` or `alt_pixels` in place, so a record outlives its textures.
 */
#ifndef LX_CORE_CHANNEL_SOURCE_H
#define LX_CORE_CHANNEL_SOURCE_H

#include <stdint.h>

#include "base/lx_export.h"
#include "core/limits.h"

LX_BEGIN_DECLS

struct SDL_Texture;

typedef struct channel_source {
    int width, height;
    int depth; /* 1 except volumes */
    int components;
    uint32_t* pixels;     /* RGBA8; cube faces or volume slices one after another */
    uint32_t* alt_pixels; /* rows reversed (2D images) or faces re-laid out (cube maps) */
    struct SDL_Texture* preview_tex;
    int fps;
    int duration; /* whole seconds */
    char path[LX_PATH_SIZE];
    char title[64];
} channel_source;

/* One record per channel type code, CH_NONE..CH_SCREENCAP. */
enum { CHANNEL_SOURCE_COUNT = 72 };

LX_END_DECLS

#endif
