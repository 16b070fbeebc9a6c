/* Video and music files as channel entries: which picture a thumbnail is, what the
 * header gives, local opens only, and streams that change shape or hold their frames
 * back. The clips are made with the ffmpeg command in a temporary folder; every frame
 * shows its index as ten black or white bars (bit b of the index in bar b, coded
 * losslessly or nearly), so a thumbnail can say which frame it is. */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/media.h"
#include "shaders/channel_env.h"
#include "support/fail_alloc.h"
#include "support/loopback_listener.h"
#include "support/png_dir.h"

namespace {

constexpr int kBars = 10;

/* The bars of frame N + offset, on luma only (chroma grey). */
std::string bars_filter(int offset)
{
    return "geq=lum='255*mod(floor((N+" + std::to_string(offset) +
           ")/pow(2\\,floor(X*10/W)))\\,2)':cb=128:cr=128";
}

/* A lavfi bar clip: size, rate, seconds, pixel format, frame offset. */
std::string bar_source(const char* size, const char* rate, double secs, const char* pix_fmt,
                       int offset = 0)
{
    return "-f lavfi -i \"color=black:s=" + std::string(size) + ":r=" + rate +
           ":d=" + std::to_string(secs) + ",format=" + pix_fmt + "," + bars_filter(offset) + "\"";
}

/* The index the picture's middle row shows, read at each bar's centre. */
int frame_index(const uint8_t* rgba, int w, int h)
{
    const uint8_t* row = rgba + (size_t)(h / 2) * w * 4;
    int n = 0;
    for (int b = 0; b < kBars; b++)
        if (row[(size_t)((2 * b + 1) * w / (2 * kBars)) * 4] > 128)
            n |= 1 << b;
    return n;
}

/* The clips every test reads, made once in a folder that also holds the music icon
 * ("media/misc/music.png" beside the working directory, as the program has it). */
class Clips {
  public:
    PngDir dir;
    std::string fail;

    Clips()
    {
        std::filesystem::create_directories(dir.path("media/misc"));
        icon = std::vector<uint32_t>(6 * 4, 0xff3366ccu);
        icon[0] = 0xff0000ffu;
        dir.write("media/misc/music.png", 6, 4, icon);
        const std::string x264 = " -c:v libx264 -qp 0 ";
        make("bars.12s.mp4",
             bar_source("160x32", "24", 12, "yuv420p") + x264 + "-g 100 -sc_threshold 0");
        make("bars4.mp4", bar_source("160x32", "24", 4, "yuv420p") + x264);
        make("bars12.mkv", bar_source("160x32", "24", 12, "yuv420p") + " -c:v ffv1");
        /* Written to a pipe, the file has no duration and no seek index. */
        make_cmd("piped.webm", bar_source("160x32", "24", 4, "yuv420p") +
                                   " -c:v libvpx-vp9 -lossless 1 -f webm pipe:1 > '" +
                                   dir.path("piped.webm") + "'");
        /* One frame in a stream that allows two frames of reordering (lossless coding
         * has no B-frames, so nearly lossless): the decoder keeps it until drained. */
        make("one.mp4",
             bar_source("160x32", "24", 1, "yuv420p", 5) + " -c:v libx264 -qp 1 -bf 2 -frames:v 1");
        make("ntsc.mp4", bar_source("160x32", "24000/1001", 2, "yuv420p") + x264);
        make("still.gif", bar_source("160x32", "24", 1, "rgb24") + " -frames:v 1");
        make("tone.m4a", "-f lavfi -i sine=d=3 -c:a aac");
        for (const char* ext : {"mp3", "ogg", "wav"})
            make(std::string("sine.") + ext, "-f lavfi -i sine=d=3");
        make("long.wav", "-f lavfi -i sine=d=179.6:r=8000 -c:a pcm_u8");
        make("short.wav", "-f lavfi -i sine=d=179.4:r=8000 -c:a pcm_u8");
        /* Two raw streams joined: 160 x 120 in 4:4:4 for a second, then 64 x 48 in
         * 4:2:0 with indices from 512 on. */
        make("a.h264", bar_source("160x120", "24", 1, "yuv444p") + x264 + "-f h264");
        make("b.h264", bar_source("64x48", "24", 12, "yuv420p", 512) + x264 + "-f h264");
        if (!shell("cat '" + dir.path("a.h264") + "' '" + dir.path("b.h264") + "' > '" +
                   dir.path("joined.h264") + "'"))
            fail += "joined.h264 ";
        /* Into a container for timestamps; the second part's headers stay in-band. */
        make("joined.ts", "-framerate 24 -i '" + dir.path("joined.h264") + "' -c copy");
        make("raw.avi", "-f lavfi -i color=s=16x16:r=24:d=0.1 -c:v rawvideo -pix_fmt yuv420p");
        std::ofstream(dir.path("notes.mp3")) << "these are words, not sound\n";
    }

