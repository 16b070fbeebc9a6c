/* The channel inputs pressed in the program's window under xvfb-run, on the
 * program copied into a folder of its own: the Channels tab's cell opens the
 * channel-input picker, whose entries bind what channel 0 of the displayed
 * slot reads; user entries fill from the File Selector and from the Download
 * Texture dialog (a python3 server of the test's own on 127.0.0.1) and empty
 * again; the cell's options page turns the picture over; the picker's close
 * button and Escape give the running clock back.
 *
 * The library shows iChannel0 texel for texel, unfiltered: display pixel
 * (x, y) from the bottom left is texel (x, y), pixels past the channel's size
 * a marker colour, and the top four rows the clock. A 2D image chosen in the
 * picker reads its rows flipped (vflip on), so texel row y is the file's row
 * h - 1 - y from the top, and the picture stands upright.
 *
 * Points at the 1200x565 window. Main screen: the display (800 x 450) below the
 * 41-pixel Top Bar; the Settings panel's Channels tab holds cell 0 with its
 * thumbnail at (901, 211), its gear at (970, 319) for a channel without a
 * transport, and on its options page the Filter combo (900, 139) whose list
 * shows "Linear" at (840, 211), and the Vflip box at (818, 205). Picker: the
 * title bar with its close button at (1185, 14), the tab row at y 47 (six equal
 * tabs), and the grid below in four columns 294.5 pixels apart, rows 132
 * pixels apart, the first thumbnail centred at (71, 133). Scrolled to its end,
 * the Textures tab shows the user images' row 5 and row 6 at y 353 and 485:
 * entry 23's "Open Image" at (953, 324), entry 24's "Download URL" at
 * (70, 512) and, once it is filled, its thumbnail at (70, 485) and "Clear
 * Image" at (212, 532). Download Texture: "Ok" at the bottom, (600, 540). File
 * Selector: the search field (600, 18), the first row (450, 126), Open
 * (1121, 18). */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "support/http_server.h"
#include "support/program_folder.h"
#include "support/test_io.h"
#include "support/test_time.h"
#include "support/window_grab.h"

