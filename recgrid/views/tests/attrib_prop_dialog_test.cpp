// The kind properties dialog and the icon selection dialog over the builder's database (three
// kinds, two of them with an icon of their own, ids 172 and 173), with .ico files built byte by
// byte around the builder's one-colour icon images: which files register, which icons may be
// deleted, where the selection goes, what OK and Cancel give back, and a drawing check of each.
#include "recgrid/views/attrib_prop_dialog.h"
#include "recgrid/engine/dbm_engine.h"

#include "platform/framework/little_endian.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/runners.h"
#include "reclib/attrib_table.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace recgrid;
using Bytes = std::vector<uint8_t>;

// An .ico file of the images given, in order, right after the directory; `entry` may damage each
// directory entry before it is written.
Bytes icoFile(const std::vector<Bytes>& images, uint16_t reserved = 0, uint16_t type = 1,
              const std::function<void(Bytes&, size_t)>& entry = {}) {
    Bytes file;
    framework::appendU16LE(file, reserved);
    framework::appendU16LE(file, type);
    framework::appendU16LE(file, static_cast<uint16_t>(images.size()));
    // The directory is a 6-byte header and 16 bytes per image, so the first image starts at byte
    // 22 in a file of one image and at byte 38 in a file of two.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        Bytes e = {16, 16, 0, 0};
        framework::appendU16LE(e, 1);
        framework::appendU16LE(e, 32);
        // The image's size lands in bytes 8 to 11 of the entry and its offset in bytes 12 to 15,
        // which is why the damaging cases below write at data() + 12.
        framework::appendU32LE(e, static_cast<uint32_t>(images[i].size()));
        framework::appendU32LE(e, offset);
        // Called once the 16 bytes are complete, so a case can overwrite any of them. The running
        // offset is counted from the images and not from the entry, so damage to one entry does
        // not shift the next.
        if (entry) entry(e, i);
        file.insert(file.end(), e.begin(), e.end());
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());
    return file;
}

// The count must be the number of images the file was built with: 6 + 16 * count bytes are
// dropped, and what is left is all the images joined end to end.
Bytes tail(const Bytes& file, size_t count) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(6 + 16 * count), file.end());
}

TEST(IconFileTest, OnlyIconFilesTheDecoderReadsGiveData) {
    const Bytes red = torvek_testing::solidIconImage(0xFF0000), blue = torvek_testing::solidIconImage(0x0000FF);
    const Bytes one = icoFile({red}), two = icoFile({red, blue});
    EXPECT_EQ(iconDataOfIconFile(one), red);
    EXPECT_EQ(iconDataOfIconFile(two), tail(two, 2)) << "every image after the directory";
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.resize(80, 0);
    Bytes truncatedImage = red;
    // The directory entry is built from the shortened bytes, so its size agrees with the file;
    // just the image's own contents can tell that 10 bytes are gone.
    truncatedImage.resize(red.size() - 10);
    struct Case {
        const char* what;
        Bytes file;
    } bad[] = {
        {"empty", {}},
        {"directory header cut", Bytes(one.begin(), one.begin() + 4)},
        {"reserved not 0", icoFile({red}, 1)},
        {"a cursor", icoFile({red}, 0, 2)},
        {"no image", icoFile({})},
        {"directory past the end", Bytes(two.begin(), two.begin() + 20)},
        {"second entry outside the file", icoFile({red, blue}, 0, 1,
                                                  [](Bytes& e, size_t i) {
                                                      // The first entry stays good and the second points
                                                      // far past the end of the file, so one bad entry is
                                                      // enough to refuse the whole file.
                                                      if (i == 1) framework::writeU32LE(e.data() + 12, 0x7FFFFFF0);
                                                  })},
        {"entry inside the directory",
         icoFile({red}, 0, 1, [](Bytes& e, size_t) { framework::writeU32LE(e.data() + 12, 2); })},
        {"a PNG image", icoFile({png})},
        {"first image cut short", icoFile({truncatedImage})},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (const Case& c : bad) EXPECT_TRUE(iconDataOfIconFile(c.file).empty()) << c.what;
}

// Runs the dialogs over a freshly built database opened in the shared engine, with the message
// boxes, beeps and file choosers answered by hooks instead of a user.
class AttribDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
        ASSERT_EQ(engine().OpenDB(db.path), 0);
    }
    // The engine and the hooks outlive a test. Closing the database lets the next test open its
    // own, and clearing the hooks drops lambdas that refer to local variables of the finished
    // test.
    void TearDown() override {
        engine().CloseDB();
        ui::setDialogHook({});
        ui::setFileChooserHook({});
    }
    static CDBMEngine& engine() { return CDBMEngine::instance(); }
    reclib::CAttribTable& kinds() { return engine().connection().GetAttribTable(); }
    uint32_t iconCount() {
        uint32_t n = 0;
        kinds().GetIconTable().GetIconNum(n);
        return n;
    }
    // Gives back the full path for the file chooser to answer with. The stream is a temporary that
    // closes at the end of its statement, so the file is complete on disk before the path is
    // returned.
    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = (torvek_testing::dataRoot() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The file chooser answers the files given, one per registration.
    void answerFiles(std::vector<std::string> paths) {
        // The lambda owns its copy of the paths and the counter, so the answers go on from one
        // registration to the next. Once they run out it answers an empty path, which the dialog
        // takes as a cancelled choice.
        ui::setFileChooserHook([paths, n = size_t{0}](const ui::FileChooserRequest&) mutable {
            return std::vector<std::string>{n < paths.size() ? paths[n++] : std::string()};
        });
    }
    // No selection and a selection of several items both give -1, so an expected row also proves
    // that it is the single one selected.
    static int selectedRow(const CAttribIconDialog& d) {
        const auto items = d.iconList()->selectedItems();
        return items.size() == 1 ? d.iconList()->row(items.front()) : -1;
    }

    torvek_testing::SpotDb db;
    // Declared ahead of the two references below, because members are initialised in order and
    // these bind to the recorder's own fields.
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
    int& beeps = prompts.beeps;
};

