/* gl_types.h - the software GL's records: objects, views, built-ins, context.
 *
 * Shader libraries read and write these records directly (the built-ins, the
 * texture record behind uglGetTexture), so field order and widths are part of
 * the binary contract. Object names are indexes into the context's lists.
 */
#ifndef LX_GL_TYPES_H
#define LX_GL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "gl/gl_enums.h"
#include "math/dynarr.h"
#include "math/matrix.h"
#include "math/vector.h"

LX_BEGIN_DECLS

/* The renderer's fixed limits. The attribute, attachment and draw-buffer slot
 * counts are what glGetIntegerv answers for GL_MAX_VERTEX_ATTRIBS,
 * GL_MAX_COLOR_ATTACHMENTS and GL_MAX_DRAW_BUFFERS (query codes, gl_enums.h). */
#define GL_VERTEX_ATTRIB_SLOTS 8
#define GL_MAX_VS_OUTPUTS 32
#define GL_MAX_TEXTURE_LEVELS 15
#define GL_TEXTURE_TYPES 7
#define GL_BUFFER_TARGETS 9
#define GL_COLOR_ATTACHMENT_SLOTS 4
#define GL_DRAW_BUFFER_SLOTS 4
/* Bytes of the context's vertex-output block. */
#define GL_VS_OUT_BUFFER_BYTES 64000000

/* Interpolation of one vertex-shader output float. */
enum { INTERP_SMOOTH = 0, INTERP_FLAT = 1, INTERP_NOPERSPECTIVE = 2 };

/* Built-in variables exchanged with shader functions. */
typedef struct shader_builtins {
    int gl_InstanceID;
    int gl_BaseInstance;
    vec4 gl_Position;
    vec4 gl_FragCoord;
    vec2 gl_PointCoord;
    uint8_t gl_FrontFacing;
    vec4 gl_FragColor;
    vec4 gl_FragData[4];
    float gl_FragDepth;
    uint8_t discard;
} shader_builtins;

LX_STATIC_ASSERT(offsetof(shader_builtins, gl_Position) == 8 &&
                     offsetof(shader_builtins, gl_FragCoord) == 24 &&
                     offsetof(shader_builtins, gl_PointCoord) == 40 &&
                     offsetof(shader_builtins, gl_FrontFacing) == 48 &&
                     offsetof(shader_builtins, gl_FragColor) == 52 &&
                     offsetof(shader_builtins, gl_FragData) == 68 &&
                     offsetof(shader_builtins, gl_FragDepth) == 132 &&
                     offsetof(shader_builtins, discard) == 136 && sizeof(shader_builtins) == 140,
                 "shader_builtins layout");

/* The shader writes gl_Position and its outputs to vs_output. */
typedef void (*vertex_shader_fn)(float* vs_output, vec4* vertex_attribs, shader_builtins* builtins,
                                 void* uniform);
/* fs_input is NULL when the draw interpolates nothing (full-frame drivers). */
typedef void (*fragment_shader_fn)(float* fs_input, shader_builtins* builtins, void* uniform);

typedef void (*gl_debug_proc)(GLenum source, GLenum type, GLuint id, GLenum severity,
                              GLsizei length, const char* message, const void* user_param);

/* ---- objects ------------------------------------------------------------ */

typedef struct glVertex_Attrib {
    int size;
    GLenum type;
    int stride;
    int64_t offset;
    uint8_t normalized;
    GLuint buffer;
    uint8_t enabled;
    GLuint divisor;
} glVertex_Attrib;

typedef struct glVertex_Array {
    glVertex_Attrib attribs[GL_VERTEX_ATTRIB_SLOTS];
    GLuint element_buffer;
    uint8_t deleted;
} glVertex_Array;

typedef struct glBuffer {
    int size;
    int target_index;
    void* data;
    uint8_t deleted;
    uint8_t user_owned; /* data belongs to the caller: never freed or moved */
} glBuffer;

