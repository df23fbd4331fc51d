/*
 * Shows the options sheet and carries its edits back to the caller's profiles and hot keys.
 * ShowSearchOptions copies both hot-key sets and builds the dialog, whose pages edit those shared
 * copies and each a profile of its own. A page fills its controls in OnSetActive when first shown,
 * checks them in OnKillActive when left, and writes its checked codes to its profile in OnOK. The
 * dialog keeps that order through tabChanged and okClicked, with active_ naming the page that has
 * to agree before another takes over or OK closes the sheet.
 */
#include "desktop/glance/search_options.h"

#include "desktop/glance/filter_list_box.h"
#include "desktop/glance/hot_key_dialog.h"
#include "desktop/glance/search_engines.h"
#include "geostore/gdi/prefecture.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "spotdirs/common/genre_codes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace glance {
namespace {

// JIS prefecture codes run from 1 to 47 without a gap.
constexpr int kPrefectureCount = 47;
constexpr const char* kNeedPrefecture = "最低ひとつの県を選択してください。";  // 3008
constexpr const char* kNeedGenre = "最低ひとつのジャンルを選択してください。";  // 3006

// Indexed by profile number, so entry 2 heads the page that edits SearchProfile.2.
const std::array<const char*, kHotKeyProfileCount> kTabTitles = {"検索バンド", "ホットキー 1", "ホットキー 2",
                                                                 "ホットキー 3"};

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// The two check lists keep their codes as item data, in the order they list them.
void fillPrefectures(FilterListBox& list) {
    list.clear();
    for (int code = 1; code <= kPrefectureCount; ++code) {
        // A code without a name still gets a row, with empty text, because initialize() expects
        // code n at row n - 1.
        const char* name = GetPrefNameFromJISCode(code);
        const int row = list.AddCheckItem(QString::fromUtf8(name ? name : ""));
        list.item(row)->setData(Qt::UserRole, code);
    }
}

void fillGenres(FilterListBox& list) {
    list.clear();
    // Genre codes are text, so initialize() matches them by value instead of working out a row.
    for (const spotdirs::GenreCode& genre : spotdirs::TopGenreCodes()) {
        const int row = list.AddCheckItem(QString::fromUtf8(genre.name));
        list.item(row)->setData(Qt::UserRole, QString::fromUtf8(genre.code));
    }
}

// Reads the checks whether or not the filter is on; the callers decide what an empty result means.
std::vector<int32_t> checkedPrefectures(const FilterListBox& list) {
    std::vector<int32_t> codes;
    for (int i = 0; i < list.count(); ++i)
        if (list.GetCheck(i))
            codes.push_back(list.item(i)->data(Qt::UserRole).toInt());
    return codes;
}

std::vector<std::string> checkedGenres(const FilterListBox& list) {
    std::vector<std::string> codes;
    for (int i = 0; i < list.count(); ++i)
        if (list.GetCheck(i))
            codes.push_back(list.item(i)->data(Qt::UserRole).toString().toStdString());
    return codes;
}

}  // namespace

