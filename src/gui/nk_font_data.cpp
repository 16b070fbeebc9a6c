/* nk_font_data.cpp - font data the atlas accepts besides plain TTF bytes:
 * files, stb's compressed stream and its base85 text form, and the built-in
 * font made from those.
 *
 * Every input is checked whole before anything reads it as trusted: malformed
 * data gives NULL, never a read past its end.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gui/nk_font_internal.hpp"

/* From Debian's libstb. Its decompressor keeps its cursors in globals, and
 * bounds its output but not its input: streams go through compressed_check
 * first and one at a time. */
extern "C" unsigned int stb_decompress(unsigned char* output, unsigned char* input,
                                       unsigned int length);

namespace nk_font_data {

namespace {

/* No font comes near this; it keeps a forged length from asking for gigabytes. */
constexpr std::size_t kMaxFontBytes = std::size_t(256) << 20;
constexpr std::uint32_t kCompressedMagic = 0x57BC0000;
constexpr std::size_t kCompressedHeader = 16;
constexpr std::size_t kEndMarkerSize = 2 + 4; /* 05 FA, then the Adler-32 */
constexpr int kBase85Group = 5;
constexpr int kBase85Radix = 85;
constexpr char kBase85First = '#';
constexpr char kBase85Last = 'x';
constexpr char kBase85Skipped = '\\';

/* The font tables: directory, collection header, the character maps the
 * rasteriser takes for Unicode, compact font DICT keys, TrueType point and
 * component flags. */
constexpr std::size_t kDirHeader = 12;
constexpr std::size_t kDirEntry = 16;
constexpr std::size_t kCollectionHeader = 16;
constexpr std::uint32_t kPlatformUnicode = 0;
constexpr std::uint32_t kPlatformMicrosoft = 3;
constexpr std::uint32_t kEncodingUnicodeBmp = 1;
constexpr std::uint32_t kEncodingUnicodeFull = 10;
constexpr unsigned kCffCharStrings = 17;
constexpr unsigned kCffPrivate = 18;
constexpr unsigned kCffSubrs = 19;
constexpr unsigned kCffCharstringType = 0x100 | 6;
constexpr unsigned kCffFdArray = 0x100 | 36;
constexpr unsigned kCffFdSelect = 0x100 | 37;
constexpr std::uint32_t kCffCharstringType2 = 2;
constexpr unsigned kFlagOnCurve = 1, kFlagShortX = 2, kFlagShortY = 4, kFlagRepeat = 8;
constexpr unsigned kFlagSameX = 16, kFlagSameY = 32;
constexpr unsigned kCompArgWords = 1, kCompArgsAreXY = 2, kCompScale = 8, kCompMore = 0x20;
constexpr unsigned kCompXYScale = 0x40, kCompTwoByTwo = 0x80;
/* Real fonts nest components two or three deep; the rasteriser recurses once
 * per level. */
constexpr int kMaxComponentDepth = 16;
/* Component points are stored as 16-bit values after their transform; kept
 * clear of the limit so float rounding cannot cross it. */
constexpr double kMaxOutlineCoord = 32000.0;

std::uint32_t be16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be24(const unsigned char* p) { return be16(p) << 8 | p[2]; }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

/* One token of the compressed stream: how many input bytes it spans (header
 * plus literal bytes) and what it appends to the output. */
struct stream_token {
    std::size_t size = 0; /* 0: not a token */
    std::size_t header = 0;
    std::uint32_t length = 0;
    std::uint32_t distance = 0; /* 0: a literal */
};

/* Decodes the token at p, of which avail bytes are inside the data; a token
 * cut off by the end of the data comes back with size 0. */
stream_token stream_read_token(const unsigned char* p, std::size_t avail)
{
    stream_token t;
    const unsigned b = p[0];
    auto need = [&](std::size_t n) { return avail >= n; };
    if (b >= 0x80) {
        if (need(2))
            t = {2, 2, b - 0x7F, std::uint32_t(p[1]) + 1};
    } else if (b >= 0x40) {
        if (need(3))
            t = {3, 3, std::uint32_t(p[2]) + 1, be16(p) - 0x3FFF};
    } else if (b >= 0x20) {
        t = {1 + (b - 0x1F), 1, b - 0x1F, 0};
    } else if (b >= 0x18) {
        if (need(4))
            t = {4, 4, std::uint32_t(p[3]) + 1, be24(p) - 0x17FFFF};
    } else if (b >= 0x10) {
        if (need(5))
            t = {5, 5, be16(p + 3) + 1, be24(p) - 0x0FFFFF};
    } else if (b >= 0x08) {
        if (need(2))
            t = {2 + (be16(p) - 0x07FF), 2, be16(p) - 0x07FF, 0};
    } else if (b == 0x07) {
        if (need(3))
            t = {3 + be16(p + 1) + 1, 3, be16(p + 1) + 1, 0};
    } else if (b == 0x06) {
        if (need(5))
            t = {5, 5, std::uint32_t(p[4]) + 1, be24(p + 1) + 1};
    } else if (b == 0x04) {
        if (need(6))
            t = {6, 6, be16(p + 4) + 1, be24(p + 1) + 1};
    }
    if (t.size > avail)
        t.size = 0;
    return t;
}

/* Offset and length of a table in a font's table directory, or {0, 0}. */
struct font_table {
    std::size_t offset = 0, length = 0;
};

font_table font_find_table(std::span<const unsigned char> data, std::size_t dir, const char* tag)
{
    const std::size_t count = be16(data.data() + dir + 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = data.data() + dir + 12 + 16 * i;
        if (std::memcmp(e, tag, 4) == 0)
            return {be32(e + 8), be32(e + 12)};
    }
    return {};
}

bool font_signature(const unsigned char* p)
{
    static const unsigned char kSignatures[][4] = {{0, 1, 0, 0},
                                                   {'t', 'r', 'u', 'e'},
                                                   {'O', 'T', 'T', 'O'},
                                                   {'t', 'y', 'p', '1'},
                                                   {'1', 0, 0, 0}};
    for (const auto& s : kSignatures)
        if (std::memcmp(p, s, 4) == 0)
            return true;
    return false;
}

/* Reads big-endian fields inside one window of the font. A read that would
 * leave the window gives 0 and marks the reader failed, so a walk that
 * mirrors the rasteriser's can run on and be judged once at its end. */
struct font_window {
    const unsigned char* data;
    std::size_t lo, hi;
    bool ok = true;

