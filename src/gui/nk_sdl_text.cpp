/* nk_sdl_text.cpp - the backend's text services: the toolkit's clipboard
 * hooks over SDL's clipboard, and SDL text input switched on while an edit
 * field has focus.
 */
#include <cstring>

#include "gui/nk_internal.hpp"
#include "gui/nuklear_sdl.h"

namespace {

struct nk_sdl* sdl_from_handle(nk_handle usr) { return (struct nk_sdl*)usr.ptr; }

/* An edit field has focus when the active window's open popup, or the window
 * itself when it has none, has an active edit state. */
bool edit_has_focus(const struct nk_context* ctx)
{
    const struct nk_window* win = ctx->active;
    if (!win)
        return false;
    if (win->popup.win && win->popup.active)
        return win->popup.win->edit.active != 0;
    return win->edit.active != 0;
}

} // namespace

extern "C" {

/* `len` counts UTF-8 characters; the bytes they take go to the clipboard. */
LX_API void nk_sdl_clipboard_copy(nk_handle usr, const char* text, int len)
{
    struct nk_sdl* sdl = sdl_from_handle(usr);
    if (!sdl || !text || len <= 0)
        return;
    int bytes = 0;
    for (int i = 0; i < len && text[bytes]; ++i) {
        nk_rune r;
        int n = nk_utf_decode(text + bytes, &r, NK_UTF_SIZE);
        if (n <= 0)
            break;
        bytes += n;
    }
    auto* copy = (char*)sdl->allocator.alloc(sdl->allocator.userdata, nullptr, (nk_size)bytes + 1);
    if (!copy)
        return;
    /* The field's text is not terminated after the selection. */
    std::memcpy(copy, text, (size_t)bytes);
    copy[bytes] = '\0';
    SDL_SetClipboardText(copy);
    sdl->allocator.free(sdl->allocator.userdata, copy);
}

/* SDL 2 gives "" when the clipboard is empty or cannot be read. */
LX_API void nk_sdl_clipboard_paste(nk_handle, struct nk_text_edit* edit)
{
    char* text = SDL_GetClipboardText();
    if (text && text[0] && edit)
        nk_textedit_paste(edit, text, (int)SDL_strlen(text));
    SDL_free(text);
}

LX_API void nk_sdl_update_TextInput(struct nk_context* ctx)
{
    if (!ctx || !ctx->userdata.ptr)
        return;
    struct nk_sdl* sdl = (struct nk_sdl*)ctx->userdata.ptr;
    if (&sdl->ctx != ctx)
        return;
    bool focus = edit_has_focus(ctx);
    if (focus == sdl->text_input_on)
        return;
    bool active = SDL_IsTextInputActive() == SDL_TRUE;
    if (active && !focus)
        SDL_StopTextInput();
    else if (!active && focus)
        SDL_StartTextInput();
    sdl->text_input_on = focus;
}

} // extern "C"
