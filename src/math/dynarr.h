/* dynarr.h - growable arrays: one record layout {a, size, capacity} per element type.
 *
 * Three variants share the layout and the growth rules: plain values (dynarr_i and the
 * GL object lists), owned heap strings (dynarr_str) and elements with release/copy
 * callbacks (core/file.h instantiates the last for directory rows). Functions returning int give 1
 * on success and 0 when an allocation failed; a request whose size is negative or overflows fails
 * the same way. A record of three zero fields is a valid empty array, and so is a freed record.
 */
#ifndef LX_MATH_DYNARR_H
#define LX_MATH_DYNARR_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"

/* The record of an instance; NAME is the type name used in function names. */
#define LX_DYNARR_RECORD(T, NAME)                                                                  \
    typedef struct dynarr_##NAME {                                                                 \
        T* a;                                                                                      \
        int64_t size;                                                                              \
        int64_t capacity;                                                                          \
    } dynarr_##NAME

#define LX_DYNARR_ASSERT_LAYOUT(NAME)                                                              \
    LX_STATIC_ASSERT(offsetof(dynarr_##NAME, a) == 0 && offsetof(dynarr_##NAME, size) == 8 &&      \
                         offsetof(dynarr_##NAME, capacity) == 16,                                  \
                     "dynarr_" #NAME " layout")

/* Declares the record, the 21 functions and the start-size global START of a plain-value
 * instance. Use inside LX_BEGIN_DECLS / LX_END_DECLS, followed by a semicolon. */
#define LX_DYNARR_DECLARE_AS(T, NAME, START)                                                       \
    LX_DYNARR_RECORD(T, NAME);                                                                     \
    LX_DYNARR_ASSERT_LAYOUT(NAME);                                                                 \
    LX_API dynarr_##NAME* dyn_##NAME##_heap(int64_t size, int64_t capacity);                       \
    LX_API dynarr_##NAME* dyn_init_##NAME##_heap(const T* vals, int64_t num);                      \
    LX_API int dyn_##NAME(dynarr_##NAME* v, int64_t size, int64_t capacity);                       \
    LX_API int dyn_init_##NAME(dynarr_##NAME* v, const T* vals, int64_t num);                      \
    LX_API int dyn_copyc_##NAME(dynarr_##NAME* dst, const dynarr_##NAME* src);                     \
    LX_API int dyn_copy_##NAME(dynarr_##NAME* dst, const dynarr_##NAME* src);                      \
    LX_API int dyn_push_##NAME(dynarr_##NAME* v, T val);                                           \
    LX_API T dyn_pop_##NAME(dynarr_##NAME* v);                                                     \
    LX_API T* dyn_back_##NAME(dynarr_##NAME* v);                                                   \
    LX_API int dyn_extend_##NAME(dynarr_##NAME* v, int64_t num);                                   \
    LX_API int dyn_insert_##NAME(dynarr_##NAME* v, int64_t i, T val);                              \
    LX_API int dyn_insert_array_##NAME(dynarr_##NAME* v, int64_t i, const T* vals, int64_t num);   \
    LX_API T dyn_replace_##NAME(dynarr_##NAME* v, int64_t i, T val);                               \
    LX_API void dyn_erase_##NAME(dynarr_##NAME* v, int64_t start, int64_t end);                    \
    LX_API int dyn_reserve_##NAME(dynarr_##NAME* v, int64_t num);                                  \
    LX_API int dyn_set_cap_##NAME(dynarr_##NAME* v, int64_t num);                                  \
    LX_API void dyn_set_val_sz_##NAME(dynarr_##NAME* v, T val);                                    \
    LX_API void dyn_set_val_cap_##NAME(dynarr_##NAME* v, T val);                                   \
    LX_API void dyn_clear_##NAME(dynarr_##NAME* v);                                                \
    LX_API void dyn_free_##NAME##_heap(dynarr_##NAME* v);                                          \
    LX_API void dyn_free_##NAME(dynarr_##NAME* v);                                                 \
    LX_API extern int64_t START

/* The instance for a type whose name is T itself, with start size DYN_<T>_SZ. */
#define LX_DYNARR_DECLARE(T) LX_DYNARR_DECLARE_AS(T, T, DYN_##T##_SZ)

LX_BEGIN_DECLS

/* ---- plain values: int ------------------------------------------------------------------- */

LX_DYNARR_DECLARE_AS(int, i, DYN_I_START_SZ);

/* ---- owned strings ------------------------------------------------------------------------
 * Every slot below size holds NULL or a heap string the array releases with free. Strings
 * passed in are duplicated unless the function name carries an 'm' (the array then takes
 * the pointer itself). A duplicate that cannot be allocated silently becomes NULL. */

LX_DYNARR_RECORD(char*, str);
LX_DYNARR_ASSERT_LAYOUT(str);

LX_API extern int64_t DYN_STR_START_SZ;

/* NULL for NULL; also NULL when the copy cannot be allocated. */
LX_API char* dyn_strdup(const char* s);
/* The storage is zero-filled: every slot, those below size included, starts NULL. */
LX_API dynarr_str* dyn_str_heap(int64_t size, int64_t capacity);
LX_API dynarr_str* dyn_init_str_heap(const char* const* strs, int64_t num);
LX_API int dyn_str(dynarr_str* v, int64_t size, int64_t capacity);
LX_API int dyn_init_str(dynarr_str* v, const char* const* strs, int64_t num);
LX_API int dyn_copyc_str(dynarr_str* dst, const dynarr_str* src);
/* The destination's previous strings are overwritten, not released: clear it first. */
LX_API int dyn_copy_str(dynarr_str* dst, const dynarr_str* src);
LX_API int dyn_push_str(dynarr_str* v, const char* s);
LX_API int dyn_pushm_str(dynarr_str* v, char* s);
/* buf, when not NULL, receives the string's characters (strcpy) before it is released. */
LX_API void dyn_pop_str(dynarr_str* v, char* buf);
LX_API char** dyn_back_str(dynarr_str* v);
/* The new slots are NULL. */
LX_API int dyn_extend_str(dynarr_str* v, int64_t num);
LX_API int dyn_insert_str(dynarr_str* v, int64_t i, const char* s);
LX_API int dyn_insertm_str(dynarr_str* v, int64_t i, char* s);
LX_API int dyn_insert_array_str(dynarr_str* v, int64_t i, const char* const* strs, int64_t num);
LX_API int dyn_insert_arraym_str(dynarr_str* v, int64_t i, char* const* strs, int64_t num);
LX_API void dyn_replace_str(dynarr_str* v, int64_t i, const char* s, char* buf);
LX_API void dyn_erase_str(dynarr_str* v, int64_t start, int64_t end);
/* Closes the gap without releasing: the caller keeps a[start] to a[end]. */
LX_API void dyn_remove_str(dynarr_str* v, int64_t start, int64_t end);
LX_API int dyn_reserve_str(dynarr_str* v, int64_t num);
LX_API int dyn_set_cap_str(dynarr_str* v, int64_t num);
LX_API void dyn_set_val_sz_str(dynarr_str* v, const char* s);
/* Fills every slot up to capacity and makes size equal to capacity. */
LX_API void dyn_set_val_cap_str(dynarr_str* v, const char* s);
LX_API void dyn_clear_str(dynarr_str* v);
LX_API void dyn_free_str_heap(dynarr_str* v);
LX_API void dyn_free_str(dynarr_str* v);

/* Element callbacks of the callback variant: elem_free releases what an element owns (not
 * its slot); elem_init copies src into the slot dst and returns nonzero on success. */
typedef void (*dyn_elem_free_fn)(void* elem);
typedef int (*dyn_elem_init_fn)(void* dst, const void* src);

LX_END_DECLS

#endif
