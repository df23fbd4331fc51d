// The controller's settings: read once while the frame starts, written once while it closes. The
// profile's keys are read and written in one order, the order of the table below, so that a profile
// dump reads the same way every time. A missing key takes its default; write failures are ignored,
// as nothing can be done about them while the program closes.
#include "navpilot/app/frame_controller.h"

#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/guid.h"
#include "programkit/profile_app.h"

#include <QSplitter>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <string>

namespace navpilot {

namespace {

// Appends the plain decimal index: "GenreList." and 2 give "GenreList.2". Loading and saving both
// build their keys here, so a change of form would lose the lists already stored.
std::string indexed(const char* key, std::size_t index) { return key + std::to_string(index); }

// The texts of a list: a count, then one key per entry from index 0. A missing or negative count
// keeps the list; otherwise only the first count keys are read, and empty texts are skipped.
void loadTextList(const torvek::CProfileApp& profile, const char* countKey, const char* entryKey,
                  std::vector<std::string>& list) {
    // The default of -1 tells a missing count from a stored 0: a list that was saved empty is
    // emptied again, while a profile without the key leaves the list as it was.
    const int32_t count = profile.GetProfileInt(kSectionSearchProfile, countKey, -1);
    if (count < 0) return;
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::string text = profile.GetProfileString(kSectionSearchProfile, indexed(entryKey, i));
        // Skipping closes the gap: a count of 3 with the texts "a", "" and "c" gives two entries,
        // and the next save stores "c" under index 1.
        if (!text.empty()) list.push_back(std::move(text));
    }
}

// Keys of a longer list saved earlier are not removed. After a list shrinks from 5 entries to 3,
// the keys 3 and 4 stay in the profile, and only the new count keeps the loader from reading them.
template <class T, class Write>
void saveList(torvek::CProfileApp& profile, const char* countKey, const char* entryKey, const std::vector<T>& list,
              Write write) {
    profile.WriteProfileInt(kSectionSearchProfile, countKey, static_cast<int32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) write(indexed(entryKey, i), list[i]);
}

}  // namespace

// Needs the data objects, search model, skin table and system objects to exist, as they are used
// without a test. The map control and the status bar may still be absent; their steps are then
// passed over. Returns true whatever the profile holds.
bool CFrameController::LoadSettings() {
    torvek::CProfileApp profile;
    PageDataObjects& data = *dataObjects_;
    SearchConditionModel& model = *searchModel_;

    com::CLSID deviceClass{};
    // Text that is no class id ends as the null class, and whatever the failed parse left in
    // deviceClass is overwritten.
    if (com::FAILED(com::CLSIDFromString(profile.GetProfileString(kSectionGps, "DeviceClass", kNullDeviceClassText),
                                         &deviceClass)))
        deviceClass = com::GUID_NULL;
    data.deviceClass = deviceClass;
    data.comPort = profile.GetProfileInt(kSectionGps, "ComPort", 1);
    data.wgs84Datum = profile.GetProfileInt(kSectionGps, "WGS84Datum", 0) != 0;

    data.naviSettings.centering = profile.GetProfileInt(kSectionNavi, "Centering", 0) != 0;
    // Matching is on when its key is missing, unlike the other switches of these two groups.
    data.naviSettings.matching = profile.GetProfileInt(kSectionNavi, "Matching", 1) != 0;
    data.pcSettings.screenSaver = profile.GetProfileInt(kSectionPc, "ScreenSaver", 0) != 0;
    data.pcSettings.suspend = profile.GetProfileInt(kSectionPc, "Suspend", 0) != 0;

    // A scheme number the skin table does not have falls back to the day scheme.
    const int32_t scheme = profile.GetProfileInt(kSectionDisp, "Color", CSkinTable::kDayScheme);
    // The test runs up to kNightScheme, so a scheme numbered above it would load as the day scheme
    // until this bound is moved. The current scheme is set before the map and window colours,
    // which take it from the skin table.
    skinTable_->currentScheme = scheme >= 0 && scheme <= CSkinTable::kNightScheme ? scheme : CSkinTable::kDayScheme;
    if (mapPane_.GetMapControl())
        mapPane_.SetColorSet(mapPane_.GetActiveView(), static_cast<int16_t>(skinTable_->GetSchemeCode()));
    ApplyWindowColors(*skinTable_, systemObjects_->frameBars.mainFrame);

    const bool statusBar = profile.GetProfileInt(kSectionDisp, "StatusBar", 1) != 0;
    if (QStatusBar* bar = systemObjects_->frameBars.statusBar) bar->setVisible(statusBar);

    const int32_t historyCount = profile.GetProfileInt(kSectionSearchHistory, "History.Count", 0);
    // Texts are added behind those the model already holds, without a clear, so this counts on an
    // empty history. A missing or negative count adds nothing.
    for (int32_t i = 0; i < historyCount; ++i) {
        std::string text = profile.GetProfileString(kSectionSearchHistory, indexed("History.Text-", i));
        if (!text.empty()) model.searchTexts.push_back(std::move(text));
    }

    // Here the defaults are the model's own values, so a missing key leaves the field as it was
    // constructed.
    model.genreFilter = profile.GetProfileInt(kSectionSearchProfile, "Genre", model.genreFilter ? 1 : 0) != 0;
    model.radius = profile.GetProfileInt(kSectionSearchProfile, "Around.Radius", model.radius);
    model.place = profile.GetProfileInt(kSectionSearchProfile, "Place", model.place);
    model.type = profile.GetProfileInt(kSectionSearchProfile, "Type", model.type);
    model.field = profile.GetProfileString(kSectionSearchProfile, "Field", model.field);

    // Only the counted entries: keys beyond the count are what an earlier, longer list left behind.
    const int32_t prefectureCount = profile.GetProfileInt(kSectionSearchProfile, "PrefList.Count", -1);
    if (prefectureCount >= 0) {
        model.prefectures.clear();
        // The second bound keeps an overlarge stored count from running the loop past
        // kPrefectureCount. A missing or negative code is dropped.
        for (int32_t i = 0; i < prefectureCount && i < kPrefectureCount; ++i) {
            const int32_t code = profile.GetProfileInt(kSectionSearchProfile, indexed("PrefList.", i), -1);
            if (code >= 0) model.prefectures.push_back(code);
        }
    }
    loadTextList(profile, "GenreList.Count", "GenreList.", model.genres);
    loadTextList(profile, "TownPageGenreList.Count", "TownPageGenreList.", model.townPageGenres);

    // The default placement goes in before the stored one; the other way round it would replace
    // what Load had read.
    placementStore_.SetDefaultPlacement();
    placementStore_.Load(kSectionWindow);
    // A stored -40 becomes 0, the same as a missing key. SaveSettings writes only widths above 0,
    // so 0 means that no width was stored.
    pagePaneWidth_ = std::max(profile.GetProfileInt(kSectionWindow, kPagePaneWidthKey, 0), 0);

    // SaveSettings does not write these two debug switches; they are on only when the profile was
    // given a non-zero value by other means.
    writeFilteredTrack_ = profile.GetProfileInt(kSectionDebug, "OutputFilteredTrack", 0) != 0;
    writeEveryPosition_ = profile.GetProfileInt(kSectionDebug, "OutputMatchTrackAll", 0) != 0;
    return true;
}

