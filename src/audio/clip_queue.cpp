/* clip_queue.cpp - clip queues: during a clip export a video's decoder thread
 * copies the sound it decodes into its source's queue (audio_feed_pcm), and the
 * export takes exactly the frames each exported frame needs.
 *
 * Main thread, except the decoder threads' pushes and audio_clip_queue_disable,
 * which may come from any thread. Lock order: table -> clip_mutex.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "audio/audio_internal.hpp"
#include "audio/clip_export.h"
#include "platform/lx_time.h"

namespace {

audio_manager& M = g_audio_manager;

/* How often a take that finds the queue short looks again, and the pause in
 * between: about 100 ms for the decoder thread to catch up before the export
 * goes on with a gap of silence. */
constexpr int kTakeRounds = 101;
constexpr uint64_t kTakePauseNs = LX_NS_PER_MS;

static_assert(CLIP_QUEUE_FRAMES == AUDIO_CLIP_QUEUE_FRAMES, "one clip queue size");

/* Empties the queue and sets its flag, under its mutex. */
void clip_queue_reset(audio_source* s, int enabled)
{
    SDL_LockMutex(s->clip_mutex);
    s->clip_queue.read = s->clip_queue.write = s->clip_queue.count = 0;
    s->clip_enabled = enabled;
    SDL_UnlockMutex(s->clip_mutex);
}

/* One take: adds up to want frames times v into mix, under the mutex. -1 when
 * the queue has been disabled meanwhile, else the frames taken. */
int clip_queue_take(audio_source* s, float* mix, int want, float v)
{
    SDL_LockMutex(s->clip_mutex);
    stereo_fifo& q = s->clip_queue;
    if (!s->clip_enabled) {
        SDL_UnlockMutex(s->clip_mutex);
        return -1;
    }
    const int n = std::min(want, q.count);
    for (int j = 0; j < n; j++) {
        const float* in = q.frames + (size_t)q.read * 2;
        mix[(size_t)j * 2] += v * in[0];
        mix[(size_t)j * 2 + 1] += v * in[1];
        q.read = (q.read + 1) % q.capacity;
    }
    q.count -= n;
    SDL_UnlockMutex(s->clip_mutex);
    return n;
}

} // namespace

extern "C" {

void audio_clip_queue_enable(int key)
{
    audio_source* s = audio_find_source(key);
    if (!s)
        return;
    SDL_mutex* made_mutex = s->clip_mutex ? nullptr : SDL_CreateMutex();
    float* made_frames = s->clip_queue.frames
                             ? nullptr
                             : static_cast<float*>(std::calloc(
                                   (size_t)CLIP_QUEUE_FRAMES * AUDIO_CHANNELS, sizeof(float)));
    {
        /* The decoder thread reads both pointers under the table lock. */
        audio_table_guard table;
        if (made_mutex)
            s->clip_mutex = made_mutex;
        if (made_frames) {
            s->clip_queue.frames = made_frames;
            s->clip_queue.capacity = CLIP_QUEUE_FRAMES;
        }
    }
    if (!s->clip_mutex || !s->clip_queue.frames)
        return;
    clip_queue_reset(s, 1);
}

void audio_clip_queue_disable(int key)
{
    /* Any thread may end a take this way: the lookup is made under the table lock. */
    audio_table_guard table;
    audio_source* s = audio_find_source(key);
    if (s && s->clip_mutex)
        clip_queue_reset(s, 0);
}

void audio_clip_queue_disable_all(void)
{
    for (int i = 0; i < M.count; i++)
        if (M.sources[i].clip_mutex)
            clip_queue_reset(&M.sources[i], 0);
}

int audio_video_mix_pcm(int key, float* mix, int count)
{
    audio_source* s = audio_find_source(key);
    if (!s || !mix || count <= 0 || !s->clip_mutex || !s->clip_queue.frames ||
        s->clip_queue.capacity <= 0)
        return 0;
    /* Volume only: a muted video, or a muted program, still goes into the file. */
    const float v = s->volume;
    int taken = 0;
    for (int round = 0; round < kTakeRounds; round++) {
        if (round > 0)
            lx_delay_ns(kTakePauseNs);
        const int n = clip_queue_take(s, mix + (size_t)taken * 2, count - taken, v);
        if (n < 0)
            break;
        taken += n;
        if (taken == count)
            break;
    }
    return taken;
}

} // extern "C"
