/* The program under Xvfb keeps the user's settings and files through a shader
 * that ends it: a theme chosen in Preferences reaches config.lua while the
 * program runs, so that a shader calling exit(0) afterwards loses nothing; that
 * exit is named with the library and ends the program with a non-zero code. At
 * start, a stale safe-reload copy beside the library is removed while files of
 * the user's with similar names stay, and a recording folder config.lua names
 * that no longer exists is made again. */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shaders/fault_report.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"

namespace {

namespace fs = std::filesystem;

/* Window points at 1200 x 565. */
using point = window_point;
constexpr point kMenu = {1180, 18}, kMenuPrefs = {996, 52}, kPrefsOk = {200, 153};
constexpr point kThemeCombo = {988, 54}, kThemeLight = {850, 138};
/* Inside the display area, and inside the sidebar of Preferences, which covers it. */
constexpr point kDisplay = {400, 250}, kCovered = {200, 300};
constexpr uint32_t kDarkBg = 0x131111;  /* the program's own theme */
constexpr uint32_t kLightBg = 0xafafaf; /* THEME_LIGHT's window */
constexpr int kWaitSeconds = 20;

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The program's folder on the exit-on-press library, with config.lua written. */
struct program_run : program_folder {
    explicit program_run(const std::string& config_lua) : program_folder(LX_TEST_EXIT_ON_PRESS_SO)
    {
        std::ofstream(dir + "/config.lua") << config_lua;
    }
    std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
    std::string library() const
    {
        const std::string so = LX_TEST_EXIT_ON_PRESS_SO;
        return dir + "/" + so.substr(so.rfind('/') + 1);
    }
    std::string png = dir + "/grab.png";
};

TEST(SettingsXvfb, ShaderExitAfterAChangedSettingLosesNothing)
{
    /* Without safe reloading the load makes no copy and removes none itself:
     * only the start-up clean-up can take the stale one away. */
    const std::string rec = "rec/removed";
    program_run run("safe_reload = false\nrecording_dir = '" + rec + "'\n");
    ASSERT_TRUE(run.ready());
    const std::string library = run.library();
    const std::string stale = library + ".reload.3";
    const std::string foreign[] = {library + ".reload.3.txt", library + ".reload.",
                                   library + ".bak", run.dir + "/other.so.reload.3"};
    std::ofstream(stale) << "a copy a crashed run left\n";
    for (const std::string& name : foreign)
        std::ofstream(name) << "the user's\n";
    run.start();
    named_window win{"^Lumivex$"};
    ASSERT_FALSE(win.id().empty()) << run.log();
    ASSERT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << run.log();

    EXPECT_FALSE(fs::exists(stale)) << "the stale reload copy";
    for (const std::string& name : foreign)
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(run.dir + "/" + rec)) << run.log();

    /* Menu > Preferences, then THEME_LIGHT from the theme's drop-down. */
    const rgba_image before = grab_window(win, run.png);
    EXPECT_EQ(press(win, kMenu), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, before, 800, 45, 1176, 137) > 10000;
    })) << "Menu";
    EXPECT_EQ(press(win, kMenuPrefs), 0);
    rgba_image page;
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        page = g;
        return g.rgb(kCovered.x, kCovered.y) == kDarkBg && !shows_checkerboard(g);
    })) << "Preferences";
    EXPECT_EQ(press(win, kThemeCombo), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return changed_in(g, page, 800, 75, 1178, 250) > 5000;
    })) << "the theme drop-down";
    EXPECT_EQ(press(win, kThemeLight), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, [&](const rgba_image& g) {
        return g.rgb(kCovered.x, kCovered.y) == kLightBg;
    })) << "THEME_LIGHT shows";

    /* Written while the program runs, whole, keeping what the file said. */
    const std::string light = "\ngui_theme = 'THEME_LIGHT'\n";
    EXPECT_TRUE(wait_until(scaled_seconds(kWaitSeconds), [&] {
        return run.file("config.lua").find(light) != std::string::npos;
    })) << run.file("config.lua");

    EXPECT_EQ(press(win, kPrefsOk), 0);
    EXPECT_TRUE(grab_until(win, run.png, kWaitSeconds, shows_checkerboard)) << "Ok";
    EXPECT_EQ(press(win, kDisplay), 0);
    EXPECT_EQ(run.wait_exit(), FAULT_REPORT_EXIT_CALLED) << run.log();
    EXPECT_NE(
        run.file("log.txt").find("Lumivex: shader library " + library + " (Main) called exit(0)"),
        std::string::npos)
        << run.log();
    const std::string config = run.file("config.lua");
    EXPECT_NE(config.find(light), std::string::npos) << config;
    EXPECT_NE(config.find("\nsafe_reload = false\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nrecording_dir = '" + rec + "'\n"), std::string::npos) << config;
}

} // namespace
