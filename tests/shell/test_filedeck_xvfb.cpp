/* The File Selector in the running program under Xvfb, reached the way a user
 * reaches it: mouse presses (button down, 100 ms, button up) and typed keys on
 * the real window, read back through window grabs and the program's log. The
 * Settings panel's "Open Shader" opens it over the whole window; the sort
 * header, the search field, the breadcrumbs, Cancel and Escape act on it;
 * sources with awkward names, opened through it, are compiled and shown (or
 * refused by the compiler, by name) without anything of their names being run;
 * and Preferences' folder buttons choose a folder through it. */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "shell/shell_env.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

/* Window points at 1200 x 565. */
using point = window_point;
constexpr point kOpenShader = {1099, 65};
constexpr point kCancel = {79, 18}, kSearch = {600, 18}, kOpen = {1121, 18};
constexpr point kRootCrumb = {100, 51};
constexpr int kWaitSeconds = 20;
/* A first compile may build zig's runtime for its flags into the cache. */
constexpr int kPictureSeconds = 240;

std::string sh_quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/* The selector covers the display and the Top Bar: no checkerboard, and the top
 * rows differ from the main screen's. */
bool shows_selector(const rgba_image& g, const rgba_image& main_screen)
{
    return !shows_checkerboard(g) && changed_in(g, main_screen, 0, 0, 1200, 41) > 2000;
}

/* A program folder laid out as the build lays out its own, with HOME inside the
 * test's folder; the program runs there until it ends or the test is done. */
class program_run {
  public:
    explicit program_run(const std::string& root) : dir(root + "/program"), home(root + "/home")
    {
        std::string cmd = "mkdir -p " + sh_quoted(dir) + " " + sh_quoted(home) + " && cp " +
                          sh_quoted(LX_TEST_LUMIVEX) + " " + sh_quoted(dir) + "/";
        for (const char* sub : {"src", "libs", "shaders", "media"})
            cmd += " && cp -r " + sh_quoted(std::string(LX_TEST_BUILD) + "/" + sub) + " " +
                   sh_quoted(dir) + "/";
        cmd += " && cp -P " + sh_quoted(std::string(LX_TEST_BUILD) + "/zig") + " " +
               sh_quoted(dir) + "/";
        ready_ = std::system(cmd.c_str()) == 0;
        png = dir + "/grab.png";
    }
    ~program_run()
    {
        if (program_.joinable()) {
            win.xdotool("windowfocus --sync", "key Escape key Escape");
            program_.join();
        }
    }

    bool start()
    {
        if (!ready_)
            return false;
        const std::string cmd = "cd " + sh_quoted(dir) + " && HOME=" + sh_quoted(home) +
                                " XDG_DATA_HOME=" + sh_quoted(home) + " timeout -k 10 " +
                                std::to_string(scaled_whole_seconds(300)) +
                                " ./lumivex > log.txt 2>&1";
        program_ = std::thread([this, cmd] {
            const int status = std::system(cmd.c_str());
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
        return !win.id().empty();
    }
    int wait_exit()
    {
        program_.join();
        return exit_code_;
    }
    std::string log() const { return read_file(dir + "/log.txt"); }
    bool log_has(const std::string& s) const { return log().find(s) != std::string::npos; }
    /* Waits until the log holds s. */
    bool log_shows(const std::string& s) const
    {
        return wait_until(
            kWaitSeconds, [&] { return log_has(s); }, 100);
    }

    std::string dir, home, png;
    named_window win{"^Lumivex$"};

  private:
    bool ready_ = false;
    std::thread program_;
    int exit_code_ = -1;
};

/* The search field's inside and the Open button in the selector's top row. */
constexpr int kSearchInside[4] = {162, 10, 1038, 26}, kOpenButton[4] = {1046, 4, 1196, 32};

int changed_in(const rgba_image& a, const rgba_image& b, const int r[4])
{
    return changed_in(a, b, r[0], r[1], r[2], r[3]);
}

/* Presses the search field and waits for its cursor (a dozen rows of a few
 * pixels) against the selector as `shown` has it: keys typed before the GUI
 * took the press would go nowhere. */
bool search_focused(program_run& run, const rgba_image& shown)
{
    if (press(run.win, kSearch) != 0)
        return false;
    return grab_until(run.win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, shown, kSearchInside) > 20;
    });
}