CDirectoryOptionPage::CDirectoryOptionPage(const SearchEngineTable& engines, const SearchProfileSet& profiles,
                                           int profileIndex, HotKeyProfileSet& hotKeys,
                                           HotKeyProfileSet& customHotKeys, QWidget* parent)
    : QWidget(parent), engines_(engines), index_(profileIndex), hotKeys_(hotKeys), customHotKeys_(customHotKeys) {
    choices_.FillChoices();
    if (const SearchProfile* p = profiles.Find(SearchProfileName(profileIndex)))
        profile_ = *p;
    setWindowTitle(QString::fromUtf8("検索設定"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QString::fromUtf8("検索する対象:"), this), 0, 0);
    target_ = new QComboBox(this);
    target_->setObjectName("11052");
    top->addWidget(target_, 0, 1);
    hotKeyLabel_ = new QLabel(QString::fromUtf8("ホットキー:"), this);
    hotKeyLabel_->setObjectName("11024");
    top->addWidget(hotKeyLabel_, 1, 0);
    hotKey_ = new QComboBox(this);
    hotKey_->setObjectName("11023");
    top->addWidget(hotKey_, 1, 1);
    layout->addLayout(top);

    auto* group = new QGroupBox(QString::fromUtf8("検索オプション"), this);
    auto* lists = new QHBoxLayout(group);
    auto* prefColumn = new QVBoxLayout;
    prefCheck_ = new QCheckBox(QString::fromUtf8("都道府県指定"), group);
    prefCheck_->setObjectName("11042");
    prefList_ = new FilterListBox(group);
    prefList_->setObjectName("11041");
    prefColumn->addWidget(prefCheck_);
    prefColumn->addWidget(prefList_);
    auto* genreColumn = new QVBoxLayout;
    genreCheck_ = new QCheckBox(QString::fromUtf8("ジャンル指定"), group);
    genreCheck_->setObjectName("11022");
    genreList_ = new FilterListBox(group);
    genreList_->setObjectName("11021");
    genreColumn->addWidget(genreCheck_);
    genreColumn->addWidget(genreList_);
    lists->addLayout(prefColumn);
    lists->addLayout(genreColumn);
    layout->addWidget(group);

    connect(target_, &QComboBox::currentIndexChanged, this, [this] { applyTargetRule(); });
    // clicked comes from the user and not from setChecked(), so while the page is filled the lists
    // are left to applyTargetRule().
    connect(prefCheck_, &QCheckBox::clicked, this, [this](bool on) { prefList_->setEnabled(on); });
    connect(genreCheck_, &QCheckBox::clicked, this, [this](bool on) { genreList_->setEnabled(on); });
    // Only the user's choice runs it; a choice made again ("ユーザ設定..." to change the key) too.
    connect(hotKey_, &QComboBox::activated, this, [this](int item) { hotKeyChosen(item); });
}

void CDirectoryOptionPage::initialize() {
    initialized_ = true;
    // Held to the end of the method, because clear() and addItem() change the index and would run
    // applyTargetRule() before the check boxes have their state.
    const QSignalBlocker blocker(target_);
    target_->clear();
    if (const SearchEngineDesc* local = engines_.Find(kLocalEngineName))
        for (const SearchField& field : local->GetTargets())
            target_->addItem(utf8(field.Caption));
    // A stored caption that no target has gives -1 from findText(), which becomes the first row.
    target_->setCurrentIndex(std::max(0, target_->findText(utf8(profile_.SearchTarget), Qt::MatchExactly)));

    fillPrefectures(*prefList_);
    fillGenres(*genreList_);
    for (int i = 0; i < genreList_->count(); ++i) {
        const std::string code = genreList_->item(i)->data(Qt::UserRole).toString().toStdString();
        if (std::find(profile_.GenreCodes.begin(), profile_.GenreCodes.end(), code) != profile_.GenreCodes.end())
            genreList_->SetCheck(i, true);
    }
    // The row is code - 1, so code 13 checks row 12; the test passes over 0, which loading puts in
    // for an absent entry.
    for (int32_t code : profile_.PrefCodes)
        if (code >= 1)
            prefList_->SetCheck(code - 1, true);
    prefCheck_->setChecked(profile_.fCheckPrefCode);
    genreCheck_->setChecked(profile_.fCheckGenreCode);

    hotKeyLabel_->setVisible(index_ > 0);
    hotKey_->setVisible(index_ > 0);
    // The target's signal was blocked and setChecked() emits no clicked, so the enabled states are
    // worked out here.
    applyTargetRule();
}

// The filters apply to the name targets only; a list follows its check box within them, so a
// list is never open to checks that its switched-off filter would not apply.
void CDirectoryOptionPage::applyTargetRule() {
    // Rows follow the engine table's order, in which 0 is the name and 1 its reading. Reordering
    // the targets there would switch the filters on for the wrong ones. With no row selected (-1)
    // both filters are off.
    const int target = target_->currentIndex();
    const bool filters = target == 0 || target == 1;
    prefCheck_->setEnabled(filters);
    genreCheck_->setEnabled(filters);
    prefList_->setEnabled(filters && prefCheck_->isChecked());
    genreList_->setEnabled(filters && genreCheck_->isChecked());
}

void CDirectoryOptionPage::OnSetActive() {
    if (!initialized_)
        initialize();
    if (index_ > 0)
        fillHotKeyChoices();
}

