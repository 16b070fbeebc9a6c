/* A shader library that faults: the process still dies by the signal, after one
 * line naming the library and the slots it serves; faults anywhere else go to the
 * handler that was there before, or to the default action. Every case runs in a
 * child, this test program started again on its hidden FaultChild test, with the
 * sanitizers' own fault handling off so that each tree sees the plain outcome. */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shaders/fault_report.h"
#include "shaders/kernel_env.h"
#include "support/shader_build.h"

extern char** environ;

namespace {

/* ---- the shader libraries ------------------------------------------------------ */

/* zig builds shaders with trapping UB checks by default; they would turn the
 * faults below into SIGILL, so the faulting code opts out. */
const char* const kShaderHead = R"(#include "lumivex.h"
#define NO_CHECKS __attribute__((no_sanitize("undefined")))
static volatile int forever = 1;
NO_CHECKS static int deep(int n)
{
    volatile char frame[1024];
    frame[0] = (char)n;
    return forever ? deep(n + 1) + frame[0] : 0;
}
NO_CHECKS static void fault(vec4* out)
{
    (void)deep;
)";

/* Main and Buffer A run the fault, so a library loaded into Main serves both. */
const char* const kFaultingImages = R"(}
void mainImage(vec4* fragColor, vec2 fragCoord) { (void)fragCoord; fault(fragColor); }
void mainImage_Buffer_A(vec4* fragColor, vec2 fragCoord) { (void)fragCoord; fault(fragColor); }
)";

/* Draws black; the fault is in set_pass_config, which the loader calls when it
 * tries the library for a buffer slot. */
const char* const kFaultingPassConfig = R"(}
void mainImage(vec4* fragColor, vec2 fragCoord) { (void)fragCoord; *fragColor = (vec4){0, 0, 0, 1}; }
void set_pass_config(pass_config cfg[5]) { (void)cfg; fault(0); }
)";

struct shader_case {
    const char* name;
    const char* fault_body;
    const char* entries;
};

const shader_case kShaders[] = {
    {"segv", "int* volatile p = 0; *p = 1; (void)out;", kFaultingImages},
    {"fpe", "volatile int zero = 0; out->x = (float)(7 / zero);", kFaultingImages},
    {"ill", "(void)out; __builtin_trap();", kFaultingImages},
    {"overflow", "out->x = (float)deep(0);", kFaultingImages},
    {"cfg", "int* volatile p = 0; *p = 1; (void)out;", kFaultingPassConfig},
    {"exit", "(void)out; extern void exit(int); exit(0);", kFaultingImages},
};

/* ---- running a child ------------------------------------------------------------ */

struct child_result {
    int status = -1;
    std::string err; /* its stderr */
};

constexpr int kChildTimeoutMs = 120 * 1000;
constexpr int kEarlierHandlerExit = 77;
constexpr int kHostExit = 5;
constexpr int kChildSurvived = 3;

/* The sanitizers catch these signals themselves unless told not to; each tree
 * must see what a plain build does. */
const char* const kNoSanitizerFaults =
    ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";

/* Runs argv with environ plus `extra` (NAME=value; *SAN_OPTIONS get appended to),
 * stdout dropped, stderr into err_file; killed after kChildTimeoutMs. */
child_result run_child(const std::vector<std::string>& argv,
                       std::map<std::string, std::string> extra, const std::string& err_file)
{
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* old = std::getenv(name);
        extra[name] = std::string(old ? old : "") + kNoSanitizerFaults;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        const std::string entry = *e;
        if (!extra.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        env.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    child_result r;
    if (rc != 0)
        return r;
    int waited = 0;
    while (waitpid(pid, &r.status, WNOHANG) == 0) {
        if (waited >= kChildTimeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &r.status, 0);
            r.err = "(timed out)\n";
            break;
        }
        usleep(10 * 1000);
        waited += 10;
    }
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    r.err += text.str();
    return r;
}

/* The lines the fault handler wrote. */
std::vector<std::string> report_lines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Lumivex: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::string describe(const child_result& r)
{
    std::string how = WIFSIGNALED(r.status)
                          ? "killed by " + std::string(strsignal(WTERMSIG(r.status)))
                      : WIFEXITED(r.status) ? "exit " + std::to_string(WEXITSTATUS(r.status))
                                            : "status " + std::to_string(r.status);
    return how + ", stderr:\n" + r.err;
}

bool killed_by(const child_result& r, int sig)
{
    return WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig;
}

