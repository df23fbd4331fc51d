// The application base NavPilot and DevSync share: the profile location, the category helpers and
// the bitmap header names.
#include "programkit/category_helpers.h"
#include "programkit/dib.h"
#include "programkit/object_properties.h"
#include "programkit/profile_app.h"

#include "chartview/shared/safe_categories.h"
#include "platform/com/com.h"
#include "platform/com/control/tests/module/test_controls.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using torvek::CProfileApp;

constexpr const char* kNavPilotProfile = "Software\\Quarrow Corporation\\Torvek\\5.0\\NavPilot";

TEST(ProfileApp, NavPilotsProfileIsMadeAsNestedKeysOnTheFirstWrite) {
    CProfileApp app;
    app.SetProfileLocation(torvek::kProfileMaker, "NavPilot", torvek::kProfileProduct, torvek::kProfileVersion);
    EXPECT_EQ(app.GetRegistryKey(), "Quarrow Corporation");
    EXPECT_EQ(app.GetProfileName(), "Torvek\\5.0\\NavPilot");
    registry::Key key;
    ASSERT_NE(registry::openKey(registry::HKEY_CURRENT_USER, kNavPilotProfile, registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(app.GetProfileInt("GPS", "Port", 7), 7);
    EXPECT_EQ(app.GetProfileString("Navi", "Voice", "on"), "on");

    EXPECT_TRUE(app.WriteProfileInt("GPS", "Port", 3));
    EXPECT_TRUE(app.WriteProfileString("Window", "WindowPlacement", "1,0,0,0,15,15,1009,753"));
    // Every part of the path is a key of its own.
    std::string path = "Software";
    for (const char* part : {"Quarrow Corporation", "Torvek", "5.0", "NavPilot", "GPS"}) {
        path += std::string("\\") + part;
        SCOPED_TRACE(path);
        EXPECT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, path, registry::KEY_READ, key),
                  registry::ERROR_SUCCESS);
    }
    uint32_t port = 0;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, std::string(kNavPilotProfile) + "\\GPS",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(key.getDword("Port", port), registry::ERROR_SUCCESS);
    EXPECT_EQ(port, 3u);
    std::string text;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, std::string(kNavPilotProfile) + "\\Window",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(key.getString("WindowPlacement", text), registry::ERROR_SUCCESS);
    EXPECT_EQ(text, "1,0,0,0,15,15,1009,753");
    EXPECT_EQ(app.GetProfileInt("GPS", "Port", 7), 3);
    EXPECT_EQ(app.GetProfileString("Window", "WindowPlacement"), "1,0,0,0,15,15,1009,753");
    // A text is not an integer: the default answers.
    EXPECT_EQ(app.GetProfileInt("Window", "WindowPlacement", -5), -5);
}

TEST(ProfileApp, NullArgumentsKeepWhatTheyWouldSet) {
    struct Step {
        const char *maker, *program, *product, *version;
        const char *key, *profile;  // expected afterwards (null: none yet)
    } steps[] = {
        {nullptr, "NavPilot", nullptr, "5.0", nullptr, nullptr},
        {"Quarrow Corporation", nullptr, "Torvek", nullptr, "Quarrow Corporation", "Torvek"},
        {nullptr, "DevSync", "Torvek", "5.0", "Quarrow Corporation", "Torvek\\5.0\\DevSync"},
        {"Other Maker", nullptr, nullptr, nullptr, "Other Maker", "Torvek\\5.0\\DevSync"},
        {nullptr, "NavPilot", "Torvek", nullptr, "Other Maker", "Torvek\\NavPilot"},
    };
    CProfileApp app;
    for (const Step& s : steps) {
        app.SetProfileLocation(s.maker, s.program, s.product, s.version);
        EXPECT_EQ(app.GetRegistryKey().has_value(), s.key != nullptr);
        if (s.key) {
            EXPECT_EQ(*app.GetRegistryKey(), s.key);
        }
        EXPECT_EQ(app.GetProfileName().has_value(), s.profile != nullptr);
        if (s.profile) {
            EXPECT_EQ(*app.GetProfileName(), s.profile);
        }
    }
    // The profile operations follow the last location.
    ASSERT_TRUE(app.WriteProfileInt("PC", "Mode", 1));
    registry::Key key;
    EXPECT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, "Software\\Other Maker\\Torvek\\NavPilot\\PC",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
}

// ---- categories

constexpr com::GUID kCategory = com::guid("{6F1C2D30-1111-4E7A-9C3B-5A0000000001}");
constexpr com::GUID kClassA = com::guid("{6F1C2D30-1111-4E7A-9C3B-5A0000000011}");
constexpr com::GUID kClassB = com::guid("{6F1C2D30-1111-4E7A-9C3B-5A0000000012}");

TEST(CategoryHelpers, GuidFromTextTakesBracedTextOrARegisteredProgId) {
    com::GUID g{};
    EXPECT_EQ(torvek::GuidFromText("{C3A7B881-2FE9-11D2-9B5C-70AE52C10000}", &g), com::S_OK);
    EXPECT_EQ(g, torvek::CATID_PositioningDevice);
    EXPECT_EQ(torvek::GuidFromText(ctltest::kGaugeProgId, &g), com::S_OK);
    EXPECT_EQ(g, ctltest::CLSID_Gauge);
    // Without braces the text is taken for a ProgID, and no such ProgID exists.
    EXPECT_TRUE(com::FAILED(torvek::GuidFromText("C3A7B881-2FE9-11D2-9B5C-70AE52C10000", &g)));
    EXPECT_TRUE(com::FAILED(torvek::GuidFromText("Nobody.Nothing.1", &g)));
    EXPECT_TRUE(com::FAILED(torvek::GuidFromText("{not a guid}", &g)));
}

