/* lumivex.h - everything a shader library may use from the host program.
 *
 * Shader sources are compiled with -Isrc and include this one header. It is
 * valid C11 and C++20; every function and global declared here is exported
 * by the lumivex executable under its plain C name.
 */
#ifndef LUMIVEX_H
#define LUMIVEX_H

#include "core/file.h"
#include "gl/lxgl.h"
#include "gui/nuklear.h"
#include "math/dynarr.h"
#include "math/matrix.h"
#include "math/natsort.h"
#include "math/vector.h"
#include "shaders/shader_api.h"

#endif
