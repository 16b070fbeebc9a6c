/* test_textures.cpp - texture storage: pixel-format conversion, source pitch, level-0,
 * mip-level and cube-face images, sub-images, chain reservation and adoption of caller
 * memory. Out-of-block writes and wrong frees of adopted blocks show under ASan.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_internal.hpp"
#include "lumivex.h"

namespace {

using lx::gl::reserve_mip_chain_1d;
using lx::gl::reserve_mip_chain_2d;
using lx::gl::reserve_mip_chain_cube;
using Bytes = std::vector<uint8_t>;
using Px = std::array<uint8_t, 4>;

// Fixture that builds one fresh 8 x 8 context for each test and reads the texture records straight
// out of it, so a test can compare fields such as levels, data_size and user_owned that GL calls
// don't return. A test creates and binds names with make, issues image calls against the bound
// target, then inspects the record through tex.
class Textures : public ::testing::Test {
  protected:
    // gtest runs TearDown before it destroys the fixture object, so free_glContext still works on
    // a live context and the unique_ptr releases the struct itself afterwards.
    std::unique_ptr<glContext> c = std::make_unique<glContext>();

    void SetUp() override
    {
        // The pointer is a local of SetUp and is gone when it returns, so the tests have no handle
        // on the colour buffer; they look at texture storage and nothing drawn.
        GLuint* back = nullptr;
        init_glContext(c.get(), &back, 8, 8);
    }
    void TearDown() override { free_glContext(c.get()); }

    // The new name stays bound to target, which is what lets the target-based calls that follow
    // reach it. A second make on the same target takes the binding over, while names on other
    // targets stay bound beside it, so the order of make calls decides which texture an image call
    // changes.
    GLuint make(GLenum target)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(target, name);
        return name;
    }
    // Points into the context's list array rather than at a copy, so later calls show through it.
    // It holds good as long as the array stays where it is, and no test here uses such a pointer
    // after a further make; keep to that, or fetch it again.
    glTexture* tex(GLuint name) { return &c->textures.a[name]; }
};

// The index counts 4-byte texels, not bytes: index 14 reads bytes 56 to 59. The bytes come back in
// memory order, R first, and memcpy makes the read independent of the block's alignment.
Px texel(const void* data, int64_t index)
{
    Px p;
    std::memcpy(p.data(), static_cast<const uint8_t*>(data) + index * 4, 4);
    return p;
}

// Takes n texels in a straight run from data, so rows, slices and cube faces appear one after
// another with no padding between them.
std::vector<Px> texels(const void* data, int n)
{
    std::vector<Px> out;
    for (int i = 0; i < n; i++)
        out.push_back(texel(data, i));
    return out;
}

// A glTexture and the bytes of its block, for "the call changed nothing" checks.
struct Snapshot {
    // A shallow copy: it keeps the data and level pointers, not what they point to. Comparing it
    // later therefore also catches a block that was moved or replaced by one with equal contents.
    glTexture rec;
    // Holds the first n bytes of the storage, or nothing when the texture had no data at the time.
    Bytes block;
    // n comes from the test and must not pass the real size of the block, because the copy reads
    // that many bytes without consulting data_size.
    explicit Snapshot(const glTexture* t, size_t n) : rec(*t)
    {
        if (t->data)
            block.assign(static_cast<const uint8_t*>(t->data),
                         static_cast<const uint8_t*>(t->data) + n);
    }
    // The record is compared first, byte for byte; the contents are then compared over the length
    // saved at construction. A snapshot taken with n = 0 thus checks the record alone.
    void expect_same(const glTexture* t, const std::string& what) const
    {
        EXPECT_EQ(0, std::memcmp(&rec, t, sizeof rec)) << what;
        if (t->data) {
            EXPECT_EQ(block, Bytes(static_cast<const uint8_t*>(t->data),
                                   static_cast<const uint8_t*>(t->data) + block.size()))
                << what;
        }
    }
};

/* ---- pixel-format conversion ------------------------------------------------------- */

struct FormatCase {
    // Each case holds exactly two pixels in one row, so the size of src doubles as the row pitch,
    // and want lists the same two pixels as R, G, B, A bytes.
    GLenum format;
    Bytes src; // two pixels
    std::vector<Px> want;
};

