/* lx_export.h - linkage macros shared by every shader-facing header.
 *
 * Everything the program exports is plain C: shader libraries are built as C
 * or C++ and link against the executable by unmangled name. Headers stay valid
 * C11 and C++20.
 */
#ifndef LX_BASE_EXPORT_H
#define LX_BASE_EXPORT_H

#ifdef __cplusplus
#define LX_BEGIN_DECLS extern "C" {
#define LX_END_DECLS }
#define LX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define LX_BEGIN_DECLS
#define LX_END_DECLS
#define LX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Marks a function or global as part of the executable's export table. */
#define LX_API __attribute__((visibility("default")))

#endif
