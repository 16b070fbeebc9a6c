/* Font atlas: real fonts baked as the GUI bakes them, atlas layout and the null
 * texel, merged icons, and font data that must be refused without reading past
 * its end. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../tools/base85_encode.hpp"
#include "gui/gui_fonts.h"
#include "gui/nk_font_internal.hpp"

// Declared by hand, since the program's headers pulled in above serve the decoder side. C linkage
// carries no parameter types, so the linker would not notice if this signature drifted from the
// definition.
extern "C" unsigned int stb_compress(unsigned char* out, unsigned char* in, unsigned int length);

namespace {

// The two fonts differ in outline format: this one has the glyf and loca tables that the TrueType
// edits below change, while the icon font keeps its outlines in a "CFF " table.
const char* const kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const kIconPath = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";
// In UTF-8 this code point is EF 81 8B, the byte string the width checks use for it.
constexpr nk_rune kPlayIcon = 0xF04B;

// A file that cannot be opened gives an empty vector and no error, so callers assert on the size
// before they index or edit the bytes.
std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes its input by value because the encoder wants a non-const pointer, which leaves the
// caller's bytes untouched. The output starts with twice the input plus 1024 bytes of room, 3024
// for 1000 bytes of input, and is then cut to the length the encoder returns.
std::vector<unsigned char> compress(std::vector<unsigned char> bytes)
{
    std::vector<unsigned char> out(bytes.size() * 2 + 1024);
    out.resize(stb_compress(out.data(), bytes.data(), unsigned(bytes.size())));
    return out;
}

/* An atlas on a counting allocator: every test ends with nothing left. */
class Atlas : public ::testing::Test {
  protected:
    // Blocks handed out minus blocks given back. It is a member so that the pointer stored in the
    // allocator stays valid until TearDown has cleared the atlas.
    int live = 0;
    nk_font_atlas atlas{};

    // The old-block argument is ignored: a call yields a fresh block and adds one to the count, so
    // growing a buffer must show up as one allocation and one free.
    static void* count_alloc(nk_handle h, void*, nk_size size)
    {
        ++*static_cast<int*>(h.ptr);
        return std::malloc(size);
    }
    // A free without a matching allocation drives the count below zero, so TearDown notices a
    // double release as well as a leak.
    static void count_free(nk_handle h, void* p)
    {
        --*static_cast<int*>(h.ptr);
        std::free(p);
    }

    // Tests may add fonts at once, because init and begin have already run. From there the order
    // is add, bake, read the glyphs, then optionally end.
    void SetUp() override
    {
        nk_allocator a{};
        a.userdata.ptr = &live;
        a.alloc = count_alloc;
        a.free = count_free;
        nk_font_atlas_init(&atlas, &a);
        nk_font_atlas_begin(&atlas);
    }
    // googletest runs this even when an ASSERT has left the test body early, so a failed test is
    // checked for leaks too. The clear has to come first, as the atlas owns blocks until then.
    void TearDown() override
    {
        nk_font_atlas_clear(&atlas);
        EXPECT_EQ(live, 0);
    }

    // Measures at the font's own height, which means a scale of one. The callback takes a length
    // in bytes, not characters: an accented letter such as C3 A9 is passed as 2.
    float width(const nk_font* f, const char* text)
    {
        return f->handle.width(f->handle.userdata, f->handle.height, text, int(std::strlen(text)));
    }
};

TEST_F(Atlas, BuiltInGuiFontHasMonospacedSnappedAdvancesAndMergedIcons)
{
    // A null first path selects the embedded font, and the second path names the font whose icons
    // are merged into it.
    nk_font* font = gui_fonts_add(&atlas, nullptr, kIconPath, 13.0f);
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(atlas.default_font, nullptr) << "only a bake with no font sets it";

    // Exact float comparison is fair here because snapped advances are whole pixels: 4 letters of
    // 7 make 28 with no rounding.
    EXPECT_EQ(font->handle.height, 13.0f);
    EXPECT_EQ(width(font, "Menu"), 28.0f);
    // The last two strings are multi-byte, U+00E9 and U+2014, so the loop covers narrow, wide,
    // blank and non-ASCII characters.
    for (const char* s : {"M", "i", ".", "W", "?", " ", "\xc3\xa9", "\xe2\x80\x94"})
        EXPECT_EQ(width(font, s), 7.0f) << s;
    /* Half the height halves the widths. */
    EXPECT_EQ(font->handle.width(font->handle.userdata, 6.5f, "Menu", 4), 14.0f);

    const nk_font_glyph* play = nk_font_find_glyph(font, kPlayIcon);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->codepoint, kPlayIcon);
    // Being a different glyph from the fallback shows that the icon itself was baked and that '?'
    // did not stand in for it.
    EXPECT_NE(play, font->fallback);
    EXPECT_GT(play->x1 - play->x0, 0.0f);
    EXPECT_EQ(width(font, "\xef\x81\x8b"), play->xadvance);
    ASSERT_NE(font->fallback, nullptr);
    EXPECT_EQ(font->fallback->codepoint, nk_rune('?'));
    // The lookup and the width callback differ on purpose here: for 0xF04A the lookup gives null,
    // while the measurement below counts the advance of '?'.
    EXPECT_EQ(nk_font_find_glyph(font, 0xF04A), nullptr) << "outside every range";
    /* Code points outside the ranges measure as '?'; a broken sequence ends the text. */
    EXPECT_EQ(width(font, "\xef\x81\x8a"), 7.0f);
    // The literal is split because a hex escape swallows the hex digits that follow it, and c and
    // d are such digits. Only a and b are measured before the broken byte: 2 * 7 = 14.
    EXPECT_EQ(width(font, "ab\xff"
                          "cd"),
              14.0f);

    nk_draw_null_texture tex_null{};
    // The atlas address serves merely as a distinct pointer to recognise again in the font's
    // handle; nothing here reads through it as a texture.
    nk_font_atlas_end(&atlas, nk_handle{&atlas}, &tex_null);
    EXPECT_EQ(font->handle.texture.ptr, &atlas);
}

