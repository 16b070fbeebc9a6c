/* test_screencap.cpp - the screen capture's size rules, its buffers under
 * failing allocations and a start without an X display. The capture of a
 * real display is in test_screencap_xvfb.cpp. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/media.h"
#include "media/screencap.h"
#include "shaders/media_services.h"
#include "support/fail_alloc.h"
#include "support/log_capture.h"
#include "support/scoped_restore.h"

namespace {

/* Puts the capture settings back (and closes anything a test left open). */
class Screencap : public ::testing::Test {
  protected:
    // Failing allocations are switched off first, since a failed ASSERT can leave a test early
    // with them still armed. The close comes before the settings go back, so the old settings are
    // applied to a closed capture.
    void TearDown() override
    {
        fail_alloc_off();
        screencap_close();
        screencap_apply_prefs(fps_, opt_);
    }
    // Read while the fixture is constructed, before the test body can change the settings. gtest
    // builds a new fixture for each test.
    const int fps_ = screencap_get_fps();
    const int opt_ = screencap_get_res_opt();
};

struct fit_case {
    int opt, src_w, src_h, out_w, out_h;
};

TEST_F(Screencap, FitsTheOptionsLargestSizeWithoutEnlargingAndWithEvenSides)
{
    // The tighter side sets the scale. For 1920x1200 under option 2 the ratios are 1280/1920 =
    // 0.667 and 720/1200 = 0.6, so 0.6 gives 1152x720. A side never falls below 1: 100000x2 scales
    // by 0.0128, and its height of 0.03 becomes 1. A source with a zero or negative side gives
    // 1x1.
    const fit_case cases[] = {
        {0, 2560, 1440, 640, 360},
        {1, 2560, 1440, 768, 432},
        {2, 2560, 1440, 1280, 720},
        {3, 2560, 1440, 1920, 1080},
        {2, 1366, 768, 1280, 720}, /* 719.65 rounds up */
        {2, 1920, 1200, 1152, 720},
        {0, 1920, 1080, 640, 360},
        {3, 1280, 720, 1280, 720},
        {2, 1001, 3, 1000, 2}, /* odd sides rounded down to even */
        {2, 3, 1, 2, 1},
        {2, 1, 1, 1, 1},
        {2, 0, 0, 1, 1},
        {2, 0, 720, 1, 1},
        {2, 1280, -5, 1, 1},
        {2, 100000, 2, 1280, 1},
    };
    for (const fit_case& c : cases) {
        screencap_apply_prefs(30, c.opt);
        // Starting from -1, which no row expects, shows that both results are written even for
        // empty sources.
        int w = -1, h = -1;
        screencap_fit_output_size(c.src_w, c.src_h, &w, &h);
        EXPECT_EQ(w, c.out_w) << c.src_w << "x" << c.src_h << " option " << c.opt;
        EXPECT_EQ(h, c.out_h) << c.src_w << "x" << c.src_h << " option " << c.opt;
    }
}

TEST_F(Screencap, OptionsHaveTheirSizesAndLabelsAndOutOfRangeIsTheDefault)
{
    struct row {
        int opt, w, h;
        const char* label;
    };
    // The label of option 1 is split in two because a hex escape takes every hex digit after it:
    // "\x97432" would be read as one escape. Options outside 0 to 3 act as option 2.
    const row rows[] = {{0, 640, 480, "480p"},
                        {1, 768, 432,
                         "768\xC3\x97"
                         "432"},
                        {2, 1280, 720, "720p"},
                        {3, 1920, 1080, "1080p"},
                        {-1, 1280, 720, "720p"},
                        {4, 1280, 720, "720p"},
                        {1 << 30, 1280, 720, "720p"}};
    for (const row& r : rows) {
        int w = 0, h = 0;
        screencap_res_dims_for_opt(r.opt, &w, &h);
        EXPECT_EQ(w, r.w) << r.opt;
        EXPECT_EQ(h, r.h) << r.opt;
        EXPECT_STREQ(screencap_res_name_for_opt(r.opt), r.label) << r.opt;
    }
    screencap_apply_prefs(12, 3);
    EXPECT_EQ(screencap_get_fps(), 12);
    EXPECT_EQ(screencap_get_res_opt(), 3);
    EXPECT_EQ(g_screencap.screencap_max_w, 1920);
    EXPECT_EQ(g_screencap.screencap_max_h, 1080);
    EXPECT_EQ(g_screencap.screencap_fps_f64, 12.0);
}

