/* lua_access.cpp - the typed global readers, the signature-driven caller, the stack
 * printer and the table walkers. Integers are clamped while still 64-bit, so a
 * value beyond int never wraps into range; NaN is refused as a number.
 */
#include "config/lua_access.h"

#include <SDL2/SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads typed Lua globals, calls Lua functions by a signature string and walks tables for C
// callers. The lua_read_ helpers fetch a global, classify it and restore the stack; the public
// readers turn that result into their own policy. In the try_ family a missing global quietly
// gives zero, null or the default, and a wrong kind is also logged. The get_ family ends the
// program through ovo_lua_error, which does not return, so code after such a call relies on that.
// Strings are handed out as heap copies, except those from call_va, which stay owned by Lua.
constexpr char kIntKind[] = "'%s', should be an integer\n";
/* The try_ readers' wording; the get_ readers say "a number". */
constexpr char kTryNumberKind[] = "'%s', should be an number\n";
constexpr char kNumberKind[] = "'%s', should be a number\n";
constexpr char kBoolKind[] = "'%s', should be a boolean\n";
constexpr char kStrKind[] = "'%s', should be a string\n";
constexpr char kTooLong[] = "'%s' is too long for provided string buffer\n";
constexpr char kMissing[] = "global var '%s' does not exist\n";
constexpr char kArrayKind[] = "'%s', should be a table (array of strings)\n";
constexpr char kItemKind[] = "expected a string\n";

/* The global's integer value when Lua's integer conversion accepts it. */
bool lua_read_integer(lua_State* L, const char* name, lua_Integer* v, bool* present)
{
    // Lua's conversion is wider than a type test: 3.0 and the string "10" are accepted, 2.5 is
    // not. present separates a missing global from one of the wrong kind, which is what the
    // callers log.
    lua_getglobal(L, name);
    *present = !lua_isnil(L, -1);
    int ok = 0;
    *v = lua_tointegerx(L, -1, &ok);
    lua_pop(L, 1);
    return ok != 0;
}

/* The global's number; NaN counts as the wrong kind, since nothing that reads
 * it (clamps, the writer) can give it a meaning. */
bool lua_read_number(lua_State* L, const char* name, double* v, bool* present)
{
    lua_getglobal(L, name);
    *present = !lua_isnil(L, -1);
    int ok = 0;
    *v = (double)lua_tonumberx(L, -1, &ok);
    lua_pop(L, 1);
    return ok != 0 && !std::isnan(*v);
}

// The bounds default to the int range, so the cast always fits: 4294967301 becomes 2147483647,
// where a plain cast would typically give 5.
int lua_narrow(lua_Integer v, lua_Integer lo = INT32_MIN, lua_Integer hi = INT32_MAX)
{
    return (int)(v < lo ? lo : v >= hi ? hi : v);
}

// NaN fails both comparisons and would pass through unclamped; lua_read_number refuses it
// beforehand.
double lua_clamp_number(double v, double lo, double hi) { return v < lo ? lo : v >= hi ? hi : v; }

/* Reads a boolean global: 1 true, 0 false, -1 missing, -2 another kind. */
int lua_read_bool(lua_State* L, const char* name)
{
    // There is no truthiness here: 0 or "false" counts as another kind, not as a boolean.
    lua_getglobal(L, name);
    const int t = lua_type(L, -1);
    const int r = t == LUA_TBOOLEAN ? lua_toboolean(L, -1) : t == LUA_TNIL ? -1 : -2;
    lua_pop(L, 1);
    return r;
}

// Copies len + 1 bytes, so s must have a terminator at s[len], as Lua strings do. Zero bytes
// inside the text are kept. Null when memory runs out.
char* lua_dup_text(const char* s, size_t len)
{
    char* p = static_cast<char*>(std::malloc(len + 1));
    if (p)
        std::memcpy(p, s, len + 1);
    return p;
}

/* The global's heap copy: kind 1 copied, 0 missing, -1 not a string. */
int lua_read_str(lua_State* L, const char* name, char** out)
{
    *out = nullptr;
    lua_getglobal(L, name);
    const int t = lua_type(L, -1);
    int r = t == LUA_TNIL ? 0 : -1;
    // The strict type test leaves numbers out, although Lua could convert them.
    if (t == LUA_TSTRING) {
        size_t len = 0;
        // The copy is made before the pop, because Lua may collect the string once it has left the
        // stack.
        const char* s = lua_tolstring(L, -1, &len);
        *out = lua_dup_text(s, len);
        r = 1;
    }
    lua_pop(L, 1);
    return r;
}

enum class strbuf_result { copied, missing, wrong_kind, too_long };

