/*
 * Drives class registration end to end: a separate tool process writes or removes a server's keys,
 * and this process then reads those keys and creates objects from them. Tests that change the
 * stored registration first switch TORVEK_HOME to a folder of their own; the others rely on
 * classes that are registered already. Loaded libraries and class objects registered at run time
 * belong to the process and not to the store, so some tests check that the two stay independent.
 */
#include "testing/classes_root.h"
#include "platform/com/categories.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/tests/server/test_server.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace com;
namespace fs = std::filesystem;
using torvek_testing::classesRootKeyExists;

// Points the data root at an empty folder for the test's duration: nothing registered there.
class FreshRoot {
public:
    FreshRoot() : path_(torvek_testing::dataRoot() / "fresh") {
        fs::create_directories(path_);
        // The old value is copied into a string before setenv, because the pointer getenv returns
        // may not survive a change of the environment.
        old_ = std::getenv("TORVEK_HOME");
        setenv("TORVEK_HOME", path_.c_str(), 1);
    }
    // A failed ASSERT returns from the test body, so the destructor still runs then and the next
    // test sees the previous root again.
    ~FreshRoot() { setenv("TORVEK_HOME", old_.c_str(), 1); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::string old_;
};

// The shell splits args into words, so one string can carry several options and paths. The result
// is the status of std::system: 0 means that the tool ran and reported success. Its output is
// discarded.
int runTool(const std::string& args) {
    std::string command = std::string(TORVEK_REGSVR) + " " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Returns the whole store as text, so that two states can be compared exactly. A store that cannot
// be opened reads as "".
std::string machineStore() {
    std::ifstream in(registry::storePath(registry::HKEY_LOCAL_MACHINE));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps three outcomes apart: a missing key gives "<missing>", a key without a default value gives
// "", and otherwise the value itself comes back. A test can therefore expect an absent key with
// the same EXPECT_EQ it uses for a value.
std::string readDefault(const std::string& path) {
    return torvek_testing::classesRootKeyExists(path) ? torvek_testing::classesRootValue(path).value_or("")
                                                      : "<missing>";
}

TEST(ClassRegistry, SeededRootCreatesWithoutRegisteringAgain) {
    Ptr<IDispatch> spot = createInstance<IDispatch>(comtest::kSpotProgId);
    ASSERT_TRUE(spot);
    putProperty(spot.get(), comtest::kName, "世田谷");
    EXPECT_EQ(getProperty(spot.get(), comtest::kName).toString(), "世田谷");
    // The registered server is the built library, by its full path.
    std::string path = readDefault("CLSID\\" + comtest::CLSID_TestSpot.toString() + "\\InprocServer32");
    // This has to be asked of the raw string: weakly_canonical may turn a relative path into an
    // absolute one, so the comparison below would not notice.
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(fs::weakly_canonical(path), fs::weakly_canonical(TORVEK_TEST_SERVER));
}

TEST(ClassRegistry, TryCreateGivesNullWhereCreateThrows) {
    EXPECT_TRUE(tryCreateInstance<IDispatch>(comtest::kSpotProgId, CLSCTX_THIS_MACHINE));
    EXPECT_FALSE(tryCreateInstance<IDispatch>("Torvek.NoSuchClass.1", CLSCTX_THIS_MACHINE));
    EXPECT_THROW(createInstance<IDispatch>("Torvek.NoSuchClass.1", CLSCTX_THIS_MACHINE), OleException);
}

TEST(ClassRegistry, RegisterCreateEnumerateAndUnregister) {
    FreshRoot root;
    CLSID clsid;
    // Shows that the new root starts without the class, so the later success can only come from
    // the tool's run.
    EXPECT_EQ(CLSIDFromProgID(comtest::kSpotProgId, &clsid), CO_E_CLASSSTRING);

    ASSERT_EQ(runTool("--root " + root.path().string() + " " + TORVEK_TEST_SERVER), 0);
    // The lookup failed a moment ago in this same process and the keys were written by another
    // one, so an earlier "not found" must not be remembered.
    ASSERT_EQ(CLSIDFromProgID(comtest::kSpotProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, comtest::CLSID_TestSpot);
    // The version-independent ProgID reaches the same class (directly and through CurVer).
    ASSERT_EQ(CLSIDFromProgID(comtest::kSpotVersionIndependent, &clsid), S_OK);
    EXPECT_EQ(clsid, comtest::CLSID_TestSpot);
    EXPECT_EQ(readDefault(std::string(comtest::kSpotVersionIndependent) + "\\CurVer"), comtest::kSpotProgId);
    const std::string key = "CLSID\\" + comtest::CLSID_TestSpot.toString();
    EXPECT_EQ(readDefault(key), "Test spot");
    EXPECT_EQ(readDefault(key + "\\ProgID"), comtest::kSpotProgId);
    EXPECT_EQ(readDefault(key + "\\TypeLib"), comtest::LIBID_TestServer.toString());
    EXPECT_EQ(readDefault(key + "\\Version"), "5.0");
    EXPECT_EQ(readDefault("TypeLib\\" + comtest::LIBID_TestServer.toString() + "\\5.0"), "TorvekTestLib");
    std::string progId;
    EXPECT_EQ(ProgIDFromCLSID(comtest::CLSID_TestSpot, &progId), S_OK);
    EXPECT_EQ(progId, comtest::kSpotProgId);

    Ptr<IDispatch> spot = createInstance<IDispatch>(comtest::kSpotVersionIndependent);
    ASSERT_TRUE(spot);
    putProperty(spot.get(), comtest::kLongitude, int32_t(503));
    EXPECT_EQ(getProperty(spot.get(), comtest::kLongitude).toInt32(), 503);

    // The category lists the class, through the categories manager as clients ask it.
    Ptr<ICatInformation> cats;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 5, ICatInformation::iid, cats.putVoid()), S_OK);
    Ptr<IEnumCLSID> classes;
    ASSERT_EQ(cats->EnumClassesOfCategories(1, &comtest::CATID_TestDevices, 0, nullptr, classes.put()), S_OK);
    // There is room for three but one is expected: a fetched count of 1 shows that the category
    // lists this class and no other.
    CLSID found[3];
    uint32_t fetched = 0;
    classes->Next(3, found, &fetched);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(found[0], comtest::CLSID_TestSpot);
    char* description = nullptr;
    ASSERT_EQ(cats->GetCategoryDesc(comtest::CATID_TestDevices, 0x409, &description), S_OK);
    EXPECT_STREQ(description, "Torvek test devices");
    // The description is handed to the caller, who frees it with the task allocator.
    CoTaskMemFree(description);

    // Registering again changes nothing.
    std::string once = machineStore();
    ASSERT_EQ(runTool("--root " + root.path().string() + " " + TORVEK_TEST_SERVER), 0);
    // Comparing the full text also catches a duplicated or reordered entry, which single key
    // lookups would miss.
    EXPECT_EQ(machineStore(), once);

    ASSERT_EQ(runTool("-u --root " + root.path().string() + " " + TORVEK_TEST_SERVER), 0);
    EXPECT_EQ(CLSIDFromProgID(comtest::kSpotProgId, &clsid), CO_E_CLASSSTRING);
    Ptr<IDispatch> none;
    // The server library is still loaded here, since spot keeps an object of it alive. Creation
    // must fail all the same: the stored registration decides, not what happens to be in memory.
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, none.putVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(readDefault("TypeLib\\" + comtest::LIBID_TestServer.toString()), "<missing>");
    EXPECT_TRUE(classesOfCategory(comtest::CATID_TestDevices).empty());
    // The object made before keeps working: its library stays loaded.
    EXPECT_EQ(getProperty(spot.get(), comtest::kLongitude).toInt32(), 503);
}

// The file of one of the build's server targets, from the list ctest hands every test that creates
// classes ("<target>\t<file>" a line); "" when it is not listed.
std::string serverFile(const std::string& target) {
    // An unset variable, an unreadable list and an unlisted target all give "", which the caller
    // reports as a missing target.
    const char* listed = std::getenv("TORVEK_TEST_SERVERS");
    if (!listed) return {};
    std::ifstream in(listed);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // The whole text before the tab has to equal the target, so a line for "Street" does not
        // answer for "StreetDir".
        if (tab != std::string::npos && line.compare(0, tab, target) == 0 && tab == target.size())
            return line.substr(tab + 1);
    }
    return {};
}

// The type-library keys ("TypeLib\{libid}\<version>") whose name is `name`.
std::vector<std::string> typeLibKeysNamed(const std::string& name) {
    // Walks two levels, library ids and then the versions below each, and compares the default
    // value of every version key with the name. A library recorded under two versions with the
    // same name gives two entries, which is why the caller checks for exactly one.
    std::vector<std::string> found;
    registry::Key libraries;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, "TypeLib", registry::KEY_READ, libraries) !=
        registry::ERROR_SUCCESS)
        return found;
    std::string libid;
    for (uint32_t i = 0; libraries.enumKey(i, libid) == registry::ERROR_SUCCESS; ++i) {
        registry::Key library;
        // A library that cannot be opened is passed over, and the walk goes on with the next id.
        if (registry::openKey(registry::HKEY_CLASSES_ROOT, "TypeLib\\" + libid, registry::KEY_READ, library) !=
            registry::ERROR_SUCCESS)
            continue;
        std::string version;
        for (uint32_t j = 0; library.enumKey(j, version) == registry::ERROR_SUCCESS; ++j) {
            const std::string key = "TypeLib\\" + libid + "\\" + version;
            if (readDefault(key) == name) found.push_back(key);
        }
    }
    return found;
}

