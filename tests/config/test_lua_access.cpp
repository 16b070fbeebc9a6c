/* The typed global readers, the fatal readers' texts, call_va's signatures and
 * the table walkers, on a real Lua 5.4 state. */
#include <climits>
#include <cmath>

#include "config/lua_access.h"
#include "config_env.h"
#include "support/test_io.h"

using namespace config_test;

namespace {

/* One snippet bound to the global v, and what each reader makes of it. */
struct reader_case {
    const char* snippet;
    int i, i_found;      /* try_int */
    int clamped;         /* try_int_clamp_dflt(1, 240, 60) */
    double n;            /* try_number; NAN: refused */
    double n_clamped;    /* try_number_clamp_dflt(0, 100, 7) */
    const char* int_log; /* expected first log of the integer readers, "" none */
    const char* num_log; /* expected log of the number readers */
};

// A numeric string is read like the number: '300' gives 300 from both plain readers, 240 from the
// integer clamp (1 to 240) and 100 from the number clamp (0 to 100). The infinities have no
// integer but are still numbers, so the number clamp takes them to 100 or 0, while NaN is refused
// and yields the default 7. A nil value is refused too, but without a log line.
const reader_case kReaders[] = {
    {"v = '12'", 12, 1, 12, 12, 12, "", ""},
    {"v = 12.5", 0, 0, 60, 12.5, 12.5, "'v', should be an integer", ""},
    {"v = '300'", 300, 1, 240, 300, 100, "", ""},
    {"v = 300", 300, 1, 240, 300, 100, "", ""},
    /* Clamped while 64-bit: 2^32 + 5 must not wrap to 5. */
    {"v = 2^32 + 5", INT_MAX, 1, 240, 4294967301.0, 100, "", ""},
    {"v = math.tointeger(2^32 + 5)", INT_MAX, 1, 240, 4294967301.0, 100, "", ""},
    {"v = -(2^40)", INT_MIN, 1, 1, -1099511627776.0, 0, "", ""},
    {"v = 0/0", 0, 0, 60, NAN, 7, "'v', should be an integer", "'v', should be an number"},
    {"v = 1/0", 0, 0, 60, INFINITY, 100, "'v', should be an integer", ""},
    {"v = -1/0", 0, 0, 60, -INFINITY, 0, "'v', should be an integer", ""},
    {"v = 240", 240, 1, 240, 240, 100, "", ""},
    {"v = 0", 0, 1, 1, 0, 0, "", ""},
    {"v = 'abc'", 0, 0, 60, NAN, 7, "'v', should be an integer", "'v', should be an number"},
    {"v = true", 0, 0, 60, NAN, 7, "'v', should be an integer", "'v', should be an number"},
    {"v = nil", 0, 0, 60, NAN, 7, "", ""},
};

// Runs the two integer readers and then the two number readers on a fresh Lua state for each row,
// and compares results, found flags, log lines and stack height.
TEST(LuaReaders, NumbersAndIntegersByKind)
{
    for (const reader_case& c : kReaders) {
        SCOPED_TRACE(c.snippet);
        LuaSnippet s(c.snippet);
        LogCapture log;
        const int top = lua_gettop(s.L);
        // Starting from -1 shows that the reader really writes the flag, for a refused value as
        // well as an accepted one.
        int found = -1;
        EXPECT_EQ(try_int(s.L, "v", &found), c.i);
        EXPECT_EQ(found, c.i_found);
        EXPECT_EQ(try_int_clamp_dflt(s.L, "v", 1, 240, 60), c.clamped);
        const double n = try_number(s.L, "v", &found);
        // NaN is unequal even to itself, so a refusal has to be recognised with isnan; the plain
        // reader then returns 0 with found 0.
        EXPECT_EQ(found, std::isnan(c.n) ? 0 : 1);
        EXPECT_EQ(n, std::isnan(c.n) ? 0.0 : c.n);
        EXPECT_EQ(try_number_clamp_dflt(s.L, "v", 0, 100, 7), c.n_clamped);
        EXPECT_EQ(lua_gettop(s.L), top);

        std::vector<std::string> want;
        // The plain and the clamping reader each log a refusal, so every text is expected twice,
        // integer lines first because those readers ran first. For 'abc' that makes four lines,
        // for 12.5 two, and for nil none.
        if (*c.int_log) {
            want = {c.int_log, c.int_log};
        }
        if (*c.num_log)
            want.insert(want.end(), {c.num_log, c.num_log});
        EXPECT_EQ(log.lines(), want);
    }
}

// Lua's truthiness does not count here: 1 and 'true' are refused and logged, while nil is refused
// silently.
TEST(LuaReaders, BooleansTakeOnlyTrueAndFalse)
{
    const struct {
        const char* snippet;
        int value, found, dflt_result;
        bool logs;
    } cases[] = {
        {"v = true", 1, 1, 1, false},  {"v = false", 0, 1, 0, false}, {"v = 1", 0, 0, 7, true},
        {"v = 'true'", 0, 0, 7, true}, {"v = nil", 0, 0, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.snippet);
        LuaSnippet s(c.snippet);
        LogCapture log;
        int found = -1;
        EXPECT_EQ(try_bool(s.L, "v", &found), c.value);
        EXPECT_EQ(found, c.found);
        // The default 7 is neither 0 nor 1, so a result that came from the default cannot be
        // mistaken for a boolean that was read.
        EXPECT_EQ(try_bool_dflt(s.L, "v", 7), c.dflt_result);
        EXPECT_EQ(log.lines().size(), c.logs ? 2u : 0u);
        if (c.logs) {
            EXPECT_EQ(log.lines()[0], "'v', should be a boolean");
        }
        EXPECT_EQ(lua_gettop(s.L), 0);
    }
}

TEST(LuaReaders, StringsAreCopiesAndNumbersAreRefused)
{
    // The two long texts sit on either side of the 512-byte buffer's limit: 511 characters and the
    // terminator fill it exactly, 512 characters need one byte more.
    LuaSnippet s("txt = 'hello'; num = 5; long = string.rep('x', 511); longer = "
                 "string.rep('y', 512)");
    LogCapture log;
    char* a = try_str(s.L, "txt");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a, "hello");
    free(a);
    EXPECT_EQ(try_str(s.L, "num"), nullptr);
    EXPECT_EQ(try_str(s.L, "missing"), nullptr);
    // The default comes back as a heap copy, so the caller frees the result whichever way it was
    // obtained.
    char* d = try_str_dflt(s.L, "num", "fallback");
    EXPECT_STREQ(d, "fallback");
    free(d);
    // The two lines come from the two reads of num; the missing global adds none.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "'num', should be a string");

