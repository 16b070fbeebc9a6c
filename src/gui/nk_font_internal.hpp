/* nk_font_internal.hpp - the font data decoders the atlas adds fonts through.
 * Private to src/gui/ (and its tests).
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

/* Whether data looks like a font stb_truetype can read without leaving it: a
 * known signature and a table directory, with the tables it needs, inside the
 * data. */
bool font_data_valid(std::span<const unsigned char> data);

} // namespace nk_font_data

#endif
