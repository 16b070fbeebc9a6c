/* config.lua: defaults, the reading rules, round trips through the writer,
 * hostile texts, the atomic write and the recovery from a broken file. */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

#include "config_env.h"
#include "support/scoped_restore.h"

using namespace config_test;

namespace {

/* Runs just before the program creates a file exclusively ("wx"), when set. */
void (*before_exclusive_create)(const char* path) = nullptr;

} // namespace

// These two names follow the linker's --wrap convention for fopen: calls to fopen are routed to
// __wrap_fopen, and __real_fopen reaches the C library's own function. The wrapper lets a test act
// at the exact moment the program opens a file.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen(const char* path, const char* mode)
{
    // The mode has to be exactly "wx", so plain reads and ordinary writes go straight through.
    // With the hook unset the wrapper changes nothing. The hook runs before the real call, so a
    // file it makes is already there when the exclusive create is tried, and that create then
    // fails.
    if (before_exclusive_create && std::strcmp(mode, "wx") == 0)
        before_exclusive_create(path);
    return __real_fopen(path, mode);
}

namespace {

/* The state every key takes from an empty file, with 8 processors and a default
 * of 4 threads at 60 Hz. */
void expect_defaults(const app_prefs& p)
{
    // EXPECT rather than ASSERT, so one run shows each setting that is off. The floats are
    // compared exactly, which works because the wanted literals are floats too: a value that went
    // through a double and back must end on the same nearest float.
    EXPECT_EQ(p.shader_res_opt, RES_FULL);
    EXPECT_EQ(p.shader_res_w, 800);
    EXPECT_EQ(p.shader_res_h, 450);
    EXPECT_EQ(p.locked_disp_opt, 0);
    EXPECT_EQ(p.resizing_disp_opt, 0);
    EXPECT_EQ(p.shader_fps, 60);
    // This is dflt_shader_threads as SetUp sets it, not the processor count of 8.
    EXPECT_EQ(p.shader_threads, 4);
    EXPECT_EQ(p.shader_omp_schedule, 0);
    EXPECT_EQ(p.shader_omp_chunk, 64);
    EXPECT_EQ(p.safe_reload, 1);
    EXPECT_EQ(p.vsync_status, 1);
    EXPECT_EQ(p.audio_follows_speed, 0);
    EXPECT_EQ(p.mainsound_lookahead, 0.1f);
    EXPECT_EQ(p.compile_optimized, 1);
    EXPECT_EQ(p.compile_fast_math, 0);
    EXPECT_EQ(p.compile_flavor, 0);
    EXPECT_EQ(p.camera_enabled, 1);
    EXPECT_EQ(p.camera_layout, 0);
    EXPECT_EQ(p.camera_move_speed, 3.0f);
    EXPECT_EQ(p.camera_look_sens, 0.0025f);
    EXPECT_EQ(p.camera_invert_x, 0);
    EXPECT_EQ(p.camera_invert_y, 0);
    EXPECT_EQ(p.camera_sprint_mult, 3.0f);
    EXPECT_EQ(p.screencap_fps, 15);
    EXPECT_EQ(p.screencap_res, 2);
    EXPECT_EQ(p.cube_a_res, 1);
    EXPECT_EQ(p.equirect_max_dim, 3);
    EXPECT_EQ(p.live_enc_preset, 2);
    EXPECT_EQ(p.live_enc_crf, 20);
    EXPECT_EQ(p.live_enc_maxrate_mbps, 0);
    EXPECT_EQ(p.clip_enc_preset, 4);
    EXPECT_EQ(p.clip_enc_crf, 20);
    EXPECT_EQ(p.clip_enc_maxrate_mbps, 0);
    EXPECT_EQ(p.screenshot_force_opaque, 1);
    EXPECT_EQ(p.gui_theme, THEME_FRAGCOORD);
}

/* The globals a chunk defines when run in a state without any library. */
std::set<std::string> bare_globals(const std::string& path)
{
    // No library is opened, so a chunk that calls anything like os.exit fails in lua_pcall instead
    // of having an effect. The names present beforehand are collected first, which leaves only
    // those the chunk itself defined.
    lua_State* L = luaL_newstate();
    std::set<std::string> before, out;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // lua_next takes the key off the stack and pushes the next key with its value; popping one
    // drops the value and keeps the key for the following step. At the end it pushes nothing, so
    // only the table is left for the pop below. lua_tostring would turn a number key into a string
    // in place and upset the traversal, so this relies on global names being strings.
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
        before.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
    EXPECT_EQ(luaL_loadfile(L, path.c_str()), LUA_OK);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
        if (!before.count(lua_tostring(L, -2)))
            out.insert(lua_tostring(L, -2));
    lua_close(L);
    // The set holds plain copies of the names, so it stays valid after lua_close has freed the
    // strings of the state.
    return out;
}

class ConfigFile : public ConfigTest {
  protected:
    // Replaces config.lua with text and reads it, giving the reader's result, 1 for a file that
    // was read. The preferences are not reset beforehand, so whatever the read does not set is
    // still there from the previous call.
    int read_text(const std::string& text)
    {
        write_file(cfg, text);
        return read_config_file(cfg.c_str());
    }
};

TEST_F(ConfigFile, EmptyFileGivesEveryDefaultQuietly)
{
    // The capture has to start before the read, since an empty file must not only give the
    // defaults but also log nothing on the way.
    LogCapture log;
    ASSERT_EQ(read_text(""), 1);
    expect_defaults(g->prefs);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(g->error_count, 0);
    /* No theme colours were set yet: the table starts from the program's theme,
     * never from all zeros. */
    EXPECT_EQ(std::memcmp(g->gui_colors, gui_themes[THEME_FRAGCOORD], sizeof g->gui_colors), 0);
}

TEST_F(ConfigFile, ValuesAreClampedOrDefaulted)
{
    // Each row sets exactly one of the two member pointers, and the loop compares through that
    // one. want is a double so that it can hold both kinds: a float literal such as 0.1f survives
    // the trip to double and back unchanged. With vertical sync on, the frame rate is held to the
    // whole part of the refresh rate, so 75 at 59.94 Hz becomes 59, while the default of 60 stays
    // 60 even at 30 Hz.
    const struct {
        const char* text;
        int32_t app_prefs::*ifield;
        float app_prefs::*ffield;
        double want;
        float refresh;
    } cases[] = {
        {"shader_fps = 75", &app_prefs::shader_fps, nullptr, 59, 59.94f},
        {"", &app_prefs::shader_fps, nullptr, 60, 30.0f},
        {"shader_fps = 0", &app_prefs::shader_fps, nullptr, 1, 60},
        {"vsync_status = false shader_fps = 5000", &app_prefs::shader_fps, nullptr, 1000, 60},
        {"shader_threads = 100", &app_prefs::shader_threads, nullptr, 8, 60},
        {"shader_threads = 'x'", &app_prefs::shader_threads, nullptr, 4, 60},
        /* 2^32 + 5 is far above the bound, not 5 after a wrap. */
        {"shader_omp_chunk = 2^32 + 5", &app_prefs::shader_omp_chunk, nullptr, 8192, 60},
        {"shader_omp_chunk = -(2^40)", &app_prefs::shader_omp_chunk, nullptr, 1, 60},
        {"live_enc_crf = 52", &app_prefs::live_enc_crf, nullptr, 51, 60},
        {"clip_enc_maxrate_mbps = 2.5", &app_prefs::clip_enc_maxrate_mbps, nullptr, 0, 60},
        {"screencap_fps = 500 vsync_status = false", &app_prefs::screencap_fps, nullptr, 60, 60},
        {"safe_reload = 1", &app_prefs::safe_reload, nullptr, 1, 60},
        {"camera_invert_x = true", &app_prefs::camera_invert_x, nullptr, 1, 60},
        {"camera_look_sens = 5", nullptr, &app_prefs::camera_look_sens, 0.1f, 60},
        {"mainsound_lookahead = 0", nullptr, &app_prefs::mainsound_lookahead, 0.02f, 60},
        {"camera_move_speed = 1/0", nullptr, &app_prefs::camera_move_speed, 1000, 60},
        /* NaN is no number: the default, not a value the writer cannot write. */
        {"camera_sprint_mult = 0/0", nullptr, &app_prefs::camera_sprint_mult, 3, 60},
        {"camera_sprint_mult = '7.5'", nullptr, &app_prefs::camera_sprint_mult, 7.5, 60},
    };
    // The rows share one state on purpose. The row with shader_threads = 'x' follows one that left
    // 8 there, so reading 4 shows that a mistyped value gives the default and not the last value
    // held.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The rate must be in place before the read, because the frame rate bound is worked out
        // from it while reading.
        g->refresh_hz = c.refresh;
        ASSERT_EQ(read_text(c.text), 1);
        if (c.ifield)
            EXPECT_EQ(g->prefs.*c.ifield, (int)c.want);
        else
            EXPECT_EQ(g->prefs.*c.ffield, (float)c.want);
    }
    // The cap itself is checked here, apart from shader_fps: 59.94 Hz is cut to 59 with vertical
    // sync, and without it the cap is 1000 whatever the screen does.
    g->refresh_hz = 59.94f;
    read_text("vsync_status = true");
    EXPECT_EQ(g->fps_cap, 59);
    read_text("vsync_status = false");
    EXPECT_EQ(g->fps_cap, 1000);
}