TEST_F(Atlas, FileFontMatchesTheBuiltInOne)
{
    // Both fonts go into one atlas and one bake, so a difference between their glyphs can only
    // come from the font data or the way it was added.
    nk_font* from_file = gui_fonts_add(&atlas, kMonoPath, nullptr, 13.0f);
    nk_font* built_in = gui_fonts_add(&atlas, nullptr, nullptr, 13.0f);
    ASSERT_NE(from_file, nullptr);
    ASSERT_NE(built_in, nullptr);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(w, 512);
    // The default ranges give 303 glyphs a font, the same number the merge test expects of a font
    // without icons.
    EXPECT_EQ(atlas.glyph_count, 2 * 303);
    for (nk_rune cp : {nk_rune('A'), nk_rune(0xE9), nk_rune(0x2014)}) {
        const nk_font_glyph* a = nk_font_find_glyph(from_file, cp);
        const nk_font_glyph* b = nk_font_find_glyph(built_in, cp);
        ASSERT_TRUE(a && b);
        // Guards the comparisons below: if both lookups had returned their fallback glyphs, the
        // metrics would agree and prove nothing.
        EXPECT_EQ(a->codepoint, cp);
        EXPECT_EQ(a->xadvance, b->xadvance);
        EXPECT_EQ(a->x1 - a->x0, b->x1 - b->x0);
        EXPECT_EQ(a->y0, b->y0);
    }
}

/* Merged glyphs join the first font, and only it: a second font's glyph slice
 * must not be mistaken for the merged ones. */
TEST_F(Atlas, MergeJoinsTheFirstFontOnly)
{
    nk_font* first = gui_fonts_add(&atlas, nullptr, nullptr, 13.0f);
    nk_font* second = gui_fonts_add(&atlas, kMonoPath, nullptr, 20.0f);
    struct nk_font_config cfg = nk_font_config(13.0f);
    // Ranges are pairs of first and last code point, both included, ended by a zero. Equal ends
    // therefore ask for exactly one glyph.
    const nk_rune icons[] = {kPlayIcon, kPlayIcon, 0};
    cfg.range = icons;
    cfg.merge_mode = 1;
    // The merge has to return the first font even though the second was added later. The built-in
    // font was added without icons, so the play icon can come only from here.
    EXPECT_EQ(nk_font_atlas_add_from_file(&atlas, kIconPath, 13.0f, &cfg), first);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    // 303 glyphs of its own and the one merged icon make 304; the second font has to stay at 303.
    EXPECT_EQ(first->info.glyph_count, 303u + 1u);
    EXPECT_EQ(second->info.glyph_count, 303u);
    const nk_font_glyph* play = nk_font_find_glyph(first, kPlayIcon);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->codepoint, kPlayIcon);
    EXPECT_EQ(nk_font_find_glyph(second, kPlayIcon), nullptr);
}

