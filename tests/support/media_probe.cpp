/* media_probe.cpp - decodes a whole file for the tests' checks. */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

#include "support/media_probe.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// One open decoder and the index of the stream it reads. stream stays -1 until open_decoder
// succeeds, which is how the callers tell whether there is anything to decode.
struct Decoder {
    AVCodecContext* ctx = nullptr;
    int stream = -1;
    bool keep_pixels = true;
    ~Decoder() { avcodec_free_context(&ctx); }
};

bool open_decoder(AVFormatContext* fmt, int index, Decoder* d)
{
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec || !(d->ctx = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(d->ctx, par) < 0 || avcodec_open2(d->ctx, codec, nullptr) < 0)
        return false;
    // libavcodec needs the packets' time base to move a frame's time forward when it trims samples
    // from the frame's start.
    d->ctx->pkt_timebase = fmt->streams[index]->time_base;
    d->stream = index;
    return true;
}

void take_picture(media_probe* p, const AVFrame* f, AVRational tb, bool keep_pixels)
{
    // Source and target sizes are equal, so this converts only the pixel format.
    SwsContext* sws =
        sws_getContext(f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                       AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    probe_picture pic;
    pic.pts_us = av_rescale_q(f->best_effort_timestamp, tb, kMicroseconds);
    pic.rgba.resize((size_t)f->width * f->height);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(pic.rgba.data())};
    const int stride[1] = {f->width * 4};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
    // Averages the three colour bytes and leaves out alpha: a pure red picture gives 255 / 765,
    // about 0.33. This has to come before the pixels are dropped below.
    double sum = 0.0;
    for (const uint32_t c : pic.rgba)
        sum += (double)((c & 0xFFu) + (c >> 8 & 0xFFu) + (c >> 16 & 0xFFu));
    pic.brightness = pic.rgba.empty() ? 0.0 : sum / (3.0 * 255.0 * (double)pic.rgba.size());
    if (!keep_pixels)
        pic.rgba = {};
    p->pictures.push_back(std::move(pic));
}

void take_sound(media_probe* p, AVFrame* f, AVRational tb)
{
    /* Sound before time 0 (an encoder's priming that a fragmented MP4 keeps at
     * negative times instead of cutting it with an edit list) is not played. */
    int skip = 0;
    // skip counts the stereo frames before time 0, capped at the piece's length. With a time base
    // of 1/48000, a 1024-frame piece at -480 skips 480, and one at -1500 is dropped whole.
    if (f->best_effort_timestamp != AV_NOPTS_VALUE && f->best_effort_timestamp < 0)
        skip = (int)std::min<int64_t>(f->nb_samples, av_rescale_q(-f->best_effort_timestamp, tb,
                                                                  AVRational{1, f->sample_rate}));
    if (skip == f->nb_samples)
        return;
    /* A piece without a time follows on from the one before it. */
    const int64_t frame = p->audio_frames();
    // The mark is made before the samples are appended, so frame is the index where this piece
    // will start. Its time is moved on by the skipped part: -480 at 48000 Hz is -10000 us, plus
    // 10000 us, giving 0.
    p->sound_marks.push_back(
        {frame, f->best_effort_timestamp != AV_NOPTS_VALUE
                    ? av_rescale_q(f->best_effort_timestamp, tb, kMicroseconds) +
                          (int64_t)skip * 1000000 / f->sample_rate
                    : probe_sound_time_us(*p, frame)});
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    SwrContext* swr = nullptr;
    // The rate is the same on both sides, so only layout and sample format change, and skip,
    // counted in input frames, also holds for the output.
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                        (AVSampleFormat)f->format, f->sample_rate, 0, nullptr);
    swr_init(swr);
    const size_t at = p->samples.size();
    p->samples.resize(at + 2 * (size_t)f->nb_samples);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(p->samples.data() + at)};
    const int got =
        swr_convert(swr, out, f->nb_samples, (const uint8_t**)f->extended_data, f->nb_samples);
    const int kept = std::max(0, got - skip);
    // Moves the kept frames down over the skipped ones. With skip 480 of 1024, 544 frames move to
    // at and the vector then grows by 1088 floats in total.
    std::copy_n(p->samples.begin() + (ptrdiff_t)(at + 2 * (size_t)skip), 2 * (size_t)kept,
                p->samples.begin() + (ptrdiff_t)at);
    p->samples.resize(at + 2 * (size_t)kept);
    swr_free(&swr);
    p->audio_rate = f->sample_rate;
}

