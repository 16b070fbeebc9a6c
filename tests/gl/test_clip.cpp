/* Outcodes, plane intersections, the line and triangle clippers and face culling,
 * checked against hand-computed values. The viewport transform is the identity
 * in most cases, so window positions equal clip positions. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/draw_recorder.h"
#include "support/log_capture.h"
#include "support/test_io.h"

namespace {

using lx::gl::clip_outcode;
using lx::gl::triangle_face;
using lx::gl::triangle_face_of;

// Every ordered comparison with NaN is false, so the tables below use it to pin down which way
// each test falls when no comparison holds.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each plane has its own bit: 1 near, 2 far, 4 left, 8 right, 16 bottom, 32 top. A bit is set only
// when a comparison finds the point outside, so NaN in x, y, z or w yields 0 and such a vertex
// counts as inside.
TEST(ClipOutcode, Table)
{
    // A point can carry several bits: (-2, 3, -4, 1) gives 1 + 4 + 32 = 37. With w = -1 the range
    // from -w to w is turned inside out, so x = 0.5 is both above w and below -w, and the last row
    // expects all six bits.
    struct Case {
        vec4 p;
        bool depth_clamp;
        int expect;
    } cases[] = {
        {{0, 0, 0, 1}, false, 0},
        {{1.000005f, 0, 0, 1}, false, 0}, /* inside by the 1.00001 tolerance */
        {{1.00002f, 0, 0, 1}, false, 8},
        {{0, 0, -2, 1}, false, 1},
        {{0, 0, 2, 1}, false, 2},
        {{0, 0, 2, 1}, true, 0}, /* depth clamping keeps z out of the code */
        {{0, 0, -2, 1}, true, 0},
        {{-2, 0, 0, 1}, false, 4},
        {{2, 0, 0, 1}, false, 8},
        {{0, -2, 0, 1}, false, 16},
        {{0, 2, 0, 1}, false, 32},
        {{-2, 3, -4, 1}, false, 1 | 4 | 32},
        {{5, 5, 5, 1}, true, 8 | 32},
        {{kNaN, kNaN, kNaN, 1}, false, 0},
        {{0, 0, 0, kNaN}, false, 0},
        {{0.5f, 0, 0, -1}, false, 1 | 2 | 4 | 8 | 16 | 32},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p.x << " " << k.p.y << " " << k.p.z << " " << k.p.w
                                        << " clamp " << k.depth_clamp);
        EXPECT_EQ(clip_outcode(k.p, k.depth_clamp), k.expect);
    }
}

