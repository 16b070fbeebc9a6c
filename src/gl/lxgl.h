/* lxgl.h - the whole software GL in one include: the context and its state
 * calls (gl_context.h) and every other part of the GL's interface.
 *
 * For shader code and the modules above the GL; the GL's own files include only
 * the parts they use.
 */
#ifndef LX_GL_LXGL_H
#define LX_GL_LXGL_H

#include "gl/gl_context.h"

#include "gl/cubemap.h"
#include "gl/draw.h"
#include "gl/draw2d.h"
#include "gl/framebuffer.h"
#include "gl/gl_compat.h"
#include "gl/gl_tools.h"
#include "gl/mipmap.h"
#include "gl/raster.h"
#include "gl/sample.h"
#include "gl/texel_fetch.h"

#endif
