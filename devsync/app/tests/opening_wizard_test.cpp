// The opening-picture wizard: its rules on a card root in a temporary folder, the GIFs read back by
// QImage, and one run offscreen driven page by page.
#include "devsync/app/opening_wizard.h"
#include "devsync/app/camera_models.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/tests/camera_test_support.h"
#include "devsync/files/volume_source.h"

#include "platform/ui/file_filter.h"
#include "platform/ui/runners.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace devsync;
using namespace camera_testing;

fs::path picture(const std::string& name, QSize size, QColor colour) {
    const fs::path path = cardsRoot() / "pictures" / name;
    fs::create_directories(path.parent_path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // A marker in the top-left quarter, to see that the picture is not turned over.
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x) image.setPixelColor(x, y, Qt::yellow);
    EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    return path;
}

QImage readGif(const fs::path& path) { return QImage(QString::fromStdString(path.string()), "GIF"); }

// Bits per pixel of a GIF's global colour table (QImage decodes to 32 bits whatever the file
// holds); 0 when the file is no GIF with such a table.
int gifBitsPerPixel(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[13] = {};
    if (!in.read(head, sizeof head) || std::string(head, 4) != "GIF8") return 0;
    const auto packed = static_cast<unsigned char>(head[10]);
    return (packed & 0x80) ? (packed & 7) + 1 : 0;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST(NaviOpening, FileNamesAndScreens) {
    EXPECT_STREQ(NaviOpeningModel::FileName(1), "MYOPMORN.GIF");
    EXPECT_STREQ(NaviOpeningModel::FileName(2), "MYOPDAY.GIF");
    EXPECT_STREQ(NaviOpeningModel::FileName(3), "MYOPNIGH.GIF");
    EXPECT_STREQ(NaviOpeningModel::FileName(4), "MYOPMIDN.GIF");
    EXPECT_EQ(NaviOpeningModel::ScreenSize(1), QSize(320, 240));
    EXPECT_EQ(NaviOpeningModel::ScreenSize(2), QSize(448, 240));
}

TEST(NaviOpening, PicturesAreWrittenAsEightBitGifsOfTheScreenSize) {
    struct Case {
        int time;
        int screen;
        QSize source;
        const char* file;
        QSize written;
    };
    const fs::path card = cardsRoot() / "opening-card";
    fs::create_directories(card);
    for (const Case& c : {Case{3, 2, {640, 480}, "MYOPNIGH.GIF", {448, 240}},
                          Case{4, 1, {200, 100}, "MYOPMIDN.GIF", {320, 240}},
                          Case{1, 2, {448, 240}, "MYOPMORN.GIF", {448, 240}}}) {
        Messages messages;
        NaviOpeningModel model;
        model.timeOfDay = c.time;
        model.screenType = c.screen;
        model.source = picture("source.jpg", c.source, QColor(30, 120, 200)).string();
        model.Convert();
        ASSERT_TRUE(model.Finish(card.string()));
        const QImage written = readGif(card / c.file);
        ASSERT_FALSE(written.isNull()) << c.file;
        EXPECT_EQ(written.size(), c.written);
        EXPECT_EQ(gifBitsPerPixel(card / c.file), 8);
        EXPECT_TRUE(near(written.pixelColor(2, 2), Qt::yellow));
        EXPECT_TRUE(near(written.pixelColor(c.written.width() - 3, c.written.height() - 3), QColor(30, 120, 200)));
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{kOpeningDoneText}));
    }
    // A second run for the same slot replaces the file.
    NaviOpeningModel model;
    model.timeOfDay = 3;
    model.source = picture("red.png", {100, 100}, Qt::red).string();
    model.Convert();
    Messages messages;
    ASSERT_TRUE(model.Finish(card.string() + "/"));
    EXPECT_TRUE(near(readGif(card / "MYOPNIGH.GIF").pixelColor(440, 230), Qt::red));
}

