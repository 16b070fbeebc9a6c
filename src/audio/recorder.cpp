/* recorder.cpp - the recorder: RGBA8 pictures through a scaler into an H.264
 * (or MPEG-4) encoder, the played mix or a clip's own sound through a queue and
 * a resampler into an AAC or MP3 encoder, muxed into a local file.
 *
 * The audio thread only copies into the preallocated queue; resampling and
 * encoding happen on the main thread. Not here: what is recorded (the shell
 * and the clip export decide that) and the tap's installation rules (the
 * played-mix capture).
 */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio_engine.h"
#include "audio/recorder.h"
#include "audio/recorder_internal.hpp"
#include "core/app_state.h"
#include "shaders/frame.h"

namespace {

constexpr int kRecordRate = 48000;
constexpr int kRecordChannels = 2;
constexpr int kAudioBitRate = 192000;
constexpr int kFallbackFrameSize = 1024;
/* Frames taken from the queue per conversion, and the staging buffer's size. */
constexpr int kDrainChunk = 2048;
constexpr int kStagingFrames = 8192;
constexpr int kFallbackFps = 30;
constexpr int kBFrames = 2;
constexpr AVRational kMicroseconds{1, 1000000};
/* The MPEG-4 (ASP) encoder refuses time bases with a denominator above 65535: a live
 * recording's microseconds go in as milliseconds there. */
constexpr int kMpeg4MaxTimeBaseDen = 65535;
constexpr AVRational kMilliseconds{1, 1000};
constexpr int kErrTextSize = 64;
constexpr int kReasonSize = 160;
/* What was written reaches the file at least this often, so a program cut off
 * leaves a file that plays up to about then; an MP4 is cut into fragments of
 * about this length for the same reason. */
constexpr int64_t kFlushPeriodUs = 1000000;
constexpr const char* kFragmentUs = "1000000";
constexpr const char* kFragmentFlags = "delay_moov+default_base_moof";
/* The resolution option that keeps the shader at its current size. */
constexpr int kResOptCustom = 8;
constexpr int64_t kResizeNowNs = 250000000;

/* Resampled sound waiting to be cut into encoder frames; one recorder at a time. */
float staging[kStagingFrames * kRecordChannels];
int staged;
/* The input rate the resampler was made for. */
int resampler_in_rate;
/* Staged float to the encoder's format when it takes neither packed nor planar
 * float (libshine: planar 16-bit). */
SwrContext* format_converter;
/* The last video timestamp handed to an encoder whose time base is coarser
 * than microseconds. */
int64_t last_video_pts;
char err_text[kErrTextSize];
/* Why the last start failed, for the message the user sees. */
char start_reason[kReasonSize];
/* The open file: when its buffer is next written out, the file it is (a file
 * removed with its folder keeps taking writes, into nothing), whether anything
 * was handed to an encoder, and whether a failure has been reported already. */
int64_t flush_due_us;
dev_t file_dev;
ino_t file_ino;
bool wrote_media;
bool failure_reported;
/* An MP4's muxer hands the file whole fragments only: where the last one that
 * reached the disk ends, and where the header did. A file that fails is cut
 * back to the last whole fragment, which players read (a torn one makes the
 * whole file unreadable). */
bool fragmented;
int64_t whole_end;
int64_t header_end;

/* A live recording's sound follows the wall clock (av_gettime_relative) the
 * pictures are stamped on: the device's own sample clock runs a little fast or
 * slow, and it stops while the device thread is held up. Each tap call stamps
 * the frames it pushes; the resampler is told where each chunk belongs and
 * pads, trims or gently stretches the sound to keep it there. The stamps are
 * under queue_mutex. */
bool live_clock;
int64_t live_start_us;
int64_t pushed_total;    /* frames pushed since the start */
int64_t last_push_first; /* index of the first frame of the last push */
int64_t last_push_us;    /* when it was pushed */
/* Offsets below kSoftCompSeconds are left alone; up to kHardCompSeconds they are
 * stretched away over kCompSeconds by at most kMaxSoftComp; beyond, silence is
 * inserted or sound dropped at once. */
constexpr double kSoftCompSeconds = 0.005;
constexpr double kHardCompSeconds = 0.030;
constexpr double kCompSeconds = 1.0;
constexpr double kMaxSoftComp = 0.03;

const char* av_text(int code)
{
    av_strerror(code, err_text, sizeof err_text);
    return err_text;
}

int step_failed(const char* step, int code)
{
    std::fprintf(stderr, "[record_video] %s: %s (code %d)\n", step, av_text(code), code);
    std::snprintf(start_reason, sizeof start_reason, "%s: %s", step, av_text(code));
    return code;
}

/* A start refused for a reason FFmpeg has no code for; -1. */
int start_refused(const char* why)
{
    std::fprintf(stderr, "[record_video] %s\n", why);
    std::snprintf(start_reason, sizeof start_reason, "%s", why);
    return -1;
}

const char* audio_kind(int codec_id) { return codec_id == AV_CODEC_ID_MP3 ? "MP3" : "AAC"; }

bool is_h264(const AVCodec* c)
{
    return c->id == AV_CODEC_ID_H264 || std::strstr(c->name, "264") != nullptr;
}

const AVCodec* find_video_encoder(const char* name)
{
    if (name)
        return avcodec_find_encoder_by_name(name);
    const AVCodec* c = avcodec_find_encoder_by_name("libx264");
    if (!c)
        c = avcodec_find_encoder_by_name("mpeg4");
    if (!c)
        c = avcodec_find_encoder(AV_CODEC_ID_H264);
    return c;
}

const AVCodec* find_audio_encoder(int codec_id, const char* name)
{
    if (name)
        return avcodec_find_encoder_by_name(name);
    if (codec_id != AV_CODEC_ID_MP3) {
        const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_AAC);
        return c ? c : avcodec_find_encoder_by_name("aac");
    }
    const AVCodec* c = avcodec_find_encoder_by_name("libmp3lame");
    if (!c)
        c = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!c)
        c = avcodec_find_encoder_by_name("libshine");
    return c;
}

