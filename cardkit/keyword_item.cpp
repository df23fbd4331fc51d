// The keyword item.
#include "cardkit/keyword_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/keyword_dialogs.h"

#include "platform/dao/recordset.h"
#include "platform/ui/runners.h"

namespace cardkit {

// Holds a record's keywords as one comma-terminated text and carries it between the recordset, the
// select dialog and the screen. Loading replaces the text from the record; an accepted dialog with
// a different text replaces it and sets the dirty flag; saving writes only while that flag is set.
// The two free functions convert between that text and an array of words.
void SplitKeywords(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        words.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// {"a", "b"} becomes "a,b,", and an empty array an empty text. The closing comma is needed:
// SplitKeywords would read "a,b" back as just "a".
std::string JoinKeywords(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += word;
        text += ',';
    }
    return text;
}

const framework::ClassInfo CTKKeywordItemObj::classCTKKeywordItemObj{
    "CTKKeywordItemObj", 0, 0,
    [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKKeywordItemObj>()); }};

CTKKeywordItemObj::CTKKeywordItemObj() { SetItemType(kItemKeyword); }

CTKKeywordItemObj::CTKKeywordItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemKeyword);
    property_.caption = "ｷｰﾜｰﾄﾞ";
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
}

std::string CTKKeywordItemObj::GetText() const {
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return {};
    if (view->IsDesign()) return property_.caption;
    // The placeholder is only returned for display; keywords_ stays empty, so it never reaches the
    // record.
    return keywords_.empty() ? std::string(kNoKeywordsText) : keywords_;
}

void CTKKeywordItemObj::OnEdit(CTKCardView* view) {
    CKeywordSelectDialog dialog(view);
    dialog.SetKeywordText(keywords_);
    dialog.SetMaxLength(kKeywordTextMax);
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    // Confirming without a change leaves the item clean, so the next save skips the field.
    if (dialog.GetKeywordText() == keywords_) return;
    keywords_ = dialog.GetKeywordText();
    SetDirtyFlag(true);
    Invalidate();
}

int CTKKeywordItemObj::GetContextMenuId(const CTKCardView* view) const {
    if (!view) return 0;
    if (view->IsDesign()) return kMenuFormDesign;
    const CTKCardDoc* doc = view->GetDocument();
    // 0 means no menu, which OnContextMenu tests for. A view without a document still gets the
    // data menu.
    return doc && doc->IsLock() ? 0 : kMenuDataItem;
}

void CTKKeywordItemObj::OnContextMenu(CTKCardView* view, const CPoint& screenPoint) {
    if (const int menu = GetContextMenuId(view)) view->ShowMenu(menu, screenPoint);
}

void CTKKeywordItemObj::UpdateBindData(bool save, dao::Recordset* recordset) {
    if (!recordset) return;
    if (save) {
        if (!IsDirty()) return;
        // An empty list is stored as null, which loading turns back into an empty text.
        if (keywords_.empty())
            recordset->setNull(recordset->fieldIndex(kKeywordField));
        else
            recordset->setValue(kKeywordField, com::Variant(keywords_));
    } else {
        const com::Variant value = recordset->value(kKeywordField);
        keywords_ = value.isNull() || value.isEmpty() ? std::string() : value.toString();
    }
    SetDirtyFlag(false);
    Invalidate();
}

}  // namespace cardkit