/* Open (or Open Dir) is enabled as long as a row is selected; `shown` holds the
 * selector with a row selected, as it opens. */
bool open_enabled(const rgba_image& g, const rgba_image& shown)
{
    return changed_in(g, shown, kOpenButton) < 20;
}

/* Grabs until holds() accepts two grabs in a row that are the same picture (a
 * window drawn and holding still); *shown the second. */
bool grab_settled(program_run& run, const std::function<bool(const rgba_image&)>& holds,
                  rgba_image* shown)
{
    rgba_image last;
    return grab_until(run.win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        const bool held = holds(g);
        const bool same = held && last.w == g.w && last.h == g.h && last.px == g.px;
        last = held ? g : rgba_image{};
        *shown = g;
        return same;
    });
}

/* Presses Menu and waits for its popup (400 wide, hanging below Menu, as tall
 * as its three items) over the main screen's Settings panel. */
bool menu_opened(program_run& run, const rgba_image& main_screen)
{
    if (press(run.win, {1180, 18}) != 0)
        return false;
    return grab_until(run.win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, main_screen, 800, 45, 1176, 137) > 10000;
    });
}

/* Opens the selector from the main screen; false when it does not show. */
bool open_selector(program_run& run, const rgba_image& main_screen, rgba_image* shown)
{
    if (press(run.win, kOpenShader) != 0)
        return false;
    return grab_settled(
        run, [&](const rgba_image& g) { return shows_selector(g, main_screen); }, shown);
}

TEST(FiledeckXvfb, OpenShaderShowsTheSelectorAndItsControlsAct)
{
    TempDir root;
    program_run run(root.path);
    write_file(run.home + "/alpha.c", std::string(5000, ' '));
    write_file(run.home + "/beta.c", "x");
    write_file(run.home + "/gamma.cpp", std::string(300, ' '));
    ASSERT_EQ(std::system(("mkdir " + sh_quoted(run.home + "/folder")).c_str()), 0);
    ASSERT_TRUE(run.start());
    named_window& win = run.win;

    rgba_image main_screen;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        main_screen = g;
        return shows_checkerboard(g);
    }));
    rgba_image shown;
    ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();

    /* Sorting by size reorders the list (folder first, alpha last); a second
     * press turns the order round. The list's rows are redrawn each time. */
    const point size_header = {770, 88};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const rgba_image before = shown;
        EXPECT_EQ(press(win, size_header), 0);
        EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            shown = g;
            return changed_in(g, before, 210, 100, 1190, 230) > 300;
        })) << "the rows below the header change order";
    }

    /* Search: typed text, then Enter lists the hits only. */
    EXPECT_TRUE(search_focused(run, shown)) << "the search field's cursor";
    EXPECT_EQ(keys(win, "type gam"), 0);
    EXPECT_EQ(keys(win, "key Return"), 0);
    EXPECT_TRUE(run.log_shows("Final text = \"gam\"")) << run.log();
    EXPECT_TRUE(run.log_shows("found 1 matches")) << run.log();

    /* The first crumb lists the root folder. */
    EXPECT_EQ(press(win, kRootCrumb), 0);
    EXPECT_TRUE(run.log_shows("switching to '/'")) << run.log();

    /* Cancel: back to the main screen and its picture. */
    EXPECT_EQ(press(win, kCancel), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Cancel";

    /* Escape leaves the selector too, and the program runs on. */
    ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Escape";

    EXPECT_EQ(keys(win, "key Escape"), 0) << "Escape on the main screen quits";
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
}

