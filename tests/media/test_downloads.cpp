/* Media paths and downloads against a python3 HTTP(S) server of the test's own
 * on 127.0.0.1: what is cached and when, what is refused (names, protocols,
 * cut or oversized bodies, bad certificates), that nothing outside a fresh
 * file in the cache folder is ever written, and that download jobs end soon
 * when cancelled, however little the server sends.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/web_addresses.h"
#include "media/media.h"
#include "media/media_paths.hpp"
#include "shaders/channels.h"
#include "shell/shell_env.h"
#include "support/http_server.h"
#include "support/scoped_restore.h"
#include "support/test_time.h"

namespace {

using lx::media::download_file_name;
using lx::media::download_limits;
using lx::media::download_to_dir;
using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

/* Routes: /ok/.. 200; /echo/.. 200 with the path and query in the body;
 * /missing/.. 404 with a body; /hop/<n>/<rest> n redirects
 * then /ok/<rest>; /away?<location> one redirect there; /short/.. announces
 * 1000 bytes, sends 10 and closes; /chunks/.. a chunked body cut before its
 * end; /stream/<n>/.. n bytes with no length; /sized/<n>/.. n bytes with a
 * length; /trickle/<n>/.. announces n bytes and sends four every 50 ms, for a
 * minute at most. Every request is logged (path, user agent, referer, and the
 * authorization when one came) before the answer goes out. The server ends when its stdin closes.
 */
constexpr char server_py[] = R"(import http.server, os, ssl, sys, threading, time, urllib.parse
log_path = sys.argv[1]
lock = threading.Lock()

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, length=None, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if length != "none":
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with lock, open(log_path, "a") as f:
            auth = self.headers.get("Authorization")
            f.write("%s\t%s\t%s%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                        self.headers.get("Referer", ""),
                                        "\t" + auth if auth else ""))
        path, _, query = self.path.partition("?")
        parts = path.split("/")[1:]
        kind, args = parts[0], parts[1:]
        if kind == "ok":
            self.reply(200, b"body of " + path.encode())
        elif kind == "echo":
            self.reply(200, b"body of " + self.path.encode())
        elif kind == "missing":
            self.reply(404, b"<html>nothing here</html>")
        elif kind == "hop":
            n, rest = int(args[0]), "/".join(args[1:])
            to = "/ok/" + rest if n <= 1 else "/hop/%d/%s" % (n - 1, rest)
            self.reply(302, b"moved", headers=[("Location", to)])
        elif kind == "away":
            self.reply(302, b"moved", headers=[("Location", urllib.parse.unquote(query))])
        elif kind == "short":
            self.reply(200, b"0123456789", length=1000)
        elif kind == "chunks":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
        elif kind == "stream":
            self.reply(200, b"x" * int(args[0]), length="none")
        elif kind == "sized":
            self.reply(200, b"x" * int(args[0]))
        elif kind == "trickle":
            self.reply(200, b"", length=int(args[0]))
            try:
                for _ in range(1200):
                    self.wfile.write(b"xxxx")
                    time.sleep(0.05)
            except OSError:
                pass
        else:
            self.reply(500, b"?")

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
print(server.server_address[1], flush=True)
server.serve_forever()
)";

bool is_symlink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/* One HTTP server for the suite; each test a fresh cache folder. */
class Downloads : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        unset_proxies();
        suite_dir = new TempDir;
        server = new TestServer(suite_dir->path, "http", server_py);
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete suite_dir;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->up()) << "python3 test server did not start";
        mkdir(cache.c_str(), 0755);
    }

    /* The cache folder's names, temporary files included, the index not. */
    std::vector<std::string> cached() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(cache))
            if (e.path().filename() != lx::media::download_index_name)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t requests() const { return server->requests().size(); }

    static TempDir* suite_dir;
    static TestServer* server;
    TempDir tmp;
    std::string cache = tmp / "cache";
    LogCapture log;
    char out[LX_PATH_SIZE] = "";
};

TempDir* Downloads::suite_dir = nullptr;
TestServer* Downloads::server = nullptr;

