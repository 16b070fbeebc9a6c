/* nk_textedit.cpp - the text editor (nk_textedit_*): caret and selection
 * moves, typing under the field's rules, clipboard paste, and an undo history
 * of NK_TEXTEDIT_UNDOSTATECOUNT records over NK_TEXTEDIT_UNDOCHARCOUNT saved
 * characters. Positions are in characters; rows break only at newlines.
 */
#include <algorithm>

#include "gui/nk_edit_internal.hpp"

using namespace lx::gui;

namespace {

// Keeps the text, caret, selection and edit history of a field in one nk_text_edit that the
// functions here share. Pointer input goes through locate_coord to a character index; keys go
// through textedit_key to a caret move, a deletion or a history step; typing and paste put
// characters in under one acceptance test. An edit that removes characters has to be recorded
// before the text changes, since the record copies them from it. Undo pops a record, writes its
// mirror image on the redo side and then changes the text; redo does the reverse.
constexpr short undo_records = NK_TEXTEDIT_UNDOSTATECOUNT;
constexpr short undo_chars = NK_TEXTEDIT_UNDOCHARCOUNT;
constexpr nk_rune del_char = 127;

int text_len(const struct nk_text_edit* e) { return e->string.len; }
nk_rune rune_at(const struct nk_text_edit* e, int i) { return nk_str_rune_at(&e->string, i); }
bool has_selection(const struct nk_text_edit* e) { return e->select_start != e->select_end; }

// Brings caret and selection back into 0..length in case the string has become shorter than they
// remember. With 5 characters left, a selection 7..9 becomes 5..5, which counts as none.
void clamp_state(struct nk_text_edit* e)
{
    int n = text_len(e);
    e->select_start = std::clamp(e->select_start, 0, n);
    e->select_end = std::clamp(e->select_end, 0, n);
    if (e->select_start == e->select_end)
        e->cursor = std::clamp(e->cursor, 0, n);
    e->cursor = std::clamp(e->cursor, 0, n);
}

/* ---- undo history: undo records grow up from 0, redo records down from the
 * end; saved characters likewise in `undo_char`. ---- */

void undo_clear(struct nk_text_undo_state* u)
{
    // The redo points start one past the last slot because redo_point names the newest redo record
    // and is lowered before a write. Saved characters stay in the array; the points alone decide
    // what counts.
    u->undo_point = 0;
    u->undo_char_point = 0;
    u->redo_point = undo_records;
    u->redo_char_point = undo_chars;
}

// Redo records hold positions in the text as an undo left it. A new edit makes them stale, so
// undo_push calls this unless the edit is itself a redo.
void undo_flush_redo(struct nk_text_undo_state* u)
{
    u->redo_point = undo_records;
    u->redo_char_point = undo_chars;
}

/* Drops the oldest undo record and its saved characters. */
void undo_discard_oldest(struct nk_text_undo_state* u)
{
    if (u->undo_point <= 0)
        return;
    int n = u->undo_rec[0].delete_length;
    if (u->undo_rec[0].char_storage >= 0 && n > 0) {
        // The lowered undo_char_point then serves as the number of runes to move. With records of
        // 3 and 2 saved runes it goes from 5 to 2, two runes slide down to 0, and the second
        // record's char_storage drops from 3 to 0.
        u->undo_char_point = (short)(u->undo_char_point - n);
        std::memmove(u->undo_char, u->undo_char + n, (size_t)u->undo_char_point * sizeof(nk_rune));
        // Records that saved nothing carry -1 and must keep it, so only real offsets are shifted.
        for (int i = 1; i < u->undo_point; ++i)
            if (u->undo_rec[i].char_storage >= 0)
                u->undo_rec[i].char_storage = (short)(u->undo_rec[i].char_storage - n);
    }
    u->undo_point--;
    std::memmove(u->undo_rec, u->undo_rec + 1, (size_t)u->undo_point * sizeof(u->undo_rec[0]));
}

/* A record for an edit at `where` that removes `removed` characters (saved
 * from the text now) and puts `inserted` in their place. Space is made by
 * dropping the oldest records; an edit too large to save empties the history. */
void undo_push(struct nk_text_edit* e, int where, int removed, int inserted, bool keep_redo)
{
    struct nk_text_undo_state* u = &e->undo;
    if (!keep_redo)
        undo_flush_redo(u);
    // Lengths are stored as short, so a longer insertion can't be described. Skipping just this
    // record would leave older ones pointing at positions the edit has shifted, hence the full
    // clear.
    if (removed > undo_chars || removed < 0 || inserted > 0x7fff) {
        undo_clear(u);
        return;
    }
    // The two stacks share each array and must not cross. Old undo records give way one at a time
    // until a record slot and `removed` runes fit below the redo side.
    while (u->undo_point > 0 &&
           (u->undo_point >= u->redo_point || u->undo_char_point + removed > u->redo_char_point))
        undo_discard_oldest(u);
    // Reached with an empty undo stack when kept redo records still take the room.
    if (u->undo_point >= u->redo_point || u->undo_char_point + removed > u->redo_char_point) {
        undo_clear(u);
        return;
    }
    // The record tells how to go back: take out insert_length characters at `where`, then put in
    // the delete_length saved ones. Overwriting the b of "abc" gives where 1, both lengths 1 and a
    // saved b.
    struct nk_text_undo_record* r = &u->undo_rec[u->undo_point++];
    r->where = where;
    r->insert_length = (short)inserted;
    r->delete_length = (short)removed;
    r->char_storage = removed ? u->undo_char_point : (short)-1;
    for (int i = 0; i < removed; ++i)
        u->undo_char[u->undo_char_point + i] = rune_at(e, where + i);
    u->undo_char_point = (short)(u->undo_char_point + removed);
}

/* Replaces `remove` characters at `where` by the saved runes. */
void apply_record(struct nk_text_edit* e, int where, int remove, const nk_rune* runes, int count)
{
    nk_str_delete_runes(&e->string, where, remove);
    if (count > 0)
        nk_str_insert_text_runes(&e->string, where, runes, count);
}

/* ---- insertion and deletion with undo ---- */

void delete_at(struct nk_text_edit* e, int where, int len)
{
    /* `where` is checked first: text_len - INT_MIN overflows. */
    if (where < 0 || len <= 0 || where >= text_len(e))
        return;
    // Cuts a length that runs past the end: with 3 characters, where 1 and len 10 give 2.
    // undo_push reads exactly len characters, so it needs the cut value.
    len = std::min(len, text_len(e) - where);
    undo_push(e, where, len, 0, false);
    nk_str_delete_runes(&e->string, where, len);
    e->has_preferred_x = 0;
}

/* Inserts one character's bytes at the caret; false when it does not fit. */
bool insert_glyph(struct nk_text_edit* e, const char* glyph, int n)
{
    // The caret stays put even on success, so the typing path can record the edit at the old
    // position before advancing.
    return nk_str_insert_at_rune(&e->string, e->cursor, glyph, n) != 0;
}

// DEL and, in a single-line field, a newline are refused before the filter is asked, so no filter
// can let them in. A null filter accepts the rest.
bool accept_typed(const struct nk_text_edit* e, nk_rune r)
{
    if (r == del_char || (r == '\n' && e->single_line))
        return false;
    return !e->filter || e->filter(e, r);
}

/* ---- rows ---- */

struct row_span {
    int first, count; /* count includes the trailing newline, if any */
};

// Scans from the start for the last newline before `index`, then on to the row's end. In "ab\ncd"
// index 1 or 2 gives {0, 3} and index 3 gives {3, 2}. An index at the end, right after a closing
// newline, gives an empty row.
row_span row_of(const struct nk_text_edit* e, int index)
{
    int n = text_len(e);
    if (e->single_line)
        return {0, n};
    int first = 0;
    for (int i = 0; i < n && i < index; ++i)
        if (rune_at(e, i) == '\n')
            first = i + 1;
    int end = first;
    while (end < n && rune_at(e, end) != '\n')
        ++end;
    return {first, (end < n ? end + 1 : end) - first};
}

// The last caret position of the row, in front of its newline: row {0, 3} of "ab\ncd" gives 2.
int row_visible_end(const struct nk_text_edit* e, row_span r)
{
    int end = r.first + r.count;
    if (r.count > 0 && end <= text_len(e) && rune_at(e, end - 1) == '\n')
        --end;
    return end;
}

float chars_width(const struct nk_text_edit* e, int from, int to, const edit_metrics& m)
{
    if (to <= from)
        return 0;
    // Positions count characters but text_width takes bytes, so both ends become pointers first.
    // The end of the text has no character to look up, hence the byte length there.
    const char* a = nk_str_at_const(&e->string, from, nullptr, nullptr);
    const char* b = to >= text_len(e) ? nk_str_get_const(&e->string) + nk_str_len_char(&e->string)
                                      : nk_str_at_const(&e->string, to, nullptr, nullptr);
    return a && b ? text_width(m.font, a, (int)(b - a)) : 0;
}

/* The character boundary nearest to x inside a row (half-character rule). */
int index_in_row(const struct nk_text_edit* e, row_span r, float x, const edit_metrics& m)
{
    int end = row_visible_end(e, r);
    if (x <= 0)
        return r.first;
    float at = 0;
    // With "abc" and characters 10 wide, x 14 lies left of b's middle at 15 and gives 1, while x
    // 16 gives 2. An x past the last middle falls through to `end`.
    for (int i = r.first; i < end; ++i) {
        float w = chars_width(e, i, i + 1, m);
        if (x < at + w / 2)
            return i;
        at += w;
    }
    return end;
}

int locate_coord(const struct nk_text_edit* e, float x, float y, const edit_metrics& m)
{
    int n = text_len(e);
    // With no rows, or a row height that can't be divided by, the whole text is treated as one row
    // and y is ignored.
    if (e->single_line || m.row_height <= 0)
        return index_in_row(e, {0, n}, x, m);
    if (y < 0)
        return 0;
    int row = float_to_int<int>(y / m.row_height);
    row_span r = row_of(e, 0);
    // Walks down row by row, each starting where the previous count ends. A point below the final
    // row gives the text's end, which is also where the empty row after a closing newline sits.
    for (int i = 0; i < row; ++i) {
        if (r.first + r.count >= n) {
            if (r.count > 0 && rune_at(e, n - 1) == '\n')
                return n; /* the empty last row */
            return n;
        }
        r = row_of(e, r.first + r.count);
    }
    return index_in_row(e, r, x, m);
}

/* ---- moves ---- */

bool is_separator(nk_rune c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x3000;
}
// Index 0 counts as a start whatever character is there; testing it first also keeps i - 1 from
// going negative.
bool is_word_start(const struct nk_text_edit* e, int i)
{
    return i <= 0 || (is_separator(rune_at(e, i - 1)) && !is_separator(rune_at(e, i)));
}
// Steps left at least once, so a caret already at a word start goes on to the one before. In "ab
// cd" 5 gives 3 and 3 gives 0; from 0 the -1 is lifted back to 0.
int word_previous(const struct nk_text_edit* e, int c)
{
    --c;
    while (c > 0 && !is_word_start(e, c))
        --c;
    return std::max(c, 0);
}
// Lands on the start of the next word, not the end of this one: 0 in "ab cd" gives 3. With no
// further word it gives the text's length.
int word_next(const struct nk_text_edit* e, int c)
{
    int n = text_len(e);
    ++c;
    while (c < n && !is_word_start(e, c))
        ++c;
    return std::min(c, n);
}

// Readies a shifted move: without a selection both ends start at the caret; with one, the caret
// goes to select_end, the end that moves.
void prep_selection(struct nk_text_edit* e)
{
    if (!has_selection(e))
        e->select_start = e->select_end = e->cursor;
    else
        e->cursor = e->select_end;
}

/* Moves the caret to `to`: extends the selection with shift, else drops it. */
void move_caret(struct nk_text_edit* e, int to, bool shift)
{
    // Callers may pass one step too far, such as -1 for Left at position 0.
    to = std::clamp(to, 0, text_len(e));
    if (shift) {
        prep_selection(e);
        // select_start stays as the anchor, so a selection may run backwards: Shift+Left from 4
        // gives start 4, end 3. Code that needs the ends in order uses selection_first and
        // selection_last.
        e->select_end = e->cursor = to;
    } else {
        e->select_start = e->select_end = 0;
        e->cursor = to;
    }
}

int selection_first(const struct nk_text_edit* e)
{
    return std::min(e->select_start, e->select_end);
}
int selection_last(const struct nk_text_edit* e)
{
    return std::max(e->select_start, e->select_end);
}

void move_vertical(struct nk_text_edit* e, bool down, bool shift, const edit_metrics& m)
{
    if (has_selection(e) && !shift) {
        e->cursor = down ? selection_last(e) : selection_first(e);
        e->select_start = e->select_end = 0;
    }
    if (shift)
        prep_selection(e);
    row_span r = row_of(e, e->cursor);
    // The goal x survives a run of vertical moves. With characters 10 wide, a caret at x 50 stops
    // at the end of a two-character row, yet returns to x 50 in a long row below it.
    float goal = e->has_preferred_x ? e->preferred_x : chars_width(e, r.first, e->cursor, m);
    int n = text_len(e);
    int target;
    if (down) {
        // The last row has nothing below it, unless it closes with a newline: then an empty row
        // follows at n.
        if (r.first + r.count >= n &&
            !(r.count > 0 && rune_at(e, n - 1) == '\n' && r.first + r.count == n))
            return;
        row_span next = row_of(e, r.first + r.count);
        if (r.first + r.count == n)
            next = {n, 0};
        target = index_in_row(e, next, goal, m);
    } else {
        if (r.first == 0)
            return;
        // r.first - 1 is the newline that closes the row above, and row_of counts it to that row.
        row_span prev = row_of(e, r.first - 1);
        target = index_in_row(e, prev, goal, m);
    }
    int keep_x = 1;
    move_caret(e, target, shift);
    e->has_preferred_x = (unsigned char)keep_x;
    e->preferred_x = goal;
}

void undo_or_redo(struct nk_text_edit* e, bool redo)
{
    struct nk_text_undo_state* u = &e->undo;
    if (redo ? u->redo_point >= undo_records : u->undo_point <= 0)
        return;
    // Taken by value, because the opposite record may be written into this very slot.
    struct nk_text_undo_record rec =
        redo ? u->undo_rec[u->redo_point] : u->undo_rec[u->undo_point - 1];
    /* The saved characters leave their stack before the opposite record is
     * written, which may need the space. */
    nk_rune saved[NK_TEXTEDIT_UNDOCHARCOUNT];
    int count = rec.delete_length;
    if (count > 0 && rec.char_storage >= 0)
        std::memcpy(saved, u->undo_char + rec.char_storage, (size_t)count * sizeof(nk_rune));
    else
        count = 0;
    if (redo) {
        u->redo_point++;
        u->redo_char_point = (short)(u->redo_char_point + count);
        /* the redone edit is undoable again, without losing the later redos */
        undo_push(e, rec.where, rec.insert_length, count, true);
    } else {
        u->undo_point--;
        u->undo_char_point = (short)(u->undo_char_point - count);
        // What the edit inserted is what redo must put back, so it is read from the text before
        // apply_record removes it. Undoing an a typed at 2 (insert 1, delete 0) leaves a redo
        // record with insert 0, delete 1 and a saved a.
        int removed = rec.insert_length;
        if (u->redo_point > u->undo_point && u->redo_char_point - removed >= u->undo_char_point &&
            removed <= undo_chars) {
            struct nk_text_undo_record* r = &u->undo_rec[--u->redo_point];
            r->where = rec.where;
            r->insert_length = (short)count;
            r->delete_length = (short)removed;
            u->redo_char_point = (short)(u->redo_char_point - removed);
            r->char_storage = removed ? u->redo_char_point : (short)-1;
            for (int i = 0; i < removed; ++i)
                u->undo_char[u->redo_char_point + i] = rune_at(e, rec.where + i);
        } else {
            // Without room for this redo record the older redos go too, since they only fit the
            // text after this one has been redone.
            undo_flush_redo(u);
        }
    }
    apply_record(e, rec.where, rec.insert_length, saved, count);
    e->cursor = rec.where + count;
    e->select_start = e->select_end = 0;
    e->has_preferred_x = 0;
}

} // namespace

