/* pass.cpp - the five render passes: sizing, allocation and which passes ping-pong (Main,
 * and a buffer that reads its own output through a channel), and the ways a finished pass
 * is published: as a GL texture, as the GL's colour buffer and as the RGBA8 picture the
 * shell's display shows. The window, its texture and the picture's rectangle are the
 * shell's.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "math/pixel_pack.hpp"
#include "shaders/runtime.h"
#include "shaders/shaders_internal.hpp"

namespace {

constexpr int kBufferSourceBase = CH_BUFFER_A - 1; /* source of Buffer X is this + X */

bool is_buffer_slot(int slot) { return slot >= PASS_A && slot <= PASS_D; }

/* A pass dimension kept within 1..max: anything below 2, including the garbage lroundf
 * gives for out-of-range input, becomes 1. */
int clamp_dim(long v, int max)
{
    if (v < 2)
        return 1;
    return v > max ? max : (int)v;
}

/* Grows one buffer of a pass to len bytes. A fresh block starts zeroed; a block that is
 * already large enough keeps its memory. */
bool grow_buffer(pass* p, int k, uint64_t len)
{
    if (p->buf[k] && p->cap[k] >= len)
        return true;
    const bool fresh = p->buf[k] == nullptr;
    void* nb = std::realloc(p->buf[k], len);
    if (!nb)
        return false;
    if (fresh)
        std::memset(nb, 0, len);
    p->buf[k] = nb;
    p->cap[k] = len;
    return true;
}

/* Points a texture at a pass's front buffer in place and marks it bottom-up. */
void adopt_front_buffer(GLuint tex, const pass& p)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    uglTextureImage2D(tex, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA,
                      p.is_float ? GL_FLOAT : GL_UNSIGNED_BYTE, p.buf[0]);
    uglTextureAsRenderTarget(tex);
}

/* Sizes, allocates and publishes one buffer pass from its configuration. A failed
 * pass_ensure may still have moved the front buffer (it grows before the back one
 * fails), so a pass that has one is published either way. */
bool ensure_buffer(int slot, int main_w, int main_h)
{
    int w, h;
    pass_compute_dims(slot, main_w, main_h, &w, &h);
    const bool ok = pass_ensure(&g->passes[slot], w, h, pass_format_for(slot));
    if (g->passes[slot].buf[0])
        pass_sync_buffer_tex(slot);
    return ok;
}

/* Points every view of Main's front buffer at its current block: the runtime's pointer,
 * u_main and the GL's colour buffer. Needed after anything that may have moved it,
 * failures included, or the next draw or clear writes into freed memory. */
void publish_main()
{
    const pass& m = g->passes[PASS_MAIN];
    if (!m.buf[0])
        return;
    g->back_buffer = static_cast<uint32_t*>(m.buf[0]);
    pass_sync_u_main_tex();
    pass_apply_display_backbuffer();
}

} // namespace

