/* Channel binding: the validation table, the texture-handle table's life cycle and
 * its exhaustion, the created textures read back through the GL's own samplers, the
 * bounded wait of the video creator, and rebinding between frames of a threaded render. */
#include <random>

#include "shaders/channel_env.h"

namespace {

// Binds inputs to shader channels and checks what comes out: the corrected channel, its texture
// handle, the GL texture behind that handle and the logged errors. Requests go through bind0, or
// through g_ask with its g_ask_set flag followed by set_channel_wrapper. A handle indexes
// g->tex_handles; those up to TEX_HANDLE_CUBE_A belong to the buffers and Cube A and are shared,
// while higher ones belong to a single channel and are freed when it is rebound. Later tests
// replace or clear a user entry and follow the effect on the channels reading it. Bindings may
// change only between frames.
const char* const M_INDEX = "ERROR: tried to set a channel to an invalid index";
const char* const M_EMPTY = "ERROR: tried to set a channel to an empty user texture slot. Did "
                            "you forget to fill it in load_user_textures()?";
const char* const M_FILTER = "ERROR: tried to set a channel filter to an invalid value";
const char* const M_WRAP = "ERROR: tried to set a channel wrap to an invalid value";
const char* const M_CUBE_WRAP =
    "ERROR: tried to set a cubemap wrap to something other than TS_CLAMP";

// The texture a row should end up with. Both own and none take a handle above TEX_HANDLE_CUBE_A;
// with none, that texture shows the pixels of the CH_NONE entry. The other two use a shared
// handle.
enum class Bound { own, none, buffer_a, cube_a };

struct ValidationRow {
    channel in, out;
    // Compared as a whole, so number, order and wording of the messages all count.
    std::vector<std::string> messages;
    Bound bound;
};

// Compares the raw bytes, so the last word of the channel is checked along with the settings.
bool same(const channel& a, const channel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ChannelEnv, ValidationCorrectsEachKindAndReportsWhatWasAskedFor)
{
    // The arguments of ch are source, filter, wrap, vflip, mipmap and srgb. Corrections can add
    // up: source 43 with wrap 3 first reports the wrap, then fails to open its file, and ends as
    // source 0 with wrap 1, mipmap and srgb cleared, but filter and vflip kept. Rows with an empty
    // message list, such as 51, are corrected silently.
    const ValidationRow rows[] = {
        {ch(72, 0, 0, 1, 0, 0), ch(0, 0, 0, 1, 0, 0), {M_INDEX}, Bound::none},
        {ch(-1, 1, 1, 0, 0, 0), ch(0, 1, 1, 0, 0, 0), {M_INDEX}, Bound::none},
        {ch(CH_USER_TEX0, 0, 0, 1, 0, 0), ch(0, 0, 0, 1, 0, 0), {M_EMPTY}, Bound::none},
        {ch(1, 2, 3, 1, 1, 1), ch(1, 0, 0, 1, 1, 1), {M_FILTER, M_WRAP}, Bound::own},
        {ch(27, 1, 0, 1, 1, 1), ch(27, 1, 1, 1, 1, 1), {M_CUBE_WRAP}, Bound::own},
        {ch(37, 0, 2, 1, 1, 1),
         ch(37, 0, 2, 0, 0, 0),
         {"ERROR: tried to set vflip to true for a volume input"},
         Bound::own},
        {ch(37, 1, 5, 0, 0, 0), ch(37, 1, 0, 0, 0, 0), {M_WRAP}, Bound::own},
        {ch(43, 1, 3, 1, 1, 1),
         ch(0, 1, 1, 1, 0, 0),
         {M_WRAP, "Error creating video texture: /nonexistent/clip.mp4"},
         Bound::none},
        {ch(51, 1, 0, 1, 1, 1), ch(51, 1, 1, 0, 0, 0), {}, Bound::own},
        {ch(62, 1, 2, 1, 1, 1),
         ch(62, 1, 2, 0, 0, 0),
         {"ERROR: tried to set vflip to true for a buffer input"},
         Bound::buffer_a},
        {ch(62, 0, -1, 0, 0, 0), ch(62, 0, 0, 0, 0, 0), {M_WRAP}, Bound::buffer_a},
        {ch(66, 1, 2, 1, 1, 1),
         ch(66, 1, 1, 0, 0, 0),
         {M_CUBE_WRAP, "ERROR: tried to set vflip to true for Cube A"},
         Bound::cube_a},
        {ch(67, 0, 2, 1, 1, 1), ch(67, 0, 1, 0, 0, 0), {}, Bound::own},
        {ch(68, 0, 0, 0, 0, 0), ch(68, 0, 1, 0, 0, 0), {}, Bound::own},
        {ch(69, 1, 2, 1, 1, 1),
         ch(0, 1, 1, 0, 0, 0),
         {"Error creating live microphone texture"},
         Bound::none},
        {ch(70, 0, 5, 1, 1, 1),
         ch(0, 0, 1, 1, 0, 0),
         {M_WRAP, "Error creating live webcam texture"},
         Bound::none},
        {ch(71, 0, 0, 0, 1, 0),
         ch(0, 0, 0, 0, 0, 0),
         {"Error creating live screen capture texture"},
         Bound::none},
    };
    const channel_source& none = g->channel_sources[CH_NONE];
    for (const ValidationRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "source " << r.in.source << " wrap " << r.in.wrap);
        // Cleared first, so the check below shows that this bind raised it; a request that is
        // rejected raises it too.
        g->req_rebind = 0;
        bind0(r.in);
        const channel& got = shader_slots[PASS_MAIN].channels[0];
        EXPECT_TRUE(same(got, r.out)) << got.source << ' ' << got.filter << ' ' << got.wrap << ' '
                                      << got.vflip << ' ' << got.mipmap << ' ' << got.srgb;
        EXPECT_EQ(take_errors(), r.messages);
        EXPECT_EQ(g->req_rebind, 1);

        const int h = shader_slots[PASS_MAIN].tex_handle[0];
        switch (r.bound) {
        case Bound::own:
            EXPECT_GT(h, TEX_HANDLE_CUBE_A);
            break;
        case Bound::buffer_a:
            EXPECT_EQ(h, PASS_A);
            break;
        case Bound::cube_a:
            EXPECT_EQ(h, TEX_HANDLE_CUBE_A);
            // The row asks for filter 1, which is applied to the shared Cube A texture itself.
            EXPECT_EQ(uglGetTexture(name_of(h))->mag_filter, (GLenum)GL_LINEAR);
            break;
        case Bound::none:
            ASSERT_GT(h, TEX_HANDLE_CUBE_A);
            const void* data = uglGetTexture(name_of(h))->data;
            // Either copy of the pixels will do, because the rows that end here differ in vflip.
            EXPECT_TRUE(data == none.pixels || data == none.alt_pixels);
            break;
        }
        if (r.in.source == CH_VOLUME_FIRST) {
            EXPECT_EQ(uglGetTexture(name_of(h))->level_count, 1); /* mipmap asked, none built */
        }
    }
}

