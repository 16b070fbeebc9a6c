/* Shader libraries loaded into the slots from copies of the fixture libraries in a
 * scratch directory: entry points, refusals, combined takeover, safe-reload copies,
 * failed loads and the closing of every library exactly once. */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "platform/lx_files.h"
#include "platform/lx_time.h"
#include "shaders/compile.h"
#include "shaders/kernel_env.h"

/* Counted by every fixture library when it is mapped and when it goes. */
extern "C" {
__attribute__((visibility("default"))) int ld_opens = 0;
__attribute__((visibility("default"))) int ld_closes = 0;
}

namespace fs = std::filesystem;

namespace {

/* What each fixture's mainImage (and a buffer entry: + 10 x buffer number) draws. */
enum : int { PLAIN = 101, FULL = 102, COMBO_B = 104, REFUSE_C = 105, COMBO_ALL = 106 };
constexpr float kDefaultDraws = 1.0f; /* default_shader at (0.5, 0.5) */

class Loader : public RuntimeEnv {
  protected:
    std::string dir;
    ScopedValue<int32_t> safe_reload{g->prefs.safe_reload, 1};

    void SetUp() override
    {
        RuntimeEnv::SetUp();
        ASSERT_EQ(audio_init(), 1); /* sound sources need the playback device */
        make_pass(PASS_MAIN, 4, 4, 0, false);
        char tmpl[] = "/tmp/lxld.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const std::pair<const char*, const char*> libs[] = {
            {LD_LIB_PLAIN, "plain.so"},       {LD_LIB_FULL, "full.so"},
            {LD_LIB_NOIMAGE, "noimage.so"},   {LD_LIB_COMBO_B, "combo_b.so"},
            {LD_LIB_REFUSE_C, "refuse_c.so"}, {LD_LIB_COMBO_ALL, "combo_all.so"}};
        for (auto [from, name] : libs)
            fs::copy_file(from, dir + "/" + name);
        shader_reload_counter = 0;
        g->error_count = g->error_next = 0;
        g->frame_request = 0;
    }

    void TearDown() override
    {
        cleanup_shader_reload_copies();
        EXPECT_EQ(ld_closes, ld_opens) << "a library was left open";
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            audio_unload(shader_slots[k].sound_key);
            g->lib_paths[k][0] = g->src_paths[k][0] = '\0';
            g->mod_times[k] = 0;
        }
        fs::remove_all(dir);
        RuntimeEnv::TearDown();
    }

    std::string path(const char* file) const { return dir + "/" + file; }

    /* A directory inside dir whose path has exactly len characters. */
    std::string deep_path(size_t len) const
    {
        std::string deep = dir;
        while (deep.size() + 1 + 60 + 1 + 10 < len)
            deep += "/" + std::string(60, 'd');
        deep += "/" + std::string(len - deep.size() - 1, 'e');
        fs::create_directories(deep);
        return deep;
    }

    /* Loads file into slot as the callers do: paths written first. */
    int load(const char* file, int slot, const char* source = "")
    {
        const std::string p = path(file);
        snprintf(g->lib_paths[slot], sizeof g->lib_paths[slot], "%s", p.c_str());
        snprintf(g->src_paths[slot], sizeof g->src_paths[slot], "%s", source);
        return load_shader(g->lib_paths[slot], slot, &g->lib_handles[slot], &shader_slots[slot]);
    }

    static float draws(int slot)
    {
        vec4 c{};
        shader_slots[slot].mainImage(&c, vec2{0.5f, 0.5f});
        return c.x;
    }

    /* Which optional entry points the slot holds, has_mainFrame with them. */
    static std::vector<bool> optional_entries(const shader_slot& s)
    {
        return {s.mainFrame != nullptr,
                s.has_mainFrame != 0,
                s.mainSound != nullptr,
                s.mainCubemap != nullptr,
                s.cube_a_should_update != nullptr,
                s.load_user_textures != nullptr,
                s.set_channels != default_set_channels,
                s.set_pass_config != nullptr,
                s.do_user_gui != nullptr};
    }

    static std::vector<std::string> messages()
    {
        return {g->error_ring, g->error_ring + g->error_count};
    }

    std::vector<std::string> reload_copies() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".reload") != std::string::npos)
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Loader, FillsTheSlotFromWhatTheLibraryExports)
{
    ASSERT_EQ(load("full.so", PASS_MAIN, "/src/dir\\shader.c"), 1);
    const shader_slot& s = shader_slots[PASS_MAIN];
    EXPECT_EQ(draws(PASS_MAIN), FULL);
    EXPECT_EQ(optional_entries(s), std::vector<bool>(9, true));
    EXPECT_GT(s.sound_key, 0);
    /* The name comes from the source, after whichever separator is later. */
    EXPECT_STREQ(s.name, "shader.c");
    EXPECT_EQ(s.is_source, 1);
    EXPECT_NE(g->lib_handles[PASS_MAIN], nullptr);

    /* Replacing it with a library of mainImage alone clears every other entry and
     * gives the sound source back. */
    g->error_shown = 1;
    ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
    EXPECT_EQ(g->error_shown, 0);
    EXPECT_EQ(draws(PASS_MAIN), PLAIN);
    EXPECT_EQ(optional_entries(s), std::vector<bool>(9, false));
    EXPECT_EQ(s.sound_key, 0);
    EXPECT_STREQ(s.name, "plain.so");
    EXPECT_EQ(s.is_source, 0);

    /* All 16 sound sources are free again: none leaked by the replaced library. */
    std::vector<int> keys;
    for (int i = 0; i < AUDIO_SOURCE_COUNT; i++)
        keys.push_back(audio_attach_sound_shader(+[](int, float) { return vec2{}; }));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), -1), 0);
    for (int k : keys)
        audio_unload(k);
}

