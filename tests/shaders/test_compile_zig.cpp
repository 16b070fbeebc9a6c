/* Real compiles with zig through the default templates: every flavour from C and
 * C++, loaded with load_shader and drawn through the pass kernel; a source in a
 * hostile folder; a syntax error that leaves the old shader running; and hot
 * reload through the watcher and its request service, directly and on an SDL
 * timer, with and without safe-reload copies; and the same path with every frame
 * rendered by the frame thread; and omp_* calls inside mainImage answering for the
 * kernel's team. */
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/lx_time.h"
#include "shaders/compile.h"
#include "shaders/compile_env.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"
#include "support/shader_build.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 4, kH = 4;

/* A shader painting one colour, written for a flavour: GLM computes it with glm
 * (also from a .c file: that flavour is always C++),
 * OVO takes its alpha from ovo_mapf, which that flavour builds into the shader.
 * own_len gives it its own len_v2, the name of a host export, whose result becomes
 * the red channel. */
std::string shader_text(int flavor, bool cxx, float r, float gr, float b, float own_len = -1)
{
    std::string s = "// " + std::string(compile_flavor_names[flavor]) + "\n";
    s += "#include \"lumivex.h\"\n";
    const bool glm = flavor == COMPILE_GLM;
    if (glm)
        s += "#include <glm/glm.hpp>\n"
             "template <class T> struct Counter { static inline int n = 1; };\n";
    if (cxx && flavor == COMPILE_UGL)
        s += "static_assert(__cplusplus >= 201703L, \"compiled as C++\");\n";
    s += "LX_BEGIN_DECLS\n";
    if (own_len >= 0)
        s += "float len_v2(vec2 v) { (void)v; return " + std::to_string(own_len) + "f; }\n";
    s += "void mainImage(vec4* c, vec2 f) {\n  (void)f;\n";
    const std::string rgb = std::to_string(own_len >= 0 ? 0 : r) + "f, " + std::to_string(gr) +
                            "f, " + std::to_string(b) + "f";
    if (glm)
        s += "  glm::vec3 v = glm::vec3(" + rgb +
             ") * (float)Counter<int>::n;\n"
             "  *c = make_v4(v.x, v.y, v.z, 1.0f);\n";
    else if (flavor == COMPILE_OVO)
        s += "  *c = make_v4(" + rgb + ", ovo_mapf(3.0f, 1.0f, 5.0f, 0.0f, 2.0f));\n";
    else
        s += "  *c = make_v4(" + rgb + ", 1.0f);\n";
    if (own_len >= 0)
        s += "  c->x = len_v2(make_v2(1.0f, 0.0f));\n";
    s += "}\nLX_END_DECLS\n";
    return s;
}

class ZigCompile : public RuntimeEnv {
  protected:
    lx_test_tmpdir tmp;
    std::string base, work;
    std::string old_cwd = fs::current_path().string();
    ScopedValue<app_prefs> prefs{g->prefs};
    ScopedValue<int32_t> optimized{g->compile_optimized_on, 0};
    ScopedValue<int32_t> fast{g->compile_fast_math_on, 0};
    char saved_compiler_[512];

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        make_pass(PASS_MAIN, kW, kH, 0, false);
        /* The program's base folder: the folders the build lays out beside the
         * program, which the templates' relative paths name. */
        base = tmp.path + "/base";
        fs::create_directories(base);
        for (const char* dir : {"src", "libs", "shaders"})
            fs::create_directory_symlink(std::string(LX_TEST_RUNTIME) + "/" + dir,
                                         base + "/" + dir);
        work = tmp.path + "/work";
        fs::create_directories(work);
        fs::current_path(base);

