/* recents.h - where the browser's "Recents" list comes from: the desktop's
 * recently-used.xbel on Linux, the Recent folder's shortcuts on Windows, and
 * lnkx, the small reader that turns a shortcut (.lnk) into its local target path.
 *
 * Every lnkx failure returns NULL and leaves one of the fixed texts in lnkx_error.
 */
#ifndef LX_FILES_RECENTS_H
#define LX_FILES_RECENTS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/lx_export.h"
#include "core/file.h"
#include "files/files.h"
#include "math/dynarr.h"

LX_BEGIN_DECLS

/* The reader's last failure; NULL until the first one. Process-wide. */
LX_API extern const char* lnkx_error;

/* The sources of recent files and handle_recents: files.h. */

/* Decodes %xx escapes and the &apos; and &amp; entities of a file URI's path into a
 * new allocation; NULL when text is NULL or memory runs out. */
LX_API char* uri_decode(const char* text);

LX_API char* lnkx_get_path(const char* lnk_name);
LX_API char* lnkx_get_path_from_file(FILE* f);
/* The path and its NUL must fit in size bytes, else "insufficient buffer". */
LX_API char* lnkx_get_path_buf(const char* lnk_name, char* buf, size_t size);
LX_API char* lnkx_get_path_buf_from_file(FILE* f, char* buf, size_t size);
LX_API const char* lnkx_failure_reason(void);

/* The reader's steps. Each puts the stream back where it found it. */
LX_API int validate_lnk_file(FILE* f);
/* File offset of the local base path, or -1. */
LX_API int64_t get_path_offset(FILE* f);
/* The NUL-terminated text at offset (at most 32 KiB, ending inside the file). */
LX_API char* extract_cstring(FILE* f, int64_t offset);
LX_API char* extract_cstring_buf(FILE* f, int64_t offset, char* buf, size_t size);

LX_END_DECLS

#endif
