#include "uicontrols/routepanel/route_panel.h"

#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "tripobj/tripobj_interfaces.h"
#include "uicontrols/routepanel/route_panel_art.h"
#include "uicontrols/routepanel/row_view.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <vector>

namespace routepanel {

using namespace com;

namespace {

constexpr control::StockProperty kPersistedStock[] = {control::StockProperty::Appearance};
constexpr CLSID kPages[] = {CLSID_RoutePanelPropPage};

const QColor kCurrentLegColour(231, 101, 26);
const QColor kOtherLegColour(115, 115, 115);

// Text of a colour raised by 128 in each channel: the rows already passed and those further on.
QColor lightened(const QColor& c) {
    return QColor(std::min(c.red() + 128, 255), std::min(c.green() + 128, 255), std::min(c.blue() + 128, 255));
}

// The smallest a label's text gets to keep a long name whole in its row.
constexpr int kSmallestLabelPixels = 9;

// How a row's label is drawn: a name that does not fit on one line wraps, in a smaller face when
// the lines would not leave the leg its room, so the driver reads all of it (a place named after
// the car's own position is longer than the column is wide).
struct LabelLayout {
    QFont font;
    int height = 0;  // of the label, from the row's top
    bool wrapped = false;
};

LabelLayout layLabel(const QFont& base, const QString& name, int textWidth, int oneLine, int room) {
    const int flags = int(Qt::AlignLeft) | int(Qt::TextWordWrap);
    LabelLayout out{base, oneLine, false};
    if (textWidth <= 0 || QFontMetrics(base).horizontalAdvance(name) <= textWidth) return out;
    out.wrapped = true;
    const int pixels = QFontInfo(base).pixelSize();
    for (int size = pixels; size >= kSmallestLabelPixels; --size) {
        QFont font = base;
        font.setPixelSize(size);
        const int needed = QFontMetrics(font).boundingRect(QRect(0, 0, textWidth, 1 << 16), flags, name).height() + 6;
        out.font = font;
        out.height = std::max(oneLine, needed);
        if (out.height <= room) return out;
    }
    out.height = std::min(out.height, room);
    return out;
}

// Whether a section is one of the route's own points (start, via point, goal): the route engine
// says so in "IsFixed"; a section without the value is none.
bool isRoutePoint(IUnknown* section) {
    Ptr<corebag::ICoreBag> bag = Ptr<IUnknown>(section).query<corebag::ICoreBag>();
    Variant fixed;
    if (!bag || FAILED(bag->Read("IsFixed", &fixed, nullptr))) return false;
    if (fixed.vt != VT_I4 && FAILED(VariantChangeType(&fixed, &fixed, 0, VT_I4))) return false;
    return fixed.lVal != 0;
}

// An interface of `object`; E_NOINTERFACE and any other failure of the query end the member.
template <class I>
Ptr<I> require(IUnknown* object) {
    Ptr<I> result;
    check(object->QueryInterface(iidOf<I>(), result.putVoid()));
    if (!result) throw OleException(E_NOINTERFACE);
    return result;
}

}  // namespace

const control::ControlInfo RoutePanel::controlInfo{.toolboxBitmap = 1,
                                                   .propertyPages = kPages,
                                                   .version = 0x50000,
                                                   .objectSafety = false,
                                                   .persistedStock = kPersistedStock};

RoutePanel::RoutePanel() = default;
RoutePanel::~RoutePanel() = default;

// ---- members -------------------------------------------------------------------------------------

void RoutePanel::SetCurrentContainer(const Ptr<IUnknown>& input) {
    Ptr<corebag::IObjectCollection2> container;
    if (input) input->QueryInterface(corebag::IObjectCollection2::iid, container.putVoid());
    container_ = container;
    // Table and rows go first, so that a route that cannot be read leaves nothing of the old one.
    table_.clear();
    fillRows();
    if (!container_) throw OleException(E_POINTER);

    int32_t count = 0;
    check(container_->get_Count(&count));
    std::vector<std::vector<NodePoint>> sections;
    std::vector<bool> routePoints;
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<IUnknown> item;
        check(container_->get_Item(i, item.put()));
        if (!item) throw OleException(E_POINTER);
        Ptr<tripobj::INodeCollection> nodes = require<tripobj::INodeCollection>(item.get());
        int32_t n = 0;
        check(nodes->get_Count(&n));
        std::vector<NodePoint>& section = sections.emplace_back();
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node{};
            check(nodes->get_Item(k, &node));
            section.push_back({node.Longitude, node.Latitude});
        }
        routePoints.push_back(isRoutePoint(item.get()));
    }
    table_.build(sections, routePoints);
    fillRows();
}

void RoutePanel::SetPoint(int32_t nodeIndex, int32_t distance) {
    current_.node = nodeIndex;
    current_.offset = distance;
    if (!view_) return;
    const int32_t r = table_.rowOfSection(table_.sectionOfNode(nodeIndex));
    if (QTreeWidgetItem* row = r >= 0 ? view_->topLevelItem(r) : nullptr) view_->scrollToItem(row);
    view_->viewport()->update();
}

Ptr<IUnknown> RoutePanel::GetSelectedItem() {
    if (!view_ || !container_) return nullptr;
    const QList<QTreeWidgetItem*> selected = view_->selectedItems();
    if (selected.isEmpty()) return nullptr;
    const int32_t section = selected.front()->data(0, Qt::UserRole).toInt();
    Ptr<IUnknown> item;
    check(container_->get_Item(section + 1, item.put()));
    return item;
}

