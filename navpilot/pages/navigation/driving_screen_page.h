#pragma once
// "NAVIGATION0", the driving screen: the root page of the navigation mode, the page the mode's
// task pages return to. Beside the map it shows the guided route as a column of sections with the
// vehicle's place on it, the guidance text, the receiver's status and speed, the satellite sky plot
// and the signal level meter, and one button: "メニュー" opens the navigation menu while the map
// follows the vehicle, "ＧＰＳ" brings the map back to the vehicle after the user moved it.
//
// Whether the map follows is the map pane's follow value (0 follows, 1 moved away): the page sets
// it to 0 on entry and to 1 on closing (other pages let fixes move the mark but not the map), and
// turns it to 1 when the map's centre moves by any other hand than the vehicle's. GUI thread only.
#include "navpilot/pages/navigation/hosted_controls.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/map/map_pane.h"

#include <cstdint>
#include <string>

namespace navpilot {

class CLoadedPicture;

inline constexpr const char* kDrivingScreenPageId = "NAVIGATION0";
inline constexpr int32_t kDrivingScreenTemplateId = 1028;

inline constexpr int32_t kMenuGpsButtonId = 1050;
inline constexpr int32_t kGuidanceTextId = 1041;
inline constexpr int32_t kStatusLabelId = 1197;
inline constexpr int32_t kStatusTextId = 1184;
inline constexpr int32_t kStatusFrameId = 22222;
inline constexpr int32_t kSpeedLabelId = 1199;
inline constexpr int32_t kSpeedTextId = 1183;
inline constexpr int32_t kSpeedFrameId = 11111;
inline constexpr int32_t kSpeedUnitId = 1185;
inline constexpr int32_t kReceptionLabelId = 1200;
inline constexpr int32_t kSkyPlotId = 1123;
inline constexpr int32_t kLevelMeterId = 1196;

inline constexpr const char* kMenuButtonText = "メニュー";
inline constexpr const char* kGpsButtonText = "ＧＰＳ";
inline constexpr const char* kNoSkyPlotText = "天空図コントロール１が生成できない";
inline constexpr const char* kNoLevelMeterText = "天空図コントロール２が生成できない";

// The panels' colours (OLE colours 0x00BBGGRR).
inline constexpr uint32_t kOrbitColor = 0x948A00;
inline constexpr uint32_t kOrbitLowColor = 0xFFED00;
inline constexpr uint32_t kOrbitMidColor = 0x4A4500;
inline constexpr int16_t kLevelMeterAppearance = 1;
inline constexpr uint32_t kLevelBaseColor = 0x632A1E;
inline constexpr uint32_t kLevelOnColor = 0xFFED00;
inline constexpr uint32_t kLevelOffColor = 0xA98210;

// The test report's event after every update of the driving screen, with a picture of the page:
// "navigation-update status=<status text> speed=<speed text> guidance=<guidance text>".
inline constexpr const char* kEventNavigationUpdate = "navigation-update";

PageTemplate DrivingScreenTemplate();

// The status text of a receiver status (0 no device, 1 no fix, 2 and 3 a fix); empty for others.
const char* ReceiverStatusText(int32_t status);
// The speed as the page shows it: printf's "% 3d".
std::string SpeedText(int32_t speed);

class CNavigation0 : public CNavigationCommon, public CMapPaneListener {
public:
    CNavigation0(CPageSite* site, QObject* owner);
    ~CNavigation0() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Fails, with the page's error text, without one of the three hosted controls.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnClosePage() override;
    void OnUpdatePage() override;
    bool OnCommand(int32_t id) override;
    bool OnEraseBackground(QPainter& painter) override;
    int TextColorOf(int32_t id) const override;

    // The map's centre moved (what 1) by another hand than the vehicle's: the map no longer follows.
    void OnMapViewChanged(int32_t view, int32_t what) override;
    // "メニュー" or "ＧＰＳ" (command 1050).
    void OnMenuGpsButton();
    // A row chosen in the route column: the map goes to the section's first node.
    void OnRouteSelectionChanged();

    int32_t GetShownButtonState() const { return shownButtonState_; }
    bool IsDeviceAttached() const { return attached_; }

protected:
    // The page on another template: one that lacks a control fails the entry.
    CNavigation0(CPageSite* site, PageTemplate pageTemplate, QObject* owner);

private:
    void updateButtonText();
    CMapPaneControl* mapPane() const;
    void detachPanels();
    std::string guidanceLines(const std::string& text) const;

    int32_t shownButtonState_ = 0;
    CMapPaneControl* listenedPane_ = nullptr;  // the pane the page listens to, while shown
    bool attached_ = false;
    CRoutePanel routeList_;
    CGpsSkyPlot skyPlot_;
    CGpsLevelMeter levelMeter_;
    com::Ptr<com::IDispatch> device_;
    const CLoadedPicture* skyFrame_ = nullptr;
};

}  // namespace navpilot