// The expansion rules by example: a colour channel the source lacks becomes 0, a lacking alpha
// becomes 255, luminance is repeated into R, G and B, and the BGR orders are swapped. The entry
// given as 146 differs from GL_ALPHA in filling the colours with 255 instead of 0.
const std::vector<FormatCase> kFormats = {
    {146, {0x40, 0x41}, {{255, 255, 255, 0x40}, {255, 255, 255, 0x41}}},
    {GL_ALPHA, {0x40, 0x41}, {{0, 0, 0, 0x40}, {0, 0, 0, 0x41}}},
    {GL_LUMINANCE, {7, 9}, {{7, 7, 7, 255}, {9, 9, 9, 255}}},
    {GL_LUMINANCE_ALPHA, {7, 8, 9, 10}, {{7, 7, 7, 8}, {9, 9, 9, 10}}},
    {GL_RED, {7, 9}, {{7, 0, 0, 255}, {9, 0, 0, 255}}},
    {GL_RG, {1, 2, 3, 4}, {{1, 2, 0, 255}, {3, 4, 0, 255}}},
    {GL_RGB, {1, 2, 3, 4, 5, 6}, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
    {GL_BGR, {1, 2, 3, 4, 5, 6}, {{3, 2, 1, 255}, {6, 5, 4, 255}}},
    {GL_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    {GL_BGRA, {1, 2, 3, 4, 5, 6, 7, 8}, {{3, 2, 1, 4}, {7, 6, 5, 8}}},
};

// Sends each case down three routes that must agree: a block allocated by the converter, a block
// supplied by the caller, and the storage made by glTexImage2D.
TEST_F(Textures, EveryByteFormatConvertsToPackedRGBA)
{
    GLuint name = make(GL_TEXTURE_2D);
    for (const auto& k : kFormats) {
        SCOPED_TRACE("format " + std::to_string(k.format));
        // One row makes up the whole source, so the pitch is its size: 6 for the GL_RGB case, 2
        // for GL_RED.
        int pitch = (int)k.src.size();

        // With a null destination the converter allocates the result and hands it over; the caller
        // releases it with std::free.
        unsigned char* fresh =
            convert_format_to_packed_rgba(nullptr, k.src.data(), 2, 1, pitch, k.format);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(texels(fresh, 2), k.want);
        std::free(fresh);

        // The 0xCD fill differs from the expected bytes, so a channel the converter failed to
        // write would show. The returned pointer must be the caller's own block.
        Bytes dst(8, 0xCD);
        EXPECT_EQ(convert_format_to_packed_rgba(dst.data(), k.src.data(), 2, 1, pitch, k.format),
                  dst.data());
        EXPECT_EQ(texels(dst.data(), 2), k.want);

        // The image call converts through the same table.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, k.format, GL_UNSIGNED_BYTE, k.src.data());
        // With a height of 1 the default unpack alignment of 4 has no second row to shift, so the
        // 6-byte GL_RGB source needs no padding here.
        EXPECT_EQ(texels(tex(name)->data, 2), k.want);
    }
}

// The pitch is the signed byte distance from one source row to the next, while the destination is
// packed tightly at width * 4. A row start is therefore the source pointer plus row * pitch,
// whichever way the pitch points.
TEST_F(Textures, ConversionRowsFollowThePitch)
{
    // Two rows of two RGB pixels; source rows 8 bytes apart (2 bytes of padding).
    const Bytes src = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE};
    const std::vector<Px> down = {
        {1, 2, 3, 255}, {4, 5, 6, 255}, {11, 12, 13, 255}, {14, 15, 16, 255}};
    const std::vector<Px> up = {
        {11, 12, 13, 255}, {14, 15, 16, 255}, {1, 2, 3, 255}, {4, 5, 6, 255}};
    Bytes dst(16);
    // Two RGB pixels use 6 bytes of each 8-byte row; had the padding been read, 0xEE would turn up
    // in the result.
    convert_format_to_packed_rgba(dst.data(), src.data(), 2, 2, 8, GL_RGB);
    EXPECT_EQ(texels(dst.data(), 4), down);
    // A negative pitch from the last row reads bottom-up and flips the picture.
    convert_format_to_packed_rgba(dst.data(), src.data() + 8, 2, 2, -8, GL_RGB);
    EXPECT_EQ(texels(dst.data(), 4), up);

    // RGBA: padded rows copy row by row, tight rows in one go; both skip nothing else.
    const Bytes rgba = {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE};
    convert_format_to_packed_rgba(dst.data(), rgba.data(), 1, 2, 8, GL_RGBA);
    EXPECT_EQ(texels(dst.data(), 2), (std::vector<Px>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // The pointer starts at the second row, byte 8, and steps back 8, so row 0 of the result is
    // {5, 6, 7, 8} and row 1 comes from byte 0.
    convert_format_to_packed_rgba(dst.data(), rgba.data() + 8, 1, 2, -8, GL_RGBA);
    EXPECT_EQ(texels(dst.data(), 2), (std::vector<Px>{{5, 6, 7, 8}, {1, 2, 3, 4}}));
    // The same bytes read as one row of two pixels: now the pitch of 8 equals width * 4, and the
    // 0xEE bytes that were padding above count as the second pixel.
    convert_format_to_packed_rgba(dst.data(), rgba.data(), 2, 1, 8, GL_RGBA);
    EXPECT_EQ(texels(dst.data(), 2), (std::vector<Px>{{1, 2, 3, 4}, {0xEE, 0xEE, 0xEE, 0xEE}}));
}

// Separates two outcomes: an unknown format returns null, whereas an empty size counts as success
// and returns a block.
TEST_F(Textures, ConversionOfUnknownFormatOrEmptySize)
{
    const Bytes src(16, 9);
    Bytes dst(16, 0xAA);
    // Null here reports the format, not a lost block: dst remains the caller's, though its 0xAA
    // bytes are overwritten with zeros.
    EXPECT_EQ(convert_format_to_packed_rgba(dst.data(), src.data(), 2, 2, 8, 0), nullptr);
    EXPECT_EQ(dst, Bytes(16, 0)) << "a caller's block is left allocated and zeroed";
    // No destination is given and null comes back, so the caller has nothing to free; a block
    // allocated along the way and not released would be a leak.
    EXPECT_EQ(convert_format_to_packed_rgba(nullptr, src.data(), 2, 2, 8, GL_RGBA_INTEGER),
              nullptr);
    // 145 lies one below the 146 that opens kFormats, which probes the edge of the accepted
    // values.
    EXPECT_EQ(convert_format_to_packed_rgba(dst.data(), src.data(), 2, 2, 8, 145), nullptr);

    // Empty or negative sizes touch nothing and still give a block the caller can free.
    Bytes untouched(16, 0x55);
    EXPECT_EQ(convert_format_to_packed_rgba(untouched.data(), src.data(), 0, 4, 0, GL_RGBA),
              untouched.data());
    // Both sizes are negative, so their product is a positive 4. A check on the product alone
    // would let this through, hence each size has to be tested by itself.
    EXPECT_EQ(convert_format_to_packed_rgba(untouched.data(), src.data(), -2, -2, 8, GL_RGBA),
              untouched.data());
    EXPECT_EQ(untouched, Bytes(16, 0x55));
    unsigned char* empty = convert_format_to_packed_rgba(nullptr, src.data(), 3, 0, 9, GL_RGB);
    EXPECT_NE(empty, nullptr);
    std::free(empty);
}

/* ---- pitch and pixel storage ---------------------------------------------------------- */

TEST_F(Textures, PixelStoreKeepsPositiveAlignmentsOnly)
{
    // 4 is the starting value of both alignments, and the tests below that don't call
    // glPixelStorei rely on it when they space their source rows.
    EXPECT_EQ(c->unpack_alignment, 4);
    EXPECT_EQ(c->pack_alignment, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // Zero and negative values are dropped, as is a parameter name that is not an alignment, so
    // the 1 and 8 set just before must survive. The pitch calculation rounds to a multiple of this
    // value and could not work with 0.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, -4);
    glPixelStorei(GL_TEXTURE_MIN_FILTER, 2);
    EXPECT_EQ(c->unpack_alignment, 1);
    EXPECT_EQ(c->pack_alignment, 8);
}

// The pitch is width times the bytes of a source pixel, rounded up to the next multiple of the
// alignment. Three RGB bytes pixels take 9 bytes, which become 12 at alignment 4, 10 at alignment
// 2 and 16 at alignment 8.
struct PitchCase {
    int alignment, width;
    GLenum format, type;
    int64_t pitch; // bytes between source rows, worked out by hand
};

// Reads back a two-row image per case, since the second row is the first place where a wrong pitch
// can be seen.
TEST_F(Textures, SourceRowsAreReadAtTheAlignedPitch)
{
    // Alignment 3 shows that the rounding is not tied to powers of two: 2 * 3 = 6 is already a
    // multiple of 3. For floats, three RGB pixels take 36 bytes, which stay 36 at alignment 4 and
    // grow to 40 at alignment 8.
    const PitchCase cases[] = {
        {4, 3, GL_RGB, GL_UNSIGNED_BYTE, 12}, {1, 3, GL_RGB, GL_UNSIGNED_BYTE, 9},
        {2, 3, GL_RGB, GL_UNSIGNED_BYTE, 10}, {8, 3, GL_RGB, GL_UNSIGNED_BYTE, 16},
        {4, 4, GL_RGB, GL_UNSIGNED_BYTE, 12}, {4, 1, GL_RGB, GL_UNSIGNED_BYTE, 4},
        {3, 2, GL_RGB, GL_UNSIGNED_BYTE, 6},  {4, 3, GL_RGB, GL_FLOAT, 36},
        {8, 3, GL_RGB, GL_FLOAT, 40},         {8, 1, GL_RED, GL_FLOAT, 8},
        {4, 1, GL_RED, GL_FLOAT, 4},
    };
    GLuint name = make(GL_TEXTURE_2D);
    for (const auto& k : cases) {
        SCOPED_TRACE("alignment " + std::to_string(k.alignment) + " width " +
                     std::to_string(k.width) + " type " + std::to_string(k.type));
        glPixelStorei(GL_UNPACK_ALIGNMENT, k.alignment);
        // 128 bytes cover the largest case, two rows of 40. Because 7 is odd, i * 7 + 1 gives a
        // different byte for each of the 128 positions, so a row read from the wrong offset can't
        // match by chance.
        Bytes src(128);
        for (size_t i = 0; i < src.size(); i++)
            src[i] = (uint8_t)(i * 7 + 1);
        std::vector<float> fsrc(32);
        for (size_t i = 0; i < fsrc.size(); i++)
            fsrc[i] = (float)i + 0.5f;
        const bool is_float = k.type == GL_FLOAT;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k.width, 2, 0, k.format, k.type,
                     is_float ? (const void*)fsrc.data() : (const void*)src.data());
        glTexture* t = tex(name);
        for (int r = 0; r < 2; r++) {
            for (int x = 0; x < k.width; x++) {
                if (is_float) {
                    // Float texels keep the component count of their source format, so the stored
                    // row is width * n floats, with no padding and no expansion to four.
                    const int n = k.format == GL_RGB ? 3 : 1;
                    const float* got = static_cast<const float*>(t->data) + (r * k.width + x) * n;
                    // Dividing by 4 turns the pitch from bytes into floats: at pitch 40 the second
                    // row starts at float 10, whose value is 10.5.
                    for (int ch = 0; ch < n; ch++)
                        EXPECT_EQ(got[ch], fsrc[r * k.pitch / 4 + x * n + ch]);
                } else {
                    // The factor 3 is right because the byte cases in the table are all GL_RGB; a
                    // case in another format would need its own pixel size here.
                    const uint8_t* s = &src[r * k.pitch + x * 3];
                    EXPECT_EQ(texel(t->data, r * k.width + x), (Px{s[0], s[1], s[2], 255}));
                }
            }
        }
    }
}

/* ---- level-0 images ---------------------------------------------------------------------- */

struct LayoutCase {
    // The first three fields are the arguments of the image call, the rest are what the record
    // must hold afterwards; bpt is the size of one stored texel in bytes.
    GLenum internal, format, type;
    GLenum want_type, want_format;
    int components, is_depth, srgb, bpt;
};

TEST_F(Textures, ImageCallRecordsTheTexelLayout)
{
    // Two rules show in the table. Data that is not GL_FLOAT ends up as packed four-byte RGBA
    // whatever its format, and takes the sRGB flag from the internal format. GL_FLOAT data ignores
    // the internal format, never sets the flag, and takes its component count from the source
    // format: 1 for red or depth, 2 for RG, 3 for BGR and 4 for the others listed.
    const LayoutCase cases[] = {
        {GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE, 237, 154, 4, 0, 0, 4},
        {GL_SRGB_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE, 237, 154, 4, 0, 1, 4},
        {GL_SRGB, GL_LUMINANCE, GL_BYTE, 237, 154, 4, 0, 1, 4},
        {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_SHORT, 237, 154, 4, 0, 1, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 237, 154, 4, 0, 0, 4},
        {GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT, 243, 154, 4, 0, 0, 16},
        {GL_RGBA8, GL_SRGB_ALPHA, GL_FLOAT, 243, 160, 4, 0, 0, 16},
        {GL_RGBA8, GL_RED, GL_FLOAT, 243, 150, 1, 0, 0, 4},
        {GL_RGBA8, GL_RG, GL_FLOAT, 243, 151, 2, 0, 0, 8},
        {GL_RGBA8, GL_BGR, GL_FLOAT, 243, 153, 3, 0, 0, 12},
        {GL_RGBA8, GL_LUMINANCE_ALPHA, GL_FLOAT, 243, 149, 4, 0, 0, 16},
        {GL_RGBA8, GL_ABGR_EXT, GL_FLOAT, 243, 154, 4, 0, 0, 16},
        {GL_RGBA8, GL_DEPTH_COMPONENT24, GL_FLOAT, 243, 168, 1, 1, 0, 4},
    };
    GLuint name = make(GL_TEXTURE_2D);
    for (const auto& k : cases) {
        SCOPED_TRACE("internal " + std::to_string(k.internal) + " format " +
                     std::to_string(k.format) + " type " + std::to_string(k.type));
        // Null pixels allocate storage without a source. The same name is reused, so each case
        // must also overwrite what the previous layout left in the record.
        glTexImage2D(GL_TEXTURE_2D, 0, k.internal, 3, 2, 0, k.format, k.type, nullptr);
        glTexture* t = tex(name);
        EXPECT_EQ(t->type, k.want_type);
        EXPECT_EQ(t->format, k.want_format);
        EXPECT_EQ(t->components, k.components);
        EXPECT_EQ(t->is_depth, k.is_depth);
        EXPECT_EQ(t->srgb, k.srgb);
        EXPECT_EQ(bytes_per_texel(t), k.bpt);
        // The size follows the stored layout, not the source's: 3 * 2 * 12 = 72 bytes for BGR
        // floats, but 3 * 2 * 4 = 24 for RGB bytes.
        EXPECT_EQ(t->data_size, (uint64_t)(3 * 2 * k.bpt));
        EXPECT_EQ(t->user_owned, 0);
        EXPECT_EQ(t->level_count, 1);
        EXPECT_EQ(t->levels[0].w, 3);
        EXPECT_EQ(t->levels[0].h, 2);
        EXPECT_EQ(t->levels[0].data, t->data);
    }
}

// memcmp is used rather than a float comparison so that the sign of -0.0f counts; the two would
// compare equal as numbers.
TEST_F(Textures, FloatDataIsStoredAsGiven)
{
    GLuint name = make(GL_TEXTURE_2D);
    // BGR floats keep their order; nothing is clamped or expanded.
    const float bgr[6] = {-2.0f, 0.25f, 7.5f, 1e30f, -0.0f, 3.0f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_BGR, GL_FLOAT, bgr);
    EXPECT_EQ(0, std::memcmp(tex(name)->data, bgr, sizeof bgr));
    EXPECT_EQ(tex(name)->data_size, sizeof bgr);

    // Luminance floats take four floats a texel.
    const float lum[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two texels thus consume eight floats, and a caller who passes one float per luminance texel
    // would have too short a source.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_LUMINANCE, GL_FLOAT, lum);
    EXPECT_EQ(0, std::memcmp(tex(name)->data, lum, sizeof lum));
}

TEST_F(Textures, ByteImageInAnotherFormatChangesNothing)
{
    GLuint name = make(GL_TEXTURE_2D);
    const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // 8 bytes is the whole 2 x 1 packed image.
    Snapshot before(tex(name), 8);
    // The refused calls ask for 4 x 4, so a record changed before the format was checked would
    // differ in size. The source also holds 8 bytes where such an image needs 64, so reading it
    // would be an error under ASan.
    for (GLenum f : {GLenum{GL_RGBA8}, GLenum{GL_SRGB_ALPHA}, GLenum{GL_ABGR_EXT}, GLenum{145}})
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, f, GL_UNSIGNED_BYTE, px.data());
    before.expect_same(tex(name), "8-bit image in a non-8-bit format");
}

// A new level 0 resets what describes the storage and leaves what describes sampling, so an
// application may set filters and wraps before or after it uploads.
TEST_F(Textures, LevelZeroImageReplacesStorageAndKeepsSampling)
{
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Builds 4 x 4, 2 x 2 and 1 x 1 first, so that stale entries for levels 1 and 2 exist and
    // their clearing can be observed.
    ASSERT_EQ(reserve_mip_chain_2d(tex(name), 3), 1);
    glTexture* t = tex(name);
    t->mag_filter = GL_NEAREST;
    t->wrap_s = GL_MIRRORED_REPEAT;
    uglTextureAsRenderTarget(name);

    const Bytes px(3 * 2 * 4, 0x11);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // The old chain belongs to the old size and block, so its level entries must go; a pointer
    // left in levels[1] would refer to the replaced storage.
    EXPECT_EQ(t->level_count, 1);
    EXPECT_EQ(t->levels[1].data, nullptr);
    EXPECT_EQ(t->levels[2].w, 0);
    EXPECT_EQ(t->mag_filter, (GLenum)GL_NEAREST);
    EXPECT_EQ(t->wrap_s, (GLenum)GL_MIRRORED_REPEAT);
    EXPECT_EQ(t->type_index, 1);
    EXPECT_EQ(t->render_target, 1);
    // lastrow is the start of the last row, width * (height - 1) texels into the block. It is
    // derived from data and the size, so a replaced image has to compute it again: 12 bytes for 3
    // x 2.
    EXPECT_EQ(t->lastrow, static_cast<uint8_t*>(t->data) + 3 * 1 * 4);
}

TEST_F(Textures, OneAndThreeDimensionalImages)
{
    GLuint one = make(GL_TEXTURE_1D);
    GLuint vol = make(GL_TEXTURE_3D);
    // One row only: the pitch never applies.
    const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // At alignment 4 this 9-byte row would be given a pitch of 12, yet the source ends after byte
    // 9, so no padding may be read behind the last row.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, row.data());
    EXPECT_EQ(tex(one)->h, 1);
    EXPECT_EQ(tex(one)->d, 1);
    EXPECT_EQ(texels(tex(one)->data, 3),
              (std::vector<Px>{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}));

    // 1 x 2 x 2 of GL_RED at alignment 4: every row, in every slice, 4 bytes apart.
    const Bytes src = {10, 0, 0, 0, 11, 0, 0, 0, 20, 0, 0, 0, 21, 0, 0, 0};
    // Slices follow one another at height * pitch, here 2 * 4 = 8 bytes, so slice 1 begins with
    // the 20 at byte 8. The stored copy has no gaps: four texels, 16 bytes.
    glTexImage3D(GL_TEXTURE_3D, 2, GL_RGBA8, 1, 2, 2, 0, GL_RED, GL_UNSIGNED_BYTE, src.data());
    glTexture* t = tex(vol);
    EXPECT_EQ(t->level_count, 1) << "the level argument is ignored";
    EXPECT_EQ(t->d, 2);
    EXPECT_EQ(t->data_size, 16u);
    EXPECT_EQ(
        texels(t->data, 4),
        (std::vector<Px>{{10, 0, 0, 255}, {11, 0, 0, 255}, {20, 0, 0, 255}, {21, 0, 0, 255}}));
}

TEST_F(Textures, NameZeroImagesGoToTheTargetsDefaultTexture)
{
    const Bytes px = {9, 8, 7, 6};
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Default textures are indexed by the target's distance from GL_TEXTURE_1D. The glTexImage
    // calls go here when name 0 is bound, while the uglTexImage forms tested further down use
    // entry 0 of the list.
    glTexture* d = &c->default_textures[GL_TEXTURE_RECTANGLE - GL_TEXTURE_1D];
    EXPECT_EQ(d->w, 1);
    EXPECT_EQ(texel(d->data, 0), (Px{9, 8, 7, 6}));
    EXPECT_EQ(c->textures.a[0].data, nullptr);
}

/* ---- mip levels and chain reservation -------------------------------------------------- */

TEST_F(Textures, MipLevelImageGrowsTheChain)
{
    // Uploading level 2 straight after level 0 makes the call reserve level 1 as well, since the
    // levels lie in one block in order and level 2 can't be placed without it.
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::vector<uint32_t> lvl2(4 * 2);
    for (size_t i = 0; i < lvl2.size(); i++)
        lvl2[i] = 0x01020300u + (uint32_t)i;
    // The size must be that of level 2 exactly: 16 x 8 halved twice is 4 x 2. Level 1 is never
    // supplied and so has to read as zeros.
    glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, lvl2.data());
    glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 3);
    EXPECT_EQ(t->levels[1].w, 8);
    EXPECT_EQ(t->levels[1].h, 4);
    EXPECT_EQ(t->levels[2].w, 4);
    EXPECT_EQ(t->levels[2].h, 2);
    // 16*8*4 = 512 bytes of level 0, then 8*4*4 = 128 of level 1.
    EXPECT_EQ(t->levels[1].data, static_cast<uint8_t*>(t->data) + 512);
    EXPECT_EQ(t->levels[2].data, static_cast<uint8_t*>(t->data) + 640);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(t->levels[1].data),
                    static_cast<uint8_t*>(t->levels[1].data) + 128),
              Bytes(128, 0));
    EXPECT_EQ(0, std::memcmp(t->levels[2].data, lvl2.data(), 32));

    // A longer chain is cut back to level 2; level 1 keeps its texels.
    ASSERT_EQ(reserve_mip_chain_2d(t, 5), 1);
    // Marks level 1 so that the next call, which rebuilds the chain at three levels, can be seen
    // to keep the texels of the levels below the one it writes.
    std::memset(t->levels[1].data, 0x77, 128);
    // Null pixels here write nothing but still set the chain length, so levels 3 and 4 are dropped
    // from the table.
    glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(t->level_count, 3);
    EXPECT_EQ(t->levels[3].data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(t->levels[1].data)[127], 0x77);

    // Every level of a 1 x 1 texture is 1 x 1.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const Bytes one = {5, 6, 7, 8};
    // Halving stops at 1, so level 3 is a valid upload here and the three levels above level 0
    // take 4 bytes each.
    glTexImage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, one.data());
    ASSERT_EQ(t->level_count, 4);
    for (int k = 1; k <= 3; k++) {
        EXPECT_EQ(t->levels[k].w, 1);
        EXPECT_EQ(t->levels[k].h, 1);
    }
    EXPECT_EQ(texel(t->levels[3].data, 0), (Px{5, 6, 7, 8}));
}

