/* rows_internal.hpp - how the browser's two row sources (a folder's listing
 * and the recent files) make a row: the extension filter, the row's texts from
 * a stat result, and the append.
 */
#ifndef LX_FILES_ROWS_INTERNAL_HPP
#define LX_FILES_ROWS_INTERNAL_HPP

#include <sys/stat.h>

#include "core/file.h"

namespace lx::files {

// Whether a file's name passes the filter: no extensions, no extension in the
// name, or one of exts (case-insensitive, with its dot).
bool passes_filter(const char* name, const char* const* exts, int num_exts);

// Fills *row for path (taken, not copied) from its stat result: name, size (the
// record's 32 bits clamp, the text tells the true size), modification time and
// its local text. false, *row untouched, for what is neither a regular file nor
// a directory, or a path ending in '/'.
bool fill_row(file* row, char* path, const struct stat& st);

// Appends a copy of *row; false when the array cannot grow.
bool push_row(dynarr_file* files, const file* row);

} // namespace lx::files

#endif
