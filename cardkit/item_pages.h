#pragma once
// The property sheet of a card item and its six pages: general (the caption), data binding (the
// field shown), font, style (frame, line and fill), text format and picture alignment. The sheet's
// owner fills each page's fields, runs the sheet and reads the fields back after OK
// (CTKItemObj::OnEditProperties); a page fills its controls from its fields the first time it is
// shown, and only pages that were shown take their controls' values back at OK.
#include "cardkit/card_geometry.h"
#include "cardkit/color_controls.h"
#include "cardkit32_export.h"

#include <QDialog>
#include <QWidget>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace cardkit {

class CTKItemObj;

inline constexpr const char* kPropertySheetTitle = "ﾌﾟﾛﾊﾟﾃｨｼｰﾄ";
// The sizes the font page offers, in this order.
inline constexpr int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72};
inline constexpr COLORREF kNoFillSampleColor = RGB(128, 128, 128);

class CARDKIT32_EXPORT CTKPropertyPage : public QWidget {
public:
    CTKPropertyPage(int id, const char* title);
    int GetId() const { return id_; }
    const std::string& GetTitle() const { return title_; }
    // Called when the page becomes the sheet's current one: the first time it fills its controls.
    void Activate();
    bool WasShown() const { return shown_; }
    // The controls' values back into the fields (the sheet calls it for shown pages only).
    virtual void OnOK() {}

protected:
    virtual void OnInitPage() {}

private:
    int id_;
    std::string title_;
    bool shown_ = false;
};

class CARDKIT32_EXPORT CTKGeneralPage : public CTKPropertyPage {
public:
    CTKGeneralPage();
    std::string m_caption;
    QLineEdit* CaptionEdit() const { return caption_; }
    void OnOK() override;

protected:
    void OnInitPage() override;

private:
    QLineEdit* caption_;
};

class CARDKIT32_EXPORT CTKBindFieldPage : public CTKPropertyPage {
public:
    CTKBindFieldPage();
    bool m_bound = false;
    bool m_custom = false;
    bool m_standard = false;
    std::string m_bindField;
    CTKItemObj* m_item = nullptr;

    // A click on one of the three check boxes: their states read, the list made again.
    void OnCheck();
    // The list's selection changed: the chosen entry shown and its field taken.
    void OnSelChange();
    // The controls after the flags: enabled states, the field list and its chosen entry.
    void UpdateControls();
    void OnOK() override;

    QCheckBox* BoundCheck() const { return bound_; }
    QCheckBox* CustomCheck() const { return custom_; }
    QCheckBox* StandardCheck() const { return standard_; }
    QListWidget* FieldList() const { return list_; }
    QLineEdit* ChosenEdit() const { return chosen_; }
    QPushButton* MoreButton() const { return more_; }

protected:
    void OnInitPage() override;

private:
    void ReadChecks();
    QCheckBox* bound_;
    QCheckBox* custom_;
    QCheckBox* standard_;
    QListWidget* list_;
    QLineEdit* chosen_;
    QPushButton* more_;
};

class CARDKIT32_EXPORT CTKFontPage : public CTKPropertyPage {
public:
    CTKFontPage();
    ~CTKFontPage() override;
    std::string m_faceName;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    std::string m_sizeText;
    COLORREF m_textColor = 0;
    int32_t m_pointSize = 0;

    void OnSelectColor();
    void OnSelectTransparent();
    void OnOK() override;

    // The families the face box offers: the scalable ones, none for vertical writing.
    static std::vector<std::string> FontFamilies();

    QComboBox* FaceBox() const { return face_; }
    QComboBox* SizeBox() const { return size_; }
    QCheckBox* BoldCheck() const { return bold_; }
    QCheckBox* ItalicCheck() const { return italic_; }
    QCheckBox* UnderlineCheck() const { return underline_; }
    CColorSample* Sample() const { return sample_; }
    CColorSelecter& Picker() { return picker_; }

protected:
    void OnInitPage() override;

private:
    CColorSample* sample_;
    QComboBox* size_;
    QComboBox* face_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    CColorSelecter picker_;
};

class CARDKIT32_EXPORT CTKStylePage : public CTKPropertyPage {
public:
    CTKStylePage();
    ~CTKStylePage() override;
    COLORREF m_borderColor = 0;
    COLORREF m_fillColor = 0;
    bool m_fillOn = false;
    int32_t m_borderStyle = 0;
    int32_t m_lineWidth = 0;
    bool m_fillSwitchable = true;
    bool m_shadow = false;

    void OnSelectFillColor();
    void OnSelectFillTransparent();
    void OnSelectLineColor();
    void OnSelectLineTransparent();
    void OnOK() override;

    QComboBox* WidthBox() const { return width_; }
    QComboBox* StyleBox() const { return style_; }
    QCheckBox* ShadowCheck() const { return shadowCheck_; }
    CColorSample* LineSample() const { return lineSample_; }
    CColorSample* FillSample() const { return fillSample_; }
    CColorSelecter& FillPicker() { return fillPicker_; }
    CColorSelecter& LinePicker() { return linePicker_; }

protected:
    void OnInitPage() override;

private:
    CColorSample* lineSample_;
    CColorSample* fillSample_;
    QComboBox* width_;
    QComboBox* style_;
    QCheckBox* shadowCheck_;
    CColorSelecter fillPicker_;
    CColorSelecter linePicker_;
};

class CARDKIT32_EXPORT CTKTextPage : public CTKPropertyPage {
public:
    CTKTextPage();
    int32_t m_textAlign = 0;
    bool m_multiline = false;
    bool m_wordWrap = false;
    int m_alignChoice = -1;

    // The radio index a stored alignment code selects, and the code a radio index gives.
    static int ChoiceOfAlign(int32_t code);
    static int32_t AlignOfChoice(int choice);
    void OnOK() override;

    QCheckBox* MultilineCheck() const { return multiline_; }
    QCheckBox* WordWrapCheck() const { return wordWrap_; }
    QRadioButton* AlignButton(int index) const;

protected:
    void OnInitPage() override;

private:
    QCheckBox* multiline_;
    QCheckBox* wordWrap_;
    QButtonGroup* align_;
};

class CARDKIT32_EXPORT CTKPicturePage : public CTKPropertyPage {
public:
    CTKPicturePage();
    int32_t m_pictureAlign = 0;
    int m_alignChoice = -1;

    // Radio 0 "ストレッチ", 1 "中心に配置", 2 "左上に寄せる"; -1 none.
    static int ChoiceOfAlign(int32_t code);
    static int32_t AlignOfChoice(int choice);
    void OnOK() override;

    QRadioButton* AlignButton(int index) const;

protected:
    void OnInitPage() override;

private:
    QButtonGroup* align_;
};

// The sheet: one tab per page added, OK and Cancel (no Apply, no help).
class CARDKIT32_EXPORT CTKPropertySheet : public QDialog {
public:
    explicit CTKPropertySheet(QWidget* parent = nullptr);
    // The page stays owned by the caller; the sheet only shows it.
    void AddPage(CTKPropertyPage* page);
    const std::vector<CTKPropertyPage*>& GetPages() const { return pages_; }
    // Makes the page current (and so shown).
    void SetActivePage(int index);
    int GetActiveIndex() const;
    QTabWidget* Tabs() const { return tabs_; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* tabs_;
    std::vector<CTKPropertyPage*> pages_;
};

}  // namespace cardkit
