/* The file list model on folders each test makes: scanning and filtering,
 * sorting and selection, search, the drive list from a fed mounts table, the
 * path helpers, and names that must stay plain data. */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/scoped_restore.h"

namespace fs = std::filesystem;

namespace {

// Folder tests build real files under a TempDir, list them either by a raw fdk_scandir into a
// dynarr_file or through a Deck, and compare names, sizes and selection with written-out
// expectations. The sorting test instead puts rows in memory with set_rows and judges the toggled
// list against std::stable_sort with the same comparator. Descriptor counts taken before and after
// a scan show whether one stays open. Rows own heap memory, so a bare array is freed by hand at
// the end of its test, while a Deck frees itself and, being declared after the TempDir, goes
// before the folder does.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp overwrites the six X in place, so the template has to be a writable array. It
        // hands back that same buffer, which path copies before the array goes out of scope.
        char tmpl[] = "/tmp/lx_model_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // With an error_code, file system errors are stored instead of thrown. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name, size_t bytes = 0) const
    {
        // Binary mode makes the size on disk exactly bytes. The unnamed stream closes at the end
        // of its statement, so the file is complete when the path is returned. The name may
        // contain a slash if that folder already exists, as in "start/late.txt".
        std::string p = (path / name).string();
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p;
    }
    std::string dir(const std::string& name) const
    {
        std::string p = (path / name).string();
        fs::create_directories(p);
        return p;
    }
    std::string str() const { return path.string(); }
};

// The deck starts zeroed because set_rows may free its rows before any exist. Some tests call
// init_filedeck on it several times, or free it by hand and initialise it again, before the
// destructor runs.
struct Deck {
    filedeck fd{};
    ~Deck() { free_filedeck(&fd); }
    filedeck* operator->() { return &fd; }
};

std::vector<std::string> names(const dynarr_file& files)
{
    // The strings are copies, so the result stays valid after a later scan or sort frees or moves
    // the rows.
    std::vector<std::string> out;
    for (int64_t k = 0; k < files.size; k++)
        out.emplace_back(files.a[k].name);
    return out;
}

std::vector<std::string> sorted_names(const dynarr_file& files)
{
    // The order is by byte value, so capitals come first: "Makefile" stands before "a.C" in the
    // expected lists.
    std::vector<std::string> out = names(files);
    std::sort(out.begin(), out.end());
    return out;
}

int open_fds()
{
    // The iterator holds a descriptor of its own while it counts, so the number is one too high.
    // Both readings of a comparison carry the same extra one, and it cancels out.
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        n++;
    }
    return n;
}

const char* kSrcExts[] = {".c", ".cpp"};

} // namespace

TEST(FilesScan, FilterHiddenAndDirectoryMode)
{
    TempDir t;
    // Each name tests one rule of the filter: "a.C" matches ".c" whatever its case, "c.txt" is
    // dropped, "Makefile" stays because it has no extension, and ".hidden.c" has a listed
    // extension but is hidden.
    for (const char* n : {"a.C", "b.cpp", "c.txt", "Makefile", ".hidden.c"})
        t.file(n);
    // A folder with an unlisted extension, to show that the filter applies to files only.
    t.dir("sub.txt");
    dynarr_file files{};
    files.elem_free = free_file;

    // The last two arguments switch on hidden names and folders-only mode. The same array serves
    // all three calls, and each scan replaces the rows of the one before: 4, then 6, then 1.
    ASSERT_EQ(fdk_scandir(&files, t.str().c_str(), kSrcExts, 2, 0, 0), 1);
    EXPECT_EQ(sorted_names(files),
              (std::vector<std::string>{"Makefile", "a.C", "b.cpp", "sub.txt"}));
    for (int64_t k = 0; k < files.size; k++) {
        const file& f = files.a[k];
        EXPECT_EQ(std::string(f.path), t.str() + "/" + f.name);
        // A size of -1 is the mark for a folder, which keeps it apart from an empty file with size
        // 0.
        EXPECT_EQ(f.size, std::string(f.name) == "sub.txt" ? -1 : 0) << f.name;
        // "YYYY-MM-DD HH:MM:SS" is 19 characters.
        EXPECT_EQ(std::strlen(f.modified_text), 19u);
    }

    ASSERT_EQ(fdk_scandir(&files, (t.str() + "/").c_str(), nullptr, 0, 1, 0), 1);
    // Five files and one folder. The entries "." and ".." are not rows even when hidden names are
    // shown.
    EXPECT_EQ(files.size, 6);
    EXPECT_EQ(files.a[0].path, t.str() + "/" + files.a[0].name) << "no doubled slash";

    ASSERT_EQ(fdk_scandir(&files, t.str().c_str(), nullptr, 0, 0, 1), 1);
    EXPECT_EQ(names(files), std::vector<std::string>{"sub.txt"});
    dyn_free_file(&files);
}

