// The stock font page created by class id through the class registry, as a control's sheet does:
// it shows the first object's Font and writes a new font to every object on Apply.
#include "platform/com/class_registry.h"
#include "platform/com/control/property_sheet.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/control/tests/module/test_controls.h"
#include "platform/com/gui/ole_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

using namespace com;

// Qt widgets need a QApplication, so each path that opens one calls this first. The static locals
// build it on the first call and later calls do nothing. QApplication keeps references to argc and
// argv, so both are static too, and it is never deleted.
void fontPageApp() {
    static int argc = 1;
    static char name[] = "stock_font_page_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    (void)a;
}

// Reads the font back through the control's own Font property, so the tests compare what the
// control reports and not what the page holds.
FontDescription fontOf(IDispatch* control) {
    return fontDescriptionOf(getProperty(control, control::DISPID_FONT).toDispatch().get());
}

// Opens a property sheet with the font page as its only page. If opening fails, dialog stays null,
// so a test must check it before using field or press, which dereference it.
struct Sheet {
    explicit Sheet(std::vector<Ptr<IDispatch>> targets) : objects(std::move(targets)) {
        fontPageApp();
        // These pointers carry no references of their own; objects holds them. The order is kept,
        // so the first target is the one whose font the page shows.
        std::vector<IUnknown*> raw;
        for (const auto& o : objects) raw.push_back(o.get());
        const CLSID pages[] = {control::CLSID_StockFontPage};
        EXPECT_EQ(control::openPropertySheet(nullptr, raw, pages, QStringLiteral("Font"), &dialog), S_OK);
    }
    ~Sheet() {
        // Runs queued events while objects still holds the targets, since members are released
        // only after this body ends.
        if (dialog) dialog->close();
        QApplication::processEvents();
    }
    template <class W>
    W* field(const char* name) const {
        return dialog->findChild<W*>(QString::fromLatin1(name));
    }
    // Clicks the real button, so a disabled one ignores the press as it would for a user.
    void press(QDialogButtonBox::StandardButton b) { dialog->findChild<QDialogButtonBox*>()->button(b)->click(); }

    std::vector<Ptr<IDispatch>> objects;
    QDialog* dialog = nullptr;
};

TEST(StockFontPage, ShowsTheFirstObjectsFontAndAppliesChangesToEveryObject) {
    auto first = createInstance<IDispatch>(ctltest::kGaugeProgId);
    auto second = createInstance<IDispatch>(ctltest::kGaugeProgId);
    FontDescription start;
    start.name = "Serif";
    // CY counts ten-thousandths, so 120000 is 12 points, the value expected in the size field.
    start.size = CY{120000};
    start.weight = 700;
    start.charset = 0;
    // Only the first object gets this font. The second keeps its own, which lets the test tell
    // whether an Apply wrote to it.
    putProperty(first.get(), control::DISPID_FONT, Ptr<IDispatch>(createFont(start).get()));
    Sheet s({first, second});
    ASSERT_NE(s.dialog, nullptr);
    EXPECT_EQ(s.field<QComboBox>(control::StockFontPage::kNameField)->currentText().toStdString(), "Serif");
    EXPECT_EQ(s.field<QSpinBox>(control::StockFontPage::kSizeField)->value(), 12);
    EXPECT_TRUE(s.field<QCheckBox>(control::StockFontPage::kBoldField)->isChecked());
    EXPECT_FALSE(s.field<QCheckBox>(control::StockFontPage::kItalicField)->isChecked());

    // Apply without a change writes nothing.
    const FontDescription secondBefore = fontOf(second.get());
    s.press(QDialogButtonBox::Apply);
    EXPECT_EQ(fontOf(second.get()), secondBefore);

    s.field<QSpinBox>(control::StockFontPage::kSizeField)->setValue(14);
    s.field<QCheckBox>(control::StockFontPage::kBoldField)->setChecked(false);
    s.field<QCheckBox>(control::StockFontPage::kItalicField)->setChecked(true);
    s.field<QCheckBox>(control::StockFontPage::kUnderlineField)->setChecked(true);
    s.press(QDialogButtonBox::Apply);
    // The size 14 comes back as 140000 and the cleared bold box as weight 400. Name and charset
    // were not edited and must come from the first object's font, also on the second object.
    for (const auto& o : s.objects) {
        const FontDescription f = fontOf(o.get());
        EXPECT_EQ(f.name, "Serif");
        EXPECT_EQ(f.size.int64, 140000);
        EXPECT_EQ(f.weight, 400);
        EXPECT_TRUE(f.italic);
        EXPECT_TRUE(f.underline);
        EXPECT_FALSE(f.strikethrough);
        EXPECT_EQ(f.charset, 0);  // kept as the first object had it
    }
    // The two objects got fonts of their own: a later change to one leaves the other alone.
    putProperty(getProperty(first.get(), control::DISPID_FONT).toDispatch().get(), DISPID_FONT_SIZE, CY{300000});
    // The first font now has 30 points; a font object shared by both would give 300000 here.
    EXPECT_EQ(fontOf(second.get()).size.int64, 140000);
}

TEST(StockFontPage, IsRegisteredByClassIdAndStartsFromTheDefaultForAnObjectWithoutAFont) {
    fontPageApp();
    Ptr<control::IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(control::CLSID_StockFontPage, nullptr, CLSCTX_INPROC_SERVER, control::IPropertyPage::iid,
                               page.putVoid()),
              S_OK);
    Bstr title;
    ASSERT_EQ(page->GetTitle(title.put()), S_OK);
    EXPECT_EQ(title.str(), "Font");
    // An object without Font: the page opens with the default font, and a change cannot be written.
    auto plain = createInstance<IDispatch>(ctltest::kEngineProgId);
    IUnknown* objects[] = {plain.get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    QWidget parent;
    QWidget* w = nullptr;
    ASSERT_EQ(page->CreatePageWidget(&parent, &w), S_OK);
    auto* size = w->findChild<QSpinBox*>(control::StockFontPage::kSizeField);
    EXPECT_EQ(size->value(), 9);
    size->setValue(11);
    // The edit must have marked the page dirty, so that the Apply below really tries to write and
    // its failure comes from the missing Font.
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_TRUE(FAILED(page->Apply()));
}

}  // namespace