TEST(CategoryHelpers, ClassesOfACategoryUpToTheCapacity) {
    ASSERT_EQ(torvek::CreateCategory(kCategory, "NavPilot test category"), com::S_OK);
    ASSERT_EQ(torvek::RegisterClassInCategory(kClassA, kCategory), com::S_OK);
    ASSERT_EQ(torvek::RegisterClassInCategory(kClassB, kCategory), com::S_OK);

    com::GUID found[256]{};
    ASSERT_EQ(torvek::FindCategoryClasses(kCategory, found, 256), 2);
    EXPECT_TRUE((found[0] == kClassA && found[1] == kClassB) || (found[0] == kClassB && found[1] == kClassA));
    com::GUID one[2]{};
    EXPECT_EQ(torvek::FindCategoryClasses(kCategory, one, 1), 1);
    EXPECT_EQ(one[1], com::GUID{});  // nothing past the capacity
    com::GUID untouched = kCategory;
    EXPECT_EQ(torvek::FindCategoryClasses(kCategory, &untouched, 0), 0);
    EXPECT_EQ(untouched, kCategory);

    ASSERT_EQ(torvek::UnregisterClassInCategory(kClassA, kCategory), com::S_OK);
    ASSERT_EQ(torvek::FindCategoryClasses(kCategory, found, 256), 1);
    EXPECT_EQ(found[0], kClassB);
}

TEST(CategoryHelpers, SafeForScriptingRegistersBothCategories) {
    ASSERT_EQ(torvek::RegisterClassSafeForScripting(kClassA), com::S_OK);
    for (const com::GUID& category : {chartview::CATID_SafeForScripting, chartview::CATID_SafeForInitializing}) {
        std::vector<com::GUID> found(512);
        const int32_t n = torvek::FindCategoryClasses(category, found.data(), static_cast<uint32_t>(found.size()));
        ASSERT_GT(n, 0);
        EXPECT_NE(std::find(found.begin(), found.begin() + n, kClassA), found.begin() + n);
    }
}

TEST(CategoryHelpers, ListCategoriesSkipsNamesThatAreNoGuids) {
    ASSERT_EQ(torvek::CreateCategory(kCategory, "NavPilot test category"), com::S_OK);
    registry::Key key;
    // Sorted before every braced name, so the listing goes on past it.
    ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "Component Categories\\A category without an id",
                                  registry::KEY_ALL_ACCESS, key, nullptr),
              registry::ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "Component Categories", registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(key.subKeyNames(names), registry::ERROR_SUCCESS);
    std::vector<com::GUID> expected;
    for (const std::string& name : names) {
        if (auto g = com::GUID::parse(name)) expected.push_back(*g);
    }
    ASSERT_LT(expected.size(), names.size());

    std::vector<com::GUID> listed;
    EXPECT_EQ(torvek::ListCategories(listed), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(listed, expected);
    EXPECT_NE(std::find(listed.begin(), listed.end(), kCategory), listed.end());

    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, "Component Categories"), registry::ERROR_SUCCESS);
    EXPECT_EQ(torvek::ListCategories(listed), -1);
    EXPECT_TRUE(listed.empty());
}

// ---- the rest

TEST(AppBase, BitmapHeaderNames) {
    // An 8-bit info header with colours-used 0, 400 × 247, then 256 palette entries and the bits.
    std::vector<uint8_t> dib(40 + 1024 + 400 * 247, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 400);
    put32(8, 247);
    dib[12] = 1;
    dib[14] = 8;
    EXPECT_EQ(torvek::DIBNumColors(dib), 256u);
    EXPECT_EQ(torvek::DIBPaletteSize(dib), 1024u);
    EXPECT_EQ(torvek::DibBits(dib) - dib.data(), 1064);
    EXPECT_EQ(torvek::DibWidth(dib), 400);
    EXPECT_EQ(torvek::DibHeight(dib), 247);

    // A 4-bit core header: 16 entries of 3 bytes.
    std::vector<uint8_t> core(12 + 48 + 8, 0);
    core[0] = 12;
    core[4] = 4;
    core[6] = 2;
    core[8] = 1;
    core[10] = 4;
    EXPECT_EQ(torvek::DIBNumColors(core), 16u);
    EXPECT_EQ(torvek::DIBPaletteSize(core), 48u);
    EXPECT_EQ(torvek::DibBits(core) - core.data(), 60);
}

struct IPlain : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6F1C2D30-1111-4E7A-9C3B-5A0000000021}");
};
class Plain : public com::Object<Plain, IPlain> {};

TEST(AppBase, ShowObjectPropertiesRefusesAnObjectThatIsNoControl) {
    auto plain = com::make<Plain>();
    EXPECT_FALSE(torvek::ShowObjectProperties(nullptr, plain.get()));
    EXPECT_FALSE(torvek::ShowObjectProperties(nullptr, nullptr));
}

}  // namespace
