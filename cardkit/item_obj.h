#pragma once
// CTKItemObj: the base of the card items (kind, name, identity, position, property record, owning
// document), the geometry the design tools use (eight sizing handles, hit tests, moves), the
// archive record and the binding of a record field to the item. CTKRectItemObj is the rectangle,
// the item of kind 1 and of every kind without a class of its own.
//
// Items are held by std::shared_ptr: the document's list, the undo records and the clipboard share
// them, and an item taken out of the list stays alive while an undo record can bring it back.
#include "cardkit/card_geometry.h"
#include "cardkit/item_property.h"
#include "cardkit32_export.h"

#include "platform/com/variant.h"
#include "platform/framework/serializable.h"

#include <qnamespace.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QBrush;
class QMimeData;
class QPainter;
class QWidget;

namespace dao {
class Recordset;
}
namespace docview {
class CommandUi;
class View;
}  // namespace docview

namespace cardkit {

class CTKCardDoc;
class CTKCardView;
class CTKPropertySheet;
class CTKGeneralPage;
class CTKBindFieldPage;
class CTKFontPage;
class CTKStylePage;
class CTKTextPage;
class CTKPicturePage;

enum class TrackerState { normal = 0, selected = 1, active = 2 };

// Item kinds as stored in item_type.
enum ItemKind : int32_t {
    kItemBase = 0,
    kItemRect = 1,
    kItemLabel = 2,
    kItemOle = 3,
    kItemEdit = 4,
    kItemMap = 5,
    kItemHyperLink = 6,
    kItemKeyword = 7,
    kItemLine = 8,
    kItemDateTime = 9,
};

inline constexpr int kHandleCount = 8;
// Half the side of a handle's square, in device pixels.
inline constexpr int kHandleHalfSize = 3;

class CARDKIT32_EXPORT CTKItemObj : public framework::Serializable, public std::enable_shared_from_this<CTKItemObj> {
public:
    // Run-time creation: a base item of kind 0, an empty rectangle and no fill brush.
    CTKItemObj();
    // The rectangle constructor: the position, no document, and the fill brush.
    explicit CTKItemObj(const CRect& position);
    ~CTKItemObj() override;
    CTKItemObj(const CTKItemObj&) = delete;
    CTKItemObj& operator=(const CTKItemObj&) = delete;

    // A new item of the kind's class built with its rectangle constructor; kinds without a class
    // give a rectangle.
    static std::shared_ptr<CTKItemObj> CreateNew(int kind, const CRect& position);
    static std::shared_ptr<CTKItemObj> CreateObject();

    static const framework::ClassInfo classCTKItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKItemObj; }
    void serialize(framework::Archive& ar) override { Serialize(ar); }
    virtual void Serialize(framework::Archive& ar);

    // ---- drawing and geometry
    virtual void Draw(QPainter& painter, CTKCardView* view);
    virtual int GetHandleCount() const { return kHandleCount; }
    // Handles 1 to 8 clockwise from the top-left corner; any other number gives the top-left point.
    virtual CPoint GetHandle(int n) const;
    virtual Qt::CursorShape GetHandleCursor(int n) const;
    // Squares over the handles in the view's device pixels: filled, or hollow when not solid.
    virtual void DrawHandle(QPainter& painter, CTKCardView* view, TrackerState state, bool solid);
    virtual void MoveTo(const CRect& position, CTKCardView* view);
    // The number of the first handle whose rectangle holds the point, else 0.
    virtual int HitTest(CPoint point, CTKCardView* view, bool selected);
    // Whether the normalised position and the normalised rectangle share an area.
    virtual bool Intersects(const CRect& rect) const;
    // The handle's square of 7 device pixels, in document units.
    CRect GetHandleRect(int n, CTKCardView* view) const;

