/* GUI frame costs: building a 1200 x 565 frame (an 8-column top row, a 400-px
 * panel of about 30 rows of basic widgets, a two-row template bar), converting
 * it to vertices, and drawing it with the SDL backend on the software renderer,
 * against the same geometry drawn by plain SDL_RenderGeometryRaw calls. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/nuklear_sdl.h"
#include "support/gui_fixture.h"

namespace {

// Measures one fixed GUI frame at successive stages, so the cost of a stage can be read as the
// difference between two results. The four benchmarks all build the same three windows from a
// state object that outlives the timed loop. The first stops at the toolkit's command list, the
// second goes on to vertices and counts allocations, the third hands the frame to the SDL backend,
// and the last converts once and times only the replayed draw calls. The first two run on the test
// fixture; the other two need an SDL software renderer and skip when it can't be created.
struct frame_state {
    nk_bool checks[10] = {};
    float sliders[10] = {};
    nk_size progress = 40;
};

void build_frame(nk_context* ctx, frame_state& s)
{
    if (nk_begin(ctx, "top", nk_rect(0, 0, 1200, 41), NK_WINDOW_NO_SCROLLBAR)) {
        // Height 0 lets the toolkit choose the row height from its own minimum instead of a fixed
        // pixel count.
        nk_layout_row_dynamic(ctx, 0, 8);
        for (int i = 0; i < 8; ++i)
            nk_button_label(ctx, "Tab");
    }
    // The toolkit requires nk_end after nk_begin even when nk_begin returned false, so it stays
    // outside the if.
    nk_end(ctx);
    if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_BORDER)) {
        nk_layout_row_dynamic(ctx, 0, 2);
        // Ten passes of six widgets fill two columns: 60 widgets make 30 rows.
        for (int i = 0; i < 10; ++i) {
            nk_label(ctx, "Setting", NK_TEXT_LEFT);
            nk_checkbox_label(ctx, "enabled", &s.checks[i]);
            nk_label(ctx, "Amount", NK_TEXT_LEFT);
            nk_slider_float(ctx, 0, &s.sliders[i], 1, 0.01f);
            nk_button_label(ctx, "Apply");
            // The ten bars all point at the same progress value, unlike the checkboxes and
            // sliders, which have one element per pass.
            nk_progress(ctx, &s.progress, 100, nk_true);
        }
    }
    nk_end(ctx);
    if (nk_begin(ctx, "bar", nk_rect(0, 470, 800, 95), NK_WINDOW_NO_SCROLLBAR)) {
        for (int r = 0; r < 2; ++r) {
            // The pushes define the columns from left to right, and the four widgets below must
            // follow in that order. The outer columns keep 80 and 60 px; the dynamic and variable
            // ones share what is left, the latter with a 120 px minimum.
            nk_layout_row_template_begin(ctx, 0);
            nk_layout_row_template_push_static(ctx, 80);
            nk_layout_row_template_push_dynamic(ctx);
            nk_layout_row_template_push_variable(ctx, 120);
            nk_layout_row_template_push_static(ctx, 60);
            nk_layout_row_template_end(ctx);
            nk_button_label(ctx, "Play");
            // These are the panel's first two slider values again, so rows 0 and 1 show what
            // sliders[0] and sliders[1] hold.
            nk_slider_float(ctx, 0, &s.sliders[r], 1, 0.01f);
            nk_label(ctx, "00:00.00", NK_TEXT_RIGHT);
            nk_button_symbol(ctx, NK_SYMBOL_TRIANGLE_RIGHT);
        }
    }
    nk_end(ctx);
}

// The converter reads elements until the end marker, so that entry must stay last. The config
// keeps only a pointer to this array, which is why it has static storage.
const struct nk_draw_vertex_layout_element sdl_layout[] = {
    {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, 0},
    {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, NK_SDL_VERTEX_UV_OFFSET},
    {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, NK_SDL_VERTEX_COLOR_OFFSET},
    {NK_VERTEX_LAYOUT_END}};

// Sets only the texture of tex_null and leaves its uv at zero from the memset. A caller that
// really draws has to supply the uv as well, as BM_PlainGeometry does.
struct nk_convert_config sdl_config(nk_handle null_tex)
{
    struct nk_convert_config c;
    std::memset(&c, 0, sizeof(c));
    c.global_alpha = 1;
    c.line_AA = c.shape_AA = NK_ANTI_ALIASING_ON;
    c.circle_segment_count = c.arc_segment_count = c.curve_segment_count = NK_SDL_SEGMENTS;
    c.tex_null.texture = null_tex;
    c.vertex_layout = sdl_layout;
    c.vertex_size = NK_SDL_VERTEX_SIZE;
    c.vertex_alignment = 4;
    return c;
}

/* Counts the allocations and bytes the toolkit asks for. */
size_t alloc_calls = 0, alloc_bytes = 0;
// Ignores the old block passed as second argument and always returns a new one; the toolkit copies
// the contents and frees the old block itself. A buffer growing from 4096 to 8192 bytes therefore
// adds the full 8192 to alloc_bytes.
void* counting_alloc(nk_handle, void*, nk_size n)
{
    alloc_calls++;
    alloc_bytes += n;
    return std::malloc(n);
}
void counting_free(nk_handle, void* p) { std::free(p); }

