/* Slots, uniforms and the error log: what an empty slot runs, the uniforms'
 * start values and layout, and the ring of the last 16 error messages. */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/runtime.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Slots, EmptySlotRunsTheCheckerboard)
{
    // v is the value expected in red, green and blue alike. Cells are 20 units wide, and the
    // colour is 1 where the two cell indices add up to an even number: 30.5, 10.5 lies in cell 1,
    // 0 and gives 0, while 30.5, 30.5 lies in cell 1, 1 and gives 1.
    struct Case {
        float x, y, v;
    } cases[] = {
        {10.5f, 10.5f, 1},
        {30.5f, 30.5f, 1},
        {30.5f, 10.5f, 0},
        {10.5f, 30.5f, 0},
        {19.9f, 0.5f, 1},
        {20.0f, 0.5f, 0},
        {40.5f, 0.5f, 1},
        /* Cells are counted towards zero, so -19.9 .. 19.9 is one cell. */
        {-0.5f, 0.5f, 1},
        {-19.9f, 5.0f, 1},
        {-20.0f, 5.0f, 0},
        {-20.0f, -20.0f, 1},
        /* Far outside the int range, infinite or NaN: still a defined colour. */
        {1e12f, 0.5f, 1},
        {3e38f, 20.5f, 0},
        {-3e38f, -3e38f, 1},
        {kInf, 0.5f, 0},
        {0.5f, -kInf, 0},
        {kNaN, 0.5f, 0},
        {kNaN, kNaN, 0},
    };
    for (const Case& c : cases) {
        // No expected component is 9, so one the shader fails to write is noticed.
        vec4 out = {9, 9, 9, 9};
        default_shader(&out, make_v2(c.x, c.y));
        EXPECT_EQ(out.x, c.v) << c.x << "," << c.y;
        EXPECT_EQ(out.y, c.v);
        EXPECT_EQ(out.z, c.v);
        EXPECT_EQ(out.w, 1);
    }

    // Reads the global slots in their start state, so a test in the same program that installs a
    // shader or changes a name here must put it back.
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        const shader_slot& s = shader_slots[k];
        EXPECT_EQ(s.mainImage, default_shader);
        EXPECT_EQ(s.set_channels, default_set_channels);
        EXPECT_STREQ(s.name, "Default Shader");
        EXPECT_EQ(s.mainFrame, nullptr);
        EXPECT_EQ(s.icon_pixels, shader_icons_mem[k]);
        // Icons are 64 x 64, so the last row starts after 63 full rows.
        EXPECT_EQ(s.icon_last_row, shader_icons_mem[k] + 63 * 64);
    }
    EXPECT_STREQ(slot_names[PASS_A], "Buffer A");
    EXPECT_STREQ(slot_names[PASS_D], "Buffer D");
}

TEST(Slots, DefaultChannelsAndReset)
{
    channel ch[4];
    // A pattern rather than zero: most defaults are 0, and a field left unwritten would otherwise
    // pass.
    std::memset(ch, 0x55, sizeof ch);
    default_set_channels(ch);
    for (const channel& c : ch) {
        EXPECT_EQ(c.source, 0);
        EXPECT_EQ(c.filter, 0);
        EXPECT_EQ(c.wrap, 0);
        EXPECT_EQ(c.vflip, 1);
        EXPECT_EQ(c.mipmap, 0);
        EXPECT_EQ(c.srgb, 0);
        EXPECT_EQ(c.reserved, 0x55555555); /* left for the caller */
    }

    // Works on a copy, so the global slot keeps its state for other tests; the copy still points
    // at the icon memory of PASS_B.
    shader_slot s = shader_slots[PASS_B];
    s.mainFrame = [](void*, int, int) {};
    s.has_mainFrame = 1;
    s.name = "x";
    s.sound_key = 3;
    shader_slot_set_default(&s);
    EXPECT_EQ(s.mainFrame, nullptr);
    EXPECT_EQ(s.has_mainFrame, 0);
    EXPECT_EQ(s.sound_key, 0);
    EXPECT_STREQ(s.name, "Default Shader");
    EXPECT_EQ(s.icon_pixels, shader_icons_mem[PASS_B]); /* icons stay */
}

TEST(Uniforms, StartValuesAndChannelLayout)
{
    EXPECT_EQ(iSampleRate, 48000.0f);
    EXPECT_EQ(u_max_recursion, 1);
    /* Libraries index the channel names from iChannel0. */
    auto at = [](const uint32_t* p) { return reinterpret_cast<uintptr_t>(p); };
    // Compares addresses as integers, because the four names are separate variables; each uint32_t
    // must follow the previous one with no gap.
    EXPECT_EQ(at(&iChannel1), at(&iChannel0) + 4);
    EXPECT_EQ(at(&iChannel2), at(&iChannel0) + 8);
    EXPECT_EQ(at(&iChannel3), at(&iChannel0) + 12);
}

TEST(ErrorLog, RingKeepsTheNewestSixteen)
{
    // The log is global and this test has no fixture, so the ring and its three counters are reset
    // by hand; all the counts below start from here.
    std::memset(g->error_ring, 0, sizeof g->error_ring);
    g->error_next = g->error_count = g->error_shown = 0;
    // An empty log gives an empty string, not a null pointer.
    EXPECT_STREQ(gui_error_last(), "");

    // All trailing line ends are removed, carriage return included.
    gui_error("Failed to load %s\r\n\n", "a.so");
    EXPECT_STREQ(gui_error_last(), "Failed to load a.so");
    EXPECT_EQ(g->error_count, 1);
    EXPECT_EQ(g->error_shown, 1);
    // Clearing only resets what is shown; the message stays stored and counted.
    gui_error_clear();
    EXPECT_EQ(g->error_shown, 0);
    EXPECT_EQ(g->error_count, 1);

    for (int i = 0; i < 20; i++)
        gui_error("message %d", i);
    // 21 messages have been stored by now, but the count stops at the ring's 16 places.
    EXPECT_EQ(g->error_count, 16);
    EXPECT_STREQ(gui_error_last(), "message 19");
    /* The oldest kept message is number 4: 21 stored, 16 kept. */
    int oldest = (g->error_next - g->error_count + 16) % 16;
    // The first message took place 0, so "message i" went to place (i + 1) % 16. The next free
    // place is 21 % 16 = 5, which is also the oldest one, and it holds message 4.
    EXPECT_STREQ(g->error_ring[oldest], "message 4");

    // A message of nothing but line ends is stored as an empty one; it is not skipped, so it
    // becomes the newest.
    gui_error("\n\n");
    EXPECT_STREQ(gui_error_last(), "");

    std::string longer(400, 'x');
    gui_error("%s", longer.c_str());
    // A message that is too long is cut to 255 characters and still ends with a terminator.
    EXPECT_EQ(std::strlen(gui_error_last()), 255u);
}

} // namespace