strbuf_result lua_read_strbuf(lua_State* L, const char* name, char* buf, size_t size)
{
    lua_getglobal(L, name);
    const int t = lua_type(L, -1);
    strbuf_result r = t == LUA_TNIL ? strbuf_result::missing : strbuf_result::wrong_kind;
    if (t == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        r = strbuf_result::too_long;
        // The strict comparison leaves room for the terminator: 7 characters need a size of 8. A
        // text that does not fit is not cut; the buffer stays as it was.
        if (buf && len < size) {
            std::memcpy(buf, s, len + 1);
            r = strbuf_result::copied;
        }
    }
    lua_pop(L, 1);
    return r;
}

/* Shared by both array readers; fatal selects the get_ behaviour. The items end
 * at #t or at the first nil: a sparse table's border can be near 2^31 over a
 * handful of entries. They are gathered in a table of the state first, so an
 * __index that raises part way leaves nothing behind, and copied to the heap only
 * once no Lua call is left that could raise. */
int lua_read_str_array(lua_State* L, const char* name, char*** out, bool fatal)
{
    // Out is written on success alone, so a caller that gets 0 must have set its pointer
    // beforehand. On success the caller owns both the array and the strings in it.
    if (!out)
        return 0;
    lua_getglobal(L, name);
    const int t = lua_type(L, -1);
    if (t != LUA_TTABLE) {
        lua_pop(L, 1);
        if (fatal)
            ovo_lua_error(L, t == LUA_TNIL ? kMissing : kArrayKind, name);
        if (t != LUA_TNIL)
            SDL_Log(kArrayKind, name);
        return 0;
    }
    const lua_Unsigned border = lua_rawlen(L, -1);
    lua_newtable(L);
    lua_Integer n = 0;
    // The second limit keeps the count within the int that is returned.
    while ((lua_Unsigned)n < border && n < INT32_MAX) {
        const int it = lua_geti(L, -2, n + 1);
        // The count ends before the gap: if the border of {"a", nil, "c"} is 3, the result is
        // still 1.
        if (it == LUA_TNIL) {
            lua_pop(L, 1);
            break;
        }
        if (it != LUA_TSTRING) {
            if (fatal)
                ovo_lua_error(L, kItemKind);
            SDL_Log(kItemKind);
        }
        /* A number keeps its text form; an item with none (a table, a boolean)
         * becomes an empty string, so the caller never meets a NULL entry. */
        if (it == LUA_TSTRING || it == LUA_TNUMBER) {
            // Called for its side effect: it turns a number into a string in the stack slot, so
            // the gathering table holds strings alone and the script's own table is unchanged.
            lua_tolstring(L, -1, nullptr);
        } else {
            lua_pop(L, 1);
            lua_pushliteral(L, "");
        }
        lua_rawseti(L, -2, ++n);
    }
    // At least one slot is allocated, so an empty table still gives a non-null array with a count
    // of 0.
    char** arr = static_cast<char**>(std::calloc(n ? (size_t)n : 1, sizeof(char*)));
    if (!arr) {
        lua_pop(L, 2);
        return 0;
    }
    for (lua_Integer i = 1; i <= n; i++) {
        lua_rawgeti(L, -1, i);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        arr[i - 1] = lua_dup_text(s, len);
        lua_pop(L, 1);
    }
    // Removes the gathering table and the global.
    lua_pop(L, 2);
    *out = arr;
    return (int)n;
}

/* The text of an error value, whatever its kind. */
const char* lua_error_text(lua_State* L, int idx)
{
    const int t = lua_type(L, idx);
    // lua_tostring gives null for a table or nil, which must not reach a %s, so the type name
    // stands in.
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
        return lua_tostring(L, idx);
    return lua_typename(L, t);
}

} // namespace

