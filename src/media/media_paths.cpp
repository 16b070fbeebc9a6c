/* media_paths.cpp - media names to local files: a local path passes through, an
 * http:// or https:// URL is fetched once into the download cache with libcurl,
 * on the caller's thread or on a job's own one that can be watched and cancelled.
 *
 * What comes from outside (the URL, the server's answers) never decides where a
 * file is written: the cache name is one literal path segment (with a hash of the
 * URL added when another URL has that name), a body goes to a private temporary
 * file that takes that name only when it is complete, and nothing already in the
 * cache is replaced or written through but the index of where files came from.
 * A URL's user name and password go to its server only: never into a Referer,
 * the log or the index.
 */
#include <SDL2/SDL.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/web_addresses.h"
#include "media/media.h"
#include "media/media_paths.hpp"
#include "platform/lx_files.h"

namespace {

using lx::media::download_limits;
using lx::media::download_progress;

constexpr char ca_bundle_name[] = "ca-bundle.crt";
/* A leading dot keeps half-written files out of plain directory listings. */
constexpr char temp_name_template[] = "XXXXXX";
static_assert(sizeof temp_name_template - 1 == lx::media::download_temp_random);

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

/* Where the user name and password of url lie: "user:password@" from the start
 * of the authority to its last '@' (the authority ends where
 * download_file_name ends it). len 0 when url has none. */
struct url_span {
    size_t at, len;
};

url_span url_userinfo(const char* url)
{
    const char* scheme_end = url ? std::strstr(url, "://") : nullptr;
    if (!scheme_end)
        return {0, 0};
    const char* const authority = scheme_end + 3;
    const size_t n = std::strcspn(authority, "/?#");
    size_t len = 0;
    for (size_t i = 0; i < n; i++)
        if (authority[i] == '@')
            len = i + 1;
    return {(size_t)(authority - url), len};
}

std::string url_without_userinfo(const char* url)
{
    const url_span u = url_userinfo(url);
    return std::string(url, u.at) + (url + u.at + u.len);
}

/* Eight hex digits of the URL's 64-bit FNV-1a hash: enough to tell apart the few
 * URLs that end in one name. */
constexpr size_t name_hash_digits = 8;

/* name with "-<hash of source>" before its extension; the stem is shortened when
 * the whole would pass download_name_max. */
void download_hashed_name(const char* name, const std::string& source,
                          char out[lx::media::download_name_max + 1])
{
    uint64_t h = 0xcbf29ce484222325u;
    for (const unsigned char c : source) {
        h ^= c;
        h *= 0x100000001b3u;
    }
    constexpr size_t tag = 1 + name_hash_digits;
    constexpr size_t room = lx::media::download_name_max - tag;
    const size_t len = std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    size_t ext = dot && dot != name ? len - (size_t)(dot - name) : 0;
    if (ext > room)
        ext = 0;
    const size_t stem = len - ext < room - ext ? len - ext : room - ext;
    std::snprintf(out, lx::media::download_name_max + 1, "%.*s-%08x%s", (int)stem, name,
                  (unsigned)(uint32_t)(h ^ (h >> 32)), name + len - ext);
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
    /* A fresh file in dir. */
    bool open_in(const char* dir)
    {
        const int n = std::snprintf(path, sizeof path, "%s/%s%s", dir,
                                    lx::media::download_temp_prefix, temp_name_template);
        if (n < 0 || (size_t)n >= sizeof path) {
            path[0] = '\0';
            return false;
        }
        fd = mkostemp(path, O_CLOEXEC);
        if (fd < 0) {
            SDL_Log("Failed to create a file in %s: %s\n", dir, std::strerror(errno));
            path[0] = '\0';
            return false;
        }
        return true;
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

/* The index: one "<name>\t<URL>\n" line per cached file that says where it came
 * from, the URL without user name and password. A file without a line is from
 * before the index and goes to the first URL that asks for it. */
bool download_index_path(const char* dir, char path[LX_PATH_SIZE])
{
    const int n = std::snprintf(path, LX_PATH_SIZE, "%s/%s", dir, lx::media::download_index_name);
    return n > 0 && n < LX_PATH_SIZE;
}

std::string download_index_read(const char* dir)
{
    std::string text;
    char path[LX_PATH_SIZE];
    if (!download_index_path(dir, path))
        return text;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buf, (size_t)got);
    }
    close(fd);
    return text;
}

/* Calls f(name, url) for each line of the index text. */
template <class F> void download_index_lines(const std::string& text, F f)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const size_t tab = text.find('\t', at);
        if (tab < end)
            f(text.substr(at, tab - at), text.substr(tab + 1, end - tab - 1));
        at = end + 1;
    }
}