    bool has(std::size_t at, std::size_t n)
    {
        if (at >= lo && at <= hi && n <= hi - at)
            return true;
        ok = false;
        return false;
    }
    std::uint32_t u8(std::size_t at) { return has(at, 1) ? data[at] : 0; }
    std::uint32_t u16(std::size_t at) { return has(at, 2) ? be16(data + at) : 0; }
    std::uint32_t u32(std::size_t at) { return has(at, 4) ? be32(data + at) : 0; }
    std::uint32_t uint(std::size_t at, std::size_t n)
    {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v << 8 | u8(at + i);
        return v;
    }
};

/* stb_truetype's character map lookup step for step, its unsigned wrap-arounds
 * included, with every read through the window: the same glyph it finds, and
 * a failed window wherever it would read outside the cmap table. */
std::int64_t cmap_lookup(font_window& w, std::size_t map, std::uint32_t cp)
{
    const std::uint32_t format = w.u16(map);
    if (format == 0) {
        const std::int64_t bytes = w.u16(map + 2);
        return std::int64_t(cp) < bytes - 6 ? std::int64_t(w.u8(map + 6 + cp)) : 0;
    }
    if (format == 6) {
        const std::uint32_t first = w.u16(map + 6), count = w.u16(map + 8);
        return cp >= first && cp < first + count ? w.u16(map + 10 + (cp - first) * 2) : 0;
    }
    if (format == 4) {
        if (cp > 0xFFFF)
            return 0;
        const std::uint32_t segcount = w.u16(map + 6) >> 1;
        std::uint32_t search_range = w.u16(map + 8) >> 1;
        std::uint32_t entry_selector = w.u16(map + 10);
        const std::uint32_t range_shift = w.u16(map + 12) >> 1;
        const std::uint32_t end_count = std::uint32_t(map) + 14;
        std::uint32_t search = end_count;
        if (cp >= w.u16(search + range_shift * 2))
            search += range_shift * 2;
        search -= 2;
        for (; entry_selector && w.ok; --entry_selector) {
            search_range >>= 1;
            if (cp > w.u16(search + search_range * 2))
                search += search_range * 2;
        }
        search += 2;
        const std::size_t item = std::uint16_t((search - end_count) >> 1);
        const std::uint32_t start = w.u16(map + 14 + segcount * 2 + 2 + 2 * item);
        const std::uint32_t last = w.u16(end_count + 2 * item);
        if (cp < start || cp > last)
            return 0;
        const std::size_t ranges = map + 14 + segcount * 6 + 2 + 2 * item;
        const std::uint32_t offset = w.u16(ranges);
        if (offset == 0)
            return std::uint16_t(
                cp + std::uint32_t(std::int16_t(w.u16(map + 14 + segcount * 4 + 2 + 2 * item))));
        return w.u16(offset + (cp - start) * 2 + ranges);
    }
    if (format == 12 || format == 13) {
        const std::int32_t groups = std::int32_t(w.u32(map + 12));
        std::int32_t low = 0, high = groups;
        while (low < high && w.ok) {
            const std::int32_t mid = low + ((high - low) >> 1);
            const std::size_t group = map + 16 + std::size_t(mid) * 12;
            const std::uint32_t start_char = w.u32(group), end_char = w.u32(group + 4);
            if (cp < start_char) {
                high = mid;
            } else if (cp > end_char) {
                low = mid + 1;
            } else {
                const std::uint32_t start_glyph = w.u32(group + 8);
                return std::int32_t(format == 12 ? start_glyph + cp - start_char : start_glyph);
            }
        }
        return 0;
    }
    w.ok = false;
    return 0;
}

/* An INDEX of the compact font table: item i spans [data + off(i),
 * data + off(i + 1)); end is where the next structure starts. */
struct cff_index {
    std::size_t count = 0, offsize = 0, offsets = 0, data = 0, end = 0;
};

/* The offsets must start at 1 and never fall, so every item and the INDEX
 * itself lie inside the window: the rasteriser bounds its reads by them. */
bool cff_read_index(font_window& w, std::size_t at, cff_index& out)
{
    out = {};
    out.count = w.u16(at);
    if (!w.ok)
        return false;
    if (out.count == 0) {
        out.end = at + 2;
        return true;
    }
    out.offsize = w.u8(at + 2);
    if (out.offsize < 1 || out.offsize > 4)
        return false;
    out.offsets = at + 3;
    if (!w.has(out.offsets, (out.count + 1) * out.offsize))
        return false;
    out.data = out.offsets + (out.count + 1) * out.offsize - 1;
    std::size_t prev = 1;
    for (std::size_t i = 0; i <= out.count; ++i) {
        const std::size_t off = w.uint(out.offsets + i * out.offsize, out.offsize);
        if (off < prev || (i == 0 && off != 1))
            return false;
        prev = off;
    }
    out.end = out.data + prev;
    return out.end <= w.hi;
}

void cff_index_item(font_window& w, const cff_index& idx, std::size_t i, std::size_t& lo,
                    std::size_t& hi)
{
    lo = idx.data + w.uint(idx.offsets + i * idx.offsize, idx.offsize);
    hi = idx.data + w.uint(idx.offsets + (i + 1) * idx.offsize, idx.offsize);
}

/* The DICT operand encodings: bytes after the first, or -1 for the ones the
 * rasteriser's integer reader asserts on (30 is a real number, 31 and 255
 * are reserved). */
int cff_operand_extra(unsigned b0)
{
    if (b0 >= 32 && b0 <= 246)
        return 0;
    if (b0 >= 247 && b0 <= 254)
        return 1;
    if (b0 == 28)
        return 2;
    if (b0 == 29)
        return 4;
    return -1;
}

/* Looks key up in the DICT [lo, hi) the way stb_truetype does and reads up to
 * n integers of it into out. False where that walk would assert: a reserved
 * operand byte before the key, or an operand of the key that is no integer. */
bool cff_dict_ints(font_window& w, std::size_t lo, std::size_t hi, unsigned key, int n,
                   std::uint32_t* out)
{
    const unsigned char* d = w.data;
    std::size_t at = lo;
    while (at < hi) {
        const std::size_t start = at;
        while (at < hi && d[at] >= 28) {
            if (d[at] == 30) {
                for (++at; at < hi;) {
                    const unsigned v = d[at++];
                    if ((v & 0xF) == 0xF || (v >> 4) == 0xF)
                        break;
                }
                continue;
            }
            const int extra = cff_operand_extra(d[at]);
            if (extra < 0)
                return false;
            at = std::min(at + 1 + std::size_t(extra), hi);
        }
        const std::size_t end = at;
        unsigned op = at < hi ? d[at++] : 0;
        if (op == 12)
            op = (at < hi ? d[at++] : 0) | 0x100;
        if (op != key)
            continue;
        std::size_t p = start;
        for (int i = 0; i < n && p < end; ++i) {
            const unsigned b0 = d[p];
            const int extra = cff_operand_extra(b0);
            if (extra < 0)
                return false;
            auto next = [&](std::size_t k) { return p + k < end ? std::uint32_t(d[p + k]) : 0u; };
            if (b0 >= 32 && b0 <= 246)
                out[i] = b0 - 139;
            else if (b0 >= 247 && b0 <= 250)
                out[i] = (b0 - 247) * 256 + next(1) + 108;
            else if (b0 >= 251)
                out[i] = 0u - ((b0 - 251) * 256 + next(1) + 108);
            else if (b0 == 28)
                out[i] = next(1) << 8 | next(2);
            else
                out[i] = next(1) << 24 | next(2) << 16 | next(3) << 8 | next(4);
            p = std::min(p + 1 + std::size_t(extra), end);
        }
        return true;
    }
    return true;
}

/* The local subroutines a font DICT names: its Private DICT and the INDEX at
 * the offset that DICT gives, both inside the table. */
bool cff_subrs_valid(font_window& w, std::size_t lo, std::size_t hi)
{
    std::uint32_t priv[2] = {0, 0}; /* size, offset */
    if (!cff_dict_ints(w, lo, hi, kCffPrivate, 2, priv))
        return false;
    if (priv[0] == 0 || priv[1] == 0)
        return true;
    const std::size_t size = w.hi - w.lo;
    if (priv[1] > size || priv[0] > size - priv[1])
        return false;
    std::uint32_t subrs = 0;
    if (!cff_dict_ints(w, w.lo + priv[1], w.lo + priv[1] + priv[0], kCffSubrs, 1, &subrs))
        return false;
    if (subrs == 0)
        return true;
    /* The rasteriser adds the two as 32-bit values. */
    const std::uint32_t at = priv[1] + subrs;
    cff_index idx;
    return at < size && cff_read_index(w, w.lo + at, idx);
}

/* Which font DICT each glyph below glyphs uses: format 0 (a byte per glyph)
 * or 3 (ranges from glyph 0 up, rising), every one naming a DICT there is. */
bool cff_fdselect_valid(font_window& w, std::size_t at, std::uint32_t glyphs, std::size_t dicts)
{
    const std::uint32_t format = w.u8(at);
    if (format == 0) {
        for (std::uint32_t g = 0; g < glyphs && w.ok; ++g)
            if (w.u8(at + 1 + g) >= dicts)
                return false;
        return w.ok;
    }
    if (format != 3)
        return false;
    const std::uint32_t ranges = w.u16(at + 1);
    std::uint32_t start = w.u16(at + 3);
    if (start != 0)
        return false;
    for (std::uint32_t i = 0; i < ranges && w.ok; ++i) {
        const std::uint32_t fd = w.u8(at + 5 + 3 * i), end = w.u16(at + 6 + 3 * i);
        if (fd >= dicts || end <= start)
            return false;
        start = end;
    }
    return w.ok && start >= glyphs;
}

/* The compact font table as stb_truetype sets it up: header, name, top DICT,
 * string and global subroutine INDEXes, the top DICT's charstrings, Private
 * DICT and subroutines, and for a CID font the font DICTs and their selector.
 * glyph_limit gets the glyphs that have both a charstring and metrics. */
bool cff_valid(std::span<const unsigned char> data, font_table table, std::uint32_t glyphs,
               std::uint32_t& glyph_limit)
{
    font_window w{data.data(), table.offset, table.offset + table.length};
    const std::size_t size = table.length;
    const std::size_t header = w.u8(table.offset + 2);
    cff_index names, top, strings, gsubrs;
    if (!w.ok || !cff_read_index(w, table.offset + header, names) ||
        !cff_read_index(w, names.end, top) || top.count == 0 ||
        !cff_read_index(w, top.end, strings) || !cff_read_index(w, strings.end, gsubrs))
        return false;
    std::size_t lo, hi;
    cff_index_item(w, top, 0, lo, hi);
    std::uint32_t charstrings = 0, type = kCffCharstringType2, fdarray = 0, fdselect = 0;
    if (!cff_dict_ints(w, lo, hi, kCffCharStrings, 1, &charstrings) ||
        !cff_dict_ints(w, lo, hi, kCffCharstringType, 1, &type) ||
        !cff_dict_ints(w, lo, hi, kCffFdArray, 1, &fdarray) ||
        !cff_dict_ints(w, lo, hi, kCffFdSelect, 1, &fdselect) || !cff_subrs_valid(w, lo, hi))
        return false;
    cff_index glyph_index;
    if (type != kCffCharstringType2 || charstrings == 0 || charstrings >= size ||
        !cff_read_index(w, table.offset + charstrings, glyph_index))
        return false;
    glyph_limit = std::min<std::uint32_t>(glyphs, std::uint32_t(glyph_index.count));
    if (fdarray == 0)
        return w.ok;
    cff_index dicts;
    if (fdselect == 0 || fdarray >= size || fdselect >= size ||
        !cff_read_index(w, table.offset + fdarray, dicts))
        return false;
    for (std::size_t i = 0; i < dicts.count; ++i) {
        cff_index_item(w, dicts, i, lo, hi);
        if (!cff_subrs_valid(w, lo, hi))
            return false;
    }
    return cff_fdselect_valid(w, table.offset + fdselect, glyph_limit, dicts.count) && w.ok;
}

/* The points a glyph's outline reaches, (0, 0) included: the rasteriser's
 * vertices carry it as the control point of every line. */
struct outline_box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;

