/* video_texture.cpp - the video channel: a decoder thread per video reads and
 * decodes a little ahead of the channel's time into two RGBA buffers, pushes
 * the sound into the video's audio source, and the main thread copies the
 * newest frame into the buffer its GL texture adopted.
 *
 * Local files only. The thread never runs more than 1.5 frame periods ahead of
 * the shown time; at the end of the input it lets the decoder give up what it
 * holds and then waits for the main thread to rewind it, so every frame of a
 * loop is shown in order and the sound is pushed once per pass.
 *
 * While the clip export steps a video (exact mode) the thread publishes a
 * picture only once the shown time has reached it and the export waits for
 * it, so each exported frame shows the picture of its time however far the
 * thread was behind.
 */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "platform/lx_media_input.h"
#include "platform/lx_mutex.hpp"
#include "shaders/audio_services.h"

namespace {

constexpr double kDefaultFps = 30.0;
constexpr double kLeadPeriods = 1.5;
constexpr double kCopyPeriods = 0.8;
constexpr Uint32 kIdleMs = 5;
constexpr int kPcmBytes = 65536;
constexpr int kPcmFrames = kPcmBytes / (2 * (int)sizeof(float));
constexpr int kBufferSlack = 64;
constexpr AVPixelFormat kRgba = AV_PIX_FMT_RGBA;
/* A picture is due this part of a period before its time: container
 * timestamps are rounded (to the millisecond in Matroska) and the shown time
 * adds up steps in float. */
constexpr double kDueSlackPeriods = 0.1;
constexpr double kNotDecoded = -1.0;

/* `quit` and `looping` are single bytes of a C record read by the thread
 * outside the mutex. */
uint8_t load_flag(uint8_t& b)
{
    return std::atomic_ref<uint8_t>(b).load(std::memory_order_acquire);
}
void store_flag(uint8_t& b, uint8_t value)
{
    std::atomic_ref<uint8_t>(b).store(value, std::memory_order_release);
}

bool has_audio(const video_texture* v)
{
    return v->audio_stream >= 0 && v->audio_dec && v->resampler && v->audio_key > 0;
}

/* Seconds of a frame since the stream's start; the previous time plus one
 * period when the frame carries no timestamp. */
double frame_time(const video_texture* v, const AVFrame* f)
{
    const AVStream* st = v->demuxer->streams[v->video_stream];
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = f->pts;
    if (ts == AV_NOPTS_VALUE)
        return v->decoded_time + 1.0 / v->fps;
    if (st->start_time != AV_NOPTS_VALUE)
        ts -= st->start_time;
    return (double)ts * av_q2d(st->time_base);
}

/* Points rgba_frame at the back buffer. */
/* Under the mutex: a picture of time t may be shown now. */
bool picture_due(const video_texture* v, double t)
{
    return t <= v->shown_time + kDueSlackPeriods / v->fps;
}

void describe_back_buffer(video_texture* v)
{
    av_image_fill_arrays(v->rgba_frame->data, v->rgba_frame->linesize, v->buffers[v->back_index],
                         kRgba, v->width, v->height, 1);
}

/* Both streams to their start and both decoders emptied. The audio source is
 * rewound by the caller. A container without an index may refuse a seek by
 * timestamp; its bytes start over instead. */
void video_seek_start(video_texture* v)
{
    if (av_seek_frame(v->demuxer, v->video_stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(v->demuxer, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE) < 0)
        av_seek_frame(v->demuxer, v->video_stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(v->video_dec);
    if (v->audio_dec) {
        if (v->audio_stream >= 0)
            av_seek_frame(v->demuxer, v->audio_stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(v->audio_dec);
    }
}

/* Resamples every frame the audio decoder has into pcm and feeds it. One
 * decoded frame may come out longer than pcm holds (a slow rate, long
 * frames): the resampler keeps the rest, which is fetched before the next
 * frame goes in so nothing piles up inside it. */
void audio_drain_decoder(video_texture* v)
{
    float* pcm = reinterpret_cast<float*>(v->pcm);
    uint8_t* out = v->pcm;
    while (avcodec_receive_frame(v->audio_dec, v->audio_frame) >= 0) {
        const uint8_t** in = const_cast<const uint8_t**>(v->audio_frame->extended_data);
        int n = swr_convert(v->resampler, &out, kPcmFrames, in, v->audio_frame->nb_samples);
        while (n > 0) {
            audio_feed_pcm(v->audio_key, pcm, n);
            if (n < kPcmFrames)
                break;
            /* A non-NULL input of 0 samples empties the buffer without
             * flushing the filter as the end of the input would. */
            n = swr_convert(v->resampler, &out, kPcmFrames, in, 0);
        }
        av_frame_unref(v->audio_frame);
    }
}

void audio_send(video_texture* v, const AVPacket* pkt)
{
    if (avcodec_send_packet(v->audio_dec, pkt) >= 0)
        audio_drain_decoder(v);
}

/* Scales the decoded picture into the back buffer and hands it over, unless a
 * rewind was asked for meanwhile (the picture is from before it). Pictures of
 * another size or format than the stream's are scaled to the stream's size. */
void video_publish(video_texture* v, double t)
{
    AVFrame* f = v->frame;
    bool scaled = false;
    if (f->width > 0 && f->height > 0 && f->format >= 0 && f->data[0]) {
        v->scaler =
            sws_getCachedContext(v->scaler, f->width, f->height, (AVPixelFormat)f->format, v->width,
                                 v->height, kRgba, SWS_BILINEAR, nullptr, nullptr, nullptr);
        scaled = v->scaler && sws_scale(v->scaler, f->data, f->linesize, 0, f->height,
                                        v->rgba_frame->data, v->rgba_frame->linesize) > 0;
    }
    av_frame_unref(f);
    const lx_mutex_guard lock(v->mutex);
    if (v->restart)
        return;
    v->decoded_time = t;
    v->next_time = kNotDecoded;
    if (!scaled)
        return;
    v->front = v->buffers[v->back_index];
    v->back_index = 1 - v->back_index;
    describe_back_buffer(v);
    v->new_frame = 1;
}

/* In exact mode, keeps the decoded picture of time t until the shown time
 * reaches it (or a rewind, the end of exact mode or quitting comes). The
 * export waiting for it learns its time at once. */
void hold_until_due(video_texture* v, double t)
{
    const lx_mutex_guard lock(v->mutex);
    if (!v->exact || v->restart || picture_due(v, t))
        return;
    v->next_time = t;
    SDL_CondSignal(v->cond);
    while (v->exact && !v->restart && !load_flag(v->quit) && !picture_due(v, t))
        SDL_CondWaitTimeout(v->cond, v->mutex, kIdleMs);
}

/* One picture from the decoder: true when one was published. */
bool video_receive(video_texture* v)
{
    if (avcodec_receive_frame(v->video_dec, v->frame) < 0)
        return false;
    const double t = frame_time(v, v->frame);
    hold_until_due(v, t);
    video_publish(v, t);
    return true;
}

/* The input is used up: no picture comes before a rewind. */
void mark_drained(video_texture* v)
{
    const lx_mutex_guard lock(v->mutex);
    if (v->restart)
        return;
    v->next_time = HUGE_VAL;
    SDL_CondSignal(v->cond);
}

/* Waits a little for the main thread: until it moves the time, asks for a
 * rewind or quits, or 5 ms. */
void thread_idle(video_texture* v)
{
    const lx_mutex_guard lock(v->mutex);
    if (!load_flag(v->quit))
        SDL_CondWaitTimeout(v->cond, v->mutex, kIdleMs);
}

enum class input_state { reading, draining, drained };

int video_decoder_thread_func(void* arg)
{
    video_texture* v = static_cast<video_texture*>(arg);
    if (load_flag(v->quit))
        return 0;
    const double period = 1.0 / v->fps;
    const bool known_length = v->duration > 0.0;
    input_state state = input_state::reading;

    while (!load_flag(v->quit)) {
        double decoded, shown;
        bool exact;
        {
            const lx_mutex_guard lock(v->mutex);
            if (v->restart) {
                video_seek_start(v);
                v->restart = 0;
                v->decoded_time = 0.0;
                v->next_time = kNotDecoded;
                if (v->audio_key > 0)
                    audio_restart(v->audio_key);
                state = input_state::reading;
            }
            decoded = v->decoded_time;
            shown = v->shown_time;
            exact = v->exact != 0;
        }
        if (state == input_state::drained) {
            /* Without a length the main loop's step cannot wrap; the thread
             * does, once the last picture has had its period (the export's
             * step wraps by itself first). */
            if (known_length || !load_flag(v->looping) || shown < decoded + period) {
                thread_idle(v);
                continue;
            }
            video_seek_start(v);
            if (v->audio_key > 0)
                audio_restart(v->audio_key);
            {
                const lx_mutex_guard lock(v->mutex);
                v->shown_time = v->last_upload = 0.0;
                v->decoded_time = 0.0;
                v->next_time = kNotDecoded;
            }
            state = input_state::reading;
            continue;
        }
        /* In exact mode the next picture is decoded and held back, also when
         * the live lead had gone further: the export learns it is not due. */
        if (!exact && decoded - shown > kLeadPeriods * period) {
            thread_idle(v);
            continue;
        }
        if (load_flag(v->quit))
            break;

        if (state == input_state::draining) {
            /* One picture per round, so the last ones keep their pace. With
             * no input left, anything but a picture ends it. */
            if (!video_receive(v)) {
                state = input_state::drained;
                mark_drained(v);
            }
            continue;
        }
        if (av_read_frame(v->demuxer, v->packet) < 0) {
            avcodec_send_packet(v->video_dec, nullptr);
            if (has_audio(v))
                audio_send(v, nullptr);
            state = input_state::draining;
            continue;
        }
        if (v->packet->stream_index == v->audio_stream && has_audio(v)) {
            audio_send(v, v->packet);
        } else if (v->packet->stream_index == v->video_stream) {
            if (avcodec_send_packet(v->video_dec, v->packet) >= 0)
                while (video_receive(v)) {
                }
        }
        av_packet_unref(v->packet);
    }
    return 0;
}

bool video_open_decoder(video_texture* v)
{
    const AVStream* st = v->demuxer->streams[v->video_stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec || !(v->video_dec = avcodec_alloc_context3(codec)))
        return false;
    if (avcodec_parameters_to_context(v->video_dec, st->codecpar) < 0)
        return false;
    v->video_dec->thread_count = 0;
    return avcodec_open2(v->video_dec, codec, nullptr) >= 0;
}

bool video_alloc_frames(video_texture* v)
{
    const size_t bytes = (size_t)v->width * (size_t)v->height * 4;
    v->packet = av_packet_alloc();
    v->frame = av_frame_alloc();
    v->rgba_frame = av_frame_alloc();
    for (uint8_t*& b : v->buffers)
        b = static_cast<uint8_t*>(av_malloc(bytes + kBufferSlack));
    v->upload = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!v->packet || !v->frame || !v->rgba_frame || !v->buffers[0] || !v->buffers[1] || !v->upload)
        return false;
    std::memset(v->buffers[0], 0, bytes);
    v->front = v->buffers[0];
    v->back_index = 1;
    describe_back_buffer(v);
    return true;
}

/* The sound: a failed attachment leaves a silent video. */
bool video_attach_sound(video_texture* v, const char* path)
{
    v->audio_key = -1;
    for (unsigned i = 0; i < v->demuxer->nb_streams; i++)
        if (v->demuxer->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            v->audio_stream = (int32_t)i;
            break;
        }
    if (v->audio_stream < 0)
        return true;
    if (audio_attach_video_audio(v) < 0) {
        std::fprintf(stderr, "Failed to attach video audio: %s\n", path);
        v->audio_stream = -1;
        v->audio_key = -1;
        return true;
    }
    v->audio_frame = av_frame_alloc();
    v->pcm = static_cast<uint8_t*>(av_malloc(kPcmBytes));
    return v->audio_frame && v->pcm;
}

bool video_open_steps(video_texture* v, const char* path)
{
    v->demuxer = lx_open_local_media(path);
    if (!v->demuxer) {
        std::fprintf(stderr, "Failed to open video: %s\n", path);
        return false;
    }
    if (avformat_find_stream_info(v->demuxer, nullptr) < 0)
        return false;
    v->video_stream = -1;
    v->audio_stream = -1;
    for (unsigned i = 0; i < v->demuxer->nb_streams; i++)
        if (v->demuxer->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            v->video_stream = (int32_t)i;
            break;
        }
    if (v->video_stream < 0 || !video_open_decoder(v))
        return false;

    const AVStream* st = v->demuxer->streams[v->video_stream];
    v->width = st->codecpar->width;
    v->height = st->codecpar->height;
    if (v->width <= 0 || v->height <= 0)
        return false;
    const AVRational rate = st->avg_frame_rate;
    v->fps = rate.den != 0 ? av_q2d(rate) : 0.0;
    if (!(v->fps > 0.0))
        v->fps = kDefaultFps;
    v->duration = v->demuxer->duration == AV_NOPTS_VALUE || v->demuxer->duration <= 0
                      ? 0.0
                      : (double)v->demuxer->duration / AV_TIME_BASE;

    if (!video_alloc_frames(v))
        return false;
    v->scaler = sws_getContext(v->width, v->height, v->video_dec->pix_fmt, v->width, v->height,
                               kRgba, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!v->scaler || !video_attach_sound(v, path))
        return false;

    v->cond = SDL_CreateCond();
    v->mutex = SDL_CreateMutex();
    if (!v->cond || !v->mutex) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "%s\n", SDL_GetError());
        return false;
    }
    v->quit = v->new_frame = v->restart = 0;
    v->thread = SDL_CreateThread(video_decoder_thread_func, "video_decoder_thread_func", v);
    if (!v->thread) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION,
                        "couldn't create video decoder_thread thread: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

/* Under the mutex: back to the start; the thread seeks there. The time of the
 * last copy goes too: kept, no copy would be due before the shown time passed
 * it again. */
void rewind_shown_time(video_texture* v)
{
    v->shown_time = v->last_upload = 0.0;
    v->restart = 1;
    v->new_frame = 0;
}

/* Under the mutex: the shown time dt further. Past a known length the video
 * starts over, or stops on its last picture when it does not loop: false
 * then. */
bool advance_shown_time(video_texture* v, double dt)
{
    v->shown_time += dt;
    /* A thread waiting for the time to move goes on at once. */
    SDL_CondSignal(v->cond);
    if (v->duration > 0.0 && v->shown_time >= v->duration) {
        if (!load_flag(v->looping)) {
            v->playing = 0;
            return false;
        }
        rewind_shown_time(v);
    }
    return true;
}

/* Under the mutex: the newest picture into upload (rows reversed when flip
 * is set) when one came since the last copy; 1 then. */
int take_new_picture(video_texture* v, int flip)
{
    if (!v->new_frame)
        return 0;
    v->new_frame = 0;
    v->last_upload = v->shown_time;
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "vidtex update uglTextureImage %p\n",
                 (void*)v->front);
    const size_t row = (size_t)v->width * 4;
    if (flip) {
        for (int k = 0; k < v->height; k++)
            std::memcpy(v->upload + (size_t)(v->height - 1 - k) * row, v->front + (size_t)k * row,
                        row);
    } else {
        std::memcpy(v->upload, v->front, row * (size_t)v->height);
    }
    return 1;
}

} // namespace

