/* state.cpp - identification, capabilities, render-state setters and queries.
 *
 * Everything here only stores into or reads from the current context; depth
 * state is kept for the queries alone since the renderer has no depth buffer.
 */
#include <array>
#include <utility>

#include "gl/gl_internal.hpp"
#include "gl/raster.h"

using namespace lx::gl;

namespace {

using Flag = uint8_t glContext::*;

// Ties a capability enum to the context byte that holds it, as a pointer to member, so that
// setting, testing and querying share one table. A new capability needs a row in the table and a
// matching array size.
struct CapEntry {
    GLenum cap;
    Flag flag;
};

// GL_STENCIL_TEST (197) sits inside the range but is deliberately no capability.
constexpr std::array<CapEntry, 13> cap_table{{
    {GL_CULL_FACE, &glContext::cull_face},
    {GL_DEPTH_TEST, &glContext::depth_test},
    {GL_DEPTH_CLAMP, &glContext::depth_clamp},
    {GL_LINE_SMOOTH, &glContext::line_smooth},
    {GL_BLEND, &glContext::blend},
    {GL_COLOR_LOGIC_OP, &glContext::color_logic_op},
    {GL_POLYGON_OFFSET_POINT, &glContext::poly_offset_point},
    {GL_POLYGON_OFFSET_LINE, &glContext::poly_offset_line},
    {GL_POLYGON_OFFSET_FILL, &glContext::poly_offset_fill},
    {GL_SCISSOR_TEST, &glContext::scissor_test},
    {GL_TEXTURE_CUBE_MAP_SEAMLESS, &glContext::cube_map_seamless},
    {GL_DEBUG_OUTPUT, &glContext::debug_output},
    {GL_DEBUG_OUTPUT_SYNCHRONOUS, &glContext::debug_output_synchronous},
}};

// Linear scan of the table. The result is null for an enum that has no row, and applying a null
// member pointer to a context is undefined, so callers test it first.
constexpr Flag find_cap(GLenum cap)
{
    for (const CapEntry& e : cap_table)
        if (e.cap == cap)
            return e.flag;
    return nullptr;
}

// Common path of glEnable and glDisable. An enum without a row returns before the context is
// touched, and no error code is recorded.
void set_cap(GLenum cap, uint8_t on)
{
    Flag flag = find_cap(cap);
    if (!flag)
        return;
    glContext* c = ctx();
    c->*flag = on;
    // Runs after the store, for each recognised capability, even when the flag already held this
    // value.
    write_state_changed();
    // glScissor makes the same call after storing its box, so the clip rectangle is recomputed
    // last whether the test is enabled before or after the box is set.
    if (cap == GL_SCISSOR_TEST)
        recompute_clip_rect(c);
}

// Clamp to [0, 1]; written so that a NaN fails both tests and becomes 0.
inline float clamp01(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

/* Limits the queries report; nothing in the renderer enforces the size ones. */
constexpr int kMaxTextureSize = 16384;
// One limit answers both the width and the height query.
constexpr int kMaxViewportSize = 8192;
constexpr int kMax3dTextureSize = 256;

// Texture-binding queries by pname and the target whose binding each reports.
constexpr std::array<std::pair<GLenum, GLenum>, 7> texture_binding_queries{{
    {GL_TEXTURE_BINDING_1D, GL_TEXTURE_1D},
    {GL_TEXTURE_BINDING_1D_ARRAY, GL_TEXTURE_1D_ARRAY},
    {GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D},
    {GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_2D_ARRAY},
    {GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D},
    {GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP},
    {GL_TEXTURE_BINDING_RECTANGLE, GL_TEXTURE_RECTANGLE},
}};

} // namespace

/* ---- identification and errors ------------------------------------------ */

const char* glGetString(GLenum name)
{
    // The results are string literals, so the caller must not free or modify them. An unknown name
    // gives null, which has to be checked before printing or comparing.
    switch (name) {
    case GL_VENDOR:
        return "Lumivex";
    case GL_RENDERER:
        return "Umbrix 0.101.0";
    // Independent of the GL_MAJOR_VERSION and GL_MINOR_VERSION queries, which answer 3 and 2 from
    // their own constants in glGetIntegerv.
    case GL_VERSION:
        return "0.101.0";
    case GL_SHADING_LANGUAGE_VERSION:
        return "C/C++";
    default:
        return nullptr;
    }
}

// Reading also clears: there is a single error slot, so a second call straight after the first
// returns GL_NO_ERROR.
GLenum glGetError(void)
{
    glContext* c = ctx();
    GLenum err = c->error_code;
    c->error_code = GL_NO_ERROR;
    return err;
}

// Only the two pointers are kept, so whatever user_data points at must outlive the callback's use
// of it.
void glDebugMessageCallback(gl_debug_proc callback, const void* user_data)
{
    glContext* c = ctx();
    c->debug_callback = callback;
    c->debug_user_data = user_data;
}

/* ---- capabilities --------------------------------------------------------- */

void glEnable(GLenum cap) { set_cap(cap, 1); }

void glDisable(GLenum cap) { set_cap(cap, 0); }

// An unrecognised enum answers 0, which the caller cannot tell from a capability that is switched
// off.
GLboolean glIsEnabled(GLenum cap)
{
    Flag flag = find_cap(cap);
    return flag ? ctx()->*flag : 0;
}

// Answers capabilities only. Unlike glIsEnabled, an unrecognised enum leaves *out as it was, so
// the caller should initialise it.
void glGetBooleanv(GLenum cap, GLboolean* out)
{
    if (Flag flag = find_cap(cap))
        *out = ctx()->*flag;
}

/* ---- setters --------------------------------------------------------------- */

void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    // The colour is packed once here, and the context keeps just the packed form.
    ctx()->clear_color = pack_color({r, g, b, a});
}