TEST_F(Loader, AFailedLoadLeavesTheRunningLibraryInPlace)
{
    ASSERT_EQ(load("plain.so", PASS_A), 1);
    void* running = g->lib_handles[PASS_A];
    const int opened = ld_opens;

    /* No mainImage, and a file that is no library at all. */
    EXPECT_EQ(load("noimage.so", PASS_A), 0);
    FILE* f = fopen(path("junk.so").c_str(), "w");
    fputs("not a library", f);
    fclose(f);
    EXPECT_EQ(load("junk.so", PASS_A), 0);

    const auto msgs = messages();
    ASSERT_EQ(msgs.size(), 2u);
    /* Named as the user wrote it, not as SDL's last attempt ("_mainImage"). */
    EXPECT_EQ(msgs[0].rfind("Error loading mainImage(): " + path("noimage.so") +
                                " exports no function named mainImage",
                            0),
              0u)
        << msgs[0];
    EXPECT_EQ(msgs[0].find("_mainImage"), std::string::npos) << msgs[0];
    EXPECT_EQ(msgs[1].rfind("Error loading " + path("junk.so") + ": ", 0), 0u) << msgs[1];
    EXPECT_EQ(g->lib_handles[PASS_A], running);
    EXPECT_EQ(draws(PASS_A), PLAIN);
    EXPECT_EQ(ld_opens - opened, 1) << "noimage.so was mapped once";
    EXPECT_EQ(ld_closes, ld_opens - 1) << "and closed again";
    /* The copies of the failed loads are gone; the running one stays. */
    EXPECT_EQ(reload_copies(), std::vector<std::string>{"plain.so.reload.0"});

    /* Without safe reloading the slot is back at the default shader at once. */
    g->prefs.safe_reload = 0;
    EXPECT_EQ(load("noimage.so", PASS_A), 0);
    EXPECT_EQ(g->lib_handles[PASS_A], nullptr);
    EXPECT_EQ(draws(PASS_A), kDefaultDraws);
    EXPECT_EQ(ld_closes, ld_opens);
}

