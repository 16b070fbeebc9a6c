/* Every GUI window of the program reached under Xvfb the way a user reaches it:
 * mouse presses (button down, 100 ms, button up) and typed keys on the real
 * window, read back through window grabs. The Top Bar and the Settings panel at
 * start and through its four tabs; About through Menu, with a link handed to the
 * desktop opener and the shader clock held while About covers the display; and
 * Preferences through Menu, whose theme shows at once and whose frame rate,
 * theme and screenshot folder reach config.lua when Menu > Exit ends the program. */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

/* Window points at 1200 x 565. */
using point = window_point;
constexpr point kMenu = {1180, 18}, kMenuPrefs = {996, 52}, kMenuAbout = {996, 85},
                kMenuExit = {996, 118};
constexpr point kAboutHomepage = {1110, 115}, kAboutOk = {600, 544};
constexpr point kPrefsBehavior = {200, 87}, kPrefsData = {200, 120}, kPrefsOk = {200, 153};
constexpr point kThemeCombo = {988, 54}, kThemeLight = {850, 138};
constexpr point kMaxFpsValue = {1146, 219}, kScreenshotField = {796, 95};
/* Inside the display area (800 x 450 below the 41-pixel Top Bar) and inside the
 * sidebar of Preferences, which covers it. */
constexpr point kDisplay = {400, 250}, kCovered = {200, 300};
constexpr int kPanelLeft = 800;

constexpr uint32_t kDarkBg = 0x131111;      /* the program's own theme: (17, 17, 19) */
constexpr uint32_t kLightBg = 0xafafaf;     /* THEME_LIGHT's window: (175, 175, 175) */
constexpr uint32_t kSelectedTab = 0x121824; /* (36, 24, 18) */
constexpr int kWaitSeconds = 20;
/* How long About stays up while the shader clock is held. */
constexpr double kAboutHeld = 3.0;

/* Top Bar points clear of the tabs, the title and Menu; Channels tab points
 * between its four cells, and the middles of the cells' thumbnails (all four
 * channels read None, a white texel, at start). */
constexpr point kTopBarSamples[] = {{560, 5}, {750, 32}, {1100, 8}, {520, 36}};
constexpr point kPanelSamples[] = {{1000, 300}, {802, 200}, {1000, 450}};
constexpr point kThumbSamples[] = {{901, 211}, {1099, 211}, {901, 436}, {1099, 436}};

/* Waits until typed text has reached the field on the row of at: the row has
 * changed from before and holds still over two grabs a quarter second apart. A
 * press that lands in the same GUI frame as the last keys would be handled
 * before the field takes them. */
bool typing_settled(named_window& win, const std::string& png, const rgba_image& before, point at)
{
    const int x0 = 420, x1 = 1180, y0 = at.y - 10, y1 = at.y + 10;
    rgba_image last;
    return grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
        const bool settled = last.w > 0 && changed_in(g, last, x0, y0, x1, y1) == 0 &&
                             changed_in(g, before, x0, y0, x1, y1) > 20;
        last = g;
        if (!settled)
            usleep(250000);
        return settled;
    });
}

/* A rectangle of the window, x0 <= x < x1, y0 <= y < y1. */
struct area {
    int x0, y0, x1, y1;
};
/* The value of Max Shader FPS and the text of the screenshot folder's field. */
constexpr area kMaxFpsText = {1090, 212, 1170, 228}, kScreenshotText = {420, 85, 1180, 105};

int changed_in(const rgba_image& a, const rgba_image& b, area r)
{
    return changed_in(a, b, r.x0, r.y0, r.x1, r.y1);
}

/* Presses a field and waits until it is being edited: the press selects all its
 * text, and the selection's block turns at least min_px pixels of text, as
 * `before` shows it, into other colours. Keys typed before the GUI took the
 * press would go nowhere. *shown (if given) the grab that shows it. */
bool edit_started(named_window& win, const std::string& png, const rgba_image& before, point at,
                  area text, int min_px, rgba_image* shown = nullptr)
{
    if (press(win, at) != 0)
        return false;
    return grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
        if (shown)
            *shown = g;
        return changed_in(g, before, text) > min_px;
    });
}

