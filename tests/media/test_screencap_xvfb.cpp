/* test_screencap_xvfb.cpp - the screen capture grabbing the X server the test
 * runs on (1280 x 720, SDL's x11 driver): a borderless window of a known
 * colour at a known place must show there in the channels' pictures. */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include "media/media.h"
#include "media/screencap.h"
#include "shaders/media_services.h"
#include "support/log_capture.h"
#include "support/scoped_restore.h"
#include "support/test_time.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
constexpr int kX = 200, kY = 150, kW = 240, kH = 160;
constexpr uint8_t kR = 40, kG = 180, kB = 220;

/* Threads of this process named "screencap". A new thread names itself, so
 * count only once it has delivered a frame. */
int capture_threads()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (const dirent* e = readdir(d)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        n += std::getline(comm, name) && name == "screencap";
    }
    closedir(d);
    return n;
}

/* The channel's texel at (x, y) matched against the window's colour, with a
 * little room for the scaler's filtering. */
bool is_window_colour(const screencap_texture& c, int x, int y)
{
    if (x < 0 || y < 0 || x >= c.width || y >= c.height)
        return false;
    const uint8_t* p = c.pixels + ((size_t)y * c.width + x) * 4;
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    return near(p[0], kR) && near(p[1], kG) && near(p[2], kB) && p[3] == 255;
}

class ScreencapX : public ::testing::Test {
  protected:
    /* The target window is painted through X's own framebuffer, not a GL
     * renderer: Mesa's worker threads are not ours to race-check. */
    static void SetUpTestSuite()
    {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    /* No SDL_Quit: it unloads the X libraries, whose own caches then look
     * leaked to the leak checker. */

    void SetUp() override
    {
        SDL_Rect b{};
        ASSERT_EQ(SDL_GetDisplayBounds(0, &b), 0) << SDL_GetError();
        ASSERT_EQ(b.w, kScreenW);
        ASSERT_EQ(b.h, kScreenH);
        screencap_apply_prefs(30, 2);
        win_ = SDL_CreateWindow("screencap target", kX, kY, kW, kH,
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        ASSERT_NE(win_, nullptr) << SDL_GetError();
        paint();
    }
    void TearDown() override
    {
        for (screencap_texture* c : {&a_, &b_})
            screencap_texture_free(c);
        screencap_shutdown();
        SDL_DestroyWindow(win_);
    }

    void paint()
    {
        SDL_PumpEvents();
        SDL_Surface* s = SDL_GetWindowSurface(win_);
        ASSERT_NE(s, nullptr) << SDL_GetError();
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, kR, kG, kB));
        SDL_UpdateWindowSurface(win_);
    }

    struct view {
        screencap_texture* c;
        int flip;
    };
    /* Keeps the window painted and the channels updated, as the main loop
     * would, until done() or 5 s (scaled). */
    bool run_until(const std::function<bool()>& done, std::initializer_list<view> views)
    {
        const Uint64 end = SDL_GetTicks64() + (Uint64)(scaled_seconds(5) * 1000);
        while (SDL_GetTicks64() < end) {
            paint();
            for (const view& v : views)
                screencap_texture_update(v.c, v.flip);
            if (done())
                return true;
            SDL_Delay(10);
        }
        return false;
    }
    bool run_until(const std::function<bool()>& done)
    {
        return run_until(done, {{&a_, 0}, {&b_, 1}});
    }

    /* The window is seen through c at scale 1/div, rows reversed with flip. */
    void expect_window(const screencap_texture& c, int div, bool flip)
    {
        auto row = [&](int y) { return flip ? c.height - 1 - y : y; };
        struct probe {
            int x, y;
            bool inside;
        };
        const int x0 = kX / div, y0 = kY / div, x1 = (kX + kW) / div, y1 = (kY + kH) / div;
        const probe probes[] = {{(x0 + x1) / 2, (y0 + y1) / 2, true},
                                {x0 + 2, y0 + 2, true},
                                {x1 - 3, y1 - 3, true},
                                {x0 - 3, (y0 + y1) / 2, false},
                                {x1 + 2, (y0 + y1) / 2, false},
                                {(x0 + x1) / 2, y0 - 3, false},
                                {(x0 + x1) / 2, y1 + 2, false}};
        for (const probe& p : probes)
            EXPECT_EQ(is_window_colour(c, p.x, row(p.y)), p.inside)
                << "at " << p.x << "," << p.y << " flip " << flip << " scale 1/" << div;
    }

    SDL_Window* win_ = nullptr;
    screencap_texture a_{}, b_{};
};

