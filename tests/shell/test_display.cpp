/* test_display.cpp - the shell's display: the texture the displayed pass is shown
 * through (made at the pass's size, filled with its RGBA8 picture) and the rectangle
 * the picture is fitted into by the fit modes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/runtime.h"
#include "shell/shell.h"
#include "support/fail_alloc.h"
#include "support/float_pass.h"

namespace {

// Checks the display path on a zeroed global state g, with a 4 x 4 software GL context and, where
// a texture is needed, a software SDL renderer. One test calls the fitting function directly with
// sizes up to the int limits. The other two fill pass buffers, select a pass through cur_slot_idx,
// run shell_sync_display and read back the texture, the rectangle and iResolution. Passes,
// context, texture and renderer all hang off g, so the fixture builds them anew and frees them
// around each test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Display : public ::testing::Test {
  protected:
    // Backing store of the 4 x 4 GL back buffer, one word per pixel. The fixture owns it, so it
    // outlives the context that TearDown frees.
    std::vector<GLuint> gl_pixels = std::vector<GLuint>(16, 0);
    SDL_Surface* surface = nullptr;

    void SetUp() override
    {
        // This must come before init_glContext, because the context lives inside g. It drops
        // pointers without freeing them, so whatever a test hangs on g has to be released in
        // TearDown.
        std::memset(g, 0, sizeof *g);
        fail_alloc_off();
        GLuint* p = gl_pixels.data();
        init_glContext(&g->gl_ctx, &p, 4, 4);
        glGenTextures(1, &u_main);
        // Fills four consecutive handles, starting at the one for PASS_A.
        glGenTextures(4, &g->tex_handles[PASS_A]);
        pass_config_reset_defaults();
    }

    void TearDown() override
    {
        // TearDown also runs when a failed ASSERT has left the test body early, so a forced
        // allocation failure cannot leak into the next test.
        fail_alloc_off();
        free_glContext(&g->gl_ctx);
        for (pass& p : g->passes)
            pass_free(&p);
        std::free(g->display_scratch);
        // The order matters: SDL destroys a renderer's textures with it, so the texture goes
        // first, and the surface goes last because the software renderer draws into it. FitModes
        // makes none of the three, hence the null checks.
        if (g->display_tex)
            SDL_DestroyTexture(g->display_tex);
        if (g->renderer)
            SDL_DestroyRenderer(g->renderer);
        if (surface)
            SDL_FreeSurface(surface);
        u_main = 0;
    }

    void make_renderer()
    {
        // The tests look at the texture and the rectangle, never at this surface's pixels, so its
        // 8 x 8 size has no bearing on the results.
        surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(surface, nullptr);
        g->renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(g->renderer, nullptr) << SDL_GetError();
    }

    /* Reads the display texture back as packed words. */
    std::vector<uint32_t> texture_words()
    {
        int w = 0, h = 0;
        SDL_QueryTexture(g->display_tex, nullptr, nullptr, &w, &h);
        void* pixels = nullptr;
        int pitch = 0;
        std::vector<uint32_t> out;
        // A failed lock returns an empty vector, which then fails the comparison with the expected
        // words.
        if (SDL_LockTexture(g->display_tex, nullptr, &pixels, &pitch) != 0)
            return out;
        for (int y = 0; y < h; y++) {
            // The pitch is in bytes and may exceed w * 4, so rows are stepped through a char
            // pointer and only w words of each are copied.
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(static_cast<char*>(pixels) + y * pitch);
            out.insert(out.end(), row, row + w);
        }
        SDL_UnlockTexture(g->display_tex);
        return out;
    }
};

