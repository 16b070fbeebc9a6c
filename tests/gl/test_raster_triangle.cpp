/* test_raster_triangle.cpp - the filled-triangle rasterizer called directly: exact pixel
 * sets and the edge tie rule, watertight fans (also where an edge's line meets the tie
 * reference point), interpolation and depth at chosen pixels, the LOD scale, the polygon
 * offset, the polygon modes and the two store paths.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include "gl/raster_fixture.h"

namespace {

class Triangle : public RasterFixture {
  protected:
    PixelSet fill(glVertex a, glVertex b, glVertex v)
    {
        rec.frags.clear();
        rasterize_filled_triangle(&a, &b, &v, 0);
        return pixels();
    }
    PixelSet fill(float ax, float ay, float bx, float by, float cx, float cy)
    {
        return fill(vertex(ax, ay), vertex(bx, by), vertex(cx, cy));
    }
};

PixelSet where(int w, int h, bool (*keep)(int, int))
{
    PixelSet s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (keep(x, y))
                s.insert({x, y});
    return s;
}

TEST_F(Triangle, CoversExactlyTheCentresTheTieRuleGives)
{
    struct Case {
        const char* name;
        float v[6];
        PixelSet want;
    };
    /* Centres on the line x + y = 4 and on the diagonal y = x lie on an edge; the
     * triangle whose inside holds window (-1, -2.5) takes them. */
    const Case cases[] = {
        {"lower-left half, hypotenuse kept",
         {0, 0, 4, 0, 0, 4},
         where(8, 8, [](int x, int y) { return x + y <= 3; })},
        {"same, clockwise",
         {0, 0, 0, 4, 4, 0},
         where(8, 8, [](int x, int y) { return x + y <= 3; })},
        {"below the diagonal, diagonal kept",
         {0, 0, 4, 0, 4, 4},
         where(8, 8, [](int x, int y) { return y <= x && x < 4; })},
        {"above the diagonal, diagonal left",
         {0, 0, 4, 4, 0, 4},
         where(8, 8, [](int x, int y) { return y > x && y < 4; })},
        {"around one centre", {1.4f, 1.4f, 1.7f, 1.4f, 1.4f, 1.7f}, {{1, 1}}},
        {"between centres", {0.6f, 0.6f, 0.9f, 0.6f, 0.6f, 0.9f}, {}},
        {"snaps to a line", {0, 0, 4, 4.001f, 8, 8}, {}},
        {"clipped at the buffer's edges", {-8, -8, 40, -8, -8, 40}, rect_pixels(0, 0, kW, kH)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(fill(k.v[0], k.v[1], k.v[2], k.v[3], k.v[4], k.v[5]), k.want) << k.name;
}

TEST_F(Triangle, SquareSplitAlongItsDiagonalCoversEveryPixelOnce)
{
    std::vector<Frag> all;
    fill(0, 0, 8, 0, 8, 8);
    PixelSet lower = pixels();
    all = rec.frags;
    fill(0, 0, 8, 8, 0, 8);
    all.insert(all.end(), rec.frags.begin(), rec.frags.end());
    std::multiset<Pixel> hits;
    for (const Frag& f : all)
        hits.insert(pixel_of(f));
    EXPECT_EQ(hits.size(), 64u);
    EXPECT_EQ(PixelSet(hits.begin(), hits.end()), rect_pixels(0, 0, 8, 8));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lower.count({i, i})) << "diagonal centre " << i;
}

/* On the edge (0.5, 0.5)-(4.5, 8.5), whose line y = 2x - 0.5 passes through the tie
 * reference point, the centres (1.5, 2.5), (2.5, 4.5), (3.5, 6.5) would be skipped by both
 * neighbours; the top-left fallback gives them to the triangle on the right. */
TEST_F(Triangle, EdgeThroughTheTiePointStaysClosed)
{
    PixelSet left = fill(0.5f, 0.5f, 4.5f, 8.5f, 0.5f, 8.5f);
    PixelSet right = fill(0.5f, 0.5f, 4.5f, 0.5f, 4.5f, 8.5f);
    for (Pixel p : {Pixel{1, 2}, Pixel{2, 4}, Pixel{3, 6}}) {
        EXPECT_FALSE(left.count(p)) << p.first << "," << p.second;
        EXPECT_TRUE(right.count(p)) << p.first << "," << p.second;
    }
    for (Pixel p : left)
        EXPECT_FALSE(right.count(p)) << p.first << "," << p.second;
}

