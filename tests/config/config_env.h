/* config_env.h - helpers of the configuration tests: a temporary folder that is
 * also HOME, XDG_DATA_HOME and the program's base path, a Lua state over a
 * snippet, and file reading and writing (and LogCapture from tests/support). */
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/gui_colors.h"
#include "core/app_state.h"
#include "shaders/compile.h"
#include "shaders/shader_api.h"
#include "support/log_capture.h"
#include "support/test_io.h"

namespace config_test {

namespace fs = std::filesystem;

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

/* A state with the standard libraries that has run snippet; closed at the end. */
struct LuaSnippet {
    lua_State* L;
    explicit LuaSnippet(const std::string& snippet)
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        if (luaL_dostring(L, snippet.c_str()) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
    }
    ~LuaSnippet() { lua_close(L); }
    LuaSnippet(const LuaSnippet&) = delete;
    LuaSnippet& operator=(const LuaSnippet&) = delete;
};

/* The program's state as start-up leaves it before reading the configuration, in
 * a fresh temporary folder that is the working directory, HOME and XDG_DATA_HOME. */
class ConfigTest : public ::testing::Test {
  protected:
    std::string dir;
    std::string base; /* dir with a trailing slash, as the base path */
    std::string cfg;  /* dir/config.lua */

    void SetUp() override
    {
        char tmpl[] = "/tmp/lxconfig.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        base = dir + "/";
        cfg = dir + "/config.lua";
        old_cwd_ = fs::current_path();
        fs::current_path(dir);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("LX_SHADER_THREADS");
        std::memset(&g->prefs, 0, sizeof g->prefs);
        std::memset(g->gui_colors, 0, sizeof g->gui_colors);
        g->screenshot_dir_buf[0] = g->recording_dir_buf[0] = g->cache_dir_buf[0] = '\0';
        std::free(g->config_error);
        g->config_error = nullptr;
        g->base_path = base.data();
        g->refresh_hz = 60.0f;
        g->frame_mutex = nullptr;
        num_procs = 8;
        dflt_shader_threads = 4;
        init_compile_cmd_defaults();
        clear_errors();
    }
    void TearDown() override
    {
        g->base_path = nullptr;
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    static void clear_errors()
    {
        gui_error_clear();
        g->error_count = 0;
        g->error_next = 0;
    }

    /* The folder's entries, sorted. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    /* What write_config writes for the state as it is. */
    static std::string written()
    {
        return capture_stream([](FILE* f) { write_config(f); });
    }

  private:
    fs::path old_cwd_;
};

} // namespace config_test