TEST_F(Display, FitModes)
{
    // The expected y includes top. For the wide pass, 1920 x 1080 scales by 800 / 1920 to 800 x
    // 450, leaving (600 - 450) / 2 = 75 above it, and 75 + 41 = 116.
    struct Case {
        const char* what;
        int area_w, area_h, content_w, content_h, fit, top;
        SDL_FRect rect;
    } cases[] = {
        {"best fit of a wide pass", 800, 600, 1920, 1080, FIT_BEST, 41, {0, 116, 800, 450}},
        {"best fit of a tall pass", 800, 600, 600, 1200, FIT_BEST, 0, {250, 0, 300, 600}},
        {"best fit of an exact fit", 640, 360, 1280, 720, FIT_BEST, 5, {0, 5, 640, 360}},
        {"actual size larger than the area",
         800,
         600,
         1024,
         768,
         FIT_ACTUAL,
         41,
         {-112, 41 - 84, 1024, 768}},
        {"actual size offsets truncate toward zero",
         800,
         600,
         801,
         603,
         FIT_ACTUAL,
         10,
         {0, 10 - 1, 801, 603}},
        {"actual size smaller than the area",
         800,
         600,
         301,
         200,
         FIT_ACTUAL,
         0,
         {249, 200, 301, 200}},
        {"stretch", 800, 600, 1920, 1080, FIT_STRETCH, 41, {0, 41, 800, 600}},
        {"unknown mode stretches", 800, 600, 10, 10, 9, 3, {0, 3, 800, 600}},
        /* No division by a zero size, no int overflow, no out-of-range conversion. */
        {"best fit of no content", 800, 600, 0, 0, FIT_BEST, 7, {400, 307, 0, 0}},
        {"best fit of a pass 0 wide", 800, 600, 0, 1080, FIT_BEST, 0, {400, 300, 0, 0}},
        {"best fit of a pass 0 high", 801, 601, 1920, 0, FIT_BEST, 0, {400, 300, 0, 0}},
        {"best fit of a sliver into the largest area",
         INT_MAX,
         INT_MAX,
         1,
         INT_MAX,
         FIT_BEST,
         0,
         {(float)(INT_MAX / 2), 0, 1, 2147483648.0f}},
        {"actual size at the int extremes",
         INT_MIN,
         INT_MIN,
         INT_MAX,
         INT_MAX,
         FIT_ACTUAL,
         0,
         {-2147483647.0f, -2147483647.0f, (float)INT_MAX, (float)INT_MAX}},
        {"area far down",
         800,
         600,
         301,
         200,
         FIT_ACTUAL,
         INT_MAX,
         {249, (float)((int64_t)INT_MAX + 200), 301, 200}},
    };
    for (const Case& c : cases) {
        // The top offset is read from g and not passed as an argument, so it has to be set before
        // each call.
        g->disp_area_top = c.top;
        adjust_shader_disp_rect(c.area_w, c.area_h, c.content_w, c.content_h, c.fit);
        EXPECT_EQ(g->display_rect.x, c.rect.x) << c.what;
        EXPECT_EQ(g->display_rect.y, c.rect.y) << c.what;
        EXPECT_EQ(g->display_rect.w, c.rect.w) << c.what;
        EXPECT_EQ(g->display_rect.h, c.rect.h) << c.what;
    }
}

