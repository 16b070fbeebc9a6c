/* files.cpp - the file browser's model: listing a directory or the mount points,
 * filtering, natural-order and size/date sorting, name search, and the small
 * path helpers the File Selector uses.
 *
 * Names are data: nothing here hands a path to a shell, and a name may hold any
 * byte but '/' and NUL (a backslash included: only texts that come from Windows
 * have theirs turned into slashes).
 */
#include "files/files.h"
#include "files/rows_internal.hpp"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "core/limits.h"
#include "math/natsort.h"
#include "platform/lx_files.h"

namespace {

// Fills a filedeck with rows, either the entries of one folder or the mount points, and keeps them
// sorted, searched and selected. Both listings release the old rows first, then append file
// records whose path is a heap string the list owns. Sorting moves the rows, while a search stores
// row indexes in matches, so indexes found before a new listing or sort no longer fit. For that
// reason switch_dir empties matches and fdk_sort_toggle searches again. The selection counts
// within matches while showing_matches is set and within files otherwise, with -1 for an empty
// listing.
constexpr const char* kMountsTable = "/proc/self/mounts";

// Cuts a text that does not fit and terminates the result: with size 4, "abcdef" becomes "abc".
// size must be at least 1, because size - 1 is computed unsigned.
void copy_text(char* dst, const char* src, size_t size)
{
    /* memmove: callers pass texts that may live inside dst (a breadcrumb of dir). */
    size_t n = strnlen(src, size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

// Removes one slash at most, so "/tmp/" becomes "/tmp". The length test keeps the root "/" from
// turning into an empty text, which switch_dir reads as the list of mount points.
void drop_trailing_slash(char* dir)
{
    size_t n = std::strlen(dir);
    if (n >= 2 && dir[n - 1] == '/')
        dir[n - 1] = '\0';
}

// Empties the list but keeps its array and capacity for the next listing. The paths are freed only
// through elem_free, so that has to be set before rows are added.
void release_rows(dynarr_file* files)
{
    for (int64_t k = 0; k < files->size; k++)
        if (files->elem_free)
            files->elem_free(&files->a[k]);
    files->size = 0;
}

int append_hit(dynarr_i* matches, int index)
{
    // Growing by double plus two also works from an empty array: the capacity goes 0, 2, 6, 14.
    if (matches->size >= matches->capacity && !dyn_set_cap_i(matches, matches->capacity * 2 + 2))
        return 0;
    matches->a[matches->size++] = index;
    return 1;
}

/* Undoes the octal escapes of a mounts table field (\040 space, \011 tab, \012
 * newline, \134 backslash) in place. */
void unescape_mount_field(char* s)
{
    // The write position never passes the read position, since four bytes shrink to one, so the
    // text can be rewritten in place.
    char* out = s;
    for (char* p = s; *p;) {
        // The first digit stops at 3 because \377 is 3*64 + 7*8 + 7 = 255, the largest byte. \134
        // gives 64 + 24 + 4 = 92, a backslash. The tests run left to right, so a text that ends
        // early fails at its terminator and nothing beyond it is read.
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' &&
            p[3] >= '0' && p[3] <= '7') {
            *out++ = (char)((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            p += 4;
        } else {
            *out++ = *p++;
        }
    }
    *out = '\0';
}

// Copies path, so the caller keeps its own text. The zeroed record leaves modified at 0 and both
// display texts empty; if the row cannot be added, the copy is freed here.
int add_drive_row(dynarr_file* files, const char* path)
{
    file row{};
    row.path = strdup(path);
    if (!row.path)
        return 0;
    row.size = -1;
    row.name = row.path; /* a mount point is shown whole */
    if (lx::files::push_row(files, &row))
        return 1;
    std::free(row.path);
    return 0;
}

// Compares instead of subtracting, because a 64-bit difference does not fit the int result:
// 4294967296 - 0 cut to 32 bits would read as equal.
int cmp_int64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

const file* as_file(const void* p) { return static_cast<const file*>(p); }

// Checks both steps while matches are shown: the selection has to be a place in matches, and the
// index stored there has to be a row of files. This must hold before either array is indexed with
// it.
int selection_valid(const filedeck* fd)
{
    if (fd->selection < 0)
        return 0;
    if (fd->showing_matches)
        return fd->selection < fd->matches.size && fd->matches.a[fd->selection] >= 0 &&
               fd->matches.a[fd->selection] < fd->files.size;
    return fd->selection < fd->files.size;
}

/* A row's sort key beside the row's place in the listing. */
template <typename T> struct row_key {
    T key;
    size_t row;
};

/* Puts the rows in the order of the sorted keys (keys[i].row is the row that
 * goes to place i), one cycle of the permutation at a time; each key's row
 * ends up as its own place. */
template <typename T> void permute_rows(file* rows, row_key<T>* keys, size_t n)
{
    // With keys naming rows 2, 0, 1, place 0 takes row 2, place 2 takes row 1, and place 1 takes
    // the held row 0, which closes the cycle. Each row on a cycle is written once.
    for (size_t i = 0; i < n; i++) {
        if (keys[i].row == i)
            continue;
        const file held = rows[i];
        size_t at = i;
        for (;;) {
            const size_t next = keys[at].row;
            // Marks the place as done, so the outer loop skips it later instead of walking the
            // same cycle again.
            keys[at].row = at;
            if (next == i) {
                rows[at] = held;
                break;
            }
            rows[at] = rows[next];
            at = next;
        }
    }
}

/* Stable sort of the rows by the keys get(row) and less: the comparison sort
 * moves the small keys, the rows move once afterwards. Rows already in order
 * stay, rows in strictly the opposite order (a column clicked again) are
 * turned around. false when the keys cannot be allocated. */
template <typename T, typename Get, typename Less>
bool sort_by_key(dynarr_file* files, Get get, Less less)
{
    const size_t n = (size_t)files->size;
    std::unique_ptr<row_key<T>[]> keys(new (std::nothrow) row_key<T>[n]);
    if (!keys)
        return false;
    for (size_t i = 0; i < n; i++)
        keys[i] = {get(files->a[i]), i};
    // Counts the strictly falling run from the start. It must be strict: reversing a run that
    // holds equal keys would swap those rows and break stability.
    size_t run = 1;
    while (run < n && less(keys[run].key, keys[run - 1].key))
        run++;
    if (run == n) {
        std::reverse(keys.get(), keys.get() + n);
    } else {
        // A run longer than 1 that stopped early has both a falling and a non-falling pair, so it
        // is neither order and goes straight to the sort. Only a run of 1 can still be a list
        // already in order.
        if (run == 1)
            while (run < n && !less(keys[run].key, keys[run - 1].key))
                run++;
        // The keys still name their own places here, so the rows need no move.
        if (run == n)
            return true;
        std::stable_sort(
            keys.get(), keys.get() + n,
            [&less](const row_key<T>& a, const row_key<T>& b) { return less(a.key, b.key); });
    }
    permute_rows(files->a, keys.get(), n);
    return true;
}

/* The rows in compare_fn's order; rows it finds equal keep their order, as the
 * C library's merge sort left them. The table's comparators sort their key
 * (name, size or date) directly, any other compare_fn sorts row pointers. */
void sort_rows(filedeck* fd)
{
    // A filedeck without a comparator gets name order, and the choice is stored for later sorts.
    if (!fd->compare_fn)
        fd->compare_fn = filename_cmp_lt;
    dynarr_file* files = &fd->files;
    if (files->size < 2)
        return;
    const fdk_compare_fn cmp = fd->compare_fn;
    // The key is a pointer into the row's heap path, not into the record, so it stays valid when
    // records move.
    const auto name = [](const file& f) -> const char* { return f.name; };
    const auto size = [](const file& f) { return (int64_t)f.size; };
    const auto modified = [](const file& f) { return f.modified; };
    const auto name_lt = [](const char* a, const char* b) { return StringCompare(a, b) < 0; };
    // Descending order swaps the arguments instead of reversing an ascending result, so rows with
    // equal keys keep their order in both directions.
    const auto name_gt = [](const char* a, const char* b) { return StringCompare(b, a) < 0; };
    const auto lt = [](int64_t a, int64_t b) { return a < b; };
    const auto gt = [](int64_t a, int64_t b) { return b < a; };
    bool done;
    if (cmp == filename_cmp_lt)
        done = sort_by_key<const char*>(files, name, name_lt);
    else if (cmp == filename_cmp_gt)
        done = sort_by_key<const char*>(files, name, name_gt);
    else if (cmp == filesize_cmp_lt)
        done = sort_by_key<int64_t>(files, size, lt);
    else if (cmp == filesize_cmp_gt)
        done = sort_by_key<int64_t>(files, size, gt);
    else if (cmp == filemodified_cmp_lt)
        done = sort_by_key<int64_t>(files, modified, lt);
    else if (cmp == filemodified_cmp_gt)
        done = sort_by_key<int64_t>(files, modified, gt);
    else
        done = sort_by_key<const file*>(
            files, [](const file& f) { return &f; },
            [cmp](const file* a, const file* b) { return cmp(a, b) < 0; });
    // Needs no key array, so the rows still get sorted when that allocation fails. qsort does not
    // promise to keep the order of equal rows.
    if (!done)
        std::qsort(files->a, (size_t)files->size, sizeof(file), cmp);
}

/* "%Y-%m-%d %H:%M:%S" of t in local time (empty when it has none): the digits
 * are written by hand for years 0..9999, strftime's cost showing in a listing
 * of many files. */
void local_time_text(time_t t, char (&out)[24])
{
    out[0] = '\0';
    struct tm tmv;
    if (!localtime_r(&t, &tmv))
        return;
    const int year = tmv.tm_year + 1900;
    if (year < 0 || year > 9999) {
        std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tmv);
        return;
    }
    const int parts[6] = {year, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
    // The last separator is the terminator, so the text ends with the seconds: 19 characters plus
    // the NUL, within the 24 bytes.
    static const char seps[6] = {'-', '-', ' ', ':', ':', '\0'};
    char* p = out;
    for (int i = 0; i < 6; i++) {
        int v = parts[i];
        // Only the year has four digits. For 2024 this writes 2 and 0, and the shared lines below
        // add 2 and 4.
        if (i == 0) {
            *p++ = (char)('0' + v / 1000);
            *p++ = (char)('0' + v / 100 % 10);
        }
        *p++ = (char)('0' + v / 10 % 10);
        *p++ = (char)('0' + v % 10);
        *p++ = seps[i];
    }
}

/* Scans dir in name order as the start of a browsing purpose. */
void first_listing(filedeck* fd)
{
    // The extension filter is applied without looking at filter_off; both callers have cleared
    // that field by this point.
    fdk_scandir(&fd->files, fd->dir, fd->filter_exts, fd->filter_count, fd->show_dotfiles,
                fd->dir_mode);
    fd->matches.size = 0;
    fd->selection = fd->files.size > 0 ? 0 : -1;
    fd->sort_code = FDK_NAME_UP;
    fd->compare_fn = filename_cmp_lt;
    sort_rows(fd);
}

// Tries HOME, then USERPROFILE, then the password database, and ends at "/". A variable that is
// set but empty counts as missing. Only the USERPROFILE text has its backslashes turned, since in
// HOME a backslash may belong to a name.
void fill_home(filedeck* fd)
{
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        copy_text(fd->home, home, sizeof fd->home);
        return;
    }
    home = std::getenv("USERPROFILE");
    if (home && home[0]) {
        copy_text(fd->home, home, sizeof fd->home);
        normalize_path(fd->home);
        return;
    }
    const struct passwd* pw = getpwuid(getuid());
    copy_text(fd->home, (pw && pw->pw_dir && pw->pw_dir[0]) ? pw->pw_dir : "/", sizeof fd->home);
}

} // namespace

namespace lx::files {

// Compares from the last dot without regard to case, so the entries of exts need their leading
// dot: "a.tar.GZ" is tested as ".GZ" and matches ".gz". A name without any dot passes every
// filter, as does everything when there is no list.
bool passes_filter(const char* name, const char* const* exts, int num_exts)
{
    if (num_exts <= 0 || !exts)
        return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return true;
    for (int k = 0; k < num_exts; k++)
        if (exts[k] && strcasecmp(dot, exts[k]) == 0)
            return true;
    return false;
}

// On success the row takes over path, and name points into it. On false the row is untouched and
// path still belongs to the caller, as for anything that is neither a regular file nor a
// directory, or a path ending in a slash.
bool fill_row(file* row, char* path, const struct stat& st)
{
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && !S_ISDIR(st.st_mode))
        return false;
    const char* slash = std::strrchr(path, '/');
    char* name = slash ? path + (slash - path) + 1 : path;
    if (!*name)
        return false;
    *row = file{};
    row->path = path;
    row->name = name;
    row->modified = (int64_t)st.st_mtime;
    /* The record's size is 32-bit and negative means "directory": clamp, and
     * let the text tell the true size. */
    row->size = !regular ? -1 : st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
    if (regular)
        bytes2str((int64_t)st.st_size, row->size_text, (int)sizeof row->size_text);
    local_time_text(st.st_mtime, row->modified_text);
    return true;
}

// Copies the record but not its path, so ownership of the path moves to the list on success and
// stays with the caller on false.
bool push_row(dynarr_file* files, const file* row)
{
    if (files->size >= files->capacity && !dyn_set_cap_file(files, files->capacity * 2 + 2))
        return false;
    files->a[files->size++] = *row;
    return true;
}

} // namespace lx::files

extern "C" {

// Ordered so that 2 * column is the ascending and 2 * column + 1 the descending comparator of
// name, size and date. fdk_sort_toggle computes its index this way, and sort_rows recognises these
// functions by address.
const fdk_compare_fn fdk_comparators[6] = {filename_cmp_lt,     filename_cmp_gt,
                                           filesize_cmp_lt,     filesize_cmp_gt,
                                           filemodified_cmp_lt, filemodified_cmp_gt};
const char* const fdk_size_units[3] = {"bytes", "KB", "MB"};

int filename_cmp_lt(const void* a, const void* b)
{
    return StringCompare(as_file(a)->name, as_file(b)->name);
}
int filename_cmp_gt(const void* a, const void* b)
{
    return StringCompare(as_file(b)->name, as_file(a)->name);
}
int filepath_cmp_lt(const void* a, const void* b)
{
    return StringCompare(as_file(a)->path, as_file(b)->path);
}
int filepath_cmp_gt(const void* a, const void* b)
{
    return StringCompare(as_file(b)->path, as_file(a)->path);
}
int filesize_cmp_lt(const void* a, const void* b)
{
    return cmp_int64(as_file(a)->size, as_file(b)->size);
}
int filesize_cmp_gt(const void* a, const void* b)
{
    return cmp_int64(as_file(b)->size, as_file(a)->size);
}
int filemodified_cmp_lt(const void* a, const void* b)
{
    return cmp_int64(as_file(a)->modified, as_file(b)->modified);
}
int filemodified_cmp_gt(const void* a, const void* b)
{
    return cmp_int64(as_file(b)->modified, as_file(a)->modified);
}

// Returns 1 when the whole text fitted and 0 when it was cut or there is no buffer. Units are
// decimal: 1500 gives "1.5 KB" and 2500000 gives "2.5 MB". A negative size gives an empty text and
// counts as success.
int bytes2str(int64_t size, char* buf, int len)
{
    if (!buf || len <= 0)
        return 0;
    int n;
    if (size < 0) {
        buf[0] = '\0';
        return 1;
    }
    if (size < 1000) {
        /* Most rows of a listing: whole bytes, written without printf. */
        char text[16];
        int k = 0;
        if (size >= 100)
            text[k++] = (char)('0' + size / 100);
        if (size >= 10)
            text[k++] = (char)('0' + size / 10 % 10);
        text[k++] = (char)('0' + size % 10);
        // Seven bytes take the terminator along, while n counts only the six visible ones.
        std::memcpy(text + k, " bytes", 7);
        n = k + 6;
        if (n >= len) {
            std::memcpy(buf, text, (size_t)len - 1);
            buf[len - 1] = '\0';
            return 0;
        }
        std::memcpy(buf, text, (size_t)n + 1);
        return 1;
    }
    if (size < 1000000)
        n = std::snprintf(buf, (size_t)len, "%.1f %s", (double)size / 1000.0, fdk_size_units[1]);
    else
        n = std::snprintf(buf, (size_t)len, "%.1f %s", (double)size / 1000000.0, fdk_size_units[2]);
    return n >= 0 && n < len;
}

// The row's name is a pointer into path, so it is cleared but not freed separately.
void free_file(void* f)
{
    file* row = static_cast<file*>(f);
    std::free(row->path);
    row->path = nullptr;
    row->name = nullptr;
}

// Returns the environment's own string, which the caller must not free, or NULL when neither
// variable is set. Unlike fill_home, it returns an empty HOME as it is.
const char* get_homedir(void)
{
    const char* home = std::getenv("HOME");
    return home ? home : std::getenv("USERPROFILE");
}

void normalize_path(char* path)
{
    if (!path)
        return;
    for (; *path; path++)
        if (*path == '\\')
            *path = '/';
}

int set_filetype_label(filedeck* fd, const char* label)
{
    if (!fd || !label)
        return 0;
    int n = std::snprintf(fd->filter_label, sizeof fd->filter_label, "%s", label);
    return n >= 0 && (size_t)n < sizeof fd->filter_label;
}

// Strips trailing slashes, then the last name, then the slashes before it: "/a/b/" becomes "/a",
// "/a" becomes "/", and a bare "a" becomes ".". out may be path itself, and needs at least two
// bytes for the "." result.
char* mydirname(const char* path, char* out)
{
    if (!path || !path[0]) {
        std::strcpy(out, ".");
        return out;
    }
    size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/')
        n--;
    while (n > 0 && path[n - 1] != '/')
        n--;
    if (n == 0) {
        std::strcpy(out, ".");
        return out;
    }
    while (n > 1 && path[n - 1] == '/')
        n--;
    std::memmove(out, path, n);
    out[n] = '\0';
    return out;
}

// Ignores trailing slashes, so "/a/b/" gives "b", while a path of slashes alone gives "/". An
// empty or null path gives ".".
char* mybasename(const char* path, char* out)
{
    if (!path || !path[0]) {
        std::strcpy(out, ".");
        return out;
    }
    size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == '/')
        end--;
    if (end == 1 && path[0] == '/') {
        std::strcpy(out, "/");
        return out;
    }
    size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        start--;
    std::memmove(out, path + start, end - start);
    out[end - start] = '\0';
    return out;
}

// The old rows are gone even when the folder cannot be opened, so a return of 0 leaves an empty
// list. 1 means the folder was read, possibly with no rows. Rows come in directory order; the
// callers here sort them afterwards.
int fdk_scandir(dynarr_file* files, const char* dir, const char** exts, int num_exts,
                int show_hidden, int dirs_only)
{
    release_rows(files);
    DIR* d = opendir(dir);
    if (!d) {
        std::perror("opendir");
        return 0;
    }
    /* Rows are named by the folder's absolute path plus the entry's name, and
     * stat'ed relative to the open folder: no path is walked again per row. */
    const size_t dir_len = std::strlen(dir);
    const size_t dir_sep = (dir_len > 0 && dir[dir_len - 1] == '/') ? 0 : 1;
    char full[LX_PATH_SIZE];
    if (!shell_absolute_path(dir, full, sizeof full)) {
        closedir(d);
        return 0;
    }
    // The added slash may overwrite the terminator, so from here on full is a prefix of full_len
    // bytes and not a C string. The root already ends in its slash and gets no second one.
    size_t full_len = std::strlen(full);
    if (full_len == 0 || full[full_len - 1] != '/')
        full[full_len++] = '/';
    // This descriptor belongs to d: it is valid until closedir and must not be closed on its own.
    const int fd = dirfd(d);
    while (const struct dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (name[0] == '.' && !show_hidden)
            continue;
        /* A name that joins past LX_PATH_SIZE is left out; its siblings are still listed. */
        const size_t name_len = std::strlen(name);
        if (dir_len + dir_sep + name_len >= (size_t)LX_PATH_SIZE)
            continue;
        struct stat st;
        // Flag 0 follows symbolic links, so a link to a folder is listed as a folder, and a
        // dangling link fails here and is skipped.
        if (fstatat(fd, name, &st, 0) != 0) {
            SDL_Log("%.*s%s%s", (int)dir_len, dir, dir_sep ? "/" : "", name);
            std::perror("stat");
            continue;
        }
        // The extension filter applies to regular files only; folders stay visible so the user can
        // browse through them. Sockets, devices and other kinds are dropped.
        if (S_ISREG(st.st_mode) ? dirs_only || !lx::files::passes_filter(name, exts, num_exts)
                                : !S_ISDIR(st.st_mode))
            continue;
        // The earlier length test used dir as given; a relative dir grows when made absolute, so
        // the stored path is measured again.
        if (full_len + name_len >= (size_t)LX_PATH_SIZE)
            continue;
        char* path = (char*)std::malloc(full_len + name_len + 1);
        if (!path)
            continue;
        std::memcpy(path, full, full_len);
        std::memcpy(path + full_len, name, name_len + 1);
        file row;
        // The path belongs to this loop until push_row succeeds, so a failure of either call frees
        // it here.
        if (!lx::files::fill_row(&row, path, st) || !lx::files::push_row(files, &row))
            std::free(path);
    }
    closedir(d);
    SDL_Log("Found %lli files in %s", (long long)files->size, dir);
    return 1;
}

// The root row is added before the table is opened, so a return of -1 can still leave a usable
// list. Otherwise the result is the number of rows.
int fdk_list_drives(dynarr_file* files, const char* mounts_path)
{
    release_rows(files);
    add_drive_row(files, "/");
    FILE* f = std::fopen(mounts_path, "re");
    if (!f) {
        SDL_Log("Error getting drive names: %s", std::strerror(errno));
        return -1;
    }
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        char* save = nullptr;
        char* source = strtok_r(line, " \t\n", &save);
        char* target = source ? strtok_r(nullptr, " \t\n", &save) : nullptr;
        if (!target)
            continue;
        // Unescaping has to follow the split into fields, or a mount point with a space in its
        // name would be cut at that space.
        unescape_mount_field(source);
        unescape_mount_field(target);
        // Only sources that are absolute paths count, so a line such as "proc /proc proc" is left
        // out.
        if (source[0] != '/' || target[0] != '/' || std::strlen(target) >= (size_t)LX_PATH_SIZE)
            continue;
        struct stat st;
        if (stat(target, &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // The table usually names "/" again, and one folder can be mounted over several times;
        // each target gets a single row.
        int seen = 0;
        for (int64_t k = 0; k < files->size && !seen; k++)
            seen = std::strcmp(files->a[k].path, target) == 0;
        if (!seen)
            add_drive_row(files, target);
    }
    std::free(line);
    std::fclose(f);
    return (int)files->size;
}

// A null dir lists the current folder again, while the same dir by name changes nothing, not even
// the search. The comparator is kept, so the chosen sort order carries over to the new folder.
void switch_dir(filedeck* fd, const char* dir)
{
    if (dir) {
        if (std::strcmp(dir, fd->dir) == 0) {
            SDL_Log("No need to switch to %s", dir);
            return;
        }
        // Copied before the listing releases the old rows, so dir may be the path of one of them.
        copy_text(fd->dir, dir, sizeof fd->dir);
    }
    fd->showing_recents = 0;
    fd->showing_matches = 0;
    fd->search_text[0] = '\0';
    fd->search_len = 0;
    SDL_Log("switching to '%s'", fd->dir);
    /* "/" is a folder here; an empty text (or one character other than "/",
     * such as the "." above a bare name) is the list of mount points. */
    if (std::strlen(fd->dir) >= 2 || std::strcmp(fd->dir, "/") == 0) {
        const int filtered = !fd->filter_off;
        fdk_scandir(&fd->files, fd->dir, filtered ? fd->filter_exts : nullptr,
                    filtered ? fd->filter_count : 0, fd->show_dotfiles, fd->dir_mode);
    } else {
        fd->dir[0] = '\0';
        fdk_list_drives(&fd->files, kMountsTable);
    }
    // The stored indexes refer to the rows just released.
    fd->matches.size = 0;
    sort_rows(fd);
    fd->scroll_to_selected = 1;
    fd->selection = fd->files.size > 0 ? 0 : -1;
}

// Case-insensitive byte by byte, over names and not whole paths. search_len decides where the text
// ends, and an empty text matches every row. Matches come out in row order, so they follow the
// current sort; selection and showing_matches are left to the caller.
void fdk_search_filenames(filedeck* fd)
{
    if (fd->search_len < 0)
        fd->search_len = 0;
    if (fd->search_len > LX_PATH_SIZE - 1)
        fd->search_len = LX_PATH_SIZE - 1;
    fd->search_text[fd->search_len] = '\0';
    SDL_Log("Final text = \"%s\"", fd->search_text);
    char text[LX_PATH_SIZE];
    char name[LX_PATH_SIZE];
    size_t n = 0;
    // The cast matters: tolower is undefined for negative values other than EOF, which bytes above
    // 127 would be where char is signed.
    for (; fd->search_text[n]; n++)
        text[n] = (char)std::tolower((unsigned char)fd->search_text[n]);
    text[n] = '\0';
    fd->matches.size = 0;
    // matches holds int indexes, so rows beyond INT_MAX could not be recorded.
    for (int64_t k = 0; k < fd->files.size && k <= INT_MAX; k++) {
        const char* src = fd->files.a[k].name ? fd->files.a[k].name : "";
        size_t m = 0;
        for (; src[m] && m < (size_t)LX_PATH_SIZE - 1; m++)
            name[m] = (char)std::tolower((unsigned char)src[m]);
        name[m] = '\0';
        if (std::strstr(name, text)) {
            SDL_Log("Adding %s", fd->files.a[k].path);
            append_hit(&fd->matches, (int)k);
        }
    }
    SDL_Log("found %d matches", (int)fd->matches.size);
}

// Sorts by column 0 to 2 and keeps the same file selected. Since the sort moves rows, the file is
// remembered by a copy of its path and looked up again afterwards; if that copy fails, the
// selection keeps its number.
void fdk_sort_toggle(filedeck* fd, int column)
{
    if (column < 0 || column > 2)
        return;
    char* remembered = nullptr;
    if (selection_valid(fd)) {
        const int row = fd->showing_matches ? fd->matches.a[fd->selection] : fd->selection;
        remembered = strdup(fd->files.a[row].path);
    }
    // For column 1, the first call gives code 2, the next gives 3, and another gives 2 again.
    // Coming from a different column always starts ascending.
    const int code = fd->sort_code == 2 * column ? 2 * column + 1 : 2 * column;
    fd->sort_code = code;
    fd->compare_fn = fdk_comparators[code];
    sort_rows(fd);
    // The match indexes refer to the old row order, so the search has to run before the selection
    // is looked up in matches.
    if (fd->showing_matches)
        fdk_search_filenames(fd);
    if (remembered) {
        if (fd->showing_matches) {
            for (int64_t k = 0; k < fd->matches.size; k++)
                if (std::strcmp(fd->files.a[fd->matches.a[k]].path, remembered) == 0)
                    fd->selection = (int)k;
        } else {
            for (int64_t k = 0; k < fd->files.size; k++)
                if (std::strcmp(fd->files.a[k].path, remembered) == 0)
                    fd->selection = (int)k;
        }
        std::free(remembered);
    }
}

// Overwrites fd without reading or freeing it, so a filedeck in use has to go through
// free_filedeck first. exts is kept as a pointer and must outlive its use by fd. A start_dir that
// is missing or too long falls back to home.
int init_filedeck(filedeck* fd, const char** exts, int num_exts, const char* start_dir,
                  fdk_recents_fn recents, void* userdata)
{
    std::memset(fd, 0, sizeof *fd);
    // Must come before the folder is chosen, since every fallback below copies home.
    fill_home(fd);
    struct stat st;
    if (!start_dir) {
        copy_text(fd->dir, fd->home, sizeof fd->dir);
    } else if (stat(start_dir, &st) != 0) {
        std::perror("Could not stat start_dir, will use home directory");
        copy_text(fd->dir, fd->home, sizeof fd->dir);
    } else if (std::strlen(start_dir) > (size_t)LX_PATH_SIZE - 1) {
        std::fputs("start_dir path too long, will use home directory\n", stderr);
        copy_text(fd->dir, fd->home, sizeof fd->dir);
    } else {
        copy_text(fd->dir, start_dir, sizeof fd->dir);
    }
    drop_trailing_slash(fd->dir);
    // "/Desktop" and its terminator take 9 bytes, so home is shortened early enough for the suffix
    // to stay whole in a buffer of LX_PATH_SIZE bytes.
    std::snprintf(fd->desktop, sizeof fd->desktop, "%.*s/Desktop", LX_PATH_SIZE - 10, fd->home);
    /* A working directory that is too long or was removed under us: home. */
    if (!getcwd(fd->cwd, sizeof fd->cwd)) {
        SDL_Log("CWD path is too long! setting to home: %s", fd->home);
        copy_text(fd->cwd, fd->home, sizeof fd->cwd);
    }
    // Set before the first listing, so that each later release frees the paths.
    fd->files.elem_free = free_file;
    set_filetype_label(fd, "Shader Objects");
    fd->filter_exts = exts;
    fd->filter_count = num_exts;
    first_listing(fd);
    fd->recents_source = recents;
    fd->userdata = userdata;
    return 1;
}

// Prepares a filedeck for another browsing purpose, keeping home, desktop, cwd and the recents
// source. If start_dir is null or cannot be stat'ed, the last folder stays; a null label keeps the
// old label.
void reset_filedeck(filedeck* fd, const char** exts, int num_exts, const char* start_dir,
                    const char* label)
{
    fd->showing_recents = 0;
    fd->showing_matches = 0;
    fd->dir_mode = 0;
    fd->search_len = 0;
    fd->search_text[0] = '\0';
    fd->file[0] = '\0';
    fd->filter_off = 0;
    struct stat st;
    if (start_dir && stat(start_dir, &st) != 0)
        std::perror("Could not stat start_dir, will use last directory");
    else if (start_dir) {
        // The rows are freed before start_dir is copied, so start_dir must not be the path of one
        // of them.
        release_rows(&fd->files);
        fd->matches.size = 0;
        copy_text(fd->dir, start_dir, sizeof fd->dir);
        drop_trailing_slash(fd->dir);
    }
    // dir is empty after the mount points were shown, and first_listing needs a real folder.
    if (!fd->dir[0])
        copy_text(fd->dir, fd->home, sizeof fd->dir);
    if (label)
        set_filetype_label(fd, label);
    fd->filter_exts = exts;
    fd->filter_count = num_exts;
    if (!fd->files.elem_free)
        fd->files.elem_free = free_file;
    first_listing(fd);
}

void free_filedeck(filedeck* fd)
{
    dyn_free_file(&fd->files);
    dyn_free_i(&fd->matches);
    // This clears home as well, which only init_filedeck fills, so that has to run again before
    // the filedeck is reused.
    std::memset(fd, 0, sizeof *fd);
}

} // extern "C"