extern "C" {

int video_texture_open(video_texture* v, const char* path, int loop)
{
    if (!v || !path)
        return 0;
    *v = video_texture{};
    v->looping = (uint8_t)(loop != 0);
    v->playing = 1;
    v->audio_key = -1;
    v->next_time = kNotDecoded;
    if (!video_open_steps(v, path)) {
        video_texture_free(v);
        return 0;
    }
    return 1;
}

void video_texture_free(video_texture* v)
{
    if (!v)
        return;
    if (v->thread) {
        {
            const lx_mutex_guard lock(v->mutex);
            store_flag(v->quit, 1);
            SDL_CondSignal(v->cond);
        }
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Waiting for video thread %p to exit...\n",
                     (void*)v->thread);
        SDL_WaitThread(v->thread, nullptr);
        v->thread = nullptr;
    }
    if (v->audio_key > 0) {
        audio_unload(v->audio_key);
        v->audio_key = -1;
    }
    v->audio_dec = nullptr;
    v->resampler = nullptr;
    av_frame_free(&v->audio_frame);
    av_freep(&v->pcm);
    sws_freeContext(v->scaler);
    av_frame_free(&v->rgba_frame);
    av_frame_free(&v->frame);
    av_packet_free(&v->packet);
    avcodec_free_context(&v->video_dec);
    avformat_close_input(&v->demuxer);
    av_freep(&v->buffers[0]);
    av_freep(&v->buffers[1]);
    std::free(v->upload);
    if (v->mutex)
        SDL_DestroyMutex(v->mutex);
    if (v->cond)
        SDL_DestroyCond(v->cond);
    *v = video_texture{};
}