TEST_F(AttribDialogTest, TheListShowsEveryIconByIdWithTheChosenOneSelectedAndNothingInUseDeletable) {
    CAttribIconDialog d(nullptr, kinds());
    ASSERT_EQ(d.iconList()->count(), static_cast<int>(iconCount()));
    EXPECT_EQ(d.iconList()->item(0)->text(), "1");
    // Rows count from 0 and the ids from 1, so row 171 holds id 172, the first kind's icon, and
    // row 172 holds id 173.
    EXPECT_EQ(d.iconList()->item(171)->text(), QString::number(db.userIconIds[0]));
    d.setIconId(db.userIconIds[1]);
    EXPECT_EQ(selectedRow(d), 172);
    // The system icons and the icons the kinds use: none deletable.
    for (int row = 0; row < d.iconList()->count(); ++row) {
        d.iconList()->setCurrentRow(row);
        EXPECT_FALSE(d.deleteButton()->isEnabled()) << "row " << row;
    }
    EXPECT_EQ(d.registerButton()->toolTip(), QString::fromUtf8("ｱｲｺﾝ登録"));
    EXPECT_EQ(d.deleteButton()->toolTip(), QString::fromUtf8("ｱｲｺﾝ削除"));
}

// The file dialog of a registration offers icon files first, and names both kinds in Japanese.
TEST_F(AttribDialogTest, TheIconFileDialogOffersIconFilesInJapanese) {
    CAttribIconDialog d(nullptr, kinds());
    std::vector<ui::FileChooserRequest> asked;
    // Keeps a copy of each request and answers with no file at all, so the registration ends as a
    // cancelled one after the request has been recorded.
    ui::setFileChooserHook([&](const ui::FileChooserRequest& request) {
        asked.push_back(request);
        return std::vector<std::string>{};
    });
    const uint32_t before = iconCount();
    d.registerIcon();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(ui::nameFiltersOf(asked[0].filter), "アイコンファイル (*.ico);;全てのファイル (*.*)");
    EXPECT_EQ(asked[0].defaultSuffix, "ico");
    EXPECT_EQ(iconCount(), before) << "nothing chosen, nothing registered";
}