// Sends one packet and collects every frame the decoder has ready, since one packet may yield none
// or several. A null pkt marks the end of the stream and brings out the frames held back. A packet
// the decoder rejects is passed over without failing the probe.
void drain(media_probe* p, Decoder& d, AVFrame* f, AVRational tb, const AVPacket* pkt)
{
    if (!d.ctx || avcodec_send_packet(d.ctx, pkt) < 0)
        return;
    while (avcodec_receive_frame(d.ctx, f) >= 0) {
        if (d.ctx->codec_type == AVMEDIA_TYPE_VIDEO)
            take_picture(p, f, tb, d.keep_pixels);
        else
            take_sound(p, f, tb);
        av_frame_unref(f);
    }
}

} // namespace

// The pointer goes into streams, so it holds only while that vector is unchanged; null when no
// stream has this type.
const probe_stream* media_probe::first(int type) const
{
    for (const probe_stream& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

// at() throws when the picture does not exist or its pixels were not kept. It checks only the
// combined index, so x must be below width: with width 4, (5, 0) reads the pixel at (1, 1).
uint32_t media_probe::pixel(size_t picture, int x, int y) const
{
    return pictures.at(picture).rgba.at((size_t)y * width + x);
}

// On failure the result comes back with opened false and no streams. Otherwise every stream is
// listed, but only the first video and the first audio stream whose decoder opens are decoded.
media_probe media_probe_file(const std::string& path, bool keep_pixels)
{
    media_probe p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return p;
    }
    p.opened = true;
    Decoder video, audio;
    video.keep_pixels = keep_pixels;
    for (unsigned i = 0; i < fmt->nb_streams; i++) {
        const AVStream* st = fmt->streams[i];
        probe_stream s;
        s.type = st->codecpar->codec_type;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.profile = st->codecpar->profile;
        s.avg_rate_num = st->avg_frame_rate.num;
        s.avg_rate_den = st->avg_frame_rate.den;
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sample_rate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        p.streams.push_back(s);
        if (s.type == AVMEDIA_TYPE_VIDEO && video.stream < 0 && open_decoder(fmt, (int)i, &video)) {
            p.width = s.width;
            p.height = s.height;
        }
        if (s.type == AVMEDIA_TYPE_AUDIO && audio.stream < 0)
            open_decoder(fmt, (int)i, &audio);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int ret;
    while ((ret = av_read_frame(fmt, pkt)) >= 0) {
        // Packets of other streams, such as subtitles, fall to audio here and are then dropped by
        // the index check.
        Decoder& d = pkt->stream_index == video.stream ? video : audio;
        if (pkt->stream_index == d.stream)
            drain(&p, d, f, fmt->streams[d.stream]->time_base, pkt);
        av_packet_unref(pkt);
    }
    // The loop also ends on a read error; what was decoded until then is kept.
    p.read_to_end = ret == AVERROR_EOF;
    // Decoders hold frames back, for example to reorder pictures, so both are flushed. This must
    // precede closing fmt, which owns the time bases.
    if (video.stream >= 0)
        drain(&p, video, f, fmt->streams[video.stream]->time_base, nullptr);
    if (audio.stream >= 0)
        drain(&p, audio, f, fmt->streams[audio.stream]->time_base, nullptr);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return p;
}

int64_t probe_sound_time_us(const media_probe& p, int64_t frame)
{
    // Marks are in rising frame order, so the piece holding frame is the one just before the first
    // mark beyond it. With marks {0, 0} and {1024, 30000} at 48000 Hz, frame 1504 is 480 frames
    // into the second: 30000 + 10000 = 40000 us. Without marks, time counts from 0.
    auto after = std::upper_bound(p.sound_marks.begin(), p.sound_marks.end(), frame,
                                  [](int64_t f, const probe_sound_mark& m) { return f < m.frame; });
    const probe_sound_mark m = after == p.sound_marks.begin() ? probe_sound_mark{} : *(after - 1);
    const int rate = p.audio_rate > 0 ? p.audio_rate : 1;
    return m.pts_us + (frame - m.frame) * 1000000 / rate;
}

// The range is not checked: from must be at least 0 and to at most audio_frames(). An empty range
// gives 0.
double probe_rms(const media_probe& p, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t i = from; i < to; i++)
        sum += (double)p.samples[2 * i] * p.samples[2 * i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

int probe_zero_crossings(const media_probe& p, int64_t from, int64_t to)
{
    int n = 0;
    // Each step compares a sample with the one before it, so starting at from + 1 keeps both in
    // the range. Zero counts as positive: -0.5, 0, 0.5 is one crossing, not two.
    for (int64_t i = from + 1; i < to; i++)
        n += (p.samples[2 * i - 2] < 0.0f) != (p.samples[2 * i] < 0.0f);
    return n;
}
