/*
 * Moves spots out of the control and into it, by clipboard and by drag. On the way out, editCopy
 * and startDrag take the list's selection and write it with putSpots; on the way in, editPaste and
 * drop clone the data's spots and hand them over in one reportCreated call. The window's drag and
 * mouse events arrive through the filter that attachWindow installs, so dragging and dropping need
 * that call first. dragging_ is set while the control's own drag runs, which lets the automatic
 * drop side refuse it.
 */
#include "chartview/control/edit/spot_transfer.h"

#include "chartview/chartview_ids.h"
#include "chartview/control/spots/spot_arrays.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/ui/runners.h"

#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <memory>

namespace chartview::edit {
namespace {

// The application's clipboard on its GUI thread; null elsewhere (a windowless control on a worker).
QClipboard* clipboard() {
    // The cast gives null both without an application and for a plain QCoreApplication, which has
    // no clipboard.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return QGuiApplication::clipboard();
}

// The bits add up: copy and move offered together give 1 | 2 = 3. Qt::IgnoreAction has no bit set
// and comes out as kDropNone.
int32_t effectOf(Qt::DropActions actions) {
    int32_t effect = kDropNone;
    if (actions & Qt::CopyAction) effect |= kDropCopy;
    if (actions & Qt::MoveAction) effect |= kDropMove;
    if (actions & Qt::LinkAction) effect |= kDropLink;
    return effect;
}

// Mouse buttons and modifier keys as the OLE events pass them.
int16_t buttonsOf(Qt::MouseButtons buttons) {
    // Left and middle held together give 1 | 4 = 5; buttons other than these three are dropped.
    int16_t b = 0;
    if (buttons & Qt::LeftButton) b |= 1;
    if (buttons & Qt::RightButton) b |= 2;
    if (buttons & Qt::MiddleButton) b |= 4;
    return b;
}
int16_t shiftOf(Qt::KeyboardModifiers modifiers) {
    int16_t s = 0;
    if (modifiers & Qt::ShiftModifier) s |= 1;
    if (modifiers & Qt::ControlModifier) s |= 2;
    if (modifiers & Qt::AltModifier) s |= 4;
    return s;
}

com::Variant dataVariant(const QMimeData* data) {
    com::Ptr<ISpotDataObject> object = makeSpotDataObject(data);
    return com::Variant(com::Ptr<com::IDispatch>(object.get()));
}

}  // namespace

// Watches the control's window: drags over it go to the drop handlers, and a press of the selecter
// that leaves the window with the left button held starts the automatic drag.
class SpotTransfer::WindowFilter : public QObject {
public:
    // The window is the filter's QObject parent, so the filter is destroyed with it if nobody
    // detached it before.
    WindowFilter(SpotTransfer& owner, QWidget* window) : QObject(window), owner_(owner) {}