TEST_F(ChannelEnv, MainSoundWithoutSoundShaderShowsSilence)
{
    bind0(ch(CH_MAINSOUND, 0, 1, 0, 0, 0));
    const GLuint name = name_of(shader_slots[PASS_MAIN].tex_handle[0]);
    // The texture has two rows: t = 0.25 reads the spectrum and t = 0.75 the waveform. Silence is
    // 0 in the spectrum but the middle value 128 in the waveform.
    const vec4 spectrum = texture2D(name, 0.5f, 0.25f), wave = texture2D(name, 0.5f, 0.75f);
    EXPECT_EQ(spectrum.x, 0.0f);
    EXPECT_EQ(spectrum.w, 1.0f);
    EXPECT_FLOAT_EQ(wave.x, 128.0f / 255.0f);
}

TEST_F(ChannelEnv, CollectRunPassesEnablesOnlyBuffersTheDisplayedSlotReads)
{
    /* Buffer C reads Buffer D, but only the displayed slot's channels count. */
    shader_slots[PASS_C].channels[0].source = CH_BUFFER_FIRST + 3;
    // Main asks for Buffer C, which in turn reads Buffer D.
    g_ask[2] = ch(CH_BUFFER_FIRST + 2, 0, 0, 0, 0, 0);
    g_ask_set[2] = true;
    set_channel_wrapper(&shader_slots[PASS_MAIN]);
    // Index 0 is Main and index 3 Buffer C. Index 4, Buffer D, stays 0 because dependencies are
    // not followed further.
    const int expected[SHADER_SLOT_COUNT] = {1, 0, 0, 1, 0};
    for (int k = 0; k < SHADER_SLOT_COUNT; k++)
        EXPECT_EQ(g->slot_enabled[k], expected[k]) << k;
}