// t is measured from a and comes from the signed distances of both ends to the plane. For "y+"
// these are w - y = 1 at a and 3 - 5 = -2 at b, so t = 1 / (1 + 2) = 1/3, and w runs from 1 to 3,
// giving 5/3 there. The other coordinates follow the same t.
TEST(ClipIntersect, PlaneFunctionsGiveTAndAPointExactlyOnThePlane)
{
    using fn = float (*)(vec4*, vec4, vec4);
    // In the parallel row both ends have w - x = -1, so their difference, the divisor for t, is
    // zero. The expected t = 0 and finite point show that this case must not divide.
    struct Case {
        const char* name;
        fn f;
        vec4 a, b;
        float t;
        vec4 expect;
    } cases[] = {
        {"x+", intersect_plane_x_pos, {0, 0, 0, 1}, {3, 0, 0, 1}, 1.0f / 3, {1, 0, 0, 1}},
        {"x-", intersect_plane_x_neg, {0, 0, 0, 1}, {-3, 3, 0, 1}, 1.0f / 3, {-1, 1, 0, 1}},
        {"y+",
         intersect_plane_y_pos,
         {0, 0, 0, 1},
         {0, 5, 0, 3},
         1.0f / 3,
         {0, 5.0f / 3, 0, 5.0f / 3}},
        {"y-",
         intersect_plane_y_neg,
         {0, 0, 0, 1},
         {0, -5, 0, 3},
         1.0f / 3,
         {0, -5.0f / 3, 0, 5.0f / 3}},
        {"z+",
         intersect_plane_z_pos,
         {0, 0, 0, 1},
         {0, 0, 4, 2},
         1.0f / 3,
         {0, 0, 4.0f / 3, 4.0f / 3}},
        {"z-",
         intersect_plane_z_neg,
         {0, 0, 0, 1},
         {0, 0, -4, 2},
         1.0f / 3,
         {0, 0, -4.0f / 3, 4.0f / 3}},
        /* parallel to the plane: t = 0, a itself set onto the plane */
        {"x+ parallel", intersect_plane_x_pos, {2, 0, 0, 1}, {3, 0, 0, 2}, 0, {1, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vec4 out;
        EXPECT_FLOAT_EQ(k.f(&out, k.a, k.b), k.t);
        EXPECT_FLOAT_EQ(out.x, k.expect.x);
        EXPECT_FLOAT_EQ(out.y, k.expect.y);
        EXPECT_FLOAT_EQ(out.z, k.expect.z);
        EXPECT_FLOAT_EQ(out.w, k.expect.w);
    }
    vec4 out;
    // These inputs have no exact binary form, so an interpolated z could differ from -w in its
    // last bits. EXPECT_FLOAT_EQ would let that pass, hence the exact comparison below.
    intersect_plane_z_neg(&out, vec4{0, 0, 0, 1}, vec4{0.3f, 0.7f, -4.1f, 1.9f});
    EXPECT_EQ(out.z, -out.w) << "the plane coordinate is set, not interpolated";
}

// A zero area counts as back and NaN as front, which is what a test of area <= 0 for back gives.
// Culling then drops the face that the mode names, so a zero area goes with GL_BACK and stays with
// GL_FRONT.
TEST(ClipCulling, FaceFromSignedArea)
{
    const auto D = triangle_face::dropped, F = triangle_face::front, B = triangle_face::back;
    // The mode matters only while culling is on. The rows with 12345 show that an unknown mode
    // drops neither face.
    struct Case {
        float area;
        bool cull;
        GLenum mode;
        triangle_face expect;
    } cases[] = {
        {1, false, GL_BACK, F},
        {-1, false, GL_BACK, B},
        {0, false, GL_BACK, B},
        {kNaN, false, GL_BACK, F},
        {1, true, GL_BACK, F},
        {-1, true, GL_BACK, D},
        {0, true, GL_BACK, D},
        {kNaN, true, GL_BACK, F},
        {1, true, GL_FRONT, D},
        {-1, true, GL_FRONT, B},
        {0, true, GL_FRONT, B},
        {kNaN, true, GL_FRONT, D},
        {1, true, GL_FRONT_AND_BACK, D},
        {-1, true, GL_FRONT_AND_BACK, D},
        {1, true, 12345, F},
        {-1, true, 12345, B},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.area << " cull " << k.cull << " mode " << k.mode);
        EXPECT_EQ(triangle_face_of(k.area, k.cull, k.mode), k.expect);
    }
}

// The identity viewport is put on after the base set-up, so a case that needs another transform
// calls glViewport itself.
class ClipTest : public DrawFixture {
  protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        identity_viewport();
    }
};

// Runs the face rule through whole draws, where glFrontFace decides which winding has positive
// area. Swapping the last two corners of ccw gives cw, and the three corners of flat lie on y = 0,
// so its area is zero and it is treated as a back face.
TEST_F(ClipTest, CullingThroughDrawsUsesWindingAndFrontFace)
{
    const std::vector<vec4> ccw = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0, 0.5f, 0, 1}};
    const std::vector<vec4> cw = {ccw[0], ccw[2], ccw[1]};
    const std::vector<vec4> flat = {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.25f, 0, 0, 1}};
    enum { none, front_face_drawn, back_face_drawn };
    struct Case {
        const std::vector<vec4>* pos;
        bool cull;
        GLenum mode, front_face;
        int expect;
    } cases[] = {
        {&ccw, false, GL_BACK, GL_CCW, front_face_drawn},
        {&cw, false, GL_BACK, GL_CCW, back_face_drawn},
        {&cw, false, GL_BACK, GL_CW, front_face_drawn},
        {&ccw, true, GL_BACK, GL_CW, none},
        {&flat, false, GL_BACK, GL_CCW, back_face_drawn},
        {&flat, true, GL_BACK, GL_CCW, none},
        {&ccw, true, GL_FRONT, GL_CCW, none},
        {&cw, true, GL_FRONT, GL_CCW, back_face_drawn},
        {&ccw, true, GL_FRONT_AND_BACK, GL_CCW, none},
    };
    // GL state carries over from one case to the next, so each one sets culling, mode and front
    // face anew and starts with an empty log.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        log = DrawLog{};
        (k.cull ? glEnable : glDisable)(GL_CULL_FACE);
        glCullFace(k.mode);
        glFrontFace(k.front_face);
        set_vertices(*k.pos);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // A culled triangle leaves nothing to inspect, so the facing checks below run only for
        // triangles that reached the recorder.
        if (k.expect == none) {
            EXPECT_TRUE(log.prims.empty());
            continue;
        }
        ASSERT_EQ(log.prims.size(), 1u);
        EXPECT_EQ(log.prims[0].front, k.expect == front_face_drawn);
        EXPECT_EQ(c.builtins.gl_FrontFacing, k.expect == front_face_drawn ? 1 : 0);
    }
}

