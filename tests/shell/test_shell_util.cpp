/* The user-visible error ring (also written from a second thread), and the file
 * utilities: copy, directory creation with parents, emptying a directory. */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <thread>

#include "shell/shell_util.h"
#include "shell_env.h"

using namespace shell_test;

namespace {

class ErrorRing : public ::testing::Test {
  protected:
    void SetUp() override { reset_error_ring(); }
    void TearDown() override { reset_error_ring(); }
};

TEST_F(ErrorRing, EmptyRingHasNoLastMessage)
{
    const char* last = gui_error_last();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "");
}

TEST_F(ErrorRing, SeventeenthMessageReplacesTheOldest)
{
    for (int i = 1; i <= ERROR_RING_SIZE + 1; i++)
        gui_error("message %d", i);
    EXPECT_EQ(g->error_count, ERROR_RING_SIZE);
    EXPECT_EQ(g->error_next, 1);
    EXPECT_STREQ(gui_error_last(), "message 17");
    for (int k = 0; k < ERROR_RING_SIZE; k++)
        EXPECT_EQ(error_by_age(k), "message " + std::to_string(k + 2)) << k;

    /* Lowering the status keeps the texts. */
    EXPECT_EQ(g->error_shown, 1);
    gui_error_clear();
    EXPECT_EQ(g->error_shown, 0);
    EXPECT_EQ(g->error_count, ERROR_RING_SIZE);
    EXPECT_STREQ(gui_error_last(), "message 17");
}

TEST_F(ErrorRing, TrailingLineBreaksAndLengthAreCut)
{
    const std::string long_text(300, 'x');
    /* 254 characters and two line feeds: the cut to 255 leaves one, which goes too. */
    const std::string cut_then_strip = std::string(254, 'y') + "\n\n";
    const struct {
        std::string in, stored;
    } cases[] = {
        {"plain", "plain"},
        {"ends\r\n\n", "ends"},
        {"\n", ""},
        {"\r", ""},
        {"inner\nbreak\n", "inner\nbreak"},
        {"\nlead", "\nlead"},
        {long_text, std::string(255, 'x')},
        {cut_then_strip, std::string(254, 'y')},
    };
    for (const auto& c : cases) {
        reset_error_ring();
        LogCapture log;
        gui_error("%s", c.in.c_str());
        EXPECT_EQ(g->error_count, 1) << c.in;
        EXPECT_EQ(gui_error_last(), c.stored);
        EXPECT_EQ(g->error_shown, 1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.stored);
    }
}

/* The reload timer reports from SDL's timer thread while the main thread reports
 * and lowers the status: the ring must stay whole. */
TEST_F(ErrorRing, TwoWriterThreadsKeepTheRingConsistent)
{
    LogCapture log;
    constexpr int kPerThread = 2000;
    auto writer = [](char tag) {
        for (int i = 0; i < kPerThread; i++) {
            gui_error("%c %d", tag, i);
            if (i % 7 == 0)
                gui_error_clear();
        }
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();

    EXPECT_EQ(g->error_count, ERROR_RING_SIZE);
    EXPECT_EQ(g->error_next, (2 * kPerThread) % ERROR_RING_SIZE);
    const std::regex shape("[AB] [0-9]+");
    for (int k = 0; k < ERROR_RING_SIZE; k++)
        EXPECT_TRUE(std::regex_match(error_by_age(k), shape)) << error_by_age(k);
    EXPECT_EQ(log.lines().size(), 2u * kPerThread);
}

class FileUtil : public ::testing::Test {
  protected:
    TempDir tmp;
    LogCapture log;
};

bool is_dir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* A path of exactly len characters below base, made of components of at most 200. */
std::string path_of_length(const std::string& base, size_t len)
{
    std::string p = base;
    while (p.size() < len) {
        const size_t room = len - p.size() - 1;
        p.push_back('/');
        p.append(std::min<size_t>(room == 0 ? 1 : room, 200), 'd');
    }
    p.resize(len);
    if (p.back() == '/')
        p.back() = 'e';
    return p;
}

TEST_F(FileUtil, MkdirPCreatesEveryComponent)
{
    /* Relative, with a doubled and a trailing slash; the second call meets what the
     * first made. */
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    const int first = mkdir_p("a//b/");
    const int second = mkdir_p("a//b/");
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(is_dir(tmp / "a/b"));
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"a"});

    EXPECT_EQ(mkdir_p((tmp / "x/y/z").c_str()), 0);
    EXPECT_TRUE(is_dir(tmp / "x/y/z"));
    EXPECT_EQ(mkdir_p("/"), 0);
}

