/* file_array.cpp - dynarr_file, the callback array of directory rows.
 *
 * Growth, storage and gap moves come from dynarr_impl.hpp; this file adds what the
 * callbacks do with the resources the elements own.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "math/dynarr_impl.hpp"

namespace d = lx::dyn;

extern "C" {
LX_API int64_t DYN_file_SZ = 20;
}

/* ---- elements with callbacks ----------------------------------------------------------------
 * When elem_init fails part-way, the array is left so that size counts only slots holding a
 * complete element: slots the copy never reached, or left half-made, are dropped from the
 * range (a gap is closed over them). Elements copied before the failure stay in place. */

namespace {

struct release_file {
    const dynarr_file* v;
    void operator()(file* f) const
    {
        if (v->elem_free)
            v->elem_free(f);
    }
};

bool copy_in(dyn_elem_init_fn init, file* slot, const file* src)
{
    if (init)
        return init(slot, src) != 0;
    *slot = *src;
    return true;
}

/* Copies vals[0..n) into slots in order; the number copied before the first failure. */
int64_t copy_each(dyn_elem_init_fn init, file* slots, const file* vals, int64_t n)
{
    int64_t k = 0;
    while (k < n && copy_in(init, &slots[k], &vals[k]))
        k++;
    return k;
}

/* The same value into slots[0..n) in order; the number copied before the first failure. */
int64_t fill_each(dyn_elem_init_fn init, file* slots, const file* val, int64_t n)
{
    int64_t k = 0;
    while (k < n && copy_in(init, &slots[k], val))
        k++;
    return k;
}

void set_callbacks(dynarr_file* v, dyn_elem_free_fn elem_free, dyn_elem_init_fn elem_init)
{
    v->elem_free = elem_free;
    v->elem_init = elem_init;
}

bool file_construct(dynarr_file* v, int64_t size, int64_t capacity, dyn_elem_free_fn elem_free,
                    dyn_elem_init_fn elem_init)
{
    if (!d::construct(v, size, capacity, DYN_file_SZ))
        return false;
    set_callbacks(v, elem_free, elem_init);
    return true;
}

bool file_init(dynarr_file* v, const file* vals, int64_t num, dyn_elem_free_fn elem_free,
               dyn_elem_init_fn elem_init)
{
    if (!d::construct_for(v, num, DYN_file_SZ))
        return false;
    if (copy_each(elem_init, v->a, vals, num) < num) {
        d::set_storage(v, 0);
        return false;
    }
    v->size = num;
    set_callbacks(v, elem_free, elem_init);
    return true;
}

/* Copies num values into the slots at i, growth already done. On failure the part of the
 * gap that holds no element is closed again. */
int file_insert_copies(dynarr_file* v, int64_t i, const file* vals, int64_t num)
{
    d::open_gap(v, i, num);
    int64_t done = copy_each(v->elem_init, v->a + i, vals, num);
    if (done == num)
        return 1;
    d::close_gap(v, i + done, num - done);
    return 0;
}

/* Releases the elements below size, then copies val into the first count slots; size ends
 * at target, or at the number of copies made when a copy fails first. When val is one of
 * the elements, that element is taken out and released only after the copies are made
 * (without elem_init the copies share what it owns, so it is not released at all). */
int file_set_val(dynarr_file* v, const file* val, int64_t count, int64_t target)
{
    int64_t own = -1;
    file kept;
    if (d::points_into(val, v->a, v->size)) {
        own = (int64_t)(((uintptr_t)val - (uintptr_t)v->a) / sizeof(file));
        kept = v->a[own];
        val = &kept;
    }
    for (int64_t k = 0; k < v->size; k++)
        if (k != own)
            release_file{v}(&v->a[k]);
    v->size = 0;
    int64_t done = fill_each(v->elem_init, v->a, val, count);
    v->size = std::min(target, done);
    if (own >= 0 && v->elem_init)
        release_file{v}(&kept);
    return done == count;
}

/* A byte copy of *val when it is an element of v, which growth would free. What it owns
 * stays with the element. */
const file* file_source(const dynarr_file* v, const file* val, file* aside)
{
    if (!d::points_into(val, v->a, v->capacity))
        return val;
    std::memcpy(static_cast<void*>(aside), val, sizeof *aside);
    return aside;
}

} // namespace