/* Presses the screenshot folder's field and empties it; *emptied the first grab
 * without its text (nor the selection's block over it). */
bool screenshot_field_emptied(named_window& win, const std::string& png, const rgba_image& page,
                              rgba_image* emptied)
{
    rgba_image selected;
    if (!edit_started(win, png, page, kScreenshotField, kScreenshotText, 500, &selected) ||
        keys(win, "key ctrl+a BackSpace") != 0)
        return false;
    return grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
        *emptied = g;
        return changed_in(g, selected, kScreenshotText) > 500;
    });
}

/* How many pixels of the rectangle are darker than mid grey. */
int dark_in(const rgba_image& g, area r)
{
    int n = 0;
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++) {
            const uint32_t c = g.rgb(x, y);
            n += (c & 0xff) + (c >> 8 & 0xff) + (c >> 16 & 0xff) < 300;
        }
    return n;
}

bool all_are(const rgba_image& g, const point* pts, size_t n, uint32_t rgb)
{
    for (size_t i = 0; i < n; i++)
        if (g.rgb(pts[i].x, pts[i].y) != rgb)
            return false;
    return true;
}

/* The Menu popup (400 wide, hanging below Menu, as tall as its three items)
 * drawn over the panel's buttons and tabs. */
bool menu_opened(named_window& win, const std::string& png)
{
    const rgba_image before = grab_window(win, png);
    if (press(win, kMenu) != 0)
        return false;
    return grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, before, 800, 45, 1176, 137) > 10000;
    });
}

/* One run of a fresh copy of the program in a folder of its own, with HOME and
 * the data folder inside it and an xdg-open first on PATH that only writes its
 * arguments to opened.txt. */
class program_run {
  public:
    program_run(const std::string& shader_so, const std::string& config_lua)
    {
        char tmpl[] = "/tmp/lx_windows_xvfb_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        png = dir + "/grab.png";
        std::string setup = "cp '" LX_TEST_LUMIVEX "' '" + dir +
                            "/' && cp -r '" LX_TEST_MEDIA "' '" + dir + "/' && mkdir '" + dir +
                            "/home' '" + dir + "/bin' && printf '#!/bin/sh\\necho \"$@\" >> \"" +
                            dir + "/opened.txt\"\\n' > '" + dir + "/bin/xdg-open' && chmod +x '" +
                            dir + "/bin/xdg-open'";
        if (!shader_so.empty())
            setup += " && cp '" + shader_so + "' '" + dir + "/shader.so'";
        if (std::system(setup.c_str()) != 0)
            return;
        if (!config_lua.empty())
            std::ofstream(dir + "/config.lua") << config_lua;
        const std::string home = dir + "/home";
        const std::string cmd = "cd '" + dir + "' && echo $$ > run.pid && exec env HOME='" + home +
                                "' XDG_DATA_HOME='" + home + "' PATH='" + dir +
                                "/bin':\"$PATH\" timeout -k 10 " +
                                std::to_string(scaled_whole_seconds(120)) + " ./lumivex" +
                                (shader_so.empty() ? "" : " shader.so") + " > log.txt 2>&1";
        program_ = std::thread([this, cmd] {
            const int status = std::system(cmd.c_str());
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
    }

    ~program_run()
    {
        if (program_.joinable()) {
            /* A failed step left it running: end it through its timeout wrapper. */
            const std::string pid = command_output("cat '" + dir + "/run.pid' 2>/dev/null");
            if (!pid.empty())
                kill((pid_t)std::stoi(pid), SIGTERM);
            program_.join();
        }
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }

    bool started() const { return program_.joinable(); }

    /* The exit code once the program ended by itself (-1 for a signal). */
    int wait_exit()
    {
        program_.join();
        return exit_code_;
    }

    std::string file(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string log() const { return command_output("tail -30 '" + dir + "/log.txt'"); }

    std::string dir, png;
    named_window win{"^Lumivex$"};

  private:
    std::thread program_;
    int exit_code_ = -1;
};

TEST(WindowsXvfb, StartShowsTheTopBarAndEachPanelTabKeepingThePicture)
{
    program_run run("", "");
    ASSERT_TRUE(run.started());
    ASSERT_FALSE(run.win.id().empty());
    named_window& win = run.win;

    rgba_image start;
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        start = g;
        return shows_checkerboard(g);
    })) << "the built-in checkerboard in the display area";
    EXPECT_TRUE(all_are(start, kTopBarSamples, std::size(kTopBarSamples), kDarkBg))
        << "Top Bar in (17, 17, 19)";
    EXPECT_TRUE(all_are(start, kPanelSamples, std::size(kPanelSamples), kDarkBg))
        << "Settings panel in (17, 17, 19) between the cells";
    EXPECT_TRUE(all_are(start, kThumbSamples, std::size(kThumbSamples), 0xffffff))
        << "four None thumbnails";
    /* The title "Lumivex 0.1.0" is centred in the room the tabs leave. */
    int title_px = 0;
    for (int y = 8; y < 30; y++)
        for (int x = 560; x < 740; x++)
            title_px += start.rgb(x, y) != kDarkBg;
    EXPECT_GT(title_px, 150) << "the title's text in the Top Bar";
    EXPECT_EQ(start.rgb(812, 90), kSelectedTab) << "Channels is the tab shown at start";

