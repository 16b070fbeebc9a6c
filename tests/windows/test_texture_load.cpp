/* The "Download Texture" dialog on the real application record, drawn with the
 * headless toolkit: what loads into the picker's user entry from a python3 HTTP
 * server of the test's own on 127.0.0.1 or from a local path, what a failure
 * shows and leaves, where hostile URLs put their files, and how the preview is
 * fitted. PNG files are written by the test. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "gl/gl_context.h"
#include "media/media_paths.hpp"
#include "shaders/channels.h"
#include "shaders/kernel_env.h"
#include "shaders/media_services.h"
#include "shell/shell_env.h"
#include "support/gui_fixture.h"
#include "support/http_server.h"
#include "support/png_dir.h"
#include "support/scoped_restore.h"
#include "support/test_time.h"
#include "windows/windows.h"

namespace {

namespace fs = std::filesystem;
using shell_test::TempDir;

constexpr int kW = 1200, kH = 565;
constexpr nk_flags kFlags = NK_WINDOW_BORDER | NK_WINDOW_NO_SCROLLBAR | NK_WINDOW_TITLE;
constexpr char kImageError[] = "Invalid URL or unsupported image!";
constexpr char kImagePrompt[] = "Enter the URL of the 2D image:";

/* Answers GET with the file of the URL path's last segment (percent escapes
 * decoded) from files/ beside the script, else 404; logs each request's path. */
constexpr char server_py[] = R"(import http.server, os, sys, threading, urllib.parse
root = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "files")
log_path = sys.argv[1]
lock = threading.Lock()

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock, open(log_path, "a") as f:
            f.write(self.path + "\n")
        name = urllib.parse.unquote(self.path.split("?")[0].split("#")[0]).rsplit("/", 1)[-1]
        full = os.path.join(root, name)
        code, body = (200, open(full, "rb").read()) if name and os.path.isfile(full) else (404, b"?")
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
print(server.server_address[1], flush=True)
server.serve_forever()
)";

constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u, kBlue = 0xffff0000u;

/* One drawn image: where and how big. */
struct drawn_image {
    int x, y, w, h;
};