class FaultReport : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        /* Dozens of children die by a fault signal: no core files. */
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        dir = new lx_test_tmpdir;
        ASSERT_FALSE(dir->path.empty());
        for (const shader_case& c : kShaders) {
            const std::string src = dir->path + "/fault_" + c.name + ".c";
            std::ofstream(src) << kShaderHead << "    " << c.fault_body << "\n" << c.entries;
            std::string log;
            const std::string so =
                lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR, src, dir->path, &log);
            ASSERT_FALSE(so.empty()) << log;
            libs[c.name] = so;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    /* This program on its hidden child test, told what to do. */
    static child_result child(const std::string& mode, const std::string& lib, bool earlier = false)
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return {};
        self[n] = '\0';
        return run_child(
            {self, "--gtest_filter=FaultChild.DISABLED_Run", "--gtest_also_run_disabled_tests"},
            {{"LX_FAULT_MODE", mode},
             {"LX_FAULT_LIB", libs[lib]},
             {"LX_FAULT_EARLIER", earlier ? "1" : "0"}},
            dir->path + "/stderr.txt");
    }

    static std::string line_for(const char* sig, const std::string& lib, const char* slots)
    {
        return std::string("Lumivex: ") + sig + " in shader library " + libs[lib] + " (" + slots +
               ")";
    }

    static lx_test_tmpdir* dir;
    static std::map<std::string, std::string> libs;
};
lx_test_tmpdir* FaultReport::dir;
std::map<std::string, std::string> FaultReport::libs;

/* Four OpenMP threads fault at once in a combined library serving Main and
 * Buffer A: one line, then death by the signal of the fault. */
TEST_F(FaultReport, ShaderFaultNamesTheLibraryAndItsSlotsThenDiesByTheSignal)
{
    const struct {
        const char* lib;
        int sig;
        const char* name;
    } cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"}, {"fpe", SIGFPE, "SIGFPE"}, {"ill", SIGILL, "SIGILL"}};
    for (const auto& c : cases) {
        const child_result r = child("draw", c.lib);
        EXPECT_TRUE(killed_by(r, c.sig)) << c.lib << ": " << describe(r);
        EXPECT_EQ(report_lines(r.err),
                  std::vector<std::string>{line_for(c.name, c.lib, "Main + Buffer A")})
            << describe(r);
    }
}

/* Without a stack of its own the handler could not run at all. */
TEST_F(FaultReport, StackOverflowInAShaderIsNamed)
{
    const child_result r = child("call", "overflow");
    EXPECT_TRUE(killed_by(r, SIGSEGV)) << describe(r);
    EXPECT_EQ(report_lines(r.err),
              std::vector<std::string>{line_for("SIGSEGV", "overflow", "Main + Buffer A")});
}

/* The loader runs set_pass_config of a library it is still deciding on. */
TEST_F(FaultReport, FaultWhileTheLoaderTriesALibraryNamesTheSlotItWasLoadingInto)
{
    const child_result r = child("load-b", "cfg");
    EXPECT_TRUE(killed_by(r, SIGSEGV)) << describe(r);
    EXPECT_EQ(report_lines(r.err),
              std::vector<std::string>{line_for("SIGSEGV", "cfg", "loading into Buffer B")});
}

/* With a shader loaded: a fault in host code, a signal sent with raise, and a
 * call into a library after it was unloaded (its old addresses are not shader
 * code any more). */
TEST_F(FaultReport, FaultsOutsideShaderCodeKeepTheDefaultAction)
{
    for (const char* mode : {"host", "raise", "unloaded"}) {
        const child_result r = child(mode, "segv");
        EXPECT_TRUE(killed_by(r, SIGSEGV)) << mode << ": " << describe(r);
        EXPECT_EQ(report_lines(r.err), std::vector<std::string>{}) << mode;
    }
}

/* A handler installed before ours gets every fault: after our line for a shader
 * fault, alone for any other. */
TEST_F(FaultReport, HandlerInstalledBeforeIsChainedTo)
{
    const std::string earlier_line = "earlier handler: " + std::to_string(SIGSEGV) + "\n";
    const child_result shader = child("draw", "segv", true);
    EXPECT_TRUE(WIFEXITED(shader.status) && WEXITSTATUS(shader.status) == kEarlierHandlerExit)
        << describe(shader);
    EXPECT_EQ(report_lines(shader.err),
              std::vector<std::string>{line_for("SIGSEGV", "segv", "Main + Buffer A")});
    EXPECT_NE(shader.err.find(earlier_line), std::string::npos) << shader.err;

    const child_result host = child("host", "segv", true);
    EXPECT_TRUE(WIFEXITED(host.status) && WEXITSTATUS(host.status) == kEarlierHandlerExit)
        << describe(host);
    EXPECT_EQ(report_lines(host.err), std::vector<std::string>{});
    EXPECT_NE(host.err.find(earlier_line), std::string::npos) << host.err;
}

/* exit(0) in a shader, from the pass's workers all at once or from a call on the
 * main thread: one line naming the library, and the program's own code instead
 * of 0. The host's own exit keeps its code and says nothing. */
