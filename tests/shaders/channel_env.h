/* The runtime state channel binding works on: the kernels' environment plus a software
 * SDL renderer for previews, small built-in channel sources owned by the test (the
 * music entry a WAV it writes, played on a manual audio device nobody pulls), a way
 * to say what a slot's set_channels asks for, and the messages gui_error collected. */
#pragma once

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/audio_engine.h"
#include "shaders/channels.h"
#include "shaders/kernel_env.h"
#include "shaders/media_services.h"
#include "support/wav_file.h"

/* What the test slot's set_channels writes: channel i when ask_set[i]. */
inline channel g_ask[4];
inline bool g_ask_set[4];
inline int g_set_channels_calls;

inline void ask_setter(channel ch[4])
{
    g_set_channels_calls++;
    for (int i = 0; i < 4; i++)
        if (g_ask_set[i])
            ch[i] = g_ask[i];
}

inline channel ch(int source, int filter, int wrap, int vflip, int mipmap, int srgb)
{
    return {source, filter, wrap, vflip, mipmap, srgb, 0};
}

constexpr uint32_t kRed = 0xff0000ffu, kBlue = 0xffff0000u, kGreen = 0xff00ff00u;

inline uint32_t* dup_pixels(const std::vector<uint32_t>& px)
{
    auto* p = static_cast<uint32_t*>(std::malloc(px.size() * 4));
    std::copy(px.begin(), px.end(), p);
    return p;
}

/* Rows of a w x h picture in reverse order. */
inline std::vector<uint32_t> rows_reversed(const std::vector<uint32_t>& px, int w, int h)
{
    std::vector<uint32_t> out;
    for (int r = h - 1; r >= 0; r--)
        out.insert(out.end(), px.begin() + (ptrdiff_t)r * w, px.begin() + (ptrdiff_t)(r + 1) * w);
    return out;
}

class ChannelEnv : public RuntimeEnv {
  protected:
    SDL_Surface* surface = nullptr;
    ScopedValue<SDL_Renderer*> renderer{g->renderer};
    std::string music_file;
    lx_audio_device_id audio_device = 0;

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ABGR8888);
        g->renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(g->renderer, nullptr);
        take_errors();
        set_image(CH_NONE, 1, 1, {0xff000000u});
        /* Code 1: a red top row over a blue bottom row; code 2 all green. */
        set_image(1, 2, 2, {kRed, kRed, kBlue, kBlue});
        set_image(2, 2, 2, {kGreen, kGreen, kGreen, kGreen});
        std::vector<uint32_t> faces(6);
        for (int f = 0; f < 6; f++)
            faces[f] = 0xff000000u | (uint32_t)(f * 40);
        set_source(CH_CUBE_FIRST, 1, 1, 1, faces, faces);
        set_source(CH_VOLUME_FIRST, 2, 2, 2, std::vector<uint32_t>(8, kGreen), {});
        std::snprintf(g->channel_sources[CH_VIDEO_FIRST].path, 512, "/nonexistent/clip.mp4");
        g->channel_sources[CH_VIDEO_FIRST].width = 1;
        audio_device = lx_open_manual_audio_device(AUDIO_RATE, AUDIO_CHANNELS);
        ASSERT_NE(audio_device, 0u);
        g_audio_manager.device = audio_device;
        music_file = (std::filesystem::temp_directory_path() /
                      ("lx_channels_" + std::to_string(::getpid()) + ".wav"))
                         .string();
        write_sine_wav(music_file, 48000, 440.0, 0.5);
        std::snprintf(g->channel_sources[CH_MUSIC_FIRST].path, 512, "%s", music_file.c_str());
        g->channel_sources[CH_MUSIC_FIRST].width = 512;
        g->cur_slot_idx = PASS_MAIN;
        g->frame_request = 0;
        g_ask_set[0] = g_ask_set[1] = g_ask_set[2] = g_ask_set[3] = false;
        g_set_channels_calls = 0;
        for (shader_slot& s : shader_slots)
            std::memset(s.tex_handle, 0, sizeof s.tex_handle);
        shader_slots[PASS_MAIN].set_channels = ask_setter;
    }

    void TearDown() override
    {
        for (shader_slot& s : shader_slots) {
            for (int i = 0; i < 4; i++) {
                if (s.music_tex[i].pixels)
                    music_texture_free(&s.music_tex[i]);
                s.tex_handle[i] = 0;
            }
        }
        for (int k = 0; k < CH_BUFFER_FIRST; k++)
            channel_source_clear(&g->channel_sources[k]);
        while (g_audio_manager.count > 0)
            audio_unload(g_audio_manager.sources[0].key);
        lx_close_audio_device(audio_device);
        g_audio_manager.device = 0;
        std::filesystem::remove(music_file);
        if (g->display_tex)
            SDL_DestroyTexture(g->display_tex);
        g->display_tex = nullptr;
        SDL_DestroyRenderer(g->renderer);
        SDL_FreeSurface(surface);
        g->req_rebind = 0;
        g->icon_state = 0;
        RuntimeEnv::TearDown();
    }

    static void set_source(int code, int w, int h, int d, const std::vector<uint32_t>& px,
                           const std::vector<uint32_t>& alt)
    {
        channel_source& s = g->channel_sources[code];
        channel_source_clear(&s);
        s.width = w;
        s.height = h;
        s.depth = d;
        s.components = 4;
        s.pixels = dup_pixels(px);
        s.alt_pixels = alt.empty() ? nullptr : dup_pixels(alt);
    }

    static void set_image(int code, int w, int h, const std::vector<uint32_t>& px)
    {
        set_source(code, w, h, 1, px, rows_reversed(px, w, h));
    }

    /* Every gui_error message since the last call, oldest first. */
    static std::vector<std::string> take_errors()
    {
        std::vector<std::string> out;
        const int n = g->error_count;
        const int start = (g->error_next - n + ERROR_RING_SIZE) % ERROR_RING_SIZE;
        for (int k = 0; k < n; k++)
            out.emplace_back(g->error_ring[(start + k) % ERROR_RING_SIZE]);
        g->error_count = g->error_next = g->error_shown = 0;
        return out;
    }

    static GLuint name_of(int handle) { return g->tex_handles[handle]; }

    static int handles_in_use()
    {
        int n = 0;
        for (int h = 1; h < TEX_HANDLE_COUNT; h++)
            n += g->tex_handles[h] != 0;
        return n;
    }

    /* Main's channels 1..3 read the shared buffer textures, so that only channel 0
     * takes handles of its own. */
    static void others_read_buffers()
    {
        for (int i = 1; i < 4; i++) {
            g_ask[i] = ch(CH_BUFFER_FIRST + i, 0, 0, 0, 0, 0);
            g_ask_set[i] = true;
        }
    }

    /* Binds Main's channel 0 to what c asks for. */
    static void bind0(const channel& c)
    {
        g_ask[0] = c;
        g_ask_set[0] = true;
        set_channel_wrapper(&shader_slots[PASS_MAIN]);
    }
};
