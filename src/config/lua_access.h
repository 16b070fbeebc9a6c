/* lua_access.h - typed accessors over a Lua 5.4 state: fetch a global by name,
 * check its kind, hand out a plain value. The try_ readers log and fall back; the
 * get_ readers end the process through ovo_lua_error (exit code 1).
 *
 * Every reader leaves the stack as it found it. Heap strings handed out belong to
 * the caller (free). Only Lua's own API is used: nothing is registered in the state.
 */
#ifndef LX_CONFIG_LUA_ACCESS_H
#define LX_CONFIG_LUA_ACCESS_H

#include <stddef.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

typedef struct lua_State lua_State;

/* Called for each key/value pair of a walked table (key at -2, value at -1);
 * nonzero goes on, zero stops the walk. */
typedef int (*lua_table_fn)(lua_State* L, void* user);

/* Prints the message to standard error, closes L and exits with code 1. */
LX_API void ovo_lua_error(lua_State* L, const char* fmt, ...)
    __attribute__((noreturn, format(printf, 2, 3)));
/* Prints the message to standard error; returns what the print returns. */
LX_API int lh_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

LX_API int try_int(lua_State* L, const char* name, int* found);
LX_API int try_int_clamp_dflt(lua_State* L, const char* name, int min, int max, int dflt);
LX_API int get_int(lua_State* L, const char* name);
LX_API int get_int_clamp(lua_State* L, const char* name, int min, int max);

LX_API double try_number(lua_State* L, const char* name, int* found);
LX_API double try_number_clamp_dflt(lua_State* L, const char* name, double min, double max,
                                    double dflt);
LX_API double get_number(lua_State* L, const char* name);
LX_API double get_number_clamp(lua_State* L, const char* name, double min, double max);

LX_API int try_bool(lua_State* L, const char* name, int* found);
LX_API int try_bool_dflt(lua_State* L, const char* name, int dflt);
LX_API int get_bool(lua_State* L, const char* name);

LX_API char* try_str(lua_State* L, const char* name);
LX_API char* try_str_dflt(lua_State* L, const char* name, const char* dflt);
LX_API char* get_str(lua_State* L, const char* name);
/* Copies the string with its NUL into buf when it fits (length <= size - 1). */
LX_API int try_strbuf(lua_State* L, const char* name, char* buf, size_t size);
LX_API int get_strbuf(lua_State* L, const char* name, char* buf, size_t size);
/* Items 1..#t, up to the first nil, as heap strings into a heap array stored in
 * *out; returns the count. */
LX_API int try_str_array(lua_State* L, const char* name, char*** out);
LX_API int get_str_array(lua_State* L, const char* name, char*** out);

/* Calls the global function func; sig gives the argument letters (b d i f s), then
 * optionally '>' and the result letters. The results stay on the stack. Returns 0. */
LX_API int call_va(lua_State* L, const char* func, const char* sig, ...);
/* Prints the whole stack to standard output, one line. */
LX_API void stackDump(lua_State* L);
/* Walks the table at the (stack-top relative) index; 1 when the walk finished, 0
 * when fn stopped it (its key and value are then left on the stack). */
LX_API int map_table(lua_State* L, int index, lua_table_fn fn, void* user);
/* The same over the table of globals, which stays on the stack. */
LX_API int loop_globals(lua_State* L, lua_table_fn fn, void* user);

LX_END_DECLS

#endif
