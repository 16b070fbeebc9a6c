/* gl_tools.h - the standard programs and the GL tools for shader libraries.
 *
 * Standard programs: nine ready-made shader pairs reading one shared uniform
 * record. Tools: whole-file reading, an error printer, image loaders that fill the
 * texture bound to their target (they never create or bind one), row flipping,
 * an animated-GIF decoder, and compatibility calls for source-compiled shaders
 * that do nothing here. Like every GL call these run on the frame or main thread
 * only (see lxgl.h).
 */
#ifndef LX_GL_TOOLS_H
#define LX_GL_TOOLS_H

#include <stdbool.h>
#include <stdio.h>

#include "gl/gl_types.h"

LX_BEGIN_DECLS

/* ---- standard programs ------------------------------------------------------- */

/* What every standard program's uniform pointer points to. */
typedef struct std_shader_uniforms {
    mat4 mvp;
    mat4 modelview;    /* the point-light programs */
    mat4 third_matrix; /* read by none of the nine */
    mat3 normal_matrix;
    vec4 color;
    GLuint texture;
    vec3 light_pos; /* eye space */
} std_shader_uniforms;

LX_STATIC_ASSERT(offsetof(std_shader_uniforms, modelview) == 64 &&
                     offsetof(std_shader_uniforms, normal_matrix) == 192 &&
                     offsetof(std_shader_uniforms, color) == 228 &&
                     offsetof(std_shader_uniforms, texture) == 244 &&
                     offsetof(std_shader_uniforms, light_pos) == 248 &&
                     sizeof(std_shader_uniforms) == 260,
                 "std_shader_uniforms layout");

/* Indexes of the programs ugl_init_std_shaders creates. Vertex attributes: 0 position,
 * 1 colour, 2 normal, 3 texture coordinate. */
enum {
    STD_SHADER_POSITION,       /* attribute 0 as the clip position; flat `color` */
    STD_SHADER_MVP,            /* mvp x position; flat `color` */
    STD_SHADER_MVP_COLOR,      /* per-vertex colour */
    STD_SHADER_DIFFUSE_DIR,    /* `color` lit by a light along +z in eye space */
    STD_SHADER_DIFFUSE_POINT,  /* `color` lit by the point light at `light_pos` */
    STD_SHADER_TEXTURE,        /* texel of `texture` */
    STD_SHADER_TEXTURE_TINTED, /* `color` x texel */
    STD_SHADER_LIT_TEXTURE,    /* point-lit `color` x texel */
    STD_SHADER_TEXTURE_RECT,   /* rectangle-texture texel, coordinates in texels */
    STD_SHADER_COUNT
};

/* Creates the nine programs in index order and stores their names. */
LX_API void ugl_init_std_shaders(GLuint programs[STD_SHADER_COUNT]);

/* A normal or light vector of zero length gives no light. */
LX_API void std_vs_position(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                            void* uniform);
LX_API void std_vs_mvp(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                       void* uniform);
LX_API void std_vs_mvp_color(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                             void* uniform);
LX_API void std_vs_diffuse_directional(float* vs_output, vec4* vertex_attribs,
                                       shader_builtins* builtins, void* uniform);
LX_API void std_vs_diffuse_point(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                                 void* uniform);
LX_API void std_vs_mvp_texcoord(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                                void* uniform);
LX_API void std_vs_diffuse_point_texcoord(float* vs_output, vec4* vertex_attribs,
                                          shader_builtins* builtins, void* uniform);
LX_API void std_fs_uniform_color(float* fs_input, shader_builtins* builtins, void* uniform);
LX_API void std_fs_varying_color(float* fs_input, shader_builtins* builtins, void* uniform);
LX_API void std_fs_texture(float* fs_input, shader_builtins* builtins, void* uniform);
LX_API void std_fs_texture_tinted(float* fs_input, shader_builtins* builtins, void* uniform);
LX_API void std_fs_lit_texture(float* fs_input, shader_builtins* builtins, void* uniform);
LX_API void std_fs_texture_rect(float* fs_input, shader_builtins* builtins, void* uniform);

