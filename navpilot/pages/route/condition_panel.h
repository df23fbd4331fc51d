#pragma once
// CConditionPanel: the controls of the text search page with which the user edits the search
// condition: the search text with the search history as its list (1025), where to search (1026),
// the field searched (1027), the area by a radius or by prefectures (radio buttons 1161 and 1160,
// each with its "..." button 1165 and 1014) and the genre filter (1154). It fills the controls from
// the working condition, keeps them consistent with each other (a place offers only its fields; the
// area and the genre narrow only the name fields; the Town Page knows no prefectures) and writes
// them back with Store. The radius, prefectures and genres are edited in CConditionDialog.
//
// The page makes the controls, hands them over with Attach on every entry and calls the handlers
// from its own; the panel edits the condition it was given, which outlives it. The lists keep
// their insertion order: place row n is place n. GUI thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

namespace navpilot {

class CPageView;
class SearchConditionModel;

inline constexpr int32_t kSearchTextId = 1025;
inline constexpr int32_t kSearchPlaceListId = 1026;
inline constexpr int32_t kSearchFieldListId = 1027;
inline constexpr int32_t kRangeRadioId = 1161;
inline constexpr int32_t kPrefectureRadioId = 1160;
inline constexpr int32_t kGenreCheckId = 1154;
inline constexpr int32_t kRangeButtonId = 1165;
inline constexpr int32_t kPrefectureButtonId = 1014;

// The controls of one page window.
struct ConditionControls {
    QComboBox* text = nullptr;
    QListWidget* places = nullptr;
    QListWidget* fields = nullptr;
    QRadioButton* rangeRadio = nullptr;
    QRadioButton* prefectureRadio = nullptr;
    QCheckBox* genreCheck = nullptr;
    QPushButton* rangeButton = nullptr;
    QPushButton* prefectureButton = nullptr;
};

class CConditionPanel {
public:
    // owner: the page that embeds the panel (its window is repainted under a control that changes
    // state, and parents the dialogs); condition: the working copy the panel edits.
    CConditionPanel(CPageView* owner, SearchConditionModel& condition);

    // The controls of the page's new window; every one must be there.
    void Attach(const ConditionControls& controls);
    void Detach() { controls_ = ConditionControls{}; }
    const ConditionControls& GetControls() const { return controls_; }
    SearchConditionModel& GetCondition() const { return condition_; }

    // The search history into the text's list, the places of the current field, the fields, then
    // the enable rules.
    void Fill();
    // Selects the newest text, the field, the place, the area radio and the genre box.
    void Show();
    // The controls into the condition: the text to the front of the history (an equal older text
    // dropped), the field, the place, the area type and the genre filter.
    void Store();

    int32_t GetPlace() const;
    std::string GetField() const;
    int32_t GetType() const;
    bool GetGenreFilter() const;

    void OnPlaceChanged();
    void OnFieldChanged();
    void OnGenreClicked();
    void OnRangeButton();
    void OnPrefectureButton();

    // Enables or disables the control and repaints the page under it at once: the page paints its
    // own background.
    void EnableControl(QWidget* control, bool enable);

    // ---- the maps of the tables, for the dialog
    const std::map<std::string, int32_t>& PrefectureCodes() const { return prefectures_; }
    const std::map<std::string, std::string>& GenreCodes() const { return genres_; }
    const std::map<std::string, std::string>& TownPageGenreCodes() const { return townPageGenres_; }
    const std::map<std::string, int32_t>& RadiusValues() const { return radii_; }
    const std::map<std::string, std::string>& FieldKeys() const { return fieldKeys_; }
    // The places whose row lists the field, in place order.
    std::vector<int32_t> PlacesOfField(const std::string& field) const;

private:
    void fillPlaces();
    void fillFields();
    void applyEnableRules();
    // Opens the condition dialog of the kind; true for OK.
    bool openDialog(int32_t kind);

    CPageView* owner_;
    SearchConditionModel& condition_;
    ConditionControls controls_;
    std::map<std::string, int32_t> prefectures_;
    std::map<std::string, std::string> genres_;
    std::map<std::string, std::string> townPageGenres_;
    std::map<std::string, int32_t> radii_;
    std::map<std::string, std::string> fieldKeys_;
    std::multimap<std::string, int32_t> fieldPlaces_;
};

}  // namespace navpilot
