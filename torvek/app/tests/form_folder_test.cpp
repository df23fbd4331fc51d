// The forms folder's lookup over a folder of the test's making: which files are forms of which
// record type, their names, their paths, and a folder object that cannot be made.
#include "frame_testing.h"

#include "appservices/folders.h"
#include "testing/small_disk.h"
#include "torvek/app/cardview/form_folder.h"
#include "torvek/app/shipped/default_forms.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using torvek::CFormFolder;

class FormFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        torvek_testing::app();
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
        forms = appservices::GetFormsFolder(true);
        ASSERT_FALSE(forms.empty());
        for (const char* file : {"town.fst", "town.fzt", "a.b.fst", ".fst", "readme.txt", "plain"})
            std::ofstream(forms / file) << "form";
        fs::create_directory(forms / "old.fst");
        fs::create_directory(forms / "older");
    }
    void TearDown() override { ui::setMessageBoxHook({}); }
    static std::multiset<std::string> listed(const CFormFolder& folder, int16_t type) {
        std::vector<std::string> names;
        EXPECT_TRUE(folder.ListFormFiles(type, names));
        return {names.begin(), names.end()};
    }

    fs::path forms;
    std::vector<std::string> messages;
};

TEST_F(FormFolderTest, ListsTheFilesOfATypeByNameAndNeverAFolder) {
    frame_testing::ServedFakes fakes;
    const CFormFolder folder;
    ASSERT_TRUE(folder.HasFolderObject());
    struct Case {
        int16_t type;
        std::multiset<std::string> names;
    } cases[] = {
        {1, {"town", "a.b", ".fst"}},
        {2, {"town"}},
        // Any other type lists the files without an extension.
        {7, {"plain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(listed(folder, c.type), c.names);
    }
    // The array is added to, not emptied.
    std::vector<std::string> names{"kept"};
    ASSERT_TRUE(folder.ListFormFiles(2, names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "town"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormFolderTest, PathsAndExtensions) {
    frame_testing::ServedFakes fakes;
    const CFormFolder folder;
    EXPECT_EQ(folder.GetFormFilePath(2, "town"), (forms / "town.fzt").string());
    EXPECT_EQ(folder.GetFormFilePath(1, "標準"), (forms / "標準.fst").string());
    // Whether the form exists is not looked at.
    EXPECT_EQ(folder.GetFormFilePath(1, "gone"), (forms / "gone.fst").string());
    EXPECT_EQ(CFormFolder::GetFormFileExtension(1), "fst");
    EXPECT_EQ(CFormFolder::GetFormFileExtension(2), "fzt");
    EXPECT_EQ(CFormFolder::GetFormFileExtension(0), "");
    EXPECT_EQ(CFormFolder::GetFormFileExtension(3), "");
}

TEST_F(FormFolderTest, WithoutAFolderObjectTheMessageOnceAndNothingFound) {
    frame_testing::ServedFakes fakes("TorvekFolder");
    const CFormFolder folder;
    EXPECT_FALSE(folder.HasFolderObject());
    std::vector<std::string> names;
    EXPECT_FALSE(folder.ListFormFiles(1, names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(folder.GetFormFilePath(1, "town"), "");
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kFolderObjectFailedMessage}));
}

// The shipped forms copied over the user's: a copy the disk does not take leaves the older forms
// as they were, byte for byte, and says why; with room again the shipped ones take their place.
TEST(ShippedForms, ACopyTheDiskDoesNotTakeLeavesTheOlderFormsWhole) {
    torvek_testing::app();
    torvek_testing::SmallDisk disk("forms-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path shipped = fs::path(appservices::GetSystemFolder(false)) / torvek::kDefaultFormsFolder;
    const fs::path forms = disk.dir() / "forms";
    fs::create_directories(forms);
    const std::string older = "an older form";
    std::ofstream(forms / "標準.fst") << older;
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(disk.fill());
    const std::string failed = torvek::CopyDefaultForms(shipped, forms, true);
    EXPECT_NE(failed.find("No space left on device"), std::string::npos) << failed;
    EXPECT_EQ(bytes(forms / "標準.fst"), older);
    disk.free();
    ASSERT_EQ(torvek::CopyDefaultForms(shipped, forms, true), "");
    EXPECT_EQ(bytes(forms / "標準.fst"), bytes(shipped / "標準.fst"));
}

}  // namespace
