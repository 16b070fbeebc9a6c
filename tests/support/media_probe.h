/* media_probe.h - what a test needs to know about a media file the program
 * wrote: its streams (codec, profile, rates, sizes), every decoded picture as
 * RGBA8 with its time, and the decoded sound as interleaved stereo float.
 * Read with libavformat/libavcodec; the file is read to its end.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct probe_stream {
    int type = -1; /* AVMEDIA_TYPE_VIDEO / AVMEDIA_TYPE_AUDIO */
    std::string codec;
    int profile = -1;
    int avg_rate_num = 0, avg_rate_den = 0; /* the stream's average frame rate */
    int width = 0, height = 0;
    int sample_rate = 0, channels = 0;
};

struct probe_picture {
    int64_t pts_us = 0;
    std::vector<uint32_t> rgba; /* width x height, top row first */
};

struct media_probe {
    bool opened = false;
    bool read_to_end = false; /* demuxing ended at the end of the file, not on an error */
    std::vector<probe_stream> streams;
    int width = 0, height = 0; /* of the first video stream */
    std::vector<probe_picture> pictures;
    int audio_rate = 0;
    std::vector<float> samples; /* stereo frames of the first audio stream */

    const probe_stream* first(int type) const;
    int64_t audio_frames() const { return (int64_t)samples.size() / 2; }
    /* The picture's pixel at (x, y from the top) as 0xAABBGGRR. */
    uint32_t pixel(size_t picture, int x, int y) const;
};

media_probe media_probe_file(const std::string& path);

/* Root mean square of the left channel over frames [from, to). */
double probe_rms(const media_probe& p, int64_t from, int64_t to);
/* Sign changes of the left channel over frames [from, to): twice the frequency
 * times the length for a sine. */
int probe_zero_crossings(const media_probe& p, int64_t from, int64_t to);
