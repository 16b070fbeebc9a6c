/* config_keys.cpp - the 45 keys of the configuration file with their kinds,
 * ranges, defaults and enumeration names, and the enumeration readers and name
 * lookups built on them. */
#include <lua.hpp>

#include <SDL2/SDL.h>

#include <cstring>
#include <iterator>

#include "config/config_internal.hpp"
#include "config/gui_colors.h"
#include "shaders/camera.h"
#include "shaders/channels.h"
#include "shaders/compile.h"
#include "shaders/runtime.h"
#include "shaders/shader_api.h"

namespace lx::config {
namespace {

// Position is the code, so the order here must match the rows of res_preset_sizes. RES_CUSTOM
// stays last because it has no row there: its size comes from shader_res_w and shader_res_h.
const char* const kResNames[] = {"RES_QUARTER", "RES_HALF",  "RES_FULL",  "RES_2X",    "RES_480P",
                                 "RES_720P",    "RES_1080P", "RES_1440P", "RES_CUSTOM"};
// ACTUAL_SIZE must stay last: kResizingFit shares this array and leaves that name out just by
// stopping after two.
const char* const kFitNames[] = {"BEST_FIT", "STRETCH_TO_FILL", "ACTUAL_SIZE"};
/* By omp_schedule_code. */
const char* const kScheduleNames[] = {"static", "guided", "dynamic"};
const char* const kLayoutNames[] = {"WASD", "ZQSD"};
const char* const kScreencapNames[] = {"480p", "768x432", "720p", "1080p"};
/* The names of cube_a_sizes and equirect_dims. */
const char* const kCubeNames[] = {"128", "256", "512", "1024"};
const char* const kEquirectNames[] = {"128", "256", "512", "1024", "2048"};
// These ten names use up kCodes exactly. An eleventh needs an eleventh code too, or
// convert_str2enum would read past the end of kCodes.
const char* const kPresetNames[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};
const char* const kThemeNames[] = {"THEME_FRAGCOORD", "THEME_LIGHT", "THEME_DEFAULT",
                                   "THEME_CUSTOM"};

// Takes the count from the array's own bound, so adding a name to a list cannot leave a stale
// count behind.
template <size_t N> constexpr enum_names names_of(const char* const (&n)[N]) { return {n, (int)N}; }

// A size or schedule added in the shader headers without a name here stops the build. Only the
// number of entries is checked, not their order.
static_assert(std::size(kScheduleNames) == OMP_SCHEDULE_COUNT);
static_assert(std::size(kCubeNames) == CUBE_A_SIZE_COUNT);
static_assert(std::size(kEquirectNames) == EQUIRECT_DIM_COUNT);

const enum_names kRes = names_of(kResNames);
const enum_names kLockedFit = names_of(kFitNames);
/* While the resolution follows the window, actual size is not an option. */
const enum_names kResizingFit = {kFitNames, 2};
const enum_names kSchedule = names_of(kScheduleNames);
// The names belong to the compile module, so the count comes from its constant and not from
// names_of.
const enum_names kFlavor = {compile_flavor_names, COMPILE_FLAVOR_COUNT};
const enum_names kLayout = names_of(kLayoutNames);
const enum_names kScreencap = names_of(kScreencapNames);
const enum_names kCube = names_of(kCubeNames);
const enum_names kEquirect = names_of(kEquirectNames);
const enum_names kPreset = names_of(kPresetNames);
const enum_names kTheme = names_of(kThemeNames);

/* Codes are positions: code k is names[k]. */
constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Positions in kPresetNames: 2 is "veryfast" and 4 is "fast". A name inserted before them would
// silently change both defaults.
constexpr int kPresetVeryfast = 2, kPresetFast = 4;
constexpr int kScreencap720p = 2;
// The same size as the RES_FULL row of res_preset_sizes, so the default size agrees with the
// default resolution option.
constexpr int kDefaultResW = 800, kDefaultResH = 450;

using P = app_prefs;
using K = key_kind;

// The range stays 0 to 0 because the name list is what limits an enumeration. The default code is
// kept as a double, since all kinds share one dflt member.
constexpr key_def E(const char* n, int32_t P::*f, const enum_names* e, int d)
{
    return {n, K::enumeration, f, nullptr, 0, 0, (double)d, e, key_bound::fixed, 0};
}
// With a bound other than fixed, config_key_max ignores hi, and the value given in the table is
// only a placeholder.
constexpr key_def I(const char* n, int32_t P::*f, double lo, double hi, double d,
                    key_bound b = key_bound::fixed)
{
    return {n, K::integer, f, nullptr, lo, hi, d, nullptr, b, 0};
}
// Sets ffield and leaves ifield null, the reverse of the integer, boolean and enumeration
// builders. Code that picks a field must therefore go by kind or test the pointer.
constexpr key_def N(const char* n, float P::*f, double lo, double hi, double d)
{
    return {n, K::number, nullptr, f, lo, hi, d, nullptr, key_bound::fixed, 0};
}
constexpr key_def B(const char* n, int32_t P::*f, int d)
{
    return {n, K::boolean, f, nullptr, 0, 0, (double)d, nullptr, key_bound::fixed, 0};
}
// Packs two indices into one slot, which the reader takes apart with / 3 and % 3: kind 1 with
// flavor 2 gives 5, and 5 leads back to [1][2]. The flavor must stay below 3 for this to hold.
constexpr key_def C(const char* n, int kind, int flavor)
{
    return {n, K::command, nullptr, nullptr, 0, 0, 0, nullptr, key_bound::fixed, kind * 3 + flavor};
}
// The number is an index into the buffer list of config_dir_buf, so the two must change together.
constexpr key_def D(const char* n, int which)
{
    return {n, K::directory, nullptr, nullptr, 0, 0, 0, nullptr, key_bound::fixed, which};
}

} // namespace

// The array must be filled to CONFIG_KEY_COUNT: a missing entry would be zeroed, and
// config_find_key would pass its null name to strcmp. For shader_threads both the upper bound and
// the default of 1 are placeholders, replaced by config_key_max and config_key_default.
const key_def key_defs[CONFIG_KEY_COUNT] = {
    E("shader_res_opt", &P::shader_res_opt, &kRes, RES_FULL),
    I("shader_res_w", &P::shader_res_w, 1, PASS_MAX_WIDTH, kDefaultResW),
    I("shader_res_h", &P::shader_res_h, 1, PASS_MAX_HEIGHT, kDefaultResH),
    E("locked_disp_opt", &P::locked_disp_opt, &kLockedFit, FIT_BEST),
    E("resizing_disp_opt", &P::resizing_disp_opt, &kResizingFit, FIT_BEST),
    I("shader_fps", &P::shader_fps, 1, 1000, 60, key_bound::fps_cap),
    I("shader_threads", &P::shader_threads, 1, 1, 1, key_bound::procs),
    E("shader_omp_schedule", &P::shader_omp_schedule, &kSchedule, OMP_SCHEDULE_STATIC),
    I("shader_omp_chunk", &P::shader_omp_chunk, 1, 8192, 64),
    B("safe_reload", &P::safe_reload, 1),
    B("vsync_status", &P::vsync_status, 1),
    B("audio_follows_speed", &P::audio_follows_speed, 0),
    N("mainsound_lookahead", &P::mainsound_lookahead, 0.02, 0.5, 0.1),
    B("compile_optimized", &P::compile_optimized, 1),
    B("compile_fast_math", &P::compile_fast_math, 0),
    E("compile_flavor", &P::compile_flavor, &kFlavor, COMPILE_UGL),
    C("compile_cmd_debug_ugl", 0, COMPILE_UGL),
    C("compile_cmd_optimized_ugl", 1, COMPILE_UGL),
    C("compile_cmd_debug_glm", 0, COMPILE_GLM),
    C("compile_cmd_optimized_glm", 1, COMPILE_GLM),
    C("compile_cmd_debug_ovo", 0, COMPILE_OVO),
    C("compile_cmd_optimized_ovo", 1, COMPILE_OVO),
    B("camera_enabled", &P::camera_enabled, 1),
    E("camera_layout", &P::camera_layout, &kLayout, CAMERA_LAYOUT_WASD),
    N("camera_move_speed", &P::camera_move_speed, 0.01, 1000, 3),
    N("camera_look_sens", &P::camera_look_sens, 0.0001, 0.1, 0.0025),
    B("camera_invert_x", &P::camera_invert_x, 0),
    B("camera_invert_y", &P::camera_invert_y, 0),
    N("camera_sprint_mult", &P::camera_sprint_mult, 1, 20, 3),
    I("screencap_fps", &P::screencap_fps, 1, 1, 15, key_bound::refresh),
    E("screencap_res", &P::screencap_res, &kScreencap, kScreencap720p),
    E("cube_a_res", &P::cube_a_res, &kCube, CUBE_A_SIZE_DEFAULT),
    E("equirect_max_dim", &P::equirect_max_dim, &kEquirect, EQUIRECT_DIM_DEFAULT),
    E("live_enc_preset", &P::live_enc_preset, &kPreset, kPresetVeryfast),
    I("live_enc_crf", &P::live_enc_crf, 0, 51, 20),
    I("live_enc_maxrate_mbps", &P::live_enc_maxrate_mbps, 0, 50, 0),
    E("clip_enc_preset", &P::clip_enc_preset, &kPreset, kPresetFast),
    I("clip_enc_crf", &P::clip_enc_crf, 0, 51, 20),
    I("clip_enc_maxrate_mbps", &P::clip_enc_maxrate_mbps, 0, 50, 0),
    B("screenshot_force_opaque", &P::screenshot_force_opaque, 1),
    D("screenshot_dir", 0),
    D("recording_dir", 1),
    D("cache_dir", 2),
    E("gui_theme", &P::gui_theme, &kTheme, THEME_FRAGCOORD),
    {"gui_colors", K::colors, nullptr, nullptr, 0, 0, 0, nullptr, key_bound::fixed, 0},
};

// A linear, case-sensitive search. Callers such as load_named and config_read_state dereference
// the result directly, so a key name written in the code must match a table entry exactly.
const key_def* config_find_key(const char* name)
{
    for (const key_def& k : key_defs)
        if (std::strcmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

// Valid for directory keys only: the slot of a command key runs up to 5 and would index past the
// three buffers. The result points into the application state, so writing to it changes the
// setting itself.
char* config_dir_buf(const key_def& k)
{
    char* const bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
    return bufs[k.slot];
}

int config_refresh_int()
{
    /* A driver that reports no rate means 60 Hz; a bound below 1 would leave no
     * valid value at all. */
    const int hz = (int)g->refresh_hz;
    // A rate of 59.94 gives 59, while 0.5 truncates to 0 and so gives 60.
    return hz >= 1 ? hz : 60;
}

// Worked out on every call because the limits can move while the program runs. During a read,
// config_read_state sets fps_cap from vsync_status before it reaches shader_fps, and that order is
// what makes the new cap apply to the value being read.
double config_key_max(const key_def& k)
{
    switch (k.bound) {
    case key_bound::fps_cap:
        // The keys with a moving bound all have a lower limit of 1, so holding the upper one to at
        // least 1 keeps the range from being empty.
        return g->fps_cap >= 1 ? g->fps_cap : 1;
    case key_bound::procs:
        return num_procs >= 1 ? num_procs : 1;
    case key_bound::refresh:
        return config_refresh_int();
    case key_bound::fixed:
        break;
    }
    return k.hi;
}

// The thread count is the one default that depends on the machine. For command, directory and
// colour keys this returns the 0 their entries carry, which means nothing.
double config_key_default(const key_def& k)
{
    if (k.bound == key_bound::procs)
        return dflt_shader_threads >= 1 ? dflt_shader_threads : 1;
    return k.dflt;
}

// Leaves the Lua stack as it found it: the nil case pops here, and convert_str2enum removes the
// value it matched. A key set to nil counts as missing, and cur is returned unchecked. A wrong
// value does not fall back to cur but raises a Lua error, so call this under lua_pcall when the
// value comes from a file.
int config_load_enum(lua_State* L, const key_def& k, int cur)
{
    if (lua_getglobal(L, k.name) == LUA_TNIL) {
        lua_pop(L, 1);
        return cur;
    }
    return convert_str2enum(L, -1, k.name, k.names->names, kCodes, k.names->count);
}

// Command, directory and colour keys have both field pointers null, so they fall through both
// branches and keep what they hold. Number keys are told apart by kind first, as their ifield is
// null as well.
void config_write_defaults(app_prefs& p)
{
    for (const key_def& k : key_defs) {
        const double d = config_key_default(k);
        if (k.kind == key_kind::number)
            p.*k.ffield = (float)d;
        else if (k.ifield)
            p.*k.ifield = (int32_t)d;
    }
}

} // namespace lx::config

using namespace lx::config;

namespace {

// The key must be an enumeration in key_defs: the lookup result is dereferenced, and so is its
// name list.
int load_named(lua_State* L, const char* key, int cur)
{
    return config_load_enum(L, *config_find_key(key), cur);
}

// An unknown code gives an empty string and not a null pointer, so the result can go straight to a
// %s format. For kRes, 8 gives "RES_CUSTOM" while 9 and -1 give "".
const char* name_of(const enum_names& e, int code)
{
    return code >= 0 && code < e.count ? e.names[code] : "";
}

} // namespace

extern "C" {

// The names are read out of key_defs, which is not constexpr, so this table must stay below it:
// initialisation follows the order of definition. The closing nullptr lets a loop run without
// knowing the count.
const char* const keys[CONFIG_KEY_COUNT + 1] = {key_defs[0].name,  key_defs[1].name,
                                                key_defs[2].name,  key_defs[3].name,
                                                key_defs[4].name,  key_defs[5].name,
                                                key_defs[6].name,  key_defs[7].name,
                                                key_defs[8].name,  key_defs[9].name,
                                                key_defs[10].name, key_defs[11].name,
                                                key_defs[12].name, key_defs[13].name,
                                                key_defs[14].name, key_defs[15].name,
                                                key_defs[16].name, key_defs[17].name,
                                                key_defs[18].name, key_defs[19].name,
                                                key_defs[20].name, key_defs[21].name,
                                                key_defs[22].name, key_defs[23].name,
                                                key_defs[24].name, key_defs[25].name,
                                                key_defs[26].name, key_defs[27].name,
                                                key_defs[28].name, key_defs[29].name,
                                                key_defs[30].name, key_defs[31].name,
                                                key_defs[32].name, key_defs[33].name,
                                                key_defs[34].name, key_defs[35].name,
                                                key_defs[36].name, key_defs[37].name,
                                                key_defs[38].name, key_defs[39].name,
                                                key_defs[40].name, key_defs[41].name,
                                                key_defs[42].name, key_defs[43].name,
                                                key_defs[44].name, nullptr};

// Width and height by resolution code, so RES_CUSTOM must never be used as an index. Code 2,
// RES_FULL, gives 800 x 450.
const int res_preset_sizes[RES_CUSTOM][2] = {{200, 112}, {400, 225},  {800, 450},   {1600, 900},
                                             {640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}};

// Matches without regard to case, so "res_720p" gives code 5. On success the value is taken off
// the stack; on failure control leaves through ovo_lua_error, which must not return, since no
// value is returned after it.
int convert_str2enum(lua_State* L, int idx, const char* key, const char* const* names,
                     const int* codes, int count)
{
    // An absolute index still names the same slot if something is pushed later, which -1 would
    // not.
    idx = lua_absindex(L, idx);
    const int t = lua_type(L, idx);
    // Tests the exact type because lua_isstring also accepts numbers: cube_a_res = 256 is an
    // error, while "256" is valid.
    if (t != LUA_TSTRING)
        ovo_lua_error(L, "%s is a %s not a string, expected a string value for enum\n", key,
                      lua_typename(L, t));
    const char* s = lua_tostring(L, idx);
    for (int i = 0; i < count; i++) {
        if (SDL_strcasecmp(s, names[i]) == 0) {
            // The string s belongs to Lua and is only sure to live while its value is on the
            // stack, so the removal waits until the comparison is done.
            lua_remove(L, idx);
            return codes[i];
        }
    }
    ovo_lua_error(L, "invalid value for enum %s: '%s'\n", key, s);
}

// These readers return cur when the key is missing, so a caller passing the present setting keeps
// it.
int load_shader_res_opt(lua_State* L, int cur) { return load_named(L, "shader_res_opt", cur); }
int load_locked_disp_opt(lua_State* L, int cur) { return load_named(L, "locked_disp_opt", cur); }
// "ACTUAL_SIZE" raises an error here though load_locked_disp_opt accepts it, as this key's list
// ends after two names.
int load_resizing_disp_opt(lua_State* L, int cur)
{
    return load_named(L, "resizing_disp_opt", cur);
}
int load_gui_theme(lua_State* L, int cur) { return load_named(L, "gui_theme", cur); }
int load_omp_schedule(lua_State* L, int cur) { return load_named(L, "shader_omp_schedule", cur); }
int load_compile_flavor(lua_State* L, int cur) { return load_named(L, "compile_flavor", cur); }
int load_camera_layout(lua_State* L, int cur) { return load_named(L, "camera_layout", cur); }
int load_screencap_res_opt(lua_State* L, int cur) { return load_named(L, "screencap_res", cur); }
int load_cube_a_res_opt(lua_State* L, int cur) { return load_named(L, "cube_a_res", cur); }
int load_equirect_max_opt(lua_State* L, int cur) { return load_named(L, "equirect_max_dim", cur); }
// Serves both the live and the clip preset key, so the name comes from the caller and is not
// looked up in key_defs. The temporary entry fills in just the name and the name list, the parts
// config_load_enum uses; the null field pointers are never followed.
int load_enc_preset(lua_State* L, const char* key, int cur)
{
    const key_def k = {key,      key_kind::enumeration, nullptr, nullptr, 0, 0, 0,
                       &kPreset, key_bound::fixed,      0};
    return config_load_enum(L, k, cur);
}

// The strings returned by these functions sit in constant tables, so the caller must not free
// them.
const char* shader_res_enum2str(int code) { return name_of(kRes, code); }
const char* omp_schedule_enum2str(int code) { return name_of(kSchedule, code); }
const char* compile_flavor_enum2str(int code) { return name_of(kFlavor, code); }
const char* camera_layout_enum2str(int code) { return name_of(kLayout, code); }
const char* screencap_res_enum2str(int code) { return name_of(kScreencap, code); }
const char* cube_a_res_enum2str(int code) { return name_of(kCube, code); }
const char* equirect_max_enum2str(int code) { return name_of(kEquirect, code); }
const char* enc_preset_enum2str(int code) { return name_of(kPreset, code); }
const char* gui_theme_enum2str(int code) { return name_of(kTheme, code); }

} // extern "C"
