/* nk_sdl.cpp - the SDL renderer backend: context ownership, the event feed,
 * font upload, the draw loop and the debug font.
 *
 * A mouse scale of 0 or a non-finite scale counts as 1, so positions never
 * become infinite or undefined integers. Text that does not fit the frame's
 * 16-byte text buffer waits for the next input frame, as a click's release that
 * came in the same frame as its press does.
 */
#include <algorithm>
#include <cmath>

#include "gui/nk_internal.hpp"
#include "gui/nuklear_sdl.h"
#include "platform/lx_debug_text.h"
#include "platform/lx_time.h"
#include "platform/lx_window.h"

using namespace lx::gui;

namespace {

// Drawing the debug font's texture and looking up its glyphs both rely on these numbers. The 95
// characters from 32 to 126 fit into the 100 cells.
constexpr int debug_cells = 10; /* 10 x 10 grid of 8 x 8 cells */
constexpr int debug_cell = LX_DEBUG_TEXT_FONT_CHARACTER_SIZE;
// The cell index of a character is its code minus 32, so '?' (63) is cell 31.
constexpr int debug_first = 32, debug_last = 126, debug_fallback = '?' - 32;

/* The record behind a context made by nk_sdl_init; NULL for any other. */
struct nk_sdl* sdl_of(struct nk_context* ctx)
{
    if (!ctx || !ctx->userdata.ptr)
        return nullptr;
    auto* sdl = (struct nk_sdl*)ctx->userdata.ptr;
    // The record must contain this very context. Just an address is computed from the pointer, so
    // userdata that belongs to something else is compared but not read.
    return &sdl->ctx == ctx ? sdl : nullptr;
}

// The record starts zeroed, so the scale counts as 1 until nk_sdl_scale stores another one.
float mouse_scale(const struct nk_sdl* sdl)
{
    return (std::isfinite(sdl->scale) && sdl->scale != 0.0f) ? sdl->scale : 1.0f;
}

// Divides by the scale and drops the fraction toward zero: 101 at scale 2 gives 50, and -3 gives
// -1.
int scaled(float v, float scale)
{
    float q = std::trunc(v / scale);
    // The limit is the largest float below 2^31. A very small scale can make the quotient huge or
    // infinite, and converting that to int without the clamp would be undefined.
    return (int)std::clamp(q, -2147483520.0f, 2147483520.0f);
}

// Negative sizes count as 0.
void set_display(struct nk_sdl* sdl, int w, int h)
{
    nk_set_display_size(&sdl->ctx, (float)std::max(0, w), (float)std::max(0, h));
}

// Ties an SDL key code to a toolkit key. Several codes may feed the same key, as both Shift keys
// do.
struct key_entry {
    SDL_Keycode code;
    enum nk_keys key;
    bool needs_ctrl; /* a shortcut: fed only while Ctrl holds it down */
};

// Searched from the top by handle_key. Keys that feed two toolkit keys, or a different one with
// Ctrl, are not listed here, because the switch in handle_key deals with them first.
constexpr key_entry key_table[] = {
    {SDLK_LSHIFT, NK_KEY_SHIFT, false},
    {SDLK_RSHIFT, NK_KEY_SHIFT, false},
    {SDLK_LALT, NK_KEY_ALT, false},
    {SDLK_RALT, NK_KEY_ALT, false},
    {SDLK_DELETE, NK_KEY_DEL, false},
    {SDLK_RETURN, NK_KEY_ENTER, false},
    {SDLK_KP_ENTER, NK_KEY_ENTER, false},
    {SDLK_TAB, NK_KEY_TAB, false},
    {SDLK_BACKSPACE, NK_KEY_BACKSPACE, false},
    {SDLK_PAGEDOWN, NK_KEY_SCROLL_DOWN, false},
    {SDLK_PAGEUP, NK_KEY_SCROLL_UP, false},
    {SDLK_a, NK_KEY_TEXT_SELECT_ALL, true},
    {SDLK_z, NK_KEY_TEXT_UNDO, true},
    {SDLK_r, NK_KEY_TEXT_REDO, true},
    {SDLK_c, NK_KEY_COPY, true},
    {SDLK_v, NK_KEY_PASTE, true},
    {SDLK_x, NK_KEY_CUT, true},
    {SDLK_b, NK_KEY_TEXT_LINE_START, true},
    {SDLK_e, NK_KEY_TEXT_LINE_END, true},
    {SDLK_UP, NK_KEY_UP, false},
    {SDLK_DOWN, NK_KEY_DOWN, false},
    {SDLK_ESCAPE, NK_KEY_TEXT_RESET_MODE, false},
    {SDLK_F1, NK_KEY_F1, false},
    {SDLK_F2, NK_KEY_F2, false},
    {SDLK_F3, NK_KEY_F3, false},
    {SDLK_F4, NK_KEY_F4, false},
    {SDLK_F5, NK_KEY_F5, false},
    {SDLK_F6, NK_KEY_F6, false},
    {SDLK_F7, NK_KEY_F7, false},
    {SDLK_F8, NK_KEY_F8, false},
    {SDLK_F9, NK_KEY_F9, false},
    {SDLK_F10, NK_KEY_F10, false},
    {SDLK_F11, NK_KEY_F11, false},
    {SDLK_F12, NK_KEY_F12, false},
};

// Translates a key press or release. Returns 1 for a key it knows, even if nothing was fed, and 0
// for others.
int handle_key(struct nk_sdl* sdl, const SDL_KeyboardEvent& k)
{
    struct nk_context* ctx = &sdl->ctx;
    bool down = k.type == SDL_KEYDOWN;
    bool ctrl = (k.keysym.mod & (KMOD_LCTRL | KMOD_RCTRL)) != 0;
    SDL_Keycode code = k.keysym.sym;
    switch (code) {
    // Home and End each feed two keys, one for the text cursor and one for scrolling, since the
    // toolkit keeps these apart.
    case SDLK_HOME:
        nk_input_key(ctx, NK_KEY_TEXT_START, down);
        nk_input_key(ctx, NK_KEY_SCROLL_START, down);
        return 1;
    case SDLK_END:
        nk_input_key(ctx, NK_KEY_TEXT_END, down);
        nk_input_key(ctx, NK_KEY_SCROLL_END, down);
        return 1;
    case SDLK_LEFT:
        nk_input_key(ctx, ctrl ? NK_KEY_TEXT_WORD_LEFT : NK_KEY_LEFT, down);
        return 1;
    case SDLK_RIGHT:
        nk_input_key(ctx, ctrl ? NK_KEY_TEXT_WORD_RIGHT : NK_KEY_RIGHT, down);
        return 1;
    case SDLK_INSERT:
        // Just the press flips the mode. The release then sees the flag as the press left it, so
        // the key that went down is the one that goes up.
        if (down)
            sdl->insert_mode_on = !sdl->insert_mode_on;
        nk_input_key(ctx, sdl->insert_mode_on ? NK_KEY_TEXT_INSERT_MODE : NK_KEY_TEXT_REPLACE_MODE,
                     down);
        return 1;
    default:
        break;
    }
    // The table is reached with keys the switch did not take. A plain letter ends in the return of
    // 1 without a feed; its character arrives separately as a text event.
    for (const key_entry& e : key_table)
        if (e.code == code) {
            /* A letter typed without Ctrl is text: its shortcut key is fed only
             * when Ctrl holds it down, and let go only if it was. Feeding it up
             * on both edges would count as a press of the shortcut whenever the
             * letter goes down and up within one frame (fast typing). */
            if (e.needs_ctrl && !(down ? ctrl : ctx->input.keyboard.keys[e.key].down))
                return 1;
            nk_input_key(ctx, e.key, down);
            return 1;
        }
    return 0;
}

// Feeds a mouse button with its scaled position; buttons beyond the fifth are refused.
int handle_button(struct nk_sdl* sdl, const SDL_MouseButtonEvent& b)
{
    // In the order of SDL's button numbers, which start at 1; hence the range check and the - 1
    // below.
    static constexpr enum nk_buttons map[] = {NK_BUTTON_LEFT, NK_BUTTON_MIDDLE, NK_BUTTON_RIGHT,
                                              NK_BUTTON_X1, NK_BUTTON_X2};
    if (b.button < 1 || b.button > 5)
        return 0;
    bool down = b.type == SDL_MOUSEBUTTONDOWN;
    float s = mouse_scale(sdl);
    int x = scaled((float)b.x, s), y = scaled((float)b.y, s);
    // The double-click button is fed in addition to the normal left button. It goes down from the
    // second click on, but each left release is passed to it, so it cannot stay down.
    if (b.button == SDL_BUTTON_LEFT && (b.clicks >= 2 || !down))
        nk_input_button(&sdl->ctx, NK_BUTTON_DOUBLE, x, y, down);
    nk_input_button(&sdl->ctx, map[b.button - 1], x, y, down);
    return 1;
}

/* Every character of the event's text, each as one glyph. */
int handle_text(struct nk_sdl* sdl, const SDL_TextInputEvent& t)
{
    const char* text = t.text;
    // The search stops at the end of the array, so text that fills it without a terminating zero
    // is still measured correctly.
    const void* nul = std::memchr(text, 0, sizeof(t.text));
    int len = nul ? (int)((const char*)nul - text) : (int)sizeof(t.text);
    int at = 0;
    while (at < len) {
        // Just the byte length of the character is needed, so no place for the decoded value is
        // passed. A length of 0 must end the loop, as the position would no longer advance.
        int n = nk_utf_decode(text + at, nullptr, len - at);
        if (!n)
            break;
        // Starts as zeros, so the bytes behind a short character are defined: "é" fills two of the
        // four.
        nk_glyph glyph = {0, 0, 0, 0};
        SDL_memcpy(glyph, text + at, (size_t)n);
        nk_input_glyph(&sdl->ctx, glyph);
        at += n;
    }
    return 1;
}

// Passes an event to the toolkit right now. Returns 1 if it was used. Mouse positions are scaled
// here, so a queued event gets the scale in force when it is fed, not when it arrived.
int feed(struct nk_sdl* sdl, const SDL_Event& evt)
{
    struct nk_context* ctx = &sdl->ctx;
    switch (evt.type) {
    case SDL_WINDOWEVENT:
        // Other window events are not used.
        if (evt.window.event != SDL_WINDOWEVENT_SIZE_CHANGED)
            return 0;
        set_display(sdl, evt.window.data1, evt.window.data2);
        return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return handle_key(sdl, evt.key);
    case SDL_TEXTINPUT:
        return handle_text(sdl, evt.text);
    case SDL_MOUSEMOTION: {
        float s = mouse_scale(sdl);
        nk_input_motion(ctx, scaled((float)evt.motion.x, s), scaled((float)evt.motion.y, s));
        return 1;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return handle_button(sdl, evt.button);
    case SDL_MOUSEWHEEL:
        // The precise fields keep the fractions of a wheel turn that the integer fields would
        // drop.
        nk_input_scroll(ctx, nk_vec2(evt.wheel.preciseX, evt.wheel.preciseY));
        return 1;
    default:
        return 0;
    }
}

/* An event this input frame cannot take without losing something: a release of
 * a button that went down in this same frame (the click would fire nothing), or
 * text that no longer fits the frame's text buffer (fast typing). Text too long
 * for even an empty buffer is fed, cut, rather than held for ever. */
bool waits_for_next_frame(const struct nk_sdl* sdl, const SDL_Event& evt)
{
    if (evt.type == SDL_TEXTINPUT) {
        const int held = sdl->ctx.input.keyboard.text_len;
        const void* nul = std::memchr(evt.text.text, 0, sizeof(evt.text.text));
        const int len = nul ? (int)((const char*)nul - evt.text.text) : (int)sizeof(evt.text.text);
        // Reaching the limit already counts as full. With a limit of 16 and 10 bytes held, 5 more
        // bytes are fed, but 6 more wait.
        return held > 0 && held + len >= NK_INPUT_MAX;
    }
    if (evt.type != SDL_MOUSEBUTTONUP || evt.button.button < 1 || evt.button.button > 5)
        return false;
    static constexpr enum nk_buttons map[] = {NK_BUTTON_LEFT, NK_BUTTON_MIDDLE, NK_BUTTON_RIGHT,
                                              NK_BUTTON_X1, NK_BUTTON_X2};
    const struct nk_mouse_button& b = sdl->ctx.input.mouse.buttons[map[evt.button.button - 1]];
    // A button that is down and has a click counted in this frame was pressed in this frame. One
    // pressed in an earlier frame has no click left in the count, so its release goes straight
    // through.
    return b.down && b.clicked > 0;
}

// The event types worth queueing. These are the types feed handles, apart from window events,
// which nk_sdl_handle_event feeds at once. An input type added to feed must be added here too, or
// it is dropped whenever the queue is not empty.
bool takes(const SDL_Event& evt)
{
    switch (evt.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

/* Queues an event for the next input frame. Moves in a row keep only the last
 * position (the toolkit reads positions, not paths). A queue that is still full
 * is fed into this frame whole, the new event last: a click among it may go
 * unseen, but no event is lost and none changes its order. */
int hold(struct nk_sdl* sdl, const SDL_Event& evt)
{
    if (!takes(evt))
        return 0;
    // Just the newest entry is compared, so a move before a click and one after it both stay, and
    // the click keeps its place between them.
    if (evt.type == SDL_MOUSEMOTION && sdl->held_count > 0 &&
        sdl->held[sdl->held_count - 1].type == SDL_MOUSEMOTION) {
        sdl->held[sdl->held_count - 1] = evt;
        return 1;
    }
    // The queued events are older than the new one, so they go first.
    if (sdl->held_count == NK_SDL_HELD_MAX) {
        for (int i = 0; i < sdl->held_count; ++i)
            feed(sdl, sdl->held[i]);
        sdl->held_count = 0;
        return feed(sdl, evt);
    }
    sdl->held[sdl->held_count++] = evt;
    // Reported as used although feed has not seen it yet; a queued key that handle_key later
    // ignores was therefore answered with 1.
    return 1;
}

} // namespace

extern "C" {

LX_API void* nk_sdl_alloc(nk_handle, void*, nk_size size) { return SDL_malloc(size); }
LX_API void nk_sdl_free(nk_handle, void* ptr) { SDL_free(ptr); }

// An allocator built on SDL's malloc and free, ready to be passed to nk_sdl_init.
LX_API struct nk_allocator nk_sdl_allocator(void)
{
    struct nk_allocator a;
    a.userdata = nk_handle_ptr(nullptr);
    a.alloc = nk_sdl_alloc;
    a.free = nk_sdl_free;
    return a;
}

// Creates the record and returns the context inside it, or NULL on failure. The context lives and
// dies with the record, so it must be released through nk_sdl_shutdown.
LX_API struct nk_context* nk_sdl_init(SDL_Window* win, SDL_Renderer* renderer,
                                      struct nk_allocator allocator)
{
    if (!allocator.alloc || !allocator.free)
        return nullptr;
    auto* sdl = (struct nk_sdl*)allocator.alloc(allocator.userdata, nullptr, sizeof(struct nk_sdl));
    if (!sdl)
        return nullptr;
    // Zeros are the starting state for the queue, the textures, the atlas and the flags. In
    // particular, drawn is false, so the first nk_sdl_prepare reports that there is something to
    // draw.
    std::memset(sdl, 0, sizeof(*sdl));
    // Copied before nk_init, which gets the address of this copy. The parameter's address would be
    // invalid once this function returns.
    sdl->allocator = allocator;
    sdl->win = win;
    sdl->renderer = renderer;
    if (!nk_init(&sdl->ctx, &sdl->allocator, nullptr)) {
        nk_free(&sdl->ctx);
        allocator.free(allocator.userdata, sdl);
        return nullptr;
    }
    // Without a window no display size is set, and nk_sdl_handle_event refuses the events given to
    // such a context.
    if (win) {
        int w = 0, h = 0;
        SDL_GetWindowSize(win, &w, &h);
        set_display(sdl, w, h);
    }
    // sdl_of recognises the context by this link, so the public calls that take a context do
    // nothing for one without it. A caller's own pointer goes through nk_sdl_set_userdata instead.
    sdl->ctx.userdata = nk_handle_ptr(sdl);
    sdl->ctx.clip.userdata = nk_handle_ptr(sdl);
    sdl->ctx.clip.copy = nk_sdl_clipboard_copy;
    sdl->ctx.clip.paste = nk_sdl_clipboard_paste;
    // The first three buffers receive the commands, vertices and indices of a frame. The last two
    // hold the signatures of the prepared frame and of the drawn one, which nk_sdl_prepare
    // compares.
    nk_buffer_init(&sdl->cmds, &sdl->allocator, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&sdl->vbuf, &sdl->allocator, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&sdl->ebuf, &sdl->allocator, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&sdl->sig, &sdl->allocator, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    nk_buffer_init(&sdl->drawn_sig, &sdl->allocator, NK_BUFFER_DEFAULT_INITIAL_SIZE);
    sdl->insert_mode_on = false;
    sdl->text_input_on = false;
    /* SDL 2 starts with text input on; match the recorded state. */
    if (SDL_IsTextInputActive())
        SDL_StopTextInput();
    // The first frame's time step is measured from here.
    sdl->last_frame_ns = lx_get_ticks_ns();
    return &sdl->ctx;
}

// Stores the scale as given; mouse_scale sorts out unusable values. It affects mouse positions,
// not the display size or the drawing.
LX_API void nk_sdl_scale(struct nk_context* ctx, float scale)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (sdl)
        sdl->scale = scale;
}

// Opens the atlas so that the caller can add fonts to it. nk_sdl_font_stash_end must follow to
// bake them and create the texture.
LX_API struct nk_font_atlas* nk_sdl_font_stash_begin(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return nullptr;
    /* A second bake starts over: the first atlas's fonts and pixels are released. */
    if (sdl->atlas.font_num || sdl->atlas.pixel)
        nk_font_atlas_clear(&sdl->atlas);
    std::memset(&sdl->atlas, 0, sizeof(sdl->atlas));
    nk_font_atlas_init(&sdl->atlas, &sdl->allocator);
    nk_font_atlas_begin(&sdl->atlas);
    return &sdl->atlas;
}

// Bakes the added fonts, uploads the pixels as a texture and makes the atlas's default font, if
// there is one, the current font.
LX_API void nk_sdl_font_stash_end(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return;
    int w = 0, h = 0;
    const void* image = nk_font_atlas_bake(&sdl->atlas, &w, &h, NK_FONT_ATLAS_RGBA32);
    // The record has one font texture, so the former one goes before a new one is made.
    if (sdl->font_tex) {
        SDL_DestroyTexture(sdl->font_tex);
        sdl->font_tex = nullptr;
    }
    if (image && w > 0 && h > 0 && sdl->renderer) {
        sdl->font_tex = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, w, h);
        if (sdl->font_tex) {
            // The pitch is in bytes, at four per pixel.
            SDL_UpdateTexture(sdl->font_tex, nullptr, image, w * 4);
            SDL_SetTextureBlendMode(sdl->font_tex, SDL_BLENDMODE_BLEND);
        }
    }
    // Called even when no texture could be made; the handle is then null. It also fills tex_null,
    // which nk_sdl_prepare hands to the converter.
    nk_font_atlas_end(&sdl->atlas, nk_handle_ptr(sdl->font_tex), &sdl->tex_null);
    if (sdl->atlas.default_font)
        nk_style_set_font(&sdl->ctx, &sdl->atlas.default_font->handle);
}

// Takes an event for this context's window and returns 1 if it was used or queued. Events of other
// windows give 0, so the caller can offer them elsewhere.
LX_API int nk_sdl_handle_event(struct nk_context* ctx, SDL_Event* evt)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl || !evt || !sdl->win || lx_get_window_from_event(evt) != sdl->win)
        return 0;
    if (evt->type == SDL_WINDOWEVENT)
        return feed(sdl, *evt); /* the size has no order with the input */
    // Once something is queued, later input has to queue behind it, even if this frame could take
    // it. Otherwise a key could overtake the release that came before it.
    if (sdl->held_count > 0 || waits_for_next_frame(sdl, *evt))
        return hold(sdl, *evt);
    return feed(sdl, *evt);
}

// Starts an input frame and replays the queue into it. It must run before the frame's new events
// are handled, so that the older ones come first.
LX_API void nk_sdl_input_begin(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return;
    nk_input_begin(ctx);
    /* Fed in order until the next event this frame cannot take (a click that
     * ends inside it, text that does not fit), which goes back to the queue with
     * everything after it. The queue is rewritten in
     * place: it never gains more than it gives. */
    const int n = sdl->held_count;
    sdl->held_count = 0;
    for (int i = 0; i < n; ++i) {
        // A copy, because the slot may be overwritten while the queue is rewritten. For a queue of
        // release, press, release on a button held since the last frame, the first two are fed;
        // the second release stays for the next frame.
        const SDL_Event e = sdl->held[i];
        if (sdl->held_count > 0 || waits_for_next_frame(sdl, e))
            sdl->held[sdl->held_count++] = e;
        else
            feed(sdl, e);
    }
}

// Turns the finished frame into geometry without drawing it. Returns nonzero if it differs from
// what nk_sdl_draw last recorded, so a caller can skip drawing an unchanged frame.
LX_API int nk_sdl_prepare(struct nk_context* ctx, enum nk_anti_aliasing aa)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return 0;
    uint64_t now = lx_get_ticks_ns();
    // The difference is taken in whole nanoseconds before the conversion, so a large tick count
    // costs no precision: 16000000 ns become 0.016 s.
    ctx->delta_time_seconds = (float)((double)(now - sdl->last_frame_ns) / 1e9);
    sdl->last_frame_ns = now;