TEST_F(Atlas, DefaultBakeLayoutNullTexelAndFormats)
{
    // No font was added, which is the case in which the bake supplies a default one and records it
    // in the atlas.
    int w = 0, h = 0;
    const auto* rgba =
        static_cast<const unsigned char*>(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_RGBA32));
    ASSERT_NE(rgba, nullptr);
    ASSERT_NE(atlas.default_font, nullptr);
    EXPECT_EQ(atlas.default_font->handle.height, 13.0f);
    EXPECT_EQ(w, 512);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 384 & 383
    // leaves 256.
    EXPECT_EQ(h & (h - 1), 0) << "height is a power of two";
    // The custom block sits in the top left corner. Its first pixel is the white texel, and the
    // clearance check below relies on this position.
    EXPECT_EQ(atlas.custom.x, 0);
    EXPECT_EQ(atlas.custom.y, 0);
    EXPECT_EQ(atlas.custom.w, 181);
    EXPECT_EQ(atlas.custom.h, 28);
    EXPECT_EQ(std::memcmp(rgba, "\xff\xff\xff\xff", 4), 0) << "opaque white null texel";

    /* Every glyph's texels lie inside the atlas and clear of the custom block. */
    const float cx = 181.0f / float(w), cy = 28.0f / float(h);
    for (int i = 0; i < atlas.glyph_count; ++i) {
        const nk_font_glyph& g = atlas.glyphs[i];
        EXPECT_TRUE(g.u0 >= 0 && g.u1 <= 1 && g.v0 >= 0 && g.v1 <= 1) << g.codepoint;
        // With the block in the corner, starting right of it or below it is enough to be clear of
        // it, so one of the two conditions suffices.
        EXPECT_TRUE(g.u0 >= cx || g.v0 >= cy) << g.codepoint;
    }
    /* Alpha of the RGBA bake equals the ALPHA8 bake; colour is white. */
    std::vector<unsigned char> rgba_copy(rgba, rgba + size_t(w) * h * 4);
    // The first image was copied above because the same atlas is about to be baked again, and the
    // loop must not depend on the old pointer still being good.
    int w8 = 0, h8 = 0;
    const auto* alpha = static_cast<const unsigned char*>(
        nk_font_atlas_bake(&atlas, &w8, &h8, NK_FONT_ATLAS_ALPHA8));
    ASSERT_NE(alpha, nullptr);
    // This has to be an ASSERT: the loop indexes both images with one counter, and a smaller
    // second image would be read past its end.
    ASSERT_EQ(w8 * h8, w * h);
    // One flag gathers the result so that a mismatch reports once and not for hundreds of
    // thousands of pixels. For pixel 2 the loop looks at byte 11, the alpha, and byte 8, the red.
    bool same = true;
    for (size_t i = 0; i < size_t(w) * h; ++i)
        same = same && rgba_copy[i * 4 + 3] == alpha[i] && rgba_copy[i * 4] == 0xFF;
    EXPECT_TRUE(same);

    nk_draw_null_texture tex_null{};
    nk_handle tex{};
    // Any value other than zero would do, as long as it can be told from a handle that was never
    // filled in.
    tex.id = 7;
    nk_font_atlas_end(&atlas, tex, &tex_null);
    EXPECT_EQ(tex_null.texture.id, 7);
    // The coordinates point at the middle of the first texel, half a texel in from the corner: 0.5
    // / 512 across. Sampling there does not blend in a neighbour.
    EXPECT_FLOAT_EQ(tex_null.uv.x, 0.5f / float(w));
    EXPECT_FLOAT_EQ(tex_null.uv.y, 0.5f / float(h));
    // Ending the atlas drops its image and size, which is why the checks above use the local w and
    // h.
    EXPECT_EQ(atlas.pixel, nullptr);
    EXPECT_EQ(atlas.tex_width, 0);
    EXPECT_EQ(atlas.cursors[NK_CURSOR_MOVE].img.handle.id, 7);
    EXPECT_EQ(atlas.cursors[NK_CURSOR_MOVE].img.region[0], 31);
}

TEST_F(Atlas, RefusedConfigurations)
{
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    ASSERT_FALSE(ttf.empty());
    void* mem = const_cast<unsigned char*>(ttf.data());
    struct nk_font_config cfg = nk_font_config(13.0f);
    cfg.merge_mode = 1;
    // This must run while the atlas is still empty; after one successful add there would be a font
    // to join.
    EXPECT_EQ(nk_font_atlas_add_from_memory(&atlas, mem, ttf.size(), 13.0f, &cfg), nullptr)
        << "merge with no font to join";
    const nk_rune reversed[] = {0x7E, 0x20, 0};
    // 0x10FFFF is the last Unicode code point, so this range ends exactly one past it.
    const nk_rune beyond[] = {0x20, 0x110000, 0};
    // A row has a single bad value and leaves the others at ordinary ones, so that a refusal can
    // be put down to that value.
    struct {
        const char* what;
        float size;
        const nk_rune* range;
        unsigned char oversample;
    } cases[] = {{"zero size", 0.0f, nullptr, 1},
                 {"negative size", -13.0f, nullptr, 1},
                 {"range out of order", 13.0f, reversed, 1},
                 {"range beyond Unicode", 13.0f, beyond, 1},
                 {"no oversampling", 13.0f, nullptr, 0},
                 {"too much oversampling", 13.0f, nullptr, 9}};
    for (const auto& c : cases) {
        // Rebuilding the configuration for each row drops merge_mode from the check above and
        // whatever the previous row had set.
        cfg = nk_font_config(c.size);
        if (c.range)
            cfg.range = c.range;
        cfg.oversample_h = c.oversample;
        EXPECT_EQ(nk_font_atlas_add_from_memory(&atlas, mem, ttf.size(), c.size, &cfg), nullptr)
            << c.what;
    }
    // A refusal must not leave a half-added font behind, or the next bake would work on it.
    EXPECT_EQ(atlas.font_num, 0);
}

