// The item's property sheet: which pages each kind shows, filling them from the property record
// and writing them back after OK.
#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/datetime_item.h"
#include "cardkit/edit_item.h"
#include "cardkit/hyperlink_item.h"
#include "cardkit/item_obj.h"
#include "cardkit/item_pages.h"
#include "cardkit/keyword_item.h"
#include "cardkit/map_item.h"
#include "cardkit/ole_item.h"

#include "platform/ui/runners.h"

namespace cardkit {

namespace {

// Runs the property dialog of one card item. OnEditProperties makes one page of each sort, and the
// item's own SetPropertyPage puts those its kind needs on the sheet. The pages are filled from the
// item's property record, and only OK copies them back, after the document has been given the item
// for undo. Pages left off the sheet are read back all the same, so a field that is read back must
// also be filled, or the page's default would overwrite it.
void addPages(CTKPropertySheet& sheet, std::initializer_list<CTKPropertyPage*> pages) {
    // A null page is passed over, so a caller need not test its pages; list order becomes tab
    // order.
    for (CTKPropertyPage* page : pages)
        if (page) sheet.AddPage(page);
}

}  // namespace

// ---- the pages of each kind, in sheet order

void CTKItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind,
                                 CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) {
    addPages(sheet, {general, bind, font, style, text, picture});
}

// Classes derived from this one, such as the label, inherit this single page unless they name
// their own list.
void CTKRectItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage*, CTKBindFieldPage*, CTKFontPage*,
                                     CTKStylePage* style, CTKTextPage*, CTKPicturePage*) {
    addPages(sheet, {style});
}

void CTKLineItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage*, CTKBindFieldPage*, CTKFontPage*,
                                     CTKStylePage* style, CTKTextPage*, CTKPicturePage*) {
    addPages(sheet, {style});
}

void CTKLabelItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage*,
                                      CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage*) {
    addPages(sheet, {general, font, style, text});
}

void CTKKeywordItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage*,
                                        CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage*) {
    addPages(sheet, {general, font, style, text});
}

void CTKEditItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind,
                                     CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage*) {
    addPages(sheet, {general, bind, font, style, text});
}

void CTKDateTimeItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind,
                                         CTKFontPage* font, CTKStylePage* style, CTKTextPage* text, CTKPicturePage*) {
    addPages(sheet, {general, bind, font, style, text});
}

void CTKMapItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage*,
                                    CTKFontPage* font, CTKStylePage* style, CTKTextPage*, CTKPicturePage*) {
    addPages(sheet, {general, font, style});
}

// No bind page: the links are rows of their own table, and CanBindDataType refuses every field
// type for this kind.
void CTKHyperLinkItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage*,
                                          CTKFontPage* font, CTKStylePage* style, CTKTextPage*, CTKPicturePage*) {
    addPages(sheet, {general, font, style});
}

void CTKOleItemObj::SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind,
                                    CTKFontPage* font, CTKStylePage* style, CTKTextPage* text,
                                    CTKPicturePage* picture) {
    // Named with its class so that the call reaches the base list of all six pages instead of
    // coming back to this override.
    CTKItemObj::SetPropertyPage(sheet, general, bind, font, style, text, picture);
}

// ---- the sheet

void CTKItemObj::OnEditProperties(CTKCardView* view) {
    // The sheet first: the pages, made after it, go before it and leave its tabs themselves.
    CTKPropertySheet sheet(view);
    CTKGeneralPage general;
    CTKBindFieldPage bind;
    CTKFontPage font;
    CTKStylePage style;
    CTKTextPage text;
    CTKPicturePage picture;
    SetPropertyPage(sheet, &general, &bind, &font, &style, &text, &picture);

    CTKItemProperty& p = property_;
    general.m_caption = p.caption;
    bind.m_bound = !p.bindField.empty();
    bind.m_bindField = p.bindField;
    bind.m_item = this;
    font.m_faceName = p.GetFaceName();
    font.m_pointSize = p.GetPointSize();
    font.m_bold = p.IsBold();
    font.m_italic = p.IsItalic();
    font.m_underline = p.IsUnderline();
    font.m_textColor = p.textColor;
    style.m_borderColor = p.borderColor;
    style.m_fillColor = p.fillColor;
    style.m_fillOn = p.fillOn != 0;
    style.m_borderStyle = p.borderStyle;
    style.m_lineWidth = p.lineWidth;
    // Goes one way: the page is told the setting, and nothing is read back into it after OK.
    style.m_fillSwitchable = p.fillSwitchable != 0;
    style.m_shadow = p.shadow != 0;
    text.m_multiline = p.multiline != 0;
    text.m_textAlign = static_cast<int32_t>(p.textAlign);
    text.m_wordWrap = p.wordWrap != 0;
    picture.m_pictureAlign = p.pictureAlign;

    // Nothing above writes to the property record, so leaving here keeps Cancel free of effects.
    if (ui::runDialog(sheet) != QDialog::Accepted) return;

    // Must come before the first write, while the item still holds the values that undo has to
    // bring back.
    if (document_) document_->SetUndoItemProperty(this);
    p.caption = general.m_caption;
    // An unchecked box passes an empty name, which clears the bound flag as well: with "price"
    // chosen but the box off, both name and flag go.
    SetBindField(bind.m_bound ? bind.m_bindField : std::string());
    p.SetFaceName(font.m_faceName);
    p.SetPointSize(font.m_pointSize);
    p.SetBold(font.m_bold);
    p.SetItalic(font.m_italic);
    p.SetUnderline(font.m_underline);
    // Colours and flags are set directly instead of through the setters, which would each ask for
    // a redraw; the one Invalidate at the end covers them all.
    p.textColor = font.m_textColor;
    p.borderColor = style.m_borderColor;
    p.fillColor = style.m_fillColor;
    p.fillOn = style.m_fillOn ? 1 : 0;
    p.borderStyle = style.m_borderStyle;
    p.shadow = style.m_shadow ? 1 : 0;
    p.lineWidth = style.m_lineWidth;
    p.multiline = text.m_multiline ? 1 : 0;
    p.textAlign = text.m_textAlign;
    p.wordWrap = text.m_wordWrap ? 1 : 0;
    p.pictureAlign = picture.m_pictureAlign;
    // The fill brush follows the colour it was made from.
    if (brush_) CreateBrush();
    CTKCardView* active = view ? view : dynamic_cast<CTKCardView*>(GetActiveView());
    // The view's current property takes a copy of the accepted record. Without a view argument,
    // the document's first view gets it, if that is a card view.
    if (active) active->GetCurrentProperty().CopyFrom(p);
    Invalidate();
}

}  // namespace cardkit
