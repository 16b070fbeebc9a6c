/* display_rect.cpp - where the shader's picture sits in the display area. */
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/app_state.h"

namespace {

/* (int)f wherever that is defined; beyond the int range the nearest end of it, NaN 0. */
int saturate_to_int(float f)
{
    if (f >= 2147483648.0f)
        return INT_MAX;
    if (!(f >= -2147483648.0f))
        return f < 0.0f ? INT_MIN : 0;
    return (int)f;
}

} // namespace

extern "C" {

void adjust_shader_disp_rect(int area_w, int area_h, int content_w, int content_h, int fit)
{
    /* Positions in 64 bits: half the difference of two ints always fits, their plain
     * int difference may not. */
    const int64_t top = g->disp_area_top;
    int64_t x, y, w, h;
    if (fit == FIT_BEST && (content_w <= 0 || content_h <= 0)) {
        /* No picture to fit: an empty rectangle in the middle of the area. */
        w = h = 0;
        x = (int64_t)area_w / 2;
        y = (int64_t)area_h / 2;
    } else if (fit == FIT_BEST) {
        const float a = (float)content_w / (float)content_h;
        const float hf = std::min((float)area_h, (float)area_w / a);
        h = saturate_to_int(hf);
        w = saturate_to_int(a * (float)h);
        x = ((int64_t)area_w - w) / 2;
        y = ((int64_t)area_h - h) / 2;
    } else if (fit == FIT_ACTUAL) {
        w = content_w;
        h = content_h;
        x = ((int64_t)area_w - w) / 2;
        y = ((int64_t)area_h - h) / 2;
    } else {
        w = area_w;
        h = area_h;
        x = y = 0;
    }
    g->display_rect = {(float)x, (float)(top + y), (float)w, (float)h};
}

} // extern "C"
