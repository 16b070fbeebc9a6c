/* shell_util.h - small path and file utilities of the shell, and the PNG export of the displayed
 * pass and of the Cube A faces.
 *
 * All of it runs on the main thread; the saves run between frames.
 */
#ifndef LX_SHELL_SHELL_UTIL_H
#define LX_SHELL_SHELL_UTIL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"
#include "core/limits.h"
#include "platform/lx_files.h"

LX_BEGIN_DECLS

/* The file name part of path: the text after its last '/', or all of it. */
LX_API const char* shell_path_file_part(const char* path);

/* Copies src to dst; a failure is logged with SDL's reason. */
LX_API bool copy_file(const char* src, const char* dst);

/* Writes the displayed pass (iResolution's size, pixels as RGBA8 words) to
 * "<dir>/<name>_Time_<iTime>s_Frame_<iFrame>.png". A failure to write is reported
 * through gui_error and leaves no file behind. */
LX_API void save_screenshot(const char* dir, const char* name, const uint32_t* pixels);

/* Writes the six Cube A faces the same way, named "..._<face>.png" for face 0..5;
 * nothing when Cube A has no pixels. */
LX_API void save_cubemap_faces(const char* dir, const char* name);

LX_END_DECLS

#endif