TEST(FilesScan, LinksSparseFilesAndMissingFolders)
{
    TempDir t;
    t.dir("real");
    t.file("small.bin", 10);
    ASSERT_EQ(symlink((t.path / "real").c_str(), (t.path / "link").c_str()), 0);
    // A link whose target does not exist. It must be missing from the listing below, while the
    // link to a real folder is kept.
    ASSERT_EQ(symlink((t.path / "nowhere").c_str(), (t.path / "broken").c_str()), 0);
    const std::string big = t.file("big.bin");
    // Growing the file with truncate leaves a hole, so 3 GiB costs next to no disk space. The LL
    // is needed because 3 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate(big.c_str(), 3LL << 30), 0);

    Deck d;
    init_filedeck(&d.fd, nullptr, 0, t.str().c_str(), nullptr, nullptr);
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"big.bin", "link", "real", "small.bin"}));
    const file& link = d->files.a[1];
    EXPECT_EQ(std::string(link.path), t.str() + "/link") << "a linked folder keeps its name";
    EXPECT_EQ(link.size, -1);
    const file& bigrow = d->files.a[0];
    EXPECT_EQ(bigrow.size, INT32_MAX) << "over 2 GiB is still a file, never the folder mark";
    // The text comes from the full size, not from the clamped field: 3221225472 / 1000000 gives
    // 3221.2. The clamped value would read 2147.5 MB.
    EXPECT_STREQ(bigrow.size_text, "3221.2 MB");

    // Column 1 is the size, and its first toggle sorts upwards. The clamped size is still the
    // largest, so the big file lands last.
    fdk_sort_toggle(&d.fd, 1);
    EXPECT_EQ(std::string(d->files.a[d->files.size - 1].name), "big.bin");

    dynarr_file files{};
    files.elem_free = free_file;
    const int fds = open_fds();
    // A folder that cannot be opened gives 0 and an empty array, and must not leave a descriptor
    // behind.
    EXPECT_EQ(fdk_scandir(&files, (t.str() + "/missing").c_str(), nullptr, 0, 0, 0), 0);
    EXPECT_EQ(files.size, 0);
    EXPECT_EQ(open_fds(), fds);
    dyn_free_file(&files);
}

TEST(FilesScan, OverlongJoinSkipsThatEntryOnly)
{
    TempDir t;
    /* A folder of 480 characters: a 30-character name joins to 511, a 31-character one to 512. */
    std::string deep = t.str();
    // Each round adds a slash and at most 200 letters, because a single name may not exceed 255
    // bytes. From a 20-character start the length goes 221, 422, and then 423 plus the remaining
    // 57 makes 480.
    while (deep.size() < 480) {
        deep.push_back('/');
        deep.append(std::min<size_t>(200, 480 - deep.size()), 'd');
    }
    fs::create_directories(deep);
    ASSERT_EQ(deep.size(), 480u);
    // These are already in byte order, so they can be compared with sorted_names directly.
    const std::vector<std::string> fits = {"a", "b", "c", std::string(30, 'f')};
    for (const std::string& n : fits)
        std::ofstream(deep + "/" + n);
    /* The skipped entry must not read last, or a listing that stops on it would pass too:
     * a few names are tried until one reads before a sibling. */
    std::string longname;
    for (char c = 'A'; c <= 'Z' && longname.empty(); c++) {
        const std::string n(31, c);
        std::ofstream(deep + "/" + n);
        DIR* dir = opendir(deep.c_str());
        ASSERT_NE(dir, nullptr);
        bool seen = false, followed = false;
        while (const dirent* e = readdir(dir)) {
            // followed is updated before seen, so the long name does not count as its own
            // successor. Names starting with a dot are ignored, since "." and ".." are no siblings
            // that a scan would list.
            followed = followed || (seen && e->d_name[0] != '.');
            seen = seen || e->d_name == n;
        }
        closedir(dir);
        // Reading order depends on the file system. A candidate that was read last is deleted
        // again, so exactly one overlong name is left in the folder for the scan.
        if (followed)
            longname = n;
        else
            fs::remove(deep + "/" + n);
    }
    // If no candidate was read before a sibling, the test fails here instead of passing without
    // having proved anything.
    ASSERT_FALSE(longname.empty());

    dynarr_file files{};
    files.elem_free = free_file;
    const int fds = open_fds();
    EXPECT_EQ(fdk_scandir(&files, deep.c_str(), nullptr, 0, 0, 0), 1);
    EXPECT_EQ(sorted_names(files), fits) << "only " << longname << " left out";
    EXPECT_EQ(open_fds(), fds);
    dyn_free_file(&files);
}

