/* A video's sound as a source: attached on a real demuxer and fed as the
 * decoder thread does, fed by several threads while the main thread changes
 * the table, the clip queue's drop rule, and feeding while paused. */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "audio_files_fixture.h"

namespace {

/* A video opened as the video channel opens it, up to the point where it
 * attaches its sound; the demuxer is the video's and closed here. */
struct OpenVideo {
    video_texture v{};

    explicit OpenVideo(const std::string& path)
    {
        v.audio_stream = -1;
        v.audio_key = AUDIO_NO_KEY;
        if (avformat_open_input(&v.demuxer, path.c_str(), nullptr, nullptr) < 0)
            return;
        if (avformat_find_stream_info(v.demuxer, nullptr) < 0)
            return;
        v.audio_stream = av_find_best_stream(v.demuxer, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (v.audio_stream < 0)
            v.audio_stream = -1;
    }
    ~OpenVideo() { avformat_close_input(&v.demuxer); }
    OpenVideo(const OpenVideo&) = delete;
    OpenVideo& operator=(const OpenVideo&) = delete;

    /* The decoder thread's audio path over the whole file: decode, resample
     * into 8192 frames at most, feed. The frames fed. */
    long feed_all()
    {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<float> pcm(8192 * 2);
        long fed = 0;
        while (av_read_frame(v.demuxer, pkt) >= 0) {
            if (pkt->stream_index == v.audio_stream && avcodec_send_packet(v.audio_dec, pkt) >= 0) {
                while (avcodec_receive_frame(v.audio_dec, frame) >= 0) {
                    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
                    const int n = swr_convert(v.resampler, &out, 8192,
                                              const_cast<const uint8_t**>(frame->extended_data),
                                              frame->nb_samples);
                    if (n > 0) {
                        EXPECT_EQ(audio_feed_pcm(v.audio_key, pcm.data(), n), 1);
                        fed += n;
                    }
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        return fed;
    }
};

std::vector<float> stereo(int frames, float left, float right)
{
    std::vector<float> v((size_t)frames * 2);
    for (int i = 0; i < frames; i++) {
        v[(size_t)i * 2] = left;
        v[(size_t)i * 2 + 1] = right;
    }
    return v;
}

/* The newest frame of a ring. */
const float* ring_newest(const stereo_ring& r)
{
    return r.frames + (size_t)((r.write - 1 + r.capacity) % r.capacity) * 2;
}

/* The source takes the video's demuxer and stream, makes the decoder and
 * resampler and hands them back, plays nothing yet; unloading it leaves the
 * video's demuxer open. A video without sound gets no source. */
TEST_F(AudioFilesTest, AttachedVideoSoundIsFedLikeTheDecoderThreadDoes)
{
    OpenVideo video(clip("tone440.mkv"));
    ASSERT_NE(video.v.demuxer, nullptr);
    ASSERT_GE(video.v.audio_stream, 0);
    const int key = audio_attach_video_audio(&video.v);
    ASSERT_GT(key, 0);
    EXPECT_EQ(video.v.audio_key, key);
    audio_source* s = audio_find_source(key);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->demuxer, video.v.demuxer);
    EXPECT_EQ(s->stream_index, video.v.audio_stream);
    ASSERT_NE(video.v.audio_dec, nullptr);
    ASSERT_NE(video.v.resampler, nullptr);
    EXPECT_EQ(s->decoder, video.v.audio_dec);
    EXPECT_EQ(s->resampler, video.v.resampler);
    EXPECT_EQ(s->self_decoding, 0);
    EXPECT_EQ(s->name[0], '\0');
    EXPECT_EQ(s->looping, 1);
    EXPECT_EQ(s->playing, 0);
    EXPECT_EQ(s->packet, nullptr);
    EXPECT_EQ(lx_get_audio_stream_gain(s->stream), 0.0f);
    EXPECT_NEAR(s->duration, 3.0, 0.1);

    audio_play(key);
    const long fed = video.feed_all();
    s = audio_find_source(key);
    EXPECT_NEAR(s->play_time, fed / (double)AUDIO_RATE, 1e-9);
    EXPECT_NEAR(s->play_time, 3.0, 0.1);
    EXPECT_EQ(lx_get_audio_stream_queued(s->stream), fed * AUDIO_FRAME_BYTES);
    /* The engine's own decode is for music files only. */
    std::vector<float> buf(256 * 2);
    EXPECT_EQ(audio_source_decode(s, buf.data(), 256), 0);

    audio_unload(key);
    EXPECT_EQ(audio_find_source(key), nullptr);
    EXPECT_GE(av_seek_frame(video.v.demuxer, video.v.audio_stream, 0, AVSEEK_FLAG_BACKWARD), 0);
    AVPacket* pkt = av_packet_alloc();
    EXPECT_GE(av_read_frame(video.v.demuxer, pkt), 0);
    av_packet_free(&pkt);

    OpenVideo silent(clip("silent.mkv"));
    ASSERT_NE(silent.v.demuxer, nullptr);
    const int next = audio_next_key;
    EXPECT_EQ(audio_attach_video_audio(&silent.v), -1);
    EXPECT_EQ(audio_attach_video_audio(nullptr), -1);
    EXPECT_EQ(audio_next_key, next);
    EXPECT_EQ(silent.v.audio_key, AUDIO_NO_KEY);
}

/* Four decoder threads feed their sources while the main thread removes
 * sources in front of them (moving them down the table), adds others, and
 * reads their heard times and rings. Every feed lands on its own source. */
TEST_F(AudioFilesTest, FeedersAndTheMainThreadShareTheTable)
{
    constexpr int kVideos = 4, kFront = 10, kFrames = 480;
    const std::string wav = write_wav("front.wav", 44100, 300.0, 0.2);
    std::vector<int> files;
    for (int i = 0; i < kFront; i++) {
        files.push_back(audio_load_file(wav.c_str()));
        ASSERT_GT(files.back(), 0);
    }
    std::vector<std::unique_ptr<OpenVideo>> videos;
    int keys[kVideos];
    for (int i = 0; i < kVideos; i++) {
        videos.push_back(std::make_unique<OpenVideo>(clip("tone440.mkv")));
        keys[i] = audio_attach_video_audio(&videos.back()->v);
        ASSERT_GT(keys[i], 0);
        audio_play(keys[i]);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    int feeds[kVideos] = {};
    std::vector<std::thread> feeders;
    for (int i = 0; i < kVideos; i++)
        feeders.emplace_back([&, i] {
            const std::vector<float> pcm = stereo(kFrames, (float)(i + 1), -(float)(i + 1));
            while (!stop) {
                if (audio_feed_pcm(keys[i], pcm.data(), kFrames) != 1)
                    refused++;
                feeds[i]++;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });

    /* Counted, not asserted: the feeders must be joined whatever happens. The
     * oldest file goes (the first kFront times it sits in front of the videos)
     * and a new one comes after them. */
    int lost = 0, foreign = 0;
    for (int round = 0; round < 2 * kFront; round++) {
        audio_unload(files.front());
        files.erase(files.begin());
        files.push_back(audio_load_file(wav.c_str()));
        lost += files.back() < 0;
        for (int i = 0; i < kVideos; i++) {
            lost += audio_get_play_time(keys[i]) < 0.0;
            audio_table_guard table;
            const audio_source* s = audio_find_source(keys[i]);
            if (!s) {
                lost++;
                continue;
            }
            const float* f = s->ring.fill > 0 ? ring_newest(s->ring) : nullptr;
            foreign += f && (f[0] != (float)(i + 1) || f[1] != -(float)(i + 1));
        }
    }
    stop = true;
    for (std::thread& t : feeders)
        t.join();

    EXPECT_EQ(refused, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(foreign, 0) << "a ring held another source's frames";
    for (int i = 0; i < kVideos; i++) {
        double expected = 0;
        for (int k = 0; k < feeds[i]; k++)
            expected += kFrames / (double)AUDIO_RATE;
        const audio_source* s = audio_find_source(keys[i]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->play_time, expected) << "video " << i;
        EXPECT_EQ(lx_get_audio_stream_queued(s->stream), feeds[i] * kFrames * AUDIO_FRAME_BYTES);
    }
}

/* A clip queue holding 46000 of 48000 frames keeps the first 2000 of 5000
 * fed and leaves what was queued alone; a disabled queue takes nothing. */
TEST_F(AudioFilesTest, FullClipQueueDropsTheNewestFrames)
{
    OpenVideo video(clip("tone440.mkv"));
    const int key = audio_attach_video_audio(&video.v);
    ASSERT_GT(key, 0);
    audio_source* s = audio_find_source(key);
    stereo_fifo& q = s->clip_queue;
    s->clip_mutex = SDL_CreateMutex();
    q.frames = static_cast<float*>(std::calloc((size_t)AUDIO_CLIP_QUEUE_FRAMES * 2, sizeof(float)));
    ASSERT_NE(q.frames, nullptr);
    q.capacity = AUDIO_CLIP_QUEUE_FRAMES;
    q.read = 47000;
    q.count = 46000;
    q.write = (q.read + q.count) % q.capacity;
    s->clip_enabled = 1;

    std::vector<float> pcm(5000 * 2);
    for (int i = 0; i < 5000; i++) {
        pcm[(size_t)i * 2] = (float)(i + 1);
        pcm[(size_t)i * 2 + 1] = -(float)(i + 1);
    }
    const int write0 = q.write;
    EXPECT_EQ(audio_feed_pcm(key, pcm.data(), 5000), 1);
    EXPECT_EQ(q.count, AUDIO_CLIP_QUEUE_FRAMES);
    EXPECT_EQ(q.read, 47000);
    EXPECT_EQ(q.write, q.read);
    for (int i = 0; i < 2000; i++) {
        const size_t at = (size_t)((write0 + i) % q.capacity) * 2;
        ASSERT_EQ(q.frames[at], (float)(i + 1));
        ASSERT_EQ(q.frames[at + 1], -(float)(i + 1));
    }
    EXPECT_EQ(q.frames[(size_t)q.read * 2], 0.0f) << "a queued frame was overwritten";
    /* The ring and the time take every frame. */
    EXPECT_EQ(ring_newest(s->ring)[0], 5000.0f);
    EXPECT_NEAR(s->play_time, 5000.0 / AUDIO_RATE, 1e-12);

    q.read = q.write = q.count = 0;
    s->clip_enabled = 0;
    EXPECT_EQ(audio_feed_pcm(key, pcm.data(), 100), 1);
    EXPECT_EQ(q.count, 0);
}

/* Paused: the time and the ring move on, the stream stays empty; playing, the
 * stream gets the frames. Calls without a source or frames change nothing. */
TEST_F(AudioFilesTest, FeedingWhilePausedQueuesNothing)
{
    OpenVideo video(clip("tone440.mkv"));
    const int key = audio_attach_video_audio(&video.v);
    ASSERT_GT(key, 0);
    audio_source* s = audio_find_source(key);
    const std::vector<float> pcm = stereo(4800, 0.25f, -0.25f);

    EXPECT_EQ(audio_feed_pcm(key, pcm.data(), 4800), 1);
    EXPECT_NEAR(s->play_time, 0.1, 1e-12);
    EXPECT_EQ(s->ring.fill, 4800);
    EXPECT_EQ(ring_newest(s->ring)[1], -0.25f);
    EXPECT_EQ(lx_get_audio_stream_queued(s->stream), 0);

    audio_play(key);
    EXPECT_EQ(audio_feed_pcm(key, pcm.data(), 4800), 1);
    EXPECT_NEAR(s->play_time, 0.2, 1e-12);
    EXPECT_EQ(lx_get_audio_stream_queued(s->stream), 4800 * AUDIO_FRAME_BYTES);
    EXPECT_NEAR(audio_get_play_time(key), 0.1, 1e-9);

    const struct {
        int key;
        const float* frames;
        int count;
    } refused[] = {{key + 1000, pcm.data(), 10},
                   {-1, pcm.data(), 10},
                   {key, nullptr, 10},
                   {key, pcm.data(), 0},
                   {key, pcm.data(), -5}};
    for (const auto& r : refused)
        EXPECT_EQ(audio_feed_pcm(r.key, r.frames, r.count), 0) << r.key << " " << r.count;
    EXPECT_NEAR(s->play_time, 0.2, 1e-12);
    EXPECT_EQ(s->ring.fill, AUDIO_RING_FRAMES);
}

} // namespace
