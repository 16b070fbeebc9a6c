/* The shortcut reader on hand-made .lnk files read through memory streams: the paths
 * it finds, the failure text of each kind of bad file, the caller's buffer and the
 * stream position kept on every way out, and hostile lengths and cut files. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "files/recents.h"
#include "support/make_lnk.h"

using namespace lxtest;

namespace {

// One 4-byte item (its 2-byte size, then "ab") and the terminating zero size.
const std::string idlist = std::string("\x04\0", 2) + "ab" + std::string(2, '\0');
const std::string target = "C:\\Users\\me\\notes.txt";
const std::set<std::string> failure_texts = {
    "fread failure", "not a .lnk file",     "cannot read this kind of .lnk file",
    "fopen failure", "insufficient buffer", "out of memory"};

struct read_result {
    std::string path; // "" with ok false
    bool ok = false;
    std::string why;
};

// Reads bytes with both stream forms from a position mid-file and checks that each
// puts the stream back there and that the two agree.
read_result read_lnk(const std::string& bytes)
{
    read_result r;
    FILE* f = lnk_stream(bytes);
    EXPECT_NE(f, nullptr);
    const long start = bytes.empty() ? 0 : long(bytes.size() / 2);
    fseek(f, start, SEEK_SET);
    lnkx_error = nullptr;
    char* p = lnkx_get_path_from_file(f);
    EXPECT_EQ(ftell(f), start);
    if (p) {
        r.ok = true;
        r.path = p;
        std::free(p);
    } else {
        r.why = lnkx_failure_reason() ? lnkx_failure_reason() : "(none)";
    }
    char buf[1024];
    lnkx_error = nullptr;
    char* b = lnkx_get_path_buf_from_file(f, buf, sizeof buf);
    EXPECT_EQ(ftell(f), start);
    EXPECT_EQ(b != nullptr, r.ok);
    // A long path may fail the buffer first; every other failure is the same.
    if (b) {
        EXPECT_EQ(std::string(b), r.path);
    } else if (!r.ok && !(lnkx_error && std::strcmp(lnkx_error, "insufficient buffer") == 0)) {
        EXPECT_STREQ(lnkx_failure_reason(), r.why.c_str());
    }
    std::fclose(f);
    return r;
}

TEST(Lnk, ReadsTheLocalBasePath)
{
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"with an IDList", make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, target)},
        {"empty IDList", make_lnk(lnk_has_idlist | lnk_has_linkinfo, "", 1, target)},
        // Without the IDList flag LinkInfo starts right after the header.
        {"no IDList", make_lnk(lnk_has_linkinfo, "", 1, target)},
        {"empty path", make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read_lnk(c.bytes);
        EXPECT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.path, std::string(c.name) == std::string("empty path") ? "" : target);
    }
}

TEST(Lnk, EachKindOfBadFileFailsWithItsText)
{
    const std::string good = make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, target);
    std::string header_75 = good;
    header_75[0] = 75;
    std::string other_class = good;
    other_class[4] ^= 0x10;
    // LinkInfo's path runs on past its end: the bytes after it belong to something else.
    std::string past_linkinfo = good;
    const size_t info = lnk_linkinfo_at(good);
    past_linkinfo[info + linkinfo_header + target.size()] = 'X';
    past_linkinfo += std::string("tail", 5);
    // A path longer than any the system allows, in a LinkInfo large enough to hold it.
    const std::string huge = make_lnk(lnk_has_linkinfo, "", 1, std::string(40000, 'p'));

    struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"header size", header_75, "not a .lnk file"},
        {"class", other_class, "cannot read this kind of .lnk file"},
        {"no LinkInfo", make_lnk(lnk_has_idlist, idlist, 1, target),
         "cannot read this kind of .lnk file"},
        {"no local base path", make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 0, target),
         "cannot read this kind of .lnk file"},
        {"path past LinkInfo", past_linkinfo, "not a .lnk file"},
        {"path over 32 KiB", huge, "not a .lnk file"},
        {"empty file", "", "fread failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read_lnk(c.bytes);
        EXPECT_FALSE(r.ok) << r.path;
        EXPECT_EQ(r.why, c.why);
    }
}

TEST(Lnk, CallersBufferIsNeverWrittenPastItsSize)
{
    const std::string nine = make_lnk(lnk_has_linkinfo, "", 1, "C:\\a\\b.cc");
    const std::string ten = make_lnk(lnk_has_linkinfo, "", 1, "C:\\a\\bc.cc");
    const std::string empty = make_lnk(lnk_has_linkinfo, "", 1, "");
    struct {
        const std::string* bytes;
        size_t size;
        const char* expect; // nullptr: fails with "insufficient buffer"
    } cases[] = {
        {&nine, 10, "C:\\a\\b.cc"}, {&ten, 10, nullptr}, {&ten, 11, "C:\\a\\bc.cc"},
        {&nine, 0, nullptr},        {&nine, 1, nullptr}, {&empty, 1, ""},
        {&empty, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " path " << c.bytes->size());
        char buf[32];
        std::memset(buf, 0x5A, sizeof buf);
        FILE* f = lnk_stream(*c.bytes);
        lnkx_error = nullptr;
        char* got = lnkx_get_path_buf_from_file(f, buf, c.size);
        std::fclose(f);
        for (size_t k = c.size; k < sizeof buf; k++)
            ASSERT_EQ(buf[k], 0x5A) << "byte " << k;
        if (c.expect) {
            ASSERT_EQ(got, buf);
            EXPECT_STREQ(buf, c.expect);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_STREQ(lnkx_failure_reason(), "insufficient buffer");
        }
    }
    EXPECT_EQ(lnkx_get_path_buf_from_file(nullptr, nullptr, 0), nullptr);
}

TEST(Lnk, FilesByNameAndMissingStreams)
{
    char dir[] = "/tmp/lx_lnk_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string name = std::string(dir) + "/a.lnk";
    const std::string bytes = make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, target);
    FILE* w = std::fopen(name.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), w);
    std::fclose(w);

    char* p = lnkx_get_path(name.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), target);
    std::free(p);
    char buf[64];
    EXPECT_STREQ(lnkx_get_path_buf(name.c_str(), buf, sizeof buf), target.c_str());

    const std::string missing = std::string(dir) + "/missing.lnk";
    lnkx_error = nullptr;
    EXPECT_EQ(lnkx_get_path(missing.c_str()), nullptr);
    EXPECT_STREQ(lnkx_failure_reason(), "fopen failure");
    lnkx_error = nullptr;
    EXPECT_EQ(lnkx_get_path_buf(missing.c_str(), buf, sizeof buf), nullptr);
    EXPECT_STREQ(lnkx_failure_reason(), "fopen failure");

    // A stream that failed to open is refused by every stream form.
    lnkx_error = nullptr;
    EXPECT_EQ(lnkx_get_path_from_file(nullptr), nullptr);
    EXPECT_STREQ(lnkx_failure_reason(), "fopen failure");
    EXPECT_EQ(validate_lnk_file(nullptr), 0);
    EXPECT_EQ(get_path_offset(nullptr), -1);
    EXPECT_EQ(extract_cstring(nullptr, 0), nullptr);
    EXPECT_EQ(extract_cstring_buf(nullptr, 0, buf, sizeof buf), nullptr);
    std::remove(name.c_str());
    rmdir(dir);
}

TEST(Lnk, StepsLocateAndExtract)
{
    const std::string bytes = make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, target);
    FILE* f = lnk_stream(bytes);
    fseek(f, 7, SEEK_SET);
    EXPECT_EQ(validate_lnk_file(f), 1);
    const int64_t at = get_path_offset(f);
    EXPECT_EQ(at, int64_t(78 + idlist.size() + linkinfo_header));
    char* s = extract_cstring(f, at);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), target);
    std::free(s);
    char buf[8];
    EXPECT_EQ(extract_cstring_buf(f, at, buf, sizeof buf), nullptr);
    EXPECT_STREQ(lnkx_failure_reason(), "insufficient buffer");
    // Offsets outside the stream.
    for (int64_t off : {int64_t(bytes.size()) + 10, int64_t(-1), INT64_MAX - 5}) {
        SCOPED_TRACE(off);
        lnkx_error = nullptr;
        EXPECT_EQ(extract_cstring(f, off), nullptr);
        EXPECT_STREQ(lnkx_failure_reason(), "fread failure");
        EXPECT_EQ(extract_cstring_buf(f, off, buf, sizeof buf), nullptr);
    }
    EXPECT_EQ(ftell(f), 7);
    std::fclose(f);

    // A text the stream ends inside of.
    const std::string open_end = "abc";
    f = lnk_stream(open_end);
    lnkx_error = nullptr;
    EXPECT_EQ(extract_cstring(f, 1), nullptr);
    EXPECT_STREQ(lnkx_failure_reason(), "fread failure");
    EXPECT_EQ(extract_cstring_buf(f, 1, buf, sizeof buf), nullptr);
    std::fclose(f);
}

// Cut files fail with one of the listed texts, lying lengths as not a shortcut at all.
TEST(Lnk, HostileFilesFailWithAListedText)
{
    const std::string good = make_lnk(lnk_has_idlist | lnk_has_linkinfo, idlist, 1, target);
    for (size_t n = 0; n < good.size() - 4; n++) {
        SCOPED_TRACE(testing::Message() << "prefix " << n);
        const read_result r = read_lnk(good.substr(0, n));
        EXPECT_FALSE(r.ok) << r.path;
        EXPECT_TRUE(failure_texts.count(r.why)) << r.why;
    }
    const size_t info = lnk_linkinfo_at(good);
    struct {
        const char* name;
        size_t at;
        int bytes;
    } fields[] = {
        {"IDListSize", 76, 2},
        {"LinkInfoSize", info, 4},
        {"LocalBasePathOffset", info + 16, 4},
    };
    for (const auto& field : fields) {
        for (uint64_t v : {uint64_t(0), uint64_t(0xFFFF), uint64_t(0xFFFFFFF0)}) {
            SCOPED_TRACE(testing::Message() << field.name << " = " << v);
            std::string bad = good;
            put_le(bad, field.at, v, field.bytes);
            const read_result r = read_lnk(bad);
            EXPECT_FALSE(r.ok) << r.path;
            EXPECT_EQ(r.why, "not a .lnk file");
        }
    }
}

} // namespace
