/* recents.cpp - the browser's "Recents" list: the sources that collect recent paths
 * (the desktop's recently-used.xbel, the Windows Recent folder's shortcuts) and
 * handle_recents, which turns what a source returns into the browser's rows.
 *
 * The XBEL list is not parsed as XML: a bookmark's href is all the browser needs.
 */
#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/limits.h"
#include "files/files.h"
#include "files/recents.h"
#include "files/recents_internal.hpp"
#include "files/rows_internal.hpp"
#include "platform/lx_files.h"

namespace lx::files {

namespace {

// Room for what a desktop keeps in its list, so appending rarely grows it.
constexpr int64_t recents_room = 200;

int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = (unsigned char)(c | 0x20);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// A decoded entry names a local file only as an absolute path the browser can hold;
// a decoded NUL would cut it into the name of another file.
bool usable_recent(const std::string& path)
{
    return !path.empty() && path[0] == '/' && path.size() <= recent_path_max &&
           path.find('\0') == std::string::npos;
}

// The Recent folder's shortcut targets are Windows paths.
void slashes_forward(char* path)
{
    for (char* p = path; *p; p++)
        if (*p == '\\')
            *p = '/';
}

bool recents_file_name(char* name)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    int n;
    if (data && *data) {
        n = std::snprintf(name, LX_PATH_SIZE, "%s/recently-used.xbel", data);
    } else {
        const char* home = std::getenv("HOME");
        if (!home)
            home = std::getenv("USERPROFILE");
        if (!home)
            return false;
        n = std::snprintf(name, LX_PATH_SIZE, "%s/.local/share/recently-used.xbel", home);
    }
    return n > 0 && size_t(n) < (size_t)LX_PATH_SIZE;
}

// The whole list file as text; false (reported) when it cannot be read or is empty.
bool read_recents_file(const char* name, std::string* text)
{
    /* A FIFO in the list's place would hold an ordinary open for good. */
    const int fd = lx_open_regular_file(name);
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        if (fd < 0 && errno == ENXIO)
            std::fprintf(stderr, "Could not open recents file: not a regular file\n");
        else
            std::perror("Could not open recents file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool ok = false;
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = ftello(f);
    if (size < 0) {
        std::perror("ftell failure");
    } else if (size > xbel_max_bytes) {
        errno = EFBIG;
        std::perror("Could not read recents file");
    } else if (size > 0) {
        text->resize(size_t(size));
        if (fseeko(f, 0, SEEK_SET) != 0 ||
            std::fread(text->data(), 1, text->size(), f) != text->size())
            std::perror("fread failure");
        else
            ok = true;
    }
    std::fclose(f);
    return ok;
}

} // namespace

std::string uri_decode_bytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '%') {
            // Without two hex digits after it the '%' is dropped and what follows is text.
            if (text.size() - i > 2) {
                const int hi = hex_value((unsigned char)text[i + 1]);
                const int lo = hex_value((unsigned char)text[i + 2]);
                if (hi >= 0 && lo >= 0) {
                    out.push_back(char(hi << 4 | lo));
                    i += 2;
                }
            }
            continue;
        }
        if (c == '&') {
            const std::string_view rest = text.substr(i + 1);
            if (rest.substr(0, 5) == "apos;") {
                out.push_back('\'');
                i += 5;
                continue;
            }
            if (rest.substr(0, 4) == "amp;") {
                i += 4;
            }
        }
        out.push_back(c);
    }
    return out;
}

int xbel_scan(std::string_view text, dynarr_str* out)
{
    static constexpr std::string_view entry = "bookmark href=\"file://";
    int added = 0;
    for (size_t at = text.find(entry); at != std::string_view::npos; at = text.find(entry, at)) {
        const size_t start = at + entry.size();
        const size_t quote = text.find('"', start);
        // An entry the text ends inside of names nothing for sure.
        if (quote == std::string_view::npos)
            break;
        at = quote + 1;
        const std::string path = uri_decode_bytes(text.substr(start, quote - start));
        if (!usable_recent(path))
            continue;
        char* copy = strdup(path.c_str());
        if (copy && dyn_pushm_str(out, copy))
            added++;
        else
            std::free(copy);
    }
    return added;
}

} // namespace lx::files

extern "C" {

char* uri_decode(const char* text)
{
    if (!text)
        return nullptr;
    const std::string bytes = lx::files::uri_decode_bytes(text);
    char* s = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (s)
        std::memcpy(s, bytes.c_str(), bytes.size() + 1);
    return s;
}

int linux_recents(dynarr_str* out, void* userdata)
{
    (void)userdata;
    char name[LX_PATH_SIZE];
    if (!out || !lx::files::recents_file_name(name))
        return 0;
    std::string text;
    if (!lx::files::read_recents_file(name, &text))
        return 0;
    if (out->capacity < lx::files::recents_room)
        dyn_reserve_str(out, DYN_STR_START_SZ + lx::files::recents_room);
    lx::files::xbel_scan(text, out);
    return (int)out->size;
}

int windows_recents(dynarr_str* out, void* userdata)
{
    (void)userdata;
    const char* appdata = std::getenv("APPDATA");
    char dir[LX_PATH_SIZE];
    if (!out || !appdata)
        return 0;
    const int n = std::snprintf(dir, sizeof dir, "%s/Microsoft/Windows/Recent", appdata);
    if (n < 0 || size_t(n) >= sizeof dir)
        return 0;
    const char* lnk_ext[] = {".lnk"};
    dynarr_file rows{};
    rows.elem_free = free_file;
    fdk_scandir(&rows, dir, lnk_ext, 1, 0, 0);
    for (int64_t k = 0; k < rows.size; k++) {
        if (rows.a[k].size < 0)
            continue;
        FILE* f = std::fopen(rows.a[k].path, "rb");
        if (!f) {
            lnkx_error = "fopen failure";
            continue;
        }
        char* target = lnkx_get_path_from_file(f);
        std::fclose(f);
        if (!target)
            continue;
        lx::files::slashes_forward(target);
        if (!dyn_pushm_str(out, target))
            std::free(target);
    }
    dyn_free_file(&rows);
    return (int)out->size;
}

void handle_recents(filedeck* fd)
{
    if (!fd)
        return;
    dynarr_str paths{};
    if (fd->recents_source)
        fd->recents_source(&paths, fd->userdata);
    fd->showing_recents = 1;
    fd->dir[0] = '\0';
    dyn_clear_file(&fd->files);
    // The search hits index the rows just released.
    fd->showing_matches = 0;
    fd->matches.size = 0;
    for (int64_t k = 0; k < paths.size; k++) {
        char* path = paths.a[k];
        if (!path)
            continue;
        const char* slash = std::strrchr(path, '/');
        if (!fd->filter_off &&
            !lx::files::passes_filter(slash ? slash + 1 : path, fd->filter_exts, fd->filter_count))
            continue;
        struct stat st;
        if (stat(path, &st) != 0) {
            std::perror("stat");
            continue;
        }
        file row;
        if (lx::files::fill_row(&row, path, st) && lx::files::push_row(&fd->files, &row))
            paths.a[k] = nullptr; // the row owns it now
    }
    if (fd->compare_fn && fd->files.size > 1)
        std::qsort(fd->files.a, size_t(fd->files.size), sizeof(file), fd->compare_fn);
    fd->scroll_to_selected = 1;
    fd->selection = fd->files.size > 0 ? 0 : -1;
    SDL_Log("Found %lli recent files", (long long)fd->files.size);
    dyn_free_str(&paths);
}

} // extern "C"
