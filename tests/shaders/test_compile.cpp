/* The compile helpers without the real compiler: extensions, library names, the
 * first-line directive, template expansion and its limits, commands run through
 * /bin/sh with hostile paths, exit codes, and the watcher with its request
 * service. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "shaders/compile.h"
#include "shaders/compile_env.h"
#include "shaders/runtime.h"
#include "support/scoped_restore.h"
#include "support/shader_build.h"

namespace fs = std::filesystem;

namespace {

// Checks the helpers that lead from a shader source to a loaded library: naming, choosing and
// expanding a command, running it, and polling the files for changes. The string helpers get
// tables of inputs. Compile runs store a shell command as the template of a preference, call
// compile_shader_source on one slot and read the result, the library path, the log and the last
// error. Watcher tests set file times by hand and call the check directly, then look at the
// request flags. The tests share the global state g, so fixtures and scoped values put back or
// clear what they overwrite.
TEST(CompileHelpers, SourceExtensions)
{
    // Case is ignored and only the end of the file name counts: "a.c.so" is a library, and the dot
    // in "x.cpp/lib" belongs to a folder. A name that is nothing but the extension, ".c", still
    // counts as a source.
    const std::pair<const char*, int> cases[] = {
        {"a.c", 1},   {"dir/a.CPP", 1}, {"a.cc", 1},   {"a.Cxx", 1},     {"a.h", 0},    {"a.so", 0},
        {"noext", 0}, {"", 0},          {"a.c.so", 0}, {"x.cpp/lib", 0}, {"a.cpp~", 0}, {".c", 1}};
    for (auto [path, want] : cases)
        EXPECT_EQ(is_shader_source_path(path), want) << path;
    EXPECT_EQ(is_shader_source_path(nullptr), 0);
}

// Pins the smallest buffer that works and the rule that a refusal writes nothing. The length
// passed is the one from the table, not the real size of out, so short buffers are simulated
// without risk to the array.
TEST(CompileHelpers, LibraryPathOfASource)
{
    char out[16];
    // The length must cover the longer extension and the NUL: "a.c" becomes "a.so", 4 characters
    // and a NUL, so 5 works and 4 is refused. "abc.c" needs 7 in the same way.
    struct Case {
        const char* src;
        size_t len;
        const char* want; /* nullptr: refused and out untouched */
    } cases[] = {{"a/b.cpp", 16, "a/b.so"}, {"x.y.c", 16, "x.y.so"}, {"abc.c", 7, "abc.so"},
                 {"abc.c", 6, nullptr},     {"abc", 16, nullptr},    {"a.c", 3, nullptr},
                 {"a.c", 4, nullptr},       {"a.c", 5, "a.so"}};
    for (const Case& c : cases) {
        // Refilled for each case, since a refusal is recognised by this text still being there.
        std::strcpy(out, "untouched");
        EXPECT_EQ(source_to_binary_path(c.src, out, c.len), c.want ? 1 : 0) << c.src << c.len;
        EXPECT_STREQ(out, c.want ? c.want : "untouched") << c.src << " " << c.len;
    }
    EXPECT_EQ(source_to_binary_path(nullptr, out, sizeof out), 0);
    EXPECT_EQ(source_to_binary_path("a.c", nullptr, 8), 0);
}

// Each text is written to a file of its own, because the helper takes a path and reads the source
// itself. The result is a flavour, or -1 for no directive.
TEST(CompileHelpers, FirstLineDirective)
{
    lx_test_tmpdir tmp;
    // Blanks around the slashes, letter case, a UTF-8 byte order mark and a carriage return do not
    // matter. The word must end there: "GLMX" is refused, while a following "*" or "/" ends it. A
    // directive on the second line does not count, nor does one behind 300 blanks.
    const std::pair<std::string, int> cases[] = {{"// GLM\nint x;\n", COMPILE_GLM},
                                                 {"//glm\n", COMPILE_GLM},
                                                 {"\t//\tOVO\n", COMPILE_OVO},
                                                 {"// UGL */\n", COMPILE_UGL},
                                                 {"\xEF\xBB\xBF// OVO\n", COMPILE_OVO},
                                                 {"// GLM\r\nint x;\r\n", COMPILE_GLM},
                                                 {"// ovo", COMPILE_OVO},
                                                 {"//UGL/", COMPILE_UGL},
                                                 {"// GLM*", COMPILE_GLM},
                                                 {"// GLMX\n", -1},
                                                 {"/* OVO */\n", -1},
                                                 {"# UGL\n", -1},
                                                 {"//\n", -1},
                                                 {"", -1},
                                                 {"\nn// GLM\n", -1},
                                                 {"  / / GLM\n", -1},
                                                 {"// GL\n", -1},
                                                 {std::string(300, ' ') + "// GLM\n", -1}};
    int i = 0;
    for (const auto& [text, want] : cases) {
        const std::string path = tmp.path + "/s" + std::to_string(i++) + ".c";
        write_file(path, text);
        EXPECT_EQ(shader_source_flavor_directive(path.c_str()), want) << text;
    }
    // A file that cannot be opened gives the same answer as a file without a directive.
    EXPECT_EQ(shader_source_flavor_directive((tmp.path + "/missing.c").c_str()), -1);
}