    // These offsets must match the pointers nk_sdl_draw passes to SDL.
    static const struct nk_draw_vertex_layout_element layout[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, 0},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, NK_SDL_VERTEX_UV_OFFSET},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, NK_SDL_VERTEX_COLOR_OFFSET},
        {NK_VERTEX_LAYOUT_END}};
    struct nk_convert_config config;
    std::memset(&config, 0, sizeof(config));
    config.global_alpha = 1.0f;
    config.line_AA = aa;
    config.shape_AA = aa;
    config.circle_segment_count = NK_SDL_SEGMENTS;
    config.arc_segment_count = NK_SDL_SEGMENTS;
    config.curve_segment_count = NK_SDL_SEGMENTS;
    config.tex_null = sdl->tex_null;
    config.vertex_layout = layout;
    config.vertex_size = NK_SDL_VERTEX_SIZE;
    config.vertex_alignment = 4;

    // The buffers still hold the frame before this one.
    nk_buffer_clear(&sdl->cmds);
    nk_buffer_clear(&sdl->vbuf);
    nk_buffer_clear(&sdl->ebuf);
    // The conversion must come before nk_clear, which discards the commands it reads. The geometry
    // is kept in the record's own buffers, so it outlives the clear.
    nk_convert(ctx, &sdl->cmds, &sdl->vbuf, &sdl->ebuf, &config);
    nk_clear(ctx);
    sdl->prepared = true;

    /* What the geometry draws: its bytes and, per command, what it samples and
     * where it is clipped (a command's userdata and callback draw nothing here). */
    struct nk_buffer* sig = &sdl->sig;
    nk_buffer_clear(sig);
    if (sdl->vbuf.needed)
        nk_buffer_push(sig, NK_BUFFER_FRONT, nk_buffer_memory_const(&sdl->vbuf), sdl->vbuf.needed,
                       4);
    if (sdl->ebuf.needed)
        nk_buffer_push(sig, NK_BUFFER_FRONT, nk_buffer_memory_const(&sdl->ebuf), sdl->ebuf.needed,
                       4);
    const struct nk_draw_command* cmd;
    nk_draw_foreach(cmd, ctx, &sdl->cmds)
    {
        struct {
            void* texture;
            struct nk_rect clip;
            unsigned int count;
        } key;
        // Clears the padding as well. The struct is compared byte by byte later, and leftover
        // bytes would make equal frames look different.
        std::memset(&key, 0, sizeof key);
        key.texture = cmd->texture.ptr;
        key.clip = cmd->clip_rect;
        key.count = cmd->elem_count;
        nk_buffer_push(sig, NK_BUFFER_FRONT, &key, sizeof key, 4);
    }
    const struct nk_buffer* drawn = &sdl->drawn_sig;
    // A first frame or a different size needs no byte comparison.
    if (!sdl->drawn || sig->allocated != drawn->allocated)
        return 1;
    // Sizes are equal here. Two empty frames count as unchanged.
    return sig->allocated && std::memcmp(nk_buffer_memory_const(sig), nk_buffer_memory_const(drawn),
                                         sig->allocated) != 0;
}

