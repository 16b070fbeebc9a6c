/* audio_files.cpp - sources that come from media files through FFmpeg: music
 * files, which the engine reads and decodes itself on the sound thread, and the
 * sound of a video, which the video's decoder thread decodes and pushes in.
 * Also the offline read of a music file that the clip export mixes.
 *
 * Music files are local files only: the input and everything it opens in turn
 * (playlists, concatenation lists) go through the file protocol alone.
 */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio_internal.hpp"
#include "platform/lx_media_input.h"

namespace {

/* A stream may change its channels, sample format or rate midway (MP3 files
 * joined end to end do): the resampler reads each frame as the shape it was
 * made for, so it is remade for a frame of another shape. false when it
 * cannot be. */
bool audio_resampler_fit(SwrContext*& swr, const AVFrame* f)
{
    int64_t rate = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};
    bool same = av_opt_get_int(swr, "in_sample_rate", 0, &rate) >= 0 &&
                av_opt_get_sample_fmt(swr, "in_sample_fmt", 0, &format) >= 0 &&
                av_opt_get_chlayout(swr, "in_chlayout", 0, &layout) >= 0;
    same = same && rate == f->sample_rate && format == f->format &&
           layout.nb_channels == f->ch_layout.nb_channels;
    av_channel_layout_uninit(&layout);
    if (same)
        return true;
    if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0)
        return false;
    AVChannelLayout stereo{}, in{};
    av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
    const bool made =
        av_channel_layout_copy(&in, &f->ch_layout) >= 0 &&
        swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, AUDIO_RATE, &in,
                            (AVSampleFormat)f->format, f->sample_rate, 0, nullptr) >= 0 &&
        swr_init(swr) >= 0;
    av_channel_layout_uninit(&in);
    return made;
}

double audio_source_rate(const audio_source* s) { return s->rate < 1 ? AUDIO_RATE : s->rate; }

/* Converts decoded frames into the scratch until some come out; false at the
 * end of the input (of a non-looping file, or of one that yields nothing
 * even right after a rewind). */
bool audio_source_refill(audio_source* s)
{
    if (!s->self_decoding || !s->demuxer || !s->packet || !s->frame || !s->resampler ||
        !s->decoder || !s->scratch)
        return false;
    /* A file without a single decodable frame would rewind for ever: a rewind
     * that meets the end again before any frame came out ends the read. */
    bool rewound = false;
    for (;;) {
        if (avcodec_receive_frame(s->decoder, s->frame) >= 0) {
            uint8_t* out = reinterpret_cast<uint8_t*>(s->scratch);
            const int cap = (int)std::min<int64_t>(s->scratch_cap, INT_MAX);
            const int n = audio_resampler_fit(s->resampler, s->frame)
                              ? swr_convert(s->resampler, &out, cap,
                                            const_cast<const uint8_t**>(s->frame->extended_data),
                                            s->frame->nb_samples)
                              : 0;
            av_frame_unref(s->frame);
            if (n > 0) {
                s->scratch_left = n;
                s->scratch_pos = 0;
                return true;
            }
            continue;
        }
        if (av_read_frame(s->demuxer, s->packet) < 0) {
            if (!s->looping || rewound)
                return false;
            av_seek_frame(s->demuxer, s->stream_index, 0, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(s->decoder);
            s->play_time = 0.0;
            s->scratch_left = s->scratch_pos = 0;
            rewound = true;
            continue;
        }
        if (s->packet->stream_index == s->stream_index)
            avcodec_send_packet(s->decoder, s->packet);
        av_packet_unref(s->packet);
    }
}

/* Pushes frames into a video's clip queue; what does not fit is dropped, never
 * what is queued. Called with the table lock held. */
void audio_clip_push(audio_source* s, const float* frames, int frame_count)
{
    if (!s->clip_mutex)
        return;
    SDL_LockMutex(s->clip_mutex);
    stereo_fifo* q = &s->clip_queue;
    if (s->clip_enabled && q->frames && q->capacity > 0) {
        const int n = std::min(frame_count, q->capacity - q->count);
        for (int i = 0; i < n; i++) {
            q->frames[(size_t)q->write * 2] = frames[(size_t)i * 2];
            q->frames[(size_t)q->write * 2 + 1] = frames[(size_t)i * 2 + 1];
            q->write = (q->write + 1) % q->capacity;
        }
        q->count += std::max(n, 0);
    }
    SDL_UnlockMutex(s->clip_mutex);
}

} // namespace

