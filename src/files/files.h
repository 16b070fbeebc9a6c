/* files.h - the program's file browser: the one directory listing behind the
 * File Selector, which start-up creates, the event handler points at a purpose
 * (shader, media or directory) and sorts, and the GUI windows draw.
 */
#ifndef LX_FILES_FILES_H
#define LX_FILES_FILES_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Creates the browser for shader files, starting without a directory. */
LX_API void init_filedeck(void);
/* Points the browser at a new purpose: the extensions listed (all files when
 * ext_count is 0), the start directory (NULL keeps the current one) and the
 * filter's label (may be NULL); the directory is read again. */
LX_API void reset_filedeck(const char* const* exts, int ext_count, const char* start_dir,
                           const char* label);
/* Lists dir from now on. */
LX_API void filedeck_set_dir(const char* dir);
/* Lists directories only, for choosing a folder. */
LX_API void filedeck_dir_mode(void);
/* Sorts by a column (0 name, 1 size, 2 modified): ascending, or descending when
 * that column is already sorted ascending. */
LX_API void fdk_sort_toggle(int column);

LX_END_DECLS

#endif
