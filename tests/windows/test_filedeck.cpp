/* The File Selector in the toolkit fixture over a real listing of a temporary
 * folder: the header's divider drag and its limits, "Up" and the breadcrumbs,
 * select-then-open of folders and files (also in directory mode), search and its
 * empty result, the sort requests, and scrolling to the selection. */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/files.h"
#include "shaders/kernel_env.h"
#include "shell/shell_env.h"
#include "support/gui_fixture.h"
#include "support/scoped_restore.h"
#include "windows/windows.h"

namespace lx::windows {
float* filedeck_column_ratios(); /* filedeck.cpp's header shares, not exported */
}

namespace {

using shell_test::TempDir;
using shell_test::write_file;

constexpr int kW = 1200, kH = 565;
const char* shader_exts[] = {".c", ".cpp"};

class FileSelector : public RuntimeEnv {
  protected:
    TempDir tmp;
    gui_fixture ui;
    filedeck& fd = g->browser;
    int result = -1;
    bool open = true; /* the dispatcher stops drawing once the selector ended */
    float saved_ratios[5];

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::copy_n(lx::windows::filedeck_column_ratios(), 5, saved_ratios);
        mkdir((tmp / "sub").c_str(), 0755);
        write_file(tmp / "sub/inner.c", "int x;\n");
        write_file(tmp / "shader.c", "int y;\n");
        write_file(tmp / "notes.txt", "text\n");
        free_filedeck(&fd);
        ASSERT_EQ(init_filedeck(&fd, shader_exts, 2, tmp.path.c_str(), nullptr, nullptr), 1);
    }
    void TearDown() override
    {
        free_filedeck(&fd);
        std::copy_n(saved_ratios, 5, lx::windows::filedeck_column_ratios());
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        RuntimeEnv::TearDown();
    }

    void draw(const std::vector<gui_event>& script = {})
    {
        ui.frame(script, [this](nk_context* ctx) {
            if (open)
                result = do_filedeck(&fd, ctx, kW, kH);
            open = result != 0;
        });
    }
    void click(float x, float y)
    {
        draw({gui_move(x, y), gui_press(x, y)});
        draw({gui_release(x, y)});
    }
    std::vector<gui_cmd> all_text(const std::string& s)
    {
        std::vector<gui_cmd> out;
        for (const gui_cmd& c : ui.commands_of(NK_COMMAND_TEXT))
            if (c.text == s)
                out.push_back(c);
        return out;
    }
    bool drawn(const std::string& s) { return !all_text(s).empty(); }
    /* Draws a frame, then clicks the centre of the n-th text s drawn in it. */
    void click_text(const std::string& s, size_t n = 0)
    {
        draw();
        const std::vector<gui_cmd> found = all_text(s);
        ASSERT_GT(found.size(), n) << s << " is not drawn";
        const gui_cmd& c = found[n];
        click((float)c.x + (float)c.w / 2, (float)c.y + (float)c.h / 2);
    }
    /* The position of the row named name in the list shown, -1 when absent. */
    int row_of(const std::string& name)
    {
        for (int i = 0; i < (int)fd.files.size; i++)
            if (name == fd.files.a[i].name)
                return i;
        return -1;
    }
    void type_search(const char* text)
    {
        draw();
        const gui_cmd cancel = all_text("Cancel").at(0);
        const float y = (float)cancel.y + (float)cancel.h / 2;
        click(kW / 2.0f, y); /* the search field */
        draw({gui_text(text)});
        draw({gui_key(NK_KEY_ENTER)});
        draw({gui_key_up(NK_KEY_ENTER)});
    }
    void set_dir(const char* dir) { std::snprintf(fd.dir, sizeof fd.dir, "%s", dir); }
    void reset()
    {
        reset_filedeck(&fd, shader_exts, 2, tmp.path.c_str(), nullptr);
        open = true;
    }
};

/* Dragging a divider far moves share between its two columns until the one it
 * shrinks reaches 0.05; the three columns always keep 0.98 of the width. */
