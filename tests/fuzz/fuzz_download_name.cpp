/* libFuzzer target for the download cache's name rule and the referer: any
 * bytes as a URL. A name that comes back must be usable as one file inside the
 * cache folder and must be text of the URL itself; it must fit a buffer of
 * exactly its size and no smaller. The buffers are heap blocks of the size
 * passed, so a byte written past one is caught. The referer is the URL's
 * start up to its path, cut to its buffer. */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "media/media.h"
#include "media/media_paths.hpp"

namespace {

bool usable_name(const char* name, size_t len)
{
    if (len == 0 || len > lx::media::download_name_max || !std::strcmp(name, ".") ||
        !std::strcmp(name, ".."))
        return false;
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = (unsigned char)name[i];
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

/* url without the user name and password of its authority ("user:pw@"), which
 * the Referer never carries. The text is cut at its first NUL, as the callee sees it. */
std::string without_user(const std::string& whole)
{
    const std::string url = whole.c_str();
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t host = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", host), url.size());
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < host)
        return url;
    return url.substr(0, host) + url.substr(at + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string url(reinterpret_cast<const char*>(data), size);
    const size_t full = lx::media::download_name_max + 1;
    std::unique_ptr<char[]> name(new char[full]);
    if (lx::media::download_file_name(url.c_str(), name.get(), full)) {
        const size_t len = std::strlen(name.get());
        if (!usable_name(name.get(), len) || url.find(name.get()) == std::string::npos)
            std::abort();
        std::unique_ptr<char[]> exact(new char[len + 1]);
        if (!lx::media::download_file_name(url.c_str(), exact.get(), len + 1) ||
            std::strcmp(exact.get(), name.get()) != 0)
            std::abort();
        std::unique_ptr<char[]> small(new char[len]);
        if (lx::media::download_file_name(url.c_str(), small.get(), len))
            std::abort();
    }
    std::unique_ptr<char[]> referer(new char[LX_PATH_SIZE]);
    download_referer(url.c_str(), referer.get());
    const size_t rlen = strnlen(referer.get(), LX_PATH_SIZE);
    const bool has_scheme = std::strstr(url.c_str(), "://") != nullptr;
    if (rlen == LX_PATH_SIZE || has_scheme != (rlen > 0) ||
        (rlen > 0 && without_user(url).compare(0, rlen - 1, referer.get(), rlen - 1) != 0))
        std::abort();
    return 0;
}
