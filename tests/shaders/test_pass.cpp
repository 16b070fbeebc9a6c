/* test_pass.cpp - render passes: the sizing and ping-pong rules, allocation, pass
 * configuration from a library, publishing passes as GL textures and as the GL's colour
 * buffer, and the float-to-RGBA8 display conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/runtime.h"
#include "support/fail_alloc.h"
#include "support/float_pass.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/* The display rule written out: clamp to 0..1 and round; NaN gives 0. */
uint32_t expected_byte(float c)
{
    // NaN needs its own test: both range comparisons are false for it, so without this line it
    // would reach the cast, and converting NaN to an integer is undefined.
    if (std::isnan(c) || c < 0.0f)
        return 0;
    if (c > 1.0f)
        return 255;
    // Here c is in 0..1, so the sum lies in 0.5..255.5 and truncation gives 0..255. For example
    // 0.5 gives 127.5 + 0.5 = 128, and 0.002 gives 0.51 + 0.5, which truncates to 1.
    return (uint32_t)std::trunc(c * 255.0f + 0.5f);
}

// Packs four floats with the first component in the lowest byte. {1.5, -0.2, 0.5, NaN} becomes
// 255, 0, 128, 0, which is 0x008000FF.
uint32_t expected_word(const float* px)
{
    return expected_byte(px[0]) | expected_byte(px[1]) << 8 | expected_byte(px[2]) << 16 |
           expected_byte(px[3]) << 24;
}

