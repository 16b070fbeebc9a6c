/* nk_str.cpp - UTF-8 strings in a memory buffer (nk_str_*), the text store of
 * the text editor. Positions named "char" are bytes, "rune" are characters;
 * `len` always counts characters. A fixed buffer refuses what does not fit and
 * leaves the string unchanged.
 */
#include <algorithm>

#include "gui/nk_internal.hpp"

using namespace lx::gui;

namespace {

// Stores UTF-8 text as bytes packed at the front of a buffer, with no terminator. Two lengths
// describe it and must always agree: buffer.allocated is the size in bytes and s->len the number
// of characters. Text enters through nk_str_insert_at_char() and leaves piecemeal through
// nk_str_delete_chars(), which both recount s->len; the other insert, append, delete and remove
// calls translate their positions and lengths and end up in those two. Character positions are
// found by decoding from the start, so their cost grows with the position.
char* str_base(const struct nk_str* s) { return (char*)s->buffer.memory.ptr; }
int str_bytes(const struct nk_str* s) { return (int)s->buffer.allocated; }

/* Byte offset of character `pos`, or -1 when out of range (pos == len gives
 * the end). */
int rune_offset(const struct nk_str* s, int pos)
{
    if (pos < 0 || pos > s->len)
        return -1;
    const char* base = str_base(s);
    int bytes = str_bytes(s), off = 0;
    for (int i = 0; i < pos && off < bytes; ++i) {
        nk_rune r;
        int n = nk_utf_decode(base + off, &r, bytes - off);
        // A byte that cannot be decoded counts as one step, so the walk always advances. In "aéb",
        // which takes 4 bytes, position 2 gives offset 3 and position 3 gives 4, the end.
        off += n > 0 ? n : 1;
    }
    return off;
}

} // namespace