TEST(FilesDeck, NaturalOrderTogglesAndSelection)
{
    TempDir t;
    // The sizes run against the names: 300, 100 and 200 bytes for 1, 10 and 2. Sorting by size
    // upwards therefore gives the same rows as sorting by name downwards, with the folder's -1
    // first.
    t.file("1.png", 300);
    t.file("10.png", 100);
    t.file("2.png", 200);
    t.dir("folder");
    Deck d;
    ASSERT_EQ(init_filedeck(&d.fd, nullptr, 0, (t.str() + "/").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(std::string(d->dir), t.str()) << "one trailing slash dropped";
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"1.png", "2.png", "10.png", "folder"}));
    EXPECT_EQ(d->selection, 0);
    EXPECT_STREQ(d->filter_label, "Shader Objects");

    // The deck starts on name upwards, so toggling the same column turns it round. A sort code is
    // twice the column plus 1 for downwards, here 0 * 2 + 1.
    fdk_sort_toggle(&d.fd, 0);
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"folder", "10.png", "2.png", "1.png"}));
    EXPECT_EQ(d->sort_code, 1);

    d->selection = 2; /* 2.png */
    // Another column starts upwards whatever direction the last one had. The rows happen to stay
    // put, so 2.png keeps index 2. The next toggle moves it to index 1, and the selection has to
    // go with it.
    fdk_sort_toggle(&d.fd, 1);
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"folder", "10.png", "2.png", "1.png"}));
    fdk_sort_toggle(&d.fd, 1);
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"1.png", "2.png", "10.png", "folder"}));
    EXPECT_EQ(std::string(d->files.a[d->selection].name), "2.png");
    EXPECT_EQ(d->compare_fn, filesize_cmp_gt);

    /* In search mode the selection indexes the hits and follows its file. */
    std::strcpy(d->search_text, ".PNG");
    d->search_len = 4;
    d->showing_matches = 1;
    fdk_search_filenames(&d.fd);
    // The search ignores case, so ".PNG" finds the three images and not the folder.
    ASSERT_EQ(d->matches.size, 3);
    d->selection = 0; /* 1.png */
    fdk_sort_toggle(&d.fd, 0);
    // Hits are row indexes, so a name takes two steps: the selection picks the hit and the hit
    // picks the row. A sort moves the rows, so the hits must be brought up to date with them.
    EXPECT_EQ(std::string(d->files.a[d->matches.a[d->selection]].name), "1.png");

    /* Out-of-range selections are left alone rather than read. */
    for (int bad : {3, 1000, -5}) {
        // With three hits, 3 is the first index past the end. The others are far past it and
        // negative.
        d->selection = bad;
        fdk_sort_toggle(&d.fd, 2);
        EXPECT_EQ(d->selection, bad);
    }
    d->showing_matches = 0;
    d->matches.a[0] = 99; /* stale hit */
    d->showing_matches = 1;
    // The selection is valid among the hits, but hit 99 lies outside the four rows. Nothing is
    // expected of the result; the point is that the call copes with it.
    d->selection = 0;
    fdk_sort_toggle(&d.fd, 2);
}

/* A row of a listing made in memory: the name is what follows the last '/'. */
struct MemRow {
    std::string path;
    int32_t size;
    int64_t modified;
};

/* Replaces the deck's rows with rows, in that order. */
void set_rows(Deck& d, const std::vector<MemRow>& rows)
{
    // Rows left from an earlier call are freed first. The free function is set afterwards, so it
    // is in place even for a deck that was never initialised.
    dyn_free_file(&d->files);
    d->files.elem_free = free_file;
    for (const MemRow& r : rows) {
        file f{};
        // The row owns this copy, which is released with the array. The name points into the same
        // buffer and must not be freed on its own. Every path needs a '/', or the search for the
        // last one would give null.
        f.path = strdup(r.path.c_str());
        ASSERT_NE(f.path, nullptr);
        f.name = std::strrchr(f.path, '/') + 1;
        f.size = r.size;
        f.modified = r.modified;
        // After the push the array owns the row's memory. A failing ASSERT only leaves this
        // helper, which must return void for the macro to compile.
        ASSERT_EQ(dyn_pushm_file(&d->files, &f), 1);
    }
}