    char buf[512];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(try_strbuf(s.L, "long", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), std::string(511, 'x'));
    // The buffer is refilled because the successful read has just overwritten it, and the check of
    // buf[0] below relies on the mark.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(try_strbuf(s.L, "longer", buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], '#') << "a refused text leaves the buffer alone";
    EXPECT_EQ(log.lines().back(), "'longer' is too long for provided string buffer");
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LuaReaders, StringArrayKeepsGoingPastOddItems)
{
    /* Item 2 is a nested table, item 3 a number, item 4 a boolean: none makes the
     * reader fail, and every entry is a real string (under ASan: no NULL, no leak). */
    LuaSnippet s("arr = { 'a', { 'nested', { 'deeper' } }, 42, false, 'e', x = 'ignored' }");
    LogCapture log;
    char** out = nullptr;
    // Only the positional items count, so x is left out and the nested table takes one place
    // instead of being flattened.
    ASSERT_EQ(try_str_array(s.L, "arr", &out), 5);
    const char* want[] = {"a", "", "42", "", "e"};
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(out[i]);
        EXPECT_STREQ(out[i], want[i]);
        // Each entry is its own allocation, freed before the array that holds them.
        free(out[i]);
    }
    free(out);
    const std::vector<std::string> lines = log.lines();
    // The count matches the three items that are not strings, 42 included, although its text is
    // kept.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "expected a string"), 3);
    EXPECT_EQ(lua_gettop(s.L), 0);

    EXPECT_EQ(try_str_array(s.L, "arr", nullptr), 0);
    EXPECT_EQ(try_str_array(s.L, "missing", &out), 0);
    LuaSnippet str("arr = 'text'");
    EXPECT_EQ(try_str_array(str.L, "arr", &out), 0);
    // The capture was opened for the first state, yet it also sees what a reader logs for the
    // second.
    EXPECT_EQ(log.lines().back(), "'arr', should be a table (array of strings)");
}