void RoutePanel::aboutBox() {
    ui::messageBox({.text = "qRC RoutePanel Control\nVersion 1.0", .caption = "RoutePanel のバージョン情報",
                    .icon = ui::Icon::Information});
}

void RoutePanel::setPanelAppearance(int16_t value) {
    setAppearance(value);
    applyAppearance();
}

// ---- the window ------------------------------------------------------------------------------------

QWidget* RoutePanel::createWidget(QWidget* parent) {
    auto* view = new RowView(parent);
    view_ = view;
    if (icon_.isNull()) icon_ = positionIcon();
    view->setPaintRow([this](QPainter& painter, const QRect& row, QTreeWidgetItem* item, bool selected) {
        paintRow(painter, row, item ? item->data(0, Qt::UserRole).toInt() : -1, selected);
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { fire(route_panel_events::SelChanged); });
    fillRows();
    return view;
}

void RoutePanel::onWindowCreated() { applyAppearance(); }

void RoutePanel::applyAppearance() {
    if (!view_) return;
    view_->setFrameStyle(appearance() ? QFrame::StyledPanel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
}

void RoutePanel::fillRows() {
    if (!view_) return;
    view_->clear();
    for (int32_t i = 0; i < table_.rowCount(); ++i) {
        auto* row = new QTreeWidgetItem(view_.data());
        row->setData(0, Qt::UserRole, table_.rowSection(i));
    }
}

std::string RoutePanel::sectionName(int32_t section) const {
    if (!container_) return kUnnamedSection;
    Ptr<IUnknown> item;
    if (FAILED(container_->get_Item(section + 1, item.put())) || !item) return kUnnamedSection;
    Ptr<corebag::ICoreBag> bag = item.query<corebag::ICoreBag>();
    Variant name;
    if (!bag || FAILED(bag->Read("Name", &name, nullptr))) return kUnnamedSection;
    if (name.vt != VT_BSTR && FAILED(VariantChangeType(&name, &name, 0, VT_BSTR))) return kUnnamedSection;
    std::string text(bstrView(name.bstrVal));
    return text.empty() ? kUnnamedSection : text;
}

void RoutePanel::paintRow(QPainter& painter, const QRect& row, int32_t section, bool selected) {
    const int32_t r = table_.rowOfSection(section);
    if (r < 0) return;
    const QPalette& palette = view_->palette();
    const int h = QFontInfo(view_->font()).pixelSize();
    const int32_t current = table_.rowOfSection(table_.sectionOfNode(current_.node));

    // The label: the name where the section starts, whole (see layLabel).
    const QString name = QString::fromStdString(sectionName(section));
    const bool hasLeg = r < table_.rowCount() - 1;
    const int textWidth = row.right() + 1 - 2 - (row.left() + 18 + 2);
    const LabelLayout layout = layLabel(view_->font(), name, textWidth, h + 6, row.height() - (hasLeg ? h + 4 : 0));
    const QRect label = edges(row.left() + 18, row.top(), row.right() + 1, row.top() + layout.height);
    QColor text = palette.color(QPalette::Text);
    QColor back = palette.color(QPalette::Base);
    if (selected) {
        text = palette.color(QPalette::HighlightedText);
        back = palette.color(QPalette::Highlight);
    } else if (current < 0 || r != current + 1) {
        text = lightened(text);  // only the next point to reach stands out
    }
    const QRect filled = edges(label.left(), label.top() + 2, label.right() + 1, label.bottom() + 1);
    painter.fillRect(filled, back);
    painter.setPen(text);
    painter.save();
    painter.setFont(layout.font);
    painter.drawText(edges(label.left() + 2, label.top() + 4, label.right() + 1 - 2, label.bottom() + 1),
                     int(Qt::AlignLeft | Qt::AlignVCenter) | (layout.wrapped ? int(Qt::TextWordWrap) : 0), name);
    painter.restore();
    if (selected) {
        QStyleOptionFocusRect focus;
        focus.initFrom(view_);
        focus.rect = filled;
        focus.backgroundColor = back;
        view_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, view_);
    }

    // The leg to the next section start, on every row but the last.
    if (hasLeg) {
        const QRect leg = edges(row.left(), row.top() + layout.height, row.right() + 1, row.bottom() + 1);
        painter.fillRect(edges(leg.left() + 44, leg.top() + 2, leg.left() + 47, leg.bottom() + 1 - 2),
                         r == current ? kCurrentLegColour : kOtherLegColour);
        if (const auto metres = table_.rowLegLength(r)) {
            painter.setPen(palette.color(QPalette::Text));
            painter.drawText(edges(leg.left() + 57, leg.top() + 2, leg.right() + 1, leg.bottom() + 1 - 2),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QString::fromStdString(legDistanceText(*metres)));
        }
    }

    // The marker, measured from the first row and drawn again with every row, so that no row
    // painted after it covers it.
    const auto progress = table_.progress(current_);
    const QRect first = view_->rowRect(view_->topLevelItem(0));
    if (current >= 0 && progress && first.isValid()) {
        const int y = first.top() + current * first.height() + *progress * first.height() / 100;
        painter.drawPixmap(first.left() + 2, y, 16, 16, icon_);
    }
}

}  // namespace routepanel