        init_compile_cmd_defaults();
        g->prefs.safe_reload = 1;
        std::memcpy(saved_compiler_, g->compiler_path, sizeof saved_compiler_);
        std::snprintf(g->compiler_path, sizeof g->compiler_path, "%s", LX_TEST_ZIG);
        g->cur_slot_idx = PASS_MAIN;
        g->frame_request = 0;
        g->req_compile = g->req_reload_lib = 0;
        g->error_count = g->error_next = 0;
        shader_reload_counter = 0;
    }

    void TearDown() override
    {
        cleanup_shader_reload_copies();
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            g->lib_paths[k][0] = g->src_paths[k][0] = '\0';
            g->mod_times[k] = 0;
            shader_slot_set_default(&shader_slots[k]);
        }
        std::memcpy(g->compiler_path, saved_compiler_, sizeof saved_compiler_);
        fs::current_path(old_cwd);
        RuntimeEnv::TearDown();
    }

    /* Main's pixel (1, 1) after one pass of the slot's mainImage. */
    uint32_t draw()
    {
        iResolution = {(float)kW, (float)kH, 1.0f};
        draw_pass_mainimage(&shader_slots[PASS_MAIN], PASS_MAIN, kW, kH);
        return static_cast<const uint32_t*>(g->passes[PASS_MAIN].buf[0])[bottom_up(1, 1, kW, kH)];
    }

    static uint32_t rgba(float r, float gr, float b) { return ref_pack({r, gr, b, 1.0f}); }

    /* Saves new text over a source, with a modification time the watcher sees as
     * newer even within the same second. */
    static void save(const std::string& path, const std::string& text)
    {
        const auto before = fs::last_write_time(path);
        write_file(path, text);
        fs::last_write_time(path, before + std::chrono::milliseconds(1));
    }

    int reload_copies(const std::string& dir)
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().find(".reload.") != std::string::npos;
        return n;
    }
};

