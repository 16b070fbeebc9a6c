/* gl_compat.cpp - the standard GL entry points that this renderer ignores.
 *
 * Shaders are native functions and read their uniform blocks directly, so
 * shader objects, uniform uploads and multisampling have nothing to act on.
 */
#include "gl/gl_compat.h"
#include "gl/gl_internal.hpp"

/* ---- queries and debug output ---------------------------------------------- */

const char* glGetStringi(GLenum, GLuint) { return nullptr; }
// Nothing is stored through the out pointer, so the caller's variable still holds what it held
// before the call.
void glGetDoublev(GLenum, GLdouble*) {}
void glGetInteger64v(GLenum, GLint64*) {}
void glDebugMessageControl(GLenum, GLenum, GLenum, GLsizei, const GLuint*, GLboolean) {}
void glColorMaski(GLuint, GLboolean, GLboolean, GLboolean, GLboolean) {}

/* ---- buffers ----------------------------------------------------------------- */

// Mapping hands out the buffer's own storage, so unmapping always succeeds.
GLboolean glUnmapBuffer(GLenum) { return 1; }
// The constant 1 equals GL_TRUE, so a caller that repeats its upload when unmapping reports
// GL_FALSE goes round only once.
GLboolean glUnmapNamedBuffer(GLuint) { return 1; }

/* ---- framebuffers and renderbuffers --------------------------------------------- */

void glNamedFramebufferDrawBuffers(GLuint, GLsizei, const GLenum*) {}
// No framebuffer is changed and none is marked dirty here, so a later completeness check sees the
// attachments that were there before the call.
void glFramebufferTexture1D(GLenum, GLenum, GLenum, GLuint, GLint) {}
void glFramebufferTexture3D(GLenum, GLenum, GLenum, GLuint, GLint, GLint) {}
void glFramebufferTextureLayer(GLenum, GLenum, GLuint, GLint, GLint) {}
void glNamedFramebufferTextureLayer(GLuint, GLenum, GLuint, GLint, GLint) {}
void glNamedFramebufferReadBuffer(GLuint, GLenum) {}
// No pixel moves. glBlitFramebuffer, which works on the bound read and draw framebuffers, is the
// call that copies a rectangle.
void glBlitNamedFramebuffer(GLuint, GLuint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                            GLbitfield, GLenum)
{
}
// Makes no storage and drops no old storage; glRenderbufferStorage is the call that allocates
// pixels.
void glRenderbufferStorageMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
void glNamedRenderbufferStorageMultisample(GLuint, GLsizei, GLenum, GLsizei, GLsizei) {}
// The clear values are not read and no buffer is written, so pixels keep their contents through
// the whole glClearBuffer and glClearNamedFramebuffer group.
void glClearBufferiv(GLenum, GLint, const GLint*) {}
void glClearBufferuiv(GLenum, GLint, const GLuint*) {}
void glClearBufferfv(GLenum, GLint, const GLfloat*) {}
void glClearBufferfi(GLenum, GLint, GLfloat, GLint) {}
void glClearNamedFramebufferiv(GLuint, GLenum, GLint, const GLint*) {}
void glClearNamedFramebufferuiv(GLuint, GLenum, GLint, const GLuint*) {}
void glClearNamedFramebufferfv(GLuint, GLenum, GLint, const GLfloat*) {}
void glClearNamedFramebufferfi(GLuint, GLenum, GLint, GLfloat, GLint) {}

/* ---- shader objects ---------------------------------------------------------------- */

GLuint glCreateProgram(void) { return 0; }
// 0 is the name GL keeps for "no object", so a caller that takes 0 for a failed creation takes its
// error path here.
GLuint glCreateShader(GLenum) { return 0; }
// GL reports a missing uniform as -1. Here an unknown name gives 0 too, so code that skips uploads
// on -1 carries on, and the upload ends in one of the empty glUniform bodies below.
GLint glGetUniformLocation(GLuint, const GLchar*) { return 0; }
GLint glGetAttribLocation(GLuint, const GLchar*) { return 0; }
void glGetProgramiv(GLuint, GLenum, GLint*) {}
// Neither the length nor the text buffer is written, not even a terminating zero, so the buffer is
// a valid string only if the caller made it one.
void glGetProgramInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {}
void glAttachShader(GLuint, GLuint) {}
void glDetachShader(GLuint, GLuint) {}
void glCompileShader(GLuint) {}
void glGetShaderInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {}
void glLinkProgram(GLuint) {}
void glShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
// The status variable is not set, whichever property is asked for.
void glGetShaderiv(GLuint, GLenum, GLint*) {}
void glDeleteShader(GLuint) {}

/* ---- textures ------------------------------------------------------------------------ */

