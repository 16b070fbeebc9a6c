/* Popups on a real X server (run under xvfb-run, driven by xdotool): a combo
 * near the bottom of a 1200 x 565 window opens upward inside it, and a
 * tooltip near the right edge flips to end at the mouse. What reached the
 * screen is found by comparing the whole window with and without the popup. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/nuklear_sdl.h"
#include "support/shader_build.h"
#include "support/test_time.h"

namespace {

constexpr int win_w = 1200, win_h = 565;

/* A shown window on the software renderer with the toolkit on it. */
struct screen {
    SDL_Window* win = nullptr;
    SDL_Renderer* renderer = nullptr;
    nk_context* ctx = nullptr;
    int x = 0, y = 0;

    bool open()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        win = SDL_CreateWindow("lumivex popups", 0, 0, win_w, win_h, SDL_WINDOW_SHOWN);
        if (!win)
            return false;
        renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer)
            return false;
        ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
        if (!ctx)
            return false;
        nk_sdl_scale(ctx, 1.0f);
        nk_sdl_style_set_debug_font(ctx);
        return true;
    }
    ~screen()
    {
        if (ctx)
            nk_sdl_shutdown(ctx);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (win)
            SDL_DestroyWindow(win);
        /* No SDL_Quit: see test_xvfb.cpp. */
    }
    /* One frame: events, build, render. Not yet presented, so the pixels can
     * be read back. */
    void frame(const std::function<void(nk_context*)>& build)
    {
        SDL_Event e;
        nk_input_begin(ctx);
        while (SDL_PollEvent(&e))
            nk_sdl_handle_event(ctx, &e);
        nk_input_end(ctx);
        build(ctx);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    }
    void present()
    {
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
    }
    std::vector<Uint32> pixels()
    {
        std::vector<Uint32> out((size_t)win_w * win_h);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), win_w * 4);
        return out;
    }
    int xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string log;
        return lx_test_run(argv, &log);
    }
    int move_mouse(int wx, int wy)
    {
        SDL_GetWindowPosition(win, &x, &y);
        return xdotool({"mousemove", std::to_string(x + wx), std::to_string(y + wy)});
    }
};

/* The smallest box holding every pixel that differs between two frames,
 * within rows [row0, row1); empty (x0 > x1) when nothing differs. */
struct box {
    int x0 = win_w, y0 = win_h, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1; }
};
box changed(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int row0 = 0,
            int row1 = win_h)
{
    box r;
    for (int yy = std::max(row0, 0); yy < std::min(row1, win_h); ++yy)
        for (int xx = 0; xx < win_w; ++xx)
            if (a[(size_t)yy * win_w + xx] != b[(size_t)yy * win_w + xx]) {
                r.x0 = std::min(r.x0, xx);
                r.x1 = std::max(r.x1, xx);
                r.y0 = std::min(r.y0, yy);
                r.y1 = std::max(r.y1, yy);
            }
    return r;
}

const char* const items[] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};