// Draws the geometry of the last nk_sdl_prepare and does nothing if there was none. Calling it
// again draws the same geometry once more.
LX_API void nk_sdl_draw(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl || !sdl->prepared)
        return;
    if (sdl->renderer) {
        // The clip rectangle is changed for each command, so the caller's setting is saved here
        // and restored after the loop.
        SDL_bool clip_on = SDL_RenderIsClipEnabled(sdl->renderer);
        SDL_Rect saved = {0, 0, 0, 0};
        SDL_RenderGetClipRect(sdl->renderer, &saved);
        const auto* vertices = (const unsigned char*)nk_buffer_memory_const(&sdl->vbuf);
        const auto* indices = (const nk_draw_index*)nk_buffer_memory_const(&sdl->ebuf);
        int vertex_count = (int)(sdl->vbuf.needed / NK_SDL_VERTEX_SIZE);
        const struct nk_draw_command* cmd;
        nk_draw_foreach(cmd, ctx, &sdl->cmds)
        {
            // A command without indices has nothing to draw, and skipping it leaves the index
            // position correct.
            if (!cmd->elem_count)
                continue;
            SDL_Rect r = {(int)cmd->clip_rect.x, (int)cmd->clip_rect.y, (int)cmd->clip_rect.w,
                          (int)cmd->clip_rect.h};
            SDL_RenderSetClipRect(sdl->renderer, &r);
            // Position, colour and texture coordinates lie interleaved in one vertex, so all three
            // pointers use the same stride and differ in their start.
            SDL_RenderGeometryRaw(
                sdl->renderer, (SDL_Texture*)cmd->texture.ptr, (const float*)vertices,
                NK_SDL_VERTEX_SIZE, (const SDL_Color*)(vertices + NK_SDL_VERTEX_COLOR_OFFSET),
                NK_SDL_VERTEX_SIZE, (const float*)(vertices + NK_SDL_VERTEX_UV_OFFSET),
                NK_SDL_VERTEX_SIZE, vertex_count, indices, (int)cmd->elem_count,
                sizeof(nk_draw_index));
            // The commands' indices lie one after the other in a single buffer, so each command
            // begins where the last one ended.
            indices += cmd->elem_count;
        }
        SDL_RenderSetClipRect(sdl->renderer, clip_on ? &saved : nullptr);
    }
    /* What is on screen now. */
    nk_buffer_clear(&sdl->drawn_sig);
    // A copy of the signature, so that the next nk_sdl_prepare can rebuild its own and compare the
    // two.
    if (sdl->sig.allocated)
        nk_buffer_push(&sdl->drawn_sig, NK_BUFFER_FRONT, nk_buffer_memory_const(&sdl->sig),
                       sdl->sig.allocated, 4);
    sdl->drawn = true;
}