std::string shader_source(float r, float g, float b)
{
    return "#include \"lumivex.h\"\n"
           "LX_BEGIN_DECLS\n"
           "void mainImage(vec4* c, vec2 f)\n{\n    (void)f;\n"
           "    *c = make_v4(" +
           std::to_string(r) + "f, " + std::to_string(g) + "f, " + std::to_string(b) +
           "f, 1.0f);\n}\n"
           "LX_END_DECLS\n";
}

/* One channel off by at most 1 from the colour a shader writes. */
bool near_colour(uint32_t got, uint32_t want)
{
    for (int s = 0; s < 24; s += 8) {
        const int d = (int)(got >> s & 0xff) - (int)(want >> s & 0xff);
        if (d < -1 || d > 1)
            return false;
    }
    return true;
}

bool shows_colour(const rgba_image& g, uint32_t colour)
{
    return near_colour(g.rgb(400, 250), colour) && near_colour(g.rgb(20, 470), colour) &&
           near_colour(g.rgb(780, 60), colour);
}

/* Sources whose names hold quotes, a command substitution, a semicolon, bytes
 * that are no UTF-8, a backslash and a newline, each found by a search and
 * chosen with Open in one running program. The first three compile and show
 * their colour. The last three are names zig's own dependency-file reader
 * cannot take: the compile fails with the exact name in its message and the
 * shader shown before stays. No name ran anything. */
TEST(FiledeckXvfb, OpenedSourcesWithAnyNameCompileOrFailByName)
{
    TempDir root;
    program_run run(root.path);
    const struct {
        std::string name, search;
        float r, g, b; /* negative: the compile fails */
    } cases[] = {
        {"a b'$(touch canary);.c", "canary", 0.2f, 0.6f, 0.4f},
        {"x\"y.c", "x\"y", 0.8f, 0.2f, 0.2f},
        {"\xff\xfe b.c", " b.c", 0.2f, 0.2f, 0.8f},
        {"q a\"b.c", "q a", -1, 0, 0},
        {"back\\slash.c", "slash", -1, 0, 0},
        {"nl\nx.c", "nl", -1, 0, 0},
    };
    for (const auto& c : cases)
        write_file(run.home + "/" + c.name, shader_source(c.r < 0 ? 0.9f : c.r, c.g, c.b));
    ASSERT_TRUE(run.start());
    named_window& win = run.win;
    const point first_row = {450, 126};

    uint32_t shown_colour = 0;
    bool checkerboard = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        rgba_image main_screen, shown;
        ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            main_screen = g;
            return checkerboard ? shows_checkerboard(g) : shows_colour(g, shown_colour);
        }));
        ASSERT_TRUE(open_selector(run, main_screen, &shown)) << run.log();
        EXPECT_TRUE(search_focused(run, shown)) << "the search field's cursor";
        EXPECT_EQ(keys(win, "key ctrl+a BackSpace"), 0);
        EXPECT_EQ(keys(win, "type --delay 60 " + sh_quoted(c.search)), 0);
        EXPECT_EQ(keys(win, "key Return"), 0);
        EXPECT_TRUE(run.log_shows("Final text = \"" + c.search + "\"")) << run.log();
        /* The hits listed with none selected (Open disabled), then the first one
         * selected by a press (Open enabled again). A second press on a row
         * before the list changed would have opened what was there. */
        EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            return !open_enabled(g, shown);
        })) << "the hits";
        EXPECT_EQ(press(win, first_row), 0) << "the first hit is the source";
        EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            return open_enabled(g, shown);
        })) << "the first hit selected";
        EXPECT_EQ(press(win, kOpen), 0);

        const std::string path = run.home + "/" + c.name;
        if (c.r >= 0) {
            const uint32_t colour = (uint32_t)(c.r * 255.0f + 0.5f) |
                                    (uint32_t)(c.g * 255.0f + 0.5f) << 8 |
                                    (uint32_t)(c.b * 255.0f + 0.5f) << 16;
            EXPECT_TRUE(grab_until(
                win, run.png, kPictureSeconds,
                [&](const rgba_image& g) { return shows_colour(g, colour); },
                [&] { return run.log_has("Compile failed") || run.log_has("Error loading"); }))
                << run.log();
            shown_colour = colour;
            checkerboard = false;
        } else {
            EXPECT_TRUE(run.log_shows("Compile failed (exit ")) << run.log();
            EXPECT_TRUE(run.log_shows("): " + path)) << "the exact name\n" << run.log();
            EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
                return checkerboard ? shows_checkerboard(g) : shows_colour(g, shown_colour);
            })) << "the shader shown before stays";
        }
    }
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();

    const std::string found =
        command_output("find " + sh_quoted(root.path) + " " + sh_quoted(run.dir) +
                       " -name canary 2>/dev/null; " + "ls canary /tmp/canary 2>/dev/null");
    EXPECT_EQ(found, "") << "a name reached a shell";
    EXPECT_EQ(access((run.home + "/a b'$(touch canary);.so").c_str(), F_OK), 0)
        << "the library is built beside its source";
}

