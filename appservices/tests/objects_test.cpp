// The server's objects called through their interfaces and through IDispatch.
#include "appservices/common_settings_object.h"
#include "appservices/folder_objects.h"
#include "appservices/product_info_object.h"
#include "appservices/registry_values.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace appservices;

namespace {

// Calls objects made directly with com::make, mostly through their interfaces and for some members
// through IDispatch, by number or by name. The registry is the state they share: tests write
// values and read the getters' answers, or call a put and look at what was stored. Tests that
// expect defaults delete the keys first, so that earlier values cannot answer. A text returned by
// a getter belongs to the caller; take adopts it, so it is freed once and the variable can serve
// the next getter.
std::string take(com::BSTR b) { return com::Bstr::adopt(b).str(); }

// Product facts are kept under HKEY_LOCAL_MACHINE and the common settings under HKEY_CURRENT_USER,
// so both trees go. The results are ignored, as a key that is already missing is just as good.
void clearProduct() {
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath());
    registry::deleteTree(registry::HKEY_CURRENT_USER, GetProductKeyPath());
}

TEST(ProductInfo, EmptyWithoutTheProductKey) {
    clearProduct();
    auto info = com::make<ProductInfoObject>();
    using Get = com::HRESULT (IProductInfo::*)(com::BSTR*);
    for (Get g : {&IProductInfo::get_Name, &IProductInfo::get_Description, &IProductInfo::get_RegisteredAddress,
                  &IProductInfo::get_RegisteredOrganization, &IProductInfo::get_RegisteredOwner}) {
        com::BSTR s = nullptr;
        EXPECT_EQ((info.get()->*g)(&s), com::S_OK);
        ASSERT_NE(s, nullptr);  // an empty text, not a null one
        EXPECT_EQ(take(s), "");
        EXPECT_EQ((info.get()->*g)(nullptr), com::E_POINTER);
    }
    // Starts at 7 so that the 0 below must have been written by the getter.
    int32_t level = 7;
    EXPECT_EQ(info->get_ServicePack(&level), com::S_OK);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(info->get_OptionPack(&level), com::S_OK);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(info->get_OptionPack(nullptr), com::E_POINTER);
}

TEST(ProductInfo, PutsCreateTheKeysTheyNeed) {
    clearProduct();
    auto info = com::make<ProductInfoObject>();
    com::Bstr owner("山田太郎");
    EXPECT_EQ(info->put_RegisteredOwner(owner.get()), com::S_OK);
    // The registered owner lies in the RegisterInfo subkey, which clearProduct has removed along
    // with the product key, so the put has to create both levels.
    EXPECT_EQ(ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath() + "\\RegisterInfo", "RegisteredOwner"),
              "山田太郎");
    EXPECT_EQ(info->put_ServicePack(2), com::S_OK);
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath(), registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(key.queryValue("Service Pack", &type, nullptr), registry::ERROR_SUCCESS);
    EXPECT_EQ(type, registry::REG_DWORD);

    // The same values through automation, by name.
    com::IDispatch* d = static_cast<IProductInfo2*>(info.get());
    // Wrapping the expected text in std::string makes this compare characters; two bare pointers
    // would be compared by address.
    EXPECT_EQ(com::getProperty(d, com::dispidOf(d, "RegisteredOwner")).bstrVal, std::string("山田太郎"));
    // Dispatch id 7 is the service pack put as 2 above, and id 1 is the name that get_Name reads
    // back below.
    EXPECT_EQ(com::getProperty(d, 7).lVal, 2);
    com::putProperty(d, 1, "Torvek");
    com::BSTR name = nullptr;
    info->get_Name(&name);
    EXPECT_EQ(take(name), "Torvek");
    EXPECT_TRUE(info.query<IProductInfo>());
}