class TextureLoad : public RuntimeEnv {
  protected:
    static void SetUpTestSuite()
    {
        unset_proxies();
        site = new TempDir;
        fs::create_directory(*site / "files");
        PngDir png;
        const std::vector<uint32_t> px = {kRed, kGreen, kBlue, kRed, kGreen, kBlue};
        for (const char* name : {"pic.png", "lx36-up1.png", "lx36-up2.png", "lx36-up3.png"})
            fs::copy_file(png.write("a.png", 3, 2, px), *site / ("files/" + std::string(name)),
                          fs::copy_options::overwrite_existing);
        shell_test::write_file(*site / "files/notes.txt", "plain text, no picture\n");
        shell_test::write_file(*site / "files/notes.bin", "plain text, no volume\n");
        server = new TestServer(site->path, "http", server_py);
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete site;
    }

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_TRUE(server->up()) << "python3 test server did not start";
        ASSERT_NE(g->renderer, nullptr) << "the loaders make preview textures";
        fs::create_directory(cache);
        shell_test::reset_error_ring();
        /* The field keeps its text between openings; the dialog's own close empties it. */
        g->gui_mode = GUI_TEXTURE_SELECT;
        draw();
        g->gui_mode = GUI_TEXTURE_LOAD;
        draw();
    }
    void TearDown() override
    {
        for (int code = CH_USER_TEX0; code < CH_USER_MUSIC0 + USER_SLOTS_PER_KIND; code++)
            channel_source_clear(&g->channel_sources[code]);
        shell_test::reset_error_ring();
        RuntimeEnv::TearDown();
        SDL_DestroyRenderer(g->renderer);
    }

    void draw(const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [](nk_context* ctx) { draw_texture_load(ctx, kW, kH, kFlags); });
    }
    /* Selects what the field holds (an error text, say), types text (ASCII) over
     * it, as much a frame as the toolkit's input takes, and presses Enter. */
    void enter(const std::string& text, bool wait_for_fetch = true)
    {
        draw({gui_key(NK_KEY_TEXT_SELECT_ALL)});
        draw({gui_key_up(NK_KEY_TEXT_SELECT_ALL)});
        constexpr size_t per_frame = NK_INPUT_MAX - 1;
        for (size_t at = 0; at < text.size(); at += per_frame) {
            const std::string part = text.substr(at, per_frame);
            draw({gui_text(part.c_str())});
        }
        draw({gui_key(NK_KEY_ENTER)});
        draw({gui_key_up(NK_KEY_ENTER)});
        if (wait_for_fetch)
            arrive();
    }
    /* What the main loop does while a URL is fetched: the file, once there, is
     * loaded into its entry, and the dialog drawn on it. */
    void arrive()
    {
        const int code = g->picker_code;
        ASSERT_TRUE(wait_until(
            30,
            [&] {
                if (user_fetches_arrived())
                    user_fetches_serve();
                return user_fetch_state(code, nullptr, nullptr) != USER_FETCH_RUNNING;
            },
            1))
            << "the fetch never ended";
        draw();
    }
    void click_text(const std::string& s)
    {
        const gui_cmd* c = ui.find_text(s);
        ASSERT_NE(c, nullptr) << s << " is not drawn";
        const float x = (float)c->x + (float)c->w / 2, y = (float)c->y + (float)c->h / 2;
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            out.push_back(c.text);
        return out;
    }
    std::vector<drawn_image> images()
    {
        std::vector<drawn_image> out;
        const struct nk_command* c;
        nk_foreach(c, &ui.ctx)
        {
            if (c->type == NK_COMMAND_IMAGE) {
                auto* i = (const struct nk_command_image*)c;
                out.push_back({i->x, i->y, i->w, i->h});
            }
        }
        return out;
    }
    static bool ring_has(const std::string& start)
    {
        for (int k = 0; k < g->error_count && k < ERROR_RING_SIZE; k++)
            if (shell_test::error_by_age(k).rfind(start, 0) == 0)
                return true;
        return false;
    }
    /* Every file and folder under the test's folder, relative to it. */
    std::vector<std::string> tree() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path))
            out.push_back(fs::relative(e.path(), tmp.path).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static TempDir* site;
    static TestServer* server;
    TempDir tmp;
    std::string cache = tmp / "cache";
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    ScopedValue<SDL_Renderer*> renderer{g->renderer, SDL_CreateSoftwareRenderer(surface)};
    ScopeExit free_surface{[this] { SDL_FreeSurface(surface); }};
    ScopedValue<char*> cache_dir{g->cache_dir, cache.data()};
    ScopedValue<int32_t> mode{g->gui_mode, GUI_TEXTURE_LOAD};
    ScopedValue<int32_t> picker{g->picker_code, CH_USER_TEX0 + 1};
    ScopedValue<int32_t> done{g->download_done, 0};
    ScopedValue<int32_t> rebind{g->req_rebind, 0};
    gui_fixture ui;
};

TempDir* TextureLoad::site = nullptr;
TestServer* TextureLoad::server = nullptr;

/* An image URL fills the entry and every channel reading it is made again on the
 * new pixels; the field empties, the preview and Ok show. A later failure shows
 * the error and keeps entry and preview; Ok goes back to the picker with the
 * field empty. */
