/* Recent files: the URI decoder, the recently-used.xbel source in a temporary
 * XDG_DATA_HOME, the Windows Recent folder on hand-made shortcuts, and the browser's
 * Recents list built from a source (filter, files that are gone, odd file types). */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/recents.h"
#include "files/recents_internal.hpp"
#include "support/make_lnk.h"

namespace {

// Decodes heap copies of exactly the text's size, so a read past the end is caught:
// through uri_decode with the NUL, and through the byte decoder without one.
std::string decode(const std::string& text)
{
    char* in = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(in, text.c_str(), text.size() + 1);
    char* out = uri_decode(in);
    // A null result becomes a visible text, since a std::string cannot be built from null.
    std::string s = out ? out : "(null)";
    std::free(out);
    std::free(in);
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string bytes =
        lx::files::uri_decode_bytes(std::string_view(exact.get(), text.size()));
    // Going through c_str cuts the bytes at their first NUL. The C function's result ends there
    // too, so "x%00y" compares as "x" on both sides.
    EXPECT_EQ(std::string(bytes.c_str()), s) << text;
    return s;
}

TEST(Recents, UriDecode)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/a%20b/c%2Ftxt", "/home/a b/c/txt"},
        {"a%zz", "azz"},
        {"a%", "a"},   // a final '%' ends the text
        {"a%4", "a4"}, // one character is not an escape
        {"%41%4a%4A", "AJJ"},
        {"%e2%82%AC", "\xe2\x82\xac"},
        {"a%\xe9\xe9", "a\xe9\xe9"}, // bytes past ASCII are not hex digits
        {"Tom&apos;s", "Tom's"},
        {"R&amp;D", "R&D"},
        {"a&b&amp", "a&b&amp"},
        {"x%00y", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.in), c.out) << c.in;
    EXPECT_EQ(uri_decode(nullptr), nullptr);
    // The byte decoder keeps a decoded NUL. The length 3 is needed, or the expected string would
    // end after the x.
    EXPECT_EQ(lx::files::uri_decode_bytes("x%00y"), std::string("x\0y", 3));
}

