/* gl_context.h - the software GL: context, state, objects, textures, fragment output.
 *
 * Every call works on the one current context (current_glContext), records no
 * error and checks no names: the caller keeps names, targets and indexes in
 * range.
 *
 * Threads: GL calls (state changes, object creation, image uploads, draws, the 2D
 * helpers, the standard programs and the loaders) are made only from mainFrame,
 * load_user_textures and set_channels, on the frame or the main thread, one thread
 * at a time; never from mainImage or mainCubemap on the OpenMP workers, nor from
 * mainSound. Sampling is the only thread-safe part: texture lookups read, never
 * write, GL state and may run on every worker at once.
 */
#ifndef LX_GL_CONTEXT_H
#define LX_GL_CONTEXT_H

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* ---- context ------------------------------------------------------------- */

LX_API extern glContext* current_glContext;
/* sRGB byte -> linear float, shared by every context. */
LX_API extern float srgb_to_linear_table[256];

/* Fills *context and makes it current. A non-NULL *back_buffer is adopted
 * (never freed); NULL allocates width x height words; *back_buffer receives
 * the buffer. Returns 1; out of memory, 0 with *context all zero, no context
 * current and *back_buffer untouched. */
LX_API GLboolean init_glContext(glContext* context, GLuint** back_buffer, int width, int height);
LX_API void free_glContext(glContext* context);
LX_API void set_glContext(glContext* context);
LX_API glContext* get_glContext(void);
/* Returns 0 when the GL-owned buffer could not grow; it then keeps its size. */
LX_API GLboolean uglResizeFramebuffer(int width, int height);

/* Program 0's shaders. */
LX_API void default_vs(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                       void* uniform);
LX_API void default_fs(float* fs_input, shader_builtins* builtins, void* uniform);

/* ---- identification, capabilities, state ---------------------------------- */

LX_API const char* glGetString(GLenum name);
LX_API GLenum glGetError(void);
LX_API void glDebugMessageCallback(gl_debug_proc callback, const void* user_data);

LX_API void glEnable(GLenum cap);
LX_API void glDisable(GLenum cap);
LX_API GLboolean glIsEnabled(GLenum cap);
LX_API void glGetBooleanv(GLenum cap, GLboolean* out);

LX_API void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
LX_API void glClearDepthf(GLfloat d);
LX_API void glClearDepth(GLdouble d);
LX_API void glDepthFunc(GLenum func);
LX_API void glDepthRangef(GLfloat n, GLfloat f);
LX_API void glDepthRange(GLdouble n, GLdouble f);
LX_API void glDepthMask(GLboolean flag);
LX_API void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
LX_API void glCullFace(GLenum mode);
LX_API void glFrontFace(GLenum mode);
LX_API void glPolygonMode(GLenum face, GLenum mode);
LX_API void glLineWidth(GLfloat width);
LX_API void glPointSize(GLfloat size);
LX_API void glPointParameteri(GLenum pname, GLint value);
LX_API void glProvokingVertex(GLenum mode);
LX_API void glBlendFunc(GLenum src, GLenum dst);
LX_API void glBlendFuncSeparate(GLenum src_rgb, GLenum dst_rgb, GLenum src_alpha, GLenum dst_alpha);
LX_API void glBlendEquation(GLenum mode);
LX_API void glBlendEquationSeparate(GLenum mode_rgb, GLenum mode_alpha);
LX_API void glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
LX_API void glLogicOp(GLenum op);
LX_API void glPolygonOffset(GLfloat factor, GLfloat units);
LX_API void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
LX_API void glViewport(GLint x, GLint y, GLuint width, GLuint height);
LX_API void glUseProgram(GLuint program);

LX_API void glGetFloatv(GLenum pname, GLfloat* out);
LX_API void glGetIntegerv(GLenum pname, GLint* out);

/* ---- vertex arrays and buffers ------------------------------------------- */

LX_API void glGenVertexArrays(GLsizei n, GLuint* arrays);
LX_API void glDeleteVertexArrays(GLsizei n, const GLuint* arrays);
LX_API void glBindVertexArray(GLuint array);

LX_API void glGenBuffers(GLsizei n, GLuint* buffers);
LX_API void glDeleteBuffers(GLsizei n, const GLuint* buffers);
LX_API void glBindBuffer(GLenum target, GLuint buffer);
LX_API void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
LX_API void glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage);
LX_API void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
LX_API void glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
/* The bound buffer adopts the caller's memory without copying. */
LX_API void uglBufferData(GLenum target, GLsizei size, void* data);
LX_API void* glMapBuffer(GLenum target, GLenum access);
LX_API void* glMapNamedBuffer(GLuint buffer, GLenum access);
LX_API void uglGetBufferData(GLuint buffer, void** out);

LX_API void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                  GLsizei stride, const void* offset);
LX_API void glEnableVertexAttribArray(GLuint index);
LX_API void glDisableVertexAttribArray(GLuint index);
LX_API void glEnableVertexArrayAttrib(GLuint array, GLuint index);
LX_API void glDisableVertexArrayAttrib(GLuint array, GLuint index);
LX_API void glVertexAttribDivisor(GLuint index, GLuint divisor);

/* ---- texture objects ------------------------------------------------------ */

