/* Edit fields and the text editor: keys, typing rules, modes, focus, result
 * flags, fixed buffers, paste and the undo history. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/gui_fixture.h"

namespace {

const struct nk_rect win_rect = {0, 0, 400, 300};
constexpr float field_y = 19;    /* inside the first row's field (4, 4, 392, 30) */
constexpr float field_end = 390; /* right of any test text: caret at the end */

// What a caller of nk_edit_string keeps between frames. max includes the terminator, so 64 allows
// 63 bytes of text. Caret, selection and scroll are not here but in the window; see edit_state.
struct field {
    std::string text;
    int max = 64;
    nk_flags flags = NK_EDIT_FIELD;
    nk_plugin_filter filter = nullptr;
    nk_flags result = 0;
};

// Runs one frame with one field: the text goes into a local buffer, the GUI edits it under the
// scripted input, and the result is copied back. Calling it again continues the same edit, because
// the window name "w" stays the same.
void field_frame(gui_fixture& f, field& fl, const std::vector<gui_event>& script)
{
    f.frame(script, [&](nk_context* c) {
        // Both the text and fl.max must stay within these 256 bytes, since the GUI may write up to
        // max. The largest max in these tests is 128.
        char buf[256] = {};
        std::memcpy(buf, fl.text.data(), fl.text.size());
        int len = (int)fl.text.size();
        nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
        // The tall row lets a multi-line field show several text rows and contain the press at y =
        // 100.
        nk_layout_row_dynamic(c, (fl.flags & NK_EDIT_MULTILINE) ? 120 : 30, 1);
        fl.result = nk_edit_string(c, fl.flags, buf, &len, fl.max, fl.filter);
        nk_end(c);
        // The length comes from len, which nk_edit_string updates, and not from a terminator.
        fl.text.assign(buf, (size_t)len);
    });
}

// Looks the window up by name, so at least one frame must have built "w" before the call. The
// reference shows the window's current state, so later frames change what it reads.
const nk_edit_state& edit_state(gui_fixture& f) { return nk_window_find(&f.ctx, "w")->edit; }

// One row of the table: the starting text, the input frames, and the text, caret, selection and
// flags expected after the last frame.
struct edit_case {
    const char* name;
    nk_flags flags;
    const char* start;
    // Each inner list is one frame, and a held key carries over: in "shift left selects" the
    // second frame names just the left arrow, yet the selection grows to 5..7.
    std::vector<std::vector<gui_event>> frames; /* after a focusing press at the end */
    const char* text;
    // Counted in characters from the start of the whole text, newlines included. In
    // "abcdef\nab\nabcdef" the second row starts at 7 and ends at 9, where the up key lands from
    // 16.
    int cursor;
    // First and last are given in text order, whichever way the selection was made.
    int sel_first, sel_last; /* equal: no selection */
    // Flags that must turn up in at least one scripted frame; other flags are not checked.
    nk_flags result_has = NK_EDIT_ACTIVE;
    // The full-buffer case sets 6: "abcde" and its terminator fill it, so both typed characters
    // are dropped.
    int max = 64;
    nk_plugin_filter filter = nullptr;
};

constexpr nk_flags field_flags = NK_EDIT_FIELD;
// Without the always-insert behaviour of NK_EDIT_FIELD a focused field starts in view mode, so
// typing has no effect until a mode key is pressed.
constexpr nk_flags editor = NK_EDIT_SELECTABLE | NK_EDIT_CLIPBOARD; /* mode keys apply */