TEST_F(AttribDialogTest, RegisteringStoresTheDataAfterTheDirectoryWithoutMovingTheSelection) {
    CAttribIconDialog d(nullptr, kinds());
    // Id 5 stands in row 4. The two registrations that follow append rows after it, and the
    // selection must still be on row 4 afterwards.
    d.setIconId(5);
    const Bytes green = torvek_testing::solidIconImage(0x00FF00);
    // Green comes first and blue second, so an item drawn from the wrong image of this file would
    // show blue in the pixel check below.
    const Bytes two = icoFile({green, torvek_testing::solidIconImage(0x0000FF)});
    answerFiles({writeFile("one.ico", icoFile({green})), writeFile("two.ico", two)});
    const uint32_t before = iconCount();
    d.registerIcon();
    d.registerIcon();
    ASSERT_EQ(iconCount(), before + 2);
    ASSERT_EQ(d.iconList()->count(), static_cast<int>(before) + 2);
    EXPECT_EQ(selectedRow(d), 4) << "the selection stays";
    int32_t first = 0, second = 0;
    // GetIconID takes a position that counts from 0, so the old count is the position of the first
    // new icon and the old count plus one that of the second.
    kinds().GetIconTable().GetIconID(before, first);
    kinds().GetIconTable().GetIconID(before + 1, second);
    EXPECT_EQ(d.iconList()->item(static_cast<int>(before))->text(), QString::number(first));
    EXPECT_EQ(d.iconList()->item(static_cast<int>(before) + 1)->text(), QString::number(second));
    Bytes stored;
    kinds().GetIconTable().GetIconData(first, stored);
    EXPECT_EQ(stored, green);
    kinds().GetIconTable().GetIconData(second, stored);
    EXPECT_EQ(stored, tail(two, 2));
    // Both show their file's first image, the second with the file's further image after it.
    for (int row : {static_cast<int>(before), static_cast<int>(before) + 1}) {
        // The pixel at (16, 16) is the middle of a 32 by 32 picture, and the mask drops the alpha
        // byte so that just the colour is compared.
        const QImage shown = d.iconList()->item(row)->icon().pixmap(32, 32).toImage();
        EXPECT_EQ(shown.pixel(16, 16) & 0xFFFFFF, 0x00FF00u) << "row " << row;
    }
    EXPECT_EQ(beeps, 0);
    // A new icon nothing uses may go.
    d.iconList()->setCurrentRow(static_cast<int>(before));
    EXPECT_TRUE(d.deleteButton()->isEnabled());
}

