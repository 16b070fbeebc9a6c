/* A headless toolkit context for tests: a fake font of 7 x 13 pixel glyphs,
 * frames driven by an input script, and the command stream as plain records. */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/nuklear.h"

/* One input event of a frame's script. */
struct gui_event {
    enum kind { move, press, release, wheel, key, key_up, text } type;
    float x = 0, y = 0;
    enum nk_buttons button = NK_BUTTON_LEFT;
    enum nk_keys key_code = NK_KEY_NONE;
    const char* chars = nullptr; /* text: UTF-8 typed this frame */
};
inline gui_event gui_move(float x, float y) { return {gui_event::move, x, y}; }
inline gui_event gui_press(float x, float y) { return {gui_event::press, x, y}; }
inline gui_event gui_release(float x, float y) { return {gui_event::release, x, y}; }
inline gui_event gui_wheel(float dy) { return {gui_event::wheel, 0, dy}; }
inline gui_event gui_key(enum nk_keys k) { return {gui_event::key, 0, 0, NK_BUTTON_LEFT, k}; }
inline gui_event gui_key_up(enum nk_keys k) { return {gui_event::key_up, 0, 0, NK_BUTTON_LEFT, k}; }
inline gui_event gui_text(const char* s)
{
    return {gui_event::text, 0, 0, NK_BUTTON_LEFT, NK_KEY_NONE, s};
}

/* A draw command reduced to what tests compare. */
struct gui_cmd {
    enum nk_command_type type;
    int x, y, w, h;
    struct nk_color color;
    std::string text;
};

struct gui_fixture {
    struct nk_context ctx;
    struct nk_user_font font;

    gui_fixture();
    ~gui_fixture();
    gui_fixture(const gui_fixture&) = delete;
    gui_fixture& operator=(const gui_fixture&) = delete;

    /* input_begin, the script, input_end, then build(ctx). The previous frame
     * is cleared first. */
    void frame(const std::vector<gui_event>& script, const std::function<void(nk_context*)>& build);
    /* The current frame's commands in drawing order. */
    std::vector<gui_cmd> commands();
    /* Commands of one kind only. */
    std::vector<gui_cmd> commands_of(enum nk_command_type type);
    /* The current frame's text command reading s; NULL when there is none.
     * Valid until the next call. */
    const gui_cmd* find_text(const std::string& s);
    /* A press and a release at (x, y), over two frames of build. */
    void click(float x, float y, const std::function<void(nk_context*)>& build);
    /* A frame of build, then a click in the middle of the text drawn as s; false
     * (and no click) when that frame does not draw s. */
    bool click_text(const std::string& s, const std::function<void(nk_context*)>& build);

  private:
    bool built_ = false;
    std::vector<gui_cmd> texts_;
};

/* Allocator over malloc/free for tests. */
struct nk_allocator gui_test_allocator();
