/* Shader libraries built from C, loaded with dlopen and drawn through the pass and
 * Cube A kernels on four OpenMP threads, their pixels checked against values worked
 * out here from each library's formula. */
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "shaders/kernel_env.h"

namespace {

/* One loaded shader library, closed when it goes out of scope. */
class Library {
  public:
    // RTLD_NOW resolves the library's function references here, so a missing one fails at load and
    // not in the middle of a draw. RTLD_LOCAL keeps its names out of other libraries' lookups.
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        // dlerror() is read straight after the failed call, before another dl call can replace its
        // message. A failure leaves handle_ null and the test running.
        const char* err = handle_ ? nullptr : dlerror();
        EXPECT_NE(handle_, nullptr) << (err ? err : path);
    }
    // Pointers obtained through get() dangle after this, so a slot filled from the library must
    // not be drawn once it has closed.
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    // A copy would close the same handle twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // T is the whole pointer type, such as int* or a function pointer; nothing checks it against
    // the symbol's real type. A missing name records a failure and returns null.
    template <class T> T get(const char* name) const
    {
        // dlsym() with a null handle can search the whole program instead, and could find a host
        // symbol of the same name.
        void* p = handle_ ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<T>(p);
    }

  private:
    void* handle_;
};

class EndToEnd : public RuntimeEnv {
  protected:
    /* The slot the loader would fill from a library. */
    static shader_slot load_slot(const Library& lib, bool with_frame)
    {
        // Starts from a copy of PASS_A's slot, so channels set there before the call carry over,
        // and shader_slots itself stays unchanged.
        shader_slot s = shader_slots[PASS_A];
        s.mainImage = lib.get<mainimage_fn>("mainImage");
        // Looked up only on request, because get() fails the test when the library has no
        // mainFrame.
        s.mainFrame = with_frame ? lib.get<mainframe_fn>("mainFrame") : nullptr;
        s.has_mainFrame = with_frame;
        return s;
    }

    /* What the frame thread sets before a pass. */
    static void set_resolution(int w, int h) { iResolution = {(float)w, (float)h, (float)w / h}; }
};

/* fx_gradient.c's colour at pixel (x, y) of a w x h target. */
vec4 gradient(int x, int y, int w, int h, float time)
{
    // Samples sit at pixel centres, with y = 0 the bottom row. For h = 4, green runs from 0.125 *
    // 2 - 0.5 = -0.25 to 0.875 * 2 - 0.5 = 1.25, past both ends of the 0..1 range.
    const float fx = x + 0.5f, fy = y + 0.5f;
    return {fx / (float)w, fy / (float)h * 2.0f - 0.5f, time,
            (x == 0 && y == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.5f};
}

TEST_F(EndToEnd, GradientIntoAnRgba8MainAndAFloatBuffer)
{
    Library lib(LX_FX_GRADIENT);
    shader_slot s = load_slot(lib, false);
    iTime = 0.75f;

    const int mw = 7, mh = 5;
    pass& m = make_pass(PASS_MAIN, mw, mh, 0, true);
    set_resolution(mw, mh);
    draw_pass_mainimage(&s, PASS_MAIN, mw, mh);

    const uint32_t* mp = static_cast<const uint32_t*>(m.buf[0]);
    EXPECT_EQ(g->back_buffer, mp);
    EXPECT_EQ(gl.back_buffer.pixels, mp);
    /* Worked by hand: bottom-left has NaN alpha, blue is trunc(191.25), alpha 0.5 is 127. */
    EXPECT_EQ(mp[(mh - 1) * mw] >> 16, 191u);
    // Rows are stored top first: index 0 is shader pixel (0, 4), while (0, 0) is at index 4 * 7 =
    // 28.
    EXPECT_EQ(mp[0] >> 24, 127u);
    for (int y = 0; y < mh; y++)
        for (int x = 0; x < mw; x++)
            EXPECT_EQ(mp[bottom_up(x, y, mw, mh)], ref_pack(gradient(x, y, mw, mh, 0.75f)))
                << x << "," << y;

    const int bw = 6, bh = 4;
    pass& b = make_pass(PASS_B, bw, bh, 1, false);
    set_resolution(bw, bh);
    draw_pass_mainimage(&s, PASS_B, bw, bh);

    const vec4* bp = static_cast<const vec4*>(b.buf[0]);
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            const vec4 e = gradient(x, y, bw, bh, 0.75f), got = bp[bottom_up(x, y, bw, bh)];
            EXPECT_EQ(got.x, e.x);
            EXPECT_EQ(got.y, e.y); /* unclamped: runs from below 0 to above 1 */
            EXPECT_EQ(got.z, e.z);
            // NaN compares unequal even to itself, so EXPECT_EQ could not check this pixel.
            if (x == 0 && y == 0)
                EXPECT_TRUE(std::isnan(got.w));
            else
                EXPECT_EQ(got.w, 0.5f);
        }
    EXPECT_LT(bp[bottom_up(0, 0, bw, bh)].y, 0.0f);
    EXPECT_GT(bp[bottom_up(0, bh - 1, bw, bh)].y, 1.0f);
}

