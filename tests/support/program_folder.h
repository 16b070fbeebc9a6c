/* program_folder.h - the built program run the way a user runs it: a fresh
 * copy in a temporary folder of its own with its media/ folder and a home/
 * folder (HOME and XDG_DATA_HOME point there), started on a shader library
 * copied beside it, on a thread, until it ends (120 s at most, scaled by
 * support/test_time.h's factor).
 *
 * Needs LX_TEST_LUMIVEX and LX_TEST_MEDIA (lumivex_add_program_test defines
 * them).
 *
 *     program_folder run(LX_TEST_SINE_SO);
 *     run.start("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw");
 *     ... named_window win{"^Lumivex$"}; ... key Escape ...
 *     EXPECT_EQ(run.wait_exit(), 0) << run.log();
 */
#ifndef LX_TESTS_SUPPORT_PROGRAM_FOLDER_H
#define LX_TESTS_SUPPORT_PROGRAM_FOLDER_H

#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "support/test_io.h"

class program_folder {
  public:
    explicit program_folder(const std::string& library)
    {
        char tmpl[] = "/tmp/lx_program_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        library_ = library.substr(library.rfind('/') + 1);
        ready_ = std::system(("cp '" LX_TEST_LUMIVEX "' '" + library + "' '" + dir +
                              "/' && cp -r '" LX_TEST_MEDIA "' '" + dir + "/' && mkdir '" + dir +
                              "/home'")
                                 .c_str()) == 0;
    }
    ~program_folder()
    {
        if (program_.joinable())
            program_.join();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    program_folder(const program_folder&) = delete;
    program_folder& operator=(const program_folder&) = delete;

    bool ready() const { return ready_; }

    /* Starts the program in its folder with env (NAME=value words) added to
     * the environment; the output goes to log.txt there. */
    void start(const std::string& env = "")
    {
        const std::string cmd = "cd '" + dir + "' && exec env HOME='" + dir +
                                "/home' XDG_DATA_HOME='" + dir + "/home' " + env +
                                " timeout -k 10 " + std::to_string(scaled_whole_seconds(120)) +
                                " ./lumivex '" + library_ + "' > log.txt 2>&1";
        program_ = std::thread([this, cmd] {
            const int status = std::system(cmd.c_str());
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
    }

    /* The exit code once it ended (-1 for a signal). */
    int wait_exit()
    {
        if (program_.joinable())
            program_.join();
        return exit_code_;
    }

    std::string log(int lines = 40) const
    {
        return command_output("tail -n " + std::to_string(lines) + " '" + dir + "/log.txt'");
    }

    std::string dir;

  private:
    std::string library_;
    bool ready_ = false;
    std::thread program_;
    int exit_code_ = -1;
};

#endif