/* Every kind of broken font data gives NULL; ASan sees any read past it. */
TEST_F(Atlas, MalformedFontDataGivesNull)
{
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    // Makes the cut at 4096 a real cut, and guarantees that the bytes edited below exist.
    ASSERT_GT(ttf.size(), 4096u);
    // Taking the bytes by value gives each call a heap block of exactly that size, so ASan catches
    // a read one byte too far. The block is gone when the lambda returns, which is fine only
    // because these fonts must be refused.
    auto add_ttf = [&](std::vector<unsigned char> bytes) {
        return nk_font_atlas_add_from_memory(&atlas, bytes.data(), bytes.size(), 13.0f, nullptr);
    };
    EXPECT_EQ(add_ttf({ttf.begin(), ttf.begin() + 12}), nullptr) << "directory cut off";
    EXPECT_EQ(add_ttf({ttf.begin(), ttf.begin() + 4096}), nullptr) << "tables cut off";
    EXPECT_EQ(add_ttf(std::vector<unsigned char>(4096, 'x')), nullptr) << "not a font";
    // Byte 12 is where the first directory entry starts and its offset is 8 bytes in. A high byte
    // of 0x7F makes that offset at least 0x7F000000, close to 2 GiB.
    std::vector<unsigned char> far = ttf;
    far[12 + 8] = 0x7F; /* first table's offset far past the end */
    EXPECT_EQ(add_ttf(far), nullptr);
    EXPECT_EQ(nk_font_atlas_add_from_file(&atlas, "/nonexistent/font.ttf", 13.0f, nullptr),
              nullptr);
    // Linux reports a size of zero for this file although reading it yields text, so neither the
    // reported size nor the contents make a font.
    EXPECT_EQ(nk_font_atlas_add_from_file(&atlas, "/proc/self/status", 13.0f, nullptr), nullptr);

    /* Compressed and base85 forms of a non-font decode but are still refused. */
    std::vector<unsigned char> junk = compress(std::vector<unsigned char>(1000, 'j'));
    EXPECT_EQ(nk_font_atlas_add_compressed(&atlas, junk.data(), junk.size(), 13.0f, nullptr),
              nullptr);
    EXPECT_EQ(
        nk_font_atlas_add_compressed_base85(&atlas, base85_encode(junk).c_str(), 13.0f, nullptr),
        nullptr);
    EXPECT_EQ(atlas.font_num, 0);
}

/* A font file to edit: its big-endian fields, its tables, and where the
 * rasteriser finds a character's TrueType glyph or a compact font DICT key. */
struct font_file {
    // The accessors go through at(), so a wrong offset in a test's own arithmetic throws instead
    // of quietly reading elsewhere.
    std::vector<unsigned char> b;

    uint32_t u16(size_t at) const { return uint32_t(b.at(at)) << 8 | b.at(at + 1); }
    uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
    // Keeps the low 16 bits only: 0x12345 is stored as 23 45.
    void put16(size_t at, uint32_t v)
    {
        b.at(at) = static_cast<unsigned char>(v >> 8);
        b.at(at + 1) = static_cast<unsigned char>(v);
    }
    void put32(size_t at, uint32_t v)
    {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    }
    /* The directory entry of a table; its offset is at +8, its length at +12. */
    size_t entry(const char* tag) const
    {
        // The table count is at byte 4 and the 16-byte entries start at byte 12, so the third one
        // begins at 44.
        for (size_t i = 0, n = u16(4); i < n; ++i)
            if (std::memcmp(&b.at(12 + 16 * i), tag, 4) == 0)
                return 12 + 16 * i;
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }
    size_t table(const char* tag) const { return u32(entry(tag) + 8); }
    /* The group of the Unicode format 12 map holding cp (start, end, glyph). */
    size_t cmap_group(uint32_t cp) const
    {
        const size_t cmap = table("cmap");
        for (size_t i = 0, n = u16(cmap + 2); i < n; ++i) {
            const size_t map = cmap + u32(cmap + 4 + 8 * i + 4);
            // Platform 3 with encoding 10 is the Windows map for full Unicode. Other subtables are
            // passed over, since the format 12 layout read below does not hold for them.
            if (u16(cmap + 4 + 8 * i) != 3 || u16(cmap + 4 + 8 * i + 2) != 10)
                continue;
            EXPECT_EQ(u16(map), 12u);
            for (size_t g = 0, groups = u32(map + 12); g < groups; ++g) {
                // A group is 12 bytes, three 32-bit fields, after a 16-byte header; both its start
                // and its end belong to it.
                const size_t at = map + 16 + 12 * g;
                if (cp >= u32(at) && cp <= u32(at + 4))
                    return at;
            }
        }
        ADD_FAILURE() << "no group for " << cp;
        return 0;
    }
    uint32_t glyph(uint32_t cp) const
    {
        const size_t at = cmap_group(cp);
        // A group maps a run of characters to consecutive glyphs. If it starts at 0x20 with glyph
        // 3, then 'A' (0x41) is glyph 3 + 33 = 36.
        return u32(at + 8) + cp - u32(at);
    }
    /* Long-format location entry of a glyph, and the glyph's bytes. */
    size_t loca_entry(uint32_t g) const { return table("loca") + 4 * size_t(g); }
    size_t glyph_at(uint32_t cp) const { return table("glyf") + u32(loca_entry(glyph(cp))); }
    /* Where the operands of key start in the compact font's top DICT. */
    size_t top_dict_operands(unsigned key) const
    {
        // The header's third byte is the header's own size, so the Name INDEX begins that far into
        // the table.
        const size_t cff = table("CFF ");
        size_t at = cff + b.at(cff + 2);
        // Steps over the Name INDEX: a 3-byte head, count + 1 offsets, then the data, whose
        // offsets count from the byte before it. With one 11-byte name and one-byte offsets the
        // last offset is 12, and the step is 3 + 2 - 1 + 12 = 16.
        at += 3 + (u16(at) + 1) * b.at(at + 2) - 1 + b.at(at + 3 + u16(at) * b.at(at + 2));
        EXPECT_EQ(u16(at), 1u) << "one top DICT";
        EXPECT_EQ(b.at(at + 2), 1u) << "offsets of one byte";
        // Offsets in an INDEX start at 1, so this base lies one byte before the first data byte.
        // The arithmetic holds only for the single DICT and one-byte offsets checked just above.
        const size_t data = at + 3 + 2 * 1 - 1;
        size_t p = data + b.at(at + 3), end = data + b.at(at + 4);
        while (p < end) {
            const size_t start = p;
            // Operands come before their operator, and operator bytes are below 28, so this loop
            // stops on the operator. Byte 28 is followed by two more bytes, 29 by four, and 247 or
            // higher by one.
            while (b.at(p) >= 28)
                p += b.at(p) == 28 ? 3 : b.at(p) == 29 ? 5 : b.at(p) >= 247 ? 2 : 1;
            // Byte 12 introduces a two-byte operator, kept apart from the others by adding 0x100:
            // 12 7 becomes 0x107.
            const unsigned op = b.at(p) == 12 ? 0x100 | b.at(p + 1) : b.at(p);
            p += b.at(p) == 12 ? 2 : 1;
            if (op == key)
                return start;
        }
        ADD_FAILURE() << "no key " << key;
        return 0;
    }
};