    // True keeps an event from the window, false lets it through. Drag events end here, while
    // presses, releases and ordinary moves pass on so that the map's tools go on working.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window) return false;
        switch (event->type()) {
        case QEvent::DragEnter:
            owner_.dragEnter(*static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            owner_.dragMove(*static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::DragLeave:
            owner_.dragLeave();
            return true;
        case QEvent::Drop:
            owner_.drop(*static_cast<QDropEvent*>(event));
            return true;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && !replaying_) {
                pressed_ = true;
                pressAt_ = mouse->position();
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressed_ = false;
            return false;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The event's own button state is tested too, since a release that did not reach this
            // window would leave pressed_ set.
            if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
            // In a window 300 wide, x = 299 is still inside and x = 300 is outside.
            if (window->rect().contains(mouse->position().toPoint())) return false;
            // When one of these conditions fails, pressed_ stays set, so a later move of the same
            // press can still start the drag.
            if (owner_.oleDragMode() != lumvixOLEDragAutomatic || !owner_.host_.selecterActive()) return false;
            SpotList* list = owner_.host_.editedSpots();
            if (!list || list->selectedCount() == 0) return false;
            // Cleared before the drag runs, so that one press starts one drag at most, even if
            // moves are delivered while it is running.
            pressed_ = false;
            // The drag fires events to the host, which may destroy the window. The filter is its
            // child and would be gone too, so no member may be touched afterwards unless the guard
            // still holds.
            QPointer<QWidget> guard(window);
            owner_.startDrag(window);
            // The drag took the button's release: the window's own press ends where it began, so a
            // move that the selecter began leaves the spots where they were.
            if (guard) {
                QMouseEvent release(QEvent::MouseButtonRelease, pressAt_, window->mapToGlobal(pressAt_),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                replaying_ = true;
                QCoreApplication::sendEvent(window, &release);
                replaying_ = false;
            }
            // The move is swallowed: the window has just had its release and must not see a move
            // of the same press after it.
            return true;
        }
        default:
            return false;
        }
    }

private:
    SpotTransfer& owner_;
    bool pressed_ = false;
    bool replaying_ = false;
    QPointF pressAt_;
};

// The filter holds a reference to this object and the window may live longer, so the filter has to
// go first.
SpotTransfer::~SpotTransfer() { detachWindow(); }

// ---- clipboard ------------------------------------------------------------------------------------

bool SpotTransfer::editable() const {
    const SpotList* list = host_.editedSpots();
    return list && list->editable();
}

// Asks for a selection but not for edit mode, so copying stays possible where cutting and pasting
// are refused.
bool SpotTransfer::queryEditCopy() const {
    const SpotList* list = host_.editedSpots();
    return list && list->selectedCount() > 0;
}

bool SpotTransfer::queryEditCut() const { return queryEditCopy() && editable(); }

bool SpotTransfer::queryEditPaste() const {
    QClipboard* board = clipboard();
    return board && editable() && pastes(board->mimeData());
}

void SpotTransfer::editCopy() {
    SpotList* list = host_.editedSpots();
    QClipboard* board = clipboard();
    if (!list || !board) return;
    const SpotRefs chosen = list->selected();
    if (chosen.empty()) return;
    auto data = std::make_unique<QMimeData>();
    // On failure the unique_ptr frees the data and the clipboard keeps what it had.
    if (!putSpots(*data, spotArray(chosen))) return;
    // The clipboard takes ownership, hence the release.
    board->setMimeData(data.release());
}

void SpotTransfer::editCut() {
    // editCopy returns silently without a clipboard, so that is tested here first; otherwise the
    // spots would be deleted with no copy made.
    if (!queryEditCut() || !clipboard()) return;
    editCopy();
    host_.editedSpots()->editDelete();
}

void SpotTransfer::editPaste() {
    QClipboard* board = clipboard();
    SpotList* list = host_.editedSpots();
    if (!board || !list || !editable()) return;
    const QMimeData* data = board->mimeData();
    if (!data) return;
    // Spots go before text and pictures. An empty result also covers data with the ignore format,
    // which spotOfTextOrPicture tests again for itself.
    const SpotRefs clones = clonesOf(*data);
    if (!clones.empty()) {
        list->reportCreated(clones);
        return;
    }
    if (com::Ptr<com::IDispatch> made = spotOfTextOrPicture(*data)) list->reportCreated({made});
}

void SpotTransfer::editCopyMap() {
    QClipboard* board = clipboard();
    if (!board) return;
    QImage picture = host_.controlPicture();
    // A picture that could not be drawn leaves the clipboard as it was.
    if (picture.isNull()) return;
    if (const std::optional<QRect> area = host_.copyArea()) {
        // An area reaching past the window keeps the part inside it; one wholly outside copies the
        // whole control, as without an area.
        const QRect inside = area->normalized() & picture.rect();
        // In a 300 x 200 picture, an area at (250, 150) of 100 x 100 is cut down to 50 x 50.
        if (!inside.isEmpty()) picture = picture.copy(inside);
    }
    board->setImage(picture);
}

// Reads the spots but makes no clones, so it can be asked on every drag move without creating
// anything.
bool SpotTransfer::takes(const QMimeData* data) const {
    if (!data || offersFormat(*data, kIgnoreFormat)) return false;
    SpotRefs spots;
    return spotsOfEventArray(spotsOfData(*data), spots) && !spots.empty();
}

namespace {
// The text a paste takes: none when it holds nothing but blanks.
QString pastedText(const QMimeData& data) {
    if (!data.hasText()) return {};
    // The blanks serve the test alone: text with something in it is returned whole, so " a " keeps
    // both its blanks.
    const QString text = data.text();
    return text.trimmed().isEmpty() ? QString() : text;
}
}  // namespace

bool SpotTransfer::pastes(const QMimeData* data) const {
    if (!data || offersFormat(*data, kIgnoreFormat)) return false;
    return takes(data) || !pastedText(*data).isEmpty() || data->hasImage();
}

com::Ptr<com::IDispatch> SpotTransfer::spotOfTextOrPicture(const QMimeData& data) {
    SpotList* list = host_.editedSpots();
    if (!list || offersFormat(data, kIgnoreFormat)) return nullptr;
    int32_t longitude = 0, latitude = 0, realScale = 0;
    // Text and picture share the place; the real scale goes to the picture spot alone.
    host_.pastePlace(longitude, latitude, realScale);
    if (const QString text = pastedText(data); !text.isEmpty()) {
        com::Ptr<com::IDispatch> spot = list->makeSpot(lumvixObjectTextWithoutArrow, {{longitude, latitude}});
        if (spot) com::putProperty(spot.get(), spot::Text, text.toStdString());
        return spot;
    }
    if (!data.hasImage()) return nullptr;
    return list->makePictureSpot(qvariant_cast<QImage>(data.imageData()), longitude, latitude, realScale);
}

SpotRefs SpotTransfer::clonesOf(const QMimeData& data) const {
    if (!takes(&data)) return {};
    SpotRefs spots, clones;
    // The result needs no test, because takes has just made the same conversion with success.
    spotsOfEventArray(spotsOfData(data), spots);
    // A spot that gives no copy is left out, so the result may be shorter than the data's list, in
    // the same order.
    for (const auto& spot : spots)
        if (com::Ptr<com::IDispatch> clone = SpotList::copyOf(spot.get())) clones.push_back(std::move(clone));
    return clones;
}

// ---- dragging -------------------------------------------------------------------------------------

bool SpotTransfer::startDrag(QWidget* source) {
    SpotList* list = host_.editedSpots();
    // dragging_ also keeps a second drag from starting while one runs.
    if (dragMode_ != lumvixOLEDragAutomatic || !source || !list || dragging_) return false;
    const SpotRefs chosen = list->selected();
    if (chosen.empty()) return false;

    auto* data = new QMimeData;
    QDrag drag(source);
    drag.setMimeData(data);  // the drag owns it
    // The data is filled before OLEStartDrag fires, so the host can read the spots there. On
    // failure the local drag frees the data and no event has fired.
    if (!putSpots(*data, spotArray(chosen))) return false;

    {
        // The inner block ends the life of this data object's Variant before the drag starts.
        com::Variant object = dataVariant(data);
        com::Variant args[2] = {com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &object),
                                com::Variant(int32_t{kDropCopy})};
        host_.fireTransferEvent(lumvix_events::OLEStartDrag, args, 2);
    }
    dragging_ = true;
    Qt::DropAction done = Qt::IgnoreAction;
    try {
        done = ui::runDrag(drag, Qt::CopyAction, Qt::CopyAction);
    } catch (...) {
        // Left set after an exception, the flag would block later drags and automatic drops.
        dragging_ = false;
        throw;
    }
    dragging_ = false;
    // A drag that nobody took gives Qt::IgnoreAction and still fires the event, with effect 0. The
    // true returned below means that the drag ran, not that it was accepted.
    com::Variant effect(int32_t{effectOf(done)});
    host_.fireTransferEvent(lumvix_events::OLECompleteDrag, &effect, 1);
    return true;
}

// ---- dropping -------------------------------------------------------------------------------------

void SpotTransfer::setOleDropMode(int32_t mode) {
    dropMode_ = mode;
    // A mode other than these two turns drops off. Without a window the mode is just stored, and
    // attachWindow applies it.
    if (window_) window_->setAcceptDrops(mode == lumvixOLEDropManual || mode == lumvixOLEDropAutomatic);
}

void SpotTransfer::fireDragOver(int32_t effect, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                QPointF position, int16_t state) {
    // The event gets a reference to this local Variant, which is valid during the call alone.
    com::Variant object(entered_);
    com::Variant args[7] = {com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &object),
                            com::Variant(effect),
                            com::Variant(buttonsOf(buttons)),
                            com::Variant(shiftOf(modifiers)),
                            com::Variant(static_cast<float>(position.x())),
                            com::Variant(static_cast<float>(position.y())),
                            com::Variant(state)};
    host_.fireTransferEvent(lumvix_events::OLEDragOver, args, 7);
}

