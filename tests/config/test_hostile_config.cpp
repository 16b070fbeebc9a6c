/* test_hostile_config.cpp - a seeded run of hostile configuration files: files built
 * from the key table with values of every wrong kind (NaN, huge and negative numbers,
 * integers beyond 2^63, long texts, embedded NULs, invalid UTF-8, deep and metatabled
 * tables, functions, coroutines, userdata, repeated keys, unknown names), and 1 to 3
 * byte mutations of a file the writer wrote. Each file runs in a child process through
 * the typed readers on a plain state, load_config, and the enumeration readers; after
 * each the child checks what came out, and the parent checks how it ended: within the
 * time bound, no crash or sanitizer report, and either every preference in its range
 * (and written and read back unchanged), or the file moved aside with every non-text
 * key at its default, or the designed exit (code 1) on an unknown name with the file left alone.
 *
 * Replay: LX_HOSTILE_SEED=N [LX_HOSTILE_CALLS=files] [LX_HOSTILE_CASE=k]
 * test_config_hostile. A failure prints the seed, the case and the file.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <random>

#include "config_env.h"
#include "core/runtime_records.h"

extern "C" {
/* Sanitizer hooks, present only in sanitized builds. */
__attribute__((weak)) int __lsan_do_recoverable_leak_check(void);
/* A report must not pass for the designed exit code 1. */
__attribute__((used)) const char* __asan_default_options() { return "abort_on_error=1"; }
__attribute__((used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:abort_on_error=1";
}
}

using namespace config_test;

namespace {

/* ---- what the test holds every key to -------------------------------------------------- */

enum class kind { enumeration, integer, number, boolean, command, directory, colors };
/* Where an integer's upper bound comes from when it is not fixed. */
enum class bound { fixed, fps_cap, procs, refresh };

const char* const kFitNames[] = {"BEST_FIT", "STRETCH_TO_FILL", "ACTUAL_SIZE"};
const char* fit_name(int code) { return code >= 0 && code < 3 ? kFitNames[code] : ""; }
const char* resizing_fit_name(int code) { return code >= 0 && code < 2 ? kFitNames[code] : ""; }

struct key_spec {
    const char* name;
    kind k;
    int32_t app_prefs::*ifield;
    float app_prefs::*ffield;
    double lo, hi;
    const char* (*name_of)(int); /* enumeration: "" past the last code */
    bound b;
};

using P = app_prefs;
constexpr key_spec E(const char* n, int32_t P::*f, const char* (*names)(int))
{
    return {n, kind::enumeration, f, nullptr, 0, 0, names, bound::fixed};
}
constexpr key_spec I(const char* n, int32_t P::*f, double lo, double hi, bound b = bound::fixed)
{
    return {n, kind::integer, f, nullptr, lo, hi, nullptr, b};
}
constexpr key_spec N(const char* n, float P::*f, double lo, double hi)
{
    return {n, kind::number, nullptr, f, lo, hi, nullptr, bound::fixed};
}
constexpr key_spec B(const char* n, int32_t P::*f)
{
    return {n, kind::boolean, f, nullptr, 0, 1, nullptr, bound::fixed};
}
constexpr key_spec T(const char* n, kind k)
{
    return {n, k, nullptr, nullptr, 0, 0, nullptr, bound::fixed};
}

const key_spec kKeys[] = {
    E("shader_res_opt", &P::shader_res_opt, shader_res_enum2str),
    I("shader_res_w", &P::shader_res_w, 1, PASS_MAX_WIDTH),
    I("shader_res_h", &P::shader_res_h, 1, PASS_MAX_HEIGHT),
    E("locked_disp_opt", &P::locked_disp_opt, fit_name),
    E("resizing_disp_opt", &P::resizing_disp_opt, resizing_fit_name),
    I("shader_fps", &P::shader_fps, 1, 1000, bound::fps_cap),
    I("shader_threads", &P::shader_threads, 1, 1000, bound::procs),
    E("shader_omp_schedule", &P::shader_omp_schedule, omp_schedule_enum2str),
    I("shader_omp_chunk", &P::shader_omp_chunk, 1, 8192),
    B("safe_reload", &P::safe_reload),
    B("vsync_status", &P::vsync_status),
    B("audio_follows_speed", &P::audio_follows_speed),
    N("mainsound_lookahead", &P::mainsound_lookahead, 0.02, 0.5),
    B("compile_optimized", &P::compile_optimized),
    B("compile_fast_math", &P::compile_fast_math),
    E("compile_flavor", &P::compile_flavor, compile_flavor_enum2str),
    T("compile_cmd_debug_ugl", kind::command),
    T("compile_cmd_optimized_ugl", kind::command),
    T("compile_cmd_debug_glm", kind::command),
    T("compile_cmd_optimized_glm", kind::command),
    T("compile_cmd_debug_ovo", kind::command),
    T("compile_cmd_optimized_ovo", kind::command),
    B("camera_enabled", &P::camera_enabled),
    E("camera_layout", &P::camera_layout, camera_layout_enum2str),
    N("camera_move_speed", &P::camera_move_speed, 0.01, 1000),
    N("camera_look_sens", &P::camera_look_sens, 0.0001, 0.1),
    B("camera_invert_x", &P::camera_invert_x),
    B("camera_invert_y", &P::camera_invert_y),
    N("camera_sprint_mult", &P::camera_sprint_mult, 1, 20),
    I("screencap_fps", &P::screencap_fps, 1, 1000, bound::refresh),
    E("screencap_res", &P::screencap_res, screencap_res_enum2str),
    E("cube_a_res", &P::cube_a_res, cube_a_res_enum2str),
    E("equirect_max_dim", &P::equirect_max_dim, equirect_max_enum2str),
    E("live_enc_preset", &P::live_enc_preset, enc_preset_enum2str),
    I("live_enc_crf", &P::live_enc_crf, 0, 51),
    I("live_enc_maxrate_mbps", &P::live_enc_maxrate_mbps, 0, 50),
    E("clip_enc_preset", &P::clip_enc_preset, enc_preset_enum2str),
    I("clip_enc_crf", &P::clip_enc_crf, 0, 51),
    I("clip_enc_maxrate_mbps", &P::clip_enc_maxrate_mbps, 0, 50),
    B("screenshot_force_opaque", &P::screenshot_force_opaque),
    T("screenshot_dir", kind::directory),
    T("recording_dir", kind::directory),
    T("cache_dir", kind::directory),
    E("gui_theme", &P::gui_theme, gui_theme_enum2str),
    T("gui_colors", kind::colors),
};
static_assert(std::size(kKeys) == CONFIG_KEY_COUNT);

int name_count(const key_spec& k)
{
    int n = 0;
    while (*k.name_of(n))
        n++;
    return n;
}

/* The code of a name as the file may spell it (any case; a text is a C string, so
 * what follows a NUL is not part of it), or -1. */
int code_of(const key_spec& k, const std::string& text)
{
    for (int i = 0, n = name_count(k); i < n; i++)
        if (SDL_strcasecmp(text.c_str(), k.name_of(i)) == 0)
            return i;
    return -1;
}

int refresh_int() { return g->refresh_hz >= 1 ? (int)g->refresh_hz : 60; }

double upper_bound(const key_spec& k)
{
    switch (k.b) {
    case bound::fps_cap:
        return g->prefs.vsync_status ? refresh_int() : 1000;
    case bound::procs:
        return num_procs;
    case bound::refresh:
        return refresh_int();
    case bound::fixed:
        break;
    }
    return k.hi;
}

/* Everything a read can change; compared whole. */
struct config_state {
    app_prefs prefs;
    nk_color colors[GUI_COLOR_COUNT];
    std::string dirs[3];
    int fps_cap, threads;

