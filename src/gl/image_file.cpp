/* image_file.cpp - the checks an image file's bytes pass before stb_image
 * decodes them (see image_file.hpp).
 *
 * The decoder reads zeros past the end of its input and trusts a header's
 * sides: a 50-byte file declaring 16384 x 16384 pixels decodes "fine" after
 * seconds and gigabytes. So the declared picture must fit the file: exactly,
 * at the least bytes a pixel takes, for the uncompressed kinds; within a
 * compression ratio no real encoder reaches for the others.
 */
#include "gl/image_file.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace lx::gl {

namespace {

/* Byte k, 0 past the end: what the decoder reads there. */
struct byte_reader {
    const unsigned char* p;
    size_t n;
    unsigned at(uint64_t k) const { return k < n ? p[k] : 0u; }
    uint32_t le16(uint64_t k) const { return at(k) | at(k + 1) << 8; }
    uint32_t le32(uint64_t k) const { return le16(k) | le16(k + 2) << 16; }
    uint32_t be16(uint64_t k) const { return at(k) << 8 | at(k + 1); }
    uint32_t be32(uint64_t k) const { return be16(k) << 16 | be16(k + 2); }
};

/* ---- JPEG ------------------------------------------------------------------------ */

constexpr unsigned kJpegSoi = 0xD8, kJpegEoi = 0xD9, kJpegDht = 0xC4, kJpegSos = 0xDA;
/* The frame headers the decoder takes: baseline, extended, progressive. */
constexpr unsigned kJpegSof0 = 0xC0, kJpegSof1 = 0xC1, kJpegSof2 = 0xC2;
constexpr unsigned kJpegTableCodes = 256;
/* A table's class-and-slot byte and its 16 code counts. */
constexpr uint64_t kJpegTableHead = 17;
/* Table slots 0..3 of each class (DC, AC): bit 4 class + slot of a set. Also
 * the most components a scan may have. */
constexpr unsigned kJpegSlots = 4;

bool jpeg_marker_has_length(unsigned m)
{
    return !(m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= kJpegSoi));
}

/* The decoder's test: 0xFF, any fill bytes, then SOI. */
bool jpeg_starts(const unsigned char* p, size_t n)
{
    size_t i = 1;
    while (i < n && p[i] == 0xFF)
        i++;
    return n > 1 && p[0] == 0xFF && i < n && p[i] == kJpegSoi;
}

/* The tables of one DHT segment's len bytes from at, each added to defined. The
 * decoder reads every table's codes into 256-entry arrays without a bound, and
 * a table that runs past its segment is read from whatever follows. */
const char* jpeg_dht_problem(const byte_reader& r, uint64_t at, uint64_t len, unsigned* defined)
{
    while (len > 0) {
        if (len < kJpegTableHead)
            return "JPEG Huffman table runs past its segment";
        unsigned codes = 0;
        for (int k = 1; k <= 16; k++)
            codes += r.at(at + k);
        if (codes > kJpegTableCodes)
            return "JPEG Huffman table declares more than 256 codes";
        if (kJpegTableHead + codes > len)
            return "JPEG Huffman table runs past its segment";
        const unsigned table_class = r.at(at) >> 4, slot = r.at(at) & 15;
        if (table_class <= 1 && slot < kJpegSlots)
            *defined |= 1u << (table_class * kJpegSlots + slot);
        at += kJpegTableHead + codes;
        len -= kJpegTableHead + codes;
    }
    return nullptr;
}

/* The tables a scan header from at decodes with must have been defined: the
 * decoder reads a slot no DHT filled as it finds it. A baseline scan takes
 * both of each component's tables, a progressive one its DC tables for a
 * first DC pass, none to refine DC, its AC tables for AC. */
const char* jpeg_sos_problem(const byte_reader& r, uint64_t at, bool progressive, unsigned defined)
{
    const unsigned components = r.at(at);
    if (components < 1 || components > kJpegSlots)
        return nullptr; /* the decoder refuses it */
    const uint64_t spectrum = at + 1 + 2 * (uint64_t)components;
    const bool dc = r.at(spectrum) == 0, dc_first = (r.at(spectrum + 2) >> 4) == 0;
    const bool uses_dc = !progressive || (dc && dc_first), uses_ac = !progressive || !dc;
    for (unsigned c = 0; c < components; c++) {
        const unsigned tables = r.at(at + 2 + 2 * (uint64_t)c);
        const unsigned dc_slot = tables >> 4, ac_slot = tables & 15;
        if (dc_slot >= kJpegSlots || ac_slot >= kJpegSlots)
            continue; /* the decoder refuses it */
        if ((uses_dc && !(defined >> dc_slot & 1)) ||
            (uses_ac && !(defined >> (kJpegSlots + ac_slot) & 1)))
            return "JPEG scan uses a Huffman table never defined";
    }
    return nullptr;
}

