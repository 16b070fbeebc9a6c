/* Draw calls, attribute fetch, the vertex stage and primitive assembly, observed
 * through recorders installed where the rasterizers would run. */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/draw_recorder.h"
#include "support/scoped_restore.h"

namespace {

using Prims = std::vector<std::vector<int>>;

/* Each primitive as its vertex ids, then (lines and triangles) the provoking slot. */
Prims summarize(const DrawLog& log)
{
    Prims out;
    for (const RecordedPrim& p : log.prims) {
        std::vector<int> row;
        // The recorded kind doubles as the vertex count (1 for a point, 2 for a line, 3 for a
        // triangle), so it bounds the valid entries of v.
        for (int i = 0; i < p.kind; i++)
            row.push_back((int)p.v[i].id);
        // A point row holds just its id, while a line from vertex 0 to 1 provoked by slot 1
        // becomes {0, 1, 1}.
        if (p.kind > 1)
            row.push_back(p.provoking);
        out.push_back(row);
    }
    return out;
}

// Ids are floats because they reach the vertex stage through attribute 1. A count of zero or less
// gives an empty list.
std::vector<float> iota_ids(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++)
        v.push_back((float)i);
    return v;
}

/* Six distinct vertices well inside the clip volume. */
std::vector<vec4> inside_positions()
{
    std::vector<vec4> p;
    // y alternates between a lower and an upper row, so three consecutive vertices always span a
    // triangle with area. With w = 1 the perspective division changes nothing.
    for (int i = 0; i < 6; i++)
        p.push_back(vec4{-0.5f + 0.2f * i, (i % 2 ? 0.4f : -0.4f) + 0.01f * i, 0.0f, 1.0f});
    return p;
}

// The log accumulates over draws until a test assigns a new DrawLog. Some tests rely on that to
// check several draws with one expectation.
class DrawTest : public DrawFixture {};

TEST_F(DrawTest, AssemblyFollowsModeCountAndProvokingConvention)
{
    const GLenum last = GL_LAST_VERTEX_CONVENTION, first = GL_FIRST_VERTEX_CONVENTION;
    struct Case {
        GLenum mode;
        int count;
        GLenum convention;
        // The last number in a line or triangle row is the provoking slot. Odd strip triangles
        // swap their first two vertices, so the second is {2, 1, 3}, yet the first-vertex
        // convention still provokes with 1. A fan provokes with the first vertex after the hub, as
        // the hub is shared by every triangle. A loop's closing line {2, 0} provokes with 2 or 0
        // by convention, and a one-vertex loop still closes on itself.
        Prims expect;
    } cases[] = {
        {GL_POINTS, 3, last, {{0}, {1}, {2}}},
        {GL_LINES, 5, last, {{0, 1, 1}, {2, 3, 3}}},
        {GL_LINES, 4, first, {{0, 1, 0}, {2, 3, 2}}},
        {GL_LINE_STRIP, 4, last, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}}},
        {GL_LINE_STRIP, 1, last, {}},
        {GL_LINE_LOOP, 3, first, {{0, 1, 0}, {1, 2, 1}, {2, 0, 2}}},
        {GL_LINE_LOOP, 3, last, {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}}},
        {GL_LINE_LOOP, 1, last, {{0, 0, 0}}},
        {GL_TRIANGLES, 5, last, {{0, 1, 2, 2}}},
        {GL_TRIANGLES, 6, first, {{0, 1, 2, 0}, {3, 4, 5, 3}}},
        {GL_TRIANGLES, 2, last, {}},
        {GL_TRIANGLE_STRIP, 5, last, {{0, 1, 2, 2}, {2, 1, 3, 3}, {2, 3, 4, 4}}},
        {GL_TRIANGLE_STRIP, 4, first, {{0, 1, 2, 0}, {2, 1, 3, 1}}},
        {GL_TRIANGLE_FAN, 5, last, {{0, 1, 2, 2}, {0, 2, 3, 3}, {0, 3, 4, 4}}},
        {GL_TRIANGLE_FAN, 4, first, {{0, 1, 2, 1}, {0, 2, 3, 2}}},
        {99, 4, last, {}},
    };
    set_vertices(inside_positions());
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " count " << k.count);
        log = DrawLog{};
        // The convention is context state that outlives a draw, so each case sets its own.
        glProvokingVertex(k.convention);
        glDrawArrays(k.mode, 0, k.count);
        EXPECT_EQ(summarize(log), k.expect);
        // Shading does not depend on assembly: the two spare vertices of a five-vertex triangle
        // list are shaded, and so are all four under the unknown mode 99.
        EXPECT_EQ(log.shaded_ids, iota_ids(k.count)) << "every slot shaded once, in order";
    }
}

