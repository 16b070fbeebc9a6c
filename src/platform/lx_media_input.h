/* lx_media_input.h - FFmpeg inputs opened on local files only.
 *
 * The name is always read as a file path (a "scheme:" at its front is part of
 * the name), and the file protocol is the only one the input, or any playlist
 * or list inside it, may open: no media file reaches a network.
 */
#ifndef LX_PLATFORM_LX_MEDIA_INPUT_H
#define LX_PLATFORM_LX_MEDIA_INPUT_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

struct AVFormatContext;

/* The opened input (avformat_close_input frees it), NULL when it cannot be
 * opened or path is not a regular file. */
LX_API struct AVFormatContext* lx_open_local_media(const char* path);

/* Registers FFmpeg's input devices (cameras, screen grabbers, lavfi) once per
 * process; safe from any thread. */
LX_API void lx_register_input_devices(void);

LX_END_DECLS

#endif