// Prepares and draws in one go, ignoring whether anything changed.
LX_API void nk_sdl_render(struct nk_context* ctx, enum nk_anti_aliasing aa)
{
    nk_sdl_prepare(ctx, aa);
    nk_sdl_draw(ctx);
}

// Releases what the record owns and finally the record. The context pointer is invalid afterwards,
// since the context is part of it.
LX_API void nk_sdl_shutdown(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return;
    if (sdl->atlas.font_num)
        nk_font_atlas_clear(&sdl->atlas);
    nk_buffer_free(&sdl->cmds);
    nk_buffer_free(&sdl->vbuf);
    nk_buffer_free(&sdl->ebuf);
    nk_buffer_free(&sdl->sig);
    nk_buffer_free(&sdl->drawn_sig);
    if (sdl->font_tex)
        SDL_DestroyTexture(sdl->font_tex);
    nk_free(&sdl->ctx);
    // Copied out because the allocator is stored in the very memory that it frees last.
    struct nk_allocator a = sdl->allocator;
    if (sdl->debug_font)
        a.free(a.userdata, sdl->debug_font);
    a.free(a.userdata, sdl);
}

// The caller's own handle, kept apart from ctx->userdata, which links the context to its record.
LX_API nk_handle nk_sdl_get_userdata(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    return sdl ? sdl->userdata : nk_handle_ptr(nullptr);
}

