// The spot's property sheet driven directly: OK writes what was changed, Cancel nothing.
#include "chartview/chartview_ids.h"
#include "chartview/control/spots/spot_sheet.h"
#include "platform/com/class_registry.h"
#include "platform/ui/runners.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace chartview;

namespace {

// Runs the property sheet with a dialog hook standing in for the user, then reads the spot's
// properties back. makeSpot builds a spot with known values, the hook edits the dialog and returns
// the code that answers it, and runSpotPropertySheet tells whether the changes were written. The
// hook outlives the test that sets it, so those tests put back a null hook before they end.
// Widgets need an application object, so the tests call sheetApp first; it reuses one that already
// exists, because Qt allows only one at a time.
QApplication& sheetApp() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    // QApplication refers to argc and argv for its whole life, so they are static, and the object
    // itself is kept until the process ends.
    static int argc = 1;
    static char name[] = "spot_sheet_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

com::Ptr<com::IDispatch> makeSpot() {
    com::Ptr<com::IDispatch> spot;
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function that
    // returns a spot cannot do.
    EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                    spot.putVoid()),
              com::S_OK);
    com::putProperty(spot.get(), spot::Label, "駅");
    // E139.45.30.0 and a 256th of a second more, which the sheet's tenths do not show.
    com::putProperty(spot.get(), spot::Longitude, int32_t{128801280 + 1});
    com::putProperty(spot.get(), spot::Latitude, int32_t{32878080});  // N35.40.30.0
    com::putProperty(spot.get(), spot::LineColor, int32_t{0x0000FF});
    // The bit above the three colour bytes means no colour. The colour under it is kept, so
    // clearing the sheet's box later gives 0x00FF00 back.
    com::putProperty(spot.get(), spot::BackColor, int32_t{0x01000000 | 0x00FF00});
    return spot;
}

// Edits the sheet as a user would, then answers OK or Cancel.
void editSheet(QDialog& dialog) {
    // The cast is to a reference, so any other kind of dialog throws std::bad_cast here instead of
    // being edited through a null pointer.
    auto& sheet = dynamic_cast<SpotPropertySheet&>(dialog);
    EXPECT_EQ(sheet.text(spot::Label)->text(), QString::fromUtf8("駅"));
    // Positions in degrees, minutes, seconds and tenths; colours as swatches.
    EXPECT_EQ(sheet.position(spot::Longitude)->text(), QStringLiteral("E139.45.30.0"));
    EXPECT_EQ(sheet.number(spot::Longitude), nullptr);
    EXPECT_EQ(sheet.number(spot::LineColor), nullptr);
    EXPECT_EQ(sheet.colour(spot::LineColor), 0x0000FF);
    // Sampled at the centre of a 40 x 14 icon. The value is 0x00BBGGRR, so reading it as
    // 0x00RRGGBB would show blue.
    const QImage swatch = sheet.colourButton(spot::LineColor)->icon().pixmap(40, 14).toImage();
    EXPECT_EQ(swatch.pixelColor(20, 7), QColor(255, 0, 0)) << "0x0000FF is red";
    EXPECT_TRUE(sheet.noColour(spot::BackColor)->isChecked());
    EXPECT_FALSE(sheet.noColour(spot::LineColor)->isChecked());
    sheet.text(spot::Label)->setText(QString::fromUtf8("新しい駅"));
    sheet.position(spot::Latitude)->setText(QStringLiteral("N35.40.30.5"));
    sheet.setColour(spot::TextColor, 0x123456);
    sheet.noColour(spot::BackColor)->setChecked(false);
    sheet.check(spot::LabelVisible)->setChecked(false);
    sheet.drawStyle()->setCurrentIndex(sheet.drawStyle()->findData(lumvixDrawStyleDot));
    // Fill styles are named as line styles are, never a bare number.
    const struct {
        int style;
        const char* name;
    } fills[] = {{lumvixFillStyleSolid, "塗りつぶし"},
                 {lumvixFillStyleTransparent, "なし (透明)"},
                 {lumvixFillStyleForwardDiagonal, "右上がり斜線"},
                 {lumvixFillStyleDiagonalCross, "斜め十字"},
                 {lumvixFillStyleDensityFirst, "網掛け 1"},
                 {lumvixFillStyleDensityLast, "網掛け 13"},
                 {lumvixFillStyleLandUseFirst, "土地利用 1"},
                 {lumvixFillStyleLandUseLast, "土地利用 13"}};
    // findData gives -1 for a style that is not in the list, and the text of item -1 is empty, so
    // a missing style fails here as well as a misnamed one.
    for (const auto& f : fills)
        EXPECT_EQ(sheet.fillStyle()->itemText(sheet.fillStyle()->findData(f.style)), QString::fromUtf8(f.name)) << f.style;
    for (int i = 0; i < sheet.fillStyle()->count(); ++i) {
        bool bare = false;
        // The flag becomes true only if the whole text is a number: "網掛け 1" passes, a plain "1"
        // would not.
        sheet.fillStyle()->itemText(i).toInt(&bare);
        EXPECT_FALSE(bare) << sheet.fillStyle()->itemText(i).toStdString();
    }
    sheet.fillStyle()->setCurrentIndex(sheet.fillStyle()->findData(lumvixFillStyleCross));
}

}  // namespace

