// The undo records: what each keeps and how it puts it back.
#include "cardkit/undo.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/item_obj.h"
#include "cardkit/ole_field_item.h"

namespace cardkit {

// Copies the property record and the position at construction, so the record has to be made before
// the item is changed.
CTKUndoItemProperty::CTKUndoItemProperty(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item)
    : CTKUndo(kUndoItemProperty, document),
      item_(std::move(item)),
      property_(item_->GetProperty()),
      position_(item_->GetPosition()) {}

void CTKUndoItemProperty::Undo() {
    // An item that has left the document since is not touched, but the views are still updated.
    if (document_->IsExistObject(item_.get())) {
        item_->GetProperty() = property_;
        item_->SetPositionRaw(position_);
        item_->CreateBrush();
        if (CTKCardView* view = document_->FindCardView()) view->Select(item_.get(), true, true);
    }
    document_->UpdateAllViews(nullptr);
}

CTKUndoItemAdd::CTKUndoItemAdd(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item)
    : CTKUndo(kUndoItemAdd, document), item_(std::move(item)) {}

void CTKUndoItemAdd::Undo() {
    if (document_->IsExistObject(item_.get())) {
        // The order matters: item_ holds a reference, so the object survives leaving the document
        // and can still run its own Remove() before the reference is dropped.
        document_->Remove(item_.get(), false);
        item_->Remove();
        item_.reset();
    }
    document_->UpdateAllViews(nullptr);
}

CTKUndoItemDelete::CTKUndoItemDelete(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item)
    : CTKUndo(kUndoItemDelete, document), item_(std::move(item)) {}

CTKUndoItemDelete::~CTKUndoItemDelete() {
    // Covers a deletion that was never undone. After Undo() item_ is null and nothing happens; an
    // item that is back in the document by another way is left alone too. document_ is a raw
    // pointer used here, so the record must be destroyed while the document still exists.
    if (item_ && !document_->IsExistObject(item_.get())) item_->Remove();
}

void CTKUndoItemDelete::Undo() {
    if (!document_->IsExistObject(item_.get())) {
        document_->Add(item_, false);
        if (CTKCardView* view = document_->FindCardView()) view->Select(item_.get(), true, true);
        // The document owns it again.
        item_.reset();
    }
    document_->UpdateAllViews(nullptr);
}

CTKUndoItemOrder::CTKUndoItemOrder(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item)
    : CTKUndo(kUndoItemOrder, document), item_(std::move(item)) {}

void CTKUndoItemOrder::Undo() {
    if (document_->IsExistObject(item_.get())) {
        if (CTKCardView* view = document_->FindCardView()) view->Select(item_.get(), true, true);
    }
    document_->UpdateAllViews(nullptr);
}

CTKUndoFormProperty::CTKUndoFormProperty(CTKCardDoc* document)
    : CTKUndo(kUndoFormProperty, document),
      pictureFlag_(document->GetPictureFlag()),
      backgroundColor_(document->GetBackgroundColor()) {
    // Without a background picture picture_ stays null, and Undo() then passes that null on to the
    // document.
    if (const COleFieldItem* picture = document->GetBackgroundPicture()) {
        picture_ = std::make_unique<COleFieldItem>(document);
        picture_->CloneFrom(*picture);
    }
}

// Reaches the document through the raw pointer, so this record too must go before the document
// does.
CTKUndoFormProperty::~CTKUndoFormProperty() { document_->UpdateAllViews(nullptr); }

void CTKUndoFormProperty::Undo() {
    // The record gives its copy up: undone twice, nothing is left to bring back.
    document_->SetBackgroundPicture(std::move(picture_));
    document_->SetPictureFlag(pictureFlag_);
    document_->SetBackgroundColor(backgroundColor_);
    document_->UpdateAllViews(nullptr);
}

// Reads the settings as they stand now; a record made after the page settings have changed would
// bring back the new values.
CTKUndoPageSettings::CTKUndoPageSettings(CTKCardDoc* document)
    : CTKUndo(kUndoPageSettings, document),
      margins_(document->GetMargins()),
      headers_(document->GetHeaders()),
      footers_(document->GetFooters()),
      paperSize_(document->GetPaperSize()),
      orientation_(document->GetOrientation()),
      notPrintPaint_(document->GetNotPrintPaint()),
      notPrintPicture_(document->GetNotPrintPicture()) {}

void CTKUndoPageSettings::Undo() {
    document_->SetMargins(margins_);
    document_->SetHeaders(headers_);
    document_->SetFooters(footers_);
    document_->SetPaperSize(paperSize_);
    document_->SetOrientation(orientation_);
    document_->SetNotPrintPaint(notPrintPaint_);
    document_->SetNotPrintPicture(notPrintPicture_);
    // Comes once, after the seven setters, so that whatever it notifies does not see a mix of old
    // and new settings.
    document_->NotifyUpdatePageset();
    document_->UpdateAllViews(nullptr);
}

}  // namespace cardkit