LX_API void nk_sdl_set_userdata(struct nk_context* ctx, nk_handle userdata)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (sdl)
        sdl->userdata = userdata;
}

// Characters are as wide as they are high: three of them at height 8 take 24.
LX_API float nk_sdl_debug_text_width(nk_handle, float height, const char* text, int len)
{
    return height * (float)nk_utf_len(text, len);
}

LX_API void nk_sdl_debug_glyph(nk_handle, float height, struct nk_user_font_glyph* glyph,
                               nk_rune codepoint, nk_rune)
{
    if (!glyph)
        return;
    // Characters outside the drawn range show the question mark.
    int i = (codepoint >= (nk_rune)debug_first && codepoint <= (nk_rune)debug_last)
                ? (int)codepoint - debug_first
                : debug_fallback;
    // Cells run down a column first, with the integer division wanted. 'H' (72) is cell 40, so
    // column 4 and row 0, with texture coordinates from (0.4, 0.0) to (0.5, 0.1).
    // nk_sdl_style_set_debug_font must place its characters in the same order.
    float col = (float)(i / debug_cells), row = (float)(i % debug_cells);
    glyph->uv[0] = {col / debug_cells, row / debug_cells};
    glyph->uv[1] = {(col + 1) / debug_cells, (row + 1) / debug_cells};
    glyph->offset = {0, 0};
    glyph->width = glyph->height = glyph->xadvance = height;
}

