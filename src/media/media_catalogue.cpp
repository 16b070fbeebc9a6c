/* media_catalogue.cpp - the built-in channel sources filled at start-up from
 * the "media/" folder beside the program: images, cube maps, volumes, videos,
 * music and the icons of the live inputs, and the extension lists the loaders
 * and the file browser share. A built-in that cannot be found or decoded makes
 * its group fail; start-up then ends the program.
 */
#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "media/media.h"
#include "shaders/channels.h"
#include "shaders/runtime.h"

namespace {

/* Entry 0 and nothing else points here; it is never freed. */
uint32_t none_texel = 0xffffffffu;

/* The shared music icon, decoded once for the whole run. */
uint32_t* music_icon_px;
// Both sizes are filled by the decode in media_music_icon_ensure and describe music_icon_px, so
// they mean something only once that function has returned 1.
int music_icon_w, music_icon_h;
constexpr const char* kMusicIconPath = "media/misc/music.png";

/* "media/<folder>/<name><ext>" for the first ext that exists, else the numbered
 * fallback "media/<folder>/<prefix><NN><ext>". An empty name tries only the
 * fallback. */
bool find_builtin(const char* folder, const char* name, const char* prefix, int number,
                  std::span<const char* const> exts, char out[LX_PATH_SIZE])
{
    // Skipping an empty name avoids probing a path that is only an extension, such as
    // "media/textures/.jpg".
    if (name[0])
        for (const char* e : exts) {
            // The order of exts is the order of preference: with both "Bayer.jpg" and "Bayer.png"
            // in the folder, the .jpg is taken because image_exts lists it first.
            std::snprintf(out, LX_PATH_SIZE, "media/%s/%s%s", folder, name, e);
            if (media_file_exists(out))
                return true;
        }
    // Reached only when no named file exists. The number is padded to two digits, so prefix "tex"
    // and number 3 give "media/textures/tex03.jpg" as the first try.
    for (const char* e : exts) {
        std::snprintf(out, LX_PATH_SIZE, "media/%s/%s%02d%s", folder, prefix, number, e);
        if (media_file_exists(out))
            return true;
    }
    // On failure out still holds the last path tried, so callers must check the result before
    // using it.
    return false;
}

/* Six faces "media/cubemaps/<stem>_<f><ext>" with the first ext that has all six. */
bool find_cube_faces(const char* stem, char faces[CUBE_FACE_COUNT][LX_PATH_SIZE])
{
    for (const char* e : image_exts)
        if (media_find_face_set("media/cubemaps/", stem, e, faces))
            return true;
    return false;
}

/* A decoded icon: its pixels (stbi), size. */
struct icon {
    // Starts null so that the destructor has nothing to free after a failed decode. The struct
    // owns px and has no copy handling: pass it by reference, since a copy would free the same
    // pixels twice.
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    ~icon() { stbi_image_free(px); }
};

// The channel count of the file is dropped, because the texture upload counts on four bytes per
// texel whatever the file held. Callers leave why unset and read it only after a false return.
bool icon_load(const char* path, icon& out, const char** why)
{
    int comp;
    out.px = media_decode_rgba8(path, &out.w, &out.h, &comp, why);
    return out.px != nullptr;
}

/* A live input's entry: the icon's size and preview, no pixels. */
void fill_icon_entry(channel_source* src, const icon& ic, SDL_Texture* tex, const char* title)
{
    // The reset below clears the whole entry and frees nothing. preview_img is carried across it,
    // and callers must destroy the old preview_tex beforehand or its pointer is lost.
    const struct nk_image keep = src->preview_img;
    *src = channel_source{};
    src->preview_img = keep;
    src->width = ic.w;
    src->height = ic.h;
    src->depth = 1;
    src->components = 4;
    // tex may be null: load_live_icons calls this before it checks its texture, and the entry then
    // still gets its size and title.
    if (tex) {
        src->preview_tex = tex;
        src->preview_img = media_preview_image(tex, ic.w, ic.h);
    }
    std::snprintf(src->title, sizeof src->title, "%s", title);
}

// SDL copies the texels into the texture, so the icon may be freed as soon as this returns. Null
// means SDL could not create the texture; the reason is in SDL_GetError, to be read before another
// SDL call replaces it.
SDL_Texture* icon_texture(const icon& ic)
{
    SDL_Texture* t = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_STATIC, ic.w, ic.h);
    if (t) {
        // Without blending the icon's texels replace what lies under them, alpha included.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_UpdateTexture(t, nullptr, ic.px, ic.w * 4);
    }
    return t;
}