TEST_F(TextureLoad, ImageUrlFillsTheEntry)
{
    const int code = g->picker_code;
    channel& reader = shader_slots[PASS_A].channels[2];
    reader = channel{code, TF_NEAREST, TS_REPEAT, 1, 0, 0, 0};
    EXPECT_NE(ui.find_text(kImagePrompt), nullptr);
    EXPECT_NE(ui.find_text("Cancel"), nullptr);
    EXPECT_EQ(ui.find_text("Ok"), nullptr);

    const std::string url = server->url("/img/pic.png?v=2");
    enter(url);
    const channel_source& entry = g->channel_sources[code];
    ASSERT_EQ(entry.width, 3);
    ASSERT_EQ(entry.height, 2);
    EXPECT_EQ(entry.pixels[1], kGreen);
    EXPECT_EQ(entry.pixels[5], kBlue);
    EXPECT_EQ(g->download_done, 1);
    EXPECT_EQ(g->req_rebind, 1);
    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_LOAD);
    EXPECT_EQ(server->requests().back(), "/img/pic.png?v=2");
    EXPECT_TRUE(fs::is_regular_file(cache + "/pic.png"));
    const GLuint tex = channel_gl_texture(&shader_slots[PASS_A], 2);
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(uglGetTexture(tex)->data, entry.alt_pixels);

    draw();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Download Texture", kImagePrompt, "Ok"}))
        << "the field is empty, Cancel gone";
    EXPECT_EQ(images().size(), 1u);

    const uint32_t* loaded = entry.pixels;
    enter(server->url("/notes.txt"));
    draw();
    EXPECT_NE(ui.find_text(kImageError), nullptr);
    EXPECT_EQ(entry.pixels, loaded);
    EXPECT_EQ(g->download_done, 1);
    EXPECT_EQ(images().size(), 1u);

    click_text("Ok");
    EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
    EXPECT_EQ(g->download_done, 0);
    EXPECT_EQ(entry.pixels, loaded);
    g->gui_mode = GUI_TEXTURE_LOAD;
    draw();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Download Texture", kImagePrompt, "Cancel"}));
}

/* A URL is fetched while the dialog goes on drawing: it shows the bytes and a
 * Cancel, and Cancel (or Escape, which ends the dialog's transfer) ends a
 * transfer a silent server holds at once, leaves the entry as it was and no file
 * in the cache. */
TEST_F(TextureLoad, ATransferShowsItsBytesAndCancelEndsIt)
{
    SilentServer silent;
    ASSERT_TRUE(silent.up());
    const int code = g->picker_code;
    const channel_source before = g->channel_sources[code];
    for (const bool by_button : {true, false}) {
        SCOPED_TRACE(by_button ? "Cancel" : "Escape");
        g->gui_mode = GUI_TEXTURE_LOAD;
        enter(silent.url("/held.png"), false);
        ASSERT_TRUE(wait_until(30, [&] {
            draw();
            return ui.find_text("Downloading: 0 bytes") != nullptr &&
                   !fs::is_empty(cache); /* the transfer's file is there */
        })) << shell_test::error_by_age(0);
        EXPECT_EQ(user_fetch_state(code, nullptr, nullptr), USER_FETCH_RUNNING);
        EXPECT_NE(ui.find_text("Cancel"), nullptr);
        EXPECT_EQ(g->download_done, 0);

        const auto start = std::chrono::steady_clock::now();
        if (by_button)
            click_text("Cancel");
        else
            texture_load_cancel();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, scaled_seconds(1.0));
        if (by_button) {
            EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        }
        EXPECT_EQ(user_fetch_state(code, nullptr, nullptr), USER_FETCH_NONE);
        EXPECT_TRUE(fs::is_empty(cache)) << tree()[0];
        EXPECT_EQ(std::memcmp(&g->channel_sources[code], &before, sizeof before), 0);
    }
}

