/* dynarr_impl.hpp - the algorithms behind every dynarr_<T> instance (C++ only).
 *
 * Storage, growth and gap moves are written once over the record type and shared by the
 * plain, string and callback variants; LX_DYNARR_DEFINE emits the exported functions of a
 * plain-value instance declared with LX_DYNARR_DECLARE.
 */
#ifndef LX_MATH_DYNARR_IMPL_HPP
#define LX_MATH_DYNARR_IMPL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "math/dynarr.h"

namespace lx::dyn {

template <class R> using elem_t = std::remove_pointer_t<decltype(R::a)>;

/* x + y for counts; false when either is negative or the sum overflows. A negative start
 * size therefore makes growth fail instead of under-allocating. */
inline bool count_sum(int64_t x, int64_t y, int64_t* out)
{
    return x >= 0 && y >= 0 && !__builtin_add_overflow(x, y, out);
}

/* Bytes for count elements, capped at PTRDIFF_MAX so pointer arithmetic over the block
 * stays defined. */
template <class T> bool byte_size(int64_t count, size_t* out)
{
    if (count < 0 || static_cast<uint64_t>(count) > PTRDIFF_MAX / sizeof(T))
        return false;
    *out = static_cast<size_t>(count) * sizeof(T);
    return true;
}

/* Element moves; n may be 0 with a NULL array, which memmove must not see. */
template <class T> void move_elems(T* dst, const T* src, int64_t n)
{
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(T));
}

/* True when p lies inside the n elements from a. Compared as addresses: p may belong to
 * another object entirely. */
template <class T> bool points_into(const void* p, const T* a, int64_t n)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(a);
    return a && n > 0 && x >= lo && x - lo < static_cast<uint64_t>(n) * sizeof(T);
}

/* The num values an insert reads, held still. Values taken from the array itself would be
 * freed by its growth or shifted by the gap the insert opens, so those are copied aside
 * first; any other source is used in place. The copy is of bytes: what the elements own
 * stays where it is. */
template <class T> class stable_source {
  public:
    stable_source(const T* vals, int64_t num, const T* a, int64_t capacity) : vals_(vals)
    {
        if (num <= 0 || !vals || !a)
            return;
        const uintptr_t lo = reinterpret_cast<uintptr_t>(a), v = reinterpret_cast<uintptr_t>(vals);
        const uint64_t span = static_cast<uint64_t>(capacity) * sizeof(T);
        const uint64_t len = static_cast<uint64_t>(num) * sizeof(T);
        if (v + len <= lo || v >= lo + span)
            return;
        copy_ = static_cast<T*>(std::malloc(len));
        if (copy_)
            std::memcpy(static_cast<void*>(copy_), vals, len);
        vals_ = copy_;
    }
    ~stable_source() { std::free(copy_); }
    stable_source(const stable_source&) = delete;
    stable_source& operator=(const stable_source&) = delete;

    /* NULL when the copy aside could not be made. */
    const T* get() const { return vals_; }

  private:
    const T* vals_;
    T* copy_ = nullptr;
};

/* Resizes the storage to exactly cap elements and records the capacity. Capacity 0
 * releases the storage and leaves a NULL rather than asking realloc for 0 bytes, whose
 * result is implementation-defined. On failure nothing changes. */
template <class R> bool set_storage(R* v, int64_t cap)
{
    using T = elem_t<R>;
    if (cap == 0) {
        std::free(v->a);
        v->a = nullptr;
        v->capacity = 0;
        return true;
    }
    size_t bytes;
    if (!byte_size<T>(cap, &bytes))
        return false;
    void* p = std::realloc(v->a, bytes);
    if (!p)
        return false;
    v->a = static_cast<T*>(p);
    v->capacity = cap;
    return true;
}

/* Start capacity: the given one when it exceeds size (or equals a nonzero size),
 * otherwise size + start. The record is taken as uninitialised and ends empty on failure. */
