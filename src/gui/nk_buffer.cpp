/* nk_buffer.cpp - growable memory blocks (nk_buffer_*) and the page pool the
 * context takes windows, panels and value tables from.
 *
 * A buffer is used from both ends: front allocations grow up from 0
 * (`allocated`), back allocations grow down from the end (`size` marks where
 * the back part starts). A dynamic buffer grows by its factor, moving the back
 * part to the new end; a fixed one fails instead.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

namespace lx::gui {

namespace {

// Hands out memory from two sources: buffers that fill from both ends, and pools of fixed-size
// page elements. Requests on a buffer go through buffer_alloc, which tries the free gap between
// the two ends, calls buffer_grow once if the gap is too small, and tries again. The gap runs from
// `allocated` to `size`, so the two ends must never cross. Context elements come from a free list
// first, then from the pool or the back of the context's own buffer, and freed ones go back to
// that list only.
nk_size align_up(nk_size v, nk_size align)
{
    return align > 1 ? (v + align - 1) / align * align : v;
}
// Rounds towards the start of the block, for back allocations: with align 8, 13 becomes 8, where
// align_up gives 16. Neither needs a power of two, and 0 or 1 leaves the value alone.
nk_size align_down(nk_size v, nk_size align) { return align > 1 ? v / align * align : v; }

// Moves the buffer into a larger block of at least min_capacity bytes. On failure the buffer is
// left as it was. On success the old block is released, so pointers handed out earlier go stale
// while front offsets still hold.
bool buffer_grow(struct nk_buffer* b, nk_size min_capacity)
{
    if (b->type != NK_BUFFER_DYNAMIC || !b->pool.alloc)
        return false;
    float factor = b->grow_factor > 1.0f ? b->grow_factor : 2.0f;
    // Starting at 64 lets an empty buffer grow, as multiplying 0 would get nowhere. With factor 2,
    // a 64-byte block asked for 200 bytes goes to 128, then 256.
    nk_size capacity = std::max<nk_size>(b->memory.size, 64);
    while (capacity < min_capacity) {
        nk_size next = (nk_size)((double)capacity * factor);
        // A factor barely above 1 can round back to the same size (64 * 1.01 gives 64), which
        // would loop forever.
        if (next <= capacity)
            return false;
        capacity = next;
    }
    /* The allocator may ignore the old pointer, so always copy. */
    void* fresh = b->pool.alloc(b->pool.userdata, nullptr, capacity);
    if (!fresh)
        return false;
    // The back part runs from `size` to the end of the block, and it has to keep its distance from
    // the end, not from the start.
    nk_size back_bytes = b->memory.size - b->size;
    if (b->memory.ptr) {
        std::memcpy(fresh, b->memory.ptr, b->allocated);
        std::memcpy((char*)fresh + capacity - back_bytes, (char*)b->memory.ptr + b->size,
                    back_bytes);
        if (b->pool.free)
            b->pool.free(b->pool.userdata, b->memory.ptr);
    }
    // Marker offsets count from the start, so the back one shifts with its data: growing from 64
    // to 128 moves a marker at 48 to 112. Front data keeps its offsets, so the front marker needs
    // no change.
    if (b->marker[NK_BUFFER_BACK].active)
        b->marker[NK_BUFFER_BACK].offset += capacity - b->memory.size;
    b->size = capacity - back_bytes;
    b->memory.ptr = fresh;
    b->memory.size = capacity;
    return true;
}

} // namespace