void glClearDepthf(GLfloat d) { ctx()->clear_depth = clamp01(d); }

// Narrowed to float before the clamp, so both entry points store the same value for the same
// depth.
void glClearDepth(GLdouble d) { glClearDepthf((float)d); }

void glDepthFunc(GLenum func) { ctx()->depth_func = func; }

// Each end is clamped on its own and the two are never swapped: (1, 0) stays a reversed range,
// while (-2, 5) becomes (0, 1).
void glDepthRangef(GLfloat n, GLfloat f)
{
    glContext* c = ctx();
    c->depth_range_near = clamp01(n);
    c->depth_range_far = clamp01(f);
}

void glDepthRange(GLdouble n, GLdouble f) { glDepthRangef((float)n, (float)f); }

void glDepthMask(GLboolean flag) { ctx()->depth_mask = flag; }

// Builds a 32-bit mask with one full byte per channel, red lowest and alpha highest. For example
// (1, 0, 0, 1) gives 0x000000FF | 0xFF000000 = 0xFF0000FF.
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    // Only the low byte of each argument counts, whatever a caller's prototype widened.
    GLuint mask = 0;
    if ((r & 0xFF) != 0)
        mask |= 0x000000FFu;
    if ((g & 0xFF) != 0)
        mask |= 0x0000FF00u;
    if ((b & 0xFF) != 0)
        mask |= 0x00FF0000u;
    if ((a & 0xFF) != 0)
        mask |= 0xFF000000u;
    ctx()->color_mask = mask;
    write_state_changed();
}

void glCullFace(GLenum mode) { ctx()->cull_face_mode = mode; }

void glFrontFace(GLenum mode) { ctx()->front_face = mode; }

// Turns the mode into a triangle function now and stores it beside the enum, so the two must
// change together: the enum is what glGetIntegerv reports, the function is the matching
// rasterizer.
void glPolygonMode(GLenum face, GLenum mode)
{
    // Filled is the starting choice, so a mode other than GL_LINE or GL_POINT fills, though the
    // enum is still stored as given.
    gl_triangle_fn fn = rasterize_filled_triangle;
    if (mode == GL_LINE)
        fn = draw_triangle_as_lines;
    else if (mode == GL_POINT)
        fn = draw_triangle_as_points;

    // Anything but a single face sets both, like GL_FRONT_AND_BACK.
    glContext* c = ctx();
    // The two tests are exclusions: GL_FRONT passes only this one, GL_BACK only the next, and any
    // other value passes both.
    if (face != GL_BACK) {
        c->polygon_mode_front = mode;
        c->front_triangle_fn = fn;
    }
    if (face != GL_FRONT) {
        c->polygon_mode_back = mode;
        c->back_triangle_fn = fn;
    }
}

void glLineWidth(GLfloat width) { ctx()->line_width = width; }

void glPointSize(GLfloat size) { ctx()->point_size = size; }

// The origin is the only point parameter, so pname is not looked at.
void glPointParameteri(GLenum, GLint value) { ctx()->point_sprite_origin = (GLenum)value; }

void glProvokingVertex(GLenum mode) { ctx()->provoking_vertex = mode; }

// Uses the same factors for colour and alpha: (GL_ONE, GL_ZERO) stores GL_ONE in both source
// fields and GL_ZERO in both destination fields.
void glBlendFunc(GLenum src, GLenum dst) { glBlendFuncSeparate(src, dst, src, dst); }