// Mouse cases follow from the text origin at 9 and 7 px per character: a press at 16 is (16 - 9) /
// 7 = character 1, and a move to 37 is character 4. A press at 46 falls in "two", and the word
// selection 4..8 takes the space after it. Word left from the end of "one two three" goes 13, 8,
// 4. In the line start and end case the caret goes 7, 4, 3, 0, 3.
const edit_case edit_cases[] = {
    {"typing appends", NK_EDIT_FIELD, "ab", {{gui_text("cd")}}, "abcd", 4, 0, 0},
    {"view mode ignores typing",
     editor,
     "abc",
     {{gui_key(NK_KEY_LEFT)}, {gui_text("X")}},
     "abc",
     2,
     0,
     0},
    {"insert mode inserts",
     editor,
     "abc",
     {{gui_key(NK_KEY_LEFT)},
      {gui_key(NK_KEY_LEFT)},
      {gui_key(NK_KEY_TEXT_INSERT_MODE)},
      {gui_text("X")}},
     "aXbc",
     2,
     0,
     0},
    {"replace mode overwrites",
     editor,
     "abc",
     {{gui_key(NK_KEY_LEFT)},
      {gui_key(NK_KEY_LEFT)},
      {gui_key(NK_KEY_TEXT_REPLACE_MODE)},
      {gui_text("X")}},
     "aXc",
     2,
     0,
     0},
    {"a mode switch drops that frame's text",
     editor,
     "abc",
     {{gui_key(NK_KEY_TEXT_INSERT_MODE), gui_text("X")}},
     "abc",
     3,
     0,
     0},
    {"ctrl word left twice",
     NK_EDIT_FIELD,
     "one two three",
     {{gui_key(NK_KEY_TEXT_WORD_LEFT)}, {gui_key(NK_KEY_TEXT_WORD_LEFT)}},
     "one two three",
     4,
     0,
     0},
    {"ctrl word right from the start",
     NK_EDIT_FIELD,
     "one two three",
     {{gui_key(NK_KEY_TEXT_START)}, {gui_key(NK_KEY_TEXT_WORD_RIGHT)}},
     "one two three",
     4,
     0,
     0},
    {"shift left selects",
     NK_EDIT_FIELD,
     "one two",
     {{gui_key(NK_KEY_SHIFT), gui_key(NK_KEY_LEFT)}, {gui_key(NK_KEY_LEFT)}},
     "one two",
     5,
     5,
     7},
    {"shift word left selects a word",
     NK_EDIT_FIELD,
     "one two",
     {{gui_key(NK_KEY_SHIFT), gui_key(NK_KEY_TEXT_WORD_LEFT)}, {gui_text("X")}},
     "one X",
     5,
     0,
     0},
    {"select all then type",
     NK_EDIT_FIELD,
     "one two",
     {{gui_key(NK_KEY_TEXT_SELECT_ALL)}, {gui_text("x")}},
     "x",
     1,
     0,
     0},
    {"backspace at the start",
     NK_EDIT_FIELD,
     "abc",
     {{gui_key(NK_KEY_TEXT_START)}, {gui_key(NK_KEY_BACKSPACE)}},
     "abc",
     0,
     0,
     0},
    {"backspace at the end", NK_EDIT_FIELD, "abc", {{gui_key(NK_KEY_BACKSPACE)}}, "ab", 2, 0, 0},
    {"delete at the end", NK_EDIT_FIELD, "abc", {{gui_key(NK_KEY_DEL)}}, "abc", 3, 0, 0},
    {"delete at the start",
     NK_EDIT_FIELD,
     "abc",
     {{gui_key(NK_KEY_TEXT_START)}, {gui_key(NK_KEY_DEL)}},
     "bc",
     0,
     0,
     0},
    {"a full buffer drops characters",
     NK_EDIT_FIELD,
     "abcde",
     {{gui_text("xy")}},
     "abcde",
     5,
     0,
     0,
     NK_EDIT_ACTIVE,
     6},
    {"decimal field rejects a letter",
     NK_EDIT_FIELD,
     "12",
     {{gui_text("a3")}},
     "123",
     3,
     0,
     0,
     NK_EDIT_ACTIVE,
     64,
     nk_filter_decimal},
    {"ascii filter rejects e-acute",
     NK_EDIT_FIELD,
     "",
     {{gui_text("a\xc3\xa9")}},
     "a",
     1,
     0,
     0,
     NK_EDIT_ACTIVE,
     64,
     nk_filter_ascii},
    {"DEL typed is dropped", NK_EDIT_FIELD, "", {{gui_text("a\x7f")}}, "a", 1, 0, 0},
    {"enter commits with SIG_ENTER",
     field_flags | NK_EDIT_SIG_ENTER,
     "ab",
     {{gui_key(NK_KEY_ENTER)}},
     "ab",
     2,
     0,
     0,
     NK_EDIT_COMMITED},
    {"enter adds no newline to a single line",
     NK_EDIT_FIELD,
     "ab",
     {{gui_key(NK_KEY_ENTER)}},
     "ab",
     2,
     0,
     0},
    {"enter adds a newline to a box",
     NK_EDIT_BOX,
     "ab",
     {{gui_key(NK_KEY_ENTER)}},
     "ab\n",
     3,
     0,
     0},
    {"tab inserts spaces where allowed",
     NK_EDIT_BOX,
     "ab",
     {{gui_key(NK_KEY_TAB)}},
     "ab    ",
     6,
     0,
     0},
    {"auto select on activation",
     field_flags | NK_EDIT_AUTO_SELECT,
     "abc",
     {},
     "abc",
     0,
     0,
     3,
     NK_EDIT_ACTIVE},
    /* caret places: the text area starts at x 9, 7 px per character */
    {"drag selects from the press to the mouse",
     NK_EDIT_FIELD,
     "one two three",
     {{gui_press(16, field_y)}, {gui_move(37, field_y)}, {gui_release(37, field_y)}},
     "one two three",
     4,
     1,
     4},
    {"right press selects the word at the caret",
     NK_EDIT_FIELD,
     "one two three",
     {{gui_press(46, field_y)},
      {gui_release(46, field_y)},
      {{gui_event::press, 46, field_y, NK_BUTTON_RIGHT}}},
     "one two three",
     8,
     4,
     8},
    {"multi-line up from the end of a row",
     NK_EDIT_BOX,
     "abcdef\nab\nabcdef",
     {{gui_key(NK_KEY_UP)}},
     "abcdef\nab\nabcdef",
     9,
     0,
     0},
    {"line start and end in a box",
     NK_EDIT_BOX,
     "abc\ndef",
     {{gui_key(NK_KEY_TEXT_LINE_START)},
      {gui_key(NK_KEY_LEFT)},
      {gui_key(NK_KEY_TEXT_LINE_START)},
      {gui_key(NK_KEY_TEXT_LINE_END)}},
     "abc\ndef",
     3,
     0,
     0},
};