extern "C" {

// The message is printed before the state is closed, since its arguments may point to strings the
// state owns. L may be null when there is no state to close.
void ovo_lua_error(lua_State* L, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fflush(stderr);
    if (L)
        lua_close(L);
    std::exit(1);
}

int lh_log(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    return n;
}

int try_int(lua_State* L, const char* name, int* found)
{
    // Cleared first, so every failing path reports 0 and the caller can tell a stored 0 from an
    // absent one.
    if (found)
        *found = 0;
    lua_Integer v = 0;
    bool present = false;
    if (!lua_read_integer(L, name, &v, &present)) {
        if (present)
            SDL_Log(kIntKind, name);
        return 0;
    }
    if (found)
        *found = 1;
    return lua_narrow(v);
}

int try_int_clamp_dflt(lua_State* L, const char* name, int min, int max, int dflt)
{
    lua_Integer v = 0;
    bool present = false;
    if (!lua_read_integer(L, name, &v, &present)) {
        if (present)
            SDL_Log(kIntKind, name);
        // The default is returned as given, without being clamped to min and max.
        return dflt;
    }
    return lua_narrow(v, min, max);
}

int get_int(lua_State* L, const char* name)
{
    lua_Integer v = 0;
    bool present = false;
    // A missing global ends the program too, with the same wording as a wrong kind.
    if (!lua_read_integer(L, name, &v, &present))
        ovo_lua_error(L, kIntKind, name);
    return lua_narrow(v);
}

int get_int_clamp(lua_State* L, const char* name, int min, int max)
{
    lua_Integer v = 0;
    bool present = false;
    if (!lua_read_integer(L, name, &v, &present))
        ovo_lua_error(L, kIntKind, name);
    return lua_narrow(v, min, max);
}

double try_number(lua_State* L, const char* name, int* found)
{
    if (found)
        *found = 0;
    double v = 0;
    bool present = false;
    if (!lua_read_number(L, name, &v, &present)) {
        if (present)
            SDL_Log(kTryNumberKind, name);
        return 0;
    }
    if (found)
        *found = 1;
    return v;
}

double try_number_clamp_dflt(lua_State* L, const char* name, double min, double max, double dflt)
{
    double v = 0;
    bool present = false;
    if (!lua_read_number(L, name, &v, &present)) {
        if (present)
            SDL_Log(kTryNumberKind, name);
        return dflt;
    }
    // Infinities pass the reader and end at one of the bounds.
    return lua_clamp_number(v, min, max);
}

double get_number(lua_State* L, const char* name)
{
    double v = 0;
    bool present = false;
    if (!lua_read_number(L, name, &v, &present))
        ovo_lua_error(L, kNumberKind, name);
    return v;
}

double get_number_clamp(lua_State* L, const char* name, double min, double max)
{
    double v = 0;
    bool present = false;
    if (!lua_read_number(L, name, &v, &present))
        ovo_lua_error(L, kNumberKind, name);
    return lua_clamp_number(v, min, max);
}

int try_bool(lua_State* L, const char* name, int* found)
{
    if (found)
        *found = 0;
    const int r = lua_read_bool(L, name);
    if (r == -2)
        SDL_Log(kBoolKind, name);
    if (r < 0)
        return 0;
    if (found)
        *found = 1;
    return r;
}

int try_bool_dflt(lua_State* L, const char* name, int dflt)
{
    const int r = lua_read_bool(L, name);
    if (r == -2)
        SDL_Log(kBoolKind, name);
    // The default is not reduced to 0 or 1, so a caller can pass -1 to recognise an unset value.
    return r < 0 ? dflt : r;
}

int get_bool(lua_State* L, const char* name)
{
    const int r = lua_read_bool(L, name);
    if (r < 0)
        ovo_lua_error(L, kBoolKind, name);
    return r;
}

// The result is a heap copy for the caller to free, or null.
char* try_str(lua_State* L, const char* name)
{
    char* s = nullptr;
    if (lua_read_str(L, name, &s) < 0)
        SDL_Log(kStrKind, name);
    return s;
}

char* try_str_dflt(lua_State* L, const char* name, const char* dflt)
{
    char* s = nullptr;
    if (lua_read_str(L, name, &s) < 0)
        SDL_Log(kStrKind, name);
    // The pointer decides, not the kind, so a missing global, a wrong kind and a failed copy all
    // get the default. It is copied as well, so the caller frees the result in the same way in
    // either case.
    if (!s && dflt)
        s = lua_dup_text(dflt, std::strlen(dflt));
    return s;
}

char* get_str(lua_State* L, const char* name)
{
    char* s = nullptr;
    if (lua_read_str(L, name, &s) <= 0)
        ovo_lua_error(L, kStrKind, name);
    return s;
}

int try_strbuf(lua_State* L, const char* name, char* buf, size_t size)
{
    switch (lua_read_strbuf(L, name, buf, size)) {
    case strbuf_result::copied:
        return 1;
    case strbuf_result::missing:
        return 0;
    case strbuf_result::wrong_kind:
        SDL_Log(kStrKind, name);
        return 0;
    case strbuf_result::too_long:
        SDL_Log(kTooLong, name);
        return 0;
    }
    return 0;
}

int get_strbuf(lua_State* L, const char* name, char* buf, size_t size)
{
    // The error cases need no break, because ovo_lua_error exits.
    switch (lua_read_strbuf(L, name, buf, size)) {
    case strbuf_result::copied:
        return 1;
    case strbuf_result::missing:
        ovo_lua_error(L, kMissing, name);
    case strbuf_result::wrong_kind:
        ovo_lua_error(L, kStrKind, name);
    case strbuf_result::too_long:
        ovo_lua_error(L, kTooLong, name);
    }
    return 0;
}

int try_str_array(lua_State* L, const char* name, char*** out)
{
    return lua_read_str_array(L, name, out, false);
}

int get_str_array(lua_State* L, const char* name, char*** out)
{
    return lua_read_str_array(L, name, out, true);
}

// Letters before '>' describe arguments, those after it results: "di>s" takes two ints and a const
// char** for one string. Float arguments are passed as double, and result pointers must be int*,
// double* or const char** to match their letters.
int call_va(lua_State* L, const char* func, const char* sig, ...)
{
    va_list vl;
    va_start(vl, sig);
    // The function has to lie below its arguments, as lua_pcall expects.
    lua_getglobal(L, func);
    int nargs = 0;
    for (; *sig && *sig != '>'; sig++, nargs++) {
        luaL_checkstack(L, 1, "too many arguments");
        switch (*sig) {
        case 'b':
            lua_pushboolean(L, va_arg(vl, int));
            break;
        case 'd':
        case 'i':
            lua_pushinteger(L, va_arg(vl, int));
            break;
        case 'f':
            lua_pushnumber(L, va_arg(vl, double));
            break;
        case 's':
            lua_pushstring(L, va_arg(vl, const char*));
            break;
        default:
            va_end(vl);
            ovo_lua_error(L, "invalid option (%c)\n", *sig);
        }
    }
    if (*sig == '>')
        sig++;
    // What remains of sig is one letter per result. Without a '>' it is empty and the function's
    // results are dropped.
    const int nres = (int)std::strlen(sig);
    luaL_checkstack(L, nres, "too many results");
    if (lua_pcall(L, nargs, nres, 0) != LUA_OK) {
        va_end(vl);
        ovo_lua_error(L, "ovo_lua_error calling '%s': %s\n", func, lua_error_text(L, -1));
    }
    for (int j = 0; j < nres; j++) {
        // The first result lies deepest: with two results the indices are -2 and -1.
        const int idx = j - nres;
        int ok = 0;
        switch (sig[j]) {
        case 'b':
            *va_arg(vl, int*) = lua_toboolean(L, idx);
            break;
        case 'd':
        case 'i': {
            const lua_Integer v = lua_tointegerx(L, idx, &ok);
            if (!ok)
                ovo_lua_error(L, "wrong result type\n");
            *va_arg(vl, int*) = lua_narrow(v);
            break;
        }
        case 'f': {
            const double v = (double)lua_tonumberx(L, idx, &ok);
            if (!ok)
                ovo_lua_error(L, "wrong result type\n");
            *va_arg(vl, double*) = v;
            break;
        }
        case 's': {
            const int t = lua_type(L, idx);
            // The check also accepts numbers, which lua_tostring converts in place on the stack.
            if (t != LUA_TSTRING && t != LUA_TNUMBER)
                ovo_lua_error(L, "wrong result type\n");
            *va_arg(vl, const char**) = lua_tostring(L, idx);
            break;
        }
        default:
            va_end(vl);
            ovo_lua_error(L, "invalid option (%c)\n", sig[j]);
        }
    }
    va_end(vl);
    // The results are still on the stack, which keeps the returned string pointers valid. The
    // caller pops them once it has finished with the strings.
    return 0;
}

void stackDump(lua_State* L)
{
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; i++) {
        switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
            std::printf(lua_toboolean(L, i) ? "true" : "false");
            break;
        case LUA_TNUMBER:
            if (lua_isinteger(L, i))
                std::printf("%lld", (long long)lua_tointeger(L, i));
            else
                std::printf("%g", (double)lua_tonumber(L, i));
            break;
        // lua_tostring is used on real strings alone, so printing does not convert a number in the
        // stack being inspected.
        case LUA_TSTRING:
            std::printf("'%s'", lua_tostring(L, i));
            break;
        default:
            std::printf("%s", lua_typename(L, lua_type(L, i)));
            break;
        }
        std::printf("  ");
    }
    std::printf("\n");
}

// fn finds the key at -2 and the value at -1 and must leave the stack at that height. It must not
// convert the key in place, or lua_next loses its position. When fn returns 0, the walk stops with
// that key and value still on the stack.
int map_table(lua_State* L, int index, lua_table_fn fn, void* user)
{
    /* The pushed key moves a top-relative table one slot down; absolute and
     * pseudo-indices stay where they are. */
    const int t = (index < 0 && index > LUA_REGISTRYINDEX) ? index - 1 : index;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        if (!fn(L, user))
            return 0;
        lua_pop(L, 1);
    }
    return 1;
}

// Goes through the registry to get the globals table itself. That table stays on the stack
// afterwards, below the key and value if fn stopped the walk.
int loop_globals(lua_State* L, lua_table_fn fn, void* user)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return map_table(L, -1, fn, user);
}

} // extern "C"