/* Exact twice-area sign of (b - a) x (p - a) on the 1/256 grid. */
int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

/* Random fans on the sub-pixel grid around a centre vertex. Some spokes lie on a line
 * through the tie reference point (-1, -2.5) with pixel centres on it. No pixel may be
 * drawn twice, and every centre strictly inside a triangle or on the open part of a
 * spoke must be drawn exactly once. */
TEST_F(Triangle, RandomFansAreWatertight)
{
    std::mt19937 rng(1234);
    /* Lines from the tie point in these directions (odd, even) meet pixel centres; only
     * rising ones enter the buffer. */
    const int dirs[][2] = {{1, 2}, {3, 2}, {1, 4}, {3, 4}, {5, 2}, {1, 6}};
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
    int spokes_through_tie_point = 0;
    for (int fan = 0; fan < 300; ++fan) {
        const int* d = dirs[rng() % 6];
        /* Centre C = tie point + s * d, inside the buffer. */
        int s = 1;
        while (-1 + s * d[0] < 4 || -2.5 + s * d[1] < 4)
            ++s;
        if (-1 + s * d[0] > 12 || -2.5 + s * d[1] > 12)
            s = std::max(1, s - 1);
        const int64_t cx = (int64_t)((-1 + s * d[0]) * 256),
                      cy = (int64_t)((-2.5 + s * d[1]) * 256);

        int n = 3 + (int)(rng() % 6);
        std::vector<double> ang;
        do {
            ang.clear();
            for (int i = 0; i < n; ++i)
                ang.push_back(uni(0, 2 * M_PI));
            std::sort(ang.begin(), ang.end());
            double gap = ang[0] + 2 * M_PI - ang.back();
            for (int i = 1; i < n; ++i)
                gap = std::max(gap, ang[i] - ang[i - 1]);
            if (gap < M_PI * 0.95)
                break;
        } while (true);
        std::vector<int64_t> ox(n), oy(n);
        for (int i = 0; i < n; ++i) {
            double r = uni(2, 9);
            ox[i] = cx + (int64_t)std::lround(r * std::cos(ang[i]) * 256);
            oy[i] = cy + (int64_t)std::lround(r * std::sin(ang[i]) * 256);
        }
        /* Turn one or two spokes onto the line through C and the tie point. */
        for (int t = 0; t < 1 + (int)(rng() % 2); ++t) {
            int i = (int)(rng() % n);
            double ux = d[0], uy = d[1], len = std::hypot(ux, uy);
            double dot = (std::cos(ang[i]) * ux + std::sin(ang[i]) * uy) / len;
            double lam = (dot >= 0 ? 1 : -1) * uni(2, 8) / len;
            int64_t k = std::lround(lam * 256);
            int64_t nx = cx + k * d[0], ny = cy + k * d[1];
            /* Keep the fan ordered: the new spoke must stay between its neighbours. */
            int prev = (i + n - 1) % n, next = (i + 1) % n;
            if (cross(cx, cy, ox[prev], oy[prev], nx, ny) > 0 &&
                cross(cx, cy, nx, ny, ox[next], oy[next]) > 0) {
                ox[i] = nx;
                oy[i] = ny;
                ++spokes_through_tie_point;
            }
        }

        std::multiset<Pixel> hits;
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            if (cross(cx, cy, ox[i], oy[i], ox[j], oy[j]) <= 0)
                continue; /* a reflex gap of the fan is no triangle */
            glVertex a = vertex(cx / 256.0f, cy / 256.0f),
                     b = vertex(ox[i] / 256.0f, oy[i] / 256.0f),
                     v = vertex(ox[j] / 256.0f, oy[j] / 256.0f);
            rec.frags.clear();
            rasterize_filled_triangle(&a, &b, &v, 0);
            for (const Frag& f : rec.frags)
                hits.insert(pixel_of(f));
        }
        outputs.clear();
        for (int py = 0; py < kH; ++py) {
            for (int px = 0; px < kW; ++px) {
                const int64_t sx = px * 256 + 128, sy = py * 256 + 128;
                bool must = false;
                for (int i = 0; i < n && !must; ++i) {
                    int j = (i + 1) % n;
                    if (cross(cx, cy, ox[i], oy[i], ox[j], oy[j]) <= 0)
                        continue;
                    int64_t e0 = cross(cx, cy, ox[i], oy[i], sx, sy);
                    int64_t e1 = cross(ox[i], oy[i], ox[j], oy[j], sx, sy);
                    int64_t e2 = cross(ox[j], oy[j], cx, cy, sx, sy);
                    /* Inside, or on the open spoke C -> V_i between two triangles. */
                    must =
                        (e0 > 0 && e1 > 0 && e2 > 0) ||
                        (e0 == 0 && e1 > 0 && e2 > 0 &&
                         cross(cx, cy, ox[(i + n - 1) % n], oy[(i + n - 1) % n], ox[i], oy[i]) >
                             0 &&
                         cross(ox[(i + n - 1) % n], oy[(i + n - 1) % n], ox[i], oy[i], sx, sy) > 0);
                }
                size_t count = hits.count({px, py});
                ASSERT_LE(count, 1u) << "fan " << fan << " pixel " << px << "," << py;
                if (must) {
                    ASSERT_EQ(count, 1u) << "fan " << fan << " pixel " << px << "," << py;
                }
            }
        }
    }
    EXPECT_GT(spokes_through_tie_point, 100);
}

