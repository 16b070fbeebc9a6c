/* Plain clicks on the program under Xvfb: `xdotool click` sends the press and the
 * release at once, so both reach the GUI in one input frame, as a touchpad tap or
 * a fast click does. A click on the Buffer A tab shows Buffer A (the fixture draws
 * Main red, Buffer A green); one on Menu opens it, and its About item opens the
 * About screen, which Escape leaves. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

/* Window points at 1200 x 565. */
constexpr int kDisplayX = 400, kDisplayY = GUI_TOP_BAR_HEIGHT + 225;
constexpr int kTabBufferA[2] = {138, 18}, kMenu[2] = {1180, 18}, kMenuAbout[2] = {996, 85};
constexpr int kWaitSeconds = 20;

/* A plain click at a window point: move there, then press and release at once. */
int click(named_window& win, const int at[2])
{
    return win.xdotool("mousemove --window",
                       std::to_string(at[0]) + " " + std::to_string(at[1]) + " click 1");
}

constexpr uint32_t kRed = 0x0000ff, kGreen = 0x00ff00;

TEST(ShellClicks, PlainClicksSelectATabAndOpenTheMenu)
{
    char tmpl[] = "/tmp/lx_shell_clicks_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, png = dir + "/grab.png";
    ASSERT_EQ(
        std::system(("cp '" LX_TEST_LUMIVEX "' '" + dir + "/' && cp -r '" LX_TEST_MEDIA "' '" +
                     dir + "/' && cp '" LX_TEST_TWO_COLOURS_SO "' '" + dir + "/two.so' && mkdir '" +
                     dir + "/home'")
                        .c_str()),
        0);
    int exit_code = -1;
    std::thread program([&] {
        const std::string home = dir + "/home";
        const int status = std::system(
            ("cd '" + dir + "' && HOME='" + home + "' XDG_DATA_HOME='" + home + "' timeout -k 10 " +
             std::to_string(scaled_whole_seconds(120)) + " ./lumivex two.so > log.txt 2>&1")
                .c_str());
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    named_window win("^Lumivex$");
    EXPECT_FALSE(win.id().empty());
    if (!win.id().empty()) {
        auto display_is = [](uint32_t rgb) {
            return [rgb](const rgba_image& g) { return g.rgb(kDisplayX, kDisplayY) == rgb; };
        };
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, display_is(kRed))) << "Main shown at start";

        EXPECT_EQ(click(win, kTabBufferA), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, display_is(kGreen))) << "Buffer A tab";

        /* The menu's 400 x 200 popup hangs below Menu, over the Settings panel. */
        const rgba_image before = grab_window(win, png);
        EXPECT_EQ(click(win, kMenu), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [&](const rgba_image& g) {
            int changed = 0;
            for (int y = GUI_TOP_BAR_HEIGHT + 4; y < GUI_TOP_BAR_HEIGHT + 190; y++)
                for (int x = 800; x < 1176; x++)
                    changed += g.rgb(x, y) != before.rgb(x, y);
            return changed > 20000;
        })) << "Menu";

        EXPECT_EQ(click(win, kMenuAbout), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, [](const rgba_image& g) {
            const uint32_t c = g.rgb(kDisplayX, kDisplayY);
            return c != kGreen && c != kRed && c != 0xdeadbeefu;
        })) << "About covers the display";

        EXPECT_EQ(win.xdotool("windowfocus --sync", "key Escape"), 0);
        EXPECT_TRUE(grab_until(win, png, kWaitSeconds, display_is(kGreen)))
            << "Escape leaves About";
        EXPECT_EQ(win.xdotool("windowfocus --sync", "key Escape"), 0);
    }
    program.join();
    EXPECT_EQ(exit_code, 0) << command_output("tail -40 '" + dir + "/log.txt'");
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
