/* volumes.cpp - the two built-in 3D textures in the program's BIN volume
 * format: a 20-byte little-endian header ('B' 'I' 'N' 0, width, height,
 * depth, channels) and then the voxel bytes, x fastest, then y, then z.
 * Independent bytes per voxel, so the volume tiles in every direction.
 */
#include <cstdio>

#include "mediagen.hpp"

namespace mediagen {

namespace {

void put_le32(std::vector<uint8_t>& out, int32_t v)
{
    const uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(u >> (8 * i)));
}

bool write_noise_volume(const std::string& path, int size, int channels, uint32_t seed)
{
    std::vector<uint8_t> out{'B', 'I', 'N', 0};
    put_le32(out, size);
    put_le32(out, size);
    put_le32(out, size);
    put_le32(out, channels);
    for (int z = 0; z < size; z++)
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                for (int c = 0; c < channels; c++)
                    out.push_back(
                        (uint8_t)(hash_u32((uint32_t)x, (uint32_t)y, (uint32_t)(z * 4 + c), seed) >>
                                  24));
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0) // the last block reaches the disk only here
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "mediagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool make_volumes(const std::string& dir)
{
    return write_noise_volume(dir + "/Grey Noise3D.bin", 32, 1, 301) &&
           write_noise_volume(dir + "/RGBA Noise3D.bin", 32, 4, 302);
}

} // namespace mediagen
