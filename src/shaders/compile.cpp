/* compile.cpp - compiles shader sources with the outside compiler, opens files
 * into slots and watches the displayed slot's file for changes.
 *
 * The compile command is expanded from a user-editable template and run through
 * /bin/sh so that templates may use pipes and &&. The paths never become shell
 * text: they reach the shell as its positional parameters, so no character in a
 * file name can change what the command does. The expanded text is only shown.
 */
#include "shaders/compile.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "platform/lx_time.h"
#include "shaders/channels.h"
#include "shaders/runtime.h"

extern char** environ;

namespace {

constexpr const char* kLibraryExt = ".so";
/* LLVM's OpenMP runtime beside the program, and the name shader libraries that
 * use OpenMP need it under. */
constexpr const char* kShaderOmpPath = "libs/libomp.so";
constexpr const char* kShaderOmpSoname = "libomp.so.5";
constexpr size_t kFastMathLen = sizeof COMPILE_FAST_MATH_SUFFIX - 1;
static_assert(kFastMathLen == 31);

/* The templates' relative paths name the folders beside the program, which runs
 * from its own folder: src/ (lumivex.h and the OVO flavour's ovo_math.cpp), libs/
 * (LLVM's OpenMP runtime: zig's clang emits calls into it that the program's GCC
 * runtime lacks; --as-needed keeps it out of shaders that use no OpenMP) and
 * shaders/<flavour>. Host symbols are left undefined: a shader library resolves
 * them against the program's exports when it is loaded. */
#define LX_OMP_LINK "-Wl,--as-needed -Llibs -lomp"
/* -Bsymbolic: a shader's own function is never replaced by a host export of the
 * same name. zig's clang emits no GNU-unique symbols, so a closed C++ shader
 * really unloads and a reload runs the new code. */
#define LX_SHARED "-shared -fPIC -fopenmp -Wl,-Bsymbolic"
#define LX_DEBUG_FLAGS                                                                             \
    "-g -Isrc -Wall -Wextra -Wno-missing-field-initializers -Wno-unused-parameter "                \
    "-Wno-unknown-pragmas -DDEBUG -DUSING_UMBRIX"
/* The GLM and OVO flavours are C++ whatever the source's extension; the driver
 * alone would compile a .c file as C. */
#define LX_AS_CXX "-x c++ %s -x none"
#define LX_OPT_FLAGS "-O3 -march=native -Isrc -DNDEBUG -DUSING_UMBRIX"

/* [debug, optimized][flavour] */
constexpr const char* kDefaultTemplates[2][COMPILE_FLAVOR_COUNT] = {
    {
        "\"%z\" %c " LX_DEBUG_FLAGS " " LX_SHARED " -o %o %s -fopenmp " LX_OMP_LINK
        " -Lshaders/ugl_c",
        "\"%z\" c++ " LX_DEBUG_FLAGS " " LX_SHARED " -o %o " LX_AS_CXX " -fopenmp " LX_OMP_LINK
        " -Lshaders/glm",
        "\"%z\" c++ -std=gnu++20 " LX_DEBUG_FLAGS " -DUSE_OVO_MATH " LX_SHARED " -o %o " LX_AS_CXX
        " src/ovo_math.cpp -fopenmp " LX_OMP_LINK " -Lshaders/ovo",
    },
    {
        "\"%z\" %c " LX_OPT_FLAGS " " LX_SHARED " -o %o %s -fopenmp " LX_OMP_LINK
        " -Lshaders/ugl_c",
        "\"%z\" c++ " LX_OPT_FLAGS " " LX_SHARED " -o %o " LX_AS_CXX " -fopenmp " LX_OMP_LINK
        " -Lshaders/glm",
        "\"%z\" c++ -std=gnu++20 " LX_OPT_FLAGS " -DUSE_OVO_MATH " LX_SHARED " -o %o " LX_AS_CXX
        " src/ovo_math.cpp -fopenmp " LX_OMP_LINK " -Lshaders/ovo",
    },
};

/* Guards the slot file block, reload_stat_failed and the pending stat report
 * between the main thread and the watcher on SDL's timer thread. Recursive: the
 * loader's writers take it themselves and are also called with it held. */
std::recursive_mutex watch_mutex;
char stat_report_path[LX_PATH_SIZE];
bool stat_report_pending = false;

/* A changed library the watcher saw on its last tick. A linker or a copy writes a
 * library in pieces, and loading one half-written maps past its end: a changed
 * library is reloaded only once size and time have held still for a whole tick.
 * A changed source is compiled at once: a half-written one only fails to compile,
 * and the rest of the write changes its time again. */
struct seen_change {
    char path[LX_PATH_SIZE];
    int64_t mtime;
    int64_t size;
    bool valid;
};
seen_change last_change{};

/* The request flags are also raised by the GUI without the lock. */
int32_t flag_load(int32_t& f) { return std::atomic_ref<int32_t>(f).load(); }
void flag_store(int32_t& f, int32_t v) { std::atomic_ref<int32_t>(f).store(v); }

const char* extension_of(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot ? dot : "";
}

bool is_cxx_source(const char* path)
{
    const char* ext = extension_of(path);
    for (const char* e : {".cpp", ".cc", ".cxx"})
        if (strcasecmp(ext, e) == 0)
            return true;
    return false;
}

/* Modification time in nanoseconds since the epoch, so that two saves within one
 * second are told apart; false when the file cannot be stat'ed. */
bool file_mtime_ns(const char* path, int64_t* out)
{
    struct stat st {};
    if (stat(path, &st) != 0)
        return false;
    *out = (int64_t)st.st_mtim.tv_sec * LX_NS_PER_SECOND + st.st_mtim.tv_nsec;
    return true;
}

/* Walks a template once: plain characters go to put_char, placeholders to
 * put_text (%c, %%) or put_path (%z = 0, %s = 1, %o = 2); false as soon as one
 * of them refuses. A '%' before any other character, or at the end, is plain. */
template <class C, class T, class P>
bool walk_template(const char* tmpl, const char* src, C put_char, T put_text, P put_path)
{
    for (const char* p = tmpl; *p; p++) {
        const char next = p[0] == '%' ? p[1] : '\0';
        bool ok;
        switch (next) {
        case 'z':
            ok = put_path(0);
            break;
        case 's':
            ok = put_path(1);
            break;
        case 'o':
            ok = put_path(2);
            break;
        case 'c':
            ok = put_text(is_cxx_source(src) ? "c++" : "cc");
            break;
        case '%':
            ok = put_text("%");
            break;
        default:
            if (!put_char(*p))
                return false;
            continue;
        }
        if (!ok)
            return false;
        p++;
    }
    return true;
}

/* The command as the shell receives it: every path placeholder becomes a reference
 * to positional parameter $1 (compiler), $2 (source) or $3 (output), quoted for
 * the quoting context the template has at that point. */
std::string shell_script(const char* tmpl, const char* src)
{
    enum { PLAIN, SINGLE, DOUBLE } quote = PLAIN;
    bool escaped = false;
    std::string s;
    auto put_char = [&](char c) {
        s += c;
        if (escaped)
            escaped = false;
        else if (c == '\\' && quote != SINGLE)
            escaped = true;
        else if (c == '\'' && quote != DOUBLE)
            quote = quote == SINGLE ? PLAIN : SINGLE;
        else if (c == '"' && quote != SINGLE)
            quote = quote == DOUBLE ? PLAIN : DOUBLE;
        return true;
    };
    auto put_text = [&](const char* t) {
        for (; *t; t++)
            put_char(*t);
        return true;
    };
    auto put_path = [&](int k) {
        const std::string ref = "${" + std::to_string(k + 1) + "}";
        /* After a backslash, a line continuation takes the escape, which would
         * otherwise fall on the quote opening the reference. */
        if (escaped)
            s += '\n';
        escaped = false;
        if (quote == DOUBLE)
            s += ref;
        else if (quote == SINGLE)
            s += "'\"" + ref + "\"'";
        else
            s += "\"" + ref + "\"";
        return true;
    };
    walk_template(tmpl, src, put_char, put_text, put_path);
    return s;
}

bool is_shell_name(const std::string& w)
{
    if (w == "$SHELL" || w == "${SHELL}")
        return true;
    const size_t slash = w.rfind('/');
    const std::string base = slash == std::string::npos ? w : w.substr(slash + 1);
    for (const char* n :
         {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "yash", "posh", "csh", "tcsh", "fish"})
        if (base == n)
            return true;
    return false;
}

/* The path placeholder ('z', 's' or 'o') that the template hands to a second
 * shell, or '\0'. Quoting the path for the first shell cannot protect it once
 * `eval` or `sh -c` parses it again, so any placeholder after either of them
 * counts. Words are read loosely on purpose: quotes and backslashes are dropped
 * and quoted text splits too, so that no quoting hides the second shell; the
 * price is that a harmless `echo 'sh -c' ... %s` is refused as well. */
char second_shell_placeholder(const char* tmpl, const char* src)
{
    enum { NONE, SHELL, SHELL_OPTION_ARG, ARMED } state = NONE;
    std::string word;
    char found = '\0';
    auto end_word = [&] {
        const std::string w = std::move(word);
        word.clear();
        if (w.empty() || state == ARMED)
            return;
        if (w == "eval")
            state = ARMED;
        else if (state == SHELL_OPTION_ARG)
            state = SHELL;
        else if (state == SHELL && w.size() > 1 && (w[0] == '-' || w[0] == '+')) {
            if (w[1] == '-')
                return; /* a long option */
            if (w[0] == '-' && w.find('c') != std::string::npos)
                state = ARMED;
            else if (w.back() == 'o' || w.back() == 'O')
                state = SHELL_OPTION_ARG; /* -o errexit */
        } else
            state = is_shell_name(w) ? SHELL : NONE;
    };
    auto put_char = [&](char c) {
        if (c == '\'' || c == '"' || c == '\\')
            return true;
        if (std::strchr(" \t\r\n;&|()<>`", c)) {
            end_word();
            if (c != ' ' && c != '\t' && state != ARMED)
                state = NONE; /* the command ended */
            return true;
        }
        word += c;
        return true;
    };
    auto put_text = [&](const char* t) {
        for (; *t; t++)
            put_char(*t);
        return true;
    };
    auto put_path = [&](int k) {
        if (state == ARMED) {
            found = "zso"[k];
            return false;
        }
        word += '\x01'; /* a path: part of the word, never a name */
        return true;
    };
    walk_template(tmpl, src, put_char, put_text, put_path);
    return found;
}

/* Starts script with /bin/sh -c and the three paths as $1..$3; own_group puts the
 * shell and what it runs in a process group of their own, which can be ended as
 * one. False (errno set) when the shell could not be started. */
bool spawn_shell(const std::string& script, const char* compiler, const char* src, const char* out,
                 bool own_group, pid_t* pid)
{
    const char* argv[] = {"sh", "-c", script.c_str(), "lumivex-compile", compiler,
                          src,  out,  nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    }
    const int rc = posix_spawn(pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return false;
    }
    return true;
}

/* Reaps the shell: waits for it, or with WNOHANG in flags only looks. 1 when it has
 * ended (*code is the exit code, or the signal number when *signaled is set), 0
 * while it runs, -1 when it cannot be waited for. */
int reap_shell(pid_t pid, int flags, int* code, bool* signaled)
{
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, flags)) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (r == 0)
        return 0;
    *signaled = WIFSIGNALED(status);
    *code = *signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    return 1;
}

