/* Channel media control: which sources sound and which shared inputs are wanted
 * for each play state, pause and play restoring exactly what played, restart, the
 * per-frame refresh (media step, staged channel times, webcam and capture frames),
 * releasing one channel's object by its code, the webcam reset, and the filter
 * and sRGB tables. The webcam and capture module's calls are wrapped (linker
 * --wrap) to record what they are told and to deliver frames. */
#include <optional>

#include "media/channel_media_env.h"

/* ---- doubles for the webcam and capture module ---------------------------- */

int webcam_wanted_seen = -1, screencap_wanted_seen = -1;
/* Set: the next update of an open view delivers a w x h frame. */
std::optional<std::pair<int, int>> deliver_frame;

// Both wrapped update calls share this body, with View as webcam_texture or screencap_texture.
// With deliver_frame empty it returns 0 and leaves the view untouched; otherwise it returns 1 with
// the view's buffer, serial and time brought up to date. It does not look at the view's open flag,
// so calling it only for open views is up to the code under test.
template <typename View> int deliver(View* v)
{
    if (!deliver_frame)
        return 0;
    const auto [w, h] = *deliver_frame;
    // The buffer is replaced only when the size changes, so repeated frames of one size keep the
    // same pixels pointer. On the first frame pixels is null, which free accepts. At four bytes a
    // pixel, a 6 x 4 frame takes 96 bytes, all zero.
    if (v->width != w || v->height != h) {
        std::free(v->pixels);
        v->pixels = static_cast<uint8_t*>(std::calloc((size_t)w * h, 4));
        v->width = w;
        v->height = h;
    }
    // These advance on every frame, even one of unchanged size. The fixed 0.5 differs from the
    // frame steps the tests pass, so a staged 0.5 can only have come from the view's own clock.
    v->serial++;
    v->time += 0.5;
    return 1;
}
extern "C" {
// Only the last value is kept. The initial -1 lets a test tell "never called" from "told 0".
void __wrap_webcam_set_output_active(int wanted) { webcam_wanted_seen = wanted; }
void __wrap_screencap_set_output_active(int wanted) { screencap_wanted_seen = wanted; }
int __wrap_webcam_texture_update(webcam_texture* w, int) { return deliver(w); }
int __wrap_screencap_texture_update(screencap_texture* c, int) { return deliver(c); }
}

namespace {

class Control : public MediaEnv {
  protected:
    // The recorders and deliver_frame are globals that outlive the fixture, so each test has to
    // start them afresh; a frame size left set by one test would otherwise be delivered in the
    // next.
    void SetUp() override
    {
        MediaEnv::SetUp();
        webcam_wanted_seen = screencap_wanted_seen = -1;
        deliver_frame.reset();
    }
    void TearDown() override
    {
        // The frame buffers came from calloc in deliver, so they are freed here by hand. Channels
        // that never got a frame hold null, which is harmless to free.
        for (shader_slot& s : shader_slots)
            for (int c = 0; c < CHANNELS_PER_SLOT; c++) {
                std::free(s.webcam_tex[c].pixels);
                std::free(s.screencap_tex[c].pixels);
            }
        MediaEnv::TearDown();
    }