namespace {

constexpr int kWaitSeconds = 30;
constexpr int kAreaW = 800, kAreaH = 450, kTop = GUI_TOP_BAR_HEIGHT;
/* The library's clock rows at the top of the display. */
constexpr int kClockRows = 4;
/* Texels past the channel's size (rgb(): R in the low byte). */
constexpr uint32_t kMarker = 0x302010u;
/* What the webcam shows: the test camera's red picture, 64 x 64. */
constexpr int kCameraSize = 64;

/* Main screen. */
constexpr window_point kThumb0{901, 211}, kGear0{970, 319};
constexpr window_point kFilterCombo{900, 139}, kLinearItem{840, 211}, kVflipBox{818, 205};
/* Picker. */
constexpr window_point kClose{1185, 14};
constexpr int kTabY = 47;
constexpr window_point kTabCubemaps{301, kTabY}, kTabVolumes{500, kTabY};
constexpr window_point kTabMisc{699, kTabY}, kTabVideos{898, kTabY}, kTabMusic{1097, kTabY};
constexpr window_point kPanel{600, 300};
/* The first grid cell's thumbnail. */
constexpr int kGridLeft = 13, kGridTop = 75, kGridRight = 129, kGridBottom = 191;
/* Thumbnail centre of grid cell (column, row) when the panel is not scrolled. */
constexpr window_point cell(int col, int row) { return {71 + col * 589 / 2, 133 + row * 132}; }
/* The Textures tab scrolled to its end. */
constexpr window_point kOpenImage23{953, 324}, kDownload24{70, 512};
constexpr window_point kThumb23{952, 353}, kThumb24{70, 485}, kClear24{212, 532};
/* The user entry 24's cell, to compare empty and emptied again. */
constexpr int kCell24Left = 10, kCell24Top = 427, kCell24Right = 292, kCell24Bottom = 545;
/* Download Texture and File Selector. */
constexpr window_point kDownloadOk{600, 540};
constexpr window_point kSearch{600, 18}, kFirstRow{450, 126}, kOpen{1121, 18};

/* The display pixel (x, y) counted from the bottom left, in the grab. */
uint32_t display(const rgba_image& g, int x, int y) { return g.rgb(x, kTop + kAreaH - 1 - y); }

bool near(uint32_t rgb, uint32_t want, int tolerance)
{
    for (int s = 0; s < 24; s += 8) {
        const int d = (int)(rgb >> s & 0xffu) - (int)(want >> s & 0xffu);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::string hex(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06x", c);
    return text;
}

/* The first display pixel that is not what a w x h channel with texels
 * texel(x, y) shows, as text; "" when all are. Past the channel: the marker. */
std::string channel_mismatch(const rgba_image& g, int w, int h,
                             const std::function<uint32_t(int, int)>& texel)
{
    if (g.w < kAreaW || g.h < kTop + kAreaH)
        return "grab of " + std::to_string(g.w) + "x" + std::to_string(g.h);
    for (int y = 0; y < kAreaH - kClockRows; y++)
        for (int x = 0; x < kAreaW; x++) {
            const uint32_t want = x < w && y < h ? texel(x, y) : kMarker;
            const uint32_t got = display(g, x, y);
            if (got != want)
                return "display (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + hex(got) + ", want " + hex(want);
        }
    return "";
}

/* A picture file shown as a 2D channel: upright with vflip on, turned over
 * with it off. */
std::string picture_mismatch(const rgba_image& g, const rgba_image& pic, bool vflip)
{
    return channel_mismatch(g, pic.w, pic.h,
                            [&](int x, int y) { return pic.rgb(x, vflip ? pic.h - 1 - y : y); });
}

/* The clock rows: iTime's fraction of a second in red, of ten seconds in green. */
uint32_t clock_colour(const rgba_image& g) { return display(g, kAreaW / 2, kAreaH - 2); }

/* A w x h RGB picture whose texels say where they are, none of them black or the
 * marker; salt tells two pictures apart. */
std::vector<uint8_t> position_picture(int w, int h, int salt)
{
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &px[((size_t)y * w + x) * 3];
            p[0] = (uint8_t)(64 + x * 191 / (w - 1));
            p[1] = (uint8_t)(64 + y * 191 / (h - 1));
            p[2] = (uint8_t)((x * 7 + y * 13 + salt) | 1);
        }
    return px;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* The program on the channel library with the test camera on, its window
 * found showing channel 0 at None (the 1 x 1 white texel, the marker beside). */
struct program_run {
    program_folder run{LX_TEST_CHANNEL0_SO};
    named_window win{"^Lumivex$"};
    std::string png;
    rgba_image main_screen;
    bool up = false;

    /* before runs once the folder exists, before the program starts. */
    explicit program_run(const std::function<void(const std::string&)>& before = nullptr)
    {
        if (!run.ready())
            return;
        png = run.dir + "/grab.png";
        if (before)
            before(run.dir);
        run.start("LUMIVEX_TEST_CAMERA='color=c=red:size=64x64:rate=30'");
        up = shows([&](const rgba_image& g) {
            main_screen = g;
            return shows_none(g);
        });
    }
    ~program_run() { finish(); }
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;

    static bool shows_none(const rgba_image& g)
    {
        return display(g, 0, 0) == 0xffffffu && display(g, 1, 0) == kMarker &&
               display(g, 0, 1) == kMarker && display(g, 700, 300) == kMarker;
    }

    bool shows(const std::function<bool(const rgba_image&)>& held)
    {
        return grab_until(win, png, kWaitSeconds, held);
    }
    /* A grab whose picture passes check (which says what is wrong, "" when
     * nothing is); the last complaint goes to *why. */
    bool shows_picture(const std::function<std::string(const rgba_image&)>& check, std::string* why)
    {
        *why = "no grab";
        return shows([&](const rgba_image& g) {
            *why = check(g);
            return why->empty();
        });
    }

    /* The main screen's Top Bar right of its thumbnails ("Lumivex 0.1.0",
     * "Menu") against the picker's or a dialog's title bar. */
    int top_bar_changed(const rgba_image& g) const
    {
        return changed_in(g, main_screen, 560, 0, 1200, 30);
    }
    bool on_main_screen()
    {
        return shows([&](const rgba_image& g) { return top_bar_changed(g) < 10; });
    }

    /* A press, then the pause a user leaves before the next (the GUI takes
     * one input a frame; what the press does is waited for on the screen). */
    bool tap(window_point at)
    {
        const bool ok = press(win, at) == 0;
        usleep(300000);
        return ok;
    }
    /* The picker's title bar as it first showed. */
    rgba_image picker_title;
    bool in_picker()
    {
        return shows(
            [&](const rgba_image& g) { return changed_in(g, picker_title, 0, 0, 1200, 30) < 10; });
    }
    /* Another screen over the picker (File Selector, Download Texture). */
    bool left_picker()
    {
        return shows(
            [&](const rgba_image& g) { return changed_in(g, picker_title, 0, 0, 1200, 30) > 60; });
    }
    bool open_picker()
    {
        if (!tap(kThumb0))
            return false;
        if (picker_title.w > 0)
            return in_picker();
        return shows([&](const rgba_image& g) {
            picker_title = g;
            return top_bar_changed(g) > 60;
        });
    }
    /* The picker's panel wheeled to its end (the scroll stops there). */
    bool scroll_to_end()
    {
        return win.xdotool("mousemove --window", std::to_string(kPanel.x) + " " +
                                                     std::to_string(kPanel.y) +
                                                     " click --repeat 40 --delay 20 5") == 0 &&
               panel_settled();
    }
    /* Two grabs in a row with the same panel: the scroll or the tab change
     * has been drawn. */
    bool panel_settled()
    {
        rgba_image last;
        return shows([&](const rgba_image& g) {
            const bool same = last.w > 0 && changed_in(g, last, 0, 63, 1200, 565) == 0;
            last = g;
            return same;
        });
    }
    /* A tab other than the one shown: pressed, and its grid drawn. */
    bool switch_tab(window_point tab)
    {
        const rgba_image before = grab_window(win, png);
        return before.w > 0 && tap(tab) && shows([&](const rgba_image& g) {
                   return changed_in(g, before, kGridLeft, kGridTop, kGridRight, kGridBottom) >
                          1000;
               }) &&
               panel_settled();
    }

    std::string log() const { return read_text(run.dir + "/log.txt"); }
    bool log_shows(const std::string& s) const
    {
        return wait_until(
            kWaitSeconds, [&] { return log().find(s) != std::string::npos; }, 100);
    }

    /* Escape on the main screen quits (on another screen it goes back a step);
     * sent again if the window stays. */
    int finish()
    {
        if (!done_) {
            done_ = true;
            for (int i = 0; i < 4 && keys(win, "key Escape") == 0; i++)
                if (!poll_command_output("xdotool search --onlyvisible --name '^Lumivex$' "
                                         ">/dev/null 2>&1 || echo gone",
                                         10)
                         .empty())
                    break;
            exit_code_ = run.wait_exit();
        }
        return exit_code_;
    }

  private:
    bool done_ = false;
    int exit_code_ = -1;
};

/* Built-in image 1 (read into *pic) chosen for channel 0 on the Textures tab,
 * the display showing it texel for texel; false and *why otherwise. */
bool choose_builtin_image1(program_run& p, rgba_image* pic, std::string* why)
{
    *pic = load_png(p.run.dir + "/media/textures/Abstract 1.jpg");
    if (pic->w <= 0) {
        *why = "built-in image 1 not readable";
        return false;
    }
    if (!p.open_picker() || !p.tap(cell(1, 0))) {
        *why = "built-in image 1 on the Textures tab not pressed";
        return false;
    }
    return p.shows_picture([&](const rgba_image& g) { return picture_mismatch(g, *pic, true); },
                           why);
}

/* Textures: a built-in image texel for texel; Misc: Buffer A's pattern; Videos:
 * a built-in video playing; Misc: the webcam on the test camera. Each choice
 * prints its line, and the picker opens on the tab it closed on. */
TEST(ChannelsXvfb, PickerEntriesBindImageBufferVideoAndWebcam)
{
    program_run p;
    ASSERT_TRUE(p.up) << p.log();
    rgba_image abstract1;
    std::string why;
    EXPECT_TRUE(choose_builtin_image1(p, &abstract1, &why)) << why << "\n" << p.log();
    EXPECT_TRUE(p.log_shows("Hit texture 1\n")) << p.log();

    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.switch_tab(kTabMisc));
    const rgba_image misc = grab_window(p.win, p.png);
    ASSERT_TRUE(p.tap(cell(0, 0))) << "Buffer A";
    EXPECT_TRUE(p.shows_picture(
        [](const rgba_image& g) {
            return channel_mismatch(g, kAreaW, kAreaH, [](int x, int y) {
                return (uint32_t)(x & 255) | (uint32_t)(y & 255) << 8 | 128u << 16;
            });
        },
        &why))
        << why;
    EXPECT_TRUE(p.log_shows("Hit misc 62\n")) << p.log();

    /* The picker opens on Misc again; Videos, the first video. */
    ASSERT_TRUE(p.open_picker()) << p.log();
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        return changed_in(g, misc, kGridLeft, kGridTop, kGridRight, kGridBottom) == 0;
    })) << "the Misc tab's grid";
    ASSERT_TRUE(p.switch_tab(kTabVideos));
    ASSERT_TRUE(p.tap(cell(0, 0))) << "built-in video 43";
    EXPECT_TRUE(p.log_shows("Hit texture 43\n")) << p.log();
    rgba_image first;
    ASSERT_TRUE(p.shows([&](const rgba_image& g) {
        first = g;
        return p.top_bar_changed(g) < 10 && display(g, 10, 10) != kMarker &&
               display(g, kAreaW - 10, 10) == kMarker;
    })) << "the video's picture, narrower than the display";
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        return changed_in(g, first, 0, kTop + kClockRows, 600, kTop + kAreaH) > 1000;
    })) << "the video plays";

    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.switch_tab(kTabMisc));
    ASSERT_TRUE(p.tap(cell(0, 2))) << "Webcam";
    EXPECT_TRUE(p.log_shows("Hit webcam live 70\n")) << p.log();
    EXPECT_TRUE(p.shows_picture(
        [](const rgba_image& g) {
            for (const int y : {0, kCameraSize / 2, kCameraSize - 1})
                for (const int x : {0, kCameraSize / 2, kCameraSize - 1})
                    if (!near(display(g, x, y), 0x0000ffu, 24))
                        return "camera texel (" + std::to_string(x) + ", " + std::to_string(y) +
                               "): " + hex(display(g, x, y));
            if (display(g, kCameraSize, 0) != kMarker || display(g, 0, kCameraSize) != kMarker)
                return std::string("the camera's picture is not 64 x 64");
            return std::string();
        },
        &why))
        << why;
    EXPECT_EQ(p.finish(), 0) << p.log();
}

