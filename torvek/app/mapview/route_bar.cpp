/*
 * Hosts the route list control under a toolbar of four commands and passes the list's events to
 * the frame through the links given at creation. Creation stores the links, places the bar in a
 * dock or tool window, then makes the toolbar and the list and lays both out. A node chosen in the
 * list goes to the navigation link, while a calculated or modified route goes to the map view as
 * an array of spots. The list may be missing, so code that uses it checks first.
 */
#include "torvek/app/mapview/route_bar.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"
#include "programkit/control_helpers.h"
#include "programkit/tk_url.h"
#include "torvek/app/mapview/tk_map_view.h"
#include "torvek/app/viewhost/command_pictures.h"

#include <QDockWidget>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include <cstring>

namespace torvek {

namespace {

// The bar's size at first: 254 × 121 dialog units of the system's dialog font.
constexpr QSize kInitialSize(381, 197);
constexpr int kToolTipLength = 79;
constexpr int kButtonWidth = 16, kButtonHeight = 15;

// The pictures of the four buttons side by side (new, calculate, settings, reset): the frame's
// pictures of the same commands, as the menus show them.
QImage buttonPictures() {
    // The strip is 64 by 15 pixels, with picture i starting at x = 16 * i. The commands stand in
    // the same order as table.commands in buildToolBar, and the two lists must change together.
    QImage strip(4 * kButtonWidth, kButtonHeight, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the icons are painted over what is there, so the
    // strip is cleared first.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    const unsigned commands[] = {kCmdRouteNew, kCmdRouteCalc, kCmdRouteConditions, kCmdRouteReset};
    for (int i = 0; i < 4; ++i)
        painter.drawPixmap(i * kButtonWidth, 0, CommandIcon(commands[i], QSize(kButtonWidth, kButtonHeight))
                                                    .pixmap(kButtonWidth, kButtonHeight));
    return strip;
}

}  // namespace

CRouteBar::CRouteBar() = default;

CRouteBar::~CRouteBar() {
    // The dispatch pointer is let go before the site that hosts the control, so no reference from
    // the bar outlasts its host.
    routeList_ = nullptr;
    site_.reset();
    // The dock goes with the bar; it must not delete the bar once more.
    if (QWidget* dock = dock_) {
        // Leaving the dock first takes the bar out of the dock's children, which Qt deletes with
        // their parent. If the dock is destroyed first, the QPointer already reads null and this
        // branch is skipped.
        setParent(nullptr);
        delete dock;
    }
}

QDockWidget* CRouteBar::GetDock() const { return static_cast<QDockWidget*>(dock_.data()); }

// Qt's show() and hide() come through this virtual, so they move the dock along with the bar.
// Before Create has made a dock, or as a tool window, the bar alone changes.
void CRouteBar::setVisible(bool visible) {
    if (dock_) dock_->setVisible(visible);
    QDialog::setVisible(visible);
}

std::optional<std::string> CRouteBar::CommandString(unsigned id) {
    switch (id) {
        case kCmdRouteNew: return "新しいルートを作成します。\n新しいルート";
        case kCmdRouteCalc: return "ルート計算を実行します。\nルート計算";
        case kCmdRouteConditions: return "ルート計算の条件設定を行ないます。\n条件設定";
        case kCmdRouteReset: return "ルートの計算結果をリセットします。\nリセット";
        default: return std::nullopt;
    }
}

std::string CRouteBar::ToolTipOf(std::string_view commandString) {
    const auto cut = commandString.find('\n');
    // For a command string of "status\ntip" the cut is at 6 and the tip starts at 7.
    const std::string_view tip = cut == std::string_view::npos ? commandString : commandString.substr(cut + 1);
    // The tooltip's text field holds 80 UTF-16 units with the terminator.
    return QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())).left(kToolTipLength).toStdString();
}

bool CRouteBar::Create(QWidget* parent, Links links) {
    // The links are stored before anything else because buildToolBar hands links_.chain to the
    // toolbar.
    links_ = std::move(links);
    setWindowTitle(QStringLiteral("ルート"));
    // A null parent, or one whose window is no QMainWindow, gives null here and leads to the tool
    // window branch.
    if (auto* frame = qobject_cast<QMainWindow*>(parent ? parent->window() : nullptr)) {
        auto* dock = new QDockWidget(windowTitle(), frame);
        // QMainWindow saves and restores dock positions by object name, so a changed name would
        // lose a stored layout.
        dock->setObjectName(QStringLiteral("RouteBar"));
        dock->setWidget(this);  // a child of the dock from here on
        frame->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->hide();
        dock_ = dock;
    } else {
        setParent(parent ? parent->window() : nullptr, Qt::Tool);
    }
    setModal(false);
    resize(kInitialSize);
    buildToolBar();
    createRouteList();
    // Both children exist by now. An earlier call would return at once for want of a toolbar, or
    // leave the list at its first 1 by 1 size.
    layoutChildren();
    hide();
    return true;
}

