/* The Preferences screen in the toolkit fixture: colours stored back from the
 * picker, the encoder presets, the rules tying rows together (resolution,
 * schedule and chunk, vsync and the frame rate), the Clear buttons' refusals,
 * their question and the files they leave alone, the Data reset that cannot
 * make a folder, and the two groups fitting the window's content. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "actions/actions.h"
#include "config/config.h"
#include "config/gui_colors.h"
#include "core/app_state.h"
#include "core/limits.h"
#include "shaders/compile.h"
#include "shaders/shader_api.h"
#include "shell/shell_env.h"
#include "support/gui_fixture.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"

namespace lx::windows { /* prefs.cpp's rules, not exported */
nk_color prefs_color_from(nk_colorf f, bool with_alpha);
void prefs_pick_resolution(int opt);
void prefs_pick_schedule(int schedule);
int prefs_fps_max();
void prefs_set_vsync(int on);
void prefs_show_page(int page);
} // namespace lx::windows

namespace {

using shell_test::TempDir;
using shell_test::write_file;

constexpr nk_flags prefs_flags = NK_WINDOW_BORDER | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_TITLE;
constexpr int win_w = 1200, win_h = 565;
constexpr int page_behavior = 1, page_data = 2;

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/* Preferences open over the record's preferences and folders, all restored after. */
struct Prefs : ::testing::Test {
    ScopedValue<int32_t> mode{g->gui_mode, (int32_t)GUI_PREFS};
    ScopedValue<float> font{g->font_size, 13.0f};
    ScopedValue<float> refresh{g->refresh_hz, 60.0f};
    ScopedValue<int32_t> shader_w{g->shader_w, 800};
    ScopedValue<app_prefs> prefs{g->prefs};
    ScopedValue<char*> shots_dir{g->screenshot_dir, g->screenshot_dir_buf};
    ScopedValue<char*> recs_dir{g->recording_dir, g->recording_dir_buf};
    ScopedValue<char*> cache_dir{g->cache_dir, g->cache_dir_buf};
    ScopedValue<char*> base_path{g->base_path};
    ScopedValue<char*> pref_path{g->pref_path};
    ScopedValue<char*> dir_target{g->dir_target, nullptr};
    std::string saved_dirs[3];
    std::string saved_home;
    TempDir tmp;
    gui_fixture ui;

    void SetUp() override
    {
        char* bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
        for (int i = 0; i < 3; i++)
            saved_dirs[i] = bufs[i];
        const char* home = std::getenv("HOME");
        saved_home = home ? home : "";
        g->error_count = g->error_next = 0;
    }
    void TearDown() override
    {
        char* bufs[3] = {g->screenshot_dir_buf, g->recording_dir_buf, g->cache_dir_buf};
        for (int i = 0; i < 3; i++)
            std::snprintf(bufs[i], LX_PATH_SIZE, "%s", saved_dirs[i].c_str());
        setenv("HOME", saved_home.c_str(), 1);
        g->error_count = g->error_next = 0;
    }