TEST(CommonSettings, DefaultsOnAFreshProfile) {
    clearProduct();
    auto settings = com::make<CommonSettingsObject>();
    com::Variant lon, lat;
    ASSERT_EQ(settings->GetHomePosition(&lon, &lat), com::S_OK);
    EXPECT_EQ(lon.vt, com::VT_I4);
    // 139 degrees 46 minutes 13 seconds are 500400 + 2760 + 13 = 503173 seconds, and 503173 * 256
    // = 128812288.
    EXPECT_EQ(lon.lVal, 128812288);
    EXPECT_EQ(lat.lVal, 32880512);
    ASSERT_EQ(settings->GetLastPosition(&lon, &lat), com::S_OK);
    EXPECT_EQ(lon.lVal, 128812288);
    EXPECT_EQ(lat.lVal, 32880512);
    int32_t scale = 0;
    settings->get_HomeScale(&scale);
    EXPECT_EQ(scale, 3125);
    settings->get_LastScale(&scale);
    EXPECT_EQ(scale, 3125);
    com::BSTR colour = nullptr;
    settings->get_ThemeColor(&colour);
    EXPECT_EQ(take(colour), "#EE9C00");
    settings->get_ThemeColor2(&colour);
    EXPECT_EQ(take(colour), "#FFD992");
    // Defaults are answered, never written.
    registry::Key key;
    EXPECT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), registry::KEY_READ, key),
              registry::ERROR_FILE_NOT_FOUND);
}

TEST(CommonSettings, ZeroAndEmptyReadBackAsDefaultsNegativesSurvive) {
    clearProduct();
    auto settings = com::make<CommonSettingsObject>();
    com::Variant lon, lat;
    // A stored 0 cannot be told from an unset value, so the position 0, 0 reads back as the
    // default one.
    settings->SetHomePosition(0, 0);
    settings->GetHomePosition(&lon, &lat);
    EXPECT_EQ(lon.lVal, 128812288);
    EXPECT_EQ(lat.lVal, 32880512);

    settings->SetLastPosition(-128812288, -32880512);
    settings->GetLastPosition(&lon, &lat);
    EXPECT_EQ(lon.lVal, -128812288);
    EXPECT_EQ(lat.lVal, -32880512);
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    uint32_t stored = 0;
    ASSERT_EQ(key.getDword("Last.Longitude", stored), registry::ERROR_SUCCESS);
    // A registry DWORD is unsigned, so a negative value is stored as its two's complement:
    // -128812288 becomes 4294967296 - 128812288 = 4166155008, and the getter turns it back.
    EXPECT_EQ(stored, static_cast<uint32_t>(-128812288));

    com::Bstr red("#FF0000");
    settings->put_ThemeColor(red.get());
    com::BSTR colour = nullptr;
    settings->get_ThemeColor(&colour);
    EXPECT_EQ(take(colour), "#FF0000");
    com::Bstr empty("");
    // Storing an empty text is a way back to the default colour once another one has been set.
    settings->put_ThemeColor(empty.get());
    settings->get_ThemeColor(&colour);
    EXPECT_EQ(take(colour), "#EE9C00");

    settings->put_HomeScale(25000);
    int32_t scale = 0;
    settings->get_HomeScale(&scale);
    EXPECT_EQ(scale, 25000);
}

TEST(CommonSettings, NullOutParametersChangeNothing) {
    auto settings = com::make<CommonSettingsObject>();
    com::Variant lon(int32_t{5});
    // Both pointers are checked before either is written: lon is valid in this call and passed as
    // the latitude in the next, and keeps its 5 through both.
    EXPECT_EQ(settings->GetHomePosition(&lon, nullptr), com::E_POINTER);
    EXPECT_EQ(settings->GetLastPosition(nullptr, &lon), com::E_POINTER);
    EXPECT_EQ(lon.lVal, 5);
    EXPECT_EQ(settings->get_HomeScale(nullptr), com::E_POINTER);
    EXPECT_EQ(settings->get_ThemeColor2(nullptr), com::E_POINTER);
}