TEST(SpotSheet, OkWritesTheChangesAndCancelNothing) {
    sheetApp();
    auto spot = makeSpot();
    // Cancel runs first and on the same spot. editSheet checks the starting values again in the
    // second run, so a label or back colour written by the cancelled sheet would also show there.
    ui::setDialogHook([](QDialog& d) {
        editSheet(d);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(runSpotPropertySheet(spot.get(), 0));
    EXPECT_EQ(com::getProperty(spot.get(), spot::Label).toString(), "駅");
    EXPECT_TRUE(com::getProperty(spot.get(), spot::LabelVisible).toBool());

    ui::setDialogHook([](QDialog& d) {
        editSheet(d);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(runSpotPropertySheet(spot.get(), 0));
    ui::setDialogHook(nullptr);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Label).toString(), "新しい駅");
    // N35.40.30.5: (35 * 3600 + 40 * 60 + 30.5) * 256.
    EXPECT_EQ(com::getProperty(spot.get(), spot::Latitude).toInt32(), 32878080 + 128);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Longitude).toInt32(), 128801280 + 1) << "untouched: exact";
    EXPECT_EQ(com::getProperty(spot.get(), spot::TextColor).toInt32(), 0x123456);
    EXPECT_EQ(com::getProperty(spot.get(), spot::BackColor).toInt32(), 0x00FF00);
    EXPECT_FALSE(com::getProperty(spot.get(), spot::LabelVisible).toBool());
    EXPECT_EQ(com::getProperty(spot.get(), spot::DrawStyle).toInt32(), lumvixDrawStyleDot);
    EXPECT_EQ(com::getProperty(spot.get(), spot::FillStyle).toInt32(), lumvixFillStyleCross);
    EXPECT_EQ(com::getProperty(spot.get(), spot::LineColor).toInt32(), 0x0000FF);
}

// A position that is no coordinate: OK writes nothing and answers false.
TEST(SpotSheet, APositionThatIsNoCoordinateWritesNothing) {
    sheetApp();
    auto spot = makeSpot();
    // 200 degrees is past 180, 61 is no minute, and the last has no coordinate form at all; not
    // starting with E, it goes into the latitude. The label is changed each time too, so the test
    // shows that a good edit is held back together with the bad position.
    for (const char* typed : {"E200.0.0.0", "N35.61.0.0", "東京"}) {
        ui::setDialogHook([typed](QDialog& d) {
            auto& sheet = dynamic_cast<SpotPropertySheet&>(d);
            sheet.text(spot::Label)->setText(QString::fromUtf8("別名"));
            sheet.position(typed[0] == 'E' ? spot::Longitude : spot::Latitude)->setText(QString::fromUtf8(typed));
            return int(QDialog::Accepted);
        });
        EXPECT_FALSE(runSpotPropertySheet(spot.get(), 0)) << typed;
        EXPECT_EQ(com::getProperty(spot.get(), spot::Label).toString(), "駅") << typed;
    }
    ui::setDialogHook(nullptr);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Latitude).toInt32(), 32878080);
}

// No hook is set here, so a sheet that did open would have nothing to answer it; the null spot has
// to be turned down before that.
TEST(SpotSheet, NoSheetWithoutASpot) {
    sheetApp();
    EXPECT_FALSE(runSpotPropertySheet(nullptr, 0));
}