TEST(NaviOpening, TheWizardStaysWhenNothingCanBeWritten) {
    const fs::path card = cardsRoot() / "blocked-card";
    fs::create_directories(card / "MYOPDAY.GIF");  // a folder where the file should go
    Messages messages;
    NaviOpeningModel model;
    model.timeOfDay = 2;
    EXPECT_FALSE(model.SourceNext());
    const std::string missing = (cardsRoot() / "missing.jpg").string();
    model.source = missing;
    EXPECT_FALSE(model.SourceNext());  // named on Next already
    model.Convert();
    EXPECT_TRUE(model.converted().isNull());
    // A name longer than the system takes: no picture, not an exception.
    model.source = (cardsRoot() / (std::string(300, 'a') + ".jpg")).string();
    EXPECT_NO_THROW(model.Convert());
    EXPECT_TRUE(model.converted().isNull());
    EXPECT_FALSE(model.Finish(""));
    EXPECT_FALSE(model.Finish(card.string()));
    const std::string unreadable = model.source;
    model.source = picture("ok.jpg", {64, 48}, Qt::green).string();
    model.Convert();
    EXPECT_FALSE(model.Finish(card.string()));
    EXPECT_TRUE(fs::is_directory(card / "MYOPDAY.GIF"));
    // Each failure says what went wrong with what: the picture file, or the file on the card.
    const std::vector<std::string> texts = messages.texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], kChoosePictureText);
    EXPECT_EQ(texts[1], std::string(kOpeningUnreadableText) + "\n" + missing);
    EXPECT_EQ(texts[2], kChooseCardDriveText);
    EXPECT_EQ(texts[3], std::string(kOpeningFailedText) + "\n" + kOpeningUnreadableText + "\n" + unreadable);
    EXPECT_TRUE(texts[4].starts_with(std::string(kOpeningFailedText) + "\n" + (card / "MYOPDAY.GIF").string() + "\n"))
        << texts[4];
    for (const auto& box : messages.boxes) { EXPECT_EQ(box.icon, ui::Icon::Warning); }
}

// A file chosen as the source is checked at once: one that gives no picture (empty, no picture at
// all, cut to its header, missing) is named and refused; GIF, bitmap and JPEG pictures pass.
TEST(NaviOpening, AChosenFileThatIsNoPictureIsNamed) {
    const fs::path folder = cardsRoot() / "sources";
    fs::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const fs::path jpeg = picture("source.jpg", {64, 48}, Qt::blue);
    std::string jpegBytes;
    {
        std::ifstream in(jpeg, std::ios::binary);
        jpegBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    QImage red(32, 24, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string gif = (folder / "source.gif").string();
    ASSERT_TRUE(WriteOpeningGif(red, gif));  // Qt reads GIF pictures but does not write them
    const struct {
        std::string path;
        bool picture;
    } cases[] = {
        {write("EMPTY.JPG", ""), false},
        {write("NOTES.GIF", "these are notes, not a picture"), false},
        {write("HEADER.JPG", jpegBytes.substr(0, 4)), false},
        {(folder / "MISSING.BMP").string(), false},
        {folder.string(), false},
        {jpeg.string(), true},
        {gif, true},
        {picture("source.bmp", {32, 24}, Qt::red).string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Messages messages;
        NaviOpeningModel model;
        EXPECT_EQ(model.CheckSource(c.path), c.picture);
        model.source = c.path;
        EXPECT_EQ(model.SourceNext(), c.picture);
        const std::vector<std::string> named(2, std::string(kOpeningUnreadableText) + "\n" + c.path);
        EXPECT_EQ(messages.texts(), c.picture ? std::vector<std::string>{} : named);
    }
}

// A card with no room left: the box says the card is full, the wizard can be kept open, and no
// half-written picture is left on the card.
TEST(NaviOpening, AFullCardIsSaidToBeFull) {
    torvek_testing::SmallDisk card("full-card", {.size = "256k"});
    if (!card.mounted()) GTEST_SKIP() << "a full card needs root to mount it";
    ASSERT_TRUE(card.fill());
    Messages messages;
    NaviOpeningModel model;
    model.source = picture("full.jpg", {640, 480}, QColor(30, 120, 200)).string();
    model.Convert();
    EXPECT_FALSE(model.Finish(card.dir().string()));
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kOpeningFailedText) + "\n" +
                                        (card.dir() / "MYOPMORN.GIF").string() + "\nディスクに空きがありません。"}));
    EXPECT_EQ(namesIn(card.dir()), (std::vector<std::string>{"filler"}));
    // Room made on the card, the same picture goes.
    card.free();
    messages.boxes.clear();
    EXPECT_TRUE(model.Finish(card.dir().string()));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kOpeningDoneText}));
    EXPECT_EQ(readGif(card.dir() / "MYOPMORN.GIF").size(), QSize(448, 240));
}

TEST(NaviOpening, ThePreviewPutsThePictureOverTheMonitor) {
    for (int screen : {1, 2}) {
        NaviOpeningModel model;
        model.screenType = screen;
        const QImage empty = model.Preview();
        model.source = picture("preview.png", NaviOpeningModel::ScreenSize(screen), QColor(0, 200, 0)).string();
        model.Convert();
        const QImage preview = model.Preview();
        const QPoint at = NaviOpeningModel::PictureOffset(screen);
        const QSize size = NaviOpeningModel::ScreenSize(screen);
        EXPECT_EQ(at, screen == 1 ? QPoint(80, 53) : QPoint(16, 58));
        // The picture's corners, and the monitor just outside them.
        EXPECT_EQ(preview.pixelColor(at), QColor(Qt::yellow));
        EXPECT_EQ(preview.pixelColor(at + QPoint(size.width() - 1, size.height() - 1)), QColor(0, 200, 0));
        EXPECT_EQ(preview.pixelColor(at - QPoint(1, 1)), empty.pixelColor(at - QPoint(1, 1)));
        EXPECT_NE(preview.pixelColor(at - QPoint(1, 1)), QColor(Qt::white));
        // Above the monitor the page stays empty.
        EXPECT_EQ(preview.pixelColor(240, kMonitorTop - 1), QColor(Qt::white));
        EXPECT_NE(empty.pixelColor(240, kMonitorTop + 150), QColor(Qt::white));
    }
}