/* The Channels tab keeps each cell's page in a channel's last word: binding,
 * a library's set_channels included, leaves it alone. */
TEST_F(ChannelEnv, BindingKeepsTheLastWord)
{
    // A different value in each channel, so a word that is lost or moved to a neighbour shows up.
    for (int i = 0; i < CHANNELS_PER_SLOT; i++)
        shader_slots[PASS_MAIN].channels[i].reserved = i + 1;
    g_ask[1] = ch(CH_BUFFER_FIRST, 1, 0, 0, 0, 0); /* its last word 0 */
    g_ask_set[1] = true;
    set_channel_wrapper(&shader_slots[PASS_MAIN]);
    // Binding again covers the case where the channels already hold textures that have to be
    // replaced.
    set_channel_wrapper(&shader_slots[PASS_MAIN]);
    for (int i = 0; i < CHANNELS_PER_SLOT; i++)
        EXPECT_EQ(shader_slots[PASS_MAIN].channels[i].reserved, i + 1) << i;
    EXPECT_EQ(shader_slots[PASS_MAIN].channels[1].source, CH_BUFFER_FIRST);
}

/* ---- handle table ----------------------------------------------------------------- */

TEST_F(ChannelEnv, ImageToBufferToImageDeletesOnlyTheChannelsOwnTexture)
{
    const GLuint buffer_a_name = name_of(PASS_A);
    // Buffers use shared handles, which leaves channel 0 as the one that needs a handle of its
    // own.
    others_read_buffers();
    bind0(ch(1, 0, 0, 1, 0, 0));
    const int own = shader_slots[PASS_MAIN].tex_handle[0];
    ASSERT_GT(own, TEX_HANDLE_CUBE_A);
    const GLuint own_name = name_of(own);

    bind0(ch(CH_BUFFER_FIRST, 0, 0, 0, 0, 0));
    // Leaving the image frees both halves: the table entry returns to 0 and the GL texture is
    // deleted.
    EXPECT_EQ(g->tex_handles[own], 0u);
    EXPECT_EQ(uglGetTexture(own_name)->deleted, 1);
    EXPECT_EQ(shader_slots[PASS_MAIN].tex_handle[0], PASS_A);

    // Channel 0 now leaves Buffer A, whose texture is shared. Deleting it here would break the
    // other readers of the buffer.
    bind0(ch(2, 0, 0, 1, 0, 0));
    EXPECT_EQ(name_of(PASS_A), buffer_a_name);
    EXPECT_EQ(uglGetTexture(buffer_a_name)->deleted, 0);
    EXPECT_EQ(shader_slots[PASS_MAIN].tex_handle[0], own); /* the freed handle comes back */
}