extern "C" {

LX_API dynarr_file* dyn_file_heap(int64_t size, int64_t capacity, dyn_elem_free_fn elem_free,
                                  dyn_elem_init_fn elem_init)
{
    return d::heap_record<dynarr_file>(
        [&](dynarr_file* v) { return file_construct(v, size, capacity, elem_free, elem_init); });
}

LX_API dynarr_file* dyn_init_file_heap(const file* vals, int64_t num, dyn_elem_free_fn elem_free,
                                       dyn_elem_init_fn elem_init)
{
    return d::heap_record<dynarr_file>(
        [&](dynarr_file* v) { return file_init(v, vals, num, elem_free, elem_init); });
}

LX_API int dyn_file(dynarr_file* v, int64_t size, int64_t capacity, dyn_elem_free_fn elem_free,
                    dyn_elem_init_fn elem_init)
{
    return file_construct(v, size, capacity, elem_free, elem_init);
}

LX_API int dyn_init_file(dynarr_file* v, const file* vals, int64_t num, dyn_elem_free_fn elem_free,
                         dyn_elem_init_fn elem_init)
{
    return file_init(v, vals, num, elem_free, elem_init);
}

LX_API int dyn_copyc_file(dynarr_file* dst, const dynarr_file* src)
{
    dst->a = nullptr;
    dst->size = 0;
    dst->capacity = 0;
    if (!d::set_storage(dst, src->capacity))
        return 0;
    if (copy_each(src->elem_init, dst->a, src->a, src->size) < src->size) {
        dst->capacity = 0;
        return 0;
    }
    dst->size = src->size;
    set_callbacks(dst, src->elem_free, src->elem_init);
    return 1;
}

/* After a failed copy dst keeps the copies made so far together with src's callbacks,
 * which are the ones that know how to release them. */
LX_API int dyn_copy_file(dynarr_file* dst, const dynarr_file* src)
{
    if (!d::set_storage(dst, src->capacity))
        return 0;
    dst->size = copy_each(src->elem_init, dst->a, src->a, src->size);
    set_callbacks(dst, src->elem_free, src->elem_init);
    return dst->size == src->size;
}

LX_API int dyn_push_file(dynarr_file* v, const file* val)
{
    file aside;
    val = file_source(v, val, &aside);
    if (!d::grow_one(v) || !copy_in(v->elem_init, &v->a[v->size], val))
        return 0;
    v->size++;
    return 1;
}

LX_API int dyn_pushm_file(dynarr_file* v, const file* val) { return d::push(v, *val); }

LX_API void dyn_pop_file(dynarr_file* v, file* out)
{
    file* e = &v->a[--v->size];
    if (out)
        *out = *e;
    release_file{v}(e);
}

LX_API void dyn_popm_file(dynarr_file* v, file* out)
{
    v->size--;
    if (out)
        *out = v->a[v->size];
}

LX_API file* dyn_back_file(dynarr_file* v) { return &v->a[v->size - 1]; }

LX_API int dyn_extend_file(dynarr_file* v, int64_t num) { return d::extend(v, num, DYN_file_SZ); }

LX_API int dyn_insert_file(dynarr_file* v, int64_t i, const file* val)
{
    file aside;
    val = file_source(v, val, &aside);
    return d::grow_one(v) && file_insert_copies(v, i, val, 1);
}

LX_API int dyn_insertm_file(dynarr_file* v, int64_t i, const file* val)
{
    return d::insert(v, i, *val);
}

LX_API int dyn_insert_array_file(dynarr_file* v, int64_t i, const file* vals, int64_t num)
{
    const d::stable_source<file> src(vals, num, v->a, v->capacity);
    if (num > 0 && !src.get())
        return 0;
    return d::grow_by(v, num, DYN_file_SZ) && file_insert_copies(v, i, src.get(), num);
}

LX_API int dyn_insert_arraym_file(dynarr_file* v, int64_t i, const file* vals, int64_t num)
{
    return d::insert_array(v, i, vals, num, DYN_file_SZ);
}

/* The old element is gone (handed to out or released) before the copy, so a failed copy
 * leaves nothing to keep in slot i: it is closed. */
LX_API int dyn_replace_file(dynarr_file* v, int64_t i, const file* val, file* out)
{
    /* Replacing an element with a copy of itself: the copy is made before the release, and
     * a byte copy changes nothing at all. */
    if (!out && d::points_into(val, &v->a[i], 1)) {
        if (!v->elem_init)
            return 1;
        file copy;
        const bool ok = v->elem_init(&copy, val) != 0;
        release_file{v}(&v->a[i]);
        if (!ok) {
            d::close_gap(v, i, 1);
            return 0;
        }
        v->a[i] = copy;
        return 1;
    }
    if (out)
        *out = v->a[i];
    else
        release_file{v}(&v->a[i]);
    if (copy_in(v->elem_init, &v->a[i], val))
        return 1;
    d::close_gap(v, i, 1);
    return 0;
}

LX_API void dyn_replacem_file(dynarr_file* v, int64_t i, const file* val, file* out)
{
    if (out)
        *out = v->a[i];
    v->a[i] = *val;
}

LX_API void dyn_erase_file(dynarr_file* v, int64_t start, int64_t end)
{
    d::erase(v, start, end, release_file{v});
}

LX_API void dyn_remove_file(dynarr_file* v, int64_t start, int64_t end)
{
    d::erase(v, start, end, d::no_release{});
}

LX_API int dyn_reserve_file(dynarr_file* v, int64_t num) { return d::reserve(v, num, DYN_file_SZ); }

LX_API int dyn_set_cap_file(dynarr_file* v, int64_t num)
{
    return d::set_cap(v, num, release_file{v});
}

LX_API int dyn_set_val_sz_file(dynarr_file* v, const file* val)
{
    return file_set_val(v, val, v->size, v->size);
}

/* Without elem_free the size stays as it was although every slot receives a copy. */
LX_API int dyn_set_val_cap_file(dynarr_file* v, const file* val)
{
    return file_set_val(v, val, v->capacity, v->elem_free ? v->capacity : v->size);
}

LX_API void dyn_clear_file(dynarr_file* v) { d::clear(v, release_file{v}); }

LX_API void dyn_free_file_heap(dynarr_file* v) { d::free_heap(v, release_file{v}); }

LX_API void dyn_free_file(dynarr_file* v) { d::free_in_place(v, release_file{v}); }

} // extern "C"
