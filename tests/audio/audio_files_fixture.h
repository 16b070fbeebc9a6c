/* audio_files_fixture.h - what the music-file and video-sound tests share: the
 * engine on a manual device (mixed only when a test pulls it, so nothing is
 * consumed behind the test's back), the clips the CTest fixture makes and a
 * hand-written WAV. */
#ifndef LX_TESTS_AUDIO_FILES_FIXTURE_H
#define LX_TESTS_AUDIO_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_internal.hpp"
#include "support/wav_file.h"

/* The engine with a manual device of the given rate, every source unloaded
 * and the device closed at the end. */
class AudioFilesTest : public ::testing::Test {
  protected:
    void open_device(int rate)
    {
        device = lx_open_manual_audio_device(rate, AUDIO_CHANNELS);
        ASSERT_NE(device, 0u);
        g_audio_manager.device = device;
    }
    void SetUp() override { open_device(AUDIO_RATE); }
    void TearDown() override
    {
        while (g_audio_manager.count > 0)
            audio_unload(g_audio_manager.sources[0].key);
        if (device)
            lx_close_audio_device(device);
        g_audio_manager.device = 0;
        std::filesystem::remove_all(tmp);
    }

    /* A clip made by make_audio_media.sh. */
    static std::string clip(const char* name)
    {
        const std::string p = std::string(LX_TEST_AUDIO_MEDIA) + "/" + name;
        if (!std::filesystem::exists(p))
            ADD_FAILURE() << p << " is missing: the audio_files_media fixture makes it";
        return p;
    }

    /* A file in this test's own folder. */
    std::string temp(const std::string& name)
    {
        std::filesystem::create_directories(tmp);
        return (tmp / name).string();
    }

    /* A 16-bit mono WAV of `seconds` of a sine at freq Hz (0 samples: header only). */
    std::string write_wav(const std::string& name, int rate, double freq, double seconds)
    {
        const std::string path = temp(name);
        write_sine_wav(path, (uint32_t)rate, freq, seconds);
        return path;
    }

    lx_audio_device_id device = 0;
    std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                                ("lx_audio_files_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

#endif