    void add(int x, int y)
    {
        if (empty) {
            x0 = x1 = x;
            y0 = y1 = y;
            empty = false;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

/* Walks every TrueType outline the way stb_truetype decodes it: every byte
 * it reads inside the glyph table, no composite that refers back to itself or
 * nests deeper than kMaxComponentDepth, and every transformed component point
 * inside the 16-bit range the rasteriser converts it to. */
class glyf_checker {
  public:
    glyf_checker(std::span<const unsigned char> data, font_table glyf, font_table loca,
                 bool long_offsets, std::uint32_t glyphs)
        : w_{data.data(), glyf.offset, glyf.offset + glyf.length}, loca_(loca.offset),
          long_offsets_(long_offsets), glyphs_(glyphs), boxes_(glyphs), heights_(glyphs, kUnseen)
    {
    }

    /* Checks glyph g, reached through depth composites. */
    bool check(std::uint32_t g, int depth)
    {
        if (g >= glyphs_)
            return true; /* the rasteriser draws nothing for it */
        if (heights_[g] == kOpen || depth > kMaxComponentDepth)
            return false;
        if (heights_[g] != kUnseen)
            return depth + heights_[g] <= kMaxComponentDepth;
        heights_[g] = kOpen;
        const std::uint8_t* d = w_.data;
        const std::size_t g1 =
            long_offsets_ ? be32(d + loca_ + 4 * g) : be16(d + loca_ + 2 * g) * 2u;
        const std::size_t g2 =
            long_offsets_ ? be32(d + loca_ + 4 * g + 4) : be16(d + loca_ + 2 * g + 2) * 2u;
        int height = 0;
        bool ok = true;
        if (g1 != g2) {
            const std::size_t at = w_.lo + g1;
            const int contours = std::int16_t(w_.u16(at));
            if (!w_.has(at, kGlyphHeader))
                ok = false;
            else if (contours > 0)
                ok = simple(at, contours, boxes_[g]);
            else if (contours < 0)
                ok = composite(at, depth, boxes_[g], height);
        }
        heights_[g] = height;
        return ok && w_.ok;
    }

  private:
    static constexpr int kUnseen = -2, kOpen = -1;
    static constexpr std::size_t kGlyphHeader = 10;

    bool simple(std::size_t at, int contours, outline_box& box)
    {
        const std::size_t ends = at + kGlyphHeader;
        const std::size_t points = 1 + w_.u16(ends + 2 * std::size_t(contours) - 2);
        const std::size_t instructions = w_.u16(ends + 2 * std::size_t(contours));
        std::size_t p = ends + 2 * std::size_t(contours) + 2 + instructions;
        flags_.resize(points);
        std::vector<unsigned char>& flags = flags_;
        unsigned flag = 0, repeat = 0;
        for (std::size_t i = 0; i < points && w_.ok; ++i) {
            if (repeat == 0) {
                flag = w_.u8(p++);
                if (flag & kFlagRepeat)
                    repeat = w_.u8(p++);
            } else {
                --repeat;
            }
            flags[i] = static_cast<unsigned char>(flag);
        }
        xs_.resize(points);
        ys_.resize(points);
        for (int axis = 0; axis < 2 && w_.ok; ++axis) {
            const unsigned short_bit = axis ? kFlagShortY : kFlagShortX;
            const unsigned same_bit = axis ? kFlagSameY : kFlagSameX;
            std::vector<std::int16_t>& out = axis ? ys_ : xs_;
            std::int32_t v = 0;
            for (std::size_t i = 0; i < points && w_.ok; ++i) {
                if (flags[i] & short_bit) {
                    const std::int32_t dv = std::int32_t(w_.u8(p++));
                    v += flags[i] & same_bit ? dv : -dv;
                } else if (!(flags[i] & same_bit)) {
                    v += std::int16_t(w_.u16(p));
                    p += 2;
                }
                out[i] = static_cast<std::int16_t>(v);
            }
        }
        if (!w_.ok)
            return false;
        /* A contour that starts on an off-curve point also reads the point
         * after it, which the last point does not have. */
        std::size_t next_start = 0, contour = 0;
        for (std::size_t i = 0; i < points; ++i) {
            if (i != next_start)
                continue;
            if (!(flags[i] & kFlagOnCurve)) {
                if (i + 1 >= points)
                    return false;
                if (flags[i + 1] & kFlagOnCurve)
                    ++i;
            }
            if (contour >= std::size_t(contours))
                return false;
            next_start = 1 + std::size_t(w_.u16(ends + 2 * contour++));
        }
        box.add(0, 0);
        for (std::size_t i = 0; i < points; ++i)
            box.add(xs_[i], ys_[i]);
        return true;
    }

    bool composite(std::size_t at, int depth, outline_box& box, int& height)
    {
        std::size_t p = at + kGlyphHeader;
        unsigned flags;
        do {
            flags = w_.u16(p);
            const std::uint32_t component = w_.u16(p + 2);
            p += 4;
            if (!(flags & kCompArgsAreXY))
                return false; /* point matching: the rasteriser asserts */
            float m[6] = {1, 0, 0, 1, 0, 0};
            if (flags & kCompArgWords) {
                m[4] = std::int16_t(w_.u16(p));
                m[5] = std::int16_t(w_.u16(p + 2));
                p += 4;
            } else {
                m[4] = std::int8_t(w_.u8(p));
                m[5] = std::int8_t(w_.u8(p + 1));
                p += 2;
            }
            auto f2dot14 = [&](std::size_t q) { return std::int16_t(w_.u16(q)) / 16384.0f; };
            if (flags & kCompScale) {
                m[0] = m[3] = f2dot14(p);
                p += 2;
            } else if (flags & kCompXYScale) {
                m[0] = f2dot14(p);
                m[3] = f2dot14(p + 2);
                p += 4;
            } else if (flags & kCompTwoByTwo) {
                m[0] = f2dot14(p);
                m[1] = f2dot14(p + 2);
                m[2] = f2dot14(p + 4);
                m[3] = f2dot14(p + 6);
                p += 8;
            }
            if (!w_.ok || !check(component, depth + 1))
                return false;
            if (component >= glyphs_)
                continue; /* drawn as nothing */
            height = std::max(height, 1 + heights_[component]);
            if (boxes_[component].empty)
                continue;
            const double sx = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1]);
            const double sy = std::sqrt(double(m[2]) * m[2] + double(m[3]) * m[3]);
            const outline_box& c = boxes_[component];
            for (const int x : {c.x0, c.x1})
                for (const int y : {c.y0, c.y1}) {
                    const double tx = sx * (double(m[0]) * x + double(m[2]) * y + m[4]);
                    const double ty = sy * (double(m[1]) * x + double(m[3]) * y + m[5]);
                    if (!(std::fabs(tx) <= kMaxOutlineCoord && std::fabs(ty) <= kMaxOutlineCoord))
                        return false;
                    box.add(int(tx), int(ty));
                }
        } while (flags & kCompMore);
        return height <= kMaxComponentDepth;
    }

    font_window w_;
    std::size_t loca_;
    bool long_offsets_;
    std::uint32_t glyphs_;
    std::vector<outline_box> boxes_;
    std::vector<int> heights_;
    /* Scratch for one simple glyph's points, kept between glyphs. */
    std::vector<unsigned char> flags_;
    std::vector<std::int16_t> xs_, ys_;
};

} // namespace

bool base85_decode(const char* text, std::vector<unsigned char>& out)
{
    out.clear();
    const std::size_t len = text ? std::strlen(text) : 0;
    if (len == 0 || len % kBase85Group != 0)
        return false;
    out.reserve(len / kBase85Group * 4);
    for (std::size_t at = 0; at < len; at += kBase85Group) {
        std::uint64_t value = 0, weight = 1;
        for (int i = 0; i < kBase85Group; ++i, weight *= kBase85Radix) {
            const char c = text[at + i];
            if (c < kBase85First || c > kBase85Last || c == kBase85Skipped) {
                out.clear();
                return false;
            }
            value += std::uint64_t(c < kBase85Skipped ? c - kBase85First : c - kBase85First - 1) *
                     weight;
        }
        if (value > 0xFFFFFFFFu) {
            out.clear();
            return false;
        }
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    return true;
}

std::uint32_t compressed_check(std::span<const unsigned char> data)
{
    if (data.size() < kCompressedHeader || be32(data.data()) != kCompressedMagic ||
        be32(data.data() + 4) != 0)
        return 0;
    const std::uint32_t declared = be32(data.data() + 8);
    if (declared == 0 || declared > kMaxFontBytes)
        return 0;
    std::size_t at = kCompressedHeader, written = 0;
    while (at < data.size()) {
        const unsigned char* p = data.data() + at;
        const std::size_t avail = data.size() - at;
        if (p[0] == 0x05)
            return avail >= kEndMarkerSize && p[1] == 0xFA && written == declared ? declared : 0;
        const stream_token t = stream_read_token(p, avail);
        if (t.size == 0 || t.distance > written || t.length > declared - written)
            return 0;
        written += t.length;
        at += t.size;
    }
    return 0;
}

bool compressed_decompress(std::span<const unsigned char> data, unsigned char* out)
{
    static std::mutex decoder_lock;
    const std::uint32_t declared = compressed_check(data);
    if (declared == 0 || !out)
        return false;
    std::lock_guard<std::mutex> hold(decoder_lock);
    auto* in = const_cast<unsigned char*>(data.data());
    return stb_decompress(out, in, unsigned(data.size())) == declared;
}

bool font_layout_read(std::span<const unsigned char> data, font_layout& layout)
{
    layout = {};
    if (data.size() < kDirHeader || data.size() > kMaxFontBytes)
        return false;
    /* The font stb_truetype takes as font 0: the data itself, or the first
     * font of a collection of a version it knows. */
    std::size_t dir = 0;
    if (!font_signature(data.data())) {
        if (data.size() < kCollectionHeader || std::memcmp(data.data(), "ttcf", 4) != 0)
            return false;
        const std::uint32_t version = be32(data.data() + 4);
        if ((version != 0x00010000 && version != 0x00020000) ||
            std::int32_t(be32(data.data() + 8)) < 1)
            return false;
        dir = be32(data.data() + 12);
        if (dir > data.size() - kDirHeader || !font_signature(data.data() + dir))
            return false;
    }
    const std::size_t tables = be16(data.data() + dir + 4);
    if (tables == 0 || dir + kDirHeader + kDirEntry * tables > data.size())
        return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* e = data.data() + dir + kDirHeader + kDirEntry * i;
        const std::size_t offset = be32(e + 8), length = be32(e + 12);
        if (offset > data.size() || length > data.size() - offset)
            return false;
    }
    /* The rasteriser takes a table at offset 0 for a missing one, and reads
     * these fixed fields without checking. */
    const font_table head = font_find_table(data, dir, "head");
    const font_table hhea = font_find_table(data, dir, "hhea");
    const font_table hmtx = font_find_table(data, dir, "hmtx");
    const font_table maxp = font_find_table(data, dir, "maxp");
    const font_table cmap = font_find_table(data, dir, "cmap");
    for (const font_table* t : {&head, &hhea, &hmtx, &maxp, &cmap})
        if (t->offset == 0)
            return false;
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || cmap.length < 4)
        return false;
    const std::uint32_t glyphs = be16(data.data() + maxp.offset + 4);
    const std::size_t metrics = be16(data.data() + hhea.offset + 34);
    /* Glyphs past the long metrics read only a left side bearing each. */
    if (metrics == 0 || hmtx.length < 4 * metrics + 2 * (glyphs > metrics ? glyphs - metrics : 0))
        return false;