/* The rows as the sort code's column toggle leaves them, nothing selected. */
std::vector<std::string> toggled_paths(Deck& d, const std::vector<MemRow>& rows, int code)
{
    set_rows(d, rows);
    // To arrive at an odd code, the deck is put on the even code below it and turned round: for 3
    // it starts at 2 and toggles column 1. For an even code, -1 matches no column, so the toggle
    // starts upwards.
    d->sort_code = code % 2 ? code - 1 : -1;
    // The rows have just been replaced, so an index from an earlier round would mean a different
    // file.
    d->selection = -1;
    d->showing_matches = 0;
    fdk_sort_toggle(&d.fd, code / 2);
    EXPECT_EQ(d->sort_code, code);
    std::vector<std::string> out;
    for (int64_t k = 0; k < d->files.size; k++)
        out.emplace_back(d->files.a[k].path);
    return out;
}

/* What a stable sort with the code's comparator makes of rows, the order the
 * C library's merge sort gave the browser. */
std::vector<MemRow> stable_rows(const std::vector<MemRow>& rows, int code)
{
    std::vector<MemRow> out = rows;
    std::stable_sort(out.begin(), out.end(), [code](const MemRow& a, const MemRow& b) {
        // These rows borrow the strings of a and b and are never freed. The const_cast is only
        // there because the fields are not const; a comparator just reads them.
        file fa{}, fb{};
        fa.path = const_cast<char*>(a.path.c_str());
        fb.path = const_cast<char*>(b.path.c_str());
        fa.name = std::strrchr(fa.path, '/') + 1;
        fb.name = std::strrchr(fb.path, '/') + 1;
        fa.size = a.size, fb.size = b.size;
        fa.modified = a.modified, fb.modified = b.modified;
        // Ties give false both ways round, which is what makes std::stable_sort keep them in the
        // order they came in.
        return fdk_comparators[code](&fa, &fb) < 0;
    });
    return out;
}

std::vector<std::string> stable_paths(const std::vector<MemRow>& rows, int code)
{
    std::vector<std::string> out;
    for (const MemRow& r : stable_rows(rows, code))
        out.push_back(r.path);
    return out;
}

