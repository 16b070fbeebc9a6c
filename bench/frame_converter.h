/* frame_converter.h - a toolkit frame's commands converted into SDL's vertex
 * layout, as nk_sdl_render converts them, for the GUI benchmarks. */
#pragma once

#include <cstring>

#include "gui/nuklear_sdl.h"
#include "support/gui_fixture.h"

/* Turns the draw commands queued in a toolkit context into vertices and indices held in memory,
   without rendering them. The converter keeps three growable buffers and one configuration for its
   lifetime, and each run refills the buffers from empty. The configuration only points at this
   layout table, so the table must outlive every converter. */
inline const struct nk_draw_vertex_layout_element frame_vertex_layout[] = {
    {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, 0},
    {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, NK_SDL_VERTEX_UV_OFFSET},
    {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, NK_SDL_VERTEX_COLOR_OFFSET},
    {NK_VERTEX_LAYOUT_END}};

/* The frame's commands into SDL's vertex layout, as nk_sdl_render converts. */
struct frame_converter {
    struct nk_allocator a = gui_test_allocator();
    struct nk_buffer cmds, verts, elems;
    struct nk_convert_config cfg;
    frame_converter()
    {
        nk_buffer_init(&cmds, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
        nk_buffer_init(&verts, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
        nk_buffer_init(&elems, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
        /* Fields not set below, such as the null texture's coordinates, stay zero. */
        std::memset(&cfg, 0, sizeof(cfg));
        cfg.global_alpha = 1;
        cfg.line_AA = cfg.shape_AA = NK_ANTI_ALIASING_ON;
        cfg.circle_segment_count = cfg.arc_segment_count = cfg.curve_segment_count =
            NK_SDL_SEGMENTS;
        cfg.tex_null.texture = nk_handle_id(1);
        cfg.vertex_layout = frame_vertex_layout;
        cfg.vertex_size = NK_SDL_VERTEX_SIZE;
        cfg.vertex_alignment = 4;
    }
    ~frame_converter()
    {
        nk_buffer_free(&cmds);
        nk_buffer_free(&verts);
        nk_buffer_free(&elems);
    }
    /* A copy would share the buffers' memory and free it twice. */
    frame_converter(const frame_converter&) = delete;
    frame_converter& operator=(const frame_converter&) = delete;
    size_t run(nk_context* ctx)
    {
        /* Clearing keeps the memory already grown, so later frames can reuse it, and restarts the
           needed count at zero. */
        nk_buffer_clear(&cmds);
        nk_buffer_clear(&verts);
        nk_buffer_clear(&elems);
        nk_convert(ctx, &cmds, &verts, &elems, &cfg);
        /* Bytes of vertex data this frame asked for, not the buffer's capacity. */
        return verts.needed;
    }
};