class EditCases : public ::testing::TestWithParam<edit_case> {};

TEST_P(EditCases, TextCaretSelectionAndResult)
{
    const edit_case& c = GetParam();
    gui_fixture f;
    field fl;
    fl.text = c.start;
    fl.flags = c.flags;
    fl.max = c.max;
    fl.filter = c.filter;
    /* a box's text area stops short of its scrollbar column */
    bool box = (c.flags & NK_EDIT_MULTILINE) != 0;
    float x = box ? 300 : field_end, y = box ? 100 : field_y;
    // The press focuses the field and puts the caret behind the last character, the starting point
    // for every row of the table.
    field_frame(f, fl, {gui_press(x, y)});
    EXPECT_TRUE(fl.result & NK_EDIT_ACTIVATED);
    // The button goes up in its own frame before the script starts; while it is held, mouse moves
    // would extend a selection.
    field_frame(f, fl, {gui_release(x, y)});
    nk_flags seen = 0;
    for (const auto& script : c.frames) {
        field_frame(f, fl, script);
        // Flags are gathered over the frames because some last a single frame, such as
        // NK_EDIT_COMMITED on the enter key.
        seen |= fl.result;
    }
    // The auto-select case has no scripted frames, so the flags of the release frame are used.
    if (c.frames.empty())
        seen = fl.result;
    EXPECT_EQ(fl.text, c.text);
    const nk_edit_state& s = edit_state(f);
    EXPECT_EQ(s.cursor, c.cursor);
    // With no selection the two ends just have to agree; where they lie is not part of the
    // expectation.
    if (c.sel_first == c.sel_last) {
        EXPECT_EQ(s.sel_start, s.sel_end) << "no selection";
    } else {
        // A selection made leftwards runs backwards, for example from 7 to 5, so the ends are
        // sorted before comparing.
        EXPECT_EQ(std::min(s.sel_start, s.sel_end), c.sel_first);
        EXPECT_EQ(std::max(s.sel_start, s.sel_end), c.sel_last);
    }
    EXPECT_EQ(seen & c.result_has, c.result_has);
}