TEST(FilesDeck, EverySortCodeOrdersRowsAsAStableSortOfItsComparator)
{
    /* Names in natural order with case, leading zeros and a UTF-8 byte; one
     * name in three folders (rows of recent files); sizes and dates with ties. */
    const std::vector<MemRow> rows = {
        {"/a/file10.txt", 10, 500},  {"/a/file9.txt", 10, 400},   {"/a/File9.txt", 30, 500},
        {"/a/file009.txt", 20, 100}, {"/b/file10.txt", -1, 500},  {"/a/dir", -1, 0},
        {"/c/file10.txt", 10, 400},  {"/a/\xc3\xa9.txt", 0, 100}, {"/a/file1.txt", 20, 400},
    };
    // Orders written out by hand, used to check the deck and the stable_rows reference alike. Ties
    // keep their input order in both directions: the three file10.txt rows read /a, /b, /c in the
    // upward and the downward list, and the 10-byte files read file10, file9, /c/file10.
    struct Want {
        int code;
        std::vector<std::string> paths;
    } const wants[] = {
        {FDK_NAME_UP,
         {"/a/\xc3\xa9.txt", "/a/dir", "/a/file1.txt", "/a/file009.txt", "/a/File9.txt",
          "/a/file9.txt", "/a/file10.txt", "/b/file10.txt", "/c/file10.txt"}},
        {FDK_NAME_DOWN,
         {"/a/file10.txt", "/b/file10.txt", "/c/file10.txt", "/a/file9.txt", "/a/File9.txt",
          "/a/file009.txt", "/a/file1.txt", "/a/dir", "/a/\xc3\xa9.txt"}},
        {FDK_SIZE_UP,
         {"/b/file10.txt", "/a/dir", "/a/\xc3\xa9.txt", "/a/file10.txt", "/a/file9.txt",
          "/c/file10.txt", "/a/file009.txt", "/a/file1.txt", "/a/File9.txt"}},
        {FDK_SIZE_DOWN,
         {"/a/File9.txt", "/a/file009.txt", "/a/file1.txt", "/a/file10.txt", "/a/file9.txt",
          "/c/file10.txt", "/a/\xc3\xa9.txt", "/b/file10.txt", "/a/dir"}},
        {FDK_MODIFIED_UP,
         {"/a/dir", "/a/file009.txt", "/a/\xc3\xa9.txt", "/a/file9.txt", "/c/file10.txt",
          "/a/file1.txt", "/a/file10.txt", "/a/File9.txt", "/b/file10.txt"}},
        {FDK_MODIFIED_DOWN,
         {"/a/file10.txt", "/a/File9.txt", "/b/file10.txt", "/a/file9.txt", "/c/file10.txt",
          "/a/file1.txt", "/a/file009.txt", "/a/\xc3\xa9.txt", "/a/dir"}},
    };
    Deck d;
    for (const Want& w : wants) {
        SCOPED_TRACE(w.code);
        EXPECT_EQ(toggled_paths(d, rows, w.code), w.paths);
        EXPECT_EQ(stable_paths(rows, w.code), w.paths);
    }

    /* Thousands of rows with many ties, past any small-run sort, from a
     * scattered order. */
    std::vector<MemRow> many;
    // A fixed seed gives the same rows on every run. The arithmetic relies on unsigned
    // wrap-around.
    uint32_t seed = 12345;
    // The lowest bits of such a generator repeat after very few steps, so they are shifted out
    // before the remainders are taken.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    // The patterns differ in case and leading zeros, the details that name comparison has to
    // settle: number 7 gives "file7.txt", "File7.txt" and "file007.txt".
    const char* const patterns[] = {"file%u.txt", "File%u.txt", "file%03u.txt", "img%u_2.png"};
    // Four patterns with 400 numbers give at most 1600 names, so 3000 rows must repeat some. Sizes
    // take only 7 values, from -1 to 5, and dates only 10.
    for (int k = 0; k < 3000; k++) {
        char path[64];
        char name[32];
        std::snprintf(name, sizeof name, patterns[next() % 4], next() % 400);
        std::snprintf(path, sizeof path, "/d%u/%s", next() % 3, name);
        many.push_back({path, (int32_t)(next() % 7) - 1, (int64_t)(next() % 10)});
    }
    for (int code = 0; code < 6; code++) {
        SCOPED_TRACE(code);
        EXPECT_EQ(toggled_paths(d, many, code), stable_paths(many, code));
        /* From the column's other order (ties in it) and from its own. */
        const std::vector<MemRow> other = stable_rows(many, code ^ 1);
        // code ^ 1 is the other direction of the same column, such as 2 for 3. The expected list
        // is a stable sort of that order, not of many, because ties must stay as they arrived.
        // Merely reversing the rows would turn the ties round too.
        EXPECT_EQ(toggled_paths(d, other, code), stable_paths(other, code));
        const std::vector<MemRow> same = stable_rows(many, code);
        EXPECT_EQ(toggled_paths(d, same, code), stable_paths(same, code));
    }
    /* Names all different, in the other order: turned around. */
    std::vector<MemRow> unique;
    // 7919 shares no factor with 2000, so k * 7919 % 2000 takes each value from 0 to 1999 exactly
    // once, in scattered order.
    for (int k = 0; k < 2000; k++)
        unique.push_back({"/u/n" + std::to_string(k * 7919 % 2000), 0, 0});
    const std::vector<MemRow> down = stable_rows(unique, FDK_NAME_DOWN);
    // Without ties only one result is correct, so it can be compared with a sort of the
    // unshuffled-down list's source, unique.
    EXPECT_EQ(toggled_paths(d, down, FDK_NAME_UP), stable_paths(unique, FDK_NAME_UP));
}

TEST(FilesDeck, AComparatorOutsideTheTableStillSorts)
{
    TempDir t;
    for (const char* n : {"a9", "b2", "a10"})
        t.file(n);
    Deck d;
    ASSERT_EQ(init_filedeck(&d.fd, nullptr, 0, t.str().c_str(), nullptr, nullptr), 1);
    d->compare_fn = filepath_cmp_gt;
    // A null folder lists the current one again, which puts the new comparator to use. Passing the
    // same folder by name would not. The order is downwards with numbers compared as numbers, so
    // a10 comes before a9.
    switch_dir(&d.fd, nullptr);
    EXPECT_EQ(names(d->files), (std::vector<std::string>{"b2", "a10", "a9"}));
}

