/* scoped_restore.h - puts process-wide state back when a test scope ends, also when an
 * ASSERT leaves the test early: a global variable (ScopedValue) or state that is set
 * through a call (ScopeExit, given the call that restores it), or an environment
 * variable (ScopedEnv). */
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>
#include <utility>

class ScopeExit {
  public:
    explicit ScopeExit(std::function<void()> restore) : restore_(std::move(restore)) {}
    ~ScopeExit() { restore_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    std::function<void()> restore_;
};

/* Saves var (and gives it value, when one is passed); the saved value returns at the end. */
template <class T> class ScopedValue {
  public:
    explicit ScopedValue(T& var) : var_(var), saved_(var) {}
    ScopedValue(T& var, const T& value) : ScopedValue(var) { var_ = value; }
    ~ScopedValue() { var_ = saved_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& var_;
    T saved_;
};

/* Sets (or with nullptr unsets) an environment variable for a scope. */
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};