    static config_state now()
    {
        config_state s{};
        std::memcpy(&s.prefs, &g->prefs, sizeof s.prefs);
        std::memcpy(s.colors, g->gui_colors, sizeof s.colors);
        s.dirs[0] = g->screenshot_dir_buf;
        s.dirs[1] = g->recording_dir_buf;
        s.dirs[2] = g->cache_dir_buf;
        s.fps_cap = g->fps_cap;
        s.threads = num_shader_threads;
        return s;
    }
    void put_back() const
    {
        std::memcpy(&g->prefs, &prefs, sizeof prefs);
        std::memcpy(g->gui_colors, colors, sizeof colors);
        char* bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
        for (int i = 0; i < 3; i++)
            std::memcpy(bufs[i], dirs[i].c_str(), dirs[i].size() + 1);
        g->fps_cap = fps_cap;
        num_shader_threads = threads;
    }
    /* The first difference, "" when equal. Texts compare as C strings; with texts
     * false the compile commands, folders and colours are left out. */
    std::string diff(const config_state& o, bool texts = true) const
    {
        for (const key_spec& k : kKeys) {
            if (k.ifield && prefs.*k.ifield != o.prefs.*k.ifield)
                return std::string(k.name) + ": " + std::to_string(prefs.*k.ifield) + " vs " +
                       std::to_string(o.prefs.*k.ifield);
            if (k.ffield && std::memcmp(&(prefs.*k.ffield), &(o.prefs.*k.ffield), sizeof(float)))
                return std::string(k.name) + ": " + std::to_string(prefs.*k.ffield) + " vs " +
                       std::to_string(o.prefs.*k.ffield);
        }
        if (prefs.shader_res_w != o.prefs.shader_res_w ||
            prefs.shader_res_h != o.prefs.shader_res_h)
            return "shader_res_w/h";
        if (fps_cap != o.fps_cap || threads != o.threads)
            return "fps_cap or thread count";
        if (!texts)
            return "";
        for (int i = 0; i < 6; i++)
            if (std::strcmp(prefs.compile_cmds[i / 3][i % 3], o.prefs.compile_cmds[i / 3][i % 3]))
                return "compile command " + std::to_string(i) + ": '" +
                       prefs.compile_cmds[i / 3][i % 3] + "' vs '" +
                       o.prefs.compile_cmds[i / 3][i % 3] + "'";
        for (int i = 0; i < 3; i++)
            if (dirs[i] != o.dirs[i])
                return "directory " + std::to_string(i) + ": '" + dirs[i] + "' vs '" + o.dirs[i] +
                       "'";
        if (std::memcmp(colors, o.colors, sizeof colors))
            return "gui_colors";
        return "";
    }
};

/* The first preference outside its range, "" when all hold. */
std::string range_violation()
{
    const app_prefs& p = g->prefs;
    auto bad = [](const key_spec& k, double v) {
        char text[160];
        std::snprintf(text, sizeof text, "%s = %.9g", k.name, v);
        return std::string(text);
    };
    for (const key_spec& k : kKeys) {
        switch (k.k) {
        case kind::enumeration:
            if (p.*k.ifield < 0 || p.*k.ifield >= name_count(k))
                return bad(k, p.*k.ifield);
            break;
        case kind::integer:
            if (p.*k.ifield < k.lo || p.*k.ifield > upper_bound(k))
                return bad(k, p.*k.ifield);
            break;
        case kind::number: {
            const float v = p.*k.ffield;
            if (!std::isfinite(v) || v < (float)k.lo || v > (float)k.hi)
                return bad(k, v);
            break;
        }
        case kind::boolean:
            if (p.*k.ifield != 0 && p.*k.ifield != 1)
                return bad(k, p.*k.ifield);
            break;
        default:
            break;
        }
    }
    /* The child starts from zero sizes, as start-up does: any option but the custom
     * one ends with its preset size. */
    if (p.shader_res_opt != RES_CUSTOM &&
        (p.shader_res_w != res_preset_sizes[p.shader_res_opt][0] ||
         p.shader_res_h != res_preset_sizes[p.shader_res_opt][1]))
        return "shader_res_w/h do not match the preset";
    if (g->fps_cap != (p.vsync_status ? refresh_int() : 1000))
        return "fps_cap = " + std::to_string(g->fps_cap);
    if (num_shader_threads != p.shader_threads)
        return "num_shader_threads = " + std::to_string(num_shader_threads);
    for (const auto& row : p.compile_cmds)
        for (const auto& cmd : row)
            if (!std::memchr(cmd, 0, sizeof cmd))
                return "a compile command without its NUL";
    for (const char* d : {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf})
        if (!std::memchr(d, 0, LX_PATH_SIZE))
            return "a directory without its NUL";
    for (const nk_color& c : g->gui_colors)
        if (c.a != 255)
            return "a GUI colour that is not opaque";
    return "";
}

/* ---- the child's checks ---------------------------------------------------------------- */

/* Ends the child with the failure text on standard error. */
[[noreturn]] __attribute__((format(printf, 1, 2))) void child_fail(const char* fmt, ...)
{
    std::fputs("CHECK FAILED: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    _exit(40);
}

void child_stage(const char* name)
{
    std::fprintf(stderr, "\nSTAGE %s\n", name);
    std::fflush(stderr);
}

/* Every non-fatal typed reader on every key, each checked against the others and
 * against its bounds; the fatal ones only where the try_ reader found a value. */
int child_typed_readers(lua_State* L)
{
    for (const key_spec& k : kKeys) {
        const int top = lua_gettop(L);
        const int lo = (int)k.lo, hi = k.k == kind::integer ? (int)k.hi : 1000, dflt = lo + 1;
        int found = -1;
        const int v = try_int(L, k.name, &found);
        const int c = try_int_clamp_dflt(L, k.name, lo, hi, dflt);
        if (found ? c != std::clamp(v, lo, hi) || get_int(L, k.name) != v ||
                        get_int_clamp(L, k.name, lo, hi) != c
                  : v != 0 || c != dflt)
            child_fail("%s: integer readers disagree (%d, %d, found %d)", k.name, v, c, found);

        const double nlo = k.k == kind::number ? k.lo : -1e6,
                     nhi = k.k == kind::number ? k.hi : 1e6;
        const double n = try_number(L, k.name, &found);
        const double nc = try_number_clamp_dflt(L, k.name, nlo, nhi, 0.5);
        if (found ? std::isnan(n) || nc != std::clamp(n, nlo, nhi) || get_number(L, k.name) != n ||
                        get_number_clamp(L, k.name, nlo, nhi) != nc
                  : n != 0 || nc != 0.5)
            child_fail("%s: number readers disagree (%g, %g, found %d)", k.name, n, nc, found);

        const int b = try_bool(L, k.name, &found);
        if (found
                ? (b != 0 && b != 1) || get_bool(L, k.name) != b || try_bool_dflt(L, k.name, 7) != b
                : b != 0 || try_bool_dflt(L, k.name, 7) != 7)
            child_fail("%s: boolean readers disagree", k.name);

        char* s = try_str(L, k.name);
        char* sd = try_str_dflt(L, k.name, "dflt");
        if (s ? !sd || std::strcmp(s, sd) != 0 : !sd || std::strcmp(sd, "dflt") != 0)
            child_fail("%s: text readers disagree", k.name);
        if (s) {
            char* again = get_str(L, k.name);
            if (std::strcmp(again, s) != 0)
                child_fail("%s: get_str disagrees", k.name);
            std::free(again);
        }
        /* A small buffer inside a larger one: nothing past size may change. */
        char buf[48];
        std::memset(buf, 0x5a, sizeof buf);
        const size_t size = 16;
        const int copied = try_strbuf(L, k.name, buf, size);
        for (size_t i = size; i < sizeof buf; i++)
            if (buf[i] != 0x5a)
                child_fail("%s: try_strbuf wrote past its buffer", k.name);
        if (copied && (!s || std::strcmp(buf, s) != 0 || !std::memchr(buf, 0, size)))
            child_fail("%s: try_strbuf copied something else", k.name);
        if (copied && get_strbuf(L, k.name, buf, size) != 1)
            child_fail("%s: get_strbuf disagrees", k.name);
        std::free(s);
        std::free(sd);

        char** arr = nullptr;
        const int count = try_str_array(L, k.name, &arr);
        if (count < 0 || (count > 0 && !arr))
            child_fail("%s: try_str_array gave %d items", k.name, count);
        for (int i = 0; i < count; i++) {
            if (!arr[i])
                child_fail("%s: try_str_array item %d is NULL", k.name, i);
            std::free(arr[i]);
        }
        std::free(arr);
        if (lua_gettop(L) != top)
            child_fail("%s: a reader left the stack at %d, not %d", k.name, lua_gettop(L), top);
    }
    int entries = 0;
    auto count_entry = [](lua_State*, void* user) {
        ++*static_cast<int*>(user);
        return 1;
    };
    const int top = lua_gettop(L);
    if (loop_globals(L, count_entry, &entries) != 1 || lua_gettop(L) != top + 1)
        child_fail("loop_globals did not finish or left the stack wrong");
    lua_pop(L, 1);
    return 0;
}

/* The enumeration readers, each against the code its text names; an unknown name
 * or a value of another kind ends the process with code 1, by design. */
int child_enum_readers(lua_State* L)
{
    using loader = int (*)(lua_State*, int);
    const struct {
        const char* key;
        loader load;
    } readers[] = {{"shader_res_opt", load_shader_res_opt},
                   {"locked_disp_opt", load_locked_disp_opt},
                   {"resizing_disp_opt", load_resizing_disp_opt},
                   {"gui_theme", load_gui_theme},
                   {"shader_omp_schedule", load_omp_schedule},
                   {"compile_flavor", load_compile_flavor},
                   {"camera_layout", load_camera_layout},
                   {"screencap_res", load_screencap_res_opt},
                   {"cube_a_res", load_cube_a_res_opt},
                   {"equirect_max_dim", load_equirect_max_opt},
                   {"live_enc_preset", nullptr},
                   {"clip_enc_preset", nullptr}};
    for (const auto& r : readers) {
        const key_spec* k = nullptr;
        for (const key_spec& s : kKeys)
            if (std::strcmp(s.name, r.key) == 0)
                k = &s;
        const int top = lua_gettop(L);
        lua_getglobal(L, r.key);
        size_t len = 0;
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
        const int want = lua_isnil(L, -1) ? -7 : text ? code_of(*k, std::string(text, len)) : -1;
        lua_pop(L, 1);
        const int got = r.load ? r.load(L, -7) : load_enc_preset(L, r.key, -7);
        if (got != want || lua_gettop(L) != top)
            child_fail("%s: read as %d, its text names %d", r.key, got, want);
    }
    return 0;
}

/* Runs the chunk in a plain state, then fn protected; 0 when the chunk did not run. */
bool child_on_plain_state(const std::string& text, lua_CFunction fn)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    bool ran = luaL_loadbufferx(L, text.data(), text.size(), "=config", "t") == LUA_OK &&
               lua_pcall(L, 0, 0, 0) == LUA_OK;
    if (ran) {
        lua_settop(L, 0);
        lua_pushcfunction(L, fn);
        /* A metatable on the globals may raise while a key is fetched: that is the
         * reader's caller's business, as for load_config, and not checked here. */
        lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
    return ran;
}

bool file_is(const std::string& path, const std::string& bytes)
{
    return fs::exists(path) && read_file(path) == bytes;
}

/* The whole life of one file in the child. Exit 0: every check held. */
[[noreturn]] void child_run(const std::string& cfg, const std::string& text,
                            const config_state& defaults)
{
    child_stage("typed readers");
    child_on_plain_state(text, child_typed_readers);

    child_stage("load_config");
    const int loaded = load_config();
    if (loaded) {
        if (!file_is(cfg, text) || fs::exists(cfg + ".err"))
            child_fail("a file that was read was changed or moved");
        const std::string why = range_violation();
        if (!why.empty())
            child_fail("out of range after a read: %s", why.c_str());
        /* What was accepted is written and read back unchanged. */
        const config_state first = config_state::now();
        const std::string again = cfg + ".again";
        if (write_config_file(again.c_str()) != 1 || read_config_file(again.c_str()) != 1)
            child_fail("the written file does not read back: %s",
                       g->config_error ? g->config_error : "");
        const std::string diff = first.diff(config_state::now());
        if (!diff.empty())
            child_fail("changed by a round trip: %s", diff.c_str());
    } else {
        if (!file_is(cfg, "") || !file_is(cfg + ".err", text))
            child_fail("a broken file was not moved aside for an empty one");
        /* The compile commands, folders and colours keep what the broken file's
         * reading stored: the empty file that replaces it names none of them. */
        const std::string diff = config_state::now().diff(defaults, false);
        if (!diff.empty())
            child_fail("not the defaults after recovery: %s", diff.c_str());
        const std::string why = range_violation();
        if (!why.empty())
            child_fail("out of range after recovery: %s", why.c_str());
    }

    child_stage("enumeration readers");
    child_on_plain_state(text, child_enum_readers);

    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check())
        child_fail("leaks");
    std::fflush(nullptr);
    _exit(0);
}

/* ---- generating files -------------------------------------------------------------------- */

struct Rng {
    std::mt19937_64 e;
    explicit Rng(uint64_t seed) : e(seed) {}
    int below(int n) { return (int)(e() % (uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t M> const T& pick(const T (&a)[M]) { return a[below((int)M)]; }
};

/* Values of every kind Lua offers, as source text. */
const char* const kAtoms[] = {
    "nil",
    "true",
    "false",
    "0",
    "-1",
    "1",
    "0/0",
    "-(0/0)",
    "1/0",
    "-1/0",
    "1e308",
    "-1e308",
    "1e309",
    "2^63",
    "-2^63",
    "math.maxinteger",
    "math.mininteger",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "18446744073709551616",
    "0x7fffffffffffffff",
    "0xffffffffffffffff",
    "-0.0",
    "4.9e-324",
    "2^31",
    "2^31 - 1",
    "-2^31",
    "2^32 + 5",
    "2^53 + 1",
    "1e-300",
    "0.5",
    "math.pi",
    "'12'",
    "' 0x10 '",
    "'1e5'",
    "'-0x8000000000000001'",
    "'nan'",
    "'inf'",
    "'1e999'",
    "''",
    "'\\0'",
    "'\\0\\0\\0'",
    "'\\xff\\xfe\\xfd'",
    "'\\xc0\\x80'",
    "'\\xed\\xa0\\x80'",
    "'\\xf4\\x90\\x80\\x80'",
    "'%s%n%d%%'",
    "'\\n\\r\\t\\27'",
    "']]=]'",
    "\"'\"",
    "'\\\\'",
    "{}",
    "{1, 2, 3}",
    "{0/0, 1/0, -1/0}",
    "{'a', {}, false}",
    "{r = 0/0, g = 1e308, b = -1}",
    "{red = 2^63, green = '1', blue = {}}",
    "print",
    "function() end",
    "string.rep",
    "coroutine.create(function() end)",
    "coroutine.running()",
    "io.stdout",
    "io.stderr",
    "_G",
    "string",
    "{n = 1, [1.5] = 2, [-1] = 3, [0] = 4}",
    "(function() local c = coroutine.create(function() end) coroutine.resume(c) return c end)()",
    "(function() local c = coroutine.wrap(function() coroutine.yield() end) c() return c end)()",
    /* A border of 2^30 over 31 entries. */
    "(function() local t = {} for i = 30, 0, -1 do t[1 << i] = 'x' end return t end)()",
    "(function() local t = {} for i = 62, 0, -1 do t[1 << i] = 'x' end return t end)()",
};

const char* const kMetamethods[] = {
    "__index = function() return 0/0 end",
    "__index = function(t, k) return k end",
    "__index = function() return {} end",
    "__index = function() error('index') end",
    "__index = {1e308, 'x', r = 300, g = -5, b = 0/0, red = 1, green = 2, blue = 3}",
    "__newindex = function() error('newindex') end",
    "__tostring = function() error('tostring') end",
    "__tostring = function() return {} end",
    "__eq = function() return true end",
    "__len = function() return 2^40 end",
    "__len = function() error('len') end",
    "__name = 'RES_FULL'",
    "__call = function() return 1 end",
    "__concat = function() return 'x' end",
    "__pairs = function() error('pairs') end",
    "__metatable = 'locked'",
};

/* A text escape followed by a digit would be read as part of it: three digits always. */
std::string lua_bytes(const std::string& bytes)
{
    std::string out = "'";
    char esc[8];
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '\'' || c < 0x20 || c >= 0x7f) {
            std::snprintf(esc, sizeof esc, "\\%03u", (unsigned)c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "'";
}

/* A name of the key in a random case, sometimes with bytes around it. */
std::string name_variant(Rng& r, const key_spec& k)
{
    std::string s = k.name_of(r.below(name_count(k)));
    for (char& c : s)
        if (r.chance(30))
            c = (char)(std::islower((unsigned char)c) ? std::toupper((unsigned char)c)
                                                      : std::tolower((unsigned char)c));
    if (r.chance(97))
        return lua_bytes(s);
    const std::string extra[] = {std::string(1, '\0'), " ", "\xff", "_", std::string("\0junk", 5)};
    const std::string& e = extra[r.below(5)];
    return lua_bytes(r.chance(50) ? s + e : e + s);
}

std::string random_bytes(Rng& r, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (char)r.below(256);
    return s;
}

std::string hostile_value(Rng& r, int depth = 0);

std::string metatabled(Rng& r, int depth)
{
    std::string mt;
    for (int i = 0, n = 1 + r.below(3); i < n; i++)
        mt += std::string(i ? ", " : "") + r.pick(kMetamethods);
    const std::string inner = r.chance(50) ? "{}" : hostile_value(r, depth + 1);
    const std::string base = inner[0] == '{' ? inner : "{" + inner + "}";
    return "setmetatable(" + base + ", {" + mt + "})";
}

std::string hostile_value(Rng& r, int depth)
{
    switch (depth > 2 ? 0 : r.below(8)) {
    case 0:
    case 1:
    case 2:
        return r.pick(kAtoms);
    case 3: {
        const int sizes[] = {15, 16, 17, 511, 512, 1023, 1024, 1025, 4096, 70000};
        const char* fill[] = {"'x'", "'\\0'", "']'", "'\\xff'", "'%'"};
        return "string.rep(" + std::string(r.pick(fill)) + ", " + std::to_string(r.pick(sizes)) +
               ")";
    }
    case 4:
        return "(function() local t = {} for i = 1, " + std::to_string(1 + r.below(20000)) +
               " do t = {t} end return t end)()";
    case 5:
        return metatabled(r, depth);
    case 6:
        return lua_bytes(random_bytes(r, r.below(40)));
    default: {
        std::string t = "{";
        for (int i = 0, n = r.below(5); i < n; i++)
            t += (r.chance(50) ? "" : "[" + hostile_value(r, 3) + "] = ") +
                 hostile_value(r, depth + 1) + ", ";
        return t + "}";
    }
    }
}

std::string valid_value(Rng& r, const key_spec& k)
{
    char num[64];
    switch (k.k) {
    case kind::enumeration:
        return name_variant(r, k);
    case kind::integer:
        return std::to_string((int)k.lo + r.below((int)std::min(k.hi - k.lo + 1, 5000.0)));
    case kind::number:
        std::snprintf(num, sizeof num, "%.9g",
                      k.lo + (k.hi - k.lo) * (double)r.below(1001) / 1000.0);
        return num;
    case kind::boolean:
        return r.chance(50) ? "true" : "false";
    case kind::command:
    case kind::directory:
        return lua_bytes(random_bytes(r, r.below(64)));
    case kind::colors:
        break;
    }
    return "nil";
}

/* Components a colour takes as numbers: out of range, NaN, infinite, beyond 2^63. */
const char* const kComponents[] = {
    "0/0",   "1/0",      "-1/0", "1e308", "2^63", "math.mininteger",   "-1", "300", "0.5", "-0.0",
    "1e309", "4.9e-324", "2^31", "255",   "1.0",  "0x7fffffffffffffff"};

/* Mostly colours of a valid form with hostile numbers; now and then anything. */
std::string color_value(Rng& r)
{
    const char* names[] = {"'red'", "'Orange'", "'BLACK'", "'white'", "'magenta'", "'cyan\\0'"};
    auto c = [&r] { return std::string(r.pick(kComponents)); };
    switch (r.below(10)) {
    case 0:
    case 1:
        return r.pick(names);
    case 2:
    case 3:
        return "{" + c() + ", " + c() + ", " + c() + (r.chance(20) ? ", " + c() : "") + "}";
    case 4:
        return "{r = " + c() + ", g = " + c() + ", b = " + c() + "}";
    case 5:
        return "{red = " + c() + ", green = " + c() + ", blue = " + c() + "}";
    case 6:
        return "setmetatable({}, {__index = {" + c() + ", " + c() + ", " + c() + "}})";
    case 7:
        return r.chance(50) ? "{" + c() + "}" : "{x = 1}"; /* too short: stays black */
    case 8:
        return r.chance(30) ? metatabled(r, 2) : "{" + std::to_string(r.below(256)) + ", 0, 0}";
    default:
        return r.chance(30) ? hostile_value(r, 3) : "{1, 2, 3}";
    }
}

std::string colors_value(Rng& r)
{
    if (r.chance(15))
        return hostile_value(r);
    std::string t = "{";
    for (int i = 0, n = r.below(6); i < n; i++) {
        std::string label = color_labels[r.below(GUI_COLOR_COUNT)];
        if (r.chance(30))
            for (char& c : label)
                c = (char)std::tolower((unsigned char)c);
        if (r.chance(5))
            label = r.chance(50) ? std::string("NOPE") : label.append(1, '\0');
        t.append("[").append(lua_bytes(label)).append("] = ").append(color_value(r)).append(", ");
    }
    if (r.chance(5))
        t += "[1] = 'red', ";
    return t + "}";
}

/* A file over the real key set: most keys valid or absent, a few hostile. */
std::string file_of_values(Rng& r)
{
    std::string text;
    const int hostile_pct = 5 + r.below(20);
    for (const key_spec& k : kKeys) {
        if (r.chance(25))
            continue;
        const int repeats = r.chance(10) ? 2 : 1;
        for (int i = 0; i < repeats; i++) {
            std::string v;
            if (k.k == kind::colors)
                v = colors_value(r);
            else if (r.chance(k.k == kind::enumeration ? hostile_pct / 4 : hostile_pct))
                v = hostile_value(r);
            else
                v = valid_value(r, k);
            const int form = r.below(10);
            if (form == 0)
                text += "_G['" + std::string(k.name) + "'] = " + v + "\n";
            else if (form == 1)
                text += "rawset(_G, '" + std::string(k.name) + "', " + v + ")\n";
            else
                text += std::string(k.name) + " = " + v + "\n";
        }
    }
    if (r.chance(5))
        text += "setmetatable(_G, {" + std::string(r.pick(kMetamethods)) + "})\n";
    return text;
}

/* A file as the writer writes it, from a random state in range. */
std::string written_file(Rng& r)
{
    const config_state saved = config_state::now();
    app_prefs& p = g->prefs;
    for (const key_spec& k : kKeys) {
        if (k.k == kind::enumeration)
            p.*k.ifield = r.below(name_count(k));
        else if (k.k == kind::integer || k.k == kind::boolean)
            p.*k.ifield = (int)k.lo + r.below((int)std::min(upper_bound(k) - k.lo + 1, 5000.0));
        else if (k.k == kind::number)
            p.*k.ffield = (float)(k.lo + (k.hi - k.lo) * (double)r.below(1001) / 1000.0);
    }
    for (nk_color& c : g->gui_colors)
        c = nk_color{(nk_byte)r.below(256), (nk_byte)r.below(256), (nk_byte)r.below(256), 255};
    const std::string dir = random_bytes(r, r.below(30));
    std::snprintf(g->cache_dir_buf, LX_PATH_SIZE, "%s", dir.c_str());
    const std::string text = capture_stream([](FILE* f) { write_config(f); });
    saved.put_back();
    return text;
}

/* 1 to 3 bytes flipped, inserted or deleted. */
std::string mutated(Rng& r, std::string text)
{
    const char interesting[] = {'\0', '\'', '"', '[', ']', '=', '-', '\n',   '\\',   '{',
                                '}',  ',',  '0', '9', '.', 'e', 'x', '\x1b', '\xff', ' '};
    for (int i = 0, n = 1 + r.below(3); i < n && !text.empty(); i++) {
        const size_t at = (size_t)r.below((int)text.size());
        const char c = r.chance(50) ? r.pick(interesting) : (char)r.below(256);
        switch (r.below(3)) {
        case 0:
            text[at] = r.chance(50) ? c : (char)(text[at] ^ (1 << r.below(8)));
            break;
        case 1:
            text.insert(at, 1, c);
            break;
        default:
            text.erase(at, 1);
            break;
        }
    }
    return text;
}

/* ---- the parent ---------------------------------------------------------------------------- */

std::string printable(const std::string& bytes, size_t most = 3000)
{
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < most; i++) {
        const unsigned char c = (unsigned char)bytes[i];
        if (c == '\n' || (c >= 0x20 && c < 0x7f && c != '\\')) {
            out += (char)c;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    if (bytes.size() > most)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

std::string last_lines(const std::string& text, int n)
{
    size_t at = text.size();
    for (int i = 0; i <= n && at != std::string::npos && at > 0; i++)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

uint64_t env_or(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

/* The designed ends of a file: the fatal reader texts (exit code 1). */
bool designed_exit(const std::string& log)
{
    for (const char* t :
         {"expected a string value for enum", "invalid value for enum", "invalid color name",
          "invalid component in color", "Expected color is not a table or valid color string"})
        if (log.find(t) != std::string::npos)
            return true;
    return false;
}

/* A child has this long, a file's own run limited to 3 s included. */
constexpr int kChildSeconds = 30;

class HostileConfig : public ConfigTest {
  protected:
    config_state start{}, defaults{};
    /* How the files ended: read, moved aside, the designed exit. */
    int ends[3] = {0, 0, 0};

    void SetUp() override
    {
        ConfigTest::SetUp();
        start = config_state::now();
        write_file(cfg, "");
        ASSERT_EQ(read_config_file(cfg.c_str()), 1);
        defaults = config_state::now();
        start.put_back();
        fs::remove(cfg);
    }

    void reset_folder()
    {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        start.put_back();
        std::free(g->config_error);
        g->config_error = nullptr;
        clear_errors();
    }

    /* One file through a child; the failure text, or "" when it ended as it may. */
    std::string run_one(const std::string& text)
    {
        reset_folder();
        write_file(cfg, text);
        const std::string log_path = dir + "/child.log";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
            child_run(cfg, text, defaults);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
        int status = 0;
        bool timed_out = false;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                timed_out = true;
                break;
            }
            usleep(1000);
        }
        const std::string log = read_file(log_path);
        fs::remove(log_path);
        std::string why;
        if (timed_out)
            why = "still running after " + std::to_string(kChildSeconds) + " s";
        else if (log.find("Sanitizer") != std::string::npos ||
                 log.find("runtime error") != std::string::npos)
            why = "sanitizer report";
        else if (WIFSIGNALED(status))
            why = "ended by signal " + std::to_string(WTERMSIG(status));
        else if (WEXITSTATUS(status) == 1) {
            /* Before load_config ends, the file must be left exactly as it was. */
            const bool before_end = log.find("STAGE enumeration readers") == std::string::npos;
            if (!designed_exit(log))
                why = "exit code 1 without a fatal reader text";
            else if (before_end && (!file_is(cfg, text) || fs::exists(cfg + ".err")))
                why = "the designed exit touched the file";
        } else if (WEXITSTATUS(status) != 0) {
            why = "exit code " + std::to_string(WEXITSTATUS(status));
        }
        if (why.empty()) {
            const bool exited = WEXITSTATUS(status) == 1;
            ends[exited ? 2 : fs::exists(cfg + ".err") ? 1 : 0]++;
            return "";
        }
        /* The child's own verdict and any report first, then the end of its log. */
        std::string notable;
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            end = end == std::string::npos ? log.size() : end;
            const std::string line = log.substr(at, end - at);
            for (const char* mark : {"CHECK FAILED", "ERROR:", "runtime error", "SUMMARY"})
                if (line.find(mark) != std::string::npos && notable.size() < 4000) {
                    notable += line + "\n";
                    break;
                }
            at = end + 1;
        }
        return why + "\n" + printable(notable) + "child's log (end):\n" +
               printable(last_lines(log, 12));
    }
};

TEST_F(HostileConfig, SeededFiles)
{
    const int files = (int)env_or("LX_HOSTILE_CALLS", 20);
    const uint64_t only_case = env_or("LX_HOSTILE_CASE", 0);
    std::vector<uint64_t> seeds = {1, 2, 3};
    if (const uint64_t seed = env_or("LX_HOSTILE_SEED", 0))
        seeds = {seed};
    int failures = 0;
    for (uint64_t seed : seeds) {
        for (int i = 1; i <= files && failures < 5; i++) {
            if (only_case && (uint64_t)i != only_case)
                continue;
            /* Each file has its own stream, so one case replays alone. */
            Rng r(seed * 1000003u + (uint64_t)i);
            const bool mutation = r.chance(40);
            const std::string text = mutation ? mutated(r, written_file(r)) : file_of_values(r);
            const std::string why = run_one(text);
            if (!why.empty()) {
                failures++;
                ADD_FAILURE() << "LX_HOSTILE_SEED=" << seed << " LX_HOSTILE_CASE=" << i << " ("
                              << (mutation ? "mutation" : "values") << "): " << why << "\nfile:\n"
                              << printable(text);
            }
        }
    }
    std::printf("files read %d, moved aside %d, ended on an unknown name %d\n", ends[0], ends[1],
                ends[2]);
}

/* Files the seeded run turned up, each once a fault, through the same child. */
TEST_F(HostileConfig, FilesThatOnceFailed)
{
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        /* The sizes kept from before the read are 0 x 0 at start-up. */
        {"custom resolution with one size", "shader_res_opt = 'RES_CUSTOM'\nshader_res_w = 640\n"},
        /* A border of 2^30 over 31 entries: 8 GiB of item pointers and 2^30 items. */
        {"sparse array",
         "cache_dir = (function() local t = {} for i = 30, 0, -1 do t[1 << i] = 'x' end return "
         "t end)()\n"},
        /* An item that raises part way through the array reader (a leak under LSan). */
        {"array item that raises",
         "recording_dir = setmetatable({'a', nil, 'c'}, { __index = function() error('item') end "
         "})\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = run_one(c.text);
        EXPECT_EQ(why, "");
    }
}

} // namespace