template <class R> bool construct(R* v, int64_t size, int64_t capacity, int64_t start)
{
    v->a = nullptr;
    v->size = 0;
    v->capacity = 0;
    if (size < 0)
        return false;
    int64_t cap = capacity;
    if (!(capacity > size || (capacity == size && size != 0)) && !count_sum(size, start, &cap))
        return false;
    if (!set_storage(v, cap))
        return false;
    v->size = size;
    return true;
}

/* Storage for num + start elements with size still 0, ready to be filled with num values. */
template <class R> bool construct_for(R* v, int64_t num, int64_t start)
{
    v->a = nullptr;
    v->size = 0;
    v->capacity = 0;
    int64_t cap;
    return num >= 0 && count_sum(num, start, &cap) && set_storage(v, cap);
}

/* A heap record set up by init, which must leave no storage behind when it fails. */
template <class R, class Init> R* heap_record(Init init)
{
    R* v = static_cast<R*>(std::malloc(sizeof(R)));
    if (v && !init(v)) {
        std::free(v);
        return nullptr;
    }
    return v;
}

/* Room for one more element: a full array grows to 2 * capacity + 2. */
template <class R> bool grow_one(R* v)
{
    if (v->size < v->capacity)
        return true;
    int64_t cap;
    if (__builtin_mul_overflow(v->capacity, int64_t{2}, &cap) || !count_sum(cap, 2, &cap))
        return false;
    return set_storage(v, cap);
}

/* Room for num more elements: when short, capacity grows to capacity + num + start. */
template <class R> bool grow_by(R* v, int64_t num, int64_t start)
{
    int64_t need, cap;
    if (!count_sum(v->size, num, &need))
        return false;
    if (v->capacity >= need)
        return true;
    return count_sum(v->capacity, num, &cap) && count_sum(cap, start, &cap) && set_storage(v, cap);
}

/* The start size is added to the request, not to the old capacity. */
template <class R> bool reserve(R* v, int64_t num, int64_t start)
{
    if (v->capacity >= num)
        return true;
    int64_t cap;
    return count_sum(num, start, &cap) && set_storage(v, cap);
}

/* Shifts a[i..size) up by num places; the num slots at i are left unset. */
template <class R> void open_gap(R* v, int64_t i, int64_t num)
{
    move_elems(v->a + i + num, v->a + i, v->size - i);
    v->size += num;
}

/* Drops the count slots at start without releasing them. */
template <class R> void close_gap(R* v, int64_t start, int64_t count)
{
    move_elems(v->a + start, v->a + start + count, v->size - start - count);
    v->size -= count;
}

/* ---- operations taking a release action for what an element owns -------------------- */

struct no_release {
    template <class T> void operator()(T*) const {}
};

/* An empty range (start > end) erases nothing. */
template <class R, class Release> void erase(R* v, int64_t start, int64_t end, Release release)
{
    if (start > end)
        return;
    for (int64_t k = start; k <= end; k++)
        release(&v->a[k]);
    close_gap(v, start, end - start + 1);
}

/* Elements past num are released from the top down before the storage shrinks; the cut
 * of size stays even when the reallocation fails. */
template <class R, class Release> bool set_cap(R* v, int64_t num, Release release)
{
    if (num < 0)
        return false;
    for (; v->size > num; v->size--)
        release(&v->a[v->size - 1]);
    return set_storage(v, num);
}

template <class R, class Release> void clear(R* v, Release release)
{
    for (int64_t k = 0; k < v->size; k++)
        release(&v->a[k]);
    v->size = 0;
}

/* Leaves a valid empty record that may be used again at once. */
template <class R, class Release> void free_in_place(R* v, Release release)
{
    clear(v, release);
    std::free(v->a);
    v->a = nullptr;
    v->capacity = 0;
}