INSTANTIATE_TEST_SUITE_P(Gui, EditCases, ::testing::ValuesIn(edit_cases),
                         [](const ::testing::TestParamInfo<edit_case>& p) {
                             // gtest accepts letters, digits and underscores in a parameter name,
                             // so "shift left selects" becomes shift_left_selects. Two rows whose
                             // names differ just in punctuation would collide.
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

TEST(GuiEdit, FocusByPressInsideOrOutside)
{
    gui_fixture f;
    field fl;
    fl.text = "abc";
    field_frame(f, fl, {});
    EXPECT_TRUE(fl.result & NK_EDIT_INACTIVE);
    field_frame(f, fl, {gui_press(20, field_y)});
    // Exact comparison: ACTIVATED accompanies ACTIVE in the press frame and is gone in the next
    // one.
    EXPECT_EQ(fl.result, (nk_flags)(NK_EDIT_ACTIVE | NK_EDIT_ACTIVATED));
    field_frame(f, fl, {gui_release(20, field_y)});
    EXPECT_EQ(fl.result, (nk_flags)NK_EDIT_ACTIVE);
    // The field ends at y = 34, so this press hits the window but misses the field, which loses
    // focus in that same frame.
    field_frame(f, fl, {gui_press(200, 200)});
    EXPECT_EQ(fl.result, (nk_flags)(NK_EDIT_INACTIVE | NK_EDIT_DEACTIVATED));
    field_frame(f, fl, {gui_release(200, 200), gui_text("x")});
    EXPECT_EQ(fl.text, "abc") << "an unfocused field takes no text";
}

TEST(GuiEdit, GotoEndIgnoresTheActivatingFrame)
{
    gui_fixture f;
    field fl;
    fl.text = "abcdef";
    fl.flags = field_flags | NK_EDIT_GOTO_END_ON_ACTIVATE;
    // Press and typed text arrive in one frame. The "x" is dropped, and although 12 lies over the
    // first character, the caret goes to 6.
    field_frame(f, fl, {gui_press(12, field_y), gui_text("x")});
    EXPECT_EQ(fl.text, "abcdef");
    EXPECT_EQ(edit_state(f).cursor, 6) << "a press at the start still puts the caret at the end";
}

/* A read-only panel (a window that is not on top) passes no input, so a press
 * in the other window does not take the field's focus. */
TEST(GuiEdit, ReadOnlyPanelKeepsFocus)
{
    gui_fixture f;
    nk_flags result = 0;
    char buf[16] = "ab";
    // The window built last in the first frame ends up on top, so the flag picks the building
    // order. "other" lies at x 500 to 600, clear of "w", so presses for one cannot hit the other.
    auto build = [&](nk_context* c, bool field_window_on_top) {
        auto field_window = [&] {
            if (nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR)) {
                nk_layout_row_dynamic(c, 30, 1);
                result = nk_edit_string_zero_terminated(c, NK_EDIT_FIELD, buf, sizeof buf, nullptr);
            }
            nk_end(c);
        };
        auto other = [&] {
            nk_begin(c, "other", nk_rect(500, 0, 100, 100), NK_WINDOW_NO_SCROLLBAR);
            nk_end(c);
        };
        if (field_window_on_top) {
            other();
            field_window();
        } else {
            field_window();
            other();
        }
    };
    f.frame({gui_press(20, field_y)}, [&](nk_context* c) { build(c, true); });
    f.frame({gui_release(20, field_y)}, [&](nk_context* c) { build(c, true); });
    ASSERT_TRUE(result & NK_EDIT_ACTIVE);
    // Raises "other" above "w", which makes the panel of "w" read-only in the next frame.
    nk_window_set_focus(&f.ctx, "other");
    f.frame({gui_press(550, 50)}, [&](nk_context* c) { build(c, false); });
    EXPECT_TRUE(nk_window_find(&f.ctx, "w")->layout == nullptr);
    EXPECT_TRUE(result & NK_EDIT_ACTIVE) << "the inactive window's field keeps its focus";
}

TEST(GuiEdit, StringArgumentsAreCheckedAndClamped)
{
    gui_fixture f;
    char buf[8] = "abcdefg";
    // Far more than buf holds. The three calls with a null buffer, a null length or a zero max
    // must return 0; the first valid call then brings len down to 7.
    int len = 100;
    f.frame({}, [&](nk_context* c) {
        nk_begin(c, "w", win_rect, 0);
        nk_layout_row_dynamic(c, 30, 1);
        EXPECT_EQ(nk_edit_string(c, NK_EDIT_FIELD, nullptr, &len, 8, nullptr), 0u);
        EXPECT_EQ(nk_edit_string(c, NK_EDIT_FIELD, buf, nullptr, 8, nullptr), 0u);
        EXPECT_EQ(nk_edit_string(c, NK_EDIT_FIELD, buf, &len, 0, nullptr), 0u);
        nk_edit_string(c, NK_EDIT_FIELD, buf, &len, 8, nullptr);
        EXPECT_EQ(len, 7) << "len clamped to max - 1";
        // A negative length counts as empty text, so it comes back as 0.
        len = -5;
        nk_edit_string(c, NK_EDIT_FIELD, buf, &len, 8, nullptr);
        EXPECT_EQ(len, 0);
        /* an unterminated buffer gets its terminator inside max */
        char raw[4] = {'w', 'x', 'y', 'z'};
        // All four bytes are in use, so the terminator can go in just by replacing the last one:
        // "wxyz" becomes "wxy".
        nk_edit_string_zero_terminated(c, NK_EDIT_FIELD, raw, 4, nullptr);
        EXPECT_EQ(raw[3], '\0');
        EXPECT_STREQ(raw, "wxy");
        nk_end(c);
    });
}

/* The string forms rebuild the editor each frame, so undo needs a caller-owned
 * editor. */
TEST(GuiEdit, UndoRedoOnAnEditBuffer)
{
    gui_fixture f;
    // Holds text, caret and undo history across the frames below. It is set up once and released
    // at the end with nk_textedit_free.
    nk_text_edit edit;
    struct nk_allocator a = gui_test_allocator();
    nk_textedit_init(&edit, &a, 64);
    auto frame = [&](const std::vector<gui_event>& s) {
        f.frame(s, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 30, 1);
            nk_edit_buffer(c, NK_EDIT_FIELD, &edit, nullptr);
            nk_end(c);
        });
    };
    auto text = [&] {
        // An editor without text may have no memory yet, and std::string must not be built from a
        // null pointer, so "" stands in with length 0.
        return std::string(nk_str_get_const(&edit.string) ? nk_str_get_const(&edit.string) : "",
                           (size_t)nk_str_len_char(&edit.string));
    };
    frame({gui_press(100, field_y)});
    frame({gui_release(100, field_y), gui_text("ab")});
    frame({gui_text("c")});
    EXPECT_EQ(text(), "abc");
    // Each typed character is its own undo step, even when several arrive in one frame: "abc" goes
    // back to "ab" and then to "a", although "ab" was typed at once.
    frame({gui_key(NK_KEY_TEXT_UNDO)});
    EXPECT_EQ(text(), "ab");
    frame({gui_key(NK_KEY_TEXT_UNDO)});
    EXPECT_EQ(text(), "a");
    frame({gui_key(NK_KEY_TEXT_REDO)});
    EXPECT_EQ(text(), "ab");
    // Backspace takes "ab" to "a". The undo has to bring back both the letter and the caret
    // position behind it.
    frame({gui_key(NK_KEY_BACKSPACE)});
    frame({gui_key(NK_KEY_TEXT_UNDO)});
    EXPECT_EQ(text(), "ab") << "a deletion is undone with its character";
    EXPECT_EQ(edit.cursor, 2);
    nk_textedit_free(&edit);
}

