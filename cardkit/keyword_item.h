#pragma once
// CTKKeywordItemObj: the record's keyword list (the "keyword" field of a spot or object row), kept
// as a text in which every keyword is followed by a comma; edited through the keyword select
// dialog.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include <string>
#include <vector>

namespace cardkit {

inline constexpr const char* kKeywordField = "keyword";
inline constexpr const char* kNoKeywordsText = "<ｷｰﾜｰﾄﾞはありません>";
// The longest keyword text, in bytes, the item lets the user build.
inline constexpr int kKeywordTextMax = 255;

// Every piece of the text that ends with a comma, without the comma; a piece after the last comma
// is dropped. The array is emptied first.
CARDKIT32_EXPORT void SplitKeywords(const std::string& text, std::vector<std::string>& words);
// Every element followed by a comma.
CARDKIT32_EXPORT std::string JoinKeywords(const std::vector<std::string>& words);

class CARDKIT32_EXPORT CTKKeywordItemObj : public CTKRectItemObj {
public:
    CTKKeywordItemObj();
    explicit CTKKeywordItemObj(const CRect& position);
    static const framework::ClassInfo classCTKKeywordItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKKeywordItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;

    // Empty without a view, the caption in design mode, else the keyword text or, when there is
    // none, the no-keywords text.
    std::string GetText() const override;
    void OnOpen(CTKCardView* view) override { OnEdit(view); }
    void OnEdit(CTKCardView* view) override;
    // The form-design menu in design mode, none on a locked card, else the data menu.
    int GetContextMenuId(const CTKCardView* view) const;
    void OnContextMenu(CTKCardView* view, const CPoint& screenPoint) override;
    // Always the "keyword" field, whatever the item's binding.
    void UpdateBindData(bool save, dao::Recordset* recordset) override;
    bool CanBindDataType(int) const override { return false; }

    const std::string& GetKeywordText() const { return keywords_; }
    void SetKeywordText(const std::string& text) { keywords_ = text; }

private:
    std::string keywords_;
};

}  // namespace cardkit