TEST(GuiXvfbPopups, ComboNearBottomOpensUpwardInsideWindow)
{
    screen s;
    ASSERT_TRUE(s.open()) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    struct nk_rect header = {}, popup = {};
    bool open = false;
    int selected = 0;
    auto build = [&](nk_context* ctx) {
        open = false;
        if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, 460, 1);
            nk_spacing(ctx, 1);
            nk_layout_row_dynamic(ctx, 25, 1);
            header = nk_widget_bounds(ctx);
            if (nk_combo_begin_label(ctx, items[selected], nk_vec2(200, 250))) {
                open = true;
                popup = ctx->current->bounds;
                nk_layout_row_dynamic(ctx, 20, 1);
                for (int i = 0; i < 8; ++i)
                    if (nk_combo_item_label(ctx, items[i], NK_TEXT_LEFT))
                        selected = i;
                nk_combo_end(ctx);
            }
        }
        nk_end(ctx);
    };
    for (int i = 0; i < 5; ++i) {
        s.frame(build);
        s.present();
    }
    /* The requested body would run 250 px below a header this low. */
    ASSERT_GT(header.y + header.h + 250, (float)win_h);

    /* The mouse rests on the header first, so its hover look is in both
     * frames compared. */
    const int hx = (int)(header.x + 20), hy = (int)(header.y + header.h / 2);
    ASSERT_EQ(s.move_mouse(hx, hy), 0);
    for (int i = 0; i < 10; ++i) {
        s.frame(build);
        s.present();
    }
    s.frame(build);
    ASSERT_FALSE(open);
    std::vector<Uint32> closed = s.pixels();
    s.present();

    ASSERT_EQ(s.xdotool({"mousedown", "1"}), 0);
    int open_frames = 0;
    for (const test_deadline end(10); !end.passed() && !open;) {
        s.frame(build);
        s.present();
    }
    ASSERT_TRUE(open) << "the press did not open the combo";
    ASSERT_EQ(s.xdotool({"mouseup", "1"}), 0);
    open_frames = 1;
    /* From the second open frame on, the body sits above the header, inside
     * the window, overlapping the header by the combo border; it stays there
     * while open. */
    for (; open_frames < 4; ++open_frames) {
        SCOPED_TRACE(open_frames + 1);
        s.frame(build);
        ASSERT_TRUE(open);
        std::vector<Uint32> now = s.pixels();
        s.present();
        const float border = s.ctx->style.window.combo_border;
        EXPECT_FLOAT_EQ(popup.y + popup.h, header.y + border);
        EXPECT_GE(popup.y, 0.0f);
        EXPECT_LT(popup.h, 250.0f) << "fitted to its content";

        box above = changed(closed, now, 0, (int)header.y);
        ASSERT_FALSE(above.empty()) << "nothing drawn above the header";
        EXPECT_NEAR(above.y0, popup.y, 1);
        EXPECT_NEAR(above.x0, popup.x, 1);
        EXPECT_NEAR(above.x1, popup.x + popup.w - 1, 1);
        EXPECT_EQ(above.y1, (int)header.y - 1) << "the body reaches down to the header";
        box below = changed(closed, now, (int)(header.y + header.h) + 1, win_h);
        EXPECT_TRUE(below.empty()) << "drawn below the header from row " << below.y0;
    }
}

TEST(GuiXvfbPopups, TooltipAtRightEdgeEndsAtMouse)
{
    screen s;
    ASSERT_TRUE(s.open()) << SDL_GetError();
    bool tip = false;
    auto build = [&](nk_context* ctx) {
        if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, 0, 1);
            nk_label(ctx, "hover", NK_TEXT_LEFT);
            if (tip)
                nk_tooltip(ctx, "a tooltip at the edge");
        }
        nk_end(ctx);
    };
    const int mx = 1190, my = 300;
    for (int i = 0; i < 5; ++i) {
        s.frame(build);
        s.present();
    }
    ASSERT_EQ(s.move_mouse(mx, my), 0);
    for (const test_deadline end(10); !end.passed() && (int)s.ctx->input.mouse.pos.x != mx;) {
        s.frame(build);
        s.present();
    }
    ASSERT_EQ((int)s.ctx->input.mouse.pos.x, mx);
    ASSERT_EQ((int)s.ctx->input.mouse.pos.y, my);
    s.frame(build);
    std::vector<Uint32> plain = s.pixels();
    s.present();
    tip = true;
    s.frame(build);
    std::vector<Uint32> shown = s.pixels();
    s.present();

    box b = changed(plain, shown);
    ASSERT_FALSE(b.empty()) << "no tooltip drawn";
    /* Placed right of the mouse it would leave the window; flipped, its last
     * column is the one left of the mouse. Vertically it keeps the offset. */
    EXPECT_NEAR(b.x1, mx - 1, 1);
    EXPECT_LT(b.x1, win_w);
    EXPECT_GT(b.x1 - b.x0, 100) << "the whole text's width";
    const struct nk_vec2 off = s.ctx->style.tooltip.offset;
    EXPECT_NEAR(b.y0, my + 1 + off.y, 1);
}

} // namespace
