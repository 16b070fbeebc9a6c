/* http_server.h - a python3 HTTP(S) server of a test's own on 127.0.0.1, and a
 * port there that takes connections and never answers.
 *
 * The test hands over the server's script; it is run as
 *     python3 <dir>/server.py <dir>/<tag>.log [cert key]
 * and must print the port it listens on as its first line, log one line per
 * request to <log>, and end when its stdin closes. */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

/* A server process on 127.0.0.1; https when given a certificate and key. */
class TestServer {
  public:
    TestServer(const std::string& dir, const std::string& tag, const char* script,
               const std::string& cert = "", const std::string& key = "")
        : log_(dir + "/" + tag + ".log"), scheme_(cert.empty() ? "http" : "https")
    {
        /* Never <module>.py: the script's folder comes first on python's path. */
        const std::string script_path = dir + "/server.py";
        std::ofstream(script_path, std::ios::binary) << script;
        std::ofstream(log_, std::ios::binary) << "";
        std::vector<std::string> args = {"python3", script_path, log_};
        if (!cert.empty())
            args.insert(args.end(), {cert, key});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];

        std::string line;
        pollfd p = {out[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~TestServer()
    {
        if (stdin_ >= 0)
            close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool up() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const
    {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    /* One line per request, as the script logged it. */
    std::vector<std::string> requests() const
    {
        std::ifstream f(log_, std::ios::binary);
        std::istringstream in(std::string(std::istreambuf_iterator<char>(f), {}));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

  private:
    std::string log_, scheme_;
    pid_t pid_ = -1;
    int stdin_ = -1, port_ = 0;
};

/* A listening socket on 127.0.0.1 that nobody accepts from: the kernel completes
 * a client's connection into the queue, the request goes in, and no byte ever
 * comes back. Closed with the object. */
class SilentServer {
  public:
    SilentServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(fd_, 64) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool up() const { return port_ > 0; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    int fd_ = -1, port_ = 0;
};

/* Serves the www folder beside its log on 127.0.0.1; one log line a request;
 * ends when its stdin closes, or after five minutes whatever happens. */
inline constexpr char kStaticFilesServerPy[] = R"(import http.server, os, sys, threading
threading.Timer(300, lambda: os._exit(0)).start()
root = os.path.join(os.path.dirname(sys.argv[1]), "www")
log = open(sys.argv[1], "a")
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, fmt, *args):
        log.write((fmt % args) + "\n")
        log.flush()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
server.serve_forever()
)";

/* libcurl honours proxy variables; the server is local and talked to directly. */
inline void unset_proxies()
{
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(v);
}
