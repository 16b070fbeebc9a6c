/* files_standins.cpp - the file browser until it is built: every call is
 * accepted and nothing is listed, so the File Selector has nothing to show.
 */
#include "files/files.h"

extern "C" {

void init_filedeck(void) {}

void reset_filedeck(const char* const* exts, int ext_count, const char* start_dir,
                    const char* label)
{
    (void)exts;
    (void)ext_count;
    (void)start_dir;
    (void)label;
}

void filedeck_set_dir(const char* dir) { (void)dir; }
void filedeck_dir_mode(void) {}
void fdk_sort_toggle(int column) { (void)column; }

} // extern "C"
