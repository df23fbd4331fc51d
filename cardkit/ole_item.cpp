// The OLE item: its object drawn, bound, copied, pasted, dropped and archived.
#include "cardkit/ole_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/ole_field_item.h"

#include "geostore/mul_div.h"
#include "platform/docview/command.h"
#include "platform/framework/archive.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace cardkit {

namespace {

// HIMETRIC to the card's 1/100 inch.
int32_t toCardUnits(int32_t himetric) { return geostore::mulDivOrMinusOne(himetric, 10, 254); }

}  // namespace

// The factory lets a loading archive create the item from the class name found in the data. The
// new item comes from the default constructor, and Serialize then fills it.
const framework::ClassInfo CTKOleItemObj::classCTKOleItemObj{
    "CTKOleItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKOleItemObj>()); }};

// The form used when loading or copying into an item. It sets only what marks the item as an OLE
// item, since the caption and frame properties are expected to arrive with the record.
CTKOleItemObj::CTKOleItemObj() {
    SetItemType(kItemOle);
    property_.dataType = kDataTypeOle;
}

// An item placed at a position also gets its visible defaults: the caption, a fill and a sunken
// border.
CTKOleItemObj::CTKOleItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemOle);
    property_.dataType = kDataTypeOle;
    property_.caption = kOleItemCaption;
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
}

// Defined here because the header only forward-declares CTKOleClientItem, and destroying client_
// needs the complete type.
CTKOleItemObj::~CTKOleItemObj() = default;

// Null when no view is active or the active one is not a card view, so callers must test the
// result.
CTKCardView* CTKOleItemObj::View() const { return dynamic_cast<CTKCardView*>(GetActiveView()); }

// The common condition of clear, paste and insert. Without a card view or a document it is false,
// so those commands are then disabled.
bool CTKOleItemObj::InViewModeUnlocked() const {
    const CTKCardView* view = View();
    return view && !view->IsDesign() && document_ && !document_->IsLock();
}

// The assignment destroys the previous object, so pointers from an earlier GetClientItem no longer
// hold afterwards.
void CTKOleItemObj::SetClientItem(std::unique_ptr<CTKOleClientItem> client) {
    client_ = std::move(client);
    if (client_) client_->SetOwner(this);
}

// The new object is not installed. The caller passes it to SetClientItem once it is known to be
// usable, as FieldVarToItem does.
std::unique_ptr<CTKOleClientItem> CTKOleItemObj::MakeClientItem(const COleFieldItem* from) {
    auto client = std::make_unique<CTKOleClientItem>(document_, this);
    if (from) client->CloneFrom(*from);
    return client;
}

// Two tests are needed because a client item can exist and still hold no object.
bool CTKOleItemObj::HasObject() const { return client_ && client_->HasObject(); }

bool CTKOleItemObj::CanClear() const { return InViewModeUnlocked() && property_.bound && client_; }

bool CTKOleItemObj::CanPaste() const {
    return InViewModeUnlocked() && property_.bound && COleFieldItem::CanCreateFromData(QApplication::clipboard()->mimeData());
}

bool CTKOleItemObj::CanInsert() const { return InViewModeUnlocked() && property_.bound; }

// The conditional operator takes the whole && chain as its condition. On a locked card in view
// mode SetModified(true) therefore leaves the flag false, while in design mode the given value
// goes through even when the document is locked.
void CTKOleItemObj::SetModified(bool modified) {
    const CTKCardView* view = View();
    if (!view) return;
    SetDirtyFlag(!view->IsDesign() && document_ && document_->IsLock() ? false : modified);
}

// Resizes the item only while both stored extents are 0. An extent of 1270 by 2540 then gives 50
// by 100 card units, as 1270 * 10 / 254 = 50. Later objects change the extent but leave the
// rectangle as the user has it.
void CTKOleItemObj::UpdateExtent() {
    if (!client_) return;
    const int32_t cx = client_->GetExtentX(), cy = client_->GetExtentY();
    if (cx == extentX_ && cy == extentY_) return;
    if (extentX_ == 0 && extentY_ == 0) {
        // Invalidated before the rectangle changes, so that the old area is repainted too. The
        // call at the end covers the new area.
        Invalidate();
        position_.right = position_.left + toCardUnits(cx);
        position_.bottom = position_.top + toCardUnits(cy);
    }
    extentX_ = cx;
    extentY_ = cy;
    Invalidate();
}

// ---- drawing