TEST_F(DrawTest, StripKeepsItsWindingAndEveryTriangleSeesItsOwnFacing)
{
    /* A counter-clockwise strip: every triangle, odd ones included, is front. */
    set_vertices(
        {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}});
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(log.prims.size(), 2u);
    EXPECT_TRUE(log.prims[0].front);
    // The second triangle is 2, 1, 3. Taken as 1, 2, 3 it would run clockwise and count as
    // back-facing.
    EXPECT_TRUE(log.prims[1].front);
}

TEST_F(DrawTest, IndexedDrawsReadEachIndexTypeAndShadeRepeatsAgain)
{
    set_vertices(inside_positions());
    const uint8_t u8[] = {0, 1, 2, 2, 1, 0};
    const uint16_t u16[] = {0, 1, 2, 2, 1, 0};
    const uint32_t u32[] = {0, 1, 2, 2, 1, 0};
    struct Case {
        GLenum type;
        const void* list;
    } cases[] = {{GL_UNSIGNED_BYTE, u8},
                 {GL_UNSIGNED_SHORT, u16},
                 {GL_UNSIGNED_INT, u32},
                 {GL_FLOAT, u32}}; /* any other type reads 32-bit indices */
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        log = DrawLog{};
        // No element buffer is bound in this test, so the last argument is a real pointer to
        // client memory.
        glDrawElements(GL_TRIANGLES, 6, k.type, k.list);
        // Six indices give six slots, with no reuse of earlier results. The second triangle fills
        // slots 3 to 5 with ids 2, 1, 0, so its provoking slot is 5 although the id there is 0.
        EXPECT_EQ(log.shaded_ids, (std::vector<float>{0, 1, 2, 2, 1, 0}));
        /* The provoking vertex is a slot, not an index. */
        EXPECT_EQ(summarize(log), (Prims{{0, 1, 2, 2}, {2, 1, 0, 5}}));
    }

    log = DrawLog{};
    // Starting two entries in, the list reads 2, 2, 1. Base instance 7 must not shift these ids,
    // because it offsets only attributes with a non-zero divisor.
    glDrawElementsInstancedBaseInstance(GL_POINTS, 3, GL_UNSIGNED_SHORT, u16 + 2, 1, 7);
    EXPECT_EQ(log.shaded_ids, (std::vector<float>{2, 2, 1}));
}

TEST_F(DrawTest, ElementBufferOffsetsAndBadIndexListsDrawNothing)
{
    set_vertices(inside_positions());
    const uint16_t list[] = {3, 4, 5};
    GLuint eb = 0;
    glGenBuffers(1, &eb);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eb);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof list, list, 0);

    struct Case {
        int count;
        // With an element buffer bound, the pointer argument is a byte offset into it. The buffer
        // holds 6 bytes, so offset + 2 * count must not exceed 6: two indices at offset 2 end
        // exactly at 6, while one at offset 5 would end at 7. A list that fails is rejected whole,
        // so even its valid leading indices shade nothing.
        intptr_t offset;
        std::vector<float> shaded;
    } cases[] = {
        {3, 0, {3, 4, 5}}, {2, 2, {4, 5}}, {4, 0, {}}, /* one index past the buffer */
        {3, 2, {}},                                    /* the last index past the buffer */
        {1, -2, {}},                                   /* before the buffer */
        {1, 5, {}},                                    /* half an index at the end */
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.count << " at " << k.offset);
        log = DrawLog{};
        glDrawElements(GL_POINTS, k.count, GL_UNSIGNED_SHORT, (const void*)k.offset);
        EXPECT_EQ(log.shaded_ids, k.shaded);
    }

    /* A bound element buffer without storage. */
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, 0);
    log = DrawLog{};
    // The null pointer means offset 0 here, because the buffer stays bound even with a size of
    // zero.
    glDrawElements(GL_POINTS, 1, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_TRUE(log.shaded_ids.empty());
}

