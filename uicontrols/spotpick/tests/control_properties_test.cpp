/*
 * Checks both answers of ShowControlProperties. A gauge control sited in a window must give true
 * and leave a visible sheet, which Cancel then removes. An unsited control, an object without
 * IOleObject and null must each give false and open no dialog.
 */
#include "uicontrols/spotpick/control_properties.h"

#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/control/tests/module/test_controls.h"
#include "platform/com/object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

namespace {

using namespace com;

struct IPlain : IUnknown {
    static constexpr IID iid = guid("{4E0B5C11-3C1A-4C0E-9D55-6A1F00000011}");
};
// Answers for IPlain but not for IOleObject, which makes it the case of an object that has no
// verbs to run.
class Plain : public Object<Plain, IPlain> {};

TEST(ShowControlProperties, OpensTheSheetOfASitedControlWithoutAModalLoop) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto site = control::ControlSite::create(ctltest::kGaugeProgId, &window, {});
    ASSERT_TRUE(site);

    // Returns while the sheet is open: the verb ran no loop of its own.
    EXPECT_TRUE(dirclient::ShowControlProperties(&window, site->dispatch().get()));
    QDialog* sheet = window.findChild<QDialog*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window);

    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QApplication::processEvents();
    // findChild also finds hidden dialogs, so null shows that the sheet has left the window's
    // children, not merely closed.
    EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
}

TEST(ShowControlProperties, AnswersFalseWithoutASiteOrWithoutTheObjectInterface) {
    QWidget window;
    // The same control class, created but never sited.
    Ptr<IUnknown> unsited = createInstance<IUnknown>(ctltest::kGaugeProgId);
    ASSERT_TRUE(unsited);
    // Proves the interface is there, so the false below can only come from the missing site.
    ASSERT_TRUE(unsited.query<control::IOleObject>());
    EXPECT_FALSE(dirclient::ShowControlProperties(&window, unsited.get()));

    Ptr<Plain> plain = make<Plain>();
    EXPECT_FALSE(dirclient::ShowControlProperties(&window, static_cast<IPlain*>(plain.get())));
    EXPECT_FALSE(dirclient::ShowControlProperties(&window, nullptr));
    // One check at the end covers all three refused calls, since they share this window.
    EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
}

}  // namespace
