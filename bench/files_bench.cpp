/* The file browser over one folder of 100,000 empty files (made once per
 * process in a temporary folder, removed at exit): a listing with its name
 * sort beside a plain loop making the same calls, the size, date and name sort
 * toggles, a search with few and with every row a hit, and one File Selector
 * frame drawn and converted on a headless toolkit context. Also the rows' name
 * sort of a few thousand rows in memory beside std::sort of the same names.
 *
 * Every tenth name carries its number unpadded ("file_40.txt" beside
 * "file_000041.txt"), so the natural order differs from the byte order. The
 * files are empty, so the size sort sees equal keys; the modification times
 * are spread over a day in a scattered order, so the date sort has work. */
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "config/gui_colors.h"
#include "core/app_state.h"
#include "files/files.h"
#include "frame_converter.h"
#include "gui/nuklear_sdl.h"
#include "math/natsort.h"
#include "support/gui_fixture.h"
#include "windows/windows.h"

namespace {

constexpr int kFileCount = 100000;
constexpr int win_w = 1200, win_h = 565;

/* The folder, made on first use and removed when the process ends. */
struct big_folder {
    std::string dir;
    std::vector<std::string> names;
    bool ok = false;

    big_folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/lx_files_bench_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            return;
        dir = buf.data();
        const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            return;
        const time_t base = std::time(nullptr) - 86400;
        names.reserve(kFileCount);
        char name[64];
        for (int i = 0; i < kFileCount; i++) {
            std::snprintf(name, sizeof name, i % 10 == 0 ? "file_%d.txt" : "file_%06d.txt", i);
            const int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                close(dfd);
                return;
            }
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = base + (time_t)((i * 7919L) % 86400);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            futimens(fd, times);
            close(fd);
            names.emplace_back(name);
        }
        close(dfd);
        ok = true;
    }
    ~big_folder()
    {
        if (dir.empty())
            return;
        for (const std::string& n : names)
            unlink((dir + "/" + n).c_str());
        rmdir(dir.c_str());
    }
    big_folder(const big_folder&) = delete;
    big_folder& operator=(const big_folder&) = delete;
};

const big_folder& folder()
{
    static big_folder f;
    return f;
}

/* The search logs each hit and a listing its row count; the sink keeps the
 * formatting cost and drops the write, so a run does not flood the terminal
 * with 100,000 lines. */
void quiet_log(void*, int, SDL_LogPriority, const char*) {}

struct quiet_logs {
    SDL_LogOutputFunction fn = nullptr;
    void* data = nullptr;
    quiet_logs()
    {
        SDL_LogGetOutputFunction(&fn, &data);
        SDL_LogSetOutputFunction(quiet_log, nullptr);
    }
    ~quiet_logs() { SDL_LogSetOutputFunction(fn, data); }
    quiet_logs(const quiet_logs&) = delete;
    quiet_logs& operator=(const quiet_logs&) = delete;
};

/* ---- listing: the model beside a plain loop ------------------------------------ */

struct plain_row {
    char* path;
    const char* name;
    int64_t size;
    int64_t modified;
};

int plain_name_cmp(const void* a, const void* b)
{
    return StringCompare(static_cast<const plain_row*>(a)->name,
                         static_cast<const plain_row*>(b)->name);
}

/* opendir/readdir, fstatat on the folder's descriptor, one allocation a row
 * (the joined path), regular files and folders kept. */
void plain_scan(std::vector<plain_row>& rows, const char* dir)
{
    for (plain_row& r : rows)
        std::free(r.path);
    rows.clear();
    DIR* d = opendir(dir);
    if (!d)
        return;
    const int dfd = dirfd(d);
    const size_t dir_len = std::strlen(dir);
    while (const struct dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(dfd, name, &st, 0) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        const size_t name_len = std::strlen(name);
        char* path = static_cast<char*>(std::malloc(dir_len + name_len + 2));
        if (!path)
            continue;
        std::memcpy(path, dir, dir_len);
        path[dir_len] = '/';
        std::memcpy(path + dir_len + 1, name, name_len + 1);
        rows.push_back({path, path + dir_len + 1, S_ISDIR(st.st_mode) ? -1 : (int64_t)st.st_size,
                        (int64_t)st.st_mtime});
    }
    closedir(d);
}

