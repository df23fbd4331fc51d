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

std::unique_ptr<devsync::VolumeSource> cards() {
    const std::string root = torvek_testing::dataRoot().string();
    return std::make_unique<ListedVolumes>(std::vector<MountedVolume>{
        {"System", "/"},
        {"CARD", root + "/media/CARD"},
        {"no path", ""},
        {"card", root + "/media/card//"},
        {"CARD again", root + "/media/CARD"},
    });
}

TEST(DriveCombo, FillStoresMountPointsWithOneTrailingSlash) {
    const std::string root = torvek_testing::dataRoot().string();
    DriveCombo combo(nullptr, cards());
    EXPECT_EQ(combo.FillDrives(), 4);
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(1), "CARD");
    EXPECT_EQ(combo.GetItemText(0), "/");
    EXPECT_EQ(combo.GetItemText(1), root + "/media/CARD/");
    EXPECT_EQ(combo.GetItemText(2), "");
    EXPECT_EQ(combo.GetItemText(3), root + "/media/card/");
    EXPECT_EQ(combo.GetItemText(9), "");
    EXPECT_EQ(combo.GetItemText(-1), "");
    // A second fill replaces the items.
    EXPECT_EQ(combo.FillDrives(), 4);
    EXPECT_EQ(combo.count(), 5);

    DriveCombo empty(nullptr, std::make_unique<ListedVolumes>(std::vector<MountedVolume>{}));
    EXPECT_EQ(empty.FillDrives(), -1);
}

TEST(DriveCombo, SelectByTextComparesExactly) {
    const std::string root = torvek_testing::dataRoot().string();
    DriveCombo combo(nullptr, cards());
    combo.FillDrives();
    combo.setCurrentIndex(0);
    struct Case {
        int after;
        std::string text;
        int found;
        int current;  // the selection afterwards
    };
    const Case cases[] = {
        {-1, root + "/media/CARD/", 1, 1},
        {1, root + "/media/CARD/", 4, 4},   // the search starts after the given index
        {4, root + "/media/CARD/", -1, 4},  // nothing after the last: selection kept
        {-1, root + "/media/card/", 3, 3},  // case matters
        {-1, root + "/media/CARD", -1, 3},  // the trailing "/" belongs to the text
        {-1, "", -1, 3},                    // items without a path never match
        {-1, "/", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " after " + std::to_string(c.after));
        EXPECT_EQ(combo.SelectByText(c.after, c.text), c.found);
        EXPECT_EQ(combo.currentIndex(), c.current);
    }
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
    combo.setCurrentIndex(1);
    const QImage plain = combo.grab().toImage();
    EXPECT_EQ(redPixels(plain), 0);

    combo.AttachSystemImageList(std::make_unique<RedIcons>());
    combo.FillDrives();
    combo.setCurrentIndex(1);
    const QImage shown = combo.grab().toImage();
    EXPECT_GE(redPixels(shown), 100);  // most of a 16 x 16 icon
    EXPECT_TRUE(combo.itemIcon(2).isNull());  // a volume without a path has no icon to show
    // The name is drawn too: dark pixels right of the icon.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = shown.width() / 6; x < shown.width() / 2; ++x)
            if (qGray(shown.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 10);
}

TEST(DriveCombo, SystemSourceListsTheRootVolume) {
    DriveCombo combo;
    ASSERT_GE(combo.FillDrives(), 0);
    bool rootListed = false;
    for (int i = 0; i < combo.count(); ++i) rootListed = rootListed || combo.GetItemText(i) == "/";
    EXPECT_TRUE(rootListed);
}

}  // namespace
