/* media_av_files.cpp - video and music files as channel-source entries: one
 * picture decoded with FFmpeg at a time into a video, with the file's size, rate
 * and duration, and the shared music icon with a music file's duration.
 *
 * Inputs are local files only: every open goes through the file protocol and
 * allows nothing else, so no path (or playlist inside a file) reaches the
 * network. The live video and music channels that play these files are not here.
 */
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "media/media.h"
#include "platform/lx_media_input.h"

namespace {

constexpr double kVideoPreviewAt = 10.0;
/* Frames whose time is this close below the target still count as reaching it. */
constexpr double kTimeSlack = 0.001;
/* Room after the last row for scalers that write whole vectors. */
constexpr size_t kBlockSlack = 64;

/* To the nearest whole number, halves up (a rate or a duration in seconds). */
int avfile_round(double s) { return (int)(s + 0.5); }

/* One extraction: the input, its video decoder and the result block, released
 * together however the search ends. */
struct ThumbDecoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    uint8_t* block = nullptr;
    uint8_t* dst[4] = {};
    int dst_linesize[4] = {};
    int stream = -1;
    AVRational time_base{0, 1};
    int width = 0, height = 0;

    ThumbDecoder() = default;
    ThumbDecoder(const ThumbDecoder&) = delete;
    ThumbDecoder& operator=(const ThumbDecoder&) = delete;
    ~ThumbDecoder()
    {
        std::free(block);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }

    /* Steps shared by both extractions: input, first video stream, decoder, the
     * record's rate and duration, and the block of the stream's size. */
    bool open(const char* path, video_thumbnail* out, bool report)
    {
        fmt = lx_open_local_media(path);
        if (!fmt) {
            if (report)
                std::fprintf(stderr, "[thumbnail] Failed to open %s\n", path);
            return false;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            return false;
        for (unsigned i = 0; i < fmt->nb_streams && stream < 0; i++)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                stream = (int)i;
        if (stream < 0)
            return false;
        const AVStream* st = fmt->streams[stream];
        /* The header's size decides the block: refuse what no picture can be
         * before anything is allocated for it. */
        width = st->codecpar->width;
        height = st->codecpar->height;
        if (av_image_check_size((unsigned)width, (unsigned)height, 0, nullptr) < 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || !(dec = avcodec_alloc_context3(codec)) ||
            avcodec_parameters_to_context(dec, st->codecpar) < 0)
            return false;
        /* One thread: decoder threads would hold frames back and cost more to start
         * than the few hundred frames of a search take to decode. */
        dec->thread_count = 1;
        if (avcodec_open2(dec, codec, nullptr) < 0)
            return false;

        time_base = st->time_base;
        out->duration =
            fmt->duration != AV_NOPTS_VALUE ? (double)fmt->duration / AV_TIME_BASE : 0.0;
        const AVRational r = st->avg_frame_rate;
        out->fps = r.num > 0 && r.den > 0 ? (double)r.num / r.den : 30.0;

        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        block = static_cast<uint8_t*>(std::malloc((size_t)width * height * 4 + kBlockSlack));
        return pkt && frame && block &&
               av_image_fill_arrays(dst, dst_linesize, block, AV_PIX_FMT_RGBA, width, height, 1) >=
                   0;
    }

    /* Backward to the keyframe at or before `at` seconds; the decoder forgets
     * what it held. */
    bool seek(double at)
    {
        if (time_base.num <= 0 || time_base.den <= 0)
            return false;
        const int64_t ts = (int64_t)(at * time_base.den / time_base.num);
        if (av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(dec);
        return true;
    }

    /* Back to the start; a stream without timestamps goes back by bytes. */
    bool rewind()
    {
        if (seek(0.0))
            return true;
        if (av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) < 0)
            return false;
        avcodec_flush_buffers(dec);
        return true;
    }

    /* The frame into the block at the stream's size. A stream may change size
     * or pixel format midway, so the scaler follows each frame. */
    bool scale(const AVFrame* f)
    {
        if (f->format < 0 ||
            av_image_check_size((unsigned)f->width, (unsigned)f->height, 0, nullptr) < 0)
            return false;
        sws =
            sws_getCachedContext(sws, f->width, f->height, (AVPixelFormat)f->format, width, height,
                                 AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        return sws && sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dst_linesize) > 0;
    }

    /* Decodes from the current position until a frame at or after `at` seconds
     * (any frame when at < 0) has been scaled into the block. At the end of the input
     * the decoder is drained: a short clip's only frames may still be inside it. */
    bool take_frame(double at)
    {
        double t = 0.0;
        bool ended = false;
        while (!ended) {
            if (av_read_frame(fmt, pkt) < 0) {
                ended = true;
                if (avcodec_send_packet(dec, nullptr) < 0)
                    return false;
            } else {
                const bool mine = pkt->stream_index == stream;
                const int sent = mine ? avcodec_send_packet(dec, pkt) : 0;
                av_packet_unref(pkt);
                if (!mine || (sent < 0 && sent != AVERROR(EAGAIN)))
                    continue;
            }
            while (avcodec_receive_frame(dec, frame) >= 0) {
                int64_t ts = frame->pts;
                if (ts == AV_NOPTS_VALUE)
                    ts = frame->best_effort_timestamp;
                if (ts != AV_NOPTS_VALUE)
                    t = (double)ts * av_q2d(time_base);
                const bool hit = at < 0 || t >= at - kTimeSlack;
                const bool ok = hit && scale(frame);
                av_frame_unref(frame);
                if (ok)
                    return true;
            }
        }
        return false;
    }

    void hand_over(video_thumbnail* out)
    {
        out->pixels = block;
        out->width = width;
        out->height = height;
        block = nullptr;
    }
};

/* A file entry of w x h RGBA8 texels (taken over) without its preview. */
void avfile_fill_entry(channel_source* dst, uint8_t* px, int w, int h, int fps, int duration,
                       const char* path)
{
    dst->pixels = reinterpret_cast<uint32_t*>(px);
    dst->alt_pixels = nullptr;
    dst->width = w;
    dst->height = h;
    dst->depth = 1;
    dst->components = 4;
    dst->fps = fps;
    dst->duration = duration;
    std::snprintf(dst->path, sizeof dst->path, "%s", path);
    set_image_title_from_path(dst, path);
}

/* A static ABGR8888 preview of w x h RGBA8 texels, or NULL. */
SDL_Texture* avfile_make_preview(const uint8_t* px, int w, int h, bool opaque)
{
    SDL_Texture* t =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t)
        return nullptr;
    if (opaque)
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_UpdateTexture(t, nullptr, px, w * 4);
    return t;
}

} // namespace