TEST_F(DrawTest, InstancedAttributesFollowDivisorAndBaseInstance)
{
    set_vertices({{0, 0, 0, 1}}, iota_ids(10));
    glVertexAttribDivisor(1, 2);
    glDrawArraysInstancedBaseInstance(GL_POINTS, 0, 1, 4, 5);
    // An instanced attribute reads element base + instance / divisor: instances 0 and 1 give 5 +
    // 0, instances 2 and 3 give 5 + 1.
    EXPECT_EQ(log.shaded_ids, (std::vector<float>{5, 5, 6, 6}));
    // Instance ids start at 0 whatever the base is; the base is exposed separately through
    // gl_BaseInstance.
    EXPECT_EQ(log.instance_ids, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c.builtins.gl_BaseInstance, 5);

    log = DrawLog{};
    glDrawArraysInstanced(GL_POINTS, 0, 1, 0);
    // The string supplies a readable index 0, so it is the negative instance count that stops this
    // draw and not a bad list.
    glDrawElementsInstanced(GL_POINTS, 1, GL_UNSIGNED_BYTE, "\0", -1);
    glDrawArrays(GL_POINTS, 0, 0);
    glDrawArrays(GL_POINTS, 0, -3);
    EXPECT_TRUE(log.shaded_ids.empty());
}

TEST_F(DrawTest, MultiDrawsSkipZeroCounts)
{
    set_vertices(inside_positions());
    const GLint firsts[] = {4, 0, 1};
    const GLsizei counts[] = {2, 0, 1};
    glMultiDrawArrays(GL_POINTS, firsts, counts, 3);
    // The first draw covers vertices 4 and 5, the second has a count of zero, and the third adds
    // vertex 1.
    EXPECT_EQ(log.shaded_ids, (std::vector<float>{4, 5, 1}));

    log = DrawLog{};
    const uint8_t l0[] = {5}, l1[] = {2, 3};
    const void* lists[] = {l0, l1};
    const GLsizei ecounts[] = {1, 2};
    glMultiDrawElements(GL_POINTS, ecounts, GL_UNSIGNED_BYTE, lists, 2);
    EXPECT_EQ(log.shaded_ids, (std::vector<float>{5, 2, 3}));
}

TEST_F(DrawTest, DisabledAttributeKeepsWhatTheSlotLastHeld)
{
    set_vertices(inside_positions(), {7, 7, 7, 7, 7, 7});
    glDisableVertexAttribArray(1);
    // Attribute 1 has an array of sevens, but it was never enabled during a draw, so nothing has
    // been loaded into its slot yet.
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(log.shaded_ids, std::vector<float>{0.0f}) << "a fresh slot is (0, 0, 0, 0)";
    EXPECT_EQ(c.attrib_values[1].w, 0.0f);

    glEnableVertexAttribArray(1);
    // This draw is made only to load 7 into the slot; its log is thrown away below.
    glDrawArrays(GL_POINTS, 2, 1);
    glDisableVertexAttribArray(1);
    log = DrawLog{};
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(log.shaded_ids, std::vector<float>{7.0f});
}

/* ---- attribute conversion ---------------------------------------------------- */

struct AttribCase {
    GLenum type;
    bool normalized;
    int size;
    // Doubles hold every 32-bit integer exactly, whereas a float would already round 4294967295 up
    // to 4294967296.
    std::vector<double> values;
    vec4 expect;
};