extern "C" {

int audio_load_file(const char* path)
{
    if (!path)
        return AUDIO_NO_KEY;
    audio_source* s = audio_source_begin();
    if (!s)
        return AUDIO_NO_KEY;
    std::snprintf(s->name, sizeof s->name, "%s", path);
    s->volume = 1.0f;
    s->stream_index = -1;
    s->self_decoding = 1;
    s->looping = 1;

    s->demuxer = lx_open_local_media(path);
    if (!s->demuxer) {
        std::fprintf(stderr, "audio_load_file failed: %s\n", path);
        audio_source_release(s);
        return AUDIO_NO_KEY;
    }
    if (avformat_find_stream_info(s->demuxer, nullptr) < 0 || audio_source_setup(s) != 0) {
        audio_source_release(s);
        return AUDIO_NO_KEY;
    }
    return audio_source_commit(s);
}

int audio_attach_video_audio(video_texture* video)
{
    if (!video || !video->demuxer || video->audio_stream < 0)
        return AUDIO_NO_KEY;
    audio_source* s = audio_source_begin();
    if (!s)
        return AUDIO_NO_KEY;
    s->volume = 1.0f;
    s->looping = 1;
    s->demuxer = video->demuxer;
    s->stream_index = video->audio_stream;
    s->decoder = video->audio_dec;
    s->resampler = video->resampler;

    if (audio_source_setup(s) != 0) {
        /* What the video brought stays the video's; what setup made goes. */
        if (s->decoder == video->audio_dec)
            s->decoder = nullptr;
        if (s->resampler == video->resampler)
            s->resampler = nullptr;
        s->demuxer = nullptr;
        audio_source_release(s);
        return AUDIO_NO_KEY;
    }
    video->audio_dec = s->decoder;
    video->resampler = s->resampler;
    video->audio_key = s->key;
    /* Not playing, gain 0: setup applied the gain rule already. */
    return audio_source_commit(s);
}

int audio_feed_pcm(int key, const float* frames, int frame_count)
{
    if (!frames || frame_count <= 0)
        return 0;
    /* Held throughout: the main thread may compact the table or read this
     * source's ring and play time meanwhile. */
    audio_table_guard table;
    audio_source* s = audio_find_source(key);
    if (!s)
        return 0;
    if (s->ring.frames)
        stereo_ring_append(&s->ring, frames, frame_count);
    s->play_time += frame_count / (s->rate <= 0 ? (double)AUDIO_RATE : (double)s->rate);
    audio_clip_push(s, frames, frame_count);

    if (s->playing && s->stream) {
        const int c = s->channels <= 0 ? AUDIO_CHANNELS : s->channels;
        const int frame_bytes = c * (int)sizeof(float);
        if (frame_count > INT_MAX / frame_bytes ||
            !lx_put_audio_stream_data(s->stream, frames, frame_count * frame_bytes)) {
            std::fprintf(stderr, "SDL_PutAudioStreamData failed: %s\n", SDL_GetError());
            return 0;
        }
    }
    return 1;
}

int audio_source_decode(audio_source* s, float* out, int count)
{
    if (!s || !out || count < 1)
        return 0;
    int delivered = 0;
    while (delivered < count) {
        if (s->scratch_left < 1 && !audio_source_refill(s))
            break;
        const int n = std::min(count - delivered, s->scratch_left);
        std::memcpy(out + (size_t)delivered * 2, s->scratch + (size_t)s->scratch_pos * 2,
                    (size_t)n * AUDIO_FRAME_BYTES);
        s->scratch_pos += n;
        s->scratch_left -= n;
        s->play_time += n / audio_source_rate(s);
        delivered += n;
    }
    if (delivered > 0 && s->ring.frames)
        stereo_ring_append(&s->ring, out, delivered);
    return delivered;
}

int audio_file_mix_pcm(int key, float* mix, int count)
{
    audio_table_guard lock;
    audio_source* s = audio_find_source(key);
    if (!s || s->kind == AUDIO_KIND_SOUND_SHADER || count < 1 || !mix || !s->self_decoding)
        return 0;
    float buf[AUDIO_PASS_FRAMES * AUDIO_CHANNELS];
    int mixed = 0;
    while (mixed < count) {
        const int a = std::min(count - mixed, AUDIO_PASS_FRAMES);
        const int n = audio_source_decode(s, buf, a);
        if (n < 1)
            break;
        for (int i = 0; i < n; i++) {
            mix[(size_t)(mixed + i) * 2] += s->volume * buf[i * 2];
            mix[(size_t)(mixed + i) * 2 + 1] += s->volume * buf[i * 2 + 1];
        }
        mixed += n;
        if (n < a)
            break;
    }
    return mixed;
}

} // extern "C"
