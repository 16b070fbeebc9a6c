/* media_paths.cpp - media names to local files: a local path passes through, an
 * http:// or https:// URL is fetched once into the download cache with libcurl's
 * easy interface.
 *
 * What comes from outside (the URL, the server's answers) never decides where a
 * file is written: the cache name is one literal path segment, a body goes to a
 * private temporary file that takes that name only when it is complete, and
 * nothing already in the cache is replaced or written through.
 */
#include <SDL2/SDL.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/app_state.h"
#include "core/web_addresses.h"
#include "media/media.h"
#include "media/media_paths.hpp"
#include "platform/lx_files.h"

namespace {

using lx::media::download_limits;

constexpr char ca_bundle_name[] = "ca-bundle.crt";
/* A leading dot keeps half-written files out of plain directory listings. */
constexpr char temp_name_pattern[] = ".download-XXXXXX";

bool starts_with(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool has_control_byte(const char* s)
{
    for (; *s; s++)
        if (is_control_byte((unsigned char)*s))
            return true;
    return false;
}

/* The program's own CA bundle when one lies beside it; otherwise the system
 * store that libcurl was built with is used. */
bool download_ca_bundle(char out[LX_PATH_SIZE])
{
    const char* base = g->base_path;
    if (!base || !base[0])
        return false;
    const char* sep = base[std::strlen(base) - 1] == '/' ? "" : "/";
    const int n = std::snprintf(out, LX_PATH_SIZE, "%s%s%s", base, sep, ca_bundle_name);
    struct stat st;
    return n > 0 && n < LX_PATH_SIZE && stat(out, &st) == 0 && S_ISREG(st.st_mode);
}

/* A body's temporary file; unlinked unless it was given its name. */
struct download_temp {
    int fd = -1;
    char path[LX_PATH_SIZE] = "";

    ~download_temp()
    {
        if (fd >= 0)
            close(fd);
        if (path[0])
            unlink(path);
    }
    bool close_clean()
    {
        const bool ok = fsync(fd) == 0 && close(fd) == 0;
        fd = -1;
        return ok;
    }
};

struct download_sink {
    int fd;
    int64_t written;
    int64_t max_bytes;
    bool over_cap;
    int write_errno;
};

/* The cap holds also for bodies without a length, which libcurl cannot check
 * up front; a short count aborts the transfer. */
size_t download_write(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<download_sink*>(user);
    const size_t len = size * count;
    if ((int64_t)len > sink->max_bytes - sink->written) {
        sink->over_cap = true;
        return 0;
    }
    for (size_t done = 0; done < len;) {
        const ssize_t w = write(sink->fd, data + done, len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            sink->write_errno = errno;
            return 0;
        }
        done += (size_t)w;
    }
    sink->written += (int64_t)len;
    return len;
}

/* Gives the finished temporary file its name unless that name exists by now. */
bool download_publish(download_temp& temp, const char* path)
{
    int rc = renameat2(AT_FDCWD, temp.path, AT_FDCWD, path, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        /* A file system without the flag: a hard link never replaces either. */
        rc = link(temp.path, path);
    }
    if (rc != 0) {
        SDL_Log("Failed to store download %s: %s\n", path, std::strerror(errno));
        return false;
    }
    unlink(temp.path);
    temp.path[0] = '\0';
    return true;
}

struct easy_deleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

template <class T> bool download_set(CURL* h, CURLoption option, T value)
{
    return curl_easy_setopt(h, option, value) == CURLE_OK;
}

/* Every option must take: a libcurl that lacks one (the protocol lists, say)
 * gets no transfer rather than a looser one. */
bool download_configure(CURL* h, const char* url, char* errbuf, download_sink* sink,
                        const download_limits& limits)
{
    char referer[LX_PATH_SIZE];
    download_referer(url, referer);
    char ca_bundle[LX_PATH_SIZE];
    const bool own_ca = download_ca_bundle(ca_bundle);

    bool ok = download_set(h, CURLOPT_ERRORBUFFER, errbuf) && download_set(h, CURLOPT_URL, url) &&
              download_set(h, CURLOPT_PROTOCOLS_STR, "http,https") &&
              download_set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
              download_set(h, CURLOPT_FOLLOWLOCATION, 1L) &&
              download_set(h, CURLOPT_MAXREDIRS, limits.max_redirects) &&
              download_set(h, CURLOPT_AUTOREFERER, 1L) &&
              download_set(h, CURLOPT_USERAGENT, lx_web_addresses.user_agent) &&
              download_set(h, CURLOPT_WRITEFUNCTION, download_write) &&
              download_set(h, CURLOPT_WRITEDATA, static_cast<void*>(sink)) &&
              download_set(h, CURLOPT_NOSIGNAL, 1L) &&
              download_set(h, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s) &&
              download_set(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes) &&
              download_set(h, CURLOPT_LOW_SPEED_TIME, limits.low_speed_time_s) &&
              download_set(h, CURLOPT_TIMEOUT, limits.total_timeout_s) &&
              download_set(h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)limits.max_bytes) &&
              download_set(h, CURLOPT_SSL_VERIFYPEER, 1L) &&
              download_set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ok && referer[0])
        ok = download_set(h, CURLOPT_REFERER, referer);
    /* Our bundle replaces the system store entirely, directory included. */
    if (ok && own_ca)
        ok = download_set(h, CURLOPT_CAINFO, ca_bundle) &&
             download_set(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    return ok;
}

} // namespace