typedef struct glProgram {
    vertex_shader_fn vertex_shader;
    fragment_shader_fn fragment_shader;
    void* uniform;
    int vs_output_count;
    int interpolation[GL_MAX_VS_OUTPUTS];
    uint8_t program_flag;
    uint8_t deleted;
} glProgram;

typedef struct glTexture_Level {
    int w, h;
    void* data; /* first texel of the level; face 0 of a cube map */
} glTexture_Level;

/* A texture keeps every level (and every cube face) in one block. Packed
 * texels are RGBA8 words; float texels are `components` floats. */
typedef struct glTexture {
    int w, h, d;
    int level_count;
    glTexture_Level levels[GL_MAX_TEXTURE_LEVELS];
    uint64_t data_size; /* bytes of the block; for adopted memory, as declared */
    GLenum mag_filter;
    GLenum min_filter;
    GLenum wrap_s, wrap_t, wrap_r;
    GLenum type; /* GL_FLOAT for float texels, anything else packed */
    GLenum format;
    int components;
    uint8_t is_depth;
    uint8_t srgb;
    int type_index; /* target - GL_TEXTURE_1D, or GL_TEXTURE_UNBOUND */
    uint8_t deleted;
    uint8_t user_owned;
    uint8_t render_target; /* rows stored bottom-up */
    void* lastrow;
    void* data;
} glTexture;

typedef struct framebuffer_attachment {
    GLuint texture; /* 0: nothing attached */
    GLuint layer;
    int level;
    GLenum textarget;
} framebuffer_attachment;

typedef struct glFBO {
    framebuffer_attachment color_attachments[GL_COLOR_ATTACHMENT_SLOTS];
    framebuffer_attachment depth_attachment;
    framebuffer_attachment stencil_attachment;
    GLenum draw_buffers[GL_DRAW_BUFFER_SLOTS];
    int draw_buffer_count;
    GLenum read_buffer;
    uint8_t deleted;
    uint8_t dirty;
    GLenum status;
} glFBO;

typedef struct glRenderbuffer {
    int width, height;
    GLenum internal_format;
    uint8_t deleted;
    uint8_t user_owned;
    int64_t size;
    void* data;
    void* lastrow;
} glRenderbuffer;

/* One processed vertex handed from the geometry path to the rasterizers. */
typedef struct glVertex {
    vec4 clip_pos;
    vec4 win_pos;
    int outcode;
    int edge_visible;
    float* varyings;
} glVertex;

LX_DYNARR_DECLARE(glVertex_Array);
LX_DYNARR_DECLARE(glBuffer);
LX_DYNARR_DECLARE(glTexture);
LX_DYNARR_DECLARE(glProgram);
LX_DYNARR_DECLARE(glVertex);
LX_DYNARR_DECLARE(glFBO);
LX_DYNARR_DECLARE(glRenderbuffer);

/* ---- colour buffers ------------------------------------------------------ */

/* A packed RGBA8 picture stored top row first and addressed from its last
 * row: pixel (x, y), y = 0 at the bottom, is lastrow[x - y * width]. */
typedef struct buffer_view {
    GLuint* pixels;
    GLuint* lastrow;
    int width, height;
} buffer_view;

/* A colour attachment addressed the same way, in texels of its type. */
typedef struct attachment_view {
    void* pixels;
    void* lastrow;
    int width, height;
    GLenum type; /* GL_UNSIGNED_BYTE packed words, GL_FLOAT floats */
    int components;
} attachment_view;

typedef struct gl_box {
    int x, y, width, height;
} gl_box;

/* Drawable pixels: x_min <= x < x_max, y_min <= y < y_max. */
typedef struct gl_clip_rect {
    int x_min, y_min, x_max, y_max;
} gl_clip_rect;

/* Rasterizes one triangle; provoking is the slot of the provoking vertex. */
typedef void (*gl_triangle_fn)(glVertex* a, glVertex* b, glVertex* c, int provoking);

/* ---- the context --------------------------------------------------------- */