// Checks that a mip level upload uses its own width for the source pitch and the texture's stored
// layout for the destination, over packed 2D, 1D and float data.
TEST_F(Textures, MipLevelWritesAtTheLevelsPitchAndLayout)
{
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Level 1 is 3 x 2; RGB rows of 9 bytes are read 12 apart at alignment 4.
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // The source stops after 12 + 9 = 21 bytes, so the padding of the last row must not be
    // touched.
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, src.data());
    EXPECT_EQ(texels(tex(name)->levels[1].data, 6), (std::vector<Px>{{1, 2, 3, 255},
                                                                     {4, 5, 6, 255},
                                                                     {7, 8, 9, 255},
                                                                     {11, 12, 13, 255},
                                                                     {14, 15, 16, 255},
                                                                     {17, 18, 19, 255}}));

    // A 1D chain takes one row a level.
    GLuint line = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const Bytes l2 = {1, 1, 1, 1, 2, 2, 2, 2};
    glTexImage1D(GL_TEXTURE_1D, 2, GL_RGBA8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, l2.data());
    glTexture* t = tex(line);
    ASSERT_EQ(t->level_count, 3);
    EXPECT_EQ(t->levels[2].h, 1);
    // 8 texels of level 0 take 32 bytes and 4 texels of level 1 take 16; the height stays 1 at
    // each level, so nothing is halved in that direction.
    EXPECT_EQ(t->levels[2].data, static_cast<uint8_t*>(t->data) + 32 + 16);
    EXPECT_EQ(0, std::memcmp(t->levels[2].data, l2.data(), 8));

    // Float data keeps the texture's float layout.
    GLuint flt = make(GL_TEXTURE_RECTANGLE);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 2, 2, 0, GL_RG, GL_FLOAT, nullptr);
    const float f[2] = {0.5f, -4.0f};
    glTexImage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, 1, 1, 0, GL_RG, GL_FLOAT, f);
    // An RG float texel is 8 bytes, which puts level 1 at 2 * 2 * 8 = 32. The GL_RGBA8 internal
    // format has no part in this.
    EXPECT_EQ(tex(flt)->levels[1].data, static_cast<uint8_t*>(tex(flt)->data) + 2 * 2 * 8);
    EXPECT_EQ(0, std::memcmp(tex(flt)->levels[1].data, f, sizeof f));
}

