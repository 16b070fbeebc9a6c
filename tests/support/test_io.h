/* Helpers for tests of functions that write to or read from C streams. */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

#include "support/test_time.h"

/* Runs fn on a memory stream and returns what it wrote. */
template <typename F> std::string capture_stream(F fn)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    fn(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

/* Runs fn with standard output sent to a temporary file and returns it. */
template <typename F> std::string capture_stdout(F fn)
{
    fflush(stdout);
    FILE* tmp = tmpfile();
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string s;
    rewind(tmp);
    for (int c; (c = fgetc(tmp)) != EOF;)
        s += (char)c;
    fclose(tmp);
    return s;
}

/* Runs fn on a stream that reads `text` and returns its result. */
template <typename F> int read_from(const std::string& text, F fn)
{
    FILE* f =
        text.empty() ? fopen("/dev/null", "r") : fmemopen((void*)text.data(), text.size(), "r");
    int r = fn(f);
    fclose(f);
    return r;
}

/* A fresh folder "/tmp/<prefix>_XXXXXX" that HOME and XDG_DATA_HOME then name,
 * for a test that runs the program in-process (its start-up and exit write
 * there); "" when it cannot be made. */
inline std::string use_temp_home(const char* prefix)
{
    std::string dir = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(dir.data()))
        return "";
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return dir;
}

/* Runs cmd through the shell and returns what it printed, trailing line feeds
 * and spaces removed. */
inline std::string command_output(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

/* What cmd prints, asked again every 100 ms until it prints something; ""
 * after timeout_s seconds (scaled, support/test_time.h). */
inline std::string poll_command_output(const std::string& cmd, int timeout_s)
{
    std::string out;
    wait_until(
        timeout_s, [&] { return !(out = command_output(cmd)).empty(); }, 100);
    return out;
}

/* The id of the first visible X window whose name matches name_regex, "" after
 * timeout_s seconds (scaled). Polled: `xdotool search --sync` gives up for good when a
 * window it is looking at goes away under it (BadWindow), as happens while a
 * program starts itself again. */
inline std::string find_x_window(const std::string& name_regex, int timeout_s)
{
    const std::string id = poll_command_output("xdotool search --onlyvisible --name '" +
                                                   name_regex + "' 2>/dev/null | head -1",
                                               timeout_s);
    if (id.empty()) {
        /* Whether the X server still answers, and what it said of itself. */
        std::fprintf(stderr, "no window named %s; X server %s\n", name_regex.c_str(),
                     std::system("xdpyinfo >/dev/null 2>&1") == 0 ? "answers" : "does not answer");
        if (const char* log = std::getenv("LX_TEST_XVFB_LOG"))
            std::fprintf(stderr, "%s:\n%s\n", log,
                         command_output("tail -n 40 '" + std::string(log) + "' 2>&1").c_str());
    }
    return id;
}

/* A window known by its name. SDL can put a new window in place of the one it
 * shows first while it sets up its renderer, and import waits without end on a
 * window that is gone: the id is checked before each use and looked up again
 * when it went stale. */
class named_window {
  public:
    explicit named_window(std::string name_regex, int find_timeout_s = 60)
        : regex_(std::move(name_regex)), find_timeout_s_(find_timeout_s)
    {
    }

    /* The window's id now; "" when none shows within the find timeout. */
    const std::string& id()
    {
        if (!id_.empty() && std::system(("xwininfo -id " + id_ + " >/dev/null 2>&1").c_str()) != 0)
            id_.clear();
        if (id_.empty())
            id_ = find_x_window(regex_, find_timeout_s_);
        return id_;
    }

    /* xdotool's exit status for "<command> <id> <rest>", e.g. "windowfocus --sync"
     * and "key Escape"; 1 when there is no window. */
    int xdotool(const std::string& command, const std::string& rest)
    {
        if (id().empty())
            return 1;
        return std::system(("xdotool " + command + " " + id_ + " " + rest).c_str());
    }

  private:
    std::string regex_, id_;
    int find_timeout_s_;
};