// Must run while the frame's child widgets still exist, since the status bar and splitter are read
// here. With a null mainFrame the placement is not captured anew and the pane width is left alone.
bool CFrameController::SaveSettings(QWidget* mainFrame) {
    torvek::CProfileApp profile;
    const PageDataObjects& data = *dataObjects_;
    const SearchConditionModel& model = *searchModel_;

    profile.WriteProfileString(kSectionGps, "DeviceClass", com::StringFromGUID(data.deviceClass));
    profile.WriteProfileInt(kSectionGps, "ComPort", data.comPort);
    profile.WriteProfileInt(kSectionGps, "WGS84Datum", data.wgs84Datum ? 1 : 0);

    profile.WriteProfileInt(kSectionNavi, "Centering", data.naviSettings.centering ? 1 : 0);
    profile.WriteProfileInt(kSectionNavi, "Matching", data.naviSettings.matching ? 1 : 0);
    profile.WriteProfileInt(kSectionPc, "ScreenSaver", data.pcSettings.screenSaver ? 1 : 0);
    profile.WriteProfileInt(kSectionPc, "Suspend", data.pcSettings.suspend ? 1 : 0);

    profile.WriteProfileInt(kSectionDisp, "Color", skinTable_->currentScheme);
    const QStatusBar* bar = systemObjects_->frameBars.statusBar;
    // isVisibleTo: the frame itself is already hidden while it closes.
    const bool statusBarShown = bar && mainFrame && bar->isVisibleTo(mainFrame);
    profile.WriteProfileInt(kSectionDisp, "StatusBar", statusBarShown ? 1 : 0);

    profile.WriteProfileInt(kSectionSearchHistory, "History.Count", static_cast<int32_t>(model.searchTexts.size()));
    for (std::size_t i = 0; i < model.searchTexts.size(); ++i)
        profile.WriteProfileString(kSectionSearchHistory, indexed("History.Text-", i), model.searchTexts[i]);

    profile.WriteProfileInt(kSectionSearchProfile, "Genre", model.genreFilter ? 1 : 0);
    profile.WriteProfileInt(kSectionSearchProfile, "Around.Radius", model.radius);
    profile.WriteProfileInt(kSectionSearchProfile, "Place", model.place);
    profile.WriteProfileInt(kSectionSearchProfile, "Type", model.type);
    profile.WriteProfileString(kSectionSearchProfile, "Field", model.field);

    saveList(profile, "PrefList.Count", "PrefList.", model.prefectures, [&](const std::string& key, int32_t code) {
        profile.WriteProfileInt(kSectionSearchProfile, key, code);
    });
    const auto writeText = [&](const std::string& key, const std::string& text) {
        profile.WriteProfileString(kSectionSearchProfile, key, text);
    };
    saveList(profile, "GenreList.Count", "GenreList.", model.genres, writeText);
    saveList(profile, "TownPageGenreList.Count", "TownPageGenreList.", model.townPageGenres, writeText);

    // Save writes what the store holds, so the frame's present placement has to be captured first.
    if (mainFrame) placementStore_.Capture(mainFrame);
    placementStore_.Save(kSectionWindow);
    // The splitter is found by its object name; if the name set on it and kFrameSplitterName
    // differ, the width is silently no longer saved.
    if (const auto* splitter = mainFrame ? mainFrame->findChild<QSplitter*>(kFrameSplitterName) : nullptr) {
        const QList<int> sizes = splitter->sizes();
        // The first size is the left pane's. Sizes of 320 and 704 store 320, while 0 and 1024, a
        // collapsed pane, write nothing and so keep the width stored before.
        if (!sizes.isEmpty() && sizes.front() > 0) profile.WriteProfileInt(kSectionWindow, kPagePaneWidthKey, sizes.front());
    }
    return true;
}

}  // namespace navpilot