TEST_F(ConfigFile, ResolutionRules)
{
    // Two valid sizes win over a named resolution: RES_720P with 333 and 222 becomes a custom 333
    // x 222 and counts one error. A single size beside a named resolution is ignored without an
    // error. A custom resolution lacking a usable size falls back to RES_FULL with one error.
    // Sizes out of range are clamped, so 9999 x 0 ends as 3840 x 1.
    const struct {
        const char* text;
        int opt, w, h, errors;
    } cases[] = {
        {"shader_res_opt = 'RES_720P'", RES_720P, 1280, 720, 0},
        {"shader_res_opt = 'RES_720P' shader_res_w = 333 shader_res_h = 222", RES_CUSTOM, 333, 222,
         1},
        {"shader_res_opt = 'RES_720P' shader_res_w = 333", RES_720P, 1280, 720, 0},
        {"shader_res_opt = 'res_custom' shader_res_w = 9999 shader_res_h = 0", RES_CUSTOM, 3840, 1,
         0},
        /* The sizes keep what they held: 7 x 9 from before the read. */
        {"shader_res_opt = 'RES_CUSTOM' shader_res_h = 5", RES_FULL, 7, 9, 1},
        {"shader_res_opt = 'RES_CUSTOM' shader_res_w = 'x' shader_res_h = 5", RES_FULL, 7, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The count adds up over reads, so without this a later row would also see the errors of
        // the rows before it.
        clear_errors();
        // Sizes no other row expects, so that a read which leaves them alone can be told from one
        // that writes a default such as 800 x 450.
        g->prefs.shader_res_w = 7;
        g->prefs.shader_res_h = 9;
        ASSERT_EQ(read_text(c.text), 1);
        EXPECT_EQ(g->prefs.shader_res_opt, c.opt);
        EXPECT_EQ(g->prefs.shader_res_w, c.w);
        EXPECT_EQ(g->prefs.shader_res_h, c.h);
        EXPECT_EQ(g->error_count, c.errors);
    }
}

TEST_F(ConfigFile, ThreadCountInForce)
{
    // Leading digits are enough, so "12abc" counts as 12. Zero, a negative number, an empty text
    // or no number at all leaves the preference of 3 in force. The upper bound is 4 x 8 = 32, and
    // a number too long for any integer type must end there too instead of wrapping to something
    // small.
    const struct {
        const char* env; /* nullptr: unset */
        int want;
    } cases[] = {{nullptr, 3},
                 {"6", 6},
                 {"12abc", 12},
                 {"0", 3},
                 {"-2", 3},
                 {"abc", 3},
                 {"", 3},
                 /* Held to 4 per processor (8 here), as uglSetMaxThreads holds it. */
                 {"32", 32},
                 {"33", 32},
                 {"100000", 32},
                 {"99999999999999999999999", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            setenv("LX_SHADER_THREADS", c.env, 1);
        else
            unsetenv("LX_SHADER_THREADS");
        // An impossible count, so that a read which does not set the thread count is noticed.
        // Several neighbouring rows want the same 3 or 32, and a value left from the row before
        // would otherwise pass.
        num_shader_threads = -7;
        ASSERT_EQ(read_text("shader_threads = 3"), 1);
        EXPECT_EQ(num_shader_threads, c.want);
        EXPECT_EQ(g->prefs.shader_threads, 3) << "the preference is not the override";
    }
    // The environment belongs to the whole process, so the last row's value would reach whatever
    // runs after this test.
    unsetenv("LX_SHADER_THREADS");
}

TEST_F(ConfigFile, SourceTextLoadsEveryWayTheLibrariesOffer)
{
    // The relative names used in the Lua text below find these files because SetUp made the
    // temporary folder the working directory.
    write_file(dir + "/part.lua", "shader_fps = 30");
    write_file(dir + "/mod.lua", "return { crf = 33 }");
    // Each way of loading leaves a trace: the files and the loaded chunk set globals that are then
    // read as settings, and require hands back a table whose crf becomes live_enc_crf. The chunk
    // given its own env must set x there and not among the globals. Mode 'bt' allows both text and
    // bytecode, and asking for it must not get a plain text refused.
    ASSERT_EQ(read_text("dofile('part.lua')\n"
                        "assert(loadfile('part.lua', 'bt'))()\n"
                        "load('camera_invert_x = true')()\n"
                        "local env = {}\n"
                        "load('x = 1', 'chunk', 'bt', env)()\n"
                        "assert(env.x == 1 and x == nil, 'env kept')\n"
                        "package.path = './?.lua'\n"
                        "live_enc_crf = require('mod').crf\n"),
              1)
        << g->config_error;
    EXPECT_EQ(g->prefs.shader_fps, 30);
    EXPECT_EQ(g->prefs.camera_invert_x, 1);
    EXPECT_EQ(g->prefs.live_enc_crf, 33);
}

TEST_F(ConfigFile, TextsKeepTheirValueWhenMissingMistypedOrTooLong)
{
    const std::string template_ugl = g->prefs.compile_cmds[0][0];
    // The longest text that fits and the shortest that does not: 1023 characters and the
    // terminating zero fill a buffer of 1024 bytes, and one more character is too many.
    const std::string exact(1023, 'a'), over(1024, 'b');
    ASSERT_EQ(read_text("compile_cmd_debug_ugl = '" + exact + "'"), 1);
    EXPECT_EQ(g->prefs.compile_cmds[0][0], exact);
    // Puts the template back, so that the value kept after the overlong text is the template and
    // not the 1023 letters just read.
    init_compile_cmd_defaults();
    LogCapture log;
    ASSERT_EQ(read_text("compile_cmd_debug_ugl = '" + over + "' screenshot_dir = 5"), 1);
    EXPECT_EQ(g->prefs.compile_cmds[0][0], template_ugl);
    EXPECT_STREQ(g->screenshot_dir_buf, "");
    // Comparing the whole list also fixes the order of the messages and shows that nothing else
    // was logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "'compile_cmd_debug_ugl' is too long for provided string buffer",
                               "'screenshot_dir', should be a string"}));
}