struct plain_rows {
    std::vector<plain_row> rows;
    plain_rows() { rows.reserve(16); }
    ~plain_rows()
    {
        for (plain_row& r : rows)
            std::free(r.path);
    }
    plain_rows(const plain_rows&) = delete;
    plain_rows& operator=(const plain_rows&) = delete;
};

struct model_rows {
    dynarr_file files{};
    model_rows() { files.elem_free = free_file; }
    ~model_rows() { dyn_free_file(&files); }
    model_rows(const model_rows&) = delete;
    model_rows& operator=(const model_rows&) = delete;
};

/* The model's name sort of files, through the column toggle as the File
 * Selector does it: from name descending with nothing selected, so the toggle
 * does nothing but sort. The rows are lent to a browser record meanwhile. */
class model_sorter {
  public:
    model_sorter() { std::memset(fd_.get(), 0, sizeof(filedeck)); }
    void name_sort(dynarr_file* files)
    {
        filedeck* fd = fd_.get();
        fd->files = *files;
        fd->sort_code = FDK_NAME_DOWN;
        fd->compare_fn = filename_cmp_gt;
        fd->selection = -1;
        fdk_sort_toggle(fd, 0);
        *files = fd->files;
    }

  private:
    std::unique_ptr<filedeck> fd_{new filedeck};
};

bool check_folder(benchmark::State& state)
{
    if (folder().ok)
        return true;
    state.SkipWithError("the 100,000-file folder could not be made");
    return false;
}