TEST_F(FileSelector, DividerDragStopsAtTheMinimum)
{
    float* r = lx::windows::filedeck_column_ratios();
    struct drag {
        const char* name;
        int divider; /* 0 after Name, 1 after Size */
        float dx;
        int shrunk, grown, third;
    } drags[] = {
        {"first right", 0, 3000, 2, 0, 4},
        {"first left", 0, -3000, 0, 2, 4},
        {"second right", 1, 3000, 4, 2, 0},
        {"second left", 1, -3000, 2, 4, 0},
    };
    for (const drag& d : drags) {
        SCOPED_TRACE(d.name);
        std::copy_n(saved_ratios, 5, r);
        draw();
        /* A divider cell ends a spacing and the button's padding before the next
         * column's label. */
        const gui_cmd next = all_text(d.divider == 0 ? "Size" : "Modified").at(0);
        const float x = (float)next.x - 16, y = (float)next.y + (float)next.h / 2;
        const float third_before = r[d.third];
        draw({gui_move(x, y)});
        draw({gui_press(x, y)});
        for (int step = 1; step <= 10; step++)
            draw({gui_move(x + d.dx * (float)step / 10, y)});
        draw({gui_release(x + d.dx, y)});
        EXPECT_FLOAT_EQ(r[d.shrunk], 0.05f);
        EXPECT_NEAR(r[d.grown], 0.93f - r[d.third], 1e-6);
        EXPECT_FLOAT_EQ(r[d.third], third_before) << "the third column stays";
        EXPECT_NEAR(r[0] + r[2] + r[4], 0.98f, 1e-5);
        /* The button is up: moving on drags nothing. */
        const float shrunk = r[d.shrunk];
        draw({gui_move(x - d.dx, y)});
        EXPECT_FLOAT_EQ(r[d.shrunk], shrunk);
    }
}

/* "Up" in the text path row: one level up, a root keeps its slash, and a root
 * or a text without any "/" goes to the drive list (dir ""), where no path row
 * shows. The last case starts from the drive list itself. */
TEST_F(FileSelector, UpButton)
{
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"/a/b", "/a"}, {"/usr", "/"}, {"/", ""}, {"C:/Users", "C:/"},
        {"C:/", ""},    {"abc", ""},   {"/", ""},
    };
    fd.path_as_text = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        set_dir(c.from);
        click_text("Up");
        EXPECT_STREQ(fd.dir, c.to);
        EXPECT_EQ(result, 1);
    }
    draw();
    EXPECT_FALSE(drawn("Up")) << "the drive list has no path row";
    ASSERT_NE(row_of("/"), -1) << "the drive list holds the root";
    EXPECT_EQ(fd.files.a[row_of("/")].size, -1);
}

/* Breadcrumbs: "/" then each component left to right (a drive with its slash);
 * pressing one lists the path up to it. */
