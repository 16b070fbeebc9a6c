/* Compile-to-first-frame latency: a small C shader built with zig through the
 * default debug template, loaded into Main and drawn once into a 64 x 64 pass. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "shaders/compile.h"
#include "shaders/runtime.h"

namespace fs = std::filesystem;

// Works in a scratch directory whose src folder links to the real sources, with one Main pass set
// up before timing starts. Each round writes a new source file, has setup_shader build and load
// it, then draws it, so the file write is timed along with the build and the draw. The working
// directory, g and shader_slots are shared by the whole process, which is why the old directory is
// put back at the end.
static void BM_CompileToFirstFrame(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / "lumivex-compile-bench";
    fs::create_directories(dir / "src");
    // Names already present are skipped because create_symlink throws on an existing one, as when
    // an earlier run left the folder behind.
    for (const auto& e : fs::directory_iterator(LX_BENCH_SRC_DIR))
        if (!fs::exists(dir / "src" / e.path().filename()))
            fs::create_symlink(e.path(), dir / "src" / e.path().filename());
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);

    const int w = 64, h = 64;
    static GLuint pixels[64 * 64];
    GLuint* p = pixels;
    glContext gl{};
    init_glContext(&gl, &p, w, h);
    pass_config_reset_defaults();
    pass_ensure(&g->passes[PASS_MAIN], w, h, 0);
    // Aliases the pass's own buffer, so pass_ensure has to come first.
    g->back_buffer = static_cast<uint32_t*>(g->passes[PASS_MAIN].buf[0]);
    pass_apply_display_backbuffer();
    init_compile_cmd_defaults();
    g->compile_optimized_on = 0;
    g->prefs.safe_reload = 1;
    std::snprintf(g->compiler_path, sizeof g->compiler_path, "%s", LX_BENCH_ZIG);
    const std::string src = (dir / "bench.c").string();
    int version = 0;
    // Round 0 writes 0.000000f and round 1 writes 0.001003f (1/997). The temporary stream closes
    // at the end of its statement, so the file is complete before setup_shader reads it.
    for (auto _ : state) {
        /* A new constant each round: zig's cache cannot serve the build. */
        std::ofstream(src) << "#include \"lumivex.h\"\nvoid mainImage(vec4* c, vec2 f) { (void)f; "
                              "*c = make_v4("
                           << std::to_string((version++ % 997) / 997.0f)
                           << "f, 0.5f, 0.25f, 1.0f); }\n";
        if (!setup_shader(src.c_str(), PASS_MAIN)) {
            state.SkipWithError(gui_error_last());
            break;
        }
        iResolution = {(float)w, (float)h, 1.0f};
        draw_pass_mainimage(&shader_slots[PASS_MAIN], PASS_MAIN, w, h);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(g->passes[PASS_MAIN].buf[0])[0]);
    }
    cleanup_shader_reload_copies();
    pass_free(&g->passes[PASS_MAIN]);
    free_glContext(&gl);
    // Leave the scratch directory before deleting it; remove_all removes the links, not the
    // sources they point to.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}
BENCHMARK(BM_CompileToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
