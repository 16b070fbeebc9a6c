/* config_read.cpp - reading config.lua at start-up, and the recovery from a file
 * that cannot be used: it is moved aside under the first free ".err" name and the
 * program starts from defaults. A file that cannot be moved is never overwritten.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "config/config_internal.hpp"
#include "config/gui_colors.h"
#include "media/media.h"
#include "shaders/shader_api.h"

namespace lx::config {

bool config_write_blocked = false;

} // namespace lx::config

using namespace lx::config;

namespace {

/* Lua instructions a configuration may run: far beyond any real file, yet a file
 * that loops forever fails within seconds instead of hanging start-up. */
constexpr int kHookInterval = 1 << 20;
constexpr long kInstructionBudget = 256L * kHookInterval;
/* Few instructions can still take long when each one is costly C work (coroutine
 * switches, library calls), so elapsed time is bounded too. */
constexpr double kTimeLimitSeconds = 3.0;
/* Pattern matching runs in C where the hook cannot reach: a pattern whose worst
 * case, subject length to the power (quantifiers + 1) times pattern length, is
 * above this is refused before it runs. */
constexpr double kPatternWorkLimit = 1e9;
/* Candidates tried for the moved-aside name: config.lua.err, .err.1, ... */
constexpr int kErrNameTries = 1000;

/* Shared by every thread of the state: new threads copy the main thread's extra
 * space (a pointer to this) and the hook of the thread that creates them. */
struct config_budget {
    long used = 0;
    timespec start{};
};

double config_seconds_since(const timespec& t0)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - t0.tv_sec) + (double)(now.tv_nsec - t0.tv_nsec) * 1e-9;
}

void config_count_hook(lua_State* L, lua_Debug* ar)
{
    (void)ar;
    config_budget* b = *static_cast<config_budget**>(lua_getextraspace(L));
    b->used += kHookInterval;
    if (b->used >= kInstructionBudget)
        luaL_error(L, "configuration ran too long (endless loop?)");
    if (config_seconds_since(b->start) >= kTimeLimitSeconds)
        luaL_error(L, "configuration ran too long (over the time limit of %d s)",
                   (int)kTimeLimitSeconds);
}

/* Lua runs finalizers with hooks off, so a finalizer could loop beyond any
 * limit; a configuration has no use for them and none can be set. */