/* fdk_scandir then the name sort, as switch_dir lists a folder. */
void BM_FilesScanSortModel(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    model_rows m;
    model_sorter sorter;
    quiet_logs logs;
    for (auto _ : state) {
        fdk_scandir(&m.files, folder().dir.c_str(), nullptr, 0, 0, 0);
        sorter.name_sort(&m.files);
        benchmark::DoNotOptimize(m.files.a);
    }
    state.counters["rows"] = (double)m.files.size;
}
BENCHMARK(BM_FilesScanSortModel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FilesScanSortPlain(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    plain_rows p;
    for (auto _ : state) {
        plain_scan(p.rows, folder().dir.c_str());
        std::qsort(p.rows.data(), p.rows.size(), sizeof(plain_row), plain_name_cmp);
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.counters["rows"] = (double)p.rows.size();
}
BENCHMARK(BM_FilesScanSortPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/* The two halves apart, to tell which one a gap comes from. */
void BM_FilesScanModel(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    model_rows m;
    quiet_logs logs;
    for (auto _ : state) {
        fdk_scandir(&m.files, folder().dir.c_str(), nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(m.files.a);
    }
    state.counters["rows"] = (double)m.files.size;
}
BENCHMARK(BM_FilesScanModel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FilesScanPlain(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    plain_rows p;
    for (auto _ : state) {
        plain_scan(p.rows, folder().dir.c_str());
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.counters["rows"] = (double)p.rows.size();
}
BENCHMARK(BM_FilesScanPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/* The natural-order name sort from directory order; the rows are put back in
 * directory order untimed before each sort. */
void BM_FilesNameSortModel(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    model_rows m;
    model_sorter sorter;
    fdk_scandir(&m.files, folder().dir.c_str(), nullptr, 0, 0, 0);
    const std::vector<file> dir_order(m.files.a, m.files.a + m.files.size);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(m.files.a, dir_order.data(), dir_order.size() * sizeof(file));
        state.ResumeTiming();
        sorter.name_sort(&m.files);
        benchmark::DoNotOptimize(m.files.a);
    }
}
BENCHMARK(BM_FilesNameSortModel)->Unit(benchmark::kMillisecond);

void BM_FilesNameSortPlain(benchmark::State& state)
{
    if (!check_folder(state))
        return;
    plain_rows p;
    plain_scan(p.rows, folder().dir.c_str());
    const std::vector<plain_row> dir_order = p.rows;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(p.rows.data(), dir_order.data(), dir_order.size() * sizeof(plain_row));
        state.ResumeTiming();
        std::qsort(p.rows.data(), p.rows.size(), sizeof(plain_row), plain_name_cmp);
        benchmark::DoNotOptimize(p.rows.data());
    }
}
BENCHMARK(BM_FilesNameSortPlain)->Unit(benchmark::kMillisecond);

/* ---- the name sort of a few thousand rows beside std::sort of the names ---------- */

/* Names in the folder's pattern (every tenth number unpadded) under one folder,
 * in a scattered order, as the model's rows and as plain strings. */
struct memory_rows {
    model_rows m;
    std::vector<file> scattered;
    std::vector<std::string> names;
    std::vector<const char*> name_ptrs;

    explicit memory_rows(int count)
    {
        char path[96];
        for (int i = 0; i < count; i++) {
            const int n = (int)((i * 7919L) % count);
            std::snprintf(path, sizeof path,
                          n % 10 == 0 ? "/tmp/lx_rows/file_%d.txt" : "/tmp/lx_rows/file_%06d.txt",
                          n);
            file row{};
            row.path = strdup(path);
            if (!row.path)
                std::abort();
            row.name = row.path + std::strlen("/tmp/lx_rows/");
            if (!dyn_pushm_file(&m.files, &row))
                std::abort();
            names.emplace_back(row.name);
        }
        scattered.assign(m.files.a, m.files.a + m.files.size);
        for (const std::string& n : names)
            name_ptrs.push_back(n.c_str());
    }
};

void BM_FilesRowsNameSort(benchmark::State& state)
{
    memory_rows r((int)state.range(0));
    model_sorter sorter;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(r.m.files.a, r.scattered.data(), r.scattered.size() * sizeof(file));
        state.ResumeTiming();
        sorter.name_sort(&r.m.files);
        benchmark::DoNotOptimize(r.m.files.a);
    }
    if (StringCompare(r.m.files.a[0].name, r.m.files.a[1].name) > 0)
        state.SkipWithError("the rows are not in name order");
}
BENCHMARK(BM_FilesRowsNameSort)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_FilesPlainNameSort(benchmark::State& state)
{
    memory_rows r((int)state.range(0));
    std::vector<const char*> names = r.name_ptrs;
    for (auto _ : state) {
        state.PauseTiming();
        names = r.name_ptrs;
        state.ResumeTiming();
        std::sort(names.begin(), names.end(),
                  [](const char* a, const char* b) { return StringCompare(a, b) < 0; });
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_FilesPlainNameSort)->Arg(5000)->Unit(benchmark::kMicrosecond);

/* ---- the browser: sort toggles and search -------------------------------------- */

/* The program's browser record (g->browser) listing the folder in name order,
 * the first row selected; put back as it was afterwards. */
struct browser_record {
    std::unique_ptr<unsigned char[]> saved{new unsigned char[sizeof(filedeck)]};
    filedeck* fd = &g->browser;
    std::vector<file> name_order;
    quiet_logs logs;

    browser_record()
    {
        std::memcpy(saved.get(), fd, sizeof(filedeck));
        init_filedeck(fd, nullptr, 0, folder().dir.c_str(), nullptr, nullptr);
        name_order.assign(fd->files.a, fd->files.a + fd->files.size);
    }
    ~browser_record()
    {
        free_filedeck(fd);
        std::memcpy((void*)fd, saved.get(), sizeof(filedeck));
    }
    browser_record(const browser_record&) = delete;
    browser_record& operator=(const browser_record&) = delete;

    /* Name order again, the first row selected, no search shown. */
    void reset(int sort_code)
    {
        std::memcpy(fd->files.a, name_order.data(), name_order.size() * sizeof(file));
        fd->sort_code = sort_code;
        fd->compare_fn = fdk_comparators[FDK_NAME_UP];
        fd->showing_matches = 0;
        fd->matches.size = 0;
        fd->selection = 0;
    }
};

/* One click on a column header from name order: the column's ascending sort,
 * with the selected row found again. Name is clicked from name descending so
 * that it sorts too. */
void BM_FilesSortToggle(benchmark::State& state, int column)
{
    if (!check_folder(state))
        return;
    browser_record b;
    const int from = column == 0 ? FDK_NAME_DOWN : FDK_NAME_UP;
    for (auto _ : state) {
        state.PauseTiming();
        b.reset(from);
        if (column == 0) /* descending rows, as the state says */
            std::qsort(b.fd->files.a, (size_t)b.fd->files.size, sizeof(file), filename_cmp_gt);
        state.ResumeTiming();
        fdk_sort_toggle(b.fd, column);
        benchmark::DoNotOptimize(b.fd->files.a);
    }
    if (b.fd->sort_code != column * 2)
        state.SkipWithError("the toggle did not sort ascending");
    state.counters["rows"] = (double)b.fd->files.size;
}
BENCHMARK_CAPTURE(BM_FilesSortToggle, Size, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilesSortToggle, Modified, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilesSortToggle, Name, 0)->Unit(benchmark::kMillisecond);

/* fdk_search_filenames over the rows: a text that a handful of names hold, and
 * one that every name holds (each hit logged, see quiet_log). */
void BM_FilesSearch(benchmark::State& state, const char* text)
{
    if (!check_folder(state))
        return;
    browser_record b;
    std::snprintf(b.fd->search_text, sizeof b.fd->search_text, "%s", text);
    for (auto _ : state) {
        b.fd->search_len = (int32_t)std::strlen(text);
        fdk_search_filenames(b.fd);
        benchmark::DoNotOptimize(b.fd->matches.a);
    }
    state.counters["hits"] = (double)b.fd->matches.size;
}
BENCHMARK_CAPTURE(BM_FilesSearch, FewHits, "FILE_0777")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilesSearch, AllHits, ".txt")->Unit(benchmark::kMillisecond);

/* ---- the File Selector frame --------------------------------------------------- */

/* One frame of the File Selector at 1200 x 565 with the program's theme, the
 * pointer resting over the list, either at the top of the listing or scrolled
 * to its middle, then converted to vertices. */
void BM_FilesSelectorFrame(benchmark::State& state, bool middle)
{
    if (!check_folder(state))
        return;
    browser_record b;
    gui_fixture ui;
    nk_set_display_size(&ui.ctx, win_w, win_h);
    ui.ctx.delta_time_seconds = 1.0f / 60;
    set_gui_theme(&ui.ctx, THEME_FRAGCOORD);
    filedeck* fd = b.fd;
    auto build = [fd](nk_context* ctx) { do_filedeck(fd, ctx, win_w, win_h); };
    const float rest_x = 700, rest_y = 300;
    ui.frame({gui_move(rest_x, rest_y)}, build);
    if (middle) {
        fd->selection = kFileCount / 2;
        fd->scroll_to_selected = 1;
    }
    for (int i = 0; i < 4; i++)
        ui.frame({}, build);
    bool found = false;
    const std::string want = fd->files.a[fd->selection].name;
    for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
        found = found || c.text == want;
    if (!found) {
        state.SkipWithError("the selected row is not drawn");
        return;
    }
    frame_converter conv;
    size_t bytes = 0;
    for (auto _ : state) {
        ui.frame({}, build);
        bytes = conv.run(&ui.ctx);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["commands"] = (double)ui.commands().size();
    state.counters["vertex_bytes"] = (double)bytes;
}
BENCHMARK_CAPTURE(BM_FilesSelectorFrame, Top, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FilesSelectorFrame, Middle, true)->Unit(benchmark::kMicrosecond);

} // namespace