    /* Channels last: back from Speed to the first tab. */
    const struct {
        const char* name;
        int x;
    } tabs[] = {{"Uniforms", 950}, {"Custom", 1049}, {"Speed", 1148}, {"Channels", 851}};
    rgba_image shown = start;
    for (const auto& tab : tabs) {
        EXPECT_EQ(press(win, {tab.x, 98}), 0);
        rgba_image now;
        const bool changed = grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
            now = g;
            return g.rgb(tab.x - 38, 90) == kSelectedTab &&
                   changed_in(g, shown, kPanelLeft, 115, 1200, 565) > 400;
        });
        EXPECT_TRUE(changed) << tab.name << ": the tab selected and the panel below it redrawn";
        EXPECT_TRUE(shows_checkerboard(now)) << tab.name << ": the display keeps its picture";
        if (changed)
            shown = now;
    }
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
}

/* The fixture's clock in seconds, or -1 when the grab does not show its picture. */
double shown_time(const rgba_image& g)
{
    const uint32_t c = g.rgb(kDisplay.x, kDisplay.y);
    if ((c >> 16 & 0xff) != 0xff)
        return -1;
    return (double)((c & 0xff) | (c >> 8 & 0xff) << 8) / 32.0;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(WindowsXvfb, AboutOpensALinkAndHoldsTheShaderClockUntilOk)
{
    program_run run(LX_TEST_CLOCK_SO, "");
    ASSERT_TRUE(run.started());
    ASSERT_FALSE(run.win.id().empty());
    named_window& win = run.win;
    const auto origin = std::chrono::steady_clock::now();

    /* before_at is no later than the grab that read before was taken (the end of
     * the grab ahead of it), after_at no earlier than the one that read after. */
    double before = -1, before_at = seconds_since(origin);
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds,
                           [&](const rgba_image& g) {
                               before = shown_time(g);
                               if (before > 0.5)
                                   return true;
                               before_at = seconds_since(origin);
                               return false;
                           }))
        << "the clock fixture running\n"
        << run.log();

    ASSERT_TRUE(menu_opened(win, run.png)) << "Menu";
    EXPECT_EQ(press(win, kMenuAbout), 0);
    auto about_shown = [](const rgba_image& g) {
        return g.rgb(kDisplay.x, kDisplay.y) == kDarkBg && g.rgb(kCovered.x, kCovered.y) == kDarkBg;
    };
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, about_shown)) << "About covers the display";
    const double about_at = seconds_since(origin);

    EXPECT_EQ(press(win, kAboutHomepage), 0);
    EXPECT_EQ(poll_command_output("cat '" + run.dir + "/opened.txt' 2>/dev/null", 10),
              "https://lumivex.invalid/")
        << "the Homepage link handed to xdg-open";

    /* About stays up for kAboutHeld seconds: the stretch the clock must leave out.
     * Nothing under About moves to wait on (the display is covered and its clock
     * stands), so this is the one wait on time; the grabs check that About stays
     * open after the link all through it. */
    const double link_at = seconds_since(origin);
    int grabs = 0, about_grabs = 0;
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        grabs++;
        about_grabs += about_shown(g);
        return seconds_since(origin) - link_at >= kAboutHeld;
    }));
    EXPECT_EQ(about_grabs, grabs) << "About stays open after a link";
    const double ok_at = seconds_since(origin);
    EXPECT_EQ(press(win, kAboutOk), 0);
    double after = -1, after_at = 0;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        after = shown_time(g);
        after_at = seconds_since(origin);
        return after >= 0;
    })) << "Ok leaves About for the running shader";

    /* While About was up (at least from about_at to ok_at) the clock stood:
     * it moved on by no more than the rest of the time between the grabs. */
    const double held = ok_at - about_at, elapsed = after_at - before_at;
    EXPECT_GE(after, before) << "the clock went back";
    EXPECT_LT(after - before, elapsed - held + 1.5)
        << "iTime " << before << " s before About, " << after << " s after Ok; " << elapsed
        << " s between the grabs, About up for at least " << held << " s";

    double later = -1;
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds,
                           [&](const rgba_image& g) {
                               later = shown_time(g);
                               return later > after + 0.5;
                           }))
        << "the clock runs again after Ok: " << after << " s, then " << later << " s";

    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
}