// One row per live input. The two failure strings are printf formats and must each hold exactly
// one %s: decode_fail receives the decoder's reason, texture_fail the SDL error.
struct live_icon {
    int code;
    const char* file;
    const char* title;
    const char* decode_fail;
    const char* texture_fail;
};

// load_live_icons walks the rows in this order and stops at the first failure, so the rows after
// it keep their entries untouched.
const live_icon live_icons[] = {
    {CH_MAINSOUND, "media/misc/wave-square.png", "mainSound", "Error loading mainSound icon: %s\n",
     "failed to create mainSound SDL texture: %s\n"},
    {CH_AUDIO_MIX, "media/misc/volume-up.png", "Audio mix", "Error loading audio mix icon: %s\n",
     "failed to create audio mix SDL texture: %s\n"},
    {CH_MICROPHONE, "media/misc/mic.png", "Microphone", "Error loading microphone icon: %s\n",
     "failed to create microphone SDL texture: %s\n"},
    {CH_WEBCAM, "media/misc/webcam.png", "Webcam", "Error loading webcam icon: %s\n",
     "failed to create webcam SDL texture: %s\n"},
    {CH_SCREENCAP, "media/misc/video-camera.png", "Screen Capture",
     "Error loading screencap icon: %s\n", "failed to create screencap SDL texture: %s\n"},
};

// Gives each buffer its icon and sampling state, then lets pass_ensure_all_buffers allocate for
// the output size. The GL names must exist already; load_misc_ui_and_buffer_textures makes them
// first.
int load_buffer_icons(void)
{
    // One index drives several numberings: i = 0 is buffer00.png, source CH_BUFFER_FIRST, GL
    // handle 1, tab image 1 and pass PASS_A. Handles and tab images are one ahead of i.
    for (int i = 0; i < 4; i++) {
        char path[LX_PATH_SIZE];
        std::snprintf(path, sizeof path, "media/misc/buffer%02d.png", i);
        icon ic;
        const char* why;
        if (!icon_load(path, ic, &why)) {
            std::printf("Error loading image %s: %s\n\n", path, why);
            return 0;
        }
        SDL_Texture* t = icon_texture(ic);
        if (!t) {
            std::printf("failed to create SDL texture: %s\n", SDL_GetError());
            return 0;
        }
        channel_source* src = &g->channel_sources[CH_BUFFER_FIRST + i];
        src->components = 4;
        src->alt_pixels = nullptr;
        // The old preview goes only after its replacement exists, so a failed decode or texture
        // leaves the entry as it was.
        if (src->preview_tex)
            SDL_DestroyTexture(src->preview_tex);
        src->preview_tex = t;
        src->preview_img = media_preview_image(t, ic.w, ic.h);
        // Wrap and filter modes belong to the bound texture object, so the bind has to come before
        // them.
        glBindTexture(GL_TEXTURE_2D, g->tex_handles[i + 1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // GL's default minifying filter reads mipmaps, and a texture without a full set of them
        // would count as incomplete. GL_NEAREST needs the base level only.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // This is context state, not part of the texture: it stays in force for later uploads,
        // whose rows are then read without padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g->slot_tab_images[i + 1] = src->preview_img;
    }
    if (!pass_ensure_all_buffers(g->output_w, g->output_h)) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "buffer allocation failure at startup");
        return 0;
    }
    for (int i = 0; i < 4; i++) {
        const pass& p = g->passes[PASS_A + i];
        std::printf("Buffer %c\n%p\n", 'A' + i, p.buf[0]);
        std::printf("buffer dims %d x %d (cap %zu)\n", p.width, p.height, (size_t)p.cap[0]);
    }
    return 1;
}

