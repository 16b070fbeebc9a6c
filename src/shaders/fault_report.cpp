/* fault_report.cpp - the fatal-signal handler that names a crashing shader, and
 * the exit hook that names a shader calling exit().
 *
 * The handler may run on any thread in any state (holding malloc's lock, in the
 * middle of stdio), so it only reads the fixed table below through atomics,
 * builds its line on the stack and writes it with write(2). The table is
 * written by the loader on the main thread, possibly while a handler reads it
 * on another: every entry is a small sequence lock, and a reader that sees a
 * writer at work simply does not name that library.
 */
#include "shaders/fault_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "core/app_state.h"
#include "shaders/runtime.h"

namespace {

static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<void*>::is_always_lock_free && std::atomic<char>::is_always_lock_free,
              "the signal handler reads the table through lock-free atomics only");

struct fault_signal {
    int number;
    const char* name;
};

constexpr fault_signal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
constexpr size_t kSignalCount = std::size(kSignals);

/* What handled each signal before us; read by the handler only once installed
 * is set, after all of them are written. */
struct sigaction previous[kSignalCount];
std::atomic<bool> installed{false};

/* One registered library: the span of its loaded segments and the text the
 * message shows. seq is odd while the main thread rewrites the entry. */
struct library_entry {
    std::atomic<uint32_t> seq{0};
    std::atomic<void*> handle{nullptr};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<int> slot{-1};
    std::atomic<char> path[LX_PATH_SIZE];
};

library_entry table[FAULT_REPORT_LIBRARIES];
/* Serialises the writers (install, add, remove); the handler never takes it. */
std::mutex table_writer;

void entry_write(library_entry& e, void* handle, uintptr_t begin, uintptr_t end, int slot,
                 const char* path)
{
    /* Release stores and acquire loads throughout instead of fences, which
     * ThreadSanitizer does not model: a reader that sees any new field then
     * also sees the odd sequence number. */
    const uint32_t s = e.seq.load(std::memory_order_relaxed);
    e.seq.store(s + 1, std::memory_order_relaxed);
    e.handle.store(handle, std::memory_order_release);
    e.begin.store(begin, std::memory_order_release);
    e.end.store(end, std::memory_order_release);
    e.slot.store(slot, std::memory_order_release);
    size_t i = 0;
    for (; path && path[i] && i + 1 < LX_PATH_SIZE; i++)
        e.path[i].store(path[i], std::memory_order_release);
    e.path[i].store('\0', std::memory_order_release);
    e.seq.store(s + 2, std::memory_order_release);
}

/* A consistent copy of the entry whose span holds pc. */
struct library_view {
    void* handle;
    int slot;
    char path[LX_PATH_SIZE];
};

bool entry_read_if_holds(const library_entry& e, uintptr_t pc, library_view* v)
{
    const uint32_t s = e.seq.load(std::memory_order_acquire);
    if (s & 1)
        return false;
    if (pc < e.begin.load(std::memory_order_acquire) || pc >= e.end.load(std::memory_order_acquire))
        return false;
    v->handle = e.handle.load(std::memory_order_acquire);
    v->slot = e.slot.load(std::memory_order_acquire);
    size_t i = 0;
    for (; i + 1 < LX_PATH_SIZE && (v->path[i] = e.path[i].load(std::memory_order_acquire)); i++) {
    }
    v->path[i] = '\0';
    return v->handle && e.seq.load(std::memory_order_relaxed) == s;
}

bool library_find(uintptr_t pc, library_view* v)
{
    for (const library_entry& e : table)
        if (entry_read_if_holds(e, pc, v))
            return true;
    return false;
}

/* Every segment the dynamic loader mapped for the library lies in one span:
 * it reserves the whole extent at once and keeps the holes between segments
 * inaccessible, so nothing else is ever mapped inside. */
struct span_search {
    const char* name;
    uintptr_t base;
    uintptr_t begin;
    uintptr_t end;
};

