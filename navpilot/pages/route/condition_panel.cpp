/*
 * Binds the search page's controls to one SearchConditionModel, using lookup maps built once from
 * the model's static tables. After Attach, Fill has to run before Show, because Show finds its
 * rows by the texts that Fill inserted. The place and field handlers write the new value into the
 * shared condition first and then run the enable rules, which read the condition and not the
 * controls. Store copies the controls back. Each control pointer is tested before use, so a
 * detached panel does nothing with its controls.
 */
#include "navpilot/pages/route/condition_panel.h"

#include "navpilot/pages/route/condition_dialog.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/shell/page_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace navpilot {

namespace {

// The fields in the order the field list shows them.
constexpr const char* kFieldOrder[] = {"Name", "NamePronounce", "Tel", "Address", "AddressPronounce", "ZipCode"};

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The maps are keyed by display name, because a row's text is what the controls give back. emplace
// keeps the first entry for a repeated name, so a field that several places offer is stored once
// in fieldKeys_, while the multimap fieldPlaces_ records each of its places.
CConditionPanel::CConditionPanel(CPageView* owner, SearchConditionModel& condition)
    : owner_(owner), condition_(condition) {
    for (const Prefecture& p : SearchConditionModel::Prefectures()) prefectures_.emplace(p.name, p.code);
    for (const spotdirs::GenreCode& g : SearchConditionModel::Genres()) genres_.emplace(g.name, g.code);
    for (const TownPageGenre& g : SearchConditionModel::TownPageGenres()) townPageGenres_.emplace(g.name, g.code);
    for (const SearchRadius& r : SearchConditionModel::Radii()) radii_.emplace(r.text, r.metres);
    const auto places = SearchConditionModel::Places();
    for (int32_t place = 0; place < static_cast<int32_t>(places.size()); ++place) {
        for (const SearchField& f : places[place].fields) {
            fieldKeys_.emplace(f.name, f.key);
            fieldPlaces_.emplace(f.key, place);
        }
    }
}

void CConditionPanel::Attach(const ConditionControls& controls) { controls_ = controls; }

// A field that no place lists gives an empty result.
std::vector<int32_t> CConditionPanel::PlacesOfField(const std::string& field) const {
    std::vector<int32_t> out;
    const auto [first, last] = fieldPlaces_.equal_range(field);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    std::sort(out.begin(), out.end());
    return out;
}

// Reads condition_.field to choose the places, so the condition must hold its values before this
// runs. Texts are added at the end, which keeps the history's order, newest first.
void CConditionPanel::Fill() {
    if (QComboBox* text = controls_.text) {
        text->clear();
        for (const std::string& t : condition_.searchTexts) text->insertItem(text->count(), qText(t));
    }
    fillPlaces();
    fillFields();
    applyEnableRules();
}

void CConditionPanel::Show() {
    if (QComboBox* text = controls_.text; text && !condition_.searchTexts.empty()) {
        const int row = text->findText(qText(condition_.searchTexts.front()), Qt::MatchExactly);
        if (row >= 0) text->setCurrentIndex(row);
    }
    if (QListWidget* fields = controls_.fields) {
        // The map runs from name to key, so finding the row of a key takes a scan. An unknown key
        // leaves the field selection as it was.
        for (const auto& [name, key] : fieldKeys_) {
            if (key != condition_.field) continue;
            const auto rows = fields->findItems(qText(name), Qt::MatchExactly);
            if (!rows.isEmpty()) fields->setCurrentItem(rows.front());
        }
    }
    if (QListWidget* places = controls_.places) places->setCurrentRow(condition_.place);
    // Checking one of the pair unchecks the other.
    if (condition_.type == kAreaByRadius) {
        if (controls_.rangeRadio) controls_.rangeRadio->setChecked(true);
    } else {
        if (controls_.prefectureRadio) controls_.prefectureRadio->setChecked(true);
    }
    if (controls_.genreCheck) controls_.genreCheck->setChecked(condition_.genreFilter);
}

void CConditionPanel::Store() {
    if (QComboBox* box = controls_.text) {
        const std::string text = box->currentText().toStdString();
        auto& texts = condition_.searchTexts;
        // Removing the text before inserting it keeps the history free of duplicates: with a, b, c
        // stored and b in the box, the result is b, a, c. An empty text is stored like any other.
        texts.erase(std::remove(texts.begin(), texts.end(), text), texts.end());
        texts.insert(texts.begin(), text);
    }
    condition_.field = GetField();
    condition_.place = GetPlace();
    condition_.type = GetType();
    condition_.genreFilter = GetGenreFilter();
}

// The row number serves as the place number. That holds while the places listed for a field run
// from 0 without a gap.
int32_t CConditionPanel::GetPlace() const { return controls_.places ? controls_.places->currentRow() : -1; }

std::string CConditionPanel::GetField() const {
    const QListWidgetItem* row = controls_.fields ? controls_.fields->currentItem() : nullptr;
    // Qt can keep a current item that is not selected, so both are tested; no selection gives an
    // empty key.
    if (!row || !row->isSelected()) return {};
    const auto it = fieldKeys_.find(row->text().toStdString());
    return it == fieldKeys_.end() ? std::string() : it->second;
}

int32_t CConditionPanel::GetType() const {
    // A missing or unchecked radius button counts as the prefecture area.
    return controls_.rangeRadio && controls_.rangeRadio->isChecked() ? kAreaByRadius : kAreaByPrefectures;
}

bool CConditionPanel::GetGenreFilter() const { return controls_.genreCheck && controls_.genreCheck->isChecked(); }

void CConditionPanel::OnPlaceChanged() {
    condition_.place = GetPlace();
    applyEnableRules();
}

void CConditionPanel::OnFieldChanged() {
    condition_.field = GetField();
    // Read before fillPlaces, whose clear() drops the current row.
    int32_t place = GetPlace();
    fillPlaces();
    QListWidget* places = controls_.places;
    // The old row is kept if the new list still has it, else the first is taken: row 2 in a list
    // of two rows becomes 0.
    if (!places || place < 0 || place >= places->count()) place = 0;
    if (places) places->setCurrentRow(place);
    condition_.place = place;
    applyEnableRules();
}

void CConditionPanel::OnGenreClicked() {
    // The box has changed already: it was off when the filter was.
    if (!condition_.genreFilter)
        openDialog(condition_.place == kPlaceTownPage ? kConditionTownPageGenres : kConditionGenres);
    // The filter follows the box, whichever button closed the dialog.
    condition_.genreFilter = GetGenreFilter();
}

void CConditionPanel::OnRangeButton() {
    openDialog(kConditionRadius);
    // The area type comes from the radio buttons, so opening the radius dialog does not by itself
    // switch the search to the radius.
    condition_.type = GetType();
}

void CConditionPanel::OnPrefectureButton() {
    openDialog(kConditionPrefectures);
    condition_.type = GetType();
}

void CConditionPanel::EnableControl(QWidget* control, bool enable) {
    if (!control) return;
    control->setEnabled(enable);
    QWidget* page = owner_ ? owner_->GetSurface() : nullptr;
    // mapTo needs an ancestor of the control. When the page's surface is not one, the direct
    // parent is repainted instead; a control with no parent is only enabled or disabled.
    if (!page || !page->isAncestorOf(control)) page = control->parentWidget();
    if (!page) return;
    page->repaint(QRect(control->mapTo(page, QPoint(0, 0)), control->size()));
}

void CConditionPanel::fillPlaces() {
    QListWidget* places = controls_.places;
    if (!places) return;
    places->clear();
    const auto rows = SearchConditionModel::Places();
    // The place numbers index the same table they were collected from in the constructor, so they
    // stay within it.
    for (int32_t place : PlacesOfField(condition_.field)) places->addItem(rows[place].name);
}

void CConditionPanel::fillFields() {
    QListWidget* fields = controls_.fields;
    if (!fields) return;
    fields->clear();
    // fieldKeys_ is sorted by name, so the order has to come from kFieldOrder. A field whose key
    // is missing there is not listed.
    for (const char* key : kFieldOrder)
        for (const auto& [name, k] : fieldKeys_)
            if (k == key) fields->addItem(qText(name));
}

void CConditionPanel::applyEnableRules() {
    const bool nameField = SearchConditionModel::IsNameField(condition_.field);
    // The radius stays checked here even when the field is no name field and the button is
    // disabled, so GetType then reports kAreaByRadius.
    if (condition_.place == kPlaceTownPage) {
        EnableControl(controls_.rangeRadio, nameField);
        EnableControl(controls_.rangeButton, nameField);
        EnableControl(controls_.genreCheck, nameField);
        // The Town Page knows no prefectures.
        if (controls_.rangeRadio) controls_.rangeRadio->setChecked(true);
        if (controls_.prefectureRadio) controls_.prefectureRadio->setChecked(false);
        EnableControl(controls_.prefectureRadio, false);
        EnableControl(controls_.prefectureButton, false);
        return;
    }
    // The prefecture controls come back here after the Town Page had disabled them; the radio
    // choice itself is left alone.
    for (QWidget* w : {static_cast<QWidget*>(controls_.rangeRadio), static_cast<QWidget*>(controls_.rangeButton),
                       static_cast<QWidget*>(controls_.prefectureRadio),
                       static_cast<QWidget*>(controls_.prefectureButton), static_cast<QWidget*>(controls_.genreCheck)})
        EnableControl(w, nameField);
}

bool CConditionPanel::openDialog(int32_t kind) {
    QWidget* parent = owner_ ? owner_->GetWindow() : nullptr;
    // Without a page window, the dialog is parented to the window that holds the text box.
    if (!parent && controls_.text) parent = controls_.text->window();
    CConditionDialog dialog(parent, *this, condition_, kind);
    return dialog.DoModal() == 1;
}

}  // namespace navpilot