TEST(Names, LastPathSegmentTakenLiterally)
{
    struct name_case {
        const char* url;
        const char* name; /* nullptr: refused */
    };
    const std::string longest(lx::media::download_name_max, 'n');
    const std::string too_long = longest + "n";
    const std::string long_url = "http://h/" + longest, too_long_url = "http://h/" + too_long;
    const name_case cases[] = {
        {"http://h/dir/pic.png", "pic.png"},
        {"https://h:8080/pic.png?size=2", "pic.png"},
        /* A '/' in the query or the fragment starts no path. */
        {"http://h/pic.png?from=/other.png", "pic.png"},
        {"http://h/pic.png#part/other.png", "pic.png"},
        {"http://h?from=/other.png", nullptr},
        {"http://h#/other.png", nullptr},
        /* Percent escapes stay as written: "%2F" is no separator, "%2e%2e" no parent. */
        {"http://h/a%2Fb.png", "a%2Fb.png"},
        {"http://h/%2e%2e", "%2e%2e"},
        {"http://user@h/x/y/z.bin", "z.bin"},
        {"http://h/\xc3\xa9t\xc3\xa9.png", "\xc3\xa9t\xc3\xa9.png"},
        {"http://h/...", "..."},
        {"http://h/.hidden", ".hidden"},
        {long_url.c_str(), longest.c_str()},
        /* No path, an empty last segment, a dot segment: no file name. */
        {"http://h", nullptr},
        {"http://h/", nullptr},
        {"http://h/dir/", nullptr},
        {"http://h/dir/?x=1", nullptr},
        {"http://h/.", nullptr},
        {"http://h/..", nullptr},
        {"http://h/a/..?x=1", nullptr},
        {"http://h/a/..#x", nullptr},
        {too_long_url.c_str(), nullptr},
        {"http://h/a\nb.png", nullptr},
        {"http://h/a\tb.png", nullptr},
        {"http://h/a\x7f.png", nullptr},
        {"http://h/a\x01.png", nullptr},
        {"pic.png", nullptr},
        {"", nullptr},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.url);
        char name[lx::media::download_name_max + 1] = "unchanged";
        const bool ok = download_file_name(c.url, name, sizeof name);
        EXPECT_EQ(ok, c.name != nullptr);
        if (c.name && ok) {
            EXPECT_STREQ(name, c.name);
        }
    }
    char small[4];
    EXPECT_FALSE(download_file_name("http://h/abcd", small, sizeof small));
    EXPECT_TRUE(download_file_name("http://h/abc", small, sizeof small));
}

TEST(Names, RefererIsSchemeHostAndPort)
{
    struct referer_case {
        const char* url;
        const char* referer;
    };
    const referer_case cases[] = {
        {"http://h.example:81/a/b.png?q=1", "http://h.example:81/"},
        {"https://h/", "https://h/"},
        {"https://h", "https://h/"},
        {"https://h?q=/x", "https://h?q=/"},
        /* User name and password are left out, up to the authority's last '@'. */
        {"http://user:pw@h.example:81/a.png", "http://h.example:81/"},
        {"https://a@b:c@h", "https://h/"},
        {"http://u:p@h?q=/x", "http://h?q=/"},
        {"http://h/p@q/x.png", "http://h/"},
        {"http://h?to=a@b/x", "http://h?to=a@b/"},
        {"h/a.png", ""},
        {"", ""},
    };
    for (const referer_case& c : cases) {
        char ref[LX_PATH_SIZE] = "junk";
        download_referer(c.url, ref);
        EXPECT_STREQ(ref, c.referer) << c.url;
    }
    char ref[LX_PATH_SIZE] = "junk";
    download_referer(nullptr, ref);
    EXPECT_STREQ(ref, "");
    /* Cut to the buffer, never past it. */
    const std::string long_host = "http://" + std::string(600, 'h');
    download_referer(long_host.c_str(), ref);
    EXPECT_EQ(std::strlen(ref), (size_t)LX_PATH_SIZE - 1);
}

