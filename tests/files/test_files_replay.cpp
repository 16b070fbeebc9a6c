/* Replays the recents fuzz target (tests/fuzz/fuzz_files.cpp, linked in) in the
 * ordinary builds, so the sanitizer runs check it too: every checked-in seed, then
 * fixed-seed mutations of them. A failed property aborts the test. */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> load_seeds(const std::string& dir)
{
    std::vector<std::string> seeds;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return seeds;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(d);
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

void run(const std::string& s)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Values that sit on the reader's boundaries: sizes, offsets and flags.
constexpr uint8_t edge_bytes[] = {0x00, 0x01, 0x02, 0x03, 0x1B, 0x1C, 0x4C, 0x7F,
                                  0x80, 0xF0, 0xFF, '%',  '"',  '&',  '/'};

std::string mutate(std::string s, std::mt19937& rng)
{
    const int steps = 1 + int(rng() % 4);
    for (int k = 0; k < steps; k++) {
        const size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 5) {
        case 0: // one byte to an edge value
            if (!s.empty())
                s[at] = char(edge_bytes[rng() % sizeof edge_bytes]);
            break;
        case 1: // a random bit
            if (!s.empty())
                s[at] = char(s[at] ^ (1 << (rng() % 8)));
            break;
        case 2: // cut the end
            s.resize(at);
            break;
        case 3: // a 32-bit length or offset of all ones or nearly so
            s.replace(at, std::min<size_t>(4, s.size() - at), std::string("\xF0\xFF\xFF\xFF", 4));
            break;
        default: // repeat a piece
            s.insert(at, s.substr(at, rng() % 16));
            break;
        }
    }
    return s;
}

TEST(FilesReplay, SeedsAndFixedMutations)
{
    const std::vector<std::string> seeds = load_seeds(LX_FUZZ_FILES_CORPUS);
    ASSERT_GE(seeds.size(), 3u) << LX_FUZZ_FILES_CORPUS;
    for (const std::string& s : seeds)
        run(s);
    std::mt19937 rng(20240117);
    for (int n = 0; n < 4000; n++)
        run(mutate(seeds[n % seeds.size()], rng));
}

} // namespace
