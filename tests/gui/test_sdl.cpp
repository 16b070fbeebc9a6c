/* The SDL backend on the dummy video driver: the event feed from synthetic
 * events, clicks that end inside one input frame, the draw loop (counted through wrapped SDL
 * calls), font texture replacement, and pixels from the software renderer. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/nuklear_sdl.h"

extern "C" {
// Runs the SDL backend against a hidden window and a software renderer on a surface, so input can
// be scripted and pixels read back. Tests feed synthetic events to nk_sdl_handle_event and look at
// the input state in the Nuklear context, or build a window, call nk_sdl_render and probe the
// result. The __wrap_ functions sit between the backend and SDL through the linker's --wrap
// option: they log a call, then forward it to the __real_ symbol. SetUp empties both logs once the
// backend exists, so a test sees just its own calls.
int __real_SDL_RenderGeometryRaw(SDL_Renderer*, SDL_Texture*, const float*, int, const SDL_Color*,
                                 int, const float*, int, int, const void*, int, int);
void __real_SDL_DestroyTexture(SDL_Texture*);
}

namespace {

std::vector<int> geometry_calls; /* index count of every call */
std::vector<SDL_Texture*> destroyed;

} // namespace

extern "C" {
// C linkage keeps the name unmangled, as the linker needs to match it. The arguments pass through
// unchanged, so drawing still reaches the surface.
int __wrap_SDL_RenderGeometryRaw(SDL_Renderer* r, SDL_Texture* t, const float* xy, int xs,
                                 const SDL_Color* c, int cs, const float* uv, int us, int nv,
                                 const void* idx, int ni, int is)
{
    geometry_calls.push_back(ni);
    return __real_SDL_RenderGeometryRaw(r, t, xy, xs, c, cs, uv, us, nv, idx, ni, is);
}
void __wrap_SDL_DestroyTexture(SDL_Texture* t)
{
    destroyed.push_back(t);
    __real_SDL_DestroyTexture(t);
}
}

