/* The GUI on a real X server (run under xvfb-run): a 1200 x 565 window with
 * basic widgets drawn by the software renderer, probed pixel by pixel, and a
 * click sent by xdotool that toggles a checkbox; text typed by xdotool into an
 * edit field and read back, with its selection drawn. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gui/nuklear_sdl.h"
#include "support/shader_build.h"
#include "support/test_time.h"

namespace {

struct scene {
    nk_bool check = 0;
    float slider = 0.5f;
    void build(nk_context* ctx)
    {
        if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, 0, 1);
            nk_checkbox_label(ctx, "toggle", &check);
            nk_button_label(ctx, "button");
            nk_slider_float(ctx, 0, &slider, 1, 0.1f);
        }
        nk_end(ctx);
    }
};

SDL_Color read_pixel(SDL_Renderer* r, int x, int y)
{
    Uint32 v = 0;
    SDL_Rect rect = {x, y, 1, 1};
    SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ABGR8888, &v, 4);
    SDL_Color c;
    std::memcpy(&c, &v, 4);
    return c;
}

TEST(GuiXvfb, WindowPixelsAndClickToggleCheckbox)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* win = SDL_CreateWindow("lumivex gui", 0, 0, 1200, 565, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    nk_context* ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
    ASSERT_NE(ctx, nullptr);
    nk_sdl_scale(ctx, 1.0f);
    nk_sdl_style_set_debug_font(ctx);
    scene s;
    int x = 0, y = 0;
    auto frame = [&] {
        SDL_Event e;
        nk_input_begin(ctx);
        while (SDL_PollEvent(&e))
            nk_sdl_handle_event(ctx, &e);
        nk_input_end(ctx);
        s.build(ctx);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    };
    for (int i = 0; i < 5; ++i) {
        frame();
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
    }
    SDL_GetWindowPosition(win, &x, &y);
    /* Probes, read before present: panel background, the unchecked box, the
     * button face, the empty area left of the panel. */
    frame();
    struct probe {
        int x, y, r, g, b;
    } probes[] = {{1000, 400, 45, 45, 45},
                  {807, 57, 100, 100, 100},
                  {1000, 90, 50, 50, 50},
                  {400, 300, 0, 0, 0}};
    for (auto& p : probes) {
        SDL_Color c = read_pixel(renderer, p.x, p.y);
        EXPECT_EQ(c.r, p.r) << p.x << "," << p.y;
        EXPECT_EQ(c.g, p.g) << p.x << "," << p.y;
        EXPECT_EQ(c.b, p.b) << p.x << "," << p.y;
    }
    SDL_RenderPresent(renderer);

    /* With the 8-px debug font the checkbox's selector is (804, 53, 8, 8) and its
     * mark (806, 55, 4, 4). Press and release go
     * separately: widgets act on a press seen while the button is down. */
    std::string log;
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "mousemove", std::to_string(x + 807),
                           std::to_string(y + 57), "mousedown", "1"},
                          &log),
              0)
        << log;
    for (const test_deadline end(10); !end.passed() && !s.check;) {
        frame();
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
    }
    EXPECT_TRUE(s.check);
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "mouseup", "1"}, &log), 0) << log;
    for (int i = 0; i < 5; ++i) {
        frame();
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
    }
    EXPECT_TRUE(s.check) << "the release does not toggle back";
    frame();
    SDL_Color mark = read_pixel(renderer, 807, 57); /* the check mark now */
    EXPECT_EQ(mark.r, 45);
    nk_sdl_shutdown(ctx);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(win);
    /* No SDL_Quit: it unloads the X and D-Bus libraries, whose own caches then
     * look leaked to the leak checker. */
}

/* Counts pixels of one colour inside a rectangle of the rendered frame. */
int count_color(SDL_Renderer* r, SDL_Rect box, SDL_Color want)
{
    int n = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) {
            SDL_Color c = read_pixel(r, x, y);
            n += c.r == want.r && c.g == want.g && c.b == want.b;
        }
    return n;
}

TEST(GuiXvfb, TypeIntoAnEditFieldAndSelectIt)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* win = SDL_CreateWindow("lumivex edit", 0, 0, 1200, 565, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    nk_context* ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
    ASSERT_NE(ctx, nullptr);
    nk_sdl_scale(ctx, 1.0f);
    nk_sdl_style_set_debug_font(ctx);
    char text[64] = "";
    int key_events = 0;
    auto frame = [&] {
        SDL_Event e;
        nk_input_begin(ctx);
        while (SDL_PollEvent(&e)) {
            key_events += e.type == SDL_KEYDOWN;
            nk_sdl_handle_event(ctx, &e);
        }
        nk_input_end(ctx);
        if (nk_begin(ctx, "panel", nk_rect(800, 41, 400, 524), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, 30, 1);
            nk_edit_string_zero_terminated(ctx, NK_EDIT_FIELD, text, sizeof text, nullptr);
        }
        nk_end(ctx);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        nk_sdl_render(ctx, NK_ANTI_ALIASING_OFF);
    };
    auto run = [&](int frames, const std::function<bool()>& until) {
        for (int i = 0; i < frames && !until(); ++i) {
            frame();
            SDL_RenderPresent(renderer);
            nk_sdl_update_TextInput(ctx);
            SDL_Delay(20);
        }
    };
    run(5, [] { return false; });
    int x = 0, y = 0;
    SDL_GetWindowPosition(win, &x, &y);
    std::string log;
    /* focus the field, (804, 45, 392, 30): a press seen while the button is
     * down, then the release */
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "mousemove", std::to_string(x + 900),
                           std::to_string(y + 60), "mousedown", "1"},
                          &log),
              0)
        << log;
    run(50, [&] { return ctx->active && ctx->active->edit.active; });
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "mouseup", "1"}, &log), 0) << log;
    run(3, [] { return false; });
    ASSERT_TRUE(ctx->active && ctx->active->edit.active) << "the press reached the field";
    EXPECT_TRUE(SDL_IsTextInputActive());
    /* keys must reach the window before typing means anything */
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "key", "End"}, &log), 0) << log;
    run(100, [&] { return key_events > 0; });
    ASSERT_GT(key_events, 0) << "no key reached the window";
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "type", "--delay", "30", "hi 42"}, &log), 0) << log;
    run(200, [&] { return std::strcmp(text, "hi 42") == 0; });
    EXPECT_STREQ(text, "hi 42");

    /* the selection is drawn in the selection colour */
    SDL_Rect field = {804, 45, 392, 30};
    SDL_Color sel = {ctx->style.edit.selected_normal.r, ctx->style.edit.selected_normal.g,
                     ctx->style.edit.selected_normal.b, 255};
    frame();
    int before = count_color(renderer, field, sel);
    SDL_RenderPresent(renderer);
    ASSERT_EQ(lx_test_run({"/usr/bin/xdotool", "key", "ctrl+a"}, &log), 0) << log;
    run(100,
        [&] { return ctx->active && ctx->active->edit.sel_start != ctx->active->edit.sel_end; });
    frame();
    EXPECT_GT(count_color(renderer, field, sel), before + 20) << "selected text has its background";
    SDL_RenderPresent(renderer);
    nk_sdl_shutdown(ctx);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(win);
}

} // namespace
