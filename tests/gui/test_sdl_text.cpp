/* The backend's text services on the dummy video driver (SDL 2 keeps the
 * clipboard itself): clipboard hooks, and SDL text input following the
 * focus of edit fields and properties, counted through wrapped SDL calls. */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gui/nuklear_sdl.h"

extern "C" {
// Checks the clipboard hooks and the switching of SDL text input. The hooks are called directly
// with the handle from ctx->clip.userdata, and SDL's own clipboard supplies the text or shows what
// arrived. For text input, frames with an edit field and a property are built, rendered and passed
// to nk_sdl_update_TextInput, while wrapped SDL calls count starts and stops and still reach SDL.
// SetUp sets both counters to 0 after nk_sdl_init, so a test counts from there.
void __real_SDL_StartTextInput(void);
void __real_SDL_StopTextInput(void);
}

namespace {

int starts = 0, stops = 0;

} // namespace

extern "C" {
void __wrap_SDL_StartTextInput(void)
{
    ++starts;
    __real_SDL_StartTextInput();
}
void __wrap_SDL_StopTextInput(void)
{
    ++stops;
    __real_SDL_StopTextInput();
}
}

namespace {

class GuiSdlText : public ::testing::Test {
  protected:
    SDL_Window* win = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    nk_context* ctx = nullptr;
    // The context keeps a pointer to the font, so it has to live as long as the fixture.
    nk_user_font font = {};

    // 7 px for each byte, which makes field positions predictable without a baked font.
    static float width(nk_handle, float, const char*, int len) { return 7.0f * (float)len; }

    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsTextInputActive()) << "SDL 2 starts with text input on";
        win = SDL_CreateWindow("gui", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(win, nullptr) << SDL_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGBA8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ctx = nk_sdl_init(win, renderer, nk_sdl_allocator());
        ASSERT_NE(ctx, nullptr);
        font.height = 13;
        font.width = width;
        nk_style_set_font(ctx, &font);
        // nk_sdl_init has turned text input off by now, and that must not count.
        starts = stops = 0;
    }
    void TearDown() override
    {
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
    nk_handle backend() { return ctx->clip.userdata; }
};

TEST_F(GuiSdlText, InitMatchesTheRecordedTextInputState)
{
    EXPECT_FALSE(SDL_IsTextInputActive());
    // The backend's own flag has to agree with SDL from the start, since later calls are made on a
    // change alone.
    EXPECT_FALSE(((struct nk_sdl*)ctx->userdata.ptr)->text_input_on);
    EXPECT_EQ(ctx->clip.copy, &nk_sdl_clipboard_copy);
    EXPECT_EQ(ctx->clip.paste, &nk_sdl_clipboard_paste);
}

/* The copy hook gets characters; the clipboard gets their bytes. */
TEST_F(GuiSdlText, CopyPutsTheBytesOfTheCharacters)
{
    // The literal is split because a hex escape would swallow the letter after it. Each euro sign
    // takes 3 bytes, so 3 characters are 3 + 3 + 1 = 7 bytes.
    const char text[] = "\xe2\x82\xac\xe2\x82\xac"
                        "a-tail"; /* 3 characters in 7 bytes, then more */
    nk_sdl_clipboard_copy(backend(), text, 3);
    char* got = SDL_GetClipboardText();
    EXPECT_EQ(std::string(got), "\xe2\x82\xac\xe2\x82\xac"
                                "a");
    SDL_free(got);
    SDL_SetClipboardText("keep");
    nk_sdl_clipboard_copy(backend(), text, 0);
    nk_sdl_clipboard_copy(backend(), nullptr, 3);
    got = SDL_GetClipboardText();
    EXPECT_EQ(std::string(got), "keep") << "nothing to copy changes nothing";
    SDL_free(got);
}

/* A field's selection is not terminated: the copy reads only its bytes. The
 * text ends at an inaccessible page, so a read past it faults in any build. */
TEST_F(GuiSdlText, CopyReadsOnlyTheSelectedBytes)
{
    const size_t pg = (size_t)sysconf(_SC_PAGESIZE);
    auto* map =
        (char*)mmap(nullptr, 2 * pg, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + pg, pg, PROT_NONE), 0);
    const char sel[] = "ab\xc3\xa9"; /* 3 characters, 4 bytes, no terminator in the page */
    // Four bytes without the terminator, placed so that the last one ends the readable page; the
    // byte after it lies in the page that faults.
    char* text = map + pg - (sizeof sel - 1);
    std::memcpy(text, sel, sizeof sel - 1);
    nk_sdl_clipboard_copy(backend(), text, 3);
    char* got = SDL_GetClipboardText();
    EXPECT_EQ(std::string(got), sel);
    SDL_free(got);
    munmap(map, 2 * pg);
}