bool copy_path(char (&dst)[LX_PATH_SIZE], const char* src)
{
    const size_t n = std::strlen(src);
    if (n >= LX_PATH_SIZE)
        return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

/* The program's folder with its closing '/': base_path once start-up has set it,
 * else SDL's answer, else the working directory. */
std::string program_folder()
{
    if (g->base_path)
        return g->base_path;
    char* sdl_base = SDL_GetBasePath();
    std::string base = sdl_base ? sdl_base : "./";
    SDL_free(sdl_base);
    return base;
}

int served_slot_count(const void* lib)
{
    int n = 0;
    for (void* h : g->lib_handles)
        n += lib && h == lib;
    return n;
}

void reinit_loaded_slot(int slot) { reinit_shader(slot, 1); }

int watch_target_locked(const app_state* a)
{
    /* The timer thread reads the slot index the main thread writes. The builtin
     * loads through a const pointer, which std::atomic_ref<const T> cannot do in
     * C++20 (libc++ refuses it). */
    const int t = __atomic_load_n(&a->cur_slot_idx, __ATOMIC_SEQ_CST);
    if (t < 0 || t >= SHADER_SLOT_COUNT)
        return -1;
    const void* h = a->lib_handles[t];
    if (a->src_paths[t][0] || a->lib_paths[t][0] || !h)
        return t;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        if (a->lib_handles[k] == h && a->lib_paths[k][0])
            return k;
    return -1;
}

/* A compile under way: its shell and the paths it reads and writes. */
struct compile_job {
    pid_t pid;
    int slot;
    char src[LX_PATH_SIZE];
    char out[LX_PATH_SIZE];
};

/* Checks, expands and logs the slot's compile command and starts it; false, told
 * with gui_error, when it cannot run. */
bool compile_begin(int slot, bool own_group, compile_job* job)
{
    if (slot < 0 || slot >= SHADER_SLOT_COUNT)
        return false;
    const char* src = g->src_paths[slot];
    if (!src[0])
        return false;
    char out[LX_PATH_SIZE];
    if (!source_to_binary_path(src, out, sizeof out)) {
        gui_error("Could not derive binary path from %s", src);
        return false;
    }
    if (!g->compiler_path[0]) {
        gui_error("Cannot compile: zig not found (install zig or place zig/ next to the exe)");
        return false;
    }
    const int directive = shader_source_flavor_directive(src);
    int flavor = directive >= 0 ? directive : g->prefs.compile_flavor;
    if (flavor < 0 || flavor >= COMPILE_FLAVOR_COUNT)
        flavor = COMPILE_UGL;
    const bool optimized = g->compile_optimized_on != 0;
    const char* tmpl = g->prefs.compile_cmds[optimized ? 1 : 0][flavor];
    if (const char k = second_shell_placeholder(tmpl, src)) {
        gui_error("Compile command hands %%%c to a second shell (sh -c / eval): refused", k);
        return false;
    }

    char shown[COMPILE_CMD_SIZE];
    if (!expand_compile_cmd(tmpl, src, out, shown, sizeof shown)) {
        gui_error("Compile command too long after expansion");
        return false;
    }
    std::string script = shell_script(tmpl, src);
    if (optimized && g->compile_fast_math_on) {
        if (std::strlen(shown) + kFastMathLen + 1 > sizeof shown) {
            gui_error("Compile command too long after expansion");
            return false;
        }
        std::strcat(shown, COMPILE_FAST_MATH_SUFFIX);
        script += COMPILE_FAST_MATH_SUFFIX;
    }

    SDL_Log(directive >= 0 ? "Compile flavor %s (from source first-line directive)"
                           : "Compile flavor %s (preference)",
            compile_flavor_names[flavor]);
    SDL_Log("Compiling shader: %s", shown);

    if (!spawn_shell(script, g->compiler_path, src, out, own_group, &job->pid)) {
        gui_error("Compile failed (could not run /bin/sh: %s): %s", std::strerror(errno), src);
        return false;
    }
    job->slot = slot;
    std::memcpy(job->src, src, LX_PATH_SIZE);
    std::memcpy(job->out, out, LX_PATH_SIZE);
    return true;
}

/* The ended compile (reap_shell's answer): a failure told, the library recorded. */
bool compile_end(const compile_job& job, int reaped, int code, bool signaled)
{
    const char* src = job.src;
    const char* out = job.out;
    if (reaped < 0) {
        gui_error("Compile failed (could not run /bin/sh: %s): %s", std::strerror(errno), src);
        return false;
    }
    if (signaled) {
        gui_error("Compile failed (killed by signal %d): %s", code, src);
        return false;
    }
    if (code != 0) {
        gui_error("Compile failed (exit %d): %s", code, src);
        return false;
    }
    struct stat st {};
    if (stat(out, &st) != 0) {
        gui_error("Compile claimed success but output missing: %s", out);
        return false;
    }
    {
        std::lock_guard lock(watch_mutex);
        std::memcpy(g->lib_paths[job.slot], out, LX_PATH_SIZE);
    }
    gui_error_clear();
    return true;
}

/* A source opened into a slot (shader_open_file) compiles in the background, one
 * at a time, and loads between frames once built. saved_* is what a refused load
 * gives back, as in setup_shader. */
struct open_request {
    bool queued; /* waits for its compile */
    bool built;  /* its library waits for the load */
    bool reload; /* a saved change to the slot's own source, not an open */
    char saved_lib[LX_PATH_SIZE];
    char saved_src[LX_PATH_SIZE];
    int64_t saved_mtime;
    int saved_is_source;
};
open_request opens[SHADER_SLOT_COUNT];
compile_job open_job;
bool open_job_running = false;
bool open_job_dropped = false; /* its slot was opened again meanwhile */

bool open_busy(int slot)
{
    return opens[slot].queued || opens[slot].built || (open_job_running && open_job.slot == slot);
}

/* What a refused load of the slot gives back. */
void save_open_state(int slot)
{
    open_request& o = opens[slot];
    std::memcpy(o.saved_lib, g->lib_paths[slot], LX_PATH_SIZE);
    std::memcpy(o.saved_src, g->src_paths[slot], LX_PATH_SIZE);
    o.saved_mtime = g->mod_times[slot];
    o.saved_is_source = shader_slots[slot].is_source;
}

/* Forgets what the slot's last open still had to do. */
void drop_open(int slot)
{
    opens[slot].queued = opens[slot].built = false;
    if (open_job_running && open_job.slot == slot)
        open_job_dropped = true;
}

/* A combined library a load into a slot replaces there: its name and the
 * slots it served, for the warning once the new one is in. */
struct combined_library {
    bool combined = false;
    char name[128] = "";
    char list[SHADER_SLOT_LIST_SIZE] = "";
};

combined_library combined_in(int slot)
{
    combined_library c;
    void* const lib = g->lib_handles[slot];
    c.combined = served_slot_count(lib) >= 2;
    if (c.combined) {
        const shader_slot& s = shader_slots[slot];
        std::snprintf(c.name, sizeof c.name, "%s", s.name ? s.name : "shader");
        shader_slot_list(lib, c.list);
    }
    return c;
}

void warn_combined_unloaded(const combined_library& old, const shader_slot* s, int slot)
{
    if (old.combined)
        gui_error("Warning, loading %s into %s unloads combined shader %s (%s).", s->name,
                  slot_names[slot], old.name, old.list);
}

/* The built library of an opened source into its slot, as setup_shader loads one. */
bool load_opened(int slot)
{
    const open_request& o = opens[slot];
    void* const old_lib = g->lib_handles[slot];
    shader_slot* s = &shader_slots[slot];
    const combined_library old = combined_in(slot);
    if (load_shader(g->lib_paths[slot], slot, &g->lib_handles[slot], s)) {
        if (!o.reload)
            warn_combined_unloaded(old, s, slot);
        reinit_loaded_slot(slot);
        return true;
    }
    if (g->lib_handles[slot] == old_lib) {
        std::memcpy(g->lib_paths[slot], o.saved_lib, LX_PATH_SIZE);
        std::memcpy(g->src_paths[slot], o.saved_src, LX_PATH_SIZE);
        g->mod_times[slot] = o.saved_mtime;
        s->is_source = o.saved_is_source;
    }
    return false;
}

/* The team queries a shader library makes. The default templates link them from
 * LLVM's runtime, which runs a shader's own #pragma omp, while mainImage runs on
 * the program's team (GCC's runtime, apart from the ThreadSanitizer build): asked
 * there, LLVM's would answer 0 of 1 on every worker. So the program exports both
 * names, which a library's references bind to before any runtime's, and they ask
 * LLVM's runtime only within one of its own parallel regions. */
using omp_int_fn = int (*)(void);

struct omp_team_calls {
    omp_int_fn thread_num, num_threads, level;
};

omp_team_calls find_team_calls(void* lib)
{
    return {reinterpret_cast<omp_int_fn>(dlsym(lib, "omp_get_thread_num")),
            reinterpret_cast<omp_int_fn>(dlsym(lib, "omp_get_num_threads")),
            reinterpret_cast<omp_int_fn>(dlsym(lib, "omp_get_level"))};
}

/* The program's own runtime: the definitions next after ours. */
const omp_team_calls& host_team_calls()
{
    static const omp_team_calls calls = find_team_calls(RTLD_NEXT);
    return calls;
}

/* LLVM's runtime when it is a second one beside the program's; set once, on the
 * loader's thread, and kept loaded from then on. */
omp_team_calls shader_calls;
std::atomic<const omp_team_calls*> shader_team{nullptr};

void attach_shader_team(const char* soname)
{
    if (shader_team.load(std::memory_order_acquire))
        return;
    void* lib = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return;
    const omp_team_calls calls = find_team_calls(lib);
    if (calls.thread_num && calls.num_threads && calls.level &&
        calls.thread_num != host_team_calls().thread_num) {
        shader_calls = calls;
        shader_team.store(&shader_calls, std::memory_order_release);
    } else {
        dlclose(lib);
    }
}

/* The runtime whose team runs the calling thread. */
const omp_team_calls& running_team()
{
    const omp_team_calls* s = shader_team.load(std::memory_order_acquire);
    return s && s->level() > 0 ? *s : host_team_calls();
}

} // namespace

