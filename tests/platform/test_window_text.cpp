/* The window an event belongs to, and the 8x8 debug-text font drawn through a
 * software renderer. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/lx_debug_text.h"
#include "platform/lx_window.h"

namespace {

// Checks the debug font's glyph table, the text drawn from it, and the lookup from an event to its
// window. The table is tested first by itself; the drawing tests then take the same table as the
// expected picture and compare it with a small in-memory surface, pixel by pixel. The event test
// needs SDL's video subsystem and a hidden window, whose ID it writes into one event of each kind.
TEST(DebugTextFont, GlyphsFitTheirCellAndDiffer)
{
    std::set<std::string> seen;
    for (int c = 32; c <= 126; ++c) {
        const unsigned char* g = lx_debug_text_glyph(c);
        unsigned ink = 0;
        for (int row = 0; row < 8; ++row) {
            // 0x83 is 1000 0011 and the high bit is column 0, so ink stays in columns 1 to 5 and
            // neighbouring characters never touch.
            EXPECT_EQ(g[row] & 0x83, 0) << "column 0, 6 or 7 inked in '" << char(c) << "'";
            ink |= g[row];
        }
        EXPECT_EQ(ink != 0, c != ' ') << char(c);
        // The length is given because a blank row is a 0 byte, which would otherwise end the
        // string early.
        seen.insert(std::string(reinterpret_cast<const char*>(g), 8));
    }
    EXPECT_EQ(seen.size(), 95u) << "two characters share a glyph";
    // Compares pointers: codes outside 32 to 126 must return the very glyph of '?', not a copy.
    for (int c : {-1, 0, 31, 127, 255, 1000})
        EXPECT_EQ(lx_debug_text_glyph(c), lx_debug_text_glyph('?')) << c;
}

// Gives each test a black 40x16 surface, room for five cells across, with white as the draw colour
// for the text.
class DebugTextRender : public ::testing::Test {
  protected:
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;

    void SetUp() override
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 40, 16, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    }
    void TearDown() override
    {
        // The renderer draws into the surface, so it goes first.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    bool lit(int x, int y) const
    {
        // The pitch counts bytes, so the row is found before the cast to 32-bit pixels.
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const Uint32*>(row)[x] == 0xFFFFFFFFu;
    }
    /* Whether the surface shows exactly these glyphs in consecutive cells from (x0, y0). */
    void expect_cells(int x0, int y0, std::initializer_list<int> chars) const
    {
        int expected_ink = 0, cell = 0;
        for (int c : chars) {
            const unsigned char* g = lx_debug_text_glyph(c);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // The mask moves right from the high bit: x = 0 tests 0x80, x = 5 tests 0x04.
                    const bool on = g[y] & (0x80 >> x);
                    expected_ink += on;
                    EXPECT_EQ(lit(x0 + 8 * cell + x, y0 + y), on)
                        << "cell " << cell << " at " << x << "," << y;
                }
            ++cell;
        }
        // The cells were compared above, so a differing total over the whole surface means stray
        // pixels elsewhere.
        int ink = 0;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x)
                ink += lit(x, y);
        EXPECT_EQ(ink, expected_ink) << "pixels drawn outside the cells";
    }
};

// The offset (3, 2) is no multiple of 8, which shows that positions are pixels: the three cells
// cover x 3 to 26 and y 2 to 9.
TEST_F(DebugTextRender, DrawsGlyphBitsAtTheirCells)
{
    ASSERT_EQ(lx_render_debug_text(renderer, 3, 2, "A!g"), 1);
    expect_cells(3, 2, {'A', '!', 'g'});
}

TEST_F(DebugTextRender, NonAsciiIsOneQuestionMarkPerCharacter)
{
    /* e-acute (2 bytes), a stray continuation byte, then 'x'. */
    ASSERT_EQ(lx_render_debug_text(renderer, 0, 0, "\xc3\xa9\x80x"), 1);
    // The two-byte character takes one cell, so 'x' starts at pixel 16; one cell per byte would
    // put it at 24.
    expect_cells(0, 0, {'?', '?', 'x'});
    EXPECT_EQ(lx_render_debug_text(nullptr, 0, 0, "x"), 0);
    EXPECT_EQ(lx_render_debug_text(renderer, 0, 0, nullptr), 0);
}

TEST(WindowFromEvent, EventKindsNamingAWindow)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* win = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    const Uint32 id = SDL_GetWindowID(win);
    // The number is only known at run time, so it can't be a case label and is handled by default
    // below.
    const Uint32 user = SDL_RegisterEvents(1);

    const Uint32 named[] = {
        SDL_WINDOWEVENT,   SDL_KEYDOWN,    SDL_TEXTINPUT,  SDL_TEXTEDITING, SDL_MOUSEMOTION,
        SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN, SDL_DROPFILE,    user};
    for (const Uint32 type : named) {
        // Zeroed each time, so no ID from the previous kind remains.
        SDL_Event e{};
        e.type = type;
        // The ID must go in through the kind's own struct, as its offset differs: a drop event has
        // it after the file pointer, a finger event at the end.
        switch (type) {
        case SDL_WINDOWEVENT:
            e.window.windowID = id;
            break;
        case SDL_KEYDOWN:
            e.key.windowID = id;
            break;
        case SDL_TEXTINPUT:
            e.text.windowID = id;
            break;
        case SDL_TEXTEDITING:
            e.edit.windowID = id;
            break;
        case SDL_MOUSEMOTION:
            e.motion.windowID = id;
            break;
        case SDL_MOUSEBUTTONUP:
            e.button.windowID = id;
            break;
        case SDL_MOUSEWHEEL:
            e.wheel.windowID = id;
            break;
        case SDL_FINGERDOWN:
            e.tfinger.windowID = id;
            break;
        case SDL_DROPFILE:
            e.drop.windowID = id;
            break;
        default:
            e.user.windowID = id;
            break;
        }
        EXPECT_EQ(lx_get_window_from_event(&e), win) << std::hex << type;
    }

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION; /* no window (ID 0) */
    EXPECT_EQ(lx_get_window_from_event(&e), nullptr);
    e.motion.windowID = id + 1000; /* a window that does not exist */
    EXPECT_EQ(lx_get_window_from_event(&e), nullptr);
    // Clears the motion event's ID before the bytes are reused for another kind.
    e = SDL_Event{};
    e.type = SDL_QUIT; /* a kind that names no window; its bytes still read as an ID */
    e.window.windowID = id;
    EXPECT_EQ(lx_get_window_from_event(&e), nullptr);
    EXPECT_EQ(lx_get_window_from_event(nullptr), nullptr);

    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