void CTKOleItemObj::Draw(QPainter& painter, CTKCardView* view) {
    const bool design = view && view->IsDesign();
    // A bound item shows no object while the form is designed.
    if (design && property_.bound) client_.reset();
    // View mode gets the no-data message. Design mode, or drawing without a view, calls DrawFrame
    // without a text of its own.
    if (!client_) {
        if (view && !design) {
            const std::string noData = kMsgNoMultimediaData;
            DrawFrame(painter, view, &noData);
        } else {
            DrawFrame(painter, view);
        }
        return;
    }
    const std::string none;
    DrawFrame(painter, view, &none);
    const CRect inner = GetInnerRect();
    const QRect innerQ(inner.left, inner.top, inner.Width(), inner.Height());
    QRect target = innerQ;
    // Alignment 2, or an extent that is not known, stretches the picture over the inner rectangle.
    // Alignment 1 keeps the natural size at the top left, and other values centre it. With an
    // extent of 1270 the width is 51, so in an inner width of 101 the picture starts 25 units in.
    if (extentX_ > 0 && extentY_ > 0 && property_.pictureAlign != 2) {
        const int32_t w = toCardUnits(extentX_) + 1, h = toCardUnits(extentY_) + 1;
        if (property_.pictureAlign == 1)
            target = QRect(inner.left, inner.top, w, h);
        else
            target = QRect(inner.left + (inner.Width() - w) / 2, inner.top + (inner.Height() - h) / 2, w, h);
    }
    // A picture larger than the frame gets a negative offset when centred: width 51 in 41 starts
    // at -5. The clip cuts off what sticks out, and intersecting keeps any clip the caller had
    // set.
    painter.save();
    painter.setClipRect(innerQ, Qt::IntersectClip);
    client_->Draw(painter, target);
    painter.restore();
}

void CTKOleItemObj::OnOpen(CTKCardView* view) {
    // The object is shown, never run: its picture in a viewer of ours.
    if (!client_ || !view || !(view->IsDesign() || property_.bound) || !client_->GetPicture()) return;
    // The dialog lives on the stack and is the parent of the layout and the label, so both go with
    // it when the function returns.
    QDialog viewer(view);
    viewer.setWindowTitle(QString::fromStdString(client_->GetObjectClass()));
    auto* layout = new QVBoxLayout(&viewer);
    auto* picture = new QLabel(&viewer);
    picture->setPixmap(QPixmap::fromImage(*client_->GetPicture()));
    layout->addWidget(picture);
    ui::runDialog(viewer);
}

// ---- copies and removal

void CTKOleItemObj::CopyTo(CTKItemObj* target) const {
    // Both the C++ class and the item type must match. Otherwise the target is left untouched,
    // base properties included.
    auto* ole = dynamic_cast<CTKOleItemObj*>(target);
    if (!ole || target->GetItemType() != GetItemType()) return;
    ui::WaitCursor wait;
    CTKItemObj::CopyTo(target);
    // The target makes the clone itself, so the copy gets the target's document and owner instead
    // of this item's. A source without an object also empties the target.
    ole->SetClientItem(client_ ? ole->MakeClientItem(client_.get()) : nullptr);
    ole->extentX_ = extentX_;
    ole->extentY_ = extentY_;
}

// The stored extent is kept, so an object set later does not resize the item.
void CTKOleItemObj::Remove() { client_.reset(); }

// ---- menus, drags and drops

void CTKOleItemObj::OnContextMenu(CTKCardView* view, const CPoint& screenPoint) {
    // An unbound item in view mode shows no menu, because its object belongs to the form and can
    // be changed only in design mode.
    if (!view) return;
    if (view->IsDesign())
        view->ShowMenu(kMenuFormDesign, screenPoint);
    else if (property_.bound)
        view->ShowMenu(kMenuOleItem, screenPoint);
}

Qt::DropAction CTKOleItemObj::OnDragOver(const QMimeData* data) {
    const CTKCardView* view = View();
    if (!view || !document_ || document_->IsLock() || !COleFieldItem::CanCreateFromData(data)) return Qt::IgnoreAction;
    // A drop is accepted where the object may be edited: an unbound item in design mode, or a
    // bound one in view mode. When both flags are equal, as with a bound item in design mode, the
    // drop is refused.
    const bool bound = property_.bound != 0;
    return view->IsDesign() != bound ? Qt::CopyAction : Qt::IgnoreAction;
}

// Mode, lock and binding are answered by OnDragOver. Here only null data and data that makes no
// object are turned down.
bool CTKOleItemObj::OnDrop(const QMimeData* data) { return data && TakeObjectFrom(*data); }

bool CTKOleItemObj::TakeObjectFrom(const QMimeData& data) {
    ui::WaitCursor wait;
    // The object is built apart from the item, and client_ is replaced only after success. Data
    // that cannot be read thus leaves the current object, the extent and the dirty flag as they
    // were.
    COleFieldItem made(document_);
    if (!made.CreateFromData(data)) return false;
    SetClientItem(MakeClientItem(&made));
    UpdateExtent();
    SetModified(true);
    Invalidate();
    return true;
}

// ---- edit commands

void CTKOleItemObj::OnEditClear() {
    // The command repeats the test of its update handler because OnEditCut calls it without one.
    if (!CanClear()) return;
    client_.reset();
    Invalidate();
    SetModified(true);
}