// Takes each module through a full cycle of registering, checking the keys and unregistering
// before the next one starts. All modules share one root, so anything left behind by one would
// still be there for those after it.
TEST(ClassRegistry, DirectoryModulesRecordTheirTypeLibrariesAndTakeThemAway) {
    struct Row {
        const char* target;
        const char* library;
        const char* progId;  // one class of the module
    } rows[] = {
        {"StreetDir", "STREETDIRLib", "SpotDirectoryService.StreetDirectory.1"},
        {"VenueDir", "VENUEDIRLib", "SpotDirectoryService.VenueDirectory.1"},
        {"RecordDir", "RECORDDIRLib", "SpotDirectoryService.RecordDirectory.1"},
        {"DeskDir", "DESKDIRLib", "SpotDirectoryService.DeskDirectory.1"},
        {"DiskDir", "DISKDIRLib", "SpotDirectoryService.DiskDirectory.1"},
        {"EmptyDir", "EMPTYDIRLib", "SpotDirectoryService.EmptyDirectory.1"},
        {"OnlineDir", "OnlineDirLib", "SpotDirectoryService.TownPageDirectory.1"},
        {"RecentDir", "RECENTDIRLib", "SpotDirectoryService.RecentDirectory.1"},
    };
    FreshRoot root;
    std::vector<std::string> libids;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        const std::string module = serverFile(row.target);
        ASSERT_FALSE(module.empty()) << "the build's server list ($TORVEK_TEST_SERVERS) names no " << row.target;
        ASSERT_EQ(runTool("--root " + root.path().string() + " " + module), 0);
        const std::vector<std::string> keys = typeLibKeysNamed(row.library);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_TRUE(keys[0].ends_with("\\1.0")) << keys[0];
        EXPECT_EQ(fs::weakly_canonical(readDefault(keys[0] + "\\0\\linux")), fs::weakly_canonical(module));
        EXPECT_EQ(readDefault(keys[0] + "\\FLAGS"), "0");
        // Cuts off the version: "TypeLib\{libid}\1.0" becomes "TypeLib\{libid}". The shorter key
        // is needed below to check that the library's own key goes away too, not just its version.
        libids.push_back(keys[0].substr(0, keys[0].rfind('\\')));
        // The class key is the directory's own: it names no type library.
        const std::string clsid = readDefault(std::string(row.progId) + "\\CLSID");
        // readDefault answers "<missing>" for an absent key, so the text must parse as an id
        // before key paths are built from it.
        ASSERT_TRUE(GUID::parse(clsid)) << clsid;
        EXPECT_TRUE(classesRootKeyExists("CLSID\\" + clsid + "\\InprocServer32"));
        EXPECT_FALSE(classesRootKeyExists("CLSID\\" + clsid + "\\TypeLib"));

        ASSERT_EQ(runTool("-u --root " + root.path().string() + " " + module), 0);
        EXPECT_TRUE(typeLibKeysNamed(row.library).empty());
        EXPECT_FALSE(classesRootKeyExists(libids.back()));
        EXPECT_FALSE(classesRootKeyExists("CLSID\\" + clsid));
    }
    // Each module is removed before the next is registered, so two modules sharing an id would
    // pass every check in the loop. Sorting puts equal ids side by side, where adjacent_find sees
    // them.
    std::sort(libids.begin(), libids.end());
    EXPECT_EQ(std::adjacent_find(libids.begin(), libids.end()), libids.end());  // a library id each
}