    std::string at(const std::string& name) const { return dir.path(name); }
    const std::vector<uint32_t>& icon_pixels() const { return icon; }

  private:
    std::vector<uint32_t> icon;

    void make(const std::string& name, const std::string& args)
    {
        make_cmd(name, args + " '" + dir.path(name) + "'");
    }
    void make_cmd(const std::string& name, const std::string& args)
    {
        if (!shell("ffmpeg -nostdin -v error -y " + args))
            fail += name + " ";
    }
    bool shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
};

Clips* clips;

/* The channel environment (a software renderer for previews, the gui_error
 * messages) run from the clips' folder. */
class AvFiles : public ChannelEnv {
  protected:
    channel_source dst{};
    std::filesystem::path cwd = std::filesystem::current_path();

    static void SetUpTestSuite()
    {
        if (!clips)
            clips = new Clips;
    }
    static void TearDownTestSuite()
    {
        delete clips;
        clips = nullptr;
    }

    void SetUp() override
    {
        ChannelEnv::SetUp();
        ASSERT_EQ(clips->fail, "") << "ffmpeg could not make these";
        std::filesystem::current_path(clips->at(""));
    }

    void TearDown() override
    {
        channel_source_clear(&dst);
        std::filesystem::current_path(cwd);
        ChannelEnv::TearDown();
    }
};

/* ---- video entries ------------------------------------------------------------------ */

TEST_F(AvFiles, VideoEntryHoldsThePictureTenSecondsIn)
{
    const std::string path = clips->at("bars.12s.mp4");
    ASSERT_EQ(load_video(path.c_str(), &dst), 1);
    /* Keyframes every 100 frames: the seek lands on 200 and decoding walks to 240. */
    EXPECT_EQ(frame_index(reinterpret_cast<uint8_t*>(dst.pixels), dst.width, dst.height), 240);
    EXPECT_EQ(dst.width, 160);
    EXPECT_EQ(dst.height, 32);
    EXPECT_EQ(dst.depth, 1);
    EXPECT_EQ(dst.components, 4);
    EXPECT_EQ(dst.fps, 24);
    EXPECT_EQ(dst.duration, 12);
    EXPECT_EQ(dst.alt_pixels, nullptr);
    EXPECT_STREQ(dst.path, path.c_str());
    EXPECT_STREQ(dst.title, "bars.12s");
    ASSERT_NE(dst.preview_tex, nullptr);
    EXPECT_EQ(dst.preview_img.handle.ptr, dst.preview_tex);
    EXPECT_EQ(dst.preview_img.w, 160);
    EXPECT_TRUE(take_errors().empty());

    /* A second load replaces the entry. Its title is cut to 63 bytes before the
     * two-byte character that would straddle the cut, not inside it. */
    const std::string stem = std::string(62, 'a') + "\xc3\xa9";
    const std::string long_name = clips->at(stem + ".mp4");
    std::filesystem::copy_file(clips->at("bars4.mp4"), long_name,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(load_video(long_name.c_str(), &dst), 1);
    EXPECT_EQ(dst.duration, 4);
    EXPECT_EQ(std::string(dst.title), std::string(62, 'a'));
}

/* Which frame becomes the picture at 10 s, and what the header says. */
TEST_F(AvFiles, ThumbnailFrameByClip)
{
    struct Row {
        const char* file;
        int frame;
        double duration; /* 0: the container does not know */
    };
    const Row rows[] = {
        {"bars.12s.mp4", 240, 12.0}, {"bars12.mkv", 240, 12.0}, /* every frame a keyframe */
        {"bars4.mp4", 0, 4.0},    /* shorter than 10 s: no seek, the first picture */
        {"piped.webm", 0, 0.0},   /* the seek finds nothing at 10 s: back to the start */
        {"one.mp4", 5, 1.0 / 24}, /* the only frame, drained out of the decoder */
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        video_thumbnail t;
        ASSERT_TRUE(video_extract_thumbnail(clips->at(r.file).c_str(), 10.0, &t));
        EXPECT_EQ(frame_index(t.pixels, t.width, t.height), r.frame);
        EXPECT_EQ(t.width, 160);
        EXPECT_EQ(t.height, 32);
        EXPECT_NEAR(t.duration, r.duration, 0.05);
        EXPECT_DOUBLE_EQ(t.fps, 24.0);
        std::free(t.pixels);
    }

    /* The keyframe variant takes the first picture after the seek and never goes
     * back to the start. */
    video_thumbnail t;
    ASSERT_TRUE(video_extract_thumbnail_keyframe(clips->at("bars.12s.mp4").c_str(), 10.0, &t));
    EXPECT_EQ(frame_index(t.pixels, t.width, t.height), 200);
    std::free(t.pixels);
    ASSERT_TRUE(video_extract_thumbnail_keyframe(clips->at("bars12.mkv").c_str(), 10.0, &t));
    EXPECT_EQ(frame_index(t.pixels, t.width, t.height), 240);
    std::free(t.pixels);
}

/* The entry's whole numbers: rates and durations round half up; a stream without an
 * average rate counts as 30 frames a second. */
TEST_F(AvFiles, EntryRatesAndDurationsRound)
{
    struct Row {
        const char* file;
        int fps, duration;
    };
    const Row videos[] = {{"ntsc.mp4", 24, 2}, {"still.gif", 30, 0}};
    for (const Row& r : videos) {
        SCOPED_TRACE(r.file);
        ASSERT_EQ(load_video(clips->at(r.file).c_str(), &dst), 1);
        EXPECT_EQ(dst.fps, r.fps);
        EXPECT_EQ(dst.duration, r.duration);
    }
    const Row music[] = {{"long.wav", 0, 180},
                         {"short.wav", 0, 179},
                         {"sine.mp3", 0, 3},
                         {"sine.ogg", 0, 3},
                         {"sine.wav", 0, 3}};
    for (const Row& r : music) {
        SCOPED_TRACE(r.file);
        ASSERT_EQ(load_music_entry(clips->at(r.file).c_str(), &dst), 1);
        EXPECT_EQ(dst.duration, r.duration);
        EXPECT_EQ(dst.fps, 0);
    }
}

TEST_F(AvFiles, VideoFailuresLeaveTheEntryAsItWas)
{
    ASSERT_EQ(load_video(clips->at("bars4.mp4").c_str(), &dst), 1);
    const channel_source before = dst;

    for (const char* name : {"tone.m4a", "sine.wav", "notes.mp3", "missing.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = clips->at(name);
        EXPECT_EQ(load_video(path.c_str(), &dst), 0);
        EXPECT_EQ(take_errors(), std::vector<std::string>{"Failed to load video: " + path});
        EXPECT_EQ(std::memcmp(&dst, &before, sizeof dst), 0);
    }
    video_thumbnail t;
    EXPECT_FALSE(video_extract_thumbnail(nullptr, 10.0, &t));
    EXPECT_FALSE(video_extract_thumbnail_keyframe(clips->at("tone.m4a").c_str(), 0.0, &t));
    EXPECT_EQ(t.pixels, nullptr);
}

/* A stream that changes size and pixel format midway: the 64 x 48 4:2:0 frame at
 * 10 s is scaled into the 160 x 120 picture the header announced, not read as if
 * it were 160 x 120 4:4:4 (an overflow under ASan, garbage bars without it). */
TEST_F(AvFiles, FramesOfAnotherShapeAreScaledIntoThePicture)
{
    video_thumbnail t;
    ASSERT_TRUE(video_extract_thumbnail(clips->at("joined.ts").c_str(), 10.0, &t));
    EXPECT_EQ(t.width, 160);
    EXPECT_EQ(t.height, 120);
    /* A frame of the second part (the container starts its clock late, so which
     * one is not exact), its bars intact. */
    const int n = frame_index(t.pixels, t.width, t.height);
    EXPECT_GE(n, 512 + 150);
    EXPECT_LT(n, 512 + 12 * 24);
    std::free(t.pixels);
}

/* A header whose picture size no image can have (the decoder then knows none
 * either) is refused before the program allocates anything for the picture. */
TEST_F(AvFiles, ImpossibleSizeIsRefusedBeforeAllocating)
{
    std::ifstream in(clips->at("raw.avi"), std::ios::binary);
    std::string avi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    /* The stream format chunk's bitmap header: width and height, 32 bits each. */
    const size_t strf = avi.find("strf");
    ASSERT_NE(strf, std::string::npos);
    const int32_t size[2] = {40000, 30000};
    avi.replace(strf + 12, sizeof size, reinterpret_cast<const char*>(size), sizeof size);
    const std::string path = clips->at("huge.avi");
    std::ofstream(path, std::ios::binary) << avi;

    video_thumbnail t;
    fail_alloc_after(1 << 30);
    EXPECT_FALSE(video_extract_thumbnail(path.c_str(), 10.0, &t));
    EXPECT_EQ(fail_alloc_calls(), 0);
    fail_alloc_off();
    EXPECT_EQ(t.pixels, nullptr);

    /* The file as it was decodes. */
    ASSERT_TRUE(video_extract_thumbnail(clips->at("raw.avi").c_str(), 10.0, &t));
    EXPECT_EQ(t.width, 16);
    std::free(t.pixels);
}

/* ---- music entries -------------------------------------------------------------------- */

TEST_F(AvFiles, MusicEntryShowsTheSharedIcon)
{
    const std::string path = clips->at("sine.ogg");
    ASSERT_EQ(load_music_entry(path.c_str(), &dst), 1);
    EXPECT_EQ(dst.width, 6);
    EXPECT_EQ(dst.height, 4);
    EXPECT_EQ(dst.depth, 1);
    EXPECT_EQ(dst.components, 4);
    EXPECT_EQ(dst.duration, 3);
    EXPECT_EQ(dst.alt_pixels, nullptr);
    const std::vector<uint32_t>& icon = clips->icon_pixels();
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), dst.pixels));
    EXPECT_STREQ(dst.path, path.c_str());
    EXPECT_STREQ(dst.title, "sine");
    ASSERT_NE(dst.preview_tex, nullptr);
    SDL_BlendMode blend;
    SDL_GetTextureBlendMode(dst.preview_tex, &blend);
    EXPECT_EQ(blend, SDL_BLENDMODE_NONE);
    EXPECT_EQ(dst.preview_img.handle.ptr, dst.preview_tex);

