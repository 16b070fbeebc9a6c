/* nk_values.h - the GUI toolkit's small value records (colour, handle, image).
 *
 * The application record holds toolkit images and colours by value, and it sits
 * below the toolkit, so these records live here; gui/nuklear.h includes this
 * file and declares everything else of the toolkit. Valid C11 and C++20.
 */
#ifndef LX_CORE_NK_VALUES_H
#define LX_CORE_NK_VALUES_H

#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

typedef uint8_t nk_byte;
typedef uint16_t nk_ushort;

struct nk_color {
    nk_byte r, g, b, a;
};
typedef union {
    void* ptr;
    int id;
} nk_handle;
struct nk_image {
    nk_handle handle;
    nk_ushort w, h;
    nk_ushort region[4];
};

LX_STATIC_ASSERT(sizeof(struct nk_color) == 4, "nk_color layout");
LX_STATIC_ASSERT(sizeof(struct nk_image) == 24, "nk_image layout");

LX_END_DECLS

#endif
