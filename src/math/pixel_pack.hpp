/* pixel_pack.hpp - float colours to packed RGBA8 words and back.
 *
 * C++ only, for the program's own modules. A word holds R in the low byte,
 * then G, B and A.
 */
#pragma once

#include <cstdint>

#include "math/vector.h"

namespace lx::pixel {

/* Float colour component to byte: integer part of clamp(c, 0, 1) * 255.
 * Truncates (0.5 gives 127); NaN gives 0. */
inline uint8_t float_to_byte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return (uint8_t)(c * 255.0f);
}

/* Packed word R | G << 8 | B << 16 | A << 24 of a float colour. */
inline uint32_t pack_color(vec4 c)
{
    return (uint32_t)float_to_byte(c.x) | (uint32_t)float_to_byte(c.y) << 8 |
           (uint32_t)float_to_byte(c.z) << 16 | (uint32_t)float_to_byte(c.w) << 24;
}

inline vec4 unpack_color(uint32_t w)
{
    return {(w & 0xFF) / 255.0f, (w >> 8 & 0xFF) / 255.0f, (w >> 16 & 0xFF) / 255.0f,
            (w >> 24) / 255.0f};
}

} // namespace lx::pixel