TEST_F(Loader, BufferSlotRefusals)
{
    const std::string exports_c = "Error, tried to load this file onto Buffer C, but it "
                                  "exports *_Buffer_C(). Load refused.";
    const std::string config_c = "Error, tried to load this file onto Buffer C, but "
                                 "set_pass_config writes cfg[PASS_C]. Load refused.";
    const std::string exports_b = "Error, tried to load this file onto Buffer B, but it "
                                  "exports *_Buffer_B(). Load refused.";
    struct Case {
        const char* file;
        int slot;
        int loaded;
        float drawn;
        std::vector<std::string> msgs;
    } cases[] = {
        {"refuse_c.so", PASS_C, 0, kDefaultDraws, {exports_c, config_c}},
        {"refuse_c.so", PASS_A, 1, REFUSE_C, {}}, /* other letters are no concern */
        {"combo_b.so", PASS_B, 0, kDefaultDraws, {exports_b}},
        {"full.so", PASS_B, 1, FULL, {}}, /* writes only entry 0 */
        {"refuse_c.so", PASS_MAIN, 1, REFUSE_C, {}},
    };
    pass_config before[SHADER_SLOT_COUNT];
    std::memcpy(before, g->pass_cfgs, sizeof before);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " into " + slot_names[c.slot]);
        g->error_count = g->error_next = 0;
        EXPECT_EQ(load(c.file, c.slot), c.loaded);
        EXPECT_EQ(messages(), c.msgs);
        EXPECT_EQ(draws(c.slot), c.drawn);
        /* The check ran on a copy of the configurations. */
        EXPECT_EQ(std::memcmp(before, g->pass_cfgs, sizeof before), 0);
    }
}

TEST_F(Loader, CombinedLibraryTakesOverBufferSlotsWithWarnings)
{
    ASSERT_EQ(load("plain.so", PASS_B), 1);
    const int closed = ld_closes;

    /* Into Main: takes Buffer B from the single-slot library there. */
    ASSERT_EQ(load("combo_b.so", PASS_MAIN), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Warning, combined shader combo_b.so occupies "
                                                   "Buffer B, unloading plain.so."});
    EXPECT_EQ(ld_closes - closed, 1);
    void* combo = g->lib_handles[PASS_MAIN];
    EXPECT_EQ(g->lib_handles[PASS_B], combo);
    EXPECT_STREQ(g->lib_paths[PASS_B], "");
    EXPECT_EQ(draws(PASS_MAIN), COMBO_B);
    EXPECT_EQ(draws(PASS_B), COMBO_B + 20);
    EXPECT_STREQ(shader_slots[PASS_B].name, "combo_b.so");
    EXPECT_NE(shader_slots[PASS_B].mainSound, nullptr);
    EXPECT_GT(shader_slots[PASS_B].sound_key, 0);
    EXPECT_EQ(shader_slots[PASS_B].set_channels, default_set_channels);
    char list[SHADER_SLOT_LIST_SIZE];
    shader_slot_list(combo, list);
    EXPECT_STREQ(list, "Main + Buffer B");

    /* The same library into Buffer A takes Buffer B from the combined copy in Main,
     * which then leaves Main too: Main loses its paths, Buffer A keeps its own. */
    g->error_count = g->error_next = 0;
    ASSERT_EQ(load("combo_b.so", PASS_A), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Warning, combined shader combo_b.so occupies Buffer B, unloading "
                              "combined shader combo_b.so (Main + Buffer B)."});
    EXPECT_EQ(ld_closes - closed, 2) << "the copy serving two slots closes once";
    EXPECT_EQ(g->lib_handles[PASS_MAIN], nullptr);
    EXPECT_STREQ(g->lib_paths[PASS_MAIN], "");
    EXPECT_EQ(draws(PASS_MAIN), kDefaultDraws);
    EXPECT_EQ(shader_slots[PASS_MAIN].sound_key, 0);
    EXPECT_EQ(g->lib_handles[PASS_B], g->lib_handles[PASS_A]);
    EXPECT_EQ(std::string(g->lib_paths[PASS_A]), path("combo_b.so"));
    EXPECT_EQ(draws(PASS_B), COMBO_B + 20);

    /* A new library in Buffer A sends every slot of the combined one back. */
    ASSERT_EQ(load("plain.so", PASS_A), 1);
    EXPECT_EQ(g->lib_handles[PASS_B], nullptr);
    EXPECT_EQ(draws(PASS_B), kDefaultDraws);
    EXPECT_EQ(shader_slots[PASS_B].sound_key, 0);
    EXPECT_STREQ(shader_slots[PASS_B].name, "Default Shader");
    EXPECT_EQ(std::string(g->lib_paths[PASS_A]), path("plain.so"));
}

