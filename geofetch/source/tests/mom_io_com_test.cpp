// The map-disc source as a component: GeoFetch's registration (with the registration tool and
// through its entries), creation by ProgID, late-bound Init, and the IMomIO answers.
#include "geofetch/source/geofetch_module.h"
#include "geofetch/source/mom_io_interface.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace torvek_testing;

// Spelled out rather than taken from the headers, so a changed ProgID or class id in the library
// makes the checks for present keys fail.
constexpr const char* kProgId = "lumvix.Mom.TK2IO";
constexpr const char* kClsid = "{F2652F64-5923-11D1-B92C-008029E4B5DD}";
constexpr const char* kGeoStoreProgId = "lumvix.Mom.ObjectSet";

// Opens the key for reading under HKEY_CLASSES_ROOT. Any failure counts as absent, not only a
// missing key.
bool keyExists(const std::string& path) {
    registry::Key key;
    return registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) == registry::ERROR_SUCCESS;
}

// Runs the registration tool as a separate process on this test's data root, with its output
// thrown away. The result is the status from std::system, 0 when the tool succeeded.
int regsvr(const std::string& args) {
    const std::string command = std::string(TORVEK_REGSVR) + " --root " + dataRoot().string() + " " + args +
                                " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Finds the library through the address of a function it exports, so the tests work on the very
// file this process has loaded.
std::string geoFetchLibrary() {
    return com::modulePathOf(reinterpret_cast<const void*>(&GeoFetchUpdateRegistry));
}

// Takes over the BSTR: the text is copied first and the BSTR freed, so the caller must not use it
// again.
std::string bstrText(com::BSTR s) {
    std::string t(com::bstrView(s));
    com::SysFreeString(s);
    return t;
}

// Gives each test a freshly written map folder with one unit on each of two levels. The builder
// stays a member so that a test can change a setting and write a second folder.
class MomIOComTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CTKPoint256 tokyo(139 * geostore::kUnitsPerDegree, 35 * geostore::kUnitsPerDegree);
        builder.unit(CTKUnitCode(tokyo, 0x08000000));
        // The map's area is the range of its level that holds 0x40000.
        builder.unit(CTKUnitCode(tokyo, 0x40000));
        folder = dataRoot() / "map";
        builder.write(folder);
    }
    com::Ptr<IMomIO> createOpened() {
        com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(kProgId);
        EXPECT_TRUE(com::call(d.get(), 2, com::Variant(folder.string())).toBool());
        com::Ptr<IMomIO> io;
        EXPECT_EQ(d->QueryInterface(IID_IMomIO, io.putVoid()), com::S_OK);
        return io;
    }
    MapFolderBuilder builder;
    fs::path folder;
};