// Gives each expansion test a known compiler path and puts the old one back afterwards, as the
// path is global.
class Expand : public ::testing::Test {
  protected:
    // This many bytes are copied out of g->compiler_path and back into it, so the array must not
    // be larger than that buffer.
    char saved_[512];
    void SetUp() override
    {
        std::memcpy(saved_, g->compiler_path, sizeof saved_);
        // The blank shows that %z is inserted as it is: quotes around the compiler have to come
        // from the template.
        std::strcpy(g->compiler_path, "/opt/z ig/zig");
    }
    void TearDown() override { std::memcpy(g->compiler_path, saved_, sizeof saved_); }
};

TEST_F(Expand, Placeholders)
{
    // The extension decides %c without regard to case, so "a.C" is still C and gives "cc". Unknown
    // placeholders and a lone percent at the end stay as written. Scanning goes from left to right
    // and never rereads its output: "%%%%s" is two pairs, giving "%%", and then a plain s.
    const struct {
        const char* tmpl;
        const char* src;
        const char* want;
    } cases[] = {
        {"\"%z\" %c -o %o %s", "a.cpp", "\"/opt/z ig/zig\" c++ -o out.so a.cpp"},
        {"%c", "A.CPP", "c++"},
        {"%c", "a.cc", "c++"},
        {"%c", "a.CXX", "c++"},
        {"%c", "a.c", "cc"},
        {"%c", "a.C", "cc"},
        {"100%% %q", "a.c", "100% %q"},
        {"end%", "a.c", "end%"},
        {"%%%%s", "a.c", "%%s"},
        {"%%s", "a.c", "%s"},
        {"", "a.c", ""},
    };
    for (const auto& c : cases) {
        char buf[256];
        ASSERT_EQ(expand_compile_cmd(c.tmpl, c.src, "out.so", buf, sizeof buf), 1) << c.tmpl;
        EXPECT_STREQ(buf, c.want) << c.tmpl;
    }
}

TEST_F(Expand, ResultMustFitWithItsNul)
{
    static char buf[COMPILE_CMD_SIZE];
    // The first string fills the buffer exactly once its NUL is added; the second has one
    // character too many and must be refused, not cut.
    const std::string fits(COMPILE_CMD_SIZE - 1, 'a'), over(COMPILE_CMD_SIZE, 'a');
    EXPECT_EQ(expand_compile_cmd(fits.c_str(), "s.c", "o", buf, sizeof buf), 1);
    EXPECT_EQ(std::strlen(buf), fits.size());
    EXPECT_EQ(expand_compile_cmd(over.c_str(), "s.c", "o", buf, sizeof buf), 0);

    /* A replacement is all or nothing: "%s" of 4 characters after 2043 plain ones
     * ends exactly at 2047; one more plain character and it no longer fits. */
    const std::string near = std::string(COMPILE_CMD_SIZE - 5, 'b') + "%s";
    EXPECT_EQ(expand_compile_cmd(near.c_str(), "ab.c", "o", buf, sizeof buf), 1);
    EXPECT_EQ(std::strlen(buf), (size_t)COMPILE_CMD_SIZE - 1);
    EXPECT_EQ(expand_compile_cmd(("b" + near).c_str(), "ab.c", "o", buf, sizeof buf), 0);

    // A size of 0 has no room even for the NUL, and a size of 1 has room for the empty string
    // only.
    EXPECT_EQ(expand_compile_cmd("x", "s.c", "o", buf, 0), 0);
    EXPECT_EQ(expand_compile_cmd("x", "s.c", "o", buf, 1), 0);
    EXPECT_EQ(expand_compile_cmd("", "s.c", "o", buf, 1), 1);
    // Each pointer is null in turn while the others are valid, so one missing check cannot hide
    // behind another.
    EXPECT_EQ(expand_compile_cmd(nullptr, "s.c", "o", buf, 8), 0);
    EXPECT_EQ(expand_compile_cmd("x", nullptr, "o", buf, 8), 0);
    EXPECT_EQ(expand_compile_cmd("x", "s.c", nullptr, buf, 8), 0);
    EXPECT_EQ(expand_compile_cmd("x", "s.c", "o", nullptr, 8), 0);
}

