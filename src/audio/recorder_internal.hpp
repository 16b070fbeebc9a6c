/* recorder_internal.hpp - the recorder's starts with a named encoder instead
 * of the usual choice (NULL keeps it): the fallbacks (MPEG-4 video, libshine
 * MP3) are reachable on a machine that has the preferred encoders too.
 */
#ifndef LX_AUDIO_RECORDER_INTERNAL_HPP
#define LX_AUDIO_RECORDER_INTERNAL_HPP

#include "audio/recorder.h"

int recorder_init_named(video_recorder* r, const char* path, int width, int height, int fps,
                        int with_audio, int clip, const encoder_settings* settings,
                        const char* video_encoder);
int recorder_init_audio_only_named(video_recorder* r, const char* path, const char* encoder);
int recorder_add_audio_stream_named(video_recorder* r, int codec_id, int required,
                                    const char* encoder);

#endif
