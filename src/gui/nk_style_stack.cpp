/* nk_style_stack.cpp - style stacks (nk_style_push_* / nk_style_pop_*) and
 * the button behaviour stack: a push records the address and its old value
 * and writes the new one; a pop writes the old value back. A full stack
 * refuses a push and an empty one a pop, both returning 0 and changing
 * nothing.
 */
#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Lets callers override style values for a while and then restore them. Each public function only
// checks the context and picks one of its typed stacks; the two templates do the work. Stacks are
// independent, so pushes and pops must balance per type, and the newest override of a type is
// undone first. A recorded address must stay valid until its pop. Nested overrides of one address
// unwind properly: a 4 pushed to 8 and then to 2 goes back to 8, then to 4.
template <typename Stack, typename T> nk_bool stack_push(Stack* s, T* address, T value)
{
    constexpr int capacity = (int)(sizeof(s->elements) / sizeof(s->elements[0]));
    if (!address || s->head < 0 || s->head >= capacity)
        return nk_false;
    auto* e = &s->elements[s->head++];
    e->address = address;
    e->old_value = *address;
    *address = value;
    return nk_true;
}

// Steps head back first, because it points one past the newest entry.
template <typename Stack> nk_bool stack_pop(Stack* s)
{
    // Derived from the array itself, so resizing a stack needs no change here.
    constexpr int capacity = (int)(sizeof(s->elements) / sizeof(s->elements[0]));
    // A full stack has head equal to capacity, which is valid for a pop; hence > here, where the
    // push uses >=.
    if (s->head <= 0 || s->head > capacity)
        return nk_false;
    auto* e = &s->elements[--s->head];
    *e->address = e->old_value;
    return nk_true;
}

} // namespace

extern "C" {

// Swaps only the font pointer; unlike nk_style_set_font, it does not reset the row height of a
// running layout.
LX_API nk_bool nk_style_push_font(struct nk_context* ctx, const struct nk_user_font* font)
{
    return ctx ? stack_push(&ctx->stacks.fonts, &ctx->style.font, font) : nk_false;
}
// The address may be any float that outlives the override, not just a field of the style.
LX_API nk_bool nk_style_push_float(struct nk_context* ctx, float* address, float value)
{
    return ctx ? stack_push(&ctx->stacks.floats, address, value) : nk_false;
}
LX_API nk_bool nk_style_push_vec2(struct nk_context* ctx, struct nk_vec2* address,
                                  struct nk_vec2 value)
{
    return ctx ? stack_push(&ctx->stacks.vectors, address, value) : nk_false;
}
LX_API nk_bool nk_style_push_style_item(struct nk_context* ctx, struct nk_style_item* address,
                                        struct nk_style_item value)
{
    return ctx ? stack_push(&ctx->stacks.style_items, address, value) : nk_false;
}
LX_API nk_bool nk_style_push_flags(struct nk_context* ctx, nk_flags* address, nk_flags value)
{
    return ctx ? stack_push(&ctx->stacks.flags, address, value) : nk_false;
}
LX_API nk_bool nk_style_push_color(struct nk_context* ctx, struct nk_color* address,
                                   struct nk_color value)
{
    return ctx ? stack_push(&ctx->stacks.colors, address, value) : nk_false;
}
LX_API nk_bool nk_style_pop_font(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.fonts) : nk_false;
}
LX_API nk_bool nk_style_pop_float(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.floats) : nk_false;
}
LX_API nk_bool nk_style_pop_vec2(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.vectors) : nk_false;
}
LX_API nk_bool nk_style_pop_style_item(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.style_items) : nk_false;
}
LX_API nk_bool nk_style_pop_flags(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.flags) : nk_false;
}
LX_API nk_bool nk_style_pop_color(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.colors) : nk_false;
}
LX_API nk_bool nk_button_push_behavior(struct nk_context* ctx, enum nk_button_behavior behavior)
{
    // A behaviour that enum_valid rejects is refused before the stack is touched, so the caller
    // must not pop for it.
    if (!ctx || !enum_valid(behavior, 2))
        return nk_false;
    return stack_push(&ctx->stacks.button_behaviors, &ctx->button_behavior, behavior);
}
LX_API nk_bool nk_button_pop_behavior(struct nk_context* ctx)
{
    return ctx ? stack_pop(&ctx->stacks.button_behaviors) : nk_false;
}

} // extern "C"