// Looks at raw bytes, so one check serves both RGBA8 and float buffers; the caller gives the
// length in bytes, not pixels.
bool all_zero(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

// Gives each test a zeroed global state, a 4 x 4 GL context, one texture per pass and default pass
// settings. Tests allocate through g->passes and leave the freeing to TearDown; a test that uses a
// pass of its own must free it itself.
class Passes : public ::testing::Test {
  protected:
    // Sixteen pixels match the 4 x 4 size given to init_glContext. As a member it is destroyed
    // only after TearDown has freed the context.
    std::vector<GLuint> gl_pixels = std::vector<GLuint>(16, 0);

    void SetUp() override
    {
        // This frees nothing, so it relies on the previous TearDown having released what g owned.
        // It must also come before init_glContext, because the context lives inside g.
        std::memset(g, 0, sizeof *g);
        fail_alloc_off();
        GLuint* p = gl_pixels.data();
        init_glContext(&g->gl_ctx, &p, 4, 4);
        glGenTextures(1, &u_main);
        // Writes four names starting at PASS_A, so PASS_A to PASS_D have to stay consecutive
        // indices. Main's texture is kept apart in u_main.
        glGenTextures(4, &g->tex_handles[PASS_A]);
        // shader_slots is not part of g, so the memset above does not reach it and channel sources
        // left by another test would decide which passes ping-pong.
        for (shader_slot& s : shader_slots)
            for (channel& ch : s.channels)
                ch.source = 0;
        // Has to follow the memset, since an all-zero configuration is not the default one:
        // defaults have scale 1 and one iteration.
        pass_config_reset_defaults();
    }

    void TearDown() override
    {
        // A test may end with failing allocations still switched on, either through an early
        // ASSERT return or, as in EnsureAllBuffersIgnoresEnabledSetAndMain, on its normal path.
        fail_alloc_off();
        free_glContext(&g->gl_ctx);
        // Runs over all passes, including those the test never allocated, whose buffers are still
        // null.
        for (pass& p : g->passes)
            pass_free(&p);
        // The scratch block of the display conversion hangs on g rather than on a pass, so it is
        // freed separately.
        std::free(g->display_scratch);
        u_main = 0;
        for (shader_slot& s : shader_slots)
            for (channel& ch : s.channels)
                ch.source = 0;
    }
};

/* ---- sizing ---------------------------------------------------------------------------- */

TEST_F(Passes, SizingRule)
{
    // One row per sizing rule. The fallback to scale takes both axes: width 0 with height 100
    // gives 800 * 0.5 = 400 by 600 * 0.25 = 150, and the 100 is not used. Rounding comes before
    // the lower limit of 1: 800 * 0.0001 = 0.08 rounds to 0 and is raised to 1, while 800 * 0.0019
    // = 1.52 rounds to 2. A half goes up, so 801 * 0.5 = 400.5 gives 401.
    struct Case {
        const char* what;
        int slot;
        pass_config cfg; /* scale_x, scale_y, width, height, use_size, format, iterations */
        int main_w, main_h;
        int w, h;
    } cases[] = {
        {"fixed size above the limit", PASS_A, {1, 1, 5000, 3000, 1, 0, 1}, 800, 600, 3840, 2160},
        {"fixed size used as given", PASS_B, {0.5f, 0.5f, 123, 45, 1, 0, 1}, 800, 600, 123, 45},
        {"fixed 1 x 1", PASS_C, {1, 1, 1, 1, 1, 0, 1}, 800, 600, 1, 1},
        {"fixed width 0 falls back to scale",
         PASS_A,
         {0.5f, 0.25f, 0, 100, 1, 0, 1},
         800,
         600,
         400,
         150},
        {"negative fixed height falls back", PASS_A, {1, 1, 100, -5, 1, 0, 1}, 800, 600, 800, 600},
        {"size ignored without use_size", PASS_D, {1, 1, 50, 50, 0, 0, 1}, 800, 600, 800, 600},
        {"zero and negative scale count as 1", PASS_A, {0, -2, 0, 0, 0, 0, 1}, 800, 600, 800, 600},
        {"NaN scale counts as 1", PASS_B, {kNaN, kNaN, 0, 0, 0, 0, 1}, 640, 360, 640, 360},
        {"scale rounding to 0 gives 1", PASS_A, {0.0001f, 0.0001f, 0, 0, 0, 0, 1}, 800, 600, 1, 1},
        {"1.2 rounds to 1", PASS_A, {0.0015f, 0.002f, 0, 0, 0, 0, 1}, 800, 600, 1, 1},
        {"1.52 rounds to 2 and stays", PASS_A, {0.0019f, 1, 0, 0, 0, 0, 1}, 800, 600, 2, 600},
        {"halves round away from zero", PASS_C, {0.5f, 0.5f, 0, 0, 0, 0, 1}, 801, 601, 401, 301},
        {"scaled size clamped", PASS_D, {10, 10, 0, 0, 0, 0, 1}, 800, 600, 3840, 2160},
        {"Main takes the main size unclamped",
         PASS_MAIN,
         {0.5f, 0.5f, 9, 9, 1, 1, 1},
         5000,
         3000,
         5000,
         3000},
    };
    for (const Case& c : cases) {
        // The whole entry is replaced, so no setting carries over from an earlier case in the same
        // slot.
        g->pass_cfgs[c.slot] = c.cfg;
        // No case expects -1, so an output that was never written shows up as a mismatch.
        int w = -1, h = -1;
        pass_compute_dims(c.slot, c.main_w, c.main_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
}

TEST_F(Passes, FormatFollowsBufferConfigOnly)
{
    // Main gets format 1 as well, so the 0 expected for it below can only come from the slot and
    // not from its setting.
    for (int slot = 0; slot < SHADER_SLOT_COUNT; slot++)
        g->pass_cfgs[slot].format = 1;
    g->pass_cfgs[PASS_C].format = 2; /* anything but 1 is RGBA8 */
    EXPECT_EQ(pass_format_for(PASS_MAIN), 0);
    EXPECT_EQ(pass_format_for(PASS_A), 1);
    EXPECT_EQ(pass_format_for(PASS_C), 0);
    EXPECT_EQ(pass_format_for(PASS_D), 1);
}

/* ---- allocation -------------------------------------------------------------------------- */

TEST_F(Passes, EnsureKeepsPixelsAtSameSizeAndClearsOnAnyChange)
{
    // A local pass outside g: TearDown does not see it, hence the pass_free near the end of the
    // test.
    pass p{};
    // Must be set before pass_ensure, which reads it to decide whether the second buffer exists.
    p.pingpong = 1;
    ASSERT_EQ(pass_ensure(&p, 4, 3, 0), 1);
    ASSERT_NE(p.buf[0], nullptr);
    ASSERT_NE(p.buf[1], nullptr);
    // 4 x 3 pixels at 4 bytes each are 48 bytes.
    EXPECT_TRUE(all_zero(p.buf[0], 48));
    EXPECT_TRUE(all_zero(p.buf[1], 48));
    EXPECT_GE(p.cap[0], 48u);
    EXPECT_GE(p.cap[1], 48u);

    // Fills the two buffers with different patterns and sets drawn, so that clearing, keeping and
    // swapping can be told apart. The byte count must not exceed the current size of the pass.
    auto scribble = [&](size_t bytes) {
        std::memset(p.buf[0], 0xAB, bytes);
        std::memset(p.buf[1], 0xCD, bytes);
        p.drawn = 1;
    };
    scribble(48);
    ASSERT_EQ(pass_ensure(&p, 4, 3, 0), 1);
    // The last byte of the front and the first byte of the back still hold their own patterns, so
    // an ensure at the same size neither clears nor swaps.
    EXPECT_EQ(static_cast<unsigned char*>(p.buf[0])[47], 0xAB);
    EXPECT_EQ(static_cast<unsigned char*>(p.buf[1])[0], 0xCD);
    EXPECT_EQ(p.drawn, 1);

    // The first rows change one property at a time: width, height, then format in both directions.
    // Format 7 counts as RGBA8, and the last row goes from 144 bytes down to 64 while switching to
    // float, so a clear is needed even where no larger block is.
    struct Change {
        int w, h, format;
        size_t bytes;
    } changes[] = {
        {5, 3, 0, 5 * 3 * 4}, {5, 2, 0, 5 * 2 * 4}, {5, 2, 1, 5 * 2 * 16},
        {5, 2, 0, 5 * 2 * 4}, {6, 6, 7, 6 * 6 * 4}, {2, 2, 1, 2 * 2 * 16},
    };
    // Bytes in use before the next change; starts at the 48 of the 4 x 3 pass.
    size_t prev = 48;
    for (const Change& c : changes) {
        // Dirties the old contents first, so the zeros checked below come from the ensure and not
        // from memory that was still clean.
        scribble(prev);
        ASSERT_EQ(pass_ensure(&p, c.w, c.h, c.format), 1);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        EXPECT_EQ(p.is_float, c.format == 1 ? 1 : 0);
        // A cleared pass no longer holds a drawn image, so drawn has to fall back to 0 together
        // with the pixels.
        EXPECT_EQ(p.drawn, 0) << c.w << "x" << c.h << " format " << c.format;
        EXPECT_TRUE(all_zero(p.buf[0], c.bytes)) << c.w << "x" << c.h;
        EXPECT_TRUE(all_zero(p.buf[1], c.bytes)) << c.w << "x" << c.h;
        EXPECT_GE(p.cap[0], c.bytes);
        EXPECT_GE(p.cap[1], c.bytes);
        prev = c.bytes;
    }

    /* Shrinking reuses the block. */
    void* big = p.buf[0];
    // The table ended at 64 bytes and 1 x 1 RGBA8 needs 4, so the block already suffices; both its
    // address and its recorded capacity must survive.
    uint64_t cap = p.cap[0];
    ASSERT_EQ(pass_ensure(&p, 1, 1, 0), 1);
    EXPECT_EQ(p.buf[0], big);
    EXPECT_EQ(p.cap[0], cap);

    /* Leaving ping-pong drops the back buffer. */
    p.pingpong = 0;
    // Size and format are the same as in the previous call, so the flag alone must be enough to
    // release the back buffer.
    ASSERT_EQ(pass_ensure(&p, 1, 1, 0), 1);
    EXPECT_EQ(p.buf[1], nullptr);
    EXPECT_EQ(p.cap[1], 0u);

    pass_free(&p);
    pass zero{};
    // After pass_free the whole struct is zero, including sizes and capacities, which is the same
    // state a new pass starts in.
    EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
}

TEST_F(Passes, EnsureFailureKeepsSizeFields)
{
    pass p{};
    ASSERT_EQ(pass_ensure(&p, 2, 2, 0), 1);
    static_cast<uint32_t*>(p.buf[0])[0] = 0x12345678u;
    // Makes the very next allocation fail. 64 x 64 float pixels take 65536 bytes against 16 for
    // the 2 x 2 pass, so growing has to allocate.
    fail_alloc_after(0);
    EXPECT_EQ(pass_ensure(&p, 64, 64, 1), 0);
    fail_alloc_off();
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.is_float, 0);
    // The old pixels survive along with the old size and format, so after a failed ensure the pass
    // still describes a buffer it really has.
    EXPECT_EQ(static_cast<uint32_t*>(p.buf[0])[0], 0x12345678u);
    pass_free(&p);
}

/* ---- ping-pong ------------------------------------------------------------------------------ */

TEST_F(Passes, PingPongOnlyForSelfReadingBuffers)
{
    // Buffer sources are numbered 61 + slot, so 62 is Buffer A and 65 is Buffer D; 5 is no buffer.
    // The expect array is indexed by slot with Main first, and Main is 1 in every row because it
    // ping-pongs whatever the channels read.
    struct Case {
        const char* what;
        int slot, channel, source;
        int expect[SHADER_SLOT_COUNT];
    } cases[] = {
        {"nothing reads a buffer", PASS_A, 0, 5, {1, 0, 0, 0, 0}},
        {"A reads itself on channel 2", PASS_A, 2, 62, {1, 1, 0, 0, 0}},
        {"B reads A only", PASS_B, 0, 62, {1, 0, 0, 0, 0}},
        {"Main reads A", PASS_MAIN, 1, 62, {1, 0, 0, 0, 0}},
        {"D reads itself on channel 3", PASS_D, 3, 65, {1, 0, 0, 0, 1}},
        {"C reads D", PASS_C, 3, 65, {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (shader_slot& s : shader_slots)
            for (channel& ch : s.channels)
                ch.source = 0;
        // 7 is neither valid result, so the update has to write each flag, the zeros as well as
        // the ones.
        for (pass& p : g->passes)
            p.pingpong = 7;
        shader_slots[c.slot].channels[c.channel].source = c.source;
        pass_update_pingpong_flags();
        for (int k = 0; k < SHADER_SLOT_COUNT; k++)
            EXPECT_EQ(g->passes[k].pingpong, c.expect[k]) << c.what << ", pass " << k;
    }
}

TEST_F(Passes, BackBufferFollowsSelfReadingAndEnabledSet)
{
    g->slot_enabled[PASS_A] = 1;
    g->slot_enabled[PASS_B] = 1;
    shader_slots[PASS_A].channels[2].source = 62;
    shader_slots[PASS_B].channels[0].source = 63;
    // The test does not call pass_update_pingpong_flags: the flags must be brought up to date from
    // the channel sources within this call, before the buffers are ensured.
    ASSERT_EQ(pass_ensure_main_and_run(8, 6), 1);
    EXPECT_NE(g->passes[PASS_MAIN].buf[1], nullptr);
    EXPECT_NE(g->passes[PASS_A].buf[1], nullptr);
    EXPECT_NE(g->passes[PASS_B].buf[1], nullptr);

    shader_slots[PASS_A].channels[2].source = 0;
    shader_slots[PASS_B].channels[0].source = 0;
    // Buffer B stops reading itself and is disabled in the same step, which separates the two
    // effects: A loses its back buffer at once, B is skipped and keeps its own.
    g->slot_enabled[PASS_B] = 0;
    ASSERT_EQ(pass_ensure_main_and_run(8, 6), 1);
    EXPECT_EQ(g->passes[PASS_A].buf[1], nullptr);
    EXPECT_EQ(g->passes[PASS_A].cap[1], 0u);
    EXPECT_NE(g->passes[PASS_B].buf[1], nullptr) << "a disabled buffer is left alone";

    // Once B is enabled again the next ensure catches up and drops the back buffer it no longer
    // needs.
    g->slot_enabled[PASS_B] = 1;
    ASSERT_EQ(pass_ensure_main_and_run(8, 6), 1);
    EXPECT_EQ(g->passes[PASS_B].buf[1], nullptr);
}

/* ---- configuration from a library ----------------------------------------------------------- */

/* What a library loaded into a buffer slot does: it writes its settings at index 0. */
void buffer_library_config(pass_config cfg[5])
{
    // The order is scale_x, scale_y, width, height, use_size, format, iterations, so this asks for
    // half width, quarter height, float pixels and 100 iterations. The two lines after it put
    // iteration counts below the limit into the entries of other slots.
    cfg[0] = {0.5f, 0.25f, 0, 0, 0, 1, 100};
    cfg[3].iterations = 0;
    cfg[4].iterations = -3;
}

TEST_F(Passes, ApplyConfigOfBufferSlotLibrary)
{
    // The main size from which pass_apply_config works out the passes again.
    g->shader_w = 40;
    g->shader_h = 32;
    g->slot_enabled[PASS_B] = 1;
    // Values unlike the defaults, so the memcmp below notices if Main's entry is overwritten or
    // merely reset.
    const pass_config main_before = {1, 1, 7, 9, 0, 0, 3};
    g->pass_cfgs[PASS_MAIN] = main_before;
    // The library does not touch this entry; it shows that the iteration limit is applied to slots
    // other than the one being loaded.
    g->pass_cfgs[PASS_A].iterations = 65;

    ASSERT_EQ(pass_apply_config(buffer_library_config, PASS_B), 1);

    const pass_config& b = g->pass_cfgs[PASS_B];
    EXPECT_EQ(b.scale_x, 0.5f);
    EXPECT_EQ(b.scale_y, 0.25f);
    EXPECT_EQ(b.format, 1);
    // The library asked for 100; the upper limit is 64.
    EXPECT_EQ(b.iterations, 64);
    // The library wrote to index 0, which is Main's own place in the table, so its settings must
    // end up in PASS_B while Main's entry comes out unchanged.
    EXPECT_EQ(std::memcmp(&g->pass_cfgs[PASS_MAIN], &main_before, sizeof main_before), 0);
    EXPECT_EQ(g->pass_cfgs[PASS_A].iterations, 64);
    EXPECT_EQ(g->pass_cfgs[PASS_C].iterations, 1);
    EXPECT_EQ(g->pass_cfgs[PASS_D].iterations, 1);

    /* The passes were re-ensured from the new settings. */
    EXPECT_EQ(g->passes[PASS_MAIN].width, 40);
    // 40 * 0.5 = 20 and 32 * 0.25 = 8.
    EXPECT_EQ(g->passes[PASS_B].width, 20);
    EXPECT_EQ(g->passes[PASS_B].height, 8);
    EXPECT_EQ(g->passes[PASS_B].is_float, 1);
}

TEST_F(Passes, ApplyConfigClampsIterations)
{
    g->shader_w = g->shader_h = 4;
    // Both sides of each limit: 0 and 1 at the lower end, 64 and 65 at the upper, plus a very
    // large count.
    struct Case {
        int in, out;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {63, 63}, {64, 64}, {65, 64}, {1 << 30, 64}};
    for (const Case& c : cases) {
        /* A library in Main writes entry 0 for itself. */
        static int wanted;
        // The callback is a plain function pointer, so the lambda cannot capture c.in and reads it
        // from this static when it is called.
        wanted = c.in;
        ASSERT_EQ(
            pass_apply_config([](pass_config cfg[5]) { cfg[0].iterations = wanted; }, PASS_MAIN),
            1);
        EXPECT_EQ(g->pass_cfgs[PASS_MAIN].iterations, c.out) << c.in;
    }
    g->pass_cfgs[PASS_C].iterations = 99;
    // A null configuration function is accepted: nothing new is written, but the limit is still
    // applied, so 99 becomes 64.
    ASSERT_EQ(pass_apply_config(nullptr, PASS_C), 1);
    EXPECT_EQ(g->pass_cfgs[PASS_C].iterations, 64);
}

TEST_F(Passes, ResetSlotToDefaults)
{
    // Wider than the 3840 limit but low in height, so only the width is clamped when the scale is
    // back at 1.
    g->shader_w = 5000;
    g->shader_h = 30;
    // Each field differs from its default, so one that the reset missed would be seen.
    g->pass_cfgs[PASS_C] = {0.1f, 0.1f, 3, 3, 1, 1, 9};
    ASSERT_EQ(pass_reset_slot_to_defaults(PASS_C), 1);
    const pass_config& c = g->pass_cfgs[PASS_C];
    EXPECT_EQ(c.scale_x, 1.0f);
    EXPECT_EQ(c.scale_y, 1.0f);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.use_size, 0);
    EXPECT_EQ(c.format, 0);
    EXPECT_EQ(c.iterations, 1);
    EXPECT_EQ(g->passes[PASS_C].width, 3840);
    EXPECT_EQ(g->passes[PASS_C].height, 30);
    EXPECT_EQ(g->passes[PASS_C].is_float, 0);
    // PASS_C was never enabled here, yet the reset both allocates it and points its texture at the
    // new buffer.
    EXPECT_EQ(uglGetTexture(g->tex_handles[PASS_C])->data, g->passes[PASS_C].buf[0]);

    g->shader_w = 6;
    g->shader_h = 2;
    ASSERT_EQ(pass_reset_slot_to_defaults(PASS_MAIN), 1);
    EXPECT_EQ(g->passes[PASS_MAIN].width, 6);
    // Main gets a back buffer although no channel reads it.
    EXPECT_NE(g->passes[PASS_MAIN].buf[1], nullptr);
    EXPECT_EQ(g->back_buffer, g->passes[PASS_MAIN].buf[0]);
    EXPECT_EQ(uglGetTexture(u_main)->data, g->passes[PASS_MAIN].buf[0]);
}

/* ---- publishing ------------------------------------------------------------------------------ */

/* Every view of Main's front buffer (the runtime's pointer, u_main and the GL's colour
 * buffer) must follow it wherever pass_ensure moved it, also when a later allocation
 * failed: a stale view is written to by the next clear or draw after the block is freed.
 * The same holds for a buffer pass and its channel source and texture. */
TEST_F(Passes, ViewsFollowMovedPassesAlsoAfterAFailure)
{
    // Looks up the pass and the view anew on each call, because every ensure in this test may have
    // moved the buffer. The clear at its end writes through the GL's own pointer, so a stale one
    // is used and not just compared.
    auto expect_main_views = [&](const char* what) {
        const pass& m = g->passes[PASS_MAIN];
        const buffer_view& bb = g->gl_ctx.back_buffer;
        EXPECT_EQ(g->back_buffer, m.buf[0]) << what;
        EXPECT_EQ(bb.pixels, m.buf[0]) << what;
        EXPECT_EQ(bb.width, m.width) << what;
        EXPECT_EQ(bb.height, m.height) << what;
        EXPECT_EQ(uglGetTexture(u_main)->data, m.buf[0]) << what;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT); /* a freed block here is an ASan report */
        EXPECT_EQ(static_cast<uint32_t*>(m.buf[0])[0], 0xFFFFFFFFu) << what;
    };

    g->shader_w = g->shader_h = 4;
    ASSERT_EQ(pass_ensure_main_and_run(4, 4), 1);
    g->shader_w = 64;
    g->shader_h = 48;
    // Main grows from 4 x 4 to 64 x 48 here, so its buffer needs a larger block than before and
    // may move.
    ASSERT_EQ(pass_reset_slot_to_defaults(PASS_MAIN), 1);
    expect_main_views("reset of Main to a larger size");

    fail_alloc_after(1); /* Main's front grows, its back fails */
    EXPECT_EQ(pass_ensure_main_and_run(128, 96), 0);
    expect_main_views("Main's back buffer failed");
    EXPECT_STREQ(gui_error_last(), "Out of memory for a 128x96 render buffer");

    g->slot_enabled[PASS_A] = 1;
    // The number is how many allocations succeed before one fails. These counts depend on the
    // order Main's front, Main's back, then the buffer passes; changing that order means changing
    // the counts.
    fail_alloc_after(2); /* both of Main grow, Buffer A fails */
    EXPECT_EQ(pass_ensure_main_and_run(200, 100), 0);
    expect_main_views("Buffer A failed after Main grew");

    fail_alloc_off();
    // Brings Main to its full size, so the next ensure allocates nothing for it and the one
    // allocation allowed there goes to A's front. It also gives A a buffer to outgrow.
    ASSERT_EQ(pass_ensure_main_and_run(200, 100), 1);
    shader_slots[PASS_A].channels[0].source = CH_BUFFER_A; /* reads itself: ping-pong */
    // 200 * 3 = 600 pixels of width, three times the bytes A holds now.
    g->pass_cfgs[PASS_A].scale_x = 3.0f;
    fail_alloc_after(1); /* A's front grows, its back fails */
    EXPECT_EQ(pass_ensure_main_and_run(200, 100), 0);
    const pass& a = g->passes[PASS_A];
    EXPECT_EQ(g->channel_sources[CH_BUFFER_A].pixels, a.buf[0]);
    EXPECT_EQ(uglGetTexture(g->tex_handles[PASS_A])->data, a.buf[0]);
    // The front block may already be the larger one, but the size fields change only when both
    // allocations succeed, so the width stays 200 and not 600.
    EXPECT_EQ(a.width, 200);
}

TEST_F(Passes, PassesPublishedAsTexturesWithoutCopying)
{
    g->slot_enabled[PASS_A] = 1;
    g->slot_enabled[PASS_C] = 1;
    g->pass_cfgs[PASS_A].format = 1;
    g->pass_cfgs[PASS_C] = {1, 1, 5, 7, 1, 0, 1};
    // Buffer A reads itself and so has two buffers; the views checked below must show the front
    // one.
    shader_slots[PASS_A].channels[0].source = 62;
    // A leftover second pointer, which publishing Buffer A has to reset to null.
    g->channel_sources[62].alt_pixels = gl_pixels.data();
    // A marker in the source of Buffer B, which stays disabled; it must still be 77 at the end of
    // each round.
    g->channel_sources[63].width = 77;

    // Runs at 8 x 6 and then 16 x 12: in the second round Main and A outgrow their buffers and
    // must be published again, while C keeps its fixed 5 x 7.
    for (int main_w : {8, 16}) {
        const int main_h = main_w * 3 / 4;
        ASSERT_EQ(pass_ensure_main_and_run(main_w, main_h), 1);

        struct Expect {
            int slot;
            GLuint tex;
            int w, h;
            GLenum type;
            int bpp;
        } expects[] = {
            {PASS_MAIN, u_main, main_w, main_h, GL_UNSIGNED_BYTE, 4},
            {PASS_A, g->tex_handles[PASS_A], main_w, main_h, GL_FLOAT, 16},
            {PASS_C, g->tex_handles[PASS_C], 5, 7, GL_UNSIGNED_BYTE, 4},
        };
        for (const Expect& e : expects) {
            const pass& p = g->passes[e.slot];
            const glTexture* t = uglGetTexture(e.tex);
            SCOPED_TRACE(::testing::Message() << "slot " << e.slot << " at " << main_w);
            ASSERT_NE(p.buf[0], nullptr);
            EXPECT_EQ(p.width, e.w);
            EXPECT_EQ(p.height, e.h);
            EXPECT_EQ(t->data, p.buf[0]);
            EXPECT_EQ(t->w, e.w);
            EXPECT_EQ(t->h, e.h);
            EXPECT_EQ(t->type, e.type);
            // The pixels belong to the pass, and TearDown releases them with pass_free, so the
            // texture must be marked as not owning them.
            EXPECT_EQ(t->user_owned, 1);
            EXPECT_EQ(t->render_target, 1);
            EXPECT_EQ(t->type_index, GL_TEXTURE_2D - GL_TEXTURE_1D);
            // Start of the last row, counted in bytes: for A at 8 x 6 that is 5 * 8 * 16 = 640
            // past the start.
            EXPECT_EQ(t->lastrow, static_cast<char*>(p.buf[0]) + (size_t)(e.h - 1) * e.w * e.bpp);
            // Only the four buffer passes have a channel source; Main has none to check.
            if (e.slot != PASS_MAIN) {
                const channel_source& s = g->channel_sources[61 + e.slot];
                EXPECT_EQ(s.width, e.w);
                EXPECT_EQ(s.height, e.h);
                EXPECT_EQ(s.depth, 1);
                EXPECT_EQ(s.components, 4);
                EXPECT_EQ(s.pixels, p.buf[0]);
                EXPECT_EQ(s.alt_pixels, nullptr);
            }
        }

        /* Main's front buffer is the GL's default colour buffer, owned by the pass. */
        const pass& m = g->passes[PASS_MAIN];
        EXPECT_EQ(g->back_buffer, m.buf[0]);
        EXPECT_EQ(g->gl_ctx.back_buffer.pixels, m.buf[0]);
        // Here the offset is in whole pixels, not bytes: 5 * 8 = 40 for the 8 x 6 round.
        EXPECT_EQ(g->gl_ctx.back_buffer.lastrow,
                  static_cast<GLuint*>(m.buf[0]) + (main_h - 1) * main_w);
        EXPECT_EQ(g->gl_ctx.back_buffer.width, main_w);
        EXPECT_EQ(g->gl_ctx.back_buffer.height, main_h);
        EXPECT_EQ(g->gl_ctx.back_buffer_user_owned, 1);

        /* Disabled buffers are neither allocated nor published. */
        EXPECT_EQ(g->passes[PASS_B].buf[0], nullptr);
        EXPECT_EQ(g->channel_sources[63].width, 77);
    }

    /* Drawing through the GL lands in Main's front buffer. */
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Opaque red with red in the low byte and alpha in the high byte, the same packing as
    // expected_word.
    EXPECT_EQ(static_cast<uint32_t*>(g->passes[PASS_MAIN].buf[0])[0], 0xFF0000FFu);
}

TEST_F(Passes, EnsureAllBuffersIgnoresEnabledSetAndMain)
{
    g->pass_cfgs[PASS_D].scale_x = 0.5f;
    // SetUp left every slot disabled, so all four buffers being allocated shows that the enabled
    // set is not consulted here.
    ASSERT_EQ(pass_ensure_all_buffers(10, 4), 1);
    EXPECT_EQ(g->passes[PASS_MAIN].buf[0], nullptr);
    for (int slot = PASS_A; slot <= PASS_D; slot++) {
        EXPECT_NE(g->passes[slot].buf[0], nullptr) << slot;
        EXPECT_EQ(uglGetTexture(g->tex_handles[slot])->data, g->passes[slot].buf[0]);
    }
    EXPECT_EQ(g->passes[PASS_D].width, 5);

    // Buffer B grows from 10 x 4 to a fixed 100 x 100, or from 160 to 40000 bytes, so it must
    // allocate, and the failure has to come back as 0.
    fail_alloc_after(0);
    g->pass_cfgs[PASS_B].use_size = 1;
    g->pass_cfgs[PASS_B].width = g->pass_cfgs[PASS_B].height = 100;
    EXPECT_EQ(pass_ensure_all_buffers(10, 4), 0);
}

TEST_F(Passes, ApplyDisplayBackBufferAndMainResolution)
{
    g->shader_w = 8;
    g->shader_h = 6;
    ASSERT_EQ(pass_ensure(&g->passes[PASS_MAIN], 8, 6, 0), 1);
    // Main is ensured directly here, so the runtime's pointer is set by hand before the call that
    // hands it to the GL.
    g->back_buffer = static_cast<uint32_t*>(g->passes[PASS_MAIN].buf[0]);
    pass_apply_display_backbuffer();
    EXPECT_EQ(uglGetBackBuffer(), g->back_buffer);
    // The last of 6 rows starts 5 * 8 pixels into the buffer.
    EXPECT_EQ(uglGetBackBufferLastrow(), g->back_buffer + 5 * 8);
    EXPECT_EQ(g->gl_ctx.back_buffer_user_owned, 1);

    pass_update_imain_resolution();
    EXPECT_EQ(iMainResolution.x, 8.0f);
    EXPECT_EQ(iMainResolution.y, 6.0f);
    // The third component is the aspect ratio, width over height.
    EXPECT_EQ(iMainResolution.z, 8.0f / 6.0f);
}

/* ---- display ------------------------------------------------------------------------------------
 */

TEST_F(Passes, FloatPassConvertsWithRounding)
{
    /* 15 pixels: one block of eight and a tail of seven. */
    std::vector<float> f = {
        1.5f,     -0.2f,  0.5f,  kNaN,  0,     1,      -0.0f,   kInf,   -kInf,        0.998f,
        0.00196f, 0.002f, 0.25f, 0.75f, 1e-9f, -1e-9f, 1.0001f, 0.999f, 254.5f / 255, 127.5f / 255,
    };
    std::mt19937 rng(7);
    // Reaches half a unit past both ends, so random values also hit the lower and upper clamp.
    std::uniform_real_distribution<float> any(-0.5f, 1.5f);
    // The list above gives 20 floats, or five pixels; random values fill the other ten.
    while (f.size() < 15 * 4)
        f.push_back(any(rng));
    make_float_pass(PASS_A, 3, 5, f);
    // The display functions take the pass to show from cur_slot_idx.
    g->cur_slot_idx = PASS_A;

    int w = 0, h = 0;
    uint32_t* px = pass_display_rgba8_pixels_sized(&w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(px[0], 255u | 0u << 8 | 128u << 16 | 0u << 24); /* worked by hand */
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(px[i], expected_word(&f[i * 4])) << "pixel " << i;
    EXPECT_EQ(pass_display_rgba8_pixels(), px);
    // The capacity is in bytes: 15 pixels of 4 bytes.
    EXPECT_EQ(g->display_scratch_cap, 60u);

    /* A smaller float pass reuses the scratch block; a longer one of random values
     * exercises the vector path many times. */
    std::vector<float> big(37 * 3 * 4);
    for (float& v : big)
        v = any(rng);
    make_float_pass(PASS_B, 37, 3, big);
    g->cur_slot_idx = PASS_B;
    // The pointer is fetched again because the scratch block has to grow from 60 to 444 bytes and
    // may move.
    px = pass_display_rgba8_pixels_sized(&w, &h);
    EXPECT_EQ(w, 37);
    // 111 pixels are 13 blocks of eight and a tail of 7. ASSERT stops at the first wrong pixel, so
    // a broken conversion does not report all of them.
    for (int i = 0; i < 37 * 3; i++)
        ASSERT_EQ(px[i], expected_word(&big[i * 4])) << "pixel " << i;
    // Back to the 15-pixel pass: it needs 60 bytes, so the 444-byte block is kept with its address
    // and capacity.
    g->cur_slot_idx = PASS_A;
    EXPECT_EQ(pass_display_rgba8_pixels(), px);
    EXPECT_EQ(g->display_scratch_cap, 37u * 3 * 4);
}

TEST_F(Passes, RgbaPassIsShownInPlace)
{
    ASSERT_EQ(pass_ensure(&g->passes[PASS_C], 3, 2, 0), 1);
    g->cur_slot_idx = PASS_C;
    int w = 0, h = 0;
    // An RGBA8 pass needs no conversion, so the result is its own buffer and stays valid only as
    // long as that buffer does.
    EXPECT_EQ(pass_display_rgba8_pixels_sized(&w, &h), g->passes[PASS_C].buf[0]);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(g->display_scratch, nullptr);
}

TEST_F(Passes, FallbackToMainReportsMainsSize)
{
    ASSERT_EQ(pass_ensure_main_and_run(3, 2), 1);
    // Allocated before failures are switched on, and of a different size from Main, so the
    // reported size tells which pass was returned.
    make_float_pass(PASS_A, 6, 4, std::vector<float>(6 * 4 * 4, 0.5f));
    g->cur_slot_idx = PASS_A;

    // No scratch block exists yet, so the conversion has to allocate one and cannot.
    fail_alloc_after(0);
    int w = 0, h = 0;
    EXPECT_EQ(pass_display_rgba8_pixels_sized(&w, &h), g->passes[PASS_MAIN].buf[0]);
    // The size must go with the returned pixels: with A's 6 x 4 a caller would read 24 pixels from
    // a buffer of 6.
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Allocations go on failing until fail_alloc_off, so this second call takes the same fallback.
    EXPECT_EQ(pass_display_rgba8_pixels(), g->passes[PASS_MAIN].buf[0]);
    fail_alloc_off();
}

} // namespace