// The arguments run source then destination for colour, then the same for alpha. All four are
// enums of one type, so a swapped pair would compile without complaint.
void glBlendFuncSeparate(GLenum src_rgb, GLenum dst_rgb, GLenum src_alpha, GLenum dst_alpha)
{
    glContext* c = ctx();
    c->blend_src_rgb = src_rgb;
    c->blend_dst_rgb = dst_rgb;
    c->blend_src_alpha = src_alpha;
    c->blend_dst_alpha = dst_alpha;
}

void glBlendEquation(GLenum mode) { glBlendEquationSeparate(mode, mode); }

void glBlendEquationSeparate(GLenum mode_rgb, GLenum mode_alpha)
{
    glContext* c = ctx();
    c->blend_eq_rgb = mode_rgb;
    c->blend_eq_alpha = mode_alpha;
}

// Each channel is clamped separately, so (2, 0.5, -1, 1) is stored as (1, 0.5, 0, 1).
void glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    ctx()->blend_color = {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
}

void glLogicOp(GLenum op) { ctx()->logic_op = op; }

void glPolygonOffset(GLfloat factor, GLfloat units)
{
    glContext* c = ctx();
    c->poly_offset_factor = factor;
    c->poly_offset_units = units;
}

// The box is stored whether or not the scissor test is on, so it can be set before the test is
// enabled. The recomputation must follow the store.
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    glContext* c = ctx();
    c->scissor_box = {x, y, width, height};
    recompute_clip_rect(c);
}

// Box and matrix are updated together. Changing the box alone would make GL_VIEWPORT report a
// rectangle that the matrix was not built from.
void glViewport(GLint x, GLint y, GLuint width, GLuint height)
{
    glContext* c = ctx();
    c->viewport = {x, y, (int)width, (int)height};
    build_viewport_matrix(c->viewport_matrix, x, y, width, height);
}

// The name indexes the program list directly, so it must be one already in the list. The output
// count and flag are copied into the context, so a later change to them in the program's record is
// not seen until this is called again.
void glUseProgram(GLuint program)
{
    glContext* c = ctx();
    glProgram* p = &c->programs.a[program];
    c->current_program = program;
    c->vs_out_count = p->vs_output_count;
    c->vs_out_interp = p->interpolation;
    c->program_flag = p->program_flag;
}

/* ---- queries ---------------------------------------------------------------- */

void glGetFloatv(GLenum pname, GLfloat* out)
{
    const glContext* c = ctx();
    // An unlisted pname leaves out untouched and records no error. The range queries write two
    // floats, so the caller needs room for both; pnames handled only by glGetIntegerv are not
    // converted here.
    switch (pname) {
    case GL_POLYGON_OFFSET_FACTOR:
        out[0] = c->poly_offset_factor;
        break;
    case GL_POLYGON_OFFSET_UNITS:
        out[0] = c->poly_offset_units;
        break;
    case GL_POINT_SIZE:
        out[0] = c->point_size;
        break;
    case GL_LINE_WIDTH:
        out[0] = c->line_width;
        break;
    case GL_ALIASED_LINE_WIDTH_RANGE:
        out[0] = 1.0f;
        out[1] = 2048.0f;
        break;
    // Minimum and maximum are equal, so a single smooth width is reported and the granularity
    // below has no steps to describe.
    case GL_SMOOTH_LINE_WIDTH_RANGE:
        out[0] = 1.0f;
        out[1] = 1.0f;
        break;
    case GL_SMOOTH_LINE_WIDTH_GRANULARITY:
        out[0] = 1.0f;
        break;
    case GL_DEPTH_CLEAR_VALUE:
        out[0] = c->clear_depth;
        break;
    case GL_DEPTH_RANGE:
        out[0] = c->depth_range_near;
        out[1] = c->depth_range_far;
        break;
    case GL_MAX_TEXTURE_SIZE:
        out[0] = (float)kMaxTextureSize;
        break;
    case GL_MAX_VIEWPORT_WIDTH:
    case GL_MAX_VIEWPORT_HEIGHT:
        out[0] = (float)kMaxViewportSize;
        break;
    default:
        break;
    }
}

