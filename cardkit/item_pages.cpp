// The property sheet and its pages.
#include "cardkit/item_pages.h"

#include "cardkit/field_catalog.h"
#include "cardkit/item_obj.h"

#include "platform/ui/message_box.h"
#include "platform/ui/read_only_look.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace cardkit {

namespace {

// fromStdString reads the bytes as UTF-8 and the pages write back with toStdString, which gives
// UTF-8 again, so Japanese text makes the round trip unchanged.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The picker's place beside its label.
QWidget* pickerHolder(QWidget* parent) { return new QWidget(parent); }

// Sites the picker in its place, which takes the picker's own fixed size; false without a picker.
bool placePicker(CColorSelecter& picker, QWidget* holder, int id) {
    if (!picker.Create(holder, id, QPoint(0, 0))) return false;
    // The holder gets no layout here, so this minimum size is what makes the surrounding grid
    // reserve room for the picker.
    if (QWidget* w = picker.GetWidget()) holder->setMinimumSize(w->size());
    return true;
}

// The combo box entry whose item data is the code; -1 when none.
int entryOfCode(const QComboBox* box, int32_t code) {
    // The first match wins. Entries must carry their code as item data, because an entry without
    // data converts to 0 and would match code 0.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == code) return i;
    return -1;
}

}  // namespace

// ---- page base

CTKPropertyPage::CTKPropertyPage(int id, const char* title) : id_(id), title_(title) {}

void CTKPropertyPage::Activate() {
    // Only the first activation loads the controls from the members. Coming back to a tab must not
    // load them again, or whatever the user has already changed on that page would be lost.
    if (shown_) return;
    shown_ = true;
    OnInitPage();
}

// ---- general

CTKGeneralPage::CTKGeneralPage() : CTKPropertyPage(150, "全般") {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("文字列 (&S) : "), this));
    caption_ = new QLineEdit(this);
    caption_->setObjectName(QStringLiteral("1078"));
    layout->addWidget(caption_);
}

// The member is the page's value before and after the dialog; the edit box holds it only in
// between. OnOK copies it back, so typed text reaches m_caption on OK and not before.
void CTKGeneralPage::OnInitPage() { caption_->setText(qs(m_caption)); }

void CTKGeneralPage::OnOK() { m_caption = caption_->text().toStdString(); }

// ---- data binding