void SpotTransfer::dragEnter(QDragEnterEvent& event) {
    // Made once on entering and reused by fireDragOver for the moves and the leave that follow.
    if (dropMode_ == lumvixOLEDropManual) entered_ = dataVariant(event.mimeData()).toDispatch();
    answerDrag(event, kDragEnter);
}

void SpotTransfer::dragMove(QDragMoveEvent& event) { answerDrag(event, kDragOver); }

// Entering and moving over the window answer alike: the host is told in manual mode, spots of this
// process are taken as a copy in automatic mode, anything else is refused.
void SpotTransfer::answerDrag(QDragMoveEvent& event, int16_t state) {
    if (dropMode_ == lumvixOLEDropManual) {
        fireDragOver(effectOf(event.possibleActions()), event.buttons(), event.modifiers(), event.position(), state);
        // The effect is passed by value, so the host has no answer to give; the proposal is
        // accepted so that Qt goes on to deliver the drop.
        event.acceptProposedAction();
        return;
    }
    if (dropMode_ == lumvixOLEDropAutomatic && !dragging_ && editable() && takes(event.mimeData())) {
        // Even when the source proposes a move, the answer is a copy, so the source is told that
        // its spots were copied.
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return;
    }
    event.ignore();
}

void SpotTransfer::dragLeave() {
    // Without an entered_ object there was no enter in manual mode, so no leave is reported. A
    // leave carries no position, hence the zero point.
    if (dropMode_ == lumvixOLEDropManual && entered_)
        fireDragOver(kDropNone, Qt::NoButton, Qt::NoModifier, QPointF(), kDragLeave);
    entered_ = nullptr;
}