/* Big enough that the Latin-1 glyphs of one font take over half the widest
 * atlas. */
constexpr float kBigSize = 700.0f;
// Operator numbers in a top DICT. The first takes one operand, the offset of the glyph programs;
// the second takes two, a size and then an offset.
constexpr unsigned kCffCharStringsKey = 17, kCffPrivateKey = 18;

// One broken font: edit changes a private copy of the icon font when otf is set and of the
// monospaced font otherwise. The lambdas capture nothing, which lets them convert to a plain
// function pointer.
struct hostile_case {
    const char* what;
    bool otf;
    void (*edit)(font_file& f);
    float size = 13.0f;
};

/* Each edit passed the font checks before and crashed, asserted or hit
 * undefined behaviour in baking; each font is now refused when added. */
const hostile_case kHostileCases[] = {
    {"signature 01 00 00 00: the rasteriser knows '1' 00 00 00 only", false,
     [](font_file& f) { f.put32(0, 0x01000000); }},
    {"collection of an unknown version", false,
     [](font_file& f) {
         // The 16-byte collection header inserted below moves the whole font, and table offsets
         // count from the start of the file. Shifting them first keeps the font itself valid, so
         // only the version is wrong.
         for (size_t i = 0, n = f.u16(4); i < n; ++i)
             f.put32(12 + 16 * i + 8, f.u32(12 + 16 * i + 8) + 16);
         std::vector<unsigned char> head = {'t', 't', 'c', 'f', 0, 3, 0, 0,
                                            0,   0,   0,   1,   0, 0, 0, 16};
         f.b.insert(f.b.begin(), head.begin(), head.end());
     }},
    {"glyph offset two bytes before the end of the data", false,
     [](font_file& f) {
         const size_t glyf = f.entry("glyf");
         // Stretching the table to the end of the file lets the glyph offset stay inside the
         // table's stated length, so comparing the two is not enough to refuse it.
         f.put32(glyf + 12, uint32_t(f.b.size() - f.u32(glyf + 8)));
         // Only two bytes are left at that place, while a glyph starts with a 10-byte header.
         f.put32(f.loca_entry(f.glyph('A')), f.u32(glyf + 12) - 2);
     }},
    {"composite glyph made of itself", false,
     [](font_file& f) { f.put16(f.glyph_at(0xE9) + 12, f.glyph(0xE9)); }},
    {"component offset past 16 bits once transformed", false,
     [](font_file& f) {
         const size_t at = f.glyph_at(0xC0);
         // Byte 22 is the high byte of the component's vertical offset only when this layout
         // holds. A failed ASSERT leaves just this lambda; the test then goes on with the unedited
         // copy.
         ASSERT_EQ(f.u16(at + 16), 0x1107u) << "second component, word offsets";
         f.b[at + 22] = 0x7F;
     }},
    {"glyph box with its left past its right", false,
     [](font_file& f) { f.put16(f.glyph_at('A') + 2, 0x7F00); }},
    {"character mapped past the glyphs (metrics read beyond the data)", false,
     [](font_file& f) { f.b.at(f.cmap_group('A') + 8) = 0x10; }},
    {"ascent equal to descent: infinite scale", false,
     [](font_file& f) { f.put16(f.table("hhea") + 4, f.u16(f.table("hhea") + 6)); }},
    {"ascent below descent: negative boxes", false,
     [](font_file& f) {
         const size_t hhea = f.table("hhea");
         // Saved first, because the next line overwrites the ascent before the swap is complete.
         const uint32_t ascent = f.u16(hhea + 4);
         f.put16(hhea + 4, f.u16(hhea + 6));
         f.put16(hhea + 6, ascent);
     }},
    {"size so large the boxes overflow", false, [](font_file&) {}, 1e30f},
    {"CharStrings INDEX whose offsets run past the data", true,
     [](font_file& f) {
         const size_t at = f.top_dict_operands(kCffCharStringsKey);
         ASSERT_EQ(f.b[at], 28);
         /* Enough items that the INDEX's last offset lies just past the data. */
         const size_t index = f.table("CFF ") + f.u16(at + 1), offsize = f.b[index + 2];
         // With 100 bytes after the 3-byte head and 3-byte offsets the count becomes 34; the last
         // offset then starts 102 bytes in, beyond the data.
         f.put16(index, uint32_t((f.b.size() - index - 3) / offsize + 1));
     }},
    {"Private DICT offset out of the data", true,
     [](font_file& f) {
         const size_t at = f.top_dict_operands(kCffPrivateKey);
         ASSERT_EQ(f.b[at + 1], 29) << "size, then a 32-bit offset";
         // This is the top byte of the big-endian offset, so the offset becomes at least 16777216.
         f.b[at + 2] = 0x01;
     }},
    {"top DICT INDEX with offsets of size 0", true,
     [](font_file& f) {
         const size_t cff = f.table("CFF ");
         size_t at = cff + f.b[cff + 2];
         // The same walk over the Name INDEX as in top_dict_operands; it ends at the top DICT
         // INDEX, whose third byte is the offset size.
         at += 3 + (f.u16(at) + 1) * f.b[at + 2] - 1 + f.b[at + 3 + f.u16(at) * f.b[at + 2]];
         f.b[at + 2] = 0;
     }},
    {"character map with groups far past the data", false,
     [](font_file& f) {
         const size_t cmap = f.table("cmap");
         const size_t map = cmap + f.u32(cmap + 4 + 8 * 4 + 4);
         ASSERT_EQ(f.u16(map), 12u);
         // At 12 bytes a group this asks for about 25.8 billion bytes, a product that does not fit
         // in 32 bits either.
         f.put32(map + 12, 0x7FFFFFFF);
     }},
};