// Rebuilt on each visit because the pages share hotKeys_: a key taken or given up on another page
// changes what this one may offer.
void CDirectoryOptionPage::fillHotKeyChoices() {
    const QSignalBlocker blocker(hotKey_);
    hotKey_->clear();
    for (int j = 0; j < choices_.Count(); ++j) {
        const HotKeyProfile& choice = choices_.Entries()[j];
        // "None" and the user-defined choice may stand on several pages at once, so they are not
        // tested for being taken.
        if (j != kChoiceNone && j != kChoiceUserDefined) {
            // -1 means that no profile has the key, 0 is the band's own profile, and index_ is
            // this page, whose present key has to stay in the list.
            const int k = hotKeys_.FindHotKey(choice.ModifierKeys, choice.VirtualKeyCode);
            if (k > 0 && k != index_)
                continue;  // another hot key's profile has it
        }
        // Left-out choices make row and choice number differ, so j travels as item data, and
        // hotKeyChosen() and selectCurrentHotKey() go by it.
        hotKey_->addItem(utf8(choice.DisplayName), j);
    }
    selectCurrentHotKey();
}

void CDirectoryOptionPage::selectCurrentHotKey() {
    const QSignalBlocker blocker(hotKey_);
    // A key that is not among the choices is shown as the user-defined one.
    int choice = kChoiceUserDefined;
    if (index_ < hotKeys_.Count()) {
        const HotKeyProfile& entry = hotKeys_.Entries()[index_];
        const int found = choices_.FindHotKey(entry.ModifierKeys, entry.VirtualKeyCode);
        if (found != -1)
            choice = found;
    }
    hotKey_->setCurrentIndex(std::max(0, hotKey_->findData(choice)));
}

// Works out the new pair of entries, h for the shared hot-key set and c for the custom set, and
// writes both together so that the two sets stay in step.
void CDirectoryOptionPage::hotKeyChosen(int item) {
    if (item < 0 || index_ >= hotKeys_.Count() || index_ >= customHotKeys_.Count())
        return;
    const int j = hotKey_->itemData(item).toInt();
    HotKeyProfile h = hotKeys_.Entries()[index_];
    HotKeyProfile c = customHotKeys_.Entries()[index_];
    if (j != kChoiceUserDefined) {
        h = choices_.Entries()[j];
        // A listed choice carries its own key, so the custom entry is blanked.
        c = HotKeyProfile{};
    } else {
        CHotKeyDialog capture(index_, hotKeys_, customHotKeys_, this);
        // On cancel h and c still hold the present entries, so the writes below change nothing and
        // selectCurrentHotKey() moves the box back from the item just picked.
        if (ui::runDialog(capture) == QDialog::Accepted) {
            const HotKeyProfile key{{}, capture.NewKey().ModifierKeys, capture.NewKey().VirtualKeyCode};
            // A captured key that no choice lists goes to the custom set, and the hot-key entry
            // becomes the user-defined choice. A captured key that is also a listed choice is
            // stored directly, and selectCurrentHotKey() then shows it as that choice.
            if (choices_.FindHotKey(key.ModifierKeys, key.VirtualKeyCode) == -1) {
                h = choices_.Entries()[kChoiceUserDefined];
                c = key;
            } else {
                h = key;
                c = HotKeyProfile{};
            }
        }
    }
    hotKeys_.Entries()[index_] = h;
    customHotKeys_.Entries()[index_] = c;
    selectCurrentHotKey();
}

void CDirectoryOptionPage::readControls() {
    // When the engine table gave no targets, the profile keeps the caption it had.
    if (target_->currentIndex() >= 0)
        profile_.SearchTarget = target_->currentText().toStdString();
    profile_.fCheckPrefCode = prefCheck_->isChecked();
    profile_.fCheckGenreCode = genreCheck_->isChecked();
}

bool CDirectoryOptionPage::OnKillActive() {
    if (!initialized_)
        return true;
    readControls();
    // The check box is disabled while the target takes no filters, so an empty list does not hold
    // the user on the page then, even if the box is still checked.
    if (prefCheck_->isEnabled() && profile_.fCheckPrefCode && checkedPrefectures(*prefList_).empty()) {
        ui::messageBox(kNeedPrefecture);
        return false;
    }
    if (genreCheck_->isEnabled() && profile_.fCheckGenreCode && checkedGenres(*genreList_).empty()) {
        ui::messageBox(kNeedGenre);
        return false;
    }
    return true;
}