TEST_F(Downloads, OkThenCachedWithoutAskingAgain)
{
    const std::string url = server->url("/ok/pic.png?v=1");
    const size_t before = requests();
    ASSERT_TRUE(curl_download_file(url.c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), cache + "/pic.png");
    EXPECT_EQ(read_file(out), "body of /ok/pic.png");
    EXPECT_EQ(cached(), std::vector<std::string>{"pic.png"});
    ASSERT_EQ(requests(), before + 1);
    EXPECT_EQ(log.count("Downloading " + url + " -> " + cache + "/pic.png"), 1u);

    /* What the request carried: the program's user agent and the URL's site as referer. */
    const std::string line = server->requests().back();
    EXPECT_EQ(line, "/ok/pic.png?v=1\t" + std::string(lx_web_addresses.user_agent) +
                        "\thttp://127.0.0.1:" + std::to_string(server->port()) + "/");
    EXPECT_TRUE(std::regex_match(lx_web_addresses.user_agent,
                                 std::regex(R"(Lumivex/[0-9]+\.[0-9]+\.[0-9]+ )"
                                            R"(\((https://[^ ;]+/); \1issues\))")))
        << lx_web_addresses.user_agent;

    /* Again: the cached file, no request. */
    char again[LX_PATH_SIZE];
    ASSERT_TRUE(curl_download_file(url.c_str(), cache.c_str(), again, sizeof again));
    EXPECT_STREQ(again, out);
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(read_file(out), "body of /ok/pic.png");
}

/* URLs that end in one name get a file each: the first the name itself, as caches
 * from before have it, the others a name of their own in the same folder. Asked
 * again, each gets its file back without a request. */