    void draw(const std::vector<gui_event>& script = {}, int w = win_w, int h = win_h)
    {
        ui.frame(script, [w, h](nk_context* ctx) {
            if (g->gui_mode == GUI_PREFS)
                draw_prefs(ctx, w, h, prefs_flags);
        });
    }
    /* Press and release on the text drawn as s, over two frames. */
    void click_text(const std::string& s)
    {
        draw();
        const gui_cmd* c = nullptr;
        const std::vector<gui_cmd> all = ui.commands_of(NK_COMMAND_TEXT);
        for (const gui_cmd& t : all)
            if (t.text == s)
                c = &t;
        ASSERT_NE(c, nullptr) << s;
        const float x = (float)c->x + (float)c->w / 2, y = (float)c->y + (float)c->h / 2;
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
    }
    /* Whether the next frame draws the text s. */
    bool shown(const std::string& s)
    {
        draw();
        return ui.find_text(s) != nullptr;
    }
    void set_dir(char* buf, const std::string& path)
    {
        std::snprintf(buf, LX_PATH_SIZE, "%s", path.c_str());
    }
};

TEST(PrefsColor, StoresClampedBytes)
{
    const float nan = std::nanf("");
    const struct {
        float in;
        int byte;
    } cases[] = {{-0.1f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.2f, 255}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const nk_color rgba = lx::windows::prefs_color_from({c.in, c.in, c.in, c.in}, true);
        EXPECT_EQ(rgba.r, c.byte);
        EXPECT_EQ(rgba.g, c.byte);
        EXPECT_EQ(rgba.b, c.byte);
        EXPECT_EQ(rgba.a, c.byte);
        /* Without alpha the colour is stored opaque whatever the picker held. */
        EXPECT_EQ(lx::windows::prefs_color_from({c.in, 0, 0, c.in}, false).a, 255);
    }
}

/* The picker opened on a colour row stores the colour back on the same frame,
 * and the row reports itself open only while it is. */
TEST_F(Prefs, ColorRowOpensAndStores)
{
    nk_color c = nk_rgba(10, 20, 30, 40);
    int open = -1;
    auto row = [&](const std::vector<gui_event>& script) {
        ui.frame(script, [&](nk_context* ctx) {
            if (nk_begin(ctx, "colours", nk_rect(0, 0, 400, 400), 0)) {
                nk_layout_row_dynamic(ctx, 0, 2);
                open = do_color_setting(ctx, "TEXT:", &c, 0);
            }
            nk_end(ctx);
        });
    };
    row({});
    EXPECT_EQ(open, 0);
    const gui_cmd swatch = ui.commands_of(NK_COMMAND_RECT_FILLED).back();
    const float x = (float)swatch.x + 2, y = (float)swatch.y + 2;
    row({gui_move(x, y), gui_press(x, y)});
    row({gui_release(x, y)});
    EXPECT_EQ(open, 1);
    /* Stored from the picker's floats: opaque, the colour bytes kept. */
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 255);
}

TEST_F(Prefs, EncoderPresetsSetAllThree)
{
    struct {
        int live;
        const char* label;
        int preset, crf, maxrate;
    } cases[] = {{1, "Master", 2, 20, 0},
                 {1, "Upload", 2, 23, 12},
                 {0, "Master", 4, 20, 0},
                 {0, "Upload", 4, 23, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.live ? " live" : " clip"));
        int preset = 9, crf = 51, maxrate = 50;
        auto row = [&](const std::vector<gui_event>& script) {
            ui.frame(script, [&](nk_context* ctx) {
                if (nk_begin(ctx, "enc", nk_rect(0, 0, 400, 100), 0)) {
                    nk_layout_row_dynamic(ctx, 0, 2);
                    draw_encoder_presets(ctx, &preset, &crf, &maxrate, c.live);
                }
                nk_end(ctx);
            });
        };
        /* Twice: the second click lands on a chosen preset and keeps it. */
        for (int round = 0; round < 2; round++) {
            row({});
            const gui_cmd* label = nullptr;
            const std::vector<gui_cmd> all = ui.commands_of(NK_COMMAND_TEXT);
            for (const gui_cmd& t : all)
                if (t.text == c.label)
                    label = &t;
            ASSERT_NE(label, nullptr);
            const float x = (float)label->x + 2, y = (float)label->y + 2;
            row({gui_move(x, y), gui_press(x, y)});
            row({gui_release(x, y)});
            EXPECT_EQ(preset, c.preset);
            EXPECT_EQ(crf, c.crf);
            EXPECT_EQ(maxrate, c.maxrate);
        }
    }
}

TEST_F(Prefs, ResolutionPresetsSetTheSize)
{
    g->prefs.shader_res_w = 333;
    g->prefs.shader_res_h = 222;
    lx::windows::prefs_pick_resolution(RES_CUSTOM);
    EXPECT_EQ(g->prefs.shader_res_opt, RES_CUSTOM);
    EXPECT_EQ(g->prefs.shader_res_w, 333); /* Custom starts from the last size */
    const struct {
        int opt, w, h;
    } cases[] = {{RES_QUARTER, 200, 112},
                 {RES_FULL, 800, 450},
                 {RES_480P, 640, 480},
                 {RES_1080P, 1920, 1080},
                 {RES_1440P, 2560, 1440}};
    for (const auto& c : cases) {
        lx::windows::prefs_pick_resolution(c.opt);
        EXPECT_EQ(g->prefs.shader_res_opt, c.opt);
        EXPECT_EQ(g->prefs.shader_res_w, c.w);
        EXPECT_EQ(g->prefs.shader_res_h, c.h);
    }
    lx::windows::prefs_pick_resolution(RES_CUSTOM);
    EXPECT_EQ(g->prefs.shader_res_w, 2560);
    EXPECT_EQ(g->prefs.shader_res_h, 1440);
}