int no_finalizer_setmetatable(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool has_gc = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (has_gc)
            return luaL_error(L, "finalizers (__gc) are not allowed in the configuration");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

/* Quantifiers (and %b) outside sets and escapes; a '-' in odd places counts
 * too, which only errs on the safe side. */
int pattern_quantifiers(const char* p, size_t n)
{
    int q = 0;
    for (size_t i = 0; i < n; i++) {
        const char c = p[i];
        if (c == '%') {
            if (i + 1 < n && p[i + 1] == 'b')
                q++;
            i++;
        } else if (c == '[') {
            i++;
            if (i < n && p[i] == '^')
                i++;
            if (i < n && p[i] == ']')
                i++; /* a leading ']' is literal */
            while (i < n && p[i] != ']')
                i += p[i] == '%' ? 2 : 1;
        } else if (c == '*' || c == '+' || c == '-' || c == '?') {
            q++;
        }
    }
    return q;
}

/* string.find/match/gmatch/gsub with the worst case of the match bounded. */
int bounded_pattern_call(lua_State* L)
{
    const bool plain = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
    const int ts = lua_type(L, 1), tp = lua_type(L, 2);
    if (!plain && (ts == LUA_TSTRING || ts == LUA_TNUMBER) &&
        (tp == LUA_TSTRING || tp == LUA_TNUMBER)) {
        size_t ns = 0, np = 0;
        lua_tolstring(L, 1, &ns);
        const char* p = lua_tolstring(L, 2, &np);
        const double work =
            (double)(np ? np : 1) * std::pow((double)(ns ? ns : 1), pattern_quantifiers(p, np) + 1);
        if (work > kPatternWorkLimit)
            return luaL_error(L, "pattern too costly for a subject of %d bytes",
                              (int)(ns < 0x7fffffff ? ns : 0x7fffffff));
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void config_bound_runaways(lua_State* L)
{
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, no_finalizer_setmetatable, 1);
    lua_setglobal(L, "setmetatable");
    if (lua_getglobal(L, "debug") == LUA_TTABLE) {
        lua_getfield(L, -1, "setmetatable");
        lua_pushcclosure(L, no_finalizer_setmetatable, 1);
        lua_setfield(L, -2, "setmetatable");
    }
    lua_pop(L, 1);
    /* Methods on strings reach the same table through the string metatable. */
    if (lua_getglobal(L, "string") == LUA_TTABLE) {
        for (const char* name : {"find", "match", "gmatch", "gsub"}) {
            lua_getfield(L, -1, name);
            lua_pushboolean(L, std::strcmp(name, "find") == 0); /* takes a plain flag */
            lua_pushcclosure(L, bounded_pattern_call, 2);
            lua_setfield(L, -2, name);
        }
    }
    lua_pop(L, 1);
}

/* Lua does not verify precompiled chunks, so a damaged or hostile one can crash
 * the interpreter before recovery gets a chance to move the file aside. Every way
 * the configuration can load code is held to source text. */
/* Calls the wrapped loader (upvalue 1) with the argument at mode_index forced to
 * "t"; the arguments after it stay absent when absent. */
int call_in_text_mode(lua_State* L, int mode_index)
{
    if (lua_gettop(L) < mode_index)
        lua_settop(L, mode_index);
    lua_pushliteral(L, "t");
    lua_replace(L, mode_index);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

/* load(chunk [, chunkname [, mode [, env]]]) */
int text_only_load(lua_State* L) { return call_in_text_mode(L, 3); }

/* loadfile([filename [, mode [, env]]]) */
int text_only_loadfile(lua_State* L) { return call_in_text_mode(L, 2); }

int text_only_dofile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

/* require's searcher for Lua files, as the standard one but for text only. */
int text_only_searcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "searchpath");
    lua_pushvalue(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "path");
    if (!lua_isstring(L, -1))
        return luaL_error(L, "'package.path' must be a string");
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1; /* the list of files tried */
    lua_pop(L, 1);
    const char* file = lua_tostring(L, -1);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file,
                          lua_tostring(L, -1));
    lua_pushstring(L, file);
    return 2;
}

void config_wrap_global(lua_State* L, const char* name, lua_CFunction f)
{
    lua_getglobal(L, name);
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, name);
}

void config_text_only(lua_State* L)
{
    config_wrap_global(L, "load", text_only_load);
    config_wrap_global(L, "loadfile", text_only_loadfile);
    lua_pushcfunction(L, text_only_dofile);
    lua_setglobal(L, "dofile");
    lua_getglobal(L, "package");
    if (lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, text_only_searcher, 1);
        lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 2);
}

void config_set_error(const char* text)
{
    std::free(g->config_error);
    g->config_error = strdup(text ? text : "(error object is not a string)");
}

void config_read_key(lua_State* L, const key_def& k)
{
    app_prefs& p = g->prefs;
    switch (k.kind) {
    case key_kind::enumeration:
        p.*k.ifield = config_load_enum(L, k, (int)config_key_default(k));
        break;
    case key_kind::integer:
        p.*k.ifield = try_int_clamp_dflt(L, k.name, (int)k.lo, (int)config_key_max(k),
                                         (int)config_key_default(k));
        break;
    case key_kind::number:
        p.*k.ffield = (float)try_number_clamp_dflt(L, k.name, k.lo, k.hi, k.dflt);
        break;
    case key_kind::boolean:
        p.*k.ifield = try_bool_dflt(L, k.name, (int)k.dflt);
        break;
    case key_kind::command:
        try_strbuf(L, k.name, p.compile_cmds[k.slot / 3][k.slot % 3], sizeof p.compile_cmds[0][0]);
        break;
    case key_kind::directory:
        try_strbuf(L, k.name, config_dir_buf(k), LX_PATH_SIZE);
        break;
    case key_kind::colors:
        break;
    }
}

