/* media_paths.hpp - the downloader's pieces below curl_download_file, for the
 * media module, its tests and Preferences' Clear: the rule that names a cached
 * file, what the downloader leaves in the cache, and a transfer with limits of
 * the caller's choosing, which another thread may watch and stop.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace lx::media {

/* Bounds of one transfer: it may block the main loop, so it must end. */
struct download_limits {
    long connect_timeout_s;
    /* Aborted when slower than low_speed_bytes per second for low_speed_time_s. */
    long low_speed_bytes;
    long low_speed_time_s;
    long total_timeout_s;
    long max_redirects;
    int64_t max_bytes;
};

inline constexpr download_limits default_download_limits = {
    15, 1024, 30, 15 * 60, 10, int64_t{512} << 20,
};

/* The longest file name the cache takes (NAME_MAX on Linux file systems). */
inline constexpr size_t download_name_max = 255;

/* The cache folder's index of where each file came from; no URL's file takes
 * this name. */
inline constexpr char download_index_name[] = ".sources";

/* A transfer writes into "<prefix><that many random characters>" in the cache
 * and renames it once complete; one left behind is the downloader's too. */
inline constexpr char download_temp_prefix[] = ".download-";
inline constexpr size_t download_temp_random = 6;

/* The file names dir's index lists: every file downloaded there since the
 * index began. Empty when there is no index. */
std::vector<std::string> download_index_names(const char* dir);

/* The cache file name of url: the last segment of its path, taken literally (no
 * decoding), without query or fragment. False when the URL has no "://" or the
 * segment is empty, "." or "..", longer than download_name_max bytes, holds a
 * '/' or a control byte, or does not fit into size. */
bool download_file_name(const char* url, char* name, size_t size);

/* What a transfer shows other threads while it runs, and its stop switch.
 * received counts the body bytes so far; total is the announced length, -1
 * while none came (or none will). */
struct download_progress {
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> total{-1};
};

/* The longest a transfer waits on its sockets before it looks at the stop
 * switch again: a cancel ends it about this soon even when the server is silent. */
inline constexpr int download_poll_ms = 50;

/* curl_download_file with the given limits. With progress, a transfer counts
 * into it and ends early, false and "Download cancelled: <url>" in the log,
 * once progress->cancel is set; its temporary file goes as on any failure. */
bool download_to_dir(const char* url, const char* dir, char* out, size_t size,
                     const download_limits& limits, download_progress* progress = nullptr);

} // namespace lx::media