TEST_F(Prefs, ScheduleSetsTheChunk)
{
    const struct {
        int shader_w, schedule, chunk_before, chunk_after;
    } cases[] = {
        {800, OMP_SCHEDULE_GUIDED, 5, 64},      {800, OMP_SCHEDULE_DYNAMIC, 5, 800},
        {800, OMP_SCHEDULE_STATIC, 77, 77},     /* kept, only disabled */
        {10000, OMP_SCHEDULE_DYNAMIC, 5, 8192}, /* the chunk field's own maximum */
        {0, OMP_SCHEDULE_DYNAMIC, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader_w);
        g->shader_w = c.shader_w;
        g->prefs.shader_omp_chunk = c.chunk_before;
        lx::windows::prefs_pick_schedule(c.schedule);
        EXPECT_EQ(g->prefs.shader_omp_schedule, c.schedule);
        EXPECT_EQ(g->prefs.shader_omp_chunk, c.chunk_after);
    }
}

TEST_F(Prefs, VsyncCapsTheFrameRate)
{
    const struct {
        float hz;
        int vsync, fps_before, fps_after, max;
    } cases[] = {
        {60.0f, 1, 144, 60, 60},    {144.9f, 1, 200, 144, 144}, {60.0f, 1, 30, 30, 60},
        {60.0f, 0, 144, 144, 1000}, {0.0f, 1, 144, 60, 60}, /* no rate reported: 60 Hz */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        g->refresh_hz = c.hz;
        g->prefs.shader_fps = c.fps_before;
        lx::windows::prefs_set_vsync(c.vsync);
        EXPECT_EQ(g->prefs.vsync_status, c.vsync);
        EXPECT_EQ(g->prefs.shader_fps, c.fps_after);
        EXPECT_EQ(lx::windows::prefs_fps_max(), c.max);
    }
}

/* The Behavior page's rows act through the same rules when clicked. */
TEST_F(Prefs, BehaviorRowsDrawAndVsyncClickCaps)
{
    lx::windows::prefs_show_page(page_behavior);
    g->prefs.vsync_status = 0;
    g->prefs.shader_fps = 500;
    click_text("VSYNC Enabled");
    EXPECT_EQ(g->prefs.vsync_status, 1);
    EXPECT_EQ(g->prefs.shader_fps, 60);
    for (const char* s : {"Resolution", "Shader Width", "OpenMP Chunk", "Max Shader FPS"}) {
        bool seen = false;
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
            seen |= t.text == s;
        EXPECT_TRUE(seen) << s;
    }
}

/* A theme picked from the drop-down fills the colour table and restyles the GUI. */
TEST_F(Prefs, ThemeComboAppliesTheTheme)
{
    nk_color saved[GUI_COLOR_COUNT];
    std::memcpy(saved, g->gui_colors, sizeof saved);
    lx::windows::prefs_show_page(0);
    g->prefs.gui_theme = THEME_DEFAULT;
    click_text("THEME_DEFAULT");
    click_text("THEME_LIGHT");
    EXPECT_EQ(g->prefs.gui_theme, THEME_LIGHT);
    const nk_color window = g->gui_colors[NK_COLOR_WINDOW];
    EXPECT_EQ(window.r, 175);
    EXPECT_EQ(window.g, 175);
    EXPECT_EQ(window.b, 175);
    EXPECT_EQ(ui.ctx.style.window.fixed_background.data.color.r, 175);
    std::memcpy(g->gui_colors, saved, sizeof saved);
}

/* The command fields show the chosen flavour's commands, and its reset puts
 * back only that flavour's. */