TEST_F(Loader, SlotListOfALibraryServingEverySlot)
{
    ASSERT_EQ(load("combo_all.so", PASS_MAIN), 1);
    char list[SHADER_SLOT_LIST_SIZE];
    std::memset(list, 'x', sizeof list);
    shader_slot_list(g->lib_handles[PASS_MAIN], list);
    EXPECT_STREQ(list, "Main + Buffer A + Buffer B + Buffer C + Buffer D");
    for (int k = PASS_A; k <= PASS_D; k++)
        EXPECT_EQ(draws(k), COMBO_ALL + 10 * k);

    shader_slot_list(nullptr, list);
    EXPECT_STREQ(list, "");
    shader_slot_list(&list, list);
    EXPECT_STREQ(list, "");

    /* One unload takes it out of all five slots and closes it once. */
    const int closed = ld_closes;
    unload_shader_dll(&shader_slots[PASS_C], &g->lib_handles[PASS_C]);
    EXPECT_EQ(ld_closes - closed, 1);
    for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
        EXPECT_EQ(g->lib_handles[k], nullptr);
        EXPECT_EQ(draws(k), kDefaultDraws);
    }
    EXPECT_STREQ(g->lib_paths[PASS_MAIN], "") << "only the slot named by the caller keeps paths";
}

TEST_F(Loader, ReloadCopiesAreNumberedAndOlderOnesRemoved)
{
    for (int n = 0; n < 3; n++) {
        ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
        EXPECT_EQ(reload_copies(),
                  std::vector<std::string>{"plain.so.reload." + std::to_string(n)});
    }
    /* Copies of another library are not touched by plain.so's cleanup. */
    ASSERT_EQ(load("full.so", PASS_A), 1);
    ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
    EXPECT_EQ(reload_copies(), (std::vector<std::string>{"full.so.reload.3", "plain.so.reload.4"}));
    EXPECT_EQ(shader_reload_counter, 5);

    /* Another file opened into Buffer A: full.so is out of the slots, and its
     * copy stays beside it while the program runs. */
    ASSERT_EQ(load("plain.so", PASS_A), 1);
    EXPECT_EQ(reload_copies(), (std::vector<std::string>{"full.so.reload.3", "plain.so.reload.5"}));

    /* Shut-down closes every library and deletes the copies of each library the
     * run loaded, in the slots or replaced there. */
    cleanup_shader_reload_copies();
    EXPECT_EQ(ld_closes, ld_opens);
    EXPECT_TRUE(reload_copies().empty());

    /* A relative path is opened from the working directory, never searched for. */
    const std::string cwd = fs::current_path();
    ScopeExit back([&] { fs::current_path(cwd); });
    fs::current_path(dir);
    g->prefs.safe_reload = 0;
    snprintf(g->lib_paths[PASS_D], sizeof g->lib_paths[PASS_D], "plain.so");
    EXPECT_EQ(load_shader("plain.so", PASS_D, &g->lib_handles[PASS_D], &shader_slots[PASS_D]), 1)
        << gui_error_last();
    EXPECT_EQ(draws(PASS_D), PLAIN);
}

/* A library still being written is refused before dlopen maps past its end (a
 * SIGBUS), with or without reload copies; the running library stays. */