/* A folder of the test's own, gone at the end of the scope. */
struct scoped_folder {
    std::string path;
    explicit scoped_folder(std::string p) : path(std::move(p))
    {
        std::system(("mkdir -p '" + path + "'").c_str());
    }
    ~scoped_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

/* Menu > Preferences on the program's own theme; *shown the first grab of it. */
bool open_preferences(named_window& win, const std::string& png, rgba_image* shown)
{
    if (!menu_opened(win, png) || press(win, kMenuPrefs) != 0)
        return false;
    return grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
        *shown = g;
        return g.rgb(kCovered.x, kCovered.y) == kDarkBg && !shows_checkerboard(g);
    });
}

/* Preferences through Menu: THEME_LIGHT on the Appearance page, Max Shader FPS
 * typed on the Behavior page, the screenshot folder typed on the Data page; Ok,
 * then Menu > Exit writes them. The second start has vsync off in config.lua,
 * which the written file keeps. */
TEST(WindowsXvfb, PreferencesEditsReachConfigThroughMenuExit)
{
    const struct {
        const char* name;
        const char* config;
        const char* vsync_line;
    } starts[] = {{"first start", "", "vsync_status = true\n"},
                  {"vsync off", "vsync_status = false\n", "vsync_status = false\n"}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        const scoped_folder shots("/tmp/lumi_shots_" + std::to_string(getpid()));
        program_run run("", start.config);
        ASSERT_TRUE(run.started());
        ASSERT_FALSE(run.win.id().empty());
        named_window& win = run.win;
        const std::string& png = run.png;

        ASSERT_TRUE(grab_until(win, png, kWaitSeconds, shows_checkerboard)) << run.log();
        rgba_image page;
        ASSERT_TRUE(open_preferences(win, png, &page)) << "Menu > Preferences";

        /* Appearance, the page shown first: the theme's drop-down, then its item. */
        EXPECT_EQ(press(win, kThemeCombo), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            return changed_in(g, page, 800, 75, 1178, 250) > 5000;
        })) << "the theme drop-down";
        EXPECT_EQ(press(win, kThemeLight), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            page = g;
            return g.rgb(kCovered.x, kCovered.y) == kLightBg;
        })) << "THEME_LIGHT shows at once";

        /* Behavior: a press on the value edits it with its text selected. */
        EXPECT_EQ(press(win, kPrefsBehavior), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            const bool shown = changed_in(g, page, 410, 40, 1180, 560) > 5000;
            page = g;
            return shown;
        })) << "the Behavior page";
        const rgba_image before_edit = page;
        EXPECT_TRUE(edit_started(win, png, before_edit, kMaxFpsValue, kMaxFpsText, 100))
            << "Max Shader FPS: its value selected for editing";
        EXPECT_EQ(keys(win, "type --delay 60 30"), 0);
        EXPECT_EQ(keys(win, "key Return"), 0);
        /* Committed: the value's text changed and the edit's cursor block is gone. */
        EXPECT_EQ(win.xdotool("mousemove --window", "600 500"), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            return changed_in(g, before_edit, kMaxFpsText) > 20 && dark_in(g, kMaxFpsText) < 40;
        })) << "Max Shader FPS: 30 typed and committed by Return";

        /* Data: the screenshot folder's text replaced by typing. */
        EXPECT_EQ(press(win, kPrefsData), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            page = g;
            return changed_in(g, before_edit, 410, 40, 1180, 560) > 5000;
        })) << "the Data page";
        rgba_image emptied;
        EXPECT_TRUE(screenshot_field_emptied(win, png, page, &emptied)) << "the folder's field";
        EXPECT_EQ(keys(win, "type --delay 60 '" + shots.path + "'"), 0);
        EXPECT_TRUE(typing_settled(win, png, emptied, kScreenshotField)) << "the typed folder";

        EXPECT_EQ(press(win, kPrefsOk), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            return shows_checkerboard(g) &&
                   all_are(g, kTopBarSamples, std::size(kTopBarSamples), kLightBg);
        })) << "Ok: the display again, the Top Bar in (175, 175, 175)";

        ASSERT_TRUE(menu_opened(win, png)) << "Menu in the light theme";
        EXPECT_EQ(press(win, kMenuExit), 0);
        EXPECT_EQ(run.wait_exit(), 0) << run.log();

        const std::string config = run.file("config.lua");
        EXPECT_NE(config.find("\nshader_fps = 30\n"), std::string::npos) << config;
        EXPECT_NE(config.find("\ngui_theme = 'THEME_LIGHT'\n"), std::string::npos) << config;
        EXPECT_NE(config.find("\nscreenshot_dir = '" + shots.path + "'\n"), std::string::npos)
            << config;
        EXPECT_NE(config.find(std::string("\n") + start.vsync_line), std::string::npos) << config;
    }
}

