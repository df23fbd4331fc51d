// The CoreBag server library as the build registered it, and as it removes itself.
#include "corebag/tests/corebag_test_support.h"
#include "platform/com/categories.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

using namespace corebag;
using namespace corebag_testing;

namespace {

// Checks the CoreBag server library against the registry and through its exported functions. A
// table of classes drives the registration test, which compares the registry with it and creates
// an object from each class id, and the unregistering test, which looks for the same classes and
// finds them gone. Both tests that open the library take its path from the registry, so the
// classes have to be registered when they start. For that reason the unregistering test registers
// the library again before it ends.
struct Registered {
    com::CLSID clsid;
    const char* progId;
    const char* description;
};
const Registered kClasses[] = {
    {CLSID_CoreBagObject, "qRC.Cartix.Core.CoreBagObject", "qRC CoreBagObject Class"},
    {CLSID_ObjectCollection, "qRC.Cartix.Core.ObjectCollection", "qRC ObjectCollection Class"},
    {CLSID_VariantCollection, "qRC.Cartix.Core.VariantCollection", "qRC VariantCollection Class"},
    {CLSID_StringCollection, "qRC.Cartix.Core.StringCollection", "qRC StringCollection Class"},
};

TEST(CoreBagModule, EveryClassIsRegisteredAndCreatedByProgId) {
    for (const Registered& c : kClasses) {
        // The versioned name is the table's name with ".5" added, for example
        // "qRC.Cartix.Core.StringCollection.5". Both forms have to lead to the same class id and
        // description.
        const std::string versioned = std::string(c.progId) + ".5";
        for (const std::string& progId : {versioned, std::string(c.progId)}) {
            com::CLSID clsid;
            ASSERT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
            EXPECT_EQ(clsid, c.clsid);
            EXPECT_EQ(classesRootString(progId), c.description);
        }
        EXPECT_EQ(classesRootString(c.progId, ""), c.description);
        // CurVer leads from the plain name to the versioned one; ProgID and
        // VersionIndependentProgID under the class id lead back to both.
        EXPECT_EQ(classesRootString(std::string(c.progId) + "\\CurVer"), versioned);
        const std::string key = "CLSID\\" + c.clsid.toString();
        EXPECT_EQ(classesRootString(key), c.description);
        EXPECT_EQ(classesRootString(key + "\\ProgID"), versioned);
        EXPECT_EQ(classesRootString(key + "\\VersionIndependentProgID"), c.progId);
        EXPECT_EQ(classesRootString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(classesRootString(key + "\\TypeLib"), LIBID_COREBAGLib.toString());
        EXPECT_EQ(classesRootString(key + "\\Version"), "5.0");
        // Programmable only has to exist: "<no key>" is what the helper gives for a missing key,
        // so any other answer will do.
        EXPECT_NE(classesRootString(key + "\\Programmable"), "<no key>");
        auto scripting = com::classesOfCategory(CATID_SafeForScripting);
        auto initialising = com::classesOfCategory(CATID_SafeForInitializing);
        EXPECT_NE(std::find(scripting.begin(), scripting.end(), c.clsid), scripting.end());
        EXPECT_NE(std::find(initialising.begin(), initialising.end(), c.clsid), initialising.end());
        auto object = corebag_testing::create<com::IUnknown>(c.clsid);
        // Creation asks for IUnknown only, so this query is what shows that the collections, too,
        // can be used as bags.
        EXPECT_TRUE(object.query<ICoreBag>());
    }
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_COREBAGLib.toString() + "\\5.0"), "COREBAGLib");
}

TEST(CoreBagModule, CanUnloadOnlyWithoutLiveObjects) {
    std::string path = classesRootString("CLSID\\" + CLSID_CoreBagObject.toString() + "\\InprocServer32");
    // dlopen gives the instance already in the process when the same library is opened again, so
    // the function looked up here answers for the objects created below.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    {
        // The block ends the bag's life before the second call. A reference held past it would
        // keep the answer at S_FALSE.
        auto bag = corebag_testing::create<ICoreBag>(CLSID_CoreBagObject);
        EXPECT_EQ(canUnload(), com::S_FALSE);
    }
    EXPECT_EQ(canUnload(), com::S_OK);
    ::dlclose(module);
}

TEST(CoreBagModule, UnregisteringRemovesTheClassesButNotTheClsidKey) {
    // The path is read first because unregistering deletes the key it comes from. The open handle
    // still reaches DllRegisterServer afterwards.
    std::string path = classesRootString("CLSID\\" + CLSID_CoreBagObject.toString() + "\\InprocServer32");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_EQ(unregister(), com::S_OK);
    for (const Registered& c : kClasses) {
        com::CLSID clsid;
        EXPECT_EQ(com::CLSIDFromProgID(std::string(c.progId) + ".5", &clsid), com::CO_E_CLASSSTRING);
        EXPECT_EQ(classesRootString("CLSID\\" + c.clsid.toString()), "<no key>");
    }
    // CLSID is the parent key of every registered class, those of other servers included, so only
    // the subkeys may go.
    EXPECT_NE(classesRootString("CLSID"), "<no key>");
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_COREBAGLib.toString()), "<no key>");
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Core.StringCollection.5", &clsid), com::S_OK);
    ::dlclose(module);
}

}  // namespace