/* Rows "abcdef" "ab" "abcdef": the caret keeps its x across the short row. A
 * caller-owned editor keeps that x between frames. */
TEST(GuiEdit, UpDownKeepTheCaretX)
{
    gui_fixture f;
    nk_text_edit edit;
    struct nk_allocator a = gui_test_allocator();
    nk_textedit_init(&edit, &a, 64);
    const char text[] = "abcdef\nab\nabcdef";
    nk_str_append_str_char(&edit.string, text);
    auto frame = [&](const std::vector<gui_event>& s) {
        f.frame(s, [&](nk_context* c) {
            nk_begin(c, "w", win_rect, NK_WINDOW_NO_SCROLLBAR);
            nk_layout_row_dynamic(c, 120, 1);
            nk_edit_buffer(c, NK_EDIT_BOX, &edit, nullptr);
            nk_end(c);
        });
    };
    frame({gui_press(300, 100)});
    frame({gui_release(300, 100)});
    // 6 + 1 + 2 + 1 + 6 = 16 characters, so the press below the last row put the caret at the very
    // end. The steps below start from there.
    ASSERT_EQ(edit.cursor, 16);
    const struct {
        enum nk_keys key;
        int cursor;
    } steps[] = {{NK_KEY_UP, 9}, {NK_KEY_UP, 6}, {NK_KEY_DOWN, 9}, {NK_KEY_DOWN, 16}};
    for (const auto& s : steps) {
        frame({gui_key(s.key)});
        EXPECT_EQ(edit.cursor, s.cursor);
    }
    // Left moves the caret to 15, column 5 of the last row, and up from there again ends at 9, the
    // end of the short row.
    frame({gui_key(NK_KEY_LEFT)});
    frame({gui_key(NK_KEY_UP)});
    EXPECT_EQ(edit.cursor, 9) << "a sideways move forgets the kept x";
    nk_textedit_free(&edit);
}

