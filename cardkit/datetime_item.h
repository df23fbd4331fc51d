#pragma once
// CTKDateTimeItemObj: a date and time stamp on the card, bound to a Date field; the user changes it
// through the date/time dialog.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include "platform/framework/clock.h"

namespace cardkit {

class CARDKIT32_EXPORT CTKDateTimeItemObj : public CTKRectItemObj {
public:
    // Both constructors start at the current local time.
    CTKDateTimeItemObj();
    explicit CTKDateTimeItemObj(const CRect& position);
    static const framework::ClassInfo classCTKDateTimeItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKDateTimeItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;

    // Empty without a view, the caption in design mode, else the value (on two lines when
    // multi-line is on).
    std::string GetText() const override;
    void OnEdit(CTKCardView* view) override;
    // The menu the item's context menu shows: the form-design menu in design mode, none on a locked
    // card, else the data menu whose one command edits the value.
    int GetContextMenuId(const CTKCardView* view) const;
    void OnContextMenu(CTKCardView* view, const CPoint& screenPoint) override;
    bool CanBindDataType(int fieldType) const override { return fieldType == 8; }
    // A date value whatever the field's type.
    com::Variant ItemToFieldVar(int fieldType) override;
    // A date variant's value; anything else (a null field) the time of loading.
    void FieldVarToItem(const com::Variant& value) override;

    const framework::DateTime& GetValue() const { return value_; }
    void SetValue(const framework::DateTime& value) { value_ = value; }
    // The value's text: "%Y年%m月%d日 %H時%M分%S秒", the time on a line of its own when asked.
    static std::string FormatValue(const framework::DateTime& value, bool twoLines);

private:
    framework::DateTime value_;
};

}  // namespace cardkit