// Returns a pointer into the block, or null for a null buffer, a zero size or a failed growth.
// Alignment applies to the offset inside the block, and the padding it costs is counted in
// `needed`. The pointer holds only until the next growth.
void* buffer_alloc(struct nk_buffer* b, enum nk_buffer_allocation_type type, nk_size size,
                   nk_size align)
{
    if (!b || size == 0)
        return nullptr;
    b->calls++;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (type == NK_BUFFER_FRONT) {
            nk_size start = align_up(b->allocated, align);
            // `start <= b->size` comes first because the subtraction after it is unsigned and
            // would wrap.
            if (b->memory.ptr && start <= b->size && size <= b->size - start) {
                b->needed += start + size - b->allocated;
                b->allocated = start + size;
                return (char*)b->memory.ptr + start;
            }
            // The request includes the bytes already used at the back, since both parts must fit
            // in the new block.
            if (attempt == 0 && !buffer_grow(b, start + size + (b->memory.size - b->size)))
                return nullptr;
        } else {
            if (b->memory.ptr && size <= b->size) {
                // Aligning down widens the allocation: with `size` at 64, 10 bytes aligned to 8
                // start at 48 and take 16.
                nk_size start = align_down(b->size - size, align);
                if (start >= b->allocated) {
                    b->needed += b->size - start;
                    b->size = start;
                    return (char*)b->memory.ptr + start;
                }
            }
            nk_size back = b->memory.size - b->size;
            // The extra `align` covers the bytes that aligning down may lose.
            if (attempt == 0 && !buffer_grow(b, b->allocated + back + size + align))
                return nullptr;
        }
    }
    return nullptr;
}

void pool_init(struct nk_pool* pool, const struct nk_allocator* alloc, unsigned capacity)
{
    std::memset(pool, 0, sizeof(*pool));
    pool->alloc = *alloc;
    pool->capacity = capacity ? capacity : NK_POOL_DEFAULT_CAPACITY;
    pool->type = NK_BUFFER_DYNAMIC;
}

// Lays one page over the caller's memory. nk_page already holds one element, so capacity is 1 plus
// however many fit in the rest. Memory too small for a page leaves `pages` null, and pool_alloc
// then fails.
void pool_init_fixed(struct nk_pool* pool, void* memory, nk_size size)
{
    std::memset(pool, 0, sizeof(*pool));
    pool->type = NK_BUFFER_FIXED;
    pool->size = size;
    if (!memory || size < sizeof(struct nk_page))
        return;
    pool->capacity =
        (unsigned)(1 + (size - sizeof(struct nk_page)) / sizeof(struct nk_page_element));
    pool->pages = (struct nk_page*)memory;
    pool->pages->size = 0;
    pool->pages->next = nullptr;
    pool->page_count = 1;
}

// Frees the pages of a dynamic pool; a fixed pool's memory stays with its caller. Elements taken
// from the pool are invalid afterwards.
void pool_free(struct nk_pool* pool)
{
    if (pool->type == NK_BUFFER_DYNAMIC && pool->alloc.free) {
        struct nk_page* page = pool->pages;
        while (page) {
            struct nk_page* next = page->next;
            pool->alloc.free(pool->alloc.userdata, page);
            page = next;
        }
    }
    pool->pages = nullptr;
    pool->page_count = 0;
}

namespace {

// Takes the next element of the newest page, adding a page in front when that one is full.
// Existing pages never move, so element pointers stay good until pool_free.
struct nk_page_element* pool_alloc(struct nk_pool* pool)
{
    if (!pool->pages || pool->pages->size >= pool->capacity) {
        if (pool->type == NK_BUFFER_FIXED || !pool->alloc.alloc)
            return nullptr;
        nk_size bytes =
            sizeof(struct nk_page) + (pool->capacity - 1) * sizeof(struct nk_page_element);
        auto* page = (struct nk_page*)pool->alloc.alloc(pool->alloc.userdata, nullptr, bytes);
        if (!page)
            return nullptr;
        page->size = 0;
        page->next = pool->pages;
        pool->pages = page;
        pool->page_count++;
        pool->cap += bytes;
    }
    return &pool->pages->win[pool->pages->size++];
}

} // namespace

struct nk_page_element* element_create(struct nk_context* ctx)
{
    struct nk_page_element* e = nullptr;
    if (ctx->freelist) {
        e = ctx->freelist;
        ctx->freelist = e->next;
    } else if (ctx->use_pool) {
        e = pool_alloc(&ctx->pool);
    } else {
        e = (struct nk_page_element*)buffer_alloc(&ctx->memory, NK_BUFFER_BACK,
                                                  sizeof(struct nk_page_element),
                                                  alignof(struct nk_page_element));
    }
    // Recycled elements still hold old contents and links, so each one is cleared whatever its
    // source.
    if (e)
        std::memset(e, 0, sizeof(*e));
    return e;
}

// Puts the element at the head of the free list, overwriting its links. Unlink it from any other
// list first, and free it only once.
void element_free(struct nk_context* ctx, struct nk_page_element* e)
{
    if (!e)
        return;
    e->prev = nullptr;
    e->next = ctx->freelist;
    ctx->freelist = e;
}

} // namespace lx::gui