int span_visit(dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<span_search*>(data);
    if (info->dlpi_addr != s->base || !info->dlpi_name || std::strcmp(info->dlpi_name, s->name))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        s->begin = std::min<uintptr_t>(s->begin, info->dlpi_addr + ph.p_vaddr);
        s->end = std::max<uintptr_t>(s->end, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    }
    return 1;
}

bool library_span(void* handle, uintptr_t* begin, uintptr_t* end)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return false;
    span_search s{map->l_name, map->l_addr, UINTPTR_MAX, 0};
    dl_iterate_phdr(span_visit, &s);
    *begin = s.begin;
    *end = s.end;
    return s.begin < s.end;
}

/* ---- the handler ------------------------------------------------------------ */

uintptr_t context_pc(const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (uintptr_t)uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

/* A line built on the stack; text past its end is dropped, the newline kept. */
struct line_buffer {
    char text[LX_PATH_SIZE + 160];
    size_t len = 0;

    void put(const char* s)
    {
        while (*s && len + 1 < sizeof text)
            text[len++] = *s++;
    }
};

void write_all(const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= (size_t)w;
    }
}

/* "Lumivex: <before><path> (<slots>)<after>" on stderr in one write. */
void report(const char* before, const library_view& v, const char* after)
{
    line_buffer out;
    out.put("Lumivex: ");
    out.put(before);
    out.put(v.path);
    out.put(" (");
    bool named = false;
    for (int k = 0; g && k < SHADER_SLOT_COUNT; k++) {
        if (g->lib_handles[k] != v.handle)
            continue;
        out.put(named ? " + " : "");
        out.put(slot_names[k]);
        named = true;
    }
    /* Not in any slot yet: the loader was trying it (its set_pass_config). */
    if (!named) {
        out.put("loading into ");
        out.put(v.slot >= 0 && v.slot < SHADER_SLOT_COUNT ? slot_names[v.slot] : "no slot");
    }
    out.put(")");
    out.put(after);
    out.text[out.len++] = '\n';
    write_all(out.text, out.len);
}

/* 0 nothing said, 1 a thread is writing, 2 written. Every worker running the
 * shader faults (or calls exit) at once; one line is enough, and none may end
 * the process before that line is out. */
std::atomic<int> report_state{0};
constexpr int kReportWaitMs = 2000;

void report_once(const char* before, const library_view& v, const char* after)
{
    int expected = 0;
    if (report_state.compare_exchange_strong(expected, 1)) {
        report(before, v, after);
        report_state.store(2);
        return;
    }
    const timespec pause{0, 1000 * 1000};
    for (int i = 0; i < kReportWaitMs && report_state.load() != 2; i++)
        nanosleep(&pause, nullptr);
}

/* The fault goes where it would have gone without us: to the handler found at
 * install time, else the default action. A fault raised by the hardware comes
 * back as soon as the handler returns; a sent one is sent again. */
void pass_on(size_t i, int sig, siginfo_t* info, void* context)
{
    const struct sigaction& old = previous[i];
    if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        if (old.sa_flags & SA_SIGINFO)
            old.sa_sigaction(sig, info, context);
        else
            old.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (info->si_code <= 0)
        raise(sig);
}

void fault_handler(int sig, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    size_t i = 0;
    while (i < kSignalCount && kSignals[i].number != sig)
        i++;
    if (i == kSignalCount || !installed.load(std::memory_order_acquire))
        return;
    library_view v;
    if (library_find(context_pc(context), &v)) {
        /* No snprintf here: it is not safe in a signal handler. */
        line_buffer before;
        before.put(kSignals[i].name);
        before.put(" in shader library ");
        before.text[before.len] = '\0';
        report_once(before.text, v, "");
    }
    pass_on(i, sig, info, context);
    errno = saved_errno;
}

/* ---- exit() called by a shader ------------------------------------------------ */

/* Return addresses looked at for a shader's code: the hook, the C library's exit
 * and the shader's own calls come first. */
constexpr int kCallerDepth = 64;