namespace {

// The members start null so that TearDown can tell how far SetUp got: a failed ASSERT there skips
// the test body, but TearDown still runs.
class GuiSdl : public ::testing::Test {
  protected:
    SDL_Window* win = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    nk_context* ctx = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        win = SDL_CreateWindow("gui", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(win, nullptr) << SDL_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGBA8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
        ASSERT_NE(ctx, nullptr);
        nk_sdl_scale(ctx, 1.0f);
        // Emptied last, so that whatever initialisation draws or destroys is not counted.
        geometry_calls.clear();
        destroyed.clear();
    }
    void TearDown() override
    {
        // The backend's textures belong to the renderer, and the renderer draws into the surface,
        // so each goes before what it depends on.
        if (ctx)
            nk_sdl_shutdown(ctx);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
        if (win)
            SDL_DestroyWindow(win);
        SDL_Quit();
    }
    // Builds a zeroed event with this window's id. Each kind keeps the id in its own union member,
    // hence the switch; a kind not listed gets none.
    SDL_Event event(Uint32 type)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        Uint32 id = SDL_GetWindowID(win);
        switch (type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            e.key.windowID = id;
            break;
        case SDL_MOUSEMOTION:
            e.motion.windowID = id;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.button.windowID = id;
            e.button.clicks = 1;
            break;
        case SDL_MOUSEWHEEL:
            e.wheel.windowID = id;
            break;
        case SDL_TEXTINPUT:
            e.text.windowID = id;
            break;
        case SDL_WINDOWEVENT:
            e.window.windowID = id;
            break;
        default:
            break;
        }
        return e;
    }
    SDL_Event key(bool down, SDL_Keycode code, Uint16 mod = 0)
    {
        SDL_Event e = event(down ? SDL_KEYDOWN : SDL_KEYUP);
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        return e;
    }
    SDL_Event button(bool down, Uint8 which, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event e = event(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = clicks;
        return e;
    }
    // Returns 1 for an event the backend took and 0 for one it ignored.
    int feed(SDL_Event e) { return nk_sdl_handle_event(ctx, &e); }
    const struct nk_key& k(enum nk_keys which) { return ctx->input.keyboard.keys[which]; }
    const struct nk_mouse_button& b(enum nk_buttons which)
    {
        return ctx->input.mouse.buttons[which];
    }
    SDL_Color pixel(int x, int y)
    {
        Uint32 v = 0;
        SDL_Rect r = {x, y, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ABGR8888, &v, 4);
        SDL_Color c;
        // The packed format has red in the lowest byte, so a little-endian machine stores it in
        // the order of SDL_Color's fields.
        std::memcpy(&c, &v, 4); /* ABGR8888 is R, G, B, A in memory here */
        return c;
    }
};

// The first input frame stays open over many steps, so clicked counts add up until
// nk_sdl_input_begin starts the next one.
TEST_F(GuiSdl, EventFeedEdgeCases)
{
    nk_input_begin(ctx);
    /* Other windows, no window, unhandled kinds: 0 and nothing changes. */
    SDL_Event other = key(true, SDLK_TAB);
    other.key.windowID = 99999;
    EXPECT_EQ(feed(other), 0);
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    EXPECT_EQ(feed(quit), 0);
    EXPECT_EQ(k(NK_KEY_TAB).clicked, 0u);
    EXPECT_EQ(feed(key(true, SDLK_CAPSLOCK)), 0);

    /* Double click: DOUBLE before LEFT; the release releases both. */
    EXPECT_EQ(feed(button(true, SDL_BUTTON_LEFT, 10, 20, 2)), 1);
    EXPECT_TRUE(b(NK_BUTTON_DOUBLE).down && b(NK_BUTTON_LEFT).down);
    EXPECT_EQ(feed(button(true, SDL_BUTTON_LEFT, 10, 20, 2)), 1) << "already down: still 1";
    EXPECT_EQ(b(NK_BUTTON_LEFT).clicked, 1u) << "already down: unchanged";
    EXPECT_EQ(feed(button(false, SDL_BUTTON_LEFT, 10, 20, 2)), 1);
    EXPECT_TRUE(b(NK_BUTTON_LEFT).down) << "released in its press's frame: held back";
    nk_sdl_input_begin(ctx);
    EXPECT_FALSE(b(NK_BUTTON_DOUBLE).down || b(NK_BUTTON_LEFT).down);
    EXPECT_EQ(feed(button(true, 4, 1, 1)), 1);
    EXPECT_EQ(feed(button(true, 5, 1, 1)), 1);
    EXPECT_TRUE(b(NK_BUTTON_X1).down && b(NK_BUTTON_X2).down);
    EXPECT_EQ(feed(button(true, 6, 1, 1)), 0);

    /* Keys: Ctrl shortcuts, word moves, F keys, insert mode toggling. A letter
     * typed without Ctrl, down and up within one frame as fast typing brings
     * it, is text and no press of its shortcut. */
    for (SDL_Keycode letter : {SDLK_a, SDLK_b, SDLK_c, SDLK_e, SDLK_r, SDLK_v, SDLK_x, SDLK_z}) {
        // Both events are taken, yet no shortcut may register, or typing a plain x would cut the
        // selection.
        EXPECT_EQ(feed(key(true, letter)), 1);
        EXPECT_EQ(feed(key(false, letter)), 1);
    }
    for (enum nk_keys shortcut :
         {NK_KEY_TEXT_SELECT_ALL, NK_KEY_TEXT_LINE_START, NK_KEY_COPY, NK_KEY_TEXT_LINE_END,
          NK_KEY_TEXT_REDO, NK_KEY_PASTE, NK_KEY_CUT, NK_KEY_TEXT_UNDO}) {
        SCOPED_TRACE(shortcut);
        EXPECT_FALSE(nk_input_is_key_pressed(&ctx->input, shortcut));
    }
    feed(key(true, SDLK_c, KMOD_LCTRL));
    EXPECT_TRUE(k(NK_KEY_COPY).down);
    EXPECT_TRUE(nk_input_is_key_pressed(&ctx->input, NK_KEY_COPY));
    // This release carries no modifier. It must still clear the copy key, or the shortcut would
    // stay down after Ctrl was let go early.
    feed(key(false, SDLK_c)); /* Ctrl let go first: the shortcut still comes up */
    EXPECT_FALSE(k(NK_KEY_COPY).down);
    feed(key(true, SDLK_LEFT, KMOD_RCTRL));
    EXPECT_EQ(k(NK_KEY_TEXT_WORD_LEFT).clicked, 1u);
    EXPECT_EQ(k(NK_KEY_LEFT).clicked, 0u);
    feed(key(true, SDLK_F5));
    EXPECT_TRUE(ctx->input.keyboard.keys[35].down);
    // Press and release both go to the insert key: two changes, so clicked is 2. The next press
    // flips to the replace key, which then has one change.
    feed(key(true, SDLK_INSERT));
    feed(key(false, SDLK_INSERT));
    EXPECT_EQ(k(NK_KEY_TEXT_INSERT_MODE).clicked, 2u);
    feed(key(true, SDLK_INSERT));
    EXPECT_EQ(k(NK_KEY_TEXT_REPLACE_MODE).clicked, 1u);
    feed(key(true, SDLK_HOME));
    EXPECT_TRUE(k(NK_KEY_TEXT_START).down && k(NK_KEY_SCROLL_START).down);

    /* Text: every character of the event, within the 16-byte buffer. */
    SDL_Event text = event(SDL_TEXTINPUT);
    std::strcpy(text.text.text, "h\xC3\xA9llo");
    EXPECT_EQ(feed(text), 1);
    EXPECT_EQ(std::string(ctx->input.keyboard.text, (size_t)ctx->input.keyboard.text_len),
              "h\xC3\xA9llo");
    /* Text too long for even an empty buffer is cut, not held for ever. */
    nk_input_end(ctx);
    // A new frame empties the text buffer, so the cut is due to length alone: of 20 bytes, 15
    // stay.
    nk_sdl_input_begin(ctx);
    std::strcpy(text.text.text, "0123456789abcdefghij");
    feed(text);
    EXPECT_EQ(ctx->input.keyboard.text_len, 15);

    /* Wheel: precise values, not scaled. */
    SDL_Event wheel = event(SDL_MOUSEWHEEL);
    // The integer wheel fields stay 0, so the values can come from the precise fields alone.
    wheel.wheel.preciseY = 1.5f;
    wheel.wheel.preciseX = -0.25f;
    EXPECT_EQ(feed(wheel), 1);
    EXPECT_EQ(ctx->input.mouse.scroll_delta.y, 1.5f);
    EXPECT_EQ(ctx->input.mouse.scroll_delta.x, -0.25f);
    nk_input_end(ctx);
}

TEST_F(GuiSdl, MouseScaleAndResize)
{
    // Halving drops the fraction: 301 / 2 = 150.5 gives 150 and 99 / 2 = 49.5 gives 49. With a
    // scale of 0, NaN or infinity the coordinates pass through unchanged.
    struct {
        float scale;
        int x, y, want_x, want_y;
    } cases[] = {{2.0f, 301, 99, 150, 49},
                 {1.0f, 301, 99, 301, 99},
                 {0.0f, 301, 99, 301, 99},
                 {NAN, 7, 8, 7, 8},
                 {INFINITY, 7, 8, 7, 8}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.scale);
        nk_sdl_scale(ctx, c.scale);
        SDL_Event m = event(SDL_MOUSEMOTION);
        m.motion.x = c.x;
        m.motion.y = c.y;
        EXPECT_EQ(feed(m), 1);
        EXPECT_EQ(ctx->input.mouse.pos.x, c.want_x);
        EXPECT_EQ(ctx->input.mouse.pos.y, c.want_y);
    }
    EXPECT_EQ(ctx->display.w, 320);
    EXPECT_EQ(ctx->display.h, 240);
    SDL_Event r = event(SDL_WINDOWEVENT);
    r.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // The display size reads 0 after a size change, while a mere move is not handled. The event's
    // own size fields are zero here too.
    EXPECT_EQ(feed(r), 1);
    EXPECT_EQ(ctx->display.w, 0);
    EXPECT_EQ(ctx->display.h, 0);
    r.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_EQ(feed(r), 0);
}