/* Planar float whenever the encoder lists it; else its first format. */
AVSampleFormat pick_sample_format(const AVCodec* c)
{
    if (!c->sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++)
        if (*f == AV_SAMPLE_FMT_FLTP)
            return AV_SAMPLE_FMT_FLTP;
    return c->sample_fmts[0];
}

/* The file name without the protocol prefix the output was opened with. */
const char* output_name(const video_recorder* r)
{
    const char* url = r->output && r->output->url ? r->output->url : "";
    return std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
}

/* Opens the muxer's file for writing as a local file only. */
int open_output_file(AVFormatContext* oc, const char* path)
{
    if (oc->oformat->flags & AVFMT_NOFILE)
        return 0;
    const std::string url = std::string("file:") + path;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const int ret = avio_open2(&oc->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &opts);
    av_dict_free(&opts);
    return ret;
}

/* A muxer for path; the file name it writes to carries the file protocol so that
 * any file it opens itself is held to local files too. */
int alloc_output(AVFormatContext** oc, const char* format, const char* path)
{
    const int ret = avformat_alloc_output_context2(oc, nullptr, format, path);
    if (ret >= 0 && *oc)
        (*oc)->protocol_whitelist = av_strdup("file");
    return ret;
}

bool is_mp4(const AVFormatContext* oc)
{
    return std::strcmp(oc->oformat->name, "mp4") == 0 || std::strcmp(oc->oformat->name, "mov") == 0;
}

/* The file the recording writes, as it was opened: a file removed since (or its
 * folder) is no longer the one at the path. */
bool same_file_at(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && st.st_dev == file_dev && st.st_ino == file_ino;
}

/* Opens the file, writes the header and makes sure it reached the disk (a full
 * disk fails here, not a second later); a failure is reported as its step,
 * removes the file it made and releases the half-started recorder. An MP4 is
 * written in fragments that each play on their own. */
int start_file(video_recorder* r, const char* path)
{
    int ret = open_output_file(r->output, path);
    if (ret < 0) {
        video_recorder_finish(r);
        return step_failed("open output file", ret);
    }
    AVDictionary* opts = nullptr;
    if (is_mp4(r->output)) {
        av_dict_set(&opts, "movflags", kFragmentFlags, 0);
        av_dict_set(&opts, "frag_duration", kFragmentUs, 0);
    }
    const char* step = "write header";
    ret = avformat_write_header(r->output, &opts);
    av_dict_free(&opts);
    if (ret >= 0) {
        step = "write file";
        avio_flush(r->output->pb);
        ret = r->output->pb->error;
    }
    struct stat st;
    if (ret >= 0 && stat(path, &st) != 0) {
        step = "find the file written";
        ret = AVERROR(errno);
    }
    if (ret < 0) {
        video_recorder_finish(r);
        unlink(path);
        return step_failed(step, ret);
    }
    file_dev = st.st_dev;
    file_ino = st.st_ino;
    fragmented = is_mp4(r->output);
    whole_end = header_end = avio_tell(r->output->pb);
    flush_due_us = av_gettime_relative() + kFlushPeriodUs;
    wrote_media = false;
    failure_reported = false;
    return 0;
}

/* Once a period, what the muxer holds goes out to the file, and the file is
 * checked to be still where it was made; 0 or the failure's code. */
