// The SidePanes module as the build registered it: its registry entries, its bands made by ProgID
// and found through the band category, unregistering and registering again, the unload answer and
// the exported coordinate texts.
#include "appservices/coordinate_text_core.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/command_target.h"
#include "platform/com/input_object.h"
#include "platform/com/object_with_site.h"
#include "programkit/object_model.h"
#include "sidepanes/sidepanes_ids.h"
#include "testing/classes_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>

namespace {

using namespace sidepanes;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

// What the registry should hold for one band. All fields are compared as text, so bitmap is a
// number kept as a string: it is joined to the module's path, as in path + ", 107".
struct BandRow {
    com::CLSID clsid;
    const char* progId;
    const char* versionIndependent;
    const char* help;
    const char* displayName;
    const char* bitmap;
};
// One row for each band class. The loops do not depend on the order, but the test that registers
// again expects exactly 3 classes in the category, so a fourth band needs a row here and a new
// count there.
const BandRow kBands[] = {
    {CLSID_SearchBand, kSearchBandProgId, "qRC.Torvek.Bands.SearchBand", "qRC SearchBand Class", "検索", "110"},
    {CLSID_FolderBand, kFolderBandProgId, "qRC.Torvek.Bands.FolderBand", "qRC FolderBand Class", "フォルダ", "107"},
    {CLSID_DatabaseBand, kDatabaseBandProgId, "qRC.Torvek.Bands.DatabaseBand", "qRC DatabaseBand Class", "データベース",
     "102"},
};

// The path ends at the class id, so callers add a subkey with its own leading backslash.
std::string key(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

// Follows the names in both directions: ProgID to class id, version independent name to current
// ProgID, and class id back to both. The trace names the band because a failed EXPECT lets the
// loop run on to the next one.
TEST(SidePanesModule, RegistersEachBandWithItsNamesControlEntriesAndCategory) {
    for (const auto& b : kBands) {
        SCOPED_TRACE(b.progId);
        EXPECT_EQ(classesRootValue(b.progId), b.help);
        EXPECT_EQ(classesRootValue(std::string(b.progId) + "\\CLSID"), b.clsid.toString());
        EXPECT_EQ(classesRootValue(b.progId, "DisplayName"), b.displayName);
        EXPECT_EQ(classesRootValue(b.progId, "Description"), "");
        EXPECT_EQ(classesRootValue(b.versionIndependent), b.help);
        EXPECT_EQ(classesRootValue(std::string(b.versionIndependent) + "\\CurVer"), b.progId);
        EXPECT_EQ(classesRootValue(std::string(b.versionIndependent) + "\\CLSID"), b.clsid.toString());
        const std::string k = key(b.clsid);
        EXPECT_EQ(classesRootValue(k), b.help);
        EXPECT_EQ(classesRootValue(k + "\\ProgID"), b.progId);
        EXPECT_EQ(classesRootValue(k + "\\VersionIndependentProgID"), b.versionIndependent);
        EXPECT_TRUE(classesRootKeyExists(k + "\\Programmable"));
        EXPECT_TRUE(classesRootKeyExists(k + "\\Control"));
        EXPECT_TRUE(classesRootKeyExists(k + "\\Insertable"));
        EXPECT_EQ(classesRootValue(k + "\\InprocServer32", "ThreadingModel"), "Apartment");
        const auto path = classesRootValue(k + "\\InprocServer32");
        // Fatal, because the toolbox entry below is built from *path, which must not be read when
        // the value is absent.
        ASSERT_TRUE(path);
        EXPECT_EQ(classesRootValue(k + "\\ToolboxBitmap32"), *path + ", " + b.bitmap);
        EXPECT_EQ(classesRootValue(k + "\\MiscStatus"), "0");
        EXPECT_EQ(classesRootValue(k + "\\MiscStatus\\1"), "131473");
        EXPECT_EQ(classesRootValue(k + "\\TypeLib"), LIBID_SIDEPANESLib.toString());
        EXPECT_EQ(classesRootValue(k + "\\Version"), "5.0");
        EXPECT_TRUE(classesRootKeyExists(k + "\\Implemented Categories\\" + CATID_TorvekExplorerBand.toString()));
    }
    // Outside the loop because the bands share one category, whose text is stored once under the
    // value name 409.
    EXPECT_EQ(classesRootValue("Component Categories\\" + CATID_TorvekExplorerBand.toString(), "409"),
              "qRC Torvek Explorer Band");
}

TEST(SidePanesModule, EachBandIsMadeByProgIdAndFoundThroughTheCategory) {
    // Taken before this test makes a band, so finding one does not depend on an instance. Bands
    // are looked up one by one instead of being counted, so further classes in the category would
    // not disturb this test.
    const auto listed = com::classesOfCategory(CATID_TorvekExplorerBand);
    for (const auto& b : kBands) {
        SCOPED_TRACE(b.progId);
        EXPECT_NE(std::find(listed.begin(), listed.end(), b.clsid), listed.end());
        auto band = com::createInstance<torvek::ITKExplorerBand>(b.progId);
        ASSERT_TRUE(band);
        EXPECT_TRUE(band.query<com::IObjectWithSite>());
        EXPECT_TRUE(band.query<com::IInputObject>());
        EXPECT_TRUE(band.query<com::IOleCommandTarget>());
        // No site: nothing to hand out, and E_POINTER before that.
        auto withSite = band.query<com::IObjectWithSite>();
        EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, nullptr), com::E_POINTER);
        // Starts non-null, so the null found afterwards must have been written by GetSite, which
        // clears the pointer even when it fails.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, &out), com::E_FAIL);
        EXPECT_EQ(out, nullptr);
        // A band without a window has no focus.
        EXPECT_EQ(band.query<com::IInputObject>()->HasFocusIO(), com::S_FALSE);
    }
}