extern "C" {

const char* const compile_flavor_names[COMPILE_FLAVOR_COUNT] = {"UGL", "GLM", "OVO"};
int reload_stat_failed = 0;

void shader_watch_lock(void) { watch_mutex.lock(); }
void shader_watch_unlock(void) { watch_mutex.unlock(); }

int is_shader_source_path(const char* path)
{
    if (!path || !*path)
        return 0;
    const char* ext = extension_of(path);
    for (const char* e : {".c", ".cpp", ".cc", ".cxx"})
        if (strcasecmp(ext, e) == 0)
            return 1;
    return 0;
}

int source_to_binary_path(const char* src, char* dst, size_t dst_len)
{
    if (!src || !dst || dst_len <= 3)
        return 0;
    const char* dot = std::strrchr(src, '.');
    if (!dot)
        return 0;
    const size_t stem = (size_t)(dot - src);
    const size_t ext = std::strlen(kLibraryExt);
    if (dst_len < stem + ext + 1)
        return 0;
    std::memmove(dst, src, stem);
    std::memcpy(dst + stem, kLibraryExt, ext + 1);
    return 1;
}

int shader_source_flavor_directive(const char* src)
{
    FILE* f = src ? std::fopen(src, "rb") : nullptr;
    if (!f)
        return -1;
    char line[256];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got)
        return -1;
    const char* p = line;
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    while (*p == ' ' || *p == '\t')
        p++;
    if (p[0] != '/' || p[1] != '/')
        return -1;
    p += 2;
    while (*p == ' ' || *p == '\t')
        p++;
    for (int k = 0; k < COMPILE_FLAVOR_COUNT; k++) {
        if (strncasecmp(p, compile_flavor_names[k], 3) != 0)
            continue;
        const char after = p[3];
        if (after == '\0' || std::strchr("\t\n\r */", after))
            return k;
    }
    return -1;
}