void CDirectoryOptionPage::OnOK() {
    if (!initialized_)
        return;
    readControls();
    // Set for a page that was shown even if nothing on it was changed; ShowSearchOptions goes by
    // it.
    modified_ = true;
    // OnKillActive lets an empty list pass only while its filter does not apply. Codes 13 and 14,
    // both unchecked with the filter off, therefore stay in the profile.
    if (std::vector<int32_t> prefs = checkedPrefectures(*prefList_); !prefs.empty())
        profile_.PrefCodes = std::move(prefs);
    if (std::vector<std::string> genres = checkedGenres(*genreList_); !genres.empty())
        profile_.GenreCodes = std::move(genres);
}

CDirectoryOptionDialog::CDirectoryOptionDialog(const SearchEngineTable& engines, const SearchProfileSet& profiles,
                                               HotKeyProfileSet& hotKeys, HotKeyProfileSet& customHotKeys,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("検索の設定"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    for (int n = 0; n < kHotKeyProfileCount; ++n) {
        pages_[n] = new CDirectoryOptionPage(engines, profiles, n, hotKeys, customHotKeys, tabs_);
        tabs_->addTab(pages_[n], QString::fromUtf8(kTabTitles[n]));
    }
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName("IDOK");
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cancel->setObjectName("IDCANCEL");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the tabs are added, since adding the first one already emits currentChanged.
    // Page 0 is current by then and tabChanged() ignores the active page, so it is activated by
    // hand below.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int n) { tabChanged(n); });
    tabs_->setCurrentIndex(0);
    pages_[0]->OnSetActive();
}

bool CDirectoryOptionDialog::SelectPage(int n) {
    tabs_->setCurrentIndex(n);
    // setCurrentIndex() runs tabChanged() before it returns, so active_ already tells whether the
    // old page let go.
    return active_ == n;
}

void CDirectoryOptionDialog::tabChanged(int n) {
    if (reverting_ || n == active_ || n < 0)
        return;
    if (!pages_[active_]->OnKillActive()) {
        // The tab widget has already switched, so it is set back; that emits currentChanged again,
        // and reverting_ makes the nested call return.
        reverting_ = true;
        tabs_->setCurrentIndex(active_);
        reverting_ = false;
        return;
    }
    active_ = n;
    pages_[n]->OnSetActive();
}

void CDirectoryOptionDialog::okClicked() {
    // Asking the active page is enough: the other shown pages agreed when they were left, and
    // OnOK() does nothing on pages never shown.
    if (!pages_[active_]->OnKillActive())
        return;
    for (CDirectoryOptionPage* page : pages_)
        page->OnOK();
    accept();
}

bool ShowSearchOptions(const SearchEngineTable& engines, SearchProfileSet& profiles, HotKeyProfileSet& hotKeys,
                       HotKeyProfileSet& customHotKeys, QComboBox* targetBox, QWidget* parent) {
    // Declared before the sheet because its pages keep references to these copies, which have to
    // outlive it.
    HotKeyProfileSet workingKeys = hotKeys;
    HotKeyProfileSet workingCustom = customHotKeys;
    CDirectoryOptionDialog sheet(engines, profiles, workingKeys, workingCustom, parent);
    if (ui::runDialog(sheet) != QDialog::Accepted)
        return false;
    hotKeys = workingKeys;
    customHotKeys = workingCustom;
    for (int n = 0; n < kHotKeyProfileCount; ++n) {
        CDirectoryOptionPage* page = sheet.Page(n);
        if (!page->Modified())
            continue;
        profiles.Replace(SearchProfileName(n), page->WorkingProfile());
        if (n == 0 && targetBox) {
            // A caption that the box does not list leaves its selection as it is.
            const int item = targetBox->findText(utf8(page->WorkingProfile().SearchTarget), Qt::MatchExactly);
            if (item >= 0)
                targetBox->setCurrentIndex(item);
        }
    }
    return true;
}

}  // namespace glance
