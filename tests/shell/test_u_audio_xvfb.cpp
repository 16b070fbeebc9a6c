/* u_audio seen in the window: run under xvfb-run on SDL's dummy audio driver
 * (its device mixes in real time) with a library that plays a 1 kHz sine and
 * draws the newest u_audio row's smoothed spectrum across the display. The
 * bright columns sit at 1 kHz's bin only. Frames sample the texture all along
 * while the loop updates the history, which the sanitizer trees watch. */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/window_grab.h"

namespace {

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
/* 1 kHz is bin 1000 x 512 / 48000 of the 512-point spectrum, which spans
 * bins 0..128 over the 512 columns, stretched over the 800 display pixels. */
constexpr double kSineX = 1000.0 * 512.0 / 48000.0 / 128.0 * 511.0 * kAreaW / 512.0;
constexpr int kBright = 200;
/* The window's main lobe, with room for the bins it is interpolated from. */
constexpr double kNear = 40.0;

struct profile {
    int bright = 0;      /* columns at kBright or more */
    int bright_away = 0; /* of them, farther than kNear from 1 kHz */
    int far_max = 0;     /* the brightest column in the display's right half */
};

profile grey_profile(const rgba_image& g)
{
    profile p;
    const int y = kTop + kAreaH / 2;
    for (int x = 0; x < kAreaW; x++) {
        const int grey = int(g.rgb(x, y) & 0xffu);
        if (grey >= kBright) {
            p.bright++;
            p.bright_away += (x - kSineX > kNear || kSineX - x > kNear);
        }
        if (x >= kAreaW / 2)
            p.far_max = std::max(p.far_max, grey);
    }
    return p;
}

TEST(UAudioXvfb, TheWindowShowsTheSineAtItsBin)
{
    program_folder run(LX_TEST_U_AUDIO_SO);
    ASSERT_TRUE(run.ready());
    run.start();
    named_window win{"^Lumivex$"};
    const bool found = !win.id().empty();
    profile seen;
    const bool shown =
        found && grab_until(win, run.dir + "/grab.png", 60, [&](const rgba_image& g) {
            if (g.w < kAreaW || g.h < kTop + kAreaH)
                return false;
            seen = grey_profile(g);
            return seen.bright > 0;
        });
    win.xdotool("windowfocus --sync", "key Escape");
    const int exit_code = run.wait_exit();
    const std::string log = run.log();
    ASSERT_TRUE(found) << log;
    EXPECT_TRUE(shown) << "no bright column: the texture never showed the sound\n" << log;
    EXPECT_EQ(seen.bright_away, 0) << seen.bright << " bright columns";
    EXPECT_LT(seen.far_max, 128) << "far from 1 kHz the spectrum is dark";
    EXPECT_EQ(exit_code, 0) << log;
}

} // namespace