// Casts each value to the element type and appends its native bytes with no padding, giving the
// tight layout that stride 0 describes. Values must fit the type, since the cast does not clamp.
std::vector<unsigned char> pack(GLenum type, const std::vector<double>& values)
{
    std::vector<unsigned char> out;
    // The cast at the call picks the type of v, and so how many bytes are appended.
    auto put = [&out](auto v) {
        const unsigned char* p = (const unsigned char*)&v;
        out.insert(out.end(), p, p + sizeof v);
    };
    for (double d : values) {
        switch (type) {
        case GL_UNSIGNED_BYTE:
            put((uint8_t)d);
            break;
        case GL_BYTE:
            put((int8_t)d);
            break;
        case GL_UNSIGNED_SHORT:
            put((uint16_t)d);
            break;
        case GL_SHORT:
            put((int16_t)d);
            break;
        case GL_UNSIGNED_INT:
            put((uint32_t)d);
            break;
        case GL_INT:
            put((int32_t)d);
            break;
        case GL_FLOAT:
            put((float)d);
            break;
        default:
            put(d);
            break;
        }
    }
    return out;
}

TEST_F(DrawTest, AttributeConversionTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Components the array does not supply come from (0, 0, 0, 1). Signed bytes map by (v + 128) /
    // 255 * 2 - 1, so -128 gives -1, while signed shorts map by (v + 32768) / 65535, so -32768
    // gives 0. Doubles beyond the float range become infinities.
    const AttribCase cases[] = {
        {GL_UNSIGNED_BYTE, false, 2, {0, 255}, {0, 255, 0, 1}},
        {GL_UNSIGNED_BYTE, true, 3, {0, 255, 51}, {0, 1, 0.2f, 1}},
        {GL_BYTE, false, 1, {-5}, {-5, 0, 0, 1}},
        /* 0 lands near 1/255, rounded as the single-precision steps give it */
        {GL_BYTE, true, 3, {-128, 127, 0}, {-1, 1, 128.0f / 255.0f * 2.0f - 1.0f, 1}},
        {GL_UNSIGNED_SHORT, true, 2, {0, 65535}, {0, 1, 0, 1}},
        {GL_SHORT, false, 1, {-7}, {-7, 0, 0, 1}},
        /* signed shorts and ints normalize to 0..1 */
        {GL_SHORT, true, 3, {-32768, 32767, 0}, {0, 1, 32768.0f / 65535.0f, 1}},
        {GL_UNSIGNED_INT, false, 1, {4294967295.0}, {4294967296.0f, 0, 0, 1}},
        /* divided by 2^32: 2^31 gives exactly one half */
        {GL_UNSIGNED_INT, true, 3, {0, 2147483648.0, 4294967295.0}, {0, 0.5f, 1, 1}},
        {GL_INT, false, 1, {-3}, {-3, 0, 0, 1}},
        {GL_INT, true, 3, {INT_MIN, 0, INT_MAX}, {0, 0.5f, 1, 1}},
        {GL_FLOAT, true, 2, {2.5, -1}, {2.5f, -1, 0, 1}}, /* the flag is ignored */
        {GL_FLOAT, false, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {GL_FLOAT, false, 6, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}}, /* at most four */
        {GL_DOUBLE, false, 3, {1.5, 1e300, -1e300}, {1.5f, inf, -inf, 1}},
    };
    for (const AttribCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " normalized " << k.normalized);
        std::vector<unsigned char> data = pack(k.type, k.values);
        // Client arrays are referenced and not copied, so data has to stay alive until the read
        // below.
        glVertexAttribPointer(2, k.size, k.type, k.normalized, 0, data.data());
        // The nines match no preset component, so one left unwritten shows up in the comparison.
        vec4 out = {9, 9, 9, 9};
        read_vertex_attribute(&out, &c.vertex_arrays.a[0].attribs[2], 0);
        EXPECT_FLOAT_EQ(out.x, k.expect.x);
        EXPECT_FLOAT_EQ(out.y, k.expect.y);
        EXPECT_FLOAT_EQ(out.z, k.expect.z);
        EXPECT_FLOAT_EQ(out.w, k.expect.w);
    }
}