TEST_F(Prefs, FlavourCommandsAndTheirReset)
{
    constexpr int tall = 1800; /* every Behavior row in view */
    lx::windows::prefs_show_page(page_behavior);
    g->prefs.compile_flavor = COMPILE_GLM;
    std::snprintf(g->prefs.compile_cmds[0][COMPILE_UGL], 1024, "ugl kept");
    std::snprintf(g->prefs.compile_cmds[0][COMPILE_GLM], 1024, "glm debug");
    std::snprintf(g->prefs.compile_cmds[1][COMPILE_GLM], 1024, "glm optimized");
    draw({}, win_w, tall);
    bool debug = false, optimized = false;
    for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT)) {
        debug |= t.text == "glm debug";
        optimized |= t.text == "glm optimized";
    }
    EXPECT_TRUE(debug);
    EXPECT_TRUE(optimized);

    const gui_cmd* reset = nullptr;
    const std::vector<gui_cmd> all = ui.commands_of(NK_COMMAND_TEXT);
    for (const gui_cmd& t : all)
        if (t.text == "Reset this to defaults")
            reset = &t;
    ASSERT_NE(reset, nullptr);
    const float x = (float)reset->x + 2, y = (float)reset->y + 2;
    draw({gui_move(x, y), gui_press(x, y)}, win_w, tall);
    draw({gui_release(x, y)}, win_w, tall);
    EXPECT_STRNE(g->prefs.compile_cmds[0][COMPILE_GLM], "glm debug");
    EXPECT_STRNE(g->prefs.compile_cmds[1][COMPILE_GLM], "glm optimized");
    EXPECT_STREQ(g->prefs.compile_cmds[0][COMPILE_UGL], "ugl kept");
}

/* Ok leaves for the main screen and resumes, but not while a clip exports. */
TEST_F(Prefs, OkReturnsAndResumesUnlessExporting)
{
    ScopedValue<int32_t> playing{g->playing, 0};
    ScopedValue<int32_t> was_playing{g->was_playing, 0};
    ScopedValue<int32_t> request{g->pending_request, 0};
    for (int exporting : {0, 1}) {
        SCOPED_TRACE(exporting);
        ScopedValue<int32_t> exp{g->clip.exporting, exporting};
        g->gui_mode = GUI_PREFS;
        g->pending_request = 0;
        click_text("Ok");
        EXPECT_EQ(g->gui_mode, GUI_NORMAL);
        EXPECT_EQ(g->pending_request, exporting ? 0 : REDRAW);
    }
}

/* Clear works in an ordinary folder but refuses the root, home, what holds
 * home, and the program's own folder, also when named through a link. */