TEST_F(FileSelector, Breadcrumbs)
{
    const std::string here = tmp.path + "/sub";
    switch_dir(&fd, here.c_str());
    std::vector<std::string> want = {"/"};
    for (size_t at = 1; at < here.size();) {
        const size_t end = std::min(here.find('/', at), here.size());
        want.push_back(here.substr(at, end - at));
        at = end + 1;
    }
    draw();
    int last_x = -1, last_y = -1;
    for (const std::string& crumb : want) {
        SCOPED_TRACE(crumb);
        const std::vector<gui_cmd> found = all_text(crumb);
        ASSERT_FALSE(found.empty());
        const gui_cmd& first = found.front();
        EXPECT_TRUE(first.y > last_y || (first.y == last_y && first.x > last_x));
        last_x = first.x;
        last_y = first.y;
    }
    const std::string parent = tmp.path.substr(tmp.path.rfind('/') + 1);
    click_text(parent);
    EXPECT_EQ(std::string(fd.dir), tmp.path);
    EXPECT_NE(row_of("sub"), -1);

    set_dir("C:/Users/me");
    draw();
    const std::vector<gui_cmd> drive = all_text("C:/"), users = all_text("Users"),
                               me = all_text("me");
    ASSERT_EQ(drive.size(), 1u);
    ASSERT_EQ(users.size(), 1u);
    ASSERT_EQ(me.size(), 1u);
    EXPECT_LT(drive[0].x, users[0].x);
    EXPECT_LT(users[0].x, me[0].x);
    click_text("Users");
    EXPECT_STREQ(fd.dir, "C:/Users");
    click_text("C:/");
    EXPECT_STREQ(fd.dir, "C:/");

    /* A two-letter folder here is no drive: "xy", entered without a slash. */
    const std::string two = tmp.path + "/xy/sub";
    ASSERT_EQ(mkdir((tmp.path + "/xy").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(two.c_str(), 0755), 0);
    switch_dir(&fd, two.c_str());
    draw();
    EXPECT_TRUE(all_text("xy/").empty());
    ASSERT_EQ(all_text("xy").size(), 1u);
    click_text("xy");
    EXPECT_EQ(std::string(fd.dir), tmp.path + "/xy");
}

/* A first click selects, a second opens: a folder is entered, a file is chosen
 * and ends browsing; "Open" does the same for the selection and is inert with
 * none; in directory mode "Open Dir" chooses the selected folder itself. */
TEST_F(FileSelector, SelectThenOpen)
{
    fd.selection = -1;
    click_text("Open");
    EXPECT_EQ(result, 1) << "nothing selected: Open is disabled";
    EXPECT_EQ(std::string(fd.dir), tmp.path);

    click_text("sub");
    EXPECT_EQ(fd.selection, row_of("sub"));
    EXPECT_EQ(std::string(fd.dir), tmp.path) << "the first click only selects";
    click_text("sub");
    EXPECT_EQ(std::string(fd.dir), tmp.path + "/sub");
    EXPECT_EQ(result, 1);

    /* A new listing selects its first row: one click on it opens it. */
    EXPECT_EQ(fd.selection, row_of("inner.c"));
    click_text("inner.c");
    EXPECT_EQ(std::string(fd.file), tmp.path + "/sub/inner.c");
    EXPECT_EQ(result, 0);
    open = true;
    draw();
    EXPECT_EQ(result, 0) << "a chosen path ends browsing";
    EXPECT_TRUE(ui.commands().empty()) << "and nothing is drawn";

    reset();
    fd.selection = -1;
    click_text("shader.c");
    EXPECT_EQ(fd.file[0], '\0');
    click_text("Open");
    EXPECT_EQ(std::string(fd.file), tmp.path + "/shader.c");
    EXPECT_EQ(result, 0);

    reset();
    fd.selection = -1;
    click_text("sub");
    click_text("Open");
    EXPECT_EQ(std::string(fd.dir), tmp.path + "/sub") << "Open on a folder enters it";
    EXPECT_EQ(fd.file[0], '\0');
    EXPECT_EQ(result, 1);

    reset();
    click_text("Open Dir"); /* the sidebar's check box */
    EXPECT_EQ(fd.dir_mode, 1);
    EXPECT_EQ(row_of("shader.c"), -1) << "directory mode lists folders only";
    EXPECT_EQ(fd.selection, row_of("sub"));
    click_text("Open Dir", 0); /* now the top row's button, drawn first */
    EXPECT_EQ(std::string(fd.file), tmp.path + "/sub");
    EXPECT_EQ(result, 0);

    reset();
    fd.dir_mode = 1;
    switch_dir(&fd, nullptr);
    EXPECT_EQ(fd.selection, row_of("sub"));
    click_text("sub");
    EXPECT_EQ(std::string(fd.dir), tmp.path + "/sub") << "a second click still enters";
    EXPECT_EQ(fd.file[0], '\0');
}

/* The folder chooser ends with a folder only: with "Open Dir" unticked a file is
 * listed but neither a double click, Open, a search hit nor a recent file (listed
 * in directory mode too) ends browsing with it; a folder is still chosen. */
TEST_F(FileSelector, FolderChooserNeverReturnsAFile)
{
    ScopedValue<int32_t> mode{g->gui_mode, (int32_t)GUI_DIR_BROWSER};
    std::vector<std::string> recent = {tmp / "shader.c", tmp / "sub"};
    fd.recents_source = [](dynarr_str* out, void* user) {
        for (const std::string& p : *static_cast<std::vector<std::string>*>(user))
            dyn_push_str(out, p.c_str());
        return 1;
    };
    fd.userdata = &recent;
    const auto still_browsing = [this] {
        EXPECT_EQ(fd.file[0], '\0');
        EXPECT_EQ(result, 1);
    };
    const auto open_file_row = [this] {
        ASSERT_GE(row_of("shader.c"), 0);
        fd.selection = row_of("shader.c"); /* as a listing or the keys may leave it */
        click_text("shader.c");
        click_text("shader.c");
        click_text(fd.dir_mode ? "Open Dir" : "Open", 0);
    };

    reset_filedeck(&fd, nullptr, 0, tmp.path.c_str(), nullptr);
    fd.dir_mode = 0; /* "Open Dir" unticked */
    switch_dir(&fd, nullptr);
    open_file_row();
    still_browsing();

    type_search("shader");
    ASSERT_EQ(fd.showing_matches, 1);
    click_text("shader.c");
    click_text("shader.c");
    still_browsing();

    switch_dir(&fd, nullptr);
    click_text("Recents");
    ASSERT_EQ(fd.showing_recents, 1);
    open_file_row();
    still_browsing();
    fd.dir_mode = 1;
    open_file_row();
    still_browsing();

    fd.selection = row_of("sub");
    click_text("Open Dir", 0);
    EXPECT_EQ(std::string(fd.file), tmp.path + "/sub");
    EXPECT_EQ(result, 0);
}

TEST_F(FileSelector, CancelEndsWithoutAPath)
{
    click_text("sub");
    click_text("Cancel");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fd.file[0], '\0');
}