/* User image 23 from a PNG chosen in the File Selector; user image 24 from a
 * URL typed into Download Texture; each chosen shows its file texel for texel.
 * Clear empties entry 24 again and the channel reading it goes back to None. */
TEST(ChannelsXvfb, UserImagesOpenDownloadAndClear)
{
    constexpr int kPickW = 300, kPickH = 200, kDlW = 96, kDlH = 160;
    program_run p([&](const std::string& dir) {
        const std::vector<uint8_t> pick = position_picture(kPickW, kPickH, 0);
        const std::vector<uint8_t> dl = position_picture(kDlW, kDlH, 100);
        std::system(("mkdir -p '" + dir + "/web/www'").c_str());
        stbi_write_png((dir + "/pick_me.png").c_str(), kPickW, kPickH, 3, pick.data(), kPickW * 3);
        stbi_write_png((dir + "/web/www/dl.png").c_str(), kDlW, kDlH, 3, dl.data(), kDlW * 3);
        unset_proxies();
    });
    ASSERT_TRUE(p.up) << p.log();
    const rgba_image pick = load_png(p.run.dir + "/pick_me.png");
    const rgba_image dl = load_png(p.run.dir + "/web/www/dl.png");
    std::string why;
    /* Back in the picker with a user entry filled: chosen, the display shows
     * the file upright and the log names the entry. */
    auto choose_filled = [&](window_point thumb, const rgba_image& pic, const char* hit) {
        ASSERT_TRUE(p.in_picker());
        ASSERT_TRUE(p.scroll_to_end());
        ASSERT_TRUE(p.tap(thumb));
        EXPECT_TRUE(p.shows_picture(
            [&](const rgba_image& g) { return picture_mismatch(g, pic, true); }, &why))
            << why << "\n"
            << p.log();
        EXPECT_TRUE(p.log_shows(hit)) << p.log();
    };
    ASSERT_EQ(pick.w, kPickW);
    ASSERT_EQ(dl.w, kDlW);
    TestServer server(p.run.dir + "/web", "server", kStaticFilesServerPy);
    ASSERT_TRUE(server.up()) << "python3 server";

    /* Open Image: the File Selector, a search for the file, Open. */
    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.scroll_to_end()) << "the Textures tab";
    const rgba_image empty_slots = grab_window(p.win, p.png);
    ASSERT_TRUE(p.tap(kOpenImage23));
    ASSERT_TRUE(p.left_picker()) << "the File Selector";
    ASSERT_TRUE(p.tap(kSearch));
    ASSERT_EQ(keys(p.win, "type --delay 60 pick_me"), 0);
    usleep(200000); /* the last letter takes a frame before Enter */
    ASSERT_EQ(keys(p.win, "key Return"), 0);
    /* The matches are kept as the line is said; the next frame lays them out
     * under the press. */
    ASSERT_TRUE(p.log_shows("found 1 matches")) << p.log();
    usleep(300000);
    ASSERT_TRUE(p.tap(kFirstRow));
    ASSERT_TRUE(p.tap(kOpen));
    /* Back in the picker, the entry filled: its thumbnail, chosen. */
    ASSERT_NO_FATAL_FAILURE(choose_filled(kThumb23, pick, "Hit texture 23\n"));

    /* Download URL: typed, Enter, Ok once the preview shows; then chosen. */
    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.scroll_to_end());
    ASSERT_TRUE(p.tap(kDownload24));
    ASSERT_TRUE(p.left_picker()) << "Download Texture";
    const rgba_image dialog = grab_window(p.win, p.png);
    ASSERT_EQ(keys(p.win, "type --delay 30 " + server.url("/dl.png")), 0);
    usleep(300000); /* the last letter takes a frame before Enter */
    ASSERT_EQ(keys(p.win, "key Return"), 0);
    const auto requested = [&] {
        for (const std::string& line : server.requests())
            if (line.find("\"GET /dl.png HTTP/1.1\" 200") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(wait_until(kWaitSeconds, requested, 100)) << p.log();
    /* The preview: the picture fitted to the dialog's height, centred. */
    ASSERT_TRUE(p.shows([&](const rgba_image& g) {
        return changed_in(g, dialog, 560, 150, 640, 450) > 1000;
    })) << "the preview";
    usleep(300000); /* a frame between the preview and the press */
    ASSERT_TRUE(p.tap(kDownloadOk));
    ASSERT_NO_FATAL_FAILURE(choose_filled(kThumb24, dl, "Hit texture 24\n"));

    /* Clear: the picker stays, entry 24 shows its empty cell again; closed,
     * the channel that read it is None. */
    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.scroll_to_end());
    ASSERT_TRUE(p.tap(kClear24));
    EXPECT_TRUE(p.shows([&](const rgba_image& g) {
        return changed_in(g, empty_slots, kCell24Left, kCell24Top, kCell24Right, kCell24Bottom) ==
               0;
    })) << "entry 24 empty again";
    ASSERT_TRUE(p.tap(kClose));
    EXPECT_TRUE(p.on_main_screen());
    EXPECT_TRUE(p.shows(program_run::shows_none)) << "channel 0 reads None";
    EXPECT_EQ(p.finish(), 0) << p.log();
}