/* One input frame per entry of `frames`, each drawing a button at (10..210, 14..44);
 * then frames without events until nothing is held. Returns how often it fired. */
int run_frames(nk_context* ctx, const std::vector<std::vector<SDL_Event>>& frames)
{
    int fired = 0;
    auto frame = [&](const std::vector<SDL_Event>& events) {
        // Used in place of nk_input_begin because it also feeds the events held from the frame
        // before.
        nk_sdl_input_begin(ctx);
        for (SDL_Event e : events)
            nk_sdl_handle_event(ctx, &e);
        nk_input_end(ctx);
        if (nk_begin(ctx, "b", nk_rect(0, 0, 220, 60), NK_WINDOW_NO_SCROLLBAR)) {
            nk_layout_row_dynamic(ctx, 30, 1);
            fired += nk_button_label(ctx, "go");
        }
        nk_end(ctx);
        // Nothing is rendered here, so the frame is cleared by hand before the next is built;
        // elsewhere nk_sdl_render does it.
        nk_clear(ctx);
    };
    for (const auto& events : frames)
        frame(events);
    // A release in the frame of its press waits for the next frame, so a double click in one frame
    // needs two more: press, then release and press, then release. Eight frames leave room for
    // that.
    for (int i = 0; i < 8; ++i)
        frame({});
    return fired;
}

