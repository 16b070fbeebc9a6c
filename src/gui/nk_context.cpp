/* nk_context.cpp - context setup and teardown (nk_init*, nk_free), the end of
 * a frame (nk_clear) and the context-wide setters.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

void context_setup(struct nk_context* ctx, const struct nk_user_font* font)
{
    // Wipes the whole context, so it must come before any other setup, and anything stored in it
    // earlier is lost.
    std::memset(ctx, 0, sizeof(*ctx));
    nk_style_default(ctx);
    ctx->style.font = font;
    // Starting at 1 means that a window or table whose seq is still 0 doesn't pass for one used in
    // the first frame.
    ctx->seq = 1;
    ctx->button_behavior = NK_BUTTON_DEFAULT;
}

} // namespace

extern "C" {

LX_API nk_bool nk_init(struct nk_context* ctx, const struct nk_allocator* alloc,
                       const struct nk_user_font* font)
{
    // Both callbacks are required; on failure the context is left untouched.
    if (!ctx || !alloc || !alloc->alloc || !alloc->free)
        return nk_false;
    context_setup(ctx, font);
    nk_buffer_init(&ctx->memory, alloc, NK_DEFAULT_COMMAND_BUFFER_SIZE);
    pool_init(&ctx->pool, alloc, NK_POOL_DEFAULT_CAPACITY);
    ctx->use_pool = nk_true;
    command_buffer_init(&ctx->overlay, &ctx->memory, nk_false);
    // The setup runs to its end even if the first allocation fails; the null pointer is how the
    // caller learns of it.
    return ctx->memory.memory.ptr != nullptr;
}

LX_API nk_bool nk_init_fixed(struct nk_context* ctx, void* memory, nk_size size,
                             const struct nk_user_font* font)
{
    if (!ctx || !memory)
        return nk_false;
    context_setup(ctx, font);
    nk_buffer_init_fixed(&ctx->memory, memory, size);
    // nk_clear and nk_free read this flag: without a pool there is nothing separate to release,
    // and only the front of the buffer is reset each frame.
    ctx->use_pool = nk_false;
    command_buffer_init(&ctx->overlay, &ctx->memory, nk_false);
    return nk_true;
}

LX_API nk_bool nk_init_custom(struct nk_context* ctx, struct nk_buffer* cmds,
                              struct nk_buffer* pool, const struct nk_user_font* font)
{
    if (!ctx || !cmds || !pool)
        return nk_false;
    context_setup(ctx, font);
    // Copies the buffer struct, so later growth shows in ctx->memory and not in the caller's cmds.
    ctx->memory = *cmds;
    // A fixed buffer lends its memory to the pool directly; otherwise the pool allocates through
    // the buffer's own allocator.
    if (pool->type == NK_BUFFER_FIXED)
        pool_init_fixed(&ctx->pool, pool->memory.ptr, pool->memory.size);
    else
        pool_init(&ctx->pool, &pool->pool, NK_POOL_DEFAULT_CAPACITY);
    ctx->use_pool = nk_true;
    command_buffer_init(&ctx->overlay, &ctx->memory, nk_false);
    return nk_true;
}

LX_API void nk_free(struct nk_context* ctx)
{
    if (!ctx)
        return;
    // Releases what the context holds but not the ctx struct itself, which stays with the caller.
    nk_buffer_free(&ctx->memory);
    if (ctx->use_pool)
        pool_free(&ctx->pool);
    std::memset(&ctx->input, 0, sizeof(ctx->input));
    std::memset(&ctx->style, 0, sizeof(ctx->style));
    std::memset(&ctx->memory, 0, sizeof(ctx->memory));
    ctx->seq = 0;
    ctx->build = 0;
    ctx->begin = ctx->end = ctx->active = ctx->current = nullptr;
    ctx->freelist = nullptr;
    ctx->count = 0;
}

LX_API void nk_clear(struct nk_context* ctx)
{
    if (!ctx)
        return;
    if (ctx->use_pool)
        nk_buffer_clear(&ctx->memory);
    else
        nk_buffer_reset(&ctx->memory, NK_BUFFER_FRONT);
    ctx->build = 0;
    ctx->memory.calls = 0;
    ctx->last_widget_state = 0;
    ctx->style.cursor_active = ctx->style.cursors[NK_CURSOR_ARROW];
    command_buffer_reset(&ctx->overlay);
    /* A frame left open (begin without end) is abandoned here. */
    if (ctx->current) {
        struct nk_window* w = ctx->current;
        // Goes from the innermost panel outwards. The parent is read before the panel is freed,
        // because the link is stored in the panel.
        while (w->layout) {
            struct nk_panel* parent = w->layout->parent;
            element_free(ctx, (struct nk_page_element*)w->layout);
            w->layout = parent;
        }
        ctx->current = nullptr;
    }

    struct nk_window* iter = ctx->begin;
    while (iter) {
        // Saved first, since iter may be freed below.
        struct nk_window* next = iter->next;
        // A window lives only as long as it is used each frame: one last stamped 5 is dropped by
        // the clear that ends frame 6.
        if (iter->seq != ctx->seq || (iter->flags & NK_WINDOW_CLOSED)) {
            // Must happen before the removal, while prev still names the neighbour that takes
            // over.
            if (ctx->active == iter)
                ctx->active = iter->prev;
            window_remove(ctx, iter);
            window_free(ctx, iter);
            iter = next;
            continue;
        }
        if (iter->popup.win && iter->popup.win->seq != ctx->seq) {
            window_free(ctx, iter->popup.win);
            // nk_combo_begin treats a non-null pointer here as an open popup, so leaving it set
            // would keep combos from opening.
            iter->popup.win = nullptr;
        }
        /* Value tables not touched this frame are dropped whole. */
        struct nk_table* t = iter->tables;
        while (t) {
            struct nk_table* tn = t->next;
            if (t->seq != ctx->seq) {
                // A table without a predecessor is the head of the list, so the window's own
                // pointer has to move on instead.
                if (t->prev)
                    t->prev->next = t->next;
                else
                    iter->tables = t->next;
                if (t->next)
                    t->next->prev = t->prev;
                iter->table_count--;
                element_free(ctx, (struct nk_page_element*)t);
            }
            t = tn;
        }
        // A hidden window gives up being active to the one before it, but stays in the list.
        if (ctx->active == iter && (iter->flags & NK_WINDOW_HIDDEN))
            ctx->active = iter->prev;
        iter = next;
    }
    // Comes last because the checks above compare against the frame that is just ending.
    ctx->seq++;
}

LX_API void nk_set_user_data(struct nk_context* ctx, nk_handle handle)
{
    if (!ctx)
        return;
    ctx->userdata = handle;
    // The open window's buffer gets the handle too, so it takes effect in the middle of a window.
    if (ctx->current)
        ctx->current->buffer.userdata = handle;
}

LX_API void nk_set_display_size(struct nk_context* ctx, float w, float h)
{
    if (!ctx)
        return;
    ctx->display = {0, 0, std::max(0.0f, w), std::max(0.0f, h)};
}

LX_API void nk_set_display_bounds(struct nk_context* ctx, struct nk_rect r)
{
    if (!ctx)
        return;
    // Negative sizes become 0, while the position is kept as given and may be negative.
    r.w = std::max(0.0f, r.w);
    r.h = std::max(0.0f, r.h);
    ctx->display = r;
}

} // extern "C"