TEST_F(ZigCompile, EveryFlavourFromCAndCxxLoadsAndDraws)
{
    const struct {
        int flavor;
        const char* ext;
        bool optimized;
        float r, gr, b;
    } cases[] = {
        {COMPILE_UGL, ".c", false, 1, 0, 0},       {COMPILE_UGL, ".cpp", false, 0, 1, 0},
        {COMPILE_GLM, ".c", false, 0, 0, 1},       {COMPILE_GLM, ".cc", false, 1, 1, 0},
        {COMPILE_OVO, ".c", false, 0, 1, 1},       {COMPILE_OVO, ".CXX", false, 1, 0, 1},
        {COMPILE_UGL, ".c", true, 0.5f, 0.25f, 1}, {COMPILE_GLM, ".cpp", true, 0.25f, 0.5f, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        g->compile_optimized_on = c.optimized;
        g->compile_fast_math_on = c.optimized;
        const bool cxx = std::string(c.ext) != ".c";
        const std::string src = work + "/s" + std::to_string(i++) + c.ext;
        write_file(src, shader_text(c.flavor, cxx, c.r, c.gr, c.b));
        ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << src << ": " << gui_error_last();
        EXPECT_EQ(draw(), rgba(c.r, c.gr, c.b)) << src;
        EXPECT_EQ(shader_slots[PASS_MAIN].is_source, 1);
        EXPECT_STREQ(g->src_paths[PASS_MAIN], src.c_str());

        /* No GNU-unique symbols that would keep the library from unloading. */
        std::string syms;
        ASSERT_EQ(
            lx_test_run({"/usr/bin/readelf", "--dyn-syms", "-W", g->lib_paths[PASS_MAIN]}, &syms),
            0);
        EXPECT_EQ(syms.find("UNIQUE"), std::string::npos) << src;
        /* An OVO shader carries its own ovo_ functions. */
        EXPECT_EQ(syms.find("UND ovo_mapf") == std::string::npos &&
                      syms.find(" ovo_mapf") != std::string::npos,
                  c.flavor == COMPILE_OVO)
            << src;
    }
}

TEST_F(ZigCompile, SourceInAHostileFolderRunsNothingElse)
{
    /* zig itself fails on a path with a space before a double quote, so this
     * folder has none; the shell side of quotes is covered without zig. */
    const std::string dir = work + "/we ird 'q;$(touch PWNED) `touch PWNED2` && touch PWNED3";
    fs::create_directories(dir);
    const std::string src = dir + "/$(touch PWNED4);a 'b.c";
    write_file(src, shader_text(COMPILE_UGL, false, 0, 1, 0));
    ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << gui_error_last();
    EXPECT_EQ(draw(), rgba(0, 1, 0));
    for (const std::string& where : {base, work, dir})
        for (const char* marker : {"PWNED", "PWNED2", "PWNED3", "PWNED4"})
            EXPECT_FALSE(fs::exists(where + "/" + marker)) << where << "/" << marker;
}

TEST_F(ZigCompile, SyntaxErrorKeepsTheRunningShader)
{
    const std::string src = work + "/keep.c";
    write_file(src, shader_text(COMPILE_UGL, false, 1, 0, 0));
    ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << gui_error_last();
    void* const lib = g->lib_handles[PASS_MAIN];
    save(src, "// UGL\nvoid mainImage(vec4* c, vec2 f) { this is not C }\n");
    check_if_modified(&g->lib_paths, 0, SHADER_WATCH_INTERVAL_MS);
    ASSERT_EQ(g->req_compile, 1);
    EXPECT_EQ(serve_file_requests_and_wait(), 0);
    EXPECT_EQ(gui_error_last(), "Compile failed (exit 1): " + src);
    EXPECT_EQ(g->req_compile, 0);
    EXPECT_EQ(g->req_reload_lib, 0) << "no load after a failed compile";
    EXPECT_EQ(g->lib_handles[PASS_MAIN], lib);
    EXPECT_EQ(draw(), rgba(1, 0, 0));

    /* The failed source stays watched: fixing it reloads. */
    save(src, shader_text(COMPILE_UGL, false, 0, 0, 1));
    check_if_modified(&g->lib_paths, 0, SHADER_WATCH_INTERVAL_MS);
    EXPECT_EQ(serve_file_requests_and_wait(), 1) << gui_error_last();
    EXPECT_EQ(draw(), rgba(0, 0, 1));
}

/* Per-thread scratch indexed by omp_get_thread_num(), as a shader keeps it: every
 * pixel adds to its thread's slot and reads it back, so two threads answering the
 * same number spoil pixels. own_team() runs the shader's own #pragma omp region,
 * which LLVM's runtime serves, from outside the program's team. */
constexpr const char* kScratchShader = R"(// UGL
#include "lumivex.h"
int omp_get_thread_num(void);
int omp_get_num_threads(void);
LX_BEGIN_DECLS
unsigned seen_threads, seen_team_sizes;
static volatile float scratch[64];
void mainImage(vec4* c, vec2 f) {
  const int t = omp_get_thread_num() & 63, n = omp_get_num_threads() & 31;
  __atomic_fetch_or(&seen_threads, 1u << (t & 31), __ATOMIC_RELAXED);
  __atomic_fetch_or(&seen_team_sizes, 1u << n, __ATOMIC_RELAXED);
  scratch[t] = f.x;
  for (int i = 0; i < 200; i++)
    scratch[t] = scratch[t] + 1.0f;
  *c = make_v4((scratch[t] - 200.0f) / 64.0f, 0.0f, 0.0f, 1.0f);
}
unsigned own_team(void) {
  unsigned threads = 0, sizes = 0;
#pragma omp parallel num_threads(3)
  {
    __atomic_fetch_or(&threads, 1u << (omp_get_thread_num() & 31), __ATOMIC_RELAXED);
    __atomic_fetch_or(&sizes, 1u << (omp_get_num_threads() & 31), __ATOMIC_RELAXED);
  }
  return threads | sizes << 16;
}
LX_END_DECLS
)";

