#include "testing/data_root.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace torvek_testing {
namespace {
fs::path g_root;
}

fs::path dataRoot() { return g_root; }

fs::path sourcePath(const fs::path& relative) {
    const char* src = std::getenv("TORVEK_SOURCE_DIR");
    return fs::path(src ? src : ".") / relative;
}

void beginRoot() {
    endRoot();
    std::string tmpl = (fs::temp_directory_path() / "torvek-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary data root");
    g_root = tmpl;
    setenv("TORVEK_HOME", g_root.c_str(), 1);
    if (const char* seed = std::getenv("TORVEK_SEED"); seed && fs::is_directory(seed)) {
        fs::copy(seed, g_root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

void endRoot() {
    if (g_root.empty()) return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
    g_root.clear();
}

}  // namespace torvek_testing
