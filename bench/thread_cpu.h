/* thread_cpu.h - CPU time of one of the process's own threads by name, read
 * from /proc/self/task/<tid>/schedstat. A new thread names itself, so the
 * lookup waits up to a second for the name to appear. */
#ifndef LX_BENCH_THREAD_CPU_H
#define LX_BENCH_THREAD_CPU_H

#include <SDL2/SDL.h>

#include <dirent.h>

#include <fstream>
#include <string>

/* Seconds of CPU the first thread named `name` has used; -1 when none. */
inline double thread_cpu_seconds(const char* name)
{
    for (int tries = 0; tries < 100; tries++) {
        DIR* d = opendir("/proc/self/task");
        while (const dirent* e = d ? readdir(d) : nullptr) {
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::ifstream comm(task + "/comm");
            std::string comm_name;
            unsigned long long ns = 0;
            if (std::getline(comm, comm_name) && comm_name == name &&
                std::ifstream(task + "/schedstat") >> ns) {
                closedir(d);
                return (double)ns * 1e-9;
            }
        }
        if (d)
            closedir(d);
        SDL_Delay(10);
    }
    return -1.0;
}

#endif
