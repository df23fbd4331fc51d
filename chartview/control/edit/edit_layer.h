#pragma once
// The map control's edit part: the clipboard and drag-and-drop members (spot_transfer.h) on the
// control, over the spot part's list and the cutter's area, which the control links in once its parts
// are built (a control without them copies and pastes nothing, and EditCopyMap copies the whole
// control).
#include "chartview/chartview_ids.h"
#include "chartview/control/edit/spot_transfer.h"
#include "platform/com/members.h"

#include <QRect>

#include <functional>
#include <optional>
#include <tuple>

namespace chartview {
class LumvixHost;
}

namespace chartview::edit {

class EditLayer : public TransferHost {
public:
    explicit EditLayer(LumvixHost& host) : host_(host), transfer_(*this) {}
    EditLayer(const EditLayer&) = delete;
    EditLayer& operator=(const EditLayer&) = delete;

    // ---- links the control makes after building its parts
    void linkSpotList(SpotList* list) { list_ = list; }
    // The cutter's last area in pixels; an empty rectangle or none means there is none.
    using AreaSource = std::function<std::optional<QRect>()>;
    void linkCutterArea(AreaSource source) { area_ = std::move(source); }

    SpotTransfer& transfer() { return transfer_; }

    // ---- members
    void EditCopy() { transfer_.editCopy(); }
    void EditCut() { transfer_.editCut(); }
    void EditPaste() { transfer_.editPaste(); }
    void EditCopyMap() { transfer_.editCopyMap(); }
    bool QueryEditCopy() { return transfer_.queryEditCopy(); }
    bool QueryEditPaste() { return transfer_.queryEditPaste(); }
    bool QueryEditCut() { return transfer_.queryEditCut(); }
    int32_t oleDragMode() const { return transfer_.oleDragMode(); }
    void setOleDragMode(int32_t mode) { transfer_.setOleDragMode(mode); }
    int32_t oleDropMode() const { return transfer_.oleDropMode(); }
    void setOleDropMode(int32_t mode) { transfer_.setOleDropMode(mode); }

    // ---- control hooks
    void onWindowCreated();
    void onClose();

    // clang-format off
    static auto rows() {
        namespace L = lumvix;
        using E = EditLayer;
        return std::make_tuple(
            com::property(L::OLEDragMode, "OLEDragMode", &E::oleDragMode, &E::setOleDragMode),
            com::property(L::OLEDropMode, "OLEDropMode", &E::oleDropMode, &E::setOleDropMode),
            com::method(L::EditCopy, "EditCopy", &E::EditCopy),
            com::method(L::EditPaste, "EditPaste", &E::EditPaste),
            com::method(L::EditCut, "EditCut", &E::EditCut),
            com::method(L::EditCopyMap, "EditCopyMap", &E::EditCopyMap),
            com::method(L::QueryEditCopy, "QueryEditCopy", &E::QueryEditCopy),
            com::method(L::QueryEditPaste, "QueryEditPaste", &E::QueryEditPaste),
            com::method(L::QueryEditCut, "QueryEditCut", &E::QueryEditCut));
    }
    // clang-format on

protected:
    // ---- TransferHost
    SpotList* editedSpots() override { return list_; }
    void fireTransferEvent(com::DISPID id, const com::Variant* args, uint32_t count) override;
    QImage controlPicture() override;
    std::optional<QRect> copyArea() override;
    bool selecterActive() override;
    void pastePlace(int32_t& longitude, int32_t& latitude, int32_t& realScale) override;

private:
    LumvixHost& host_;
    SpotTransfer transfer_;
    SpotList* list_ = nullptr;
    AreaSource area_;
};

}  // namespace chartview::edit
