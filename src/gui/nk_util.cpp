/* nk_util.cpp - rectangles, strings, UTF-8, the identity hash and the small
 * value constructors of the toolkit.
 */
#include <algorithm>
#include <cctype>

#include "gui/nk_internal.hpp"

namespace lx::gui {

// Without overlap the size on that axis is 0, never negative: {0, 0, 10, 10} and {20, 0, 5, 5}
// give x 20, width 0 and height 5.
struct nk_rect rect_intersect(struct nk_rect a, struct nk_rect box)
{
    float x0 = std::max(a.x, box.x), y0 = std::max(a.y, box.y);
    float x1 = std::min(a.x + a.w, box.x + box.w), y1 = std::min(a.y + a.h, box.y + box.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

struct nk_rect rect_shrink(struct nk_rect r, float amount) { return rect_pad(r, {amount, amount}); }

// The size is first raised to twice the padding, so the result cannot have a negative size. A
// width of 6 with padding 5 counts as 10 and ends as 0, with x moved by 5.
struct nk_rect rect_pad(struct nk_rect r, struct nk_vec2 pad)
{
    r.w = std::max(r.w, 2 * pad.x);
    r.h = std::max(r.h, 2 * pad.y);
    return {r.x + pad.x, r.y + pad.y, r.w - 2 * pad.x, r.h - 2 * pad.y};
}

// Rounds toward zero, so -1.5 becomes -1. Position and size are cut separately, which can move the
// far edge by more than one: x 1.6 and width 2.6 end at 4.2 before and at 3 after.
struct nk_rect rect_truncate(struct nk_rect r)
{
    return {std::trunc(r.x), std::trunc(r.y), std::trunc(r.w), std::trunc(r.h)};
}

} // namespace lx::gui

using namespace lx::gui;

namespace {

// In these four tables, entry n from 1 to 4 belongs to sequences of n bytes: the mask and value
// that identify the lead byte, and the smallest and largest code point that length may carry.
constexpr unsigned char utf_mask[5] = {0xC0, 0x80, 0xE0, 0xF0, 0xF8};
constexpr unsigned char utf_byte[5] = {0x80, 0, 0xC0, 0xE0, 0xF0};
constexpr nk_rune utf_min[5] = {0, 0, 0x80, 0x800, 0x10000};
constexpr nk_rune utf_max[5] = {0x10FFFF, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};

// Returns 0 for a byte that cannot start a sequence, such as a continuation byte. For 0xE2 the
// masks of lengths 1 and 2 fail, and 0xE2 & 0xF0 = 0xE0 gives 3.
int utf_sequence_length(unsigned char c)
{
    for (int i = 1; i < 5; ++i)
        if ((c & utf_mask[i]) == utf_byte[i])
            return i;
    return 0;
}

/* Backtracking match of the small pattern language of nk_strfilter: '.' any
 * character, 'c*' zero or more of c, '^' and '$' anchors. */
bool filter_here(const char* re, const char* text);
// Tries the rest of the pattern before taking another character, so zero repetitions are covered
// and the shortest run wins. For "a*b" on "aab" it tries "b" against "aab", "ab" and then "b",
// which matches.
bool filter_star(int c, const char* re, const char* text)
{
    do {
        if (filter_here(re, text))
            return true;
    } while (*text != '\0' && (*text++ == c || c == '.'));
    return false;
}
// Matches at the start of text only, and a used-up pattern succeeds even if text remains. The
// empty test must come first, since it keeps re[1] inside the string. A '$' that is not the last
// character is compared as an ordinary one.
bool filter_here(const char* re, const char* text)
{
    if (re[0] == '\0')
        return true;
    if (re[1] == '*')
        return filter_star(re[0], re + 2, text);
    if (re[0] == '$' && re[1] == '\0')
        return *text == '\0';
    if (*text != '\0' && (re[0] == '.' || re[0] == *text))
        return filter_here(re + 1, text + 1);
    return false;
}

// r must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
nk_uint rotl32(nk_uint x, int r) { return (x << r) | (x >> (32 - r)); }

} // namespace

extern "C" {

LX_API int nk_strlen(const char* str)
{
    if (!str)
        return 0;
    return (int)std::strlen(str);
}

LX_API int nk_stricmp(const char* s1, const char* s2) { return nk_stricmpn(s1, s2, 0x7fffffff); }

// Returns -1, 0 or 1. A null string sorts before a non-null one, and two nulls are equal. With n
// of 0 or less nothing is compared and the result is 0.
LX_API int nk_stricmpn(const char* s1, const char* s2, int n)
{
    if (!s1 || !s2)
        return s1 == s2 ? 0 : (s1 ? 1 : -1);
    for (int i = 0; i < n; ++i) {
        // tolower is undefined for negative values other than EOF, so bytes above 0x7F have to go
        // through unsigned char.
        int a = std::tolower((unsigned char)s1[i]), b = std::tolower((unsigned char)s2[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            break;
    }
    return 0;
}

// Skips spaces only, takes an optional '-' and reads decimal digits; a '+' is not accepted.
// Without digits the result is 0 and *endptr stands after the spaces and sign.
LX_API int nk_strtoi(const char* str, char** endptr)
{
    if (!str) {
        if (endptr)
            *endptr = nullptr;
        return 0;
    }
    const char* p = str;
    while (*p == ' ')
        ++p;
    int neg = 0;
    if (*p == '-') {
        neg = 1;
        ++p;
    }
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past the int range are consumed but no longer added, so value cannot overflow and
        // endptr still lands after the whole number. "99999999999" stops growing at 9999999999 and
        // is clamped to 2147483647.
        if (value < 0x80000000LL)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (endptr)
        *endptr = (char*)p;
    value = neg ? -value : value;
    return (int)std::clamp<long long>(value, -0x7fffffffLL - 1, 0x7fffffffLL);
}

// Parses by hand, so the decimal point is '.' whatever the C locale says. For "2.5e-1" the digits
// give 2, the fraction makes it 2.5 and the exponent scales it to 0.25.
LX_API double nk_strtod(const char* str, char** endptr)
{
    if (!str) {
        if (endptr)
            *endptr = nullptr;
        return 0;
    }
    const char* p = str;
    while (*p == ' ')
        ++p;
    double sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    double value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9') {
            value += (*p++ - '0') * scale;
            scale *= 0.1;
        }
    }
    if (*p == 'e' || *p == 'E') {
        // The exponent is read through q, and p follows only once a digit is found. In "2em" the
        // number is 2 and endptr stays at the 'e'.
        const char* q = p + 1;
        int esign = 1;
        if (*q == '-' || *q == '+')
            esign = *q++ == '-' ? -1 : 1;
        if (*q >= '0' && *q <= '9') {
            int e = 0;
            while (*q >= '0' && *q <= '9') {
                // Stops e at 39999 at most, so it cannot overflow an int; that is already far
                // outside the range of a double. The remaining digits are still skipped.
                if (e < 4000)
                    e = e * 10 + (*q - '0');
                ++q;
            }
            value *= std::pow(10.0, esign * e);
            p = q;
        }
    }
    if (endptr)
        *endptr = (char*)p;
    return sign * value;
}

LX_API float nk_strtof(const char* str, char** endptr) { return (float)nk_strtod(str, endptr); }

LX_API int nk_strfilter(const char* text, const char* regexp)
{
    if (!text || !regexp)
        return 0;
    // An anchored pattern gets one attempt at the start of the text. Otherwise each position is
    // tried, including the empty end, so "$" matches any text and an empty text can still match.
    if (regexp[0] == '^')
        return filter_here(regexp + 1, text);
    do {
        if (filter_here(regexp, text))
            return 1;
    } while (*text++ != '\0');
    return 0;
}

// Takes the first occurrence of each pattern character and never goes back for a better one. For
// "fb" in "foo_bar", 'f' scores 1 + 10, three skipped characters cost 3 and 'b' scores 1 + 10, in
// all 19. Characters after the last match cost nothing. A match can score below zero, so test the
// return value, not the score.
LX_API int nk_strmatch_fuzzy_text(const char* str, int str_len, const char* pattern, int* out_score)
{
    if (!str || !pattern) {
        if (out_score)
            *out_score = 0;
        return 0;
    }
    /* Every pattern character must appear in order (any case); adjacent
     * matches and matches at word starts score, skipped characters cost. */
    int score = 0, matched_prev = 0, p = 0;
    for (int i = 0; i < str_len && pattern[p]; ++i) {
        unsigned char c = (unsigned char)str[i];
        if (std::tolower(c) == std::tolower((unsigned char)pattern[p])) {
            score += 1;
            if (matched_prev)
                score += 5;
            // A word starts at the beginning, after a space or underscore, or at an upper-case
            // letter following a lower-case one. Testing i == 0 first keeps str[i - 1] in range.
            if (i == 0 || str[i - 1] == ' ' || str[i - 1] == '_' ||
                (std::isupper(c) && std::islower((unsigned char)str[i - 1])))
                score += 10;
            matched_prev = 1;
            ++p;
        } else {
            score -= 1;
            matched_prev = 0;
        }
    }
    int ok = pattern[p] == '\0';
    if (out_score)
        *out_score = ok ? score : 0;
    return ok;
}

LX_API int nk_strmatch_fuzzy_string(char const* str, char const* pattern, int* out_score)
{
    return nk_strmatch_fuzzy_text(str, nk_strlen(str), pattern, out_score);
}

// Returns the number of bytes used, or 0 for empty, truncated or malformed input, with *u then set
// to NK_UTF_INVALID. A loop over text must treat 0 as a stop, or it would never advance. u may be
// null when only the length matters.
LX_API int nk_utf_decode(const char* c, nk_rune* u, int clen)
{
    if (u)
        *u = NK_UTF_INVALID;
    if (!c || clen <= 0)
        return 0;
    int len = utf_sequence_length((unsigned char)c[0]);
    if (len == 0 || len > clen)
        return 0;
    // The inverted mask keeps the payload bits of the lead byte, and each continuation byte adds
    // six more. E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    nk_rune value = (unsigned char)c[0] & (nk_rune)~utf_mask[len];
    for (int i = 1; i < len; ++i) {
        unsigned char b = (unsigned char)c[i];
        if ((b & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b & 0x3F);
    }
    // The minimum rejects code points written with more bytes than needed: C0 80 decodes to 0,
    // below the 0x80 required of two bytes. Surrogates are refused as well.
    if (value < utf_min[len] || value > utf_max[len] || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if (u)
        *u = value;
    return len;
}

// Returns the number of bytes written, or 0 with c untouched if the code point is invalid or does
// not fit in clen. No terminator is added.
LX_API int nk_utf_encode(nk_rune u, char* c, int clen)
{
    if (!c || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0;
    int len = 1;
    while (len < 4 && u > utf_max[len])
        ++len;
    if (len > clen)
        return 0;
    // Fills from the last byte backwards, six bits at a time, so what remains of u fits the lead
    // byte. 0x20AC gives AC, then 82, then E2.
    for (int i = len - 1; i > 0; --i) {
        c[i] = (char)(0x80 | (u & 0x3F));
        u >>= 6;
    }
    c[0] = (char)(utf_byte[len] | u);
    return len;
}

// Counts code points up to the first invalid or truncated sequence and returns the count so far.
LX_API int nk_utf_len(const char* str, int len)
{
    if (!str || len <= 0)
        return 0;
    int count = 0, at = 0;
    while (at < len) {
        int n = nk_utf_decode(str + at, nullptr, len - at);
        if (!n)
            break;
        at += n;
        ++count;
    }
    return count;
}

// Sequences vary in length, so this decodes from the start to reach the index. It returns null,
// with *unicode and *len at 0, if the index is at or past the end or a bad sequence comes first.
LX_API const char* nk_utf_at(const char* buffer, int length, int index, nk_rune* unicode, int* len)
{
    if (unicode)
        *unicode = 0;
    if (len)
        *len = 0;
    if (!buffer || length <= 0 || index < 0)
        return nullptr;
    int at = 0;
    for (int i = 0; at < length; ++i) {
        nk_rune r;
        int n = nk_utf_decode(buffer + at, &r, length - at);
        if (!n)
            return nullptr;
        if (i == index) {
            if (unicode)
                *unicode = r;
            if (len)
                *len = n;
            return buffer + at;
        }
        at += n;
    }
    return nullptr;
}

// This is the 32-bit MurmurHash3: whole 4-byte blocks, the remaining bytes, then a final mix. A
// null key gives 0, whereas an empty key still gives a value derived from the seed.
LX_API nk_hash nk_murmur_hash(const void* key, int len, nk_hash seed)
{
    if (!key || len < 0)
        return 0;
    const auto* data = (const unsigned char*)key;
    const nk_uint c1 = 0xcc9e2d51, c2 = 0x1b873593;
    nk_uint h = seed;
    int blocks = len / 4;
    for (int i = 0; i < blocks; ++i) {
        nk_uint k;
        // The key may have any alignment, so the block is copied and not read through a cast
        // pointer. It is taken in the machine's byte order, so hashes can differ between
        // platforms.
        std::memcpy(&k, data + 4 * i, 4);
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const unsigned char* tail = data + 4 * blocks;
    nk_uint k = 0;
    // The cases fall through on purpose to collect 1 to 3 bytes, the first one lowest. Only case 1
    // mixes them into h.
    switch (len & 3) {
    case 3:
        k ^= (nk_uint)tail[2] << 16;
        [[fallthrough]];
    case 2:
        k ^= (nk_uint)tail[1] << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }
    // The length tells apart keys that differ only in trailing zero bytes of the tail, which leave
    // k unchanged.
    h ^= (nk_uint)len;
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// Writes three points, so result needs room for three. NK_UP on {0, 0, 10, 10} with padding 2
// works on {2, 2, 6, 6} and gives (5, 2), (8, 8) and (2, 8). An unknown direction points left.
LX_API void nk_triangle_from_direction(struct nk_vec2* result, struct nk_rect r, float pad_x,
                                       float pad_y, enum nk_heading direction)
{
    if (!result)
        return;
    r = rect_pad(r, {pad_x, pad_y});
    float w_half = r.w / 2.0f, h_half = r.h / 2.0f;
    switch (direction) {
    case NK_UP:
        result[0] = {r.x + w_half, r.y};
        result[1] = {r.x + r.w, r.y + r.h};
        result[2] = {r.x, r.y + r.h};
        break;
    case NK_RIGHT:
        result[0] = {r.x, r.y};
        result[1] = {r.x + r.w, r.y + h_half};
        result[2] = {r.x, r.y + r.h};
        break;
    case NK_DOWN:
        result[0] = {r.x, r.y};
        result[1] = {r.x + r.w, r.y};
        result[2] = {r.x + w_half, r.y + r.h};
        break;
    case NK_LEFT:
    default:
        result[0] = {r.x, r.y + h_half};
        result[1] = {r.x + r.w, r.y};
        result[2] = {r.x + r.w, r.y + r.h};
        break;
    }
}

/* ---- constructors ---- */
LX_API struct nk_vec2 nk_vec2(float x, float y) { return {x, y}; }
LX_API struct nk_vec2 nk_vec2i(int x, int y) { return {(float)x, (float)y}; }
LX_API struct nk_vec2 nk_vec2v(const float* v) { return v ? nk_vec2(v[0], v[1]) : nk_vec2(0, 0); }
LX_API struct nk_vec2 nk_vec2iv(const int* v) { return v ? nk_vec2i(v[0], v[1]) : nk_vec2(0, 0); }
LX_API struct nk_rect nk_get_null_rect(void) { return null_rect; }
LX_API struct nk_rect nk_rect(float x, float y, float w, float h) { return {x, y, w, h}; }
LX_API struct nk_rect nk_recti(int x, int y, int w, int h)
{
    return {(float)x, (float)y, (float)w, (float)h};
}
LX_API struct nk_rect nk_recta(struct nk_vec2 pos, struct nk_vec2 size)
{
    return {pos.x, pos.y, size.x, size.y};
}
LX_API struct nk_rect nk_rectv(const float* r)
{
    return r ? nk_rect(r[0], r[1], r[2], r[3]) : nk_rect(0, 0, 0, 0);
}
LX_API struct nk_rect nk_rectiv(const int* r)
{
    return r ? nk_recti(r[0], r[1], r[2], r[3]) : nk_rect(0, 0, 0, 0);
}
LX_API struct nk_vec2 nk_rect_pos(struct nk_rect r) { return {r.x, r.y}; }
LX_API struct nk_vec2 nk_rect_size(struct nk_rect r) { return {r.w, r.h}; }
LX_API nk_handle nk_handle_ptr(void* ptr)
{
    nk_handle h;
    std::memset(&h, 0, sizeof(h));
    h.ptr = ptr;
    return h;
}
// The handle is cleared first because id may cover only part of it; the other bytes would
// otherwise be indeterminate when the handle is read as a pointer.
LX_API nk_handle nk_handle_id(int id)
{
    nk_handle h;
    std::memset(&h, 0, sizeof(h));
    h.id = id;
    return h;
}
// w and h are the size of the full image, and r is the part of it to use, converted to the integer
// region.
LX_API struct nk_image nk_subimage_handle(nk_handle handle, nk_ushort w, nk_ushort h,
                                          struct nk_rect r)
{
    struct nk_image s;
    std::memset(&s, 0, sizeof(s));
    s.handle = handle;
    s.w = w;
    s.h = h;
    s.region[0] = float_to_int<nk_ushort>(r.x);
    s.region[1] = float_to_int<nk_ushort>(r.y);
    s.region[2] = float_to_int<nk_ushort>(r.w);
    s.region[3] = float_to_int<nk_ushort>(r.h);
    return s;
}
LX_API struct nk_image nk_subimage_ptr(void* ptr, nk_ushort w, nk_ushort h, struct nk_rect r)
{
    return nk_subimage_handle(nk_handle_ptr(ptr), w, h, r);
}
LX_API struct nk_image nk_subimage_id(int id, nk_ushort w, nk_ushort h, struct nk_rect r)
{
    return nk_subimage_handle(nk_handle_id(id), w, h, r);
}
// Leaves w and h at 0, which is how nk_image_is_subimage recognises a whole image. A subimage made
// with both sizes 0 would therefore count as whole.
LX_API struct nk_image nk_image_handle(nk_handle handle)
{
    struct nk_image s;
    std::memset(&s, 0, sizeof(s));
    s.handle = handle;
    return s;
}
LX_API struct nk_image nk_image_ptr(void* ptr) { return nk_image_handle(nk_handle_ptr(ptr)); }
LX_API struct nk_image nk_image_id(int id) { return nk_image_handle(nk_handle_id(id)); }
LX_API nk_bool nk_image_is_subimage(const struct nk_image* img)
{
    return img && !(img->w == 0 && img->h == 0);
}
// l, t, rr and b are the left, top, right and bottom borders; the right one is rr because r is
// already the region.
LX_API struct nk_nine_slice nk_sub9slice_handle(nk_handle handle, nk_ushort w, nk_ushort h,
                                                struct nk_rect r, nk_ushort l, nk_ushort t,
                                                nk_ushort rr, nk_ushort b)
{
    struct nk_nine_slice s;
    s.img = nk_subimage_handle(handle, w, h, r);
    s.l = l;
    s.t = t;
    s.r = rr;
    s.b = b;
    return s;
}
LX_API struct nk_nine_slice nk_sub9slice_ptr(void* ptr, nk_ushort w, nk_ushort h, struct nk_rect r,
                                             nk_ushort l, nk_ushort t, nk_ushort rr, nk_ushort b)
{
    return nk_sub9slice_handle(nk_handle_ptr(ptr), w, h, r, l, t, rr, b);
}
LX_API struct nk_nine_slice nk_sub9slice_id(int id, nk_ushort w, nk_ushort h, struct nk_rect r,
                                            nk_ushort l, nk_ushort t, nk_ushort rr, nk_ushort b)
{
    return nk_sub9slice_handle(nk_handle_id(id), w, h, r, l, t, rr, b);
}
LX_API struct nk_nine_slice nk_nine_slice_handle(nk_handle handle, nk_ushort l, nk_ushort t,
                                                 nk_ushort r, nk_ushort b)
{
    struct nk_nine_slice s;
    s.img = nk_image_handle(handle);
    s.l = l;
    s.t = t;
    s.r = r;
    s.b = b;
    return s;
}
LX_API struct nk_nine_slice nk_nine_slice_ptr(void* ptr, nk_ushort l, nk_ushort t, nk_ushort r,
                                              nk_ushort b)
{
    return nk_nine_slice_handle(nk_handle_ptr(ptr), l, t, r, b);
}
LX_API struct nk_nine_slice nk_nine_slice_id(int id, nk_ushort l, nk_ushort t, nk_ushort r,
                                             nk_ushort b)
{
    return nk_nine_slice_handle(nk_handle_id(id), l, t, r, b);
}
// Uses the same zero-size rule as nk_image_is_subimage, applied to the embedded image.
LX_API int nk_nine_slice_is_sub9slice(const struct nk_nine_slice* s)
{
    return s && !(s->img.w == 0 && s->img.h == 0);
}

} // extern "C"
