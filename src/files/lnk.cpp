/* lnk.cpp - lnkx, a reader for the one thing the browser needs from a Windows shortcut:
 * the local path it points to (LinkInfo's LocalBasePath, in the system code page).
 *
 * Shortcuts come from outside, so every length and offset is checked against the file
 * and the structure it sits in before anything is read through it.
 */
#include <cstdlib>
#include <cstring>

#include "files/recents.h"
#include "files/recents_internal.hpp"

extern "C" {
LX_API const char* lnkx_error = nullptr;
}

namespace {

using lx::files::lnk_path_max;

const char* const err_fread = "fread failure";
const char* const err_not_lnk = "not a .lnk file";
const char* const err_kind = "cannot read this kind of .lnk file";
const char* const err_fopen = "fopen failure";
const char* const err_buffer = "insufficient buffer";
const char* const err_memory = "out of memory";

constexpr uint32_t header_size = 76;
constexpr unsigned char link_clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr int64_t flags_at = 20;
constexpr uint32_t has_idlist = 0x1;
constexpr uint32_t has_linkinfo = 0x2;
// LinkInfo: size, header size, flags, VolumeIDOffset, LocalBasePathOffset, ... (0x1C bytes)
constexpr int64_t linkinfo_min_size = 0x1C;
constexpr int64_t linkinfo_flags_at = 8;
constexpr int64_t linkinfo_base_path_at = 16;
constexpr uint32_t linkinfo_local_path = 0x1;

template <typename T> T fail(const char* why, T result)
{
    lnkx_error = why;
    return result;
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Puts the stream back where the caller had it, on every way out.
struct stream_mark {
    FILE* f;
    off_t pos;
    explicit stream_mark(FILE* stream) : f(stream), pos(stream ? ftello(stream) : -1) {}
    ~stream_mark()
    {
        if (pos >= 0)
            fseeko(f, pos, SEEK_SET);
    }
    stream_mark(const stream_mark&) = delete;
    stream_mark& operator=(const stream_mark&) = delete;
    bool usable() const
    {
        if (!f)
            return fail(err_fopen, false);
        return pos >= 0 || fail(err_fread, false);
    }
};

bool read_at(FILE* f, int64_t at, void* dst, size_t n)
{
    if (at < 0 || fseeko(f, off_t(at), SEEK_SET) != 0 || fread(dst, 1, n, f) != n)
        return fail(err_fread, false);
    return true;
}

bool stream_size(FILE* f, int64_t* size)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return fail(err_fread, false);
    const off_t end = ftello(f);
    if (end < 0)
        return fail(err_fread, false);
    *size = end;
    return true;
}

bool check_header(FILE* f)
{
    unsigned char h[20];
    if (!read_at(f, 0, h, sizeof h))
        return false;
    if (le32(h) != header_size)
        return fail(err_not_lnk, false);
    if (std::memcmp(h + 4, link_clsid, sizeof link_clsid) != 0)
        return fail(err_kind, false);
    return true;
}

// Where the local base path starts, and the end of the LinkInfo that holds it.
struct path_place {
    int64_t at;
    int64_t end;
};

bool locate_path(FILE* f, path_place* place)
{
    int64_t size = 0;
    if (!stream_size(f, &size))
        return false;
    unsigned char word[4];
    if (!read_at(f, flags_at, word, 4))
        return false;
    const uint32_t flags = le32(word);
    if (!(flags & has_linkinfo))
        return fail(err_kind, false);
    int64_t info = header_size;
    if (flags & has_idlist) {
        if (!read_at(f, header_size, word, 2))
            return false;
        info = header_size + 2 + int64_t(word[0] | word[1] << 8);
        if (info > size)
            return fail(err_not_lnk, false);
    }
    unsigned char li[linkinfo_min_size];
    if (!read_at(f, info, li, sizeof li))
        return false;
    const int64_t info_size = le32(li);
    if (info_size < linkinfo_min_size || info_size > size - info)
        return fail(err_not_lnk, false);
    if (!(le32(li + linkinfo_flags_at) & linkinfo_local_path))
        return fail(err_kind, false);
    const int64_t base = le32(li + linkinfo_base_path_at);
    if (base < linkinfo_min_size || base >= info_size)
        return fail(err_not_lnk, false);
    *place = {info + base, info + info_size};
    return true;
}

// Reads the NUL-terminated text at place.at, handing each byte to put (which returns
// false to stop with its own failure). The text must end before place.end and within
// lnk_path_max bytes; the end of the stream before its NUL is a read failure.
template <typename Put> bool read_cstring(FILE* f, path_place place, Put put)
{
    if (place.at < 0 || fseeko(f, off_t(place.at), SEEK_SET) != 0)
        return fail(err_fread, false);
    const int64_t room = place.end - place.at;
    const int64_t limit = room < lnk_path_max ? room : lnk_path_max;
    for (int64_t n = 0; n < limit; n++) {
        const int c = fgetc(f);
        if (c == EOF)
            return fail(err_fread, false);
        if (!put(char(c), n))
            return false;
        if (c == 0)
            return true;
    }
    return fail(err_not_lnk, false);
}

// Without a structure around it, a text may run to the stream's end or lnk_path_max.
path_place open_place(int64_t offset)
{
    return {offset, offset > INT64_MAX - lnk_path_max ? INT64_MAX : offset + lnk_path_max};
}

char* cstring_alloc(FILE* f, path_place place)
{
    size_t cap = 1024;
    char* s = static_cast<char*>(std::malloc(cap));
    if (!s)
        return fail<char*>(err_memory, nullptr);
    size_t len = 0;
    const bool ok = read_cstring(f, place, [&](char c, int64_t) {
        if (len == cap) {
            char* grown = static_cast<char*>(std::realloc(s, cap * 2));
            if (!grown)
                return fail(err_memory, false);
            s = grown;
            cap *= 2;
        }
        s[len++] = c;
        return true;
    });
    if (!ok) {
        std::free(s);
        return nullptr;
    }
    char* fit = static_cast<char*>(std::realloc(s, len));
    return fit ? fit : s;
}

char* cstring_buf(FILE* f, path_place place, char* buf, size_t size)
{
    if (!buf)
        return fail<char*>(err_buffer, nullptr);
    const bool ok = read_cstring(f, place, [&](char c, int64_t n) {
        if (uint64_t(n) >= size)
            return fail(err_buffer, false);
        buf[n] = c;
        return true;
    });
    return ok ? buf : nullptr;
}

template <typename Read> char* get_path_with(FILE* f, Read read)
{
    stream_mark mark(f);
    if (!mark.usable())
        return nullptr;
    path_place place{};
    if (!check_header(f) || !locate_path(f, &place))
        return nullptr;
    return read(place);
}

template <typename FromFile> char* get_path_named(const char* name, FromFile from_file)
{
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f)
        return fail<char*>(err_fopen, nullptr);
    char* path = from_file(f);
    std::fclose(f);
    return path;
}

} // namespace