TEST_F(EndToEnd, PingPongPassReadsItsPreviousOutput)
{
    Library lib(LX_FX_FEEDBACK);
    // The flag is worked out from the channel sources, so the pass must name itself as its input
    // before the update.
    shader_slots[PASS_A].channels[0].source = CH_BUFFER_A;
    pass_update_pingpong_flags();
    ASSERT_EQ(g->passes[PASS_A].pingpong, 1);

    const int w = 5, h = 3;
    pass& p = make_pass(PASS_A, w, h, 0, true);
    struct rgb {
        uint32_t r, g, b;
    };
    std::vector<rgb> start((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            rgb& c = start[(size_t)y * w + x];
            // Both values fit a byte (at most 174 and 220), so packing them cannot carry. The top
            // row's 220 + 48 = 268 reaches the 255 limit; the middle row's 110 + 48 = 158 does
            // not.
            c = {(uint32_t)(x * 40 + y * 7), (uint32_t)(y * 110), 0};
            static_cast<uint32_t*>(p.buf[0])[bottom_up(x, y, w, h)] = c.r | c.g << 8;
        }

    shader_slot s = load_slot(lib, false);
    g->pass_cfgs[PASS_A].iterations = 3;
    iChannel0 = g->tex_handles[PASS_A];
    set_resolution(w, h);
    draw_pass_mainimage(&s, PASS_A, w, h);

    /* Each draw: red from one pixel to the right, green + 16 up to 255, blue the
     * iteration. After three: red moved three pixels, green + 48, blue 2. */
    const uint32_t* front = static_cast<const uint32_t*>(p.buf[0]);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Reads wrap at the right edge: for x = 3 the red comes from column (3 + 3) % 5 = 1.
            const rgb& src = start[(size_t)y * w + (x + 3) % w];
            const uint32_t g8 = src.g + 48 > 255 ? 255 : src.g + 48;
            EXPECT_EQ(front[bottom_up(x, y, w, h)], src.r | g8 << 8 | 2u << 16 | 255u << 24)
                << x << "," << y;
        }
    // The channel must follow the buffer swaps, or a later reader of Buffer A would get an older
    // iteration.
    EXPECT_EQ(g->channel_sources[CH_BUFFER_A].pixels, p.buf[0]);
    // The iteration index counts from 0, so three draws leave it at 2.
    EXPECT_EQ(u_recursion, 2);
    EXPECT_EQ(u_max_recursion, 3);
}

TEST_F(EndToEnd, MainFrameDrawsThePassItself)
{
    Library lib(LX_FX_FRAME);
    shader_slot s = load_slot(lib, true);
    const int w = 9, h = 4;
    pass& m = make_pass(PASS_MAIN, w, h, 0, true);
    g->pass_cfgs[PASS_MAIN].iterations = 2;
    draw_pass_mainimage(&s, PASS_MAIN, w, h);

    // The symbol is a variable, so get() returns its address inside the library. It stays 0
    // because mainFrame takes the place of mainImage.
    EXPECT_EQ(*lib.get<int*>("fx_image_calls"), 0);
    for (int k = 0; k < 2; k++) {
        /* The front holds the last iteration, the back the one before. */
        const uint32_t* px = static_cast<const uint32_t*>(m.buf[k]);
        // k = 0 expects iteration 1 and k = 1 expects iteration 0.
        const uint32_t iteration = 1 - k;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                EXPECT_EQ(px[bottom_up(x, y, w, h)],
                          (uint32_t)x | (uint32_t)y << 8 | iteration << 16 | 255u << 24)
                    << k << ": " << x << "," << y;
    }
    // The texture's data pointer must also name the front buffer after the swaps.
    EXPECT_EQ(uglGetTexture(u_main)->data, m.buf[0]);
}