    /* A GL texture in a free handle for channel c of slot k, adopting 1 x 1. */
    int give_texture(int k, int c)
    {
        // The slot stores h, the index into g->tex_handles, and not the GL name found there. Tests
        // go from one to the other with name_of(h).
        const int h = find_open_tex_hdl();
        glGenTextures(1, &g->tex_handles[h]);
        glBindTexture(GL_TEXTURE_2D, g->tex_handles[h]);
        uglTextureImage2D(g->tex_handles[h], 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          &one_texel);
        shader_slots[k].tex_handle[c] = h;
        return h;
    }
    // Its address matters more than its value: the texture keeps this pointer as its data, so
    // finding &one_texel there later proves that no frame has replaced it. Being a member, it
    // lives as long as the test does.
    uint32_t one_texel = 0;
};

vec2 quiet(int, float) { return vec2{0.0f, 0.0f}; }

// Compares whole objects byte by byte, so a field added to channel is covered without a change
// here.
bool same(const channel& a, const channel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Names the object a row sets up. Each kind uses a fixed channel of the slot: files 1, videos 2,
// the microphone 3, webcam and capture 0; a sound shader belongs to the slot itself.
enum class Kind { file, video, sound_shader, mic, webcam, screencap };

struct SyncRow {
    const char* what;
    Kind kind;
    int slot;              /* the displayed slot is Main */
    bool enabled, playing; /* the slot's enabled entry, the global play state */
    bool channel_playing, muted;
    bool sounds; /* the source plays (microphone, webcam, capture: wanted) */
};

TEST_F(Control, SyncActiveAudioDecidesWhatSoundsAndWhatIsWanted)
{
    // A file in an enabled buffer slot sounds, but a video there does not: compare "file in a
    // buffer slot" with "video of a buffer slot". Muting does not stop a source, so the muted rows
    // still expect it to play, only at gain 0.
    const SyncRow rows[] = {
        {"file playing", Kind::file, 0, true, true, true, false, true},
        {"file paused by its channel", Kind::file, 0, true, true, false, false, false},
        {"file while paused", Kind::file, 0, true, false, true, false, false},
        {"file in a slot not run", Kind::file, 2, false, true, true, false, false},
        {"file in a buffer slot", Kind::file, 2, true, true, true, false, true},
        {"file muted", Kind::file, 0, true, true, true, true, true},
        {"video shown", Kind::video, 0, true, true, true, false, true},
        {"video of a buffer slot", Kind::video, 1, true, true, true, false, false},
        {"video muted", Kind::video, 0, true, true, true, true, true},
        {"video paused", Kind::video, 0, true, true, false, false, false},
        {"video while paused", Kind::video, 0, true, false, true, false, false},
        {"sound shader running", Kind::sound_shader, 3, true, true, true, false, true},
        {"sound shader not run", Kind::sound_shader, 3, false, true, true, false, false},
        {"microphone shown", Kind::mic, 0, true, true, true, false, true},
        {"microphone paused", Kind::mic, 0, true, true, false, false, false},
        {"microphone while paused", Kind::mic, 0, true, false, true, false, false},
        {"webcam playing", Kind::webcam, 1, true, true, true, false, true},
        {"webcam paused", Kind::webcam, 1, true, true, false, false, false},
        {"webcam in a slot not run", Kind::webcam, 1, false, true, true, false, false},
        {"capture playing", Kind::screencap, 4, true, true, true, false, true},
        {"capture while paused", Kind::screencap, 4, true, false, true, false, false},
    };
    for (const SyncRow& r : rows) {
        SCOPED_TRACE(r.what);
        g->slot_enabled[r.slot] = r.enabled;
        g->playing = r.playing;
        shader_slot& s = shader_slots[r.slot];
        int key = 0;
        switch (r.kind) {
        case Kind::file:
            ASSERT_EQ(music_texture_open(&s.music_tex[1], music_file.c_str(), 1), 1);
            key = s.music_tex[1].audio_key;
            // The flag is written directly instead of through music_texture_pause, so the source
            // itself has not been told and only the sync can bring it into line.
            s.music_tex[1].playing = r.channel_playing;
            /* The channel's mute is its source's: sync leaves it alone. */
            music_texture_set_mute(&s.music_tex[1], r.muted);
            break;
        case Kind::video:
            // The key is kept from inside the argument, since the checks after the sync look the
            // source up by it.
            fake_video(s.video_tex[2], key = media_source());
            s.video_tex[2].playing = r.channel_playing;
            s.video_tex[2].muted = r.muted;
            break;
        case Kind::sound_shader:
            // No key exists yet for this kind. The sync has to make the source and store its key
            // in sound_key.
            s.mainSound = quiet;
            break;
        case Kind::mic:
            // The microphone is a music texture marked by is_mic; it has no source to check, so
            // its result is read from M.mic_monitor_on.
            s.music_tex[3].is_mic = 1;
            s.music_tex[3].playing = r.channel_playing;
            break;
        case Kind::webcam:
            s.webcam_tex[0].open = 1;
            s.webcam_tex[0].playing = r.channel_playing;
            break;
        case Kind::screencap:
            s.screencap_tex[0].open = 1;
            s.screencap_tex[0].playing = r.channel_playing;
            break;
        }
        // The monitor starts at the opposite of what the row expects, so a sync that never writes
        // it fails. "microphone shown" starts at 0 and must reach 1; "microphone paused" starts at
        // 1 and must drop to 0.
        M.mic_monitor_on = !r.sounds;
        sync_active_audio();
        switch (r.kind) {
        case Kind::sound_shader:
            // The key must exist even in "sound shader not run": the source is made but stays
            // stopped. From here the checks are those of any other source, hence the fallthrough.
            ASSERT_GT(s.sound_key, 0) << "a source is made for mainSound";
            key = s.sound_key;
            [[fallthrough]];
        case Kind::file:
        case Kind::video:
            ASSERT_NE(source(key), nullptr);
            EXPECT_EQ(source(key)->playing, r.sounds);
            // Full gain needs both conditions. "file muted" plays at gain 0, while "file paused by
            // its channel" is stopped and at gain 0 too.
            EXPECT_EQ(gain_of(key), r.sounds && !r.muted ? 1.0f : 0.0f);
            break;
        case Kind::mic:
            EXPECT_EQ(M.mic_monitor_on, r.sounds);
            break;
        case Kind::webcam:
            // The recorded values are not reset between rows, so "webcam paused" finds the 1 left
            // by "webcam playing" and passes only if the sync says 0 again. The other device must
            // be told 0 outright.
            EXPECT_EQ(webcam_wanted_seen, r.sounds);
            EXPECT_EQ(screencap_wanted_seen, 0);
            break;
        case Kind::screencap:
            EXPECT_EQ(screencap_wanted_seen, r.sounds);
            EXPECT_EQ(webcam_wanted_seen, 0);
            break;
        }
        // The other kinds must leave the monitor off. Their silent rows started it at 1, so the
        // sync has to switch it off even where no microphone is bound.
        if (r.kind != Kind::mic) {
            EXPECT_EQ(M.mic_monitor_on, 0);
        }

        // Every row shares one fixture, so all kinds are cleared whichever the row used. A
        // leftover object would sound, or be wanted, in the next row.
        music_texture_free(&s.music_tex[1]);
        if (s.video_tex[2].mutex)
            video_texture_free(&s.video_tex[2]);
        s.music_tex[3] = music_texture{};
        s.webcam_tex[0] = webcam_texture{};
        s.screencap_tex[0] = screencap_texture{};
        // The source is unloaded while its key is still known; clearing sound_key first would lose
        // the only reference to it.
        if (s.sound_key > 0)
            audio_unload(s.sound_key);
        s.sound_key = 0;
        s.mainSound = nullptr;
        // Back to Main alone running, since a row such as "file in a buffer slot" enables another
        // slot as well.
        std::memset(g->slot_enabled, 0, sizeof g->slot_enabled);
        g->slot_enabled[PASS_MAIN] = 1;
    }
}

TEST_F(Control, PauseThenPlayResumesExactlyWhatPlayed)
{
    shader_slot& s = shader_slots[PASS_MAIN];
    s.mainSound = quiet;
    ASSERT_EQ(music_texture_open(&s.music_tex[0], music_file.c_str(), 1), 1);
    ASSERT_EQ(music_texture_open(&s.music_tex[1], music_file.c_str(), 1), 1);
    // This one was paused by its own channel before the global pause, so it is the source that
    // must stay silent when play resumes.
    music_texture_pause(&s.music_tex[1]);
    fake_video(s.video_tex[2], media_source());
    s.music_tex[3].is_mic = 1;
    s.music_tex[3].playing = 1;
    s.webcam_tex[0].open = s.webcam_tex[0].playing = 1;
    sync_active_audio();
    // The keys are read after the sync because sound_key is only set there. before[] follows the
    // same order: two files, the video, the sound shader.
    const int keys[] = {s.music_tex[0].audio_key, s.music_tex[1].audio_key,
                        s.video_tex[2].audio_key, s.sound_key};
    const bool before[] = {true, false, true, true};
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(source(keys[i])->playing, before[i]) << i;
    ASSERT_EQ(M.mic_monitor_on, 1);

    // Pausing stops the sources but leaves the channel flags and g->playing alone. Those flags are
    // the record of what played, so clearing them would leave play nothing to restore from.
    pause_all_videos_and_music();
    for (int key : keys)
        EXPECT_EQ(source(key)->playing, 0) << key;
    EXPECT_EQ(M.mic_monitor_on, 0);
    EXPECT_EQ(webcam_wanted_seen, 0);
    EXPECT_EQ(screencap_wanted_seen, 0);
    EXPECT_EQ(s.music_tex[0].playing, 1) << "channel flags are left as they were";
    EXPECT_EQ(s.music_tex[1].playing, 0);
    EXPECT_EQ(s.video_tex[2].playing, 1);
    EXPECT_EQ(g->playing, 1);

    // The test clears the global flag itself, as the pause did not, so the 1 expected below must
    // come from play_all_videos_and_music.
    g->playing = 0;
    play_all_videos_and_music();
    EXPECT_EQ(g->playing, 1);
    EXPECT_EQ(g->req_zero_dt, 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(source(keys[i])->playing, before[i]) << i;
    EXPECT_EQ(M.mic_monitor_on, 1);
    EXPECT_EQ(webcam_wanted_seen, 1);
}

TEST_F(Control, RestartRewindsVideosAndMusicNotTheCamera)
{
    shader_slot& s = shader_slots[PASS_MAIN];
    fake_video(s.video_tex[0], -1);
    // Every value starts away from its expected result, so the zeros below prove that each was
    // reset.
    s.video_tex[0].shown_time = s.video_tex[0].last_upload = 4.0;
    s.video_tex[0].new_frame = 1;
    ASSERT_EQ(music_texture_open(&s.music_tex[1], music_file.c_str(), 1), 1);
    s.music_tex[1].time = 0.3;
    // Attached directly and not through a slot's mainSound: the restart has to reach sound shaders
    // at the source level, taking this one from 7 back to 0.
    const int sound = audio_attach_sound_shader(quiet);
    audio_sound_shaders_seek(7.0);
    // A live camera has no beginning to go back to, so its clock must still read 9 afterwards.
    s.webcam_tex[2].open = 1;
    s.webcam_tex[2].time = 9.0;

    restart_all_videos_and_music();
    EXPECT_EQ(s.video_tex[0].shown_time, 0.0);
    EXPECT_EQ(s.video_tex[0].last_upload, 0.0);
    EXPECT_EQ(s.video_tex[0].restart, 1);
    EXPECT_EQ(s.video_tex[0].new_frame, 0);
    EXPECT_EQ(s.music_tex[1].time, 0.0);
    // The channel's clock and its source's position are separate values, and both must return to
    // zero or they would drift apart.
    EXPECT_EQ(source(s.music_tex[1].audio_key)->play_time, 0.0);
    EXPECT_EQ(source(sound)->shader_time, 0.0);
    EXPECT_EQ(s.webcam_tex[2].time, 9.0);
}

/* ---- the per-frame refresh ------------------------------------------------ */

TEST_F(Control, MediaStepIsTheFrameStepTimesASensibleSpeed)
{
    struct Row {
        float speed, dt;
        double step;
    };
    // Speeds of 1, 2 and 0.5 scale the step: 0.25 at speed 2 gives 0.5. At 0.01 and below, zero
    // and negatives included, the speed is ignored and the step stays 0.25. The table's steps are
    // exact in binary, so they can be compared exactly.
    const Row rows[] = {{1.0f, 0.25f, 0.25},   {2.0f, 0.25f, 0.5},   {0.5f, 0.25f, 0.125},
                        {0.005f, 0.25f, 0.25}, {0.01f, 0.25f, 0.25}, {0.0f, 0.25f, 0.25},
                        {-3.0f, 0.25f, 0.25}};
    video_texture& v = shader_slots[PASS_MAIN].video_tex[0];
    fake_video(v, -1);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "speed " << r.speed);
        g->time_speed = r.speed;
        // Back to zero for each row, so shown_time holds one step and not the sum of the rows
        // before.
        v.shown_time = 0.0;
        update_channel_inputs(r.dt);
        EXPECT_DOUBLE_EQ(v.shown_time, r.step);
        EXPECT_EQ(staged_times()[0], (float)r.step);
    }
}

TEST_F(Control, StagedTimesAreTheDisplayedSlotsAndZeroWhereNothingIsBound)
{
    shader_slot& main = shader_slots[PASS_MAIN];
    fake_video(main.video_tex[0], -1);
    main.video_tex[0].shown_time = 1.0;
    ASSERT_EQ(music_texture_open(&main.music_tex[1], music_file.c_str(), 1), 1);
    /* A buffer the displayed slot reads: its video runs too, its time is not staged. */
    g->slot_enabled[PASS_A] = 1;
    fake_video(shader_slots[PASS_A].video_tex[2], -1);
    fake_video(shader_slots[PASS_B].video_tex[2], -1); /* a slot that does not run */
    {
        // The staged times are filled with 5 beforehand, so the zeros expected for channels 2 and
        // 3 must have been written by the update and not merely left over.
        frame_inputs* in = frame_inputs_lock();
        for (float& t : in->channel_time)
            t = 5.0f;
        frame_inputs_unlock();
    }
    update_channel_inputs(0.5f);
    // Channel 0 went from 1.0 to 1.5 by the 0.5 step, and channel 1 carries the music texture's
    // own time. Channel 2 stays 0 although slot A has a video at that index.
    EXPECT_EQ(staged_times(), (std::vector<float>{1.5f, (float)main.music_tex[1].time, 0, 0}));
    EXPECT_EQ(shader_slots[PASS_A].video_tex[2].shown_time, 0.5);
    EXPECT_EQ(shader_slots[PASS_B].video_tex[2].shown_time, 0.0);

    /* Nothing moves while paused, or with no displayed slot. */
    for (int pass = 0; pass < 2; pass++) {
        // The first pass pauses with the slot still displayed; the second keeps playing with no
        // slot. Each value is put back at the end of its pass, so the two conditions are tried
        // separately.
        ScopedValue<int32_t> paused{g->playing, pass == 0 ? 0 : 1};
        ScopedValue<shader_slot*> none{g->cur_slot, pass == 0 ? g->cur_slot : nullptr};
        update_channel_inputs(0.5f);
        EXPECT_EQ(main.video_tex[0].shown_time, 1.5);
    }
}

TEST_F(Control, WebcamAndCaptureFramesReachTheirTextureAndResolution)
{
    shader_slot& s = shader_slots[PASS_MAIN];
    s.webcam_tex[1].open = 1;
    s.screencap_tex[2].open = 1;
    const int cam = give_texture(PASS_MAIN, 1), cap = give_texture(PASS_MAIN, 2);
    // Zeroed first, so any size seen later was written by the update; the old values return when
    // the test ends.
    ScopedValue<vec3> res1{iChannelResolution[1], vec3{0, 0, 0}};
    ScopedValue<vec3> res2{iChannelResolution[2], vec3{0, 0, 0}};

    update_channel_inputs(0.1f); /* no frame yet: nothing adopted */
    EXPECT_EQ(uglGetTexture(name_of(cam))->data, &one_texel);
    EXPECT_EQ(iChannelResolution[1].x, 0.0f);

    deliver_frame = std::pair{6, 4};
    update_channel_inputs(0.1f);
    // The texture holds the view's own buffer and not a copy, which is why the pointers are equal.
    // That buffer has to stay alive for as long as the texture is used.
    EXPECT_EQ(uglGetTexture(name_of(cam))->data, s.webcam_tex[1].pixels);
    EXPECT_EQ(uglGetTexture(name_of(cap))->data, s.screencap_tex[2].pixels);
    EXPECT_EQ(uglGetTexture(name_of(cam))->w, 6);
    EXPECT_EQ(iChannelResolution[1].x, 6.0f);
    EXPECT_EQ(iChannelResolution[2].y, 4.0f);
    EXPECT_EQ(iChannelResolution[2].z, 1.0f);
    // One delivered frame moved the camera's clock from 0 to 0.5; the 0.1 frame step plays no part
    // in it.
    EXPECT_EQ(staged_times()[1], 0.5f);
}

TEST_F(Control, FirstCaptureFrameHasTheSlotIconsDrawnAgain)
{
    shader_slot& s = shader_slots[PASS_MAIN];
    s.screencap_tex[0].open = 1;
    give_texture(PASS_MAIN, 0);
    deliver_frame = std::pair{2, 2};
    struct Row {
        int icon_state_before;
        bool first;
        int icon_state_after;
    };
    // Only icon state 2 together with a first frame goes back to 0 and drops the icons. State 1 is
    // left alone even on a first frame, and later frames change nothing.
    for (const Row& r : {Row{2, true, 0}, Row{1, true, 1}, Row{2, false, 2}}) {
        SCOPED_TRACE(testing::Message() << r.icon_state_before << " first " << r.first);
        // A serial of 0 means no frame has arrived yet; deliver raises it to 1. From 7 it goes to
        // 8, which is no longer a first frame.
        s.screencap_tex[0].serial = r.first ? 0 : 7;
        for (shader_slot& k : shader_slots)
            k.icon_texture = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888,
                                               SDL_TEXTUREACCESS_STATIC, 4, 4);
        g->icon_state = r.icon_state_before;
        update_channel_inputs(0.1f);
        EXPECT_EQ(g->icon_state, r.icon_state_after);
        for (shader_slot& k : shader_slots) {
            EXPECT_EQ(k.icon_texture == nullptr, r.icon_state_after == 0);
            // Icons that survived belong to the test and are destroyed here, so the next row can
            // create new ones without leaking them.
            if (k.icon_texture)
                SDL_DestroyTexture(k.icon_texture);
            k.icon_texture = nullptr;
        }
    }
}

