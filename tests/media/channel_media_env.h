/* What the music-channel and channel-control tests share: the runtime's channel
 * environment (with the audio engine on a manual device, mixed only when a test
 * pulls it, and a WAV as music entry 51), fake open videos, sources like a
 * video's sound, and the analysis picture of silence. */
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_env.h"
#include "audio/audio_internal.hpp"
#include "media/media.h"
#include "shaders/channel_env.h"

constexpr uint32_t kSilentSpectrum = 0xff000000u, kSilentWave = 0xff808080u;

/* The picture of silence: a black spectrum row over a mid-grey waveform row. */
inline bool shows_silence(const music_texture& m)
{
    if (!m.pixels || m.width != 512 || m.height != 2)
        return false;
    const auto* px = reinterpret_cast<const uint32_t*>(m.pixels);
    for (int x = 0; x < 512; x++)
        if (px[x] != kSilentSpectrum || px[512 + x] != kSilentWave)
            return false;
    return true;
}

class MediaEnv : public ChannelEnv {
  protected:
    audio_manager& M = g_audio_manager;
    ScopedValue<int32_t> playing{g->playing, 1};
    ScopedValue<float> speed{g->time_speed, 1.0f};
    ScopedValue<int32_t> pending{g->pending_request, 0};
    ScopedValue<int32_t> zero_dt{g->req_zero_dt, 0};
    ScopedValue<shader_slot*> cur_slot{g->cur_slot, &shader_slots[PASS_MAIN]};

    void SetUp() override
    {
        ChannelEnv::SetUp();
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        g->slot_enabled[PASS_MAIN] = 1;
    }

    void TearDown() override
    {
        for (shader_slot& s : shader_slots)
            for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
                music_texture_free(&s.music_tex[c]);
                if (s.video_tex[c].mutex)
                    video_texture_free(&s.video_tex[c]);
                s.webcam_tex[c] = webcam_texture{};
                s.screencap_tex[c] = screencap_texture{};
                s.sound_key = 0;
                s.mainSound = nullptr;
            }
        audio_mic_close();
        audio_set_master_mute(0);
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        *frame_inputs_lock() = frame_inputs{};
        frame_inputs_unlock();
        ChannelEnv::TearDown();
    }

    static audio_source* source(int key) { return audio_find_source(key); }

    /* An open video as the channel code sees one: a mutex, an upload buffer of
     * w x h texels, playing, and the sound source `key` (-1: none). */
    static void fake_video(video_texture& v, int key, int w = 2, int h = 2)
    {
        v = video_texture{};
        v.mutex = SDL_CreateMutex();
        v.width = w;
        v.height = h;
        v.upload = static_cast<uint8_t*>(std::calloc((size_t)w * h, 4));
        v.fps = 30.0;
        v.playing = 1;
        v.looping = 1;
        v.audio_key = key;
    }

    /* A source like a video's sound: a bound stream and a ring. */
    static int media_source() { return make_media_source(); }

    /* The gain the source's stream mixes at; -1 without one. */
    static float gain_of(int key)
    {
        audio_source* s = audio_find_source(key);
        return s && s->stream ? lx_get_audio_stream_gain(s->stream) : -1.0f;
    }

    static std::vector<float> staged_times()
    {
        frame_inputs* in = frame_inputs_lock();
        std::vector<float> t(in->channel_time, in->channel_time + CHANNELS_PER_SLOT);
        frame_inputs_unlock();
        return t;
    }
};
