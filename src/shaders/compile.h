/* compile.h - turning a C or C++ shader source into a loaded slot: the compile
 * command templates and their expansion, the compile itself, opening a file into a
 * slot, and the one-second watcher that raises recompile and reload requests.
 *
 * Everything runs on the main thread except check_if_modified, which runs on SDL's
 * timer thread. The slot file block (lib_paths, src_paths, mod_times, lib_handles)
 * is shared with it under the watch lock: every function here and in the loader that
 * rewrites the block takes shader_watch_lock itself. The lock is recursive, so code
 * that changes several things at once may hold it around those calls.
 */
#ifndef LX_SHADERS_COMPILE_H
#define LX_SHADERS_COMPILE_H

#include <SDL2/SDL.h>
#include <stddef.h>

#include "base/lx_export.h"

LX_BEGIN_DECLS

enum compile_flavor { COMPILE_UGL = 0, COMPILE_GLM = 1, COMPILE_OVO = 2, COMPILE_FLAVOR_COUNT = 3 };

/* The size of an expanded compile command, NUL included. */
#define COMPILE_CMD_SIZE 2048
/* The size of one template text. */
#define COMPILE_TEMPLATE_SIZE 1024
/* Appended to an optimized command while fast math is on. */
#define COMPILE_FAST_MATH_SUFFIX " -ffast-math -ffp-contract=fast"
/* How often the watcher looks at the displayed slot's file. */
#define SHADER_WATCH_INTERVAL_MS 1000

LX_API extern const char* const compile_flavor_names[COMPILE_FLAVOR_COUNT];
/* 1 after the watcher reported a failed stat; cleared by the next successful one. */
LX_API extern int reload_stat_failed;

/* 1 when path is non-empty and ends in .c, .cpp, .cc or .cxx (any case). */
LX_API int is_shader_source_path(const char* path);
/* The library beside a source: the text before the last '.' plus ".so". 0 (dst
 * untouched) when it cannot be derived or does not fit dst_len. */
LX_API int source_to_binary_path(const char* src, char* dst, size_t dst_len);
/* The flavour named by the source's first-line directive ("// GLM"), or -1. */
LX_API int shader_source_flavor_directive(const char* src);
/* Replaces %s, %o, %c, %z and %% of tmpl; 0 when a pointer is NULL, buf_len is 0 or
 * the command does not fit. */
LX_API int expand_compile_cmd(const char* tmpl, const char* src, const char* out, char* buf,
                              size_t buf_len);
/* Builds the slot's source into its library; 1 when the library exists. */
LX_API int compile_shader_source(int slot);
/* Opens a library, or compiles and opens a source, into slot; 1 when loaded. */
LX_API int setup_shader(const char* path, int slot);
/* Opens a file into slot as the File Selector and start-up do: a library loads at
 * once (setup_shader); a source is recorded and watched at once and compiled in the
 * background, one at a time, by shader_compile_step. 1 when loaded or queued. */
LX_API int shader_open_file(const char* path, int slot);
/* Main-loop side of the background compiles (opened sources and saved changes),
 * every turn, never blocking: reaps the one that ended (its outcome told as
 * compile_shader_source tells it) and starts the next. 1 while a built library
 * waits for serve_shader_open_loads. */
LX_API int shader_compile_step(void);
/* Loads the built libraries of background compiles; 1 when one loaded. Call only
 * while no frame request is outstanding. */
LX_API int serve_shader_open_loads(void);
/* 1 while a background compile is queued, running or waits for its load. */
LX_API int shader_compile_pending(void);
/* Ends a background compile and everything it would have run (quitting). */
LX_API void shader_compile_cancel(void);
/* The watcher: raises req_compile or req_reload_lib when the displayed slot's file
 * got newer. userdata is &g->lib_paths (the start of the slot file block). */
LX_API Uint32 check_if_modified(void* userdata, SDL_TimerID timer, Uint32 interval);
/* The slot the watcher looks at: the displayed slot, or for a slot taken over by a
 * combined library the first slot of that library with a library path; -1 for none. */
LX_API int shader_watch_target_slot(void);
/* Main-loop side of the watcher: reports what it found, queues the background
 * compile req_compile asks for (serve_shader_compile_request) and loads the
 * library req_reload_lib names. 1 when a library was (re)loaded. Call only while
 * no frame request is outstanding. */
LX_API int serve_shader_file_requests(void);
/* The compile half alone: reports what the watcher found and queues the displayed
 * slot's source for a background compile, whose library loads as an opened
 * source's does (1 when queued). It never blocks and may run while a frame
 * renders. */
LX_API int serve_shader_compile_request(void);
LX_API void shader_watch_lock(void);
LX_API void shader_watch_unlock(void);

/* The six default templates and the compile settings' defaults. */
LX_API void init_compile_cmd_defaults(void);
/* Puts back the debug and optimized templates of one flavour. */
LX_API void reset_compile_flavor_defaults(int flavor);
/* Fills compiler_path: zig on PATH, else zig/zig beside the program, else empty. */
LX_API void find_zig(void);
/* Makes the OpenMP runtime of libs/ beside the program (LLVM's, which the default
 * templates link) resolve the libomp.so.5 that shader libraries using OpenMP need,
 * whether or not the system has one: loaded globally, once, on the first call; the
 * loader calls it before opening a shader library. 1 when that runtime is in the
 * process. A second runtime beside the program's, once in the process, answers a
 * shader's omp_get_thread_num and omp_get_num_threads (which the program exports)
 * within its own parallel regions; the program's runtime answers elsewhere. */
LX_API int shader_preload_openmp(void);

LX_END_DECLS

#endif
