/* File copy through a temporary name and path removal, with SDL's error text. */
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/lx_files.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a directory of its own, made in SetUp and removed with its contents in
// TearDown, so entries() counts just what the test and the calls under test left there.
class Files : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/lxfiles.XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and is copied to dir only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const char* name, const std::string& bytes) const
    {
        const std::string p = dir + "/" + name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    size_t entries() const { return (size_t)std::distance(fs::directory_iterator(dir), {}); }
};

TEST_F(Files, CopyReplacesTheTargetWithAllBytesAndTheMode)
{
    /* Larger than one read, with zero bytes inside. */
    std::string big(200000, '\0');
    // The cast keeps the low byte, and since 7 is odd the pattern runs through 256 different
    // values before it repeats.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 7);
    const std::string src = write("a.so", big);
    // A newly written file gets no execute bits, so 0750 on the target can only come from the
    // source.
    chmod(src.c_str(), 0750);
    const std::string dst = write("b.so", "old and longer text than nothing");

    ASSERT_EQ(lx_copy_file(src.c_str(), dst.c_str()), 1) << SDL_GetError();
    EXPECT_EQ(read(dst), big);
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(entries(), 2u) << "no temporary file stays behind";

    // The target holds 200000 bytes at this point, so an empty source must still replace it.
    const std::string empty = write("empty", "");
    ASSERT_EQ(lx_copy_file(empty.c_str(), dst.c_str()), 1);
    EXPECT_EQ(read(dst), "");
}

TEST_F(Files, CopyFailuresKeepTheTargetAndSayWhy)
{
    const std::string dst = write("keep", "kept");
    // Building the table also creates "src", which with "keep" makes the two entries counted at
    // the end.
    struct Case {
        std::string src, dst, says;
    } cases[] = {
        {dir + "/missing", dst, "No such file"},
        {dir, dst, "not a regular file"},
        {write("src", "x"), dir + "/no/such/dir/out", "No such file"},
        {"", dst, "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " -> " + c.dst);
        // Clearing first makes sure the text checked below comes from this call and not from the
        // previous case.
        SDL_ClearError();
        EXPECT_EQ(lx_copy_file(c.src.c_str(), c.dst.c_str()), 0);
        EXPECT_NE(std::string(SDL_GetError()).find(c.says), std::string::npos) << SDL_GetError();
    }
    EXPECT_EQ(read(dst), "kept");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Files, CopyRefusesAFifoWithoutWaitingForAWriter)
{
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dst = write("keep", "kept");
    // Opening a FIFO for reading normally blocks until a writer appears, so the copy runs on
    // another thread where a timeout can notice it.
    auto copy = std::async(std::launch::async, [&] {
        const int ok = lx_copy_file(fifo.c_str(), dst.c_str());
        auto result = std::make_pair(ok, std::string(SDL_GetError()));
        /* SDL keeps the error text per thread; this one is not SDL's own. */
        SDL_TLSCleanup();
        return result;
    });
    const bool returned = copy.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        /* Release the blocked open so the test ends. */
        const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        copy.wait();
        close(w);
    }
    const auto [ok, error] = copy.get();
    EXPECT_TRUE(returned) << "the copy waited for a writer";
    EXPECT_EQ(ok, 0);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(read(dst), "kept");
}

TEST_F(Files, RemovePath)
{
    const std::string file = write("f", "x");
    const std::string empty_dir = dir + "/e";
    const std::string full_dir = dir + "/full";
    fs::create_directory(empty_dir);
    fs::create_directory(full_dir);
    std::ofstream(full_dir + "/inside") << "x";

    EXPECT_EQ(lx_remove_path(file.c_str()), 1);
    EXPECT_EQ(lx_remove_path(empty_dir.c_str()), 1);
    EXPECT_EQ(lx_remove_path(file.c_str()), 1) << "gone already counts as removed";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(empty_dir));

    SDL_ClearError();
    EXPECT_EQ(lx_remove_path(full_dir.c_str()), 0);
    // A directory with something in it is refused rather than emptied, and the error names its
    // path.
    EXPECT_NE(std::string(SDL_GetError()).find(full_dir), std::string::npos) << SDL_GetError();
    EXPECT_TRUE(fs::exists(full_dir + "/inside"));
}

} // namespace
