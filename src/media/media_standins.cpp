/* media_standins.cpp - the least of the media inputs the program needs until
 * the devices exist: no camera or capture device. Each keeps the real
 * function's name and result conventions.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "gl/lxgl.h"
#include "media/media.h"
#include "shaders/runtime.h"

namespace {

int webcam_wanted, screencap_wanted;

} // namespace

extern "C" {

int webcam_texture_open(webcam_texture* w)
{
    *w = webcam_texture{};
    return 0;
}

void webcam_texture_free(webcam_texture* w)
{
    std::free(w->pixels);
    *w = webcam_texture{};
}

void webcam_poll(void) {}
void webcam_texture_update(webcam_texture* w, int flip) { (void)w, (void)flip; }
void webcam_set_wanted(int wanted) { webcam_wanted = wanted; }

int screencap_texture_open(screencap_texture* c)
{
    *c = screencap_texture{};
    return 0;
}

void screencap_texture_free(screencap_texture* c)
{
    std::free(c->pixels);
    *c = screencap_texture{};
}

void screencap_texture_update(screencap_texture* c, int flip) { (void)c, (void)flip; }
void screencap_set_wanted(int wanted) { screencap_wanted = wanted; }
int screencap_frame_available(void) { return 0; }

/* Nothing is ever captured, so there is no capture to reopen. */
void screencap_apply_prefs(int fps, int res_opt)
{
    (void)fps;
    (void)res_opt;
}

void webcam_shutdown(void) {}
void screencap_shutdown(void) {}

} // extern "C"