/* Each fatal reader ends the process with code 1 and its text. */
TEST(LuaReadersDeathTest, FatalTexts)
{
    // This style starts the test program afresh for each death test instead of only forking, and
    // the new process runs the test again up to the statement that must exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* snippet;
        // Lambdas without captures convert to this plain pointer, so each one declares the buffers
        // it needs itself.
        void (*call)(lua_State*);
        // The text is a regular expression searched for in the process's error output, which is
        // why literal parentheses are escaped below.
        const char* text;
    } cases[] = {
        {"", [](lua_State* L) { get_int(L, "v"); }, "'v', should be an integer"},
        {"v = 1.5", [](lua_State* L) { get_int_clamp(L, "v", 0, 9); }, "'v', should be an integer"},
        {"v = 'x'", [](lua_State* L) { get_number(L, "v"); }, "'v', should be a number"},
        {"v = 0/0", [](lua_State* L) { get_number_clamp(L, "v", 0, 1); },
         "'v', should be a number"},
        {"v = 1", [](lua_State* L) { get_bool(L, "v"); }, "'v', should be a boolean"},
        {"v = 1", [](lua_State* L) { free(get_str(L, "v")); }, "'v', should be a string"},
        {"",
         [](lua_State* L) {
             char b[4];
             get_strbuf(L, "v", b, 4);
         },
         "global var 'v' does not exist"},
        {"v = 'four'",
         [](lua_State* L) {
             // The four characters of 'four' would fit, but not with their terminator.
             char b[4];
             get_strbuf(L, "v", b, 4);
         },
         "'v' is too long for provided string buffer"},
        {"v = {}",
         [](lua_State* L) {
             char b[4];
             get_strbuf(L, "v", b, 4);
         },
         "'v', should be a string"},
        {"",
         [](lua_State* L) {
             char** o;
             get_str_array(L, "v", &o);
         },
         "global var 'v' does not exist"},
        {"v = 3",
         [](lua_State* L) {
             char** o;
             get_str_array(L, "v", &o);
         },
         "'v', should be a table \\(array of strings\\)"},
        {"v = { 'a', {} }",
         [](lua_State* L) {
             // Here a nested table is fatal, while try_str_array puts an empty string in its place
             // and goes on.
             char** o;
             get_str_array(L, "v", &o);
         },
         "expected a string"},
        {"function f() error('boom') end", [](lua_State* L) { call_va(L, "f", ""); },
         "ovo_lua_error calling 'f': .*boom"},
        {"", [](lua_State* L) { call_va(L, "nothing", ""); }, "ovo_lua_error calling 'nothing'"},
        {"function f() return {} end",
         [](lua_State* L) {
             int r;
             call_va(L, "f", ">i", &r);
         },
         "wrong result type"},
        {"function f() return 'x' end",
         [](lua_State* L) {
             double r;
             call_va(L, "f", ">f", &r);
         },
         "wrong result type"},
        {"function f() return true end",
         [](lua_State* L) {
             const char* r;
             call_va(L, "f", ">s", &r);
         },
         "wrong result type"},
        {"function f() end", [](lua_State* L) { call_va(L, "f", "x"); }, "invalid option \\(x\\)"},
        {"function f() return 1 end",
         [](lua_State* L) {
             // An unknown letter is refused among the results as well as among the arguments,
             // where the case above has its x.
             int r;
             call_va(L, "f", ">q", &r);
         },
         "invalid option \\(q\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The state is created inside the statement, so it lives in the process that exits. The
        // exit must be a normal one with code 1; death by a signal does not match.
        EXPECT_EXIT(
            {
                LuaSnippet s(c.snippet);
                c.call(s.L);
            },
            ::testing::ExitedWithCode(1), c.text);
    }
}