namespace lx::gui {

// The string isn't touched, so text already in the field stays while its history goes. The field
// comes out in view mode, where typing, paste, cut and the delete keys do nothing.
void textedit_clear_state(struct nk_text_edit* e, enum nk_text_edit_type type,
                          nk_plugin_filter filter)
{
    undo_clear(&e->undo);
    e->select_start = e->select_end = 0;
    e->cursor = 0;
    e->has_preferred_x = 0;
    e->preferred_x = 0;
    e->cursor_at_end_of_line = 0;
    e->initialized = 1;
    e->single_line = (unsigned char)(type == NK_TEXT_EDIT_SINGLE_LINE);
    e->mode = NK_TEXT_EDIT_MODE_VIEW;
    e->filter = filter;
    e->scrollbar = nk_vec2(0, 0);
}

// Goes the other way from locate_coord: an index becomes a row number and an x within that row. In
// "ab\ncd" index 4 gives row 1 and the width of c.
void textedit_locate(const struct nk_text_edit* e, int index, const edit_metrics& m, float* x,
                     int* row)
{
    int rows = 0, first = 0;
    if (!e->single_line)
        for (int i = 0; i < index && i < text_len(e); ++i)
            if (rune_at(e, i) == '\n') {
                ++rows;
                first = i + 1;
            }
    *row = rows;
    *x = chars_width(e, first, index, m);
}

void textedit_click(struct nk_text_edit* e, float x, float y, const edit_metrics& m)
{
    e->cursor = locate_coord(e, x, y, m);
    e->select_start = e->select_end = e->cursor;
    e->has_preferred_x = 0;
}

void textedit_drag(struct nk_text_edit* e, float x, float y, const edit_metrics& m)
{
    int p = locate_coord(e, x, y, m);
    // The first drag takes the caret as its anchor; later ones keep select_start, so the pointer
    // can cross back over it.
    if (e->select_start == e->select_end)
        e->select_start = e->cursor;
    e->cursor = e->select_end = p;
}

void textedit_key(struct nk_text_edit* e, enum nk_keys key, bool shift, const edit_metrics& m)
{
    // The cases below index the text with these positions, so they must be in range first.
    clamp_state(e);
    bool keep_x = false;
    switch (key) {
    // Insert and replace are entered from view mode only; going from one to the other takes a
    // reset in between.
    case NK_KEY_TEXT_INSERT_MODE:
        if (e->mode == NK_TEXT_EDIT_MODE_VIEW)
            e->mode = NK_TEXT_EDIT_MODE_INSERT;
        break;
    case NK_KEY_TEXT_REPLACE_MODE:
        if (e->mode == NK_TEXT_EDIT_MODE_VIEW)
            e->mode = NK_TEXT_EDIT_MODE_REPLACE;
        break;
    case NK_KEY_TEXT_RESET_MODE:
        if (e->mode == NK_TEXT_EDIT_MODE_INSERT || e->mode == NK_TEXT_EDIT_MODE_REPLACE)
            e->mode = NK_TEXT_EDIT_MODE_VIEW;
        break;
    case NK_KEY_TEXT_UNDO:
        undo_or_redo(e, false);
        break;
    case NK_KEY_TEXT_REDO:
        undo_or_redo(e, true);
        break;
    case NK_KEY_TEXT_SELECT_ALL:
        nk_textedit_select_all(e);
        break;
    case NK_KEY_LEFT:
    case NK_KEY_RIGHT: {
        bool right = key == NK_KEY_RIGHT;
        // Without shift an arrow key collapses the selection to its edge on that side and steps no
        // further.
        if (has_selection(e) && !shift)
            move_caret(e, right ? selection_last(e) : selection_first(e), false);
        else
            move_caret(e, e->cursor + (right ? 1 : -1), shift);
        break;
    }
    case NK_KEY_TEXT_WORD_LEFT:
    case NK_KEY_TEXT_WORD_RIGHT: {
        bool right = key == NK_KEY_TEXT_WORD_RIGHT;
        // The target is measured from the moving end, because move_caret syncs the caret to
        // select_end only after the target is known.
        int from = shift && has_selection(e) ? e->select_end : e->cursor;
        move_caret(e, right ? word_next(e, from) : word_previous(e, from), shift);
        break;
    }
    case NK_KEY_UP:
    case NK_KEY_DOWN:
        if (e->single_line) {
            // A single-line field has no rows to cross, so Up and Down act as Left and Right.
            textedit_key(e, key == NK_KEY_UP ? NK_KEY_LEFT : NK_KEY_RIGHT, shift, m);
            return;
        }
        move_vertical(e, key == NK_KEY_DOWN, shift, m);
        keep_x = true;
        break;
    case NK_KEY_DEL:
        if (e->mode == NK_TEXT_EDIT_MODE_VIEW)
            break;
        if (has_selection(e))
            nk_textedit_delete_selection(e);
        else if (e->cursor < text_len(e))
            delete_at(e, e->cursor, 1);
        break;
    case NK_KEY_BACKSPACE:
        if (e->mode == NK_TEXT_EDIT_MODE_VIEW)
            break;
        if (has_selection(e)) {
            nk_textedit_delete_selection(e);
        } else if (e->cursor > 0) {
            delete_at(e, e->cursor - 1, 1);
            // delete_at leaves the caret alone, so backspace steps it back itself.
            e->cursor--;
        }
        break;
    case NK_KEY_TEXT_START:
    case NK_KEY_TEXT_END:
        move_caret(e, key == NK_KEY_TEXT_START ? 0 : text_len(e), shift);
        break;
    case NK_KEY_TEXT_LINE_START:
    case NK_KEY_TEXT_LINE_END: {
        int from = shift && has_selection(e) ? e->select_end : e->cursor;
        row_span r = row_of(e, from);
        move_caret(e, key == NK_KEY_TEXT_LINE_START ? r.first : row_visible_end(e, r), shift);
        break;
    }
    default:
        return;
    }
    if (!keep_x)
        e->has_preferred_x = 0;
}

} // namespace lx::gui