LX_API void glGenTextures(GLsizei n, GLuint* textures);
LX_API void glCreateTextures(GLenum target, GLsizei n, GLuint* textures);
LX_API void glBindTexture(GLenum target, GLuint texture);
LX_API void glDeleteTextures(GLsizei n, const GLuint* textures);
LX_API void glTexParameteri(GLenum target, GLenum pname, GLint param);
LX_API void glTextureParameteri(GLuint texture, GLenum pname, GLint param);
LX_API void glGetTexParameteriv(GLenum target, GLenum pname, GLint* out);
LX_API void glGetTexParameterIiv(GLenum target, GLenum pname, GLint* out);
LX_API void glGetTexParameterIuiv(GLenum target, GLenum pname, GLuint* out);
LX_API void glGetTextureParameteriv(GLuint texture, GLenum pname, GLint* out);
LX_API void glGetTextureParameterIiv(GLuint texture, GLenum pname, GLint* out);
LX_API void glGetTextureParameterIuiv(GLuint texture, GLenum pname, GLuint* out);
/* Both filters and the wrap mode of every axis the texture's type has (r too for cube
 * maps and 3D textures), each as glTextureParameteri sets it; a 0 leaves that one as
 * it is. */
LX_API void uglSetTextureSampling(GLuint texture, GLenum min_filter, GLenum mag_filter,
                                  GLenum wrap);

/* ---- programs -------------------------------------------------------------- */

LX_API GLuint uglCreateProgram(vertex_shader_fn vs, fragment_shader_fn fs, GLsizei n,
                               const GLint* interpolation, GLboolean flag);
LX_API GLuint uglCreateFragProgram(fragment_shader_fn fs, GLboolean flag);
LX_API void glDeleteProgram(GLuint program);
LX_API GLboolean glIsProgram(GLuint program);
LX_API void uglSetUniform(void* uniform);
LX_API void uglSetProgramUniform(GLuint program, void* uniform);
LX_API void uglSetInterp(GLsizei n, const GLint* interpolation);

/* ---- texture images -------------------------------------------------------- */

/* 4 for depth and packed texels, 4 x components for float texels. */
LX_API int bytes_per_texel(const glTexture* t);
LX_API void glPixelStorei(GLenum pname, GLint value);
LX_API void glTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                         GLint border, GLenum format, GLenum type, const void* data);
LX_API void glTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* data);
LX_API void glTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                         GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                         const void* data);
LX_API void glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const void* data);
LX_API void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const void* data);
LX_API void glTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                            GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                            GLenum type, const void* data);

/* Converts w x h pixels of an 8-bit format (GL_COLOR_INDEX .. GL_BGRA) to packed RGBA8 words.
 * Rows are `pitch` bytes apart (negative reads bottom-up). dst NULL allocates
 * (free with free()). NULL for an unknown format; a caller's dst stays. */
LX_API unsigned char* convert_format_to_packed_rgba(unsigned char* dst, const unsigned char* src,
                                                    int w, int h, int pitch, GLenum format);

/* Adoption: the texture uses the caller's block in place and never frees it. The block
 * must hold the extent the call declares: six faces of width x height on a cube map. */
LX_API void uglTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                          GLint border, GLenum format, GLenum type, void* data);
LX_API void uglTextureImage1D(GLuint texture, GLint level, GLenum internalformat, GLsizei width,
                              GLint border, GLenum format, GLenum type, void* data);
LX_API void uglTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type, void* data);
LX_API void uglTextureImage2D(GLuint texture, GLint level, GLenum internalformat, GLsizei width,
                              GLsizei height, GLint border, GLenum format, GLenum type, void* data);
LX_API void uglTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                          GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                          void* data);
LX_API void uglTextureImage3D(GLuint texture, GLint level, GLenum internalformat, GLsizei width,
                              GLsizei height, GLsizei depth, GLint border, GLenum format,
                              GLenum type, void* data);
LX_API void uglSetTextureSRGB(GLuint texture, int srgb);
LX_API void uglSetTexSRGB(GLenum target, int srgb);
LX_API void uglTextureAsRenderTarget(GLuint texture);
LX_API glTexture* uglGetTexture(GLuint texture);
LX_API void uglGetTextureData(GLuint texture, void** out);
LX_API int setup_default_textures(void);
LX_API GLuint* convert_grayscale_to_rgba(const unsigned char* grey, int n, GLuint colour0,
                                         GLuint colour1);

/* ---- fragment output and full-frame drawing --------------------------------- */

LX_API void route_fragment_output(shader_builtins* builtins, int x, int y);
LX_API void store_backbuffer_fragment(GLuint* lastrow, int width, vec4* color, int x, int y);
LX_API void store_attachment_fragment(attachment_view* view, vec4* color, int x, int y);
LX_API GLuint blend_fragment_color(vec4* src, vec4* dst);

LX_API void glClear(GLbitfield mask);
LX_API void uglClearScreen(void);
LX_API void uglDrawFrame(void);
LX_API void uglDrawFrame2(fragment_shader_fn fs, void* uniform);
LX_API GLuint* uglGetBackBuffer(void);
LX_API GLuint* uglGetBackBufferLastrow(void);
LX_API void* uglGetDepthBuffer(void);
LX_API void* uglGetDepthBufferLastrow(void);
LX_API void uglSetBackBuffer(GLuint* pixels, int width, int height, GLboolean user_owned);
LX_API void uglSetTexBackBuffer(GLuint texture);

LX_END_DECLS

#endif