extern "C" {

LX_API void nk_str_init(struct nk_str* s, const struct nk_allocator* alloc, nk_size size)
{
    if (!s)
        return;
    nk_buffer_init(&s->buffer, alloc, size);
    s->len = 0;
}
LX_API void nk_str_init_fixed(struct nk_str* s, void* memory, nk_size size)
{
    if (!s)
        return;
    nk_buffer_init_fixed(&s->buffer, memory, size);
    s->len = 0;
}
LX_API void nk_str_clear(struct nk_str* s)
{
    if (!s)
        return;
    nk_buffer_clear(&s->buffer);
    // The character count lives outside the buffer, so whatever resets the buffer must reset it
    // too.
    s->len = 0;
}
LX_API void nk_str_free(struct nk_str* s)
{
    if (!s)
        return;
    nk_buffer_free(&s->buffer);
    s->len = 0;
}

LX_API int nk_str_insert_at_char(struct nk_str* s, int pos, const char* str, int len)
{
    // Position and length are in bytes here, and a position equal to the size appends. Nothing
    // keeps pos from falling inside a character; callers with character positions use
    // nk_str_insert_at_rune().
    if (!s || !str || len <= 0 || pos < 0 || pos > str_bytes(s))
        return 0;
    int old = str_bytes(s);
    if (!buffer_alloc(&s->buffer, NK_BUFFER_FRONT, (nk_size)len, 0))
        return 0;
    // Read only after the allocation, since a buffer that grows may move its memory.
    char* base = str_base(s);
    // The tail has to move before the new bytes are written over its old place, and the two ranges
    // may overlap. Inserting 2 bytes at 1 in "abcd" moves "bcd" from offset 1 to 3.
    std::memmove(base + pos + len, base + pos, (size_t)(old - pos));
    std::memmove(base + pos, str, (size_t)len);
    // The whole text is recounted because inserted bytes can split a character or complete one, so
    // adding up the counts could be wrong.
    s->len = nk_utf_len(base, str_bytes(s));
    return len;
}
LX_API int nk_str_insert_at_rune(struct nk_str* s, int pos, const char* str, int len)
{
    if (!s)
        return 0;
    int off = rune_offset(s, pos);
    return off < 0 ? 0 : nk_str_insert_at_char(s, off, str, len);
}
LX_API int nk_str_insert_text_char(struct nk_str* s, int pos, const char* str, int len)
{
    // Despite the name, both pos and len count characters here.
    return nk_str_insert_text_utf8(s, pos, str, len);
}
LX_API int nk_str_insert_str_char(struct nk_str* s, int pos, const char* str)
{
    // The byte length serves as an upper bound on the characters, and the loop in
    // nk_str_insert_text_utf8() stops at the terminator: "aé" passes 3 but inserts 2.
    return nk_str_insert_text_utf8(s, pos, str, nk_strlen(str));
}
/* Inserts `runes` characters of UTF-8 text at character `pos`; returns them. */
LX_API int nk_str_insert_text_utf8(struct nk_str* s, int pos, const char* str, int runes)
{
    if (!s || !str || runes <= 0)
        return 0;
    int bytes = 0;
    for (int i = 0; i < runes; ++i) {
        nk_rune r;
        int n = nk_utf_decode(str + bytes, &r, NK_UTF_SIZE);
        if (n <= 0 || !r)
            break;
        bytes += n;
    }
    // The byte insert returns bytes, so its result only tells success; the characters are counted
    // separately for the caller.
    return nk_str_insert_at_rune(s, pos, str, bytes) ? nk_utf_len(str, bytes) : 0;
}
LX_API int nk_str_insert_str_utf8(struct nk_str* s, int pos, const char* str)
{
    return str ? nk_str_insert_text_utf8(s, pos, str, nk_utf_len(str, nk_strlen(str))) : 0;
}
LX_API int nk_str_insert_text_runes(struct nk_str* s, int pos, const nk_rune* runes, int len)
{
    if (!s || !runes || len <= 0)
        return 0;
    int done = 0;
    for (int i = 0; i < len; ++i) {
        char glyph[NK_UTF_SIZE];
        int n = nk_utf_encode(runes[i], glyph, NK_UTF_SIZE);
        // Each character is inserted on its own, and the first that cannot be encoded or placed
        // ends the loop while those before it stay. With 3 bytes free in a fixed buffer, 'a', 'é',
        // 'b' inserts two and returns 2.
        if (n <= 0 || !nk_str_insert_at_rune(s, pos + i, glyph, n))
            break;
        ++done;
    }
    return done;
}
LX_API int nk_str_insert_str_runes(struct nk_str* s, int pos, const nk_rune* runes)
{
    int n = 0;
    // A null pointer counts as 0 characters, which the call below turns into a result of 0.
    while (runes && runes[n])
        ++n;
    return nk_str_insert_text_runes(s, pos, runes, n);
}

// Works in bytes and returns bytes, unlike the other append calls except nk_str_append_str_char(),
// which relies on it.
LX_API int nk_str_append_text_char(struct nk_str* s, const char* str, int len)
{
    return s ? nk_str_insert_at_char(s, str_bytes(s), str, len) : 0;
}
LX_API int nk_str_append_str_char(struct nk_str* s, const char* str)
{
    return nk_str_append_text_char(s, str, nk_strlen(str));
}
LX_API int nk_str_append_text_utf8(struct nk_str* s, const char* str, int runes)
{
    return s ? nk_str_insert_text_utf8(s, s->len, str, runes) : 0;
}
LX_API int nk_str_append_str_utf8(struct nk_str* s, const char* str)
{
    return s ? nk_str_insert_str_utf8(s, s->len, str) : 0;
}
LX_API int nk_str_append_text_runes(struct nk_str* s, const nk_rune* runes, int len)
{
    return s ? nk_str_insert_text_runes(s, s->len, runes, len) : 0;
}
LX_API int nk_str_append_str_runes(struct nk_str* s, const nk_rune* runes)
{
    return s ? nk_str_insert_str_runes(s, s->len, runes) : 0;
}

LX_API void nk_str_delete_chars(struct nk_str* s, int pos, int len)
{
    if (!s || len <= 0 || pos < 0 || pos >= str_bytes(s))
        return;
    int bytes = str_bytes(s);
    // A length past the end is cut to what is there. Deleting 3 bytes at 2 from "abcdef" moves the
    // single byte "f" to offset 2 and leaves a size of 3.
    len = std::min(len, bytes - pos);
    char* base = str_base(s);
    std::memmove(base + pos, base + pos + len, (size_t)(bytes - pos - len));
    s->buffer.allocated -= (nk_size)len;
    s->len = nk_utf_len(base, str_bytes(s));
}
LX_API void nk_str_delete_runes(struct nk_str* s, int pos, int len)
{
    if (!s || len <= 0 || pos < 0 || pos >= s->len)
        return;
    // Both offsets are taken before anything is deleted. Removing 1 character at 1 from "aéb"
    // gives offsets 1 and 3, so 2 bytes go.
    int begin = rune_offset(s, pos);
    int end = rune_offset(s, std::min(s->len, pos + len));
    nk_str_delete_chars(s, begin, end - begin);
}
LX_API void nk_str_remove_chars(struct nk_str* s, int len)
{
    // Asking for more than there is empties the string: the start stops at 0 and the delete cuts
    // the length.
    if (s && len > 0)
        nk_str_delete_chars(s, std::max(0, str_bytes(s) - len), len);
}
LX_API void nk_str_remove_runes(struct nk_str* s, int len)
{
    if (s && len > 0)
        nk_str_delete_runes(s, std::max(0, s->len - len), len);
}

LX_API const char* nk_str_at_char_const(const struct nk_str* s, int pos)
{
    // A position equal to the size is allowed and gives the end pointer, which must not be read.
    if (!s || pos < 0 || pos > str_bytes(s) || !str_base(s))
        return nullptr;
    return str_base(s) + pos;
}
LX_API char* nk_str_at_char(struct nk_str* s, int pos)
{
    return (char*)nk_str_at_char_const(s, pos);
}
LX_API const char* nk_str_at_const(const struct nk_str* s, int pos, nk_rune* unicode, int* len)
{
    // The outputs are cleared first, so a failed call leaves 0 in both. Unlike rune_offset(), the
    // end position is refused, as no character starts there.
    if (unicode)
        *unicode = 0;
    if (len)
        *len = 0;
    if (!s || pos < 0 || pos >= s->len)
        return nullptr;
    int off = rune_offset(s, pos);
    const char* p = str_base(s) + off;
    nk_rune r = 0;
    int n = nk_utf_decode(p, &r, str_bytes(s) - off);
    if (unicode)
        *unicode = r;
    if (len)
        *len = n;
    return p;
}
LX_API char* nk_str_at_rune(struct nk_str* s, int pos, nk_rune* unicode, int* len)
{
    return (char*)nk_str_at_const(s, pos, unicode, len);
}
// Gives 0 for a position out of range.
LX_API nk_rune nk_str_rune_at(const struct nk_str* s, int pos)
{
    nk_rune r = 0;
    nk_str_at_const(s, pos, &r, nullptr);
    return r;
}
// An empty string gives null, not a pointer to "". Otherwise the text must be read together with
// nk_str_len_char(), as no terminator follows it, and the pointer may go stale after the next
// insert.
LX_API char* nk_str_get(struct nk_str* s) { return s && s->len ? str_base(s) : nullptr; }
LX_API const char* nk_str_get_const(const struct nk_str* s)
{
    return s && s->len ? str_base(s) : nullptr;
}
LX_API int nk_str_len(const struct nk_str* s) { return s ? s->len : 0; }
LX_API int nk_str_len_char(const struct nk_str* s) { return s ? str_bytes(s) : 0; }

} // extern "C"
