// Fuzz entry for route files (.rml): the bytes are the file, read as NavPilot reads route.rml and
// imported routes. A read either fails and leaves the caller's pointer alone, or gives an empty
// route file or a route; a route is written as a route file, which must read again and write the
// same bytes (nothing read is lost or invented on the way back). Anything else aborts the run. The
// route objects come from the build's registered TripObj server. The corpus holds the route file
// tests' files (make_route_corpus.py copies them).
#include "navpilot/core/route_file.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    torvek_fuzz::seedDataRoot(TORVEK_FUZZ_SEED);
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "route.rml";
    torvek_fuzz::writeFile(file, data, size);
    com::IUnknown* const untouched = reinterpret_cast<com::IUnknown*>(uintptr_t{0x5a});
    com::IUnknown* route = untouched;
    if (com::FAILED(navpilot::ReadRmlFile(&route, file.c_str()))) {
        FUZZ_CHECK(route == untouched);
        return 0;
    }
    if (!route) return 0;
    const std::filesystem::path once = torvek_fuzz::scratchFolder() / "once.rml";
    const std::filesystem::path twice = torvek_fuzz::scratchFolder() / "twice.rml";
    FUZZ_CHECK(navpilot::WriteRmlFile(route, once.c_str()) == com::S_OK);
    route->Release();
    com::IUnknown* again = nullptr;
    FUZZ_CHECK(navpilot::ReadRmlFile(&again, once.c_str()) == com::S_OK && again);
    FUZZ_CHECK(navpilot::WriteRmlFile(again, twice.c_str()) == com::S_OK);
    again->Release();
    FUZZ_CHECK(bytesOf(once) == bytesOf(twice));
    return 0;
}
