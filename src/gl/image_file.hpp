/* image_file.hpp - the one way an image file reaches the decoder.
 *
 * The file is opened only when it is a regular file (a FIFO would hold the
 * open for good) and read whole, then checked for what stb_image does not
 * refuse by itself: a JPEG Huffman table with more codes than its arrays hold
 * or a scan that decodes with a table never defined, a PNM header number that
 * overflows, a PNG chunk longer than the rest of the file, a picture with a
 * side of 0, and one that its file is too short to hold (uncompressed kinds)
 * or too small to stand for at any real compression ratio (compressed kinds).
 * Not exported: shader libraries reach it through the loaders of gl_tools.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lx::gl {

/* The decoder stb_image takes a file's bytes to. */
enum class image_kind { unknown, png, bmp, gif, psd, pic, jpeg, pnm, hdr, tga };

/* A file read whole and the picture its header declares (sides as magnitudes:
 * a top-down BMP declares a negative height). */
struct image_file {
    std::unique_ptr<unsigned char[]> bytes;
    int size = 0;
    int w = 0, h = 0, comp = 0;
    image_kind kind = image_kind::unknown;
};

/* Pictures of at most this many pixels are not held to a compression ratio:
 * a file of any size may declare one (2048 x 2048, 16 MiB as RGBA8). */
inline constexpr uint64_t kImageAnyRatioPixels = uint64_t(1) << 22;
/* The most pixels a byte of any compressed kind may stand for (PNG, whose
 * deflate reaches about 1032:1 on eight one-bit pixels a byte). */
inline constexpr uint64_t kImageMostPixelsPerByte = 16384;

/* Reads and checks path. false when it cannot be read, is not a regular file,
 * or is refused; stbi_failure_reason() then says why (no path in the text). */
bool image_file_read(const char* path, image_file* out);

/* Decodes a read file with req_comp components a pixel (0: the file's own);
 * stbi_image_free frees it. NULL with stbi_failure_reason() set. */
unsigned char* image_file_decode(const image_file& f, int* w, int* h, int* comp, int req_comp);

/* image_file_read, then image_file_decode. */
unsigned char* image_load(const char* path, int* w, int* h, int* comp, int req_comp);

/* Which decoder stb_image picks for the bytes, by its own tests in its own
 * order (stb_image_impl.cpp). Only after image_header_problem found nothing:
 * the PNM test reads the header numbers. */
image_kind image_kind_of(const unsigned char* bytes, int size);

/* The checks on bytes in memory: NULL when sound, else why. The header check
 * comes before stb_image sees the bytes at all; the size check takes the sides
 * stbi_info gives for them. */
const char* image_header_problem(const unsigned char* p, size_t n);
const char* image_size_problem(image_kind kind, const unsigned char* p, size_t n, int w, int h);

} // namespace lx::gl