// Letters before '>' describe the arguments to push, letters after it the results to store through
// the pointers that follow the arguments.
TEST(CallVa, SignaturesPushAndCollect)
{
    LuaSnippet s(R"(
        function echo(...) return ... end
        function none() called = true end
        function mixed(b, i, f, s) return not b, i * 2, f / 2, s .. '!' end
    )");
    call_va(s.L, "none", ">");
    EXPECT_EQ(lua_gettop(s.L), 0);
    // With no results to look at, the global set by the function proves that it ran.
    lua_getglobal(s.L, "called");
    EXPECT_TRUE(lua_toboolean(s.L, -1));
    lua_pop(s.L, 1);

    int b = -1, i = 0;
    double f = 0;
    const char* str = nullptr;
    // The letters go by position, not by the Lua parameter names: f receives the integer 5 and s
    // the number 3.0. The results are not true, 21 * 2, 5 / 2 and 3.0 joined with '!'.
    call_va(s.L, "mixed", "bidf>bifs", 1, 21, 5, 3.0, &b, &i, &f, &str);
    /* 'd' pushes the integer 5, 'f' the number 3.0, whose text is "3.0"; the
     * results stay on the stack. */
    EXPECT_EQ(b, 0);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(f, 2.5);
    EXPECT_STREQ(str, "3.0!");
    EXPECT_EQ(lua_gettop(s.L), 4);
    // Lua may collect a string once nothing on the stack refers to it, so str is compared before
    // the four results are dropped.
    lua_settop(s.L, 0);

    /* Results are read deepest first; an integral float converts for 'i', 'd' is
     * the same as 'i', and 'b' takes Lua's truth, in which 0 is true. */
    int d = 0;
    call_va(s.L, "echo", "fsii>isdb", 8.0, "x", 7, 0, &i, &str, &d, &b);
    EXPECT_EQ(i, 8);
    EXPECT_STREQ(str, "x");
    EXPECT_EQ(d, 7);
    EXPECT_EQ(b, 1);
}

TEST(TableWalks, MapTableStopsEarlyAndLoopGlobalsSeesGlobals)
{
    LuaSnippet s("t = { a = 1, b = 2, c = 3 }; marker = 'here'");
    lua_getglobal(s.L, "t");
    int calls = 0;
    // The comma expression counts the entry and then returns 1, which tells the walk to go on.
    auto count_all = [](lua_State*, void* u) { return ++*static_cast<int*>(u), 1; };
    EXPECT_EQ(map_table(s.L, -1, count_all, &calls), 1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(lua_gettop(s.L), 1);

    auto stop_first = [](lua_State*, void*) { return 0; };
    EXPECT_EQ(map_table(s.L, -1, stop_first, nullptr), 0);
    // The three slots are the table, the key and the value of the entry at which the walk stopped;
    // a caller that stops early has to pop the last two.
    EXPECT_EQ(lua_gettop(s.L), 3) << "the key and the value stay on the stack";
    // Only the key's type is checked, because Lua does not specify the order in which a table is
    // traversed.
    EXPECT_EQ(lua_type(s.L, -2), LUA_TSTRING);
    lua_settop(s.L, 0);

    bool seen = false;
    auto find_marker = [](lua_State* L, void* u) {
        // The type is tested first because lua_tostring turns a number key into a string in place,
        // which would confuse lua_next on its next step.
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "marker") == 0)
            *static_cast<bool*>(u) = true;
        // Going on after a match lets the walk reach its end, hence the 1 expected from
        // loop_globals.
        return 1;
    };
    EXPECT_EQ(loop_globals(s.L, find_marker, &seen), 1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(lua_gettop(s.L), 1) << "the globals table stays";
}

TEST(StackDump, PrintsEachKind)
{
    LuaSnippet s("");
    lua_pushboolean(s.L, 1);
    lua_pushinteger(s.L, 42);
    lua_pushnumber(s.L, 2.5);
    lua_pushstring(s.L, "txt");
    lua_newtable(s.L);
    // The dump runs from the bottom of the stack up, with two spaces after each value; strings are
    // quoted and the table appears by its type name only.
    const std::string out = capture_stdout([&] { stackDump(s.L); });
    EXPECT_EQ(out, "true  42  2.5  'txt'  table  \n");
    EXPECT_EQ(lua_gettop(s.L), 5);
}

} // namespace