/* ---- tools --------------------------------------------------------------------- */

/* Prints and clears the context's error code (the GL records none, so usually nothing). */
LX_API void check_errors(int n, const char* str);

/* Reads the whole open file into a new 0-terminated buffer (*out, caller frees) and
 * returns its size; 0 for an empty or unreadable file, or one too big for an int.
 * Closes the file in every case. */
LX_API int file_read(FILE* file, char** out);
LX_API int file_open_read(const char* path, const char* mode, char** out);

/* Images are 8-bit RGBA, rows top-down. flip reverses the rows; adopt makes the texture
 * use (and keep) the decoded or given pixels instead of a copy. A mipmap minification
 * filter builds the mip chain. */
LX_API bool load_texture2D(const char* path, GLenum min_filter, GLenum mag_filter, GLenum wrap,
                           bool flip, bool adopt, int* w, int* h);
LX_API void load_texture2D_from_mem(unsigned char* pixels, int w, int h, GLenum min_filter,
                                    GLenum mag_filter, GLenum wrap, bool flip, bool adopt);
/* Six square images of one size, in the order +X, -X, +Y, -Y, +Z, -Z. */
LX_API int load_texture_cubemap(const char* paths[6], GLenum min_filter, GLenum mag_filter,
                                bool flip, bool adopt);
/* block: six w x h faces one after another; w must equal h. Returns 1, 0 if refused. */
LX_API int load_texture_cubemap_from_mem(unsigned char* block, int w, int h, GLenum min_filter,
                                         GLenum mag_filter, bool flip, bool adopt);
/* Every frame of a GIF as one layer of the bound 2D array texture; returns the count. */
LX_API int load_texture2D_array_gif(const char* path, GLenum min_filter, GLenum mag_filter,
                                    GLenum wrap);
LX_API bool load_texture_rect(const char* path, GLenum min_filter, GLenum mag_filter, GLenum wrap,
                              bool flip);

/* Reverse the row order of an RGBA image: in place, or into a separate dst. */
LX_API void flip_2D_tex(unsigned char* pixels, int w, int h);
LX_API void flip_copy_2D_tex(unsigned char* dst, const unsigned char* src, int w, int h);

/* Decodes every frame of a GIF, stacked (frame k at k x w x h x components bytes), or
 * the one image of any other format. *delays (milliseconds, caller frees) is NULL for
 * fewer than two frames. NULL on failure, with stb_image's failure reason set. */
LX_API unsigned char* stbi_xload(const char* path, int* x, int* y, int* comp, int req_comp,
                                 int* frames, unsigned short** delays);

/* Compatibility with source-compiled shaders: shaders are native functions here, so
 * these accept any arguments, ignore them and return 0 or do nothing. */
#ifdef __cplusplus
#define LX_ANY_ARGS ...
#else
#define LX_ANY_ARGS
#endif
LX_API GLuint link_program(LX_ANY_ARGS);
LX_API GLuint compile_shader_str(LX_ANY_ARGS);
LX_API GLuint load_shader_pair(LX_ANY_ARGS);
/* Reads both files and discards them. */
LX_API GLuint load_shader_file_pair(const char* path1, const char* path2);
LX_API void set_uniform1i(LX_ANY_ARGS);
LX_API void set_uniform2i(LX_ANY_ARGS);
LX_API void set_uniform3i(LX_ANY_ARGS);
LX_API void set_uniform4i(LX_ANY_ARGS);
LX_API void set_uniform1f(LX_ANY_ARGS);
LX_API void set_uniform2f(LX_ANY_ARGS);
LX_API void set_uniform3f(LX_ANY_ARGS);
LX_API void set_uniform4f(LX_ANY_ARGS);
LX_API void set_uniform2fv(LX_ANY_ARGS);
LX_API void set_uniform3fv(LX_ANY_ARGS);
LX_API void set_uniform4fv(LX_ANY_ARGS);
LX_API void set_uniform_mat4f(LX_ANY_ARGS);
LX_API void set_uniform_mat3f(LX_ANY_ARGS);

LX_END_DECLS

#endif
