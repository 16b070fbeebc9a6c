/* Font atlas: real fonts baked as the GUI bakes them, atlas layout and the null
 * texel, merged icons, and font data that must be refused without reading past
 * its end. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tools/base85_encode.hpp"
#include "gui/gui_fonts.h"
#include "gui/nk_font_internal.hpp"

extern "C" unsigned int stb_compress(unsigned char* out, unsigned char* in, unsigned int length);

namespace {

const char* const kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const kIconPath = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";
constexpr nk_rune kPlayIcon = 0xF04B;

std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<unsigned char> compress(std::vector<unsigned char> bytes)
{
    std::vector<unsigned char> out(bytes.size() * 2 + 1024);
    out.resize(stb_compress(out.data(), bytes.data(), unsigned(bytes.size())));
    return out;
}

/* An atlas on a counting allocator: every test ends with nothing left. */
class Atlas : public ::testing::Test {
  protected:
    int live = 0;
    nk_font_atlas atlas{};

    static void* count_alloc(nk_handle h, void*, nk_size size)
    {
        ++*static_cast<int*>(h.ptr);
        return std::malloc(size);
    }
    static void count_free(nk_handle h, void* p)
    {
        --*static_cast<int*>(h.ptr);
        std::free(p);
    }

    void SetUp() override
    {
        nk_allocator a{};
        a.userdata.ptr = &live;
        a.alloc = count_alloc;
        a.free = count_free;
        nk_font_atlas_init(&atlas, &a);
        nk_font_atlas_begin(&atlas);
    }
    void TearDown() override
    {
        nk_font_atlas_clear(&atlas);
        EXPECT_EQ(live, 0);
    }

    float width(const nk_font* f, const char* text)
    {
        return f->handle.width(f->handle.userdata, f->handle.height, text, int(std::strlen(text)));
    }
};

TEST_F(Atlas, BuiltInGuiFontHasMonospacedSnappedAdvancesAndMergedIcons)
{
    nk_font* font = gui_fonts_add(&atlas, nullptr, kIconPath, 13.0f);
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(atlas.default_font, nullptr) << "only a bake with no font sets it";

    EXPECT_EQ(font->handle.height, 13.0f);
    EXPECT_EQ(width(font, "Menu"), 28.0f);
    for (const char* s : {"M", "i", ".", "W", "?", " ", "\xc3\xa9", "\xe2\x80\x94"})
        EXPECT_EQ(width(font, s), 7.0f) << s;
    /* Half the height halves the widths. */
    EXPECT_EQ(font->handle.width(font->handle.userdata, 6.5f, "Menu", 4), 14.0f);

    const nk_font_glyph* play = nk_font_find_glyph(font, kPlayIcon);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->codepoint, kPlayIcon);
    EXPECT_NE(play, font->fallback);
    EXPECT_GT(play->x1 - play->x0, 0.0f);
    EXPECT_EQ(width(font, "\xef\x81\x8b"), play->xadvance);
    ASSERT_NE(font->fallback, nullptr);
    EXPECT_EQ(font->fallback->codepoint, nk_rune('?'));
    EXPECT_EQ(nk_font_find_glyph(font, 0xF04A), nullptr) << "outside every range";
    /* Code points outside the ranges measure as '?'; a broken sequence ends the text. */
    EXPECT_EQ(width(font, "\xef\x81\x8a"), 7.0f);
    EXPECT_EQ(width(font, "ab\xff"
                          "cd"),
              14.0f);

    nk_draw_null_texture tex_null{};
    nk_font_atlas_end(&atlas, nk_handle{&atlas}, &tex_null);
    EXPECT_EQ(font->handle.texture.ptr, &atlas);
}

TEST_F(Atlas, FileFontMatchesTheBuiltInOne)
{
    nk_font* from_file = gui_fonts_add(&atlas, kMonoPath, nullptr, 13.0f);
    nk_font* built_in = gui_fonts_add(&atlas, nullptr, nullptr, 13.0f);
    ASSERT_NE(from_file, nullptr);
    ASSERT_NE(built_in, nullptr);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(atlas.glyph_count, 2 * 303);
    for (nk_rune cp : {nk_rune('A'), nk_rune(0xE9), nk_rune(0x2014)}) {
        const nk_font_glyph* a = nk_font_find_glyph(from_file, cp);
        const nk_font_glyph* b = nk_font_find_glyph(built_in, cp);
        ASSERT_TRUE(a && b);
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
    const nk_rune icons[] = {kPlayIcon, kPlayIcon, 0};
    cfg.range = icons;
    cfg.merge_mode = 1;
    EXPECT_EQ(nk_font_atlas_add_from_file(&atlas, kIconPath, 13.0f, &cfg), first);
    int w = 0, h = 0;
    ASSERT_NE(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_ALPHA8), nullptr);
    EXPECT_EQ(first->info.glyph_count, 303u + 1u);
    EXPECT_EQ(second->info.glyph_count, 303u);
    const nk_font_glyph* play = nk_font_find_glyph(first, kPlayIcon);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->codepoint, kPlayIcon);
    EXPECT_EQ(nk_font_find_glyph(second, kPlayIcon), nullptr);
}