TEST_F(AttribDialogTest, FilesThatAreNoIconsAreRefusedWithABeepAndNothingStored) {
    CAttribIconDialog d(nullptr, kinds());
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.resize(64, 0);
    // Four answers in turn: plain text, a PNG inside a well-formed directory, a path with no file
    // behind it, and an empty path. The first three each give a beep and a message, the last gives
    // neither.
    answerFiles({writeFile("text.ico", Bytes{'n', 'o', 't'}), writeFile("png.ico", icoFile({png})),
                    (torvek_testing::dataRoot() / "missing.ico").string(), ""});
    const uint32_t before = iconCount();
    for (int i = 0; i < 4; ++i) d.registerIcon();
    EXPECT_EQ(iconCount(), before);
    EXPECT_EQ(d.iconList()->count(), static_cast<int>(before));
    EXPECT_EQ(beeps, 3) << "a cancelled file dialog is no refusal";
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(AttribDialogTest, DeletingKeepsTheSelectionAtThePlaceOrTheItemBefore) {
    CAttribIconDialog d(nullptr, kinds());
    const std::string file = writeFile("one.ico", icoFile({torvek_testing::solidIconImage(0x808000)}));
    answerFiles({file, file});
    // The old count is also the row of the first new icon, so the two registered here stand in
    // rows base and base + 1.
    const int base = static_cast<int>(iconCount());
    d.registerIcon();
    d.registerIcon();
    // Kept from before the deletions; its first base entries are what must be left once both
    // registered icons are gone.
    std::vector<int32_t> ids = d.iconIds();
    // The last item deleted: the new last one is selected.
    d.iconList()->setCurrentRow(base + 1);
    ASSERT_TRUE(d.deleteButton()->isEnabled());
    d.deleteIcon();
    EXPECT_EQ(d.iconList()->count(), base + 1);
    EXPECT_EQ(selectedRow(d), base);
    EXPECT_EQ(iconCount(), static_cast<uint32_t>(base) + 1);
    // The only user icon left deleted: the item before it, a kind's icon, is selected.
    d.deleteIcon();
    EXPECT_EQ(selectedRow(d), base - 1);
    // The selection has moved to an icon that a kind uses, so the button has to follow the
    // selection and switch off after the deletion too.
    EXPECT_FALSE(d.deleteButton()->isEnabled());
    EXPECT_EQ(d.iconIds(), std::vector<int32_t>(ids.begin(), ids.begin() + base));
    // An item in the middle: labels follow the ids that remain.
    answerFiles({file, file, file});
    d.registerIcon();
    d.registerIcon();
    d.registerIcon();
    // Read again before the deletion, because the three new icons have new ids. After row base + 1
    // goes, the id that stood at base + 2 must be the label of row base + 1.
    ids = d.iconIds();
    d.iconList()->setCurrentRow(base + 1);
    d.deleteIcon();
    EXPECT_EQ(selectedRow(d), base + 1);
    EXPECT_EQ(d.iconList()->item(base + 1)->text(), QString::number(ids[static_cast<size_t>(base) + 2]));
    for (int i = 0; i < d.iconList()->count(); ++i)
        EXPECT_EQ(d.iconList()->item(i)->text(), QString::number(d.iconIds()[static_cast<size_t>(i)]));
}

TEST_F(AttribDialogTest, OkTakesTheSelectedIdAndCancelKeepsTheGivenOneAndTheRegisteredRow) {
    {
        CAttribIconDialog d(nullptr, kinds());
        d.setIconId(7);
        d.iconList()->setCurrentRow(9);
        // The chosen id is taken at accept: row 9 was made current after id 7 was set, so iconId
        // must now answer the id of row 9.
        d.accept();
        EXPECT_EQ(d.iconId(), d.iconIds()[9]);
    }
    {
        CAttribIconDialog d(nullptr, kinds());
        d.setIconId(7);
        answerFiles({writeFile("one.ico", icoFile({torvek_testing::solidIconImage(0x123456)}))});
        const uint32_t before = iconCount();
        d.registerIcon();
        d.iconList()->setCurrentRow(2);
        // The current row was moved to 2 before the cancel, so an answer of 7 shows that moving in
        // the list alone does not change the id. The registered icon stays because it was stored
        // when it was registered.
        d.reject();
        EXPECT_EQ(d.iconId(), 7);
        EXPECT_EQ(iconCount(), before + 1) << "Cancel does not take the registration back";
    }
}

TEST_F(AttribDialogTest, ThePropertiesDialogShowsAndReturnsNameMemoAndTheIconChosenInTheIconDialog) {
    CAttribPropDialog d(nullptr, kinds());
    ASSERT_EQ(d.tabs()->count(), 1);
    EXPECT_EQ(d.tabs()->tabText(0), QString::fromUtf8("一般"));
    EXPECT_EQ(d.changeButton()->text(), QString::fromUtf8("アイコンの変更..."));
    d.setName("お店");
    d.setMemo("駅前");
    d.setIconId(db.userIconIds[0]);
    EXPECT_EQ(d.nameEdit()->text(), QString::fromUtf8("お店"));
    EXPECT_EQ(d.memoEdit()->text(), QString::fromUtf8("駅前"));
    // Kept so that the last part of the test can tell that the label's picture really changed, and
    // not just the id behind it.
    const QRgb firstColour = d.iconLabel()->pixmap().toImage().pixel(16, 16);
    // Cancel in the icon dialog changes nothing; OK there shows the choice.
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        // Stands in for running the icon dialog: it gets the dialog that changeIcon opened, and
        // its return value is the dialog's result. Another type of dialog would be answered with
        // Rejected.
        ui::setDialogHook([&](QDialog& dialog) {
            auto* icons = dynamic_cast<CAttribIconDialog*>(&dialog);
            if (!icons) return int(QDialog::Rejected);
            // Holds in both rounds, because the cancelled first round leaves the id unchanged and
            // the second dialog therefore opens on the same row.
            EXPECT_EQ(icons->iconList()->currentRow(), 171) << "the kind's icon is selected";
            // Both rounds move to the other kind's icon. Just the accepted round calls accept,
            // which is where the icon dialog takes over the selected id, so the cancelled round
            // must leave the kind's id alone.
            icons->iconList()->setCurrentRow(172);
            if (result == QDialog::Accepted) icons->accept();
            return result;
        });
        d.changeIcon();
        EXPECT_EQ(d.iconId(), result == QDialog::Accepted ? db.userIconIds[1] : db.userIconIds[0]);
    }
    EXPECT_NE(d.iconLabel()->pixmap().toImage().pixel(16, 16), firstColour);
    d.nameEdit()->clear();
    d.memoEdit()->setText(QStringLiteral("memo"));
    d.accept();
    EXPECT_EQ(d.name(), "") << "an empty name is accepted";
    EXPECT_EQ(d.memo(), "memo");
}