TEST_F(Expand, DefaultsPerFlavourAndResetOfOne)
{
    // Restores the whole preference block at the end, since the test replaces every template in
    // it.
    ScopedValue<app_prefs> prefs{g->prefs};
    init_compile_cmd_defaults();
    EXPECT_EQ(g->prefs.compile_optimized, 1);
    EXPECT_EQ(g->prefs.compile_fast_math, 0);
    EXPECT_EQ(g->prefs.compile_flavor, COMPILE_UGL);
    // Kind 0 holds the debug templates with -g, kind 1 the optimized ones with -O3.
    for (int kind = 0; kind < 2; kind++) {
        for (int f = 0; f < COMPILE_FLAVOR_COUNT; f++) {
            const std::string t = g->prefs.compile_cmds[kind][f];
            // rfind with position 0 matches only at the start, so this demands that the template
            // begins with the quoted compiler.
            EXPECT_EQ(t.rfind("\"%z\" ", 0), 0u) << t;
            for (const char* part : {"-o %o ", "%s", "-Isrc", "-shared", "-fPIC", "-fopenmp",
                                     "-Wl,-Bsymbolic", "-lomp"})
                EXPECT_NE(t.find(part), std::string::npos) << part << " in " << t;
            EXPECT_EQ(t.find("windows"), std::string::npos) << t;
            EXPECT_NE(t.find(kind ? "-O3" : "-g"), std::string::npos) << t;
            EXPECT_NE(t.find(f == COMPILE_UGL ? "%c" : "c++"), std::string::npos) << t;
            // Compares two truth values, so the math source must be present for OVO and absent for
            // the other flavours.
            EXPECT_EQ(t.find("src/ovo_math.cpp") != std::string::npos, f == COMPILE_OVO);
            /* Only the folders beside the program: no path of a system's own, no
             * library of the executable to link (shaders resolve it at load). */
            static const char* const flavour_dir[] = {"ugl_c", "glm", "ovo"};
            // Searched as one string because order matters to the linker: --as-needed acts only on
            // libraries named after it, and -L folders belong to the flavour. flavour_dir is
            // indexed by f, so its order must follow the flavour constants.
            EXPECT_NE(
                t.find(std::string("-Wl,--as-needed -Llibs -lomp -Lshaders/") + flavour_dir[f]),
                std::string::npos)
                << t;
            // A blank followed by a slash would be an argument with an absolute path.
            EXPECT_EQ(t.find(" /"), std::string::npos) << t;
            EXPECT_EQ(t.find("rpath"), std::string::npos) << t;
            EXPECT_EQ(t.find("-llumivex"), std::string::npos) << t;
        }
    }
    char buf[COMPILE_CMD_SIZE];
    ASSERT_EQ(
        expand_compile_cmd(g->prefs.compile_cmds[0][COMPILE_UGL], "a.cpp", "a.so", buf, sizeof buf),
        1);
    // The quotes of the template keep the compiler path with its blank a single word for the
    // shell.
    EXPECT_EQ(std::string(buf).rfind("\"/opt/z ig/zig\" c++ -g ", 0), 0u) << buf;
    ASSERT_EQ(
        expand_compile_cmd(g->prefs.compile_cmds[0][COMPILE_UGL], "a.c", "a.so", buf, sizeof buf),
        1);
    EXPECT_EQ(std::string(buf).rfind("\"/opt/z ig/zig\" cc -g ", 0), 0u) << buf;

    const std::string ugl = g->prefs.compile_cmds[1][COMPILE_UGL];
    // Marks every template, so that one left alone by the reset can be told from one that was
    // rewritten.
    for (int kind = 0; kind < 2; kind++)
        for (int f = 0; f < COMPILE_FLAVOR_COUNT; f++)
            std::strcpy(g->prefs.compile_cmds[kind][f], "edited");
    reset_compile_flavor_defaults(COMPILE_GLM);
    reset_compile_flavor_defaults(COMPILE_FLAVOR_COUNT); /* out of range: nothing */
    EXPECT_STREQ(g->prefs.compile_cmds[0][COMPILE_UGL], "edited");
    EXPECT_STREQ(g->prefs.compile_cmds[1][COMPILE_OVO], "edited");
    // The reset covers both kinds of the one flavour, debug and optimized.
    EXPECT_NE(std::string(g->prefs.compile_cmds[0][COMPILE_GLM]).find("-g"), std::string::npos);
    EXPECT_NE(std::string(g->prefs.compile_cmds[1][COMPILE_GLM]).find("-O3"), std::string::npos);
}

/* A slot with a source, and templates that stand in for the compiler with shell
 * commands, so that what runs and what is reported can be checked without zig. */