void CTKOleItemObj::OnEditCopy() {
    if (!HasObject()) return;
    // Copying is no change: the flag is what it was.
    const bool dirty = IsDirty();
    auto data = std::make_unique<QMimeData>();
    client_->CopyToData(*data);
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(data.release());
    SetDirtyFlag(dirty);
}

// On a locked card or an unbound item the clear step does nothing, so the cut amounts to a copy.
// The copy must come first, since clearing destroys the object.
void CTKOleItemObj::OnEditCut() {
    OnEditCopy();
    OnEditClear();
}

void CTKOleItemObj::OnEditPaste() {
    if (!CanPaste()) return;
    // The data is fetched again after CanPaste and tested for null, because the clipboard belongs
    // to the whole system.
    if (const QMimeData* data = QApplication::clipboard()->mimeData()) TakeObjectFrom(*data);
}

void CTKOleItemObj::OnEditUndo() {
    // The undo is the view's, for the card as a whole. The item keeps no earlier object of its
    // own.
    if (CTKCardView* view = View()) view->DoEditUndo();
}

void CTKOleItemObj::OnInsertObject() {
    if (!CanInsert()) return;
    const std::string path = ChooseOpenFile(View(), kInsertObjectTitle, kInsertObjectFilter, "bmp");
    // An empty path means that no file was chosen, so the item stays unchanged and no message
    // appears.
    if (path.empty()) return;
    ui::WaitCursor wait;
    COleFieldItem made(document_);
    // As with pasted data, the old object survives a failure, but here the user is told.
    if (!made.CreateFromFile(path)) {
        ui::messageBox(kMsgOleItemCreateFailed);
        return;
    }
    SetClientItem(MakeClientItem(&made));
    UpdateExtent();
    SetModified(true);
    Invalidate();
}

// The handlers ask the same Can methods as the commands, so a change to one of these conditions
// reaches both the menu state and the command.
void CTKOleItemObj::OnUpdateEditClear(docview::CommandUi& ui) { ui.Enable(CanClear()); }
void CTKOleItemObj::OnUpdateEditCopy(docview::CommandUi& ui) { ui.Enable(HasObject()); }
void CTKOleItemObj::OnUpdateEditCut(docview::CommandUi& ui) { ui.Enable(CanClear()); }
void CTKOleItemObj::OnUpdateEditPaste(docview::CommandUi& ui) { ui.Enable(CanPaste()); }
void CTKOleItemObj::OnUpdateEditUndo(docview::CommandUi& ui) { ui.Enable(document_ && document_->IsCardDirty()); }
void CTKOleItemObj::OnUpdateEditSelectAll(docview::CommandUi& ui) { ui.Enable(false); }
void CTKOleItemObj::OnUpdateAnySelect(docview::CommandUi& ui) { ui.Enable(false); }
void CTKOleItemObj::OnUpdateOleInsertNew(docview::CommandUi& ui) { ui.Enable(CanInsert()); }

// ---- the bound field

com::Variant CTKOleItemObj::ItemToFieldVar(int) {
    // Without an object the field becomes null, not an empty byte array.
    if (!client_) return com::Variant::null();
    std::vector<uint8_t> value;
    client_->WriteItemToLongBinary(value);
    return LongBinaryToVariant(value);
}

// The old object goes first, so a null or unreadable value never leaves the previous record's
// picture on the card. The dirty flag is not set, since showing a record is no edit.
void CTKOleItemObj::FieldVarToItem(const com::Variant& value) {
    client_.reset();
    std::vector<uint8_t> bytes;
    if (!VariantToLongBinary(value, bytes)) return;
    auto client = MakeClientItem();
    if (!client->ReadItemFromLongBinary(bytes) || !client->HasObject()) return;
    SetClientItem(std::move(client));
    // The extent is copied directly and not through UpdateExtent, so that moving from record to
    // record never resizes the item on the form.
    extentX_ = client_->GetExtentX();
    extentY_ = client_->GetExtentY();
}

// ---- archive record (after the base record, an unbound item only)
//   extent width, height (HIMETRIC)   32-bit each
//   the object                        a CTKOleClientItem object (its field value, counted), or null
void CTKOleItemObj::Serialize(framework::Archive& ar) {
    // The base record must come first: on loading it brings in bindField, which decides whether
    // the rest follows. Storing and loading make the same test, which keeps the stream in step.
    CTKRectItemObj::Serialize(ar);
    if (!property_.bindField.empty()) return;
    if (ar.isStoring()) {
        ar << extentX_ << extentY_;
        ar.writeObject(client_.get());
        return;
    }
    ar >> extentX_ >> extentY_;
    client_.reset();
    if (const auto loaded = ar.readObjectAs<CTKOleClientItem>()) {
        // The loaded object is cloned into one made for this item, which gives it the item's
        // document and owner. A loaded object that holds nothing is dropped, leaving client_ null.
        if (loaded->HasObject()) SetClientItem(MakeClientItem(loaded.get()));
    }
}

}  // namespace cardkit
