/* actions.h - what the user's commands do, apart from the windows that offer
 * them: pausing, resuming and moving playback, live recording, the clip
 * export's start, screenshots, and the names of the files these write.
 *
 * Nothing here draws. Windows and the shell call these; a failure reaches the
 * user through gui_error. Main thread only.
 */
#ifndef LX_ACTIONS_ACTIONS_H
#define LX_ACTIONS_ACTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* ---- playback ------------------------------------------------------------- */

/* Pauses running playback: videos, music, sound shaders and live inputs stop,
 * and the shader time holds from now on (frame_pause_begin). 1 when playback
 * ran, which the caller keeps to resume only a playback it stopped; 0, with
 * nothing changed, when it was paused already. */
int playback_pause(void);
/* Playback runs again: the time spent paused is left out of the next step and
 * the media the slots play sound again (sync_active_audio). */
void playback_resume(void);
/* Moves the picture to shader time t: waits for the frame in flight (it adds
 * its step to iTime), writes iTime, pauses running playback when pause is
 * nonzero, moves the sound shaders to t and asks for one frame at t. */
void playback_set_time(float t, int pause);

/* ---- live recording ------------------------------------------------------- */

/* Starts a live recording into recording_dir named after slot_name and shader
 * time t: an MP3 of the played mix when record_audio_only is set, else an MP4
 * of the displayed pass with the resolution locked. 1 when it started; 0 when
 * not, the reason told through gui_error. */
int record_start(const char* slot_name, float t);
/* Ends the live recording and gives the resolution back. */
void record_stop(void);

/* ---- clip export ---------------------------------------------------------- */

/* Starts the clip export the Export Clip dialog describes (g->clip.export_ui,
 * clamped and stored back): opens the recorder on the clip file in
 * recording_dir, locks the resolution, pauses playback, positions videos,
 * music and sound shaders for the first frame and hands over to the export
 * driver. 0 with "Failed to start clip export" reported when the recorder
 * cannot start (nothing else changes). */
LX_API int clip_export_start(void);
/* Which sound sources an export of the enabled slots would include: sound
 * shaders, playing music files, the displayed slot's playing videos with
 * sound. Each out pointer may be NULL; 1 when any is set. */
LX_API int clip_audio_sources(int* shaders, int* music, int* video);

/* ---- screenshots ---------------------------------------------------------- */

/* Writes the displayed pass (iResolution's size, pixels as RGBA8 words) to
 * "<dir>/<name>_Time_<iTime>s_Frame_<iFrame>.png". A failure to write is reported
 * through gui_error and leaves no file behind. */
LX_API void save_screenshot(const char* dir, const char* name, const uint32_t* pixels);
/* Writes the six Cube A faces the same way, named "..._<face>.png" for face 0..5;
 * nothing when Cube A has no pixels. */
LX_API void save_cubemap_faces(const char* dir, const char* name);
/* Asks for a screenshot of the displayed pass, or with cube_faces for the six
 * Cube A faces, at the main loop's next turn with no frame in flight. */
void screenshot_request(int cube_faces);
/* Saves what was asked for into screenshot_dir, named after the displayed
 * slot; the main loop calls it while no frame is in flight. */
void screenshot_serve(void);

/* ---- names of the files written ------------------------------------------- */

/* What the program writes into the screenshot and recording folders. */
typedef enum output_kind {
    OUTPUT_SCREENSHOT,      /* <slot>_Time_<t>s_Frame_<n>.png */
    OUTPUT_CUBE_FACE,       /* <slot>_Time_<t>s_Frame_<n>_<face>.png */
    OUTPUT_RECORDING,       /* <slot>_Time_<t>s_<date-time>.mp4 */
    OUTPUT_AUDIO_RECORDING, /* <slot>_Time_<t>s_<date-time>.mp3 */
    OUTPUT_CLIP,            /* <slot>_t<start>_<length>s_<fps>fps_<date-time>.mp4 */
    OUTPUT_KIND_COUNT
} output_kind;

/* The folders those files go to. */
typedef enum output_folder {
    OUTPUT_FOLDER_SHOTS,
    OUTPUT_FOLDER_RECORDINGS,
    OUTPUT_FOLDER_COUNT
} output_folder;

/* The values a name is made of; a kind uses only its own. */
typedef struct output_name {
    output_kind kind;
    const char* slot; /* the slot's name; NULL: "" */
    double time;      /* shader time; a clip's start */
    double length;    /* a clip's length in seconds */
    int32_t frame;    /* iFrame */
    int32_t face;     /* Cube A face 0..5 */
    int32_t fps;      /* a clip's frame rate */
    int64_t when;     /* the date-time, as seconds since the epoch shown in local
                         time ("%F-%H-%M-%S"; empty when localtime cannot give it) */
} output_name;

/* "<dir>/<file name>" for n into out (dir NULL: "."); 1, or 0 when it does not
 * fit in size bytes (a path is never cut short) or the kind is unknown. */
int output_path_make(char* out, size_t size, const char* dir, const output_name* n);
/* 1 when file_name (without a folder) is a name output_path_make gives the
 * files of folder (an output_folder), whatever the slot's name; else 0. */
int output_name_matches(int folder, const char* file_name);

LX_END_DECLS

#endif