TEST_F(EndToEnd, CubeAFacesAt128)
{
    Library lib(LX_FX_CUBE);
    g->prefs.cube_a_res = 0; /* the fixture restores these two */
    ASSERT_EQ(cube_a_ensure_size(), 1);
    // Must equal the face size that cube_a_res 0 selects, since it sets both the drawing size and
    // the indexing below.
    const int n = 128;
    use_schedule(1, 2);
    draw_cube_a(lib.get<maincubemap_fn>("mainCubemap"), n);

    const uint32_t* px = g->channel_sources[CH_CUBE_A].pixels;
    for (int face = 0; face < 6; face++)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                // Maps texel centres to -1..1: x = 0 gives 1/128 - 1 = -0.9921875.
                const float sx = 2.0f * ((float)x + 0.5f) / (float)n - 1.0f;
                const float sy = 2.0f * ((float)y + 0.5f) / (float)n - 1.0f;
                const vec3 dirs[6] = {{1, sy, -sx}, {-1, sy, sx}, {sx, 1, -sy},
                                      {sx, -1, sy}, {sx, sy, 1},  {-sx, sy, -1}};
                const vec3 d = dirs[face];
                const float inv = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                const vec4 c = {d.x * inv * 0.5f + 0.5f, d.y * inv * 0.5f + 0.5f,
                                d.z * inv * 0.5f + 0.5f, 1.0f};
                // Faces follow one another, each with its top row first: face 1's texel (0, 0) is
                // at 16384 + 127 * 128 = 32640. ASSERT stops at the first wrong texel instead of
                // reporting up to 98304.
                ASSERT_EQ(px[(size_t)face * n * n + (size_t)(n - 1 - y) * n + x], ref_pack(c))
                    << "face " << face << " texel " << x << "," << y;
            }
    /* +X's first texel points to (1, -0.9921875, 0.9921875) / 1.72304: mapped to 0..255
     * that is (201.50, 54.08, 200.92). */
    EXPECT_EQ(px[127 * 128] & 0xFFFFFF, 201u | 54u << 8 | 200u << 16);
}

TEST_F(EndToEnd, LibrarySeesTheUniformsAndConsecutiveChannelNames)
{
    Library lib(LX_FX_UNIFORMS);
    auto address = lib.get<const uint32_t* (*)(int)>("fx_channel_address");
    const auto at = [](const uint32_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const uint32_t* host[4] = {&iChannel0, &iChannel1, &iChannel2, &iChannel3};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(address(k), host[k]) << k; /* the executable's variables, not copies */
        // Equal spacing lets a library reach channel k by counting on from iChannel0.
        EXPECT_EQ(at(address(k)), at(address(0)) + k * sizeof(uint32_t)) << k;
    }

    const int w = 8, h = 2;
    // A float target keeps values such as 12.5 and 44 exact, where 8-bit pixels would clamp them.
    pass& p = make_pass(PASS_C, w, h, 1, false);
    set_resolution(w, h);
    iTime = 12.5f;
    iChannel0 = 11;
    iChannel1 = 22;
    iChannel2 = 33;
    iChannel3 = 44;
    shader_slot s = load_slot(lib, false);
    draw_pass_mainimage(&s, PASS_C, w, h);

    const vec4* px = static_cast<const vec4*>(p.buf[0]);
    const float names[4] = {11, 22, 33, 44};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const vec4 c = px[bottom_up(x, y, w, h)];
            // set_resolution(8, 2) makes iResolution (8, 2, 4), its last part being width over
            // height.
            EXPECT_EQ(c.x, 8.0f);
            EXPECT_EQ(c.y, 2.0f + 4.0f);
            EXPECT_EQ(c.z, 12.5f);
            EXPECT_EQ(c.w, names[x % 4]) << x;
        }
}

} // namespace
