/*
 * Exercises two groups of shared helpers by their visible effects: controls made from text, a
 * class id or a ProgID, and the favorites commands, whose openings are caught by a replacement URL
 * opener. Both tests call app() first, because a QWidget needs a QApplication to exist.
 */
#include "torvek/shared/control_helpers.h"
#include "torvek/shared/favorites.h"

#include "platform/com/control/tests/module/test_controls.h"
#include "platform/ui/url_opener.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ctltest::CLSID_Gauge;
using ctltest::kGaugeProgId;

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static; the
// object is built on the first call and not deleted.
QApplication& app() {
    static int argc = 1;
    static char name[] = "torvek_shared_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct TextCase {
    std::string text;
    bool made;
};

TEST(ControlHelpers, CreateControlFromTextTakesAProgIdOrABracedClassId) {
    app();
    QWidget host;
    const TextCase cases[] = {
        {kGaugeProgId, true},
        {CLSID_Gauge.toString(), true},
        {"{8C3B1A40-4444-4D2B", false},                      // begins as a class id but is none
        {"{00000000-0000-0000-0000-00000000F00D}", false},   // a class id nobody registered
        {"TorvekTest.Nothing.1", false},
        {"", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto site = torvek::CreateControlFromText(c.text, &host, {.id = 59648, .rect = QRect(0, 0, 80, 40)});
        ASSERT_EQ(site != nullptr, c.made);
        if (site) {
            EXPECT_EQ(site->id(), 59648);
            ASSERT_NE(site->widget(), nullptr);
            EXPECT_EQ(site->widget()->parentWidget(), &host);
        }
    }
    EXPECT_NE(torvek::CreateControlFromClsid(CLSID_Gauge, &host, {}), nullptr);
    EXPECT_NE(torvek::CreateControlByProgID(kGaugeProgId, &host, {}), nullptr);
}

TEST(Favorites, OrganizeOpensTheFolderAndSubscriptionsOpenNothing) {
    app();
    std::vector<std::string> opened;
    // Records the text and reports success, so nothing is launched and the openings can be
    // compared in number and order.
    ui::setUrlOpener([&](const std::string& what) {
        opened.push_back(what);
        return true;
    });
    EXPECT_TRUE(torvek::OrganizeFavorites(nullptr, "/home/user/.local/share/torvek/Favorites"));
    torvek::OpenSubscriptionsFolder(nullptr);
    torvek::UpdateAllSubscriptions();
    EXPECT_FALSE(torvek::OrganizeFavorites(nullptr, ""));
    // The lambda refers to the local vector, so it must be replaced before the test returns.
    ui::setUrlOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"/home/user/.local/share/torvek/Favorites"}));
}

}  // namespace