TEST_F(ConfigFile, FitModesIgnoreCaseAndWriteUpperCase)
{
    ASSERT_EQ(read_text("locked_disp_opt = 'Actual_Size'"), 1);
    EXPECT_EQ(g->prefs.locked_disp_opt, 2);
    // The newline in the searched text makes sure that the name ends there and is not just the
    // beginning of a longer one.
    EXPECT_NE(written().find("locked_disp_opt = 'ACTUAL_SIZE'\n"), std::string::npos);
}

TEST_F(ConfigFile, DefaultsRoundTripByteIdentical)
{
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        ASSERT_EQ(read_text(custom ? "shader_res_opt = 'RES_CUSTOM' shader_res_w = 640 "
                                     "shader_res_h = 360"
                                   : ""),
                  1);
        // The text is taken from memory first, then compared with the file and with what the state
        // gives after reading that file. A value that changed its form on the way, such as a
        // rounded number, would show up in the second comparison.
        const std::string first = written();
        ASSERT_EQ(write_config_file(cfg.c_str()), 1);
        EXPECT_EQ(read_file(cfg), first);
        ASSERT_EQ(read_config_file(cfg.c_str()), 1);
        EXPECT_EQ(written(), first);

        const size_t opt = first.find("shader_res_opt = ");
        const size_t w = first.find("shader_res_w = 640\n");
        const size_t h = first.find("shader_res_h = 360\n");
        if (custom) {
            // The position after the line break that ends the option's line is where the next line
            // starts, so equality means the width follows directly, and the height follows the
            // width in the same way.
            EXPECT_EQ(first.find('\n', opt) + 1, w) << "sizes right after the option";
            EXPECT_EQ(first.find('\n', w) + 1, h);
        } else {
            EXPECT_EQ(first.find("shader_res_w"), std::string::npos);
            EXPECT_EQ(first.find("shader_res_h"), std::string::npos);
        }
        std::set<std::string> want;
        // keys ends with a null pointer. The written file must define these names and no others,
        // except that the two sizes are left out unless the resolution is custom.
        for (const char* const* k = keys; *k; k++)
            want.insert(*k);
        if (!custom) {
            want.erase("shader_res_w");
            want.erase("shader_res_h");
        }
        EXPECT_EQ(bare_globals(cfg), want);
    }
}

