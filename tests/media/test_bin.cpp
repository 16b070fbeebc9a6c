/* The BIN volume reader over files the test writes: every channel count, and each
 * way a header or a body can be wrong. */
#include <filesystem>

#include "shaders/channel_env.h"
#include "support/log_capture.h"
#include "support/png_dir.h"

namespace {

std::vector<uint8_t> bin_file(uint32_t magic, int32_t w, int32_t h, int32_t d, int32_t channels,
                              size_t body)
{
    std::vector<uint8_t> out(20 + body);
    const int32_t head[5] = {(int32_t)magic, w, h, d, channels};
    std::memcpy(out.data(), head, sizeof head); /* the build is little-endian, as the file */
    for (size_t i = 0; i < body; i++)
        out[20 + i] = (uint8_t)(10 + i);
    return out;
}

class BinVolumes : public ChannelEnv {
  protected:
    PngDir dir;
    channel_source dst{};

    void TearDown() override
    {
        channel_source_clear(&dst);
        ChannelEnv::TearDown();
    }

    std::string write(const std::vector<uint8_t>& bytes)
    {
        const std::string p = dir.path("v.bin");
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }
};

constexpr uint32_t kMagic = 0x004E4942u;

TEST_F(BinVolumes, ChannelsMapToRgba)
{
    struct Row {
        int channels;
        uint32_t first, second; /* texels 0 and 1 of a 2 x 1 x 2 volume */
    } const rows[] = {
        {1, 0xff00000au, 0xff00000bu},
        {2, 0xff000b0au, 0xff000d0cu},
        {3, 0xff0c0b0au, 0xff0f0e0du},
        {4, 0x0d0c0b0au, 0x11100f0eu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.channels);
        const std::string p = write(bin_file(kMagic, 2, 1, 2, r.channels, 4 * r.channels));
        ASSERT_EQ(load_volume(p.c_str(), &dst), 1);
        EXPECT_EQ(dst.width, 2);
        EXPECT_EQ(dst.height, 1);
        EXPECT_EQ(dst.depth, 2);
        EXPECT_EQ(dst.components, r.channels);
        EXPECT_EQ(dst.alt_pixels, nullptr);
        EXPECT_EQ(dst.pixels[0], r.first);
        EXPECT_EQ(dst.pixels[1], r.second);
        EXPECT_NE(dst.preview_tex, nullptr);
        EXPECT_EQ(dst.preview_img.handle.ptr, dst.preview_tex);
        channel_source_clear(&dst);
    }

    /* Every texel of a larger odd-sized body: fewer than four channels are read
     * into the end of the RGBA block and spread forward in place. */
    for (int c = 1; c <= 4; c++) {
        SCOPED_TRACE(c);
        const int texels = 3 * 5 * 7;
        const std::string p = write(bin_file(kMagic, 3, 5, 7, c, (size_t)texels * c));
        ASSERT_EQ(load_volume(p.c_str(), &dst), 1);
        int wrong = 0;
        for (int i = 0; i < texels; i++) {
            uint32_t want = c < 4 ? 0xff000000u : 0;
            for (int j = 0; j < c; j++)
                want |= (uint32_t)(uint8_t)(10 + i * c + j) << (8 * j);
            wrong += dst.pixels[i] != want;
        }
        EXPECT_EQ(wrong, 0);
        channel_source_clear(&dst);
    }
}

TEST_F(BinVolumes, BadFilesAreRefusedWithoutPixels)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line; /* start of the one log line */
    } const rows[] = {
        {"bad magic", bin_file(0x004D4942u, 1, 1, 1, 1, 1),
         "Unrecognized volume filetype, missing 'BIN' magic header"},
        {"header cut short", std::vector<uint8_t>{'B', 'I', 'N', 0, 1, 0, 0, 0}, "Volume "},
        {"five channels", bin_file(kMagic, 1, 1, 1, 5, 5), "Volume "},
        {"zero channels", bin_file(kMagic, 1, 1, 1, 0, 0), "Volume "},
        {"zero width", bin_file(kMagic, 0, 1, 1, 1, 0), "Volume "},
        {"negative depth", bin_file(kMagic, 1, 1, -2, 1, 0), "Volume "},
        /* 65536 * 65536 * 2 * 4 wraps to 0 in 32 bits */
        {"product wraps", bin_file(kMagic, 65536, 65536, 2, 4, 16), "Volume "},
        /* w * h * d = 2^62 + 1: times 4 wraps to 4 in 64 bits */
        {"product wraps 64 bits", bin_file(kMagic, 247385, 384773, 48448661, 4, 4), "Volume "},
        {"sides wrap 64 bits", bin_file(kMagic, 0x01000000, 0x02010000, 0x2a000000, 2, 1),
         "Volume "},
        /* a size the limit allows, promised by a file of a few bytes */
        {"header promises 1 GiB", bin_file(kMagic, 1024, 1024, 256, 4, 8), "Volume "},
        /* 2^29 texels need 2^31 bytes of RGBA */
        {"RGBA block of 2 GiB", bin_file(kMagic, 1 << 10, 1 << 10, 1 << 9, 1, 16), "Volume "},
        {"body cut short", bin_file(kMagic, 2, 2, 2, 4, 31), "Volume "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string p = write(r.bytes);
        LogCapture log;
        EXPECT_EQ(load_volume(p.c_str(), &dst), 0);
        EXPECT_EQ(dst.pixels, nullptr);
        EXPECT_EQ(dst.preview_tex, nullptr);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(r.line, 0), 0u) << lines[0];
    }
    LogCapture log;
    EXPECT_EQ(load_volume(dir.path("none.bin").c_str(), &dst), 0);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Failed to open volume: " + dir.path("none.bin")});
}

} // namespace
