/*
 * Runs a modal dialog that edits one part of a search condition, chosen by a kind: the radius, the
 * prefectures, or one of two genre lists. Opening fills a list from the model's static tables and
 * marks what the condition already holds. OK maps the row texts back to values through the panel's
 * name maps and writes them straight into the caller's condition, while Cancel leaves it
 * untouched. The panel and the condition are used while the dialog runs, and the row text is the
 * only link between a row and its code.
 */
#include "navpilot/pages/route/condition_dialog.h"

#include "navpilot/pages/route/condition_panel.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "platform/ui/runners.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

// Settled here: OK in the radius dialog without a selected row (a stored radius that is none of
// the rows) keeps the radius as it was.

namespace navpilot {

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

// The list passed as parent appends the row and owns it, so clearing the list deletes it. The text
// must be UTF-8.
QListWidgetItem* checkRow(QListWidget& list, const char* text, bool checked) {
    auto* row = new QListWidgetItem(QString::fromUtf8(text), &list);
    // The selectable flag is removed because the tick, not a highlight, carries the choice.
    row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsSelectable);
    row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return row;
}

template <class Code>
bool contains(const std::vector<Code>& list, const Code& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// The codes of the checked rows, in row order, through the name map.
template <class Code>
std::vector<Code> checkedCodes(const QListWidget& list, const std::map<std::string, Code>& codes) {
    std::vector<Code> out;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        if (item->checkState() != Qt::Checked) continue;
        // The lookup needs the exact text shown in the row; a checked row whose text is no key of
        // the map adds nothing to the result.
        const auto it = codes.find(item->text().toStdString());
        if (it != codes.end()) out.push_back(it->second);
    }
    return out;
}

}  // namespace

CConditionDialog::CConditionDialog(QWidget* parent, const CConditionPanel& panel, SearchConditionModel& condition,
                                   int32_t kind)
    : QDialog(parent), panel_(panel), condition_(condition), kind_(kind) {
    // Both lists lie in one place; the kind shows one of them.
    checkList_ = new QListWidget(this);
    checkList_->setObjectName(QString::number(kConditionCheckListId));
    checkList_->setSelectionMode(QAbstractItemView::NoSelection);
    plainList_ = new QListWidget(this);
    plainList_->setObjectName(QString::number(kConditionPlainListId));
    plainList_->setSelectionMode(QAbstractItemView::SingleSelection);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(checkList_);
    layout->addWidget(plainList_);
    layout->addLayout(buttons);
    // accept is virtual, so this connection reaches the override below and the choice is stored
    // before the dialog closes.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

int CConditionDialog::DoModal() {
    // An unknown kind ends here without showing anything, and the caller gets the same result as
    // for a cancel.
    if (!OnInitDialog()) return kCancel;
    return ui::runDialog(*this) == QDialog::Accepted ? kOk : kCancel;
}

void CConditionDialog::accept() {
    // Must come before the base call, which ends the modal run: by the time DoModal returns kOk
    // the condition is already updated.
    OnOK();
    QDialog::accept();
}

bool CConditionDialog::OnInitDialog() {
    // Emptying both lists lets DoModal run again on the same object without doubling the rows, and
    // drops ticks left from a cancelled run.
    checkList_->clear();
    plainList_->clear();
    const bool plain = kind_ == kConditionRadius;
    checkList_->setVisible(!plain);
    plainList_->setVisible(plain);
    switch (kind_) {
    case kConditionRadius:
        setWindowTitle(QStringLiteral("範囲指定"));
        for (const SearchRadius& r : SearchConditionModel::Radii()) {
            auto* row = new QListWidgetItem(QString::fromUtf8(r.text), plainList_);
            // None selected when no row has the condition's radius.
            if (r.metres == condition_.radius) plainList_->setCurrentItem(row);
        }
        break;
    case kConditionPrefectures:
        setWindowTitle(QStringLiteral("都道府県指定"));
        for (const Prefecture& p : SearchConditionModel::Prefectures())
            checkRow(*checkList_, p.name, contains(condition_.prefectures, p.code));
        break;
    case kConditionGenres:
        setWindowTitle(QStringLiteral("ジャンル指定"));
        // contains deduces one Code type from both arguments, so the table's code is converted to
        // std::string to match the stored elements.
        for (const spotdirs::GenreCode& g : SearchConditionModel::Genres())
            checkRow(*checkList_, g.name, contains(condition_.genres, std::string(g.code)));
        break;
    case kConditionTownPageGenres:
        setWindowTitle(QStringLiteral("タウンページジャンル指定"));
        for (const TownPageGenre& g : SearchConditionModel::TownPageGenres())
            checkRow(*checkList_, g.name, contains(condition_.townPageGenres, std::string(g.code)));
        break;
    default: return false;
    }
    return true;
}

void CConditionDialog::OnOK() {
    switch (kind_) {
    case kConditionRadius: {
        // Without a selection (a stored radius of none of the rows) the radius stays.
        const QListWidgetItem* row = plainList_->currentItem();
        // Qt can have a current row that is not selected, so both are tested before the row counts
        // as a choice.
        if (!row || !row->isSelected()) break;
        const auto it = panel_.RadiusValues().find(row->text().toStdString());
        if (it != panel_.RadiusValues().end()) condition_.radius = it->second;
        break;
    }
    // The stored list is replaced, not merged: with rows A, B, C and a stored C, A, an unchanged
    // OK gives A, C. No checked row gives an empty list.
    case kConditionPrefectures: condition_.prefectures = checkedCodes(*checkList_, panel_.PrefectureCodes()); break;
    case kConditionGenres: condition_.genres = checkedCodes(*checkList_, panel_.GenreCodes()); break;
    case kConditionTownPageGenres:
        condition_.townPageGenres = checkedCodes(*checkList_, panel_.TownPageGenreCodes());
        break;
    default: break;
    }
}

}  // namespace navpilot