/* One custom size read as for integer keys; 0 when absent or of the wrong kind. */
int config_read_size(lua_State* L, const key_def& k, int* out)
{
    int found = 0;
    const int v = try_int(L, k.name, &found);
    if (found)
        *out = v < k.lo ? (int)k.lo : v >= k.hi ? (int)k.hi : v;
    return found;
}

void config_read_resolution(lua_State* L)
{
    app_prefs& p = g->prefs;
    int w = 0, h = 0;
    const int has_w = config_read_size(L, *config_find_key("shader_res_w"), &w);
    const int has_h = config_read_size(L, *config_find_key("shader_res_h"), &h);
    if (has_w && has_h) {
        if (p.shader_res_opt != RES_CUSTOM) {
            gui_error("Inconsistency in shader resolution configs, accepting shader_res_w/h "
                      "setting over enum value given: %s",
                      shader_res_enum2str(p.shader_res_opt));
            p.shader_res_opt = RES_CUSTOM;
        }
        p.shader_res_w = w;
        p.shader_res_h = h;
    } else if (p.shader_res_opt == RES_CUSTOM) {
        gui_error("Inconsistency in shader resolution configs, RES_CUSTOM but missing "
                  "shader_res_w and/or shader_res_h, default to RES_FULL");
        p.shader_res_opt = RES_FULL;
        /* The sizes keep what they held, but at start-up that is 0 x 0, a render
         * output no texture can be made for: a size out of range takes the preset. */
        const key_def& kw = *config_find_key("shader_res_w");
        const key_def& kh = *config_find_key("shader_res_h");
        if (p.shader_res_w < kw.lo || p.shader_res_w > kw.hi || p.shader_res_h < kh.lo ||
            p.shader_res_h > kh.hi) {
            p.shader_res_w = res_preset_sizes[RES_FULL][0];
            p.shader_res_h = res_preset_sizes[RES_FULL][1];
        }
    } else {
        p.shader_res_w = res_preset_sizes[p.shader_res_opt][0];
        p.shader_res_h = res_preset_sizes[p.shader_res_opt][1];
    }
}

/* The thread count in force: the preference, or LX_SHADER_THREADS when that
 * reads as a count of at least 1 (0, negative or non-numeric would leave the
 * pixel loops with no thread). A huge count is held to 4 per processor, as
 * uglSetMaxThreads holds it: every OpenMP worker takes a stack of its own. */
void config_apply_thread_count()
{
    num_shader_threads = g->prefs.shader_threads;
    if (const char* env = std::getenv("LX_SHADER_THREADS")) {
        const long n = std::strtol(env, nullptr, 10); /* LONG_MAX on overflow */
        const long most = 4L * (num_procs >= 1 ? num_procs : 1);
        if (n >= 1)
            num_shader_threads = (int)(n < most ? n : most);
    }
}

/* Keys in reading order; the custom sizes follow the resolution option, and
 * gui_colors comes last, outside this list. */
const char* const kReadOrder[] = {"shader_res_opt",
                                  "locked_disp_opt",
                                  "resizing_disp_opt",
                                  "gui_theme",
                                  "vsync_status",
                                  "audio_follows_speed",
                                  "mainsound_lookahead",
                                  "shader_fps",
                                  "safe_reload",
                                  "shader_threads",
                                  "shader_omp_schedule",
                                  "shader_omp_chunk",
                                  "compile_optimized",
                                  "compile_fast_math",
                                  "compile_flavor",
                                  "compile_cmd_debug_ugl",
                                  "compile_cmd_optimized_ugl",
                                  "compile_cmd_debug_glm",
                                  "compile_cmd_optimized_glm",
                                  "compile_cmd_debug_ovo",
                                  "compile_cmd_optimized_ovo",
                                  "camera_enabled",
                                  "camera_layout",
                                  "camera_move_speed",
                                  "camera_look_sens",
                                  "camera_invert_x",
                                  "camera_invert_y",
                                  "camera_sprint_mult",
                                  "screencap_fps",
                                  "screencap_res",
                                  "cube_a_res",
                                  "equirect_max_dim",
                                  "live_enc_preset",
                                  "live_enc_crf",
                                  "live_enc_maxrate_mbps",
                                  "clip_enc_preset",
                                  "clip_enc_crf",
                                  "clip_enc_maxrate_mbps",
                                  "screenshot_force_opaque",
                                  "screenshot_dir",
                                  "recording_dir",
                                  "cache_dir"};