TEST_F(GuiSdlText, PasteInsertsAllOfItUnderTheFieldsRules)
{
    nk_text_edit edit;
    struct nk_allocator a = nk_sdl_allocator();
    nk_textedit_init(&edit, &a, 64);
    edit.mode = NK_TEXT_EDIT_MODE_INSERT;
    SDL_SetClipboardText("\xc3\xa9t\xc3\xa9");
    nk_sdl_clipboard_paste(backend(), &edit);
    EXPECT_EQ(std::string(nk_str_get_const(&edit.string), (size_t)nk_str_len_char(&edit.string)),
              "\xc3\xa9t\xc3\xa9");
    // The cursor counts characters, not the 5 bytes.
    EXPECT_EQ(edit.cursor, 3) << "after the three characters";

    edit.filter = nk_filter_decimal;
    SDL_SetClipboardText("4x2");
    nk_sdl_clipboard_paste(backend(), &edit);
    // 3 characters plus the two accepted digits: the x is dropped alone, not the whole paste.
    EXPECT_EQ(nk_str_len(&edit.string), 5) << "letters dropped in a decimal field";
    EXPECT_EQ(edit.cursor, 5);
    SDL_SetClipboardText("");
    nk_sdl_clipboard_paste(backend(), &edit);
    EXPECT_EQ(nk_str_len(&edit.string), 5);
    nk_textedit_free(&edit);
}

TEST_F(GuiSdlText, TextInputFollowsFieldFocus)
{
    char buf[16] = "abc";
    int prop = 5;
    // One whole GUI frame. The update comes last because building the widgets decides whether an
    // edit is active.
    auto frame = [&](bool press, float x, float y, bool with_property) {
        nk_input_begin(ctx);
        nk_input_motion(ctx, (int)x, (int)y);
        nk_input_button(ctx, NK_BUTTON_LEFT, (int)x, (int)y, press);
        nk_input_end(ctx);
        nk_begin(ctx, "w", nk_rect(0, 0, 300, 200), NK_WINDOW_NO_SCROLLBAR);
        nk_layout_row_dynamic(ctx, 30, 1);
        nk_edit_string_zero_terminated(ctx, NK_EDIT_FIELD, buf, sizeof buf, nullptr);
        if (with_property)
            nk_property_int(ctx, "#p", 0, &prop, 9, 1, 1);
        nk_end(ctx);
        nk_sdl_render(ctx, NK_ANTI_ALIASING_OFF);
        nk_sdl_update_TextInput(ctx);
    };
    frame(false, 150, 150, false);
    EXPECT_EQ(starts + stops, 0) << "nothing called while unchanged";
    // The field fills the row from y 4 to 34, so y 19 hits its middle.
    frame(true, 50, 19, false);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // Neither the release nor moving the pointer ends the focus, so no further call is made.
    frame(false, 50, 19, false);
    frame(false, 60, 19, false);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);
    frame(true, 150, 150, false);
    EXPECT_EQ(stops, 1) << "leaving the field stops text input";
    EXPECT_FALSE(SDL_IsTextInputActive());
    frame(false, 150, 150, false);
    EXPECT_EQ(starts + stops, 2);
    /* a property's value field: (x 262..277 in the row at y 38) */
    frame(true, 270, 53, true);
    EXPECT_EQ(starts, 2) << "editing a property starts text input";
    frame(false, 270, 53, true);
    // A press outside ends the property's edit as well, which is the second stop.
    frame(true, 150, 150, true);
    EXPECT_EQ(stops, 2);
}

} // namespace