extern "C" {

bool video_extract_thumbnail(const char* path, double at, video_thumbnail* out)
{
    if (!path || !out)
        return false;
    *out = video_thumbnail{};
    ThumbDecoder d;
    if (!d.open(path, out, true))
        return false;
    /* A known duration at or before `at` has no picture there: start at once. */
    const bool seeked = at > 0 && !(out->duration > 0 && out->duration <= at) && d.seek(at);
    bool found = d.take_frame(seeked ? at : -1.0);
    if (!found && d.rewind())
        found = d.take_frame(-1.0);
    if (!found) {
        *out = video_thumbnail{};
        return false;
    }
    d.hand_over(out);
    return true;
}

bool video_extract_thumbnail_keyframe(const char* path, double at, video_thumbnail* out)
{
    if (!path || !out)
        return false;
    *out = video_thumbnail{};
    ThumbDecoder d;
    if (!d.open(path, out, false))
        return false;
    if (at > 0)
        d.seek(at);
    if (!d.take_frame(-1.0)) {
        *out = video_thumbnail{};
        return false;
    }
    d.hand_over(out);
    return true;
}

int load_video(const char* path, channel_source* dst)
{
    video_thumbnail th;
    if (!dst || !video_extract_thumbnail(path, kVideoPreviewAt, &th)) {
        gui_error("Failed to load video: %s", path ? path : "");
        return 0;
    }
    SDL_Log("Loading video thumbnail %s", path);
    channel_source_free(dst);
    SDL_Texture* tex = avfile_make_preview(th.pixels, th.width, th.height, false);
    if (!tex) {
        std::free(th.pixels);
        SDL_Log("failed to create SDL texture: %s", SDL_GetError());
        return 0;
    }
    avfile_fill_entry(dst, th.pixels, th.width, th.height, avfile_round(th.fps),
                      avfile_round(th.duration), path);
    dst->preview_tex = tex;
    dst->preview_img = media_preview_image(tex, th.width, th.height);
    return 1;
}

int load_music_entry(const char* path, channel_source* dst)
{
    if (!path || !path[0] || !dst)
        return 0;
    if (!media_music_icon_ensure())
        return 0;
    AVFormatContext* fmt = lx_open_local_media(path);
    if (!fmt) {
        gui_error("Failed to open music: %s", path);
        return 0;
    }
    int duration = 0;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->duration != AV_NOPTS_VALUE)
        duration = avfile_round((double)fmt->duration / AV_TIME_BASE);
    avformat_close_input(&fmt);

    channel_source_free(dst);
    int w, h;
    const uint32_t* icon = media_music_icon(&w, &h);
    const size_t bytes = (size_t)w * h * 4;
    auto* px = static_cast<uint8_t*>(std::malloc(bytes));
    if (!px)
        return 0;
    std::memcpy(px, icon, bytes);
    avfile_fill_entry(dst, px, w, h, 0, duration, path);

    SDL_Texture* tex = avfile_make_preview(px, dst->width, dst->height, true);
    if (!tex) {
        SDL_Log("failed to create music SDL texture: %s", SDL_GetError());
        std::free(px);
        dst->pixels = nullptr;
        dst->width = dst->height = 0;
        return 0;
    }
    dst->preview_tex = tex;
    dst->preview_img = media_preview_image(tex, dst->width, dst->height);
    return 1;
}

} // extern "C"