class CompileRun : public ::testing::Test {
  protected:
    lx_test_tmpdir tmp;
    ScopedValue<app_prefs> prefs{g->prefs};
    // These running switches are separate from the preferences: compile_optimized_on picks the
    // kind of template that runs, 1 for optimized and 0 for debug.
    ScopedValue<int32_t> optimized{g->compile_optimized_on, 1};
    ScopedValue<int32_t> fast{g->compile_fast_math_on, 0};
    char saved_compiler_[512];
    // Row 0 keeps the library path of the slot and row 1 its source path; TearDown relies on the
    // same order.
    char saved_paths_[2][512];
    LogCapture log;
    std::string src;

    void SetUp() override
    {
        std::memcpy(saved_compiler_, g->compiler_path, sizeof saved_compiler_);
        std::memcpy(saved_paths_[0], g->lib_paths[PASS_B], 512);
        std::memcpy(saved_paths_[1], g->src_paths[PASS_B], 512);
        // Has to be non-empty, as a compile without a compiler path stops before it reaches the
        // template. The templates here call shell commands directly and mostly ignore it.
        std::strcpy(g->compiler_path, "/bin/sh");
        g->prefs.compile_flavor = COMPILE_UGL;
        g->error_count = g->error_next = 0;
        src = tmp.path + "/shader.c";
        // The first line carries no directive, so the preferred flavour decides unless a test
        // rewrites the file.
        write_file(src, "int x;\n");
        set_source(src);
    }
    void TearDown() override
    {
        std::memcpy(g->compiler_path, saved_compiler_, sizeof saved_compiler_);
        std::memcpy(g->lib_paths[PASS_B], saved_paths_[0], 512);
        std::memcpy(g->src_paths[PASS_B], saved_paths_[1], 512);
    }
    // Clears the library path along with the change of source, so that a path found there after a
    // run was put there by that run.
    void set_source(const std::string& path)
    {
        std::snprintf(g->src_paths[PASS_B], 512, "%s", path.c_str());
        g->lib_paths[PASS_B][0] = '\0';
    }
    // The default arguments match what SetUp selects, optimized and UGL. A test that switches kind
    // or flavour must name it here too, or its template is not the one that runs.
    void use_template(const std::string& t, int kind = 1, int flavor = COMPILE_UGL)
    {
        std::snprintf(g->prefs.compile_cmds[kind][flavor], COMPILE_TEMPLATE_SIZE, "%s", t.c_str());
    }
};

TEST_F(CompileRun, PathsReachTheShellAsDataInEveryQuotingContext)
{
    // Puts a blank, both kinds of quote, command substitutions, separators, a variable, a
    // backslash and a glob into one folder name. The "%s" inside it also shows that an inserted
    // path is not expanded a second time.
    const std::string dir = tmp.path + "/a b'c\"d;e$(touch PWNED)`touch PWNED2`&f|g$HOME\\n%s*";
    fs::create_directories(dir);
    const std::string hostile = dir + "/sh ader's \"x\" $(touch PWNED3).c";
    write_file(hostile, "int y;\n");
    set_source(hostile);
    const std::string out = dir + "/sh ader's \"x\" $(touch PWNED3).so";
    // The placeholders stand bare, in double quotes, in single quotes, in redirections, in a group
    // and behind an escaped quote. In each context the shell must end up with the exact path, or
    // cp finds no source or writes elsewhere.
    const char* templates[] = {
        "cp %s %o",
        "cp \"%s\" \"%o\"",
        "cp '%s' '%o'",
        "cat < %s | cat > %o && test -f %o",
        "{ cp %s %o; } 2>&1 | cat",
        "cp \\%s %o", /* an escaped reference is still the path */
        "echo \"x\\\"%s\" > /dev/null; cp %s %o",
    };
    for (const char* t : templates) {
        // Without this the library of the previous template would satisfy the existence check.
        fs::remove(out);
        use_template(t);
        EXPECT_EQ(compile_shader_source(PASS_B), 1) << t << ": " << gui_error_last();
        EXPECT_TRUE(fs::exists(out)) << t;
        EXPECT_STREQ(g->lib_paths[PASS_B], out.c_str());
        // The names are relative, so an executed substitution would leave its file in whatever
        // folder the shell runs in. The temporary folder, the folder of the shader and that of the
        // test process are all searched.
        for (const char* marker : {"PWNED", "PWNED2", "PWNED3"}) {
            EXPECT_FALSE(fs::exists(tmp.path + "/" + marker)) << t;
            EXPECT_FALSE(fs::exists(dir + "/" + marker)) << t;
            EXPECT_FALSE(fs::exists(fs::path(marker))) << t;
        }
    }
    /* The log shows the expansion, paths written out. */
    EXPECT_TRUE(
        log.has("Compiling shader: echo \"x\\\"" + hostile + "\" > /dev/null; cp " + hostile))
        << log.lines().back();
}