TEST_F(ScreencapX, TwoChannelsShareOneThreadAndSeeTheWindowAtItsPlace)
{
    ASSERT_TRUE(screencap_texture_open(&a_));
    ASSERT_TRUE(screencap_texture_open(&b_));
    EXPECT_EQ(g_screencap.users, 2);
    for (const screencap_texture* c : {&a_, &b_}) {
        EXPECT_EQ(c->width, kScreenW);
        EXPECT_EQ(c->height, kScreenH);
    }

    EXPECT_FALSE(screencap_has_frame()) << "nothing is grabbed before the output is on";
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([] { return screencap_has_frame() != 0; }, {}));
    ASSERT_TRUE(run_until(
        [&] { return a_.serial && b_.serial && is_window_colour(a_, kX + kW / 2, kY + kH / 2); }));
    expect_window(a_, 1, false);
    expect_window(b_, 1, true);
    EXPECT_GT(a_.time, 0.0);
    EXPECT_EQ(capture_threads(), 1);
}

TEST_F(ScreencapX, TheSmallestOptionHalvesTheScreen)
{
    screencap_apply_prefs(30, 0);
    ASSERT_TRUE(screencap_texture_open(&a_));
    EXPECT_EQ(screencap_width(), 640);
    EXPECT_EQ(screencap_height(), 360);
    EXPECT_EQ(a_.width, 640);
    EXPECT_EQ(a_.height, 360);
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until(
        [&] { return is_window_colour(a_, (2 * kX + kW) / 4, (2 * kY + kH) / 4); }, {{&a_, 0}}));
    expect_window(a_, 2, false);
}

TEST_F(ScreencapX, NewSettingsReopenTheCaptureUnderItsChannels)
{
    ASSERT_TRUE(screencap_texture_open(&a_));
    ASSERT_TRUE(screencap_texture_open(&b_));
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([&] { return a_.serial && b_.serial; }));

    screencap_apply_prefs(20, 0);
    EXPECT_EQ(g_screencap.users, 2);
    EXPECT_NE(g_screencap.input, nullptr);
    EXPECT_EQ(g_screencap.output_active, 1);
    ASSERT_TRUE(run_until([&] {
        return a_.width == 640 && b_.width == 640 && a_.serial && b_.serial &&
               is_window_colour(b_, (2 * kX + kW) / 4, 359 - (2 * kY + kH) / 4);
    }));
    EXPECT_EQ(a_.height, 360);
    EXPECT_TRUE(a_.open && b_.open);
    EXPECT_EQ(capture_threads(), 1);
    expect_window(a_, 2, false);
    expect_window(b_, 2, true);

    /* One channel gone, the other keeps receiving; the last one stops it. */
    screencap_texture_free(&a_);
    const uint64_t seen = b_.serial;
    ASSERT_TRUE(run_until([&] { return b_.serial != seen; }, {{&b_, 1}}));
    screencap_texture_free(&b_);
    EXPECT_EQ(g_screencap.users, 0);
    EXPECT_EQ(g_screencap.input, nullptr);
    EXPECT_EQ(g_screencap.thread, nullptr);
    EXPECT_EQ(capture_threads(), 0);
}

/* A reopen that fails keeps the channels as users, so a channel opened later
 * restarts the capture and keeps it when an older one is freed. */
TEST_F(ScreencapX, AFailedReopenLeavesTheChannelsAsUsers)
{
    ASSERT_TRUE(screencap_texture_open(&a_));
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([&] { return a_.serial != 0; }, {{&a_, 0}}));
    {
        const std::string display = std::getenv("DISPLAY");
        ScopeExit restore([&] { setenv("DISPLAY", display.c_str(), 1); });
        unsetenv("DISPLAY");
        LogCapture log;
        screencap_apply_prefs(20, 2);
        EXPECT_EQ(log.count("screencap: reopen after prefs change failed"), 1u);
    }
    EXPECT_EQ(g_screencap.input, nullptr);
    EXPECT_EQ(capture_threads(), 0);
    EXPECT_EQ(a_.open, 1);
    EXPECT_FALSE(screencap_texture_update(&a_, 0));
    EXPECT_TRUE(is_window_colour(a_, kX + kW / 2, kY + kH / 2)) << "the last picture stays";

    ASSERT_TRUE(screencap_texture_open(&b_));
    screencap_texture_free(&a_);
    EXPECT_NE(g_screencap.input, nullptr);
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([&] { return b_.serial != 0; }, {{&b_, 0}}));
}

TEST_F(ScreencapX, ShutdownJoinsTheThreadAndTheCaptureStartsAgain)
{
    ASSERT_TRUE(screencap_texture_open(&a_));
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([&] { return a_.serial != 0; }, {{&a_, 0}}));
    screencap_shutdown();
    EXPECT_EQ(g_screencap.thread, nullptr);
    EXPECT_EQ(g_screencap.mutex, nullptr);
    EXPECT_EQ(g_screencap.users, 0);
    EXPECT_EQ(capture_threads(), 0);
    screencap_texture_free(&a_);

    ASSERT_TRUE(screencap_texture_open(&a_));
    screencap_set_output_active(1);
    ASSERT_TRUE(run_until([&] { return a_.serial != 0; }, {{&a_, 0}}));
    EXPECT_EQ(capture_threads(), 1);
}

} // namespace