/* ---- releasing and resetting channels ------------------------------------- */

TEST_F(Control, ChannelMediaFreeReleasesOnlyTheObjectOfTheCodeGiven)
{
    enum Obj { video, music, webcam, capture, none };
    struct Row {
        int code;
        Obj freed;
    };
    // Built-in and user codes of one kind must act alike. The main sound, audio mix and microphone
    // codes all release the music object, while buffers, Cube A, images and the empty code release
    // nothing.
    const Row rows[] = {{CH_VIDEO_FIRST, video}, {CH_USER_VIDEO0 + 3, video},
                        {CH_MUSIC_FIRST, music}, {CH_USER_MUSIC0 + 3, music},
                        {CH_MAINSOUND, music},   {CH_AUDIO_MIX, music},
                        {CH_MICROPHONE, music},  {CH_WEBCAM, webcam},
                        {CH_SCREENCAP, capture}, {CH_BUFFER_A, none},
                        {CH_CUBE_A, none},       {1, none},
                        {CH_NONE, none}};
    shader_slot& s = shader_slots[PASS_B];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // All four kinds of object are placed in the same channel, so releasing one too many shows
        // up as clearly as releasing none.
        fake_video(s.video_tex[3], -1);
        ASSERT_EQ(music_texture_open_postmix(&s.music_tex[3]), 1);
        s.webcam_tex[3].open = 1;
        s.screencap_tex[3].open = 1;
        channel_media_free(&s, 3, r.code);
        EXPECT_EQ(s.video_tex[3].mutex == nullptr, r.freed == video);
        EXPECT_EQ(music_texture_in_use(&s.music_tex[3]), r.freed != music);
        EXPECT_EQ(s.webcam_tex[3].open, r.freed != webcam);
        EXPECT_EQ(s.screencap_tex[3].open, r.freed != capture);
        if (s.video_tex[3].mutex)
            video_texture_free(&s.video_tex[3]);
        music_texture_free(&s.music_tex[3]);
        s.webcam_tex[3] = webcam_texture{};
        s.screencap_tex[3] = screencap_texture{};
    }
    // A null slot and channel 4, one past the last, have to be tolerated. Nothing is checked
    // afterwards: the test passes if the calls return.
    channel_media_free(nullptr, 0, CH_VIDEO_FIRST);
    channel_media_free(&s, 4, CH_VIDEO_FIRST);
}