/* The registered library whose code called into the running exit(). */
bool library_on_stack(library_view* v)
{
    void* pcs[kCallerDepth];
    const int n = backtrace(pcs, kCallerDepth);
    /* A return address follows its call, which may be the last instruction of
     * the library's code (exit does not return): the byte before is looked up. */
    for (int i = 0; i < n; i++)
        if (library_find((uintptr_t)pcs[i] - 1, v))
            return true;
    return false;
}

/* exit() from shader code would end the program with the shader's code, often
 * 0, and nothing said. The program's own exit() stands in front of the C
 * library's for everyone (a shader library binds to the program's symbols
 * first): a call that comes from a registered library's code is named once and
 * ends the process with FAULT_REPORT_EXIT_CALLED; any other goes on to the C
 * library's exit as before. The workers of a pass call exit all at once: they
 * must never reach the C library's exit together, whose handler list is not
 * safe for that, so every one of them ends here. */
using exit_fn = void (*)(int);

[[noreturn]] void exit_from_shader(int status, const library_view& v)
{
    char after[96];
    std::snprintf(after, sizeof after, " called exit(%d); the program ends with code %d", status,
                  FAULT_REPORT_EXIT_CALLED);
    report_once("shader library ", v, after);
    _exit(FAULT_REPORT_EXIT_CALLED);
}

/* ---- alternate signal stacks ------------------------------------------------- */

/* Large enough for the handler and for a sanitizer's handler it chains to. */
constexpr size_t kAltStackSize = 64 * 1024;

struct alt_stack {
    void* memory = nullptr;
    size_t size = 0;

    ~alt_stack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, size);
    }
};

thread_local alt_stack thread_stack;

} // namespace

extern "C" {

void fault_report_thread_init(void)
{
    stack_t current{};
    if (thread_stack.memory || sigaltstack(nullptr, &current) != 0 ||
        !(current.ss_flags & SS_DISABLE))
        return;
    const size_t size = std::max<size_t>(kAltStackSize, SIGSTKSZ);
    void* memory =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t st{};
    st.ss_sp = memory;
    st.ss_size = size;
    if (sigaltstack(&st, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    thread_stack.memory = memory;
    thread_stack.size = size;
}

int fault_report_install(void)
{
    {
        const std::lock_guard<std::mutex> lock(table_writer);
        if (!installed.load(std::memory_order_relaxed)) {
            for (size_t i = 0; i < kSignalCount; i++)
                if (sigaction(kSignals[i].number, nullptr, &previous[i]) != 0)
                    return 0;
            installed.store(true, std::memory_order_release);
            struct sigaction sa {};
            sa.sa_sigaction = fault_handler;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&sa.sa_mask);
            for (const fault_signal& s : kSignals)
                if (sigaction(s.number, &sa, nullptr) != 0)
                    return 0;
        }
    }
    fault_report_thread_init();
    return 1;
}

int fault_report_add(void* library, const char* path, int slot)
{
    uintptr_t begin, end;
    if (!library || !library_span(library, &begin, &end))
        return 0;
    const std::lock_guard<std::mutex> lock(table_writer);
    library_entry* target = nullptr;
    for (library_entry& e : table)
        if (e.handle.load(std::memory_order_relaxed) == library)
            target = &e;
    for (library_entry& e : table)
        if (!target && !e.handle.load(std::memory_order_relaxed))
            target = &e;
    if (!target)
        return 0;
    entry_write(*target, library, begin, end, slot, path);
    return 1;
}

void fault_report_remove(void* library)
{
    if (!library)
        return;
    const std::lock_guard<std::mutex> lock(table_writer);
    for (library_entry& e : table)
        if (e.handle.load(std::memory_order_relaxed) == library)
            entry_write(e, nullptr, 0, 0, -1, "");
}

LX_API void exit(int status) noexcept
{
    library_view v;
    if (installed.load(std::memory_order_acquire) && library_on_stack(&v))
        exit_from_shader(status, v);
    static const auto next = reinterpret_cast<exit_fn>(dlsym(RTLD_NEXT, "exit"));
    next(status);
    _exit(status); /* not reached */
}

} // extern "C"
