/* gl_compat.h - standard GL entry points that the software GL accepts and ignores.
 *
 * They exist so that shader libraries written against the usual GL API link
 * and run: shaders are native functions, so there is nothing to compile, link,
 * locate or upload. Each ignores its arguments and returns NULL, 0 or 1.
 */
#ifndef LX_GL_COMPAT_H
#define LX_GL_COMPAT_H

#include "base/lx_export.h"
#include "gl/gl_enums.h"

/* Plain char, so string literals and ordinary char buffers pass to the shader calls without a
   cast. */
typedef char GLchar;
/* long long has at least 64 bits on every platform, whereas long may have only 32. */
typedef long long GLint64;

/* Has to enclose all the prototypes, because gl_compat.cpp names alias targets by their plain
   symbol names and a mangled C++ name would not match them. The typedefs above have no linkage to
   set and can stay outside. */
LX_BEGIN_DECLS

/* ---- queries and debug output ---------------------------------------------- */

LX_API const char* glGetStringi(GLenum name, GLuint index); /* NULL */
/* data is left unwritten, so give the variable a sensible value before the query: a double set to
   1.0 is still 1.0 afterwards. */
LX_API void glGetDoublev(GLenum pname, GLdouble* data);
/* Leaves data unwritten, like glGetDoublev. */
LX_API void glGetInteger64v(GLenum pname, GLint64* data);
LX_API void glDebugMessageControl(GLenum source, GLenum type, GLenum severity, GLsizei count,
                                  const GLuint* ids, GLboolean enabled);
/* Does not change the mask of the given draw buffer. */
LX_API void glColorMaski(GLuint buf, GLboolean r, GLboolean g, GLboolean b, GLboolean a);

/* ---- buffers --------------------------------------------------------------------- */

LX_API GLboolean glUnmapBuffer(GLenum target);      /* 1 */
LX_API GLboolean glUnmapNamedBuffer(GLuint buffer); /* 1 */

/* ---- framebuffers and renderbuffers ------------------------------------------------ */

LX_API void glNamedFramebufferDrawBuffers(GLuint framebuffer, GLsizei n, const GLenum* bufs);
/* Attaches nothing. A level of a 2D or rectangle texture, or of a cube face, is attached with
   glFramebufferTexture2D from framebuffer.h. */
LX_API void glFramebufferTexture1D(GLenum target, GLenum attachment, GLenum textarget,
                                   GLuint texture, GLint level);
LX_API void glFramebufferTexture3D(GLenum target, GLenum attachment, GLenum textarget,
                                   GLuint texture, GLint level, GLint layer);
/* No layer gets selected, so drawing does not move to another slice when a caller steps through
   layer numbers. */
LX_API void glFramebufferTextureLayer(GLenum target, GLenum attachment, GLuint texture, GLint level,
                                      GLint layer);
LX_API void glNamedFramebufferTextureLayer(GLuint framebuffer, GLenum attachment, GLuint texture,
                                           GLint level, GLint layer);
LX_API void glNamedFramebufferReadBuffer(GLuint framebuffer, GLenum src);
/* Name 0, which stands for the default framebuffer elsewhere, gets no special treatment here. To
   copy pixels, bind both framebuffers and call glBlitFramebuffer. */
LX_API void glBlitNamedFramebuffer(GLuint read_framebuffer, GLuint draw_framebuffer, GLint src_x0,
                                   GLint src_y0, GLint src_x1, GLint src_y1, GLint dst_x0,
                                   GLint dst_y0, GLint dst_x1, GLint dst_y1, GLbitfield mask,
                                   GLenum filter);
/* Allocates nothing for any sample count, including 0. A renderbuffer that needs storage gets it
   from glRenderbufferStorage. */
LX_API void glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                             GLsizei width, GLsizei height);
LX_API void glNamedRenderbufferStorageMultisample(GLuint renderbuffer, GLsizei samples,
                                                  GLenum internalformat, GLsizei width,
                                                  GLsizei height);
/* value is not dereferenced. Code that relies on this call to reset a target between frames finds
   the previous pixels still there. */
