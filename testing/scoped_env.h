#pragma once
// A process environment variable set (or removed) for one scope and put back as it was when the
// scope ends, so a test that changes HOME, TZ or an XDG folder leaves the next test the original.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace torvek_testing {

class ScopedEnv {
public:
    // Sets the variable to `value`; with no value, removes it.
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        rereadZone();
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        rereadZone();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The C library keeps the zone it read; code that calls localtime_r alone would keep the test's.
    void rereadZone() const {
        if (name_ == "TZ") ::tzset();
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace torvek_testing