TEST(ClassRegistry, ServerIsNeverLoadedFromARelativePath) {
    FreshRoot root;
    const CLSID clsid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000E9}");
    // Covers a bare file name, one starting with "./" and an empty path. The first two name a real
    // library, so a refusal is due to the form of the path and not to a wrong name.
    for (std::string path : {fs::path(TORVEK_TEST_SERVER).filename().string(),
                             "./" + fs::path(TORVEK_TEST_SERVER).filename().string(), std::string("")}) {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid.toString() + "\\InprocServer32",
                                      registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        key.setString("", path);
        setenv("LD_LIBRARY_PATH", fs::path(TORVEK_TEST_SERVER).parent_path().c_str(), 1);
        Ptr<IUnknown> p;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.putVoid());
        // An empty path counts as no registration at all, while a relative one counts as a library
        // that was not found.
        EXPECT_EQ(hr, path.empty() ? REGDB_E_CLASSNOTREG : CO_E_DLLNOTFOUND) << path;
        EXPECT_FALSE(p);
    }
    unsetenv("LD_LIBRARY_PATH");
}

TEST(ClassRegistry, FactoriesRefuseAggregationAndBadProgIds) {
    // Aggregation is refused whatever the outer object is, so an instance of another test class
    // serves.
    Ptr<IUnknown> outer = createInstance<IUnknown>(comtest::kPointProgId);
    Ptr<IUnknown> p;
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestSpot, outer.get(), CLSCTX_INPROC_SERVER, IUnknown::iid, p.putVoid()),
              CLASS_E_NOAGGREGATION);
    Ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(comtest::CLSID_TestSpot, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               factory.putVoid()),
              S_OK);
    // Asks the factory directly as well, so the refusal is checked on both routes to an object.
    EXPECT_EQ(factory->CreateInstance(outer.get(), IUnknown::iid, p.putVoid()), CLASS_E_NOAGGREGATION);
    CLSID clsid;
    // The second entry is a key path around an id, not an id: only the bare text form, as on the
    // last line of this test, is accepted in place of a ProgID.
    for (const char* bad : {"", "CLSID\\{5E7A4C20-3333-4D2B-9A50-0000000000E1}", "No.Such.Class", "{not a guid}"})
        EXPECT_EQ(CLSIDFromProgIDOrString(bad, &clsid), CO_E_CLASSSTRING) << bad;
    EXPECT_EQ(CLSIDFromProgIDOrString(comtest::CLSID_TestSpot.toString(), &clsid), S_OK);
}