template <class R, class Release> void free_heap(R* v, Release release)
{
    if (!v)
        return;
    free_in_place(v, release);
    std::free(v);
}

/* ---- plain-value operations (byte copies; also the move forms of the other variants) - */

template <class R> bool init_values(R* v, const elem_t<R>* vals, int64_t num, int64_t start)
{
    if (!construct_for(v, num, start))
        return false;
    move_elems(v->a, vals, num);
    v->size = num;
    return true;
}

/* Assignment: dst's storage takes src's capacity; on failure dst is unchanged. */
template <class R> bool copy(R* dst, const R* src)
{
    if (!set_storage(dst, src->capacity))
        return false;
    move_elems(dst->a, src->a, src->size);
    dst->size = src->size;
    return true;
}

template <class R> bool copy_construct(R* dst, const R* src)
{
    dst->a = nullptr;
    dst->size = 0;
    dst->capacity = 0;
    return copy(dst, src);
}

/* val is taken by value: it may be an element of the array, which growth can move. */
template <class R> bool push(R* v, elem_t<R> val)
{
    if (!grow_one(v))
        return false;
    v->a[v->size++] = val;
    return true;
}

template <class R> bool extend(R* v, int64_t num, int64_t start)
{
    if (!grow_by(v, num, start))
        return false;
    v->size += num;
    return true;
}

template <class R> bool insert(R* v, int64_t i, elem_t<R> val)
{
    if (!grow_one(v))
        return false;
    open_gap(v, i, 1);
    v->a[i] = val;
    return true;
}

template <class R>
bool insert_array(R* v, int64_t i, const elem_t<R>* vals, int64_t num, int64_t start)
{
    const stable_source<elem_t<R>> src(vals, num, v->a, v->capacity);
    if ((num > 0 && !src.get()) || !grow_by(v, num, start))
        return false;
    open_gap(v, i, num);
    move_elems(v->a + i, src.get(), num);
    return true;
}

} // namespace lx::dyn

/* Defines the start-size global START (initial value START_VALUE) and the 21 exported
 * functions of a plain-value instance. Use at file scope, followed by a semicolon. */