TEST_F(GuiSdl, EveryClickFiresItsButtonOnce)
{
    auto move = [&](int x, int y) {
        SDL_Event m = event(SDL_MOUSEMOTION);
        m.motion.x = x;
        m.motion.y = y;
        return m;
    };
    // (100, 30) is on the button, (100, 150) is below both it and its window.
    const SDL_Event in = move(100, 30), out = move(100, 150);
    const SDL_Event down = button(true, SDL_BUTTON_LEFT, 100, 30),
                    up = button(false, SDL_BUTTON_LEFT, 100, 30);
    const SDL_Event down2 = button(true, SDL_BUTTON_LEFT, 100, 30, 2),
                    up2 = button(false, SDL_BUTTON_LEFT, 100, 30, 2);
    // The cases share one context, so each must end with nothing held. When the pointer leaves
    // after a tap, the motion waits behind the held release, so the pointer is still on the button
    // when the click is seen.
    struct {
        const char* what;
        std::vector<std::vector<SDL_Event>> frames;
        int fires;
    } cases[] = {
        {"tap in one frame", {{in, down, up}}, 1},
        {"press, release a frame later", {{in, down}, {up}}, 1},
        {"double click in one frame", {{in, down, up, down2, up2}}, 2},
        {"three taps over two frames", {{in, down, up, down}, {up, down, up}}, 3},
        {"tap, then the pointer leaves", {{in, down, up, out}}, 1},
        {"tap beside the button",
         {{out, button(true, 1, 100, 150), button(false, 1, 100, 150)}},
         0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_frames(ctx, c.frames), c.fires);
        EXPECT_FALSE(b(NK_BUTTON_LEFT).down);
    }
}

/* A drag inside one frame: pressed where it began and moved while down in that
 * frame, released where it ended in the next; what came after the release
 * follows it. */
