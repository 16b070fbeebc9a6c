/* shell_util.h - small path and file utilities of the shell.
 *
 * All of it runs on the main thread. The PNG export of the displayed pass and
 * of the Cube A faces is a user action (actions/actions.h).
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

LX_END_DECLS

#endif
