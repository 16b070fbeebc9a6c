/* zig_cache_warm.cpp - fills zig's global cache once per test run: every
 * default compile command (each flavour, debug and optimized) builds a small
 * shader the way the program builds a user's, so that the tests which compile
 * afterwards meet the warm cache a user meets from the second shader on. The
 * build trees share the cache, so only the first tree of a run pays. */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "shaders/compile.h"
#include "support/shader_build.h"

namespace fs = std::filesystem;

TEST(ZigCacheWarm, EveryDefaultCommandBuildsAShader)
{
    lx_test_tmpdir tmp;
    ASSERT_FALSE(tmp.path.empty());
    /* The templates name src/, libs/ and shaders/ beside the program: the build
     * lays them out beside it, and the compile runs from there. */
    const std::string old_cwd = fs::current_path().string();
    fs::current_path(LX_TEST_BUILD);
    init_compile_cmd_defaults();
    std::snprintf(g->compiler_path, sizeof g->compiler_path, "%s", LX_TEST_ZIG);

    for (int optimized = 0; optimized < 2; optimized++) {
        for (int flavor = 0; flavor < COMPILE_FLAVOR_COUNT; flavor++) {
            const std::string src = tmp.path + "/warm_" + std::to_string(optimized) + "_" +
                                    compile_flavor_names[flavor] + ".c";
            std::ofstream(src) << "// " << compile_flavor_names[flavor]
                               << "\n#include \"lumivex.h\"\nLX_BEGIN_DECLS\n"
                                  "void mainImage(vec4* c, vec2 f) { *c = make_v4(f.x, f.y, "
                                  "0.0f, 1.0f); }\nLX_END_DECLS\n";
            g->compile_optimized_on = optimized;
            std::snprintf(g->src_paths[0], sizeof g->src_paths[0], "%s", src.c_str());
            EXPECT_EQ(compile_shader_source(0), 1)
                << compile_flavor_names[flavor] << (optimized ? " optimized: " : " debug: ")
                << gui_error_last();
            g->src_paths[0][0] = g->lib_paths[0][0] = '\0';
        }
    }
    fs::current_path(old_cwd);
}
