#pragma once
// CTKOleItemObj: an OLE object on the card, shown by its picture. Unbound, the object belongs to
// the form and travels in its archive; bound to an OLE-object field, it is the record's value and
// the form keeps none.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include <memory>

namespace cardkit {

class COleFieldItem;
class CTKOleClientItem;

inline constexpr const char* kOleItemCaption = "ﾏﾙﾁﾒﾃﾞｨｱ(OLEｵﾌﾞｼﾞｪｸﾄ)";
inline constexpr const char* kMsgNoMultimediaData = "<ﾏﾙﾁﾒﾃﾞｨｱﾃﾞｰﾀがありません>";
inline constexpr const char* kMsgOleItemCreateFailed = "OLEｵﾌﾞｼﾞｪｸﾄの作成に失敗しました。";
// The insert command offers picture files (objects are never run here).
inline constexpr const char* kInsertObjectTitle = "オブジェクトの挿入";
inline constexpr const char* kInsertObjectFilter =
    "画像ファイル (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif|全てのファイル (*.*)|*.*||";
// DAO's Long Binary: the only field type the item binds to.
inline constexpr int kFieldTypeLongBinary = 11;

class CARDKIT32_EXPORT CTKOleItemObj : public CTKRectItemObj {
public:
    CTKOleItemObj();
    explicit CTKOleItemObj(const CRect& position);
    ~CTKOleItemObj() override;
    static const framework::ClassInfo classCTKOleItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKOleItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;
    // The base record; an unbound item adds its extent (two 32-bit values) and its object (a
    // CTKOleClientItem, or null).
    void Serialize(framework::Archive& ar) override;

    void Draw(QPainter& painter, CTKCardView* view) override;
    void OnOpen(CTKCardView* view) override;
    void CopyTo(CTKItemObj* target) const override;
    void Remove() override;
    void OnContextMenu(CTKCardView* view, const CPoint& screenPoint) override;
    Qt::DropAction OnDragOver(const QMimeData* data) override;
    bool OnDrop(const QMimeData* data) override;

    void OnEditClear() override;
    void OnEditCopy() override;
    void OnEditCut() override;
    void OnEditPaste() override;
    void OnEditUndo() override;
    void OnInsertObject() override;
    void OnUpdateEditClear(docview::CommandUi& ui) override;
    void OnUpdateEditCopy(docview::CommandUi& ui) override;
    void OnUpdateEditCut(docview::CommandUi& ui) override;
    void OnUpdateEditPaste(docview::CommandUi& ui) override;
    void OnUpdateEditUndo(docview::CommandUi& ui) override;
    void OnUpdateEditSelectAll(docview::CommandUi& ui) override;
    void OnUpdateAnySelect(docview::CommandUi& ui) override;
    void OnUpdateOleInsertNew(docview::CommandUi& ui) override;

    // A byte-array value of the object's field value; null without an object.
    com::Variant ItemToFieldVar(int fieldType) override;
    // The object of a byte-array value; anything else leaves none (without a message).
    void FieldVarToItem(const com::Variant& value) override;
    bool CanBindDataType(int fieldType) const override { return fieldType == kFieldTypeLongBinary; }

    // The dirty flag, kept false in view mode on a locked card; nothing without a view.
    void SetModified(bool modified);
    bool HasObject() const;
    bool CanClear() const;
    bool CanPaste() const;
    bool CanInsert() const;

    CTKOleClientItem* GetClientItem() const { return client_.get(); }
    // Takes the object (null removes it); its owner becomes this item.
    void SetClientItem(std::unique_ptr<CTKOleClientItem> client);
    // A new object for this item, a copy of the given one.
    std::unique_ptr<CTKOleClientItem> MakeClientItem(const COleFieldItem* from = nullptr);
    int32_t GetExtentX() const { return extentX_; }
    int32_t GetExtentY() const { return extentY_; }
    // Takes the object's extent; an item that had none yet takes the object's natural size
    // (HIMETRIC to 1/100 inch) from its top-left corner.
    void UpdateExtent();

private:
    CTKCardView* View() const;
    bool InViewModeUnlocked() const;
    // Replaces the object by one made from the data; false when none could be made.
    bool TakeObjectFrom(const QMimeData& data);

    std::unique_ptr<CTKOleClientItem> client_;
    int32_t extentX_ = 0;
    int32_t extentY_ = 0;
};

}  // namespace cardkit
