/* nk_base_types.h - the basic toolkit types the font atlas is built from.
 *
 * Scalars, handles, vectors, images, cursors, allocators and the user font the
 * widgets measure text with. The toolkit's public header shares these; they
 * are kept here so the font records compile on their own. Valid C11 and C++20.
 */
#ifndef LX_GUI_NK_BASE_TYPES_H
#define LX_GUI_NK_BASE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

#ifndef NK_BASE_TYPES_DEFINED
#define NK_BASE_TYPES_DEFINED

typedef int8_t nk_char;
typedef uint8_t nk_uchar;
typedef uint8_t nk_byte;
typedef int16_t nk_short;
typedef uint16_t nk_ushort;
typedef int32_t nk_int;
typedef uint32_t nk_uint;
typedef uintptr_t nk_size;
typedef uintptr_t nk_ptr;
typedef int nk_bool;
typedef nk_uint nk_hash;
typedef nk_uint nk_flags;
typedef nk_uint nk_rune;

enum { nk_false, nk_true };

#define NK_UTF_INVALID 0xFFFD
#define NK_UTF_SIZE 4

typedef union {
    void* ptr;
    int id;
} nk_handle;

struct nk_vec2 {
    float x, y;
};
struct nk_vec2i {
    short x, y;
};
struct nk_rect {
    float x, y, w, h;
};
struct nk_recti {
    short x, y, w, h;
};

struct nk_image {
    nk_handle handle;
    nk_ushort w, h;
    nk_ushort region[4];
};

struct nk_cursor {
    struct nk_image img;
    struct nk_vec2 size, offset;
};

enum nk_style_cursor {
    NK_CURSOR_ARROW,
    NK_CURSOR_TEXT,
    NK_CURSOR_MOVE,
    NK_CURSOR_RESIZE_VERTICAL,
    NK_CURSOR_RESIZE_HORIZONTAL,
    NK_CURSOR_RESIZE_TOP_LEFT_DOWN_RIGHT,
    NK_CURSOR_RESIZE_TOP_RIGHT_DOWN_LEFT,
    NK_CURSOR_COUNT
};

typedef void* (*nk_plugin_alloc)(nk_handle, void* old, nk_size);
typedef void (*nk_plugin_free)(nk_handle, void* old);

struct nk_allocator {
    nk_handle userdata;
    nk_plugin_alloc alloc;
    nk_plugin_free free;
};

struct nk_user_font_glyph {
    struct nk_vec2 uv[2];
    struct nk_vec2 offset;
    float width, height;
    float xadvance;
};

typedef float (*nk_text_width_f)(nk_handle, float h, const char*, int len);
typedef void (*nk_query_font_glyph_f)(nk_handle handle, float font_height,
                                      struct nk_user_font_glyph* glyph, nk_rune codepoint,
                                      nk_rune next_codepoint);

struct nk_user_font {
    nk_handle userdata;
    float height;
    nk_text_width_f width;
    nk_query_font_glyph_f query;
    nk_handle texture;
};

struct nk_draw_null_texture {
    nk_handle texture;
    struct nk_vec2 uv;
};

#endif

LX_END_DECLS

#endif