typedef struct glContext {
    /* view and clipping */
    mat4 viewport_matrix;
    gl_box viewport;
    gl_clip_rect clip_rect;

    /* object lists; a name is an index */
    dynarr_glVertex_Array vertex_arrays;
    dynarr_glBuffer buffers;
    dynarr_glTexture textures;
    dynarr_glProgram programs;
    glTexture default_textures[GL_TEXTURE_TYPES]; /* what name 0 binds */

    /* bindings */
    GLuint bound_vertex_array;
    GLuint bound_buffers[GL_BUFFER_TARGETS];
    GLuint bound_textures[GL_TEXTURE_TYPES];
    GLuint current_program;
    GLenum error_code;
    gl_debug_proc debug_callback;
    const void* debug_user_data;
    uint8_t debug_output, debug_output_synchronous; /* stored and reported only */

    /* shader interface */
    vec4 attrib_values[GL_VERTEX_ATTRIB_SLOTS];
    shader_builtins builtins;
    int vs_out_count;
    int* vs_out_interp;
    float* vs_out_buffer;
    float fs_input_scratch[GL_MAX_VS_OUTPUTS];
    float tex_lod_scale;

    /* capability and mode flags */
    uint8_t depth_test; /* stored and reported only: there is no depth buffer */
    uint8_t line_smooth;
    uint8_t cull_face;
    uint8_t program_flag;
    uint8_t depth_clamp;
    uint8_t depth_mask;
    uint8_t blend;
    uint8_t color_logic_op;
    uint8_t poly_offset_point;
    uint8_t poly_offset_line;
    uint8_t poly_offset_fill;
    uint8_t scissor_test;
    uint8_t cube_map_seamless;

    /* render state */
    GLuint color_mask; /* 0xFF in each byte whose channel may be written */
    GLenum logic_op;
    GLenum blend_src_rgb, blend_src_alpha, blend_dst_rgb, blend_dst_alpha;
    GLenum blend_eq_rgb, blend_eq_alpha;
    GLenum cull_face_mode;
    GLenum front_face;
    GLenum polygon_mode_front;
    GLenum polygon_mode_back;
    GLenum depth_func;
    GLenum point_sprite_origin;
    GLenum provoking_vertex;
    float poly_offset_factor, poly_offset_units;
    gl_box scissor_box;
    int unpack_alignment, pack_alignment;
    GLuint clear_color; /* packed, red in the low byte */
    vec4 blend_color;
    float point_size;
    float line_width;
    float clear_depth;
    float depth_range_near, depth_range_far;
    gl_triangle_fn front_triangle_fn;
    gl_triangle_fn back_triangle_fn;

    /* colour buffers and framebuffers */
    buffer_view depth_buffer; /* always empty: there is no depth buffer */
    buffer_view back_buffer;  /* the live draw target */
    int back_buffer_user_owned;
    dynarr_glFBO framebuffers;
    GLuint bound_draw_framebuffer, bound_read_framebuffer;
    uint8_t back_buffer_saved;
    buffer_view saved_back_buffer; /* the default buffer while an FBO draws */
    attachment_view attachment_views[GL_COLOR_ATTACHMENT_SLOTS];
    uint8_t multiple_outputs;
    uint8_t drawing_to_framebuffer;
    GLenum default_draw_buffers[GL_DRAW_BUFFER_SLOTS];
    int default_draw_buffer_count;
    GLenum draw_buffers[GL_DRAW_BUFFER_SLOTS];
    int draw_buffer_count;
    GLenum read_buffer, default_read_buffer;
    dynarr_glRenderbuffer renderbuffers;
    GLuint bound_renderbuffer;
    dynarr_glVertex processed_vertices;
    /* A texture installed as the default buffer (uglSetTexBackBuffer): its name, and the
     * default buffer it displaced, given back when the texture loses its storage. */
    uint8_t back_buffer_is_texture;
    GLuint back_buffer_texture;
    buffer_view displaced_back_buffer;
    int displaced_back_buffer_user_owned;
} glContext;

LX_END_DECLS

#endif