constexpr nk_rune kIconRange[] = {0xF000, 0xF0FF, 0};
// The 95 printable characters, the same set the mutation test picks outlines from, so a changed
// outline is one that gets drawn.
constexpr nk_rune kAsciiRange[] = {0x20, 0x7E, 0};
constexpr nk_rune kFewIcons[] = {0xF000, 0xF01F, 0};

TEST_F(Atlas, HostileFontsAreRefusedAndTheAtlasStillBakes)
{
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    const std::vector<unsigned char> otf = read_file(kIconPath);
    ASSERT_FALSE(ttf.empty() || otf.empty());
    nk_font* good = gui_fonts_add(&atlas, kMonoPath, nullptr, 13.0f);
    ASSERT_NE(good, nullptr);
    for (const hostile_case& c : kHostileCases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        font_file f{c.otf ? otf : ttf};
        c.edit(f);
        struct nk_font_config cfg = nk_font_config(c.size);
        if (c.otf)
            cfg.range = kIconRange;
        EXPECT_EQ(nk_font_atlas_add_from_memory(&atlas, f.b.data(), f.b.size(), c.size, &cfg),
                  nullptr)
            << c.what;
    }
    // Only the good font counts, so the bake and the width check below show that the refusals left
    // no trace.
    EXPECT_EQ(atlas.font_num, 1);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(width(good, "Menu"), 4 * 7.0f);
}

/* Two fonts that each fit the atlas but not together: the bake fails and
 * leaves the previous bake, and the fonts in it, as they were. */
