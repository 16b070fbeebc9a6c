/* top_bar.cpp - the Top Bar: the five slot tabs, the program's name and version,
 * and the Menu (Preferences, About, Exit) lined up above the Settings panel.
 * Main thread only.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <numeric>

#include "core/app_state.h"
#include "shaders/channels.h"
#include "shaders/frame.h"
#include "shaders/runtime.h"
#include "windows/windows.h"
#include "windows/windows_internal.hpp"

namespace {

constexpr const char* kTitle = "Lumivex " LUMIVEX_VERSION_TEXT;
constexpr float kTabWidths[SHADER_SLOT_COUNT] = {80, 100, 100, 100, 100};
constexpr float kTabsWidth = std::accumulate(std::begin(kTabWidths), std::end(kTabWidths), 0.0f);
constexpr float kMenuPopupW = 400, kMenuPopupH = 200;

/* Exactly one is set: the displayed slot's. */
int slot_tab_selected[SHADER_SLOT_COUNT] = {1, 0, 0, 0, 0};

/* The tab of slot j was chosen: it becomes the displayed slot, with the buffers
 * its channels read enabled. The frame thread takes the index and the enabled
 * set as it accepts a request, hence the lock; the main loop switches the slot
 * itself once the thread is idle. */
void top_bar_select_slot(int j)
{
    {
        frame_lock lock;
        /* The file watcher's timer thread reads it too, atomically. */
        std::atomic_ref<int32_t>(g->cur_slot_idx).store(j);
        collect_run_passes();
    }
    g->req_switch_slot = 1;
    /* Paused, the new slot is drawn once; playing, the next frame shows it. */
    if (!g->playing)
        g->pending_request = REDRAW;
}

void top_bar_tabs(struct nk_context* ctx)
{
    for (int j = 0; j < SHADER_SLOT_COUNT; j++)
        slot_tab_selected[j] = j == g->cur_slot_idx;
    for (int j = 0; j < SHADER_SLOT_COUNT; j++) {
        SDL_Texture* icon = shader_slots[j].icon_texture;
        const struct nk_image img = icon ? nk_image_ptr(icon) : g->slot_tab_images[j];
        if (!nk_selectable_image_label(ctx, img, slot_names[j], NK_TEXT_RIGHT,
                                       &slot_tab_selected[j]))
            continue;
        if (slot_tab_selected[j])
            top_bar_select_slot(j);
        else
            slot_tab_selected[j] = 1; /* the displayed slot's own tab stays on */
    }
}

void top_bar_menu(struct nk_context* ctx)
{
    if (!nk_menu_begin_label(ctx, "Menu", NK_TEXT_CENTERED, nk_vec2(kMenuPopupW, kMenuPopupH)))
        return;
    nk_layout_row_dynamic(ctx, 0, 1);
    if (nk_menu_item_label(ctx, "Preferences", NK_TEXT_LEFT)) {
        g->gui_mode = GUI_PREFS;
        gui_modal_pause();
    }
    if (nk_menu_item_label(ctx, "About", NK_TEXT_LEFT)) {
        g->gui_mode = GUI_ABOUT;
        gui_modal_pause();
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "About\n");
    }
    if (nk_menu_item_label(ctx, "Exit", NK_TEXT_LEFT)) {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Exit\n");
    }
    nk_menu_end(ctx);
}

} // namespace

extern "C" {

void draw_top_bar(struct nk_context* ctx, int w)
{
    if (nk_begin(ctx, "Top Bar", nk_rect(0, 0, (float)w, GUI_TOP_BAR_HEIGHT),
                 NK_WINDOW_NO_SCROLLBAR)) {
        const struct nk_user_font* font = ctx->style.font;
        const struct nk_style_button& mb = ctx->style.menu_button;
        const struct nk_vec2 spacing = ctx->style.window.spacing;
        const struct nk_vec2 padding = ctx->style.window.padding;
        const float text_w = font ? font->width(font->userdata, font->height, "Menu", 4) : 0.0f;
        /* A button's label gets its width less the padding, border and rounding on
         * both sides: leaving the rounding out would cut the label to "Men". */
        const float menu_w = std::ceil(text_w + 2 * (mb.padding.x + mb.border + mb.rounding));
        /* The title takes what the tabs and the panel's width leave. A window too
         * narrow for any title takes the shortfall from the gap before the Menu,
         * which so stays at the right edge while the tabs leave it room. */
        const int title_w =
            (int)((float)w - kTabsWidth - GUI_PANEL_WIDTH - 6 * spacing.x - 2 * padding.x);
        const float gap_w = std::max(0.0f, GUI_PANEL_WIDTH - menu_w - std::floor(spacing.x) +
                                               (float)std::min(0, title_w));

        nk_layout_row_template_begin(ctx, 0);
        for (float tab_w : kTabWidths)
            nk_layout_row_template_push_static(ctx, tab_w);
        nk_layout_row_template_push_static(ctx, (float)std::max(0, title_w));
        nk_layout_row_template_push_static(ctx, gap_w);
        nk_layout_row_template_push_static(ctx, menu_w);
        nk_layout_row_template_end(ctx);

        const bool exporting = g->clip.exporting != 0;
        if (exporting)
            nk_widget_disable_begin(ctx);
        top_bar_tabs(ctx);
        if (exporting)
            nk_widget_disable_end(ctx);

        nk_label(ctx, kTitle, NK_TEXT_CENTERED);
        nk_spacing(ctx, 1);
        top_bar_menu(ctx);
    }
    nk_end(ctx);
}

} // extern "C"