int keep_file(video_recorder* r)
{
    if (!r->output->pb)
        return 0;
    const int64_t now = av_gettime_relative();
    if (fragmented && avio_tell(r->output->pb) != whole_end) {
        avio_flush(r->output->pb);
        if (r->output->pb->error < 0)
            return r->output->pb->error;
        whole_end = avio_tell(r->output->pb);
    } else if (now < flush_due_us) {
        return 0;
    }
    flush_due_us = now + kFlushPeriodUs;
    avio_flush(r->output->pb);
    if (r->output->pb->error < 0)
        return r->output->pb->error;
    return same_file_at(output_name(r)) ? 0 : AVERROR(ENOENT);
}

/* Ends a recording whose file or encoder failed: said once to the user, the file
 * finished as far as it goes, everything freed. */
int recorder_abort(video_recorder* r, int code)
{
    if (!r->recording)
        return code;
    gui_error("Recording stopped: couldn't write %s: %s", output_name(r), av_text(code));
    failure_reported = true;
    video_recorder_finish(r);
    return code;
}

/* Sends frame (NULL: end of stream) to the video encoder and writes what comes out. */
int write_video_packets(video_recorder* r, AVFrame* frame)
{
    int ret = avcodec_send_frame(r->video_encoder, frame);
    if (ret < 0) {
        std::fprintf(stderr, "send_frame failed: %s\n", av_text(ret));
        return ret;
    }
    for (;;) {
        ret = avcodec_receive_packet(r->video_encoder, r->video_packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret >= 0) {
            av_packet_rescale_ts(r->video_packet, r->video_encoder->time_base,
                                 r->video_stream->time_base);
            r->video_packet->stream_index = r->video_stream->index;
            ret = av_interleaved_write_frame(r->output, r->video_packet);
            av_packet_unref(r->video_packet);
        }
        if (ret < 0) {
            std::fprintf(stderr, "receive_packet failed: %s\n", av_text(ret));
            return ret;
        }
    }
}

/* Copies n staged frames into the audio frame in the encoder's format, the rest
 * of fs zero; 0 or -1. */
int fill_audio_frame(video_recorder* r, int n, int fs)
{
    AVFrame* f = r->audio_frame;
    const auto fmt = (AVSampleFormat)r->audio_encoder->sample_fmt;
    if (fmt == AV_SAMPLE_FMT_FLT) {
        auto* dst = reinterpret_cast<float*>(f->data[0]);
        std::memcpy(dst, staging, sizeof(float) * kRecordChannels * (size_t)n);
        std::fill(dst + kRecordChannels * n, dst + kRecordChannels * fs, 0.0f);
        return 0;
    }
    if (fmt == AV_SAMPLE_FMT_FLTP) {
        auto* left = reinterpret_cast<float*>(f->data[0]);
        auto* right = reinterpret_cast<float*>(f->data[1]);
        for (int i = 0; i < n; i++) {
            left[i] = staging[2 * i];
            right[i] = staging[2 * i + 1];
        }
        std::fill(left + n, left + fs, 0.0f);
        std::fill(right + n, right + fs, 0.0f);
        return 0;
    }
    /* Any other format goes through a converter at the same rate, which holds
     * nothing back. */
    if (!format_converter) {
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, kRecordChannels);
        if (swr_alloc_set_opts2(&format_converter, &r->audio_encoder->ch_layout, fmt, kRecordRate,
                                &stereo, AV_SAMPLE_FMT_FLT, kRecordRate, 0, nullptr) < 0 ||
            swr_init(format_converter) < 0) {
            swr_free(&format_converter);
            std::fprintf(stderr, "[record_video] unsupported audio sample_fmt %d\n", (int)fmt);
            return -1;
        }
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(staging)};
    const int got = swr_convert(format_converter, f->data, fs, in, n);
    if (got < 0) {
        std::fprintf(stderr, "[record_video] swr_convert: %s\n", av_text(got));
        return -1;
    }
    if (got < fs)
        av_samples_set_silence(f->data, got, fs - got, kRecordChannels, fmt);
    return 0;
}

void release(video_recorder* r)
{
    av_packet_free(&r->video_packet);
    av_packet_free(&r->audio_packet);
    av_frame_free(&r->yuv_frame);
    av_frame_free(&r->audio_frame);
    sws_freeContext(r->scaler);
    swr_free(&r->resampler);
    swr_free(&format_converter);
    avcodec_free_context(&r->video_encoder);
    avcodec_free_context(&r->audio_encoder);
    std::free(r->audio_queue.frames);
    if (r->queue_mutex)
        SDL_DestroyMutex(r->queue_mutex);
    if (r->output) {
        if (!(r->output->oformat->flags & AVFMT_NOFILE))
            avio_closep(&r->output->pb);
        avformat_free_context(r->output);
    }
    *r = video_recorder{};
    resampler_in_rate = 0;
    live_clock = false;
}