    // The item's menu at a screen point: the form-design menu in design mode, else none.
    virtual void OnContextMenu(CTKCardView* view, const CPoint& screenPoint);
    // The property sheet over the item's record: OK writes the pages back with one undo record
    // and makes the record the template of the view's new items.
    virtual void OnEditProperties(CTKCardView* view);
    // Adds the pages the kind uses to the sheet, in sheet order (here: all six).
    virtual void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind,
                                 CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture);
    // Data dragged over or dropped on the item in design mode: the action it takes, or none.
    virtual Qt::DropAction OnDragOver(const QMimeData* data) { return Qt::IgnoreAction; }
    virtual bool OnDrop(const QMimeData* data) { return false; }
    virtual void OnOpen(CTKCardView* view) {}
    virtual void OnEdit(CTKCardView* view) {}
    virtual std::shared_ptr<CTKItemObj> Clone(CTKCardDoc* document);
    virtual void CopyTo(CTKItemObj* target) const;
    // Lets go of what the item shows outside itself (its control); called when the document or an
    // undo record deletes the item.
    virtual void Remove() {}
    virtual void SetReadOnly(bool readOnly) {}

    // ---- setters (each says which change redraws the item)
    virtual void SetLineColor(COLORREF color);
    virtual void SetFillColor(COLORREF color);
    virtual void SetTextColor(COLORREF color);
    virtual void SetFont(const LogFont& font);
    virtual void SetTextAlign(uint32_t align);
    virtual void SetShadow(bool shadow);
    virtual void SetBorderStyle(uint32_t style);
    virtual void SetLineWidth(int32_t width);
    virtual void SetPictureAlign(int32_t align);
    virtual void SetPaint(bool paint);
    virtual void SetMultiline(bool multiline);
    virtual void SetWordWrap(bool wordWrap);
    virtual void SetText(const std::string& text);
    // Empty without a view; the text data in view mode for a bound item; else the caption.
    virtual std::string GetText() const;
    virtual void OnChangeStyle() {}
    virtual void OnChangeFont() {}

    // ---- edit commands the view passes on to the active item
    virtual void OnEditClear() {}
    virtual void OnEditCopy() {}
    virtual void OnEditCut() {}
    virtual void OnEditPaste() {}
    virtual void OnEditUndo() {}
    virtual void OnEditSelectAll() {}
    virtual void OnInsertObject() {}
    virtual void OnUpdateEditClear(docview::CommandUi& ui);
    virtual void OnUpdateEditCopy(docview::CommandUi& ui);
    virtual void OnUpdateEditCut(docview::CommandUi& ui);
    virtual void OnUpdateEditPaste(docview::CommandUi& ui);
    virtual void OnUpdateEditUndo(docview::CommandUi& ui);
    virtual void OnUpdateEditSelectAll(docview::CommandUi& ui);
    virtual void OnUpdateAnySelect(docview::CommandUi& ui);
    virtual void OnUpdateOleInsertNew(docview::CommandUi& ui);

    // ---- the bound field
    virtual bool IsDirty() const { return dirty_; }
    virtual void SetDirtyFlag(bool dirty) { dirty_ = dirty; }
    // Loads the bound field from the recordset's current row, or writes it into the edit buffer
    // when dirty. Database errors reach the caller.
    virtual void UpdateBindData(bool save, dao::Recordset* recordset);
    virtual void UpdateLateBindData(bool save) {}
    // The item's value as a value of a field of that DAO type; null by default.
    virtual com::Variant ItemToFieldVar(int fieldType);
    virtual void FieldVarToItem(const com::Variant& value);
    virtual bool CanBindDataType(int fieldType) const { return false; }
    virtual QWidget* GetCtrl() const { return nullptr; }
    // Whether the value may be written to the record (the item shows its own message when not).
    virtual bool CheckValue(dao::Recordset* recordset) { return true; }

    // ---- the row of table item (the caller positions the recordset and calls AddNew, Edit and
    // Update); database errors reach the caller
    void SetProperties(dao::Recordset* recordset);
    void GetProperties(dao::Recordset* recordset);

    // ---- accessors
    int32_t GetItemType() const { return kind_; }
    int32_t GetItemID() const { return itemId_; }
    void SetItemID(int32_t id) { itemId_ = id; }
    int32_t GetFormID() const { return formId_; }
    int32_t GetItemNum() const { return itemNum_; }
    const std::string& GetItemName() const { return name_; }
    void SetItemName(const std::string& name) { name_ = name; }
    const CRect& GetPosition() const { return position_; }
    CTKItemProperty& GetProperty() { return property_; }
    const CTKItemProperty& GetProperty() const { return property_; }
    COLORREF GetFillColor() const { return property_.fillColor; }
    COLORREF GetLineColor() const { return property_.borderColor; }
    COLORREF GetTextColor() const { return property_.textColor; }
    // The solid brush of the fill colour; null for an item made by run-time creation.
    const QBrush* GetBrush() const { return brush_.get(); }
    void CreateBrush();
    const std::string& GetBindField() const { return property_.bindField; }
    // The bound flag follows whether the name is empty.
    void SetBindField(const std::string& name);

    CTKCardDoc* GetDocument() const { return document_; }
    void SetDocument(CTKCardDoc* document) { document_ = document; }
    // The owning card's record type; -1 without a document.
    int16_t GetCardType() const;
    // The first view of the owning document, or null.
    docview::View* GetActiveView() const;
    // Asks every view of the owning document to redraw the item's area.
    void Invalidate();