TEST_F(Textures, MipLevelOnAnAdoptedTextureCopiesLevelZeroFirst)
{
    GLuint name = make(GL_TEXTURE_2D);
    std::vector<uint32_t> mine = {0xA1, 0xA2, 0xA3, 0xA4};
    const std::vector<uint32_t> copy = mine;
    uglTextureImage2D(name, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, mine.data());
    const Bytes l1 = {1, 2, 3, 4};
    // The adopted block has room for 16 bytes and the chain needs 20, so the texture must move
    // into a block of its own. Level 0 has to be copied before the record lets go of the caller's
    // pointer.
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, l1.data());
    glTexture* t = tex(name);
    EXPECT_NE(t->data, mine.data());
    EXPECT_EQ(t->user_owned, 0);
    EXPECT_EQ(t->data_size, 20u);
    EXPECT_EQ(0, std::memcmp(t->data, copy.data(), 16));
    EXPECT_EQ(texel(t->levels[1].data, 0), (Px{1, 2, 3, 4}));
    EXPECT_EQ(mine, copy) << "the adopted block is left to its owner";
}

// One call of a reserve function and the layout it must give. An empty lv means that just the
// totals and the zeroed contents are checked.
struct ReserveCase {
    const char* what;
    // The three reserve functions share this signature, so one loop can drive them; they return 1
    // on success and 0 on refusal.
    int (*reserve)(glTexture*, unsigned);
    int w, h;
    GLenum type;
    int components;
    unsigned n;
    uint64_t size;                      // bytes of the chain, by hand
    std::vector<std::array<int, 3>> lv; // w, h, byte offset of each level
};

TEST_F(Textures, ReservationLaysOutTheChain)
{
    // Each size is the sum over the levels of texels * bytes per texel, times six for a cube. For
    // 16 x 8 that is 512 + 128 + 32 + 8 + 4 = 684, and for the cube 6 * (16 + 4 + 1) * 4 = 504.
    // Packed texels count as 4 bytes even with three components, giving 16 + 4 = 20.
    const ReserveCase cases[] = {
        {"2d 16x8",
         reserve_mip_chain_2d,
         16,
         8,
         GL_UNSIGNED_BYTE,
         4,
         5,
         684,
         {{16, 8, 0}, {8, 4, 512}, {4, 2, 640}, {2, 1, 672}, {1, 1, 680}}},
        {"1d 16",
         reserve_mip_chain_1d,
         16,
         1,
         GL_UNSIGNED_BYTE,
         4,
         3,
         112,
         {{16, 1, 0}, {8, 1, 64}, {4, 1, 96}}},
        {"cube 4",
         reserve_mip_chain_cube,
         4,
         4,
         GL_UNSIGNED_BYTE,
         4,
         3,
         504,
         {{4, 4, 0}, {2, 2, 384}, {1, 1, 480}}},
        {"2d rgb float 4x2",
         reserve_mip_chain_2d,
         4,
         2,
         GL_FLOAT,
         3,
         3,
         132,
         {{4, 2, 0}, {2, 1, 96}, {1, 1, 120}}},
        {"packed rgb counts 4 bytes",
         reserve_mip_chain_2d,
         2,
         2,
         GL_UNSIGNED_BYTE,
         3,
         2,
         20,
         {{2, 2, 0}, {1, 1, 16}}},
        {"1x1 all levels", reserve_mip_chain_2d, 1, 1, GL_UNSIGNED_BYTE, 4, 15, 60, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The record belongs to no context, so the reserve functions get what they need from these
        // few fields alone.
        glTexture t{};
        t.w = k.w;
        t.h = k.h;
        t.type = k.type;
        t.components = k.components;
        // The same state a new texture has before its first image: marked as not owned, with null
        // data, so there is nothing to free. Reserving must switch the mark to 0.
        t.user_owned = 1; // no block yet
        ASSERT_EQ(k.reserve(&t, k.n), 1);
        EXPECT_EQ(t.data_size, k.size);
        EXPECT_EQ(t.user_owned, 0);
        EXPECT_EQ(t.level_count, (int)k.n);
        for (size_t i = 0; i < k.lv.size(); i++) {
            EXPECT_EQ(t.levels[i].w, k.lv[i][0]) << "level " << i;
            EXPECT_EQ(t.levels[i].h, k.lv[i][1]) << "level " << i;
            EXPECT_EQ(t.levels[i].data, static_cast<uint8_t*>(t.data) + k.lv[i][2]);
        }
        for (unsigned i = k.n; i < GL_MAX_TEXTURE_LEVELS; i++)
            EXPECT_EQ(t.levels[i].data, nullptr);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(t.data), static_cast<uint8_t*>(t.data) + k.size),
                  Bytes(k.size, 0));
        // The reservation allocated the block and no context will release it, so the test has to.
        std::free(t.data);
    }
}