// ---- drawing

TEST_F(AttribDialogTest, BothDialogsGrabbedShowTheirControlsLaidOut) {
    CAttribPropDialog prop(nullptr, kinds());
    prop.setName("お店");
    prop.setIconId(db.userIconIds[0]);
    prop.show();
    // Lets the pending layout and paint events run, so that the widgets have their final places
    // before the picture is taken.
    QApplication::processEvents();
    QImage shot = prop.grab().toImage();
    // Maps the widget's rectangle into the dialog's coordinates, since its own position is
    // relative to its parent. It must have a size, lie wholly within the dialog and be visible.
    const auto inside = [](const QWidget& dialog, const QWidget* w) {
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        return !r.isEmpty() && dialog.rect().contains(r) && w->isVisible();
    };
    for (const QWidget* w :
         std::initializer_list<const QWidget*>{prop.iconLabel(), prop.changeButton(), prop.nameEdit(), prop.memoEdit()})
        EXPECT_TRUE(inside(prop, w)) << w->metaObject()->className();
    const QPoint iconAt = prop.iconLabel()->mapTo(&prop, QPoint(16, 16));
    EXPECT_EQ(shot.pixel(iconAt) & 0xFFFFFF, prop.iconLabel()->pixmap().toImage().pixel(16, 16) & 0xFFFFFF)
        << "the kind's icon";
    const QRect name(prop.nameEdit()->mapTo(&prop, QPoint(0, 0)), prop.nameEdit()->size());
    // Text is looked for by counting pixels darker than grey 100 within the name field; more than
    // 10 of them count as a drawn name, whatever the font.
    int dark = 0;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10) << "the name is drawn";
    EXPECT_LT(prop.nameEdit()->mapTo(&prop, QPoint(0, 0)).y(), prop.memoEdit()->mapTo(&prop, QPoint(0, 0)).y());
    prop.hide();

    CAttribIconDialog icons(nullptr, kinds());
    icons.setIconId(db.userIconIds[0]);
    icons.show();
    QApplication::processEvents();
    // Set once more now that the list is shown and laid out; the check below needs row 171 inside
    // the visible part.
    icons.setIconId(db.userIconIds[0]);
    QApplication::processEvents();
    shot = icons.grab().toImage();
    for (const QWidget* w :
         std::initializer_list<const QWidget*>{icons.iconList(), icons.registerButton(), icons.deleteButton()})
        EXPECT_TRUE(inside(icons, w)) << w->metaObject()->className();
    EXPECT_GT(icons.registerButton()->mapTo(&icons, QPoint(0, 0)).x(),
              icons.iconList()->mapTo(&icons, QPoint(0, 0)).x());
    // The chosen icon scrolled into view, drawn in its colour.
    QListWidget* list = icons.iconList();
    ASSERT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->item(171))));
    // Its unselected neighbour, the other kind's icon, in its own colour.
    const QRect item = list->visualItemRect(list->item(172));
    const QRgb colour = list->item(172)->icon().pixmap(32, 32).toImage().pixel(16, 16) & 0xFFFFFF;
    // The item's rectangle is in viewport coordinates while the picture is of the whole dialog, so
    // it has to be moved by the viewport's place before pixels are read.
    const QRect inDialog(list->viewport()->mapTo(&icons, item.topLeft()), item.size());
    int hits = 0;
    for (int y = inDialog.top(); y <= inDialog.bottom(); ++y)
        for (int x = inDialog.left(); x <= inDialog.right(); ++x) hits += (shot.pixel(x, y) & 0xFFFFFF) == colour;
    // An icon of one colour drawn at 32 by 32 covers 1024 pixels, so this asks for about a fifth
    // of them.
    EXPECT_GT(hits, 200);
}

}  // namespace
