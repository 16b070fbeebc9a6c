/* The program shows the live inputs: run under xvfb-run (1280 x 720) from a
 * folder of its own with the test camera set to a red picture, on a library
 * that shows the webcam on the left half of the display and the screen capture
 * on the right half. The test opens a green strip along the bottom of the
 * screen, below the program's window: the grab shows red on the left and, on
 * the right, the captured screen with the green strip at its bottom. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/app_state.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
constexpr int kScreenH = 720, kStripH = 48;

bool near(uint32_t rgb, uint32_t want)
{
    for (int s = 0; s < 24; s += 8) {
        const int a = int((rgb >> s) & 0xffu), b = int((want >> s) & 0xffu);
        if (a - b > 24 || b - a > 24)
            return false;
    }
    return true;
}

/* An undecorated window of one colour, repainted on request. */
struct strip_window {
    SDL_Window* win = nullptr;
    strip_window(int x, int y, int w, int h)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            win = SDL_CreateWindow("green strip", x, y, w, h, SDL_WINDOW_BORDERLESS);
        paint();
    }
    ~strip_window()
    {
        if (win)
            SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void paint()
    {
        if (!win)
            return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_Surface* s = SDL_GetWindowSurface(win);
        if (s) {
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 255, 0));
            SDL_UpdateWindowSurface(win);
        }
    }
};

TEST(LiveXvfb, TheDisplayShowsTheCameraAndTheScreen)
{
    strip_window strip(0, kScreenH - kStripH, 1280, kStripH);
    ASSERT_NE(strip.win, nullptr) << SDL_GetError();
    program_folder run(LX_TEST_LIVE_SO);
    ASSERT_TRUE(run.ready());
    run.start("LUMIVEX_TEST_CAMERA='color=c=red:size=320x240:rate=30'");
    named_window win{"^Lumivex$"};
    const bool found = !win.id().empty();
    /* Left: the camera's red. Right: the capture, whose bottom rows are the
     * strip (they map to the last rows of the display area) and whose top rows
     * are the bare screen above the program's window. */
    const int left_x = kAreaW / 4, right_x = 3 * kAreaW / 4;
    const int strip_y = kTop + kAreaH - 1 - (kStripH / 2) * kAreaH / kScreenH;
    const int above_y = kTop + 4;
    rgba_image last;
    const bool shown =
        found && grab_until(win, run.dir + "/grab.png", 30, [&](const rgba_image& g) {
            strip.paint();
            last = g;
            return near(g.rgb(left_x, kTop + kAreaH / 2), 0x0000ff) &&
                   near(g.rgb(right_x, strip_y), 0x00ff00) &&
                   !near(g.rgb(right_x, above_y), 0x00ff00);
        });
    win.xdotool("windowfocus --sync", "key Escape");
    const int exit_code = run.wait_exit();
    const std::string log = run.log(60);
    ASSERT_TRUE(found) << log;
    EXPECT_TRUE(shown) << std::hex << "left " << last.rgb(left_x, kTop + kAreaH / 2) << " strip "
                       << last.rgb(right_x, strip_y) << " above " << last.rgb(right_x, above_y)
                       << "\n"
                       << log;
    EXPECT_EQ(exit_code, 0) << log;
}

} // namespace
