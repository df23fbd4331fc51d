#pragma once
// The track pages of the navigation mode, about the drive track (the second track log, the one
// the track overlay draws): "NAVIGATION013" the menu, "NAVIGATION0131" the whole track on the map
// (the arrow keys move it), "NAVIGATION0132" the track shown before it is erased. The two track
// views show up to 3000 points and give the overlay its earlier values back on closing. Erasing
// clears the drive track in memory only: the track saved at close and the raw log are another log.
#include "navpilot/pages/navigation/navigation_common.h"

namespace navpilot {

inline constexpr const char* kTrackMenuPageId = "NAVIGATION013";
inline constexpr int32_t kTrackMenuTemplateId = 1038;
inline constexpr const char* kTrackViewPageId = "NAVIGATION0131";
inline constexpr int32_t kTrackViewTemplateId = 1039;
inline constexpr const char* kTrackErasePageId = "NAVIGATION0132";
inline constexpr int32_t kTrackEraseTemplateId = 1040;

inline constexpr int32_t kShowTrackButtonId = 1072;
inline constexpr int32_t kEraseTrackButtonId = 1073;

// What the track views give the track overlay: the frame's values at start.
inline constexpr int32_t kTrackViewSpacing = 460800;
inline constexpr int32_t kTrackViewMaxPoints = 3000;

PageTemplate TrackMenuTemplate();
PageTemplate TrackViewTemplate();
PageTemplate TrackEraseTemplate();

class CNavigation013 : public CNavigationCommon {
public:
    CNavigation013(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnShowTrack();
    void OnEraseTrack();
    void OnBack();
};

// The two views: the overlay's thinning value and point limit saved on entry and given back on
// closing, and the fit request.
class CTrackViewPage : public CNavigationCommon {
public:
    CTrackViewPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);

    void OnClosePage() override;
    int32_t GetSavedSpacing() const { return savedSpacing; }
    int32_t GetSavedMaxPoints() const { return savedMaxPoints; }

protected:
    void showWholeTrack();

    int32_t savedSpacing = 0;
    int32_t savedMaxPoints = 0;

private:
    bool saved_ = false;
};

class CNavigation0131 : public CTrackViewPage {
public:
    CNavigation0131(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnBack();
};

class CNavigation0132 : public CTrackViewPage {
public:
    CNavigation0132(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnEraseTrack();
    void OnBack();
};

}  // namespace navpilot
