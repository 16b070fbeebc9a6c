/* Records what the geometry path hands to the rasterizers: triangles through the
 * context's front/back triangle functions, points and lines through the draw
 * path's rasterizer targets. A vertex is named by its first output, which the
 * recording vertex shader sets to the vertex's id attribute. */
#pragma once

#include <cstring>
#include <vector>

#include "gl/draw_internal.hpp"
#include "support/gl_fixture.h"

struct RecordedVertex {
    vec4 clip, win;
    float id; /* varyings[0] */
    float var1;
    int edge_visible;
    int slot; /* index in processed_vertices, -1 for a vertex made by clipping */
};

struct RecordedPrim {
    int kind; /* 1 point, 2 line, 3 triangle */
    bool front;
    bool smooth;
    int provoking;
    RecordedVertex v[3];
    float line_end[2][3], line_w[2];
};

struct DrawLog {
    std::vector<RecordedPrim> prims;
    std::vector<float> shaded_ids; /* one per vertex-shader call, in order */
    std::vector<int> instance_ids;
};

inline DrawLog* g_draw_log = nullptr;

inline RecordedVertex record_vertex(const glVertex* v)
{
    const glContext* c = current_glContext;
    /* Compared as addresses: a clipper's temporary is not in the array. */
    const uintptr_t at = (uintptr_t)v, base = (uintptr_t)c->processed_vertices.a;
    const bool in_array =
        at >= base && at < base + (uintptr_t)c->processed_vertices.capacity * sizeof(glVertex);
    const int64_t slot = in_array ? (int64_t)((at - base) / sizeof(glVertex)) : -1;
    return RecordedVertex{v->clip_pos,
                          v->win_pos,
                          c->vs_out_count > 0 ? v->varyings[0] : 0.0f,
                          c->vs_out_count > 1 ? v->varyings[1] : 0.0f,
                          v->edge_visible,
                          in_array ? (int)slot : -1};
}

inline void record_triangle(bool front, glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    RecordedPrim p = {};
    p.kind = 3;
    p.front = front;
    p.provoking = provoking;
    p.v[0] = record_vertex(a);
    p.v[1] = record_vertex(b);
    p.v[2] = record_vertex(c);
    g_draw_log->prims.push_back(p);
}

inline void record_front(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    record_triangle(true, a, b, c, provoking);
}
inline void record_back(glVertex* a, glVertex* b, glVertex* c, int provoking)
{
    record_triangle(false, a, b, c, provoking);
}

inline void record_point(glVertex* v, float)
{
    RecordedPrim p = {};
    p.kind = 1;
    p.v[0] = record_vertex(v);
    g_draw_log->prims.push_back(p);
}

inline void record_line_impl(bool smooth, float a[3], float b[3], float w_a, float w_b,
                             const float* out_a, const float* out_b, int provoking)
{
    RecordedPrim p = {};
    p.kind = 2;
    p.smooth = smooth;
    p.provoking = provoking;
    std::memcpy(p.line_end[0], a, sizeof p.line_end[0]);
    std::memcpy(p.line_end[1], b, sizeof p.line_end[1]);
    p.line_w[0] = w_a;
    p.line_w[1] = w_b;
    const int n = current_glContext->vs_out_count;
    p.v[0].id = n > 0 ? out_a[0] : 0.0f;
    p.v[1].id = n > 0 ? out_b[0] : 0.0f;
    p.v[0].var1 = n > 1 ? out_a[1] : 0.0f;
    p.v[1].var1 = n > 1 ? out_b[1] : 0.0f;
    g_draw_log->prims.push_back(p);
}

inline void record_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                        const float* out_b, int provoking, float)
{
    record_line_impl(false, a, b, w_a, w_b, out_a, out_b, provoking);
}
inline void record_smooth_line(float a[3], float b[3], float w_a, float w_b, const float* out_a,
                               const float* out_b, int provoking, float)
{
    record_line_impl(true, a, b, w_a, w_b, out_a, out_b, provoking);
}

/* gl_Position = attribute 0; outputs: attribute 1's x (the id), attribute 1's y. */
inline void recording_vs(float* out, vec4* attribs, shader_builtins* b, void*)
{
    b->gl_Position = attribs[0];
    out[0] = attribs[1].x;
    out[1] = attribs[1].y;
    g_draw_log->shaded_ids.push_back(attribs[1].x);
    g_draw_log->instance_ids.push_back(b->gl_InstanceID);
}

inline void noop_fs(float*, shader_builtins*, void*) {}

/* A context whose draws are recorded: the recording program in use (two smooth
 * outputs), recorders installed for every primitive kind, and client arrays of
 * positions (attribute 0) and ids (attribute 1) set by set_vertices. */
class DrawFixture : public GlFixture {
  protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        g_draw_log = &log;
        saved_targets = lx::gl::draw_raster_targets;
        lx::gl::draw_raster_targets = {record_point, record_line, record_smooth_line};
        c.front_triangle_fn = record_front;
        c.back_triangle_fn = record_back;
        const GLint interp[2] = {INTERP_SMOOTH, INTERP_SMOOTH};
        glUseProgram(uglCreateProgram(recording_vs, noop_fs, 2, interp, 0));
    }
    void TearDown() override
    {
        lx::gl::draw_raster_targets = saved_targets;
        g_draw_log = nullptr;
        GlFixture::TearDown();
    }

    /* Window coordinates equal clip coordinates divided by w. */
    void identity_viewport()
    {
        std::memset(c.viewport_matrix, 0, sizeof(mat4));
        for (int i = 0; i < 4; i++)
            c.viewport_matrix[i * 5] = 1.0f;
    }

    /* Vertex i: position pos[i], id i (or ids[i]). */
    void set_vertices(const std::vector<vec4>& pos, std::vector<float> ids = {})
    {
        positions = pos;
        if (ids.empty())
            for (size_t i = 0; i < pos.size(); i++)
                ids.push_back((float)i);
        id_values = ids;
        glVertexAttribPointer(0, 4, GL_FLOAT, 0, 0, positions.data());
        glVertexAttribPointer(1, 1, GL_FLOAT, 0, 0, id_values.data());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
    }

    DrawLog log;
    lx::gl::raster_targets saved_targets;
    std::vector<vec4> positions;
    std::vector<float> id_values;
};