/* Preferences > Data > "Change recording dir" opens the selector on folders:
 * a folder selected and taken with "Open Dir" fills the field, and Menu > Exit
 * writes it to config.lua. */
TEST(FiledeckXvfb, RecordingFolderChosenThroughTheSelectorReachesConfig)
{
    TempDir root;
    program_run run(root.path);
    ASSERT_EQ(std::system(("mkdir " + sh_quoted(run.home + "/pick")).c_str()), 0);
    ASSERT_TRUE(run.start());
    named_window& win = run.win;
    const point menu_prefs = {996, 52}, menu_exit = {996, 118};
    const point prefs_data = {200, 120}, prefs_ok = {200, 153};
    const point change_recording = {988, 227};
    /* The home folder holds the program's own "lumivex" folder, then "pick". */
    const point second_row = {450, 159};

    rgba_image main_screen;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        main_screen = g;
        return shows_checkerboard(g);
    })) << run.log();
    ASSERT_TRUE(menu_opened(run, main_screen)) << "Menu";
    EXPECT_EQ(press(win, menu_prefs), 0);
    rgba_image first_page, page;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        first_page = g;
        return !shows_checkerboard(g);
    })) << "Preferences";
    EXPECT_EQ(press(win, prefs_data), 0);
    ASSERT_TRUE(grab_settled(
        run,
        [&](const rgba_image& g) { return changed_in(g, first_page, 410, 40, 1180, 560) > 5000; },
        &page))
        << "the Data page";
    EXPECT_EQ(press(win, change_recording), 0);
    EXPECT_TRUE(run.log_shows("switching to '" + run.home + "'")) << run.log();
    rgba_image listed;
    EXPECT_TRUE(grab_settled(
        run, [&](const rgba_image& g) { return shows_selector(g, page); }, &listed))
        << "the selector on folders";
    EXPECT_EQ(press(win, second_row), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, listed, 216, 146, 694, 172) > 3000;
    })) << "the second row selected";
    EXPECT_EQ(press(win, kOpen), 0) << "Open Dir";
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, page, 0, 0, 1200, 170) < 50 &&
               changed_in(g, page, 416, 181, 1177, 207) > 20;
    })) << "Preferences again, the recording field changed";
    EXPECT_EQ(press(win, prefs_ok), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        main_screen = g;
        return shows_checkerboard(g);
    })) << "Ok";
    ASSERT_TRUE(menu_opened(run, main_screen)) << "Menu";
    EXPECT_EQ(press(win, menu_exit), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
    const std::string config = read_file(run.dir + "/config.lua");
    EXPECT_NE(config.find("\nrecording_dir = '" + run.home + "/pick'\n"), std::string::npos)
        << config;
}

} // namespace
