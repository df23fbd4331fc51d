#include "devsync/files/drive_combo.h"

#include "testing/data_root.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using devsync::DriveCombo;
using devsync::MountedVolume;

class ListedVolumes final : public devsync::VolumeSource {
public:
    explicit ListedVolumes(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<MountedVolume> volumes() const override { return volumes_; }

private:
    std::vector<MountedVolume> volumes_;
};

// Pure red icons, so a picture of the list shows whether the items carry their images.
class RedIcons final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType) const override { return red(); }
    QIcon icon(const QFileInfo&) const override { return red(); }

private:
    static QIcon red() {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
};

// The root file system, a fixed disk, and cards (one without a path, one listed twice).
std::unique_ptr<devsync::VolumeSource> cards() {
    const std::string root = torvek_testing::dataRoot().string();
    for (const char* folder : {"/media/CARD", "/media/card", "/disk"}) std::filesystem::create_directories(root + folder);
    return std::make_unique<ListedVolumes>(std::vector<MountedVolume>{
        {"System", "/", false},
        {"CARD", root + "/media/CARD", true},
        {"no path", "", true},
        {"disk", root + "/disk", false},
        {"card", root + "/media/card//", true},
        {"CARD again", root + "/media/CARD", true},
    });
}

TEST(DriveCombo, FillListsTheCardsWithOneTrailingSlash) {
    const std::string root = torvek_testing::dataRoot().string();
    DriveCombo combo(nullptr, cards());
    EXPECT_EQ(combo.FillDrives(), 2);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "CARD");
    EXPECT_EQ(combo.GetItemText(0), root + "/media/CARD/");
    EXPECT_EQ(combo.GetItemText(1), root + "/media/card/");
    EXPECT_EQ(combo.GetItemText(2), root + "/media/CARD/");
    EXPECT_EQ(combo.GetItemText(9), "");
    EXPECT_EQ(combo.GetItemText(-1), "");
    // A second fill replaces the items.
    EXPECT_EQ(combo.FillDrives(), 2);
    EXPECT_EQ(combo.count(), 3);

    DriveCombo empty(nullptr, std::make_unique<ListedVolumes>(std::vector<MountedVolume>{}));
    EXPECT_EQ(empty.FillDrives(), -1);
}

TEST(DriveCombo, SelectByTextComparesExactly) {
    const std::string root = torvek_testing::dataRoot().string();
    DriveCombo combo(nullptr, cards());
    combo.FillDrives();
    combo.setCurrentIndex(1);
    struct Case {
        int after;
        std::string text;
        int found;
        int current;  // the selection afterwards
    };
    const Case cases[] = {
        {-1, root + "/media/CARD/", 0, 0},
        {0, root + "/media/CARD/", 2, 2},   // the search starts after the given index
        {2, root + "/media/CARD/", -1, 2},  // nothing after the last: selection kept
        {-1, root + "/media/card/", 1, 1},  // case matters
        {-1, root + "/media/CARD", -1, 1},  // the trailing "/" belongs to the text
        {-1, "", -1, 1},                    // items without a path never match
        {-1, "/", -1, 1},                   // the root file system is never listed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " after " + std::to_string(c.after));
        EXPECT_EQ(combo.SelectByText(c.after, c.text), c.found);
        EXPECT_EQ(combo.currentIndex(), c.current);
    }
}

// A folder the user chose stands for a card, unless it is the root, a fixed disk or a system
// folder; once added it stays over later fills.
TEST(DriveCombo, FoldersTheUserChoseAreListedWhenTheyMayStandForACard) {
    const std::string root = torvek_testing::dataRoot().string();
    std::filesystem::create_directories(root + "/copy of card/sub");
    DriveCombo combo(nullptr, cards());
    combo.FillDrives();
    using devsync::CardFolderRefusal;
    struct Case {
        std::string folder;
        bool taken;
        CardFolderRefusal why;  // as RefusalOf says it
    };
    const Case cases[] = {
        {"/", false, CardFolderRefusal::DiskTop},
        {root + "/disk", false, CardFolderRefusal::DiskTop},  // the root of a fixed volume
        {root + "/disk/", false, CardFolderRefusal::DiskTop},
        {"/usr", false, CardFolderRefusal::SystemFolder},
        {"/usr/share", false, CardFolderRefusal::SystemFolder},
        {"/proc/self", false, CardFolderRefusal::SystemFolder},
        {"/etc/../etc", false, CardFolderRefusal::SystemFolder},
        {root + "/missing", false, CardFolderRefusal::Missing},
        {root + "/copy of card", true, CardFolderRefusal::None},
        {root + "/copy of card/sub/", true, CardFolderRefusal::None},
        {root + "/media/CARD", true, CardFolderRefusal::None},  // already listed as a card: that item answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const int count = combo.count();
        EXPECT_EQ(combo.RefusalOf(c.folder), c.why);
        const int index = combo.AddFolder(c.folder);
        EXPECT_EQ(index >= 0, c.taken);
        if (index < 0) {
            EXPECT_EQ(combo.count(), count);
        }
    }
    EXPECT_EQ(combo.AddFolder(root + "/media/CARD"), 0);
    EXPECT_EQ(combo.AddFolder(root + "/copy of card"), 3);
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.GetItemText(3), root + "/copy of card/");
    EXPECT_EQ(combo.itemText(3).toStdString(), root + "/copy of card/");
    EXPECT_EQ(combo.FillDrives(), 4);
    EXPECT_EQ(combo.GetItemText(4), root + "/copy of card/sub/");
}

int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++count;
        }
    return count;
}

TEST(DriveCombo, ItemsShowTheirIconsOnceTheImageListIsAttached) {
    DriveCombo combo(nullptr, cards());
    combo.resize(220, 28);
    combo.FillDrives();
    combo.setCurrentIndex(0);
    const QImage plain = combo.grab().toImage();
    EXPECT_EQ(redPixels(plain), 0);

    combo.AttachSystemImageList(std::make_unique<RedIcons>());
    combo.FillDrives();
    combo.setCurrentIndex(0);
    const QImage shown = combo.grab().toImage();
    EXPECT_GE(redPixels(shown), 100);  // most of a 16 x 16 icon
    // The name is drawn too: dark pixels right of the icon.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = shown.width() / 6; x < shown.width() / 2; ++x)
            if (qGray(shown.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 10);
}

TEST(DriveCombo, TheSystemSourceNeverOffersTheRootVolume) {
    DriveCombo combo;
    combo.FillDrives();
    for (int i = 0; i < combo.count(); ++i) EXPECT_NE(combo.GetItemText(i), "/");
    EXPECT_EQ(combo.AddFolder("/"), -1);
}

}  // namespace
