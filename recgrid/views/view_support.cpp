#include "recgrid/views/view_support.h"

#include "recgrid/engine/recgrid_ids.h"

#include "platform/com/gui/icon.h"
#include "platform/com/safearray.h"
#include "reclib/attrib_table.h"
#include "reclib/object_query.h"
#include "reclib/spot_query.h"

#include <QDropEvent>

#include <QPainter>
#include <QPolygon>

#include <exception>

namespace recgrid {

namespace {
// The type images are drawn on this grid and scaled to the side asked for.
constexpr int kTypeGrid = 12;
}  // namespace

QImage blankImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage objectTypeImage(int index, int side) {
    static const QRgb colours[10] = {0x2060C0, 0xC02020, 0x208020, 0x8040A0, 0xA06000,
                                     0x008080, 0x404040, 0xC06080, 0x606000, 0x0040FF};
    QImage image = blankImage(side);
    if (index < 0 || index >= 10) return image;
    QPainter p(&image);
    p.scale(static_cast<double>(side) / kTypeGrid, static_cast<double>(side) / kTypeGrid);
    p.setPen(QPen(QColor(colours[index]), 2));
    switch (index) {
    case 0: p.drawRect(1, 2, 9, 7); break;
    case 1: p.drawEllipse(1, 1, 9, 9); break;
    case 2: p.drawLine(1, 10, 10, 1); break;
    case 3: p.drawPolygon(QPolygon({QPoint(6, 1), QPoint(10, 10), QPoint(1, 10)})); break;
    case 4: p.drawPolyline(QPolygon({QPoint(1, 10), QPoint(4, 3), QPoint(7, 8), QPoint(10, 1)})); break;
    default: p.fillRect(1, 1, 10, 10, QColor(colours[index])); break;
    }
    return image;
}

QImage scaledIcon(const QImage& image, int side) {
    if (image.isNull()) return blankImage(side);
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void appendKindIcons(std::vector<QImage>& images, reclib::CAttribTable& kinds, int side) {
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t iconId = 0;
        kinds.GetAttribIcon(i, iconId);
        com::IconHandle icon;
        QSize size;
        kinds.GetIconTable().GetIconHandle(iconId, icon, size);
        images.push_back(scaledIcon(icon.image(), side));
    }
}

namespace {
template <class Query>
ListData readRows(Query& query, int32_t count) {
    ListData rows;
    if (count <= 0) return rows;
    const auto n = static_cast<size_t>(count);
    rows.ids.resize(n);
    rows.names.resize(n);
    rows.kinds.resize(n);
    rows.locks.resize(n);
    query.GetTKListData(static_cast<uint32_t>(n), rows.ids.data(), rows.names.data(), rows.kinds.data(),
                        rows.locks.data(), nullptr, nullptr);
    return rows;
}

template <class Query>
ListData readAllRows(Query& query) {
    reclib::CRecordQuery::ListRowData read;
    query.GetTKListRows(read);
    ListData rows;
    rows.ids = std::move(read.ids);
    rows.names = std::move(read.names);
    rows.kinds = std::move(read.kinds);
    rows.locks = std::move(read.lockFlags);
    return rows;
}
}  // namespace

ListData readListData(reclib::CSpotQuery& query, int32_t count) { return readRows(query, count); }
ListData readListData(reclib::CObjectQuery& query, int32_t count) { return readRows(query, count); }
ListData readListData(reclib::CSpotQuery& query) { return readAllRows(query); }
ListData readListData(reclib::CObjectQuery& query) { return readAllRows(query); }

int32_t int32Property(com::IDispatch* spot, com::DISPID id, int32_t fallback) {
    try {
        return com::getProperty(spot, id).toInt32();
    } catch (const std::exception&) { return fallback; }
}

bool isDatabaseRecord(com::IDispatch* spot) { return (int32Property(spot, spotobj::Attribute, 0) & (8 | 16)) != 0; }

void answerDrop(QDropEvent* event, Qt::DropAction action) {
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

}  // namespace recgrid
