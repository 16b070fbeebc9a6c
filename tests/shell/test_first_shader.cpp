/* A first shader in a fresh program folder, as a new user meets it (run under
 * xvfb-run): the built program and the run-time folders the build laid out
 * beside it (src, libs, shaders, media, zig) copied into a folder of their own
 * with no config.lua; a shader source of each flavour, in a folder whose name has
 * a space, compiled by each of the six default commands and shown in the window;
 * then the templates an older build wrote into config.lua. Each run is grabbed
 * with import, checked pixel by pixel, and closed with Escape. A start-up compile
 * on empty zig caches leaves the window to the user: Escape ends the program and
 * the compile within the quit bound. */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "shell/shell_env.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"

namespace {

using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
/* How long a run may take to show its picture and to end (scaled by
 * LUMIVEX_TEST_TIME_SCALE). The run's compile meets the cache the test run's
 * zig_cache_warm filled; the room is for a busy machine. */
constexpr int kWindowSeconds = 150, kPictureSeconds = 240, kRunSeconds = 300;

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/* The shader's picture: G = x, B = y (from the bottom, both modulo 256), R = the
 * run's own code, so that each run shows that it displays its own library. Each
 * flavour computes it its own way; every one has an OpenMP function, so its
 * library needs libomp.so.5 when it is loaded. */
std::string shader_source(const char* flavour, int code)
{
    const std::string red = "(" + std::to_string(code) + ".0f + 0.5f) / 255.0f";
    std::string s = std::string("// ") + flavour + "\n#include \"lumivex.h\"\n#include <math.h>\n";
    if (!std::strcmp(flavour, "GLM"))
        s += "#include <glm/glm.hpp>\n";
    s += "LX_BEGIN_DECLS\n"
         "int omp_workers(void)\n{\n    int n = 0;\n"
         "#pragma omp parallel reduction(+ : n)\n    n += 1;\n    return n;\n}\n"
         "void mainImage(vec4* c, vec2 f)\n{\n";
    if (!std::strcmp(flavour, "GLM"))
        s += "    glm::vec2 p = (glm::mod(glm::floor(glm::vec2(f.x, f.y)), 256.0f) + 0.5f) / "
             "255.0f;\n    *c = make_v4(" +
             red + ", p.x, p.y, 1.0f);\n";
    else if (!std::strcmp(flavour, "OVO"))
        s +=
            "    float x = ovo_mapf(fmodf(floorf(f.x), 256.0f) + 0.5f, 0.0f, 255.0f, 0.0f, 1.0f);\n"
            "    float y = ovo_mapf(fmodf(floorf(f.y), 256.0f) + 0.5f, 0.0f, 255.0f, 0.0f, 1.0f);\n"
            "    *c = make_v4(" +
            red + ", x, y, 1.0f);\n";
    else
        s += "    *c = make_v4(" + red +
             ", (fmodf(floorf(f.x), 256.0f) + 0.5f) / 255.0f, "
             "(fmodf(floorf(f.y), 256.0f) + 0.5f) / 255.0f, 1.0f);\n";
    s += "}\nLX_END_DECLS\n";
    return s;
}

uint32_t expected_pixel(int code, int x, int y)
{
    return (uint32_t)code | (uint32_t)(x % 256) << 8 | (uint32_t)(y % 256) << 16 | 0xff000000u;
}

/* Says whether display pixel (x, y) (y counted up from the bottom of the pass)
 * may be got, RGBA8 with R in the low byte. */
using pixel_check = std::function<bool(int x, int y, uint32_t got)>;

pixel_check exact_picture(int code)
{
    return [code](int x, int y, uint32_t got) {
        return (got | 0xff000000u) == expected_pixel(code, x, y);
    };
}

/* The first display pixel of the grab that fails check, as text; "" when all pass. */
std::string display_mismatch(const rgba_image& g, const pixel_check& check)
{
    if (g.w < kAreaW || g.h < kTop + kAreaH)
        return "grab of " + std::to_string(g.w) + "x" + std::to_string(g.h);
    for (int wy = kTop; wy < kTop + kAreaH; wy++) {
        for (int x = 0; x < kAreaW; x++) {
            const uint32_t got = g.at(x, wy);
            if (!check(x, kAreaH - 1 - (wy - kTop), got)) {
                char text[64];
                std::snprintf(text, sizeof text, "(%d, %d): %08x", x, wy, got);
                return text;
            }
        }
    }
    return "";
}

/* A fresh program folder laid out as the build lays out its own: the program and
 * the folders beside it, without config.lua. */
bool make_program_dir(const std::string& dir)
{
    std::string cmd = "cp " + quoted(LX_TEST_LUMIVEX) + " " + quoted(dir) + "/";
    for (const char* sub : {"src", "libs", "shaders", "media"})
        cmd +=
            " && cp -r " + quoted(std::string(LX_TEST_BUILD) + "/" + sub) + " " + quoted(dir) + "/";
    cmd += " && cp -P " + quoted(std::string(LX_TEST_BUILD) + "/zig") + " " + quoted(dir) + "/";
    return std::system(cmd.c_str()) == 0;
}

struct RunResult {
    int exit_code = -1;
    std::string grab_diff = "no window";
    std::string omp_maps; /* the program's mappings of any libomp */
    std::string log;
};

/* Runs the program in dir on one shader source: its window must show the
 * source's picture; then Escape. */
RunResult run_program(const std::string& dir, const std::string& source, const pixel_check& check)
{
    RunResult r;
    std::thread program([&] {
        const std::string home = dir + "/home";
        const std::string cmd = "mkdir -p " + quoted(home) + " && cd " + quoted(dir) +
                                " && HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home) +
                                " timeout -k 10 " +
                                std::to_string(scaled_whole_seconds(kRunSeconds)) + " ./lumivex " +
                                quoted(source) + " > log.txt 2>&1";
        const int status = std::system(cmd.c_str());
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    named_window win("^Lumivex$", kWindowSeconds);
    if (!win.id().empty()) {
        r.grab_diff = "no grab";
        /* A build or load that failed shows nothing more to wait for. */
        grab_until(
            win, dir + "/grab.png", kPictureSeconds,
            [&](const rgba_image& g) {
                r.grab_diff = display_mismatch(g, check);
                return r.grab_diff.empty();
            },
            [&] {
                const std::string log = read_file(dir + "/log.txt");
                return log.find("Compile failed") != std::string::npos ||
                       log.find("Error loading") != std::string::npos;
            });
        const std::string pid = command_output("xdotool getwindowpid " + win.id());
        r.omp_maps =
            command_output("grep libomp /proc/" + pid + "/maps | awk '{print $6}' | sort -u");
        win.xdotool("windowfocus --sync", "key Escape");
    }
    program.join();
    r.log = command_output("tail -30 " + quoted(dir + "/log.txt"));
    return r;
}

struct Case {
    const char* flavour;
    const char* ext;
    bool optimized;
};

/* Runs every case on sources in a folder with a space in its name. The libraries
 * need libomp.so.5, and one runtime serves them: the one in libs/ of the program
 * folder, or the program's own when it is built on LLVM's runtime (the
 * ThreadSanitizer build). */
void run_cases(const std::string& dir, const std::string& sources, const std::vector<Case>& cases,
               int first_code)
{
    const bool own_omp =
        !command_output("readelf -d " + quoted(dir + "/lumivex") + " | grep 'NEEDED.*libomp'")
             .empty();
    int code = first_code;
    for (const Case& c : cases) {
        const std::string name = std::string(c.flavour) + (c.optimized ? " opt" : " debug");
        const std::string src = sources + "/" + name + c.ext;
        write_file(src, shader_source(c.flavour, code));
        const RunResult r = run_program(dir, src, exact_picture(code));
        EXPECT_EQ(r.grab_diff, "") << name << "\n" << r.log;
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.log;
        if (own_omp)
            EXPECT_TRUE(!r.omp_maps.empty() && r.omp_maps.find('\n') == std::string::npos)
                << name << ": " << r.omp_maps;
        else
            EXPECT_EQ(r.omp_maps, dir + "/libs/libomp.so") << name;
        const std::string lib = sources + "/" + name + ".so";
        const std::string needed = command_output("readelf -d " + quoted(lib) + " | grep NEEDED");
        EXPECT_NE(needed.find("[libomp.so.5]"), std::string::npos) << name << ": " << needed;
        code += 10;
    }
}

TEST(FirstShader, EveryDefaultCommandBuildsAndShowsItsShader)
{
    TempDir root;
    const std::string dir = root / "program";
    const std::string sources = root / "my shaders";
    ASSERT_EQ(std::system(("mkdir -p " + quoted(dir) + " " + quoted(sources)).c_str()), 0);
    ASSERT_TRUE(make_program_dir(dir));

    /* The first run writes the default config.lua, optimized commands in force. */
    run_cases(dir, sources, {{"UGL", ".c", true}, {"GLM", ".cpp", true}, {"OVO", ".cpp", true}},
              20);
    std::string config = read_file(dir + "/config.lua");
    const std::regex optimized_on("compile_optimized = true");
    ASSERT_TRUE(std::regex_search(config, optimized_on)) << config;
    write_file(dir + "/config.lua",
               std::regex_replace(config, optimized_on, "compile_optimized = false"));
    run_cases(dir, sources, {{"UGL", ".c", false}, {"GLM", ".c", false}, {"OVO", ".c", false}},
              120);
}

/* The commands an older build wrote into config.lua named LLVM's runtime by the
 * distribution's path, with an rpath to it: they are kept as the user's own, and
 * still build shaders that run on the program's runtime. */
TEST(FirstShader, TemplatesOfAnOlderConfigStillBuild)
{
    TempDir root;
    const std::string dir = root / "program";
    const std::string sources = root / "my shaders";
    ASSERT_EQ(std::system(("mkdir -p " + quoted(dir) + " " + quoted(sources)).c_str()), 0);
    ASSERT_TRUE(make_program_dir(dir));
    const std::string old_link =
        " -fopenmp -Wl,--as-needed -L/usr/lib/llvm-14/lib -lomp -Wl,-rpath,/usr/lib/llvm-14/lib";
    const std::string opt = " -O3 -march=native -Isrc -DNDEBUG -DUSING_UMBRIX";
    const std::string shared = " -shared -fPIC -fopenmp -Wl,-Bsymbolic -o %o";
    std::ostringstream config;
    config << "compile_cmd_optimized_ugl = [[\"%z\" %c" << opt << shared << " %s" << old_link
           << "]]\n"
           << "compile_cmd_optimized_glm = [[\"%z\" c++" << opt << shared << " -x c++ %s -x none"
           << old_link << "]]\n"
           << "compile_cmd_optimized_ovo = [[\"%z\" c++ -std=gnu++20" << opt << " -DUSE_OVO_MATH"
           << shared << " -x c++ %s -x none src/ovo_math.cpp" << old_link << "]]\n";
    write_file(dir + "/config.lua", config.str());

    run_cases(dir, sources, {{"UGL", ".c", true}, {"GLM", ".cpp", true}, {"OVO", ".cpp", true}},
              220);
    EXPECT_NE(read_file(dir + "/config.lua").find("-L/usr/lib/llvm-14/lib"), std::string::npos)
        << "the user's commands are kept";
}

/* A C++ source on empty zig caches compiles for long (zig builds its C++ runtime
 * first): Escape pressed while the start-up compile runs ends the program within
 * the quit bound, with nothing of the compile left running. */
TEST(FirstShader, EscapeDuringTheStartUpCompileQuitsWithinTheBound)
{
    TempDir root;
    const std::string dir = root / "program";
    const std::string sources = root / "my shaders";
    ASSERT_EQ(std::system(("mkdir -p " + quoted(dir) + " " + quoted(sources)).c_str()), 0);
    ASSERT_TRUE(make_program_dir(dir));
    const std::string src = sources + "/cold.cpp";
    write_file(src, shader_source("GLM", 40));

    using clock = std::chrono::steady_clock;
    int exit_code = -1;
    clock::time_point ended;
    std::thread program([&] {
        const std::string home = dir + "/home";
        const std::string cmd = "mkdir -p " + quoted(home) + " && cd " + quoted(dir) +
                                " && HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home) +
                                " ZIG_GLOBAL_CACHE_DIR=" + quoted(root / "zg") +
                                " ZIG_LOCAL_CACHE_DIR=" + quoted(root / "zl") + " timeout -k 10 " +
                                std::to_string(scaled_whole_seconds(kRunSeconds)) + " ./lumivex " +
                                quoted(src) + " > log.txt 2>&1";
        const int status = std::system(cmd.c_str());
        ended = clock::now();
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    named_window win("^Lumivex$", kWindowSeconds);
    const bool compiling = !win.id().empty() && wait_until(kWindowSeconds, [&] {
        return read_file(dir + "/log.txt").find("Compiling shader:") != std::string::npos;
    });
    const bool built_already = std::filesystem::exists(sources + "/cold.so");
    const clock::time_point pressed = clock::now();
    if (!win.id().empty())
        win.xdotool("windowfocus --sync", "key Escape");
    program.join();
    const std::string log = command_output("tail -30 " + quoted(dir + "/log.txt"));
    ASSERT_TRUE(compiling) << log;
    ASSERT_FALSE(built_already) << "the compile was over before Escape";
    const double took = std::chrono::duration<double>(ended - pressed).count();
    /* The quit bound, and room for the rest of the exit on a busy machine. */
    EXPECT_LT(took, (double)SHELL_QUIT_FRAME_WAIT_NS / 1e9 + scaled_seconds(2.0)) << log;
    EXPECT_EQ(exit_code, 0) << log;
    EXPECT_TRUE(wait_until(10.0, [&] {
        return command_output("pgrep -f " + quoted("my shaders/cold[.]cpp")).empty();
    })) << "the compile outlived the program";
    EXPECT_FALSE(std::filesystem::exists(sources + "/cold.so"));
}

} // namespace

namespace {

/* The fenced blocks of one language in the README's "Writing a shader" section. */
std::vector<std::string> readme_examples(const std::string& lang)
{
    const std::string readme = read_file(LX_TEST_README);
    const size_t start = readme.find("\n## Writing a shader\n");
    const size_t end = readme.find("\n## ", start + 1);
    std::vector<std::string> blocks;
    if (start == std::string::npos)
        return blocks;
    const std::string section = readme.substr(start, end - start);
    const std::string open = "\n```" + lang + "\n";
    for (size_t at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
        at += open.size();
        const size_t close = section.find("\n```\n", at);
        if (close == std::string::npos)
            break;
        blocks.push_back(section.substr(at, close - at + 1));
        at = close;
    }
    return blocks;
}

/* The byte a pass stores for a channel value: the integer part of c x 255. */
int stored_byte(float c) { return (int)(std::min(std::max(c, 0.0f), 1.0f) * 255.0f); }

bool near_byte(uint32_t got, int shift, int want)
{
    return std::abs((int)((got >> shift) & 0xffu) - want) <= 1;
}

} // namespace

/* The two examples of the README, exactly as they stand there, opened as a user
 * would open them: the C gradient and the C++ shader with its buffer, neither
 * with an extern "C" of its own. */
TEST(FirstShader, ReadmeExamplesRunAsWritten)
{
    const std::vector<std::string> c = readme_examples("c"), cpp = readme_examples("cpp");
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(cpp.size(), 1u);
    EXPECT_EQ(cpp[0].find("extern \"C\""), std::string::npos);

    TempDir root;
    const std::string dir = root / "program";
    const std::string sources = root / "my shaders";
    ASSERT_EQ(std::system(("mkdir -p " + quoted(dir) + " " + quoted(sources)).c_str()), 0);
    ASSERT_TRUE(make_program_dir(dir));

    auto u = [](int x) { return ((float)x + 0.5f) / (float)kAreaW; };
    auto v = [](int y) { return ((float)y + 0.5f) / (float)kAreaH; };
    /* Red across, green up; blue follows iTime. */
    const pixel_check gradient = [&](int x, int y, uint32_t got) {
        return near_byte(got, 0, stored_byte(u(x))) && near_byte(got, 8, stored_byte(v(y)));
    };
    /* Main shows Buffer A's gradient with red and green exchanged, blue full. */
    const pixel_check swapped = [&](int x, int y, uint32_t got) {
        return near_byte(got, 0, stored_byte(v(y))) && near_byte(got, 8, stored_byte(u(x))) &&
               ((got >> 16) & 0xffu) == 0xffu;
    };
    const struct {
        const char* file;
        const std::string& text;
        const pixel_check& check;
    } examples[] = {{"example.c", c[0], gradient}, {"example.cpp", cpp[0], swapped}};
    for (const auto& e : examples) {
        const std::string src = sources + "/" + e.file;
        write_file(src, e.text);
        const RunResult r = run_program(dir, src, e.check);
        EXPECT_EQ(r.grab_diff, "") << e.file << "\n" << r.log;
        EXPECT_EQ(r.exit_code, 0) << e.file << "\n" << r.log;
    }
}
