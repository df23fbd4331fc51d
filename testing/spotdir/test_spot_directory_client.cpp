/*
 * Gives tests their handle on the directory module: it builds tree nodes, registers the module
 * under ids the test picks, and fetches the scenario that the module's objects read. Registration
 * goes through a class description built from the test's ids, and removal builds the same
 * description again. The scenario comes from inside the loaded module, so test and directory
 * objects work on one instance.
 */
#include "testing/spotdir/test_spot_directory.h"

#include "spotdirs/common/directory_classes.h"

#include <dlfcn.h>

#include <deque>
#include <stdexcept>

namespace torvek_testing {

namespace {

// Registration keeps pointers to its texts; they live for the process.
const char* keep(std::string text) {
    // A deque never moves its elements when it grows at the end, so pointers handed out earlier
    // stay valid; a vector would relocate short strings stored inside the objects.
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text)).c_str();
}

spotdirs::DirectoryClass testClass(const std::string& progId, const com::CLSID& clsid, const std::string& coclass) {
    std::string versionIndependent = progId;
    // Only an all-digit last part counts as a version: "Test.Dir.1" gives "Test.Dir", while
    // "Test.Dir" and "Test.Dir." stay whole.
    if (auto dot = progId.rfind('.'); dot != std::string::npos && dot + 1 < progId.size() &&
                                      progId.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        versionIndependent = progId.substr(0, dot);
    return spotdirs::DirectoryClass{keep(coclass), clsid, keep(progId), keep(versionIndependent),
                                    keep("qRC " + coclass + " Class"), keep(coclass), keep(coclass),
                                    spotdirs::kBaseCategories};
}

}  // namespace

TestSpotNode testFolder(std::string name, std::string id, std::vector<TestSpotNode> children) {
    TestSpotNode node;
    node.name = std::move(name);
    node.id = std::move(id);
    node.folder = true;
    node.children = std::move(children);
    return node;
}

TestSpotNode testSpot(std::string name, std::string id, int32_t longitude, int32_t latitude, std::string genreCode) {
    TestSpotNode node;
    node.name = std::move(name);
    node.id = std::move(id);
    node.longitude = longitude;
    node.latitude = latitude;
    node.genreCode = std::move(genreCode);
    return node;
}

const char* testDirectoryModulePath() { return TORVEK_TEST_SPOTDIR_MODULE; }

TestDirectoryScenario& testDirectoryScenario() {
    static TestDirectoryScenario* scenario = [] {
        // The handle is never closed, because the scenario lives in the module's own memory. A
        // throw leaves the static unset, so the next call tries again.
        void* module = ::dlopen(TORVEK_TEST_SPOTDIR_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module) throw std::runtime_error(::dlerror());
        auto get = reinterpret_cast<TorvekTestSpotDirectoryScenarioFn>(::dlsym(module, "TorvekTestSpotDirectoryScenario"));
        if (!get) throw std::runtime_error("the test directory module has no scenario");
        return get();
    }();
    return *scenario;
}

com::HRESULT registerTestDirectory(const std::string& progId, const com::CLSID& clsid, const std::string& coclass) {
    return spotdirs::updateDirectoryRegistry(true, testClass(progId, clsid, coclass), TORVEK_TEST_SPOTDIR_MODULE);
}

com::HRESULT unregisterTestDirectory(const std::string& progId, const com::CLSID& clsid, const std::string& coclass) {
    return spotdirs::updateDirectoryRegistry(false, testClass(progId, clsid, coclass), TORVEK_TEST_SPOTDIR_MODULE);
}

}  // namespace torvek_testing