int video_texture_update_main(video_texture* v, double dt, uint32_t texture, int flip)
{
    if (!v || !v->playing || !v->mutex)
        return 0;
    const lx_mutex_guard lock(v->mutex);
    v->exact = 0;
    if (!advance_shown_time(v, dt))
        return 0;
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Video %p, tex %u, time %.2f\n", (void*)v, texture,
                 v->shown_time);
    if (v->shown_time != 0.0 && v->shown_time - v->last_upload < kCopyPeriods / v->fps)
        return 0;
    return take_new_picture(v, flip);
}

int video_texture_step_exact(video_texture* v, double dt, int flip, int wait_ms)
{
    if (!v || !v->playing || !v->mutex)
        return 0;
    const Uint64 deadline = SDL_GetTicks64() + (Uint64)(wait_ms > 0 ? wait_ms : 0);
    const lx_mutex_guard lock(v->mutex);
    v->exact = 1;
    if (!advance_shown_time(v, dt))
        return 0;
    /* Without a length the end shows when the input is used up: the last
     * picture has had its period, and the video starts over as a known
     * length does (the thread's own wrap would race the export). */
    if (v->duration <= 0.0 && std::isinf(v->next_time) && load_flag(v->looping) &&
        v->shown_time >= v->decoded_time + 1.0 / v->fps)
        rewind_shown_time(v);
    /* Until the thread holds a later picture or has none left: everything up
     * to the shown time has been published. */
    while ((v->restart || picture_due(v, v->next_time)) && !load_flag(v->quit)) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline) {
            take_new_picture(v, flip);
            return -1;
        }
        SDL_CondWaitTimeout(v->cond, v->mutex, (Uint32)(deadline - now));
    }
    return take_new_picture(v, flip);
}

