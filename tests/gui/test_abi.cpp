/* A library built by the real shader compiler against lumivex.h sees the
 * toolkit's records exactly as the host does and draws through the host's
 * context. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "gui/fixtures/gui_abi_layout.h"
#include "support/gui_fixture.h"
#include "support/shader_build.h"

namespace {

#define GUI_ABI_ENTRY(v) (size_t)(v),
const size_t host_layout[] = {GUI_ABI_LAYOUT(GUI_ABI_ENTRY)};
#define GUI_ABI_NAME(v) #v,
const char* const layout_names[] = {GUI_ABI_LAYOUT(GUI_ABI_NAME)};

TEST(GuiAbi, ShaderLibrarySeesTheSameRecordsAndDraws)
{
    lx_test_tmpdir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string log;
    std::string so = lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR,
                                          LX_TEST_FIXTURES "/shader_gui.c", dir.path, &log);
    ASSERT_FALSE(so.empty()) << log;
    void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto layout = (size_t(*)(int))dlsym(lib, "probe_gui_layout");
    auto draw = (int (*)(nk_context*))dlsym(lib, "probe_gui_draw");
    ASSERT_TRUE(layout && draw);
    for (size_t i = 0; i < sizeof(host_layout) / sizeof(host_layout[0]); ++i)
        EXPECT_EQ(layout((int)i), host_layout[i]) << layout_names[i];

    gui_fixture f;
    int clicked = 0;
    f.frame({gui_press(50, 20)}, [&](nk_context* c) { clicked = draw(c); });
    EXPECT_EQ(clicked, 1);
    /* Its spacing (6) reached the host's layout: the label starts 6 px after
     * the button. */
    std::vector<gui_cmd> rects = f.commands_of(NK_COMMAND_RECT_FILLED);
    ASSERT_GE(rects.size(), 3u);
    EXPECT_EQ(rects[0].x, 10);
    EXPECT_EQ(rects[0].w, 200);
    EXPECT_EQ(rects[1].x, 14); /* button */
    EXPECT_EQ(rects[1].w, 93); /* (192 - 6) / 2 */
    EXPECT_EQ(rects.back().color.r, 255);
    std::vector<gui_cmd> text = f.commands_of(NK_COMMAND_TEXT);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[1].x, 113);
    dlclose(lib);
}

/* Edit fields, properties, trees and style pushes called from a library built
 * by the real compiler, over several frames: typing reaches its buffer and
 * the context stays balanced. */
TEST(GuiAbi, ShaderLibraryDrawsEditingWidgets)
{
    lx_test_tmpdir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string log;
    std::string so = lx_test_build_shader(LX_TEST_ZIG, LX_TEST_SRC_DIR,
                                          LX_TEST_FIXTURES "/shader_widgets.c", dir.path, &log);
    ASSERT_FALSE(so.empty()) << log;
    void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto draw = (int (*)(nk_context*))dlsym(lib, "probe_widgets_draw");
    auto text = (const char* (*)())dlsym(lib, "probe_widgets_text");
    auto amount = (int (*)())dlsym(lib, "probe_widgets_amount");
    ASSERT_TRUE(draw && text && amount);

    gui_fixture f;
    const std::vector<std::vector<gui_event>> frames = {
        {gui_press(200, 19)},                   /* focus the field */
        {gui_release(200, 19), gui_text("cd")}, /* type */
        {gui_press(12, 52)},                    /* the property's left arrow */
        {gui_release(12, 52)},
        {},
    };
    for (const auto& script : frames) {
        int unbalanced = -1;
        f.frame(script, [&](nk_context* c) { unbalanced = draw(c); });
        EXPECT_EQ(unbalanced, 0) << "every push popped";
        EXPECT_EQ(f.ctx.current, nullptr);
        EXPECT_EQ(f.ctx.stacks.floats.head, 0);
        EXPECT_EQ(f.ctx.stacks.colors.head, 0);
        EXPECT_FALSE(f.commands_of(NK_COMMAND_TEXT).empty());
    }
    EXPECT_STREQ(text(), "abcd");
    EXPECT_EQ(amount(), 4);
    bool tab_label = false, node_label = false, inside = false;
    for (const gui_cmd& c : f.commands_of(NK_COMMAND_TEXT)) {
        tab_label = tab_label || c.text == "tab";
        node_label = node_label || c.text == "node";
        inside = inside || c.text == "inside";
    }
    EXPECT_TRUE(tab_label && node_label);
    EXPECT_FALSE(inside) << "the node starts collapsed";
    dlclose(lib);
}

} // namespace
