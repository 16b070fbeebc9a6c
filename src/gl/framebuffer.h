/* framebuffer.h - framebuffer objects, renderbuffers, reading pixels back and blitting.
 *
 * A framebuffer draws into texture levels attached as colour attachments 0..3; depth and
 * stencil attachments are not supported and renderbuffers keep storage only. Rows are
 * addressed bottom-up everywhere: row y = 0 is the last row in memory.
 */
#ifndef LX_GL_FRAMEBUFFER_H
#define LX_GL_FRAMEBUFFER_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* ---- framebuffer objects -------------------------------------------------------------
 * Name 0 is the default framebuffer. GL_READ_FRAMEBUFFER selects the framebuffer bound
 * for reading; every other target the one bound for drawing. */

LX_API void glGenFramebuffers(GLsizei n, GLuint* framebuffers);
LX_API void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
LX_API GLboolean glIsFramebuffer(GLuint framebuffer);
LX_API void glBindFramebuffer(GLenum target, GLuint framebuffer);
/* Attaches level `level` of a 2D or rectangle texture, or of a cube face (textarget
 * GL_TEXTURE_CUBE_MAP_POSITIVE_X..NEGATIVE_Z), to GL_COLOR_ATTACHMENT0..3. */
LX_API void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                                   GLuint texture, GLint level);
LX_API void glFramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level);
/* Attaches nothing: renderbuffers cannot be drawn into. */
LX_API void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffer_target,
                                      GLuint renderbuffer);
/* GL_FRAMEBUFFER_COMPLETE, or the first rule the framebuffer breaks. */
LX_API GLenum glCheckFramebufferStatus(GLenum target);
/* At most GL_DRAW_BUFFER_SLOTS buffers; more are ignored. */
LX_API void glDrawBuffers(GLsizei n, const GLenum* buffers);
LX_API void glDrawBuffer(GLenum buffer);
LX_API void glReadBuffer(GLenum buffer);

/* Runs the completeness rules on fbo, stores the result in its status, clears its dirty
 * flag and returns the status. */
LX_API GLenum check_framebuffer_complete(glFBO* fbo);
/* Points the live back buffer, the attachment views and the draw buffers at the bound
 * draw framebuffer, or back at the default buffer when none is bound or it is incomplete. */
LX_API void refresh_draw_framebuffer(void);

/* ---- renderbuffers --------------------------------------------------------------------- */

LX_API void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers);
LX_API void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
LX_API GLboolean glIsRenderbuffer(GLuint renderbuffer);
LX_API void glBindRenderbuffer(GLenum target, GLuint renderbuffer);
/* Zero-filled storage of width x height pixels: one byte each for GL_STENCIL_INDEX8, four
 * otherwise. A negative or unrepresentable size keeps the old storage. */
LX_API void glRenderbufferStorage(GLenum target, GLenum internal_format, GLsizei width,
                                  GLsizei height);

/* ---- read-back and blit -----------------------------------------------------------------
 * The source is the default buffer, or the read framebuffer's read buffer; an incomplete
 * read framebuffer, a source without texels and GL_NONE do nothing. Positions outside the
 * source read (0, 0, 0, 1). */

/* Writes width x height pixels, rows one after another (no pack alignment), bottom row
 * first. type GL_UNSIGNED_BYTE gives bytes, the integer part of component x 255 wrapped to
 * its low byte (0 when that is not a number or lies outside the int range); any other type
 * gives floats. The format gives the components and their order: GL_RED, GL_ALPHA,
 * GL_LUMINANCE and GL_COLOR_INDEX one (red; alpha for GL_ALPHA and GL_COLOR_INDEX),
 * GL_RG and GL_LUMINANCE_ALPHA two, GL_RGB and GL_BGR three, GL_RGBA, GL_BGRA, GL_ABGR_EXT
 * and every other format four. */
LX_API void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, void* pixels);
/* Copies the source rectangle, scaled, into every draw buffer, clipped to the clip
 * rectangle; reversed rectangles mirror. GL_LINEAR filters bilinearly with texels outside
 * the source counting as (0, 0, 0, 1); every other filter takes the nearest texel. Needs
 * GL_COLOR_BUFFER_BIT in mask. Blending, logic operation and colour mask do not apply. */
LX_API void glBlitFramebuffer(GLint src_x0, GLint src_y0, GLint src_x1, GLint src_y1, GLint dst_x0,
                              GLint dst_y0, GLint dst_x1, GLint dst_y1, GLbitfield mask,
                              GLenum filter);

LX_END_DECLS

#endif