#define LX_DYNARR_DEFINE_AS(T, NAME, START, START_VALUE)                                           \
    extern "C" {                                                                                   \
    LX_API int64_t START = START_VALUE;                                                            \
    }                                                                                              \
    extern "C" LX_API dynarr_##NAME* dyn_##NAME##_heap(int64_t size, int64_t capacity)             \
    {                                                                                              \
        return lx::dyn::heap_record<dynarr_##NAME>(                                                \
            [&](dynarr_##NAME* v) { return lx::dyn::construct(v, size, capacity, START); });       \
    }                                                                                              \
    extern "C" LX_API dynarr_##NAME* dyn_init_##NAME##_heap(const T* vals, int64_t num)            \
    {                                                                                              \
        return lx::dyn::heap_record<dynarr_##NAME>(                                                \
            [&](dynarr_##NAME* v) { return lx::dyn::init_values(v, vals, num, START); });          \
    }                                                                                              \
    extern "C" LX_API int dyn_##NAME(dynarr_##NAME* v, int64_t size, int64_t capacity)             \
    {                                                                                              \
        return lx::dyn::construct(v, size, capacity, START);                                       \
    }                                                                                              \
    extern "C" LX_API int dyn_init_##NAME(dynarr_##NAME* v, const T* vals, int64_t num)            \
    {                                                                                              \
        return lx::dyn::init_values(v, vals, num, START);                                          \
    }                                                                                              \
    extern "C" LX_API int dyn_copyc_##NAME(dynarr_##NAME* dst, const dynarr_##NAME* src)           \
    {                                                                                              \
        return lx::dyn::copy_construct(dst, src);                                                  \
    }                                                                                              \
    extern "C" LX_API int dyn_copy_##NAME(dynarr_##NAME* dst, const dynarr_##NAME* src)            \
    {                                                                                              \
        return lx::dyn::copy(dst, src);                                                            \
    }                                                                                              \
    extern "C" LX_API int dyn_push_##NAME(dynarr_##NAME* v, T val)                                 \
    {                                                                                              \
        return lx::dyn::push(v, val);                                                              \
    }                                                                                              \
    extern "C" LX_API T dyn_pop_##NAME(dynarr_##NAME* v) { return v->a[--v->size]; }               \
    extern "C" LX_API T* dyn_back_##NAME(dynarr_##NAME* v) { return &v->a[v->size - 1]; }          \
    extern "C" LX_API int dyn_extend_##NAME(dynarr_##NAME* v, int64_t num)                         \
    {                                                                                              \
        return lx::dyn::extend(v, num, START);                                                     \
    }                                                                                              \
    extern "C" LX_API int dyn_insert_##NAME(dynarr_##NAME* v, int64_t i, T val)                    \
    {                                                                                              \
        return lx::dyn::insert(v, i, val);                                                         \
    }                                                                                              \
    extern "C" LX_API int dyn_insert_array_##NAME(dynarr_##NAME* v, int64_t i, const T* vals,      \
                                                  int64_t num)                                     \
    {                                                                                              \
        return lx::dyn::insert_array(v, i, vals, num, START);                                      \
    }                                                                                              \
    extern "C" LX_API T dyn_replace_##NAME(dynarr_##NAME* v, int64_t i, T val)                     \
    {                                                                                              \
        T old = v->a[i];                                                                           \
        v->a[i] = val;                                                                             \
        return old;                                                                                \
    }                                                                                              \
    extern "C" LX_API void dyn_erase_##NAME(dynarr_##NAME* v, int64_t start, int64_t end)          \
    {                                                                                              \
        lx::dyn::erase(v, start, end, lx::dyn::no_release{});                                      \
    }                                                                                              \
    extern "C" LX_API int dyn_reserve_##NAME(dynarr_##NAME* v, int64_t num)                        \
    {                                                                                              \
        return lx::dyn::reserve(v, num, START);                                                    \
    }                                                                                              \
    extern "C" LX_API int dyn_set_cap_##NAME(dynarr_##NAME* v, int64_t num)                        \
    {                                                                                              \
        return lx::dyn::set_cap(v, num, lx::dyn::no_release{});                                    \
    }                                                                                              \
    extern "C" LX_API void dyn_set_val_sz_##NAME(dynarr_##NAME* v, T val)                          \
    {                                                                                              \
        std::fill_n(v->a, v->size, val);                                                           \
    }                                                                                              \
    extern "C" LX_API void dyn_set_val_cap_##NAME(dynarr_##NAME* v, T val)                         \
    {                                                                                              \
        std::fill_n(v->a, v->capacity, val);                                                       \
    }                                                                                              \
    extern "C" LX_API void dyn_clear_##NAME(dynarr_##NAME* v)                                      \
    {                                                                                              \
        lx::dyn::clear(v, lx::dyn::no_release{});                                                  \
    }                                                                                              \
    extern "C" LX_API void dyn_free_##NAME##_heap(dynarr_##NAME* v)                                \
    {                                                                                              \
        lx::dyn::free_heap(v, lx::dyn::no_release{});                                              \
    }                                                                                              \
    extern "C" LX_API void dyn_free_##NAME(dynarr_##NAME* v)                                       \
    {                                                                                              \
        lx::dyn::free_in_place(v, lx::dyn::no_release{});                                          \
    }                                                                                              \
    static_assert(std::is_trivially_copyable_v<T>, "dynarr_" #NAME " elements are byte-copied")

/* The instance for a type whose name is T itself, with start size DYN_<T>_SZ. */
#define LX_DYNARR_DEFINE(T, START_VALUE) LX_DYNARR_DEFINE_AS(T, T, DYN_##T##_SZ, START_VALUE)

#endif