TEST_F(ChannelEnv, RandomRebindsLeaveNoExtraHandles)
{
    // Mixes working sources of several kinds with codes that are invalid, empty or fail to open.
    // Filter and wrap are drawn from -1 to 3, so they are often invalid as well.
    const int choices[] = {0, 1, 2, 27, 37, 43, 51, 62, 63, 66, 67, 68, 69, 72, -5, CH_USER_TEX0};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, (int)std::size(choices) - 1), bit(0, 1),
        small(-1, 3);
    for (int step = 0; step < 200; step++) {
        for (int i = 0; i < 4; i++) {
            g_ask[i] = ch(choices[pick(rng)], small(rng), small(rng), bit(rng), bit(rng), bit(rng));
            g_ask_set[i] = true;
        }
        set_channel_wrapper(&shader_slots[PASS_MAIN]);
        int own = 0;
        for (int h : shader_slots[PASS_MAIN].tex_handle)
            own += h > TEX_HANDLE_CUBE_A;
        // The shared handles plus one for each channel with its own texture. A rebind that forgot
        // to free the old handle would push the count above this, within that very step.
        ASSERT_EQ(handles_in_use(), TEX_HANDLE_CUBE_A + own) << "step " << step;
    }
    take_errors();
}

/* Every kind that makes its own texture falls back to "None", without a handle. */
TEST_F(ChannelEnv, RunningOutOfHandlesBindsNothingAndSaysSo)
{
    // Fills the part of the table that channels allocate from, leaving the shared handles as they
    // are.
    for (int h = TEX_HANDLE_CUBE_A + 1; h < TEX_HANDLE_COUNT; h++)
        g->tex_handles[h] = 1000 + h; /* taken, by names the GL never made */
    // Kept to show that the fallback does not write to the CH_NONE entry, which other channels
    // also read.
    const channel_source before = g->channel_sources[CH_NONE];
    others_read_buffers();
    // 0 is the failure value and never a usable handle.
    EXPECT_EQ(find_open_tex_hdl(), 0);
    take_errors();

    for (int source : {1, 27, (int)CH_VOLUME_FIRST}) {
        SCOPED_TRACE(source);
        // The cubemap asks for clamping; with wrap 0 a second message about the wrap would appear
        // in the log.
        bind0(ch(source, 0, source == 27 ? 1 : 0, 0, 0, 0));
        EXPECT_EQ(shader_slots[PASS_MAIN].channels[0].source, CH_NONE);
        EXPECT_EQ(shader_slots[PASS_MAIN].tex_handle[0], 0);
        EXPECT_EQ(take_errors(),
                  std::vector<std::string>{"Out of texture handles: all 31 are in use"});
    }
    EXPECT_EQ(std::memcmp(&before, &g->channel_sources[CH_NONE], sizeof before), 0);
    // The failed attempts must not free or overwrite handles they do not own.
    for (int h = TEX_HANDLE_CUBE_A + 1; h < TEX_HANDLE_COUNT; h++)
        EXPECT_EQ(g->tex_handles[h], (GLuint)(1000 + h));
    // Takes the made-up names out of the table, as no GL texture stands behind them.
    std::memset(&g->tex_handles[TEX_HANDLE_CUBE_A + 1], 0,
                sizeof(GLuint) * (TEX_HANDLE_COUNT - TEX_HANDLE_CUBE_A - 1));
}

TEST_F(ChannelEnv, TexturesChangeOnlyBetweenFrames)
{
    g->frame_request = NEXT_FRAME;
    // In a debug build the call runs in a child process that has to die with frame_request in its
    // output. With NDEBUG the statement simply runs.
    EXPECT_DEBUG_DEATH(delete_gl_tex(7), "frame_request");
    EXPECT_DEBUG_DEATH(set_channel_wrapper(&shader_slots[PASS_MAIN]), "frame_request");
    g->frame_request = 0;
}

/* ---- created textures through the GL ---------------------------------------------- */

