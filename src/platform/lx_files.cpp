/* lx_files.cpp - file copy through a temporary name and path removal on POSIX,
 * with SDL's error text as the failure report; directory creation with parents
 * and emptying a directory of its files, whose failures are logged; the
 * lexical absolute form of a path. */
#include "platform/lx_files.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Writes all of len bytes, resuming after interrupted or short writes. */
bool write_all(int fd, const char* p, size_t len)
{
    while (len > 0) {
        const ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= (size_t)n;
    }
    return true;
}

/* Copies the rest of in to out; errno holds the reason on failure. */
bool copy_bytes(int in, int out)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!write_all(out, buf, (size_t)n))
            return false;
    }
}

/* Creates one directory; an entry already there counts only when it is a
 * directory (or a link to one), so a file in the way is not taken for success. */
int make_one_dir(const char* path)
{
    if (mkdir(path, 0777) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    errno = ENOTDIR;
    return -1;
}

} // namespace

extern "C" {

int lx_open_regular_file(const char* path)
{
    /* Non-blocking: opening a FIFO with no writer would otherwise wait for ever,
     * before the type check below could refuse it. */
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int err = known ? ENXIO : errno;
        close(fd);
        errno = err;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl != -1)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int lx_copy_file(const char* src, const char* dst)
{
    if (!src || !dst || !*src || !*dst) {
        SDL_SetError("Parameter '%s' is invalid", (!src || !*src) ? "oldpath" : "newpath");
        return 0;
    }
    const int in = lx_open_regular_file(src);
    if (in < 0) {
        if (errno == ENXIO)
            SDL_SetError("Couldn't copy %s: not a regular file", src);
        else
            SDL_SetError("Couldn't open %s: %s", src, strerror(errno));
        return 0;
    }
    struct stat st;
    if (fstat(in, &st) != 0) {
        SDL_SetError("Couldn't copy %s: %s", src, strerror(errno));
        close(in);
        return 0;
    }

    /* The temporary lies in dst's directory so that the rename stays on one file system. */
    std::string tmp = std::string(dst) + ".tmpXXXXXX";
    const int out = mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        SDL_SetError("Couldn't create a temporary file beside %s: %s", dst, strerror(errno));
        close(in);
        return 0;
    }
    bool ok = copy_bytes(in, out);
    int err = errno;
    if (ok && fchmod(out, st.st_mode & 07777) != 0) {
        ok = false;
        err = errno;
    }
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    close(in);
    if (ok && rename(tmp.c_str(), dst) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        SDL_SetError("Couldn't copy %s to %s: %s", src, dst, strerror(err));
        return 0;
    }
    return 1;
}

int lx_remove_path(const char* path)
{
    if (!path || !*path) {
        SDL_SetError("Parameter '%s' is invalid", "path");
        return 0;
    }
    if (remove(path) == 0 || errno == ENOENT)
        return 1;
    SDL_SetError("Can't remove path %s: %s", path, strerror(errno));
    return 0;
}

int mkdir_p(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    char buf[LX_FILES_PATH_SIZE];
    const size_t len = std::strlen(path);
    if (len >= sizeof buf) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(buf, path, len + 1);

    /* One creation per component: a leading "/" and doubled slashes start none. */
    for (size_t i = 1; i < len; i++) {
        if (buf[i] != '/' || buf[i - 1] == '/')
            continue;
        buf[i] = '\0';
        const int r = make_one_dir(buf);
        buf[i] = '/';
        if (r != 0)
            return -1;
    }
    return make_one_dir(buf);
}

int clear_directory(const char* dir)
{
    if (!dir || !*dir)
        return -1;
    DIR* d = opendir(dir);
    if (!d) {
        SDL_Log("clear_directory: cannot open %s: %s", dir, std::strerror(errno));
        return -1;
    }
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        char path[LX_FILES_PATH_SIZE];
        const int n = std::snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
        if (n < 0 || (size_t)n >= sizeof path)
            continue;
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlink(path) != 0)
            SDL_Log("clear_directory: failed to remove %s: %s", path, std::strerror(errno));
        else
            removed++;
    }
    closedir(d);
    SDL_Log("Cleared %d file(s) from %s", removed, dir);
    return removed;
}

int shell_absolute_path(const char* path, char* out, size_t out_size)
{
    if (!path || !path[0] || !out || out_size == 0)
        return 0;
    /* The joined path, then its components resolved in place: `len` is the
     * length of the result so far, always "" or "/a/b". */
    std::vector<char> full;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        full.insert(full.end(), cwd, cwd + std::strlen(cwd));
        full.push_back('/');
    }
    full.insert(full.end(), path, path + std::strlen(path));
    std::vector<char> res;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = i;
        while (j < full.size() && full[j] != '/')
            j++;
        const size_t n = j - i;
        if (n == 2 && full[i] == '.' && full[i + 1] == '.') {
            while (!res.empty() && res.back() != '/')
                res.pop_back();
            if (!res.empty())
                res.pop_back();
        } else if (n > 0 && !(n == 1 && full[i] == '.')) {
            res.push_back('/');
            res.insert(res.end(), full.begin() + (ptrdiff_t)i, full.begin() + (ptrdiff_t)j);
        }
        i = j + 1;
    }
    if (res.empty())
        res.push_back('/');
    if (res.size() >= out_size)
        return 0;
    std::memcpy(out, res.data(), res.size());
    out[res.size()] = '\0';
    return 1;
}

} // extern "C"
