/* dynarr.cpp - the int and owned-string array instances.
 *
 * Growth, storage and gap moves come from dynarr_impl.hpp; this file adds what the string
 * and callback variants do with the resources their elements own.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "math/dynarr.h"
#include "math/dynarr_impl.hpp"

namespace d = lx::dyn;

// Instantiates the int array from the shared template code and builds the string array, whose
// slots own heap memory. Plain calls store copies made by dyn_strdup, while the calls with an m
// after the verb store the caller's pointers and take them over. The d:: helpers handle storage
// and move bare pointers; the release functor handed to them decides whether dropped strings are
// freed. A slot may be NULL.
LX_DYNARR_DEFINE_AS(int, i, DYN_I_START_SZ, 50);

extern "C" {
LX_API int64_t DYN_STR_START_SZ = 20;
}

/* ---- owned strings ------------------------------------------------------------------------- */

namespace {

// free accepts NULL, so empty slots need no test.
struct release_str {
    void operator()(char** s) const { std::free(*s); }
};

// Overwrites the slots without freeing them, so they must not own anything. A NULL source, or a
// copy that fails, leaves a NULL slot.
void dup_each(char** slots, const char* const* strs, int64_t n)
{
    for (int64_t k = 0; k < n; k++)
        slots[k] = dyn_strdup(strs[k]);
}

bool str_construct(dynarr_str* v, int64_t size, int64_t capacity)
{
    if (!d::construct(v, size, capacity, DYN_STR_START_SZ))
        return false;
    // Malloc'd slots would hold garbage that a later release would pass to free.
    std::fill_n(v->a, v->capacity, nullptr);
    return true;
}

bool str_init(dynarr_str* v, const char* const* strs, int64_t num)
{
    if (!d::construct_for(v, num, DYN_STR_START_SZ))
        return false;
    dup_each(v->a, strs, num);
    v->size = num;
    return true;
}

/* Both set_val forms: release what is there, then give the first count slots a copy each.
 * s may be one of the strings released, so the copies are made from a copy of it. */
void str_set_val(dynarr_str* v, const char* s, int64_t count)
{
    char* keep = dyn_strdup(s);
    d::clear(v, release_str{});
    for (int64_t k = 0; k < count; k++)
        v->a[k] = dyn_strdup(keep);
    // count was passed by value, so it still holds the size or capacity read before the clear.
    v->size = count;
    std::free(keep);
}

/* What a caller's buffer receives for a slot: a NULL slot reads as "". */
void copy_out(char* buf, const char* s)
{
    // buf must have room for the whole string and its terminator, as no length is passed.
    if (buf)
        std::strcpy(buf, s ? s : "");
}

} // namespace