// Every test gets its own folder as XDG_DATA_HOME, so linux_recents reads the list written by
// write_xbel and not the user's own. TearDown puts the variables back and deletes the folder.
class TempTree : public testing::Test {
  protected:
    void SetUp() override
    {
        // The dot in the folder's name shows the filter looks at names, not paths.
        char tmpl[] = "/tmp/lx.recents.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* var : {"XDG_DATA_HOME", "APPDATA"}) {
            const char* v = std::getenv(var);
            // The value is copied because a later setenv may invalidate getenv's pointer. The flag
            // tells an unset variable from an empty one, which have to be restored differently.
            saved.push_back({var, v ? v : "", v != nullptr});
        }
        setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string touch(const std::string& rel, const std::string& body = "x")
    {
        const std::string p = root + "/" + rel;
        // The body is written by its length, so the binary shortcuts below may contain NUL bytes.
        // Parent folders must exist already.
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
    void write_xbel(const std::string& text) { touch("recently-used.xbel", text); }
    static std::string bookmark(const std::string& href)
    {
        // The href goes in as it is, so callers write their own escapes such as %20 or &amp;.
        return "  <bookmark href=\"" + href + "\" added=\"2024-01-01T00:00:00Z\">\n";
    }
    static std::vector<std::string> linux_list()
    {
        dynarr_str out{};
        const int n = linux_recents(&out, nullptr);
        std::vector<std::string> v;
        for (int64_t k = 0; k < out.size; k++)
            v.push_back(out.a[k] ? out.a[k] : "(null)");
        // The returned number must agree with the entries actually added.
        EXPECT_EQ(n, (int)out.size);
        dyn_free_str(&out);
        return v;
    }

    struct saved_env {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<saved_env> saved;
    std::string root;
};

TEST_F(TempTree, XbelEntries)
{
    const std::string u = "file://" + root;
    // With the slash the path comes to 601 characters, whatever the length of root, which is too
    // long to be listed.
    const std::string long_name(600 - root.size(), 'n');
    write_xbel("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n" + bookmark(u + "/a%20b.png") +
               bookmark(u + "/sub%2Fc.png") + bookmark(u + "/a%zz") + bookmark(u + "/end%") +
               bookmark(u + "/Tom&apos;s.png") + bookmark(u + "/R&amp;D.png") +
               bookmark("http://example.com/x.png") + bookmark(u + "/x%00.png") +
               bookmark("file://host/share/x.png") + bookmark(u + "/" + long_name) +
               bookmark(u + "/gone.png") + "</xbel>\n  <bookmark href=\"" + u + "/cut.png");
    // Entries keep the order of the file. Those left out are the http address, the one with a host
    // name, the path with a NUL, the overlong path and the last entry, which is cut off. gone.png
    // stays, because this source does not check that files exist.
    const std::vector<std::string> want = {
        root + "/a b.png",   root + "/sub/c.png", root + "/azz",     root + "/end",
        root + "/Tom's.png", root + "/R&D.png",   root + "/gone.png"};
    EXPECT_EQ(linux_list(), want);
}

TEST_F(TempTree, XbelFileThatCannotBeUsed)
{
    EXPECT_TRUE(linux_list().empty()); // no file
    write_xbel("");
    EXPECT_TRUE(linux_list().empty());
    // A huge list is not read at all, whatever its start holds.
    write_xbel(bookmark("file://" + root + "/a.png"));
    // The file grows to one byte over the limit while its valid entry stays at the start, so the
    // size alone has to turn it away.
    ASSERT_EQ(truncate((root + "/recently-used.xbel").c_str(), lx::files::xbel_max_bytes + 1), 0);
    EXPECT_TRUE(linux_list().empty());
    // Too long a name for the list file.
    setenv("XDG_DATA_HOME", ("/" + std::string(600, 'd')).c_str(), 1);
    EXPECT_TRUE(linux_list().empty());
}

TEST_F(TempTree, XbelScanStopsAtTheTextsEnd)
{
    // A text that is not NUL-terminated and ends inside an entry.
    const std::string text = bookmark("file:///a") + "<bookmark href=\"file:///b";
    char* heap = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(heap, text.data(), text.size());
    dynarr_str out{};
    // Only the complete first entry counts. The second has no closing quote, and looking for one
    // must stop at the given length.
    EXPECT_EQ(lx::files::xbel_scan(std::string_view(heap, text.size()), &out), 1);
    ASSERT_EQ(out.size, 1);
    EXPECT_STREQ(out.a[0], "/a");
    dyn_free_str(&out);
    std::free(heap);
}

filedeck recents_deck(fdk_recents_fn source, const char** exts, int count)
{
    filedeck fd{};
    fd.files.elem_free = free_file;
    fd.compare_fn = filename_cmp_lt;
    fd.recents_source = source;
    fd.filter_exts = exts;
    fd.filter_count = count;
    // A leftover selection, so the tests can see that handle_recents sets it.
    fd.selection = 5;
    return fd;
}

std::vector<std::string> row_names(const filedeck& fd)
{
    std::vector<std::string> v;
    for (int64_t k = 0; k < fd.files.size; k++)
        v.push_back(fd.files.a[k].name);
    return v;
}

TEST_F(TempTree, BrowserListsRecentsThatStillExist)
{
    const std::string png = touch("b.png", "12345");
    touch("README");
    touch("notes.txt");
    touch("Upper.PNG");
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0700), 0);
    // A named pipe is neither a regular file nor a folder, so it must not be listed.
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    const std::string u = "file://" + root;
    std::string xbel;
    for (const char* name :
         {"b.png", "README", "notes.txt", "Upper.PNG", "folder", "pipe", "gone.png", "gone"})
        xbel += bookmark(u + "/" + name);
    write_xbel(xbel);