TEST_F(Textures, ReservationGrowsInPlaceAndNeverShrinks)
{
    GLuint name = make(GL_TEXTURE_2D);
    Bytes px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i + 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexture* t = tex(name);

    // The accepted range is 1 to 15: the previous test reserves 15 levels, and 0 and 16 are the
    // first values outside. A refusal must leave record and texels as they were.
    for (unsigned bad : {0u, 16u}) {
        Snapshot before(t, 64);
        EXPECT_EQ(reserve_mip_chain_2d(t, bad), 0);
        before.expect_same(t, "n = " + std::to_string(bad));
    }

    // Level 0 already fills 64 bytes, so the texels must survive the growth and the 20 bytes added
    // behind them must be cleared.
    ASSERT_EQ(reserve_mip_chain_2d(t, 3), 1); // 64 + 16 + 4
    EXPECT_EQ(t->data_size, 84u);
    EXPECT_EQ(0, std::memcmp(t->data, px.data(), 64));
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(t->data) + 64, static_cast<uint8_t*>(t->data) + 84),
              Bytes(20, 0));

    std::memset(t->levels[1].data, 0x33, 16);
    // Asking for fewer levels shortens the table while the larger block is kept, so the record's
    // data_size can exceed what its levels use.
    ASSERT_EQ(reserve_mip_chain_2d(t, 2), 1);
    EXPECT_EQ(t->data_size, 84u) << "the block never shrinks";
    EXPECT_EQ(t->level_count, 2);
    EXPECT_EQ(t->levels[2].data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(t->levels[1].data)[15], 0x33);

    // A render target's lastrow follows the new block.
    uglTextureAsRenderTarget(name);
    ASSERT_EQ(reserve_mip_chain_2d(t, 3), 1);
    // Growing may move the block, and a lastrow kept from before would then point into freed
    // memory. It must be taken from the new data: 4 * 3 * 4 = 48 bytes in.
    EXPECT_EQ(t->lastrow, static_cast<uint8_t*>(t->data) + 4 * 3 * 4);
}

/* ---- cube maps --------------------------------------------------------------------------- */

TEST_F(Textures, FirstCubeFaceFixesTheFaceSize)
{
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    const std::vector<uint32_t> face8(8 * 8, 0x99999999u);
    std::vector<uint32_t> a(16), b(16);
    for (int i = 0; i < 16; i++) {
        a[i] = 0x0A000000u + (uint32_t)i;
        b[i] = 0x0B000000u + (uint32_t)i;
    }
    // The upload names a face, but the storage belongs to the texture bound to the cube map
    // target. The first face to arrive fixes the size and allocates room for six, 6 * 64 = 384
    // bytes, whichever face it is.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_SRGB_ALPHA, 4, 4, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, a.data());
    glTexture* t = tex(name);
    ASSERT_EQ(t->w, 4);
    EXPECT_EQ(t->h, 4);
    EXPECT_EQ(t->data_size, 6u * 16 * 4);
    EXPECT_EQ(t->srgb, 1);
    EXPECT_EQ(t->user_owned, 0);
    // This pointer is used again after the later face upload below. That works because a further
    // face is written into the existing block and doesn't replace it.
    const auto* words = static_cast<const uint32_t*>(t->data);
    for (int f = 0; f < 6; f++) {
        for (int i = 0; i < 16; i++) {
            // Faces are stored in target order from +X, so +Y is face 2 and fills words 32 to 47;
            // the faces not yet supplied read as zero.
            uint32_t want = f == 2 ? a[i] : 0;
            ASSERT_EQ(words[f * 16 + i], want) << "face " << f << " texel " << i;
        }
    }

    Snapshot before(t, 6 * 64);
    // Six equal faces share the block at a fixed stride, so a face of 8 x 8 has no slot and must
    // be refused without reallocating.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 face8.data());
    before.expect_same(t, "a face of another size");

    // A later face with 8-bit data in another internal format keeps the cube's flags.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 b.data());
    // -X is face 1, at word 16. Face 2 is checked again to show that the neighbour was not
    // overwritten.
    EXPECT_EQ(0, std::memcmp(&words[16], b.data(), 64));
    EXPECT_EQ(0, std::memcmp(&words[32], a.data(), 64));
    EXPECT_EQ(t->srgb, 1);
}

TEST_F(Textures, AnEmptyCubeRefusesFirstFacesItCannotHold)
{
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    // Taken once and compared after each refusal below, so the calls also must not build on one
    // another. There is no storage yet, hence n = 0.
    const Snapshot empty(tex(name), 0);
    const std::vector<float> src(64, 0.5f);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"non-square first face",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA8, 2, 4, 0, GL_RGBA, GL_FLOAT,
                          src.data());
         }},
        {"2^30 faces of float texels: six of them pass 64 bits",
         [&] {
             // 2^30 * 2^30 * 16 is 2^64, which wraps to 0 in 64 bits. A size check made after the
             // multiplication would see a tiny request, so overflow has to be found before it.
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 1 << 30, 1 << 30, 0, GL_RGBA,
                          GL_FLOAT, nullptr);
         }},
        {"the cube map target",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT, src.data());
         }},
    };
    for (const auto& [what, call] : calls) {
        call();
        empty.expect_same(tex(name), what);
    }
    // A square face then makes the six-face block, and the next one fills its slot.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT,
                 src.data());
    glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT,
                 src.data());
    EXPECT_EQ(tex(name)->data_size, 6u * 2 * 2 * 16);
    // A face is 2 * 2 texels of 4 floats, so 5 * 16 + 15 is the very last float of face 5, and
    // reading 0.5 there shows that the full last slot was written.
    EXPECT_EQ(static_cast<float*>(tex(name)->data)[5 * 16 + 15], 0.5f);
}

TEST_F(Textures, CubeFaceMipLevels)
{
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
    // Level 1 of face -Z (5): 2 x 2 RGBA floats, at 5 * 4 texels into the level.
    std::vector<float> px(16);
    for (int i = 0; i < 16; i++)
        px[i] = (float)i * 0.25f;
    // The missing level is created for the whole cube, though one face is supplied: level by
    // level, six faces each, not one chain per face.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT,
                 px.data());
    glTexture* t = tex(name);
    ASSERT_EQ(t->level_count, 2);
    // Level 0: six faces of 4 * 4 * 16 bytes.
    EXPECT_EQ(t->levels[1].data, static_cast<uint8_t*>(t->data) + 6 * 256);
    EXPECT_EQ(t->data_size, 6u * 256 + 6 * 64);
    // A level 1 face takes 2 * 2 * 16 = 64 bytes, so face 5 starts 320 bytes into the level.
    EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(t->levels[1].data) + 5 * 64, px.data(), 64));
}

TEST_F(Textures, FacesOfAnAdoptedCubeWriteInPlace)
{
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    std::vector<uint32_t> faces(6 * 4, 0);
    // The size passed is that of one face, but the block must hold six: 6 * 4 words here.
    uglTextureImage2D(name, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, faces.data());
    const std::vector<uint32_t> face = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 face.data());
    EXPECT_EQ(tex(name)->data, faces.data());
    EXPECT_EQ(tex(name)->user_owned, 1);
    EXPECT_EQ(tex(name)->data_size, 6u * 2 * 2 * 4) << "a cube map adopts six faces";
    // -Y is face 3 and a face has 4 texels, so the write lands in words 12 to 15 of the caller's
    // vector.
    EXPECT_EQ(std::vector<uint32_t>(faces.begin() + 12, faces.begin() + 16), face);
}

/* ---- sub-images -------------------------------------------------------------------------- */

TEST_F(Textures, SubImagesConvertIntoTheLevel)
{
    GLuint flat = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Filled with ones so that both effects can be seen: texels outside the region keep 255, and
    // texels inside lose their colour to the zeros of GL_ALPHA.
    std::memset(tex(flat)->data, 0xFF, 4 * 3 * 4);
    // 2 x 2 of GL_ALPHA at (1, 1): source rows 4 bytes apart; R, G, B cleared.
    const Bytes alpha = {10, 11, 0, 0, 12, 13};
    // The type argument says GL_FLOAT, yet the source is read as bytes; the format alone decides
    // the conversion. The two rows start at bytes 0 and 4, and the source ends after byte 5.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_ALPHA, GL_FLOAT, alpha.data());
    const Px w = {255, 255, 255, 255};
    EXPECT_EQ(
        texels(tex(flat)->data, 12),
        (std::vector<Px>{
            w, w, w, w, w, {0, 0, 0, 10}, {0, 0, 0, 11}, w, w, {0, 0, 0, 12}, {0, 0, 0, 13}, w}));

    // Into level 1 (2 x 1) at x = 1.
    ASSERT_EQ(reserve_mip_chain_2d(tex(flat), 2), 1);
    const Bytes lum = {77};
    // Level 1 of a 4 x 3 image is 2 x 1, since 3 halves down to 1, so x = 1 is its last texel.
    glTexSubImage2D(GL_TEXTURE_2D, 1, 1, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum.data());
    EXPECT_EQ(texel(tex(flat)->levels[1].data, 1), (Px{77, 77, 77, 255}));

    GLuint line = make(GL_TEXTURE_1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::memset(tex(line)->data, 0, 16);
    const Bytes bgr = {1, 2, 3, 4, 5, 6};
    glTexSubImage1D(GL_TEXTURE_1D, 0, 2, 2, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
    EXPECT_EQ(texels(tex(line)->data, 4),
              (std::vector<Px>{{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 2, 1, 255}, {6, 5, 4, 255}}));
}

// With the faces stacked in one block, a face's row y is row face * height + y of the level.
TEST_F(Textures, SubImageIntoACubeFaceCountsRowsFromTheLevelStart)
{
    GLuint name = make(GL_TEXTURE_CUBE_MAP);
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8};
    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    px.data());
    // Face 3 at (1, 2): row 3 * 4 + 2 = 14 of the block, texels 1 and 2.
    std::vector<Px> want(6 * 16, Px{0, 0, 0, 0});
    // Row 14 of 4 texels begins at texel 56, so the two pixels belong at 57 and 58. The whole
    // block is compared, which also catches a write into another face.
    want[14 * 4 + 1] = {1, 2, 3, 4};
    want[14 * 4 + 2] = {5, 6, 7, 8};
    EXPECT_EQ(texels(tex(name)->data, 6 * 16), want);
}