TEST_F(Downloads, UrlsEndingInOneNameGetFilesOfTheirOwn)
{
    const std::string longest(lx::media::download_name_max, 'n');
    const std::string long_png = std::string(lx::media::download_name_max - 4, 'n') + ".png";
    struct share_case {
        const char* what;
        std::vector<std::string> paths; /* all end in the same name */
    };
    const share_case cases[] = {
        {"queries", {"/echo/get?f=a", "/echo/get?f=b", "/echo/get"}},
        {"folders", {"/echo/x/pic.png", "/echo/y/pic.png"}},
        {"longest name", {"/echo/" + longest + "?f=a", "/echo/" + longest + "?f=b"}},
        {"longest with extension", {"/echo/" + long_png + "?f=a", "/echo/" + long_png + "?f=b"}},
    };
    for (const share_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(cache);
        mkdir(cache.c_str(), 0755);
        std::vector<std::string> files;
        for (const std::string& path : c.paths) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(
                curl_download_file(server->url(path).c_str(), cache.c_str(), out, sizeof out));
            EXPECT_EQ(read_file(out), "body of " + path);
            EXPECT_EQ(std::filesystem::path(out).parent_path(), cache);
            files.push_back(out);
        }
        const std::string name = c.paths[0].substr(c.paths[0].rfind('/') + 1);
        EXPECT_EQ(files[0], cache + "/" + name.substr(0, name.find('?')));
        EXPECT_EQ(cached().size(), c.paths.size());

        const size_t before = requests();
        for (size_t i = 0; i < c.paths.size(); i++) {
            ASSERT_TRUE(curl_download_file(server->url(c.paths[i]).c_str(), cache.c_str(), out,
                                           sizeof out));
            EXPECT_EQ(out, files[i]);
        }
        EXPECT_EQ(requests(), before);
    }

    /* A file from before the index belongs to the first URL that asks for it. */
    std::filesystem::remove_all(cache);
    mkdir(cache.c_str(), 0755);
    write_file(cache + "/old.png", "from before");
    const size_t before = requests();
    for (const char* path : {"/echo/old.png?v=2", "/echo/old.png?v=3", "/echo/old.png?v=2"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(curl_download_file(server->url(path).c_str(), cache.c_str(), out, sizeof out));
        EXPECT_EQ(read_file(out), std::strcmp(path, "/echo/old.png?v=3") == 0
                                      ? "body of /echo/old.png?v=3"
                                      : "from before");
    }
    EXPECT_EQ(requests(), before + 1);

    /* The index's own name is no URL's file. */
    const std::string index_path = std::string("/echo/") + lx::media::download_index_name;
    ASSERT_TRUE(
        curl_download_file(server->url(index_path).c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(read_file(out), "body of " + index_path);
    ASSERT_TRUE(curl_download_file(server->url("/echo/old.png?v=2").c_str(), cache.c_str(), out,
                                   sizeof out));
    EXPECT_EQ(read_file(out), "from before");
}

/* A URL's user name and password go to its server only, as libcurl's basic
 * authorization: the Referer (of the first request and after a redirect) and every
 * log line go without them, a failure's and the loader's included. */
TEST_F(Downloads, CredentialsStayOutOfRefererAndLog)
{
    const std::string site = "http://127.0.0.1:" + std::to_string(server->port());
    const std::string with_password =
        "http://user:s3cret@127.0.0.1:" + std::to_string(server->port());
    const std::string auth = "Basic dXNlcjpzM2NyZXQ="; /* user:s3cret */
    struct credential_case {
        std::string path;
        bool ok;
    };
    const credential_case cases[] = {
        {"/ok/c.png", true}, {"/hop/2/d.png", true}, {"/missing/e.png", false}};
    for (const credential_case& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        const size_t before = requests();
        EXPECT_EQ(
            curl_download_file((with_password + c.path).c_str(), cache.c_str(), out, sizeof out),
            c.ok);
        const std::vector<std::string> lines = server->requests();
        ASSERT_GT(lines.size(), before);
        EXPECT_EQ(lines[before],
                  c.path + "\t" + lx_web_addresses.user_agent + "\t" + site + "/\t" + auth);
        for (size_t i = before; i < lines.size(); i++) {
            std::istringstream fields(lines[i]);
            std::string path, agent, referer;
            std::getline(fields, path, '\t');
            std::getline(fields, agent, '\t');
            std::getline(fields, referer, '\t');
            EXPECT_EQ(referer.rfind(site + "/", 0), 0u) << lines[i];
            EXPECT_EQ(referer.find("s3cret"), std::string::npos) << lines[i];
        }
        EXPECT_FALSE(log.has("s3cret"));
        EXPECT_EQ(log.count("Downloading " + site + c.path + " -> " + cache + "/"), 1u);
    }
    /* The same URL without them is the same file. */
    const size_t before = requests();
    ASSERT_TRUE(curl_download_file((site + "/ok/c.png").c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), cache + "/c.png");
    EXPECT_EQ(requests(), before);

    /* The loader's message names the URL without them too. */
    ScopedValue<char*> cache_dir(g->cache_dir, cache.data());
    channel_source dst{};
    log.clear();
    EXPECT_EQ(load_2D_image((with_password + "/missing/f.png").c_str(), &dst), 0);
    EXPECT_EQ(log.count("Failed to resolve image path: " + site + "/missing/f.png"), 1u);
    EXPECT_FALSE(log.has("s3cret"));
}

TEST_F(Downloads, FailuresLeaveNothingBehind)
{
    const std::string secret = tmp / "secret.txt";
    write_file(secret, "local only");
    int refused_port = 0;
    {
        /* A port nobody listens on: bound, never listened to, then closed. */
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        refused_port = ntohs(a.sin_port);
        close(s);
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port) + "/a.png";
    /* Where nothing answers, so a transfer that is tried fails another way. */
    const std::string ftp_there = "ftp://127.0.0.1:" + std::to_string(refused_port) + "/a.png";
    struct failure_case {
        const char* name;
        std::string url;
        const char* logged; /* the start of the failure line */
    };
    const failure_case cases[] = {
        {"404 with a body", server->url("/missing/a.png"), "curl download failed: 0 '' http 404"},
        {"refused connection", refused, "curl download failed: 7 "},
        {"body cut short", server->url("/short/a.png"), "curl download failed: 18 "},
        {"chunked body cut short", server->url("/chunks/a.png"), "curl download failed: 18 "},
        {"too many redirects", server->url("/hop/11/a.png"), "curl download failed: 47 "},
        /* Redirects and first requests speak http and https only. */
        {"redirect to file:", server->url("/away?file://" + secret), "curl download failed: 1 "},
        {"redirect to ftp:", server->url("/away?" + ftp_there), "curl download failed: 1 "},
        {"file: URL", "file://" + secret, "curl download failed: 1 "},
        {"ftp: URL", ftp_there, "curl download failed: 1 "},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_FALSE(curl_download_file(c.url.c_str(), cache.c_str(), out, sizeof out));
        EXPECT_EQ(cached(), std::vector<std::string>{});
        EXPECT_EQ(log.count(c.logged), 1u) << (log.lines().empty() ? "" : log.lines().back());
    }
    EXPECT_EQ(read_file(secret), "local only");

    /* Ten redirects are fine, and the final answer decides. */
    ASSERT_TRUE(
        curl_download_file(server->url("/hop/10/a.png").c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(read_file(cache + "/a.png"), "body of /ok/a.png");
}

TEST_F(Downloads, SizeLimitHoldsWithAndWithoutALength)
{
    download_limits limits = lx::media::default_download_limits;
    limits.max_bytes = 1000;
    struct cap_case {
        const char* path;
        bool ok;
    };
    const cap_case cases[] = {
        {"/stream/1000/a.bin", true},  {"/sized/1000/b.bin", true},
        {"/stream/1001/c.bin", false}, {"/stream/200000/d.bin", false},
        {"/sized/1001/e.bin", false},
    };
    for (const cap_case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server->url(c.path);
        EXPECT_EQ(download_to_dir(url.c_str(), cache.c_str(), out, sizeof out, limits), c.ok);
        if (c.ok) {
            EXPECT_EQ(read_file(out), std::string(1000, 'x'));
        }
    }
    EXPECT_EQ(cached(), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(log.count("curl download failed: 23 'the body is over the size limit' http 200"), 2u);
}

TEST_F(Downloads, WhatIsInTheCacheIsNeverWrittenThrough)
{
    const std::string outside = tmp / "outside";
    mkdir(outside.c_str(), 0755);
    write_file(outside + "/kept.txt", "kept");
    write_file(cache + "/have.png", "mine");
    ASSERT_EQ(symlink((outside + "/kept.txt").c_str(), (cache + "/link.png").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/made.txt").c_str(), (cache + "/dangling.png").c_str()), 0);
    mkdir((cache + "/folder.png").c_str(), 0755);
    const size_t before = requests();

    /* A plain file is the cached copy, whatever it holds. */
    ASSERT_TRUE(
        curl_download_file(server->url("/ok/have.png").c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(read_file(cache + "/have.png"), "mine");

    for (const char* name : {"link.png", "dangling.png", "folder.png"}) {
        SCOPED_TRACE(name);
        const std::string url = server->url(std::string("/ok/") + name);
        EXPECT_FALSE(curl_download_file(url.c_str(), cache.c_str(), out, sizeof out));
    }
    EXPECT_EQ(requests(), before);
    EXPECT_TRUE(is_symlink(cache + "/link.png"));
    EXPECT_TRUE(is_symlink(cache + "/dangling.png"));
    EXPECT_EQ(read_file(outside + "/kept.txt"), "kept");
    EXPECT_FALSE(exists(outside + "/made.txt"));
    EXPECT_EQ(cached(),
              (std::vector<std::string>{"dangling.png", "folder.png", "have.png", "link.png"}));

    /* Names that would leave the folder or pick a folder are refused before any request. */
    for (const char* path : {"/ok/..", "/ok/.", "/ok/", "/ok/a%0A/..", "?to=/../x.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(curl_download_file(server->url(path).c_str(), cache.c_str(), out, sizeof out));
    }
    const std::string raw_newline = server->url("/ok/a\nb.png");
    EXPECT_FALSE(curl_download_file(raw_newline.c_str(), cache.c_str(), out, sizeof out));
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(tmp.names(), (std::vector<std::string>{"cache", "outside"}));
}

TEST_F(Downloads, ResolveMediaPath)
{
    ScopedValue<char*> cache_dir(g->cache_dir);
    const std::string nested = cache + "/deeper/still";
    g->cache_dir = const_cast<char*>(nested.c_str());

    /* Local paths, and URLs whose scheme is not lowercase, come back unchanged. */
    for (const char* local : {"media/pic.png", "/abs/x y.png", "HTTP://h/a.png", "Https://h/a"}) {
        char local_out[LX_PATH_SIZE] = "";
        ASSERT_EQ(resolve_media_path(local, local_out), 1) << local;
        EXPECT_STREQ(local_out, local);
    }
    /* A path that does not fit is refused rather than cut into another one. */
    const std::string long_path(LX_PATH_SIZE, 'p');
    EXPECT_EQ(resolve_media_path(long_path.c_str(), out), 0);
    EXPECT_EQ(resolve_media_path(long_path.substr(1).c_str(), out), 1);
    EXPECT_EQ(resolve_media_path("", out), 0);
    EXPECT_EQ(resolve_media_path(nullptr, out), 0);

    /* A URL goes to the cache folder, made with its parents. */
    ASSERT_EQ(resolve_media_path(server->url("/ok/r.png").c_str(), out), 1);
    EXPECT_EQ(std::string(out), nested + "/r.png");
    EXPECT_EQ(read_file(out), "body of /ok/r.png");

    g->cache_dir = nullptr;
    EXPECT_EQ(resolve_media_path(server->url("/ok/s.png").c_str(), out), 0);
    const std::string under_file = tmp / "plain/cache";
    write_file(tmp / "plain", "a file");
    g->cache_dir = const_cast<char*>(under_file.c_str());
    log.clear();
    EXPECT_EQ(resolve_media_path(server->url("/ok/s.png").c_str(), out), 0);
    EXPECT_EQ(log.count("Failed to create cache dir " + under_file + ": "), 1u);
}

struct job_deleter {
    void operator()(download_job* job) const { download_free(job); }
};
/* A job cancelled, waited for and freed at the end of its scope. */
using job_ptr = std::unique_ptr<download_job, job_deleter>;

/* The promise a cancel keeps, scaled for a busy machine. */
constexpr double cancel_bound_s = 1.0;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int job_state(download_job* job) { return download_state(job, nullptr, nullptr, nullptr); }

/* Waits until the job is under way: its temporary file is in the cache folder
 * and, on a server that sends, its count of received bytes has moved twice. */
template <class F> void wait_under_way(download_job* job, F cached, bool sends)
{
    ASSERT_TRUE(wait_until(10, [&] { return cached().size() == 1; }));
    int64_t received = 0;
    const auto count = [&] {
        download_state(job, &received, nullptr, nullptr);
        return received;
    };
    if (sends) {
        ASSERT_TRUE(wait_until(10, [&] { return count() > 0; }));
        const int64_t first = received;
        ASSERT_TRUE(wait_until(10, [&] { return count() > first; }));
    }
    ASSERT_EQ(job_state(job), DOWNLOAD_RUNNING);
}

/* A trickling server and a silent one would hold a transfer for minutes; a
 * cancel, or freeing the job, ends it within the bound and leaves the cache
 * folder as it was: no temporary file, no target. */
TEST_F(Downloads, CancelEndsAStalledTransferAndLeavesNothing)
{
    SilentServer silent;
    ASSERT_TRUE(silent.up());
    const std::string port = std::to_string(server->port());
    const std::string trickle = "/trickle/10000000/t.bin";
    struct cancel_case {
        const char* what;
        std::string url, shown;
        bool sends, by_free;
    };
    const cancel_case cases[] = {
        {"trickle, cancelled", "http://user:s3cret@127.0.0.1:" + port + trickle,
         server->url(trickle), true, false},
        {"silent, cancelled", silent.url("/s.bin"), silent.url("/s.bin"), false, false},
        {"trickle, freed", server->url(trickle), server->url(trickle), true, true},
    };
    for (const cancel_case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        job_ptr job(download_start(c.url.c_str(), cache.c_str()));
        ASSERT_TRUE(job);
        const auto listed = [&] { return cached(); };
        ASSERT_NO_FATAL_FAILURE(wait_under_way(job.get(), listed, c.sends));
        int64_t received = -2, total = -2;
        download_state(job.get(), &received, &total, nullptr);
        EXPECT_EQ(total, c.sends ? 10000000 : -1);
        if (!c.sends) {
            EXPECT_EQ(received, 0);
        }

        const auto t0 = std::chrono::steady_clock::now();
        if (c.by_free) {
            download_free(job.release());
            EXPECT_LT(seconds_since(t0), scaled_seconds(cancel_bound_s));
        } else {
            download_cancel(job.get());
            EXPECT_TRUE(wait_until(
                cancel_bound_s, [&] { return job_state(job.get()) != DOWNLOAD_RUNNING; }, 5));
            char path[LX_PATH_SIZE] = "untouched";
            EXPECT_EQ(download_state(job.get(), nullptr, nullptr, path), DOWNLOAD_FAILED);
            EXPECT_STREQ(path, "untouched");
        }
        EXPECT_EQ(cached(), std::vector<std::string>{});
        EXPECT_EQ(log.count("Download cancelled: " + c.shown), 1u);
        EXPECT_FALSE(log.has("s3cret"));
    }
}

/* Program end: every running job ends within the bound while download_cancel_all
 * waits; one that had finished keeps its state and its file, and all stay valid
 * to be looked at and freed. */
TEST_F(Downloads, CancelAllEndsEveryRunningJob)
{
    SilentServer silent;
    ASSERT_TRUE(silent.up());
    job_ptr done(download_start(server->url("/ok/kept.png").c_str(), cache.c_str()));
    ASSERT_TRUE(done);
    ASSERT_TRUE(wait_until(10, [&] { return job_state(done.get()) == DOWNLOAD_DONE; }));

    std::vector<job_ptr> running;
    for (const std::string& url :
         {server->url("/trickle/10000000/a.bin"), server->url("/trickle/10000000/b.bin"),
          silent.url("/c.bin"), silent.url("/d.bin")}) {
        running.emplace_back(download_start(url.c_str(), cache.c_str()));
        ASSERT_TRUE(running.back());
    }
    /* kept.png and one temporary file for each. */
    ASSERT_TRUE(wait_until(10, [&] { return cached().size() == 1 + running.size(); }));

    const auto t0 = std::chrono::steady_clock::now();
    download_cancel_all();
    EXPECT_LT(seconds_since(t0), scaled_seconds(cancel_bound_s));
    for (const job_ptr& job : running)
        EXPECT_EQ(job_state(job.get()), DOWNLOAD_FAILED);
    char path[LX_PATH_SIZE] = "";
    EXPECT_EQ(download_state(done.get(), nullptr, nullptr, path), DOWNLOAD_DONE);
    EXPECT_EQ(std::string(path), cache + "/kept.png");
    EXPECT_EQ(cached(), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(log.count("Download cancelled: "), running.size());
}

/* A job ends as curl_download_file would: DONE with the file's path (at once and
 * without a request when it is cached), FAILED with nothing written otherwise. */
TEST_F(Downloads, JobsEndLikeTheSynchronousDownload)
{
    struct job_case {
        const char* what;
        std::string path;
        int state;
        size_t requests;
        size_t bytes;            /* the file's, when DONE */
        int64_t received, total; /* the counts at the end, when a body came */
    };
    const job_case cases[] = {
        {"fresh", "/sized/5000/n.bin", DOWNLOAD_DONE, 1, 5000, 5000, 5000},
        {"cached", "/sized/5000/n.bin", DOWNLOAD_DONE, 0, 5000, 0, -1},
        {"without a length", "/stream/3000/s.bin", DOWNLOAD_DONE, 1, 3000, 3000, -1},
        {"404", "/missing/m.bin", DOWNLOAD_FAILED, 1, 0, 25, 25},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = requests();
        job_ptr job(download_start(server->url(c.path).c_str(), cache.c_str()));
        ASSERT_TRUE(job);
        ASSERT_TRUE(wait_until(10, [&] { return job_state(job.get()) != DOWNLOAD_RUNNING; }));
        int64_t received = -2, total = -2;
        char path[LX_PATH_SIZE] = "untouched";
        EXPECT_EQ(download_state(job.get(), &received, &total, path), c.state);
        EXPECT_EQ(requests(), before + c.requests);
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(total, c.total);
        if (c.state == DOWNLOAD_DONE) {
            EXPECT_EQ(std::string(path), cache + c.path.substr(c.path.rfind('/')));
            EXPECT_EQ(read_file(path), std::string(c.bytes, 'x'));
        } else {
            EXPECT_STREQ(path, "untouched");
        }
    }
    EXPECT_EQ(cached(), (std::vector<std::string>{"n.bin", "s.bin"}));

    /* No URL fails like any refused one; NULL is fine where the header says so. */
    job_ptr none(download_start(nullptr, cache.c_str()));
    ASSERT_TRUE(none);
    EXPECT_TRUE(wait_until(10, [&] { return job_state(none.get()) == DOWNLOAD_FAILED; }));
    EXPECT_EQ(download_state(nullptr, nullptr, nullptr, nullptr), DOWNLOAD_FAILED);
    download_cancel(nullptr);
    download_free(nullptr);
}

/* Two jobs that fetch one URL at once (two entries naming it): both end with its
 * one file, and the index names it once; several URLs at once each get theirs. */
TEST_F(Downloads, JobsAtOnceShareTheCacheSafely)
{
    const std::string same = server->url("/trickle/8/two.bin");
    std::vector<std::string> urls = {same, same};
    for (int k = 0; k < 6; k++)
        urls.push_back(server->url("/trickle/8/n" + std::to_string(k) + ".bin"));
    std::vector<job_ptr> jobs;
    for (const std::string& u : urls)
        jobs.emplace_back(download_start(u.c_str(), cache.c_str()));
    for (const job_ptr& j : jobs) {
        ASSERT_TRUE(j);
        ASSERT_TRUE(wait_until(10, [&] { return job_state(j.get()) != DOWNLOAD_RUNNING; }));
    }
    for (size_t k = 0; k < jobs.size(); k++) {
        char path[LX_PATH_SIZE] = "";
        EXPECT_EQ(download_state(jobs[k].get(), nullptr, nullptr, path), DOWNLOAD_DONE) << urls[k];
        EXPECT_EQ(read_file(path), "xxxxxxxx") << urls[k];
    }
    const std::string index = read_file(cache + "/" + lx::media::download_index_name);
    for (const char* name : {"two.bin", "n0.bin", "n5.bin"}) {
        const std::string line = name + std::string("\t");
        const size_t at = index.find(line);
        EXPECT_NE(at, std::string::npos) << index;
        EXPECT_EQ(index.find(line, at + 1), std::string::npos) << index;
    }
    EXPECT_EQ(cached().size(), 7u);
}

/* A test CA and server certificates made with the openssl command. */
class Https : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        unset_proxies();
        pki = new TempDir;
        const std::string d = pki->path;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string cmd =
            "cd '" + d + "' && exec >openssl.log 2>&1 && " + "openssl req -x509" + ec +
            " -keyout ca.key -out ca.crt -days 2 -subj '/CN=Lumivex Test CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign && "
            "for h in good:IP:127.0.0.1 wrong:DNS:wrong.invalid; do n=${h%%:*};"
            " printf 'subjectAltName=%s\\nextendedKeyUsage=serverAuth\\n' ${h#*:} > $n.ext &&"
            " openssl req" +
            ec +
            " -keyout $n.key -out $n.csr -subj /CN=$n &&"
            " openssl x509 -req -in $n.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
            " -days 2 -extfile $n.ext -out $n.crt || exit 1; done";
        made = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() { delete pki; }
    void SetUp() override
    {
        ASSERT_TRUE(made) << read_file(*pki / "openssl.log");
        mkdir(base.c_str(), 0755);
        mkdir(cache.c_str(), 0755);
    }
    void trust_test_ca() { write_file(base + "/ca-bundle.crt", read_file(*pki / "ca.crt")); }
    bool fetch(const TestServer& s)
    {
        return curl_download_file(s.url("/ok/t.png").c_str(), cache.c_str(), out, sizeof out);
    }

    static TempDir* pki;
    static bool made;
    TempDir tmp;
    std::string base = tmp / "base", cache = tmp / "cache";
    ScopedValue<char*> base_path{g->base_path, base.data()};
    LogCapture log;
    char out[LX_PATH_SIZE] = "";
};

TempDir* Https::pki = nullptr;
bool Https::made = false;

TEST_F(Https, TrustedThroughTheBundleBesideTheProgram)
{
    TestServer s(tmp.path, "https", server_py, *pki / "good.crt", *pki / "good.key");
    ASSERT_TRUE(s.up());
    trust_test_ca();
    ASSERT_TRUE(fetch(s));
    EXPECT_EQ(read_file(out), "body of /ok/t.png");
}

TEST_F(Https, UntrustedOrWrongHostIsRefused)
{
    TestServer good(tmp.path, "good", server_py, *pki / "good.crt", *pki / "good.key");
    TestServer wrong(tmp.path, "wrong", server_py, *pki / "wrong.crt", *pki / "wrong.key");
    ASSERT_TRUE(good.up() && wrong.up());

    /* No bundle beside the program: the system store, which knows nothing of the test CA. */
    EXPECT_FALSE(fetch(good));
    EXPECT_EQ(log.count("curl download failed: 60 "), 1u);
    trust_test_ca();
    log.clear();
    EXPECT_FALSE(fetch(wrong));
    EXPECT_EQ(log.count("curl download failed: 60 "), 1u);
    EXPECT_EQ(tmp.names(),
              (std::vector<std::string>{"base", "cache", "good.log", "server.py", "wrong.log"}));
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    EXPECT_TRUE(good.requests().empty());
    EXPECT_TRUE(wrong.requests().empty());
}

} // namespace
