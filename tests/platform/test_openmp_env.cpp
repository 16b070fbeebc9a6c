/* The OpenMP wait default: put into the environment only when the user set no wait
 * policy, and in force for the runtime of the program itself (checked through the GNU
 * runtime's display of its settings). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/lx_openmp_env.h"
#include "support/scoped_restore.h"

namespace {

/* Sets (or, for nullopt, removes) an environment variable; the old state returns at the
 * end of the scope. */
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        put(value);
    }
    ~ScopedEnv() { put(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void put(const std::optional<std::string>& v)
    {
        if (v)
            setenv(name_, v->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

struct EnvCase {
    std::optional<std::string> policy, spincount;
    bool set;
};

const EnvCase kCases[] = {
    {std::nullopt, std::nullopt, true}, {"passive", std::nullopt, false},
    {"active", std::nullopt, false},    {std::nullopt, "777", false},
    {std::nullopt, "0", false},         {"active", "5", false},
    {"", std::nullopt, false}, /* set, even if empty: the user's choice */
};

TEST(OpenMpEnv, DefaultOnlyWhereTheUserSetNoPolicy)
{
    for (const EnvCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.policy.value_or("(unset)")
                                        << " spincount " << c.spincount.value_or("(unset)"));
        ScopedEnv policy("OMP_WAIT_POLICY", c.policy), spin("GOMP_SPINCOUNT", c.spincount);
        EXPECT_EQ(lx_openmp_wait_default_set(), c.set ? 1 : 0);
        const char* p = std::getenv("OMP_WAIT_POLICY");
        const char* s = std::getenv("GOMP_SPINCOUNT");
        EXPECT_EQ(p ? std::optional<std::string>(p) : std::nullopt, c.policy);
        EXPECT_EQ(s ? std::string(s) : "(unset)",
                  c.set ? LX_OMP_DEFAULT_SPINCOUNT : c.spincount.value_or("(unset)"));
    }
}

/* Output (both streams) of the program run with the given environment settings. */
std::string run_program(const std::string& env)
{
    const std::string cmd = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT OMP_DISPLAY_ENV=verbose " +
                            env + " '" LX_TEST_PROGRAM "' --help 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            out.append(buf, n);
        EXPECT_EQ(pclose(f), 0) << out;
    }
    return out;
}

/* The spin count the last runtime to start showed (the one main runs under). */
std::string shown_spincount(const std::string& out)
{
    const std::string key = "GOMP_SPINCOUNT = '";
    const size_t at = out.rfind(key);
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size();
    return out.substr(from, out.find('\'', from) - from);
}

/* The GNU runtime reads its settings as it loads, before main: the program restarts
 * itself once to put the default in force, and leaves a user's own settings alone. */
TEST(OpenMpEnv, ProgramRunsWithTheDefaultOrTheUsersSetting)
{
    const std::string plain = run_program("");
    if (plain.find("GOMP_SPINCOUNT") == std::string::npos)
        GTEST_SKIP() << "the OpenMP runtime does not display GOMP_SPINCOUNT";
    EXPECT_EQ(shown_spincount(plain), LX_OMP_DEFAULT_SPINCOUNT) << plain;
    EXPECT_NE(plain.find("Usage:"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Usage:"), plain.rfind("Usage:")) << "main ran twice: " << plain;

    EXPECT_EQ(shown_spincount(run_program("GOMP_SPINCOUNT=777")), "777");

    const std::string active = run_program("OMP_WAIT_POLICY=active");
    EXPECT_NE(active.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << active;
    EXPECT_NE(shown_spincount(active), LX_OMP_DEFAULT_SPINCOUNT) << active;
}

} // namespace