/* The view jumps so the caret stays visible, a quarter of the text area past
 * it; the area of a 392-px field is 382 wide. */
TEST(GuiEdit, HorizontalScrollByAQuarterWidth)
{
    gui_fixture f;
    field fl;
    // 100 characters of 7 px make 700 px, wider than the 382-px text area. They also exceed the
    // default max of 64, hence the larger one.
    fl.text = std::string(100, 'x');
    fl.max = 128;
    field_frame(f, fl, {gui_press(20, field_y)});
    field_frame(f, fl, {gui_release(20, field_y), gui_key(NK_KEY_TEXT_END)});
    // The sum is 413.5, and the stored offset is a whole number, so the fraction is cut off.
    EXPECT_EQ(edit_state(f).scrollbar.x, 413u) << "700 - 382 + 95.5";
    field_frame(f, fl, {gui_key(NK_KEY_TEXT_START)});
    EXPECT_EQ(edit_state(f).scrollbar.x, 0u);
    fl.flags = field_flags | NK_EDIT_NO_HORIZONTAL_SCROLL;
    // The caret moves to the end as before, but with this flag the view has to stay at 0.
    field_frame(f, fl, {gui_key(NK_KEY_TEXT_END)});
    EXPECT_EQ(edit_state(f).scrollbar.x, 0u);
}

