/* Every reader of a file a user, a library or the desktop names, handed a FIFO that
 * no one writes: each must refuse it at once. An ordinary open of such a FIFO waits
 * for a writer for good; a reader that does wait is released by opening the FIFO for
 * writing, so that the test ends either way. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "files/recents.h"
#include "gl/gl_tools.h"
#include "shaders/channel_env.h"
#include "support/png_dir.h"
#include "support/scoped_restore.h"
#include "support/test_time.h"

namespace {

class Fifos : public ChannelEnv {
  protected:
    PngDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();

    /* The music entry shows the shared icon, read from beside the working folder
     * before the file is opened. */
    void SetUp() override
    {
        ChannelEnv::SetUp();
        std::filesystem::create_directories(dir.path("media/misc"));
        dir.write("media/misc/music.png", 2, 2, std::vector<uint32_t>(4, 0xff3366ccu));
        std::filesystem::current_path(dir.path(""));
    }
    void TearDown() override
    {
        std::filesystem::current_path(cwd);
        ChannelEnv::TearDown();
    }
};

struct Reader {
    const char* what;
    const char* fifo; /* made in the test's folder */
    std::function<int(const std::string&)> read;
};

TEST_F(Fifos, EveryReaderRefusesAFifoAtOnce)
{
    std::filesystem::create_directories(dir.path("xdg"));
    ScopedEnv data_home("XDG_DATA_HOME", dir.path("xdg").c_str());
    const auto user = [](int code) {
        return [code](const std::string& p) {
            channel_source fresh{};
            const int ok = load_user_source(code, p.c_str(), &fresh);
            channel_source_clear(&fresh);
            return ok;
        };
    };
    const Reader readers[] = {
        {"image", "pipe.png", user(CH_USER_TEX0)},
        {"panorama", "sky.png", user(CH_USER_CUBE0)},
        {"volume", "pipe.bin", user(CH_USER_VOL0)},
        {"video", "pipe.mp4", user(CH_USER_VIDEO0)},
        {"music", "pipe.mp3", user(CH_USER_MUSIC0)},
        {"GL tools image", "pipe.gif",
         [](const std::string& p) {
             int w, h, comp, frames;
             unsigned char* px = stbi_xload(p.c_str(), &w, &h, &comp, 4, &frames, nullptr);
             std::free(px);
             return px ? 1 : 0;
         }},
        {"recently-used.xbel", "xdg/recently-used.xbel",
         [](const std::string&) {
             dynarr_str list{};
             const int n = linux_recents(&list, nullptr);
             dyn_free_str(&list);
             return n;
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        const std::string fifo = dir.path(r.fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        auto done = std::async(std::launch::async, [&] {
            const int got = r.read(fifo);
            /* SDL keeps error texts per thread; this one is not SDL's own. */
            SDL_TLSCleanup();
            return got;
        });
        const auto waited = std::chrono::duration<double>(scaled_seconds(5));
        const bool returned = done.wait_for(waited) == std::future_status::ready;
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                close(w);
        }
        EXPECT_TRUE(returned) << "waited for a writer";
        EXPECT_EQ(done.get(), 0);
    }
    take_errors();
}

} // namespace