int expand_compile_cmd(const char* tmpl, const char* src, const char* out, char* buf,
                       size_t buf_len)
{
    if (!tmpl || !src || !out || !buf || buf_len == 0)
        return 0;
    const char* paths[3] = {g->compiler_path, src, out};
    size_t pos = 0;
    auto put_text = [&](const char* t) {
        const size_t n = std::strlen(t);
        if (pos + n >= buf_len)
            return false;
        std::memcpy(buf + pos, t, n);
        pos += n;
        return true;
    };
    auto put_char = [&](char c) {
        if (pos + 1 >= buf_len)
            return false;
        buf[pos++] = c;
        return true;
    };
    auto put_path = [&](int k) { return put_text(paths[k]); };
    if (!walk_template(tmpl, src, put_char, put_text, put_path))
        return 0;
    buf[pos] = '\0';
    return 1;
}

int compile_shader_source(int slot)
{
    compile_job job{};
    if (!compile_begin(slot, false, &job))
        return 0;
    int code = 0;
    bool signaled = false;
    const int reaped = reap_shell(job.pid, 0, &code, &signaled);
    return compile_end(job, reaped, code, signaled);
}

int setup_shader(const char* path, int slot)
{
    if (!path || slot < 0 || slot >= SHADER_SLOT_COUNT)
        return 0;
    std::lock_guard lock(watch_mutex);
    void* const old_lib = g->lib_handles[slot];
    shader_slot* s = &shader_slots[slot];
    const combined_library old = combined_in(slot);

    int64_t mtime = 0;
    if (!file_mtime_ns(path, &mtime)) {
        gui_error("Couldn't stat %s", path);
        return 0;
    }
    char saved_lib[LX_PATH_SIZE], saved_src[LX_PATH_SIZE];
    std::memcpy(saved_lib, g->lib_paths[slot], LX_PATH_SIZE);
    std::memcpy(saved_src, g->src_paths[slot], LX_PATH_SIZE);
    const int64_t saved_mtime = g->mod_times[slot];
    const int saved_is_source = s->is_source;
    auto restore = [&] {
        std::memcpy(g->lib_paths[slot], saved_lib, LX_PATH_SIZE);
        std::memcpy(g->src_paths[slot], saved_src, LX_PATH_SIZE);
        g->mod_times[slot] = saved_mtime;
        s->is_source = saved_is_source;
    };

    g->src_paths[slot][0] = '\0';
    s->is_source = 0;
    if (is_shader_source_path(path)) {
        if (!copy_path(g->src_paths[slot], path)) {
            restore();
            gui_error("Could not derive binary path from %s", path);
            return 0;
        }
        g->mod_times[slot] = mtime;
        s->is_source = 1;
        /* A failed compile keeps the source recorded and watched, so that saving
         * it again retries; the running library is untouched. */
        if (!compile_shader_source(slot))
            return 0;
    } else {
        if (!copy_path(g->lib_paths[slot], path)) {
            restore();
            gui_error("Couldn't stat %s", path);
            return 0;
        }
        g->mod_times[slot] = mtime;
    }

    if (load_shader(g->lib_paths[slot], slot, &g->lib_handles[slot], s)) {
        warn_combined_unloaded(old, s, slot);
        reinit_loaded_slot(slot);
        return 1;
    }
    if (g->lib_handles[slot] == old_lib)
        restore();
    return 0;
}