TEST_F(Atlas, FailedBakeLeavesThePreviousOne)
{
    nk_font* good = gui_fonts_add(&atlas, kMonoPath, nullptr, 13.0f);
    ASSERT_NE(good, nullptr);
    int w = 0, h = 0;
    const void* pixels = nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8);
    ASSERT_NE(pixels, nullptr);
    // The pointer is kept to show later that the failed bake neither freed nor replaced the glyph
    // array.
    const nk_font_glyph* glyphs = atlas.glyphs;
    struct nk_font_config cfg = nk_font_config(kBigSize);
    // One sample a pixel keeps the glyph bitmaps as narrow as they can be, because each font must
    // still be accepted when it is added.
    cfg.oversample_h = 1;
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(nk_font_atlas_add_from_file(&atlas, kMonoPath, kBigSize, &cfg), nullptr) << i;
    // Values no bake would produce, so that a write to the outputs by the failed call would be
    // visible.
    int w2 = -1, h2 = -1;
    EXPECT_EQ(nk_font_atlas_bake(&atlas, &w2, &h2, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(w2, -1);
    EXPECT_EQ(atlas.pixel, pixels);
    EXPECT_EQ(atlas.glyphs, glyphs);
    EXPECT_EQ(atlas.tex_width, w);
    EXPECT_EQ(atlas.tex_height, h);
    EXPECT_EQ(good->glyphs, glyphs);
    EXPECT_EQ(width(good, "Menu"), 28.0f);
}

/* Fonts with one to three bytes changed at seeded places in the tables the
 * rasteriser reads: each is refused or bakes beside a good font, and nothing
 * reads outside the data (ASan) or asserts. A failure names the seed. */
TEST(FontAtlasMutation, MutatedFontsAreRefusedOrBake)
{
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    const std::vector<unsigned char> otf = read_file(kIconPath);
    ASSERT_FALSE(ttf.empty() || otf.empty());
    const char* const kTtfTables[] = {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"};
    const char* const kOtfTables[] = {"cmap", "head", "hhea", "hmtx", "maxp", "CFF "};
    constexpr int kFonts = 512;
    // More than 128 of the 512 must be accepted; otherwise the test would mostly exercise refusals
    // and hardly ever bake a damaged font.
    int accepted = 0;
    for (int seed = 0; seed < kFonts; ++seed) {
        // The standard fixes this generator's sequence, and it depends on nothing but the loop
        // counter, so a reported seed can be repeated alone.
        std::mt19937 rng(static_cast<unsigned>(seed));
        const bool otf_font = seed % 2 == 1;
        // Places to change are worked out from this untouched copy. An earlier change may have hit
        // the directory, and offsets read from the damaged font could lead anywhere.
        const font_file original{otf_font ? otf : ttf};
        font_file f = original;
        const int bytes = 1 + int(rng() % 3);
        for (int i = 0; i < bytes; ++i) {
            /* One change in eight lands in the table directory. */
            size_t lo = 0, len = 12 + 16 * original.u16(4);
            if (rng() % 8 != 0) {
                const char* tag = otf_font ? kOtfTables[rng() % std::size(kOtfTables)]
                                           : kTtfTables[rng() % std::size(kTtfTables)];
                lo = original.table(tag);
                len = original.u32(original.entry(tag) + 12);
                /* Outlines and their locations: those of the characters drawn. */
                const std::string outline = tag;
                // The extra draw happens only for outline tables. Adding or moving a draw in this
                // loop changes what the seeds that reach it produce.
                const uint32_t g =
                    outline == "loca" || outline == "glyf" ? original.glyph(0x20 + rng() % 95) : 0;
                if (outline == "loca") {
                    lo = original.loca_entry(g);
                    // Two 4-byte locations: where the glyph starts and where the next one starts,
                    // which together give its extent.
                    len = 8;
                } else if (outline == "glyf") {
                    lo += original.u32(original.loca_entry(g));
                    // An empty glyph, as a space normally is, has equal locations. The minimum of
                    // 1 keeps the remainder below from dividing by zero.
                    len = std::max<size_t>(1, original.u32(original.loca_entry(g) + 4) -
                                                  original.u32(original.loca_entry(g)));
                }
            }
            // The right side of an assignment is evaluated first since C++17, so the new byte is
            // drawn before its position.
            f.b.at(lo + rng() % len) = static_cast<unsigned char>(rng());
        }

        // Counter and atlas are new for each seed, so a leak is reported against the font that
        // caused it.
        int live = 0;
        nk_allocator a{};
        a.userdata.ptr = &live;
        a.alloc = [](nk_handle u, void*, nk_size n) {
            ++*static_cast<int*>(u.ptr);
            return std::malloc(n);
        };
        a.free = [](nk_handle u, void* p) {
            --*static_cast<int*>(u.ptr);
            std::free(p);
        };
        nk_font_atlas atlas{};
        nk_font_atlas_init(&atlas, &a);
        nk_font_atlas_begin(&atlas);
        struct nk_font_config cfg = nk_font_config(13.0f);
        cfg.range = kAsciiRange;
        // Snapping makes the advances whole pixels, which the exact comparison with 28 below
        // depends on.
        cfg.pixel_snap = 1;
        cfg.oversample_h = 1;
        nk_font* good = nk_font_atlas_add_from_memory(
            &atlas, const_cast<unsigned char*>(ttf.data()), ttf.size(), 13.0f, &cfg);
        ASSERT_NE(good, nullptr);
        // Started afresh so that the damaged font does not inherit the snapping or the range of
        // the good one.
        cfg = nk_font_config(13.0f);
        cfg.range = otf_font ? kFewIcons : kAsciiRange;
        cfg.oversample_h = 1;
        // Either outcome is fine for a single font. What matters is that the bake succeeds and the
        // good font still measures the same.
        if (nk_font_atlas_add_from_memory(&atlas, f.b.data(), f.b.size(), 13.0f, &cfg))
            ++accepted;
        int w = 0, h = 0;
        EXPECT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr)
            << "seed " << seed;
        EXPECT_EQ(good->handle.width(good->handle.userdata, 13.0f, "Menu", 4), 28.0f)
            << "seed " << seed;
        nk_font_atlas_clear(&atlas);
        EXPECT_EQ(live, 0) << "seed " << seed;
    }
    /* Most single-byte changes hit something the rasteriser ignores. */
    EXPECT_GT(accepted, kFonts / 4);
}

} // namespace