LX_API void glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value);
LX_API void glClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint* value);
LX_API void glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value);
/* Depth and stencil attachments are not supported by the framebuffers, so there would be no such
   buffer for this pair of values to fill. */
LX_API void glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil);
LX_API void glClearNamedFramebufferiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                      const GLint* value);
LX_API void glClearNamedFramebufferuiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                       const GLuint* value);
LX_API void glClearNamedFramebufferfv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                      const GLfloat* value);
LX_API void glClearNamedFramebufferfi(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                      GLfloat depth, GLint stencil);

/* ---- shader objects: programs are made with uglCreateProgram instead ---------------- */

LX_API GLuint glCreateProgram(void);                                   /* 0 */
LX_API GLuint glCreateShader(GLenum type);                             /* 0 */
/* The result is the same for every name, so two uniforms looked up one after the other both get 0
   and cannot be told apart by location. A check for -1, GL's answer for an unknown name, does not
   trigger. */
LX_API GLint glGetUniformLocation(GLuint program, const GLchar* name); /* 0 */
/* As with uniforms, distinct attribute names share the result 0, so it says nothing about where an
   attribute's data belongs. */
LX_API GLint glGetAttribLocation(GLuint program, const GLchar* name);  /* 0 */
/* params keeps its old value. A caller that sets status to 0 and then asks for GL_LINK_STATUS
   still reads 0 and concludes that linking failed; one that starts from 1 reads success. */
LX_API void glGetProgramiv(GLuint program, GLenum pname, GLint* params);
/* length and info_log are both left alone. Set length to 0 and the first character to zero
   beforehand if the log is going to be printed. */
LX_API void glGetProgramInfoLog(GLuint program, GLsizei max_length, GLsizei* length,
                                GLchar* info_log);
LX_API void glAttachShader(GLuint program, GLuint shader);
LX_API void glDetachShader(GLuint program, GLuint shader);
LX_API void glCompileShader(GLuint shader);
/* Same rule as glGetProgramInfoLog: the buffer holds only what the caller put there. */
LX_API void glGetShaderInfoLog(GLuint shader, GLsizei max_length, GLsizei* length,
                               GLchar* info_log);
LX_API void glLinkProgram(GLuint program);
/* The strings are neither read nor kept, so the caller may release them as soon as the call
   returns. */
LX_API void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                           const GLint* length);
/* params keeps its old value, so a GL_COMPILE_STATUS check sees the number the variable started
   with. */
LX_API void glGetShaderiv(GLuint shader, GLenum pname, GLint* params);
/* Accepts the 0 that glCreateShader returns, so the usual create, compile, attach, delete sequence
   runs through without a special case. */
LX_API void glDeleteShader(GLuint shader);

/* ---- textures ---------------------------------------------------------------------- */

LX_API void glActiveTexture(GLenum texture);
/* Does not switch the texture unit, so it has no influence on which unit a following call works
   on. */
LX_API void glTexParameterf(GLenum target, GLenum pname, GLfloat param);
LX_API void glTextureParameterf(GLuint texture, GLenum pname, GLfloat param);
/* The params array is not read, whatever number of elements pname would call for. */
LX_API void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params);
LX_API void glTexParameteriv(GLenum target, GLenum pname, const GLint* params);
LX_API void glTextureParameterfv(GLuint texture, GLenum pname, const GLfloat* params);
LX_API void glTextureParameteriv(GLuint texture, GLenum pname, const GLint* params);
/* params is not filled in. Code that saves a parameter with this call and restores it later needs
   a defined starting value, or it passes on whatever the variable held. */
LX_API void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params);
LX_API void glGetTextureParameterfv(GLuint texture, GLenum pname, GLfloat* params);
LX_API void glTexParameterIiv(GLenum target, GLenum pname, const GLint* params);
LX_API void glTexParameterIuiv(GLenum target, GLenum pname, const GLuint* params);
LX_API void glTextureParameterIiv(GLuint texture, GLenum pname, const GLint* params);
LX_API void glTextureParameterIuiv(GLuint texture, GLenum pname, const GLuint* params);
/* The same four under the spelling with a lower-case L, which older shader
 * libraries link against. */