TEST_F(ConfigFile, EveryEnumerationCodeRoundTrips)
{
    const struct {
        int32_t app_prefs::*field;
        int count;
    } enums[] = {{&app_prefs::shader_res_opt, 9},    {&app_prefs::locked_disp_opt, 3},
                 {&app_prefs::resizing_disp_opt, 2}, {&app_prefs::shader_omp_schedule, 3},
                 {&app_prefs::compile_flavor, 3},    {&app_prefs::camera_layout, 2},
                 {&app_prefs::screencap_res, 4},     {&app_prefs::cube_a_res, 4},
                 {&app_prefs::equirect_max_dim, 5},  {&app_prefs::live_enc_preset, 10},
                 {&app_prefs::clip_enc_preset, 10},  {&app_prefs::gui_theme, 4}};
    for (const auto& e : enums) {
        for (int code = 0; code < e.count; code++) {
            // Reading an empty file first puts all the other settings at their defaults, so only
            // the field under test differs. It also gives the sizes 800 x 450, which the custom
            // resolution needs to read back as custom.
            ASSERT_EQ(read_text(""), 1);
            g->prefs.*e.field = code;
            ASSERT_EQ(write_config_file(cfg.c_str()), 1);
            ASSERT_EQ(read_config_file(cfg.c_str()), 1);
            EXPECT_EQ(g->prefs.*e.field, code);
        }
    }
    /* Codes out of range write the key's default name, so the next start reads
     * them instead of exiting. */
    ASSERT_EQ(read_text(""), 1);
    // Values on both sides of the valid codes: -1 lies below the range, and 10 is the first one
    // above the ten encoder presets, whose codes run from 0 to 9.
    g->prefs.cube_a_res = 9;
    g->prefs.live_enc_preset = -1;
    g->prefs.clip_enc_preset = 10;
    g->prefs.gui_theme = 77;
    const std::string text = written();
    EXPECT_NE(text.find("cube_a_res = '256'\n"), std::string::npos);
    EXPECT_NE(text.find("live_enc_preset = 'veryfast'\n"), std::string::npos);
    EXPECT_NE(text.find("clip_enc_preset = 'fast'\n"), std::string::npos);
    EXPECT_NE(text.find("gui_theme = 'THEME_FRAGCOORD'\n"), std::string::npos);
    // The conversion itself gives an empty name for an unknown code, so the default name found in
    // the text above comes from the writer. An empty name in the file would not read back.
    EXPECT_STREQ(cube_a_res_enum2str(9), "");
}

TEST_F(ConfigFile, NumbersReadBackAsTheSameFloat)
{
    // The nextafter values are one float step away from 0.1 and 3, and 999.99994 is the last float
    // below 1000. Too few written digits would merge them with their neighbours. All of them lie
    // within the allowed range of the setting, so clamping does not hide a difference.
    const float values[] = {0.1f,
                            0.0123f,
                            3.0f,
                            std::nextafter(0.1f, 1.0f),
                            std::nextafter(3.0f, 0.0f),
                            0.01f,
                            999.99994f,
                            1000.0f,
                            12.345678f};
    for (float v : values) {
        SCOPED_TRACE(v);
        ASSERT_EQ(read_text(""), 1);
        g->prefs.camera_move_speed = v;
        ASSERT_EQ(write_config_file(cfg.c_str()), 1);
        ASSERT_EQ(read_config_file(cfg.c_str()), 1);
        EXPECT_EQ(g->prefs.camera_move_speed, v);
    }
    read_text("");
    // Enough digits to read back does not mean a fixed number of them: 0.1f has to appear as 0.1,
    // without the tail its exact binary value has.
    EXPECT_NE(written().find("mainsound_lookahead = 0.1\n"), std::string::npos);
    // Neither value has a form as a Lua number literal, so the writer falls back to the default of
    // 3 for both. That differs from reading, where an infinite speed is clamped to 1000.
    g->prefs.camera_sprint_mult = NAN;
    g->prefs.camera_move_speed = INFINITY;
    const std::string text = written();
    EXPECT_NE(text.find("camera_sprint_mult = 3\n"), std::string::npos);
    EXPECT_NE(text.find("camera_move_speed = 3\n"), std::string::npos);
}