// Draws the printable ASCII characters into a surface, uploads it as the font texture and makes
// this font the current one.
LX_API void nk_sdl_style_set_debug_font(struct nk_context* ctx)
{
    struct nk_sdl* sdl = sdl_of(ctx);
    if (!sdl)
        return;
    // A second call replaces the earlier font record.
    if (sdl->debug_font) {
        sdl->allocator.free(sdl->allocator.userdata, sdl->debug_font);
        sdl->debug_font = nullptr;
    }
    const int side = debug_cells * debug_cell;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface)
        return;
    // Starts fully transparent, so just the character shapes are visible after blending.
    SDL_FillRect(surface, nullptr, 0);
    // A software renderer draws into the surface itself, without touching the window's renderer or
    // its target.
    SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface);
    if (soft) {
        SDL_SetRenderDrawColor(soft, 255, 255, 255, 255);
        for (int c = debug_first; c <= debug_last; ++c) {
            int i = c - debug_first;
            char s[2] = {(char)c, 0};
            // The quotient gives x and the remainder y, as in nk_sdl_debug_glyph.
            lx_render_debug_text(soft, (float)(debug_cell * (i / debug_cells)),
                                 (float)(debug_cell * (i % debug_cells)), s);
        }
        SDL_RenderPresent(soft);
    }
    auto* font = (struct nk_user_font*)sdl->allocator.alloc(sdl->allocator.userdata, nullptr,
                                                            sizeof(struct nk_user_font));
    if (font) {
        std::memset(font, 0, sizeof(*font));
        font->userdata = nk_handle_ptr(sdl);
        font->height = (float)debug_cell;
        font->width = nk_sdl_debug_text_width;
        font->query = nk_sdl_debug_glyph;
        // The debug font and the baked atlas share this one texture slot, so whichever was there
        // before is destroyed.
        if (sdl->font_tex)
            SDL_DestroyTexture(sdl->font_tex);
        sdl->font_tex = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, side, side);
        if (sdl->font_tex) {
            SDL_UpdateTexture(sdl->font_tex, nullptr, surface->pixels, side * 4);
            SDL_SetTextureBlendMode(sdl->font_tex, SDL_BLENDMODE_BLEND);
        }
        font->texture = nk_handle_ptr(sdl->font_tex);
        sdl->debug_font = font;
        nk_style_set_font(&sdl->ctx, font);
    }
    if (soft)
        SDL_DestroyRenderer(soft);
    // Freed after the software renderer, which draws into it.
    SDL_FreeSurface(surface);
}

} // extern "C"