TEST_F(Textures, SubImageOnOtherTargetsWritesFaceZeroOfThatTexture)
{
    // The other 2D targets address face 0 of the texture bound to their own type.
    for (GLenum target : {GLenum{GL_TEXTURE_RECTANGLE}, GLenum{GL_TEXTURE_1D_ARRAY}}) {
        SCOPED_TRACE("target " + std::to_string(target));
        // A decoy: it stays bound to GL_TEXTURE_2D while the call under test uses another target,
        // and must still be zero at the end. Falling back to the 2D binding would mark it.
        GLuint other = make(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        std::memset(tex(other)->data, 0, 16);
        GLuint name = make(target);
        glTexImage2D(target, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        std::memset(tex(name)->data, 0, 16);
        const Bytes px = {9, 9, 9, 9};
        // Texel (1, 1) of a 2 x 2 image is index 3, the last of the four expected values.
        glTexSubImage2D(target, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(texels(tex(name)->data, 4),
                  (std::vector<Px>{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, 9}}));
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(tex(other)->data),
                        static_cast<uint8_t*>(tex(other)->data) + 16),
                  Bytes(16, 0));
    }
}

TEST_F(Textures, SubImage3DUsesLevelZeroAndATightSourceBox)
{
    GLuint name = make(GL_TEXTURE_3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::memset(tex(name)->data, 0, 2 * 4 * 3 * 4);
    // A 1 x 2 x 2 box of GL_RED at (1, 1, 1), level 1 given; pitch 4 at alignment 4.
    // Source slices are the region's height (2 rows) apart: slice 1 starts at byte 8, and
    // the box ends at byte 13, where a slice step of the texture's 4 rows would read on.
    const Bytes src = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    // The level argument is 1 although the texture has a single level; level 0 is written all the
    // same.
    glTexSubImage3D(GL_TEXTURE_3D, 1, 1, 1, 1, 1, 2, 2, GL_RED, GL_UNSIGNED_BYTE, src.data());
    std::vector<Px> want(24, Px{0, 0, 0, 0});
    // Texel x + 2 * (y + 4 * z).
    want[1 + 2 * (1 + 4)] = {1, 0, 0, 255};
    want[1 + 2 * (2 + 4)] = {2, 0, 0, 255};
    want[1 + 2 * (1 + 8)] = {3, 0, 0, 255};
    want[1 + 2 * (2 + 8)] = {4, 0, 0, 255};
    // The four targets are texels 11, 13, 19 and 21. Comparing all 24 shows that rows and slices
    // of the destination step by the texture's size, not the box's.
    EXPECT_EQ(texels(tex(name)->data, 24), want);
}

TEST_F(Textures, SubImageIntoAnAdoptedBlockWritesInPlace)
{
    GLuint name = make(GL_TEXTURE_2D);
    std::vector<uint32_t> mine(4, 0);
    uglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, mine.data());
    const Bytes px = {1, 2, 3, 4};
    // The offset (0, 1) in a 2 x 2 image is texel 2. The write goes through to the caller's
    // memory, because a sub-image needs no more room and so gives no reason to copy.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(tex(name)->data, mine.data());
    EXPECT_EQ(texel(mine.data(), 2), (Px{1, 2, 3, 4}));
}

/* ---- refused calls ------------------------------------------------------------------------ */