// Sets up an editor ready for direct calls without a window. Insert mode is needed because text
// and paste change nothing in view mode. The caller releases it with nk_textedit_free, after which
// the same variable can be set up again.
nk_text_edit* insert_mode_editor(nk_text_edit* e, const nk_allocator* a)
{
    nk_textedit_init(e, a, 32);
    e->mode = NK_TEXT_EDIT_MODE_INSERT;
    return e;
}

TEST(GuiTextEdit, UndoHistoryLimits)
{
    struct nk_allocator a = gui_test_allocator();
    nk_text_edit e;
    /* one record per typed character: the oldest beyond 99 are dropped */
    insert_mode_editor(&e, &a);
    std::string typed(120, 'x');
    nk_textedit_text(&e, typed.c_str(), (int)typed.size());
    // 200 is more than the history can hold, so the surplus calls find nothing to undo. With 99
    // records, 120 - 99 = 21 characters remain.
    for (int i = 0; i < 200; ++i)
        nk_textedit_undo(&e);
    EXPECT_EQ(nk_str_len(&e.string), 120 - NK_TEXTEDIT_UNDOSTATECOUNT);
    // The 99 undone characters come back, giving 120 again, and the surplus redo calls change
    // nothing.
    for (int i = 0; i < 200; ++i)
        nk_textedit_redo(&e);
    EXPECT_EQ(nk_str_len(&e.string), 120);
    /* a deletion too large to save empties the history */
    std::string big(1000, 'y');
    nk_textedit_paste(&e, big.c_str(), (int)big.size());
    // The selection spans 120 + 1000 = 1120 characters, deleted as one step. Since that step
    // cannot be saved, the older records go too, and the undo below leaves the text empty.
    nk_textedit_select_all(&e);
    nk_textedit_delete_selection(&e);
    EXPECT_EQ(nk_str_len(&e.string), 0);
    nk_textedit_undo(&e);
    EXPECT_EQ(nk_str_len(&e.string), 0) << "nothing was saved to restore";
    nk_textedit_free(&e);
}

/* Paste takes bytes: the caret moves by the characters inserted, and the
 * typing rules apply to each. */
TEST(GuiTextEdit, PasteInsertsWholeCharactersUnderTheRules)
{
    struct nk_allocator a = gui_test_allocator();
    nk_text_edit e;
    insert_mode_editor(&e, &a);
    nk_textedit_text(&e, "xy", 2);
    // Puts the caret between "x" and "y", so the paste has text on both sides.
    e.cursor = 1;
    // The literal is split before the last letter because "a" is a hex digit: written directly
    // after \xac it would be read as part of that escape.
    const char euro2a[] = "\xe2\x82\xac\xe2\x82\xac"
                          "a"; /* 3 characters, 7 bytes */
    EXPECT_TRUE(nk_textedit_paste(&e, euro2a, 7));
    EXPECT_EQ(std::string(nk_str_get_const(&e.string), (size_t)nk_str_len_char(&e.string)),
              "x\xe2\x82\xac\xe2\x82\xac"
              "ay");
    // Caret 1 plus 3 characters gives 4; counting the 7 bytes would give 8.
    EXPECT_EQ(e.cursor, 4);
    /* a cut-off last character is not inserted */
    EXPECT_TRUE(nk_textedit_paste(&e, euro2a, 5));
    // Five bytes are one whole euro sign and two of the three bytes of the next, so one character
    // goes in: caret 4 + 1 = 5, length 5 + 1 = 6.
    EXPECT_EQ(e.cursor, 5);
    EXPECT_EQ(nk_str_len(&e.string), 6);
    nk_textedit_free(&e);

    insert_mode_editor(&e, &a);
    e.filter = nk_filter_decimal;
    // The letter, the newline and the DEL character are left out one by one while the digits
    // around them go in. The result is true as soon as something was accepted.
    EXPECT_TRUE(nk_textedit_paste(&e, "1a\n2\x7f", 5));
    EXPECT_EQ(std::string(nk_str_get_const(&e.string), (size_t)nk_str_len_char(&e.string)), "12");
    EXPECT_EQ(e.cursor, 2);
    EXPECT_FALSE(nk_textedit_paste(&e, "abc", 3)) << "nothing accepted, nothing changed";
    e.mode = NK_TEXT_EDIT_MODE_VIEW;
    EXPECT_FALSE(nk_textedit_paste(&e, "3", 1)) << "view mode changes nothing";
    nk_textedit_free(&e);
}