TEST_F(GuiSdl, HeldEventsKeepTheirOrder)
{
    SDL_Event to = event(SDL_MOUSEMOTION);
    to.motion.x = 60;
    to.motion.y = 20;
    SDL_Event away = to;
    away.motion.x = 200;
    SDL_Event text = event(SDL_TEXTINPUT);
    std::strcpy(text.text.text, "k");
    nk_sdl_input_begin(ctx);
    // The release is held because its press came in this frame. The motion to x 60 came earlier
    // and applies at once; the events after the release queue up behind it.
    for (SDL_Event e : {button(true, 1, 20, 20), to, button(false, 1, 60, 20), away, text})
        feed(e);
    EXPECT_TRUE(b(NK_BUTTON_LEFT).down);
    EXPECT_EQ(b(NK_BUTTON_LEFT).clicked_pos.x, 20);
    EXPECT_EQ(ctx->input.mouse.pos.x, 60) << "moved while down";
    EXPECT_EQ(ctx->input.keyboard.text_len, 0) << "typed after the release";
    nk_input_end(ctx);

    nk_sdl_input_begin(ctx);
    EXPECT_FALSE(b(NK_BUTTON_LEFT).down);
    // Counts restart with the frame, so the 1 is the release alone, and clicked_pos moves to where
    // it happened. Then the held motion takes the pointer to 200.
    EXPECT_EQ(b(NK_BUTTON_LEFT).clicked, 1u);
    EXPECT_EQ(b(NK_BUTTON_LEFT).clicked_pos.x, 60);
    EXPECT_EQ(ctx->input.mouse.pos.x, 200);
    EXPECT_EQ(std::string(ctx->input.keyboard.text, (size_t)ctx->input.keyboard.text_len), "k");
    nk_input_end(ctx);

    /* Typing faster than frames come: text that does not fit the frame's
     * 16-byte buffer waits for the next frame, with what follows it. */
    nk_sdl_input_begin(ctx);
    // With 10 bytes in the buffer, 7 more don't fit. The last piece of 2 would, but it waits too,
    // or the text would be out of order; the next frame gets 7 + 2 = 9 bytes.
    for (const char* t : {"/tmp/lumi_", "bob_abc", "_v"}) {
        std::strcpy(text.text.text, t);
        feed(text);
    }
    EXPECT_EQ(std::string(ctx->input.keyboard.text, (size_t)ctx->input.keyboard.text_len),
              "/tmp/lumi_");
    nk_input_end(ctx);
    nk_sdl_input_begin(ctx);
    EXPECT_EQ(std::string(ctx->input.keyboard.text, (size_t)ctx->input.keyboard.text_len),
              "bob_abc_v");
    nk_input_end(ctx);

    /* A queue that fills is fed whole into the frame, in order: nothing is dropped. */
    nk_sdl_input_begin(ctx);
    feed(button(true, 1, 20, 20));
    feed(button(false, 1, 20, 20));
    SDL_Event wheel = event(SDL_MOUSEWHEEL);
    wheel.wheel.preciseY = 1.0f;
    // The held release takes a place as well, so together these exceed NK_SDL_HELD_MAX entries.
    // The release is then fed into the frame of its press, and each wheel event adds 1 to the
    // delta.
    for (int i = 0; i < NK_SDL_HELD_MAX; ++i)
        feed(wheel);
    EXPECT_FALSE(b(NK_BUTTON_LEFT).down);
    EXPECT_EQ(ctx->input.mouse.scroll_delta.y, (float)NK_SDL_HELD_MAX);
    nk_input_end(ctx);
}

void build_scene(nk_context* ctx)
{
    if (nk_begin(ctx, "w", nk_rect(10, 10, 200, 150), NK_WINDOW_NO_SCROLLBAR)) {
        nk_layout_row_dynamic(ctx, 30, 1);
        // An empty label keeps glyphs off the button face, which the pixel test probes at (100,
        // 30).
        nk_button_label(ctx, "");
        // Canvas coordinates are screen coordinates, and the rectangle comes after the window's
        // own background, so it lies on top.
        nk_fill_rect(nk_window_get_canvas(ctx), nk_rect(150, 100, 20, 20), 0, nk_rgb(255, 0, 0));
    }
    nk_end(ctx);
}

TEST_F(GuiSdl, RenderSkipsEmptyCommandsAndRestoresClip)
{
    build_scene(ctx);
    SDL_Rect clip = {5, 6, 70, 80};
    SDL_RenderSetClipRect(renderer, &clip);
    nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    // Without this the loop below would pass on an empty log.
    ASSERT_FALSE(geometry_calls.empty());
    for (int n : geometry_calls)
        EXPECT_GT(n, 0) << "no geometry call for an empty command";
    SDL_Rect after;
    SDL_RenderGetClipRect(renderer, &after);
    EXPECT_TRUE(SDL_RenderIsClipEnabled(renderer));
    EXPECT_TRUE(after.x == 5 && after.y == 6 && after.w == 70 && after.h == 80);
    /* Clipping off before means off after. */
    SDL_RenderSetClipRect(renderer, nullptr);
    build_scene(ctx);
    nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    EXPECT_FALSE(SDL_RenderIsClipEnabled(renderer));
    EXPECT_EQ(ctx->memory.allocated, 0u) << "the frame was cleared";
}

