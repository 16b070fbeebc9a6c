/* about.cpp - the About screen: name, version, the program's pages and the
 * credits of what the build links, each address a link that opens in the
 * desktop's browser. Opening never waits for the browser.
 */
#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/app_state.h"
#include "core/web_addresses.h"
#include "gui/nuklear.h"
#include "windows/windows.h"

extern char** environ;

namespace {

constexpr const char about_title[] = "About Lumivex";

/* The opener's exit is collected off the GUI thread: xdg-open may stay until
 * the browser is up, and an unreaped child would linger as a zombie. */
bool about_spawn_opener(const char* url)
{
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
    pid_t pid;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "xdg-open: %s\n", std::strerror(rc));
        return false;
    }
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

namespace lx::windows {

/* SDL hands the URL to xdg-open as one argument and returns once it started;
 * an SDL without a desktop opener reports failure, and then we spawn it. */
bool open_url(const char* url)
{
#if SDL_VERSION_ATLEAST(2, 0, 14)
    if (SDL_OpenURL(url) == 0)
        return true;
#endif
    return about_spawn_opener(url);
}

} // namespace lx::windows

namespace {

void about_link_row(nk_context* ctx, const web_link& link)
{
    nk_label(ctx, link.label, NK_TEXT_LEFT);
    if (nk_link_text_styled(ctx, &ctx->style.link, link.url, (int)std::strlen(link.url),
                            NK_TEXT_RIGHT)) {
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Open %s\n", link.url);
        lx::windows::open_url(link.url);
    }
}

} // namespace

extern "C" {

void draw_about(struct nk_context* ctx, int w, int h, nk_flags flags)
{
    if (nk_begin(ctx, about_title, nk_rect(0, 0, (float)w, (float)h), flags)) {
        nk_layout_row_dynamic(ctx, 0, 1);
        nk_label(ctx, lx_web_addresses.title, NK_TEXT_CENTERED);
        nk_label(ctx, "Copyright (c) 2026 the Lumivex developers", NK_TEXT_CENTERED);

        nk_layout_row_dynamic(ctx, 0, 2);
        for (const web_link& link : lx_web_addresses.pages)
            about_link_row(ctx, link);

        nk_layout_row_dynamic(ctx, 0, 1);
        nk_label(ctx, "Credits:", NK_TEXT_CENTERED);

        nk_layout_row_dynamic(ctx, 0, 2);
        for (const web_link& link : lx_web_addresses.credits)
            about_link_row(ctx, link);

        nk_layout_row_dynamic(ctx, 0, 1);
        if (nk_button_label(ctx, "Ok"))
            g->gui_mode = GUI_NORMAL;
    }
    nk_end(ctx);

    /* Escape leaves through the event handler instead, which resumes on its own. */
    if (g->gui_mode == GUI_NORMAL) {
        nk_window_close(ctx, about_title);
        if (!g->clip.exporting)
            gui_modal_resume();
    }
}

} // extern "C"