TEST_F(Control, WebcamChannelsResetToAnEmptyChannel)
{
    for (int run : {0, 1}) {
        SCOPED_TRACE(run);
        g->playing = run;
        g->pending_request = 0;
        g->req_rebind = 0;
        shader_slot& s = shader_slots[PASS_C];
        // The settings differ from those of an empty channel, so the reset must replace them along
        // with the code. Channel 2 has the same settings under an image code and must come through
        // unchanged.
        s.channels[1] = ch(CH_WEBCAM, 1, 2, 0, 0, 0);
        s.channels[2] = ch(2, 1, 2, 0, 0, 0);
        give_texture(PASS_C, 1);
        const int other = give_texture(PASS_C, 2);
        const int handles = handles_in_use();
        s.webcam_tex[1].open = 1;
        // The reset takes over this buffer and has to free it, so it is allocated with calloc, as
        // deliver does.
        s.webcam_tex[1].pixels = static_cast<uint8_t*>(std::calloc(4, 4));

        EXPECT_EQ(reset_webcam_channels_to_default(), 1);
        EXPECT_TRUE(same(s.channels[1], ch(CH_NONE, 0, 0, 1, 0, 0)));
        EXPECT_TRUE(same(s.channels[2], ch(2, 1, 2, 0, 0, 0)));
        EXPECT_EQ(s.tex_handle[2], other);
        // The count was taken with both textures in place. One handle is given back and one is
        // taken for the empty channel's texture, so the total stays level.
        EXPECT_EQ(handles_in_use(), handles) << "the webcam's texture gave its handle back";
        const int h = s.tex_handle[1];
        ASSERT_GT(h, TEX_HANDLE_CUBE_A);
        const channel_source& none = g->channel_sources[CH_NONE];
        const void* data = uglGetTexture(name_of(h))->data;
        // Either orientation of the empty source's texel is accepted.
        EXPECT_TRUE(data == none.pixels || data == none.alt_pixels);
        EXPECT_EQ(s.webcam_tex[1].open, 0);
        EXPECT_EQ(s.webcam_tex[1].pixels, nullptr);
        EXPECT_EQ(g->req_rebind, 1);
        // While playing, the next frame shows the change anyway; while paused, a redraw has to be
        // requested.
        EXPECT_EQ(g->pending_request, run ? 0 : REDRAW);

        g->req_rebind = 0;
        // With no webcam left, a second call reports 0 and must not ask for another rebind.
        EXPECT_EQ(reset_webcam_channels_to_default(), 0);
        EXPECT_EQ(g->req_rebind, 0);
        s.channels[1] = s.channels[2] = channel{};
        // This is the texture the reset made, not the one given at the start, which is already
        // gone. Both are deleted so the second pass counts handles from the same state.
        delete_gl_tex(s.tex_handle[1]);
        delete_gl_tex(other);
        s.tex_handle[1] = s.tex_handle[2] = 0;
    }
}