TEST_F(Screencap, BuffersAreReplacedTogetherOrNotAtAll)
{
    ASSERT_TRUE(screencap_alloc_buffers(64, 32));
    uint8_t* const front = g_screencap.front;
    uint8_t* const back = g_screencap.back;
    ASSERT_TRUE(front && back);
    // Marks the first byte of one buffer and the last of the other (64 * 32 * 4 - 1 = 8191), so
    // the later checks show that the contents survive too, not just the pointers.
    front[0] = 7;
    back[64 * 32 * 4 - 1] = 9;

    /* The first block, then the second fails: neither the buffers nor the
     * size move, and the failed round leaks nothing. */
    for (int successes : {0, 1}) {
        fail_alloc_once(successes);
        EXPECT_FALSE(screencap_alloc_buffers(100, 50)) << successes;
        fail_alloc_off();
        EXPECT_EQ(g_screencap.front, front);
        EXPECT_EQ(g_screencap.back, back);
        EXPECT_EQ(g_screencap.output_width, 64);
        EXPECT_EQ(g_screencap.output_height, 32);
    }
    EXPECT_EQ(front[0], 7);
    EXPECT_EQ(back[64 * 32 * 4 - 1], 9);

    // Unlike the fit, which raises a bad side to 1, the allocation refuses it and keeps the old
    // size.
    const int bad[][2] = {
        {0, 10}, {10, 0}, {-4, 10}, {SCREENCAP_MAX_SIDE + 1, 1}, {1, SCREENCAP_MAX_SIDE + 1}};
    for (const auto& b : bad) {
        EXPECT_FALSE(screencap_alloc_buffers(b[0], b[1])) << b[0] << "x" << b[1];
        EXPECT_EQ(g_screencap.output_width, 64);
    }

    // Odd sides are accepted here; only the fit makes them even. The OR is 0 only if both bytes
    // are, so all 60 bytes of each new buffer start cleared.
    ASSERT_TRUE(screencap_alloc_buffers(3, 5));
    EXPECT_EQ(screencap_width(), 3);
    EXPECT_EQ(screencap_height(), 5);
    for (int i = 0; i < 3 * 5 * 4; i++)
        ASSERT_EQ(g_screencap.front[i] | g_screencap.back[i], 0) << i;

    screencap_close();
    EXPECT_EQ(g_screencap.front, nullptr);
    EXPECT_EQ(g_screencap.back, nullptr);
    EXPECT_EQ(g_screencap.output_width, 0);
    // The stored width is 0 after a close, but the getter still reports 1.
    EXPECT_EQ(screencap_width(), 1);
}

TEST_F(Screencap, WithoutADisplayAChannelCannotOpenAndNothingRuns)
{
    const char* had = std::getenv("DISPLAY");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards that
    // pointer only tells whether the variable was set.
    const std::string saved = had ? had : "";
    ScopeExit restore([&] {
        if (had)
            setenv("DISPLAY", saved.c_str(), 1);
    });
    // Unset and set but empty must behave alike. The cast gives both list elements one type, which
    // the loop needs to deduce its list.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
        LogCapture log;
        screencap_texture c;
        // Set beforehand so that the check below proves the failed open clears it.
        c.open = 1;
        c.pixels = nullptr;
        EXPECT_FALSE(screencap_texture_open(&c));
        EXPECT_EQ(c.open, 0);
        EXPECT_EQ(c.pixels, nullptr);
        EXPECT_EQ(log.count("screencap: no X display (DISPLAY is not set)"), 1u);
        EXPECT_EQ(g_screencap.thread, nullptr);
        EXPECT_EQ(g_screencap.input, nullptr);
        EXPECT_EQ(g_screencap.users, 0);
        EXPECT_FALSE(screencap_has_frame());
        EXPECT_FALSE(screencap_texture_update(&c, 0));
        screencap_texture_free(&c);
        screencap_texture_free(nullptr);
    }
}

} // namespace