TEST_F(Textures, RefusedCallsLeaveEveryTextureAsItWas)
{
    GLuint t1 = make(GL_TEXTURE_1D);
    GLuint t2 = make(GL_TEXTURE_2D);
    GLuint t3 = make(GL_TEXTURE_3D);
    GLuint tc = make(GL_TEXTURE_CUBE_MAP);
    GLuint tf = make(GL_TEXTURE_RECTANGLE);
    GLuint ta = make(GL_TEXTURE_2D_ARRAY);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // 0x5A differs from the 0x11 of the source, so even one byte written by a refused call shows.
    for (GLuint n : {t1, t2, t3, tc, tf, ta})
        std::memset(tex(n)->data, 0x5A, tex(n)->data_size);
    constexpr int kHuge = 1 << 30; // 2^30 x 2^30 RGBA floats: 2^64 bytes

    const Bytes src(1024, 0x11);
    const void* s = src.data();
    // Each entry pairs a label for the failure message with the call. Names and sources are
    // captured by reference, so the calls run against the textures set up above and share their
    // state from one entry to the next.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"1d negative width",
         [&] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"2d negative height",
         [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, -2, 0, GL_RGBA, GL_FLOAT, s); }},
        {"3d negative depth",
         [&] { glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, -1, 0, GL_RGBA, GL_FLOAT, s); }},
        {"face negative width",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA8, -2, 2, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, s);
         }},
        {"level 15",
         [&] { glTexImage2D(GL_TEXTURE_2D, 15, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"level -1",
         [&] { glTexImage2D(GL_TEXTURE_2D, -1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"level 1 larger than the level",
         [&] { glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"level 1 of the wrong height",
         [&] { glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"1d level 1 too wide",
         [&] { glTexImage1D(GL_TEXTURE_1D, 1, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"face level 1 too large",
         [&] {
             // The faces are 2 x 2, so level 1 can only be 1 x 1; the level 0 size is too large
             // for it.
             glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 1, GL_RGBA8, 2, 2, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, s);
         }},
        {"mip level in an unknown 8-bit format",
         [&] { glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, 165, GL_UNSIGNED_BYTE, s); }},
        {"sub 1d negative width",
         [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, -3, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d negative width",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, -1, 2, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d zero height",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d unknown format",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, 160, GL_UNSIGNED_BYTE, s); }},
        {"sub 3d zero depth",
         [&] {
             glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"sub 3d negative width",
         [&] {
             glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, -2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"sub 3d unknown format",
         [&] { glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 2, 2, 2, 0, GL_UNSIGNED_BYTE, s); }},
        {"adopt 1d negative",
         [&] { uglTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, -1, 0, GL_RGBA, GL_FLOAT, nullptr); }},
        {"adopt 2d negative",
         [&] { uglTextureImage2D(t2, 0, GL_RGBA8, 4, -4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"adopt 3d negative",
         [&] {
             uglTextureImage3D(t3, 0, GL_RGBA8, 2, 2, -2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }},
        // Sizes whose byte count passes 64 bits.
        {"2d of 2^30 x 2^30 float texels",
         [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kHuge, kHuge, 0, GL_RGBA, GL_FLOAT, s); }},
        {"3d of 2^22 x 2^21 x 2^21 packed texels",
         [&] {
             // The exponents add up to 64, so here the texel count itself wraps before any byte
             // size comes in.
             glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1 << 22, 1 << 21, 1 << 21, 0, GL_BGRA,
                          GL_UNSIGNED_BYTE, s);
         }},
        {"adopt 2^30 x 2^30 float texels",
         [&] { uglTextureImage2D(t2, 0, GL_RGBA8, kHuge, kHuge, 0, GL_RGBA, GL_FLOAT, (void*)s); }},
        // Calls whose dimensionality does not take the target or the texture.
        {"2d image on the cube map itself",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"2d image on a 2d array",
         [&] {
             glTexImage2D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"2d image on a 1d texture",
         [&] { glTexImage2D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"1d image on the 2d target",
         [&] { glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"1d image on a face target",
         [&] {
             glTexImage1D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 2, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, s);
         }},
        {"3d image on the 2d target",
         [&] {
             glTexImage3D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"2d image on target 118, past the faces",
         [&] { glTexImage2D(118, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"adopt 3d into the 2d texture",
         [&] {
             uglTextureImage3D(t2, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }},
        {"adopt 2d into the 3d texture",
         [&] { uglTextureImage2D(t3, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"adopt 1d into the 2d texture",
         [&] { uglTextureImage1D(t2, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"adopt on a face target",
         [&] {
             uglTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 2, 2, 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, nullptr);
         }},
        {"adopt non-square cube faces",
         [&] { uglTextureImage2D(tc, 0, GL_RGBA8, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        // Later levels and faces in a texel layout other than level 0's.
        {"float level 1 narrower than level 0",
         [&] { glTexImage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, 1, 1, 0, GL_RED, GL_FLOAT, s); }},
        {"float level 1 on packed texels",
         [&] { glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT, s); }},
        {"float face on packed faces",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_FLOAT,
                          s);
         }},
        {"face 2 x 4 on 2 x 2 faces",
         [&] {
             glTexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA8, 2, 4, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, s);
         }},
        // Sub-images outside their level, level table or target.
        {"sub 2d at level 15",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 15, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d at level -1",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, -1, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d on target 118",
         [&] { glTexSubImage2D(118, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d on the cube map itself",
         [&] {
             glTexSubImage2D(GL_TEXTURE_CUBE_MAP, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"sub 2d past the right edge",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 3, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 2d above the top",
         [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, -1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub face below its bottom",
         [&] {
             // Rows 1 and 2 of a face with two rows: in the stacked block the extra row would be
             // the first row of the next face, so a check against the whole block would miss it.
             glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 0, 1, 2, 2, GL_RGBA,
                             GL_UNSIGNED_BYTE, s);
         }},
        {"sub 1d past the end",
         [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 1d at level 15",
         [&] { glTexSubImage1D(GL_TEXTURE_1D, 15, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, s); }},
        {"sub 1d on a face target",
         [&] {
             glTexSubImage1D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"sub 3d past the back",
         [&] {
             glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
        {"sub 3d on the 2d target",
         [&] {
             glTexSubImage3D(GL_TEXTURE_2D, 0, 0, 0, 0, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, s);
         }},
    };
    // The byte counts are the storage sizes by hand: 6 * 2 * 2 * 4 = 96 for the cube, 2 * 2 * 16 =
    // 64 for the float rectangle. Change them along with the images above, as the snapshot trusts
    // them.
    const std::pair<GLuint, size_t> watched[] = {{t1, 16}, {t2, 64}, {t3, 32},
                                                 {tc, 96}, {tf, 64}, {ta, 32}};
    for (const auto& [what, call] : calls) {
        // New snapshots are taken before each call, so a failure is reported against the entry
        // that caused it and not against the ones after it.
        std::vector<Snapshot> before;
        for (auto [n, bytes] : watched)
            before.emplace_back(tex(n), bytes);
        call();
        for (size_t i = 0; i < before.size(); i++)
            before[i].expect_same(tex(watched[i].first), what);
    }
}

// Without a level 0 there is no size to derive a level from. The record must stay in its initial
// state, where user_owned is 1 although no block exists, so nothing gets freed.
TEST_F(Textures, MipLevelBeforeLevelZeroIsRefused)
{
    GLuint name = make(GL_TEXTURE_2D);
    const Bytes px(64, 1);
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexImage1D(GL_TEXTURE_2D, 2, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(tex(name)->level_count, 0);
    EXPECT_EQ(tex(name)->data, nullptr);
    EXPECT_EQ(tex(name)->user_owned, 1);
}

/* ---- adoption ------------------------------------------------------------------------------ */

struct AdoptCase {
    GLenum internal, format, type;
    GLenum want_format;
    int components, is_depth, srgb, bpt;
};

TEST_F(Textures, AdoptionRecordsTheCallersLayoutWithoutCopying)
{
    // Unlike glTexImage2D, adoption can't convert, so the type is recorded as given and the format
    // mostly too; GL_RGBA_INTEGER and GL_ABGR_EXT are recorded as 154. The sRGB flag needs an sRGB
    // internal format together with GL_UNSIGNED_BYTE: GL_BYTE and GL_FLOAT leave it at 0.
    const AdoptCase cases[] = {
        {GL_SRGB, GL_RGBA, GL_UNSIGNED_BYTE, 154, 4, 0, 1, 4},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 154, 4, 0, 1, 4},
        {GL_SRGB, GL_RGBA, GL_FLOAT, 154, 4, 0, 0, 16},
        {GL_SRGB, GL_RGBA, GL_BYTE, 154, 4, 0, 0, 4},
        {GL_RGBA8, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 154, 4, 0, 0, 4},
        {GL_RGBA8, GL_ABGR_EXT, GL_UNSIGNED_BYTE, 154, 4, 0, 0, 4},
        {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 155, 4, 0, 0, 4},
        // Packed blocks take a word a texel whatever the component count says.
        {GL_RGBA8, GL_RED, GL_UNSIGNED_BYTE, 150, 1, 0, 0, 4},
        {GL_RGBA8, GL_RG, GL_UNSIGNED_BYTE, 151, 2, 0, 0, 4},
        {GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE, 153, 3, 0, 0, 4},
        {GL_RGBA8, GL_RG, GL_FLOAT, 151, 2, 0, 0, 8},
        {GL_RGBA8, GL_RGB, GL_FLOAT, 152, 3, 0, 0, 12},
        {GL_RGBA8, GL_DEPTH_COMPONENT, GL_FLOAT, 166, 1, 1, 0, 4},
    };
    GLuint name = make(GL_TEXTURE_2D);
    // Set before the loop to show that adopting replaces the storage fields and leaves the
    // sampling state.
    tex(name)->min_filter = GL_LINEAR_MIPMAP_LINEAR;
    // 96 bytes suit the widest layout in the table, four floats a texel.
    std::vector<uint8_t> block(3 * 2 * 16, 0x42);
    for (const auto& k : cases) {
        SCOPED_TRACE("internal " + std::to_string(k.internal) + " format " +
                     std::to_string(k.format) + " type " + std::to_string(k.type));
        // Level 7 and border 9 have no effect: the record still gets one level, and it is level 0.
        uglTextureImage2D(name, 7, k.internal, 3, 2, 9, k.format, k.type, block.data());
        glTexture* t = tex(name);
        EXPECT_EQ(t->data, block.data());
        EXPECT_EQ(t->type, k.type);
        EXPECT_EQ(t->format, k.want_format);
        EXPECT_EQ(t->components, k.components);
        EXPECT_EQ(t->is_depth, k.is_depth);
        EXPECT_EQ(t->srgb, k.srgb);
        EXPECT_EQ(bytes_per_texel(t), k.bpt);
        EXPECT_EQ(t->w, 3);
        EXPECT_EQ(t->h, 2);
        EXPECT_EQ(t->d, 1);
        EXPECT_EQ(t->data_size, 3u * 2 * (uint64_t)k.bpt) << "the extent the adoption declares";
        EXPECT_EQ(t->user_owned, 1);
        EXPECT_EQ(t->level_count, 1);
        EXPECT_EQ(t->levels[0].data, block.data());
        EXPECT_EQ(t->min_filter, (GLenum)GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(t->type_index, 1);
    }
    // None of the adoptions may clear or convert the caller's bytes.
    EXPECT_EQ(block, std::vector<uint8_t>(3 * 2 * 16, 0x42));
}

TEST_F(Textures, AdoptedBlocksStayTheCallersThroughReplacementAndFree)
{
    // Blocks on the stack: a free of either is an ASan error, a lost GL block a leak.
    uint32_t first[4] = {1, 2, 3, 4};
    // Both arrays end with the test body, before TearDown runs, so by then the records hold
    // pointers that must be neither freed nor read.
    uint32_t second[8] = {};
    GLuint name = make(GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The sequence covers each change of owner: a GL block gives way to an adopted one and must be
    // freed, one adopted block gives way to another, and then to a GL block, with nothing to free.
    uglTextureImage2D(name, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, first);
    uglTextureImage2D(name, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, second);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(tex(name)->user_owned, 0);

    GLuint vol = make(GL_TEXTURE_3D);
    uglTextureImage3D(vol, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, second);
    EXPECT_EQ(tex(vol)->d, 2);
    GLuint line = make(GL_TEXTURE_1D);
    uglTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, first);
    EXPECT_EQ(tex(line)->h, 1);
    EXPECT_EQ(tex(line)->data, first);
    // vol is still bound to the 3D target from its make, so this replaces the 2 x 2 x 2 view of
    // the same eight words with a 1 x 2 x 4 one.
    uglTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, second);
    EXPECT_EQ(tex(vol)->h, 2);
    EXPECT_EQ(tex(vol)->d, 4);
    // free_glContext in TearDown must leave both blocks alone.
}

TEST_F(Textures, TargetFormsAdoptIntoTheListEntryOfTheBoundName)
{
    uint32_t mine[1] = {0x04030201u};
    // Nothing bound: entry 0 of the list, not the default 2D texture.
    uglTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, mine);
    EXPECT_EQ(c->textures.a[0].data, mine);
    EXPECT_EQ(c->default_textures[1].data, nullptr);
    // The target form of the setter resolves an unbound target the same way, so it clears the flag
    // that GL_SRGB set on entry 0.
    uglSetTexSRGB(GL_TEXTURE_2D, 0);
    EXPECT_EQ(c->textures.a[0].srgb, 0);

    GLuint name = make(GL_TEXTURE_2D);
    uglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, mine);
    EXPECT_EQ(tex(name)->data, mine);
    glTexture* entry = uglGetTexture(name);
    // The getter returns the list's own entry, so a caller can change the record through it.
    EXPECT_EQ(entry, tex(name));
    void* data = nullptr;
    uglGetTextureData(name, &data);
    EXPECT_EQ(data, mine);
}

// The record says three components while the block holds four bytes a texel. Counting 3 bytes
// would copy 48 of the 64 bytes and lose the last row.
TEST_F(Textures, AdoptedPackedBlockOfFewComponentsReservesFullWords)
{
    GLuint name = make(GL_TEXTURE_2D);
    std::vector<uint32_t> mine(16);
    for (int i = 0; i < 16; i++)
        mine[i] = 0x01010101u * (uint32_t)(i + 1);
    uglTextureImage2D(name, 0, GL_RGBA8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, mine.data());
    glTexture* t = tex(name);
    EXPECT_EQ(t->components, 3);
    ASSERT_EQ(reserve_mip_chain_2d(t, 3), 1);
    EXPECT_EQ(t->data_size, 64u + 16 + 4);
    EXPECT_EQ(0, std::memcmp(t->data, mine.data(), 64)) << "all of level 0 is copied";
    EXPECT_EQ(t->levels[2].data, static_cast<uint8_t*>(t->data) + 80);
}

/* ---- flags ---------------------------------------------------------------------------------- */

TEST_F(Textures, RenderTargetLastRow)
{
    GLuint name = make(GL_TEXTURE_2D);
    // The flag may be set before any image exists; lastrow is then filled in by whichever call
    // supplies the storage.
    uglTextureAsRenderTarget(name);
    EXPECT_EQ(tex(name)->render_target, 1);
    EXPECT_EQ(tex(name)->lastrow, nullptr) << "no data yet";

    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_FLOAT, nullptr);
    EXPECT_EQ(tex(name)->lastrow, static_cast<uint8_t*>(tex(name)->data) + 4 * 2 * 16);

    std::vector<uint32_t> rg(4 * 3);
    uglTextureImage2D(name, 0, GL_RGBA8, 4, 3, 0, GL_RG, GL_UNSIGNED_BYTE, rg.data());
    // Adoption updates lastrow as well, using the packed size of 4 bytes for RG: 4 * 2 * 4 = 32.
    EXPECT_EQ(tex(name)->lastrow, reinterpret_cast<uint8_t*>(rg.data()) + 4 * 2 * 4);

    // Offsets of huge pictures do not wrap in 32 bits: 70000 * 69999 * 4 > 2^32.
    uglTextureImage2D(name, 0, GL_RGBA8, 70000, 70000, 0, GL_RGBA, GL_UNSIGNED_BYTE, rg.data());
    // The product is 19,599,720,000 bytes. The vector has 48, so lastrow is just an address here
    // and is compared as an integer without being read.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tex(name)->lastrow) -
                  reinterpret_cast<uintptr_t>(rg.data()),
              uint64_t{70000} * 69999 * 4);
    // With a height of 0 there is no last row; height - 1 would point one row before the block, so
    // null is stored.
    uglTextureImage2D(name, 0, GL_RGBA8, 4, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, rg.data());
    EXPECT_EQ(tex(name)->lastrow, nullptr);
}

TEST_F(Textures, SRGBSettersStoreTheLowByte)
{
    GLuint name = make(GL_TEXTURE_2D);
    GLuint other = make(GL_TEXTURE_3D);
    // The flag is kept in an unsigned byte: 0x102 becomes 2, -1 becomes 255, and 256 becomes 0,
    // which turns sRGB off although the argument is not zero.
    const std::pair<int, int> cases[] = {{1, 1}, {0, 0}, {0x102, 2}, {256, 0}, {-1, 255}};
    for (auto [given, stored] : cases) {
        uglSetTextureSRGB(name, given);
        EXPECT_EQ(tex(name)->srgb, stored) << given;
        // The first setter takes a name, this one a target and so acts on the texture bound there,
        // other. Each value goes through both.
        uglSetTexSRGB(GL_TEXTURE_3D, given);
        EXPECT_EQ(tex(other)->srgb, stored) << given;
    }
}

/* ---- utilities ------------------------------------------------------------------------------- */

TEST_F(Textures, DefaultTexturesBecomeOpaqueWhite)
{
    // Left bound on purpose: if the setup uploaded without clearing the 2D binding, the white
    // texel would land in this texture and not in the default one.
    GLuint bound2d = make(GL_TEXTURE_2D);
    GLuint cube = make(GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(setup_default_textures(), 1);

    const Px white = {255, 255, 255, 255};
    // Indices 0 to 5 are the types other than the cube map, which has index 6 and is checked
    // separately below.
    for (int type = 0; type < 6; type++) {
        SCOPED_TRACE("type " + std::to_string(type));
        const glTexture& d = c->default_textures[type];
        EXPECT_EQ(c->bound_textures[type], 0u);
        EXPECT_EQ(d.w, 1);
        EXPECT_EQ(d.h, 1);
        EXPECT_EQ(d.d, 1);
        EXPECT_EQ(d.level_count, 1);
        EXPECT_EQ(d.type, (GLenum)GL_UNSIGNED_BYTE);
        EXPECT_EQ(d.srgb, 0);
        EXPECT_EQ(texel(d.data, 0), white);
    }
    EXPECT_EQ(tex(bound2d)->data, nullptr) << "the 2D binding was dropped first";

    // The cube binding stays: its six faces come from the bound cube map.
    EXPECT_EQ(c->bound_textures[6], cube);
    EXPECT_EQ(c->default_textures[6].data, nullptr);
    // At 1 x 1 a face is one texel, so the six faces are six texels in a row.
    EXPECT_EQ(texels(tex(cube)->data, 6), std::vector<Px>(6, white));
}

TEST_F(Textures, GrayscaleBlendsBetweenTwoColours)
{
    struct Case {
        uint8_t grey;
        GLuint c0, c1;
        Px want; // R, G, B, A
    };
    // Grey 0 gives c0 and grey 255 gives c1. Channels are taken from the low byte up, so
    // 0x80402010 reads as 0x10, 0x20, 0x40, 0x80. Grey 51 is a fifth of the way, and a fifth of
    // 255 is 51.
    const Case cases[] = {
        {128, 0xFF000000u, 0xFFFFFFFFu, {128, 128, 128, 255}},
        {0, 0x80402010u, 0x01020304u, {0x10, 0x20, 0x40, 0x80}},
        {255, 0x80402010u, 0x01020304u, {0x04, 0x03, 0x02, 0x01}},
        {51, 0x00000000u, 0x0000FFFFu, {51, 51, 0, 0}},
        {1, 0xFFFFFFFFu, 0x00000000u, {254, 254, 254, 254}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("grey " + std::to_string(k.grey));
        GLuint* w = convert_grayscale_to_rgba(&k.grey, 1, k.c0, k.c1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(texel(w, 0), k.want);
        std::free(w);
    }

    // Every grey level, channel by channel: trunc(t * c1 + (1 - t) * c0), t = grey / 255,
    // with the two products rounded to float before the sum.
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; i++)
        ramp[i] = (unsigned char)i;
    // The bytes are picked to give each channel its own slope: 0x00 to 0xFF, 0x80 to 0x7F, 0xE0 to
    // 0x20 and 0x10 to 0xF0, so swapped channels or swapped colours can't pass.
    const GLuint c0 = 0x10E08000u, c1 = 0xF0207FFFu;
    GLuint* all = convert_grayscale_to_rgba(ramp.data(), 256, c0, c1);
    for (int i = 0; i < 256; i++) {
        // The division is done in double and then rounded to float; the expected value has to
        // follow the same steps, as a different rounding could tip the truncation below.
        float t = (float)(i / 255.0);
        Px want;
        for (int ch = 0; ch < 4; ch++) {
            float a = (float)(c0 >> (8 * ch) & 0xFF), b = (float)(c1 >> (8 * ch) & 0xFF);
            float prod1 = t * b, prod0 = (1.0f - t) * a;
            // The cast cuts the fraction off and doesn't round. Channel 1 shows it: its sum is 128
            // - t, so it is 128 at grey 0 and 127 from grey 1 on.
            want[ch] = (uint8_t)(int)(prod1 + prod0);
        }
        ASSERT_EQ(texel(all, i), want) << "grey " << i;
    }
    std::free(all);

    // A negative count converts nothing but still returns a block, so a caller can free the result
    // without a special case.
    GLuint* none = convert_grayscale_to_rgba(ramp.data(), -3, c0, c1);
    EXPECT_NE(none, nullptr);
    std::free(none);
}

} // namespace
