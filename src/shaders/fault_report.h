/* fault_report.h - names the shader library and slots behind a fatal signal or
 * an exit() call.
 *
 * A shader that dereferences NULL or divides by zero takes the whole process
 * down; before it goes, the fault handler writes one line to stderr naming the
 * library's path, the slots it serves and the signal. A shader that calls
 * exit() is named the same way, and the process ends with
 * FAULT_REPORT_EXIT_CALLED whatever code it passed: the program defines exit()
 * in front of the C library's (fault_report.cpp), and passes every other call on. The loader
 * registers every library it opens and removes it before closing it. Faults outside shader code are
 * passed on untouched to whatever handled them before, and exits from anywhere else keep their
 * code.
 */
#ifndef LX_SHADERS_FAULT_REPORT_H
#define LX_SHADERS_FAULT_REPORT_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

/* Libraries that can be registered at once: five slots, each with a safe-reload
 * copy being tried next to its old library, and room to spare. */
#define FAULT_REPORT_LIBRARIES 16

/* The exit code of a process whose shader called exit(). */
#define FAULT_REPORT_EXIT_CALLED 4

/* Installs the handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL (keeping the
 * handlers found for chaining), puts the check of exit() calls in force, and
 * gives the calling thread an alternate signal stack. Once per process; later calls do nothing. 1
 * on success. */
LX_API int fault_report_install(void);

/* Gives the calling thread an alternate signal stack, so that a shader that
 * overflows its stack is still named; freed when the thread ends. A thread
 * that has one already keeps it. */
LX_API void fault_report_thread_init(void);

/* Registers the library behind a handle from SDL_LoadObject, opened for slot
 * from path (the name the message shows). NULL handles are ignored. Returns
 * 1 registered, 0 when the table is full or the mapping cannot be found. */
LX_API int fault_report_add(void* library, const char* path, int slot);

/* Forgets library; call before it is closed. */
LX_API void fault_report_remove(void* library);

LX_END_DECLS

#endif