using ServerFn = com::HRESULT (*)();

// The path is read first because unregistering deletes the key that holds it. One module handle
// serves both calls, and registering at the end puts back the entries that the other tests look
// up.
TEST(SidePanesModule, UnregisteringRemovesTheBandsButKeepsTheCategory) {
    const auto path = classesRootValue(key(CLSID_FolderBand) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // Looked up by their plain names, so the module has to export both with C linkage and without
    // parameters; the casts check neither.
    auto unregister = reinterpret_cast<ServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto reg = reinterpret_cast<ServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_TRUE(unregister && reg);
    ASSERT_EQ(unregister(), com::S_OK);
    for (const auto& b : kBands) {
        com::CLSID clsid;
        EXPECT_NE(com::CLSIDFromProgID(b.progId, &clsid), com::S_OK);
        EXPECT_FALSE(classesRootKeyExists(key(b.clsid)));
        EXPECT_FALSE(classesRootKeyExists(b.versionIndependent));
    }
    // The category's own key is separate from the mark each band keeps below its class key. The
    // marks go with the class keys, which leaves a category with its text and no members.
    EXPECT_EQ(classesRootValue("Component Categories\\" + CATID_TorvekExplorerBand.toString(), "409"),
              "qRC Torvek Explorer Band");
    // Holds while no other module has a class in this category; the same goes for the exact 3
    // after registering again.
    EXPECT_TRUE(com::classesOfCategory(CATID_TorvekExplorerBand).empty());
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::classesOfCategory(CATID_TorvekExplorerBand).size(), 3u);
    EXPECT_EQ(classesRootValue(kFolderBandProgId, "DisplayName"), "フォルダ");
    ::dlclose(module);
}

TEST(SidePanesModule, CanUnloadOnlyWhenNoBandIsAlive) {
    auto band = com::createInstance<torvek::ITKExplorerBand>(kDatabaseBandProgId);
    const auto path = classesRootValue(key(CLSID_DatabaseBand) + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Opening the registered path of a library that is already loaded gives a handle to that same
    // image, so the question below goes to the module that made the band.
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<ServerFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(canUnload(), com::S_FALSE);
    // Drops the test's reference while the module is still open: the answer turns from S_FALSE to
    // S_OK, and the band's code is still mapped when its last release runs.
    band = nullptr;
    EXPECT_EQ(canUnload(), com::S_OK);
    ::dlclose(module);
}

TEST(SidePanesModule, ExportsTheCoordinateTextsByName) {
    const auto path = classesRootValue(key(CLSID_DatabaseBand) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    using Format = std::string (*)(int32_t);
    using Convert = int32_t (*)(const char*);
    // Pairs two exports with the axis and unit that make the shared coordinate functions act the
    // same. The names without a number and those with 10 both go with tenths, those with 256 with
    // Units256.
    struct Row {
        const char* format;
        const char* convert;
        coordtext::Axis axis;
        coordtext::FractionUnit unit;
    };
    using coordtext::Axis;
    using coordtext::FractionUnit;
    // These are mangled C++ names, which carry the namespace, the function name and the parameter
    // types. Renaming a function or changing its parameter makes dlsym return null, and the fatal
    // check in the loop stops the test.
    const Row rows[] = {
        {"_ZN9sidepanes23InternalFormatLongitudeB5cxx11Ei", "_ZN9sidepanes24InternalConvertLongitudeEPKc",
         Axis::Longitude, FractionUnit::Tenths},
        {"_ZN9sidepanes25InternalFormatLongitude10B5cxx11Ei", "_ZN9sidepanes26InternalConvertLongitude10EPKc",
         Axis::Longitude, FractionUnit::Tenths},
        {"_ZN9sidepanes26InternalFormatLongitude256B5cxx11Ei", "_ZN9sidepanes27InternalConvertLongitude256EPKc",
         Axis::Longitude, FractionUnit::Units256},
        {"_ZN9sidepanes22InternalFormatLatitudeB5cxx11Ei", "_ZN9sidepanes23InternalConvertLatitudeEPKc", Axis::Latitude,
         FractionUnit::Tenths},
        {"_ZN9sidepanes24InternalFormatLatitude10B5cxx11Ei", "_ZN9sidepanes25InternalConvertLatitude10EPKc",
         Axis::Latitude, FractionUnit::Tenths},
        {"_ZN9sidepanes25InternalFormatLatitude256B5cxx11Ei", "_ZN9sidepanes26InternalConvertLatitude256EPKc",
         Axis::Latitude, FractionUnit::Units256},
    };
    // 139 degrees, 45 minutes, 12 seconds and 100/256 of a second, counted in 1/256 seconds:
    // 128796772, which fits an int32_t. 100/256 is not a whole number of tenths, so the two units
    // have different fractions to write.
    const int32_t value = 139 * 3600 * 256 + 45 * 60 * 256 + 12 * 256 + 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        auto format = reinterpret_cast<Format>(::dlsym(module, r.format));
        auto convert = reinterpret_cast<Convert>(::dlsym(module, r.convert));
        ASSERT_TRUE(format && convert);
        const std::string text = format(value);
        // The expected text comes from the functions linked into the test, so this checks that the
        // exports agree with them, not what the text looks like. The way back is compared likewise
        // and not with value, since tenths cannot carry 100/256 exactly.
        EXPECT_EQ(text, coordtext::formatCoordinate(value, r.axis, r.unit));
        EXPECT_EQ(convert(text.c_str()), coordtext::convertCoordinate(text.c_str(), r.axis, r.unit));
    }
    ::dlclose(module);
}

}  // namespace