TEST_F(ClipTest, SetUpAppliesTheViewportTransformToEveryCorner)
{
    // This replaces the x and y scale only. The depth transform stays the identity, which is why
    // the last corner keeps z = 0.5.
    glViewport(0, 0, 8, 8);
    // The first corner has w = 2 to show that the offset is multiplied by w: -1 * 3.995 + 2 *
    // 3.995 = 3.995. An unscaled offset would give 0.
    set_vertices({{-1, -1, 0, 2}, {1, -1, 0, 1}, {0, 1, 0.5f, 1}});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(log.prims.size(), 1u);
    /* x' = x * 3.995 + w * 3.995 (the far edge pulled in by 0.01), w kept. */
    const RecordedVertex& a = log.prims[0].v[0];
    EXPECT_FLOAT_EQ(a.win.x, 3.995f);
    EXPECT_FLOAT_EQ(a.win.y, 3.995f);
    EXPECT_EQ(a.win.w, 2.0f);
    EXPECT_FLOAT_EQ(log.prims[0].v[2].win.z, 0.5f);
}

// Cutting one corner off leaves a quad, which is handed on as two triangles sharing the inner edge
// between A and a. Each edge flag belongs to the edge that starts at its vertex, so inner edges
// and edges on the clip plane must be 0 or they would show up as outlines.
TEST_F(ClipTest, OneVertexOutsideBecomesTwoTrianglesInOrder)
{
    /* b lies beyond x = w. The edges from b meet the plane at t = 2/3. */
    set_vertices({{0, -0.5f, 0, 1}, {3, 0, 0, 1}, {0, 0.5f, 0, 1}});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(log.prims.size(), 2u);
    const float t = 2.0f / 3.0f;
    // The ids default to the vertex index, so b = 1 blends towards c = 2 for A, giving 5/3, and
    // towards a = 0 for B, giving 1/3.
    const float idA = 1 + t * (2 - 1), idB = 1 + t * (0 - 1); /* varyings at the new vertices */

    /* (A, next, prev) = (A, c, a): A on b->c keeps b's edge flag; a->A is inner. */
    const RecordedPrim& p0 = log.prims[0];
    EXPECT_FLOAT_EQ(p0.v[0].id, idA);
    // Exact equality holds because the intersection sets x to w on this plane.
    EXPECT_EQ(p0.v[0].clip.x, p0.v[0].clip.w);
    EXPECT_FLOAT_EQ(p0.v[0].clip.y, t * 0.5f);
    // Slot -1 marks a vertex made by the clipper. Other slots are indices into the processed input
    // vertices.
    EXPECT_EQ(p0.v[0].slot, -1);
    EXPECT_EQ(p0.v[1].slot, 2);
    EXPECT_EQ(p0.v[2].slot, 0);
    EXPECT_EQ((std::vector<int>{p0.v[0].edge_visible, p0.v[1].edge_visible, p0.v[2].edge_visible}),
              (std::vector<int>{1, 1, 0}));

    /* (B, A, prev) = (B, A, a): B->A lies on the plane, A->a is inner, a->B is a's edge. */
    const RecordedPrim& p1 = log.prims[1];
    EXPECT_FLOAT_EQ(p1.v[0].id, idB);
    EXPECT_FLOAT_EQ(p1.v[0].clip.y, t * -0.5f);
    EXPECT_FLOAT_EQ(p1.v[1].id, idA);
    EXPECT_EQ(p1.v[2].slot, 0);
    EXPECT_EQ((std::vector<int>{p1.v[0].edge_visible, p1.v[1].edge_visible, p1.v[2].edge_visible}),
              (std::vector<int>{0, 0, 1}));

    for (const RecordedPrim& p : log.prims) {
        EXPECT_TRUE(p.front) << "pieces keep the winding of their triangle";
        EXPECT_EQ(p.provoking, 2) << "the provoking slot of the original triangle";
    }
    // Vertex a is in both pieces but needs flag 0 in the first and 1 in the second, so its shared
    // record is changed between them. Left at 0, it would hide a real edge in a later use of the
    // same vertex.
    EXPECT_EQ(c.processed_vertices.a[0].edge_visible, 1) << "the borrowed flag is restored";
}

