#pragma once
// The map control's clipboard and drag and drop: spots leave the control as the process-tagged
// "lumvix.SpotObject" data (copy, cut, an automatic drag) and come in as new spots (paste, an
// automatic drop); a picture of the map goes to the clipboard as an image (EditCopyMap).
//
// Spots that come in are clones of the spots in the data, at the same positions, so that two pastes
// give two spots; they are reported together by one AfterCreateSpotObject and join the map only as the
// spot list's in/out rule lets them. Data that offers "lumvix.Ignore" is never taken, and neither is a
// payload of another process (the format then reads as no spots).
//
// A paste of clipboard data without spots of this process takes its plain text, else its picture
// (what other programs copy of a drawing): the text becomes a text spot without a leader, the
// picture a picture spot, either in the middle of the view with the control's defaults, reported as
// pasted spots are. Text of nothing but blanks is not taken. Drops take spots only.
//
// Dragging: with OLEDragMode automatic, a press of the selecter tool that drags the selected spots
// out of the control's window becomes a drag of the format. OLEStartDrag(data object, effect) fires
// first with a data object over the drag's data (spot_data_object.h), so the host can refresh the
// spots; OLECompleteDrag(effect) follows the drag. The drag offers copying only: spots dragged out of
// the map stay on it. The drag runs through ui::runDrag, which tests answer with its hook.
//
// Dropping: OLEDropMode 0 takes no drop; 1 (manual) fires OLEDragOver (enter 0, leave 1, over 2) and
// OLEDragDrop with a data object and takes nothing itself; 2 (automatic) takes spots as a paste does,
// except while the control's own drag is running (a drag that comes back adds nothing).
//
// GUI thread only (the clipboard and drags are the application's).
#include "chartview/control/spots/spot_list.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QObject;
class QWidget;

namespace chartview::edit {

// What the clipboard and drag and drop need of the control.
class TransferHost {
public:
    // The control's spot list; null when it has none (nothing is copied, pasted or dropped).
    virtual SpotList* editedSpots() = 0;
    // Fires one of the control's events (OLEStartDrag, OLECompleteDrag, OLEDragOver, OLEDragDrop).
    virtual void fireTransferEvent(com::DISPID id, const com::Variant* args, uint32_t count) = 0;
    // The control as drawn, map and spots, completely, at its window's size.
    virtual QImage controlPicture() = 0;
    // The area the cutter tool last dragged, in the control's pixels; none when there is none.
    virtual std::optional<QRect> copyArea() = 0;
    // Whether a press now works on the selected spots (the selecter tool is active).
    virtual bool selecterActive() = 0;
    // Where pasted text and pictures go: the view's centre (1/256 arc-second) and real scale.
    virtual void pastePlace(int32_t& longitude, int32_t& latitude, int32_t& realScale) = 0;

protected:
    ~TransferHost() = default;
};

// OLE drop effects, as OLEStartDrag, OLECompleteDrag and the drop events pass them.
enum DropEffect : int32_t { kDropNone = 0, kDropCopy = 1, kDropMove = 2, kDropLink = 4 };
// OLEDragOver's state argument.
enum DragOverState : int16_t { kDragEnter = 0, kDragLeave = 1, kDragOver = 2 };

class SpotTransfer {
public:
    explicit SpotTransfer(TransferHost& host) : host_(host) {}
    ~SpotTransfer();
    SpotTransfer(const SpotTransfer&) = delete;
    SpotTransfer& operator=(const SpotTransfer&) = delete;

    // ---- clipboard
    // The selected spots to the clipboard (nothing when none is selected).
    void editCopy();
    // Copy, then deletion as EditDelete (BeforeDeleteSpotObject once, the host may keep them).
    void editCut();
    // The clipboard's spots as new spots (see above).
    void editPaste();
    // A picture of the map to the clipboard: the cutter's area, or the whole control without one.
    void editCopyMap();
    bool queryEditCopy() const;
    bool queryEditCut() const;
    bool queryEditPaste() const;

    // ---- modes (lumvixOLEDragModes, lumvixOLEDropModes); other values are taken as they come
    int32_t oleDragMode() const { return dragMode_; }
    void setOleDragMode(int32_t mode) { dragMode_ = mode; }
    int32_t oleDropMode() const { return dropMode_; }
    void setOleDropMode(int32_t mode);

    // ---- dragging
    // The drag runs through ui::runDrag, so tests answer it with ui::setDragHook.
    // An automatic drag of the selected spots from the window `source`: OLEStartDrag, the drag,
    // OLECompleteDrag. False (and no event) outside automatic mode, without a selection or a window.
    bool startDrag(QWidget* source);
    bool dragging() const { return dragging_; }

    // ---- dropping (the window's drag events; each event is accepted or ignored here)
    void dragEnter(QDragEnterEvent& event);
    void dragMove(QDragMoveEvent& event);
    void dragLeave();
    void drop(QDropEvent& event);

    // ---- the window: drops are accepted per OLEDropMode, and its drag and mouse events come here
    void attachWindow(QWidget* window);
    void detachWindow();

    // Whether a drop of this data would make spots (spots of this process, no "lumvix.Ignore").
    bool takes(const QMimeData* data) const;
    // Whether a paste of this data would make spots: what a drop takes, or text, or a picture.
    bool pastes(const QMimeData* data) const;

private:
    class WindowFilter;
    SpotRefs clonesOf(const QMimeData& data) const;
    // The new text or picture spot that a paste of data without spots makes; null for none.
    com::Ptr<com::IDispatch> spotOfTextOrPicture(const QMimeData& data);
    bool editable() const;
    void answerDrag(QDragMoveEvent& event, int16_t state);
    void fireDragOver(int32_t effect, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers, QPointF position, int16_t state);

    TransferHost& host_;
    int32_t dragMode_ = 0;
    int32_t dropMode_ = 0;
    bool dragging_ = false;
    QPointer<QWidget> window_;
    WindowFilter* filter_ = nullptr;  // owned by the window
    com::Ptr<com::IDispatch> entered_;  // data object of the drag over the window (manual mode)
};

}  // namespace chartview::edit