extern "C" {

int pass_format_for(int slot)
{
    return is_buffer_slot(slot) && g->pass_cfgs[slot].format == PASS_FORMAT_FLOAT
               ? PASS_FORMAT_FLOAT
               : PASS_FORMAT_RGBA8;
}

int pass_ensure(pass* p, int w, int h, int format)
{
    const bool f = format == PASS_FORMAT_FLOAT;
    const uint64_t len = (uint64_t)w * (uint64_t)h * pass_bytes_per_pixel(f);
    const bool changed = p->buf[0] && (w != p->width || h != p->height || (int)f != p->is_float);

    if (!grow_buffer(p, 0, len) || (p->pingpong && !grow_buffer(p, 1, len))) {
        gui_error("Out of memory for a %dx%d render buffer", w, h);
        return 0;
    }
    if (!p->pingpong) {
        std::free(p->buf[1]);
        p->buf[1] = nullptr;
        p->cap[1] = 0;
    }

    if (changed) {
        for (void* b : p->buf)
            if (b)
                std::memset(b, 0, len);
        p->drawn = 0;
    }
    p->width = w;
    p->height = h;
    p->is_float = f;
    return 1;
}

void pass_free(pass* p)
{
    std::free(p->buf[0]);
    std::free(p->buf[1]);
    *p = pass{};
}

void pass_update_pingpong_flags(void)
{
    g->passes[PASS_MAIN].pingpong = 1;
    for (int x = PASS_A; x <= PASS_D; x++) {
        int self_read = 0;
        for (const channel& ch : shader_slots[x].channels)
            if (ch.source == kBufferSourceBase + x)
                self_read = 1;
        g->passes[x].pingpong = self_read;
    }
}

void pass_config_set_default(pass_config* c)
{
    *c = pass_config{};
    c->scale_x = 1.0f;
    c->scale_y = 1.0f;
    c->iterations = 1;
}

void pass_config_reset_defaults(void)
{
    for (pass_config& c : g->pass_cfgs)
        pass_config_set_default(&c);
}

void pass_compute_dims(int slot, int main_w, int main_h, int* out_w, int* out_h)
{
    if (!is_buffer_slot(slot)) {
        *out_w = main_w;
        *out_h = main_h;
        return;
    }
    const pass_config& c = g->pass_cfgs[slot];
    long w, h;
    if (c.use_size && c.width > 0 && c.height > 0) {
        w = c.width;
        h = c.height;
    } else {
        /* NaN fails the comparison and so falls back to 1 as well. */
        const float sx = c.scale_x > 0.0f ? c.scale_x : 1.0f;
        const float sy = c.scale_y > 0.0f ? c.scale_y : 1.0f;
        w = std::lroundf(sx * (float)main_w);
        h = std::lroundf(sy * (float)main_h);
    }
    *out_w = clamp_dim(w, PASS_MAX_WIDTH);
    *out_h = clamp_dim(h, PASS_MAX_HEIGHT);
}

void pass_sync_buffer_tex(int slot)
{
    const pass& p = g->passes[slot];
    channel_source& src = g->channel_sources[kBufferSourceBase + slot];
    src.width = p.width;
    src.height = p.height;
    src.depth = 1;
    src.components = 4;
    src.pixels = static_cast<uint32_t*>(p.buf[0]);
    src.alt_pixels = nullptr;
    adopt_front_buffer(g->tex_handles[slot], p);
}

void pass_sync_u_main_tex(void) { adopt_front_buffer(u_main, g->passes[PASS_MAIN]); }

void pass_apply_display_backbuffer(void)
{
    const pass& m = g->passes[PASS_MAIN];
    uglSetBackBuffer(g->back_buffer, m.width, m.height, 1);
}

void pass_update_imain_resolution(void)
{
    const float w = (float)g->shader_w, h = (float)g->shader_h;
    iMainResolution = {w, h, w / h};
}

int pass_reset_slot_to_defaults(int slot)
{
    pass_config_set_default(&g->pass_cfgs[slot]);
    pass_update_pingpong_flags();
    if (is_buffer_slot(slot))
        return ensure_buffer(slot, g->shader_w, g->shader_h) ? 1 : 0;

    const int ok = pass_ensure(&g->passes[PASS_MAIN], g->shader_w, g->shader_h, 0);
    publish_main();
    return ok;
}

int pass_ensure_main_and_run(int main_w, int main_h)
{
    pass_update_pingpong_flags();
    const int ok = pass_ensure(&g->passes[PASS_MAIN], main_w, main_h, 0);
    publish_main();
    if (!ok)
        return 0;
    for (int slot = PASS_A; slot <= PASS_D; slot++)
        if (g->slot_enabled[slot] && !ensure_buffer(slot, main_w, main_h))
            return 0;
    return 1;
}

int pass_ensure_all_buffers(int main_w, int main_h)
{
    pass_update_pingpong_flags();
    for (int slot = PASS_A; slot <= PASS_D; slot++)
        if (!ensure_buffer(slot, main_w, main_h))
            return 0;
    return 1;
}

int pass_apply_config(set_pass_config_fn fn, int slot)
{
    if (fn) {
        const pass_config main_cfg = g->pass_cfgs[PASS_MAIN];
        fn(g->pass_cfgs);
        /* A library loaded into a buffer slot writes its own settings at index 0. */
        if (is_buffer_slot(slot)) {
            g->pass_cfgs[slot] = g->pass_cfgs[PASS_MAIN];
            g->pass_cfgs[PASS_MAIN] = main_cfg;
        }
    }
    for (pass_config& c : g->pass_cfgs) {
        if (c.iterations < 2)
            c.iterations = 1;
        else if (c.iterations > PASS_MAX_ITERATIONS)
            c.iterations = PASS_MAX_ITERATIONS;
    }
    return pass_ensure_main_and_run(g->shader_w, g->shader_h);
}

uint32_t* pass_display_rgba8_pixels_sized(int* width, int* height)
{
    const pass* p = &g->passes[g->cur_slot_idx];
    uint32_t* out = static_cast<uint32_t*>(p->buf[0]);
    if (p->is_float) {
        const uint64_t n = (uint64_t)p->width * (uint64_t)p->height;
        const uint64_t need = n * 4;
        bool ok = true;
        if (!g->display_scratch || g->display_scratch_cap < need) {
            void* nb = std::realloc(g->display_scratch, need);
            if (nb) {
                g->display_scratch = static_cast<uint8_t*>(nb);
                g->display_scratch_cap = need;
            } else {
                ok = false;
            }
        }
        if (ok) {
            out = reinterpret_cast<uint32_t*>(g->display_scratch);
            /* The display rounds to the nearest byte, unlike the GL's truncating stores. */
            lx::pixel::pack_rgba8_pixels<true>(static_cast<const float*>(p->buf[0]), out, n);
        } else {
            /* Main's picture stands in, so its size is the one to report. */
            p = &g->passes[PASS_MAIN];
            out = static_cast<uint32_t*>(p->buf[0]);
        }
    }
    if (width)
        *width = p->width;
    if (height)
        *height = p->height;
    return out;
}

uint32_t* pass_display_rgba8_pixels(void)
{
    return pass_display_rgba8_pixels_sized(nullptr, nullptr);
}

void pass_sync_display_size(void)
{
    const pass& p = g->passes[g->cur_slot_idx];
    iResolution = {(float)p.width, (float)p.height, (float)p.width / (float)p.height};
    pass_apply_display_backbuffer();
}

} // extern "C"