TEST_F(CompileRun, FailuresAreReportedWithTheirOwnTexts)
{
    const struct {
        const char* tmpl;
        std::string want;
    } cases[] = {
        {"exit 1", "Compile failed (exit 1): " + src},
        {"exit 3", "Compile failed (exit 3): " + src},
        {"kill -9 $$", "Compile failed (killed by signal 9): " + src},
        {"true", "Compile claimed success but output missing: " + tmp.path + "/shader.so"},
    };
    for (const auto& c : cases) {
        use_template(c.tmpl);
        g->lib_paths[PASS_B][0] = '\0';
        EXPECT_EQ(compile_shader_source(PASS_B), 0) << c.tmpl;
        EXPECT_EQ(gui_error_last(), c.want);
        EXPECT_STREQ(g->lib_paths[PASS_B], "") << "a failed compile names no library";
    }

    // The template left from the loop is "true" and has no %z, so the compiler path is required
    // even when the command would not use it.
    g->compiler_path[0] = '\0';
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_STREQ(gui_error_last(),
                 "Cannot compile: zig not found (install zig or place zig/ next to the exe)");
    std::strcpy(g->compiler_path, "/bin/sh");

    // Without a known source extension there is no library name to build, and the compile stops
    // with its own message.
    set_source(tmp.path + "/noext");
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_EQ(gui_error_last(), "Could not derive binary path from " + tmp.path + "/noext");

    g->error_count = 0;
    g->src_paths[PASS_B][0] = '\0';
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_EQ(g->error_count, 0) << "no source: no message";
    // Valid slots run from 0 to SHADER_SLOT_COUNT - 1; these two are the first values outside.
    EXPECT_EQ(compile_shader_source(-1), 0);
    EXPECT_EQ(compile_shader_source(SHADER_SLOT_COUNT), 0);
}

TEST_F(CompileRun, FastMathSuffixAndItsLengthLimit)
{
    g->compile_fast_math_on = 1;
    const std::string out = tmp.path + "/shader.so";
    /* "touch %o #", then enough "%s" and padding for an expansion of len
     * characters (a template holds at most 1023): the suffix lands in the shell
     * comment. */
    auto padded = [&](size_t len) {
        // Counts the length after expansion, starting with "%o" replaced by the output path. Each
        // "%s" costs two characters of template but adds the whole source path: a path of 40
        // characters adds 40. That is how a short template reaches a long command. The rest, less
        // than one path, is filled with plain characters.
        std::string t = "touch %o #";
        size_t expanded = t.size() - 2 + out.size();
        while (expanded + src.size() <= len) {
            t += "%s";
            expanded += src.size();
        }
        return t + std::string(len - expanded, 'p');
    };
    // With fast math on, 32 bytes stay reserved for the suffix and the NUL. With a size of 2048
    // the expansion may have 2016 characters, and 2017 are refused.
    const size_t limit = COMPILE_CMD_SIZE - 32;
    use_template(padded(limit));
    EXPECT_EQ(compile_shader_source(PASS_B), 1) << gui_error_last();
    EXPECT_TRUE(log.has(std::string(COMPILE_FAST_MATH_SUFFIX)));
    EXPECT_TRUE(log.has("Compile flavor UGL (preference)"));

    use_template(padded(limit + 1));
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_STREQ(gui_error_last(), "Compile command too long after expansion");

    /* The debug template never takes the suffix, however long it is. */
    log.clear();
    g->compile_optimized_on = 0;
    // Kind 0 must be named, since optimization was just switched off. The full 2047 characters are
    // allowed here because nothing is reserved for a suffix.
    use_template(padded(COMPILE_CMD_SIZE - 1), 0);
    EXPECT_EQ(compile_shader_source(PASS_B), 1) << gui_error_last();
    EXPECT_FALSE(log.has("-ffast-math"));

    use_template(padded(COMPILE_CMD_SIZE), 0);
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_STREQ(gui_error_last(), "Compile command too long after expansion");
}

TEST_F(CompileRun, DirectiveChoosesTheTemplateOverThePreference)
{
    // The two templates fail with different exit codes, so the error text tells which one ran.
    use_template("exit 7", 1, COMPILE_UGL);
    use_template("exit 8", 1, COMPILE_OVO);
    write_file(src, "// ovo\r\nint x;\r\n");
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_EQ(gui_error_last(), "Compile failed (exit 8): " + src);
    EXPECT_TRUE(log.has("Compile flavor OVO (from source first-line directive)"));
    // "OVOX" is not a directive, so the choice falls back to the preferred flavour and exit code
    // 7.
    write_file(src, "// OVOX\n");
    EXPECT_EQ(compile_shader_source(PASS_B), 0);
    EXPECT_EQ(gui_error_last(), "Compile failed (exit 7): " + src);
    EXPECT_TRUE(log.has("Compile flavor UGL (preference)"));
}