extern "C" {

LX_API void nk_textedit_init(struct nk_text_edit* e, const struct nk_allocator* alloc, nk_size size)
{
    if (!e || !alloc)
        return;
    // Wipes whatever string the struct held, so a field already in use needs nk_textedit_free
    // first.
    std::memset(e, 0, sizeof(*e));
    textedit_clear_state(e, NK_TEXT_EDIT_SINGLE_LINE, nullptr);
    nk_str_init(&e->string, alloc, size);
}

LX_API void nk_textedit_init_fixed(struct nk_text_edit* e, void* memory, nk_size size)
{
    if (!e || !memory || !size)
        return;
    std::memset(e, 0, sizeof(*e));
    textedit_clear_state(e, NK_TEXT_EDIT_SINGLE_LINE, nullptr);
    // The string lives in the caller's memory, which has to outlast the field.
    nk_str_init_fixed(&e->string, memory, size);
}

LX_API void nk_textedit_free(struct nk_text_edit* e)
{
    if (e)
        nk_str_free(&e->string);
}

LX_API void nk_textedit_delete(struct nk_text_edit* e, int where, int len)
{
    if (e)
        delete_at(e, where, len);
}

// With no selection this only clamps the positions, so typing and paste can call it
// unconditionally.
LX_API void nk_textedit_delete_selection(struct nk_text_edit* e)
{
    if (!e)
        return;
    clamp_state(e);
    if (!has_selection(e))
        return;
    int first = selection_first(e);
    delete_at(e, first, selection_last(e) - first);
    e->cursor = e->select_start = e->select_end = first;
    e->has_preferred_x = 0;
}

// Leaves the caret where it was; a shifted move afterwards goes on from select_end.
LX_API void nk_textedit_select_all(struct nk_text_edit* e)
{
    if (!e)
        return;
    e->select_start = 0;
    e->select_end = text_len(e);
}

// Copies nothing, so a caller who wants the text on the clipboard must take it beforehand.
LX_API nk_bool nk_textedit_cut(struct nk_text_edit* e)
{
    if (!e || e->mode == NK_TEXT_EDIT_MODE_VIEW || !has_selection(e))
        return nk_false;
    nk_textedit_delete_selection(e);
    return nk_true;
}

/* Typed text: each character goes through the field's rules; in replace mode
 * with no selection it overwrites the character at the caret. */
LX_API void nk_textedit_text(struct nk_text_edit* e, const char* text, int total_len)
{
    if (!e || !text || total_len <= 0 || e->mode == NK_TEXT_EDIT_MODE_VIEW)
        return;
    int at = 0;
    while (at < total_len) {
        nk_rune r = 0;
        // `at` advances in bytes while the caret counts characters: é takes 2 bytes but moves the
        // caret by 1.
        int n = nk_utf_decode(text + at, &r, total_len - at);
        if (n <= 0)
            break;
        const char* glyph = text + at;
        at += n;
        if (!accept_typed(e, r))
            continue;
        if (!has_selection(e) && e->cursor < text_len(e) && e->mode == NK_TEXT_EDIT_MODE_REPLACE) {
            // Recorded first, while the character about to be overwritten can still be read.
            undo_push(e, e->cursor, 1, 1, false);
            nk_str_delete_runes(&e->string, e->cursor, 1);
            if (insert_glyph(e, glyph, n))
                e->cursor++;
        } else {
            // The removed selection gets a record of its own, so undoing a character typed over it
            // takes two steps.
            nk_textedit_delete_selection(e);
            if (insert_glyph(e, glyph, n)) {
                undo_push(e, e->cursor, 0, 1, false);
                e->cursor++;
            }
        }
        e->has_preferred_x = 0;
    }
}

/* Pasted text follows the typing rules (filter, DEL, newline in a single-line
 * field) and goes in as whole characters; the caret moves past the characters
 * actually inserted, however many bytes they take. */
LX_API nk_bool nk_textedit_paste(struct nk_text_edit* e, char const* text, int len)
{
    if (!e || !text || len <= 0 || e->mode == NK_TEXT_EDIT_MODE_VIEW)
        return nk_false;
    clamp_state(e);
    nk_textedit_delete_selection(e);
    int where = e->cursor, inserted = 0, at = 0;
    while (at < len) {
        nk_rune r = 0;
        int n = nk_utf_decode(text + at, &r, len - at);
        // A zero rune ends the paste even if len reaches further.
        if (n <= 0 || !r)
            break;
        const char* glyph = text + at;
        at += n;
        if (!accept_typed(e, r))
            continue;
        if (!insert_glyph(e, glyph, n))
            break;
        e->cursor++;
        ++inserted;
    }
    // One record covers the whole paste: "a\nb" in a single-line field inserts 2 characters, and
    // one undo removes both.
    if (inserted)
        undo_push(e, where, 0, inserted, false);
    e->has_preferred_x = 0;
    return inserted > 0;
}

LX_API void nk_textedit_undo(struct nk_text_edit* e)
{
    if (e)
        undo_or_redo(e, false);
}

LX_API void nk_textedit_redo(struct nk_text_edit* e)
{
    if (e)
        undo_or_redo(e, true);
}

LX_API nk_bool nk_filter_default(const struct nk_text_edit*, nk_rune) { return nk_true; }
LX_API nk_bool nk_filter_ascii(const struct nk_text_edit*, nk_rune u) { return u <= 128; }
// Filters see one character at a time, not the number as a whole: "1-.5" passes, so the text still
// has to be parsed where it is used.
LX_API nk_bool nk_filter_float(const struct nk_text_edit*, nk_rune u)
{
    return (u >= '0' && u <= '9') || u == '.' || u == '-';
}
LX_API nk_bool nk_filter_decimal(const struct nk_text_edit*, nk_rune u)
{
    return (u >= '0' && u <= '9') || u == '-';
}
LX_API nk_bool nk_filter_hex(const struct nk_text_edit*, nk_rune u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
LX_API nk_bool nk_filter_oct(const struct nk_text_edit*, nk_rune u) { return u >= '0' && u <= '7'; }
LX_API nk_bool nk_filter_binary(const struct nk_text_edit*, nk_rune u)
{
    return u == '0' || u == '1';
}

} // extern "C"