CTKBindFieldPage::CTKBindFieldPage() : CTKPropertyPage(151, "データ連結") {
    auto* layout = new QVBoxLayout(this);
    bound_ = new QCheckBox(QStringLiteral("データフィールドと連結する"), this);
    standard_ = new QCheckBox(QStringLiteral("標準"), this);
    custom_ = new QCheckBox(QStringLiteral("カスタム"), this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(standard_);
    groups->addWidget(custom_);
    list_ = new QListWidget(this);
    list_->setSortingEnabled(false);  // entries stay in catalogue order
    chosen_ = new QLineEdit(this);
    ui::setReadOnlyLook(*chosen_);
    more_ = new QPushButton(QStringLiteral("..."), this);
    more_->hide();  // the template keeps the button and never shows it
    auto* chosenRow = new QHBoxLayout;
    chosenRow->addWidget(chosen_);
    chosenRow->addWidget(more_);
    layout->addWidget(bound_);
    layout->addLayout(groups);
    layout->addWidget(list_);
    layout->addLayout(chosenRow);
    // The clicked signal comes from the user and not from setChecked, so OnInitPage can set the
    // three boxes one after another without OnCheck reading them back half set.
    for (QCheckBox* box : {bound_, standard_, custom_}) connect(box, &QCheckBox::clicked, this, [this] { OnCheck(); });
    // Unlike clicked, this signal also comes when code changes the current row, which is why
    // UpdateControls blocks the list's signals while it rebuilds.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
}

// The check box members follow the boxes during editing, not only on OK, because UpdateControls
// filters by the members and not by the boxes. They can therefore have changed even when the
// dialog is cancelled.
void CTKBindFieldPage::ReadChecks() {
    m_bound = bound_->isChecked();
    m_custom = custom_->isChecked();
    m_standard = standard_->isChecked();
}

void CTKBindFieldPage::OnInitPage() {
    // A bound item opens with the category of its present field ticked, so that UpdateControls
    // lists that category and can highlight the field. A field in neither category leaves both
    // flags as they were.
    if (m_bound && m_item) {
        switch (GetFieldCategory(m_item->GetCardType(), m_item->GetBindField())) {
        case kFieldStandard: m_standard = true; break;
        case kFieldCustom: m_custom = true; break;
        default: break;
        }
    }
    bound_->setChecked(m_bound);
    custom_->setChecked(m_custom);
    standard_->setChecked(m_standard);
    UpdateControls();
}

// The members must be read first, since UpdateControls decides from them what to enable and list.
void CTKBindFieldPage::OnCheck() {
    ReadChecks();
    UpdateControls();
}

void CTKBindFieldPage::UpdateControls() {
    // The bound box itself is not in this list, so the user can always switch the binding on
    // again.
    for (QWidget* w : std::initializer_list<QWidget*>{standard_, custom_, chosen_, list_}) w->setEnabled(m_bound);
    // Clearing and refilling the list changes its current row. Without the blocker each change
    // would run OnSelChange, and the rebuild itself would overwrite m_bindField, for example with
    // an empty name when the list is cleared.
    const QSignalBlocker quiet(list_);
    list_->clear();
    chosen_->clear();
    if (!m_bound) return;
    // Without an item the loop below adds nothing, because each row has to pass the item's own
    // CanBindDataType. The -1 and the empty name only give the variables a value.
    const int16_t cardType = m_item ? m_item->GetCardType() : int16_t{-1};
    const std::string current = m_item ? m_item->GetBindField() : std::string();
    const auto catalog = FieldCatalog();
    int remembered = -1;
    for (size_t i = 0; i < catalog.size(); ++i) {
        const FieldCatalogRow& row = catalog[i];
        if (row.recordType != cardType) continue;
        const bool wanted =
            (row.category == kFieldStandard && m_standard) || (row.category == kFieldCustom && m_custom);
        // A row is listed when its category is ticked and the item can show its data type. With
        // both categories ticked the two kinds appear mixed, in catalogue order.
        if (!wanted || !m_item || !m_item->CanBindDataType(row.dataType)) continue;
        auto* entry = new QListWidgetItem(qs(GetFieldEntryText(row)), list_);
        // Filtering makes list rows and catalogue rows differ: catalogue row 12 may be list row 0.
        // The entry therefore carries its catalogue index, and OnSelChange uses that index to find
        // the field name.
        entry->setData(Qt::UserRole, static_cast<int>(i));
        // The entry has just been appended to an unsorted list, so its row is count() - 1. Sorting
        // the list would break this.
        if (current == row.name) remembered = list_->count() - 1;
    }
    list_->setCurrentRow(-1);
    if (remembered >= 0) {
        list_->setCurrentRow(remembered);
        // The blocked signal means OnSelChange does not run for this selection, so the text of the
        // chosen field is set by hand.
        chosen_->setText(list_->item(remembered)->text());
    }
}

// Runs for each change of row outside a rebuild and stores the field name at once. No current
// entry gives an empty name.
void CTKBindFieldPage::OnSelChange() {
    ReadChecks();
    const QListWidgetItem* entry = list_->currentItem();
    chosen_->setText(entry ? entry->text() : QString());
    m_bindField = entry ? FieldCatalog()[static_cast<size_t>(entry->data(Qt::UserRole).toInt())].name : "";
}

// The field name needs no reading here, because OnSelChange has kept m_bindField up to date with
// each selection.
void CTKBindFieldPage::OnOK() { ReadChecks(); }

// ---- font

CTKFontPage::CTKFontPage() : CTKPropertyPage(1083, "フォント") {
    auto* layout = new QGridLayout(this);
    face_ = new QComboBox(this);
    face_->setEditable(false);
    size_ = new QComboBox(this);
    size_->setEditable(true);  // any text may be typed
    bold_ = new QCheckBox(QStringLiteral("ボールド(&B)"), this);
    italic_ = new QCheckBox(QStringLiteral("イタリック(&I)"), this);
    underline_ = new QCheckBox(QStringLiteral("下線(&U)"), this);
    sample_ = new CColorSample(this);
    QWidget* holder = pickerHolder(this);
    layout->addWidget(face_, 0, 0);
    layout->addWidget(size_, 0, 1);
    layout->addWidget(bold_, 1, 0);
    layout->addWidget(italic_, 2, 0);
    layout->addWidget(underline_, 3, 0);
    layout->addWidget(sample_, 1, 1);
    layout->addWidget(holder, 2, 1, 2, 1);
    if (placePicker(picker_, holder, 1073)) {
        picker_.OnSelectColor([this] { OnSelectColor(); });
        picker_.OnSelectTransparent([this] { OnSelectTransparent(); });
    }
}

CTKFontPage::~CTKFontPage() = default;

std::vector<std::string> CTKFontPage::FontFamilies() {
    QStringList families;
    // Only scalable families are offered, so bitmap fonts with fixed sizes do not appear.
    for (const QString& family : QFontDatabase::families()) {
        // Vertical-writing families are named after their horizontal ones with an at sign.
        if (family.startsWith(QLatin1Char('@')) || !QFontDatabase::isScalable(family)) continue;
        families.push_back(family);
    }
    // Case is ignored so that a family such as "arial" sorts before "Batang"; a plain comparison
    // would put lower-case names after all the capitals.
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    std::vector<std::string> out;
    for (const QString& f : families) out.push_back(f.toStdString());
    return out;
}

void CTKFontPage::OnInitPage() {
    m_sizeText = std::to_string(m_pointSize);
    bold_->setChecked(m_bold);
    italic_->setChecked(m_italic);
    underline_->setChecked(m_underline);
    face_->clear();
    for (const std::string& family : FontFamilies()) face_->addItem(qs(family));
    // The first family beginning with the face name, in any case, as a list box's search finds it.
    int face = -1;
    // A stored "Courier" matches "Courier New" when that is the first family with this beginning.
    // If nothing matches, the index stays -1, the box shows no choice, and OnOK then stores an
    // empty face name.
    for (int i = 0; i < face_->count(); ++i)
        if (face_->itemText(i).startsWith(qs(m_faceName), Qt::CaseInsensitive)) {
            face = i;
            break;
        }
    face_->setCurrentIndex(face);
    size_->clear();
    for (int points : kFontSizes) size_->addItem(QString::number(points));
    // Filling the empty box selects its first size, and setting the index to -1 clears the edit
    // text. The stored size must therefore be written last; it is shown even when the list does
    // not contain it.
    size_->setCurrentIndex(-1);
    size_->setEditText(qs(m_sizeText));
    picker_.SetClrCurrent(m_textColor);
    sample_->SetColor(m_textColor);
}

void CTKFontPage::OnSelectColor() {
    // The sample is display only. OnOK takes the colour from the picker, so the two must be kept
    // in step here.
    sample_->SetColor(picker_.GetClrCurrent());
    update();
}

void CTKFontPage::OnSelectTransparent() {
    // Text has no transparent colour.
    ui::beep();
    // The picker has already switched to transparent by now, so the flag is taken back and the
    // colour shown by the sample stays in force.
    picker_.SetBTransparent(false);
}

void CTKFontPage::OnOK() {
    m_faceName = face_->currentIndex() >= 0 ? face_->currentText().toStdString() : std::string();
    m_bold = bold_->isChecked();
    m_italic = italic_->isChecked();
    m_underline = underline_->isChecked();
    m_sizeText = size_->currentText().toStdString();
    // Read as a decimal number as far as it goes: a text that is no number gives 0.
    m_pointSize = static_cast<int32_t>(std::strtol(m_sizeText.c_str(), nullptr, 10));
    m_textColor = picker_.GetClrCurrent();
}

// ---- style

CTKStylePage::CTKStylePage() : CTKPropertyPage(1085, "スタイル") {
    auto* layout = new QHBoxLayout(this);
    auto* lineGroup = new QGroupBox(QStringLiteral("線と色"), this);
    auto* lineLayout = new QGridLayout(lineGroup);
    width_ = new QComboBox(lineGroup);
    style_ = new QComboBox(lineGroup);
    lineSample_ = new CColorSample(lineGroup);
    QWidget* lineHolder = pickerHolder(lineGroup);
    lineLayout->addWidget(new QLabel(QStringLiteral("太さ(&W):"), lineGroup), 0, 0);
    lineLayout->addWidget(width_, 0, 1);
    lineLayout->addWidget(new QLabel(QStringLiteral("スタイル(&Y):"), lineGroup), 1, 0);
    lineLayout->addWidget(style_, 1, 1);
    lineLayout->addWidget(new QLabel(QStringLiteral("色(&L):"), lineGroup), 2, 0);
    lineLayout->addWidget(lineSample_, 2, 1);
    lineLayout->addWidget(lineHolder, 3, 0, 1, 2);
    auto* fillGroup = new QGroupBox(QStringLiteral("塗りつぶし"), this);
    auto* fillLayout = new QGridLayout(fillGroup);
    fillSample_ = new CColorSample(fillGroup);
    QWidget* fillHolder = pickerHolder(fillGroup);
    shadowCheck_ = new QCheckBox(QStringLiteral("影付き(&S)"), fillGroup);
    fillLayout->addWidget(new QLabel(QStringLiteral("色(&F):"), fillGroup), 0, 0);
    fillLayout->addWidget(fillSample_, 0, 1);
    fillLayout->addWidget(fillHolder, 1, 0, 1, 2);
    fillLayout->addWidget(shadowCheck_, 2, 0, 1, 2);
    layout->addWidget(lineGroup);
    layout->addWidget(fillGroup);
    // The colour handlers are connected only once the picker has been created. The line picker
    // below is handled the same way, independently of this one.
    if (placePicker(fillPicker_, fillHolder, 1119)) {
        fillPicker_.OnSelectColor([this] { OnSelectFillColor(); });
        fillPicker_.OnSelectTransparent([this] { OnSelectFillTransparent(); });
    }
    if (placePicker(linePicker_, lineHolder, 1162)) {
        linePicker_.OnSelectColor([this] { OnSelectLineColor(); });
        linePicker_.OnSelectTransparent([this] { OnSelectLineTransparent(); });
    }
}

CTKStylePage::~CTKStylePage() = default;

void CTKStylePage::OnInitPage() {
    linePicker_.SetClrCurrent(m_borderColor);
    lineSample_->SetColor(m_borderColor);
    fillPicker_.SetClrCurrent(m_fillColor);
    fillPicker_.SetBTransparent(!m_fillOn);
    fillSample_->SetColor(m_fillOn ? m_fillColor : kNoFillSampleColor);
    style_->clear();
    // Each entry carries the stored code as its data, and OnOK reads that data back, so entries
    // can be reordered or reworded without changing what is saved.
    style_->addItem(QStringLiteral("なし"), kBorderNone);
    style_->addItem(QStringLiteral("実線"), kBorderSolid);
    style_->addItem(QStringLiteral("3D枠 凹"), kBorderSunken);
    style_->addItem(QStringLiteral("3D枠 凸"), kBorderRaised);
    width_->clear();
    width_->addItem(QStringLiteral("細"), 1);
    width_->addItem(QStringLiteral("中"), 2);
    width_->addItem(QStringLiteral("太"), 3);
    // The first entry, then the one of the stored code when there is one.
    for (auto [box, code] : {std::pair{style_, m_borderStyle}, std::pair{width_, m_lineWidth}}) {
        // A stored width of 2 finds entry 1. A code with no entry, such as 5, leaves entry 0
        // selected, and OnOK would then store that entry's code, 1.
        box->setCurrentIndex(0);
        if (const int at = entryOfCode(box, code); at >= 0) box->setCurrentIndex(at);
    }
    shadowCheck_->setChecked(m_shadow);
}

void CTKStylePage::OnSelectFillColor() {
    fillSample_->SetColor(fillPicker_.GetClrCurrent());
    update();
}

void CTKStylePage::OnSelectFillTransparent() {
    // Where the fill may be switched off, the picker keeps its transparent state and OnOK turns it
    // into m_fillOn = false. Otherwise the choice is refused with a beep and the flag is taken
    // back.
    if (m_fillSwitchable) {
        fillSample_->SetColor(kNoFillSampleColor);
        update();
        return;
    }
    ui::beep();
    fillPicker_.SetBTransparent(false);
}

void CTKStylePage::OnSelectLineColor() {
    lineSample_->SetColor(linePicker_.GetClrCurrent());
    update();
}

void CTKStylePage::OnSelectLineTransparent() {
    // A frame is always drawn in a colour.
    ui::beep();
    linePicker_.SetBTransparent(false);
}

void CTKStylePage::OnOK() {
    m_borderColor = linePicker_.GetClrCurrent();
    m_fillColor = fillPicker_.GetClrCurrent();
    m_fillOn = !fillPicker_.GetBTransparent();
    // With no entry selected the member keeps its old value, since the missing data would
    // otherwise be read as 0.
    if (style_->currentIndex() >= 0) m_borderStyle = style_->currentData().toInt();
    if (width_->currentIndex() >= 0) m_lineWidth = width_->currentData().toInt();
    m_shadow = shadowCheck_->isChecked();
}

// ---- text

CTKTextPage::CTKTextPage() : CTKPropertyPage(1089, "テキスト書式") {
    auto* layout = new QVBoxLayout(this);
    multiline_ = new QCheckBox(QStringLiteral("複数行(&M)"), this);
    wordWrap_ = new QCheckBox(QStringLiteral("折り返し(&W)"), this);
    align_ = new QButtonGroup(this);
    auto* row = new QHBoxLayout;
    int index = 0;
    for (const char* text : {"左(&L)", "中央(&C)", "右(&R)"}) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        // The ids are given explicitly as 0, 1 and 2 for left, centre and right. Without them
        // QButtonGroup would assign negative ids, and the conversions to and from the stored code
        // would fail.
        align_->addButton(button, index++);
        row->addWidget(button);
    }
    layout->addWidget(multiline_);
    layout->addWidget(wordWrap_);
    layout->addLayout(row);
}