bool config_colors_unset()
{
    for (const nk_color& c : g->gui_colors)
        if (c.r || c.g || c.b || c.a)
            return false;
    return true;
}

bool config_exists(const char* path)
{
    struct stat st {};
    return lstat(path, &st) == 0;
}

/* The first of path.err, path.err.1, ... that does not exist, or "" . */
std::string config_free_err_name(const std::string& path)
{
    for (int i = 0; i < kErrNameTries; i++) {
        char suffix[24];
        if (i == 0)
            std::snprintf(suffix, sizeof suffix, ".err");
        else
            std::snprintf(suffix, sizeof suffix, ".err.%d", i);
        std::string name = path;
        name.append(suffix);
        if (!config_exists(name.c_str()) && errno == ENOENT)
            return name;
    }
    return "";
}

/* Moves path to the first free ".err" name without ever replacing a file; the name
 * used goes to *used. 0 with errno set when the move failed. */
int config_move_aside(const std::string& path, std::string* used)
{
    for (int attempt = 0; attempt < kErrNameTries; attempt++) {
        *used = config_free_err_name(path);
        if (used->empty()) {
            errno = EEXIST;
            return 0;
        }
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, used->c_str(), RENAME_NOREPLACE) == 0)
            return 1;
        if (errno == EEXIST)
            continue; /* taken meanwhile: the next free name */
        if (errno != EINVAL && errno != ENOSYS)
            return 0;
        /* A file system without no-replace renames: a hard link never replaces. */
        if (link(path.c_str(), used->c_str()) == 0)
            return unlink(path.c_str()) == 0;
        if (errno != EEXIST)
            return 0;
    }
    errno = EEXIST;
    return 0;
}

/* Every key back to its default without touching the file: an empty chunk run
 * through the same reader. */
void config_read_defaults_in_memory()
{
    lua_State* L = luaL_newstate();
    if (!L)
        return;
    luaL_openlibs(L);
    if (luaL_loadstring(L, "") == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK)
        lx::config::config_read_state(L);
    lua_close(L);
}

void config_box(const char* title, const char* text)
{
    /* Without a display the box cannot show; the text still reaches the log. */
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) != 0)
        SDL_Log("%s: %s (no message box: %s)", title, text, SDL_GetError());
}

} // namespace

namespace lx::config {

/* Reads every key from a state that has run the file; 1, or 0 when gui_colors was
 * rejected. */
int config_read_state(lua_State* L)
{
    app_prefs& p = g->prefs;
    for (const char* name : kReadOrder) {
        const key_def& k = *config_find_key(name);
        config_read_key(L, k);
        if (std::strcmp(name, "shader_res_opt") == 0)
            config_read_resolution(L);
        else if (std::strcmp(name, "mainsound_lookahead") == 0)
            g->fps_cap = p.vsync_status ? config_refresh_int() : 1000;
        else if (std::strcmp(name, "shader_threads") == 0)
            config_apply_thread_count();
        else if (std::strcmp(name, "screencap_res") == 0)
            screencap_apply_prefs(p.screencap_fps, p.screencap_res);
    }
    /* A custom theme lists only the colours it changes; the rest start from the
     * program's own theme rather than from an all-zero, invisible table. */
    if (config_colors_unset())
        std::memcpy(g->gui_colors, gui_themes[THEME_FRAGCOORD], sizeof g->gui_colors);
    return do_gui_colors(L);
}

} // namespace lx::config

