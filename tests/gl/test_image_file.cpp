/* The checks every image file passes before the decoder sees it (gl/image_file.hpp),
 * through the two doors files come in by: media_decode_rgba8 (images, cube faces,
 * panoramas, downloads, icons) and stbi_xload (the GL tools' loaders). Files are
 * made byte by byte here, or with stb_image_write, in a temporary folder. */
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gl/gl_tools.h"
#include "shaders/media_services.h"
#include "support/png_dir.h"

namespace {

using bytes = std::vector<uint8_t>;

void put_le(bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void put_be(bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void put_text(bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

bytes cat(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A 24-bit BMP header for w x h (negative h: rows top-down), followed by pixels. */
bytes bmp(int w, int h, const bytes& pixels = {})
{
    bytes b = {'B', 'M'};
    put_le(b, 54 + (uint32_t)pixels.size(), 4);
    put_le(b, 0, 4);
    put_le(b, 54, 4); /* pixel offset */
    put_le(b, 40, 4); /* header size */
    put_le(b, (uint32_t)w, 4);
    put_le(b, (uint32_t)h, 4);
    put_le(b, 1, 2);  /* planes */
    put_le(b, 24, 2); /* bits a pixel */
    put_le(b, 0, 4);  /* no compression */
    b.insert(b.end(), 20, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

/* An RGB PSD of w x h, 8 bits a channel, no compression, three channel planes. */
bytes psd(int w, int h, const bytes& planes = {})
{
    bytes b;
    put_text(b, "8BPS");
    put_be(b, 1, 2);
    b.insert(b.end(), 6, 0);
    put_be(b, 3, 2); /* channels */
    put_be(b, (uint32_t)h, 4);
    put_be(b, (uint32_t)w, 4);
    put_be(b, 8, 2);          /* depth */
    put_be(b, 3, 2);          /* RGB */
    b.insert(b.end(), 12, 0); /* mode data, resources and layers: empty */
    put_be(b, 0, 2);          /* raw */
    b.insert(b.end(), planes.begin(), planes.end());
    return b;
}

/* A 24-bit uncompressed TGA header for w x h. */
bytes tga(int w, int h)
{
    bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_le(b, (uint32_t)w, 2);
    put_le(b, (uint32_t)h, 2);
    b.push_back(24);
    b.push_back(0);
    return b;
}

/* A GIF whose w x h screen holds one 1 x 1 frame of palette entry 0 (green). */
bytes gif(int w, int h)
{
    bytes b;
    put_text(b, "GIF89a");
    put_le(b, (uint32_t)w, 2);
    put_le(b, (uint32_t)h, 2);
    b.insert(b.end(), {0x80, 0, 0, 0, 255, 0, 0, 0, 255}); /* two-entry palette */
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    /* Minimum code size 2: clear (4), index 0, end (5) in three-bit codes. */
    b.insert(b.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
    return b;
}

/* A PNG header for w x h RGBA, then an IDAT chunk declaring 2^31 - 1 bytes. */
bytes png_long_chunk(int w, int h)
{
    bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    put_text(b, "IHDR");
    put_be(b, (uint32_t)w, 4);
    put_be(b, (uint32_t)h, 4);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF});
    put_text(b, "IDAT");
    return cat(b, bytes(8, 0x55));
}

/* A JPEG frame header of one grey component, w x h, with no scan at all. */
bytes jpeg_frame_only(int w, int h)
{
    bytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8};
    put_be(b, (uint32_t)h, 2);
    put_be(b, (uint32_t)w, 2);
    b.insert(b.end(), {1, 1, 0x11, 0, 0xFF, 0xD9});
    return b;
}

/* An 8 x 8 grey JPEG, progressive or baseline (sof 0xC2 or 0xC0): a DC table of one
 * one-bit code, one scan of a block whose DC difference is 0 (for baseline also
 * with AC table 0, which is not defined), then what follows (more segments), EOI. */
bytes jpeg_one_scan(uint8_t sof, const bytes& after_scan)
{
    bytes b = cat({0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0}, bytes(64, 1)); /* quantisation table 0 */
    b = cat(b, {0xFF, sof, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    /* DC table 0: one code of one bit, for difference category 0. */
    b = cat(b, {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b = cat(b, {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0});
    b = cat(b, {0x00, 0xFF, 0x00, 0x00}); /* entropy-coded data, a stuffed 0xFF in it */
    return cat(cat(b, after_scan), {0xFF, 0xD9});
}

/* A DHT segment of one AC table declaring 16 n codes, holding none of them. */
bytes dht_segment(uint8_t n)
{
    return cat({0xFF, 0xC4, 0, 19, 0x10}, bytes(16, n)); /* class, slot, the 16 code counts */
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

class ImageFile : public ::testing::Test {
  protected:
    PngDir dir;

    std::string write(const std::string& name, const bytes& b)
    {
        const std::string p = dir.path(name);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
        return p;
    }
};

struct Refused {
    const char* name;
    bytes file;
    const char* why;
};

/* Every file here decoded without the checks: pictures of zeros or of memory never
 * written, seconds and hundreds of megabytes for a few bytes, a Huffman table written
 * past its arrays, a header number that wraps to a small side. */
TEST_F(ImageFile, RefusedBeforeDecodingThroughBothDoors)
{
    const char* short_file = "file too short for the picture it declares";
    const char* too_large = "picture too large for the size of its file";
    const char* codes = "JPEG Huffman table declares more than 256 codes";
    const char* pnm_number = "PNM header number too large";
    const Refused rows[] = {
        {"bmp", bmp(4096, 4096), short_file},
        {"psd", psd(4096, 4096), short_file},
        {"ppm", text("P6\n4096 4096\n255\n"), short_file},
        {"tga", tga(4096, 4096), short_file},
        /* 3 x 2 RGB wants 18 bytes of pixels. */
        {"ppm one byte short", cat(text("P6 3 2 255\n"), bytes(17, 7)), short_file},
        {"gif", gif(4096, 4096), too_large},
        {"jpg", jpeg_frame_only(4096, 4096), too_large},
        {"hdr", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 4096\n"), too_large},
        /* The decoder grew its buffer to the chunk's length before finding it cut. */
        {"png", png_long_chunk(64, 64), "PNG chunk runs past the end of the file"},
        {"jpg 1600 codes", cat(bytes{0xFF, 0xD8}, dht_segment(100)), codes},
        /* A segment too short for its table's counts, which are then read from the
         * comment after it. */
        {"jpg table cut",
         cat(bytes{0xFF, 0xD8, 0xFF, 0xC4, 0, 7, 0x00, 1, 1, 1, 1, 0xFF, 0xFE, 0, 18},
             bytes(16, 100)),
         "JPEG Huffman table runs past its segment"},
        /* Between the scans of a progressive picture, after entropy-coded data. */
        {"jpg table after a scan", jpeg_one_scan(0xC2, dht_segment(100)), codes},
        /* The decoder would read the slot as malloc left it. */
        {"jpg scan without its AC table", jpeg_one_scan(0xC0, {}),
         "JPEG scan uses a Huffman table never defined"},
        /* 2^32 + 2 wraps to 2, 2^32 + 255 to 255. */
        {"ppm wide", cat(text("P6 4294967298 1 255\n"), bytes(6, 9)), pnm_number},
        {"pgm maxval", cat(text("P5 1 1 4294967551\n"), bytes(2, 9)), pnm_number},
        {"pgm no width", cat(text("P5 0 1 255\n"), bytes(1, 9)), "picture with a side of 0"},
    };
    for (const Refused& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = write(r.name, r.file);
        int w = 0, h = 0, comp = 0, frames = -1;
        const char* why = nullptr;
        uint8_t* px = media_decode_rgba8(path.c_str(), &w, &h, &comp, &why);
        EXPECT_EQ(px, nullptr) << w << " x " << h;
        stbi_image_free(px);
        EXPECT_STREQ(why, r.why);

        px = stbi_xload(path.c_str(), &w, &h, &comp, 4, &frames, nullptr);
        EXPECT_EQ(px, nullptr);
        std::free(px);
        EXPECT_STREQ(stbi_failure_reason(), r.why);
        EXPECT_EQ(frames, 0);
    }
}

struct Kept {
    const char* name;
    std::string path;
    int w, h;
    uint32_t first; /* the top-left pixel as RGBA8, 0: not compared */
};

/* Files of every kind that fit what they declare still load, a file that holds its
 * pixels exactly too, and a compressed picture past the ratio-free size. */
TEST_F(ImageFile, SoundFilesOfEveryKindStillLoad)
{
    const std::vector<uint32_t> rgba = {0xff0000ffu, 0xff00ff00u, 0xffff0000u,
                                        0xffffffffu, 0xff000000u, 0xff808080u};
    const std::string tga_rle = dir.path("rle.tga"), tga_raw = dir.path("raw.tga");
    const int rle = stbi_write_tga_with_rle;
    stbi_write_tga_with_rle = 1;
    ASSERT_TRUE(stbi_write_tga(tga_rle.c_str(), 3, 2, 4, rgba.data()));
    stbi_write_tga_with_rle = 0;
    ASSERT_TRUE(stbi_write_tga(tga_raw.c_str(), 3, 2, 4, rgba.data()));
    stbi_write_tga_with_rle = rle;
    const std::string bmp_up = dir.path("up.bmp"), jpg = dir.path("solid.jpg");
    ASSERT_TRUE(stbi_write_bmp(bmp_up.c_str(), 3, 2, 4, rgba.data()));
    const std::vector<uint32_t> blue(16 * 8, 0xffff0000u);
    ASSERT_TRUE(stbi_write_jpg(jpg.c_str(), 16, 8, 4, blue.data(), 95));
    const std::string hdr = dir.path("one.hdr");
    const float hdr_px[] = {1, 0, 0, 0, 1, 0};
    ASSERT_TRUE(stbi_write_hdr(hdr.c_str(), 2, 1, 3, hdr_px));

    const Kept rows[] = {
        {"png", dir.write("a.png", 3, 2, rgba), 3, 2, rgba[0]},
        {"bmp", bmp_up, 3, 2, rgba[0]},
        /* Rows top-down: the height is negative. Blue, green, red bytes. */
        {"bmp top-down",
         write("down.bmp", bmp(2, -2,
                               {0, 0, 255, 0, 255, 0, 0, 0, //
                                255, 0, 0, 0, 0, 0, 0, 0})),
         2, 2, 0xff0000ffu},
        {"tga rle", tga_rle, 3, 2, rgba[0]},
        {"tga raw", tga_raw, 3, 2, rgba[0]},
        {"jpg", jpg, 16, 8, 0},
        /* A progressive DC scan names AC table 0 but does not use it. */
        {"jpg progressive", write("p.jpg", jpeg_one_scan(0xC2, {})), 8, 8, 0xff808080u},
        {"hdr", hdr, 2, 1, 0xff0000ffu},
        {"gif", write("a.gif", gif(2, 1)), 2, 1, 0xff00ff00u},
        {"ppm exactly", write("a.ppm", cat(text("P6 3 2 255\n"), bytes(18, 0x40))), 3, 2,
         0xff404040u},
        /* Two bytes a sample (white, whichever byte the decoder takes as high). */
        {"pgm 16-bit exactly",
         write("a.pgm", cat(text("P5\n# comment\n2 1\n65535\n"), {0xFF, 0xFF, 0, 0})), 2, 1,
         0xffffffffu},
        {"psd exactly", write("a.psd", psd(1, 1, {255, 0, 0})), 1, 1, 0xff0000ffu},
        {"png past the ratio-free size",
         dir.write_grey("big.png", 2100, 2100, bytes(2100 * 2100, 0x66)), 2100, 2100, 0xff666666u},
    };
    for (const Kept& r : rows) {
        SCOPED_TRACE(r.name);
        int w = 0, h = 0, comp = 0;
        const char* why = nullptr;
        uint8_t* px = media_decode_rgba8(r.path.c_str(), &w, &h, &comp, &why);
        ASSERT_NE(px, nullptr) << why;
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        uint32_t first;
        std::memcpy(&first, px, 4);
        if (r.first) {
            EXPECT_EQ(first, r.first);
        }
        stbi_image_free(px);
    }
}

} // namespace