// The cast holds because the constructor adds only radio buttons to the group. An index without a
// button gives null.
QRadioButton* CTKTextPage::AlignButton(int index) const { return static_cast<QRadioButton*>(align_->button(index)); }

// Codes 1 and 2 are also the button ids; every other code falls back to the left button, 0.
int CTKTextPage::ChoiceOfAlign(int32_t code) { return code == 1 || code == 2 ? code : 0; }

// checkedId gives -1 when no button is checked, and that is stored as 0, left aligned.
int32_t CTKTextPage::AlignOfChoice(int choice) { return choice == 1 || choice == 2 ? choice : 0; }

void CTKTextPage::OnInitPage() {
    m_alignChoice = ChoiceOfAlign(m_textAlign);
    multiline_->setChecked(m_multiline);
    wordWrap_->setChecked(m_wordWrap);
    if (QAbstractButton* b = align_->button(m_alignChoice)) b->setChecked(true);
}

void CTKTextPage::OnOK() {
    m_multiline = multiline_->isChecked();
    m_wordWrap = wordWrap_->isChecked();
    m_alignChoice = align_->checkedId();
    m_textAlign = AlignOfChoice(m_alignChoice);
}

// ---- picture

CTKPicturePage::CTKPicturePage() : CTKPropertyPage(1087, "図") {
    auto* layout = new QVBoxLayout(this);
    align_ = new QButtonGroup(this);
    int index = 0;
    for (const char* text : {"ストレッチ", "中心に配置", "左上に寄せる"}) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        // The ids follow the order on screen (stretch, centre, top left), which is not the order
        // of the stored codes, so the page converts both ways.
        align_->addButton(button, index++);
        layout->addWidget(button);
    }
}