/* Walks the markers as the decoder meets them, up to EOI, and checks every
 * DHT and SOS segment. Bytes between segments are passed up to the next 0xFF,
 * as the decoder does: padding, and the entropy-coded data after SOS, where
 * 0xFF comes only as 0xFF 0x00 or before RST0..7, none of them with a length.
 * A length that cannot be read ends the walk; the decoder stops there too. */
const char* jpeg_tables_problem(const unsigned char* p, size_t n)
{
    const byte_reader r{p, n};
    unsigned defined = 0;
    bool progressive = false;
    size_t i = 0;
    for (;;) {
        const void* ff = i < n ? std::memchr(p + i, 0xFF, n - i) : nullptr;
        if (!ff)
            return nullptr;
        i = (size_t)(static_cast<const unsigned char*>(ff) - p);
        while (i < n && p[i] == 0xFF)
            i++;
        if (i >= n)
            return nullptr;
        const unsigned m = p[i++];
        if (m == kJpegEoi)
            return nullptr;
        if (!jpeg_marker_has_length(m))
            continue;
        if (n - i < 2)
            return nullptr;
        const size_t len = r.be16(i);
        if (len < 2)
            return nullptr;
        const char* why = nullptr;
        if (m == kJpegSof0 || m == kJpegSof1 || m == kJpegSof2)
            progressive = m == kJpegSof2;
        else if (m == kJpegDht)
            why = jpeg_dht_problem(r, i + 2, len - 2, &defined);
        else if (m == kJpegSos)
            why = jpeg_sos_problem(r, i + 2, progressive, defined);
        if (why)
            return why;
        i += len;
    }
}

/* ---- PNG ------------------------------------------------------------------------- */

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kPngIend = 0x49454E44; /* "IEND" */
/* A chunk's length and type. */
constexpr uint64_t kPngChunkHead = 8;
/* ... and its CRC after the data. */
constexpr uint64_t kPngChunkTail = 4;

/* The decoder grows its buffer to an IDAT chunk's declared length before it
 * reads the chunk, so a chunk longer than the rest of the file costs up to
 * 2 GiB for a load that then fails. Up to IEND, every chunk's data must lie in
 * the file. */
const char* png_chunks_problem(const unsigned char* p, size_t n)
{
    const byte_reader r{p, n};
    for (uint64_t at = sizeof kPngSignature; at + kPngChunkHead <= n;) {
        if (r.be32(at + 4) == kPngIend)
            return nullptr;
        const uint64_t len = r.be32(at);
        if (len > n - at - kPngChunkHead)
            return "PNG chunk runs past the end of the file";
        at += kPngChunkHead + len + kPngChunkTail;
    }
    return nullptr;
}

/* ---- PNM ------------------------------------------------------------------------- */

/* Binary PGM and PPM, the two the decoder takes. */
bool pnm_starts(const unsigned char* p, size_t n)
{
    return n >= 2 && p[0] == 'P' && (p[1] == '5' || p[1] == '6');
}

bool pnm_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct pnm_header {
    uint64_t w = 0, h = 0, maxval = 0;
    uint64_t data_at = 0; /* the byte after the one that ends the maximum value */
    const char* problem = nullptr;
};

/* Width, height and maximum value as the decoder reads them: whitespace and
 * '#' comments to the end of a line before each, then digits. The decoder adds
 * digits into an int that overflows; a number past INT_MAX is refused here. */
pnm_header pnm_read_header(const unsigned char* p, size_t n)
{
    pnm_header head;
    size_t i = 2;
    for (uint64_t* field : {&head.w, &head.h, &head.maxval}) {
        for (;;) {
            while (i < n && pnm_space(p[i]))
                i++;
            if (i >= n || p[i] != '#')
                break;
            while (i < n && p[i] != '\n' && p[i] != '\r')
                i++;
        }
        for (; i < n && p[i] >= '0' && p[i] <= '9'; i++) {
            *field = *field * 10 + (uint64_t)(p[i] - '0');
            if (*field > (uint64_t)INT_MAX) {
                head.problem = "PNM header number too large";
                return head;
            }
        }
    }
    head.data_at = i + 1;
    return head;
}

/* ---- sizes ----------------------------------------------------------------------- */

