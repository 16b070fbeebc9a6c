/* audio_mic.cpp - the shared microphone's streams: a mono recording stream and
 * a stereo monitor stream that plays it through the device while a microphone
 * channel is shown. The media module counts the channels and opens and closes
 * it; all of it runs on the main thread. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_internal.hpp"

namespace {

audio_manager& M = g_audio_manager;

const lx_audio_spec kMicSpec = {AUDIO_F32SYS, 1, AUDIO_RATE};
const lx_audio_spec kMonitorSpec = {AUDIO_F32SYS, AUDIO_CHANNELS, AUDIO_RATE};

/* The ring, the analysis buffer and the ring's mutex; they outlive a close. */
bool mic_buffers_ensure()
{
    if (!M.mic_ring.frames && !stereo_ring_alloc(&M.mic_ring, AUDIO_RING_FRAMES))
        return false;
    if (!M.mic_smoothing)
        M.mic_smoothing = static_cast<float*>(std::calloc(AUDIO_SPECTRUM_SIZE, sizeof(float)));
    if (!M.mic_mutex)
        M.mic_mutex = SDL_CreateMutex();
    return M.mic_smoothing && M.mic_mutex;
}

void mic_ring_reset()
{
    if (M.mic_mutex)
        SDL_LockMutex(M.mic_mutex);
    M.mic_ring.write = M.mic_ring.fill = 0;
    M.mic_samples = 0;
    if (M.mic_smoothing)
        std::memset(M.mic_smoothing, 0, AUDIO_SPECTRUM_SIZE * sizeof(float));
    if (M.mic_mutex)
        SDL_UnlockMutex(M.mic_mutex);
}

/* The monitor stream bound to the playback device; false (said) when there is
 * no device or SDL refuses. */
bool monitor_open()
{
    if (!M.device) {
        std::fprintf(stderr, "mic_open: playback device not open\n");
        return false;
    }
    M.mic_monitor_stream = lx_create_audio_stream(&kMonitorSpec, &kMonitorSpec);
    if (!M.mic_monitor_stream) {
        std::fprintf(stderr, "mic_open: SDL_CreateAudioStream (play) failed: %s\n", SDL_GetError());
        return false;
    }
    if (!lx_bind_audio_stream(M.device, M.mic_monitor_stream)) {
        std::fprintf(stderr, "mic_open: SDL_BindAudioStream failed: %s\n", SDL_GetError());
        lx_destroy_audio_stream(M.mic_monitor_stream);
        M.mic_monitor_stream = nullptr;
        return false;
    }
    M.mic_monitor_on = 0;
    mic_monitor_update_gain();
    return true;
}

} // namespace

extern "C" {

int audio_mic_open(void)
{
    if (M.mic_stream) {
        if (M.mic_users < 1)
            M.mic_users = 1;
        return 1;
    }
    if (!mic_buffers_ensure()) {
        std::fprintf(stderr, "mic_open: ring alloc failed\n");
        return 0;
    }
    mic_ring_reset();
    M.mic_stream = lx_open_audio_device_stream(LX_AUDIO_DEVICE_DEFAULT_RECORDING, &kMicSpec);
    if (!M.mic_stream) {
        std::fprintf(stderr, "mic_open: SDL_OpenAudioDeviceStream failed: %s\n", SDL_GetError());
        M.mic_users = 0;
        return 0;
    }
    bool ok = lx_resume_audio_stream_device(M.mic_stream) != 0;
    if (!ok)
        std::fprintf(stderr, "mic_open: SDL_ResumeAudioStreamDevice failed: %s\n", SDL_GetError());
    ok = ok && monitor_open();
    if (!ok) {
        lx_destroy_audio_stream(M.mic_stream);
        M.mic_stream = nullptr;
        M.mic_users = 0;
        return 0;
    }
    M.mic_users = 1;
    return 1;
}

void audio_mic_close(void)
{
    if (M.mic_monitor_stream) {
        lx_unbind_audio_stream(M.mic_monitor_stream);
        lx_destroy_audio_stream(M.mic_monitor_stream);
        M.mic_monitor_stream = nullptr;
    }
    if (M.mic_stream) {
        lx_destroy_audio_stream(M.mic_stream);
        M.mic_stream = nullptr;
    }
    M.mic_monitor_on = 0;
    M.mic_users = 0;
    mic_ring_reset();
}

double audio_mic_time(void) { return double(M.mic_samples) / AUDIO_RATE; }

void audio_mic_set_output_active(int on)
{
    const uint8_t was = M.mic_monitor_on;
    M.mic_monitor_on = uint8_t(on);
    if (was && !M.mic_monitor_on && M.mic_monitor_stream)
        lx_clear_audio_stream(M.mic_monitor_stream);
    mic_monitor_update_gain();
}

void mic_monitor_update_gain(void)
{
    if (M.mic_monitor_stream)
        lx_set_audio_stream_gain(M.mic_monitor_stream,
                                 M.mic_monitor_on && !M.master_mute ? 1.0f : 0.0f);
}

} // extern "C"