TEST_F(ChannelEnv, ImageTexturesAdoptTheUprightCopyWithVflip)
{
    channel_source& src = g->channel_sources[1];
    // The arguments after the source are filter, wrap, vflip, mipmap and srgb.
    const int raw = create_new_gl_tex2D(&src, 0, TS_CLAMP, 0, 0, 0);
    const int upright = create_new_gl_tex2D(&src, 0, TS_CLAMP, 1, 0, 0);
    /* t near 0 reads the texture's first stored row. */
    EXPECT_EQ(texture2D(name_of(raw), 0.5f, 0.25f).x, 1.0f);
    // In the flipped copy the first stored row is the bottom of the image, which is blue.
    EXPECT_EQ(texture2D(name_of(upright), 0.5f, 0.25f).z, 1.0f);
    // The texture points at the entry's own pixels instead of a copy, so those pixels must outlive
    // it.
    EXPECT_EQ(uglGetTexture(name_of(upright))->data, src.alt_pixels);
    EXPECT_EQ(uglGetTexture(name_of(raw))->wrap_s, (GLenum)GL_CLAMP_TO_EDGE);
}

TEST_F(ChannelEnv, MipmapsAndFiltersFollowTheFilterRule)
{
    // Without mipmaps both filters are the same. With them the minifying filter also blends
    // between levels, whatever the filter setting.
    struct Row {
        int filter, mipmap;
        GLenum mag, min;
    } const rows[] = {
        {0, 0, GL_NEAREST, GL_NEAREST},
        {1, 0, GL_LINEAR, GL_LINEAR},
        {0, 1, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {1, 1, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    channel_source& src = g->channel_sources[1];
    // Building mipmaps must not write to the source pixels, which textures use directly.
    const std::vector<uint32_t> original(src.pixels, src.pixels + 4);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "filter " << r.filter << " mipmap " << r.mipmap);
        const GLuint name = name_of(create_new_gl_tex2D(&src, r.filter, 0, 0, r.mipmap, 0));
        const glTexture* t = uglGetTexture(name);
        EXPECT_EQ(t->mag_filter, r.mag);
        EXPECT_EQ(t->min_filter, r.min);
        // A 2 x 2 image has two levels, 2 x 2 and 1 x 1.
        EXPECT_EQ(t->level_count, r.mipmap ? 2 : 1);
        if (r.mipmap) {
            /* Level 1 is the 2 x 2 average: half red, half blue. */
            const vec4 c = texture2DLod(name, 0.5f, 0.5f, 1.0f);
            // The average of 0 and 255 is not a whole byte, so one byte step either way is
            // accepted.
            EXPECT_NEAR(c.x, 0.5f, 1.0f / 255);
            EXPECT_NEAR(c.z, 0.5f, 1.0f / 255);
        }
    }
    EXPECT_TRUE(std::equal(original.begin(), original.end(), src.pixels));
}

TEST_F(ChannelEnv, SrgbFlagDecodesOnLookup)
{
    set_image(3, 1, 1, {0xff808080u});
    const GLuint linear = name_of(create_new_gl_tex2D(&g->channel_sources[3], 0, 0, 0, 0, 0));
    const GLuint srgb = name_of(create_new_gl_tex2D(&g->channel_sources[3], 0, 0, 0, 0, 1));
    EXPECT_FLOAT_EQ(texture2D(linear, 0.5f, 0.5f).x, 128.0f / 255.0f);
    // 128 / 255 = 0.502, and the sRGB curve gives ((0.502 + 0.055) / 1.055) ^ 2.4 = 0.2158. Alpha
    // is not decoded and stays 1.
    EXPECT_NEAR(texture2D(srgb, 0.5f, 0.5f).x, 0.2158f, 1e-4f);
    EXPECT_EQ(texture2D(srgb, 0.5f, 0.5f).w, 1.0f);
}

TEST_F(ChannelEnv, CubeVflipReadsFlippedFacesWithYFacesExchanged)
{
    /* 2 x 2 faces; red byte = 40 x face, + 20 in the bottom row. */
    std::vector<uint32_t> faces(6 * 4);
    // Gives each row of each face its own value, so one red byte tells both: 140 is face 3 (3 x
    // 40), bottom row (+ 20).
    for (int f = 0; f < 6; f++)
        for (int k = 0; k < 4; k++)
            faces[f * 4 + k] = 0xff000000u | (uint32_t)(f * 40 + (k >= 2 ? 20 : 0));
    set_source(28, 2, 2, 1, faces, faces);
    cubemap_relayout_faces(&g->channel_sources[28], 2, 2);
    const GLuint raw = name_of(create_new_gl_tex_cubemap(&g->channel_sources[28], 0, 0, 0, 0));
    const GLuint flip = name_of(create_new_gl_tex_cubemap(&g->channel_sources[28], 0, 1, 0, 0));
    auto red = [](GLuint t, float x, float y, float z) {
        // Turns the sampled value back into the stored byte.
        return (int)std::lround(texture_cubemap(t, x, y, z).x * 255.0f);
    };
    // In the second row the lookup towards +Y gives 80, face 2, without the flip. Flipped it gives
    // 140, the bottom row of face 3, so face and row have both changed. The X and Z faces keep
    // their face and swap rows only.
    struct Row {
        float x, y, z;
        int raw, flipped;
    } const rows[] = {
        {1, 0.5f, 0, 0, 20},    /* +X, first stored row */
        {0, 1, -0.5f, 80, 140}, /* +Y reads -Y's bottom row when flipped */
        {0, -1, 0.5f, 120, 100},
        {0, -0.5f, 1, 180, 160},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(red(raw, r.x, r.y, r.z), r.raw) << r.x << ' ' << r.y << ' ' << r.z;
        EXPECT_EQ(red(flip, r.x, r.y, r.z), r.flipped) << r.x << ' ' << r.y << ' ' << r.z;
    }
    // The cubemap creator takes no wrap argument; the third axis is clamped as well.
    EXPECT_EQ(uglGetTexture(raw)->wrap_r, (GLenum)GL_CLAMP_TO_EDGE);
}

/* ---- live inputs -------------------------------------------------------------------- */

TEST_F(ChannelEnv, VideoCreatorGivesUpWhenNoFrameComes)
{
    /* An open video as its decoder thread leaves it, without the thread. */
    std::vector<uint32_t> upload(4, 0);
    uint32_t frame[4] = {kRed, kRed, kBlue, kBlue};
    video_texture v{};
    v.width = v.height = 2;
    v.fps = 30.0;
    v.playing = 1;
    v.front = reinterpret_cast<uint8_t*>(frame);
    v.upload = reinterpret_cast<uint8_t*>(upload.data());
    v.mutex = SDL_CreateMutex();
    ASSERT_NE(v.mutex, nullptr);
    // Runs on each way out of the test, including the early return of a failed ASSERT.
    const ScopeExit destroy([&] { SDL_DestroyMutex(v.mutex); });
    const int before = handles_in_use();
    // new_frame is still 0 and nothing will set it, so the creator waits out its limit and returns
    // 0.
    EXPECT_EQ(create_new_gl_tex_video(&v, 0, 1, 0), 0);
    // A creator that gives up must not keep a handle.
    EXPECT_EQ(handles_in_use(), before);
    EXPECT_EQ(take_errors(), std::vector<std::string>{"No video frame decoded within 2000 ms"});

    /* A decoder that has a frame: it lands in the upload buffer, upright with vflip. */
    v.new_frame = 1;
    const int h = create_new_gl_tex_video(&v, 0, 1, 1);
    ASSERT_GT(h, 0);
    // The frame is red over blue; with vflip its rows arrive in the opposite order.
    EXPECT_EQ(upload, (std::vector<uint32_t>{kBlue, kBlue, kRed, kRed}));
    EXPECT_EQ(uglGetTexture(name_of(h))->data, upload.data());
}

/* ---- rebinding while frames are rendered ------------------------------------------ */

void sample_channel0(vec4* out, vec2 fc) { *out = texture2D(iChannel0, fc.x / 8, fc.y / 8); }

TEST_F(ChannelEnv, RebindBetweenThreadedFramesShowsTheNewImage)
{
    make_pass(PASS_MAIN, 8, 8, PASS_FORMAT_RGBA8, false);
    shader_slot& s = shader_slots[PASS_MAIN];
    s.mainImage = sample_channel0;
    for (int frame = 0; frame < 24; frame++) {
        const int code = frame % 2 ? 2 : 1;
        // Alternates two images, with mipmaps in every fourth frame, so textures with and without
        // extra levels are freed and made again between renders.
        bind0(ch(code, 0, TS_CLAMP, 1, frame % 4 == 0, 0));
        // Each bind makes a new texture, so the name has to be fetched again before the pass
        // samples it.
        iChannel0 = name_of(s.tex_handle[0]);
        draw_pass_mainimage(&s, PASS_MAIN, 8, 8);
        const uint32_t* px = static_cast<const uint32_t*>(g->passes[PASS_MAIN].buf[0]);
        /* Upright image: red on top, blue at the bottom; code 2 is green. */
        const uint32_t top = code == 2 ? kGreen : kRed, bottom = code == 2 ? kGreen : kBlue;
        // bottom_up(1, 7, 8, 8) is index 1, in the first memory row; (6, 0) is index 7 x 8 + 6 =
        // 62, in the last one.
        EXPECT_EQ(px[bottom_up(1, 7, 8, 8)], top) << frame;
        EXPECT_EQ(px[bottom_up(6, 0, 8, 8)], bottom) << frame;
    }
}

} // namespace

