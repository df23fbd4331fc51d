// The keyword select and keyword table dialogs.
#include "cardkit/keyword_dialogs.h"

#include "cardkit/card_doc.h"
#include "cardkit/keyword_item.h"

#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>

namespace cardkit {

namespace {

// Two dialogs edit keyword lists: one picks words for a keyword text, the other edits the current
// card document's keyword table. The select dialog splits the text given to SetKeywordText into
// its right-hand list, offers the document's table on the left, and joins the right-hand list back
// into keywords_ at OK. The table dialog works on its own list and reaches the document only at
// OK, while the select dialog's add button writes to the document at once. Both find the document
// through CTKCardDoc::pThis() and check it for null. Button states are recomputed from the edit
// field and the list selections after each change.
std::string rowText(const QListWidgetItem* item) { return item->text().toStdString(); }

// The length test comes first so that both sides compared have equal length. An empty prefix
// matches any text, and only ASCII letters are folded.
bool startsWithIgnoreCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text::equalsIgnoreAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// With sorting on, an added item lands at its sorted place; with it off, items stay in the order
// they were added.
QListWidget* makeList(QWidget* parent, bool sorted) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(sorted);
    return list;
}

}  // namespace

// ---- keyword select dialog

CKeywordSelectDialog::CKeywordSelectDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kKeywordSelectTitle));
    auto* layout = new QGridLayout(this);
    edit_ = new QLineEdit(this);
    add_ = new QPushButton(QStringLiteral("..."), this);
    table_ = makeList(this, true);
    selected_ = makeList(this, true);
    select_ = new QPushButton(QString::fromUtf8("選択 >>"), this);
    release_ = new QPushButton(QString::fromUtf8("解除"), this);
    editTable_ = new QPushButton(QString::fromUtf8("キーワード編集 ..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(edit_, 0, 0);
    layout->addWidget(add_, 0, 1);
    layout->addWidget(table_, 1, 0, 3, 1);
    layout->addWidget(select_, 1, 1);
    layout->addWidget(release_, 2, 1);
    layout->addWidget(selected_, 1, 2, 3, 1);
    layout->addWidget(editTable_, 4, 0);
    layout->addWidget(buttons, 4, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CKeywordSelectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CKeywordSelectDialog::reject);
    // textEdited fires for the user's typing only, so code that clears the field has to call
    // UpdateButtons itself.
    connect(edit_, &QLineEdit::textEdited, this, [this] { OnTextChanged(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAddToTable(); });
    connect(select_, &QPushButton::clicked, this, [this] { OnSelect(); });
    connect(release_, &QPushButton::clicked, this, [this] { OnRelease(); });
    connect(editTable_, &QPushButton::clicked, this, [this] { OnEditTable(); });
    connect(table_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(selected_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(table_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnTableDoubleClick(table_->row(item)); });
}

// Resetting filled_ makes Fill rebuild both lists, which drops choices made since the last call.
void CKeywordSelectDialog::SetKeywordText(const std::string& text) {
    keywords_ = text;
    filled_ = false;
    Fill();
}

// Fills the lists if SetKeywordText was never called; once filled, showing the dialog again keeps
// the user's choices.
void CKeywordSelectDialog::showEvent(QShowEvent* event) {
    Fill();
    QDialog::showEvent(event);
}

void CKeywordSelectDialog::Fill() {
    if (filled_) return;
    filled_ = true;
    FillTable();
    selected_->clear();
    std::vector<std::string> words;
    SplitKeywords(keywords_, words);
    // Words go in directly, without the duplicate and length checks of AddSelected; empty pieces
    // are dropped.
    for (const auto& word : words)
        if (!word.empty()) selected_->addItem(QString::fromStdString(word));
    UpdateButtons();
}

// Rebuilds the left list from the document, losing its selection; without a document it stays
// empty.
void CKeywordSelectDialog::FillTable() {
    table_->clear();
    std::vector<std::string> words;
    if (CTKCardDoc* doc = CTKCardDoc::pThis()) doc->GetAllKeywords(words);
    for (const auto& word : words) table_->addItem(QString::fromStdString(word));
}

void CKeywordSelectDialog::UpdateButtons() {
    add_->setEnabled(!edit_->text().isEmpty());
    select_->setEnabled(!table_->selectedItems().isEmpty());
    release_->setEnabled(!selected_->selectedItems().isEmpty());
}

void CKeywordSelectDialog::OnTextChanged() {
    const std::string typed = edit_->text().toStdString();
    // In an extended-selection list setSelected adds to the selection, so the old match has to be
    // cleared first.
    table_->clearSelection();
    for (int row = 0; row < table_->count(); ++row) {
        if (startsWithIgnoreCase(rowText(table_->item(row)), typed)) {
            table_->item(row)->setSelected(true);
            table_->scrollToItem(table_->item(row));
            break;
        }
    }
    UpdateButtons();
}

// Answers false only when the length limit stops the word; a word already listed counts as
// success, even with the list full. The length is each word's UTF-8 bytes plus one: with "ab" and
// "cde" listed, adding "fg" gives 3 + 4 + 3 = 10, which passes a limit of 10 but not 9.
bool CKeywordSelectDialog::AddSelected(const std::string& word) {
    size_t bytes = word.size() + 1;
    for (int row = 0; row < selected_->count(); ++row) {
        const std::string entry = rowText(selected_->item(row));
        if (entry == word) return true;
        bytes += entry.size() + 1;
    }
    if (bytes > static_cast<size_t>(maxLength_)) {
        char text[160];
        std::snprintf(text, sizeof text, kMsgKeywordTooLong, maxLength_);
        ui::messageBox(text, ui::Buttons::Ok);
        return false;
    }
    selected_->addItem(QString::fromStdString(word));
    return true;
}

void CKeywordSelectDialog::OnTableDoubleClick(int row) {
    if (QListWidgetItem* item = table_->item(row)) AddSelected(rowText(item));
    UpdateButtons();
}

void CKeywordSelectDialog::OnSelect() {
    for (int row = 0; row < table_->count(); ++row) {
        QListWidgetItem* item = table_->item(row);
        if (!item->isSelected()) continue;
        // Deselected before the attempt, so after a refusal only the rows not yet tried remain
        // selected.
        item->setSelected(false);
        // Stopping here shows the limit message once rather than for each remaining word.
        if (!AddSelected(rowText(item))) break;
    }
    UpdateButtons();
}

void CKeywordSelectDialog::OnRelease() {
    // Runs from the end because taking a row moves the later ones up. takeItem hands over
    // ownership, hence the delete.
    for (int row = selected_->count() - 1; row >= 0; --row)
        if (selected_->item(row)->isSelected()) delete selected_->takeItem(row);
    UpdateButtons();
}

void CKeywordSelectDialog::OnAddToTable() {
    const std::string text = edit_->text().toStdString();
    CTKCardDoc* doc = CTKCardDoc::pThis();
    if (!text.empty() && doc) {
        // Takes effect in the document immediately, so cancelling this dialog does not undo it.
        doc->AddKeyword(text);
        edit_->clear();
        FillTable();
    }
    UpdateButtons();
}

void CKeywordSelectDialog::OnEditTable() {
    CKeywordTableDialog dialog(this);
    // Only the left list is reloaded; words already chosen stay chosen even if they were deleted
    // from the table.
    if (ui::runDialog(dialog) == QDialog::Accepted) FillTable();
    UpdateButtons();
}

// Joins the words in the list's sorted order, not the order of the original text. Cancel skips
// this and leaves keywords_ as it was.
void CKeywordSelectDialog::accept() {
    std::vector<std::string> words;
    for (int row = 0; row < selected_->count(); ++row) words.push_back(rowText(selected_->item(row)));
    keywords_ = JoinKeywords(words);
    QDialog::accept();
}

// ---- keyword table dialog

CKeywordTableDialog::CKeywordTableDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kKeywordTableTitle));
    auto* layout = new QGridLayout(this);
    edit_ = new QLineEdit(this);
    list_ = makeList(this, false);
    add_ = new QPushButton(QString::fromUtf8("追加..."), this);
    delete_ = new QPushButton(QString::fromUtf8("削除"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(edit_, 0, 0);
    layout->addWidget(add_, 0, 1);
    layout->addWidget(list_, 1, 0, 2, 1);
    layout->addWidget(delete_, 1, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CKeywordTableDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CKeywordTableDialog::reject);
    connect(edit_, &QLineEdit::textEdited, this, [this] { OnTextChanged(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    std::vector<std::string> words;
    // The list is a snapshot taken at construction; edits stay in it until accept.
    if (CTKCardDoc* doc = CTKCardDoc::pThis()) doc->GetAllKeywords(words);
    for (const auto& word : words) list_->addItem(QString::fromStdString(word));
    UpdateButtons();
}

void CKeywordTableDialog::UpdateButtons() {
    const std::string text = edit_->text().toStdString();
    bool listed = false;
    // The match is exact, so a word differing only in case can still be added.
    for (int row = 0; row < list_->count() && !listed; ++row) listed = rowText(list_->item(row)) == text;
    add_->setEnabled(!text.empty() && !listed);
    delete_->setEnabled(!list_->selectedItems().isEmpty());
}

void CKeywordTableDialog::OnTextChanged() {
    const std::string typed = edit_->text().toStdString();
    list_->clearSelection();
    for (int row = 0; row < list_->count(); ++row) {
        // Case counts here, unlike in the select dialog, and the first match follows the list's
        // unsorted order.
        if (rowText(list_->item(row)).starts_with(typed)) {
            list_->item(row)->setSelected(true);
            break;
        }
    }
    UpdateButtons();
}

void CKeywordTableDialog::OnAdd() {
    const std::string text = edit_->text().toStdString();
    if (text.empty()) return;
    for (int row = 0; row < list_->count(); ++row)
        if (rowText(list_->item(row)) == text) return;
    list_->addItem(QString::fromStdString(text));
    edit_->clear();
    UpdateButtons();
}

void CKeywordTableDialog::OnDelete() {
    for (int row = list_->count() - 1; row >= 0; --row) {
        if (!list_->item(row)->isSelected()) continue;
        // Remembered for accept, since the document still holds the word.
        removed_.push_back(rowText(list_->item(row)));
        delete list_->takeItem(row);
    }
    edit_->clear();
    UpdateButtons();
}

void CKeywordTableDialog::accept() {
    CTKCardDoc* doc = CTKCardDoc::pThis();
    // Without a document the dialog stays open and nothing is applied.
    if (!doc) return;
    // Removals go before additions: a word deleted and then added again is in both lists, and the
    // reverse order would lose it.
    for (const auto& word : removed_) doc->RemoveKeyword(word);
    for (int row = 0; row < list_->count(); ++row) doc->AddKeyword(rowText(list_->item(row)));
    QDialog::accept();
}

}  // namespace cardkit