TEST(CommonSettings, PositionsThroughAutomationOutArguments) {
    clearProduct();
    auto settings = com::make<CommonSettingsObject>();
    com::IDispatch* d = settings.get();
    com::call(d, 2, int32_t{1000}, int32_t{2000});
    com::Variant lon, lat;
    // The references let the callee write through to lon and lat. The first value stored by member
    // 2, 1000, comes back in the first argument here, so the order is the same on both ways.
    com::Variant args[] = {com::Variant::ref(&lon), com::Variant::ref(&lat)};
    com::invoke(d, 1, com::DISPATCH_METHOD, args, 2);
    EXPECT_EQ(lon.lVal, 1000);
    EXPECT_EQ(lat.lVal, 2000);
}

TEST(FolderObjects, OverrideAnsweredAsSetAndNeverCreated) {
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath());
    const fs::path favs = torvek_testing::dataRoot() / "favs";
    // The override is stored with a trailing backslash, and the getter answers the folder without
    // it.
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "FavoritesPath", favs.string() + "\\");
    auto folders = com::make<TorvekFolderObject>();
    com::BSTR s = nullptr;
    ASSERT_EQ(folders->get_FavoritesFolder(&s), com::S_OK);
    EXPECT_EQ(take(s), favs.string());
    EXPECT_FALSE(fs::exists(favs));
    // With the key deleted and only FavoritesPath written since, there is no base folder: the
    // answer is S_OK with an empty text.
    ASSERT_EQ(folders->get_BaseFolder(&s), com::S_OK);
    EXPECT_EQ(take(s), "");
    EXPECT_EQ(folders->get_TrackFolder(nullptr), com::E_POINTER);

    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "Path", torvek_testing::dataRoot().string());
    com::BSTR web = nullptr, help = nullptr;
    folders->get_WebFolder(&web);
    folders->get_HelpFolder(&help);
    EXPECT_EQ(take(web), take(help));
    // Dispatch id 13 is the track folder, which without an override is Path plus "Track".
    EXPECT_EQ(com::getProperty(static_cast<com::IDispatch*>(folders.get()), 13).bstrVal,
              (torvek_testing::dataRoot() / "Track").string());
}

TEST(FolderObjects, SharedSubfoldersAreCreatedWhenRead) {
    const fs::path common = torvek_testing::dataRoot() / "common";
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                        common.string());
    auto shared = com::make<SharedFolderObject>();
    com::BSTR s = nullptr;
    ASSERT_EQ(shared->get_BaseFolder(&s), com::S_OK);
    EXPECT_EQ(take(s), (common / "Quarrow Shared").string());
    // Has to be checked before the subfolder getters run, since they create the whole chain,
    // common included; the base getter only puts the path together.
    EXPECT_FALSE(fs::exists(common));
    ASSERT_EQ(shared->get_SDsFolder(&s), com::S_OK);
    EXPECT_EQ(take(s), (common / "Quarrow Shared" / "ZoriRidorederEviduzov").string());
    EXPECT_TRUE(fs::is_directory(common / "Quarrow Shared" / "ZoriRidorederEviduzov"));
    ASSERT_EQ(shared->get_CartixFolder(&s), com::S_OK);
    EXPECT_EQ(take(s), (common / "Quarrow Shared" / "Cartix").string());
    EXPECT_TRUE(fs::is_directory(common / "Quarrow Shared" / "Cartix"));
}

TEST(FolderObjects, SpecialFolders) {
    auto special = com::make<SpecialFolderObject>();
    com::BSTR s = nullptr;
    ASSERT_EQ(special->get_SpecialFolder(0x7F, &s), com::S_OK);
    // An id with no folder to answer is no error: it gives S_OK and an empty text, where a null
    // result pointer gives E_POINTER.
    EXPECT_EQ(take(s), "");
    EXPECT_EQ(special->get_SpecialFolder(5, nullptr), com::E_POINTER);
    com::IDispatch* d = special.get();
    EXPECT_EQ(com::getProperty(d, 0, int32_t{0x24}).bstrVal, std::string("/usr/share"));
    ASSERT_EQ(special->get_TempFolder(&s), com::S_OK);
    // The temporary folder depends on the machine, so only an empty answer counts as wrong.
    EXPECT_FALSE(take(s).empty());
}

}  // namespace