TEST_F(GuiSdl, SecondBakeReplacesTheFontTexture)
{
    nk_sdl_font_stash_begin(ctx);
    nk_sdl_font_stash_end(ctx);
    struct nk_sdl* sdl = (struct nk_sdl*)ctx->userdata.ptr;
    SDL_Texture* first = sdl->font_tex;
    ASSERT_NE(first, nullptr);
    // Shapes without a texture sample a white spot in the font atlas, so this pointer has to match
    // the font texture.
    EXPECT_EQ(sdl->tex_null.texture.ptr, first);
    nk_sdl_font_stash_begin(ctx);
    nk_sdl_font_stash_end(ctx);
    // The two textures aren't compared, since a new one could get the address of a destroyed one;
    // the log proves the replacement.
    EXPECT_NE(sdl->font_tex, nullptr);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], first);
}

TEST_F(GuiSdl, PixelsOfWindowButtonAndRect)
{
    // Black first, so that the probes outside the window have a known value.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    build_scene(ctx);
    nk_sdl_render(ctx, NK_ANTI_ALIASING_ON);
    // The rectangle covers 150..169 in x and 100..119 in y, and anti-aliasing blends its far edge,
    // so its last probe is at (168, 118). Pure red also shows swapped channels, which the greys
    // can't.
    struct probe {
        int x, y, r, g, b;
    } probes[] = {
        {100, 140, 45, 45, 45}, /* window background */
        {100, 30, 50, 50, 50},  /* button face (14, 14, 192, 30) */
        {160, 110, 255, 0, 0},  /* red rect, channel order */
        {150, 100, 255, 0, 0},  /* its top-left pixel */
        {168, 118, 255, 0, 0},  /* its last full pixel (the edge is blended) */
        {250, 100, 0, 0, 0},    /* outside the window */
        {5, 5, 0, 0, 0},
    };
    for (auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        SDL_Color c = pixel(p.x, p.y);
        EXPECT_EQ(c.r, p.r);
        EXPECT_EQ(c.g, p.g);
        EXPECT_EQ(c.b, p.b);
    }
}

/* A window whose rows overflow shows its vertical scrollbar and border on screen. */
TEST_F(GuiSdl, PixelsOfScrollbarAndBorder)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Six rows of 40 need at least 240 px in a window 120 high, which brings up the scrollbar.
    if (nk_begin(ctx, "s", nk_rect(10, 10, 200, 120), NK_WINDOW_BORDER)) {
        nk_layout_row_dynamic(ctx, 40, 1);
        for (int i = 0; i < 6; ++i)
            nk_spacing(ctx, 1);
    }
    nk_end(ctx);
    nk_sdl_render(ctx, NK_ANTI_ALIASING_OFF);
    struct probe {
        int x, y, r;
    } probes[] = {
        {200, 20, 100},                /* scrollbar cursor */
        {200, 100, 40},                /* scrollbar track below it */
        {100, 60, 45},                 /* window background */
        {8, 60, 65},                   /* both columns of the left border */
        {9, 60, 65},    {210, 60, 65}, /* right border */
        {100, 9, 65},                  /* top border */
        {212, 60, 0},                  /* outside */
    };
    for (auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        SDL_Color c = pixel(p.x, p.y);
        EXPECT_EQ(c.r, p.r);
        EXPECT_EQ(c.g, p.r);
        EXPECT_EQ(c.b, p.r);
    }
}

TEST_F(GuiSdl, TextStaysInsideItsClip)
{
    nk_sdl_style_set_debug_font(ctx);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // With no background drawn, a pixel that isn't black is text.
    ctx->style.window.fixed_background = nk_style_item_hide();
    if (nk_begin(ctx, "t", nk_rect(10, 10, 60, 40), NK_WINDOW_NO_SCROLLBAR)) {
        // The text rectangle runs to x 214, but the window ends at 70 and its padding of 4 leaves
        // 14..65 for content.
        nk_draw_text(nk_window_get_canvas(ctx), nk_rect(14, 14, 200, 8), "WWWWWWWWWWWWWWWWWWWW", 20,
                     ctx->style.font, nk_rgba(0, 0, 0, 0), nk_rgb(175, 175, 175));
    }
    nk_end(ctx);
    nk_sdl_render(ctx, NK_ANTI_ALIASING_OFF);
    int inside = 0, outside = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 320; ++x) {
            SDL_Color c = pixel(x, y);
            if (c.r == 0 && c.g == 0 && c.b == 0)
                continue;
            (x >= 14 && x < 66 ? inside : outside)++;
        }
    // Shows that text was drawn at all; otherwise a blank surface would pass the next check.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

} // namespace