    const std::size_t subtables = be16(data.data() + cmap.offset + 2);
    if (cmap.length < 4 + 8 * subtables)
        return false;
    std::size_t map = 0;
    for (std::size_t i = 0; i < subtables; ++i) {
        const unsigned char* rec = data.data() + cmap.offset + 4 + 8 * i;
        const std::size_t sub = be32(rec + 4);
        if (sub + 4 > cmap.length)
            return false;
        /* The last Unicode map wins, as in the rasteriser. */
        const std::uint32_t platform = be16(rec), encoding = be16(rec + 2);
        if (platform == kPlatformUnicode ||
            (platform == kPlatformMicrosoft &&
             (encoding == kEncodingUnicodeBmp || encoding == kEncodingUnicodeFull)))
            map = cmap.offset + sub;
    }
    if (map == 0)
        return false;
    switch (be16(data.data() + map)) {
    case 0:
    case 4:
    case 6:
    case 12:
    case 13:
        break;
    default: /* the rasteriser asserts on any other format */
        return false;
    }
    layout.cmap_map = map;
    layout.cmap_begin = cmap.offset;
    layout.cmap_end = cmap.offset + cmap.length;

    /* A glyph table at a non-zero offset makes a TrueType font, whatever
     * else is there; without one the compact font table must be there. */
    const font_table glyf = font_find_table(data, dir, "glyf");
    if (glyf.offset == 0) {
        const font_table cff = font_find_table(data, dir, "CFF ");
        return cff.offset != 0 && cff_valid(data, cff, glyphs, layout.glyph_limit);
    }
    const font_table loca = font_find_table(data, dir, "loca");
    const std::uint32_t loca_format = be16(data.data() + head.offset + 50);
    if (loca.offset == 0 || loca_format > 1)
        return false;
    const std::size_t entry = loca_format == 1 ? 4 : 2;
    if (loca.length < entry * (std::size_t(glyphs) + 1))
        return false;
    layout.glyf_offset = glyf.offset;
    layout.glyf_length = glyf.length;
    layout.loca_offset = loca.offset;
    layout.long_loca = loca_format == 1;
    layout.glyph_limit = glyphs;
    return true;
}

