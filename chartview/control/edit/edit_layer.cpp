/*
 * Answers what the clipboard and drag code asks of its control, by forwarding to the host's
 * control core, map core and properties. The transfer object gets window events between
 * onWindowCreated and onClose; the clipboard members work without a window, and the picture then
 * takes the view's size. A picture or an area that can't be had comes back null or empty, and the
 * caller handles that case.
 */
#include "chartview/control/edit/edit_layer.h"

#include "chartview/control/lumvix.h"
#include "platform/com/control/ole_control.h"

#include <QPainter>
#include <QWidget>

namespace chartview::edit {

void EditLayer::onWindowCreated() { transfer_.attachWindow(host_.controlCore().widget()); }

void EditLayer::onClose() { transfer_.detachWindow(); }

void EditLayer::fireTransferEvent(com::DISPID id, const com::Variant* args, uint32_t count) {
    host_.controlCore().fireEvent(id, args, count);
}

QImage EditLayer::controlPicture() {
    QWidget* window = host_.controlCore().widget();
    QSize size = window ? window->size() : host_.mapCore().view().viewSize;
    if (size.isEmpty()) return {};
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    if (com::FAILED(host_.controlCore().drawCore(control::DVASPECT_CONTENT, &painter, picture.rect(), {}))) return {};
    painter.end();
    return picture;
}

std::optional<QRect> EditLayer::copyArea() {
    if (!area_) return std::nullopt;
    std::optional<QRect> area = area_();
    // A cutter drag may run right to left, so emptiness is judged on the normalized rectangle; the
    // area is returned as given and editCopyMap normalizes it again.
    if (!area || area->normalized().isEmpty()) return std::nullopt;
    return area;
}

void EditLayer::pastePlace(int32_t& longitude, int32_t& latitude, int32_t& realScale) {
    const MapViewState view = host_.mapCore().view();
    longitude = view.longitude;
    latitude = view.latitude;
    realScale = view.realScale;
}

bool EditLayer::selecterActive() {
    // The tools belong to the spot part; ask the control as a host would.
    com::Ptr<com::IDispatch> control;
    if (host_.controlIdentity()->QueryInterface(com::IDispatch::iid, control.putVoid()) != com::S_OK) return false;
    try {
        // EditMode is read first: outside normal editing the answer is false and DrawTool is not
        // asked for.
        return com::getProperty(control.get(), lumvix::EditMode).toInt32() == lumvixEditNormal &&
               com::getProperty(control.get(), lumvix::DrawTool).toInt32() == lumvixToolSelecter;
    } catch (const com::OleException&) {
        return false;
    }
}

}  // namespace chartview::edit