using namespace lx::gui;

extern "C" {

LX_API void nk_buffer_init(struct nk_buffer* b, const struct nk_allocator* a, nk_size size)
{
    if (!b)
        return;
    std::memset(b, 0, sizeof(*b));
    b->type = NK_BUFFER_DYNAMIC;
    b->grow_factor = 2.0f;
    if (!a || !a->alloc)
        return;
    b->pool = *a;
    // With size 0, or if this allocation fails, the buffer starts empty and buffer_alloc tries to
    // get a block on first use.
    if (size) {
        b->memory.ptr = a->alloc(a->userdata, nullptr, size);
        if (b->memory.ptr)
            b->memory.size = size;
    }
    b->size = b->memory.size;
}

LX_API void nk_buffer_init_fixed(struct nk_buffer* b, void* m, nk_size size)
{
    if (!b)
        return;
    std::memset(b, 0, sizeof(*b));
    b->type = NK_BUFFER_FIXED;
    b->memory.ptr = m;
    b->memory.size = m ? size : 0;
    b->size = b->memory.size;
}

LX_API void nk_buffer_info(struct nk_memory_status* s, const struct nk_buffer* b)
{
    if (!s || !b)
        return;
    s->memory = b->memory.ptr;
    s->type = (unsigned)b->type;
    s->size = b->memory.size;
    s->allocated = b->allocated;
    s->needed = b->needed;
    s->calls = b->calls;
}

LX_API void nk_buffer_push(struct nk_buffer* b, enum nk_buffer_allocation_type type,
                           const void* memory, nk_size size, nk_size align)
{
    if (!memory || (type != NK_BUFFER_FRONT && type != NK_BUFFER_BACK))
        return;
    void* dst = buffer_alloc(b, type, size, align);
    if (dst)
        std::memcpy(dst, memory, size);
}

// Remembers the current end of one side for nk_buffer_reset. Each side has a single marker, so a
// second mark replaces the first.
LX_API void nk_buffer_mark(struct nk_buffer* b, enum nk_buffer_allocation_type type)
{
    if (!b || (type != NK_BUFFER_FRONT && type != NK_BUFFER_BACK))
        return;
    b->marker[type].active = nk_true;
    b->marker[type].offset = type == NK_BUFFER_BACK ? b->size : b->allocated;
}

// Drops what one side allocated since its mark, or all of it without one. The mark is used up:
// marked at 32 and filled to 80, the front returns to 32, and a second reset returns it to 0.
LX_API void nk_buffer_reset(struct nk_buffer* b, enum nk_buffer_allocation_type type)
{
    if (!b || (type != NK_BUFFER_FRONT && type != NK_BUFFER_BACK))
        return;
    struct nk_buffer_marker* m = &b->marker[type];
    if (type == NK_BUFFER_BACK) {
        b->size = m->active ? m->offset : b->memory.size;
    } else {
        b->allocated = m->active ? m->offset : 0;
    }
    m->active = nk_false;
}

// Empties both ends but keeps the block for reuse.
LX_API void nk_buffer_clear(struct nk_buffer* b)
{
    if (!b)
        return;
    b->allocated = 0;
    b->size = b->memory.size;
    b->calls = 0;
    b->needed = 0;
}

LX_API void nk_buffer_free(struct nk_buffer* b)
{
    if (!b)
        return;
    // A fixed buffer's memory belongs to the caller, so it is only forgotten here.
    if (b->type == NK_BUFFER_DYNAMIC && b->memory.ptr && b->pool.free)
        b->pool.free(b->pool.userdata, b->memory.ptr);
    b->memory.ptr = nullptr;
    b->memory.size = 0;
    b->allocated = 0;
    b->size = 0;
    b->needed = 0;
}

LX_API void* nk_buffer_memory(struct nk_buffer* b) { return b ? b->memory.ptr : nullptr; }
LX_API const void* nk_buffer_memory_const(const struct nk_buffer* b)
{
    return b ? b->memory.ptr : nullptr;
}
LX_API nk_size nk_buffer_total(const struct nk_buffer* b) { return b ? b->memory.size : 0; }

} // extern "C"