// Only a is inside, so a single smaller triangle remains. Between a and b, w - x goes from 1 to
// -2, so t = 1/3 and A = (1, 0); the edge to c gives B = (1, 1/3).
TEST_F(ClipTest, TwoVerticesOutsideBecomeOneTriangle)
{
    set_vertices({{0, 0, 0, 1}, {3, 0, 0, 1}, {3, 1, 0, 1}});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(log.prims.size(), 1u);
    const RecordedPrim& p = log.prims[0];
    /* (in, A, B): A on a->b and B on a->c, both at t = 1/3 from a. */
    EXPECT_EQ(p.v[0].slot, 0);
    EXPECT_FLOAT_EQ(p.v[1].clip.x, 1);
    EXPECT_FLOAT_EQ(p.v[1].clip.y, 0);
    EXPECT_FLOAT_EQ(p.v[1].id, 1.0f / 3);
    EXPECT_FLOAT_EQ(p.v[2].clip.y, 1.0f / 3);
    EXPECT_FLOAT_EQ(p.v[2].id, 2.0f / 3);
    // The middle flag is 0 because A->B runs along the clip plane. The last edge, B->a, is what
    // remains of c's own edge and keeps its flag.
    EXPECT_EQ((std::vector<int>{p.v[0].edge_visible, p.v[1].edge_visible, p.v[2].edge_visible}),
              (std::vector<int>{1, 0, 1}));
    EXPECT_TRUE(p.front);
}

// The three outcodes are 8, 8 and 8 + 32. They share bit 8, so no part of the triangle can be
// inside x = w.
TEST_F(ClipTest, TriangleFullyOutsideOnePlaneIsDropped)
{
    set_vertices({{2, 0, 0, 1}, {3, 0, 0, 1}, {2, 5, 0, 1}});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_TRUE(log.prims.empty());
}

// The third corner has z = 3 with w = 1. Without clamping it is the one corner outside, so two
// triangles come out. With clamping its outcode is 0 and the triangle passes whole, its depth
// still 3 for later stages to handle.
TEST_F(ClipTest, DepthClampSkipsOnlyNearAndFarForTriangles)
{
    const std::vector<vec4> far_crossing = {
        {-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0, 0.5f, 3, 1}};
    set_vertices(far_crossing);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(log.prims.size(), 2u) << "clipped against the far plane";

    glEnable(GL_DEPTH_CLAMP);
    log = DrawLog{};
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(log.prims.size(), 1u);
    EXPECT_EQ(log.prims[0].v[2].slot, 2) << "handed over unclipped";
    EXPECT_EQ(log.prims[0].v[2].win.z, 3.0f) << "depth is not clamped here";
}