/* Letters typed faster than the GUI draws (each key down and up within one input
 * frame) are text, not the Ctrl shortcuts on the same keys: a plain B would move
 * the cursor to the line's start, an A select all. The Data page's screenshot
 * field keeps what was typed. */
TEST(WindowsXvfb, FastTypedLettersAreTextNotShortcuts)
{
    program_run run("", "");
    ASSERT_TRUE(run.started());
    ASSERT_FALSE(run.win.id().empty());
    named_window& win = run.win;
    const std::string typed = "/tmp/lumi_bob_abc_vex_zero";
    rgba_image page;
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << run.log();
    ASSERT_TRUE(open_preferences(win, run.png, &page)) << "Menu > Preferences";
    const rgba_image first_page = page;
    EXPECT_EQ(press(win, kPrefsData), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        page = g;
        return changed_in(g, first_page, 410, 40, 1180, 560) > 5000;
    })) << "the Data page";
    rgba_image emptied;
    EXPECT_TRUE(screenshot_field_emptied(win, run.png, page, &emptied)) << "the folder's field";
    EXPECT_EQ(keys(win, "type --delay 1 '" + typed + "'"), 0);
    EXPECT_TRUE(typing_settled(win, run.png, emptied, kScreenshotField)) << "the typed folder";
    EXPECT_EQ(press(win, kPrefsOk), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Ok";
    EXPECT_EQ(keys(win, "key Escape"), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
    const std::string config = run.file("config.lua");
    EXPECT_NE(config.find("\nscreenshot_dir = '" + typed + "'\n"), std::string::npos) << config;
}

} // namespace