TEST_F(FaultReport, ShaderCallingExitIsNamedAndEndsNonZero)
{
    const std::string line = "Lumivex: shader library " + libs["exit"] +
                             " (Main + Buffer A) called exit(0); the program ends with code " +
                             std::to_string(FAULT_REPORT_EXIT_CALLED);
    const struct {
        const char* mode;
        int code;
        bool named;
    } cases[] = {{"draw", FAULT_REPORT_EXIT_CALLED, true},
                 {"call", FAULT_REPORT_EXIT_CALLED, true},
                 {"host-exit", kHostExit, false}};
    for (const auto& c : cases) {
        const child_result r = child(c.mode, "exit");
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == c.code)
            << c.mode << ": " << describe(r);
        EXPECT_EQ(report_lines(r.err),
                  c.named ? std::vector<std::string>{line} : std::vector<std::string>{})
            << c.mode << ": " << describe(r);
    }
}

/* The program itself, from a folder of its own on SDL's dummy driver, given a
 * faulting library on the command line: the frame thread's workers hit it. */
TEST_F(FaultReport, ProgramNamesACrashingShaderGivenOnTheCommandLine)
{
    const std::string prog_dir = dir->path + "/program";
    const std::string setup = "mkdir -p '" + prog_dir + "/home' && cp '" LX_TEST_LUMIVEX "' '" +
                              prog_dir + "/' && cp -r '" LX_TEST_MEDIA "' '" + prog_dir + "/'";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    const child_result r = run_child({prog_dir + "/lumivex", libs["segv"]},
                                     {{"SDL_VIDEODRIVER", "dummy"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      {"HOME", prog_dir + "/home"},
                                      {"XDG_DATA_HOME", prog_dir + "/home"}},
                                     dir->path + "/program.txt");
    EXPECT_TRUE(killed_by(r, SIGSEGV)) << describe(r);
    EXPECT_EQ(report_lines(r.err),
              std::vector<std::string>{line_for("SIGSEGV", "segv", "Main + Buffer A")})
        << describe(r);
}

/* ---- the child ------------------------------------------------------------------ */

void earlier_handler(int sig)
{
    char text[] = "earlier handler: 00\n";
    text[17] = (char)('0' + sig / 10 % 10);
    text[18] = (char)('0' + sig % 10);
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(kEarlierHandlerExit);
}

class FaultChild : public RuntimeEnv {
  protected:
    ScopedValue<int32_t> safe_reload{g->prefs.safe_reload, 1};

    static int load(const char* lib, int slot)
    {
        std::snprintf(g->lib_paths[slot], sizeof g->lib_paths[slot], "%s", lib);
        g->src_paths[slot][0] = '\0';
        return load_shader(g->lib_paths[slot], slot, &g->lib_handles[slot], &shader_slots[slot]);
    }
};

TEST_F(FaultChild, DISABLED_Run)
{
    const std::string mode = std::getenv("LX_FAULT_MODE");
    const char* lib = std::getenv("LX_FAULT_LIB");
    constexpr int kSize = 16;
    make_pass(PASS_MAIN, kSize, kSize, 0, false);
    g->frame_request = 0;
    if (std::strcmp(std::getenv("LX_FAULT_EARLIER"), "1") == 0) {
        struct sigaction sa {};
        sa.sa_handler = earlier_handler;
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &sa, nullptr), 0);
    }
    ASSERT_EQ(fault_report_install(), 1);
    if (mode == "load-b") {
        load(lib, PASS_B);
    } else {
        ASSERT_EQ(load(lib, PASS_MAIN), 1);
        ASSERT_EQ(g->lib_handles[PASS_A], g->lib_handles[PASS_MAIN]);
    }
    vec4 c{};
    if (mode == "draw") {
        draw_pass_mainimage(&shader_slots[PASS_MAIN], PASS_MAIN, kSize, kSize);
    } else if (mode == "call") {
        shader_slots[PASS_MAIN].mainImage(&c, vec2{0.5f, 0.5f});
    } else if (mode == "host") {
        const long page = sysconf(_SC_PAGESIZE);
        void* locked = mmap(nullptr, (size_t)page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(locked, MAP_FAILED);
        *static_cast<volatile int*>(locked) = 1;
    } else if (mode == "host-exit") {
        std::exit(kHostExit);
    } else if (mode == "raise") {
        raise(SIGSEGV);
    } else if (mode == "unloaded") {
        const mainimage_fn stale = shader_slots[PASS_MAIN].mainImage;
        unload_shader_dll(&shader_slots[PASS_MAIN], &g->lib_handles[PASS_MAIN]);
        stale(&c, vec2{0.5f, 0.5f});
    }
    std::fprintf(stderr, "the child survived mode %s\n", mode.c_str());
    std::_Exit(kChildSurvived);
}

} // namespace
