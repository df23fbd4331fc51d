// The bars the frame shows or hides with the kind of view and the database state, and status
// pane 1 with the kind's name and icon.
#include "torvek/app/frame/main_frame.h"

#include "platform/ui/rebar.h"
#include "torvek/app/bars/view_bars.h"
#include "torvek/app/frame/view_set.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>

namespace torvek {

ViewBars ViewBarsFor(int kind, bool databaseOpen) {
    ViewBars bars;
    switch (kind) {
    case kViewKindCard:
        bars.card = true;
        bars.bottomSpacer = true;
        break;
    case kViewKindMap:
        bars.mapEdit = true;
        bars.edit = databaseOpen;
        bars.format = databaseOpen;
        bars.bottomSpacer = true;
        break;
    default:
        break;
    }
    return bars;
}

namespace {

// Pane 1 of the status bar: an icon and a text side by side.
QWidget* viewKindPane(QStatusBar* status) {
    if (auto* pane = status->findChild<QWidget*>(kViewKindPaneName))
        return pane;
    auto* pane = new QWidget(status);
    pane->setObjectName(kViewKindPaneName);
    pane->setFixedWidth(kViewKindPaneWidth);
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(pane);
    icon->setObjectName("icon");
    icon->setFixedSize(16, 16);
    auto* text = new QLabel(pane);
    text->setObjectName("text");
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    status->addPermanentWidget(pane);
    return pane;
}

}  // namespace

void CMainFrame::UpdateViewBars() {
    const int kind = views_ ? views_->GetCurrentKind() : kViewKindNone;
    const ViewBars bars = ViewBarsFor(kind, databases_->IsDatabaseOpen());
    const std::pair<const char*, bool> shown[] = {
        {kMapEditBarName, bars.mapEdit}, {kEditBarName, bars.edit},          {kFormatBarName, bars.format},
        {kCardBarName, bars.card},       {kBottomSpacerName, bars.bottomSpacer},
    };
    for (const auto& [name, visible] : shown) {
        QWidget* bar = findChild<QWidget*>(name);
        if (!bar)
            continue;
        // A band is shown or hidden by its rebar, which keeps its place in the rows.
        bool band = false;
        for (ui::ReBar* rebar : {MapEditReBar(), CardReBar()}) {
            if (rebar && rebar->FindBand(bar) >= 0) {
                rebar->ShowBand(rebar->FindBand(bar), visible);
                band = true;
            }
        }
        if (!band)
            bar->setVisible(visible);
    }
    // The card rebar's bar goes with its band.
    if (CardReBar() && CardReBar()->parentWidget())
        CardReBar()->parentWidget()->setVisible(bars.card);
    if (kind == kViewKindNone)
        return;
    QWidget* pane = viewKindPane(statusBar());
    pane->findChild<QLabel*>("icon")->setPixmap(views_->GetIcon(kind).pixmap(16, 16));
    pane->findChild<QLabel*>("text")->setText(QString::fromStdString(views_->GetName(kind)));
}

}  // namespace torvek