LX_API void glTexParameterliv(GLenum target, GLenum pname, const GLint* params);
LX_API void glTexParameterluiv(GLenum target, GLenum pname, const GLuint* params);
LX_API void glTextureParameterliv(GLuint texture, GLenum pname, const GLint* params);
LX_API void glTextureParameterluiv(GLuint texture, GLenum pname, const GLuint* params);
/* data is not read and image_size is not checked, so no texels arrive and no size error is
   reported. */
LX_API void glCompressedTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLint border, GLsizei image_size, const void* data);
LX_API void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei image_size,
                                   const void* data);
LX_API void glCompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLsizei depth, GLint border, GLsizei image_size,
                                   const void* data);
/* Does not link the buffer to a texture, so later writes to the buffer do not show up as texels
   through this call. */
LX_API void glTexBuffer(GLenum target, GLenum internalformat, GLuint buffer);
LX_API void glTextureBuffer(GLuint texture, GLenum internalformat, GLuint buffer);

/* ---- uniforms: shaders read their uniform block directly --------------------------- */

LX_API void glUniform1f(GLint location, GLfloat v0);
/* A shader sees a new value only when its uniform block is written; setting it here leaves the
   block as it was. */
LX_API void glUniform2f(GLint location, GLfloat v0, GLfloat v1);
LX_API void glUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
LX_API void glUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
LX_API void glUniform1i(GLint location, GLint v0);
LX_API void glUniform2i(GLint location, GLint v0, GLint v1);
LX_API void glUniform3i(GLint location, GLint v0, GLint v1, GLint v2);
LX_API void glUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3);
LX_API void glUniform1ui(GLint location, GLuint v0);
LX_API void glUniform2ui(GLint location, GLuint v0, GLuint v1);
LX_API void glUniform3ui(GLint location, GLuint v0, GLuint v1, GLuint v2);
LX_API void glUniform4ui(GLint location, GLuint v0, GLuint v1, GLuint v2, GLuint v3);
/* value is not dereferenced and count is not checked, so a negative count is ignored just like a
   valid one. */
LX_API void glUniform1fv(GLint location, GLsizei count, const GLfloat* value);
LX_API void glUniform2fv(GLint location, GLsizei count, const GLfloat* value);
LX_API void glUniform3fv(GLint location, GLsizei count, const GLfloat* value);
LX_API void glUniform4fv(GLint location, GLsizei count, const GLfloat* value);
LX_API void glUniform1iv(GLint location, GLsizei count, const GLint* value);
LX_API void glUniform2iv(GLint location, GLsizei count, const GLint* value);
LX_API void glUniform3iv(GLint location, GLsizei count, const GLint* value);
LX_API void glUniform4iv(GLint location, GLsizei count, const GLint* value);
LX_API void glUniform1uiv(GLint location, GLsizei count, const GLuint* value);
LX_API void glUniform2uiv(GLint location, GLsizei count, const GLuint* value);
LX_API void glUniform3uiv(GLint location, GLsizei count, const GLuint* value);
LX_API void glUniform4uiv(GLint location, GLsizei count, const GLuint* value);
/* transpose has no effect because no matrix is read. Code that moves its matrices into a uniform
   block has to settle the row or column order itself. */
LX_API void glUniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose,
                               const GLfloat* value);
LX_API void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose,
                               const GLfloat* value);
LX_API void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                               const GLfloat* value);
LX_API void glUniformMatrix2x3fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);
LX_API void glUniformMatrix3x2fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);
LX_API void glUniformMatrix2x4fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);
LX_API void glUniformMatrix4x2fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);
LX_API void glUniformMatrix3x4fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);
LX_API void glUniformMatrix4x3fv(GLint location, GLsizei count, GLboolean transpose,
                                 const GLfloat* value);

/* Closes the block opened above the first prototype; a new entry point belongs before this line to
   get the same linkage as the others. */
LX_END_DECLS

#endif