void video_texture_play(video_texture* v)
{
    if (!v)
        return;
    SDL_Log("Playing video %p\n", (void*)v);
    v->playing = 1;
}

void video_texture_pause(video_texture* v)
{
    if (!v)
        return;
    SDL_Log("Pausing video %p\n", (void*)v);
    v->playing = 0;
    if (v->audio_key > 0)
        audio_pause(v->audio_key);
}

void video_texture_set_mute(video_texture* v, int mute)
{
    if (!v)
        return;
    v->muted = (uint8_t)(mute != 0);
    if (v->audio_key > 0)
        audio_mute(v->audio_key, v->muted);
}

void video_texture_restart(video_texture* v)
{
    if (!v || !v->mutex)
        return;
    const lx_mutex_guard lock(v->mutex);
    rewind_shown_time(v);
    SDL_CondSignal(v->cond);
}

int video_texture_wait_frame(video_texture* v, int n)
{
    if (!v || !v->mutex)
        return 0;
    for (int round = 0;; round++) {
        {
            const lx_mutex_guard lock(v->mutex);
            if (v->new_frame)
                return 1;
            if (load_flag(v->quit))
                return 0;
        }
        if (round >= n)
            return 0;
        SDL_Delay(1);
    }
}

/* The engine's rule: the ratio follows the time speed when the preference
 * says so, a speed of 0.01 or less (or not a number) counting as 1 and more
 * than 100 as 100; sound shaders keep 1. */
void video_texture_set_speed(void) { audio_apply_speed(0); }

} // extern "C"
