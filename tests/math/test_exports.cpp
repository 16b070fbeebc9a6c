/* The export path shader libraries rely on: a C library built by the real
 * shader compiler against the public header, loaded into a host linked like
 * the program, calling back into the host's math, arrays and globals. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "lumivex.h"
#include "support/scoped_restore.h"
#include "support/shader_build.h"

namespace {

// Builds the shader library once for the whole suite and holds it open, so the tests share one
// loaded copy and whatever state it keeps. Each test looks up its probes by name and stops at an
// assertion if one is missing, before calling a null pointer.
class ExportPath : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = new lx_test_tmpdir;
        ASSERT_FALSE(dir->path.empty());
        std::string log;
        std::string so = lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR,
                                              LX_TEST_FIXTURES "/shader_math.c", dir->path, &log);
        ASSERT_FALSE(so.empty()) << log;
        // RTLD_NOW binds every symbol here, so a function the host fails to export shows up as a
        // load error instead of at the first call.
        lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // A fatal assertion in setup returns early and leaves this null.
        if (lib)
            dlclose(lib);
        delete dir;
    }
    // F must match the C signature exactly, because nothing checks the cast.
    template <typename F> static F sym(const char* name)
    {
        // With glibc a null handle means RTLD_DEFAULT and would search the host itself, hence the
        // test on lib.
        void* p = lib ? dlsym(lib, name) : nullptr;
        return reinterpret_cast<F>(p);
    }
    static lx_test_tmpdir* dir;
    static void* lib;
};
lx_test_tmpdir* ExportPath::dir;
void* ExportPath::lib;

TEST_F(ExportPath, VectorsCrossTheBoundaryByValue)
{
    auto dot = sym<float (*)()>("probe_dot");
    auto add = sym<vec4 (*)(vec4, vec4)>("probe_add_v4");
    auto cross = sym<vec3 (*)()>("probe_cross");
    auto color = sym<Color (*)()>("probe_color");
    ASSERT_TRUE(dot && add && cross && color);

    EXPECT_EQ(dot(), 32.0f);
    // Each component has a different sum, so swapped or shifted fields would show.
    vec4 s = add(make_v4(1, 2, 3, 4), make_v4(10, 20, 30, 40));
    EXPECT_EQ(s.x, 11);
    EXPECT_EQ(s.y, 22);
    EXPECT_EQ(s.z, 33);
    EXPECT_EQ(s.w, 44);
    vec3 c = cross();
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.z, 1);
    Color k = color();
    EXPECT_EQ(k.r, 255);
    EXPECT_EQ(k.g, 127);
    EXPECT_EQ(k.b, 0);
    EXPECT_EQ(k.a, 255);
}

TEST_F(ExportPath, MatricesAreColumnMajorArrays)
{
    auto translate = sym<void (*)(float*)>("probe_translate");
    auto viewport = sym<float (*)()>("probe_viewport_m0");
    ASSERT_TRUE(translate && viewport);
    float r[4];
    translate(r);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 1);
    // The comparison is exact, so even a last-bit rounding change fails.
    EXPECT_EQ(viewport(), 319.9949951171875f);
}

TEST_F(ExportPath, ArraysAndTheirGlobalsAreTheHosts)
{
    auto push = sym<int64_t (*)(int)>("probe_dynarr");
    auto start = sym<int64_t (*)()>("probe_start_size");
    ASSERT_TRUE(push && start);
    EXPECT_EQ(push(1), 2);  /* an empty record grows to 2 */
    EXPECT_EQ(push(3), 6);  /* 2 -> 6 */
    EXPECT_EQ(push(7), 14); /* 6 -> 14 */

    /* The library reads the host's global, not a copy of its own. */
    ScopedValue<int64_t> start_size(DYN_I_START_SZ);
    EXPECT_EQ(start(), 50);
    // A private copy in the library would still give 50 here.
    DYN_I_START_SZ = 7;
    EXPECT_EQ(start(), 7);
}

TEST_F(ExportPath, NaturalOrder)
{
    auto cmp = sym<int (*)(const char*, const char*)>("probe_natsort");
    ASSERT_TRUE(cmp);
    // Byte order would put "file10" first, since '1' < '9'; a negative result needs 9 and 10
    // compared as numbers.
    EXPECT_LT(cmp("file9", "file10"), 0);
    EXPECT_GT(cmp("file10", "file9"), 0);
    EXPECT_EQ(cmp(nullptr, nullptr), 0);
}

} // namespace
