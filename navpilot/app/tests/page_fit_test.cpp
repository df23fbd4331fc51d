// Every page of the registry made in the page pane at its default width: no sideways scroll bar,
// every control inside the pane and every text of its template whole in its control.
#include "navpilot/app/main_frame.h"
#include "navpilot/app/page_registry.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::PageRegistryTable;

QString shown(QString text) { return text.remove('&'); }

// What is wrong with how the control shows its text in its rectangle: empty when it shows whole.
std::string clipOf(QWidget* w) {
    const QRect room(QPoint(0, 0), w->size());
    const auto tooSmall = [&](QSize need) {
        return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
               std::to_string(room.width()) + "x" + std::to_string(room.height());
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return {};
        const QRect need = label->fontMetrics().boundingRect(room, int(label->alignment()) | Qt::TextWordWrap,
                                                             label->text());
        return need.width() <= room.width() && need.height() <= room.height() ? std::string()
                                                                                : tooSmall(need.size());
    }
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
        // A radio button's text breaks onto the lines its height has room for.
        const QSize need = w->sizeHint();
        return need.width() <= room.width() && need.height() <= room.height() ? std::string() : tooSmall(need);
    }
    if (auto* drawn = dynamic_cast<navpilot::CTransparentButton*>(w)) {
        if (drawn->text().isEmpty()) return {};
        const int need = 8 + QFontMetrics(drawn->TextFont()).horizontalAdvance(drawn->text()) + 4;
        return need <= room.width() ? std::string() : tooSmall({need, room.height()});
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return {};
        // The push button's margin and frame on both sides, as the style draws them.
        const int margins = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                            2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        const int need = button->fontMetrics().horizontalAdvance(shown(button->text())) + margins;
        return need <= room.width() ? std::string() : tooSmall({need, room.height()});
    }
    return {};
}

// Every fault of the current layout of the page: a sideways scroll bar, a shown control that
// reaches outside the pane, a text cut off.
std::vector<std::string> faultsOf(navpilot::CPageView& page, const QWidget& pane) {
    std::vector<std::string> faults;
    auto* area = qobject_cast<QScrollArea*>(page.GetWindow());
    if (!area) return {"no page window"};
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        faults.push_back("scrolls sideways (" + std::to_string(page.GetTemplate().width) + " wide)");
    for (const navpilot::PageItem& item : page.GetTemplate().items) {
        QWidget* w = page.GetItem(item.id);
        if (!w || w->isHidden()) continue;
        const std::string name = std::to_string(item.id) + " \"" + item.text + "\" ";
        const QRect inPane(w->mapTo(&pane, QPoint(0, 0)), w->size());
        if (inPane.left() < 0 || inPane.right() >= pane.width())
            faults.push_back(name + "reaches outside the pane (" + std::to_string(inPane.left()) + ".." +
                             std::to_string(inPane.right()) + ")");
        if (const std::string clip = clipOf(w); !clip.empty()) faults.push_back(name + "is cut off: " + clip);
    }
    return faults;
}

class PageFit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PageFit, ThePageFitsThePaneAtItsDefaultWidth) {
    const navpilot::PageRegistryRow& row = PageRegistryTable()[GetParam()];
    QWidget pane;
    QObject frame;
    navpilot::PageSystemObjects system;
    navpilot::PageDataObjects data;
    navpilot::CPageSite site{&system, &data};
    navpilot::RouteEditState routeEdit;
    navpilot::CPageManager manager;
    manager.SetPageParent(&pane);
    ASSERT_TRUE(navpilot::RegisterPages(manager, {&site, &routeEdit, &frame}, PageRegistryTable().subspan(GetParam(), 1)));
    navpilot::CPageView* page = manager.FindPage(row.pageId);
    ASSERT_NE(page, nullptr);
    // As high as the page: what is checked is the width alone.
    const int32_t height = page->GetTemplate().height;
    pane.resize(navpilot::kPagePaneWidth, height);
    // Shown, so that the page window lays out its scrolled surface as on the screen.
    pane.show();

    ASSERT_TRUE(page->CreatePage(&pane, navpilot::PageRect{0, 0, navpilot::kPagePaneWidth, height}, 1));
    page->MovePage(0, 0, navpilot::kPagePaneWidth, height);
    for (const std::string& fault : faultsOf(*page, pane)) ADD_FAILURE() << fault;
    page->DestroyPage();
}

INSTANTIATE_TEST_SUITE_P(EveryPage, PageFit, ::testing::Range<std::size_t>(0, PageRegistryTable().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(PageRegistryTable()[info.param].pageId);
                         });

}  // namespace