// A line keeps the range of t that is inside all planes, and is dropped when that range is empty.
// From (-2, 0.5) to (0.5, 3) it enters x = -1 at t = 0.4 but has left y = 1 at t = 0.2, although
// its end outcodes, 4 and 32, share no bit.
TEST_F(ClipTest, LineClipperHandComputedCases)
{
    // The clamped row shows a difference from triangles: lines are still cut at the far plane with
    // GL_DEPTH_CLAMP on. There z = 1.5t reaches 1 at t = 2/3, where x = -2 + 2 * 2/3 = -2/3.
    struct Case {
        const char* what;
        vec4 a, b;
        bool depth_clamp;
        bool drawn;
        float t0, t1; /* expected clip parameters (ids run 0 -> 1) */
        float a3[3], b3[3];
    } cases[] = {
        {"inside",
         {-0.5f, 0, 0, 1},
         {0.5f, 0, 0, 1},
         false,
         true,
         0,
         1,
         {-0.5f, 0, 0},
         {0.5f, 0, 0}},
        {"both sides",
         {-2, 0, 0, 1},
         {2, 0, 0, 1},
         false,
         true,
         0.25f,
         0.75f,
         {-1, 0, 0},
         {1, 0, 0}},
        {"left and far, clamped",
         {-2, 0, 0, 1},
         {0, 0, 1.5f, 1},
         true,
         true,
         0.5f,
         2.0f / 3,
         {-1, 0, 0.75f},
         {-2.0f / 3, 0, 1}},
        {"crosses two planes outside",
         {-2, 0.5f, 0, 1},
         {0.5f, 3, 0, 1},
         false,
         false,
         0,
         0,
         {},
         {}},
        {"parallel to a plane, outside",
         {-0.5f, 2, 0, 1},
         {0.5f, 2, 0, 1},
         false,
         false,
         0,
         0,
         {},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        log = DrawLog{};
        (k.depth_clamp ? glEnable : glDisable)(GL_DEPTH_CLAMP);
        // With ids 0 and 1 at the ends, the interpolated id of a clipped end is its t, so the
        // checks below read the clip parameters straight from the varyings.
        set_vertices({k.a, k.b}, {0, 1});
        glDrawArrays(GL_LINES, 0, 2);
        if (!k.drawn) {
            EXPECT_TRUE(log.prims.empty());
            continue;
        }
        ASSERT_EQ(log.prims.size(), 1u);
        const RecordedPrim& p = log.prims[0];
        EXPECT_FLOAT_EQ(p.v[0].id, k.t0);
        EXPECT_FLOAT_EQ(p.v[1].id, k.t1);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(p.line_end[0][i], k.a3[i]);
            EXPECT_FLOAT_EQ(p.line_end[1][i], k.b3[i]);
        }
        EXPECT_EQ(p.line_w[0], 1.0f);
        EXPECT_EQ(p.provoking, 1);
        EXPECT_FALSE(p.smooth);
    }

    // The loop covers separate lines without smoothing; this draw checks that the smooth setting
    // also reaches the recorder through a line strip.
    glEnable(GL_LINE_SMOOTH);
    log = DrawLog{};
    set_vertices({{-0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}});
    glDrawArrays(GL_LINE_STRIP, 0, 2);
    ASSERT_EQ(log.prims.size(), 1u);
    EXPECT_TRUE(log.prims[0].smooth);
}

// Line ends arrive already divided, (-1, 0.5, 0.5) / 2 here, with the original w passed beside
// them. Triangle corners differ: their window positions are still multiplied by w. All values are
// exact in binary, so plain equality works.
TEST_F(ClipTest, LineEndsAreDividedByTheirW)
{
    set_vertices({{-1, 0.5f, 0.5f, 2}, {0.5f, 0, 0, 1}});
    glDrawArrays(GL_LINES, 0, 2);
    ASSERT_EQ(log.prims.size(), 1u);
    EXPECT_EQ(log.prims[0].line_end[0][0], -0.5f);
    EXPECT_EQ(log.prims[0].line_end[0][1], 0.25f);
    EXPECT_EQ(log.prims[0].line_end[0][2], 0.25f);
    EXPECT_EQ(log.prims[0].line_w[0], 2.0f);
}

// Calls the clipper directly, because a draw would start at the first plane and handle the near
// bit normally. Starting past it leaves a set bit that no remaining plane matches, so the clipper
// reports the three clip positions and emits no triangle.
TEST_F(ClipTest, ClippingErrorGoesToTheLogNotStandardOutput)
{
    LogCapture captured;
    /* Only the near bit is set, and clipping is asked to start past it. */
    float var[3][GL_MAX_VS_OUTPUTS] = {};
    glVertex v[3] = {};
    v[0].clip_pos = {0, 0, -2, 1};
    v[1].clip_pos = {0.5f, 0, 0, 1};
    v[2].clip_pos = {0, 0.5f, 0, 1};
    // No draw prepares these vertices, so the varyings storage and the outcodes must be filled in
    // by hand. Only v[0] gets a code, 1, since its z = -2 is below -w.
    for (int i = 0; i < 3; i++) {
        v[i].varyings = var[i];
        v[i].outcode = clip_outcode(v[i].clip_pos, false);
    }
    const std::string out = capture_stdout([&] { clip_triangle(&v[0], &v[1], &v[2], 0, 1); });

    EXPECT_EQ(out, "");
    EXPECT_TRUE(log.prims.empty());
    EXPECT_EQ(captured.lines(), (std::vector<std::string>{
                                    "Clipping error:", "(0.000000, 0.000000, -2.000000, 1.000000)",
                                    "(0.500000, 0.000000, 0.000000, 1.000000)",
                                    "(0.000000, 0.500000, 0.000000, 1.000000)"}));
}

} // namespace
