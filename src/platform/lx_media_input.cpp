/* lx_media_input.cpp - FFmpeg inputs restricted to the file protocol. */
#include "platform/lx_media_input.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/lx_files.h"

extern "C" {

AVFormatContext* lx_open_local_media(const char* path)
{
    if (!path)
        return nullptr;
    /* FFmpeg's file protocol opens with a plain open, which waits for ever on a
     * FIFO with no writer: only a regular file goes on to it. */
    const int fd = lx_open_regular_file(path);
    if (fd < 0)
        return nullptr;
    close(fd);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const std::string url = std::string("file:") + path;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, url.c_str(), nullptr, &opts) < 0)
        fmt = nullptr;
    av_dict_free(&opts);
    return fmt;
}

void lx_register_input_devices(void)
{
    static std::once_flag once;
    std::call_once(once, avdevice_register_all);
}

} // extern "C"