TEST_F(DrawTest, ReadsOutsideAGlBufferGiveThePreset)
{
    const float xy[] = {1, 2, 3, 4, 5, 6}; /* three float2 elements */
    GLuint buf = 0;
    glGenBuffers(1, &buf);
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    glBufferData(GL_ARRAY_BUFFER, sizeof xy, xy, 0);
    const vec4 preset = {0, 0, 0, 1};
    struct Case {
        int stride;
        intptr_t offset;
        // An element starts at offset + element * stride, with stride 0 meaning 8 bytes here, and
        // all 8 bytes must lie within the 24. Stride -8 from offset 16 reaches byte 0 at element 2
        // and byte -8 at element 3. INT_MAX * INT_MAX needs 64-bit arithmetic: wrapped to 32 bits
        // it would be 1, which looks like a valid start.
        int element;
        vec4 expect;
    } cases[] = {
        {0, 0, 2, {5, 6, 0, 1}}, {0, 0, 3, preset},
        {0, 0, -1, preset},      {0, 16, 0, {5, 6, 0, 1}},
        {0, 20, 0, preset},      {-8, 16, 2, {1, 2, 0, 1}},
        {-8, 16, 3, preset},     {INT_MAX, 0, INT_MAX, preset},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.stride << " " << k.offset << " " << k.element);
        glVertexAttribPointer(3, 2, GL_FLOAT, 0, k.stride, (const void*)k.offset);
        vec4 out = {9, 9, 9, 9};
        read_vertex_attribute(&out, &c.vertex_arrays.a[0].attribs[3], k.element);
        // These floats are copied without conversion, so the match is bit for bit and needs no
        // tolerance.
        EXPECT_EQ(std::memcmp(&out, &k.expect, sizeof out), 0)
            << out.x << " " << out.y << " " << out.z << " " << out.w;
    }

    /* Through a draw: the fourth vertex lies past the buffer. */
    glVertexAttribPointer(1, 1, GL_FLOAT, 0, 8, nullptr);
    glVertexAttribPointer(0, 4, GL_FLOAT, 0, 0, nullptr);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(99, 0, 4);
    // Ids are read at bytes 0, 8 and 16; byte 24 is the end of the buffer, so the fourth takes the
    // preset's x. Mode 99 keeps the positions, most of which also lie outside, from mattering.
    EXPECT_EQ(log.shaded_ids, (std::vector<float>{1, 3, 5, 0}));

    /* A deleted buffer has no storage left to read. */
    glDeleteBuffers(1, &buf);
    vec4 out = {9, 9, 9, 9};
    // The attribute still names the deleted buffer, and the read must fall back to the preset.
    read_vertex_attribute(&out, &c.vertex_arrays.a[0].attribs[1], 0);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 1.0f);
}

/* ---- limits of the vertex-output block and the slot array ---------------------- */

TEST_F(DrawTest, OutputCountsAreClampedAndOversizedDrawsDrawNothing)
{
    GLuint big = uglCreateProgram(recording_vs, noop_fs, 40, nullptr, 0);
    EXPECT_EQ(c.programs.a[big].vs_output_count, GL_MAX_VS_OUTPUTS);
    /* Created first: creating may move the program list that c.programs.a points to. */
    const GLuint negative = uglCreateProgram(recording_vs, noop_fs, -4, nullptr, 0);
    EXPECT_EQ(c.programs.a[negative].vs_output_count, 0);
    glUseProgram(big);
    uglSetInterp(99, nullptr);
    // The context keeps its own output count apart from the program's, so this setter needs a
    // clamp too.
    EXPECT_EQ(c.vs_out_count, GL_MAX_VS_OUTPUTS);

    /* 16,000,000 floats hold 500,000 slots of 32 outputs, not one more. */
    glDrawArrays(99, 0, 500001);
    EXPECT_TRUE(log.shaded_ids.empty());
    // Mode 99 shades all 500,000 vertices without assembling any primitives.
    glDrawArrays(99, 0, 500000);
    EXPECT_EQ(log.shaded_ids.size(), 500000u);

    log = DrawLog{};
    // The draw has to check the count itself, since a value stored directly never passes through a
    // clamp.
    c.vs_out_count = GL_MAX_VS_OUTPUTS + 1; /* written behind the setters' back */
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_TRUE(log.shaded_ids.empty());
}