/* Enter commits a search: hits only, nothing selected; no hits shows one button
 * that brings the whole list back with an empty search field. */
TEST_F(FileSelector, Search)
{
    type_search("SHA");
    EXPECT_EQ(fd.showing_matches, 1);
    EXPECT_EQ(fd.selection, -1);
    draw();
    EXPECT_TRUE(drawn("shader.c"));
    EXPECT_FALSE(drawn("sub"));
    click_text("shader.c");
    click_text("shader.c");
    EXPECT_EQ(std::string(fd.file), tmp.path + "/shader.c") << "hits open through matches";

    reset();
    type_search("zzz");
    draw();
    EXPECT_TRUE(drawn("No matching results"));
    EXPECT_FALSE(drawn("shader.c"));
    click_text("No matching results");
    EXPECT_EQ(fd.showing_matches, 0);
    EXPECT_EQ(fd.search_len, 0);
    EXPECT_STREQ(fd.search_text, "");
    draw();
    EXPECT_TRUE(drawn("shader.c"));
    EXPECT_TRUE(drawn("sub"));
    EXPECT_FALSE(drawn("zzz"));
}

/* A header click pushes its column's sort event; the triangle follows the order. */
TEST_F(FileSelector, SortRequests)
{
    const struct {
        const char* label;
        int code;
    } headers[] = {
        {"Name", EVENT_SORT_NAME}, {"Size", EVENT_SORT_SIZE}, {"Modified", EVENT_SORT_MODIFIED}};
    for (const auto& h : headers) {
        SCOPED_TRACE(h.label);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        click_text(h.label);
        SDL_Event e;
        ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
        EXPECT_EQ(e.type, g->user_event_type);
        EXPECT_EQ(e.user.code, h.code);
        EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    }
    /* Triangles: one per sorted column, beside its label. */
    for (int code = 0; code < 6; code++) {
        SCOPED_TRACE(code);
        fd.sort_code = code;
        draw();
        const int column = code / 2;
        const gui_cmd label = all_text(headers[column].label).at(0);
        const int column_end = column < 2 ? all_text(headers[column + 1].label).at(0).x : kW;
        int beside = 0, total = 0;
        for (const gui_cmd& t : ui.commands_of(NK_COMMAND_TRIANGLE_FILLED)) {
            if (t.y > label.y + label.h || t.y + t.h < label.y)
                continue;
            total++;
            beside += t.x > label.x && t.x < column_end;
        }
        EXPECT_EQ(total, 1);
        EXPECT_EQ(beside, 1);
    }
}

/* The selected row is scrolled into view, above or below what is shown. */
TEST_F(FileSelector, ScrollsToTheSelection)
{
    for (int i = 0; i < 60; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.c", i);
        write_file(tmp / name, "");
    }
    switch_dir(&fd, nullptr);
    draw();
    EXPECT_FALSE(drawn("f55.c"));
    for (const char* name : {"f55.c", "f01.c", "f40.c"}) {
        SCOPED_TRACE(name);
        fd.selection = row_of(name);
        fd.scroll_to_selected = 1;
        draw();
        draw();
        EXPECT_TRUE(drawn(name));
        EXPECT_EQ(fd.scroll_to_selected, 0);
    }
}

} // namespace