/* Downloads run on several threads at once: a file takes its name and its line
 * in the index (read, changed, written anew) under this lock. */
std::mutex download_index_mutex;

/* The URL the index gives for name; empty when it gives none. */
std::string download_source_of(const char* dir, const char* name)
{
    std::string source;
    download_index_lines(download_index_read(dir), [&](const std::string& n, const std::string& u) {
        if (n == name)
            source = u;
    });
    return source;
}

/* Says in the index that name came from source, in place of what it said. The
 * index is written anew and renamed over the old one. */
void download_record_source(const char* dir, const char* name, const std::string& source)
{
    std::string text;
    download_index_lines(download_index_read(dir), [&](const std::string& n, const std::string& u) {
        if (n != name)
            text += n + '\t' + u + '\n';
    });
    text += std::string(name) + '\t' + source + '\n';

    char path[LX_PATH_SIZE];
    download_temp temp;
    if (!download_index_path(dir, path) || !temp.open_in(dir))
        return;
    /* The bodies' write loop, capped at the text's size. */
    download_sink sink = {temp.fd, 0, (int64_t)text.size(), false, 0};
    const bool ok = download_write(text.data(), 1, text.size(), &sink) == text.size() &&
                    temp.close_clean() && rename(temp.path, path) == 0;
    if (!ok) {
        SDL_Log("Failed to record where %s came from in %s: %s\n", name, path,
                std::strerror(sink.write_errno ? sink.write_errno : errno));
        return;
    }
    temp.path[0] = '\0';
}

struct easy_deleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

struct multi_deleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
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

