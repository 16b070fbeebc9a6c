/* wav_file.h - a small sound file for tests that open music: a 16-bit mono PCM
 * WAV of a sine, written where the test says. */
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

/* `seconds` of freq Hz at rate samples a second and amplitude out of 32767 (0
 * samples: the header only). */
inline void write_sine_wav(const std::string& path, uint32_t rate, double freq, double seconds,
                           double amplitude = 16000.0)
{
    const auto n = (uint32_t)std::lround(rate * seconds);
    std::vector<int16_t> pcm(n);
    for (uint32_t i = 0; i < n; i++)
        pcm[i] = (int16_t)std::lround(amplitude * std::sin(2.0 * M_PI * freq * i / rate));
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + n * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1); /* PCM */
    u16(1); /* mono */
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(n * 2);
    f.write(reinterpret_cast<const char*>(pcm.data()), (std::streamsize)pcm.size() * 2);
}
