#pragma once
// The navigation core's own error: a numbered failure to make one item of a list or route (the
// list object itself, one of its point bags, a section). Failed component calls raise
// com::OleException instead; pages, jobs and frame handlers catch both.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace navpilot {

class NaviError : public std::runtime_error {
public:
    explicit NaviError(int32_t number)
        : std::runtime_error("navigation item could not be made (" + std::to_string(number) + ")"), number_(number) {}
    int32_t number() const { return number_; }

private:
    int32_t number_;
};

}  // namespace navpilot
