/* The GUI colour table: the value forms of gui_colors, the themes applied to a
 * context, and the behaviour reset that leaves theme, colours and folders alone. */
#include <SDL2/SDL.h>

#include <atomic>
#include <thread>

#include "config_env.h"
#include "gl/lxgl.h"
#include "gui/nuklear.h"
#include "shaders/camera.h"
#include "shaders/runtime.h"
#include "support/gui_fixture.h"

using namespace config_test;

namespace {

// Drives gui_colors through whole configuration files. Each test writes Lua text to cfg, has it
// read into the shared g->gui_colors, and compares table slots, the error text or the exit code.
// Applying a theme is a separate step after the read, so tests about THEME_CUSTOM call
// set_gui_theme themselves.
class GuiColors : public ConfigTest {
  protected:
    // Returns the reader's own result: 1 when the file was accepted, 0 when it was refused and
    // g->config_error holds the reason.
    int read_text(const std::string& text)
    {
        write_file(cfg, text);
        return read_config_file(cfg.c_str());
    }
    static nk_color rgb(int r, int g_, int b)
    {
        return nk_color{(nk_byte)r, (nk_byte)g_, (nk_byte)b, 255};
    }
};

// Alpha is compared too, so a colour with the right components but not opaque counts as different.
bool same(nk_color a, nk_color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST_F(GuiColors, ValueForms)
{
    // Lua's number subtype picks the scale. A float is a fraction of 255, truncated: 0.5 gives
    // 127.5, stored as 127, and 0.999 gives 254. An integer is taken as it is, so 1 stays 1 while
    // 1.0 becomes 255. Results are clamped to 0..255, NaN becomes 0, a fourth component is
    // ignored, and red/green/blue win over r/g/b.
    const struct {
        const char* value;
        nk_color want;
    } cases[] = {
        {"'orange'", {255, 165, 0, 255}},
        {"'Cyan'", {0, 255, 255, 255}},
        {"{ 1.0, 0.5, 0 }", {255, 127, 0, 255}},
        {"{ 1, 0.5, 0 }", {1, 127, 0, 255}},
        {"{ 300, -4, 7, 99 }", {255, 0, 7, 255}},
        {"{ r = 0.2, g = 0.4, b = 1.0 }", {51, 102, 255, 255}},
        {"{ red = 10, green = 20, blue = 30, r = 1, g = 1, b = 1 }", {10, 20, 30, 255}},
        {"{ blue = 1.0 }", {0, 0, 0, 255}},
        {"{}", {0, 0, 0, 255}},
        /* Out of any range before conversion: no undefined float-to-int cast. */
        {"{ 0/0, 1e40, -1e40 }", {0, 255, 0, 255}},
        {"{ 2^62, -(2^62), 1/0 }", {255, 0, 255, 255}},
        {"{ r = 0/0, g = 1e300, b = 0.999 }", {0, 255, 254, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // No case expects 9, so a read that leaves the slot untouched fails instead of passing on
        // the previous case's colour.
        g->gui_colors[0] = nk_color{9, 9, 9, 9};
        ASSERT_EQ(read_text(std::string("gui_colors = { text = ") + c.value + " }"), 1);
        EXPECT_TRUE(same(g->gui_colors[0], c.want))
            << (int)g->gui_colors[0].r << "," << (int)g->gui_colors[0].g << ","
            << (int)g->gui_colors[0].b << "," << (int)g->gui_colors[0].a;
    }
}

TEST_F(GuiColors, KeysAreLabelsIgnoringCaseAndMustBeStrings)
{
    ASSERT_EQ(read_text("gui_colors = { knob_cursor_active = 'red', Tab_Header = 'blue' }"), 1);
    EXPECT_TRUE(same(g->gui_colors[31], rgb(255, 0, 0)));
    EXPECT_TRUE(same(g->gui_colors[27], rgb(0, 0, 255)));

    ASSERT_EQ(read_text("gui_colors = 'red'"), 1) << "not a table: ignored";

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"gui_colors = { 'red' }", "gui_colors table should have string keys"},
        /* A number key among string keys: the walk must not be broken by the check. */
        {"gui_colors = { text = 'red', [7] = 'blue', window = 'green' }",
         "gui_colors table should have string keys"},
        {"gui_colors = { texts = 'red' }", "Unrecognized key in gui_colors table"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_text(c.text), 0);
        ASSERT_TRUE(g->config_error);
        EXPECT_STREQ(g->config_error, c.error);
    }
}

TEST_F(GuiColors, StackIsBalanced)
{
    LuaSnippet s(
        "gui_colors = { text = 'red', window = { 1, 2, 3 } } col = { r = 1, g = 0, b = 0 }");
    // The walk over the table must pop every key and value it pushed, the nested { 1, 2, 3 }
    // included.
    EXPECT_EQ(do_gui_colors(s.L), 1);
    EXPECT_EQ(lua_gettop(s.L), 0);
    unsigned char out[3] = {7, 7, 7};
    // A missing global is not an error: the result is 0, the output keeps its 7s and nothing is
    // pushed.
    EXPECT_EQ(load_color(s.L, "nothing", out), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(lua_gettop(s.L), 0);
    EXPECT_EQ(load_color(s.L, "col", out), 1);
    EXPECT_EQ(lua_gettop(s.L), 1) << "the colour stays on the stack";
    EXPECT_EQ(out[0], 1);
    // Drops the colour that the successful load left behind.
    lua_settop(s.L, 0);

    // set_color stores the colour as a global under its own name, which is where load_color looks
    // it up.
    set_color(s.L, named_color{"BROWN", 165, 42, 42});
    EXPECT_EQ(load_color(s.L, "BROWN", out), 1);
    /* 165 / 255 read back as a float fraction gives 165 again. */
    EXPECT_EQ(out[0], 165);
    EXPECT_EQ(out[1], 42);
    EXPECT_EQ(out[2], 42);
}

TEST_F(GuiColors, BadColoursExit)
{
    // The threadsafe style starts the test program afresh for each death test instead of carrying
    // on in a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Messages are regular expressions, hence the escaped parentheses. A number passes for a text
    // in Lua, so 12 is reported as an unknown name, while true is neither text nor table.
    // Components are stricter: the text '1' is refused.
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"'pink'", "invalid color name \\(pink\\)"},
        {"12", "invalid color name \\(12\\)"},
        {"true", "Expected color is not a table or valid color string"},
        {"{ 1, 'x', 3 }", "invalid component in color, must be a number"},
        {"{ red = 1, green = 2 }", "invalid component in color, must be a number"},
        {"{ r = '1', g = 2, b = 3 }", "invalid component in color, must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write_file(cfg, std::string("gui_colors = { text = ") + c.value + " }");
        EXPECT_EXIT(read_config_file(cfg.c_str()), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(GuiColors, PartialCustomThemeStartsFromTheProgramTheme)
{
    ASSERT_EQ(read_text("gui_theme = 'THEME_CUSTOM' gui_colors = { text = 'red' }"), 1);
    // The null context limits the call to the colour table; no GUI style is needed here.
    set_gui_theme(nullptr, g->prefs.gui_theme);
    EXPECT_TRUE(same(g->gui_colors[0], rgb(255, 0, 0)));
    // Slot 0 is the one colour the file named; the others must have been filled from
    // THEME_FRAGCOORD.
    for (int i = 1; i < GUI_COLOR_COUNT; i++)
        EXPECT_TRUE(same(g->gui_colors[i], gui_themes[THEME_FRAGCOORD][i])) << color_labels[i];
}

TEST_F(GuiColors, ThemesFillTheTableAndStyle)
{
    gui_fixture ui;
    // Order matters for the last row: custom keeps the colours already in the table, so it matches
    // THEME_FRAGCOORD only because that theme was applied just before it.
    const struct {
        int theme;
        const nk_color* want;
    } cases[] = {{THEME_LIGHT, gui_themes[THEME_LIGHT]},
                 {THEME_DEFAULT, nk_default_color_style},
                 {THEME_FRAGCOORD, gui_themes[THEME_FRAGCOORD]},
                 {THEME_CUSTOM, gui_themes[THEME_FRAGCOORD]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        set_gui_theme(&ui.ctx, c.theme);
        EXPECT_EQ(std::memcmp(g->gui_colors, c.want, sizeof g->gui_colors), 0);
        EXPECT_TRUE(same(ui.ctx.style.window.background, c.want[NK_COLOR_WINDOW]));
        EXPECT_TRUE(same(ui.ctx.style.text.color, c.want[NK_COLOR_TEXT]));
        // The tooltip settings are the same for each theme, custom included.
        EXPECT_EQ(ui.ctx.style.tooltip.anchor, 7);
        EXPECT_EQ(ui.ctx.style.tooltip.offset.x, 0.0f);
        EXPECT_EQ(ui.ctx.style.tooltip.offset.y, -15.0f);
        EXPECT_EQ(ui.ctx.style.tooltip.delay, 0.8f);
    }
}

TEST_F(GuiColors, EachThemeRoundTripsAsCustom)
{
    for (int theme : {THEME_FRAGCOORD, THEME_LIGHT, THEME_DEFAULT}) {
        SCOPED_TRACE(theme);
        // The previous pass left gui_theme at THEME_CUSTOM; an empty file puts the preferences
        // back to their defaults.
        ASSERT_EQ(read_text(""), 1);
        set_gui_theme(nullptr, theme);
        nk_color want[GUI_COLOR_COUNT];
        std::memcpy(want, g->gui_colors, sizeof want);
        /* Custom after another theme keeps and writes that theme's colours. */
        g->prefs.gui_theme = THEME_CUSTOM;
        set_gui_theme(nullptr, THEME_CUSTOM);
        ASSERT_EQ(write_config_file(cfg.c_str()), 1);
        // With the table zeroed, the colours can only come back from the written file.
        std::memset(g->gui_colors, 0, sizeof g->gui_colors);
        ASSERT_EQ(read_config_file(cfg.c_str()), 1);
        set_gui_theme(nullptr, g->prefs.gui_theme);
        EXPECT_EQ(g->prefs.gui_theme, THEME_CUSTOM);
        for (int i = 0; i < GUI_COLOR_COUNT; i++) {
            // The file stores three components per colour, so alpha returns as 255 whatever the
            // theme had.
            EXPECT_TRUE(same(g->gui_colors[i], nk_color{want[i].r, want[i].g, want[i].b, 255}))
                << color_labels[i];
        }
    }
    set_gui_theme(nullptr, THEME_LIGHT);
    set_gui_theme(nullptr, THEME_CUSTOM);
    // Components are written as integers. Written as floats, 70.0 would be read back as a fraction
    // and clamped to 255.
    EXPECT_NE(written().find("\tTEXT = { 70, 70, 70 },\n\tWINDOW = { 175, 175, 175 },\n"),
              std::string::npos);
}

/* ---- the behaviour reset ---- */

class BehaviorReset : public ConfigTest {
  protected:
    glContext gl{};
    // Backing store for the 4 x 4 context, one GLuint per pixel; the vector owns it, so it must
    // outlive gl.
    std::vector<GLuint> pixels = std::vector<GLuint>(16);

    // The texture name is generated last because glGenTextures needs the context to exist.
    void SetUp() override
    {
        ConfigTest::SetUp();
        GLuint* p = pixels.data();
        init_glContext(&gl, &p, 4, 4);
        glGenTextures(1, &g->tex_handles[TEX_HANDLE_CUBE_A]);
    }
    // g outlives the test, so the cube's pixels are freed and its record cleared; otherwise a
    // later test would find a dangling pointer and a texture name from a context that is gone.
    void TearDown() override
    {
        channel_source& cube = g->channel_sources[CH_CUBE_A];
        std::free(cube.pixels);
        cube = channel_source{};
        g->tex_handles[TEX_HANDLE_CUBE_A] = 0;
        g->req_cube_a_update = 0;
        free_glContext(&gl);
        ConfigTest::TearDown();
    }
};

TEST_F(BehaviorReset, EqualsAnEmptyFileAndKeepsThemeColoursFolders)
{
    write_file(cfg, "");
    ASSERT_EQ(read_config_file(cfg.c_str()), 1);
    // The reference for the reset: whatever reading an empty file yields, not a second list of
    // defaults kept here.
    const app_prefs from_empty = g->prefs;

    write_file(cfg, R"(
        shader_res_opt = 'RES_CUSTOM' shader_res_w = 123 shader_res_h = 45
        locked_disp_opt = 'ACTUAL_SIZE' shader_fps = 30 shader_threads = 7
        shader_omp_schedule = 'dynamic' shader_omp_chunk = 5 safe_reload = false
        vsync_status = false audio_follows_speed = true mainsound_lookahead = 0.3
        compile_optimized = false compile_fast_math = true compile_flavor = 'OVO'
        compile_cmd_debug_glm = 'mine' camera_enabled = false camera_layout = 'ZQSD'
        camera_move_speed = 9 camera_look_sens = 0.01 camera_invert_x = true
        camera_sprint_mult = 2 screencap_fps = 5 screencap_res = '1080p' cube_a_res = '128'
        equirect_max_dim = '256' live_enc_preset = 'slow' live_enc_crf = 1
        clip_enc_preset = 'placebo' clip_enc_maxrate_mbps = 9 screenshot_force_opaque = false
        gui_theme = 'THEME_CUSTOM' gui_colors = { text = 'red' }
        screenshot_dir = '/shots' recording_dir = '/recs' cache_dir = '/cache'
    )");
    ASSERT_EQ(read_config_file(cfg.c_str()), 1);
    // Brings Cube A to 128 first, so the 256 checked at the end proves that the reset itself
    // resized it.
    ASSERT_EQ(cube_a_ensure_size(), 1);
    ASSERT_EQ(g->channel_sources[CH_CUBE_A].width, 128);
    nk_color colors[GUI_COLOR_COUNT];
    std::memcpy(colors, g->gui_colors, sizeof colors);

    reset_behavior_prefs();
    app_prefs want = from_empty;
    // The theme is the one preference allowed to differ from the empty file's result.
    want.gui_theme = THEME_CUSTOM;
    // Compares raw bytes, so command buffers must match past their terminating NUL as well.
    EXPECT_EQ(std::memcmp(&g->prefs, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(g->gui_colors, colors, sizeof colors), 0);
    EXPECT_STREQ(g->screenshot_dir_buf, "/shots");
    EXPECT_STREQ(g->recording_dir_buf, "/recs");
    EXPECT_STREQ(g->cache_dir_buf, "/cache");
    EXPECT_EQ(g->channel_sources[CH_CUBE_A].width, 256) << "Cube A follows the reset";
}

TEST_F(BehaviorReset, ResizesCubeAOnlyOnceTheFrameThreadIsIdle)
{
    // Code 0 is the 128 size, which the frame thread below expects to see.
    g->prefs.cube_a_res = 0;
    ASSERT_EQ(cube_a_ensure_size(), 1);
    g->frame_mutex = SDL_CreateMutex();
    g->frame_cond = SDL_CreateCond();
    // A pending request with no done code is how a frame in progress looks to the reset.
    g->frame_request = NEXT_FRAME;
    g->frame_done_code = 0;
    std::atomic<int> seen_width{0};
    std::thread frame_thread([&] {
        /* A frame in hand: the faces it samples must keep their size until it is done. */
        SDL_Delay(100);
        SDL_LockMutex(g->frame_mutex);
        // Read under the mutex before the frame is reported done. A reset that resized without
        // waiting would show 256 here.
        seen_width = g->channel_sources[CH_CUBE_A].width;
        g->frame_request = 0;
        g->frame_done_code = NEXT_FRAME;
        // Wakes the reset, which may be waiting on the condition for the done code.
        SDL_CondBroadcast(g->frame_cond);
        SDL_UnlockMutex(g->frame_mutex);
    });
    reset_behavior_prefs();
    // The join comes before the checks and before the mutex and condition are destroyed, as the
    // thread uses both.
    frame_thread.join();
    EXPECT_EQ(seen_width.load(), 128);
    EXPECT_EQ(g->channel_sources[CH_CUBE_A].width, 256);
    SDL_DestroyCond(g->frame_cond);
    SDL_DestroyMutex(g->frame_mutex);
    // Cleared so that later users of g do not touch destroyed objects.
    g->frame_cond = nullptr;
    g->frame_mutex = nullptr;
    g->frame_done_code = 0;
}

} // namespace