TEST_F(Loader, TruncatedLibraryIsRefusedAndTheRunningOneKept)
{
    const auto whole = fs::file_size(path("plain.so"));
    for (int safe : {1, 0}) {
        for (uintmax_t size : {uintmax_t{1000}, uintmax_t{4096}, whole / 2, whole - 1}) {
            SCOPED_TRACE("safe reload " + std::to_string(safe) + ", " + std::to_string(size) +
                         " bytes");
            g->prefs.safe_reload = safe;
            ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
            void* running = g->lib_handles[PASS_MAIN];
            fs::copy_file(path("plain.so"), path("cut.so"), fs::copy_options::overwrite_existing);
            fs::resize_file(path("cut.so"), size);
            g->error_count = g->error_next = 0;

            EXPECT_EQ(load("cut.so", PASS_MAIN), 0);
            EXPECT_EQ(messages(), std::vector<std::string>{"Error loading " + path("cut.so") +
                                                           ": library incomplete (still being "
                                                           "written?)"});
            EXPECT_EQ(g->lib_handles[PASS_MAIN], running);
            EXPECT_EQ(draws(PASS_MAIN), PLAIN);
            for (const std::string& name : reload_copies())
                EXPECT_EQ(name.rfind("cut.so", 0), std::string::npos) << name;
        }
    }
    /* The whole file still loads. */
    fs::copy_file(path("plain.so"), path("cut.so"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(load("cut.so", PASS_MAIN), 1) << gui_error_last();
}

/* Without reload copies two slots opening one path get one handle: each library
 * mapped is closed exactly once, whichever slot lets it go. */
TEST_F(Loader, OneLibraryInTwoSlotsWithoutCopiesIsClosedOnce)
{
    g->prefs.safe_reload = 0;
    ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
    ASSERT_EQ(load("plain.so", PASS_A), 1);
    EXPECT_EQ(g->lib_handles[PASS_A], g->lib_handles[PASS_MAIN]);
    EXPECT_EQ(draws(PASS_MAIN), PLAIN);
    EXPECT_EQ(draws(PASS_A), PLAIN);
    unload_shader_dll(&shader_slots[PASS_A], &g->lib_handles[PASS_A]);
    EXPECT_EQ(ld_closes, ld_opens) << "plain.so is still mapped";
    EXPECT_EQ(draws(PASS_MAIN), kDefaultDraws);

    /* A refusal in a buffer slot leaves the copy another slot runs mapped. */
    ASSERT_EQ(load("refuse_c.so", PASS_MAIN), 1);
    EXPECT_EQ(load("refuse_c.so", PASS_C), 0);
    EXPECT_EQ(ld_closes, ld_opens - 1);
    EXPECT_EQ(draws(PASS_MAIN), REFUSE_C);

    /* A combined library opened again from a buffer slot keeps serving the buffer
     * it took, and goes with one close. */
    ASSERT_EQ(load("combo_b.so", PASS_MAIN), 1);
    ASSERT_EQ(load("combo_b.so", PASS_A), 1);
    EXPECT_EQ(draws(PASS_MAIN), COMBO_B);
    EXPECT_EQ(draws(PASS_A), COMBO_B);
    EXPECT_EQ(draws(PASS_B), COMBO_B + 20);
    EXPECT_EQ(ld_closes, ld_opens - 1);
    unload_shader_dll(&shader_slots[PASS_MAIN], &g->lib_handles[PASS_MAIN]);
    EXPECT_EQ(ld_closes, ld_opens);
    for (int k : {PASS_MAIN, PASS_A, PASS_B})
        EXPECT_EQ(draws(k), kDefaultDraws);
}

/* Loading cleans up only its own numbered copies, never the user's files beside the
 * library that merely start with the same name. */
TEST_F(Loader, CleanupLeavesBystanderFilesAlone)
{
    const std::vector<std::string> bystanders = {"plain.so.reload",           "plain.so.reload.",
                                                 "plain.so.reload.1x",        "plain.so.reload.-1",
                                                 "plain.so.reload_notes.txt", "plain.so.reloaded",
                                                 "plain.so.reload.2.bak"};
    for (const std::string& name : bystanders)
        fclose(fopen(path(name.c_str()).c_str(), "w"));
    /* Named like a copy but not a regular file: a folder and a link to a user file. */
    fs::create_directory(path("plain.so.reload.7"));
    fclose(fopen(path("mine.txt").c_str(), "w"));
    fs::create_symlink(path("mine.txt"), path("plain.so.reload.8"));
    fclose(fopen(path("plain.so.reload.41").c_str(), "w")); /* a stale copy */

    ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
    std::vector<std::string> expected = bystanders;
    expected.insert(expected.end(),
                    {"plain.so.reload.0", "plain.so.reload.7", "plain.so.reload.8"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reload_copies(), expected);
    EXPECT_TRUE(fs::exists(path("mine.txt")));
    fs::remove(path("plain.so.reload.7"));
    fs::remove(path("plain.so.reload.8"));
}

/* A copy name that does not fit its 512 bytes would name another file. */
TEST_F(Loader, OverlongReloadCopyNameIsRefused)
{
    /* 503 characters: the path fits, "<path>.reload.0" needs 513 bytes. */
    const std::string lib = deep_path(503 - 5) + "/p.so";
    ASSERT_EQ(lib.size(), 503u);
    fs::copy_file(LD_LIB_PLAIN, lib);
    const std::string deep = fs::path(lib).parent_path();
    snprintf(g->lib_paths[PASS_MAIN], 512, "%s", lib.c_str());

    EXPECT_EQ(
        load_shader(lib.c_str(), PASS_MAIN, &g->lib_handles[PASS_MAIN], &shader_slots[PASS_MAIN]),
        0);
    /* The error channel keeps the first 255 characters. */
    EXPECT_EQ(messages(),
              std::vector<std::string>{("Failed to copy " + lib + " for reload").substr(0, 255)});
    for (const auto& e : fs::directory_iterator(deep))
        EXPECT_EQ(e.path().string(), lib) << "a cut copy name was written";
}

/* The join of directory and entry name must not be cut to the name of a kept copy. */
TEST_F(Loader, CleanupSkipsEntriesWhosePathDoesNotFit)
{
    /* The join of x.so.reload.12 needs 513 bytes; cut to 511 it names x.so.reload.1. */
    const std::string deep = deep_path(497);
    for (const char* name : {"x.so.reload.1", "x.so.reload.12", "x.so.reload.2"})
        fclose(fopen((deep + "/" + name).c_str(), "w"));

    cleanup_reload_copies((deep + "/x.so").c_str(), "x.so.reload.1");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(deep))
        left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"x.so.reload.1", "x.so.reload.12"}));
}