// Same course as load_buffer_icons, but for a cube map and with the entry rebuilt by
// fill_icon_entry.
int load_cube_a_icon(void)
{
    const char* path = "media/misc/cubemap00.png";
    icon ic;
    const char* why;
    if (!icon_load(path, ic, &why)) {
        std::printf("Error loading Cube A icon %s: %s\n\n", path, why);
        return 0;
    }
    SDL_Texture* t = icon_texture(ic);
    if (!t) {
        std::printf("failed to create Cube A SDL texture: %s\n", SDL_GetError());
        return 0;
    }
    channel_source* src = &g->channel_sources[CH_CUBE_A];
    // Must come before fill_icon_entry, which overwrites preview_tex without destroying it.
    if (src->preview_tex)
        SDL_DestroyTexture(src->preview_tex);
    fill_icon_entry(src, ic, t, "Cube A");
    // fill_icon_entry stored the icon's size, which is not the size of the cube. The preview image
    // was built from the icon's own size and is not affected.
    src->width = src->height = 0;
    // The first bind of a generated name fixes its target, so this handle is a cube map for good
    // and cannot be bound as a 2D texture later.
    glBindTexture(GL_TEXTURE_CUBE_MAP, g->tex_handles[TEX_HANDLE_CUBE_A]);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!cube_a_ensure_size()) {
        SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "Cube A allocation failure at startup");
        return 0;
    }
    return 1;
}

int load_live_icons(void)
{
    for (const live_icon& l : live_icons) {
        icon ic;
        const char* why;
        if (!icon_load(l.file, ic, &why)) {
            std::printf(l.decode_fail, why);
            return 0;
        }
        // A null texture is not handled here but after the entry has been filled, so even a
        // failing input ends up with its title.
        SDL_Texture* t = icon_texture(ic);
        channel_source* src = &g->channel_sources[l.code];
        if (src->preview_tex)
            SDL_DestroyTexture(src->preview_tex);
        fill_icon_entry(src, ic, t, l.title);
        if (!t) {
            // Only mainSound reports through SDL_Log and has its size set back to zero; the other
            // inputs print to stdout and keep the icon's size. Both ways the group fails.
            if (l.code == CH_MAINSOUND) {
                SDL_Log(l.texture_fail, SDL_GetError());
                src->width = src->height = 0;
            } else {
                std::printf(l.texture_fail, SDL_GetError());
            }
            return 0;
        }
    }
    return 1;
}

} // namespace