void BM_GuiBuild(benchmark::State& state)
{
    gui_fixture f;
    frame_state s;
    for (auto _ : state) {
        nk_input_begin(&f.ctx);
        nk_input_end(&f.ctx);
        build_frame(&f.ctx, s);
        // Asking for the first command makes the toolkit link the windows' commands into one list,
        // so that work is timed too. It has to come before nk_clear, which discards the frame.
        benchmark::DoNotOptimize(nk__begin(&f.ctx));
        nk_clear(&f.ctx);
    }
}
BENCHMARK(BM_GuiBuild)->Unit(benchmark::kMicrosecond);

void BM_GuiBuildConvert(benchmark::State& state)
{
    gui_fixture f;
    frame_state s;
    struct nk_allocator a = {nk_handle_ptr(nullptr), counting_alloc, counting_free};
    struct nk_buffer cmds;
    nk_buffer_init(&cmds, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    // The texture id is a placeholder: conversion only copies it into the draw commands, and
    // nothing is drawn here.
    struct nk_convert_config cfg = sdl_config(nk_handle_id(1));
    size_t frames = 0, vbytes = 0;
    // Reset after cmds is initialised, so its first block isn't counted. The counters are globals
    // and would otherwise carry over from an earlier run of this function.
    alloc_calls = alloc_bytes = 0;
    for (auto _ : state) {
        struct nk_buffer v, e;
        // The vertex and index buffers are created and freed every iteration, so their first
        // blocks and all their growth count in each frame. cmds is only cleared and keeps its
        // memory.
        nk_buffer_init(&v, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
        nk_buffer_init(&e, &a, NK_BUFFER_DEFAULT_INITIAL_SIZE);
        nk_input_begin(&f.ctx);
        nk_input_end(&f.ctx);
        build_frame(&f.ctx, s);
        nk_convert(&f.ctx, &cmds, &v, &e, &cfg);
        vbytes += v.needed + e.needed;
        nk_clear(&f.ctx);
        nk_buffer_clear(&cmds);
        nk_buffer_free(&v);
        nk_buffer_free(&e);
        frames++;
    }
    state.counters["allocs/frame"] = (double)alloc_calls / (double)frames;
    state.counters["alloc_bytes/frame"] = (double)alloc_bytes / (double)frames;
    state.counters["geometry_bytes/frame"] = (double)vbytes / (double)frames;
    nk_buffer_free(&cmds);
}
BENCHMARK(BM_GuiBuildConvert)->Unit(benchmark::kMicrosecond);

// Owns the SDL objects of one benchmark run. Creation errors show only as null pointers, so
// callers test renderer before use.
struct sdl_setup {
    SDL_Window* win = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    sdl_setup()
    {
        SDL_Init(SDL_INIT_VIDEO);
        win = SDL_CreateWindow("bench", 0, 0, 1200, 565, SDL_WINDOW_HIDDEN);
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1200, 565, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
    }
    ~sdl_setup()
    {
        // The software renderer draws into surface, so it is destroyed first.
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
        if (win)
            SDL_DestroyWindow(win);
        SDL_Quit();
    }
};

void BM_GuiSdlRender(benchmark::State& state)
{
    sdl_setup sdl;
    if (!sdl.renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    nk_context* ctx = nk_sdl_init(sdl.win, sdl.renderer, nk_sdl_allocator());
    nk_sdl_style_set_debug_font(ctx);
    frame_state s;
    for (auto _ : state) {
        nk_input_begin(ctx);
        nk_input_end(ctx);
        build_frame(ctx, s);
        nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    }
    // Runs before the destructor of sdl, while the renderer and window the backend was given still
    // exist.
    nk_sdl_shutdown(ctx);
}
BENCHMARK(BM_GuiSdlRender)->Unit(benchmark::kMicrosecond);

/* The same frame's geometry, converted once, drawn with plain calls. */
void BM_PlainGeometry(benchmark::State& state)
{
    sdl_setup sdl;
    if (!sdl.renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    nk_context* ctx = nk_sdl_init(sdl.win, sdl.renderer, nk_sdl_allocator());
    nk_sdl_style_set_debug_font(ctx);
    auto* rec = (struct nk_sdl*)ctx->userdata.ptr;
    frame_state s;
    build_frame(ctx, s);
    struct nk_allocator a = nk_sdl_allocator();
    struct nk_buffer cmds, v, e;
    nk_buffer_init(&cmds, &a, 4096);
    nk_buffer_init(&v, &a, 4096);
    nk_buffer_init(&e, &a, 4096);
    struct nk_convert_config cfg = sdl_config(rec->tex_null.texture);
    // Replaces the whole null texture entry, uv included, so untextured shapes sample the spot the
    // backend reserved for them.
    cfg.tex_null = rec->tex_null;
    nk_convert(ctx, &cmds, &v, &e, &cfg);
    // offset and count are in indices, not bytes.
    struct call {
        SDL_Rect clip;
        SDL_Texture* tex;
        unsigned offset, count;
    };
    std::vector<call> calls;
    unsigned offset = 0;
    const struct nk_draw_command* dc;
    nk_draw_foreach(dc, ctx, &cmds)
    {
        if (dc->elem_count)
            calls.push_back({{(int)dc->clip_rect.x, (int)dc->clip_rect.y, (int)dc->clip_rect.w,
                              (int)dc->clip_rect.h},
                             (SDL_Texture*)dc->texture.ptr,
                             offset,
                             dc->elem_count});
        // The commands' indices lie back to back in e, so a running sum finds each start. Counts
        // of 6, 0 and 12 give two calls, at offsets 0 and 6.
        offset += dc->elem_count;
    }
    // Taken only after nk_convert, because growing buffers can move their memory.
    const auto* verts = (const unsigned char*)nk_buffer_memory_const(&v);
    const auto* idx = (const nk_draw_index*)nk_buffer_memory_const(&e);
    int nv = (int)(v.needed / NK_SDL_VERTEX_SIZE);
    for (auto _ : state) {
        for (const call& c : calls) {
            SDL_RenderSetClipRect(sdl.renderer, &c.clip);
            // The indices refer to the one shared vertex array, so each call passes all nv
            // vertices and only the index range changes. The final 2 is the index size in bytes
            // and must match nk_draw_index.
            SDL_RenderGeometryRaw(sdl.renderer, c.tex, (const float*)verts, NK_SDL_VERTEX_SIZE,
                                  (const SDL_Color*)(verts + NK_SDL_VERTEX_COLOR_OFFSET),
                                  NK_SDL_VERTEX_SIZE,
                                  (const float*)(verts + NK_SDL_VERTEX_UV_OFFSET),
                                  NK_SDL_VERTEX_SIZE, nv, idx + c.offset, (int)c.count, 2);
        }
        SDL_RenderSetClipRect(sdl.renderer, nullptr);
    }
    state.counters["draw_calls"] = (double)calls.size();
    state.counters["vertices"] = nv;
    nk_clear(ctx);
    nk_buffer_free(&cmds);
    nk_buffer_free(&v);
    nk_buffer_free(&e);
    nk_sdl_shutdown(ctx);
}
BENCHMARK(BM_PlainGeometry)->Unit(benchmark::kMicrosecond);

} // namespace
