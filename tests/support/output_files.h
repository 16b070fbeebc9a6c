/* output_files.h - the files a running program writes (screenshots, recordings,
 * clip exports), waited for and read once they are whole. */
#ifndef LX_TESTS_SUPPORT_OUTPUT_FILES_H
#define LX_TESTS_SUPPORT_OUTPUT_FILES_H

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/media_probe.h"
#include "support/test_time.h"

/* The names of the files in dir (none when it does not exist). */
inline std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

/* The one file that turns up in dir within timeout_s (scaled), "" if none or
 * several. */
inline std::string wait_for_file(const std::string& dir, int timeout_s = 30)
{
    std::vector<std::string> names;
    wait_until(
        timeout_s, [&] { return !(names = files_in(dir)).empty(); }, 100);
    return names.size() == 1 ? names[0] : "";
}

/* Whether an MP4 has been finished: the program writes them in fragments,
 * each readable as it lands, and the finish ends the file with the fragment
 * index, whose last box is "mfro". Other kinds count as finished. */
inline bool mp4_finished(const std::string& path)
{
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp4") != 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    char tail[16] = {};
    return in.seekg(-16, std::ios::end) && in.read(tail, sizeof tail) &&
           std::string(tail + 4, 4) == "mfro";
}

/* The file probed until it is finished and reads to its end (the program
 * writes it while it runs), for at most timeout_s (scaled). */
inline media_probe probe_when_done(const std::string& path, int timeout_s)
{
    media_probe probe;
    wait_until(
        timeout_s,
        [&] { return mp4_finished(path) && (probe = media_probe_file(path)).read_to_end; }, 250);
    return probe;
}

#endif
