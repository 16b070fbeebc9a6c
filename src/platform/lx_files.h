/* lx_files.h - file copy and removal shaped like SDL 3's SDL_CopyFile and
 * SDL_RemovePath, which SDL 2 lacks, the directory helpers the program's
 * folders need (creation with parents, emptying one of its files), and the
 * open that takes regular files only, for readers of files a user names.
 *
 * Copy and removal return 1 on success and 0 on failure; a failure leaves its
 * reason where SDL_GetError finds it.
 */
#ifndef LX_PLATFORM_LX_FILES_H
#define LX_PLATFORM_LX_FILES_H

#include <stddef.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* The size of a path buffer the helpers below work in, terminator included
 * (the program's path size, pinned to it in core/app_state.h). */
#define LX_FILES_PATH_SIZE 512

/* Copies src to dst: the bytes go to a new temporary file beside dst, which
 * then replaces dst in one rename, so dst is never seen half written. The
 * copy gets src's permission bits. */
LX_API int lx_copy_file(const char* src, const char* dst);

/* Opens path read-only when it is a regular file. The open itself never waits
 * (a FIFO with no writer would hold an ordinary open for good); reads on the
 * descriptor block as usual. -1 on failure with errno set: ENXIO, open(2)'s
 * own code for a socket, for anything that is not a regular file. Not exported. */
int lx_open_regular_file(const char* path);

/* Removes a file or an empty directory. A path that does not exist counts as
 * removed. */
LX_API int lx_remove_path(const char* path);

/* Creates path and every missing parent ("/" separates components; doubled and
 * trailing slashes are fine). 0 on success, -1 with errno set on failure: an
 * existing directory is success, an existing non-directory is ENOTDIR, a path of
 * LX_FILES_PATH_SIZE or more characters is ENAMETOOLONG. */
LX_API int mkdir_p(const char* path);

/* Removes the regular files directly inside dir (subdirectories stay). Returns
 * the number removed, or -1 for a NULL or empty path or a directory that cannot
 * be opened. */
LX_API int clear_directory(const char* dir);

/* The absolute form of path, made lexically against the working directory:
 * "." and ".." components and doubled slashes are resolved without looking at
 * the file system, so a symlinked folder keeps its own name. 0 when path is
 * empty, the working directory is unknown or the result does not fit
 * out_size. */
LX_API int shell_absolute_path(const char* path, char* out, size_t out_size);

LX_END_DECLS

#endif