void SpotTransfer::drop(QDropEvent& event) {
    // No leave follows a drop, so the reference is given up here; the manual event below gets a
    // new object over the drop's own data.
    entered_ = nullptr;
    if (dropMode_ == lumvixOLEDropManual) {
        com::Variant object = dataVariant(event.mimeData());
        com::Variant args[6] = {com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &object),
                                com::Variant(int32_t{effectOf(event.possibleActions())}),
                                com::Variant(buttonsOf(event.buttons())),
                                com::Variant(shiftOf(event.modifiers())),
                                com::Variant(static_cast<float>(event.position().x())),
                                com::Variant(static_cast<float>(event.position().y()))};
        host_.fireTransferEvent(lumvix_events::OLEDragDrop, args, 6);
        event.acceptProposedAction();
        return;
    }
    SpotList* list = host_.editedSpots();
    // Mode and editability are tested again, since they can have changed after the last move.
    if (dropMode_ != lumvixOLEDropAutomatic || dragging_ || !list || !editable() || !event.mimeData()) {
        event.ignore();
        return;
    }
    const SpotRefs clones = clonesOf(*event.mimeData());
    if (clones.empty()) {
        event.ignore();
        return;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    // Reported last, when the drag's answer is settled, since this runs the host's handlers.
    list->reportCreated(clones);
}

// ---- the window -----------------------------------------------------------------------------------

void SpotTransfer::attachWindow(QWidget* window) {
    // Detaching first keeps a second call from leaving two filters at work; a null window just
    // detaches.
    detachWindow();
    if (!window) return;
    window_ = window;
    filter_ = new WindowFilter(*this, window);
    window->installEventFilter(filter_);
    // Applies a mode that was set before there was a window.
    setOleDropMode(dropMode_);
}

void SpotTransfer::detachWindow() {
    // window_ is null once the window is destroyed. The filter went with it as its child, so
    // filter_ then dangles and is just cleared.
    if (window_ && filter_) {
        window_->removeEventFilter(filter_);
        delete filter_;
    }
    filter_ = nullptr;
    window_ = nullptr;
}

}  // namespace chartview::edit