// Walks the whole life of a registered source: register, look up, create, open, query, release,
// unregister. The order matters, because the ProgID lookup and the creation both rely on the keys
// the tool has written.
TEST_F(MomIOComTest, RegisteredWithTheToolCreatedByProgIdAndOpenedLateBound) {
    ASSERT_EQ(regsvr(geoFetchLibrary()), 0);
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_TK2MomIO);
    EXPECT_TRUE(keyExists(kGeoStoreProgId)) << "GeoStore is registered with GeoFetch";
    EXPECT_FALSE(keyExists(std::string("CLSID\\{5AEAE7E2-8751-11D1-B92C-008029E4B5DD}")))
        << "the folder source has no class object";

    com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(kProgId);
    ASSERT_TRUE(d);
    // These ids are part of the contract with late-bound callers; the bare 1 and 2 in the calls
    // below are EnableRaster and Init.
    EXPECT_EQ(com::dispidOf(d.get(), "Init"), 2);
    EXPECT_EQ(com::dispidOf(d.get(), "EnableRaster"), 1);
    // The property starts as true, so writing false and reading it back proves that the put
    // reaches the object.
    EXPECT_TRUE(com::getProperty(d.get(), 1).toBool());
    com::putProperty(d.get(), 1, com::Variant(false));
    EXPECT_FALSE(com::getProperty(d.get(), 1).toBool());
    // A failed Init is reported as a false result, not as an error, and the same object can still
    // be opened by the next call.
    EXPECT_FALSE(com::call(d.get(), 2, com::Variant((dataRoot() / "nowhere").string())).toBool());
    ASSERT_TRUE(com::call(d.get(), 2, com::Variant(folder.string())).toBool());

    com::Ptr<IMomIO> io;
    EXPECT_EQ(IID_IMomIO, com::GUID::parse("{0E819840-52FE-11D1-B92C-008029E4B5DD}").value());
    ASSERT_EQ(d->QueryInterface(IID_IMomIO, io.putVoid()), com::S_OK);
    // One object: the IMomIO part gives back the same identity and the dispinterface.
    com::Ptr<com::IUnknown> a, b;
    ASSERT_EQ(d->QueryInterface(com::IUnknown::iid, a.putVoid()), com::S_OK);
    ASSERT_EQ(io->QueryInterface(com::IUnknown::iid, b.putVoid()), com::S_OK);
    // COM promises equal pointers only for IUnknown, so identity is tested on a and b and not on d
    // and io.
    EXPECT_EQ(a.get(), b.get());
    com::Ptr<com::IDispatch> back;
    EXPECT_EQ(io->QueryInterface(DIID_ITK2MomIO, back.putVoid()), com::S_OK);

    // One variable serves several calls; bstrText frees each text before the next call overwrites
    // the pointer.
    com::BSTR text = nullptr;
    ASSERT_EQ(io->GetCopyright(&text), com::S_OK);
    const std::string copyright = bstrText(text);
    ASSERT_FALSE(copyright.empty());
    EXPECT_EQ(copyright.back(), '.');
    ASSERT_EQ(io->GetTitle(&text), com::S_OK);
    EXPECT_EQ(bstrText(text), "Test map");
    ASSERT_EQ(io->GetPathName(&text), com::S_OK);
    EXPECT_EQ(bstrText(text), folder.string());
    uint32_t drive = 99;
    ASSERT_EQ(io->GetDriveType(&drive), com::S_OK);
    EXPECT_EQ(drive, CTK2MomIO::SystemDriveType(folder.string()));
    int32_t type = -5;
    ASSERT_EQ(io->GetDataType(&type), com::S_OK);
    EXPECT_EQ(type, momioTorvek);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method that returns S_OK without
    // writing its answer is caught. The flag is set back to 7 before each call for the same
    // reason.
    com::VARIANT_BOOL flag = 7;
    ASSERT_EQ(io->CanCreateChild(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);
    flag = 7;
    ASSERT_EQ(io->HasNetwork(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);
    flag = 7;
    ASSERT_EQ(io->NowUsing(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);
    uint32_t mask = 0;
    ASSERT_EQ(io->GetUnitMask(&mask), com::S_OK);
    EXPECT_EQ(mask, 0x11100000u);

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(io->GetArea(&left, &top, &right, &bottom), com::S_OK);
    // Steps down from the interface to the C++ object to compare both GetArea methods. The static
    // casts are unchecked and hold only because this ProgID creates a CTK2MomIO.
    const CMomRectangle area = static_cast<CTK2MomIO*>(static_cast<XMomIO*>(io.get()))->GetArea();
    ASSERT_NE(area.GetAnchor(), nullptr);
    // The anchor is expected at the lower left corner: left and bottom come straight from it,
    // while right and top add the size. Y grows upwards, so top is the larger value.
    EXPECT_EQ(left, area.GetAnchor()->Get256X(12500));
    EXPECT_EQ(bottom, area.GetAnchor()->Get256Y(12500));
    EXPECT_EQ(right, left + area.GetSize()->Get256Width(12500));
    EXPECT_EQ(top, bottom + area.GetSize()->Get256Height(12500));
    EXPECT_LT(left, right);
    EXPECT_LT(bottom, top);

    // Every reference is dropped before the classes are unregistered, so no object from this test
    // outlives its registration.
    d.reset();
    a.reset();
    b.reset();
    back.reset();
    io.reset();
    ASSERT_EQ(regsvr("-u " + geoFetchLibrary()), 0);
    EXPECT_FALSE(keyExists(kProgId));
    EXPECT_FALSE(keyExists(std::string("CLSID\\") + kClsid));
    EXPECT_FALSE(keyExists(kGeoStoreProgId)) << "GeoStore is unregistered with GeoFetch";
}

// Init is never called here. The closed source still answers S_OK for title, mask and use, and
// only the area fails.
TEST_F(MomIOComTest, AClosedSourceAnswersNoneNoMaskAndNoArea) {
    auto source = com::make<CTK2MomIO>();
    // The cast picks the IMomIO part without adding a reference, so source must outlive io.
    IMomIO* io = static_cast<XMomIO*>(source.get());
    com::BSTR text = nullptr;
    ASSERT_EQ(io->GetTitle(&text), com::S_OK);
    EXPECT_EQ(bstrText(text), "None");
    uint32_t mask = 5;
    ASSERT_EQ(io->GetUnitMask(&mask), com::S_OK);
    EXPECT_EQ(mask, 0u);
    com::VARIANT_BOOL flag = 7;
    ASSERT_EQ(io->NowUsing(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    // Four different start values show that the failing call wrote to none of the edges.
    int32_t left = 1, top = 2, right = 3, bottom = 4;
    EXPECT_EQ(io->GetArea(&left, &top, &right, &bottom), com::E_FAIL);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(right, 3);
    EXPECT_EQ(bottom, 4);
}

// The source is opened first because a closed one answers E_FAIL for its area anyway, which would
// hide a missing pointer check.
TEST_F(MomIOComTest, NullOutPointersGiveFail) {
    auto source = com::make<CTK2MomIO>();
    ASSERT_TRUE(source->Init(folder.c_str()));
    IMomIO* io = static_cast<XMomIO*>(source.get());
    int32_t v = 0;
    EXPECT_EQ(io->GetCopyright(nullptr), com::E_FAIL);
    EXPECT_EQ(io->GetTitle(nullptr), com::E_FAIL);
    EXPECT_EQ(io->GetDriveType(nullptr), com::E_FAIL);
    EXPECT_EQ(io->GetDataType(nullptr), com::E_FAIL);
    EXPECT_EQ(io->CanCreateChild(nullptr), com::E_FAIL);
    EXPECT_EQ(io->GetPathName(nullptr), com::E_FAIL);
    EXPECT_EQ(io->HasNetwork(nullptr), com::E_FAIL);
    EXPECT_EQ(io->NowUsing(nullptr), com::E_FAIL);
    EXPECT_EQ(io->GetUnitMask(nullptr), com::E_FAIL);
    // One pointer is null at a time, so each of the four checks is proved separately.
    EXPECT_EQ(io->GetArea(nullptr, &v, &v, &v), com::E_FAIL);
    EXPECT_EQ(io->GetArea(&v, nullptr, &v, &v), com::E_FAIL);
    EXPECT_EQ(io->GetArea(&v, &v, nullptr, &v), com::E_FAIL);
    EXPECT_EQ(io->GetArea(&v, &v, &v, nullptr), com::E_FAIL);
}

TEST_F(MomIOComTest, WithoutUnitSizeTableNoCutOutIsOffered) {
    // Writes a second map that differs from the fixture's only in lacking the unit size table; the
    // first folder stays as it was.
    builder.writeUnitSizeTable = false;
    builder.write(dataRoot() / "nosize");
    auto source = com::make<CTK2MomIO>();
    ASSERT_TRUE(source->Init((dataRoot() / "nosize").c_str()));
    IMomIO* io = static_cast<XMomIO*>(source.get());
    com::VARIANT_BOOL flag = 7;
    ASSERT_EQ(io->CanCreateChild(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    // The source itself is passed as the unit, so the argument is a live object and the failure
    // does not come from a null pointer.
    EXPECT_EQ(io->IsDataAvailable(static_cast<XMomIO*>(source.get()), &flag), com::E_FAIL);
    com::VARIANT units{};
    // The type says array of objects, but the zeroed VARIANT carries no array. That gives
    // E_INVALIDARG, whereas the VT_I4 value further down has the wrong type altogether and gives
    // E_FAIL.
    units.vt = com::VT_ARRAY | com::VT_UNKNOWN;
    int32_t space = -1;
    EXPECT_EQ(io->GetDiskSpace(units, momioDepthAll, com::VARIANT_FALSE, &space), com::E_INVALIDARG);
    EXPECT_EQ(space, -1);
    com::BSTR dest = com::SysAllocString((dataRoot() / "child").c_str());
    EXPECT_EQ(io->CreateChild(units, dest, momioDepthAll, 0), com::E_INVALIDARG);
    com::VARIANT wrong{};
    wrong.vt = com::VT_I4;
    EXPECT_EQ(io->CreateChild(wrong, dest, momioDepthAll, 0), com::E_FAIL);
    com::SysFreeString(dest);
    com::BSTR empty = com::SysAllocString("");
    EXPECT_EQ(io->CreateChild(units, empty, momioDepthAll, 0), com::E_FAIL);
    com::SysFreeString(empty);
    // None of the refused calls may leave a destination folder behind.
    EXPECT_FALSE(fs::exists(dataRoot() / "child"));
}

// A placement code with the four edges expected for it.
struct PlacementCase {
    uint32_t placement;
    int32_t left, top, right, bottom;
};

// The low hex digit places the box across, the high one upwards: 0 starts at the anchor, 1 centres
// on it, 2 ends at it, and 3 leaves no extent. For 0x11, half of 301 is 150 and half of 501 is
// 250, giving 850 to 1150 and 1750 to 2250, so each centred side comes out one unit short. For
// 0x22, the edges are 1000 - 301 = 699 and 2000 - 501 = 1499.
TEST(MomIOArea, EdgesFollowThePlacement) {
    // Anchor (1000, 2000), size 301 x 501 (odd, so halves truncate).
    const PlacementCase cases[] = {
        {0x00, 1000, 2501, 1301, 2000}, {0x01, 850, 2501, 1150, 2000}, {0x02, 699, 2501, 1000, 2000},
        {0x10, 1000, 2250, 1301, 1750}, {0x11, 850, 2250, 1150, 1750}, {0x22, 699, 2000, 1000, 1499},
        {0x20, 1000, 2000, 1301, 1499}, {0x03, 1000, 2501, 1000, 2000}, {0x30, 1000, 2000, 1301, 2000},
    };
    for (const PlacementCase& c : cases) {
        // The trace prints the code in decimal, so a failure at 0x22 is reported as 34.
        SCOPED_TRACE(c.placement);
        CMomRectangle area(new CMomPoint256(1000, 2000), new CMomSize256(301, 501), c.placement);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_EQ(XMomIO::AreaEdges(area, &left, &top, &right, &bottom), com::S_OK);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
    }
    // A default rectangle has neither anchor nor size. The one variable stands in for all four
    // edges, so a write to any of them would change the 9.
    CMomRectangle empty;
    int32_t v = 9;
    EXPECT_EQ(XMomIO::AreaEdges(empty, &v, &v, &v, &v), com::E_FAIL);
    EXPECT_EQ(v, 9);
}

TEST(GeoFetchRegistration, GeoStoreMissingIsNoErrorAndUnregisteringRemovesTheKeys) {
    // Unregistering first gives a known start whatever ran before, and shows that removing keys
    // that may not exist still succeeds.
    ASSERT_EQ(GeoFetchUpdateRegistry(false, GeoStoreLibraryPath()), com::S_OK);
    ASSERT_FALSE(keyExists(kGeoStoreProgId));
    // The path is absolute but no library is there: GeoFetch's own keys are written, GeoStore's
    // step is passed over, and the result is still S_OK.
    EXPECT_EQ(GeoFetchUpdateRegistry(true, (dataRoot() / "lib" / "libGeoStore.so").string()), com::S_OK);
    EXPECT_TRUE(keyExists(kProgId));
    EXPECT_TRUE(keyExists(std::string("CLSID\\") + kClsid + "\\InprocServer32"));
    EXPECT_FALSE(keyExists(kGeoStoreProgId));
    // A path that is not absolute is never searched for.
    EXPECT_EQ(GeoFetchUpdateRegistry(true, "libGeoStore.so"), com::S_OK);
    EXPECT_FALSE(keyExists(kGeoStoreProgId));

    // The same call with the real path does add GeoStore's key, so its absence above was due to
    // the paths. It also shows that registering over existing entries works.
    EXPECT_EQ(GeoFetchUpdateRegistry(true, GeoStoreLibraryPath()), com::S_OK);
    EXPECT_TRUE(keyExists(kGeoStoreProgId));
    EXPECT_EQ(GeoFetchUpdateRegistry(false, GeoStoreLibraryPath()), com::S_OK);
    EXPECT_FALSE(keyExists(kProgId));
    EXPECT_FALSE(keyExists(std::string("CLSID\\") + kClsid));
    EXPECT_FALSE(keyExists(kGeoStoreProgId));
}

TEST(GeoFetchRegistration, AStoreThatCannotBeWrittenGivesTheClassError) {
    // A folder where the store's file should be: nothing can be read or written there.
    const fs::path store = registry::storePath(registry::HKEY_CLASSES_ROOT);
    // The file has to go first, since a directory cannot be created where a plain file stands.
    fs::remove(store);
    fs::create_directories(store);
    // The type library's result is ignored, so this error comes from writing the class entries,
    // and GeoStore's own registration is not reached.
    EXPECT_EQ(GeoFetchUpdateRegistry(true, GeoStoreLibraryPath()), com::SELFREG_E_CLASS);
}

TEST(GeoFetchServer, ServesOnlyTheMapDiscSourceAndUnloadsWhenNothingIsAlive) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process. It still counts as
    // an open, which the dlclose at the end balances.
    void* library = dlopen(geoFetchLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto getClassObject = reinterpret_cast<com::DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject && canUnload);
    // Objects of the library that other tests left to other libraries to free may still count.
    const com::HRESULT before = canUnload();
    {
        // The inner block releases the factory and the source at its closing brace, before the
        // library is asked again whether it can unload.
        com::Ptr<com::IClassFactory> factory;
        ASSERT_EQ(getClassObject(CLSID_TK2MomIO, com::IClassFactory::iid, factory.putVoid()), com::S_OK);
        com::Ptr<com::IClassFactory> none;
        // The folder source has a class id but is not among the served classes, so asking for its
        // factory is refused.
        EXPECT_EQ(getClassObject(CLSID_FolderMomIO, com::IClassFactory::iid, none.putVoid()),
                  com::CLASS_E_CLASSNOTAVAILABLE);
        com::Ptr<IMomIO> io;
        // Creation goes straight through the factory, so this test needs no registration; the data
        // type is answered even before Init.
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMomIO, io.putVoid()), com::S_OK);
        int32_t type = 0;
        ASSERT_EQ(io->GetDataType(&type), com::S_OK);
        EXPECT_EQ(type, momioTorvek);
        EXPECT_EQ(canUnload(), com::S_FALSE);
    }
    // Compared with the earlier answer rather than S_OK, so the test checks only that its own
    // objects are no longer counted.
    EXPECT_EQ(canUnload(), before);
    dlclose(library);
}

}  // namespace
