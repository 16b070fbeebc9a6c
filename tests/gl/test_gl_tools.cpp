/* The GL tools: whole-file reading, the error printer, row flips and the image
 * loaders on PNG files written with stb_image_write and GIFs built byte by byte. */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "support/gl_fixture.h"
#include "support/png_dir.h"
#include "support/test_io.h"

namespace {

/* A GIF89a of w x h pixels over a 4-entry palette, one full-canvas frame per index
 * list, each with its delay in hundredths of a second. The LZW stream sends a clear
 * code before every pixel, so every code is 3 bits and no table entry is made. */
std::vector<uint8_t> make_gif(int w, int h, const std::vector<std::vector<uint8_t>>& frames,
                              const std::vector<int>& delays)
{
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    // GIF stores its 16-bit fields low byte first, so a delay of 25 goes out as 0x19, 0x00. Bits
    // above the sixteenth are dropped.
    auto u16 = [&g](int v) {
        g.push_back((uint8_t)(v & 0xFF));
        g.push_back((uint8_t)(v >> 8));
    };
    u16(w);
    u16(h);
    g.insert(g.end(), {0x81, 0, 0}); /* global palette of 2 << 1 = 4 entries */
    // Red, green, blue and white as RGB triples. The order has to match kPalette, which the tests
    // index with the same numbers.
    g.insert(g.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // Each frame needs a delay at the same position and w * h indices in 0..3. Nothing here checks
    // this: a short delays list would be read past its end.
    for (size_t f = 0; f < frames.size(); f++) {
        // The graphic control block carries the delay. Its flag byte is 0, so no colour is
        // transparent, and the index written after the delay has no effect.
        g.insert(g.end(), {0x21, 0xF9, 4, 0});
        u16(delays[f]);
        g.insert(g.end(), {0, 0});
        g.push_back(0x2C);
        u16(0);
        u16(0);
        u16(w);
        u16(h);
        // No local palette and no interlacing: the indices refer to the global palette and the
        // rows run top to bottom.
        g.push_back(0);
        g.push_back(2); /* minimum code size: clear 4, end 5 */
        std::vector<uint8_t> bytes;
        uint32_t acc = 0;
        int nbits = 0;
        auto code = [&](uint32_t c) {
            // Codes fill each byte from the lowest bit up. For indices {1, 2} the codes 4, 1, 4,
            // 2, 5 make the bits 0x550C, stored as 0x0C then 0x55. At most 7 bits wait between
            // calls, so acc never holds more than 10.
            acc |= c << nbits;
            nbits += 3;
            while (nbits >= 8) {
                bytes.push_back((uint8_t)acc);
                acc >>= 8;
                nbits -= 8;
            }
        };
        for (uint8_t index : frames[f]) {
            code(4);
            code(index);
        }
        code(5);
        // Sends the last partial byte, its upper bits zero. Four pixels take 9 codes or 27 bits:
        // three full bytes and 3 bits left, which hold the end code.
        if (nbits)
            bytes.push_back((uint8_t)acc);
        // Compressed data travels in sub-blocks headed by a one-byte length, hence the limit of
        // 255. The zero length after the loop ends the frame's data.
        for (size_t i = 0; i < bytes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - i);
            g.push_back((uint8_t)n);
            g.insert(g.end(), bytes.begin() + (long)i, bytes.begin() + (long)(i + n));
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// The GIF palette as 32-bit words of opaque RGBA bytes on a little-endian machine: red is FF 00 00
// FF in memory and 0xFF0000FF as a word.
constexpr uint32_t kPalette[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

class GlTools : public GlFixture {
  protected:
    std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string p = pngs.path(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a loader opens the path. An empty vector still creates a file of zero
        // length.
        std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (long)bytes.size());
        return p;
    }
    // Copies texels out, so the result can be compared after later calls change the texture. With
    // n = 0 it takes w * h, which is one face or layer; cube maps and arrays must pass their full
    // count, such as 24 for six 2 x 2 faces.
    static std::vector<uint32_t> texels(const glTexture& t, int level = 0, size_t n = 0)
    {
        const auto* p = static_cast<const uint32_t*>(t.levels[level].data);
        if (!n)
            n = (size_t)t.levels[level].w * t.levels[level].h;
        return std::vector<uint32_t>(p, p + n);
    }
    PngDir pngs;
};

TEST_F(GlTools, FileReadSizesAndFailures)
{
    // A marker address that is compared and never dereferenced. Finding it unchanged after the
    // empty file shows that a return of 0 did not write the pointer.
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(file_open_read(write_file("empty", {}).c_str(), "rb", &out), 0);
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(file_open_read(pngs.path("missing").c_str(), "rb", &out), 0);
    EXPECT_EQ(file_read(nullptr, &out), 0);

    const std::string ten = write_file("ten", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    out = nullptr;
    ASSERT_EQ(file_open_read(ten.c_str(), "rb", &out), 10);
    EXPECT_EQ(std::string(out), "0123456789");
    // The buffer has one byte more than the reported size, a terminator, which the string built
    // above relies on. The caller frees the buffer.
    EXPECT_EQ(out[10], 0);
    std::free(out);

    /* 4 GiB + 10 bytes (sparse): a 32-bit size would read it as 10 bytes. */
    const std::string big = pngs.path("big");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The cast comes first so that the product is computed as off_t; 4 * 1024 * 1024 * 1024 does
    // not fit in a 32-bit int.
    const bool sized = ftruncate(fd, (off_t)4 * 1024 * 1024 * 1024 + 10) == 0;
    close(fd);
    // A file system that cannot make a file this large skips the check instead of failing the
    // test.
    if (sized) {
        out = nullptr;
        EXPECT_EQ(file_open_read(big.c_str(), "rb", &out), 0);
        EXPECT_EQ(out, nullptr);
    }

    /* Both shader files read and discarded. */
    EXPECT_EQ(load_shader_file_pair(ten.c_str(), ten.c_str()), 0u);
    EXPECT_EQ(link_program(), 0u);
}

TEST_F(GlTools, CheckErrorsPrintsEveryPendingCodeOnce)
{
    fflush(stderr);
    FILE* tmp = tmpfile();
    // Swaps the descriptor and not the FILE pointer, so that output through stderr lands in the
    // temporary file. The duplicate is what restores the real stderr afterwards.
    const int saved = dup(2);
    dup2(fileno(tmp), 2);
    // No error is pending yet, so this call must print nothing; the expected text starts with the
    // second call's output.
    check_errors(1, "fresh");
    c.error_code = GL_INVALID_VALUE;
    check_errors(7, "after upload");
    c.error_code = 99;
    check_errors(8, nullptr);
    // Flush before descriptor 2 is restored, or text still buffered would go to the real stderr
    // and be missing from the comparison.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string s;
    rewind(tmp);
    for (int ch; (ch = fgetc(tmp)) != EOF;)
        s += (char)ch;
    fclose(tmp);
    EXPECT_EQ(s, "invalid value\n7: after upload\n\nwtf?\n8: Errors cleared\n\n");
    EXPECT_EQ(c.error_code, 0u);
}

TEST_F(GlTools, FlipsSwapRowsInPlaceAndByCopy)
{
    std::vector<uint32_t> img = {1, 2, 3, 4, 5, 6};
    flip_2D_tex(reinterpret_cast<unsigned char*>(img.data()), 2, 3);
    // With three rows the outer two change places and the middle row, 3 and 4, stays where it is.
    EXPECT_EQ(img, (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
    std::vector<uint32_t> copy(6);
    flip_copy_2D_tex(reinterpret_cast<unsigned char*>(copy.data()),
                     reinterpret_cast<const unsigned char*>(img.data()), 2, 3);
    EXPECT_EQ(copy, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    /* Rows wider than any fixed stack row buffer. */
    const int w = 200000;
    std::vector<uint32_t> wide(2 * (size_t)w);
    for (int x = 0; x < w; x++) {
        wide[x] = (uint32_t)x;
        // The second row holds complements, so the two rows differ at every x. The checks look at
        // row ends because a swap that stopped partway would leave the last texels unmoved.
        wide[(size_t)w + x] = ~(uint32_t)x;
    }
    flip_2D_tex(reinterpret_cast<unsigned char*>(wide.data()), w, 2);
    EXPECT_EQ(wide[0], ~0u);
    EXPECT_EQ(wide[(size_t)w - 1], ~(uint32_t)(w - 1));
    EXPECT_EQ(wide[(size_t)2 * w - 1], (uint32_t)(w - 1));
}

TEST_F(GlTools, Texture2DFromPngWithFlipAndAdoption)
{
    const std::vector<uint32_t> px = {1, 2, 3, 4, 5, 6};
    const std::string path = pngs.write("img.png", 2, 3, px);
    GLuint name = make(GL_TEXTURE_2D);
    int w = 0, h = 0;
    // The loader takes no texture name: the image goes to the texture bound to GL_TEXTURE_2D. The
    // two flags are flip, then adoption of the decoded block.
    ASSERT_TRUE(load_texture2D(path.c_str(), GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, false, false,
                               &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(texels(texture(name)), px);
    EXPECT_EQ(texture(name).wrap_s, (GLenum)GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture(name).mag_filter, (GLenum)GL_LINEAR);

    ASSERT_TRUE(load_texture2D(path.c_str(), GL_NEAREST, GL_NEAREST, GL_REPEAT, true, true, nullptr,
                               nullptr));
    EXPECT_EQ(texels(texture(name)), (std::vector<uint32_t>{5, 6, 3, 4, 1, 2}));
    EXPECT_TRUE(texture(name).user_owned);
    // Saved while the texture still exists. Deleting a texture does not release a user-owned
    // block, so the test frees it after the delete.
    void* adopted = texture(name).data;

    /* Adopted, then a mip chain: the texture copies level 0 into its own block and
     * the decoded image must not be left behind (the leak check catches it). */
    GLuint mipped = make(GL_TEXTURE_2D);
    ASSERT_TRUE(load_texture2D(path.c_str(), GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, false,
                               true, nullptr, nullptr));
    EXPECT_FALSE(texture(mipped).user_owned);
    EXPECT_GE(texture(mipped).level_count, 2);
    EXPECT_EQ(texels(texture(mipped)), px);

    const std::string out = capture_stdout([&] {
        EXPECT_FALSE(load_texture2D(pngs.path("none.png").c_str(), GL_NEAREST, GL_NEAREST,
                                    GL_REPEAT, false, false, &w, &h));
    });
    // rfind with position 0 matches only at the start, so this checks the message up to the path
    // and leaves the reason open.
    EXPECT_EQ(out.rfind("Error loading image " + pngs.path("none.png") + ": ", 0), 0u) << out;
    EXPECT_EQ(texels(texture(mipped)), px);

    glDeleteTextures(1, &name);
    std::free(adopted);
}

TEST_F(GlTools, RectangleTextureKeepsItsSizeAndFormat)
{
    const std::string path = pngs.write("rect.png", 3, 2, {1, 2, 3, 4, 5, 6});
    GLuint name = make(GL_TEXTURE_RECTANGLE);
    ASSERT_TRUE(load_texture_rect(path.c_str(), GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, true));
    EXPECT_EQ(texture(name).w, 3);
    EXPECT_EQ(texture(name).h, 2);
    EXPECT_EQ(texels(texture(name)), (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
}

TEST_F(GlTools, CubeMapLoadsSixEqualSquareFacesOnly)
{
    std::vector<std::string> paths;
    for (int f = 0; f < 6; f++)
        paths.push_back(pngs.write("face" + std::to_string(f) + ".png", 2, 2,
                                   std::vector<uint32_t>(4, 0xFF000000u | (uint32_t)f)));
    const char* p[6];
    // These pointers refer to the strings in paths, which must not change while p is in use.
    for (int f = 0; f < 6; f++)
        p[f] = paths[f].c_str();
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    ASSERT_EQ(load_texture_cubemap(p, GL_NEAREST, GL_LINEAR, false, false), 1);
    EXPECT_EQ(texture(name).wrap_r, (GLenum)GL_CLAMP_TO_EDGE);
    const std::vector<uint32_t> all = texels(texture(name), 0, 24);
    // Faces lie one after another, four texels each. Index f * 4 + 3 is the last texel of face f,
    // up to 23 for face 5, and its low byte is the face number.
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(all[(size_t)f * 4 + 3], 0xFF000000u | (uint32_t)f);
    const std::vector<uint32_t> before = all;

    /* Refusals name the face and leave the texture as it was: a missing face, a face
     * of another size, non-square faces (face -1: all six). */
    const std::string missing = pngs.path("no_face.png");
    const std::string wide = pngs.write("wide.png", 4, 2, std::vector<uint32_t>(8, 7));
    const std::string big = pngs.write("big.png", 4, 4, std::vector<uint32_t>(16, 7));
    struct refusal {
        int face;
        const std::string* path;
        const char* says;
    };
    for (const refusal& r :
         {refusal{2, &missing, "Error loading image "}, refusal{4, &big, "Error loading image "},
          refusal{-1, &wide, "Error loading image "}}) {
        const char* q[6];
        // Replaces one face with the bad file, or all six when face is negative; the others stay
        // valid, so only the replaced path can cause the refusal.
        for (int f = 0; f < 6; f++)
            q[f] = f == r.face || r.face < 0 ? r.path->c_str() : p[f];
        const std::string out = capture_stdout(
            [&] { EXPECT_EQ(load_texture_cubemap(q, GL_NEAREST, GL_NEAREST, false, false), 0); });
        EXPECT_EQ(out.rfind(r.says + *r.path, 0), 0u) << out;
        EXPECT_EQ(texels(texture(name), 0, 24), before);
    }
    std::vector<uint8_t> block(6 * 4 * 2 * 4);
    capture_stdout([&] {
        EXPECT_EQ(
            load_texture_cubemap_from_mem(block.data(), 4, 2, GL_NEAREST, GL_NEAREST, false, false),
            0);
    });
    EXPECT_EQ(texels(texture(name), 0, 24), before);

    /* Adopted with a mip filter: the block stays the texture's. */
    ASSERT_EQ(load_texture_cubemap(p, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true, true), 1);
    EXPECT_TRUE(texture(name).user_owned);
    void* adopted = texture(name).data;
    glDeleteTextures(1, &name);
    std::free(adopted);
}

TEST_F(GlTools, AnimatedGifFramesDelaysAndArrayLayers)
{
    const std::string two =
        write_file("two.gif", make_gif(2, 2, {{0, 1, 2, 3}, {3, 2, 1, 0}}, {10, 25}));
    int w = 0, h = 0, comp = 0, frames = 0;
    unsigned short* delays = nullptr;
    unsigned char* data = stbi_xload(two.c_str(), &w, &h, &comp, 4, &frames, &delays);
    ASSERT_NE(data, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(comp, 4);
    ASSERT_EQ(frames, 2);
    ASSERT_NE(delays, nullptr);
    // The file counts hundredths of a second and the loader reports milliseconds: 10 becomes 100
    // and 25 becomes 250.
    EXPECT_EQ(delays[0], 100);
    EXPECT_EQ(delays[1], 250);
    const auto* words = reinterpret_cast<const uint32_t*>(data);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(words[i], kPalette[i]);
        // Frames are stacked without gaps, so frame 1 starts at word 2 * 2 = 4. Its indices run 3
        // to 0, hence the reversed palette.
        EXPECT_EQ(words[4 + i], kPalette[3 - i]);
    }
    std::free(data);
    std::free(delays);

    /* Three components: the stacked frames converted as one image. */
    data = stbi_xload(two.c_str(), &w, &h, &comp, 3, &frames, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[3 * 4 + 0], 255); /* frame 1, pixel 0: white */
    EXPECT_EQ(data[3 * 5 + 2], 255); /* frame 1, pixel 1: blue */
    std::free(data);

    /* One frame: no delays. A PNG: one image. A missing file: the reason. */
    const std::string one = write_file("one.gif", make_gif(2, 1, {{1, 2}}, {5}));
    // Starts from a marker so that the null check below proves the loader cleared the pointer for
    // a single frame.
    delays = reinterpret_cast<unsigned short*>(0x1);
    data = stbi_xload(one.c_str(), &w, &h, &comp, 4, &frames, &delays);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(delays, nullptr);
    std::free(data);
    const std::string png = pngs.write("still.png", 1, 1, {0xFF102030u});
    data = stbi_xload(png.c_str(), &w, &h, &comp, 4, &frames, &delays);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(data), 0xFF102030u);
    std::free(data);
    EXPECT_EQ(stbi_xload(pngs.path("none.gif").c_str(), &w, &h, &comp, 4, &frames, &delays),
              nullptr);
    EXPECT_EQ(frames, 0);
    EXPECT_STREQ(stbi_failure_reason(), "can't fopen");

    GLuint name = make(GL_TEXTURE_2D_ARRAY);
    // Returns the number of frames, which becomes the layer count; layer 1 then starts at texel 4
    // of the block.
    EXPECT_EQ(load_texture2D_array_gif(two.c_str(), GL_NEAREST, GL_NEAREST, GL_REPEAT), 2);
    EXPECT_EQ(texture(name).d, 2);
    const std::vector<uint32_t> layers = texels(texture(name), 0, 8);
    EXPECT_EQ(layers[0], kPalette[0]);
    EXPECT_EQ(layers[4], kPalette[3]);
    EXPECT_EQ(texture2DArray(name, 0.25f, 0.25f, 1).x, 1.0f);
    const std::string out = capture_stdout([&] {
        EXPECT_EQ(load_texture2D_array_gif(pngs.path("none.gif").c_str(), GL_NEAREST, GL_NEAREST,
                                           GL_REPEAT),
                  0);
    });
    EXPECT_EQ(out, "Error loading image " + pngs.path("none.gif") + ": can't fopen\n\n");
}

} // namespace