extern "C" {

const char* lnkx_failure_reason(void) { return lnkx_error; }

int validate_lnk_file(FILE* f)
{
    stream_mark mark(f);
    return mark.usable() && check_header(f);
}

int64_t get_path_offset(FILE* f)
{
    stream_mark mark(f);
    path_place place{};
    if (!mark.usable() || !locate_path(f, &place))
        return -1;
    return place.at;
}

char* extract_cstring(FILE* f, int64_t offset)
{
    stream_mark mark(f);
    return mark.usable() ? cstring_alloc(f, open_place(offset)) : nullptr;
}

char* extract_cstring_buf(FILE* f, int64_t offset, char* buf, size_t size)
{
    stream_mark mark(f);
    return mark.usable() ? cstring_buf(f, open_place(offset), buf, size) : nullptr;
}

char* lnkx_get_path_from_file(FILE* f)
{
    return get_path_with(f, [f](path_place place) { return cstring_alloc(f, place); });
}

char* lnkx_get_path_buf_from_file(FILE* f, char* buf, size_t size)
{
    return get_path_with(f, [=](path_place place) { return cstring_buf(f, place, buf, size); });
}

char* lnkx_get_path(const char* lnk_name)
{
    return get_path_named(lnk_name, [](FILE* f) { return lnkx_get_path_from_file(f); });
}

char* lnkx_get_path_buf(const char* lnk_name, char* buf, size_t size)
{
    return get_path_named(lnk_name,
                          [=](FILE* f) { return lnkx_get_path_buf_from_file(f, buf, size); });
}

} // extern "C"