TEST_F(ZigCompile, OmpCallsInMainImageAnswerForTheKernelTeam)
{
    constexpr int kTeam = 5, kSide = 64;
    use_schedule(0, 0); /* static: every thread of the team draws */
    num_shader_threads = kTeam;
    make_pass(PASS_MAIN, kSide, kSide, 0, false);
    const std::string src = work + "/scratch.c";
    write_file(src, kScratchShader);
    ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << gui_error_last();
    void* const lib = g->lib_handles[PASS_MAIN];
    auto* thread_nums = static_cast<unsigned*>(dlsym(lib, "seen_threads"));
    auto* sizes = static_cast<unsigned*>(dlsym(lib, "seen_team_sizes"));
    auto own_team = reinterpret_cast<unsigned (*)(void)>(dlsym(lib, "own_team"));
    ASSERT_TRUE(thread_nums && sizes && own_team);

    iResolution = {(float)kSide, (float)kSide, 1.0f};
    draw_pass_mainimage(&shader_slots[PASS_MAIN], PASS_MAIN, kSide, kSide);
    EXPECT_EQ(*sizes, 1u << kTeam) << "omp_get_num_threads() inside mainImage";
    EXPECT_EQ(*thread_nums, (1u << kTeam) - 1) << "omp_get_thread_num() inside mainImage";
    const auto* px = static_cast<const uint32_t*>(g->passes[PASS_MAIN].buf[0]);
    int spoiled = 0;
    for (int i = 0; i < kSide * kSide; i++)
        spoiled += px[i] != ref_pack({((float)(i % kSide) + 0.5f) / kSide, 0, 0, 1});
    EXPECT_EQ(spoiled, 0) << "pixels whose scratch another thread wrote";

    /* The shader's own region answers for its own team. The test program has no
     * libs/, so the library brought the runtime: the loader's next call finds it. */
    shader_preload_openmp();
    EXPECT_EQ(own_team(), 0x7u | 1u << (16 + 3));
}

struct ReloadCase {
    const char* name;
    bool cxx;
    bool safe_reload;
    bool own_len; /* the shader defines len_v2, a host export too */
};

class HotReload : public ZigCompile, public ::testing::WithParamInterface<ReloadCase> {};

/* red from v1, then green from v2 through the watcher called directly, then blue
 * from v3 through the watcher on a real SDL timer. With its own len_v2 the shader's
 * red channel is that function's result (the host's would give 1). */
