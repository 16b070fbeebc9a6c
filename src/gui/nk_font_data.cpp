/* nk_font_data.cpp - font data the atlas accepts besides plain TTF bytes:
 * files, stb's compressed stream and its base85 text form, and the built-in
 * font made from those.
 *
 * Every input is checked whole before anything reads it as trusted: malformed
 * data gives NULL, never a read past its end.
 */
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
                                                   {1, 0, 0, 0}};
    for (const auto& s : kSignatures)
        if (std::memcmp(p, s, 4) == 0)
            return true;
    return false;
}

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

bool font_data_valid(std::span<const unsigned char> data)
{
    if (data.size() < 12 || data.size() > kMaxFontBytes)
        return false;
    std::size_t dir = 0;
    if (std::memcmp(data.data(), "ttcf", 4) == 0) {
        if (data.size() < 16)
            return false;
        dir = be32(data.data() + 12);
        if (dir > data.size() - 12)
            return false;
    }
    if (!font_signature(data.data() + dir))
        return false;
    const std::size_t tables = be16(data.data() + dir + 4);
    if (tables == 0 || dir + 12 + 16 * tables > data.size())
        return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* e = data.data() + dir + 12 + 16 * i;
        const std::size_t offset = be32(e + 8), length = be32(e + 12);
        if (offset > data.size() || length > data.size() - offset)
            return false;
    }
    /* The fixed fields the rasteriser reads without checking. */
    const font_table head = font_find_table(data, dir, "head");
    const font_table hhea = font_find_table(data, dir, "hhea");
    const font_table hmtx = font_find_table(data, dir, "hmtx");
    const font_table maxp = font_find_table(data, dir, "maxp");
    const font_table cmap = font_find_table(data, dir, "cmap");
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || cmap.length < 4)
        return false;
    const std::size_t metrics = be16(data.data() + hhea.offset + 34);
    if (metrics == 0 || hmtx.length < 4 * metrics)
        return false;
    const std::size_t subtables = be16(data.data() + cmap.offset + 2);
    if (cmap.length < 4 + 8 * subtables)
        return false;
    for (std::size_t i = 0; i < subtables; ++i) {
        const std::size_t sub = be32(data.data() + cmap.offset + 4 + 8 * i + 4);
        if (sub + 4 > cmap.length)
            return false;
    }
    if (font_find_table(data, dir, "CFF ").length > 0)
        return true;
    /* TrueType outlines: every glyph offset the location table gives lies
     * inside the glyph table. */
    const font_table loca = font_find_table(data, dir, "loca");
    const font_table glyf = font_find_table(data, dir, "glyf");
    const bool long_offsets = be16(data.data() + head.offset + 50) != 0;
    const std::size_t glyphs = be16(data.data() + maxp.offset + 4);
    const std::size_t entry = long_offsets ? 4 : 2;
    if (glyf.length == 0 || loca.length < entry * (glyphs + 1))
        return false;
    for (std::size_t i = 0; i <= glyphs; ++i) {
        const unsigned char* p = data.data() + loca.offset + entry * i;
        const std::size_t at = long_offsets ? be32(p) : std::size_t(be16(p)) * 2;
        if (at > glyf.length)
            return false;
    }
    return true;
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