// The registered server's object does not answer to this interface, so asking for it tells which
// factory made an object.
struct IAnswer : IUnknown {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000EA}");
};
struct Answer : Object<Answer, IAnswer> {};

TEST(ClassRegistry, ProcessClassObjectsComeFirst) {
    Ptr<IClassFactory> factory = makeClassFactory<Answer>();
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(comtest::CLSID_TestSpot, factory.get(), CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
    Ptr<IUnknown> p;
    // Success proves that the factory registered in the process was used although the store names
    // a server for the same class.
    ASSERT_EQ(CoCreateInstance(comtest::CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IAnswer::iid, p.putVoid()), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revocation; the second finds nothing under it.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    // With the process factory gone the stored server is used again, and its object has no
    // IAnswer.
    EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IAnswer::iid, p.putVoid()),
              E_NOINTERFACE);
}

TEST(ClassRegistry, UnusedServersUnloadOnlyWhenNothingIsAlive) {
    Ptr<IDispatch> spot = createInstance<IDispatch>(comtest::kSpotProgId);
    // A count of 1 needs every object that earlier tests made from this library in the process to
    // be released.
    EXPECT_EQ(call(spot.get(), comtest::kObjectCount).toInt32(), 1);
    CoFreeUnusedLibraries();
    // RTLD_NOLOAD yields a handle only if the library is loaded already, so looking does not load
    // it.
    void* still = dlopen(TORVEK_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);  // still loaded
    if (still) dlclose(still);   // (the look took a reference of its own)
    // Drops the only object; the same CoFreeUnusedLibraries call that kept the library before must
    // now unload it.
    spot = nullptr;
    CoFreeUnusedLibraries();
    void* handle = dlopen(TORVEK_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle) dlclose(handle);
    // And it loads again on demand.
    EXPECT_TRUE(createInstance<IDispatch>(comtest::kSpotProgId));
}

}  // namespace
