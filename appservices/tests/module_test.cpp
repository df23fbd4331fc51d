// The built AppServices server as programs find it: created by ProgID through the build's
// registrations, with the suite's install root recorded by the registration.
#include "testing/classes_root.h"
#include "appservices/app_command.h"
#include "appservices/appservices_interfaces.h"
#include "appservices/file_helpers.h"
#include "appservices/registry_values.h"
#include "platform/com/class_registry.h"
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace appservices;

namespace {

// Looks at the built module from outside: through its registry entries, through objects created by
// ProgID and through symbols found with dlsym. kRows drives both the registration test and the
// unregistration test, so a class added there is checked at both ends. The command object has a
// test of its own because it offers no IDispatch, which each row's object must. None of the tests
// registers the module, so its entries have to be in the store before they run.
struct Row {
    const char* progId;
    com::CLSID clsid;
    const char* description;
    com::IID iid;
};

// Each ProgID here must end in a dot and one digit, since the registration test cuts off two
// characters to get the version-independent name.
const Row kRows[] = {
    {"qRC.Torvek.ProductInfoObject.5", CLSID_ProductInfoObject, "qRC ProductInfoObject Class", IProductInfo2::iid},
    {"qRC.Torvek.SpecialFolderObject.5", CLSID_SpecialFolderObject, "qRC SpecialFolderObject Class", ISpecialFolder::iid},
    {"qRC.Torvek.SharedFolderObject.5", CLSID_SharedFolderObject, "qRC SharedFolderObject Class", ISharedFolder::iid},
    {"qRC.Torvek.TorvekFolderObject.5", CLSID_TorvekFolderObject, "qRC TorvekFolderObject Class", ITorvekFolder::iid},
    {"qRC.Torvek.QuickLaunchObject.5", CLSID_QuickLaunchObject, "qRC QuickLaunchObject Class", IQuickLaunch::iid},
    {"qRC.Torvek.ApplicationInfoObject.5", CLSID_ApplicationInfoObject, "qRC ApplicationInfoObject Class",
     IApplicationInfo::iid},
    {"qRC.Torvek.AboutDialogObject.5", CLSID_AboutDialogObject, "qRC AboutDialogObject Class", IAboutDialog::iid},
    {"qRC.Torvek.CommonSettingsObject.5", CLSID_CommonSettingsObject, "qRC CommonSettingsObject Class",
     ICommonSettings::iid},
    {"qRC.Torvek.HistoryHelper.5", CLSID_HistoryHelper, "qRC HistoryHelper Class", IHistoryHelper::iid},
};

// A missing key or value reads as an empty text, so a comparison with a non-empty expectation
// fails instead of stopping the test.
std::string defaultValue(const std::string& path) { return torvek_testing::classesRootValue(path).value_or(""); }

TEST(AppServicesModule, ClassesAreRegisteredAndCreatedByProgId) {
    for (const Row& row : kRows) {
        const std::string progId = row.progId;
        // Drops the final ".5": "qRC.Torvek.HistoryHelper.5" becomes "qRC.Torvek.HistoryHelper".
        const std::string independent = progId.substr(0, progId.size() - 2);
        for (const std::string& name : {progId, independent}) {
            com::CLSID clsid;
            ASSERT_EQ(com::CLSIDFromProgID(name, &clsid), com::S_OK) << name;
            EXPECT_EQ(clsid, row.clsid) << name;
            EXPECT_EQ(defaultValue(name), row.description);
        }
        // CurVer leads from the version-independent name back to the versioned one, and the CLSID
        // key names both, so the links are checked in both directions.
        EXPECT_EQ(defaultValue(independent + "\\CurVer"), progId);
        const std::string clsidKey = "CLSID\\" + row.clsid.toString();
        EXPECT_EQ(defaultValue(clsidKey), row.description);
        EXPECT_EQ(defaultValue(clsidKey + "\\ProgID"), progId);
        EXPECT_EQ(defaultValue(clsidKey + "\\VersionIndependentProgID"), independent);
        EXPECT_EQ(defaultValue(clsidKey + "\\TypeLib"), LIBID_APPSERVICESLib.toString());
        EXPECT_EQ(defaultValue(clsidKey + "\\Version"), "5.0");
        registry::Key server;
        // The threading model is a named value and defaultValue reads only default values, so the
        // key is opened here.
        ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", registry::KEY_READ, server),
                  registry::ERROR_SUCCESS);
        std::string threading;
        server.getString("ThreadingModel", threading);
        EXPECT_EQ(threading, "Apartment");

        com::Ptr<com::IUnknown> object = com::createInstance<com::IUnknown>(row.progId);
        ASSERT_TRUE(object) << row.progId;
        void* p = nullptr;
        EXPECT_EQ(object->QueryInterface(row.iid, &p), com::S_OK) << row.progId;
        // A successful QueryInterface hands over a counted reference, which must be given back or
        // the object outlives the loop pass. The cast from void* holds because a COM interface
        // begins with the IUnknown methods.
        if (p) static_cast<com::IUnknown*>(p)->Release();
        EXPECT_EQ(object->QueryInterface(com::IDispatch::iid, &p), com::S_OK);
        if (p) static_cast<com::IUnknown*>(p)->Release();
    }
}

