/* texture_load.cpp - the "Download Texture" dialog: fills the user entry the
 * channel-input picker names from a URL or a local path typed in, shows what
 * loaded and returns to the picker. The text reaches the loaders as it was
 * typed; downloads land in the cache under the name the media module makes.
 * A URL is fetched on a worker: the dialog shows the bytes received and its
 * Cancel ends the transfer.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/app_state.h"
#include "core/channel_kinds.hpp"
#include "gui/nuklear.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/media_services.h"
#include "windows/windows.h"

namespace {

constexpr char dialog_name[] = "Download Texture";
/* The field's buffer: 511 bytes of text and the terminator. */
constexpr int download_url_size = 512;
/* What the rows below the preview and the window's spacing leave of the
 * content height. */
constexpr float preview_margin = 99.0f;

char download_url[download_url_size];
int download_url_len;
/* The entry whose URL the dialog fetches, or -1; fetches a library started for
 * the entry are not the dialog's to read or end. */
int fetch_code = -1;

struct load_kind {
    int kind;
    const char* prompt;
    const char* error;
};

/* By the kind of the target entry; a code that is no user entry reads as an image. */
constexpr load_kind load_kinds[] = {
    {CHANNEL_KIND_IMAGE, "Enter the URL of the 2D image:", "Invalid URL or unsupported image!"},
    {CHANNEL_KIND_CUBE, "Enter the URL of the cubemap (2:1 equirect panorama):",
     "Invalid URL or unsupported cubemap!"},
    {CHANNEL_KIND_VOLUME,
     "Enter the URL of the volume file (.bin):", "Invalid URL or unsupported volume!"},
    {CHANNEL_KIND_VIDEO,
     "Enter the URL of the video (prefer a pre-downloaded local file for large videos):",
     "Invalid URL or unsupported video!"},
    {CHANNEL_KIND_MUSIC, "Enter the URL of the music file:", "Invalid URL or unsupported audio!"},
};
static_assert(lx::rows_by_kind(load_kinds));

const load_kind& texture_load_kind(int code)
{
    const channel_user_kind* u = channel_user_kind_of(code);
    return load_kinds[u ? u->kind : CHANNEL_KIND_IMAGE];
}

void texture_load_set_text(const char* text)
{
    const int n = std::snprintf(download_url, sizeof download_url, "%s", text);
    download_url_len = std::clamp(n, 0, download_url_size - 1);
}

/* Loads the typed text into the picker's entry; true when the entry holds it now
 * or its URL is being fetched. The entry's loader says why a file failed; a code
 * that is no user entry loads nothing. */
bool texture_load_commit(int code)
{
    download_url[std::clamp(download_url_len, 0, download_url_size - 1)] = '\0';
    texture_load_cancel();
    if (media_path_is_url(download_url)) {
        if (!user_fetch_start(code, download_url, -1))
            return false;
        fetch_code = code;
        return true;
    }
    channel_source fresh{};
    if (!load_user_source(code, download_url, &fresh))
        return false;
    /* Channels reading the entry are made again on it: no frame may sample them
     * meanwhile. */
    frame_wait_idle();
    return replace_user_source(code, &fresh) != 0;
}

/* The entry's preview fitted into w x h, centred; nothing for an empty one. */
void texture_load_preview(struct nk_context* ctx, const channel_source& src, float w, float h)
{
    nk_layout_space_begin(ctx, NK_STATIC, h, 1);
    if (src.width > 0 && src.height > 0) {
        const float aspect = (float)src.width / (float)src.height;
        const float t = std::min(h, w / aspect);
        const float o = aspect * t;
        if (t > 0 && o > 0) {
            nk_layout_space_push(ctx, nk_rect((w - o) / 2, (h - t) / 2, o, t));
            nk_image(ctx, src.preview_img);
        }
    }
    nk_layout_space_end(ctx);
}

} // namespace

extern "C" {

void texture_load_cancel(void)
{
    if (fetch_code >= 0)
        user_fetch_forget(fetch_code);
    fetch_code = -1;
}

void draw_texture_load(struct nk_context* ctx, int w, int h, nk_flags flags)
{
    constexpr nk_flags field_flags =
        (nk_flags)NK_EDIT_FIELD | NK_EDIT_AUTO_SELECT | NK_EDIT_SIG_ENTER;
    const int code = g->picker_code;
    const load_kind& kind = texture_load_kind(code);
    int done = g->download_done;

    if (nk_begin(ctx, dialog_name, nk_rect(0, 0, (float)w, (float)h), flags)) {
        nk_layout_row_dynamic(ctx, 0, 1);
        nk_label(ctx, kind.prompt, NK_TEXT_LEFT);
        /* Typing always goes into the field, wherever the mouse was pressed. */
        nk_edit_focus(ctx, NK_EDIT_ALWAYS_INSERT_MODE);
        const nk_flags ev = nk_edit_string(ctx, field_flags, download_url, &download_url_len,
                                           download_url_size, nk_filter_default);
        if (ev & NK_EDIT_COMMITED) {
            if (!texture_load_commit(code))
                texture_load_set_text(kind.error);
            else if (fetch_code != code) {
                texture_load_set_text(""); /* a local file, loaded */
                done = 1;
            }
        }
        int64_t received = 0, total = -1;
        const int state =
            fetch_code == code ? user_fetch_state(code, &received, &total) : USER_FETCH_NONE;
        if (state == USER_FETCH_LOADED || state == USER_FETCH_FAILED) {
            texture_load_cancel();
            texture_load_set_text(state == USER_FETCH_LOADED ? "" : kind.error);
            done |= state == USER_FETCH_LOADED;
        }
        const bool fetching = state == USER_FETCH_RUNNING;

        if (fetching) {
            char line[96];
            if (total >= 0)
                std::snprintf(line, sizeof line, "Downloading: %" PRId64 " of %" PRId64 " bytes",
                              received, total);
            else
                std::snprintf(line, sizeof line, "Downloading: %" PRId64 " bytes", received);
            nk_label(ctx, line, NK_TEXT_LEFT);
            if (nk_button_label(ctx, "Cancel"))
                g->gui_mode = GUI_TEXTURE_SELECT;
        } else if (done) {
            const float content_h = nk_window_get_content_region(ctx).h;
            const float space_h =
                (float)(int)(content_h - 3 * ctx->style.window.spacing.y - preview_margin);
            texture_load_preview(ctx, g->channel_sources[code], (float)w, space_h);
            nk_layout_row_dynamic(ctx, 0, 1);
            if (nk_button_label(ctx, "Ok"))
                g->gui_mode = GUI_TEXTURE_SELECT;
        } else if (nk_button_label(ctx, "Cancel")) {
            g->gui_mode = GUI_TEXTURE_SELECT;
        }
    }
    nk_end(ctx);

    if (g->gui_mode == GUI_TEXTURE_SELECT) {
        nk_window_close(ctx, dialog_name);
        texture_load_set_text("");
        texture_load_cancel();
        done = 0;
    }
    g->download_done = done;
}

} // extern "C"
