// Replays a fuzz corpus through a fuzz entry without libFuzzer: every file below the folders (or
// the files) named on the command line is handed to LLVMFuzzerTestOneInput once, in name order.
// A crash ends the process and fails the test; so do an entry answering anything but 0 or -1 (the
// two answers libFuzzer accepts), an unreadable file and a corpus with no file at all (a wrong
// path must not pass as an empty success).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool collect(const fs::path& where, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_regular_file(where, ec)) {
        files.push_back(where);
        return true;
    }
    if (!fs::is_directory(where, ec)) {
        std::fprintf(stderr, "no corpus at %s\n", where.c_str());
        return false;
    }
    for (fs::recursive_directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) std::fprintf(stderr, "cannot list %s: %s\n", where.c_str(), ec.message().c_str());
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    bool listed = true;
    for (int i = 1; i < argc; ++i) listed = collect(argv[i], files) && listed;
    std::sort(files.begin(), files.end());
    if (!listed) return 1;
    if (files.empty()) {
        std::fprintf(stderr, "the corpus holds no file\n");
        return 1;
    }
    int failures = 0;
    for (const fs::path& file : files) {
        // Named before the run, so that a crash report says which input caused it.
        std::fprintf(stderr, "%s\n", file.c_str());
        std::fflush(stderr);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "  cannot be read\n");
            ++failures;
            continue;
        }
        const int answer = LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        if (answer != 0 && answer != -1) {
            std::fprintf(stderr, "  the entry answered %d\n", answer);
            ++failures;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed, %d failed\n", files.size(), failures);
    return failures == 0 ? 0 : 1;
}