void glActiveTexture(GLenum) {}
void glTexParameterf(GLenum, GLenum, GLfloat) {}
void glTextureParameterf(GLuint, GLenum, GLfloat) {}
void glTexParameterfv(GLenum, GLenum, const GLfloat*) {}
void glTexParameteriv(GLenum, GLenum, const GLint*) {}
void glTextureParameterfv(GLuint, GLenum, const GLfloat*) {}
void glTextureParameteriv(GLuint, GLenum, const GLint*) {}
void glGetTexParameterfv(GLenum, GLenum, GLfloat*) {}
void glGetTextureParameterfv(GLuint, GLenum, GLfloat*) {}
// This definition and the three after it are alias targets. The alias attribute needs its target
// defined in the same translation unit, so they have to stay in this file, under these exact
// symbol names.
void glTexParameterIiv(GLenum, GLenum, const GLint*) {}
void glTexParameterIuiv(GLenum, GLenum, const GLuint*) {}
void glTextureParameterIiv(GLuint, GLenum, const GLint*) {}
void glTextureParameterIuiv(GLuint, GLenum, const GLuint*) {}

// The lower-case-L spellings are aliases of the same code, not copies of it.
// GCC proves the empty targets cannot throw and wants an alias to say so as
// well; clang reads nothrow as a noexcept clause, which has to match
// the header's declaration, which has none.
#if defined(__clang__)
#define LX_ALIAS_OF(target) __attribute__((alias(target)))
#else
// With "glTexParameterIiv" as target this expands to __attribute__((nothrow,
// alias("glTexParameterIiv"))). The attribute follows the declarator and takes the place of a
// body.
#define LX_ALIAS_OF(target) __attribute__((nothrow, alias(target)))
#endif
// The alias makes this declaration a definition: both names are one symbol address, so a body
// later given to the target also runs under this name. The parameter lists must stay the same,
// because the compiler passes the arguments on without conversion. The target is a plain string,
// which matches only while the function has an unmangled C name.
void glTexParameterliv(GLenum, GLenum, const GLint*) LX_ALIAS_OF("glTexParameterIiv");
void glTexParameterluiv(GLenum, GLenum, const GLuint*) LX_ALIAS_OF("glTexParameterIuiv");
void glTextureParameterliv(GLuint, GLenum, const GLint*) LX_ALIAS_OF("glTextureParameterIiv");
void glTextureParameterluiv(GLuint, GLenum, const GLuint*) LX_ALIAS_OF("glTextureParameterIuiv");

// The image data is not read and no texture level is created or replaced.
void glCompressedTexImage1D(GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, const void*) {}
void glCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {}
void glCompressedTexImage3D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei,
                            const void*)
{
}
void glTexBuffer(GLenum, GLenum, GLuint) {}
void glTextureBuffer(GLuint, GLenum, GLuint) {}

/* ---- uniforms ------------------------------------------------------------------------ */

void glUniform1f(GLint, GLfloat) {}
void glUniform2f(GLint, GLfloat, GLfloat) {}
void glUniform3f(GLint, GLfloat, GLfloat, GLfloat) {}
void glUniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat) {}
void glUniform1i(GLint, GLint) {}
void glUniform2i(GLint, GLint, GLint) {}
void glUniform3i(GLint, GLint, GLint, GLint) {}
void glUniform4i(GLint, GLint, GLint, GLint, GLint) {}
void glUniform1ui(GLint, GLuint) {}
void glUniform2ui(GLint, GLuint, GLuint) {}
void glUniform3ui(GLint, GLuint, GLuint, GLuint) {}
void glUniform4ui(GLint, GLuint, GLuint, GLuint, GLuint) {}
// The array forms read neither count nor value, so a count of 0 or a null pointer makes no
// difference.
void glUniform1fv(GLint, GLsizei, const GLfloat*) {}
void glUniform2fv(GLint, GLsizei, const GLfloat*) {}
void glUniform3fv(GLint, GLsizei, const GLfloat*) {}
void glUniform4fv(GLint, GLsizei, const GLfloat*) {}
void glUniform1iv(GLint, GLsizei, const GLint*) {}
void glUniform2iv(GLint, GLsizei, const GLint*) {}
void glUniform3iv(GLint, GLsizei, const GLint*) {}
void glUniform4iv(GLint, GLsizei, const GLint*) {}
void glUniform1uiv(GLint, GLsizei, const GLuint*) {}
void glUniform2uiv(GLint, GLsizei, const GLuint*) {}
void glUniform3uiv(GLint, GLsizei, const GLuint*) {}
void glUniform4uiv(GLint, GLsizei, const GLuint*) {}
void glUniformMatrix2fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix3fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix2x3fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix3x2fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix2x4fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix4x2fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix3x4fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void glUniformMatrix4x3fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