TEST_F(ConfigFile, HostileTextsReadBackIdentical)
{
    std::string all_controls, high_bytes;
    // Zero is left out because the settings are C strings and would end there.
    for (int c = 1; c < 0x20; c++)
        all_controls += (char)c;
    for (int c = 0x80; c <= 0xff; c++)
        high_bytes += (char)c;
    // These aim at a quoted Lua string: a quote or a trailing backslash would end it too early or
    // too late, a raw line break is not allowed inside it, and the os.exit texts would become code
    // if their quote were not escaped.
    const std::string dirs[] = {"/tmp/it's",  "C:\\Users\\x",         "trailing\\",
                                "line\nfeed", "carriage\rreturn",     all_controls,
                                high_bytes,   "' .. os.exit(3) .. '", "\\' .. os.exit(3) .. '",
                                "]]=]"};
    // 341 x 3 = 1023 characters, the longest command that fits. It contains both ]] and ]=], so it
    // would end a long bracket of either of those levels.
    std::string ladder;
    for (int i = 0; i < 341; i++)
        ladder += "]=]";
    // These aim at Lua's long brackets, which drop a line break right after the opening, turn a
    // carriage return with a line feed into one line feed, and end at the first matching bracket.
    // A text ending in ] or ]= can also join with the closing bracket and end it one character
    // early.
    const std::string cmds[] = {
        "a ]] b",       "ends in ]", "ends in ]=", "ends in ]==", "\nleading", "\n\ntwo leading",
        "crlf\r\nline", "]=]",       ladder,       "x]=]y]==]z",  "]=",        "\r"};
    for (const std::string& d : dirs) {
        for (const std::string& c : cmds) {
            SCOPED_TRACE(testing::PrintToString(d) + " / " + testing::PrintToString(c));
            // The copies below are not bounded themselves; these checks keep each text with its
            // terminating zero within the buffer.
            ASSERT_LT(d.size(), 512u);
            ASSERT_LT(c.size(), 1024u);
            ASSERT_EQ(read_text(""), 1);
            std::memcpy(g->screenshot_dir_buf, d.c_str(), d.size() + 1);
            std::memcpy(g->prefs.compile_cmds[1][2], c.c_str(), c.size() + 1);
            ASSERT_EQ(write_config_file(cfg.c_str()), 1);
            // A text that is missing or refused keeps its old value, so both are emptied before
            // the read. Otherwise a failed read would still compare equal.
            g->screenshot_dir_buf[0] = '\0';
            g->prefs.compile_cmds[1][2][0] = '\0';
            ASSERT_EQ(read_config_file(cfg.c_str()), 1);
            EXPECT_EQ(g->screenshot_dir_buf, d);
            EXPECT_EQ(g->prefs.compile_cmds[1][2], c);
            /* Nothing in the texts defines or runs anything: run without any
             * library (os.exit would fail), the file defines exactly the keys. */
            EXPECT_EQ(bare_globals(cfg).size(), (size_t)CONFIG_KEY_COUNT - 2);
        }
    }
}

