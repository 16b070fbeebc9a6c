/* files.h - the program's file browser: the one directory listing behind the
 * File Selector (a filedeck, core/file.h), which start-up creates, the event
 * handler points at a purpose (shader, media or directory) and sorts, and the
 * GUI windows draw.
 *
 * Main thread only. Paths are held in LX_PATH_SIZE-byte buffers (core/limits.h).
 */
#ifndef LX_FILES_FILES_H
#define LX_FILES_FILES_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/file.h"

LX_BEGIN_DECLS

/* Comparator of the sort state codes 0..5 (column * 2 + descending). */
typedef int (*fdk_compare_fn)(const void*, const void*);
LX_API extern const fdk_compare_fn fdk_comparators[6];
/* The sort state codes by name. */
enum fdk_sort_state {
    FDK_NAME_UP = 0,
    FDK_NAME_DOWN = 1,
    FDK_SIZE_UP = 2,
    FDK_SIZE_DOWN = 3,
    FDK_MODIFIED_UP = 4,
    FDK_MODIFIED_DOWN = 5
};
/* "bytes", "KB", "MB" (decimal units). */
LX_API extern const char* const fdk_size_units[3];

/* Fills fd for shader files: home, desktop, working directory, the first listing
 * of start_dir (NULL or unusable: home) sorted by name. recents may be NULL
 * (no Recents bookmark). Returns 1. */
LX_API int init_filedeck(filedeck* fd, const char** exts, int num_exts, const char* start_dir,
                         fdk_recents_fn recents, void* userdata);
/* Points fd at a new purpose: the extensions (all files when num_exts is 0), the
 * start directory (NULL or missing: keep the current one) and the filter label
 * (NULL keeps it); the directory is listed again in name order. */
LX_API void reset_filedeck(filedeck* fd, const char** exts, int num_exts, const char* start_dir,
                           const char* label);
/* Releases the rows and both arrays and zeroes the record. */
LX_API void free_filedeck(filedeck* fd);

/* Lists dir into files (released first): regular files passing the filter and
 * directories; dot names only with show_hidden; no files with dirs_only.
 * An entry whose joined path would not fit LX_PATH_SIZE bytes is skipped. 1 on success;
 * 0 when dir cannot be opened. Rows are not sorted. */
LX_API int fdk_scandir(dynarr_file* files, const char* dir, const char** exts, int num_exts,
                       int show_hidden, int dirs_only);
/* Lists dir (NULL: the current directory again); a dir shorter than two
 * characters lists the drives ("/" and the mount points). */
LX_API void switch_dir(filedeck* fd, const char* dir);
/* Lists the mount points of a mounts table (the format of /proc/self/mounts)
 * as drive rows after "/": sources that are paths, mount points that are
 * directories, each once. The rows are released first. Returns the row count,
 * or -1 (only "/" listed) when the table cannot be read. */
LX_API int fdk_list_drives(dynarr_file* files, const char* mounts_path);
/* Sorts by column 0 name, 1 size, 2 modified: ascending, or descending when the
 * column is sorted ascending already. The selected file stays selected. */
LX_API void fdk_sort_toggle(filedeck* fd, int column);
/* Fills matches with the rows whose names contain the search text, ASCII case
 * ignored. */
LX_API void fdk_search_filenames(filedeck* fd);

/* Sources of recent files (fdk_recents_fn, in recents.cpp): append allocated full
 * paths to out and return how many the list holds. userdata is not used. */
LX_API int linux_recents(dynarr_str* out, void* userdata);
LX_API int windows_recents(dynarr_str* out, void* userdata);
/* Lists fd's recent files: those that still exist as files or folders and pass the
 * filter in force, sorted in the current order; the first one selected. */
LX_API void handle_recents(filedeck* fd);

/* Size text: "999 bytes", "1.0 KB", "1.5 MB"; "" for a negative size. Returns
 * whether it fit. */
LX_API int bytes2str(int64_t size, char* buf, int len);
/* Releases a row's path (dynarr_file's elem_free). */
LX_API void free_file(void* f);
/* HOME, else USERPROFILE; may be NULL. */
LX_API const char* get_homedir(void);
/* Turns each backslash into '/' in place; NULL is ignored. */
LX_API void normalize_path(char* path);
/* Copies label into filter_label; returns whether it fit. */
LX_API int set_filetype_label(filedeck* fd, const char* label);
/* POSIX dirname / basename of path into out (at least strlen(path) + 2 bytes);
 * return out. NULL or "" give ".". */
LX_API char* mydirname(const char* path, char* out);
LX_API char* mybasename(const char* path, char* out);

LX_API int filename_cmp_lt(const void* a, const void* b);
LX_API int filename_cmp_gt(const void* a, const void* b);
LX_API int filepath_cmp_lt(const void* a, const void* b);
LX_API int filepath_cmp_gt(const void* a, const void* b);
LX_API int filesize_cmp_lt(const void* a, const void* b);
LX_API int filesize_cmp_gt(const void* a, const void* b);
LX_API int filemodified_cmp_lt(const void* a, const void* b);
LX_API int filemodified_cmp_gt(const void* a, const void* b);

LX_END_DECLS

#endif