class ListedVolumes final : public VolumeSource {
public:
    explicit ListedVolumes(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<MountedVolume> volumes() const override { return volumes_; }

private:
    std::vector<MountedVolume> volumes_;
};

// The page on screen is headed by its title and what it asks, as the wizard shows them.
void expectHeader(QWizard& wizard, const char* title, const char* text) {
    std::vector<std::string> shown;
    for (QLabel* label : wizard.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty() && !wizard.currentPage()->isAncestorOf(label))
            shown.push_back(label->text().toStdString());
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> wanted = {title, text};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted) << "page " << wizard.currentId();
}

TEST(NaviOpening, OneRunOffscreen) {
    Messages messages;
    CDevSyncApp app;
    const fs::path card = cardsRoot() / "run-card";
    fs::create_directories(card);
    const std::string source = picture("run.jpg", {640, 480}, QColor(200, 60, 20)).string();
    OpeningWindowOptions options;
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Open);
        EXPECT_EQ(r.title, kOpenPictureTitle);
        EXPECT_EQ(ui::nameFiltersOf(r.filter), "GIFファイル (*.gif);;ビットマップファイル (*.bmp);;JPEGファイル (*.jpg)");
        return std::vector<std::string>{source};
    });
    const std::string cardPath = card.string();
    options.volumes = [cardPath] {
        return std::make_unique<ListedVolumes>(std::vector<MountedVolume>{{"CARD", cardPath, true}});
    };
    QImage shownPreview;
    ui::setDialogHook([&](QDialog& dialog) {
        if (dialog.objectName() == "4023") return static_cast<int>(QDialog::Accepted);  // the drive dialog
        auto& wizard = static_cast<CNaviOpeningSheet&>(dialog);
        wizard.show();
        EXPECT_TRUE(wizard.findChild<QRadioButton*>("1011")->isChecked());
        EXPECT_TRUE(wizard.findChild<QRadioButton*>("1016")->isChecked());
        // The red note below the choices.
        const QImage first = wizard.currentPage()->grab().toImage();
        int red = 0;
        for (int y = 355; y < 370 && y < first.height(); ++y)
            for (int x = 40; x < 400 && x < first.width(); ++x)
                if (first.pixelColor(x, y).red() > 200 && first.pixelColor(x, y).green() < 80) ++red;
        EXPECT_GT(red, 20);
        expectHeader(wizard, kOpeningTimeTitle, kOpeningTimeText);
        wizard.findChild<QRadioButton*>("1014")->setChecked(true);
        wizard.findChild<QRadioButton*>("1015")->setChecked(true);
        wizard.next();
        expectHeader(wizard, kOpeningSourceTitle, kOpeningSourceText);
        wizard.next();  // no picture yet
        EXPECT_EQ(wizard.currentId(), CNaviOpeningSheet::kPageSource);
        wizard.currentPage()->findChild<QPushButton*>("1000")->click();
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CNaviOpeningSheet::kPagePreview);
        expectHeader(wizard, kOpeningPreviewTitle, kOpeningPreviewText);
        shownPreview = wizard.currentPage()->grab().toImage();
        wizard.next();
        expectHeader(wizard, kOpeningDriveTitle, kOpeningDriveText);
        auto* drive = wizard.currentPage()->findChild<QLineEdit*>("1008");
        EXPECT_EQ(drive->text().toStdString(), "");
        wizard.button(QWizard::FinishButton)->click();  // no drive yet
        wizard.currentPage()->findChild<QPushButton*>("1000")->click();
        EXPECT_EQ(drive->text().toStdString(), cardPath);
        wizard.button(QWizard::FinishButton)->click();
        return wizard.result();
    });
    RunNaviOpening(app, options, nullptr);
    ui::setDialogHook({});
    ui::setFileChooserHook({});
    EXPECT_EQ(app.cardDrive, cardPath);
    const QImage written = readGif(card / "MYOPMIDN.GIF");
    EXPECT_EQ(written.size(), QSize(320, 240));
    EXPECT_EQ(gifBitsPerPixel(card / "MYOPMIDN.GIF"), 8);
    ASSERT_FALSE(shownPreview.isNull());
    EXPECT_TRUE(near(shownPreview.pixelColor(80 + 300, 53 + 200), QColor(200, 60, 20)));
    EXPECT_TRUE(near(shownPreview.pixelColor(80 + 5, 53 + 5), Qt::yellow));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kChoosePictureText, kChooseCardDriveText, kOpeningDoneText}));
}

}  // namespace