void CRouteBar::buildToolBar() {
    toolBar_ = new CStateToolBar(this, links_.chain, &CRouteBar::CommandString);
    toolBar_->setObjectName(QStringLiteral("RouteBarToolBar"));
    toolBar_->setProperty("controlId", kToolBarId);
    ToolBarTable table;
    table.commands = {kCmdRouteNew, kCmdRouteCalc, kCmdRouteConditions, kCmdRouteReset};
    table.images = buttonPictures();
    table.imageWidth = kButtonWidth;
    table.imageHeight = kButtonHeight;
    toolBar_->LoadToolBar(table);
    // Two buttons carry labels of their own; the other two show their pictures only.
    const std::pair<unsigned, const char*> labels[] = {
        {kCmdRouteNew, "新規"}, {kCmdRouteCalc, "ルート計算"}, {kCmdRouteConditions, nullptr}, {kCmdRouteReset, nullptr}};
    for (const auto& [command, label] : labels) {
        QToolButton* button = toolBar_->ButtonOf(command);
        if (!button)
            continue;
        button->setText(label ? QString::fromUtf8(label) : QString());
        // The string is dereferenced without a test, so a command put in this table must also have
        // a case in CommandString.
        button->setToolTip(QString::fromStdString(ToolTipOf(*CommandString(command))));
        if (!label)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    toolBar_->show();
}

void CRouteBar::createRouteList() {
    ControlOptions options;
    options.id = kRouteListId;
    // A placeholder size; layoutChildren gives the list its real rectangle.
    options.rect = QRect(0, 0, 1, 1);
    options.visible = true;
    site_ = CreateControlFromText(chartview::kRouteListProgId, this, options);
    if (!site_) {
        // The bar goes on without a list; the map control then gets no route control.
        ui::messageBox("ルートリストの作成に失敗しました。", ui::Buttons::Ok);
        return;
    }
    namespace E = chartview::route_list_events;
    site_->onEvent(E::SelChange, [this](control::EventArgs& e) {
        OnSelChange(e.value(0).toInt32(), e.value(1).toInt32());
    });
    // Finds the variant an event really carries: one passed by reference is followed to its
    // target, any other is used where it lies. The result is a pointer and not a copy, because
    // OnAfterModifySpotObject empties the event's own variant.
    auto variantArg = [](control::EventArgs& e) {
        com::VARIANT& raw = e.raw(0);
        return raw.vt == (com::VT_VARIANT | com::VT_BYREF) && raw.pvarVal ? raw.pvarVal : &raw;
    };
    site_->onEvent(E::vRouteCalcDone, [this, variantArg](control::EventArgs& e) { OnRouteCalcDone(variantArg(e)); });
    site_->onEvent(E::AfterModifySpotObject,
                   [this, variantArg](control::EventArgs& e) { OnAfterModifySpotObject(variantArg(e)); });
    routeList_ = site_->dispatch();
    if (routeList_)
        com::putProperty(routeList_.get(), chartview::route_list::Appearance, int16_t{1});
}

QWidget* CRouteBar::GetRouteListWindow() const { return site_ ? site_->widget() : nullptr; }

// At least 381 by 197, and larger in either direction where the toolbar needs it.
QSize CRouteBar::sizeHint() const { return kInitialSize.expandedTo(minimumSizeHint()); }

QSize CRouteBar::minimumSizeHint() const {
    if (!toolBar_)
        return {};
    const QSize bar = toolBar_->sizeHint();
    // Twice the toolbar's height leaves the list as much room as the toolbar: a toolbar 30 high
    // gives a minimum of 60.
    return {bar.width(), bar.height() * 2};
}

void CRouteBar::layoutChildren() {
    if (!toolBar_)
        return;
    const QRect client = rect();
    const int toolBarHeight = toolBar_->sizeHint().height();
    toolBar_->setGeometry(client.left(), client.top(), client.width(), toolBarHeight);
    if (site_) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a client 197
        // high with a toolbar of 30, bottom() is 196 and the list gets 167 rows.
        site_->setRect(QRect(client.left(), toolBarHeight, client.width(), client.bottom() + 1 - toolBarHeight));
        if (QWidget* list = site_->widget())
            list->update();
    }
}

void CRouteBar::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutChildren();
}

void CRouteBar::OnIdleUpdateCmdUI() const {
    if (toolBar_)
        toolBar_->OnIdleUpdateCmdUI(true);
}

void CRouteBar::OnSelChange(int32_t longitude, int32_t latitude) {
    // A position link with real scale 0 keeps the map's scale; the move is no history step.
    if (links_.navigate)
        links_.navigate(CTKUrl("", longitude, latitude, 0), 0);
}

void CRouteBar::OnRouteCalcDone(com::VARIANT* spot) {
    CTKMapView* view = links_.mapView ? links_.mapView() : nullptr;
    if (!view || !spot)
        return;
    com::Variant value;
    // Copies with any by-reference level resolved, so the type test below sees the value itself
    // and the event's variant stays as it was.
    com::VariantCopyInd(&value, spot);
    if (value.vt != com::VT_DISPATCH && value.vt != com::VT_UNKNOWN)
        return;
    const com::Ptr<com::IDispatch> route = value.toDispatch();
    if (!route)
        return;
    // The single route is wrapped in an array of one element, the form in which
    // OnAfterModifySpotObject also hands spots to the view.
    com::SafeArray array(com::VT_DISPATCH, 1);
    array.set(0, com::Variant(route.get()));
    com::Variant spots(std::move(array));
    view->OnSpotsChanged(&spots);
}

void CRouteBar::OnAfterModifySpotObject(com::VARIANT* spots) {
    if (!spots || (spots->vt & com::VT_ARRAY) == 0)
        return;
    // The array changes hands: the event's variant is left empty.
    com::Variant taken;
    // The bits are copied without duplicating the array, which for a moment has two holders.
    // VariantInit then marks the source empty without freeing anything; VariantClear would destroy
    // the array that taken now holds.
    std::memcpy(static_cast<com::VARIANT*>(&taken), spots, sizeof(com::VARIANT));
    com::VariantInit(spots);
    if (CTKMapView* view = links_.mapView ? links_.mapView() : nullptr)
        view->OnSpotsChanged(&taken);
}

}  // namespace torvek