TEST_F(Atlas, DefaultBakeLayoutNullTexelAndFormats)
{
    int w = 0, h = 0;
    const auto* rgba =
        static_cast<const unsigned char*>(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_RGBA32));
    ASSERT_NE(rgba, nullptr);
    ASSERT_NE(atlas.default_font, nullptr);
    EXPECT_EQ(atlas.default_font->handle.height, 13.0f);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h & (h - 1), 0) << "height is a power of two";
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
        EXPECT_TRUE(g.u0 >= cx || g.v0 >= cy) << g.codepoint;
    }
    /* Alpha of the RGBA bake equals the ALPHA8 bake; colour is white. */
    std::vector<unsigned char> rgba_copy(rgba, rgba + size_t(w) * h * 4);
    int w8 = 0, h8 = 0;
    const auto* alpha = static_cast<const unsigned char*>(
        nk_font_atlas_bake(&atlas, &w8, &h8, NK_FONT_ATLAS_ALPHA8));
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(w8 * h8, w * h);
    bool same = true;
    for (size_t i = 0; i < size_t(w) * h; ++i)
        same = same && rgba_copy[i * 4 + 3] == alpha[i] && rgba_copy[i * 4] == 0xFF;
    EXPECT_TRUE(same);

    nk_draw_null_texture tex_null{};
    nk_handle tex{};
    tex.id = 7;
    nk_font_atlas_end(&atlas, tex, &tex_null);
    EXPECT_EQ(tex_null.texture.id, 7);
    EXPECT_FLOAT_EQ(tex_null.uv.x, 0.5f / float(w));
    EXPECT_FLOAT_EQ(tex_null.uv.y, 0.5f / float(h));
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
    EXPECT_EQ(nk_font_atlas_add_from_memory(&atlas, mem, ttf.size(), 13.0f, &cfg), nullptr)
        << "merge with no font to join";
    const nk_rune reversed[] = {0x7E, 0x20, 0};
    const nk_rune beyond[] = {0x20, 0x110000, 0};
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
        cfg = nk_font_config(c.size);
        if (c.range)
            cfg.range = c.range;
        cfg.oversample_h = c.oversample;
        EXPECT_EQ(nk_font_atlas_add_from_memory(&atlas, mem, ttf.size(), c.size, &cfg), nullptr)
            << c.what;
    }
    EXPECT_EQ(atlas.font_num, 0);
}

/* Every kind of broken font data gives NULL; ASan sees any read past it. */
TEST_F(Atlas, MalformedFontDataGivesNull)
{
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    ASSERT_GT(ttf.size(), 4096u);
    auto add_ttf = [&](std::vector<unsigned char> bytes) {
        return nk_font_atlas_add_from_memory(&atlas, bytes.data(), bytes.size(), 13.0f, nullptr);
    };
    EXPECT_EQ(add_ttf({ttf.begin(), ttf.begin() + 12}), nullptr) << "directory cut off";
    EXPECT_EQ(add_ttf({ttf.begin(), ttf.begin() + 4096}), nullptr) << "tables cut off";
    EXPECT_EQ(add_ttf(std::vector<unsigned char>(4096, 'x')), nullptr) << "not a font";
    std::vector<unsigned char> far = ttf;
    far[12 + 8] = 0x7F; /* first table's offset far past the end */
    EXPECT_EQ(add_ttf(far), nullptr);
    EXPECT_EQ(nk_font_atlas_add_from_file(&atlas, "/nonexistent/font.ttf", 13.0f, nullptr),
              nullptr);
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

} // namespace

/* The compressed stream: a valid one, then every way of breaking it. */
TEST(FontData, CompressedStreamChecks)
{
    std::vector<unsigned char> plain(3000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>(i * 7 % 251 < 40 ? 'a' : i % 13);
    const std::vector<unsigned char> good = compress(plain);
    ASSERT_GT(good.size(), 22u);
    ASSERT_EQ(nk_font_data::compressed_check(good), plain.size());
    std::vector<unsigned char> out(plain.size());
    ASSERT_TRUE(nk_font_data::compressed_decompress(good, out.data()));
    EXPECT_EQ(out, plain);

    /* Every cut of the stream, the end marker and checksum included. */
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(nk_font_data::compressed_check(cut), 0u) << "cut at " << n;
    }
    auto edited = [&](size_t at, unsigned char v) {
        std::vector<unsigned char> s = good;
        s[at] = v;
        return s;
    };
    const size_t end = good.size() - 6;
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
    ASSERT_EQ(nk_font_data::compressed_check(bad_sum), plain.size());
    EXPECT_FALSE(nk_font_data::compressed_decompress(bad_sum, out.data())) << "checksum";
}

TEST(FontData, Base85DecodeRulesAndRoundTrip)
{
    std::vector<unsigned char> out;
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
    for (size_t n : {1u, 3u, 4u, 5u, 8u, 9u}) {
        std::vector<unsigned char> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(i % 2 ? 0xFF : 0x5C + i);
        const std::string text = base85_encode(bytes);
        ASSERT_TRUE(nk_font_data::base85_decode(text.c_str(), out)) << n;
        ASSERT_EQ(out.size(), (n + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << n;
        EXPECT_EQ(text.find('\\'), std::string::npos);
    }
    const std::string all_ones = base85_encode(std::vector<unsigned char>(4, 0xFF));
    ASSERT_TRUE(nk_font_data::base85_decode(all_ones.c_str(), out));
    EXPECT_EQ(out, std::vector<unsigned char>(4, 0xFF));
}

/* What the build-time tool embedded decodes back to the font file, byte for byte. */
TEST(FontData, BuiltInFontRoundTripsToTheFontFile)
{
    std::vector<unsigned char> compressed;
    ASSERT_TRUE(nk_font_data::base85_decode(nk_font_data::builtin_base85, compressed));
    const uint32_t length = nk_font_data::compressed_check(compressed);
    const std::vector<unsigned char> ttf = read_file(kMonoPath);
    ASSERT_EQ(length, ttf.size());
    std::vector<unsigned char> out(length);
    ASSERT_TRUE(nk_font_data::compressed_decompress(compressed, out.data()));
    EXPECT_EQ(out, ttf);
}