TEST_F(Loader, CubeAIsClearedOnlyWhenNoSlotRendersIt)
{
    g->prefs.cube_a_res = 0;
    ASSERT_EQ(cube_a_ensure_size(), 1);
    channel_source& cube = g->channel_sources[CH_CUBE_A];
    const size_t texels = (size_t)6 * cube.width * cube.width;
    ASSERT_EQ(load("full.so", PASS_A), 1); /* has mainCubemap */
    std::fill(cube.pixels, cube.pixels + texels, 0xffffffffu);

    cube_a_clear_if_unused();
    EXPECT_EQ(std::count(cube.pixels, cube.pixels + texels, 0xffffffffu), (long)texels);

    unload_shader_dll(&shader_slots[PASS_A], &g->lib_handles[PASS_A]);
    EXPECT_EQ(std::count(cube.pixels, cube.pixels + texels, 0u), (long)texels);
}

TEST_F(Loader, ChangingLibrariesWhileAFrameRendersIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g->frame_request = NEXT_FRAME;
    EXPECT_DEBUG_DEATH(unload_shader_dll(&shader_slots[PASS_A], &g->lib_handles[PASS_A]),
                       "frame request");
    EXPECT_DEBUG_DEATH(load("plain.so", PASS_A), "frame request");
    g->frame_request = 0;
}

std::atomic<int> watch_ticks{0};

Uint32 counted_watch(void* block, SDL_TimerID timer, Uint32 interval)
{
    const Uint32 next = check_if_modified(block, timer, interval);
    watch_ticks++;
    return next;
}

/* The watcher reads the slot file block on SDL's timer thread while the main thread
 * loads, takes over and unloads libraries: every write is under the watch lock, so
 * a race checker sees the two threads ordered. */
TEST_F(Loader, LoadsAndUnloadsWhileTheWatcherRuns)
{
    g->prefs.safe_reload = 0;
    g->cur_slot_idx = PASS_MAIN;
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    watch_ticks = 0;
    const SDL_TimerID timer = lx_add_timer(1, counted_watch, &g->lib_paths);
    ASSERT_NE(timer, 0);
    for (int round = 0; watch_ticks < 8 || round < 4; round++) {
        ASSERT_EQ(load("combo_b.so", PASS_MAIN), 1);
        ASSERT_EQ(load("plain.so", PASS_MAIN), 1);
        cleanup_shader_reload_copies();
        unload_shader_dll(&shader_slots[PASS_MAIN], &g->lib_handles[PASS_MAIN]);
    }
    lx_remove_timer(timer);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    EXPECT_EQ(g->lib_handles[PASS_MAIN], nullptr);
    EXPECT_EQ(g->lib_handles[PASS_B], nullptr);
    g->req_reload_lib = g->req_compile = 0;
}

} // namespace