void glGetIntegerv(GLenum pname, GLint* out)
{
    const glContext* c = ctx();
    // Texture bindings are answered from the table first; a match returns at once, and all other
    // pnames go on to the switch.
    for (auto [query, target] : texture_binding_queries) {
        if (pname == query) {
            out[0] = (GLint)bound_texture_name(c, target);
            return;
        }
    }

    // Most cases write one integer, but GL_POLYGON_MODE writes two and GL_VIEWPORT and
    // GL_SCISSOR_BOX write four, so the caller must size out for the pname.
    switch (pname) {
    // The plain framebuffer binding is the draw binding, so both names share a case.
    case GL_FRAMEBUFFER_BINDING:
    case GL_DRAW_FRAMEBUFFER_BINDING:
        out[0] = (GLint)c->bound_draw_framebuffer;
        break;
    case GL_READ_FRAMEBUFFER_BINDING:
        out[0] = (GLint)c->bound_read_framebuffer;
        break;
    case GL_POINT_SPRITE_COORD_ORIGIN:
        out[0] = (GLint)c->point_sprite_origin;
        break;
    case GL_LOGIC_OP_MODE:
        out[0] = (GLint)c->logic_op;
        break;
    case GL_BLEND_SRC_RGB:
        out[0] = (GLint)c->blend_src_rgb;
        break;
    case GL_BLEND_SRC_ALPHA:
        out[0] = (GLint)c->blend_src_alpha;
        break;
    case GL_BLEND_DST_RGB:
        out[0] = (GLint)c->blend_dst_rgb;
        break;
    case GL_BLEND_DST_ALPHA:
        out[0] = (GLint)c->blend_dst_alpha;
        break;
    case GL_BLEND_EQUATION_RGB:
        out[0] = (GLint)c->blend_eq_rgb;
        break;
    case GL_BLEND_EQUATION_ALPHA:
        out[0] = (GLint)c->blend_eq_alpha;
        break;
    case GL_CULL_FACE_MODE:
        out[0] = (GLint)c->cull_face_mode;
        break;
    case GL_FRONT_FACE:
        out[0] = (GLint)c->front_face;
        break;
    case GL_DEPTH_FUNC:
        out[0] = (GLint)c->depth_func;
        break;
    case GL_PROVOKING_VERTEX:
        out[0] = (GLint)c->provoking_vertex;
        break;
    case GL_POLYGON_MODE:
        out[0] = (GLint)c->polygon_mode_front;
        out[1] = (GLint)c->polygon_mode_back;
        break;
    case GL_MAJOR_VERSION:
        out[0] = 3;
        break;
    case GL_MINOR_VERSION:
        out[0] = 2;
        break;
    // Zero makes a caller's loop over extension indices end before its first pass.
    case GL_NUM_EXTENSIONS:
        out[0] = 0;
        break;
    case GL_ARRAY_BUFFER_BINDING:
        // Buffer bindings are indexed by target minus GL_ARRAY_BUFFER, so this is slot 0; the
        // element array case below applies the same rule.
        out[0] = (GLint)c->bound_buffers[GL_ARRAY_BUFFER - GL_ARRAY_BUFFER];
        break;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
        out[0] = (GLint)c->bound_buffers[GL_ELEMENT_ARRAY_BUFFER - GL_ARRAY_BUFFER];
        break;
    case GL_VERTEX_ARRAY_BINDING:
        out[0] = (GLint)c->bound_vertex_array;
        break;
    case GL_CURRENT_PROGRAM:
        out[0] = (GLint)c->current_program;
        break;
    case GL_VIEWPORT:
        out[0] = c->viewport.x;
        out[1] = c->viewport.y;
        out[2] = c->viewport.width;
        out[3] = c->viewport.height;
        break;
    case GL_SCISSOR_BOX:
        out[0] = c->scissor_box.x;
        out[1] = c->scissor_box.y;
        out[2] = c->scissor_box.width;
        out[3] = c->scissor_box.height;
        break;
    case GL_MAX_TEXTURE_SIZE:
        out[0] = kMaxTextureSize;
        break;
    case GL_MAX_VIEWPORT_WIDTH:
    case GL_MAX_VIEWPORT_HEIGHT:
        out[0] = kMaxViewportSize;
        break;
    case GL_MAX_3D_TEXTURE_SIZE:
        out[0] = kMax3dTextureSize;
        break;
    case GL_MAX_VERTEX_ATTRIBS:
        out[0] = GL_VERTEX_ATTRIB_SLOTS;
        break;
    case GL_MAX_COLOR_ATTACHMENTS:
        out[0] = GL_COLOR_ATTACHMENT_SLOTS;
        break;
    case GL_MAX_DRAW_BUFFERS:
        out[0] = GL_DRAW_BUFFER_SLOTS;
        break;
    // An unknown pname leaves out unchanged, so a caller cannot detect it from this function.
    default:
        break;
    }
}
