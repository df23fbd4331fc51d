#pragma once
// CTKEditItemObj: a field of the card's record in a live edit control. In view mode the user types
// into the control; the text is checked and converted to the field's type when the record is saved
// and the value is formatted into it when the record is loaded. In design mode the control is
// hidden and the item is drawn as a rectangle with its caption.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include <QRect>

#include <cstddef>
#include <memory>
#include <string>

class QLineEdit;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace cardkit {

class CTKEditItemObj;

// The text shown for a field value: null empty, a long in decimal, currency and dates in the user's
// locale (QLocale's default), strings as they are; anything else "Unknown data type !".
CARDKIT32_EXPORT std::string FieldValueText(const com::Variant& value);

// The text as a value of a field of that DAO type. A text longer than `maxBytes` (counted in
// Shift-JIS bytes, as the database stores it) or one that does not convert shows its message and
// gives false; types the item cannot hold give false without a message. An empty text is null.
inline constexpr std::size_t kNoTextLimit = 0x7FFFFFFF;
CARDKIT32_EXPORT bool TextToFieldValue(const std::string& text, int fieldType, std::size_t maxBytes,
                                       com::Variant& value);

inline constexpr const char* kMsgTextTooLong = "入力された文字列が最大文字数を越えています。";
inline constexpr const char* kMsgNotCurrency = "入力された文字列を通貨型に変換できません。";
inline constexpr const char* kMsgNotDate = "入力された文字列を日付/時刻型に変換できません。";

// The edit control of an edit item: a one-line QLineEdit, or a QPlainTextEdit for several lines or
// wrapped text, made as a child of the card view.
class CARDKIT32_EXPORT CItemEdit {
public:
    explicit CItemEdit(CTKEditItemObj* owner) : owner_(owner) {}
    ~CItemEdit();
    CItemEdit(const CItemEdit&) = delete;
    CItemEdit& operator=(const CItemEdit&) = delete;

    // Makes the control afresh in the client rectangle with the style taken from the owner's
    // property record; any earlier control is destroyed first.
    void Create(const QRect& rect, QWidget* parent);
    // Puts the control at `rect`; a wrapped field wraps only where it shows a second line.
    void place(const QRect& rect);
    // A field of one line narrows its letters a little where its text is a little wider than the
    // field, so all of it shows; a text that fits is shown in the item's font.
    void fitText();
    void Destroy();
    QWidget* window() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return text_; }
    CTKEditItemObj* owner() const { return owner_; }

    std::string text() const;
    void setText(const std::string& text);
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    bool isModified() const;
    void setModified(bool modified);
    bool hasSelectedText() const;
    bool isUndoAvailable() const;

private:
    CTKEditItemObj* owner_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    std::unique_ptr<QObject> watcher_;
};

// An edit item: kind 4, caption "ﾃｷｽﾄ", sunken frame, always filled.
class CARDKIT32_EXPORT CTKEditItemObj : public CTKRectItemObj {
public:
    CTKEditItemObj();
    explicit CTKEditItemObj(const CRect& position);
    ~CTKEditItemObj() override;
    static const framework::ClassInfo classCTKEditItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKEditItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;

    void Draw(QPainter& painter, CTKCardView* view) override;
    void MoveTo(const CRect& position, CTKCardView* view) override;
    void Remove() override;
    void SetReadOnly(bool readOnly) override;
    void SetPaint(bool paint) override;
    void SetText(const std::string& text) override;
    std::string GetText() const override;
    void OnChangeStyle() override;
    void OnChangeFont() override;

    void OnEditClear() override;
    void OnEditCopy() override;
    void OnEditCut() override;
    void OnEditPaste() override;
    void OnEditUndo() override;
    void OnEditSelectAll() override;
    void OnUpdateEditClear(docview::CommandUi& ui) override { OnUpdateHasSelection(ui); }
    void OnUpdateEditCopy(docview::CommandUi& ui) override { OnUpdateHasSelection(ui); }
    void OnUpdateEditCut(docview::CommandUi& ui) override { OnUpdateHasSelection(ui); }
    void OnUpdateAnySelect(docview::CommandUi& ui) override { OnUpdateHasSelection(ui); }
    void OnUpdateEditPaste(docview::CommandUi& ui) override { OnUpdateCanPasteText(ui); }
    void OnUpdateEditUndo(docview::CommandUi& ui) override;
    void OnUpdateEditSelectAll(docview::CommandUi& ui) override;
    virtual void OnUpdateHasSelection(docview::CommandUi& ui);
    virtual void OnUpdateCanPasteText(docview::CommandUi& ui);

    bool IsDirty() const override;
    void SetDirtyFlag(bool dirty) override;
    com::Variant ItemToFieldVar(int fieldType) override;
    void FieldVarToItem(const com::Variant& value) override;
    bool CanBindDataType(int fieldType) const override;
    // The control, made when the item has a view and the control does not exist yet.
    QWidget* GetCtrl() const override;
    bool CheckValue(dao::Recordset* recordset) override;

    // The control's place: the inner rectangle less one unit each side, in the view's pixels.
    QRect GetCtrlRect(CTKCardView* view) const;
    CItemEdit& GetEdit() const;

private:
    // The control, made on demand; null without a view.
    CItemEdit* Ctrl() const;
    bool TextToValue(int fieldType, std::size_t maxBytes, com::Variant& value) const;
    mutable std::unique_ptr<CItemEdit> edit_;
};

}  // namespace cardkit