QRadioButton* CTKPicturePage::AlignButton(int index) const { return static_cast<QRadioButton*>(align_->button(index)); }

// Must stay the inverse of AlignOfChoice: code 0 becomes button 1 and returns as 0, and code 2
// becomes button 0 and returns as 2. An unknown code such as 7 also shows as stretched and is
// stored as 2 after OK.
int CTKPicturePage::ChoiceOfAlign(int32_t code) {
    switch (code) {
    case 0: return 1;   // centred
    case 1: return 2;   // top left
    default: return 0;  // stretched
    }
}

int32_t CTKPicturePage::AlignOfChoice(int choice) {
    switch (choice) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;  // stretched, and no choice at all
    }
}

void CTKPicturePage::OnInitPage() {
    m_alignChoice = ChoiceOfAlign(m_pictureAlign);
    if (QAbstractButton* b = align_->button(m_alignChoice)) b->setChecked(true);
}

void CTKPicturePage::OnOK() {
    m_alignChoice = align_->checkedId();
    m_pictureAlign = AlignOfChoice(m_alignChoice);
}

// ---- sheet

CTKPropertySheet::CTKPropertySheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kPropertySheetTitle));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Adding the first tab already makes it current while the sheet is still hidden. Ignoring
        // that keeps the page from loading its controls early, so its members can still be filled
        // until the sheet is shown.
        if (isVisible()) SetActivePage(index);
    });
}

