/* The program copied with its media/ into a folder of its own, under Xvfb. The
 * media fixture shows built-in image 1 on the left half of the display and user
 * image 0, downloaded from a python3 server of the test's own on 127.0.0.1, on
 * the right half: the grab must show both pictures texel for texel as stb
 * decodes their files. A copy missing one built-in image ends at start-up with
 * exit code 1 and names the image in its log. */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "support/http_server.h"
#include "support/test_io.h"
#include "support/window_grab.h"

extern char** environ;

namespace {

/* The display: the 800 x 450 Main pass below the Top Bar. */
constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
/* The user image fills the right half exactly. */
constexpr int kUserW = kAreaW / 2, kUserH = kAreaH;
constexpr int kGrabSeconds = 15;

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* A temporary folder holding a copy of the program and its media/, and an empty
 * home; removed with everything in it. */
class ProgramDir {
  public:
    ProgramDir()
    {
        char tmpl[] = "/tmp/lx_shell_media_XXXXXX";
        if (mkdtemp(tmpl))
            dir_ = tmpl;
        ok_ = !dir_.empty() && std::system(("cp '" LX_TEST_LUMIVEX "' '" + dir_ +
                                            "/' && cp -r '" LX_TEST_MEDIA "' '" + dir_ +
                                            "/' && mkdir '" + dir_ + "/home' '" + dir_ + "/www'")
                                               .c_str()) == 0;
    }
    ~ProgramDir()
    {
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    ProgramDir(const ProgramDir&) = delete;
    ProgramDir& operator=(const ProgramDir&) = delete;

    bool ok() const { return ok_; }
    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

    /* Runs the program in the folder with args, its output in log.txt, for at
     * most seconds (scaled); its exit code, -1 when it did not exit by itself. */
    int run(const std::string& args, int seconds) const
    {
        const std::string home = path("home");
        const int status =
            std::system(("cd '" + dir_ + "' && HOME='" + home + "' XDG_DATA_HOME='" + home +
                         "' timeout -k 5 " + std::to_string(scaled_whole_seconds(seconds)) +
                         " ./lumivex " + args + " > log.txt 2>&1")
                            .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string dir_;
    bool ok_ = false;
};

/* A picture whose every texel says where it is. */
std::vector<uint8_t> position_picture()
{
    std::vector<uint8_t> px((size_t)kUserW * kUserH * 3);
    for (int y = 0; y < kUserH; y++)
        for (int x = 0; x < kUserW; x++) {
            uint8_t* p = &px[((size_t)y * kUserW + x) * 3];
            p[0] = (uint8_t)(x * 255 / (kUserW - 1));
            p[1] = (uint8_t)(y * 255 / (kUserH - 1));
            p[2] = (uint8_t)((x * 7 + y * 13) & 255);
        }
    return px;
}

/* The first display pixel of the grab that is not the texel of the picture meant
 * for it, as text; "" when all are. Display row r (from the top) shows the
 * picture's row h - kAreaH + r: both are upright and share the bottom edge. */
std::string display_mismatch(const rgba_image& grab, const rgba_image& left,
                             const rgba_image& right, int columns = kAreaW)
{
    if (grab.w < kAreaW || grab.h < kTop + kAreaH)
        return "grab of " + std::to_string(grab.w) + "x" + std::to_string(grab.h);
    for (int r = 0; r < kAreaH; r++)
        for (int x = 0; x < columns; x++) {
            const rgba_image& pic = x < kAreaW / 2 ? left : right;
            const int px = x < kAreaW / 2 ? x : x - kAreaW / 2;
            const uint32_t want = pic.rgb(px, pic.h - kAreaH + r), got = grab.rgb(x, kTop + r);
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, want %06x", x, kTop + r, got,
                              want);
                return text;
            }
        }
    return "";
}

TEST(ShellMedia, BuiltInAndDownloadedImagesShowInPlace)
{
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(std::system(("cp '" LX_TEST_MEDIA_SO "' '" + dir.path("media.so") + "'").c_str()), 0);
    const std::vector<uint8_t> user = position_picture();
    ASSERT_TRUE(stbi_write_png(dir.path("www/user.png").c_str(), kUserW, kUserH, 3, user.data(),
                               kUserW * 3));
    const rgba_image left = load_png(dir.path("media/textures/Abstract 1.jpg"));
    const rgba_image right = load_png(dir.path("www/user.png"));
    ASSERT_GE(left.w, kAreaW / 2);
    ASSERT_GE(left.h, kAreaH);

    TestServer server(dir.path(""), "server", kStaticFilesServerPy);
    ASSERT_TRUE(server.up()) << "python3 server did not start";
    unset_proxies();
    setenv("LX_TEST_IMAGE_URL", server.url("/user.png").c_str(), 1);

    int exit_code = -1;
    std::thread program([&] { exit_code = dir.run("media.so", 45); });
    named_window win("^Lumivex$", 20);
    EXPECT_FALSE(win.id().empty());
    if (!win.id().empty()) {
        std::string last = "no grab";
        EXPECT_TRUE(grab_until(win, dir.path("grab.png"), kGrabSeconds, [&](const rgba_image& g) {
            last = display_mismatch(g, left, right);
            return last.empty();
        })) << last;
        EXPECT_EQ(win.xdotool("windowfocus --sync", "key Escape"), 0);
    }
    program.join();
    unsetenv("LX_TEST_IMAGE_URL");
    EXPECT_EQ(exit_code, 0) << command_output("tail -40 '" + dir.path("log.txt") + "'");
    EXPECT_NE(read_text(dir.path("server.log")).find("\"GET /user.png HTTP/1.1\" 200"),
              std::string::npos)
        << read_text(dir.path("server.log"));
}

/* A library's image URL on a server that never answers: the program starts and
 * draws the rest of its picture meanwhile, and SIGTERM ends it (and the transfer)
 * within a second, leaving no partial file in the cache. */
TEST(ShellMedia, AHeldDownloadNeitherFreezesNorOutlivesTheProgram)
{
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(std::system(("cp '" LX_TEST_MEDIA_SO "' '" + dir.path("media.so") + "'").c_str()), 0);
    const rgba_image left = load_png(dir.path("media/textures/Abstract 1.jpg"));
    SilentServer silent;
    ASSERT_TRUE(silent.up());
    unset_proxies();
    setenv("LX_TEST_IMAGE_URL", silent.url("/held.png").c_str(), 1);

    using clock = std::chrono::steady_clock;
    int exit_code = -1;
    clock::time_point ended;
    std::thread program([&] {
        exit_code = dir.run("media.so", 60);
        ended = clock::now();
    });
    named_window win("^Lumivex$", 20);
    EXPECT_FALSE(win.id().empty());
    std::string last = "no grab";
    const bool drawn =
        !win.id().empty() &&
        grab_until(win, dir.path("grab.png"), kGrabSeconds, [&](const rgba_image& g) {
            last = display_mismatch(g, left, left, kAreaW / 2);
            return last.empty();
        });
    EXPECT_TRUE(drawn) << "the built-in half while the download is held: " << last;
    const std::string log_path = dir.path("log.txt");
    EXPECT_NE(read_text(log_path).find("Downloading http://127.0.0.1"), std::string::npos);

    /* The program, by its window. */
    const std::string pid = command_output("xdotool getwindowpid " + win.id());
    const std::string pid_line = pid.substr(0, pid.find('\n'));
    ASSERT_FALSE(pid_line.empty()) << command_output("tail -20 '" + log_path + "'");
    const clock::time_point sent = clock::now();
    ASSERT_EQ(std::system(("kill -TERM " + pid_line).c_str()), 0);
    program.join();
    unsetenv("LX_TEST_IMAGE_URL");
    const double took = std::chrono::duration<double>(ended - sent).count();
    EXPECT_LT(took, scaled_seconds(1.0) + 0.5) << command_output("tail -20 '" + log_path + "'");
    EXPECT_EQ(exit_code, 0) << command_output("tail -40 '" + log_path + "'");
    EXPECT_NE(read_text(log_path).find("Download cancelled: " + silent.url("/held.png")),
              std::string::npos);
    EXPECT_EQ(
        command_output("find '" + dir.path("home") + "' -name '.download-*' -o -name 'held*'"), "");
}

TEST(ShellMedia, AMissingBuiltInImageEndsStartUp)
{
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(std::system(("rm '" + dir.path("media/textures") + "'/Wood.*").c_str()), 0);
    EXPECT_EQ(dir.run("", 20), 1);
    const std::string log = read_text(dir.path("log.txt"));
    EXPECT_NE(log.find("Failed to find texture 22 (tried 'Wood' and tex22.*)"), std::string::npos)
        << log;
}

} // namespace
