/* test_readme_keys.cpp - the README's reference tables held to the code: every
 * config.lua key with its default and range as the key table has them, the
 * default compile commands as the writer writes them, and the channel codes by
 * name and number with the built-in media at theirs. A key, default, range or
 * code changed in one place and not the other fails here.
 */
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_internal.hpp"
#include "config_env.h"
#include "core/shader_types.h"
#include "media/media.h"
#include "support/scoped_restore.h"

using namespace config_test;
using lx::config::key_bound;
using lx::config::key_def;
using lx::config::key_defs;
using lx::config::key_kind;

namespace {

using Row = std::vector<std::string>;

std::string readme() { return read_file(LX_TEST_README); }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

/* A cell without its surrounding blanks and code quotes. */
std::string cell_text(std::string s)
{
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    if (s.size() >= 2 && s.front() == '`' && s.back() == '`')
        s = s.substr(1, s.size() - 2);
    return s;
}

/* The body rows of the Markdown table whose header line is header; empty when
 * the README has no such table. */
std::vector<Row> readme_table(const std::string& text, const std::string& header)
{
    const std::vector<std::string> lines = lines_of(text);
    std::vector<Row> rows;
    size_t i = 0;
    while (i < lines.size() && lines[i] != header)
        i++;
    for (i += 2; i < lines.size() && lines[i].starts_with('|'); i++) {
        Row row;
        std::string cell;
        std::istringstream in(lines[i].substr(1));
        while (std::getline(in, cell, '|'))
            row.push_back(cell_text(cell));
        rows.push_back(row);
    }
    return rows;
}

std::string number_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

/* The upper bound of a range that depends on the machine, as the README words it. */
std::string bound_text(const key_def& k)
{
    switch (k.bound) {
    case key_bound::fps_cap:
        return "fps cap";
    case key_bound::procs:
        return "logical cores";
    case key_bound::refresh:
        return "refresh rate";
    case key_bound::fixed:
        break;
    }
    return number_text(k.hi);
}

struct key_text {
    std::string dflt, range;
};

/* What the README's row of a key must say. Folders are left to the test that
 * makes them. */
key_text expected_text(const key_def& k)
{
    switch (k.kind) {
    case key_kind::enumeration: {
        std::string names;
        for (int i = 0; i < k.names->count; i++)
            names += (i ? ", " : "") + std::string(k.names->names[i]);
        return {"'" + std::string(k.names->names[(int)k.dflt]) + "'", names};
    }
    case key_kind::integer:
    case key_kind::number:
        return {k.bound == key_bound::procs ? "physical cores" : number_text(k.dflt),
                number_text(k.lo) + ".." + bound_text(k)};
    case key_kind::boolean:
        return {k.dflt != 0 ? "true" : "false", "true, false"};
    case key_kind::command:
        return {"built-in", "text"};
    case key_kind::directory:
        return {"", "folder"};
    case key_kind::colors:
        return {"theme", "table"};
    }
    return {};
}

class ReadmeConfigKeys : public ConfigTest {
  protected:
    /* key -> (default, range) from the README's key table. */
    std::map<std::string, key_text> rows;