/* The other three tabs: their first built-in entry binds (its choice line) and
 * the main screen comes back each time. */
TEST(ChannelsXvfb, CubemapVolumeAndMusicTabsBindTheirFirstEntry)
{
    program_run p;
    ASSERT_TRUE(p.up) << p.log();
    const struct {
        window_point tab;
        const char* hit;
    } tabs[] = {{kTabCubemaps, "Hit texture 27\n"},
                {kTabVolumes, "Hit volume 37\n"},
                {kTabMusic, "Hit music 51\n"}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.hit);
        ASSERT_TRUE(p.open_picker()) << p.log();
        ASSERT_TRUE(p.switch_tab(t.tab));
        ASSERT_TRUE(p.tap(cell(0, 0)));
        EXPECT_TRUE(p.log_shows(t.hit)) << p.log();
        EXPECT_TRUE(p.on_main_screen());
    }
    EXPECT_EQ(p.finish(), 0) << p.log();
}

/* The cell's gear: Linear leaves the texels as they are, Vflip turns the
 * picture over. The picker's close button and Escape both go back to the main
 * screen with the clock running again. */
TEST(ChannelsXvfb, GearVflipTurnsThePictureOverAndClosingResumes)
{
    program_run p;
    ASSERT_TRUE(p.up) << p.log();
    rgba_image abstract1;
    std::string why;
    ASSERT_TRUE(choose_builtin_image1(p, &abstract1, &why)) << why << "\n" << p.log();

    ASSERT_TRUE(p.tap(kGear0));
    ASSERT_TRUE(p.tap(kFilterCombo));
    ASSERT_TRUE(p.tap(kLinearItem));
    EXPECT_TRUE(p.shows_picture(
        [&](const rgba_image& g) { return picture_mismatch(g, abstract1, true); }, &why))
        << "texel fetches ignore the filter: " << why;
    ASSERT_TRUE(p.tap(kVflipBox));
    EXPECT_TRUE(p.shows_picture(
        [&](const rgba_image& g) { return picture_mismatch(g, abstract1, false); }, &why))
        << "turned over: " << why;
    ASSERT_TRUE(p.tap(kGear0)) << "back to the thumbnail";

    const auto clock_runs = [&] {
        uint32_t first = 0;
        bool have = false;
        return p.shows([&](const rgba_image& g) {
            if (p.top_bar_changed(g) >= 10)
                return false;
            const uint32_t c = clock_colour(g);
            if (!have) {
                first = c;
                have = true;
                return false;
            }
            return c != first;
        });
    };
    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_TRUE(p.tap(kClose));
    EXPECT_TRUE(clock_runs()) << "after the close button";
    EXPECT_TRUE(p.shows_picture(
        [&](const rgba_image& g) { return picture_mismatch(g, abstract1, false); }, &why))
        << "the channel as it was: " << why;

    ASSERT_TRUE(p.open_picker()) << p.log();
    ASSERT_EQ(keys(p.win, "key Escape"), 0);
    EXPECT_TRUE(clock_runs()) << "after Escape";
    EXPECT_EQ(p.finish(), 0) << p.log();
}

} // namespace
