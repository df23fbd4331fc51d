// The spot's property sheet driven directly: OK writes what was changed, Cancel nothing.
#include "chartview/chartview_ids.h"
#include "chartview/control/spots/spot_sheet.h"
#include "platform/com/class_registry.h"
#include "platform/ui/runners.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

using namespace chartview;

namespace {

QApplication& sheetApp() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    static int argc = 1;
    static char name[] = "spot_sheet_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

com::Ptr<com::IDispatch> makeSpot() {
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                    spot.putVoid()),
              com::S_OK);
    com::putProperty(spot.get(), spot::Label, "駅");
    com::putProperty(spot.get(), spot::Longitude, int32_t{1000});
    com::putProperty(spot.get(), spot::LineColor, int32_t{0x0000FF});
    return spot;
}

// Edits the sheet as a user would, then answers OK or Cancel.
void editSheet(QDialog& dialog) {
    auto& sheet = dynamic_cast<SpotPropertySheet&>(dialog);
    EXPECT_EQ(sheet.text(spot::Label)->text(), QString::fromUtf8("駅"));
    EXPECT_EQ(sheet.number(spot::Longitude)->value(), 1000);
    EXPECT_EQ(sheet.number(spot::LineColor)->value(), 0x0000FF);
    sheet.text(spot::Label)->setText(QString::fromUtf8("新しい駅"));
    sheet.number(spot::Latitude)->setValue(2000);
    sheet.check(spot::LabelVisible)->setChecked(false);
    sheet.drawStyle()->setCurrentIndex(sheet.drawStyle()->findData(lumvixDrawStyleDot));
}

}  // namespace

TEST(SpotSheet, OkWritesTheChangesAndCancelNothing) {
    sheetApp();
    auto spot = makeSpot();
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
    EXPECT_EQ(com::getProperty(spot.get(), spot::Latitude).toInt32(), 2000);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Longitude).toInt32(), 1000);
    EXPECT_FALSE(com::getProperty(spot.get(), spot::LabelVisible).toBool());
    EXPECT_EQ(com::getProperty(spot.get(), spot::DrawStyle).toInt32(), lumvixDrawStyleDot);
    EXPECT_EQ(com::getProperty(spot.get(), spot::LineColor).toInt32(), 0x0000FF);
}

TEST(SpotSheet, NoSheetWithoutASpot) {
    sheetApp();
    EXPECT_FALSE(runSpotPropertySheet(nullptr, 0));
}