/* Quoting a path for the first shell cannot keep it data once a second shell
 * parses it again: such templates are refused before anything runs. Each one
 * would leave a marker behind if it ran. */
TEST_F(CompileRun, TemplatesHandingAPathToASecondShellAreRefused)
{
    const std::string marker = tmp.path + "/ran";
    // Goes in front of each template, so the marker appears as soon as the shell runs the command
    // at all, even if the rest fails.
    const std::string touch = "touch '" + marker + "'; ";
    // The letter is the placeholder the message must name. In the last row "%s" goes to an
    // ordinary cp and only "%o" reaches the inner shell, so 'o' is expected. Paths passed to the
    // inner shell as "$1" and "$2" are refused as well, and so is a shell named through a
    // variable, a full path, quotes or env.
    const std::pair<const char*, char> refused[] = {
        {"sh -c 'cp %s %o'", 's'},
        {"bash -c \"cp %s %o\"", 's'},
        {"/bin/sh -c 'cp \"$1\" \"$2\"' x %s %o", 's'},
        {"eval '\"%z\"' -c true; cp %s %o", 'z'},
        {"eval cp %s %o", 's'},
        {"echo %s | xargs dash -c 'cp \"$0\" %o'", 'o'},
        {"env zsh -e -c 'cp %s %o'", 's'},
        {"\"ksh\" -o errexit -xc 'cp %s %o'", 's'},
        {"$SHELL -c 'cp %s %o'", 's'},
        {"cp %s %o && sh -c 'test -f %o'", 'o'},
    };
    for (const auto& [t, k] : refused) {
        use_template(touch + t);
        EXPECT_EQ(compile_shader_source(PASS_B), 0) << t;
        EXPECT_EQ(gui_error_last(), std::string("Compile command hands %") + k +
                                        " to a second shell (sh -c / eval): refused")
            << t;
        EXPECT_FALSE(fs::exists(marker)) << t;
        EXPECT_FALSE(fs::exists(tmp.path + "/shader.so")) << t;
        EXPECT_STREQ(g->lib_paths[PASS_B], "") << t;
    }

    const std::string out = tmp.path + "/shader.so";
    // What must still run: an inner shell whose command contains no placeholder, a shell called
    // without -c, and the words "bash" and "evaluate" where they are only an argument or part of a
    // comment.
    const char* accepted[] = {
        "cp %s %o && test -f %o",
        "cat < %s | cat > \"%o\"",
        "cp '%s' %o; sh -c true",
        "sh -n /dev/null && cp %s %o",
        "echo bash | grep -q sh && cp %s %o",
        "cp %s %o # evaluate",
    };
    for (const char* t : accepted) {
        fs::remove(out);
        use_template(touch + t);
        EXPECT_EQ(compile_shader_source(PASS_B), 1) << t << ": " << gui_error_last();
        EXPECT_TRUE(fs::exists(marker)) << t;
        // Removed so that the next template has to create it again.
        fs::remove(marker);
    }

    /* The defaults reach the shell, where /bin/false stands in for zig. */
    init_compile_cmd_defaults();
    // Exits with a failure whatever its arguments are. The message "Compile failed (exit"
    // therefore proves that a default template passed the check for second shells and was run.
    std::strcpy(g->compiler_path, "/bin/false");
    for (int kind = 0; kind < 2; kind++) {
        g->compile_optimized_on = kind;
        for (int f = 0; f < COMPILE_FLAVOR_COUNT; f++) {
            g->prefs.compile_flavor = f;
            EXPECT_EQ(compile_shader_source(PASS_B), 0);
            EXPECT_EQ(std::string(gui_error_last()).rfind("Compile failed (exit ", 0), 0u)
                << gui_error_last() << " for " << g->prefs.compile_cmds[kind][f];
        }
    }
}

/* The watcher and its request service on a slot whose files are plain files:
 * requests are checked, not served (a served request would compile). */
class Watcher : public ::testing::Test {
  protected:
    lx_test_tmpdir tmp;
    // The watcher follows the displayed slot, so Main is displayed for the length of each test.
    ScopedValue<int32_t> displayed{g->cur_slot_idx, PASS_MAIN};
    std::string src;
    // A fixed time in whole seconds; the tests add seconds or nanoseconds to it instead of
    // depending on the clock.
    static constexpr time_t kBase = 1700000000;