namespace {

int config_read_protected(lua_State* L)
{
    lua_pushinteger(L, config_read_state(L));
    return 1;
}

} // namespace

extern "C" {

int read_config_file(const char* path)
{
    lua_State* L = luaL_newstate();
    if (!L) {
        config_set_error("not enough memory for a Lua state");
        return 0;
    }
    config_budget budget;
    clock_gettime(CLOCK_MONOTONIC, &budget.start);
    *static_cast<config_budget**>(lua_getextraspace(L)) = &budget;
    luaL_openlibs(L);
    config_text_only(L);
    config_bound_runaways(L);
    lua_sethook(L, config_count_hook, LUA_MASKCOUNT, kHookInterval);
    /* A FIFO would block the open until some writer came, a directory only fails
     * later: anything but a regular file is refused as unreadable. */
    struct stat st {};
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        config_set_error((std::string("cannot read ") + path + ": not a regular file").c_str());
        SDL_Log("1 lua lua_error: %s", g->config_error);
        lua_close(L);
        return 0;
    }
    if (luaL_loadfilex(L, path, "t") != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        config_set_error(lua_tostring(L, -1));
        SDL_Log("1 lua lua_error: %s", g->config_error);
        lua_close(L);
        return 0;
    }
    /* Reading a key can run the file's code too (a metatable on the globals), so
     * it stays under the instruction budget and inside a protected call. */
    lua_settop(L, 0);
    lua_pushcfunction(L, config_read_protected);
    int ok = 0;
    if (lua_pcall(L, 0, 1, 0) == LUA_OK) {
        ok = (int)lua_tointeger(L, -1);
    } else {
        config_set_error(lua_tostring(L, -1));
        SDL_Log("1 lua lua_error: %s", g->config_error);
    }
    lua_close(L);
    return ok;
}

const char* config_file_path(void)
{
    static std::string path;
    path = std::string(g->base_path ? g->base_path : "") + CONFIG_FILE_NAME;
    return path.c_str();
}

int load_config(void)
{
    const std::string path = config_file_path();
    config_write_blocked = false;
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "config file: %s", path.c_str());
    if (read_config_file(path.c_str())) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Successfully loaded config file");
        config_note_written();
        return 1;
    }
    if (!config_exists(path.c_str())) {
        SDL_Log("%s did not exist, will create a new one with default settings", path.c_str());
    } else {
        std::string err_name = config_free_err_name(path);
        char text[2048];
        std::snprintf(text, sizeof text,
                      "Error attempting to load the config file: %s\nWill attempt to rename file "
                      "to %s and create a new file for default settings",
                      g->config_error ? g->config_error : "", err_name.c_str());
        config_box("Error Loading Config File", text);
        if (!config_move_aside(path, &err_name)) {
            const int e = errno;
            SDL_Log("Could not rename config file %s: %s", path.c_str(), std::strerror(e));
            /* The user's file stays as it is: defaults in memory only, and no write
             * at exit would replace it. */
            gui_error("Could not move the broken config file %s aside (%s); running on "
                      "defaults, it will not be overwritten",
                      path.c_str(), std::strerror(e));
            config_write_blocked = true;
            config_read_defaults_in_memory();
            config_note_written();
            return 0;
        }
    }
    /* "x": a file that appeared meanwhile is never truncated. One that another
     * instance made while this one started is the config to use (it is written
     * whole, by rename, so it is either empty or complete). */
    FILE* f = std::fopen(path.c_str(), "wx");
    const int create_err = errno;
    if (!f && create_err == EEXIST && read_config_file(path.c_str())) {
        config_note_written();
        return 1;
    }
    if (!f) {
        char text[1024];
        std::snprintf(text, sizeof text, "Failed to open config file for writing: %s",
                      std::strerror(create_err));
        config_box("Error Creating Config File", text);
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "%s", text);
        std::exit(1);
    }
    std::fclose(f);
    read_config_file(path.c_str());
    config_note_written();
    return 0;
}

} // extern "C"