protected:
    // The kinds' constructors set their number.
    void SetItemType(int32_t kind) { kind_ = kind; }
    // Replaces the position without redrawing (the undo and the row readers use it).
    friend class CTKUndoItemProperty;
    void SetPositionRaw(const CRect& position) { position_ = position; }

    int32_t kind_ = kItemBase;
    std::string name_;
    int32_t itemId_ = 0;
    int32_t formId_ = 0;
    int32_t itemNum_ = 0;
    bool dirty_ = false;
    CRect position_;
    CTKItemProperty property_;
    std::unique_ptr<QBrush> brush_;
    CTKCardDoc* document_ = nullptr;
};

// A rectangle: kind 1, and the class of every kind without one of its own. Its frame, fill and text
// drawing is what every boxed kind shows.
class CARDKIT32_EXPORT CTKRectItemObj : public CTKItemObj {
public:
    CTKRectItemObj();
    explicit CTKRectItemObj(const CRect& position);
    static const framework::ClassInfo classCTKRectItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKRectItemObj; }

    void Draw(QPainter& painter, CTKCardView* view) override;
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;
    // The position less the shadow's 5 units at the right and bottom.
    CRect GetBodyRect() const;
    // The body less the frame.
    CRect GetInnerRect() const;
    // Shadow, frame, fill, and the text (the item's own, or `text` when given).
    void DrawFrame(QPainter& painter, CTKCardView* view, const std::string* text = nullptr);
};

// A label: kind 2, a rectangle without frame or fill showing its caption "ﾗﾍﾞﾙ".
class CARDKIT32_EXPORT CTKLabelItemObj : public CTKRectItemObj {
public:
    CTKLabelItemObj();
    explicit CTKLabelItemObj(const CRect& position);
    static const framework::ClassInfo classCTKLabelItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKLabelItemObj; }
    bool CanBindDataType(int fieldType) const override;
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;
};

// A line: kind 8, from the position's top-left to its bottom-right corner (kept as drawn, so the
// corners give the direction).
class CARDKIT32_EXPORT CTKLineItemObj : public CTKItemObj {
public:
    CTKLineItemObj();
    explicit CTKLineItemObj(const CRect& position);
    static const framework::ClassInfo classCTKLineItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKLineItemObj; }
    void Draw(QPainter& painter, CTKCardView* view) override;
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;
    // A line without width or height counts as 10 units wide or high, so that it can be hit.
    bool Intersects(const CRect& rect) const override;
};

// The classes every archive CardKit32 reads may create: the item classes and nothing else.
CARDKIT32_EXPORT const framework::ClassRegistry& cardClasses();

// Reads an object list of items, each owned on its own (not through the archive's table of loaded
// objects). A null entry or an item listed twice is damage: framework::ArchiveException.
CARDKIT32_EXPORT std::vector<std::shared_ptr<CTKItemObj>> ReadItemList(framework::Archive& ar);

}  // namespace cardkit
