#include "uicontrols/spotpick/directory_images.h"

#include "appservices/spot_container.h"
#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace spotpick {

int iconPosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback) {
    const com::Ptr<com::IUnknown> identity = uicontrols::identityOf(picture);
    if (!identity) return fallback;
    if (const std::optional<int> known = lists.find(identity.get())) return *known;
    com::Ptr<com::IDispatch> dispatch;
    if (picture->QueryInterface(com::IDispatch::iid, dispatch.putVoid()) != com::S_OK || !dispatch) return fallback;
    int16_t type = com::PICTYPE_NONE;
    try {
        type = com::getProperty(dispatch.get(), com::DISPID_PICT_TYPE).toInt16();
    } catch (...) {
        // A picture that cannot tell its type shows the fallback image.
        return fallback;
    }
    return lists.add(identity.get(), type == com::PICTYPE_ICON ? com::pictureImage(picture) : QImage());
}

com::Ptr<com::IUnknown> folderPicture(com::IUnknown* object) {
    if (!object) return nullptr;
    com::Ptr<spotdir::ISpotContainer> container;
    if (object->QueryInterface(spotdir::ISpotContainer::iid, container.putVoid()) != com::S_OK || !container)
        return nullptr;
    com::Variant icon;
    com::Bstr name("Icon");
    if (com::FAILED(container->GetProperty(name.get(), &icon)) || icon.type() != com::VT_DISPATCH) return nullptr;
    return com::Ptr<com::IUnknown>(icon.toDispatch().get());
}

com::Ptr<com::IUnknown> spotPicture(com::IUnknown* object) {
    if (!object) return nullptr;
    com::Ptr<com::IDispatch> dispatch;
    if (object->QueryInterface(com::IDispatch::iid, dispatch.putVoid()) != com::S_OK || !dispatch) return nullptr;
    try {
        const com::Variant picture = com::getProperty(dispatch.get(), chartview::spot::Picture);
        if (picture.type() != com::VT_DISPATCH) return nullptr;
        return com::Ptr<com::IUnknown>(picture.toDispatch().get());
    } catch (...) {
        return nullptr;
    }
}

namespace {

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A red map pin: a round head on a short needle.
QImage pinImage(QSize size) {
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    p.setPen(QPen(QColor(70, 70, 70), w / 16.0));
    p.drawLine(QPointF(w / 2, h * 0.5), QPointF(w / 2, h - 1));
    p.setPen(QPen(QColor(120, 0, 0), w / 16.0));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QPointF(w / 2, h * 0.32), w * 0.28, h * 0.28);
    return image;
}

// A folder with its tab; an open one shows its front flap lowered.
QImage folderImage(QSize size, bool open) {
    QImage image = blank(size);
    QPainter p(&image);
    const int w = size.width(), h = size.height();
    const int m = std::max(1, w / 8);
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRect(m, m * 2, m * 3, m));
    p.drawRect(QRect(m, m * 3, w - m * 2 - 1, h - m * 5));
    if (open) {
        p.setBrush(QColor(250, 225, 130));
        QPolygon flap({QPoint(m * 2, m * 5), QPoint(w - 1, m * 5), QPoint(w - m * 2, h - m * 2 - 1),
                       QPoint(m, h - m * 2 - 1)});
        p.drawPolygon(flap);
    }
    return image;
}

// A blue globe with a meridian and the equator.
QImage globeImage(QSize size) {
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(QColor(20, 60, 120));
    p.setBrush(QColor(80, 150, 230));
    p.drawEllipse(r);
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    return image;
}

}  // namespace

std::vector<QImage> treeStrip() {
    return {pinImage(kTreeImageSize), folderImage(kTreeImageSize, false), folderImage(kTreeImageSize, true),
            globeImage(kTreeImageSize)};
}
std::vector<QImage> smallStrip() { return {pinImage(kSmallImageSize), folderImage(kSmallImageSize, false)}; }
std::vector<QImage> largeStrip() { return {pinImage(kLargeImageSize), folderImage(kLargeImageSize, false)}; }

}  // namespace spotpick