TEST_F(FileUtil, MkdirPAcceptsAtMost511Characters)
{
    const std::string ok = path_of_length(tmp.path, LX_PATH_SIZE - 1);
    ASSERT_EQ(ok.size(), 511u);
    EXPECT_EQ(mkdir_p(ok.c_str()), 0);
    EXPECT_TRUE(is_dir(ok));

    TempDir other;
    const std::string too_long = path_of_length(other.path, LX_PATH_SIZE);
    ASSERT_EQ(too_long.size(), 512u);
    errno = 0;
    EXPECT_EQ(mkdir_p(too_long.c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(other.names().empty());
}

TEST_F(FileUtil, MkdirPFailures)
{
    write_file(tmp / "file", "x");
    const struct {
        std::string path;
        int err;
    } cases[] = {
        {tmp / "file", ENOTDIR},     /* an existing entry that is not a directory */
        {tmp / "file/", ENOTDIR},    /* the same, met by the final creation */
        {tmp / "file/sub", ENOTDIR}, /* a file in the way of a parent */
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(mkdir_p(c.path.c_str()), -1) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    EXPECT_EQ(mkdir_p(nullptr), -1);
}

TEST_F(FileUtil, ClearDirectoryRemovesOnlyRegularFiles)
{
    write_file(tmp / "one.png", "1");
    write_file(tmp / ".hidden", "2");
    ASSERT_EQ(mkdir((tmp / "sub").c_str(), 0777), 0);
    write_file(tmp / "sub/kept", "3");
    ASSERT_EQ(symlink("sub", (tmp / "link_to_dir").c_str()), 0);

    /* A name whose joined path needs more than 511 characters is left alone
     * rather than removed under a cut name. */
    const std::string deep = path_of_length(tmp / "sub", 300);
    ASSERT_EQ(mkdir_p(deep.c_str()), 0);
    write_file(deep + "/" + std::string(250, 'n'), "4");
    write_file(deep + "/short", "5");

    EXPECT_EQ(clear_directory(tmp.path.c_str()), 2);
    EXPECT_EQ(tmp.names(), (std::vector<std::string>{"link_to_dir", "sub"}));
    EXPECT_TRUE(fs::exists(tmp / "sub/kept"));
    EXPECT_EQ(log.count("Cleared 2 file(s) from " + tmp.path), 1u);

    EXPECT_EQ(clear_directory(deep.c_str()), 1);
    EXPECT_TRUE(fs::exists(deep + "/" + std::string(250, 'n')));
    EXPECT_FALSE(fs::exists(deep + "/short"));
}

TEST_F(FileUtil, ClearDirectoryRefusals)
{
    EXPECT_EQ(clear_directory(nullptr), -1);
    EXPECT_EQ(clear_directory(""), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(clear_directory((tmp / "missing").c_str()), -1);
    EXPECT_EQ(log.count("clear_directory: cannot open " + (tmp / "missing")), 1u);
}

TEST_F(FileUtil, CopyFile)
{
    const std::string bytes("a\0b\xff", 4);
    write_file(tmp / "src", bytes);
    EXPECT_TRUE(copy_file((tmp / "src").c_str(), (tmp / "dst").c_str()));
    EXPECT_EQ(read_file(tmp / "dst"), bytes);
    EXPECT_TRUE(log.lines().empty());

    const std::string missing = tmp / "missing";
    EXPECT_FALSE(copy_file(missing.c_str(), (tmp / "dst2").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "dst2"));
    EXPECT_EQ(
        log.count("copy_file: SDL_CopyFile(" + missing + " -> " + (tmp / "dst2") + ") failed: "),
        1u);
}

} // namespace