TEST_F(DrawTest, SlotArrayGrowthUsesANonNegativeStartSize)
{
    set_vertices(inside_positions());
    {
        // A negative start size counts as 0, so capacity becomes exactly the 20 slots needed. The
        // old value returns at the end of the scope, which the last check relies on.
        ScopedValue<int64_t> start(DYN_glVertex_SZ, -100);
        glDrawArrays(GL_POINTS, 0, 20);
        EXPECT_EQ(c.processed_vertices.capacity, 20);
        EXPECT_EQ(log.shaded_ids.size(), 20u);
    }
    {
        ScopedValue<int64_t> start(DYN_glVertex_SZ, INT64_MAX - 5);
        log = DrawLog{};
        // Thirty slots exceed the current 20, and INT64_MAX - 5 + 30 does not fit in 64 bits. The
        // failed growth keeps the old array and its capacity.
        glDrawArrays(GL_POINTS, 0, 30); /* no room can be made: nothing is drawn */
        EXPECT_TRUE(log.shaded_ids.empty());
        EXPECT_EQ(c.processed_vertices.capacity, 20);
    }
    log = DrawLog{};
    // The same draw succeeds once the start size is restored, so the earlier failure leaves no
    // lasting state.
    glDrawArrays(GL_POINTS, 0, 30);
    EXPECT_EQ(c.processed_vertices.capacity, DYN_glVertex_SZ + 30);
}

/* ---- positions the rasterizers cannot take --------------------------------------- */

TEST_F(DrawTest, NonFiniteOrHugeWindowPositionsDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        GLenum mode;
        // An all-zero vertex satisfies -w <= x <= w, so the clip test alone does not remove it,
        // and dividing by w then gives 0 / 0. NaN is false in every ordered comparison, so a check
        // has to be phrased to reject it.
        std::vector<vec4> pos;
    } cases[] = {
        {"NaN corner", GL_TRIANGLES, {{nan, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}}},
        {"w = 0 corner", GL_TRIANGLES, {{0, 0, 0, 0}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}}},
        {"w = 0 line end", GL_LINES, {{0, 0, 0, 0}, {0.5f, 0, 0, 1}}},
        {"NaN point", GL_POINTS, {{nan, 0, 0, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        log = DrawLog{};
        set_vertices(k.pos);
        glDrawArrays(k.mode, 0, (int)k.pos.size());
        EXPECT_TRUE(log.prims.empty());
    }

    /* A viewport far larger than the rasterizers' coordinate range. */
    glViewport(0, 0, 1u << 30, 1u << 30);
    log = DrawLog{};
    // All three vertices are inside the clip volume, so only the window position can rule them
    // out: x = 0.5 lands at 0.75 * 2^30 = 805306368.
    set_vertices({{0.5f, 0.5f, 0, 1}, {0.9f, 0.5f, 0, 1}, {0.5f, 0.9f, 0, 1}});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDrawArrays(GL_LINES, 0, 2);
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_TRUE(log.prims.empty());
}

TEST_F(DrawTest, PointsTestOnlyNearAndFarAndSkipNonPositiveW)
{
    /* Beyond the side planes: drawn (the point rasterizer clips to the window). */
    set_vertices({{3, 0, 0, 1}, {0, 0, 3, 1}, {0, 0, -3, 1}});
    glDrawArrays(GL_POINTS, 0, 3);
    // Slot 0 survives with x = 3 against w = 1, while z = 3 and z = -3 fall past the far and near
    // planes.
    EXPECT_EQ(summarize(log), (Prims{{0}}));

    /* Depth clamping lets the far point through; a point behind the eye is not drawn. */
    glEnable(GL_DEPTH_CLAMP);
    set_vertices({{0, 0, 3, 1}, {0, 0, 0, -1}, {0, 0, 0, 0}});
    log = DrawLog{};
    glDrawArrays(GL_POINTS, 0, 3);
    // Clamping lifts only the depth test; w = -1 and w = 0 are still skipped.
    EXPECT_EQ(summarize(log), (Prims{{0}}));
}

} // namespace