/* A local path loads like a URL, and so does a panorama into a cube map entry. */
TEST_F(TextureLoad, LocalPathsLoad)
{
    PngDir files;
    const std::string image = files.write("local.png", 2, 1, {kBlue, kRed});
    std::vector<uint32_t> pano(8 * 4, kGreen);
    const std::string panorama = files.write("sky.png", 8, 4, pano);
    const struct {
        int code;
        std::string path;
        int width;
    } cases[] = {
        {CH_USER_TEX0 + 3, image, 2},
        {CH_USER_CUBE0, panorama, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        g->picker_code = c.code;
        g->download_done = 0;
        enter(c.path);
        EXPECT_EQ(g->channel_sources[c.code].width, c.width);
        EXPECT_NE(g->channel_sources[c.code].pixels, nullptr);
        EXPECT_EQ(g->download_done, 1);
        EXPECT_EQ(g->error_count, 0) << shell_test::error_by_age(0);
        EXPECT_TRUE(fs::is_empty(cache)) << "nothing downloaded";
    }
}

/* What does not load shows the kind's error text in the field, says why in the
 * error ring and leaves the entry as it was; Cancel then returns with it. */
TEST_F(TextureLoad, FailuresShowTheKindsTextAndKeepTheEntry)
{
    const std::string good = server->url("/pic.png");
    const struct {
        const char* name;
        int code;
        std::string text;
        const char* prompt;
        const char* error;
        std::string said; /* the start of a message in the error ring; "" none */
    } cases[] = {
        {"image from text", CH_USER_TEX0, server->url("/notes.txt"), kImagePrompt, kImageError,
         "Failed loading image " + cache + "/notes.txt"},
        {"empty field", CH_USER_TEX0 + 3, "", kImagePrompt, kImageError,
         "Failed to resolve image path: "},
        {"cube map from text", CH_USER_CUBE0 + 2, server->url("/notes.txt"),
         "Enter the URL of the cubemap (2:1 equirect panorama):",
         "Invalid URL or unsupported cubemap!", "Failed loading equirect cubemap"},
        {"volume from text", CH_USER_VOL0 + 1, server->url("/notes.bin"),
         "Enter the URL of the volume file (.bin):", "Invalid URL or unsupported volume!", ""},
        {"video missing", CH_USER_VIDEO0 + 3, server->url("/missing.mp4"),
         "Enter the URL of the video (prefer a pre-downloaded local file for large videos):",
         "Invalid URL or unsupported video!",
         "Failed to resolve video path: " + server->url("/missing.mp4")},
        {"music from text", CH_USER_MUSIC0, server->url("/notes.txt"),
         "Enter the URL of the music file:", "Invalid URL or unsupported audio!", ""},
        /* Only user entries are filled: a built-in one is never written. */
        {"built-in entry", 1, good, kImagePrompt, kImageError,
         "ERROR: 1 is not a user texture slot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_test::reset_error_ring();
        g->picker_code = c.code;
        channel_source& entry = g->channel_sources[c.code];
        const channel_source before = entry;
        draw();
        EXPECT_NE(ui.find_text(c.prompt), nullptr);

        enter(c.text);
        draw();
        EXPECT_NE(ui.find_text(c.error), nullptr);
        EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
        EXPECT_EQ(g->download_done, 0);
        EXPECT_EQ(ui.find_text("Ok"), nullptr);
        if (!c.said.empty()) {
            EXPECT_TRUE(ring_has(c.said)) << shell_test::error_by_age(0);
        }

        click_text("Cancel");
        EXPECT_EQ(g->gui_mode, GUI_TEXTURE_SELECT);
        EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
        g->gui_mode = GUI_TEXTURE_LOAD;
        draw();
        EXPECT_EQ(ui.find_text(c.error), nullptr) << "the field is empty again";
    }
}

/* The typed text is data: a URL's name lands in the cache folder whatever it
 * spells, format directives are printed as typed, and the field holds at most
 * 511 bytes, which is what reaches the loader. */
TEST_F(TextureLoad, HostileTextStaysData)
{
    const int code = g->picker_code;
    const char* const landed[] = {
        "/..%2F..%2Flx36-up1.png",
        "/a/..%2f..%2f..%2ftmp%2flx36-up2.png?to=/../../lx36-evil.png",
        "/lx36-up3.png#/../../lx36-evil.png",
    };
    for (const char* path : landed) {
        SCOPED_TRACE(path);
        g->download_done = 0;
        enter(server->url(path));
        EXPECT_EQ(g->download_done, 1);
        EXPECT_EQ(g->channel_sources[code].width, 3);
    }
    EXPECT_EQ(tree(),
              (std::vector<std::string>{"cache", "cache/..%2F..%2Flx36-up1.png",
                                        "cache/..%2f..%2f..%2ftmp%2flx36-up2.png",
                                        std::string("cache/") + lx::media::download_index_name,
                                        "cache/lx36-up3.png"}));
    for (const char* outside :
         {"/tmp/lx36-up1.png", "/tmp/lx36-up2.png", "/tmp/lx36-evil.png", "/lx36-up1.png"})
        EXPECT_FALSE(fs::exists(outside)) << outside;

    shell_test::reset_error_ring();
    const std::string directives = server->url("/%s%n%x%p.png");
    enter(directives);
    EXPECT_TRUE(ring_has("Failed to resolve image path: " + directives));
    EXPECT_EQ(g->channel_sources[code].width, 3);

    /* A PNG whose path is exactly 511 bytes long, typed with more after it. */
    PngDir files;
    std::string dir = files.path("");
    while (dir.size() + 101 < 511 - 8) {
        dir += std::string(100, 'd') + "/";
        fs::create_directory(dir);
    }
    const std::string name = std::string(511 - dir.size() - 4, 'n') + ".png";
    ASSERT_GT(name.size(), 4u);
    const std::string png = dir + name;
    ASSERT_EQ(png.size(), 511u);
    fs::copy_file(*site / "files/pic.png", png);
    g->download_done = 0;
    channel_source_clear(&g->channel_sources[code]);
    enter(png + std::string(300, 'x'));
    EXPECT_EQ(g->download_done, 1) << shell_test::error_by_age(0);
    EXPECT_EQ(g->channel_sources[code].width, 3);
}

/* The preview fills the space's width or height keeping the entry's aspect,
 * centred on the other axis; an entry without width or height draws nothing. */
TEST_F(TextureLoad, PreviewFit)
{
    /* The content height of a window like the dialog's. */
    gui_fixture probe;
    float content_h = 0;
    probe.frame({}, [&](nk_context* ctx) {
        if (nk_begin(ctx, "probe", nk_rect(0, 0, kW, kH), kFlags))
            content_h = nk_window_get_content_region(ctx).h;
        nk_end(ctx);
    });
    const float sy = ui.ctx.style.window.spacing.y;
    const float space_h = (float)(int)(content_h - 3 * sy - 99);
    ASSERT_GT(space_h, 100);

    const int code = g->picker_code;
    channel_source& entry = g->channel_sources[code];
    int pixel = 0;
    const struct {
        const char* name;
        int w, h;
        float o, t; /* the drawn size; 0 x 0 for none */
    } cases[] = {
        {"wide", 400, 100, (float)kW, kW / 4.0f},
        {"tall", 100, 400, space_h / 4, space_h},
        {"zero height", 10, 0, 0, 0},
        {"zero width", 0, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry.width = c.w;
        entry.height = c.h;
        entry.depth = 1;
        entry.preview_img = nk_image_ptr(&pixel);
        g->download_done = 1;
        draw();

        /* The field's row, then the space, then Ok's row. */
        const gui_cmd* ok = ui.find_text("Ok");
        ASSERT_NE(ok, nullptr);
        const gui_cmd ok_box = *ok;
        const nk_color field_bg = ui.ctx.style.edit.normal.data.color;
        gui_cmd field{};
        for (const gui_cmd& r : ui.commands_of(NK_COMMAND_RECT_FILLED))
            if (std::memcmp(&r.color, &field_bg, sizeof field_bg) == 0)
                field = r;
        ASSERT_GT(field.h, 0) << "the field's background is drawn";
        const float space_y = (float)(field.y + field.h) + sy;
        EXPECT_GE((float)ok_box.y, space_y + space_h + sy) << "Ok below the space";

        const std::vector<drawn_image> drawn = images();
        if (c.o == 0) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NEAR(drawn[0].w, c.o, 1);
        EXPECT_NEAR(drawn[0].h, c.t, 1);
        EXPECT_NEAR(drawn[0].x, field.x + (kW - c.o) / 2, 1);
        EXPECT_NEAR(drawn[0].y, space_y + (space_h - c.t) / 2, 1);
    }
    entry = channel_source{};
}

} // namespace
