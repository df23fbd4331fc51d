// The style picker pop-ups over the registered ChartUI32 pickers: the value given to the picker,
// the value read back when the user picks, a press outside, and pickers that cannot serve.
#include "torvek/app/dialogs/style_picker_popups.h"

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/object.h"
#include "platform/ui/runners.h"
#include "uicontrols/chartui/chartui_ids.h"
#include "app_testing.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace torvek {
namespace {

namespace CS = chartui::colorselecter;

void send(QWidget& target, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), QPointF(target.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &e);
}

// A user's click, through the pop-up as the mouse grab brings it.
void click(QWidget& popup, QPoint at) {
    send(popup, QEvent::MouseButtonPress, at);
    send(popup, QEvent::MouseButtonRelease, at);
}

// The first pixel of exactly this colour in the image, scanning rows from the top.
std::optional<QPoint> findColour(const QImage& image, QRgb rgb) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return QPoint(x, y);
    return std::nullopt;
}

int countColour(const QImage& image, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

class PickerPopupTest : public ::testing::Test {
protected:
    void SetUp() override { torvek_testing::app(); }
    void TearDown() override {
        ui::setDialogHook({});
        if (cookie) com::CoRevokeClassObject(cookie);
    }
    // Runs the pop-up with `user` in place of the modal run; the answer is the pop-up's result.
    int show(CTKDialogBase& popup, std::function<void(QDialog&)> user) {
        ui::setDialogHook([user](QDialog& d) {
            d.show();
            if (user) user(d);
            return d.result();
        });
        return popup.ShowAt(100, 100, 124, 122, true);
    }
    // Serves `make` under the class id in place of the registered picker.
    void serve(const com::CLSID& clsid, std::function<com::Ptr<com::IUnknown>()> make) {
        auto factory = com::make<com::FunctionFactory<std::function<com::Ptr<com::IUnknown>()>>>(std::move(make));
        ASSERT_EQ(com::CoRegisterClassObject(clsid, factory->identity(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
                  com::S_OK);
    }
    uint32_t cookie = 0;
};

TEST_F(PickerPopupTest, TransparentValueOpensTransparentAndAColourPickedDropsTheBit) {
    CColorPickerPopup popup;
    popup.m_value = static_cast<int32_t>(kTransparentColorBit | 0xFF0000);  // transparent, blue kept
    bool transparentShown = false;
    int32_t colourShown = 0;
    const int result = show(popup, [&](QDialog& d) {
        transparentShown = com::getProperty(popup.pickerDispatch(), CS::bTransparent).toBool();
        colourShown = com::getProperty(popup.pickerDispatch(), CS::clrCurrent).toInt32();
        // The pure red cell, found on the pop-up's own picture.
        const auto red = findColour(d.grab().toImage(), qRgb(255, 0, 0));
        ASSERT_TRUE(red);
        click(d, *red + QPoint(2, 2));
    });
    EXPECT_TRUE(transparentShown);
    EXPECT_EQ(colourShown, static_cast<int32_t>(kTransparentColorBit | 0xFF0000));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(popup.m_value, 0x0000FF);  // red lowest, no transparent bit
    EXPECT_FALSE(popup.isVisible());
    // The picker's reference is held until the pop-up goes.
    EXPECT_NE(popup.pickerDispatch(), nullptr);
}

TEST_F(PickerPopupTest, ClicksThroughTheWindowSystemPickAndCancel) {
    CColorPickerPopup popup;
    popup.m_value = 0x000080;
    const int picked = show(popup, [&](QDialog& d) {
        const auto green = findColour(d.grab().toImage(), qRgb(0, 255, 0));
        ASSERT_TRUE(green);
        QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, *green + QPoint(2, 2));
    });
    EXPECT_EQ(picked, QDialog::Accepted);
    EXPECT_EQ(popup.m_value, 0x00FF00);

    CWidthPickerPopup width;
    width.m_value = 100;
    const int cancelled = show(width, [&](QDialog& d) {
        QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.width() + 20, 10));
    });
    EXPECT_EQ(cancelled, QDialog::Rejected);
    EXPECT_EQ(width.m_value, 100);
}

TEST_F(PickerPopupTest, OpaqueValueOpensWithoutTransparency) {
    CColorPickerPopup popup;
    popup.m_value = 0x00FF00;
    std::optional<bool> transparentShown;
    show(popup, [&](QDialog&) {
        transparentShown = com::getProperty(popup.pickerDispatch(), CS::bTransparent).toBool();
    });
    ASSERT_TRUE(transparentShown);
    EXPECT_FALSE(*transparentShown);
}