int shader_open_file(const char* path, int slot)
{
    if (!path || slot < 0 || slot >= SHADER_SLOT_COUNT)
        return 0;
    std::lock_guard lock(watch_mutex);
    if (!is_shader_source_path(path)) {
        drop_open(slot);
        return setup_shader(path, slot);
    }
    int64_t mtime = 0;
    if (!file_mtime_ns(path, &mtime)) {
        gui_error("Couldn't stat %s", path);
        return 0;
    }
    if (std::strlen(path) >= LX_PATH_SIZE) {
        gui_error("Could not derive binary path from %s", path);
        return 0;
    }
    open_request& o = opens[slot];
    if (!open_busy(slot))
        save_open_state(slot);
    o.reload = false;
    drop_open(slot);
    copy_path(g->src_paths[slot], path);
    g->mod_times[slot] = mtime;
    shader_slots[slot].is_source = 1;
    o.queued = true;
    return 1;
}

int shader_compile_step(void)
{
    std::lock_guard lock(watch_mutex);
    if (open_job_running) {
        int code = 0;
        bool signaled = false;
        const int reaped = reap_shell(open_job.pid, WNOHANG, &code, &signaled);
        if (reaped == 0)
            return 0;
        open_job_running = false;
        if (!open_job_dropped && compile_end(open_job, reaped, code, signaled))
            opens[open_job.slot].built = true;
    }
    for (int k = 0; k < SHADER_SLOT_COUNT && !open_job_running; k++) {
        if (!opens[k].queued)
            continue;
        /* A failed start keeps the source recorded and watched, as a failed compile. */
        opens[k].queued = false;
        open_job_dropped = false;
        open_job_running = compile_begin(k, true, &open_job);
    }
    for (const open_request& o : opens)
        if (o.built)
            return 1;
    return 0;
}

