/* shell_internal.hpp - private to the shell: the constants and helpers its files
 * share. What it calls of other modules comes from their own headers. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/app_state.h"
#include "platform/lx_time.h"

namespace lx::shell {

/* Ends the process after a fatal start-up or loop failure. */
[[noreturn]] void fatal_exit();
/* The now of the shell's clock. */
uint64_t now_ns();
/* The display rectangle by the fit mode in force for the current area. */
void fit_display_rect();
/* The window lost what was on it (exposed, shown again, resized): the next
 * refresh presents even when nothing it shows has changed. */
void screen_needs_present();
/* "<slot name> (<file name>)" for a slot, naming the source, else the library,
 * else the combined library that serves it, else the built-in shader. */
void describe_slot(int slot, char* out, size_t size);
/* What is left of SHELL_QUIT_FRAME_WAIT_NS since the quit began; the first call
 * after a quit starts the count, quit_wait_reset ends it. */
uint64_t quit_wait_left_ns();
void quit_wait_reset();
/* A new toolkit input frame (events.cpp), once the GUI frame drawn last is on
 * screen or none is drawn: the popup rule learns when, and whether events polled
 * for earlier frames are still held back. */
void begin_gui_input();

/* The shader browser's filter: libraries and the sources the compiler takes. */
inline const char* kShaderExts[] = {".so", ".c", ".cpp", ".cc", ".cxx"};
constexpr int kShaderExtCount = 5;

} // namespace lx::shell