TEST(AppServicesModule, TheCommandObjectIsABrowserHelperObject) {
    EXPECT_EQ(defaultValue("qRC.Torvek.BHOs.AppCommand.5"), "AppCommand Class");
    EXPECT_EQ(defaultValue("qRC.Torvek.BHOs.AppCommand\\CurVer"), "qRC.Torvek.BHOs.AppCommand.5");
    registry::Key helpers;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\Browser Helper Objects",
                                registry::KEY_READ, helpers),
              registry::ERROR_SUCCESS);
    std::vector<std::string> listed;
    helpers.subKeyNames(listed);
    EXPECT_NE(std::find(listed.begin(), listed.end(), CLSID_AppCommand.toString()), listed.end());

    auto object = com::createInstance<com::IUnknown>("qRC.Torvek.BHOs.AppCommand.5");
    EXPECT_TRUE(object.query<com::IObjectWithSite>());
    EXPECT_FALSE(object.query<com::IDispatch>());
}

TEST(AppServicesModule, RegistrationRecordsTheDataRootAndTheProgramFolder) {
    EXPECT_EQ(ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "SystemPath"), TORVEK_SYSTEM_DIR);
    auto folders = com::createInstance<ITorvekFolder>("qRC.Torvek.TorvekFolderObject.5");
    com::Bstr base, system, history;
    ASSERT_EQ(folders->get_BaseFolder(base.put()), com::S_OK);
    ASSERT_EQ(folders->get_SystemFolder(system.put()), com::S_OK);
    ASSERT_EQ(folders->get_HistoryFolder(history.put()), com::S_OK);
    // The copied store follows this test's own data root.
    EXPECT_EQ(base.str(), paths::dataDir().string());
    // The history folder lies directly under the data root, while the system folder is fixed at
    // build time and does not move with it.
    EXPECT_EQ(history.str(), (paths::dataDir() / "History").string());
    EXPECT_EQ(system.str(), TORVEK_SYSTEM_DIR);
}

TEST(AppServicesModule, CarriesTheSuitesVersionFacts) {
    version_facts::FixedFileVersion fixed;
    ASSERT_TRUE(GetFixedFileVersion(APPSERVICES_MODULE, fixed));
    // The high 16 bits hold the major version and the low 16 the minor one, so 5.0 is 0x00050000
    // and the shift leaves 5. The minor number is not compared.
    EXPECT_EQ(fixed.fileVersionMS >> 16, 5u);
    std::string description, product;
    EXPECT_TRUE(GetVersionString(APPSERVICES_MODULE, "FileDescription", description));
    EXPECT_FALSE(description.empty());
    EXPECT_TRUE(GetVersionString(APPSERVICES_MODULE, "ProductName", product));
    EXPECT_EQ(product, "Torvek");
}

TEST(AppServicesModule, ExportsItsCoordinateTextFunctions) {
    void* module = ::dlopen(APPSERVICES_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using Convert = int32_t (*)(const char*);
    // dlsym wants the mangled name, here that of appservices::InternalConvertLatitude(const
    // char*). The mangling leaves out the return type, so Convert has to be kept in step with the
    // function by hand; a mismatch would not show up at lookup.
    auto convert = reinterpret_cast<Convert>(::dlsym(module, "_ZN11appservices23InternalConvertLatitudeEPKc"));
    ASSERT_NE(convert, nullptr);
    // 35 degrees 40 minutes 39.5 seconds are 126000 + 2400 + 39.5 = 128439.5 seconds, and the
    // result counts 1/256 seconds: 128439.5 * 256 = 32880512.
    EXPECT_EQ(convert("N35.40.39.5"), 32880512);
    // Only their presence is checked, not their results. A change of name or parameter type
    // changes the mangled name and makes the lookup return null.
    for (const char* name : {"_ZN11appservices26InternalConvertLongitude10EPKc",
                             "_ZN11appservices27InternalConvertLongitude256EPKc",
                             "_ZN11appservices25InternalConvertLatitude10EPKc",
                             "_ZN11appservices26InternalConvertLatitude256EPKc",
                             "_ZN11appservices24InternalConvertLongitudeEPKc"})
        EXPECT_NE(::dlsym(module, name), nullptr) << name;
    ::dlclose(module);
}

TEST(AppServicesModule, UnregisteringRemovesTheClasses) {
    void* module = ::dlopen(APPSERVICES_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(unregister, nullptr);
    ASSERT_EQ(unregister(), com::S_OK);
    for (const Row& row : kRows) {
        com::CLSID clsid;
        // The lookup itself must fail now, so clsid is not read afterwards. Only the versioned
        // names are tried.
        EXPECT_EQ(com::CLSIDFromProgID(row.progId, &clsid), com::CO_E_CLASSSTRING) << row.progId;
    }
    // Only the command object's own key goes; the list it sat in stays.
    registry::Key key;
    EXPECT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, AppCommand::browserHelperKeyPath(), registry::KEY_READ, key),
              registry::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE,
                                GetProductKeyPath() + "\\Torvek\\Browser Helper Objects", registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    // Where the user's data lies stays known.
    EXPECT_EQ(ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "Path"), "%TORVEK_DATA_DIR%");
    ::dlclose(module);
}

}  // namespace
