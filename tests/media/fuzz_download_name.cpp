/* libFuzzer target for the download cache's name rule and the referer: any
 * bytes as a URL. A name that comes back must be usable as one file inside the
 * cache folder and must be text of the URL itself.
 *
 *   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
 *     -isystem /usr/include/SDL2 tests/media/fuzz_download_name.cpp \
 *     src/media/media_paths.cpp ... (the program's objects, as the tests link them)
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/media.h"
#include "media/media_paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string url(reinterpret_cast<const char*>(data), size);
    char name[lx::media::download_name_max + 1];
    if (lx::media::download_file_name(url.c_str(), name, sizeof name)) {
        const size_t len = std::strlen(name);
        if (len == 0 || len > lx::media::download_name_max || !std::strcmp(name, ".") ||
            !std::strcmp(name, "..") || url.find(name) == std::string::npos)
            std::abort();
        for (size_t i = 0; i < len; i++) {
            const unsigned char c = (unsigned char)name[i];
            if (c == '/' || c < 0x20 || c == 0x7f)
                std::abort();
        }
    }
    char referer[LX_PATH_SIZE];
    download_referer(url.c_str(), referer);
    if (std::strlen(referer) >= LX_PATH_SIZE)
        std::abort();
    return 0;
}