bool font_outlines_valid(std::span<const unsigned char> data, const font_layout& layout,
                         std::span<const std::uint32_t> glyphs)
{
    if (layout.glyf_offset == 0)
        return true;
    glyf_checker checker(data, {layout.glyf_offset, layout.glyf_length}, {layout.loca_offset, 0},
                         layout.long_loca, layout.glyph_limit);
    for (const std::uint32_t g : glyphs)
        if (!checker.check(g, 0))
            return false;
    return true;
}

std::int64_t font_glyph_index(std::span<const unsigned char> data, const font_layout& layout,
                              std::uint32_t cp)
{
    font_window w{data.data(), layout.cmap_begin, layout.cmap_end};
    const std::int64_t glyph = cmap_lookup(w, layout.cmap_map, cp);
    return w.ok && glyph >= 0 && glyph < std::int64_t(layout.glyph_limit) ? glyph : -1;
}
} // namespace nk_font_data

using namespace nk_font_data;

namespace {

/* Adds TTF bytes the atlas already owns; frees them when the add fails. */
nk_font* font_add_owned(nk_font_atlas* atlas, void* ttf, std::size_t size, float height,
                        const struct nk_font_config* config)
{
    struct nk_font_config cfg = config ? *config : nk_font_config(height);
    cfg.ttf_blob = ttf;
    cfg.ttf_size = size;
    cfg.size = height;
    cfg.ttf_data_owned_by_atlas = 1;
    nk_font* font = nk_font_atlas_add(atlas, &cfg);
    if (!font)
        atlas->permanent.free(atlas->permanent.userdata, ttf);
    return font;
}

bool font_atlas_ready(const nk_font_atlas* atlas)
{
    return atlas && atlas->permanent.alloc && atlas->permanent.free && atlas->temporary.alloc &&
           atlas->temporary.free;
}

} // namespace