    const char* exts[] = {".png"};
    filedeck fd = recents_deck(linux_recents, exts, 1);
    // Filled in so that its clearing by handle_recents can be seen.
    std::strcpy(fd.dir, root.c_str());
    handle_recents(&fd);
    EXPECT_EQ(fd.showing_recents, 1);
    EXPECT_STREQ(fd.dir, "");
    // README and the folder pass the filter because it only turns away files with another
    // extension. "gone" and "pipe" have none either, so they are missing for what they are on
    // disk, not for their names.
    EXPECT_EQ(row_names(fd), (std::vector<std::string>{"b.png", "folder", "README", "Upper.PNG"}));
    EXPECT_EQ(fd.selection, 0);
    EXPECT_EQ(fd.scroll_to_selected, 1);
    ASSERT_GE(fd.files.size, 1);
    EXPECT_EQ(std::string(fd.files.a[0].path), png);
    EXPECT_EQ(fd.files.a[0].size, 5);
    EXPECT_STREQ(fd.files.a[0].size_text, "5 bytes");
    EXPECT_EQ(fd.files.a[1].size, -1);
    EXPECT_STREQ(fd.files.a[1].size_text, "");

    // "All Files": every recent file that still exists, in the current order.
    fd.filter_off = 1;
    // The order is turned round as well, which shows that the rebuilt list follows the deck's
    // current comparator. notes.txt returns, while the pipe and the missing files stay out.
    fd.compare_fn = filename_cmp_gt;
    handle_recents(&fd);
    EXPECT_EQ(row_names(fd),
              (std::vector<std::string>{"Upper.PNG", "README", "notes.txt", "folder", "b.png"}));
    free_filedeck(&fd);
}

TEST_F(TempTree, EmptyRecentsSelectNothing)
{
    filedeck fd = recents_deck(linux_recents, nullptr, 0);
    handle_recents(&fd);
    EXPECT_EQ(fd.files.size, 0);
    // The leftover 5 becomes -1 for an empty list.
    EXPECT_EQ(fd.selection, -1);
    EXPECT_EQ(fd.showing_recents, 1);
    // A deck without a source behaves like one whose source finds nothing.
    fd.recents_source = nullptr;
    handle_recents(&fd);
    EXPECT_EQ(fd.selection, -1);
    free_filedeck(&fd);
}

TEST_F(TempTree, WindowsRecentFolderShortcuts)
{
    using namespace lxtest;
    setenv("APPDATA", root.c_str(), 1);
    const std::string recent = root + "/Microsoft/Windows/Recent";
    // A folder with a shortcut's name, which must be passed over.
    ASSERT_EQ(std::system(("mkdir -p '" + recent + "/dir.lnk'").c_str()), 0);
    touch("Microsoft/Windows/Recent/a.lnk",
          make_lnk(lnk_has_idlist | lnk_has_linkinfo, "", 1, "C:\\Users\\me\\a.txt"));
    touch("Microsoft/Windows/Recent/b.LNK", make_lnk(lnk_has_linkinfo, "", 1, "D:\\b.png"));
    // The right extension with the wrong content; c.txt below is the reverse. Neither counts.
    touch("Microsoft/Windows/Recent/bad.lnk", "not a shortcut at all");
    touch("Microsoft/Windows/Recent/c.txt", make_lnk(lnk_has_linkinfo, "", 1, "C:\\c.txt"));
    dynarr_str out{};
    EXPECT_EQ(windows_recents(&out, nullptr), 2);
    std::vector<std::string> got(out.a, out.a + out.size);
    // The order in which a folder is read is not fixed, so the results are sorted before
    // comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"C:/Users/me/a.txt", "D:/b.png"}));
    dyn_free_str(&out);
    unsetenv("APPDATA");
    // Without APPDATA there is no folder to look in, and the result is 0 entries.
    EXPECT_EQ(windows_recents(&out, nullptr), 0);
}

} // namespace