int serve_shader_open_loads(void)
{
    std::lock_guard lock(watch_mutex);
    int loaded = 0;
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        if (!opens[k].built)
            continue;
        opens[k].built = false;
        loaded |= load_opened(k);
    }
    return loaded;
}

int shader_compile_pending(void)
{
    std::lock_guard lock(watch_mutex);
    if (open_job_running)
        return 1;
    for (const open_request& o : opens)
        if (o.queued || o.built)
            return 1;
    return 0;
}

void shader_compile_cancel(void)
{
    std::lock_guard lock(watch_mutex);
    if (open_job_running) {
        kill(-open_job.pid, SIGKILL);
        int code = 0;
        bool signaled = false;
        reap_shell(open_job.pid, 0, &code, &signaled);
        open_job_running = false;
    }
    for (open_request& o : opens)
        o.queued = o.built = false;
}

int shader_watch_target_slot(void)
{
    std::lock_guard lock(watch_mutex);
    return watch_target_locked(g);
}

Uint32 check_if_modified(void* userdata, SDL_TimerID timer, Uint32 interval)
{
    (void)timer;
    /* The main thread holds the lock while it compiles or loads; this tick is
     * skipped rather than holding up SDL's timer thread. */
    std::unique_lock lock(watch_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return interval;
    app_state* a = userdata ? reinterpret_cast<app_state*>(static_cast<char*>(userdata) -
                                                           offsetof(app_state, lib_paths))
                            : g;
    const int t = watch_target_locked(a);
    if (t < 0)
        return interval;
    if (flag_load(a->req_reload_lib) || flag_load(a->req_compile))
        return interval;
    const bool source = a->src_paths[t][0] != '\0';
    const char* watched = source ? a->src_paths[t] : a->lib_paths[t];
    if (!watched[0] || (!source && !a->lib_handles[t]))
        return interval;

    struct stat st {};
    if (stat(watched, &st) == 0) {
        reload_stat_failed = 0;
        const int64_t mtime = (int64_t)st.st_mtim.tv_sec * LX_NS_PER_SECOND + st.st_mtim.tv_nsec;
        const int64_t size = (int64_t)st.st_size;
        seen_change& seen = last_change;
        if (mtime <= a->mod_times[t]) {
            seen.valid = false;
        } else if (source || (seen.valid && seen.mtime == mtime && seen.size == size &&
                              std::strcmp(seen.path, watched) == 0)) {
            seen.valid = false;
            a->mod_times[t] = mtime;
            flag_store(source ? a->req_compile : a->req_reload_lib, 1);
        } else {
            std::memcpy(seen.path, watched, LX_PATH_SIZE);
            seen.mtime = mtime;
            seen.size = size;
            seen.valid = true;
        }
    } else if (!reload_stat_failed) {
        /* gui_error belongs to the main thread: the report waits for it. */
        std::memcpy(stat_report_path, watched, LX_PATH_SIZE);
        stat_report_pending = true;
        reload_stat_failed = 1;
    }
    return interval;
}

int serve_shader_compile_request(void)
{
    std::lock_guard lock(watch_mutex);
    if (stat_report_pending) {
        stat_report_pending = false;
        gui_error("Timer Couldn't stat %s", stat_report_path);
    }
    if (!flag_load(g->req_compile))
        return 0;
    const int t = watch_target_locked(g);
    if (t >= 0) {
        /* The saved source compiles in the background as an opened one does; a
         * compile of the slot under way is followed by one more. */
        open_request& o = opens[t];
        if (!open_busy(t)) {
            save_open_state(t);
            o.reload = true;
        }
        o.queued = true;
    }
    flag_store(g->req_compile, 0);
    return t >= 0;
}

int serve_shader_file_requests(void)
{
    std::lock_guard lock(watch_mutex);
    serve_shader_compile_request();
    const int t = watch_target_locked(g);
    int loaded = 0;
    if (flag_load(g->req_reload_lib)) {
        if (t >= 0 && g->lib_paths[t][0] &&
            load_shader(g->lib_paths[t], t, &g->lib_handles[t], &shader_slots[t])) {
            reinit_loaded_slot(t);
            loaded = 1;
        }
        flag_store(g->req_reload_lib, 0);
    }
    return loaded;
}

void init_compile_cmd_defaults(void)
{
    for (int k = 0; k < COMPILE_FLAVOR_COUNT; k++)
        reset_compile_flavor_defaults(k);
    g->prefs.compile_optimized = 1;
    g->prefs.compile_fast_math = 0;
    g->prefs.compile_flavor = COMPILE_UGL;
}

void reset_compile_flavor_defaults(int flavor)
{
    if (flavor < 0 || flavor >= COMPILE_FLAVOR_COUNT)
        return;
    for (int kind = 0; kind < 2; kind++)
        std::snprintf(g->prefs.compile_cmds[kind][flavor], COMPILE_TEMPLATE_SIZE, "%s",
                      kDefaultTemplates[kind][flavor]);
}

void find_zig(void)
{
    char* const path = g->compiler_path;
    path[0] = '\0';
    if (const char* env = getenv("PATH")) {
        std::string dirs = env;
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            /* An empty entry means the working directory. */
            std::string dir = dirs.substr(start, end - start);
            std::string cand = (dir.empty() ? std::string(".") : dir) + "/zig";
            struct stat st {};
            if (cand.size() < LX_PATH_SIZE && stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(cand.c_str(), X_OK) == 0) {
                std::memcpy(path, cand.c_str(), cand.size() + 1);
                SDL_Log("Using zig from PATH: %s", path);
                return;
            }
            start = end + 1;
        }
    }
    const std::string folder = program_folder();
    const char* base = folder.c_str();
    const int n = std::snprintf(path, LX_PATH_SIZE, "%szig/zig", base);
    if (n > 0 && (size_t)n < LX_PATH_SIZE && access(path, X_OK) == 0) {
        SDL_Log("Using bundled zig: %s", path);
    } else {
        path[0] = '\0';
        SDL_Log("Warning: zig not found on PATH or at %szig/zig — source compile will fail "
                "until set",
                base);
    }
}

int shader_preload_openmp(void)
{
    static std::once_flag once;
    static int ready = 0;
    std::call_once(once, [] {
        /* A program built on LLVM's runtime already has it: a second copy would
         * run a second set of worker threads beside the first. */
        if (dlopen(kShaderOmpSoname, RTLD_NOW | RTLD_NOLOAD)) {
            ready = 1;
            return;
        }
        const std::string path = program_folder() + kShaderOmpPath;
        /* Kept for the life of the process: a shader's worker threads stay in it. */
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
            ready = 1;
        else
            SDL_Log("OpenMP runtime for shader libraries not loaded: %s", dlerror());
    });
    /* Without libs/ a library brings the system's runtime itself: it answers the
     * calls of those loaded after it. */
    attach_shader_team(kShaderOmpSoname);
    return ready;
}

LX_API int omp_get_thread_num(void) noexcept
{
    const omp_int_fn f = running_team().thread_num;
    return f ? f() : 0;
}

LX_API int omp_get_num_threads(void) noexcept
{
    const omp_int_fn f = running_team().num_threads;
    return f ? f() : 1;
}

} // extern "C"