/* Options that make the resampler place the sound where swr_next_pts says. */
bool follow_wall_clock(SwrContext* swr)
{
    return av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0) >= 0 &&
           av_opt_set_int(swr, "first_pts", 0, 0) >= 0 &&
           av_opt_set_double(swr, "min_comp", kSoftCompSeconds, 0) >= 0 &&
           av_opt_set_double(swr, "min_hard_comp", kHardCompSeconds, 0) >= 0 &&
           av_opt_set_double(swr, "comp_duration", kCompSeconds, 0) >= 0 &&
           av_opt_set_double(swr, "max_soft_comp", kMaxSoftComp, 0) >= 0;
}

/* The played mix from now on, on the wall clock from now on. */
void start_live_clock(video_recorder* r)
{
    SDL_LockMutex(r->queue_mutex);
    live_clock = true;
    live_start_us = av_gettime_relative();
    pushed_total = last_push_first = 0;
    last_push_us = live_start_us;
    SDL_UnlockMutex(r->queue_mutex);
    audio_set_recording_tap(video_recorder_tap, r);
}

} // namespace

int recorder_add_audio_stream_named(video_recorder* r, int codec_id, int required,
                                    const char* encoder)
{
    const char* kind = audio_kind(codec_id);
    const AVCodec* codec = find_audio_encoder(codec_id, encoder);
    if (!codec) {
        if (required) {
            std::printf("[record_video] No %s encoder available\n", kind);
            return AVERROR_ENCODER_NOT_FOUND;
        }
        std::printf("[record_video] No %s encoder; recording video only\n", kind);
        return 0;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return AVERROR(ENOMEM);
    r->audio_rate = kRecordRate;
    c->sample_rate = kRecordRate;
    c->bit_rate = kAudioBitRate;
    av_channel_layout_default(&c->ch_layout, kRecordChannels);
    c->sample_fmt = pick_sample_format(codec);
    c->time_base = AVRational{1, kRecordRate};
    c->thread_count = 0;
    if (r->output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(c, codec, nullptr);
    if (ret < 0) {
        avcodec_free_context(&c);
        if (required) {
            std::printf("[record_video] open %s failed: %s\n", kind, av_text(ret));
            return ret;
        }
        std::printf("[record_video] open %s failed: %s (video only)\n", kind, av_text(ret));
        return 0;
    }
    r->audio_frame_size = c->frame_size > 0 ? c->frame_size : kFallbackFrameSize;
    AVStream* st = avformat_new_stream(r->output, nullptr);
    if (!st) {
        avcodec_free_context(&c);
        return AVERROR_UNKNOWN;
    }
    st->time_base = c->time_base;
    ret = avcodec_parameters_from_context(st->codecpar, c);
    AVFrame* f = ret >= 0 ? av_frame_alloc() : nullptr;
    if (f) {
        f->format = c->sample_fmt;
        f->sample_rate = kRecordRate;
        f->nb_samples = r->audio_frame_size;
        ret = av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        if (ret >= 0)
            ret = av_frame_get_buffer(f, 0);
    } else if (ret >= 0) {
        ret = AVERROR(ENOMEM);
    }
    AVPacket* p = ret >= 0 ? av_packet_alloc() : nullptr;
    auto* q = p ? static_cast<float*>(
                      std::calloc((size_t)RECORDER_QUEUE_FRAMES * kRecordChannels, sizeof(float)))
                : nullptr;
    SDL_mutex* m = q ? SDL_CreateMutex() : nullptr;
    if (!m) {
        av_frame_free(&f);
        av_packet_free(&p);
        std::free(q);
        avcodec_free_context(&c);
        return ret < 0 ? ret : AVERROR(ENOMEM);
    }
    r->audio_encoder = c;
    r->audio_stream = st;
    r->audio_frame = f;
    r->audio_packet = p;
    r->audio_queue = stereo_fifo{q, RECORDER_QUEUE_FRAMES, 0, 0, 0};
    r->queue_mutex = m;
    r->queue_rate = kRecordRate;
    r->queue_channels = kRecordChannels;
    r->audio_pts = 0;
    r->has_audio = 1;
    return 1;
}

namespace {

int start_video(video_recorder* r, const char* path, int width, int height, int fps, int with_audio,
                int clip, const encoder_settings* settings, const char* video_encoder)
{
    *r = video_recorder{};
    r->width = width;
    r->height = height;
    r->fps = fps;
    /* H.264 and YUV420P need even sides: the pictures are cropped to the even
     * part, read with their own row length. */
    const int enc_w = width & ~1, enc_h = height & ~1;
    if (enc_w < 2 || enc_h < 2) {
        char why[kReasonSize];
        std::snprintf(why, sizeof why, "a %dx%d picture is too small to record", width, height);
        *r = video_recorder{};
        return start_refused(why);
    }
    int ret = alloc_output(&r->output, nullptr, path);
    if (ret < 0) {
        *r = video_recorder{};
        return step_failed("alloc output context", ret);
    }
    if (!r->output) {
        *r = video_recorder{};
        return start_refused("no muxer for the file's name");
    }
    const AVCodec* codec = find_video_encoder(video_encoder);
    if (!codec) {
        video_recorder_finish(r);
        return start_refused("no H.264 or MPEG-4 encoder (FFmpeg built without libx264?)");
    }
    AVCodecContext* c = r->video_encoder = avcodec_alloc_context3(codec);
    if (!c) {
        video_recorder_finish(r);
        return step_failed("alloc codec context", AVERROR(ENOMEM));
    }
    c->width = enc_w;
    c->height = enc_h;
    c->time_base = kMicroseconds;
    /* A live recording's times are its own, but the encoder sizes its level and
     * the file its rate hint from the frame rate asked for. */
    c->framerate = AVRational{fps < 1 ? kFallbackFps : fps, 1};
    if (c->time_base.den > kMpeg4MaxTimeBaseDen && codec->id == AV_CODEC_ID_MPEG4)
        c->time_base = clip ? av_inv_q(c->framerate) : kMilliseconds;
    c->gop_size = fps < 1 ? 2 * kFallbackFps : 2 * fps;
    c->max_b_frames = kBFrames;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->thread_count = 0;
    if (r->output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const char* preset = settings && settings->preset && *settings->preset ? settings->preset : "";
    const int crf = settings ? settings->crf : 0;
    const int max_rate = settings ? settings->max_rate : 0;
    if (is_h264(codec) && codec->priv_class) {
        av_opt_set(c->priv_data, "preset", *preset ? preset : "fast", 0);
        char crf_text[16];
        std::snprintf(crf_text, sizeof crf_text, "%d", crf);
        av_opt_set(c->priv_data, "crf", crf_text, 0);
        av_opt_set(c->priv_data, "profile", "high", 0);
        if (max_rate > 0) {
            c->rc_max_rate = max_rate;
            c->rc_buffer_size = 2 * max_rate;
        }
    }
    if ((ret = avcodec_open2(c, codec, nullptr)) < 0) {
        video_recorder_finish(r);
        return step_failed("open codec", ret);
    }
    r->video_stream = avformat_new_stream(r->output, nullptr);
    if (!r->video_stream) {
        video_recorder_finish(r);
        return step_failed("create stream", AVERROR_UNKNOWN);
    }
    r->video_stream->time_base = c->time_base;
    r->video_stream->avg_frame_rate = c->framerate;
    r->video_stream->r_frame_rate = c->framerate;
    if ((ret = avcodec_parameters_from_context(r->video_stream->codecpar, c)) < 0) {
        video_recorder_finish(r);
        return step_failed("copy codec params to stream", ret);
    }
    if (with_audio && (ret = video_recorder_add_audio_stream(r, AV_CODEC_ID_AAC, 0)) < 0) {
        video_recorder_finish(r);
        return step_failed("setup audio stream", ret);
    }
    r->scaler = sws_getContext(enc_w, enc_h, AV_PIX_FMT_RGBA, enc_w, enc_h, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!r->scaler) {
        video_recorder_finish(r);
        return step_failed("create scaler", AVERROR_UNKNOWN);
    }
    if (!(r->yuv_frame = av_frame_alloc())) {
        video_recorder_finish(r);
        return step_failed("alloc YUV frame", AVERROR(ENOMEM));
    }
    r->yuv_frame->format = c->pix_fmt;
    r->yuv_frame->width = enc_w;
    r->yuv_frame->height = enc_h;
    if ((ret = av_frame_get_buffer(r->yuv_frame, 32)) < 0) {
        video_recorder_finish(r);
        return step_failed("get YUV frame buffer", ret);
    }
    if (!(r->video_packet = av_packet_alloc())) {
        video_recorder_finish(r);
        return step_failed("alloc packet", AVERROR(ENOMEM));
    }
    /* The file is made last: no failure after it leaves one behind. */
    if ((ret = start_file(r, path)) < 0)
        return ret;
    r->audio_only = 0;
    r->recording = 1;
    staged = 0;
    last_video_pts = INT64_MIN;
    if (r->has_audio && !clip)
        start_live_clock(r);
    std::printf("[record_video] Recording started → %s (%dx%d @ %d fps%s, %s crf %d", path, width,
                height, fps, r->has_audio ? ", AAC audio" : "", *preset ? preset : "?", crf);
    if (max_rate > 0)
        std::printf(", max %d kbps", max_rate / 1000);
    std::printf(")\n");
    return 0;
}

int start_audio_only(video_recorder* r, const char* path, const char* encoder)
{
    *r = video_recorder{};
    r->audio_only = 1;
    int ret = alloc_output(&r->output, nullptr, path);
    if (ret < 0 || !r->output)
        ret = alloc_output(&r->output, "mp3", path);
    if (ret < 0) {
        *r = video_recorder{};
        return step_failed("alloc output context", ret);
    }
    if (!r->output) {
        *r = video_recorder{};
        return start_refused("no MP3 muxer");
    }
    ret = recorder_add_audio_stream_named(r, AV_CODEC_ID_MP3, 1, encoder);
    if (ret != 1) {
        video_recorder_finish(r);
        return step_failed("setup MP3 audio stream", ret == 0 ? AVERROR_ENCODER_NOT_FOUND : ret);
    }
    if ((ret = start_file(r, path)) < 0)
        return ret;
    r->recording = 1;
    staged = 0;
    start_live_clock(r);
    std::printf("[record_video] Audio-only recording started → %s (MP3)\n", path);
    return 0;
}

/* A start that failed, told to the user with the file and the reason. */
int report_start(const char* path, int ret)
{
    if (ret != 0)
        gui_error("Couldn't start recording %s: %s", path ? path : "(no file)",
                  start_reason[0] ? start_reason : av_text(ret));
    return ret;
}

} // namespace

int recorder_init_named(video_recorder* r, const char* path, int width, int height, int fps,
                        int with_audio, int clip, const encoder_settings* settings,
                        const char* video_encoder)
{
    start_reason[0] = '\0';
    return report_start(
        path, start_video(r, path, width, height, fps, with_audio, clip, settings, video_encoder));
}

int recorder_init_audio_only_named(video_recorder* r, const char* path, const char* encoder)
{
    start_reason[0] = '\0';
    return report_start(path, start_audio_only(r, path, encoder));
}

extern "C" {

int video_recorder_init(video_recorder* r, const char* path, int width, int height, int fps,
                        int with_audio, int clip, const encoder_settings* settings)
{
    return recorder_init_named(r, path, width, height, fps, with_audio, clip, settings, nullptr);
}

int video_recorder_init_audio_only(video_recorder* r, const char* path)
{
    return recorder_init_audio_only_named(r, path, nullptr);
}

int video_recorder_add_audio_stream(video_recorder* r, int codec_id, int required)
{
    return recorder_add_audio_stream_named(r, codec_id, required, nullptr);
}

void video_recorder_push_pcm(video_recorder* r, const float* frames, int frame_count, int channels,
                             int rate)
{
    if (!r || !r->recording || !r->has_audio || !r->audio_queue.frames || frame_count <= 0 ||
        !frames || !r->queue_mutex)
        return;
    const int step = channels < 1 ? 1 : channels;
    SDL_LockMutex(r->queue_mutex);
    stereo_fifo& q = r->audio_queue;
    r->queue_rate = rate < 1 ? kRecordRate : rate;
    for (int i = 0; i < frame_count; i++) {
        if (q.count >= q.capacity) {
            q.read = (q.read + 1) % q.capacity;
            q.count--;
        }
        const float* in = frames + (size_t)i * step;
        q.frames[2 * q.write] = in[0];
        q.frames[2 * q.write + 1] = step == 1 ? in[0] : in[1];
        q.write = (q.write + 1) % q.capacity;
        q.count++;
    }
    r->queue_channels = kRecordChannels;
    SDL_UnlockMutex(r->queue_mutex);
}

void video_recorder_tap(video_recorder* r, const float* frames, int frame_count, int channels,
                        int rate)
{
    if (!r || !r->queue_mutex || frame_count <= 0)
        return;
    const int64_t now = av_gettime_relative();
    SDL_LockMutex(r->queue_mutex);
    last_push_first = pushed_total;
    last_push_us = now;
    pushed_total += frame_count;
    SDL_UnlockMutex(r->queue_mutex);
    video_recorder_push_pcm(r, frames, frame_count, channels, rate);
}

int video_recorder_write_audio_packets(video_recorder* r, AVFrame* frame)
{
    int ret = avcodec_send_frame(r->audio_encoder, frame);
    if (ret < 0)
        return ret;
    for (;;) {
        ret = avcodec_receive_packet(r->audio_encoder, r->audio_packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0)
            return ret;
        av_packet_rescale_ts(r->audio_packet, r->audio_encoder->time_base,
                             r->audio_stream->time_base);
        r->audio_packet->stream_index = r->audio_stream->index;
        ret = av_interleaved_write_frame(r->output, r->audio_packet);
        av_packet_unref(r->audio_packet);
        if (ret < 0)
            return ret;
    }
}

int video_recorder_encode_audio_frames(video_recorder* r, int flush)
{
    const int fs = r->audio_frame_size > 0 ? r->audio_frame_size : kFallbackFrameSize;
    for (;;) {
        const int s = staged;
        if (s < fs && (s < 1 || !flush))
            return 0;
        const int n = std::min(s, fs);
        if (av_frame_make_writable(r->audio_frame) < 0 || fill_audio_frame(r, n, fs) < 0)
            return -1;
        r->audio_frame->nb_samples = fs;
        r->audio_frame->pts = r->audio_pts;
        r->audio_pts += fs;
        wrote_media = true;
        const int ret = video_recorder_write_audio_packets(r, r->audio_frame);
        if (ret < 0)
            return ret;
        std::memmove(staging, staging + kRecordChannels * n,
                     sizeof(float) * kRecordChannels * (size_t)(s - n));
        staged = s - n;
        if (flush && s < fs)
            return 0;
    }
}

int video_recorder_drain_audio(video_recorder* r, int flush)
{
    if (!r->has_audio || !r->audio_encoder || !r->audio_frame)
        return 0;
    float chunk[kDrainChunk * kRecordChannels];
    for (;;) {
        SDL_LockMutex(r->queue_mutex);
        const int count = r->audio_queue.count;
        const int rate = r->queue_rate > 0 ? r->queue_rate : kRecordRate;
        SDL_UnlockMutex(r->queue_mutex);

        if (count == 0) {
            if (!flush)
                return 0;
            while (r->resampler) {
                int ret = staged == kStagingFrames ? video_recorder_encode_audio_frames(r, 0) : 0;
                if (ret < 0)
                    return ret;
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(staging + kRecordChannels * staged)};
                const int got = swr_convert(r->resampler, out, kStagingFrames - staged, nullptr, 0);
                if (got <= 0)
                    break;
                staged += got;
            }
            int ret = video_recorder_encode_audio_frames(r, 1);
            if (ret >= 0)
                ret = video_recorder_write_audio_packets(r, nullptr);
            staged = 0;
            return ret < 0 ? ret : 0;
        }

        const int take = std::min(count, kDrainChunk);
        SDL_LockMutex(r->queue_mutex);
        stereo_fifo& q = r->audio_queue;
        const int64_t chunk_us = last_push_us + (pushed_total - q.count - last_push_first) *
                                                    1000000 / (rate > 0 ? rate : kRecordRate);
        /* Sound pushed other than by the tap carries no time of its own. */
        const bool stamped = pushed_total > 0;
        for (int i = 0; i < take; i++) {
            chunk[2 * i] = q.frames[2 * q.read];
            chunk[2 * i + 1] = q.frames[2 * q.read + 1];
            q.read = (q.read + 1) % q.capacity;
        }
        q.count -= take;
        SDL_UnlockMutex(r->queue_mutex);

        if (!r->resampler || resampler_in_rate != rate) {
            swr_free(&r->resampler);
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, kRecordChannels);
            if (swr_alloc_set_opts2(&r->resampler, &stereo, AV_SAMPLE_FMT_FLT, r->audio_rate,
                                    &stereo, AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
                (live_clock && !follow_wall_clock(r->resampler)) || swr_init(r->resampler) < 0) {
                swr_free(&r->resampler);
                std::fprintf(stderr, "[record_video] swr_init for audio failed\n");
                return -1;
            }
            resampler_in_rate = rate;
        }
        int ret = staged == kStagingFrames ? video_recorder_encode_audio_frames(r, 0) : 0;
        if (ret < 0)
            return ret;
        if (live_clock && stamped) {
            /* Where the chunk belongs, in 1 / (in rate x out rate) units. */
            const int64_t at = av_rescale(chunk_us - live_start_us, rate, 1000000);
            swr_next_pts(r->resampler, at * r->audio_rate);
        }
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(staging + kRecordChannels * staged)};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(chunk)};
        const int got = swr_convert(r->resampler, out, kStagingFrames - staged, in, take);
        if (got < 0) {
            std::fprintf(stderr, "[record_video] swr_convert: %s\n", av_text(got));
            return got;
        }
        staged += got;
        /* The encoder's or the file's own code, so that a failed recording can
         * say why. */
        if ((ret = video_recorder_encode_audio_frames(r, 0)) < 0)
            return ret;
    }
}

int video_recorder_process_audio(video_recorder* r)
{
    if (!r->recording || !r->has_audio)
        return -1;
    int ret = video_recorder_drain_audio(r, 0);
    if (ret >= 0)
        ret = keep_file(r);
    return ret < 0 ? recorder_abort(r, ret) : 0;
}

int video_recorder_encode_frame(video_recorder* r, const uint8_t* rgba, int64_t pts_us)
{
    if (!r->recording)
        return -1;
    if (r->audio_only) {
        video_recorder_process_audio(r);
        return 0;
    }
    if (!rgba)
        return -1;
    int ret = av_frame_make_writable(r->yuv_frame);
    if (ret < 0)
        return recorder_abort(r, ret);
    const uint8_t* src[1] = {rgba};
    const int stride[1] = {r->width * 4};
    sws_scale(r->scaler, src, stride, 0, r->yuv_frame->height, r->yuv_frame->data,
              r->yuv_frame->linesize);
    const AVRational tb = r->video_encoder->time_base;
    /* Two pictures of one time (a redraw) or within one tick still go in, one
     * tick apart: encoders refuse timestamps that do not increase. */
    int64_t pts = av_rescale_q(pts_us, kMicroseconds, tb);
    pts = std::max(pts, last_video_pts == INT64_MIN ? pts : last_video_pts + 1);
    last_video_pts = pts;
    r->yuv_frame->pts = pts;
    wrote_media = true;
    if ((ret = write_video_packets(r, r->yuv_frame)) < 0)
        return recorder_abort(r, ret);
    if (r->has_audio && (ret = video_recorder_drain_audio(r, 0)) < 0)
        return recorder_abort(r, ret);
    if ((ret = keep_file(r)) < 0)
        return recorder_abort(r, ret);
    return 0;
}

int video_recorder_finish(video_recorder* r)
{
    if (!r)
        return 0;
    if (!r->output && !r->video_encoder && !r->audio_encoder) {
        *r = video_recorder{};
        return 0;
    }
    /* The tap is cleared only once no tap call runs, so the queue may go. */
    audio_set_recording_tap(nullptr, nullptr);
    const bool was_recording = r->recording != 0;
    const bool audio_only = r->audio_only != 0;
    /* Failures from here on cannot end the recording twice. */
    r->recording = 0;
    if (!was_recording) {
        release(r);
        return 0;
    }
    /* Every step runs even after one failed, so the file keeps what it can;
     * the first failure is the one told. */
    int err = 0;
    auto keep_first = [&err](int ret) {
        if (ret < 0 && err == 0)
            err = ret;
    };
    if (r->has_audio)
        keep_first(video_recorder_drain_audio(r, 1));
    if (r->video_encoder)
        keep_first(write_video_packets(r, nullptr));
    keep_first(av_write_trailer(r->output));
    const std::string path = output_name(r);
    if (r->output->pb) {
        avio_flush(r->output->pb);
        keep_first(r->output->pb->error);
        keep_first(avio_closep(&r->output->pb));
    }
    if (err == 0 && !same_file_at(path.c_str()))
        err = AVERROR(ENOENT);
    /* Without a whole fragment nothing in the file plays. */
    if (err < 0 && fragmented && same_file_at(path.c_str())) {
        if (whole_end > header_end)
            truncate(path.c_str(), whole_end);
        else
            unlink(path.c_str());
    }
    const bool empty = !wrote_media;
    release(r);
    if (err < 0) {
        if (!failure_reported)
            gui_error("Recording %s is not complete: %s", path.c_str(), av_text(err));
        failure_reported = true;
        return err;
    }
    if (failure_reported)
        return AVERROR_EXTERNAL;
    /* A recording ended before its first frame holds nothing to play. */
    if (empty) {
        unlink(path.c_str());
        SDL_Log("[record_video] Nothing was recorded; %s removed.", path.c_str());
        return 0;
    }
    SDL_Log("[record_video] %s finished and file finalized.",
            audio_only ? "Audio recording" : "Recording");
    return 0;
}

void recording_lock_res(void)
{
    if (g->res_locked)
        return;
    g->rec_res_locked = 1;
    g->rec_saved_res_opt = g->res_opt;
    g->res_locked = 1;
    g->res_opt = kResOptCustom;
}

void recording_restore_res(void)
{
    if (!g->rec_res_locked)
        return;
    g->rec_res_locked = 0;
    g->res_locked = 0;
    g->res_opt = g->rec_saved_res_opt;
    g->resize_stamp_ns = (int64_t)frame_clock_ns() - kResizeNowNs;
}

} // extern "C"
