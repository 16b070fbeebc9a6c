/* nk_font_stb.c - the one place the font rasteriser and rectangle packer are
 * compiled. Their scratch memory comes from the atlas's temporary allocator,
 * handed in as stb's allocation context; their symbols stay inside the
 * program. */
#include <assert.h>
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "gui/nuklear.h"

static void* font_stb_alloc(size_t size, void* context)
{
    const struct nk_allocator* a = (const struct nk_allocator*)context;
    if (!a || !a->alloc)
        return malloc(size);
    return a->alloc(a->userdata, NULL, size);
}

static void font_stb_free(void* ptr, void* context)
{
    const struct nk_allocator* a = (const struct nk_allocator*)context;
    if (!ptr)
        return;
    if (!a || !a->free)
        free(ptr);
    else
        a->free(a->userdata, ptr);
}

#define STBTT_malloc(x, u) font_stb_alloc(x, u)
#define STBTT_free(x, u) font_stb_free(x, u)

/* The rasteriser's asserts sit in front of cursor moves it clamps anyway, and
 * in its float edge arithmetic. The atlas checks a font's layout before stb
 * sees it; what only running a glyph program shows (a hint mask skipping past
 * the end of its charstring) is counted here, and the atlas refuses a font
 * whose measuring moved the count, instead of the program ending. */
static _Thread_local unsigned font_stb_fault_count;
#define STBTT_assert(x) ((x) ? (void)0 : (void)++font_stb_fault_count)

unsigned nk_font_stb_faults(void) { return font_stb_fault_count; }

#pragma GCC visibility push(hidden)
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC visibility pop