TEST_F(Triangle, FragmentsComeRowByRowFromTheBottomLeft)
{
    fill(0, 0, 6, 1, 2, 5);
    ASSERT_GT(rec.frags.size(), 5u);
    EXPECT_EQ(rec.frags[0].coord.y, 0.5f);
    for (size_t i = 1; i < rec.frags.size(); ++i) {
        const vec4 &p = rec.frags[i - 1].coord, &q = rec.frags[i].coord;
        EXPECT_TRUE(q.y > p.y || (q.y == p.y && q.x == p.x + 1.0f)) << i;
    }
}

/* Smooth, flat and noperspective outputs against their formulas at pixel centres, with
 * three different w. The flat output comes from the provoking slot of the vertex-output
 * block, not from the vertices. */
TEST_F(Triangle, InterpolatesInputsDepthAndInverseW)
{
    use_outputs({INTERP_SMOOTH, INTERP_FLAT, INTERP_NOPERSPECTIVE});
    const float X[3] = {0, 12, 0}, Y[3] = {0, 0, 12}, Z[3] = {-0.5f, 0.5f, 0.25f};
    const float w[3] = {1, 2, 4};
    const float o[3] = {0.0f, 10.0f, 20.0f};
    glVertex v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = vertex(X[i], Y[i], Z[i], w[i], {o[i], -1.0f, o[i]});
    const int provoking = 5;
    c.vs_out_buffer[provoking * 3 + 1] = 42.0f;
    glDepthRange(0.25, 0.75);
    c.builtins.gl_FrontFacing = 1;
    c.builtins.gl_InstanceID = 7;
    rasterize_filled_triangle(&v[0], &v[1], &v[2], provoking);

    int checked = 0;
    for (const Frag& f : rec.frags) {
        const Pixel p = pixel_of(f);
        if (!(p == Pixel{3, 2} || p == Pixel{0, 0} || p == Pixel{7, 3} || p == Pixel{1, 9}))
            continue;
        ++checked;
        double x = p.first + 0.5, y = p.second + 0.5;
        double b1 = x / 12, b2 = y / 12, b0 = 1 - b1 - b2;
        double inv_w = b0 / w[0] + b1 / w[1] + b2 / w[2];
        double smooth = (b0 * o[0] / w[0] + b1 * o[1] / w[1] + b2 * o[2] / w[2]) / inv_w;
        double linear = b0 * o[0] + b1 * o[1] + b2 * o[2];
        double z = (b0 * Z[0] + b1 * Z[1] + b2 * Z[2] + 1) * 0.5;
        EXPECT_NEAR(f.in[0], smooth, 1e-4) << p.first << "," << p.second;
        EXPECT_EQ(f.in[1], 42.0f);
        EXPECT_NEAR(f.in[2], linear, 1e-4);
        EXPECT_NEAR(f.coord.w, inv_w, 1e-6);
        EXPECT_NEAR(f.coord.z, 0.25 + z * 0.5, 1e-6);
        EXPECT_EQ(f.depth, f.coord.z);
        EXPECT_EQ(f.coord.x, (float)x);
        EXPECT_EQ(f.front_facing, 1);
        EXPECT_EQ(f.instance, 7);
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(Triangle, LodScaleIsTheFirstNonFlatPairsSteepestEdge)
{
    struct Case {
        std::vector<GLint> modes;
        float want;
    };
    const float S = 1.0f / 256.0f;
    const Case cases[] = {
        {{INTERP_SMOOTH, INTERP_SMOOTH, INTERP_SMOOTH, INTERP_SMOOTH}, S},
        {{INTERP_FLAT, INTERP_SMOOTH, INTERP_SMOOTH, INTERP_SMOOTH}, 2 * S},
        {{INTERP_SMOOTH, INTERP_NOPERSPECTIVE, INTERP_FLAT, INTERP_SMOOTH}, S},
        {{INTERP_SMOOTH}, 0.0f},
        {{INTERP_SMOOTH, INTERP_FLAT, INTERP_FLAT}, 0.0f},
    };
    for (const Case& k : cases) {
        use_outputs(k.modes);
        /* Outputs 0, 1 are (0,0) (1,0) (0,1); outputs 2, 3 twice that. */
        glVertex a = vertex(0, 0, 0, 1, {0, 0, 0, 0}), b = vertex(256, 0, 0, 1, {1, 0, 2, 0}),
                 v = vertex(0, 256, 0, 1, {0, 1, 0, 2});
        c.tex_lod_scale = 99.0f;
        rasterize_filled_triangle(&a, &b, &v, 0);
        EXPECT_FLOAT_EQ(c.tex_lod_scale, k.want) << k.modes.size();
    }
}

/* The offset: the steepest of six slopes times the factor, plus units x 1e-6. It is added
 * to the normalized depth before the depth range maps it (a line adds it after). */
TEST_F(Triangle, PolygonOffsetTable)
{
    struct Case {
        float v[9]; /* x, y, z of three vertices */
        float factor, units, want;
    };
    const Case cases[] = {
        {{0, 0, 0, 4, 1, 0, 1, 4, 0}, 0.0f, 1.0f, 1e-6f},      /* flat in z: units only */
        {{0, 0, 0, 4, 1, 0.4f, 1, 4, 0.4f}, 1.0f, 0.0f, 0.4f}, /* slope 0.4/1 in x */
        {{0, 0, 0, 4, 0, 1, 0, 4, 1}, 1.0f, 0.0f, INFINITY},   /* x-parallel edge, z changes */
        {{0, 0, 0, 4, 0, 1, 0, 4, 1}, 0.0f, 0.0f, NAN},        /* 0 x infinity */
    };
    c.poly_offset_fill = 1;
    glDepthRange(0.0, 0.5);
    for (const Case& k : cases) {
        glPolygonOffset(k.factor, k.units);
        glVertex a = vertex(k.v[0], k.v[1], k.v[2]), b = vertex(k.v[3], k.v[4], k.v[5]),
                 v = vertex(k.v[6], k.v[7], k.v[8]);
        c.poly_offset_point = 1;
        rec.frags.clear();
        draw_triangle_as_points(&a, &b, &v, 0);
        ASSERT_FALSE(rec.frags.empty());
        /* Point at vertex a (z 0): depth = 0.5 x 0.5 x (offset + 1). */
        const float got = rec.frags[0].coord.z;
        if (std::isnan(k.want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_FLOAT_EQ(got, 0.25f * (k.want + 1.0f)) << k.factor << " " << k.units;
        }
    }
}

TEST_F(Triangle, OffsetRaisesFillDepthBeforeTheDepthRange)
{
    glDepthRange(0.0, 0.5);
    glVertex a = vertex(0, 0), b = vertex(9, 1), v = vertex(2, 7);
    rasterize_filled_triangle(&a, &b, &v, 0);
    ASSERT_FALSE(rec.frags.empty());
    const float plain = rec.frags[0].coord.z;
    rec.frags.clear();
    c.poly_offset_fill = 1;
    glPolygonOffset(0.0f, 250000.0f); /* 0.25 in normalized depth */
    rasterize_filled_triangle(&a, &b, &v, 0);
    EXPECT_FLOAT_EQ(rec.frags[0].coord.z - plain, 0.25f * 0.25f);
}

TEST_F(Triangle, NonFiniteOrHugeWindowPositionsDrawNothing)
{
    const float bad[] = {NAN, INFINITY, -INFINITY, 5e6f, -5e6f, 3e38f};
    for (float x : bad) {
        EXPECT_TRUE(fill(0, 0, x, 1, 0, 8).empty()) << x;
        EXPECT_TRUE(fill(0, 0, 8, 0, 0, x).empty()) << x;
    }
    /* w = 0 gives an infinite window position. */
    EXPECT_TRUE(fill(vertex(0, 0), vertex(8, 0, 0, 0.0f), vertex(0, 8)).empty());
    /* Right at the limit the edge functions are still exact. */
    EXPECT_EQ(fill(-4194304.0f, -4194304.0f, 4194304.0f, -4194304.0f, 0.0f, 4194304.0f),
              rect_pixels(0, 0, kW, kH));
}

TEST_F(Triangle, PolygonModeLineDrawsOnlyFlaggedEdges)
{
    glVertex a = vertex(1.5f, 1.5f), b = vertex(6.5f, 1.5f), v = vertex(1.5f, 6.5f);
    b.edge_visible = 0; /* b -> c made by clipping */
    c.tex_lod_scale = 5.0f;
    draw_triangle_as_lines(&a, &b, &v, 0);
    PixelSet want = rect_pixels(1, 1, 7, 2);
    PixelSet column = rect_pixels(1, 1, 2, 7);
    want.insert(column.begin(), column.end());
    EXPECT_EQ(pixels(), want);
    EXPECT_EQ(c.tex_lod_scale, 0.0f);

    rec.frags.clear();
    draw_triangle_as_points(&a, &b, &v, 0);
    EXPECT_EQ(pixels(), (PixelSet{{1, 1}, {6, 1}, {1, 6}}));
}

/* The direct store and route_fragment_output must agree: plain state writes the packed
 * colour; blending, a logic operation or a partial mask go through the full path. */
TEST_F(Triangle, StorePathFollowsTheWriteState)
{
    struct Case {
        const char* name;
        void (*set)(glContext&);
        GLuint want;
    };
    const GLuint dst = 0x10203040u;
    const Case cases[] = {
        {"plain", [](glContext&) {}, 0xFF7F3F00u},
        {"additive blend (0: what blending gives)",
         [](glContext& g) {
             g.blend = 1;
             glBlendFunc(GL_ONE, GL_ONE);
         },
         0u},
        {"logic xor",
         [](glContext& g) {
             g.color_logic_op = 1;
             glLogicOp(GL_XOR);
         },
         0xEF5F0F40u},
        {"red masked", [](glContext&) { glColorMask(0, 1, 1, 1); }, 0xFF7F3F40u},
    };
    for (const Case& k : cases) {
        glDisable(GL_BLEND);
        glDisable(GL_COLOR_LOGIC_OP);
        glColorMask(1, 1, 1, 1);
        k.set(c);
        clear(dst);
        rec.color = {0.0f, 0.25f, 0.5f, 1.0f};
        fill(0, 0, 4, 0, 0, 4);
        vec4 d = {0x40 / 255.0f, 0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f};
        const GLuint want = k.want ? k.want : blend_fragment_color(&rec.color, &d);
        if (!k.want) {
            EXPECT_NE(want, 0xFF7F3F00u) << "blending must change the word";
        }
        EXPECT_EQ(at(1, 1), want) << k.name;
        EXPECT_EQ(at(5, 5), dst) << k.name;
    }
}

TEST_F(Triangle, DiscardedFragmentsAreNotWritten)
{
    clear(0);
    rec.discard_x = 1;
    fill(0, 0, 4, 0, 0, 4);
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(rec.frags.size(), 10u);
}

} // namespace
