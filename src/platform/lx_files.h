/* lx_files.h - file copy and removal shaped like SDL 3's SDL_CopyFile and
 * SDL_RemovePath, which SDL 2 lacks.
 *
 * Both return 1 on success and 0 on failure; a failure leaves its reason where
 * SDL_GetError finds it.
 */
#ifndef LX_PLATFORM_LX_FILES_H
#define LX_PLATFORM_LX_FILES_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Copies src to dst: the bytes go to a new temporary file beside dst, which
 * then replaces dst in one rename, so dst is never seen half written. The
 * copy gets src's permission bits. */
LX_API int lx_copy_file(const char* src, const char* dst);

/* Removes a file or an empty directory. A path that does not exist counts as
 * removed. */
LX_API int lx_remove_path(const char* path);

LX_END_DECLS

#endif
