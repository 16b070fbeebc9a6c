/* base85_encode.hpp - the text form the font atlas decodes: every four bytes
 * (little-endian, the last group padded with zeros) become five characters
 * from '#' to 'x' without '\\', the least significant digit first. */
#ifndef LX_TOOLS_BASE85_ENCODE_HPP
#define LX_TOOLS_BASE85_ENCODE_HPP

#include <cstdint>
#include <span>
#include <string>

inline std::string base85_encode(std::span<const unsigned char> bytes)
{
    std::string text;
    text.reserve((bytes.size() + 3) / 4 * 5);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
            value |= std::uint32_t(bytes[at + i]) << (8 * i);
        for (int d = 0; d < 5; ++d, value /= 85) {
            const char c = char('#' + value % 85);
            text.push_back(c >= '\\' ? char(c + 1) : c);
        }
    }
    return text;
}

#endif
