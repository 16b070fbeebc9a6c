/* Releasing a channel's object while the frame thread samples it: the GUI may
 * call channel_media_free at any moment, so it must wait for the frame in flight.
 * Main's mainImage here samples a video channel's texture and holds the frame
 * until the test lets it go; under ASan a free that does not wait is also a
 * use after free. */
#include <atomic>
#include <chrono>
#include <thread>

#include "media/media.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/kernel_env.h"

namespace {

std::atomic<bool> in_frame{false}, release{true};
std::atomic<int> samples{0};

void sampling_main_image(vec4* out, vec2)
{
    in_frame = true;
    while (!release)
        std::this_thread::yield();
    *out = texture2D(iChannel0, 0.5f, 0.5f);
    samples++;
}

void no_delay(uint64_t) {}

class FreeDuringFrame : public RuntimeEnv {
  protected:
    ScopedValue<frame_delay_fn> delay{frame_delay_ns, no_delay};
    ScopedValue<shader_slot*> cur_slot{g->cur_slot, &shader_slots[PASS_MAIN]};
    video_texture& video = shader_slots[PASS_MAIN].video_tex[0];

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_EQ(frame_sync_create(), 1);
        g->frame_request = g->frame_done_code = 0;
        g->time_speed = 1.0f;
        g->ns_per_frame = 0;
        make_pass(PASS_MAIN, 4, 4, 0, true);
        ASSERT_EQ(pass_ensure_all_buffers(4, 4), 1);

        /* An open video as the decoder leaves it: the GL texture adopted its upload buffer. */
        video = video_texture{};
        video.mutex = SDL_CreateMutex();
        video.width = video.height = 2;
        video.upload = static_cast<uint8_t*>(std::calloc(4, 4));
        video.audio_key = -1;
        shader_slot& s = shader_slots[PASS_MAIN];
        s.channels[0].source = CH_VIDEO_FIRST;
        const int h = find_open_tex_hdl();
        glGenTextures(1, &g->tex_handles[h]);
        glBindTexture(GL_TEXTURE_2D, g->tex_handles[h]);
        uglTextureImage2D(g->tex_handles[h], 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          video.upload);
        s.tex_handle[0] = h;
        s.mainImage = sampling_main_image;
        s.has_mainFrame = 0;
        g->cur_slot_idx = PASS_MAIN;
        ASSERT_EQ(set_shader_tex(&s), 1);
        g->icon_state = 2; /* the icons exist: frames draw Main only */
    }

    void TearDown() override
    {
        release = true;
        frame_thread_stop();
        frame_sync_destroy();
        if (video.mutex)
            video_texture_free(&video);
        g->frame_request = g->frame_done_code = 0;
        g->icon_state = 0;
        g->req_zero_dt = 0;
        g->shader_w = g->shader_h = 0;
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        for (shader_slot& s : shader_slots)
            std::memset(s.tex_handle, 0, sizeof s.tex_handle);
        RuntimeEnv::TearDown();
    }
};

TEST_F(FreeDuringFrame, ChannelMediaFreeReturnsOnlyAfterTheFrameSamplingIt)
{
    ASSERT_EQ(frame_thread_start(), 1);
    release = false;
    in_frame = false;
    ASSERT_EQ(frame_request_send(NEXT_FRAME), 1);
    while (!in_frame)
        std::this_thread::yield();

    std::atomic<bool> freed{false};
    int samples_when_freed = -1;
    std::thread gui([&] {
        channel_media_free(&shader_slots[PASS_MAIN], 0, CH_VIDEO_FIRST);
        samples_when_freed = samples.load();
        freed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(freed.load()) << "freed while the frame still samples the video";
    release = true;
    gui.join();
    EXPECT_EQ(samples_when_freed, 16) << "every pixel had sampled before the free";
    EXPECT_EQ(video.mutex, nullptr);
    EXPECT_EQ(frame_is_idle(), 1);

    /* Between frames it passes at once. */
    frame_done_take();
    ASSERT_EQ(frame_wait_idle_within(0), 1);
    channel_media_free(&shader_slots[PASS_MAIN], 0, CH_VIDEO_FIRST);
}

} // namespace