    /* Every entry has its own copy of the icon. */
    channel_source other{};
    ASSERT_EQ(load_music_entry(clips->at("sine.mp3").c_str(), &other), 1);
    EXPECT_NE(other.pixels, dst.pixels);
    channel_source_clear(&other);
}

TEST_F(AvFiles, MusicFailures)
{
    for (const char* name : {"notes.mp3", "missing.ogg"}) {
        const std::string path = clips->at(name);
        EXPECT_EQ(load_music_entry(path.c_str(), &dst), 0);
        EXPECT_EQ(take_errors(), std::vector<std::string>{"Failed to open music: " + path});
    }
    EXPECT_EQ(load_music_entry("", &dst), 0);
    EXPECT_EQ(load_music_entry(nullptr, &dst), 0);
    EXPECT_EQ(load_music_entry(clips->at("sine.ogg").c_str(), nullptr), 0);
    EXPECT_TRUE(take_errors().empty());
    EXPECT_EQ(dst.pixels, nullptr);
}

/* ---- local files only ------------------------------------------------------------------ */

TEST_F(AvFiles, OnlyLocalFilesAreOpened)
{
    Listener server;
    ASSERT_NE(server.port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/a";
    /* A playlist on disk that names a network address. */
    const std::string list = clips->at("list.m3u8");
    std::ofstream(list) << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n"
                        << url << ".ts\n#EXT-X-ENDLIST\n";

    EXPECT_EQ(load_video((url + ".mp4").c_str(), &dst), 0);
    EXPECT_EQ(load_music_entry((url + ".mp3").c_str(), &dst), 0);
    video_thumbnail t;
    EXPECT_FALSE(video_extract_thumbnail(list.c_str(), 0.0, &t));
    load_music_entry(list.c_str(), &dst);
    EXPECT_EQ(server.contacts(), 0);
    channel_source_clear(&dst);
    take_errors();
}

} // namespace
