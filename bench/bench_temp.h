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

// A temporary folder, removed with what it holds when the object goes.
struct TempDir {
    std::filesystem::path dir;
    explicit TempDir(const std::string& name) : dir(makeTempDir(name)) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The run's data root: a temporary folder set as $TORVEK_HOME for the whole program, seeded like a
// test's from $TORVEK_SEED (the build's registered servers) when that names a folder, removed at exit.
struct DataRoot {
    std::filesystem::path dir;
    bool seeded = false;
    explicit DataRoot(const std::string& name) : dir(makeTempDir(name)) {
        ::setenv("TORVEK_HOME", dir.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (const char* seed = std::getenv("TORVEK_SEED"); seed && std::filesystem::is_directory(seed)) {
            std::filesystem::copy(seed, dir, std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
            seeded = true;
        }
    }
    ~DataRoot() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;
};

}  // namespace torvek_bench