TEST_F(Display, SyncMakesATextureOfThePassSizeAndUploadsIt)
{
    make_renderer();
    ASSERT_EQ(pass_ensure_main_and_run(4, 3), 1);
    uint32_t* m = static_cast<uint32_t*>(g->passes[PASS_MAIN].buf[0]);
    // Gives each of the 4 x 3 pixels a different word, so a shifted or swapped row shows up. The
    // largest factor, 12, still carries nothing out of a byte.
    for (int i = 0; i < 12; i++)
        m[i] = 0x01020304u * (uint32_t)(i + 1);
    g->disp_area_w = 800;
    g->disp_area_h = 600;
    g->disp_area_top = 20;
    // The two fit modes differ on purpose: the rectangle then tells which one was used. Locked
    // takes FIT_ACTUAL, a 4 x 3 picture centred at x 398, y 318; unlocked, further down, takes
    // FIT_STRETCH, the whole 800 x 600 area.
    g->res_locked = 1;
    g->locked_fit = FIT_ACTUAL;
    g->resizing_fit = FIT_STRETCH;

    g->cur_slot_idx = PASS_MAIN;
    shell_sync_display();
    ASSERT_NE(g->display_tex, nullptr);
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    SDL_QueryTexture(g->display_tex, &format, &access, &w, &h);
    EXPECT_EQ(format, (Uint32)SDL_PIXELFORMAT_ABGR8888);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STREAMING);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    SDL_BlendMode blend;
    SDL_GetTextureBlendMode(g->display_tex, &blend);
    // With no blending, the alpha a shader writes does not mix the picture with what lies behind
    // it.
    EXPECT_EQ(blend, SDL_BLENDMODE_NONE);
    EXPECT_EQ(texture_words(), std::vector<uint32_t>(m, m + 12));
    EXPECT_EQ(iResolution.x, 4.0f);
    EXPECT_EQ(iResolution.y, 3.0f);
    EXPECT_EQ(iResolution.z, 4.0f / 3.0f);
    EXPECT_EQ(g->display_rect.x, (800 - 4) / 2);
    EXPECT_EQ(g->display_rect.y, 20 + (600 - 3) / 2);
    EXPECT_EQ(g->display_rect.w, 4);

    /* A float buffer of another size: the texture is remade and gets converted pixels. */
    g->res_locked = 0;
    make_float_pass(PASS_A, 2, 1, {0.5f, 0, 1, 1, 2, -1, kNaN, 0.2f});
    g->cur_slot_idx = PASS_A;
    shell_sync_display();
    ASSERT_NE(g->display_tex, nullptr);
    SDL_QueryTexture(g->display_tex, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Red sits in the lowest byte. 0.5 * 255 = 127.5 rounds to 128 and 0.2 gives 51; out of range,
    // 2 clamps to 255 and -1 to 0, and NaN becomes 0.
    const uint32_t want[] = {128u | 0u << 8 | 255u << 16 | 255u << 24,
                             255u | 0u << 8 | 0u << 16 | 51u << 24};
    EXPECT_EQ(texture_words(), std::vector<uint32_t>(want, want + 2));
    EXPECT_EQ(g->display_rect.x, 0);
    EXPECT_EQ(g->display_rect.y, 20);
    EXPECT_EQ(g->display_rect.w, 800);
    EXPECT_EQ(g->display_rect.h, 600);
    /* The GL still draws into Main. */
    EXPECT_EQ(uglGetBackBuffer(), m);
    EXPECT_EQ(g->gl_ctx.back_buffer.width, 4);
}

TEST_F(Display, FallbackPictureOfAnotherSizeLeavesTheTextureAlone)
{
    make_renderer();
    // Main has 6 pixels and the float pass 24, so uploading Main's picture at the texture's size
    // would read past its end.
    ASSERT_EQ(pass_ensure_main_and_run(3, 2), 1);
    make_float_pass(PASS_A, 6, 4, std::vector<float>(6 * 4 * 4, 0.5f));
    g->cur_slot_idx = PASS_A;

    /* A display texture of the float pass's size must not be filled from Main's smaller
     * picture: it keeps what it had. */
    ASSERT_EQ(shell_display_texture_make(6, 4), 1);
    SDL_Texture* before = g->display_tex;
    const std::vector<uint32_t> marker(24, 0xDEADBEEFu);
    SDL_UpdateTexture(g->display_tex, nullptr, marker.data(), 6 * 4);
    // SetUp left display_scratch null, so the float conversion has to allocate and fails here,
    // which leaves only Main's picture to fall back on.
    fail_alloc_after(0);
    shell_sync_display();
    fail_alloc_off();
    EXPECT_EQ(g->display_tex, before);
    EXPECT_EQ(texture_words(), marker);
    // The resolution still follows the selected pass, 6 wide, although its picture could not be
    // converted.
    EXPECT_EQ(iResolution.x, 6.0f);

    /* Once the scratch block can be had, the float pass shows. */
    shell_sync_display();
    // Each 0.5 channel converts to 128, or 0x80, in all four bytes, which also shows that the
    // marker was replaced.
    EXPECT_EQ(texture_words(), std::vector<uint32_t>(24, 0x80808080u));
}

} // namespace