TEST_P(HotReload, EditedSourceRunsItsNewCode)
{
    const ReloadCase& c = GetParam();
    g->prefs.safe_reload = c.safe_reload;
    const std::string src = work + "/hot" + (c.cxx ? ".cpp" : ".c");
    auto version = [&](float r, float gr, float b) {
        return c.own_len ? shader_text(COMPILE_UGL, c.cxx, 0, gr, b, r)
                         : shader_text(COMPILE_UGL, c.cxx, r, gr, b);
    };
    write_file(src, version(0.2f, 0, 0));
    ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << gui_error_last();
    EXPECT_EQ(draw(), rgba(0.2f, 0, 0));

    save(src, version(0.6f, 1, 0));
    check_if_modified(&g->lib_paths, 0, SHADER_WATCH_INTERVAL_MS);
    EXPECT_EQ(g->req_compile, 1);
    check_if_modified(&g->lib_paths, 0, SHADER_WATCH_INTERVAL_MS); /* still pending */
    EXPECT_EQ(serve_file_requests_and_wait(), 1) << gui_error_last();
    EXPECT_EQ(g->req_compile, 0);
    EXPECT_EQ(g->req_reload_lib, 0);
    EXPECT_EQ(draw(), rgba(0.6f, 1, 0));
    EXPECT_EQ(serve_file_requests_and_wait(), 0) << "one save, one reload";

    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    save(src, version(0.4f, 0, 1));
    const SDL_TimerID timer = lx_add_timer(5, check_if_modified, &g->lib_paths);
    ASSERT_NE(timer, 0);
    while (!std::atomic_ref<int32_t>(g->req_compile).load())
        lx_delay_ns(1000000);
    /* The timer keeps running while the request is served. */
    EXPECT_EQ(serve_file_requests_and_wait(), 1) << gui_error_last();
    lx_remove_timer(timer);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    EXPECT_EQ(draw(), rgba(0.4f, 0, 1));

    const std::string dir = fs::path(src).parent_path().string();
    EXPECT_LE(reload_copies(dir), c.safe_reload ? 1 : 0) << "older copies are removed";
    cleanup_shader_reload_copies();
    EXPECT_EQ(reload_copies(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, HotReload,
                         ::testing::Values(ReloadCase{"c_copies", false, true, false},
                                           ReloadCase{"cxx_in_place", true, false, false},
                                           ReloadCase{"c_own_len_in_place", false, false, true},
                                           ReloadCase{"cxx_own_len_copies", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

uint64_t frozen_clock() { return 0; }
void no_delay(uint64_t) {}

/* The running program's path from a saved source to the screen: frames come from
 * the frame thread through its request protocol, and the watcher and the request
 * service run on the main thread between frames, never while one is outstanding. */
class FrameThreadReload : public ZigCompile, public ::testing::WithParamInterface<const char*> {
  protected:
    ScopedValue<frame_clock_fn> clock{frame_clock_ns, frozen_clock};
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, no_delay};
    ScopedValue<int> frame{iFrame};
    ScopedValue<float> time_delta{iTimeDelta};
    ScopedValue<vec4> date{iDate};

    void SetUp() override
    {
        ZigCompile::SetUp();
        g->frame_mutex = SDL_CreateMutex();
        g->frame_cond = SDL_CreateCond();
        g->frame_request = g->frame_done_code = 0;
        g->time_speed = 1.0f;
        g->ns_per_frame = 16000000;
        g->cur_slot = &shader_slots[PASS_MAIN];
    }

    void TearDown() override
    {
        frame_thread_stop();
        SDL_DestroyCond(g->frame_cond);
        SDL_DestroyMutex(g->frame_mutex);
        g->frame_cond = nullptr;
        g->frame_mutex = nullptr;
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 0;
        ZigCompile::TearDown();
    }

    /* The shell's part after a library (re)load: the displayed slot is rebound. */
    static void rebind()
    {
        ASSERT_FALSE(frame_request_outstanding());
        ASSERT_EQ(set_shader_tex(&shader_slots[PASS_MAIN]), 1);
    }

    /* One frame through the protocol; Main's pixel (1, 1) and the slot's icon pixel. */
    static std::pair<uint32_t, uint32_t> next_frame()
    {
        EXPECT_EQ(frame_request_send(NEXT_FRAME), 1);
        int code;
        while ((code = frame_done_take()) == 0)
            std::this_thread::yield();
        EXPECT_EQ(code, NEXT_FRAME);
        EXPECT_FALSE(frame_request_outstanding());
        frame_icons_claim();
        return {static_cast<const uint32_t*>(g->passes[PASS_MAIN].buf[0])[bottom_up(1, 1, kW, kH)],
                shader_icons_mem[PASS_MAIN][0]};
    }
};

TEST_P(FrameThreadReload, EditBetweenFramesShowsTheNewCode)
{
    const bool cxx = std::string(GetParam()) != ".c";
    const std::string src = work + "/frame" + GetParam();
    write_file(src, shader_text(COMPILE_UGL, cxx, 1, 0.5f, 0));
    ASSERT_EQ(setup_shader(src.c_str(), PASS_MAIN), 1) << gui_error_last();
    rebind();
    ASSERT_EQ(frame_thread_start(), 1);
    const auto first = rgba(1, 0.5f, 0);
    EXPECT_EQ(next_frame(), std::make_pair(first, first));

    /* Saved but not yet seen: the running library still draws. */
    save(src, shader_text(COMPILE_UGL, cxx, 0, 0.25f, 1));
    EXPECT_EQ(next_frame().first, first);

    ASSERT_FALSE(frame_request_outstanding());
    check_if_modified(&g->lib_paths, 0, SHADER_WATCH_INTERVAL_MS);
    ASSERT_EQ(g->req_compile, 1);
    ASSERT_EQ(serve_file_requests_and_wait(), 1) << gui_error_last();
    rebind();
    const auto second = rgba(0, 0.25f, 1);
    EXPECT_EQ(next_frame(), std::make_pair(second, second)) << "frame and icon from the new code";
    EXPECT_EQ(next_frame().first, second);
}

INSTANTIATE_TEST_SUITE_P(Sources, FrameThreadReload, ::testing::Values(".c", ".cpp"),
                         [](const auto& p) { return std::string(p.param + 1); });

} // namespace
