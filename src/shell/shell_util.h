/* shell_util.h - file utilities and picture export of the shell. */
#ifndef LX_SHELL_SHELL_UTIL_H
#define LX_SHELL_SHELL_UTIL_H

#include <stdbool.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

LX_API bool copy_file(const char* src, const char* dst);
LX_API int mkdir_p(const char* path);
LX_API int clear_directory(const char* dir);
LX_API void save_screenshot(const char* dir, const char* slot_name, const uint32_t* pixels);
LX_API void save_cubemap_faces(const char* dir, const char* slot_name);

LX_END_DECLS

#endif