namespace lx::media {

bool download_file_name(const char* url, char* name, size_t size)
{
    if (!url || !name || size == 0)
        return false;
    const char* scheme_end = std::strstr(url, "://");
    if (!scheme_end)
        return false;
    /* The authority ends the way URL parsers end it, so a '/' in the query or
     * the fragment never starts a path. */
    const char* const authority = scheme_end + 3;
    const char* const path = authority + std::strcspn(authority, "/?#");
    const char* const path_end = path + std::strcspn(path, "?#");
    const char* segment = path;
    for (const char* p = path; p < path_end; p++)
        if (*p == '/')
            segment = p + 1;
    const size_t len = (size_t)(path_end - segment);
    if (len == 0 || len > download_name_max || len >= size)
        return false;
    if ((len == 1 && segment[0] == '.') || (len == 2 && segment[0] == '.' && segment[1] == '.'))
        return false;
    for (size_t i = 0; i < len; i++)
        if (segment[i] == '/' || is_control_byte((unsigned char)segment[i]))
            return false;
    std::memcpy(name, segment, len);
    name[len] = '\0';
    return true;
}

bool download_to_dir(const char* url, const char* dir, char* out, size_t size,
                     const download_limits& limits)
{
    if (!url || !dir || !out || size == 0 || !url[0] || has_control_byte(url))
        return false;
    char name[download_name_max + 1];
    if (!download_file_name(url, name, sizeof name))
        return false;
    const int n = std::snprintf(out, size, "%s/%s", dir, name);
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return false;
    }

    /* A cached copy is reused whatever it holds; anything but a plain file under
     * that name (a link, above all) is left alone and not written through. */
    struct stat st;
    if (lstat(out, &st) == 0) {
        if (S_ISREG(st.st_mode))
            return true;
        SDL_Log("Not a regular file, left alone: %s\n", out);
        return false;
    }
    if (errno != ENOENT)
        return false;

    std::unique_ptr<CURL, easy_deleter> h(curl_easy_init());
    if (!h)
        return false;
    download_temp temp;
    const int tn = std::snprintf(temp.path, sizeof temp.path, "%s/%s", dir, temp_name_pattern);
    if (tn < 0 || (size_t)tn >= sizeof temp.path) {
        temp.path[0] = '\0';
        return false;
    }
    temp.fd = mkostemp(temp.path, O_CLOEXEC);
    if (temp.fd < 0) {
        SDL_Log("Failed to create a file in %s: %s\n", dir, std::strerror(errno));
        temp.path[0] = '\0';
        return false;
    }

    char errbuf[CURL_ERROR_SIZE] = "";
    download_sink sink = {temp.fd, 0, limits.max_bytes, false, 0};
    if (!download_configure(h.get(), url, errbuf, &sink, limits)) {
        SDL_Log("curl download failed: this libcurl lacks a required option\n");
        return false;
    }

    SDL_Log("Downloading %s -> %s\n", url, out);
    const CURLcode rc = curl_easy_perform(h.get());
    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t announced = -1;
    curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    h.reset();

    const char* reason = errbuf;
    bool ok = rc == CURLE_OK && status == 200;
    if (sink.over_cap)
        reason = "the body is over the size limit";
    else if (sink.write_errno)
        reason = std::strerror(sink.write_errno);
    else if (ok && announced >= 0 && announced != sink.written) {
        reason = "the body is shorter than announced";
        ok = false;
    }
    if (ok && !temp.close_clean()) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        SDL_Log("curl download failed: %d '%s' http %ld\n", (int)rc, reason, status);
        return false;
    }
    return download_publish(temp, out);
}

} // namespace lx::media

extern "C" {

int resolve_media_path(const char* path, char out[LX_PATH_SIZE])
{
    if (!path || !path[0] || !out)
        return 0;
    if (!starts_with(path, "http://") && !starts_with(path, "https://")) {
        /* A cut path would name another file. */
        const size_t len = std::strlen(path);
        if (len >= LX_PATH_SIZE)
            return 0;
        std::memcpy(out, path, len + 1);
        return 1;
    }
    const char* dir = g->cache_dir;
    if (!dir || !dir[0])
        return 0;
    if (mkdir_p(dir) != 0 && errno != EEXIST) {
        SDL_Log("Failed to create cache dir %s: %s\n", dir, std::strerror(errno));
        return 0;
    }
    return curl_download_file(path, dir, out, LX_PATH_SIZE) ? 1 : 0;
}

bool curl_download_file(const char* url, const char* dir, char* out, size_t size)
{
    return lx::media::download_to_dir(url, dir, out, size, lx::media::default_download_limits);
}

void download_referer(const char* url, char out[LX_PATH_SIZE])
{
    if (!out)
        return;
    out[0] = '\0';
    const char* scheme_end = url ? std::strstr(url, "://") : nullptr;
    if (!scheme_end)
        return;
    const char* slash = std::strchr(scheme_end + 3, '/');
    if (slash)
        std::snprintf(out, LX_PATH_SIZE, "%.*s/", (int)(slash - url), url);
    else
        std::snprintf(out, LX_PATH_SIZE, "%s/", url);
}

} // extern "C"
