/*
 * Checks category registration by reading the results back through the category calls and the
 * registry. The cases cover the cut and replacement of a description, the marking of a class in
 * both categories, and the error code when the store can't be written.
 */
#include "chartview/shared/safe_categories.h"
#include "platform/com/categories.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace chartview;
constexpr com::GUID kCategory = com::guid("{3A0C7E11-5B1F-4C6A-9D42-0E5F3B7A1C21}");
constexpr com::GUID kClass = com::guid("{3A0C7E11-5B1F-4C6A-9D42-0E5F3B7A1C22}");

TEST(Categories, RegistersWithLocale1033AndCutsTheDescription) {
    std::string longText;
    // Each of these characters takes three bytes in UTF-8, so the text is 390 bytes long. The
    // expected 127 characters take 381 bytes; a cut at 127 bytes would leave only 42 whole ones.
    for (int i = 0; i < 130; ++i) longText += "地";
    ASSERT_EQ(RegisterComponentCategory(kCategory, longText), com::S_OK);
    std::string stored = com::categoryDescription(kCategory, 1033);
    std::string expected;
    for (int i = 0; i < 127; ++i) expected += "地";
    EXPECT_EQ(stored, expected);

    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, "Component Categories\\" + kCategory.toString(),
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    std::string value;
    // The value is named after the locale in hexadecimal: 0x409 is 4 * 256 + 9 = 1033.
    EXPECT_EQ(key.getString("409", value), registry::ERROR_SUCCESS);

    // Registering the same category again must replace the earlier text, not keep it or fail.
    ASSERT_EQ(RegisterComponentCategory(kCategory, "短い"), com::S_OK);
    EXPECT_EQ(com::categoryDescription(kCategory, 1033), "短い");
}

TEST(Categories, MarksAClassSafeForScriptingAndInitialising) {
    ASSERT_EQ(RegisterSafeCategories(kClass), com::S_OK);
    for (const com::GUID& cat : {CATID_SafeForScripting, CATID_SafeForInitializing}) {
        auto classes = com::classesOfCategory(cat);
        EXPECT_NE(std::find(classes.begin(), classes.end(), kClass), classes.end()) << cat.toString();
        EXPECT_FALSE(com::categoryDescription(cat, 1033).empty());
    }
    registry::Key key;
    EXPECT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT,
                                "CLSID\\" + kClass.toString() + "\\Implemented Categories\\" +
                                    CATID_SafeForScripting.toString(),
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
}

TEST(Categories, AStoreThatCannotBeWrittenGivesTheRegistrationError) {
    // A folder where the machine store's file should be: nothing can be read or written there.
    const std::filesystem::path store = registry::storePath(registry::HKEY_CLASSES_ROOT);
    // The file has to go first, because a directory can't be created at a path that a regular file
    // occupies.
    std::filesystem::remove(store);
    std::filesystem::create_directories(store);
    EXPECT_EQ(chartview::RegisterSafeCategories(kClass), com::SELFREG_E_CLASS);
    EXPECT_TRUE(com::FAILED(chartview::RegisterComponentCategory(kCategory, "x")));
}

}  // namespace
