/* The program heard: run under xvfb-run from a folder of its own with SDL's disk
 * audio driver writing the device's output into that folder, on a library whose
 * mainSound is a 1 kHz sine at half scale. Once the file holds a second of
 * sound Escape ends the program; the file then holds that sine. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/program_folder.h"
#include "support/test_io.h"

namespace {

constexpr double kRate = 48000.0;

/* |DFT| of x at frequency f (Hz), normalised so a sine of amplitude a gives a. */
double magnitude_at(const std::vector<float>& x, double f)
{
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); n++) {
        const double w = 2.0 * M_PI * f * (double)n / kRate;
        re += x[n] * std::cos(w);
        im -= x[n] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / (double)x.size();
}

/* The disk driver's file: interleaved stereo floats. */
std::vector<float> read_samples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff bytes = in ? (std::streamoff)in.tellg() : 0;
    std::vector<float> out(bytes > 0 ? (size_t)bytes / sizeof(float) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), (std::streamsize)(out.size() * sizeof(float)));
    return out;
}

/* Index of the first sample of the first frame that is not silence. */
size_t first_sound(const std::vector<float>& samples)
{
    size_t first = 0;
    while (first + 1 < samples.size() && std::fabs(samples[first]) < 1e-4f)
        first += 2;
    return first;
}

TEST(SoundXvfb, MainSoundReachesTheDevice)
{
    program_folder run(LX_TEST_SINE_SO);
    ASSERT_TRUE(run.ready());
    const std::string raw = run.dir + "/out.raw";
    run.start("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw");
    named_window win{"^Lumivex$"};
    const bool found = !win.id().empty();
    /* The device runs from start-up, the sound once the library plays: wait
     * until the output holds a second of sound. */
    const bool sounding =
        found && wait_until(
                     60,
                     [&] {
                         const std::vector<float> out = read_samples(raw);
                         const size_t first = first_sound(out);
                         return first < out.size() && out.size() - first > 2 * 48000;
                     },
                     100);
    win.xdotool("windowfocus --sync", "key Escape");
    const int exit_code = run.wait_exit();
    const std::string log = run.log();
    ASSERT_TRUE(found) << log;
    EXPECT_TRUE(sounding) << log;
    EXPECT_EQ(exit_code, 0) << log;

    const std::vector<float> samples = read_samples(raw);
    const size_t first = first_sound(samples);
    const size_t window = 2400;
    ASSERT_GT(samples.size(), first + 2 * 48000)
        << "under a second of sound: " << samples.size() / 2 << " frames, from " << first / 2;
    double best = 0;
    bool heard = false;
    for (size_t start = first; start + 2 * window <= samples.size() && !heard;
         start += 2 * window) {
        std::vector<float> left(window);
        float peak = 0;
        bool same = true;
        for (size_t k = 0; k < window; k++) {
            left[k] = samples[start + 2 * k];
            same = same && samples[start + 2 * k + 1] == left[k];
            peak = std::fmax(peak, std::fabs(left[k]));
        }
        /* The sound keeps to the picture's clock: a device that runs fast or slow
         * (SDL's disk driver runs about 1 % fast) plays it up to 5 % slower or
         * faster, so the sine is looked for within that of 1 kHz. */
        double at_1k = 0;
        for (double f = 950.0; f <= 1050.0; f += 2.0)
            at_1k = std::fmax(at_1k, magnitude_at(left, f));
        best = std::fmax(best, at_1k);
        bool clean = same && std::fabs(peak - 0.5f) <= 0.005f && std::fabs(at_1k - 0.5) <= 0.005;
        for (double f : {500.0, 900.0, 1100.0, 2000.0})
            clean = clean && magnitude_at(left, f) < 0.05 * at_1k;
        heard = clean;
    }
    EXPECT_TRUE(heard) << "no 50 ms of a 1 kHz sine at 0.5; the strongest near 1 kHz was " << best;
}

/* The colour in the middle of the window's display area as ImageMagick
 * writes it ("#RRGGBB"); "" when the grab fails. */
std::string display_pixel(named_window& win)
{
    const std::string& id = win.id();
    if (id.empty())
        return "";
    const std::string out =
        command_output("timeout " + std::to_string(scaled_whole_seconds(10)) + " import -window " +
                       id + " -crop 1x1+400+" + std::to_string(GUI_TOP_BAR_HEIGHT + 225) +
                       " -depth 8 txt:- 2>/dev/null");
    const size_t at = out.find(" #");
    return at == std::string::npos ? "" : out.substr(at + 1, 7);
}

/* No sound to be had: a driver SDL does not know, and the disk driver with a
 * file it cannot write. The program runs silent on SDL's dummy driver, says so
 * once, and ends normally. */
TEST(SoundXvfb, WithoutASoundDeviceTheProgramRunsSilent)
{
    const struct {
        const char* name;
        const char* env;
    } drivers[] = {
        {"unknown driver", "SDL_AUDIODRIVER=no_such_driver"},
        {"device refused", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/dir/out.raw"}};
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.name);
        program_folder run(LX_TEST_SINE_SO);
        ASSERT_TRUE(run.ready());
        run.start(d.env);
        named_window win{"^Lumivex$"};
        const bool found = !win.id().empty();
        /* Running silent: the device's line said and the library's grey
         * picture drawn, so the main loop has gone round with the sound
         * shader attached. */
        const bool running = found && wait_until(30, [&] {
                                 if (run.log(100000).find("): sound is off") == std::string::npos)
                                     return false;
                                 const std::string px = display_pixel(win);
                                 return px == "#7F7F7F" || px == "#808080";
                             });
        win.xdotool("windowfocus --sync", "key Escape");
        const int exit_code = run.wait_exit();
        const std::string log = run.log(100000);
        EXPECT_TRUE(found) << log;
        EXPECT_TRUE(running) << log;
        EXPECT_EQ(exit_code, 0) << log;
        size_t said = 0;
        for (size_t at = log.find("No audio device ("); at != std::string::npos;
             at = log.find("No audio device (", at + 1))
            said++;
        EXPECT_EQ(said, 1u) << log;
        EXPECT_NE(log.find("): sound is off"), std::string::npos) << log;
    }
}

} // namespace