extern "C" {

// NULL means either a NULL input or a failed allocation. The caller frees the result.
LX_API char* dyn_strdup(const char* s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

LX_API dynarr_str* dyn_str_heap(int64_t size, int64_t capacity)
{
    return d::heap_record<dynarr_str>(
        [&](dynarr_str* v) { return str_construct(v, size, capacity); });
}

LX_API dynarr_str* dyn_init_str_heap(const char* const* strs, int64_t num)
{
    return d::heap_record<dynarr_str>([&](dynarr_str* v) { return str_init(v, strs, num); });
}

LX_API int dyn_str(dynarr_str* v, int64_t size, int64_t capacity)
{
    return str_construct(v, size, capacity);
}

LX_API int dyn_init_str(dynarr_str* v, const char* const* strs, int64_t num)
{
    return str_init(v, strs, num);
}

LX_API int dyn_copy_str(dynarr_str* dst, const dynarr_str* src)
{
    if (!d::set_storage(dst, src->capacity))
        return 0;
    // Capacity is matched but only live slots are copied: size 3 of capacity 20 asks for 20 slots
    // and duplicates 3.
    dup_each(dst->a, src->a, src->size);
    dst->size = src->size;
    return 1;
}

// Zeroes dst first, so it may be uninitialised; strings it already owned would be lost.
LX_API int dyn_copyc_str(dynarr_str* dst, const dynarr_str* src)
{
    *dst = dynarr_str{};
    return dyn_copy_str(dst, src);
}

LX_API int dyn_push_str(dynarr_str* v, const char* s)
{
    char* copy = dyn_strdup(s);
    if (d::push(v, copy))
        return 1;
    // A failed push does not take the pointer, so the copy is still ours to free.
    std::free(copy);
    return 0;
}

// v owns s only on success; after a 0 the caller still has to free it.
LX_API int dyn_pushm_str(dynarr_str* v, char* s) { return d::push(v, s); }

LX_API void dyn_pop_str(dynarr_str* v, char* buf)
{
    // The array must not be empty: size 0 would index slot -1.
    char* s = v->a[--v->size];
    copy_out(buf, s);
    std::free(s);
}

LX_API char** dyn_back_str(dynarr_str* v) { return &v->a[v->size - 1]; }

LX_API int dyn_extend_str(dynarr_str* v, int64_t num)
{
    if (!d::extend(v, num, DYN_STR_START_SZ))
        return 0;
    // size already includes the new slots: growing 5 by 3 gives 8, and slots 5 to 7 are filled.
    std::fill_n(v->a + v->size - num, num, nullptr);
    return 1;
}

LX_API int dyn_insert_str(dynarr_str* v, int64_t i, const char* s)
{
    char* copy = dyn_strdup(s);
    if (d::insert(v, i, copy))
        return 1;
    std::free(copy);
    return 0;
}

LX_API int dyn_insertm_str(dynarr_str* v, int64_t i, char* s) { return d::insert(v, i, s); }

LX_API int dyn_insert_array_str(dynarr_str* v, int64_t i, const char* const* strs, int64_t num)
{
    // strs may point into v's own storage, which growing and shifting would disturb.
    const d::stable_source<char*> src(const_cast<char* const*>(strs), num, v->a, v->capacity);
    if ((num > 0 && !src.get()) || !d::grow_by(v, num, DYN_STR_START_SZ))
        return 0;
    // With size 5, i 2 and num 2, slots 2 to 4 move to 4 to 6. Pointers left in the gap belong to
    // the moved slots, so they are overwritten, not freed.
    d::open_gap(v, i, num);
    dup_each(v->a + i, src.get(), num);
    return 1;
}

LX_API int dyn_insert_arraym_str(dynarr_str* v, int64_t i, char* const* strs, int64_t num)
{
    return d::insert_array(v, i, strs, num, DYN_STR_START_SZ);
}

LX_API void dyn_replace_str(dynarr_str* v, int64_t i, const char* s, char* buf)
{
    // Copied before the free because s may be the very string being replaced.
    char* copy = dyn_strdup(s);
    copy_out(buf, v->a[i]);
    std::free(v->a[i]);
    v->a[i] = copy;
}

LX_API void dyn_erase_str(dynarr_str* v, int64_t start, int64_t end)
{
    d::erase(v, start, end, release_str{});
}

// Frees nothing: the caller must already hold the removed pointers, or they leak.
LX_API void dyn_remove_str(dynarr_str* v, int64_t start, int64_t end)
{
    d::erase(v, start, end, d::no_release{});
}

LX_API int dyn_reserve_str(dynarr_str* v, int64_t num)
{
    return d::reserve(v, num, DYN_STR_START_SZ);
}

LX_API int dyn_set_cap_str(dynarr_str* v, int64_t num) { return d::set_cap(v, num, release_str{}); }

LX_API void dyn_set_val_sz_str(dynarr_str* v, const char* s) { str_set_val(v, s, v->size); }

// Also raises size to the capacity: size 3 of capacity 20 ends with 20 separate copies.
LX_API void dyn_set_val_cap_str(dynarr_str* v, const char* s) { str_set_val(v, s, v->capacity); }

LX_API void dyn_clear_str(dynarr_str* v) { d::clear(v, release_str{}); }

// For records from the heap constructors; dyn_free_str is for records the caller provides.
LX_API void dyn_free_str_heap(dynarr_str* v) { d::free_heap(v, release_str{}); }

LX_API void dyn_free_str(dynarr_str* v) { d::free_in_place(v, release_str{}); }

} // extern "C"