    void SetUp() override
    {
        ConfigTest::SetUp();
        for (const Row& r : readme_table(readme(), "| key | default | range | meaning |")) {
            ASSERT_EQ(r.size(), 4u) << "a key row has four cells: " << (r.empty() ? "" : r[0]);
            EXPECT_TRUE(rows.emplace(r[0], key_text{r[1], r[2]}).second) << r[0] << " twice";
        }
        ASSERT_FALSE(rows.empty()) << "README.md has no key table";
    }
};

TEST_F(ReadmeConfigKeys, EveryKeyOnceWithTheTablesDefaultAndRange)
{
    for (const auto& [name, text] : rows)
        EXPECT_NE(lx::config::config_find_key(name.c_str()), nullptr)
            << name << " is in the README but not a key of config.lua";

    /* The default folders as a fresh start makes them, with the program's and
     * the data folder's paths as the README names them. */
    const std::string data = dir + "/data/lumivex/";
    ScopedValue<char*> pref(g->pref_path, const_cast<char*>(data.c_str()));
    for (const key_def& k : key_defs) {
        const auto row = rows.find(k.name);
        if (row == rows.end()) {
            ADD_FAILURE() << k.name << " is missing from the README's key table";
            continue;
        }
        key_text want = expected_text(k);
        if (k.kind == key_kind::directory) {
            char made[LX_PATH_SIZE];
            ASSERT_EQ(make_default_dir(k.slot, made), 0) << k.name;
            std::string path = made;
            if (path.starts_with(data))
                want.dflt = "<data folder>/" + path.substr(data.size());
            else if (path.starts_with(base))
                want.dflt = "<program folder>/" + path.substr(base.size());
            else
                want.dflt = path;
        }
        EXPECT_EQ(row->second.dflt, want.dflt) << "default of " << k.name;
        EXPECT_EQ(row->second.range, want.range) << "range of " << k.name;
    }
}

TEST_F(ReadmeConfigKeys, DefaultCompileCommandsAsTheFileWritesThem)
{
    const std::vector<std::string> shown = lines_of(readme());
    const std::set<std::string> readme_lines(shown.begin(), shown.end());
    int commands = 0;
    for (const key_def& k : key_defs)
        commands += k.kind == key_kind::command;
    int found = 0;
    for (const std::string& line : lines_of(written())) {
        if (!line.starts_with("compile_cmd_"))
            continue;
        found++;
        EXPECT_TRUE(readme_lines.count(line)) << "the README lacks the default line\n" << line;
    }
    EXPECT_EQ(found, commands);
}

/* ---- channel codes ------------------------------------------------------------- */

#define CODE(name)                                                                                 \
    {                                                                                              \
#name, name                                                                                \
    }
const std::map<std::string, int> kNamedCodes = {
    CODE(CH_NONE),       CODE(USER_TEX0),   CODE(USER_TEX1),    CODE(USER_TEX2),
    CODE(USER_TEX3),     CODE(USER_CUBE0),  CODE(USER_CUBE1),   CODE(USER_CUBE2),
    CODE(USER_CUBE3),    CODE(USER_VOL0),   CODE(USER_VOL1),    CODE(USER_VOL2),
    CODE(USER_VOL3),     CODE(USER_VIDEO0), CODE(USER_VIDEO1),  CODE(USER_VIDEO2),
    CODE(USER_VIDEO3),   CODE(USER_MUSIC0), CODE(USER_MUSIC1),  CODE(USER_MUSIC2),
    CODE(USER_MUSIC3),   CODE(CH_BUFFER_A), CODE(CH_BUFFER_B),  CODE(CH_BUFFER_C),
    CODE(CH_BUFFER_D),   CODE(CH_CUBE_A),   CODE(CH_MAINSOUND), CODE(CH_AUDIO_MIX),
    CODE(CH_MICROPHONE), CODE(CH_WEBCAM),   CODE(CH_SCREENCAP),
};
#undef CODE

/* "a..b" as the two ends, or one end twice. */
std::pair<std::string, std::string> ends_of(const std::string& s)
{
    const size_t dots = s.find("..");
    if (dots == std::string::npos)
        return {s, s};
    return {s.substr(0, dots), s.substr(dots + 2)};
}

TEST(ReadmeChannelCodes, EveryNamedCodeAtItsNumber)
{
    std::map<std::string, int> shown;
    for (const Row& r : readme_table(readme(), "| code | name | input |")) {
        ASSERT_GE(r.size(), 2u);
        const auto [first_code, last_code] = ends_of(r[0]);
        const auto [first_name, last_name] = ends_of(r[1]);
        /* A run such as USER_TEX0..USER_TEX3 differs only in its last character. */
        ASSERT_EQ(first_name.size(), last_name.size()) << r[1];
        ASSERT_EQ(first_name.substr(0, first_name.size() - 1),
                  last_name.substr(0, last_name.size() - 1))
            << r[1];
        const int from = std::stoi(first_code), to = std::stoi(last_code);
        ASSERT_EQ(to - from, last_name.back() - first_name.back()) << r[0] << " for " << r[1];
        for (int c = from; c <= to; c++) {
            std::string name = first_name;
            name.back() = (char)(first_name.back() + (c - from));
            EXPECT_TRUE(shown.emplace(name, c).second) << name << " twice";
        }
    }
    EXPECT_EQ(shown, kNamedCodes);
}

TEST(ReadmeChannelCodes, BuiltInMediaAtTheirCodes)
{
    struct kind_run {
        const char* kind;
        int first;
        int count;
        const char* const* names; /* nullptr: the names are not the program's to check */
    };
    const kind_run runs[] = {
        {"image", CH_NONE + 1, BUILTIN_IMAGE_COUNT, builtin_image_names},
        {"cube map", CH_CUBE_FIRST, BUILTIN_CUBEMAP_COUNT, builtin_cubemap_names},
        {"volume", CH_VOLUME_FIRST, BUILTIN_VOLUME_COUNT, nullptr},
        {"video", CH_VIDEO_FIRST, BUILTIN_VIDEO_COUNT, builtin_video_names},
        {"music", CH_MUSIC_FIRST, BUILTIN_MUSIC_COUNT, builtin_music_names},
    };
    std::map<int, Row> shown;
    for (const Row& r : readme_table(readme(), "| code | kind | built-in |")) {
        ASSERT_EQ(r.size(), 3u);
        EXPECT_TRUE(shown.emplace(std::stoi(r[0]), r).second) << "code " << r[0] << " twice";
    }
    size_t expected = 0;
    for (const kind_run& k : runs) {
        for (int i = 0; i < k.count; i++, expected++) {
            const auto row = shown.find(k.first + i);
            if (row == shown.end()) {
                ADD_FAILURE() << "the " << k.kind << " at code " << k.first + i << " is missing";
                continue;
            }
            EXPECT_EQ(row->second[1], k.kind) << "code " << k.first + i;
            if (k.names) {
                EXPECT_EQ(row->second[2], k.names[i]) << "code " << k.first + i;
            }
        }
    }
    EXPECT_EQ(shown.size(), expected) << "the README lists codes that are no built-in media";
}

} // namespace