/* The compressed stream: a valid one, then every way of breaking it. */
TEST(FontData, CompressedStreamChecks)
{
    std::vector<unsigned char> plain(3000);
    // Mixes repeated letters with small changing values: i from 0 to 5 gives 'a', and 6 gives 42 %
    // 251 = 42, so the byte is 6.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>(i * 7 % 251 < 40 ? 'a' : i % 13);
    const std::vector<unsigned char> good = compress(plain);
    // Position 16, the first token, is edited below, and the last 6 bytes are the end marker and
    // checksum. Beyond 22 bytes the two cannot overlap.
    ASSERT_GT(good.size(), 22u);
    // The check answers with the declared length, and zero means refused, so an empty result
    // cannot be told from a broken stream.
    ASSERT_EQ(nk_font_data::compressed_check(good), plain.size());
    std::vector<unsigned char> out(plain.size());
    ASSERT_TRUE(nk_font_data::compressed_decompress(good, out.data()));
    EXPECT_EQ(out, plain);

    /* Every cut of the stream, the end marker and checksum included. */
    for (size_t n = 0; n < good.size(); ++n) {
        // Copying exactly n bytes makes the heap block end at the cut, where ASan sees an overrun.
        const std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(nk_font_data::compressed_check(cut), 0u) << "cut at " << n;
    }
    auto edited = [&](size_t at, unsigned char v) {
        std::vector<unsigned char> s = good;
        s[at] = v;
        return s;
    };
    // Two bytes of end marker and four of checksum close the stream.
    const size_t end = good.size() - 6;
    // The length is a big-endian 64-bit field in bytes 4 to 11. Setting byte 7 raises it past 32
    // bits, and byte 11 is its lowest: 3000 is 0x0BB8, so one more turns B8 into B9.
    struct {
        const char* what;
        std::vector<unsigned char> stream;
    } broken[] = {
        {"magic", edited(0, 0x58)},
        {"length over 4 GiB", edited(7, 1)},
        {"declared length one more", edited(11, static_cast<unsigned char>(good[11] + 1))},
        {"declared length zero",
         [&] {
             auto s = good;
             s[8] = s[9] = s[10] = s[11] = 0;
             return s;
         }()},
        {"unknown token", edited(16, 0x02)},
        {"copy from before the output start", edited(16, 0x80)},
        {"end marker second byte", edited(end + 1, 0xFB)},
        {"no end marker",
         [&] { return std::vector<unsigned char>(good.begin(), good.begin() + long(end)); }()},
    };
    for (const auto& b : broken)
        EXPECT_EQ(nk_font_data::compressed_check(b.stream), 0u) << b.what;

    const std::vector<unsigned char> bad_sum = edited(good.size() - 1, good.back() ^ 1);
    // The check follows the tokens without computing the checksum, so it accepts this stream; only
    // decompressing finds the flipped bit.
    ASSERT_EQ(nk_font_data::compressed_check(bad_sum), plain.size());
    EXPECT_FALSE(nk_font_data::compressed_decompress(bad_sum, out.data())) << "checksum";
}

TEST(FontData, Base85DecodeRulesAndRoundTrip)
{
    std::vector<unsigned char> out;
    // Digits run from '#' for 0 to 'x' for 84 with the backslash left out, in groups of five.
    // "xxxxx" would be 4437053124, more than 32 bits hold, while "x####" is 84 because the lowest
    // digit comes first.
    struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", false},      {"####", false},      {"######", false}, {"##\\##", false},
        {"## ##", false}, {"##y##", false},     {"xxxxx", false},  {"#####", true},
        {"x####", true},  {"$####%####", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nk_font_data::base85_decode(c.text, out), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
        }
    }
    // Sizes on and beside multiples of four, since four bytes make a group and a short last group
    // needs padding.
    for (size_t n : {1u, 3u, 4u, 5u, 8u, 9u}) {
        std::vector<unsigned char> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(i % 2 ? 0xFF : 0x5C + i);
        const std::string text = base85_encode(bytes);
        ASSERT_TRUE(nk_font_data::base85_decode(text.c_str(), out)) << n;
        // The decoded size is rounded up to whole groups, 8 for 5 bytes, so the comparison below
        // covers only the first n bytes.
        ASSERT_EQ(out.size(), (n + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << n;
        // The decoder refuses a backslash, so the encoder must not produce one.
        EXPECT_EQ(text.find('\\'), std::string::npos);
    }
    // 0xFFFFFFFF is the largest value a group may hold, just under the overflow that "xxxxx"
    // causes.
    const std::string all_ones = base85_encode(std::vector<unsigned char>(4, 0xFF));
    ASSERT_TRUE(nk_font_data::base85_decode(all_ones.c_str(), out));
    EXPECT_EQ(out, std::vector<unsigned char>(4, 0xFF));
}

/* What the build-time tool embedded decodes back to the font file, byte for byte. */
TEST(FontData, BuiltInFontRoundTripsToTheFontFile)
{
    std::vector<unsigned char> compressed;
    ASSERT_TRUE(nk_font_data::base85_decode(nk_font_data::builtin_base85, compressed));
    // The declared length sizes the output buffer, so it is compared with the real file before
    // anything is decompressed.
    const uint32_t length = nk_font_data::compressed_check(compressed);
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    ASSERT_EQ(length, ttf.size());
    std::vector<unsigned char> out(length);
    ASSERT_TRUE(nk_font_data::compressed_decompress(compressed, out.data()));
    EXPECT_EQ(out, ttf);
}