/* A user entry loaded again (the picker's file browser): every channel of every
 * slot that reads it is made again on the new pixels with the settings it has
 * now, the library not asked; the old pixels are no texture's any more (ASan
 * would see a read of them after they are freed). Codes that are no user entry
 * are refused. */
TEST_F(ChannelEnv, ReplacingAUserEntryRebuildsEveryChannelReadingIt)
{
    const int code = CH_USER_TEX0 + 1;
    set_image(code, 2, 2, {kRed, kRed, kRed, kRed});
    others_read_buffers();
    // Lets Buffer A's slot make the same request as Main; the guard puts the old setter back at
    // the end.
    ScopedValue<decltype(shader_slot::set_channels)> a_setter{shader_slots[PASS_A].set_channels,
                                                              ask_setter};
    g_ask[0] = ch(code, 0, TS_CLAMP, 1, 0, 0);
    g_ask_set[0] = true;
    set_channel_wrapper(&shader_slots[PASS_MAIN]);
    set_channel_wrapper(&shader_slots[PASS_A]);
    shader_slots[PASS_A].channels[0].wrap = TS_REPEAT; /* changed since, as the picker does */
    const int handles = handles_in_use();
    // Replacing the entry must leave this count unchanged: the channels are rebuilt from their
    // stored settings, and the setter is not called.
    const int calls = g_set_channels_calls;
    g->req_rebind = 0;

    const std::vector<uint32_t> green(4, kGreen);
    channel_source fresh{};
    fresh.width = fresh.height = 2;
    fresh.depth = 1;
    fresh.components = 4;
    fresh.pixels = dup_pixels(green);
    fresh.alt_pixels = dup_pixels(green);
    // Ownership of both pixel buffers passes to the entry, so the caller must not free them.
    ASSERT_EQ(replace_user_source(code, &fresh), 1);
    EXPECT_EQ(fresh.pixels, nullptr) << "the record is the entry's now";
    EXPECT_EQ(g_set_channels_calls, calls);
    // Each reader gives up its old handle and takes one for its new texture.
    EXPECT_EQ(handles_in_use(), handles);
    EXPECT_EQ(g->req_rebind, 1);
    for (int slot : {PASS_MAIN, PASS_A}) {
        SCOPED_TRACE(slot);
        const GLuint name = name_of(shader_slots[slot].tex_handle[0]);
        // Both channels were bound with vflip, so they read the upright copy.
        EXPECT_EQ(uglGetTexture(name)->data, g->channel_sources[code].alt_pixels);
        EXPECT_EQ(texture2D(name, 0.5f, 0.5f).y, 1.0f);
    }
    // The wrap edited after binding wins over the TS_CLAMP that was first requested.
    EXPECT_EQ(uglGetTexture(name_of(shader_slots[PASS_A].tex_handle[0]))->wrap_s,
              (GLenum)GL_REPEAT);
    EXPECT_EQ(uglGetTexture(name_of(shader_slots[PASS_MAIN].tex_handle[0]))->wrap_s,
              (GLenum)GL_CLAMP_TO_EDGE);

    // Covers built-in media, the codes just before the first and just after the last user entry,
    // and values far outside the range.
    for (int not_user : {1, CH_USER_TEX0 - 1, CH_USER_MUSIC0 + USER_SLOTS_PER_KIND, -1, 999}) {
        SCOPED_TRACE(not_user);
        take_errors();
        channel_source other{};
        other.pixels = dup_pixels(green);
        EXPECT_EQ(replace_user_source(not_user, &other), 0);
        // Even a refused call takes the pixels over and frees them, so the caller has nothing to
        // release in either case.
        EXPECT_EQ(other.pixels, nullptr) << "freed";
        EXPECT_EQ(take_errors().size(), 1u);
    }
    EXPECT_EQ(g->channel_sources[1].width, 2) << "built-in media untouched";
}

