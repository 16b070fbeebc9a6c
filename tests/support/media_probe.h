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

/* Where a decoded piece of sound starts: its first stereo frame and its time. */
struct probe_sound_mark {
    int64_t frame = 0;
    int64_t pts_us = 0;
};

struct probe_picture {
    int64_t pts_us = 0;
    double brightness = 0.0;    /* mean of R, G and B, 0 black to 1 white */
    std::vector<uint32_t> rgba; /* width x height, top row first; empty unless kept */
};

struct media_probe {
    bool opened = false;
    bool read_to_end = false; /* demuxing ended at the end of the file, not on an error */
    std::vector<probe_stream> streams;
    int width = 0, height = 0; /* of the first video stream */
    std::vector<probe_picture> pictures;
    int audio_rate = 0;
    std::vector<float> samples;                /* stereo frames of the first audio stream */
    std::vector<probe_sound_mark> sound_marks; /* one per decoded audio frame, in order */

    const probe_stream* first(int type) const;
    int64_t audio_frames() const { return (int64_t)samples.size() / 2; }
    /* The picture's pixel at (x, y from the top) as 0xAABBGGRR. */
    uint32_t pixel(size_t picture, int x, int y) const;
};

/* keep_pixels false: the pictures' times and brightness only, for long files. */
media_probe media_probe_file(const std::string& path, bool keep_pixels = true);

/* The file's time of a stereo frame of samples, by the decoded piece it is in
 * (a gap between pieces' times counts). */
int64_t probe_sound_time_us(const media_probe& p, int64_t frame);
/* Root mean square of the left channel over frames [from, to). */
double probe_rms(const media_probe& p, int64_t from, int64_t to);
/* Sign changes of the left channel over frames [from, to): twice the frequency
 * times the length for a sine. */
int probe_zero_crossings(const media_probe& p, int64_t from, int64_t to);
