#include "platform/com/module_names.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

int runNamesTool(const std::string& args) {
    std::string command = std::string(TORVEK_REGSVR) + " " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

std::string shellQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The tool records a plain library's path under the name's key in the machine store of the root
// it is given; every spelling of the name then finds it, and removing the key finds nothing.
TEST(ModuleNames, PlainLibrariesByNameThroughTheRecordedPath) {
    const fs::path root = torvek_testing::dataRoot();
    const std::string library = fs::weakly_canonical(TORVEK_TEST_SERVER).string();
    ASSERT_EQ(com::recordLibraryPath("PoiEngine", ""), registry::ERROR_SUCCESS);  // whatever the seed held
    EXPECT_FALSE(com::modulePathOfName("PoiEngine"));
    EXPECT_EQ(com::loadModuleByName("PoiEngine"), nullptr);

    ASSERT_EQ(runNamesTool("--root " + shellQuoted(root) + " --library PoiEngine " + shellQuoted(library)), 0);
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, std::string(com::kLibraryPathsKey) + "\\PoiEngine",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    for (const char* name : {"PoiEngine", "POIENGINE", "poiengine", "PoiEngine.dll", "C:\\Program Files\\Torvek\\POIENGINE.DLL",
                             "/opt/torvek/lib/libPoiEngine.so", "libpoiengine.so"})
        EXPECT_EQ(com::modulePathOfName(name), library) << name;
    for (const char* name : {"PoiEngine2", "PoiEngine.ocx", "PoiEngine.so", "libPoiEngine", "Poi", "", "\\", ".dll"})
        EXPECT_FALSE(com::modulePathOfName(name)) << name;
    void* handle = com::loadModuleByName("C:\\Torvek\\PoiEngine.dll");
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "DllGetClassObject"), nullptr);
    dlclose(handle);

    // A recorded file that does not load gives none.
    const fs::path broken = root / "broken.so";
    std::ofstream(broken) << "not a library";
    ASSERT_EQ(runNamesTool("--root " + shellQuoted(root) + " --library PoiEngine " + shellQuoted(broken)), 0);
    EXPECT_EQ(com::modulePathOfName("PoiEngine"), fs::weakly_canonical(broken).string());
    EXPECT_EQ(com::loadModuleByName("PoiEngine"), nullptr);

    // Unregistering removes the key, even when the file is gone.
    fs::remove(broken);
    ASSERT_EQ(runNamesTool("-u --root " + shellQuoted(root) + " --library PoiEngine " + shellQuoted(broken)), 0);
    EXPECT_FALSE(com::modulePathOfName("poiengine"));
    EXPECT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, std::string(com::kLibraryPathsKey) + "\\PoiEngine",
                                registry::KEY_READ, key),
              registry::ERROR_FILE_NOT_FOUND);

    // Bad uses of the tool: no such file, no name.
    EXPECT_NE(runNamesTool("--root " + shellQuoted(root) + " --library PoiEngine " + shellQuoted(root / "missing.so")),
              0);
    EXPECT_NE(runNamesTool("--root " + shellQuoted(root) + " --library"), 0);
    EXPECT_FALSE(com::modulePathOfName("PoiEngine"));
    EXPECT_EQ(com::recordLibraryPath("a\\b", library), registry::ERROR_INVALID_PARAMETER);
}

}  // namespace
