#pragma once
// The undo list of form edits: one record per change, newest first. Each record holds what its
// change overwrote and puts it back in Undo(). Block records bracket the records of one change of
// several items, so that one undo step takes them all back.
#include "cardkit/card_geometry.h"
#include "cardkit/item_property.h"
#include "cardkit32_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace cardkit {

class CTKCardDoc;
class COleFieldItem;
class CTKItemObj;

// Kinds of undo records.
enum UndoKind : int32_t {
    kUndoBlockBegin = 1,
    kUndoBlockEnd = 2,
    kUndoItemProperty = 3,
    kUndoItemAdd = 4,
    kUndoItemDelete = 5,
    kUndoItemOrder = 6,
    kUndoPageSettings = 7,
    // Its own number: a record's kind alone tells what it restores.
    kUndoFormProperty = 8,
};

class CARDKIT32_EXPORT CTKUndo {
public:
    CTKUndo(int32_t kind, CTKCardDoc* document) : kind_(kind), document_(document) {}
    virtual ~CTKUndo() = default;
    CTKUndo(const CTKUndo&) = delete;
    CTKUndo& operator=(const CTKUndo&) = delete;

    int32_t GetKind() const { return kind_; }
    CTKCardDoc* GetDocument() const { return document_; }
    // Restores what the record saved; block records do nothing.
    virtual void Undo() {}

protected:
    int32_t kind_;
    CTKCardDoc* document_;
};

// An item's property record and position.
class CARDKIT32_EXPORT CTKUndoItemProperty : public CTKUndo {
public:
    CTKUndoItemProperty(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item);
    void Undo() override;

private:
    std::shared_ptr<CTKItemObj> item_;
    CTKItemProperty property_;
    CRect position_;
};

// An item added: undone by deleting it.
class CARDKIT32_EXPORT CTKUndoItemAdd : public CTKUndo {
public:
    CTKUndoItemAdd(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item);
    void Undo() override;

private:
    std::shared_ptr<CTKItemObj> item_;
};

// An item deleted: the record owns it while it is out of the document and deletes it with itself.
class CARDKIT32_EXPORT CTKUndoItemDelete : public CTKUndo {
public:
    CTKUndoItemDelete(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item);
    ~CTKUndoItemDelete() override;
    void Undo() override;

private:
    std::shared_ptr<CTKItemObj> item_;
};

// An item moved in the list order. The earlier position is not kept: undo only selects the item.
class CARDKIT32_EXPORT CTKUndoItemOrder : public CTKUndo {
public:
    CTKUndoItemOrder(CTKCardDoc* document, std::shared_ptr<CTKItemObj> item);
    void Undo() override;

private:
    std::shared_ptr<CTKItemObj> item_;
};

// The background: picture flag, colour and a copy of the picture.
class CARDKIT32_EXPORT CTKUndoFormProperty : public CTKUndo {
public:
    explicit CTKUndoFormProperty(CTKCardDoc* document);
    // Redraws the views: the record's saved background is gone with it.
    ~CTKUndoFormProperty() override;
    void Undo() override;

private:
    int32_t pictureFlag_;
    COLORREF backgroundColor_;
    std::unique_ptr<COleFieldItem> picture_;
};

// The page settings: margins, header and footer texts, paper and the two not-print flags.
class CARDKIT32_EXPORT CTKUndoPageSettings : public CTKUndo {
public:
    explicit CTKUndoPageSettings(CTKCardDoc* document);
    void Undo() override;

private:
    std::array<int32_t, 4> margins_;
    std::array<std::string, 3> headers_;
    std::array<std::string, 3> footers_;
    int16_t paperSize_;
    int16_t orientation_;
    int32_t notPrintPaint_;
    int32_t notPrintPicture_;
};

}  // namespace cardkit