bool download_cancelled(const download_progress* progress)
{
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

/* Runs the configured transfer h to its end, or until progress is cancelled
 * (cancelled set). The wait on the sockets is short, so a silent server does not
 * hold off a cancel; libcurl's own timeouts still bound the whole. A failure of
 * the multi interface itself is CURLE_FAILED_INIT with its text in errbuf. */
CURLcode download_run(CURL* h, const download_sink& sink, download_progress* progress, char* errbuf,
                      bool& cancelled)
{
    std::unique_ptr<CURLM, multi_deleter> m(curl_multi_init());
    if (!m || curl_multi_add_handle(m.get(), h) != CURLM_OK) {
        std::snprintf(errbuf, CURL_ERROR_SIZE, "no transfer could be set up");
        return CURLE_FAILED_INIT;
    }
    CURLcode rc = CURLE_FAILED_INIT;
    CURLMcode mc = CURLM_OK;
    for (int running = 1; running;) {
        if (download_cancelled(progress)) {
            cancelled = true;
            break;
        }
        mc = curl_multi_perform(m.get(), &running);
        if (progress) {
            curl_off_t announced = -1;
            curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            progress->received.store(sink.written, std::memory_order_relaxed);
            progress->total.store(announced >= 0 ? announced : -1, std::memory_order_relaxed);
        }
        if (mc == CURLM_OK && running)
            mc = curl_multi_poll(m.get(), nullptr, 0, lx::media::download_poll_ms, nullptr);
        if (mc != CURLM_OK)
            break;
    }
    int left = 0;
    while (const CURLMsg* msg = curl_multi_info_read(m.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            rc = msg->data.result;
    if (mc != CURLM_OK)
        std::snprintf(errbuf, CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
    curl_multi_remove_handle(m.get(), h);
    return rc;
}

/* Fetches url into out, a name in dir that does not exist yet. */
bool download_fetch(const char* url, const char* shown, const char* dir, const char* out,
                    const download_limits& limits, download_progress* progress)
{
    std::unique_ptr<CURL, easy_deleter> h(curl_easy_init());
    if (!h)
        return false;
    download_temp temp;
    if (!temp.open_in(dir))
        return false;

    char errbuf[CURL_ERROR_SIZE] = "";
    download_sink sink = {temp.fd, 0, limits.max_bytes, false, 0};
    if (!download_configure(h.get(), url, errbuf, &sink, limits)) {
        SDL_Log("curl download failed: this libcurl lacks a required option\n");
        return false;
    }
    /* A transfer that may be cancelled must not wait, as it ends, for a name
     * lookup still hanging in libcurl's resolver thread: that thread is left to
     * finish on its own. A libcurl without the option (before 7.87) waits. */
#if LIBCURL_VERSION_NUM >= 0x075700
    if (progress)
        curl_easy_setopt(h.get(), CURLOPT_QUICK_EXIT, 1L);
#endif

    SDL_Log("Downloading %s -> %s\n", shown, out);
    bool cancelled = false;
    const CURLcode rc = download_run(h.get(), sink, progress, errbuf, cancelled);
    if (cancelled) {
        SDL_Log("Download cancelled: %s\n", shown);
        return false;
    }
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
    const std::lock_guard<std::mutex> lock(download_index_mutex);
    if (!download_publish(temp, out))
        return false;
    const char* slash = std::strrchr(out, '/');
    download_record_source(dir, slash ? slash + 1 : out, shown);
    return true;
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
                     const download_limits& limits, download_progress* progress)
{
    if (!url || !dir || !out || size == 0 || !url[0] || has_control_byte(url))
        return false;
    char name[download_name_max + 1];
    if (!download_file_name(url, name, sizeof name))
        return false;
    const std::string source = url_without_userinfo(url);
    char hashed[download_name_max + 1];
    download_hashed_name(name, source, hashed);

    /* The literal name first, so caches from before stay valid; the hashed one
     * when another URL has it (or it is the index's). */
    for (const char* candidate : {name, hashed}) {
        if (std::strcmp(candidate, download_index_name) == 0)
            continue;
        const int n = std::snprintf(out, size, "%s/%s", dir, candidate);
        if (n < 0 || (size_t)n >= size) {
            out[0] = '\0';
            return false;
        }
        /* A cached copy is reused whatever it holds; anything but a plain file
         * under that name (a link, above all) is left alone and not written
         * through. */
        struct stat st;
        if (lstat(out, &st) != 0) {
            if (errno != ENOENT)
                return false;
            if (download_fetch(url, source.c_str(), dir, out, limits, progress))
                return true;
            /* Another transfer of the same URL may have stored it meanwhile. */
            const std::lock_guard<std::mutex> lock(download_index_mutex);
            return lstat(out, &st) == 0 && S_ISREG(st.st_mode) &&
                   download_source_of(dir, candidate) == source;
        }
        if (!S_ISREG(st.st_mode)) {
            SDL_Log("Not a regular file, left alone: %s\n", out);
            return false;
        }
        const std::lock_guard<std::mutex> lock(download_index_mutex);
        const std::string from = download_source_of(dir, candidate);
        if (from.empty())
            download_record_source(dir, candidate, source);
        if (from.empty() || from == source)
            return true;
    }
    SDL_Log("Cache names taken by other URLs: %s\n", out);
    return false;
}

std::vector<std::string> download_index_names(const char* dir)
{
    std::vector<std::string> names;
    const std::lock_guard<std::mutex> lock(download_index_mutex);
    download_index_lines(download_index_read(dir),
                         [&](const std::string& n, const std::string&) { names.push_back(n); });
    return names;
}

} // namespace lx::media

extern "C" {

int media_cache_keep_own(const char* dir, const char** names, int count)
{
    using namespace lx::media;
    const std::vector<std::string> listed = download_index_names(dir);
    const size_t prefix = std::strlen(download_temp_prefix);
    int kept = 0;
    for (int i = 0; i < count; i++) {
        const std::string_view name = names[i];
        const bool own = name == download_index_name ||
                         (name.size() == prefix + download_temp_random &&
                          name.substr(0, prefix) == download_temp_prefix) ||
                         std::find(listed.begin(), listed.end(), name) != listed.end();
        if (own)
            names[kept++] = names[i];
    }
    return kept;
}

/* The download cache, made when missing; nullptr (said) when there is none. */
static const char* media_cache_dir()
{
    const char* dir = g->cache_dir;
    if (!dir || !dir[0])
        return nullptr;
    if (mkdir_p(dir) != 0 && errno != EEXIST) {
        SDL_Log("Failed to create cache dir %s: %s\n", dir, std::strerror(errno));
        return nullptr;
    }
    return dir;
}

int media_path_is_url(const char* path)
{
    return path && (starts_with(path, "http://") || starts_with(path, "https://"));
}

int resolve_media_path(const char* path, char out[LX_PATH_SIZE])
{
    if (!path || !path[0] || !out)
        return 0;
    if (!media_path_is_url(path)) {
        /* A cut path would name another file. */
        const size_t len = std::strlen(path);
        if (len >= LX_PATH_SIZE)
            return 0;
        std::memcpy(out, path, len + 1);
        return 1;
    }
    const char* dir = media_cache_dir();
    return dir && curl_download_file(path, dir, out, LX_PATH_SIZE) ? 1 : 0;
}

download_job* media_fetch_start(const char* url)
{
    const char* dir = media_cache_dir();
    return dir ? download_start(url, dir) : nullptr;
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
    const url_span user = url_userinfo(url);
    const char* host = url + user.at + user.len;
    const char* slash = std::strchr(host, '/');
    const int host_len = slash ? (int)(slash - host) : (int)std::strlen(host);
    std::snprintf(out, LX_PATH_SIZE, "%.*s%.*s/", (int)user.at, url, host_len, host);
}

void media_path_for_log(const char* path, char out[LX_PATH_SIZE])
{
    if (!out)
        return;
    const url_span user = url_userinfo(path);
    std::snprintf(out, LX_PATH_SIZE, "%.*s%s", (int)user.at, path ? path : "",
                  path ? path + user.at + user.len : "");
}

} // extern "C"

/* ---- download jobs ------------------------------------------------------- */

namespace {

/* A reference on libcurl's global state, taken on the thread that starts a job:
 * the worker's curl_easy_init then never sets that state up itself, racing
 * whatever else the program runs. */
struct curl_global_ref {
    bool held = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    ~curl_global_ref()
    {
        if (held)
            curl_global_cleanup();
    }
    curl_global_ref() = default;
    curl_global_ref(const curl_global_ref&) = delete;
    curl_global_ref& operator=(const curl_global_ref&) = delete;
};

} // namespace

struct download_job {
    curl_global_ref curl; /* first: released after the worker is gone */
    std::string url, dir;
    download_progress progress;
    /* DOWNLOAD_*; the worker writes path before it stores DONE (release). */
    std::atomic<int> state{DOWNLOAD_RUNNING};
    char path[LX_PATH_SIZE] = "";
    std::thread worker;
};

namespace {

/* Jobs not yet freed. Joins happen under the lock, or after the job has left the
 * list under it, so download_cancel_all and download_free never join one
 * thread twice. */
std::mutex download_jobs_lock;
std::vector<download_job*> download_jobs;

void download_job_run(download_job* job)
{
    char path[LX_PATH_SIZE];
    const bool ok =
        lx::media::download_to_dir(job->url.c_str(), job->dir.c_str(), path, sizeof path,
                                   lx::media::default_download_limits, &job->progress);
    if (ok)
        std::memcpy(job->path, path, sizeof path);
    job->state.store(ok ? DOWNLOAD_DONE : DOWNLOAD_FAILED, std::memory_order_release);
}

void download_job_join(download_job* job)
{
    job->progress.cancel.store(true, std::memory_order_relaxed);
    if (job->worker.joinable())
        job->worker.join();
}

} // namespace

extern "C" {

download_job* download_start(const char* url, const char* dir)
{
    download_job* job = new (std::nothrow) download_job;
    if (!job)
        return nullptr;
    try {
        job->url = url ? url : "";
        job->dir = dir ? dir : "";
        const std::lock_guard<std::mutex> lock(download_jobs_lock);
        download_jobs.push_back(job);
        try {
            job->worker = std::thread(download_job_run, job);
        } catch (...) {
            download_jobs.pop_back();
            throw;
        }
    } catch (const std::exception& e) {
        SDL_Log("Failed to start a download: %s\n", e.what());
        delete job;
        return nullptr;
    }
    return job;
}

int download_state(download_job* job, int64_t* received, int64_t* total, char* out)
{
    if (!job)
        return DOWNLOAD_FAILED;
    const int state = job->state.load(std::memory_order_acquire);
    if (received)
        *received = job->progress.received.load(std::memory_order_relaxed);
    if (total)
        *total = job->progress.total.load(std::memory_order_relaxed);
    if (out && state == DOWNLOAD_DONE)
        std::memcpy(out, job->path, LX_PATH_SIZE);
    return state;
}

void download_cancel(download_job* job)
{
    if (job)
        job->progress.cancel.store(true, std::memory_order_relaxed);
}

void download_free(download_job* job)
{
    if (!job)
        return;
    {
        const std::lock_guard<std::mutex> lock(download_jobs_lock);
        std::erase(download_jobs, job);
    }
    download_job_join(job);
    delete job;
}

void download_cancel_all(void)
{
    const std::lock_guard<std::mutex> lock(download_jobs_lock);
    /* Every switch first, so the transfers wind down side by side. */
    for (download_job* job : download_jobs)
        job->progress.cancel.store(true, std::memory_order_relaxed);
    for (download_job* job : download_jobs)
        download_job_join(job);
}

} // extern "C"