void CTKPropertySheet::AddPage(CTKPropertyPage* page) {
    // The page goes into pages_ before addTab, which can emit currentChanged at once; the handler
    // looks the page up by tab index. Both lists must keep the same order.
    pages_.push_back(page);
    tabs_->addTab(page, qs(page->GetTitle()));
}

void CTKPropertySheet::SetActivePage(int index) {
    // Also catches the -1 that the tab widget reports when it has no tabs.
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    if (tabs_->currentIndex() != index) {
        // Without the blocker the tab change would call this method again through the
        // currentChanged handler; the page is activated once, below.
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(index);
    }
    pages_[static_cast<size_t>(index)]->Activate();
}

int CTKPropertySheet::GetActiveIndex() const { return tabs_->currentIndex(); }

void CTKPropertySheet::showEvent(QShowEvent* event) {
    // The first page's tab change was ignored while the sheet was hidden, so its controls are
    // loaded here, before the sheet appears. Showing the sheet again does no harm, because
    // Activate loads a page only once.
    SetActivePage(tabs_->currentIndex());
    QDialog::showEvent(event);
}

void CTKPropertySheet::accept() {
    // A page that was never opened still has blank controls, and reading them would overwrite good
    // values: the font page's empty size box, for example, would give size 0. Such a page keeps
    // the members it was given.
    for (CTKPropertyPage* page : pages_)
        if (page->WasShown()) page->OnOK();
    QDialog::accept();
}

}  // namespace cardkit