extern "C" {

struct nk_font* nk_font_atlas_add_from_memory(nk_font_atlas* atlas, void* memory, nk_size size,
                                              float height, const struct nk_font_config* config)
{
    if (!memory || size == 0)
        return nullptr;
    struct nk_font_config cfg = config ? *config : nk_font_config(height);
    cfg.ttf_blob = memory;
    cfg.ttf_size = size;
    cfg.size = height;
    cfg.ttf_data_owned_by_atlas = 0;
    return nk_font_atlas_add(atlas, &cfg);
}

struct nk_font* nk_font_atlas_add_from_file(nk_font_atlas* atlas, const char* file_path,
                                            float height, const struct nk_font_config* config)
{
    if (!font_atlas_ready(atlas) || !file_path)
        return nullptr;
    std::FILE* f = std::fopen(file_path, "rb");
    if (!f)
        return nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size <= 0 || std::size_t(size) > kMaxFontBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    void* ttf = atlas->permanent.alloc(atlas->permanent.userdata, nullptr, std::size_t(size));
    const bool read = ttf && std::fread(ttf, 1, std::size_t(size), f) == std::size_t(size);
    std::fclose(f);
    if (!read) {
        if (ttf)
            atlas->permanent.free(atlas->permanent.userdata, ttf);
        return nullptr;
    }
    return font_add_owned(atlas, ttf, std::size_t(size), height, config);
}

struct nk_font* nk_font_atlas_add_compressed(nk_font_atlas* atlas, void* memory, nk_size size,
                                             float height, const struct nk_font_config* config)
{
    if (!font_atlas_ready(atlas) || !memory)
        return nullptr;
    const std::span<const unsigned char> data(static_cast<const unsigned char*>(memory), size);
    const std::uint32_t length = compressed_check(data);
    if (length == 0)
        return nullptr;
    auto* ttf = static_cast<unsigned char*>(
        atlas->permanent.alloc(atlas->permanent.userdata, nullptr, length));
    if (!ttf)
        return nullptr;
    if (!compressed_decompress(data, ttf)) {
        atlas->permanent.free(atlas->permanent.userdata, ttf);
        return nullptr;
    }
    return font_add_owned(atlas, ttf, length, height, config);
}

struct nk_font* nk_font_atlas_add_compressed_base85(nk_font_atlas* atlas, const char* data,
                                                    float height,
                                                    const struct nk_font_config* config)
{
    std::vector<unsigned char> compressed;
    if (!font_atlas_ready(atlas) || !base85_decode(data, compressed))
        return nullptr;
    return nk_font_atlas_add_compressed(atlas, compressed.data(), compressed.size(), height,
                                        config);
}

struct nk_font* nk_font_atlas_add_default(nk_font_atlas* atlas, float height,
                                          const struct nk_font_config* config)
{
    return nk_font_atlas_add_compressed_base85(atlas, builtin_base85, height, config);
}

} // extern "C"