/* The most pixels a byte of a compressed kind may stand for: about twice the
 * best its coding can do, so no real file comes near.
 * - PNG: deflate's best is about 1032:1 (a 258-byte match in two bits), on
 *   rows of eight one-bit pixels a byte: 8256;
 * - PIC: a run of at most a row, 65535 pixels, in four bytes;
 * - GIF: codes of 12 bits at most for at most 4095 pixels: 2730;
 * - JPEG: each 8 x 8 block of a DC scan takes one bit at least; with the most
 *   lopsided sampling (a 4 x 1 component beside a 1 x 4 one) 1024;
 * - run-length kinds (HDR, TGA and PSD with RLE): 128 pixels in two bytes. */
struct ratio_rule {
    image_kind kind;
    uint64_t most_pixels_per_byte;
};
constexpr ratio_rule kRatioRules[] = {
    {image_kind::png, kImageMostPixelsPerByte},
    {image_kind::pic, kImageMostPixelsPerByte},
    {image_kind::gif, 4096},
    {image_kind::jpeg, 2048},
    {image_kind::hdr, 256},
    {image_kind::tga, 256},
    {image_kind::psd, 256},
};
static_assert(std::all_of(std::begin(kRatioRules), std::end(kRatioRules),
                          [](const ratio_rule& r) {
                              return r.most_pixels_per_byte <= kImageMostPixelsPerByte;
                          }),
              "kImageMostPixelsPerByte is the loosest ratio");

constexpr unsigned kTgaRle = 8;
constexpr uint64_t kTgaHeader = 18;
constexpr int kBmpCoreHeader = 12;
constexpr uint64_t kPsdSections = 26;

/* The least size of an uncompressed file: where its pixels start and the bytes
 * they take at the least (BMP rows unpadded, no TGA palette), 0 for a
 * compressed kind. Sides below 2^31 and 16 bytes a pixel stay far below 2^64. */
uint64_t least_file_bytes(image_kind kind, const byte_reader& r, uint64_t pixels)
{
    switch (kind) {
    case image_kind::bmp: {
        /* No RLE: the decoder refuses it. */
        const uint64_t bits = (int)r.le32(14) == kBmpCoreHeader ? r.le16(24) : r.le16(28);
        return r.le32(10) + pixels * std::max<uint64_t>(bits, 1) / 8;
    }
    case image_kind::pnm: {
        const pnm_header head = pnm_read_header(r.p, r.n);
        return head.data_at + pixels * (r.at(1) == '6' ? 3 : 1) * (head.maxval > 255 ? 2 : 1);
    }
    case image_kind::tga:
        if (r.at(2) & kTgaRle)
            return 0;
        return kTgaHeader + r.at(0) + pixels * std::max<uint64_t>(r.at(16), 1) / 8;
    case image_kind::psd: {
        /* Mode data, image resources and layers, each a length and its bytes,
         * then the compression: 0 raw (also what the decoder reads past the
         * end), 1 RLE. Raw data is read for the first four channels. */
        uint64_t at = kPsdSections;
        for (int section = 0; section < 3; section++)
            at += 4 + (uint64_t)r.be32(at);
        if (r.be16(at) != 0)
            return 0;
        const uint64_t channels = std::clamp<uint64_t>(r.be16(12), 1, 4);
        return at + 2 + pixels * channels * std::max<uint64_t>(r.be16(22) / 8, 1);
    }
    default:
        return 0;
    }
}

} // namespace

const char* image_header_problem(const unsigned char* p, size_t n)
{
    if (jpeg_starts(p, n))
        return jpeg_tables_problem(p, n);
    if (n >= sizeof kPngSignature && std::memcmp(p, kPngSignature, sizeof kPngSignature) == 0)
        return png_chunks_problem(p, n);
    if (pnm_starts(p, n))
        return pnm_read_header(p, n).problem;
    return nullptr;
}

const char* image_size_problem(image_kind kind, const unsigned char* p, size_t n, int w, int h)
{
    /* Some decoders take a header's 0 and make a picture of no pixels. */
    if (w == 0 || h == 0)
        return "picture with a side of 0";
    const byte_reader r{p, n};
    const uint64_t pixels = (uint64_t)std::abs((int64_t)w) * (uint64_t)std::abs((int64_t)h);
    if (const uint64_t least = least_file_bytes(kind, r, pixels))
        return least > n ? "file too short for the picture it declares" : nullptr;
    if (pixels <= kImageAnyRatioPixels)
        return nullptr;
    for (const ratio_rule& rule : kRatioRules)
        if (rule.kind == kind && pixels > rule.most_pixels_per_byte * n)
            return "picture too large for the size of its file";
    return nullptr;
}

} // namespace lx::gl