TEST(FilesDeck, SearchIgnoresCaseAndClampsItsLength)
{
    TempDir t;
    for (const char* n : {"Shader.c", "fresh.txt", "other.txt"})
        t.file(n);
    Deck d;
    init_filedeck(&d.fd, nullptr, 0, t.str().c_str(), nullptr, nullptr);
    std::strcpy(d->search_text, "SHxyz");
    // The length counts, not the NUL: only "SH" is searched for, and the search cuts the text
    // there. With all five letters nothing would match.
    d->search_len = 2;
    fdk_search_filenames(&d.fd);
    std::vector<std::string> hits;
    for (int64_t k = 0; k < d->matches.size; k++)
        hits.emplace_back(d->files.a[d->matches.a[k]].name);
    EXPECT_EQ(hits, (std::vector<std::string>{"fresh.txt", "Shader.c"}));
    EXPECT_STREQ(d->search_text, "SH");

    d->search_len = 0;
    fdk_search_filenames(&d.fd);
    EXPECT_EQ(d->matches.size, 3) << "an empty text matches every row";

    // The buffer is filled to its last byte and has no NUL left. The search has to clamp the
    // length to 511 and end the text itself before reading it.
    std::memset(d->search_text, 'q', sizeof d->search_text);
    d->search_len = 100000;
    fdk_search_filenames(&d.fd);
    EXPECT_EQ(d->search_len, 511);
    EXPECT_EQ(d->search_text[511], '\0');
    EXPECT_EQ(d->matches.size, 0);
}

