/* libFuzzer target for the recents readers: any bytes as a shortcut file (all four
 * lnkx readers, output buffers of 0, 1, 10 and 260 bytes), as a URI path for
 * uri_decode and as recently-used.xbel text for the scan.
 *
 * Buffers are heap blocks of exactly the size passed, so a byte written or read past
 * one is caught. A reader must leave the stream where it was, fail only with one of
 * its listed texts, and agree with the other forms. test_files_replay runs this same
 * function on the seeds and fixed-seed mutations in the ordinary sanitizer builds. */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/recents.h"
#include "files/recents_internal.hpp"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool listed_failure(const char* why)
{
    static const char* const texts[] = {
        "fread failure", "not a .lnk file",     "cannot read this kind of .lnk file",
        "fopen failure", "insufficient buffer", "out of memory"};
    for (const char* t : texts)
        if (why && std::strcmp(why, t) == 0)
            return true;
    return false;
}

void fuzz_lnk(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    FILE* f = fmemopen(bytes.get(), size, "rb");
    if (!f)
        return;
    const long start = long(size / 3);
    std::fseek(f, start, SEEK_SET);

    char* path = lnkx_get_path_from_file(f);
    check(std::ftell(f) == start);
    check(path ? std::strlen(path) < size_t(lx::files::lnk_path_max)
               : listed_failure(lnkx_failure_reason()));
    for (size_t n : {size_t(0), size_t(1), size_t(10), size_t(260)}) {
        std::unique_ptr<char[]> buf(new char[n]);
        char* got = lnkx_get_path_buf_from_file(f, buf.get(), n);
        check(std::ftell(f) == start);
        if (got) {
            check(got == buf.get() && path && std::strcmp(got, path) == 0);
        } else {
            check(listed_failure(lnkx_failure_reason()));
            check(!path || std::strlen(path) >= n);
        }
    }

    check(validate_lnk_file(f) == 0 || validate_lnk_file(f) == 1);
    const int64_t at = get_path_offset(f);
    check(at >= -1 && std::ftell(f) == start);
    char* text = extract_cstring(f, at >= 0 ? at : int64_t(size / 2));
    check(std::ftell(f) == start);
    char small[10];
    char* cut = extract_cstring_buf(f, at, small, sizeof small);
    check(!cut || (text && at >= 0 && std::strcmp(cut, text) == 0));
    check(std::ftell(f) == start);
    std::free(text);
    std::free(path);
    std::fclose(f);
}

void fuzz_text(const uint8_t* data, size_t size)
{
    const std::string_view view(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> cstr(new char[size + 1]);
    std::memcpy(cstr.get(), data, size);
    cstr[size] = '\0';
    char* decoded = uri_decode(cstr.get());
    check(decoded && std::strlen(decoded) <= std::strlen(cstr.get()));
    std::free(decoded);
    check(lx::files::uri_decode_bytes(view).size() <= size);

    // The scan gets the text without a terminating NUL.
    std::unique_ptr<char[]> raw(new char[size ? size : 1]);
    if (size)
        std::memcpy(raw.get(), data, size);
    dynarr_str out{};
    const int added = lx::files::xbel_scan(std::string_view(raw.get(), size), &out);
    check(added == out.size);
    for (int64_t k = 0; k < out.size; k++)
        check(out.a[k] && out.a[k][0] == '/' &&
              std::strlen(out.a[k]) <= lx::files::recent_path_max);
    dyn_free_str(&out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_lnk(data, size);
    fuzz_text(data, size);
    return 0;
}