    void SetUp() override
    {
        src = tmp.path + "/w.c";
        write_file(src, "int x;\n");
        ASSERT_TRUE(set_mtime(src, kBase, 0));
        std::snprintf(g->src_paths[PASS_MAIN], 512, "%s", src.c_str());
        // Records the time the file already has, so that the first tick sees no change. The cast
        // comes before the multiplication: 1700000000 seconds are 1.7e18 nanoseconds, which needs
        // 64 bits.
        g->mod_times[PASS_MAIN] = (int64_t)kBase * 1000000000;
        g->req_compile = g->req_reload_lib = 0;
        reload_stat_failed = 0;
        g->error_count = g->error_next = 0;
    }
    // Clears all slots, not only Main, because tests also fill Buffer C. The handles must go in
    // any case: they point at local variables of tests that have ended.
    void TearDown() override
    {
        for (int k = 0; k < SHADER_SLOT_COUNT; k++) {
            g->src_paths[k][0] = g->lib_paths[k][0] = '\0';
            g->mod_times[k] = 0;
            g->lib_handles[k] = nullptr;
        }
        g->req_compile = g->req_reload_lib = 0;
        reload_stat_failed = 0;
    }
    // Runs the timer check once, in the calling thread. The 1000 is the interval, and the check is
    // expected to return it unchanged.
    static Uint32 tick() { return check_if_modified(&g->lib_paths, 0, 1000); }
};

TEST_F(Watcher, OneRequestPerChangeAtNanosecondResolution)
{
    EXPECT_EQ(tick(), 1000u);
    EXPECT_EQ(g->req_compile, 0) << "unchanged file";

    // Only a tenth of a second later, within the same second: a comparison in whole seconds would
    // miss this save.
    ASSERT_TRUE(set_mtime(src, kBase, 100000000));
    tick();
    EXPECT_EQ(g->req_compile, 1);
    EXPECT_EQ(g->req_reload_lib, 0);
    EXPECT_EQ(g->mod_times[PASS_MAIN], (int64_t)kBase * 1000000000 + 100000000);

    /* Pending: a further save raises nothing and is not recorded yet. */
    ASSERT_TRUE(set_mtime(src, kBase, 200000000));
    tick();
    EXPECT_EQ(g->mod_times[PASS_MAIN], (int64_t)kBase * 1000000000 + 100000000);
    // Swaps the pending request for a reload, which must hold back a compile request just as well.
    g->req_compile = 0;
    g->req_reload_lib = 1;
    tick();
    EXPECT_EQ(g->req_compile, 0);
    g->req_reload_lib = 0;

    /* Served: the second save of the same second counts, once. */
    tick();
    EXPECT_EQ(g->req_compile, 1);
    g->req_compile = 0;
    // The time was recorded when the request was raised, so the same save does not raise another.
    tick();
    EXPECT_EQ(g->req_compile, 0);

    /* A time that goes back does not trigger. */
    ASSERT_TRUE(set_mtime(src, kBase - 5, 0));
    // Only a newer time counts, not merely a different one.
    tick();
    EXPECT_EQ(g->req_compile, 0);
}

TEST_F(Watcher, LibraryWatchedOnlyWhileLoadedAndCombinedSlotsFollowTheirOwner)
{
    const std::string lib = tmp.path + "/w.so";
    write_file(lib, "");
    ASSERT_TRUE(set_mtime(lib, kBase + 10, 0));
    // With no source path the library is the only file that could raise a request. Its time is
    // already 10 seconds past the recorded one, so only the missing handle holds the reload back.
    g->src_paths[PASS_MAIN][0] = '\0';
    std::snprintf(g->lib_paths[PASS_MAIN], 512, "%s", lib.c_str());
    tick();
    EXPECT_EQ(g->req_reload_lib, 0) << "no library loaded in the slot";

    // Only the address is used, as a handle that is not null; nothing reads the value.
    int fake;
    g->lib_handles[PASS_MAIN] = &fake;
    // Two ticks are needed: the first notices the new time, the second finds the file unchanged
    // since then.
    tick();
    tick();
    EXPECT_EQ(g->req_reload_lib, 1);
    EXPECT_EQ(g->req_compile, 0);
    g->req_reload_lib = 0;

    /* Buffer C is served by Main's combined library and has no paths of its own. */
    g->lib_handles[PASS_C] = &fake;
    g->cur_slot_idx = PASS_C;
    EXPECT_EQ(shader_watch_target_slot(), PASS_MAIN);
    ASSERT_TRUE(set_mtime(lib, kBase + 20, 0));
    tick();
    tick();
    EXPECT_EQ(g->req_reload_lib, 1);
    g->req_reload_lib = 0;

    // Buffer C still has a library loaded but no paths, and Main no longer names one, so there is
    // nothing to watch and the answer is -1. Once its handle is gone, Buffer C is its own target
    // again.
    g->lib_paths[PASS_MAIN][0] = '\0';
    EXPECT_EQ(shader_watch_target_slot(), -1);
    g->lib_handles[PASS_C] = nullptr;
    EXPECT_EQ(shader_watch_target_slot(), PASS_C);
}