TEST(GuiTextEdit, FiltersAcceptTheirCharacters)
{
    struct row {
        nk_plugin_filter filter;
        const char* accepted;
        const char* rejected;
    } rows[] = {
        {nk_filter_float, "0123456789.-", "a+e, "},
        {nk_filter_decimal, "0123456789-", ".a+"},
        {nk_filter_hex, "0123456789abcdefABCDEF", "gG-x"},
        {nk_filter_oct, "01234567", "89a"},
        {nk_filter_binary, "01", "2a"},
    };
    for (const row& r : rows) {
        // A filter judges one character by itself, without its place in the text, so a null editor
        // is enough here and a minus sign passes wherever it stands.
        for (const char* p = r.accepted; *p; ++p)
            EXPECT_TRUE(r.filter(nullptr, (nk_rune)*p)) << *p;
        for (const char* p = r.rejected; *p; ++p)
            EXPECT_FALSE(r.filter(nullptr, (nk_rune)*p)) << *p;
    }
    // The ASCII filter's upper bound includes 128; 129 is the first value it refuses.
    EXPECT_TRUE(nk_filter_ascii(nullptr, 128));
    EXPECT_FALSE(nk_filter_ascii(nullptr, 129));
}

TEST(GuiTextEdit, StringsCountCharactersAndRefuseOverflow)
{
    // Eight bytes of fixed storage that cannot grow, small enough for the inserts below to reach
    // the limit.
    char mem[8];
    nk_str s;
    nk_str_init_fixed(&s, mem, sizeof mem);
    // Append returns bytes: "a", a two-byte e-acute and "z" are 4 bytes but 3 characters.
    EXPECT_EQ(nk_str_append_str_char(&s, "a\xc3\xa9z"), 4);
    EXPECT_EQ(nk_str_len(&s), 3);
    EXPECT_EQ(nk_str_len_char(&s), 4);
    EXPECT_EQ(nk_str_rune_at(&s, 1), 0xe9u);
    // Position and count are both in characters here: one euro sign goes in before the e-acute,
    // and its 3 bytes take the string from 4 to 7.
    EXPECT_EQ(nk_str_insert_text_utf8(&s, 1, "\xe2\x82\xac", 1), 1);
    EXPECT_EQ(nk_str_len_char(&s), 7);
    // Here the length is in bytes: 7 + 2 = 9 exceeds the 8 available, so nothing is inserted, not
    // even the one byte that would fit.
    EXPECT_EQ(nk_str_insert_at_rune(&s, 0, "xy", 2), 0) << "does not fit: unchanged";
    EXPECT_EQ(nk_str_len_char(&s), 7);
    // Removes two characters from index 1, the euro sign and the e-acute, 5 bytes in all.
    nk_str_delete_runes(&s, 1, 2);
    EXPECT_EQ(std::string(nk_str_get_const(&s), (size_t)nk_str_len_char(&s)), "az");
    // Asking for more characters than the two that are left empties the string.
    nk_str_remove_runes(&s, 5);
    EXPECT_EQ(nk_str_len(&s), 0);
}

} // namespace
