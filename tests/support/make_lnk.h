/* Hand-made Windows shortcut (.lnk) bytes for the shortcut reader's tests: the 76-byte
 * header with the given LinkFlags, the IDList (when flags has lnk_has_idlist) and a
 * minimal LinkInfo (when flags has lnk_has_linkinfo) holding path as LocalBasePath. */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lxtest {

inline constexpr uint32_t lnk_has_idlist = 0x1;
inline constexpr uint32_t lnk_has_linkinfo = 0x2;
inline constexpr uint32_t linkinfo_local_path = 0x1;
inline constexpr size_t linkinfo_header = 0x1C;

inline void put_le(std::string& s, size_t at, uint64_t v, int bytes)
{
    if (s.size() < at + bytes)
        s.resize(at + bytes, '\0');
    for (int k = 0; k < bytes; k++)
        s[at + k] = char((v >> (8 * k)) & 0xFF);
}

inline uint32_t get_le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--)
        v = v << 8 | (unsigned char)s[at + k];
    return v;
}

// Where the parts of a make_lnk result sit.
inline size_t lnk_linkinfo_at(const std::string& lnk)
{
    return (get_le32(lnk, 20) & lnk_has_idlist)
               ? 78 + ((unsigned char)lnk[76] | (unsigned char)lnk[77] << 8)
               : 76;
}

inline std::string make_lnk(uint32_t flags, const std::string& idlist, uint32_t linkinfo_flags,
                            const std::string& path)
{
    static const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    std::string s;
    put_le(s, 0, 76, 4);
    s.append(reinterpret_cast<const char*>(clsid), sizeof clsid);
    put_le(s, 20, flags, 4);
    s.resize(76, '\0');
    if (flags & lnk_has_idlist) {
        put_le(s, 76, idlist.size(), 2);
        s += idlist;
    }
    if (flags & lnk_has_linkinfo) {
        const size_t at = s.size();
        const size_t size = linkinfo_header + path.size() + 1;
        put_le(s, at, size, 4);
        put_le(s, at + 4, linkinfo_header, 4);
        put_le(s, at + 8, linkinfo_flags, 4);
        put_le(s, at + 12, 0, 4);               // VolumeIDOffset: not read
        put_le(s, at + 16, linkinfo_header, 4); // LocalBasePathOffset
        put_le(s, at + 20, 0, 8);
        s += path;
        s += '\0';
    }
    // The extra data blocks a real shortcut ends with; the reader never needs them.
    put_le(s, s.size(), 0, 4);
    return s;
}

// A read-only stream over bytes (which must outlive it).
inline FILE* lnk_stream(const std::string& bytes)
{
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

} // namespace lxtest