/* A library still being written (a linker, a copy) changes its size or its time
 * between ticks: no reload until both hold still over one tick. A source needs no
 * wait: a half-written one only fails to compile. */
TEST_F(Watcher, ReloadsALibraryOnlyOnceItHoldsStillOverOneTick)
{
    const std::string lib = tmp.path + "/w.so";
    write_file(lib, "x");
    ASSERT_TRUE(set_mtime(lib, kBase, 0));
    g->src_paths[PASS_MAIN][0] = '\0';
    std::snprintf(g->lib_paths[PASS_MAIN], 512, "%s", lib.c_str());
    int fake;
    g->lib_handles[PASS_MAIN] = &fake;

    struct Step {
        size_t bytes;
        long ns;
        int requested; /* after the tick */
    };
    // Each row is compared with the one before it. From {200, 2} to {200, 3} only the time moves,
    // and from {200, 3} to {300, 3} only the size, and either restarts the wait. The last row
    // repeats its predecessor, so the request comes there.
    const Step steps[] = {
        {100, 1, 0}, {200, 1, 0}, /* grows under one time stamp */
        {200, 2, 0}, {200, 3, 0}, /* same size, newer time */
        {300, 3, 0}, {300, 3, 1}, /* held still: one request */
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.bytes) + " bytes, +" + std::to_string(st.ns) + " ns");
        write_file(lib, std::string(st.bytes, ' '));
        // Has to follow the write, which sets the file time to the present.
        ASSERT_TRUE(set_mtime(lib, kBase, st.ns));
        tick();
        EXPECT_EQ(g->req_reload_lib, st.requested);
    }
    // The steps differ by single nanoseconds, and the recorded time is that of the state which
    // held still.
    EXPECT_EQ(g->mod_times[PASS_MAIN], (int64_t)kBase * 1000000000 + 3);

    /* A change seen for another file is not taken for this one. */
    g->req_reload_lib = 0;
    // Both files get the same 7 bytes and the same time, so only the path tells them apart. One
    // tick on w.so must not count towards v.so, which needs two ticks of its own.
    write_file(lib, "int z;\n");
    ASSERT_TRUE(set_mtime(lib, kBase + 1, 0));
    tick();
    const std::string other = tmp.path + "/v.so";
    write_file(other, "int z;\n");
    ASSERT_TRUE(set_mtime(other, kBase + 1, 0));
    std::snprintf(g->lib_paths[PASS_MAIN], 512, "%s", other.c_str());
    tick();
    EXPECT_EQ(g->req_reload_lib, 0);
    tick();
    EXPECT_EQ(g->req_reload_lib, 1);
}

TEST_F(Watcher, StatFailureReportedOncePerRunOnTheMainThread)
{
    fs::remove(src);
    tick();
    tick();
    // The check only raises this flag; the message is written later by serve_shader_file_requests.
    EXPECT_EQ(reload_stat_failed, 1);
    EXPECT_EQ(g->error_count, 0) << "the timer thread does not write the error log";
    EXPECT_EQ(serve_shader_file_requests(), 0);
    EXPECT_EQ(gui_error_last(), "Timer Couldn't stat " + src);
    EXPECT_EQ(g->error_count, 1);
    // The file is still missing, so this belongs to the run of failures already reported.
    tick();
    serve_shader_file_requests();
    EXPECT_EQ(g->error_count, 1) << "one message per run of failures";

    write_file(src, "int x;\n");
    // Equal to the recorded time, so the return of the file raises no compile request. Otherwise
    // the call to serve_shader_file_requests below would start a real compile.
    ASSERT_TRUE(set_mtime(src, kBase, 0));
    tick();
    EXPECT_EQ(reload_stat_failed, 0);
    // The successful tick ended the first run of failures, so this second loss is reported anew.
    fs::remove(src);
    tick();
    serve_shader_file_requests();
    EXPECT_EQ(g->error_count, 2);
}

// Has no fixture, so it resets the error log itself. A source that cannot be read must leave the
// slot without a source path, and a bad slot number or a null path is refused with 0.
TEST(SetupShader, MissingFileIsReported)
{
    g->error_count = g->error_next = 0;
    EXPECT_EQ(setup_shader("/nonexistent/dir/x.c", PASS_MAIN), 0);
    EXPECT_STREQ(gui_error_last(), "Couldn't stat /nonexistent/dir/x.c");
    EXPECT_EQ(g->src_paths[PASS_MAIN][0], '\0');
    EXPECT_EQ(setup_shader("x.c", -1), 0);
    EXPECT_EQ(setup_shader(nullptr, 0), 0);
}

} // namespace
