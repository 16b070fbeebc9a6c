/* nk_font_internal.hpp - the font data decoders and font checks the atlas adds
 * fonts through. Private to src/gui/ (and its tests).
 */
#ifndef LX_GUI_NK_FONT_INTERNAL_HPP
#define LX_GUI_NK_FONT_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gui/nuklear.h"

namespace nk_font_data {

/* The built-in font (DejaVu Sans Mono), compressed and base85-encoded at build
 * time; NUL-terminated. */
extern const char builtin_base85[];

/* Decodes base85 text: groups of five characters from '#' to 'x' without '\\',
 * the first one least significant, each to four little-endian bytes. Returns
 * false (and leaves out empty) for text whose length is not a whole number of
 * groups, a character outside the alphabet, or a group of 2^32 or more. */
bool base85_decode(const char* text, std::vector<unsigned char>& out);

/* The decompressed length a compressed stream declares, or 0 when the stream is
 * malformed: a bad header, a token that reads past the data or copies from
 * before the output start, output beyond the declared length or short of it,
 * an unknown token, or no end marker with its checksum inside the data. The
 * checksum itself is checked by decompress. */
std::uint32_t compressed_check(std::span<const unsigned char> data);

/* Decompresses a stream that compressed_check accepted into out, which must
 * hold the declared length; false when the checksum does not match. */
bool compressed_decompress(std::span<const unsigned char> data, unsigned char* out);

/* Where stb_truetype reads a font that font_layout_read accepted. */
struct font_layout {
    std::size_t cmap_map = 0;                     /* the character map it uses */
    std::size_t cmap_begin = 0, cmap_end = 0;     /* the cmap table */
    std::uint32_t glyph_limit = 0;                /* glyphs below it have an outline and metrics */
    std::size_t glyf_offset = 0, glyf_length = 0; /* TrueType outlines; 0: compact font */
    std::size_t loca_offset = 0;
    bool long_loca = false;
};

/* Whether stb_truetype can take data as font 0 without reading outside it or
 * asserting: a signature it knows, a table directory inside the data, the
 * fixed fields it reads without checking, metrics for every glyph, a
 * character map format it reads, and the outlines' tables: TrueType glyph
 * locations inside the glyph table, or the compact font table's INDEXes,
 * DICTs, subroutines and font DICT selector inside that table. Fills layout
 * on success. */
bool font_layout_read(std::span<const unsigned char> data, font_layout& layout);

/* Whether stb_truetype decodes the TrueType outlines of these glyphs (and of
 * the components they are made of) inside the glyph table: no composite that
 * refers back to itself or nests too deep, every transformed point inside
 * 16 bits. True for a compact font, whose charstrings it bounds itself. */
bool font_outlines_valid(std::span<const unsigned char> data, const font_layout& layout,
                         std::span<const std::uint32_t> glyphs);

/* The glyph stb_truetype maps code point cp to, or -1 when its lookup would
 * read outside the cmap table or the glyph is not one the font has. */
std::int64_t font_glyph_index(std::span<const unsigned char> data, const font_layout& layout,
                              std::uint32_t cp);

} // namespace nk_font_data

/* How many of stb_truetype's asserts have failed on this thread
 * (nk_font_stb.c); they count instead of ending the program. */
extern "C" unsigned nk_font_stb_faults(void);

#endif