TEST(FilesDeck, StartFoldersHomeAndWorkingDirectory)
{
    TempDir t;
    const std::string home = t.dir("home");
    const std::string start = t.dir("start");
    // Both variables are fixed for this test, so falling back to the home folder leads into the
    // temporary tree and not to the real user's files.
    ScopedEnv env_home("HOME", home.c_str());
    ScopedEnv env_profile("USERPROFILE", nullptr);

    Deck d;
    init_filedeck(&d.fd, nullptr, 0, (t.str() + "/missing").c_str(), nullptr, nullptr);
    EXPECT_EQ(std::string(d->dir), home);
    EXPECT_EQ(std::string(d->desktop), home + "/Desktop");
    // The made-up home is empty, so there is no row to select.
    EXPECT_EQ(d->selection, -1);

    // Longer than the 511 characters a path may have here, so it is treated like a start folder
    // that does not exist.
    std::string too_long(600, 'x');
    init_filedeck(&d.fd, nullptr, 0, too_long.c_str(), nullptr, nullptr);
    EXPECT_EQ(std::string(d->dir), home);

    init_filedeck(&d.fd, nullptr, 0, start.c_str(), nullptr, nullptr);
    // Made after init_filedeck has listed the folder, so only a new scan can show it.
    t.file("start/late.txt");
    reset_filedeck(&d.fd, nullptr, 0, (t.str() + "/gone").c_str(), "Images");
    EXPECT_EQ(std::string(d->dir), start) << "a missing start keeps the folder";
    EXPECT_EQ(names(d->files), std::vector<std::string>{"late.txt"}) << "and lists it again";
    EXPECT_STREQ(d->filter_label, "Images");
    free_filedeck(&d.fd);

    /* A working directory that was removed: home. */
    char saved[PATH_MAX];
    // The working directory belongs to the whole process. It is saved here and restored right
    // after the call under test, before the expectations are checked.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    const std::string doomed = t.dir("doomed");
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    // Linux lets the current directory be removed. After that getcwd fails, and with no start
    // folder given the deck has nothing but home to fall back on.
    ASSERT_EQ(rmdir(doomed.c_str()), 0);
    init_filedeck(&d.fd, nullptr, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(std::string(d->cwd), home);
    EXPECT_EQ(std::string(d->dir), home);
}

TEST(FilesDeck, HomeSources)
{
    struct Case {
        const char* home;
        const char* profile;
        const char* expect; /* nullptr: the password database's */
    } cases[] = {
        {"/h/with\\back", nullptr, "/h/with\\back"}, /* a Linux name keeps its backslash */
        {nullptr, "C:\\Users\\me", "C:/Users/me"},   /* a Windows text is turned around */
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Set anew in each round and put back at its end. A null value means the variable is
        // unset.
        ScopedEnv env_home("HOME", c.home);
        ScopedEnv env_profile("USERPROFILE", c.profile);
        Deck d;
        /* The start folder keeps the scan off the made-up homes. */
        init_filedeck(&d.fd, nullptr, 0, "/", nullptr, nullptr);
        if (c.expect)
            EXPECT_STREQ(d->home, c.expect);
        else
            EXPECT_GT(std::strlen(d->home), 0u);
        // get_homedir reports only what the environment says, so it is null in the last case
        // although the deck has still found a home.
        EXPECT_EQ(get_homedir() != nullptr, c.home || c.profile);
    }
}

TEST(FilesDeck, SwitchDirReadsOnlyItsArgument)
{
    TempDir t;
    t.file("x.txt");
    Deck d;
    init_filedeck(&d.fd, nullptr, 0, t.str().c_str(), nullptr, nullptr);
    /* An exact-size heap copy: reading past its end shows under ASan. */
    char* root = static_cast<char*>(std::malloc(2));
    // Two bytes: the slash and its NUL.
    std::memcpy(root, "/", 2);
    switch_dir(&d.fd, root);
    EXPECT_STREQ(d->dir, "/") << "the root is a folder here";
    EXPECT_GT(d->files.size, 0);
    EXPECT_EQ(d->scroll_to_selected, 1);
    const int64_t rows = d->files.size;
    // A marker: listing the folder again would set the selection anew, so finding 3 afterwards
    // shows that the call left the rows alone.
    d->selection = 3;
    switch_dir(&d.fd, root);
    EXPECT_EQ(d->selection, 3) << "the same folder is not listed again";
    EXPECT_EQ(d->files.size, rows);
    std::free(root);

    switch_dir(&d.fd, "");
    EXPECT_STREQ(d->dir, "");
    ASSERT_GT(d->files.size, 0);
    // The rows are no longer a folder's entries: the first is the root itself, with the folder
    // mark and no size text.
    EXPECT_STREQ(d->files.a[0].path, "/");
    EXPECT_STREQ(d->files.a[0].size_text, "");
    EXPECT_EQ(d->files.a[0].size, -1);
}

TEST(FilesDrives, MountsTableRows)
{
    TempDir t;
    const std::string disk = t.dir("my disk");
    const std::string plain = t.dir("plain");
    const std::string bound = t.file("bound.txt");
    const std::string table = t.str() + "/mounts";
    {
        // The inner block closes the stream, so the table is fully written before it is read.
        std::ofstream m(table);
        m << "proc /proc proc rw 0 0\n"
          << "tmpfs " << plain << " tmpfs rw 0 0\n"
          << "/dev/sdb1 " << t.str() << "/my\\040disk ext4 rw 0 0\n"
          << "/dev/sda1 / ext4 rw 0 0\n"
          << "/dev/sdb1 " << t.str() << "/my\\040disk ext4 rw 0 0\n"
          << "/dev/sdc1 " << bound << " ext4 rw,bind 0 0\n"
          << "/dev/sdd1 " << t.str() << "/absent ext4 rw 0 0\n"
          << "/srv/share " << plain << " none rw,bind 0 0\n"
          << "truncated-line\n";
    }
    dynarr_file files{};
    files.elem_free = free_file;
    // Three rows remain: "/", "my disk", whose space the table writes as \040, and "plain". Mount
    // points named twice appear once. /proc, the mount on a plain file, the absent folder and the
    // short line are left out. The root comes first although the table has it fourth.
    EXPECT_EQ(fdk_list_drives(&files, table.c_str()), 3);
    std::vector<std::string> paths;
    for (int64_t k = 0; k < files.size; k++) {
        paths.emplace_back(files.a[k].path);
        // A drive's name is its whole path, not the last part of it.
        EXPECT_STREQ(files.a[k].name, files.a[k].path);
        EXPECT_EQ(files.a[k].size, -1);
        EXPECT_EQ(files.a[k].modified, 0);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/", disk, plain}));

    // -1 says that the table could not be read. A single row still takes the place of the three
    // from before.
    EXPECT_EQ(fdk_list_drives(&files, (t.str() + "/no-table").c_str()), -1);
    EXPECT_EQ(files.size, 1);
    dyn_free_file(&files);
}

TEST(FilesNames, HostileNamesAreData)
{
    TempDir t;
    // A Linux name may hold any byte except '/' and NUL. The last one has 251 + 4 = 255 bytes, the
    // usual limit for a single name.
    const std::vector<std::string> hostile = {
        "with space.txt",      "quote'\"s.txt",   "$(touch pwned).txt",          "line\nbreak.txt",
        "bad\xff\xfeutf8.txt", "back\\slash.txt", std::string(251, 'n') + ".txt"};
    for (const std::string& n : hostile)
        t.file(n);
    Deck d;
    init_filedeck(&d.fd, nullptr, 0, t.str().c_str(), nullptr, nullptr);
    std::vector<std::string> want = hostile;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted_names(d->files), want);
    for (int64_t k = 0; k < d->files.size; k++)
        EXPECT_EQ(std::string(d->files.a[k].path), t.str() + "/" + d->files.a[k].name);

    std::strcpy(d->search_text, "$(TOUCH");
    d->search_len = (int)std::strlen(d->search_text);
    fdk_search_filenames(&d.fd);
    ASSERT_EQ(d->matches.size, 1);
    EXPECT_STREQ(d->files.a[d->matches.a[0]].name, "$(touch pwned).txt");
    // A shell that expanded the name would create this file in its working directory, so both
    // likely folders are checked.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(t.path / "pwned"));
}

TEST(FilesHelpers, SizeTexts)
{
    // Units are powers of 1000, so 1000 already reads "1.0 KB". MB is the largest one seen here,
    // even for 3 GiB, and -1, the folder mark, gives an empty text.
    struct Case {
        int64_t size;
        const char* text;
    } cases[] = {{0, "0 bytes"},      {7, "7 bytes"},     {40, "40 bytes"},
                 {100, "100 bytes"},  {999, "999 bytes"}, {1000, "1.0 KB"},
                 {1500000, "1.5 MB"}, {-1, ""},           {3LL << 30, "3221.2 MB"}};
    for (const Case& c : cases) {
        // Old content in the buffer shows that the empty text for -1 is really written.
        char buf[16] = "junk";
        EXPECT_EQ(bytes2str(c.size, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    char small[5];
    // "999 bytes" needs 10 bytes with its NUL. In 5 the text is cut to four characters, still
    // ended properly, and the result 0 reports the cut.
    EXPECT_EQ(bytes2str(999, small, sizeof small), 0);
    EXPECT_STREQ(small, "999 ");
}

/* The listing writes its date digits itself: they must read as strftime's. */
TEST(FilesScan, ModifiedTextsReadAsTheLocalTime)
{
    TempDir t;
    // The values cover the epoch, the last second of a minute, a leap day, a time past the signed
    // 32-bit range and one before 1970.
    const time_t times[] = {0, 59, 951782400 /* 2000-02-29 */, 1700000000, 4102444799LL, -86400};
    for (size_t i = 0; i < sizeof times / sizeof times[0]; i++) {
        std::string name = "f";
        name += std::to_string(i);
        t.file(name.c_str());
        // The first entry is the access time and the second the modification time, which is the
        // one listed.
        struct timespec ts[2] = {{times[i], 0}, {times[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (t.str() + "/" + name).c_str(), ts, 0), 0);
    }
    dynarr_file files{};
    files.elem_free = free_file;
    ASSERT_EQ(fdk_scandir(&files, t.str().c_str(), nullptr, 0, 0, 0), 1);
    ASSERT_EQ(files.size, (int64_t)(sizeof times / sizeof times[0]));
    for (int64_t k = 0; k < files.size; k++) {
        const file& f = files.a[k];
        // The digit in the file's name is its index in times, so the check does not depend on the
        // order of the scan.
        const time_t when = times[std::atoi(f.name + 1)];
        struct tm tmv;
        // Uses the time zone of the process, so the expected text holds wherever the test runs.
        ASSERT_TRUE(localtime_r(&when, &tmv));
        char want[24];
        std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tmv);
        EXPECT_STREQ(f.modified_text, want) << f.name;
        EXPECT_EQ(f.modified, (int64_t)when) << f.name;
    }
    dyn_free_file(&files);
}

TEST(FilesHelpers, DirnameAndBasename)
{
    // Trailing and doubled slashes do not count as empty names: "/usr/lib/" splits into "/usr" and
    // "lib". A path without a slash lies in ".", and a backslash is an ordinary character.
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
    } cases[] = {
        {nullptr, ".", "."},
        {"", ".", "."},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"a", ".", "a"},
        {"a//b", "a", "b"},
        {"/usr/lib/", "/usr", "lib"},
        {"/usr", "/", "usr"},
        {"//x//", "/", "x"},
        {"a\\b/c", "a\\b", "c"},
        {"rel/dir/f.c", "rel/dir", "f.c"},
    };
    for (const Case& c : cases) {
        char out[64];
        // Both calls write into the same buffer, so each result is checked before the next call
        // overwrites it.
        EXPECT_STREQ(mydirname(c.path, out), c.dir) << (c.path ? c.path : "(null)");
        EXPECT_STREQ(mybasename(c.path, out), c.base) << (c.path ? c.path : "(null)");
    }
    // A writable array, because normalize_path changes the text in place.
    char text[] = "C:\\a\\b";
    normalize_path(text);
    EXPECT_STREQ(text, "C:/a/b");
    normalize_path(nullptr);
}