TEST_F(ConfigFile, WriteKeepsModeAndLeavesNoTemporary)
{
    write_file(cfg, "old = 1\n");
    ASSERT_EQ(chmod(cfg.c_str(), 0640), 0);
    // This truncates the existing file and does not make a new one, so the mode set above is still
    // 0640 when the program writes.
    read_text("");
    ASSERT_EQ(write_config_file(cfg.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(stat(cfg.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
}

TEST_F(ConfigFile, WriteStoppedByFileSizeLimitKeepsOldFile)
{
    const std::string old = "shader_fps = 30\n-- the user's file\n";
    write_file(cfg, old);
    read_text("");
    // read_text has just replaced the file with an empty one, so the user's text is put back for
    // the write to fail on.
    write_file(cfg, old);
    // The limit and the ignored signal apply to a whole process, and a lowered hard limit cannot
    // be raised again without privilege, so the write is done in a child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal ends the process at the limit. When it is ignored, the write call
        // fails with an error instead, which is the path to be tested. 200 bytes is less than a
        // whole configuration file takes.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit leaves without running exit handlers or flushing stream buffers copied from the
        // parent, so the test program's own output does not appear twice.
        _exit(write_config_file(cfg.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported";
    EXPECT_EQ(read_file(cfg), old);
    EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
}

/* ---- saving while running ---- */

/* The main loop's save on an injected clock: a change is written once it has held
 * still for one look, never while it keeps changing, and nothing is written while
 * the settings are what was last read or written. Each row is one call, after
 * shader_fps was set to fps (0: left as it is). */
TEST_F(ConfigFile, ChangedSettingIsWrittenOnceItSettles)
{
    const std::string first = "shader_fps = 30\n-- the user's file\n";
    write_file(cfg, first);
    ASSERT_EQ(load_config(), 1);
    // Looks count only when a second has passed since the last one, so the calls at 500 and 1500
    // see nothing. The look at 1000 finds 40 where 30 was, and the one at 2000 finds 45 where 40
    // was. Only at 3000 are two looks equal, and 45 is written. The later return to 30 is written
    // as well, because the comparison is with the last write and not with the first file.
    const struct {
        uint64_t at_ms;
        int fps;
        int wrote;
        const char* why;
    } steps[] = {
        {0, 0, 0, "unchanged since the file was read"},
        {500, 40, 0, "the next look is a second after the last"},
        {1000, 0, 0, "changed since the last look: not settled"},
        {1500, 45, 0, "changed again between looks"},
        {2000, 0, 0, "changed since the last look"},
        {3000, 0, 1, "the same at two looks: written"},
        {4000, 0, 0, "what was written"},
        {5000, 50, 0, "dragged on"},
        {6000, 55, 0, "still moving"},
        {7000, 30, 0, "back to the first value, still moving"},
        {8000, 30, 1, "settled"},
    };
    std::string on_disk = first;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.at_ms) + " ms: " + s.why);
        if (s.fps)
            g->prefs.shader_fps = s.fps;
        EXPECT_EQ(config_save_step(s.at_ms), s.wrote);
        if (s.wrote) {
            on_disk = written(); /* the whole file, as the exit write gives it */
            // The row that writes at 3000 sets no rate itself, so 45 from the row at 1500 is
            // expected there. The leading line break ties the match to the start of a line.
            EXPECT_NE(on_disk.find("\nshader_fps = " + std::to_string(s.fps ? s.fps : 45) + "\n"),
                      std::string::npos);
        }
        EXPECT_EQ(read_file(cfg), on_disk);
        EXPECT_EQ(names(), std::vector<std::string>{"config.lua"}) << "no temporary left";
    }
}

/* A write that fails (the folder is gone) is said once and tried again ten
 * seconds later, not at every look. */
TEST_F(ConfigFile, FailedSaveIsReportedAndRetriedLater)
{
    // The result is 0 because there is no file yet; the load creates an empty one, and the
    // defaults become the state that later changes are compared with.
    ASSERT_EQ(load_config(), 0);
    const std::string gone = dir + "/gone/";
    // base_path only points into the local string, so it must be set back before gone goes out of
    // scope at the end of the test.
    g->base_path = const_cast<char*>(gone.c_str());
    g->prefs.shader_fps = 45;
    EXPECT_EQ(config_save_step(1000), 0);
    EXPECT_EQ(config_save_step(2000), 0);
    EXPECT_EQ(g->error_count, 1);
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    // The first look at 1000 sees the change and the second at 2000 tries to write and fails. From
    // there ten seconds count: 3000 and 11000 are too early even though the folder exists by now,
    // and 12000 is exactly due.
    EXPECT_EQ(config_save_step(3000), 0) << "waits after a failure";
    EXPECT_EQ(config_save_step(11000), 0);
    EXPECT_EQ(g->error_count, 1);
    EXPECT_EQ(config_save_step(12000), 1);
    EXPECT_NE(read_file(gone + "config.lua").find("\nshader_fps = 45\n"), std::string::npos);
    g->base_path = base.data();
}

/* Start-up folders: an empty setting gets the default folder; a configured one
 * that is gone is made again with its parents; a configured path that holds a
 * file stays a file. */
TEST_F(ConfigFile, StartUpMakesDefaultAndRemovedFolders)
{
    // Neither shots nor its parent folder exists at this point, so making only the last part of
    // the path would fail.
    const std::string shots = dir + "/removed/shots", file = dir + "/a_file";
    write_file(file, "the user's\n");
    std::snprintf(g->screenshot_dir_buf, LX_PATH_SIZE, "%s", shots.c_str());
    std::snprintf(g->recording_dir_buf, LX_PATH_SIZE, "%s", file.c_str());
    g->pref_path = base.data();
    setup_dirs();
    g->pref_path = nullptr;
    EXPECT_TRUE(fs::is_directory(shots));
    EXPECT_EQ(read_file(file), "the user's\n");
    EXPECT_EQ(std::string(g->recording_dir_buf), file);
    // The cache folder was left empty by SetUp, so this one setting shows the default, while the
    // two others keep their configured paths.
    EXPECT_EQ(std::string(g->cache_dir_buf), dir + "/cache");
    EXPECT_TRUE(fs::is_directory(dir + "/cache"));
}

/* ---- recovery ---- */

class ConfigRecovery : public ConfigFile {};

/* Bytecode of a Lua chunk, as string.dump gives it. */
std::string precompiled(const char* source)
{
    // The source is placed between [[ and ]], so it must not contain ]] itself.
    LuaSnippet lua("out = string.dump(load([[" + std::string(source) + "]]))");
    lua_getglobal(lua.L, "out");
    size_t n = 0;
    const char* p = lua_tolstring(lua.L, -1, &n);
    // Bytecode contains zero bytes, so the length is needed to copy all of it. The copy is made
    // while the state is still open, since the state owns the bytes p points to.
    return std::string(p, n);
}

TEST_F(ConfigRecovery, BrokenFilesAreMovedAsideAndDefaultsUsed)
{
    /* Lua does not verify bytecode, so every way in for it must be closed. */
    const std::string write_luac = "local f = assert(io.open('m.luac', 'wb'))\n"
                                   "f:write(string.dump(function() end)) f:close()\n";
    // Some rows set shader_fps = 30 before they fail, and the defaults are still expected
    // afterwards, so nothing from a broken file may remain in force. The bytecode rows write
    // m.luac into the temporary folder themselves and then try one loading function each.
    const struct {
        const char* name;
        std::string text;
        const char* error; /* part of config_error */
    } cases[] = {
        {"syntax", "shader_fps = = 3\n", "unexpected symbol"},
        {"number key", "shader_fps = 30\ngui_colors = { [1] = 'red' }\n",
         "gui_colors table should have string keys"},
        {"unknown label", "gui_colors = { TEXT = 'red', NOPE = 'blue' }\n",
         "Unrecognized key in gui_colors table"},
        {"endless", "shader_fps = 30\nwhile true do end\n", "ran too long"},
        {"runtime", "error('mine')\n", "mine"},
        /* Code that runs while the keys are read, not while the file runs. */
        {"global metatable loops",
         "setmetatable(_G, { __index = function() while true do end end })\n", "ran too long"},
        {"global metatable fails", "setmetatable(_G, { __index = function() error('late') end })\n",
         "late"},
        {"precompiled file", precompiled("shader_fps = 30"), "binary chunk"},
        {"load of bytecode", "assert(load(string.dump(function() end), 'd', 'b'))\n",
         "binary chunk"},
        {"load of bytecode with env", "assert(load(string.dump(function() end), 'd', 'bt', {}))\n",
         "binary chunk"},
        {"loadfile of bytecode", write_luac + "assert(loadfile('m.luac', 'b'))\n", "binary chunk"},
        {"dofile of bytecode", write_luac + "dofile('m.luac')\n", "binary chunk"},
        {"require of bytecode", write_luac + "package.path = './?.luac' require('m')\n",
         "binary chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with .err taken and .err.1 free. The broken file must therefore go to
        // .err.1 and leave the older one as it was.
        fs::remove(cfg);
        fs::remove(cfg + ".err.1");
        write_file(cfg + ".err", "older error file");
        write_file(cfg, c.text);
        // Neither the default nor a value from any row, so that 60 afterwards can only come from
        // the defaults being applied.
        g->prefs.shader_fps = 12;
        EXPECT_EQ(load_config(), 0);
        ASSERT_TRUE(g->config_error);
        EXPECT_NE(std::string(g->config_error).find(c.error), std::string::npos) << g->config_error;
        EXPECT_EQ(read_file(cfg + ".err"), "older error file");
        EXPECT_EQ(read_file(cfg + ".err.1"), c.text);
        EXPECT_EQ(read_file(cfg), "") << "a new empty file";
        expect_defaults(g->prefs);
        // After a successful move the normal save at exit is allowed again, and the file it writes
        // must be readable.
        EXPECT_EQ(save_config_at_exit(), 1);
        EXPECT_EQ(read_config_file(cfg.c_str()), 1);
    }
}

/* Runs fn in a child and gives its exit code, or -1 when it had not ended after
 * seconds (the child is then killed): a fault here hangs rather than fails. */
template <typename F> int run_bounded(int seconds, F fn)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    // The steady clock does not jump when the system time is changed, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // With WNOHANG the call gives 0 while the child still runs and its id once it has ended, with
    // the status filled in. The short sleep below keeps the loop from using a whole processor.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
    // 99 stands for a child ended by a signal, apart from the small codes that the callers'
    // functions return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(ConfigRecovery, RunawayFilesEndWithinTheLimitsAndAreMovedAside)
{
    enum class made { text, fifo, folder };
    // Opening a fifo for reading blocks until a writer comes, so it has to be recognised before
    // that. The two pattern rows spend their time in a single library call, where a hook that
    // counts Lua instructions does not run, so they need a limit of their own.
    const struct {
        const char* name;
        made kind;
        const char* text;
        const char* error; /* part of config_error */
    } cases[] = {
        {"fifo", made::fifo, "", "not a regular file"},
        {"folder", made::folder, "", "not a regular file"},
        /* Few instructions, each a costly switch: only the clock ends it in time. */
        {"coroutine ping-pong", made::text,
         "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
         "while true do co() end\n",
         "time limit"},
        {"finalizer loop", made::text,
         "setmetatable({}, { __gc = function() while true do end end })\ncollectgarbage()\n",
         "__gc"},
        {"finalizer through debug", made::text,
         "debug.setmetatable({}, { __gc = function() while true do end end })\n"
         "collectgarbage()\n",
         "__gc"},
        {"pathological find", made::text,
         "string.find(string.rep('a', 5000), string.rep('a*', 20) .. 'b')\n", "pattern too costly"},
        {"pathological method gsub", made::text,
         "local s = string.rep('a', 5000) s:gsub(string.rep('a-', 20) .. 'b', '')\n",
         "pattern too costly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all, because the row before may have left a folder here.
        fs::remove_all(cfg);
        fs::remove_all(cfg + ".err");
        if (c.kind == made::fifo)
            ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0);
        else if (c.kind == made::folder)
            fs::create_directory(cfg);
        else
            write_file(cfg, c.text);
        const std::string want = c.error;
        // The child's memory is lost when it ends, so the message and the settings are checked
        // inside it and come back as a code: 1 for a load that did not fail, 2 for another
        // message, 3 for a wrong frame rate. The files it moved are visible to the parent and are
        // checked there.
        const int rc = run_bounded(20, [&want] {
            if (load_config() != 0)
                return 1;
            if (!g->config_error || std::string(g->config_error).find(want) == std::string::npos)
                return 2;
            return g->prefs.shader_fps == 60 ? 0 : 3;
        });
        EXPECT_EQ(rc, 0) << "-1: still running after 20 s";
        struct stat st {};
        if (lstat((cfg + ".err").c_str(), &st) != 0) {
            ADD_FAILURE() << "not moved aside";
            continue;
        }
        // For a fifo only the type is checked, since reading one without a writer would hang the
        // test itself.
        if (c.kind == made::fifo)
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        else if (c.kind == made::folder)
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        else
            EXPECT_EQ(read_file(cfg + ".err"), c.text);
        ASSERT_EQ(lstat(cfg.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size == 0) << "a new empty file";
    }
}

TEST_F(ConfigFile, BoundedLibrariesStillServeOrdinaryUse)
{
    // The limits replace or watch the string and metatable functions, so their usual results are
    // checked here: gsub still returns the changed text first, find still takes its plain flag,
    // and a metatable with __index is accepted although one with __gc is not. The coroutine yields
    // 5, which makes live_enc_crf 20 + 5 = 25.
    ASSERT_EQ(read_text("local s = ('res_720p'):upper():gsub('%s+', '')\n"
                        "assert(s:match('^RES_(%d+)P$') == '720')\n"
                        "assert(string.find('a+b', '+', 1, true) == 2)\n"
                        "for w in ('x,y'):gmatch('[^,]+') do shader_fps = 30 end\n"
                        "shader_res_opt = s\n"
                        "local t = setmetatable({}, { __index = function() return 1 end })\n"
                        "assert(t.x == 1)\n"
                        "local co = coroutine.wrap(function() coroutine.yield(5) end)\n"
                        "live_enc_crf = 20 + co()\n"),
              1)
        << g->config_error;
    EXPECT_EQ(g->prefs.shader_res_opt, RES_720P);
    EXPECT_EQ(g->prefs.shader_fps, 30);
    EXPECT_EQ(g->prefs.live_enc_crf, 25);
}

TEST_F(ConfigRecovery, MissingFileIsCreatedEmpty)
{
    // 0 means that no existing file was read, not that something went wrong: the defaults are in
    // force and an empty file now exists. The second load below finds a file and gives 1.
    EXPECT_EQ(load_config(), 0);
    EXPECT_EQ(read_file(cfg), "");
    EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
    expect_defaults(g->prefs);
    write_file(cfg, "shader_fps = 30\n");
    EXPECT_EQ(load_config(), 1);
    EXPECT_EQ(g->prefs.shader_fps, 30);
}

/* A second instance started at the same time makes the file between the check
 * for it and the creation here: that file is read, not an error. It is empty
 * (just created) or whole (written by rename). */
TEST_F(ConfigRecovery, FileMadeMeanwhileByAnotherInstanceIsRead)
{
    const struct {
        const char* text;
        int fps;
    } rows[] = {{"", 60}, {"shader_fps = 30\n", 30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        fs::remove(cfg);
        // The hook is a plain function pointer, so the lambda given to it cannot capture anything.
        // A static variable can be used without a capture and carries the row's text into it.
        static const char* made;
        made = r.text;
        ScopedValue<void (*)(const char*)> other{before_exclusive_create,
                                                 [](const char* path) { write_file(path, made); }};
        // The file is missing when the load checks for it and present when it tries to create it.
        // The result must be 1, as for any file that was read, and the text must not be truncated
        // by the attempt.
        EXPECT_EQ(load_config(), 1);
        EXPECT_EQ(g->prefs.shader_fps, r.fps);
        EXPECT_EQ(read_file(cfg), r.text);
        EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
    }
}

TEST_F(ConfigRecovery, EnumerationTypoExitsAndLeavesFileAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // message is a regular expression matched against what the exiting process printed to standard
    // error, hence the escaped parentheses around the colour name.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"resizing_disp_opt = 'actual_size'\n",
         "invalid value for enum resizing_disp_opt: 'actual_size'"},
        {"cube_a_res = 256\n", "cube_a_res is a number not a string, expected a string value"},
        {"gui_colors = { text = 'orang' }\n", "invalid color name \\(orang\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(cfg, c.text);
        EXPECT_EXIT(load_config(), ::testing::ExitedWithCode(1), c.message);
        EXPECT_EQ(read_file(cfg), c.text);
        EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
    }
}

/* Runs fn in a child that cannot write to the folder: as root it drops to an
 * unprivileged user first (root would write anyway). Returns the exit code. */
template <typename F> int run_without_write_access(const std::string& dir, F fn)
{
    // Renaming a file and creating one need write permission on the folder, not on the file, so
    // this alone blocks both the move aside and a new file. Reading stays possible.
    chmod(dir.c_str(), 0555);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            const gid_t nogroup = 65534;
            // The order matters: once the user id is given up, the process may no longer change
            // its groups. All three ids are set, so the root id is not kept as a saved one. A
            // failure ends with 90, which the tested function does not use.
            if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(90);
        }
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The parent gives the folder its write permission back, so that the files in it can be
    // removed at the end of the test.
    chmod(dir.c_str(), 0700);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(ConfigRecovery, FailedMoveNeverTouchesTheFile)
{
    const std::string broken = "shader_fps = = 1 -- broken, but the user's\n";
    write_file(cfg, broken);
    // The child may run as another user, who must still be able to read the file; otherwise the
    // load would fail for a different reason than the broken text.
    chmod(cfg.c_str(), 0644);
    const int rc = run_without_write_access(dir, [] {
        /* A whole start and stop as far as the configuration goes. */
        if (load_config() != 0)
            return 1;
        if (g->prefs.shader_fps != 60 || g->error_count != 1)
            return 2;
        // The save at exit must decline, because the user's broken file is still in place under
        // its own name and a write would replace it.
        if (save_config_at_exit() != 0)
            return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(cfg), broken);
    EXPECT_EQ(names(), std::vector<std::string>{"config.lua"});
}

TEST_F(ConfigRecovery, NoFreeErrNameKeepsFileAndSkipsExitWrite)
{
    /* Every moved-aside name taken: the file cannot be moved, so it must be left
     * exactly as it is, also by the write at exit, although the folder is writable. */
    write_file(cfg + ".err", "");
    // Together with .err itself this takes 1000 names, so the search for a free one ends without a
    // result.
    for (int i = 1; i < 1000; i++)
        write_file(cfg + ".err." + std::to_string(i), "");
    const std::string broken = "shader_fps = = 1\n";
    write_file(cfg, broken);
    EXPECT_EQ(load_config(), 0);
    expect_defaults(g->prefs);
    EXPECT_EQ(g->error_count, 1);
    EXPECT_EQ(save_config_at_exit(), 0);
    EXPECT_EQ(read_file(cfg), broken);
    // The 1000 taken names and config.lua, so no further file was made.
    EXPECT_EQ(names().size(), 1001u);
}

} // namespace