/* ---- filters and sRGB ------------------------------------------------------- */

TEST(ChannelSettings, FilterAndSrgbTables)
{
    struct FilterRow {
        int filter, mipmap;
        GLenum mag, min;
    };
    // Mipmapping affects only the minifying filter. An unknown filter, here 7, falls back to
    // nearest in both tables.
    for (const FilterRow& r : {FilterRow{TF_NEAREST, 0, GL_NEAREST, GL_NEAREST},
                               FilterRow{TF_LINEAR, 0, GL_LINEAR, GL_LINEAR},
                               FilterRow{TF_NEAREST, 1, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                               FilterRow{TF_LINEAR, 1, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                               FilterRow{7, 1, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR}}) {
        SCOPED_TRACE(testing::Message() << r.filter << ' ' << r.mipmap);
        EXPECT_EQ(lx_gl_mag_filter(r.filter), r.mag);
        EXPECT_EQ(lx_gl_min_filter(r.filter, r.mipmap), r.min);
    }
    // The numbers themselves are pinned, so renumbering either constant fails here even though the
    // tables above would still agree.
    EXPECT_EQ(GL_LINEAR, 141);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, 145);

    struct CodeRow {
        unsigned code;
        bool takes;
    };
    // Images and cube maps take both settings; volumes, videos and capture take neither. The code
    // is unsigned, so a -1 arrives as 0xffffffff and must be refused, not treated as below the
    // first entry.
    for (const CodeRow& r : {CodeRow{0, true}, CodeRow{22, true}, CodeRow{CH_USER_CUBE0 + 3, true},
                             CodeRow{CH_VOLUME_FIRST, false}, CodeRow{CH_VIDEO_FIRST, false},
                             CodeRow{CH_SCREENCAP, false}, CodeRow{0xffffffffu, false}}) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(channel_tex_supports_mipmap(r.code), r.takes);
        EXPECT_EQ(channel_tex_supports_srgb(r.code), r.takes);
    }
}

TEST_F(Control, SrgbFlagReachesTheTexture)
{
    const int h = give_texture(PASS_MAIN, 0);
    // The 0 comes after a 1 to show that the flag can be cleared again, and 5 shows that any
    // nonzero value counts as on.
    for (int flag : {1, 0, 5}) {
        lx_apply_tex_srgb(name_of(h), flag);
        EXPECT_EQ(uglGetTexture(name_of(h))->srgb, flag != 0);
    }
}

} // namespace