TEST_F(PickerPopupTest, TransparencyKeepsTheColourBitsAndSetsTheBit) {
    CColorPickerPopup popup;
    popup.m_value = 0x336699;
    // The "透明" row runs across the top of the picker.
    const int result = show(popup, [](QDialog& d) { click(d, QPoint(60, 9)); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(popup.m_value, static_cast<int32_t>(kTransparentColorBit | 0x336699));
}

TEST_F(PickerPopupTest, PressOutsideCancelsAndKeepsTheValue) {
    CColorPickerPopup popup;
    popup.m_value = 0x123456;
    const int result = show(popup, [](QDialog& d) {
        send(d, QEvent::MouseButtonPress, QPoint(-4, 20));
        send(d, QEvent::MouseButtonRelease, QPoint(-4, 20));
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(popup.m_value, 0x123456);
}

TEST_F(PickerPopupTest, PatternGoesToThePickerAndAPickedCellComesBack) {
    CPatternPickerPopup popup;
    popup.m_value = 20;
    int32_t shown = 0;
    // The first cell is pattern 2.
    const int result = show(popup, [&](QDialog& d) {
        shown = com::getProperty(popup.pickerDispatch(), control::DISPID_FILLSTYLE).toInt32();
        click(d, QPoint(10, 10));
    });
    EXPECT_EQ(shown, 20);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(popup.m_value, 2);
}

TEST_F(PickerPopupTest, PatternEventIsWidenedWithItsSign) {
    const int16_t patterns[] = {-3, -32768, 32767, 67};
    for (int16_t pattern : patterns) {
        CPatternPickerPopup popup;
        const int result = show(popup, [&](QDialog&) { popup.OnSelectPattern(pattern); });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(popup.m_value, int32_t{pattern});
    }
}

TEST_F(PickerPopupTest, WidthPickedIsThePickersDrawWidth) {
    CWidthPickerPopup popup;
    popup.m_value = 150;
    int32_t shown = 0;
    // Rows are 22 pixels apart from 6: the third is 0.5 mm.
    const int result = show(popup, [&](QDialog& d) {
        shown = com::getProperty(popup.pickerDispatch(), chartui::DISPID_DRAWWIDTH).toInt32();
        click(d, QPoint(40, 6 + 44 + 2));
    });
    EXPECT_EQ(shown, 150);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(popup.m_value, 50);
}

TEST_F(PickerPopupTest, PopupsShowTheirPickersOverTheirWholeArea) {
    CColorPickerPopup colour;
    CPatternPickerPopup pattern;
    CWidthPickerPopup width;
    for (CPickerPopupBase* popup : {static_cast<CPickerPopupBase*>(&colour), static_cast<CPickerPopupBase*>(&pattern),
                                    static_cast<CPickerPopupBase*>(&width)}) {
        QImage shot;
        show(*popup, [&](QDialog& d) { shot = d.grab().toImage(); });
        ASSERT_NE(popup->hostedControl(), nullptr);
        EXPECT_EQ(popup->hostedControl()->geometry(), popup->rect());
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), popup->size());
        EXPECT_EQ(popup->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_EQ(popup->font().pointSize(), 9);
        // Something is drawn in the dark text and outline colours, not only the background.
        EXPECT_GT(countColour(shot, qRgb(0, 0, 0)) + countColour(shot, qRgb(128, 128, 128)), 40);
    }
    EXPECT_EQ(colour.pickerSite()->id(), 1003);
    EXPECT_EQ(pattern.pickerSite()->id(), 1007);
    EXPECT_EQ(width.pickerSite()->id(), 1008);
    // The colour grid: the eight colours of its second row, each a whole cell.
    QImage shot;
    show(colour, [&](QDialog& d) { shot = d.grab().toImage(); });
    for (QRgb rgb : {qRgb(192, 192, 192), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255),
                     qRgb(255, 0, 255), qRgb(0, 255, 255)})
        EXPECT_GE(countColour(shot, rgb), 64) << std::hex << rgb;
}

// A picker that gives no dispatch interface.
struct INothing : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6A1E53C0-94D2-4C8B-9A53-1F0B7E2D4C11}");
};
class Bare : public com::Object<Bare, INothing> {};

TEST_F(PickerPopupTest, PickerWithoutDispatchCancelsWithoutRunning) {
    serve(chartui::CLSID_WidthSelecter, [] { return com::Ptr<com::IUnknown>(com::make<Bare>()->identity()); });
    CWidthPickerPopup popup;
    popup.m_value = 300;
    bool ran = false;
    EXPECT_EQ(show(popup, [&](QDialog&) { ran = true; }), QDialog::Rejected);
    EXPECT_FALSE(ran);
    EXPECT_EQ(popup.m_value, 300);
}

TEST_F(PickerPopupTest, PickerThatCannotBeMadeFailsTheRun) {
    serve(chartui::CLSID_ColorSelecter, [] { return com::Ptr<com::IUnknown>(); });
    CColorPickerPopup popup;
    popup.m_value = 0x10;
    bool ran = false;
    EXPECT_EQ(show(popup, [&](QDialog&) { ran = true; }), -1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(popup.m_value, 0x10);
}

}  // namespace
}  // namespace torvek