extern "C" {

// Lookups try these from left to right, so the order settles which of several matching files wins.
// The count and the list must agree: too few strings would leave null pointers that find_builtin
// formats with %s.
const char* const image_exts[IMAGE_EXT_COUNT] = {".jpg", ".jpeg", ".gif", ".png", ".bmp", ".ppm",
                                                 ".pgm", ".tga",  ".hdr", ".pic", ".psd"};
const char* const video_exts[VIDEO_EXT_COUNT] = {".mp4", ".webm", ".mkv", ".mov", ".avi", ".m4v"};
const char* const music_exts[MUSIC_EXT_COUNT] = {".mp3", ".ogg", ".wav", ".flac", ".m4a", ".aac"};
const char* const volume_exts[VOLUME_EXT_COUNT] = {".bin"};

// The position is part of the meaning: entry n - 1 fills channel source n and falls back to tex
// number n. "Bayer" at index 3 is source 4, with fallback "tex04". Inserting or reordering names
// shifts the sources.
const char* const builtin_image_names[BUILTIN_IMAGE_COUNT] = {"Abstract 1",
                                                              "Abstract 2",
                                                              "Abstract 3",
                                                              "Bayer",
                                                              "Blue Noise",
                                                              "Font 1",
                                                              "Gray Noise Medium",
                                                              "Gray Noise Small",
                                                              "Lichen",
                                                              "London",
                                                              "Nyancat",
                                                              "Organic 1",
                                                              "Organic 2",
                                                              "Organic 3",
                                                              "Organic 4",
                                                              "Pebbles",
                                                              "RGBA Noise Medium",
                                                              "RGBA Noise Small",
                                                              "Rock Tiles",
                                                              "Rusty Metal",
                                                              "Stars",
                                                              "Wood"};
// Counted from 0: "Forest" fills CH_CUBE_FIRST and its fallback stem is "0".
const char* const builtin_cubemap_names[BUILTIN_CUBEMAP_COUNT] = {"Forest",
                                                                  "Forest Blurred",
                                                                  "St. Peter's Basilica",
                                                                  "St. Peter's Basilica Blurred",
                                                                  "Uffizi Gallery",
                                                                  "Uffizi Gallery Blurred"};
// Counted from 0 as well, so the first name falls back to "vid00" and fills CH_VIDEO_FIRST.
const char* const builtin_video_names[BUILTIN_VIDEO_COUNT] = {"1961 Commercial", "Test Pattern",
                                                              "Mandelbrot Zoom", "Google Logo"};
const char* const builtin_music_names[BUILTIN_MUSIC_COUNT] = {
    "8 bit mentality", "Electronebulae", "Experiment",  "Most Geometric Person",
    "Tropical Beeper", "X'trackture",    "Ourpythyator"};

// Sets up the "None" entry, then loads the built-in images in order. The first one that fails ends
// the run, and entries filled before it stay filled.
int load_2D_images(void)
{
    channel_source* none = &g->channel_sources[CH_NONE];
    SDL_Texture* t =
        SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    // Checked before the old entry is touched, so a failure here leaves it whole.
    if (!t) {
        std::printf("failed to create SDL texture: %s\n", SDL_GetError());
        return 0;
    }
    SDL_UpdateTexture(t, nullptr, &none_texel, 4);
    // True when this has run before. The texel is static and must never reach a free, so only the
    // texture is destroyed and the fields are reset by hand; any other content goes through
    // channel_source_clear.
    if (none->pixels == &none_texel) {
        if (none->preview_tex)
            SDL_DestroyTexture(none->preview_tex);
        *none = channel_source{};
    } else {
        channel_source_clear(none);
    }
    none->width = none->height = none->depth = 1;
    none->components = 4;
    // Both pointers share the one texel, so code that releases entries has to leave this one out.
    none->pixels = none->alt_pixels = &none_texel;
    none->preview_tex = t;
    none->preview_img = media_preview_image(t, 1, 1);
    std::snprintf(none->title, sizeof none->title, "None");

    // Starts at 1 because source 0 is "None"; n is at once the source index and the fallback
    // number.
    for (int n = 1; n <= BUILTIN_IMAGE_COUNT; n++) {
        const char* name = builtin_image_names[n - 1];
        char path[LX_PATH_SIZE];
        if (!find_builtin("textures", name, "tex", n, image_exts, path)) {
            SDL_Log("Failed to find texture %d (tried '%s' and tex%02d.*)", n, name, n);
            return 0;
        }
        if (!load_2D_image(path, &g->channel_sources[n]))
            return 0;
    }
    return 1;
}

int load_cubemaps(void)
{
    for (int i = 0; i < BUILTIN_CUBEMAP_COUNT; i++) {
        const char* name = builtin_cubemap_names[i];
        char faces[CUBE_FACE_COUNT][LX_PATH_SIZE];
        char number[16];
        // Not padded, unlike the other groups' fallbacks: cube map 3 is looked up as "3", not
        // "03".
        std::snprintf(number, sizeof number, "%d", i);
        // The numbered set is tried only when the name is empty or has no complete set. Both tries
        // write to the same faces array, which is valid only after one of them succeeded.
        if (!(name[0] && find_cube_faces(name, faces)) && !find_cube_faces(number, faces)) {
            SDL_Log("Failed to find cubemap %d (tried '%s_0..5.*' and %d_0..5.*)", i, name, i);
            return 0;
        }
        if (!load_cubemap(faces, &g->channel_sources[CH_CUBE_FIRST + i]))
            return 0;
    }
    return 1;
}

// Volumes have a single extension, so each has two candidates: for the first, "Grey Noise3D.bin"
// and then "vol00.bin".
int load_volumes(void)
{
    static const char* const names[BUILTIN_VOLUME_COUNT] = {"Grey Noise3D", "RGBA Noise3D"};
    for (int i = 0; i < BUILTIN_VOLUME_COUNT; i++) {
        char path[LX_PATH_SIZE];
        if (!find_builtin("volumes", names[i], "vol", i, volume_exts, path)) {
            SDL_Log("Failed to find volume %d (tried '%s' and vol%02d.bin)", i, names[i], i);
            return 0;
        }
        channel_source* dst = &g->channel_sources[CH_VOLUME_FIRST + i];
        // The entry is emptied here, before load_volume fills it, so a failed load does not leave
        // the previous volume in place.
        channel_source_free(dst);
        if (!load_volume(path, dst)) {
            SDL_Log("Failed to load volume: %s", path);
            return 0;
        }
        // The title comes from the path that was found, not from names[i], so it follows the
        // fallback file when that one was used.
        set_image_title_from_path(dst, path);
    }
    return 1;
}

int load_videos(void)
{
    for (int i = 0; i < BUILTIN_VIDEO_COUNT; i++) {
        const char* name = builtin_video_names[i];
        char path[LX_PATH_SIZE];
        if (!find_builtin("videos", name, "vid", i, video_exts, path)) {
            SDL_Log("Failed to find video %d (tried '%s' and vid%02d.*)", i, name, i);
            return 0;
        }
        // load_video reports its own failures and frees the entry's old content once it has a
        // picture, so neither is done here.
        if (!load_video(path, &g->channel_sources[CH_VIDEO_FIRST + i]))
            return 0;
    }
    return 1;
}

// Decodes the icon on the first call and returns at once afterwards. load_music_entry calls it
// too, so a music file can be loaded without load_music having run.
int media_music_icon_ensure(void)
{
    if (music_icon_px)
        return 1;
    int comp;
    const char* why;
    // The result goes to a local first: music_icon_px doubles as the "already loaded" mark and
    // stays null after a failure, so the next call tries again.
    uint8_t* px = media_decode_rgba8(kMusicIconPath, &music_icon_w, &music_icon_h, &comp, &why);
    if (!px) {
        SDL_Log("Failed loading music icon %s: %s", kMusicIconPath, why);
        return 0;
    }
    music_icon_px = reinterpret_cast<uint32_t*>(px);
    return 1;
}

// Lends the shared pixels, null before a successful media_music_icon_ensure. Callers must not free
// them or store them in an entry that will; load_music_entry makes its own copy for that reason.
const uint32_t* media_music_icon(int* w, int* h)
{
    *w = music_icon_w;
    *h = music_icon_h;
    return music_icon_px;
}

int load_music(void)
{
    // Done ahead of the file search, so a missing icon is reported before any music file is looked
    // for.
    if (!media_music_icon_ensure())
        return 0;
    for (int i = 0; i < BUILTIN_MUSIC_COUNT; i++) {
        const char* name = builtin_music_names[i];
        char path[LX_PATH_SIZE];
        if (!find_builtin("music", name, "mus", i, music_exts, path)) {
            SDL_Log("Failed to find music %d (tried '%s' and mus%02d.*)", i, name, i);
            return 0;
        }
        if (!load_music_entry(path, &g->channel_sources[CH_MUSIC_FIRST + i]))
            return 0;
    }
    return 1;
}

// Creates missing GL names before the loaders that bind them, and skips those already made, so a
// repeat call does not replace them.
int load_misc_ui_and_buffer_textures(void)
{
    /* Handles 1..4 (Buffer A..D) and 5 (Cube A) keep their GL names for the run. */
    for (int h = 1; h <= TEX_HANDLE_CUBE_A; h++)
        if (!g->tex_handles[h])
            glGenTextures(1, &g->tex_handles[h]);
    // Runs left to right and stops at the first failure, so Cube A and the live inputs are not
    // attempted when a buffer icon fails.
    return load_buffer_icons() && load_cube_a_icon() && load_live_icons();
}

} // extern "C"