/* A user entry emptied (the picker's Clear): a channel playing it has its music
 * closed and reads None, its last word kept; the record is empty after. Codes
 * that are no user entry are refused and change nothing. */
TEST_F(ChannelEnv, ClearingAUserEntryResetsItsReaders)
{
    const int code = CH_USER_MUSIC0 + 2;
    channel_source& entry = g->channel_sources[code];
    std::snprintf(entry.path, sizeof entry.path, "%s", music_file.c_str());
    entry.width = 512;
    // Together with the path and width this fills the record, so the checks at the end can see it
    // emptied.
    entry.pixels = dup_pixels({0u});
    others_read_buffers();
    bind0(ch(code, 1, TS_CLAMP, 0, 0, 0));
    shader_slot& s = shader_slots[PASS_MAIN];
    // Without music playing, the checks that it is closed would prove nothing.
    ASSERT_TRUE(music_texture_in_use(&s.music_tex[0]));
    s.channels[0].reserved = 3;
    const int handles = handles_in_use(), sources = g_audio_manager.count;
    g->req_rebind = 0;

    ASSERT_EQ(clear_user_source(code), 1);
    EXPECT_FALSE(music_texture_in_use(&s.music_tex[0]));
    // The audio source is removed from the manager as well, not merely stopped.
    EXPECT_EQ(g_audio_manager.count, sources - 1);
    const channel& c = s.channels[0];
    EXPECT_EQ(c.source, CH_NONE);
    // The channel was bound with filter 1, clamping and no vflip. Clearing sets the defaults, so
    // those settings do not carry over to None.
    EXPECT_EQ(c.filter, 0);
    EXPECT_EQ(c.wrap, TS_REPEAT);
    EXPECT_EQ(c.vflip, 1);
    EXPECT_EQ(c.reserved, 3);
    // The default vflip of 1 selects the upright copy of None's pixels.
    EXPECT_EQ(uglGetTexture(name_of(s.tex_handle[0]))->data,
              g->channel_sources[CH_NONE].alt_pixels);
    // The channel gives back the music texture's handle and takes one for None, so the count stays
    // level.
    EXPECT_EQ(handles_in_use(), handles);
    EXPECT_EQ(entry.width, 0);
    EXPECT_EQ(entry.pixels, nullptr);
    EXPECT_EQ(entry.path[0], '\0');
    EXPECT_EQ(g->req_rebind, 1);
    EXPECT_EQ(s.channels[1].source, CH_BUFFER_B) << "other channels keep their inputs";

    for (int not_user : {1, (int)CH_BUFFER_A, -1, 999}) {
        SCOPED_TRACE(not_user);
        // Empties the log first, so the single message counted below belongs to this call.
        take_errors();
        EXPECT_EQ(clear_user_source(not_user), 0);
        EXPECT_EQ(take_errors().size(), 1u);
    }
    EXPECT_EQ(g->channel_sources[1].width, 2) << "built-in media untouched";
}
