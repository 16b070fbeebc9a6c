/* file.h - one row of the file browser: a directory entry with its display texts.
 *
 * Shader-facing (dynarr_file holds these), so the layout is pinned below.
 */
#ifndef LX_FILES_FILE_H
#define LX_FILES_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "math/lx_export.h"

LX_BEGIN_DECLS

typedef struct file {
    char* path;             /* owned; forward slashes */
    int64_t modified;       /* seconds; 0 for drive rows */
    int32_t size;           /* bytes; -1 for directories and drive rows */
    char modified_text[24]; /* "%Y-%m-%d %H:%M:%S", local time */
    char size_text[16];     /* "" when size is negative */
    char* name;             /* points into path, just after its last '/' */
} file;

LX_STATIC_ASSERT(offsetof(file, path) == 0 && offsetof(file, modified) == 8 &&
                     offsetof(file, size) == 16 && offsetof(file, modified_text) == 20 &&
                     offsetof(file, size_text) == 44 && offsetof(file, name) == 64 &&
                     sizeof(file) == 72,
                 "file layout");

LX_END_DECLS

#endif