TEST_F(Prefs, ClearRefusesFoldersAboveHomeOrProgram)
{
    const std::string home = tmp.path + "/users/me", base = tmp.path + "/app";
    const std::string shots = home + "/shots";
    ASSERT_EQ(mkdir((tmp.path + "/users").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shots.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(symlink(home.c_str(), (tmp.path + "/home_link").c_str()), 0);
    setenv("HOME", home.c_str(), 1);
    std::string base_slash = base + "/";
    g->base_path = base_slash.data();
    lx::windows::prefs_show_page(page_data);

    const std::string refused[] = {
        "/", home, tmp.path + "/users", base, tmp.path + "/home_link", shots + "/.."};
    for (const std::string& dir : refused) {
        SCOPED_TRACE(dir);
        write_file(home + "/keep.txt", "x");
        write_file(base + "/keep.txt", "x");
        set_dir(g->screenshot_dir_buf, dir);
        g->error_count = g->error_next = 0;
        click_text("Clear screenshots");
        EXPECT_EQ(std::string(gui_error_last()), "Refusing to clear " + dir);
        EXPECT_TRUE(file_exists(home + "/keep.txt"));
        EXPECT_TRUE(file_exists(base + "/keep.txt"));
    }

    write_file(shots + "/a_Time_1.00s_Frame_60.png", "x");
    set_dir(g->screenshot_dir_buf, shots);
    g->error_count = g->error_next = 0;
    click_text("Clear screenshots");
    click_text("Remove 1 file");
    EXPECT_FALSE(file_exists(shots + "/a_Time_1.00s_Frame_60.png"));
    EXPECT_EQ(std::string(gui_error_last()), "Removed 1 file from " + shots);
}

/* Clear asks first, with the count, and then removes only what the program
 * writes into that folder: a user's files, another folder's kind of file and
 * near misses of the names stay. Screenshots and cube faces come from the real
 * writer; recordings and the cache are named as their writers name them. */
TEST_F(Prefs, ClearAsksAndRemovesOnlyTheProgramsFiles)
{
    ScopedValue<vec3> res{iResolution, vec3{2.0f, 1.0f, 1.0f}};
    ScopedValue<float> time{iTime, 12.3456f};
    ScopedValue<int> frame{iFrame, 740};
    ScopedValue<channel_source> cube{g->channel_sources[CH_CUBE_A]};
    uint32_t pixels[6] = {};
    lx::windows::prefs_show_page(page_data);

    const std::string stamp = "2024-05-01-10-00-00";
    const struct {
        char* buf;
        const char* clear;
        std::vector<std::string> ours, theirs;
    } cases[] = {
        {g->screenshot_dir_buf,
         "Clear screenshots",
         {"a b_Time_-0.50s_Frame_-1.png"},
         {"notes.txt", "holiday.png", "s_Time_1.00s_Frame_3_6.png", "s_Time_1.0s_Frame_3.png",
          "s_Time_1.00s_" + stamp + ".mp4", "s_Time_1.00s_Frame_3.png.bak"}},
        {g->recording_dir_buf,
         "Clear recordings",
         {"Tunnel.c_Time_3.50s_" + stamp + ".mp4", "Tunnel.c_Time_3.50s_" + stamp + ".mp3",
          "Tunnel.c_t1.00_5.00s_30fps_" + stamp + ".mp4", "_t0.00_1.00s_60fps_.mp4"},
         {"notes.txt", "s_Time_1.00s_Frame_3.png", "s_Time_1.00s_edit.mp4",
          "s_t1.00_5.00s_30fps_" + stamp + ".mkv"}},
        {g->cache_dir_buf,
         "Clear cache",
         {".sources", "tex.png", "tex-1a2b3c4d.png", ".download-Ab12Cd"},
         {"notes.txt", "mine.png", ".download-Ab12Cd.keep", "s_Time_1.00s_Frame_3.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        const std::string dir = tmp.path + "/" + c.clear;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        set_dir(c.buf, dir);
        std::vector<std::string> ours = c.ours;
        for (const std::string& name : c.ours)
            write_file(dir + "/" + name, "x");
        for (const std::string& name : c.theirs)
            write_file(dir + "/" + name, "x");
        if (c.buf == g->screenshot_dir_buf) {
            channel_source& faces = g->channel_sources[CH_CUBE_A];
            faces.pixels = pixels;
            faces.width = faces.height = 1;
            save_screenshot(dir.c_str(), "wave.c", pixels);
            save_cubemap_faces(dir.c_str(), "wave.c");
            ours.push_back("wave.c_Time_12.35s_Frame_740.png");
            for (int face = 0; face < 6; face++)
                ours.push_back("wave.c_Time_12.35s_Frame_740_" + std::to_string(face) + ".png");
        }
        if (c.buf == g->cache_dir_buf)
            write_file(dir + "/.sources", "tex.png\thttps://a.example/tex.png\n"
                                          "tex-1a2b3c4d.png\thttps://b.example/tex.png\n"
                                          "gone.png\thttps://a.example/gone.png\n");
        /* A folder with a program's name is no file of the program. */
        const std::string sub = dir + "/" + ours.back() + ".d";
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        for (const std::string& name : ours)
            ASSERT_TRUE(file_exists(dir + "/" + name)) << name;
        const std::string n = std::to_string(ours.size());
        const std::string ask = "Remove " + n + " files that Lumivex wrote here? Other files stay.";

        click_text(c.clear);
        EXPECT_TRUE(shown(ask));
        click_text("Cancel");
        EXPECT_FALSE(shown(ask));
        for (const std::string& name : ours)
            EXPECT_TRUE(file_exists(dir + "/" + name)) << "asked first: " << name;

        click_text(c.clear);
        click_text("Remove " + n + " files");
        for (const std::string& name : ours)
            EXPECT_FALSE(file_exists(dir + "/" + name)) << name;
        for (const std::string& name : c.theirs)
            EXPECT_TRUE(file_exists(dir + "/" + name)) << name;
        EXPECT_TRUE(file_exists(sub));
        const std::string said = "Removed " + n + " files from " + dir;
        EXPECT_EQ(std::string(gui_error_last()), said);
        EXPECT_TRUE(shown(said)) << "the page says it too";

        click_text(c.clear);
        EXPECT_EQ(std::string(gui_error_last()),
                  "Nothing to remove: no file in " + dir + " was written by Lumivex");
    }
}

/* A question is about the folder the field named when it was asked: a changed
 * field drops it, and a folder that cannot be read is said at once. */
TEST_F(Prefs, ClearQuestionFollowsTheField)
{
    lx::windows::prefs_show_page(page_data);
    const std::string a = tmp.path + "/a", b = tmp.path + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    const std::string shot = "/s_Time_1.00s_Frame_1.png";
    write_file(a + shot, "x");
    write_file(b + shot, "x");
    set_dir(g->screenshot_dir_buf, a);
    click_text("Clear screenshots");
    EXPECT_TRUE(shown("Remove 1 file"));
    set_dir(g->screenshot_dir_buf, b);
    draw();
    EXPECT_FALSE(shown("Remove 1 file"));
    EXPECT_TRUE(file_exists(a + shot));
    EXPECT_TRUE(file_exists(b + shot));

    set_dir(g->screenshot_dir_buf, tmp.path + "/missing");
    click_text("Clear screenshots");
    EXPECT_EQ(std::string(gui_error_last()),
              "Cannot clear " + tmp.path + "/missing: No such file or directory");
}

/* Reset makes the three default folders; when one cannot be made it says so and
 * every folder setting stays as it was (the program goes on). */
TEST_F(Prefs, DataResetKeepsFoldersWhenOneCannotBeMade)
{
    lx::windows::prefs_show_page(page_data);
    set_dir(g->screenshot_dir_buf, "/old/shots");
    set_dir(g->recording_dir_buf, "/old/recs");
    set_dir(g->cache_dir_buf, "/old/cache");
    /* The cache goes below a file: it cannot be made. */
    write_file(tmp.path + "/file", "x");
    std::string base = tmp.path + "/", pref = tmp.path + "/file/";
    g->base_path = base.data();
    g->pref_path = pref.data();
    click_text("Reset to defaults");
    EXPECT_STREQ(g->screenshot_dir_buf, "/old/shots");
    EXPECT_STREQ(g->recording_dir_buf, "/old/recs");
    EXPECT_STREQ(g->cache_dir_buf, "/old/cache");
    EXPECT_NE(std::string(gui_error_last()).find(pref + "cache"), std::string::npos);

    pref = tmp.path + "/pref/";
    g->pref_path = pref.data();
    click_text("Reset to defaults");
    EXPECT_EQ(std::string(g->screenshot_dir_buf), base + "screenshots");
    EXPECT_EQ(std::string(g->recording_dir_buf), base + "recordings");
    EXPECT_EQ(std::string(g->cache_dir_buf), pref + "cache");
    EXPECT_TRUE(file_exists(pref + "cache"));
    /* The fields show the new folders in full. */
    draw();
    bool shown = false;
    for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TEXT))
        shown |= t.text == pref + "cache";
    EXPECT_TRUE(shown);
}

/* "Change ... dir" points the directory browser at the setting and asks for it. */
TEST_F(Prefs, ChangeDirAsksForTheBrowser)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ScopedValue<uint32_t> type{g->user_event_type, SDL_RegisterEvents(1)};
    lx::windows::prefs_show_page(page_data);
    click_text("Change recording dir");
    EXPECT_EQ(g->dir_target, g->recording_dir);
    SDL_Event ev;
    ASSERT_EQ(SDL_PeepEvents(&ev, 1, SDL_GETEVENT, g->user_event_type, g->user_event_type), 1);
    EXPECT_EQ(ev.user.code, EVENT_CHOOSE_DIR);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

/* Sidebar and panel end exactly at the window's content edges, right and
 * bottom, at any window size. */
TEST_F(Prefs, GroupsFitTheContent)
{
    const int pad = (int)ui.ctx.style.window.padding.x;
    const int border = (int)ui.ctx.style.window.border;
    for (int page = 0; page < 3; page++) {
        lx::windows::prefs_show_page(page);
        for (const auto& size : {std::pair{1200, 565}, std::pair{900, 400}, std::pair{700, 400}}) {
            SCOPED_TRACE(testing::Message() << page << " " << size.first << "x" << size.second);
            draw({}, size.first, size.second);
            draw({}, size.first, size.second);
            /* The two group outlines, the last outlines drawn before the window's own. */
            std::vector<gui_cmd> outlines;
            for (const gui_cmd& c : ui.commands_of(NK_COMMAND_RECT))
                if (c.w > 100 && c.h > 100 && c.w < size.first)
                    outlines.push_back(c);
            ASSERT_GE(outlines.size(), 2u);
            const gui_cmd& panel = outlines.back();
            EXPECT_EQ(panel.x + panel.w, size.first - border - pad);
            EXPECT_EQ(panel.y + panel.h, size.second - border);
        }
    }
}

} // namespace
