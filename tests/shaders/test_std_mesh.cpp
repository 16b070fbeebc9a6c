/* A shader library in C, built by the real shader compiler, draws a lit textured mesh
 * with a standard program from mainFrame; the pass it drew is checked pixel by pixel
 * against the light and texture it was given. */
#include <dlfcn.h>

#include <cmath>
#include <string>

#include "shaders/kernel_env.h"
#include "support/shader_build.h"

namespace {

class StdMesh : public RuntimeEnv {};

TEST_F(StdMesh, LitTexturedMeshRendersThroughMainFrame)
{
    lx_test_tmpdir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string log;
    const std::string so = lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR,
                                                LX_TEST_FIXTURES "/std_mesh.c", dir.path, &log);
    ASSERT_FALSE(so.empty()) << log;
    void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    shader_slot s = shader_slots[PASS_A];
    s.mainImage = reinterpret_cast<mainimage_fn>(dlsym(lib, "mainImage"));
    s.mainFrame = reinterpret_cast<mainframe_fn>(dlsym(lib, "mainFrame"));
    s.has_mainFrame = 1;
    ASSERT_TRUE(s.mainImage && s.mainFrame);

    const int n = 32;
    pass& m = make_pass(PASS_MAIN, n, n, 0, false);
    GLuint* before = gl.back_buffer.pixels;
    draw_pass_mainimage(&s, PASS_MAIN, n, n);
    const uint32_t* px = static_cast<const uint32_t*>(m.buf[0]);

    /* Each quadrant shows its texel scaled by the diffuse factor of the light at
     * (0, 0, 1.5) over the vertices of the 8 x 8 grid (interpolated per vertex). */
    const struct {
        int x, y;
        uint32_t mask; /* the channels the texel lights */
    } quads[] = {
        {0, 0, 0x0000FF}, {n - 1, 0, 0x00FF00}, {0, n - 1, 0xFF0000}, {n - 1, n - 1, 0xFFFFFF}};
    for (const auto& q : quads) {
        const int cx = q.x ? n / 2 + 1 : n / 2 - 2, cy = q.y ? n / 2 + 1 : n / 2 - 2;
        const uint32_t corner = px[bottom_up(q.x, q.y, n, n)];
        const uint32_t centre = px[bottom_up(cx, cy, n, n)];
        for (int ch = 0; ch < 3; ch++) {
            const uint32_t lit = q.mask >> (8 * ch) & 0xFF;
            const uint32_t a = corner >> (8 * ch) & 0xFF, b = centre >> (8 * ch) & 0xFF;
            if (!lit) {
                EXPECT_EQ(a, 0u);
                EXPECT_EQ(b, 0u);
                continue;
            }
            /* d = 1.5 / sqrt(x^2 + y^2 + 2.25): ~0.73 at the corner vertex, ~1 near
             * the middle. */
            EXPECT_GT(b, 240u) << q.x << "," << q.y;
            EXPECT_GT(a, 170u) << q.x << "," << q.y;
            EXPECT_LT(a, 200u) << q.x << "," << q.y;
        }
        EXPECT_EQ(corner >> 24, 255u);
    }
    /* Symmetric light: mirrored pixels of the white quadrant's diagonal agree. */
    EXPECT_EQ(px[bottom_up(n - 1, n - 3, n, n)], px[bottom_up(n - 3, n - 1, n, n)]);
    /* The library gave the GL its target back. */
    EXPECT_EQ(gl.back_buffer.pixels, before);
    dlclose(lib);
}

} // namespace
