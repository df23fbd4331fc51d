// One temporary work folder per benchmark run, below $TMPDIR when it is set (else /tmp), so a
// benchmark never writes to a fixed system path another run or user may hold.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace torvek_bench {

inline std::filesystem::path makeTempDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base && *base ? std::string(base) : std::string("/tmp")) + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

}  // namespace torvek_bench
