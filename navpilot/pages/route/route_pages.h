#pragma once
// The route mode's first pages: the entry "ROUTE0" (a new route or an edit of the one set now),
// the wizard pages "ROUTE1" (how to find the point: search, favourites, the map) and "ROUTE11"
// (how to search: text, address, facility, history), the map page "ROUTE12" (the point where the
// map centre is, with jumps to the home position and to the vehicle) and "ROUTE2" (another
// stopover?, registered; no page leads to it). Each choice page keeps its choice only in its leave
// data ("UI.GROUP1.SELECT"): going back shows the earlier choice, coming forward starts from the
// first. GUI thread only.
#include "navpilot/core/navi_point.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace navpilot {

class CPageSkin;

inline constexpr const char* kRouteNotCreatedText = "ルートが作成できません。";
inline constexpr const char* kNoHomePositionText = "ホームポジションに移動できません。";
// The name of a point taken at the home position.
inline constexpr const char* kHomePointName = "ホーム";

// ROUTE0's group (1038 new route, 1039 edit) and ROUTE12's buttons.
inline constexpr int32_t kNewRouteRadioId = 1038;
inline constexpr int32_t kHomeButtonId = 1169;
inline constexpr int32_t kGpsButtonId = 1170;

// The route mode's entry: derived from the page view itself (no point list), with its own title
// painter, skin colour 0 for its texts, background picture 0 and the skin's background of kind 0.
class CRoute0 : public CPageView {
public:
    CRoute0(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute0();
    ~CRoute0() override;

    CPageSite* GetSite() const { return site_; }
    int32_t GetOption() const { return option_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // Opens the edit (new, or from the route set now) and goes to "ROUTE1" or "ROUTE4"; the
    // message and no move when the edit cannot be opened.
    void OnNext();
    // Leaves the route mode; the edit stays as it is.
    void OnBack();
    bool OnEraseBackground(QPainter& painter);

private:
    CPageSite* site_ = nullptr;
    RouteEditState* state_ = nullptr;
    int32_t option_ = 0;
    CPageTitle title_;
    std::unique_ptr<CPageSkin> skin_;
    std::unique_ptr<QObject> commands_;
};

// A wizard page: one radio group whose index picks the next page.
struct RouteWizardPage {
    const char* pageId;
    int32_t dialogTemplate;
    int32_t firstRadioId;
    std::span<const char* const> targets;  // by option
    bool promptHasPhase;                   // "%CURR" in 1041 too
};

class CRouteWizardPage : public CRouteCommon {
public:
    CRouteWizardPage(CPageSite* site, RouteEditState* state, const RouteWizardPage& page, PageTemplate pageTemplate,
                     QObject* owner);
    ~CRouteWizardPage() override;

    int32_t GetOption() const { return option_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    // The page of the option; an option outside the table does nothing.
    void OnNext();
    void OnBack();

private:
    const RouteWizardPage& page_;
    int32_t option_ = 0;
    std::unique_ptr<QObject> commands_;
};

class CRoute1 final : public CRouteWizardPage {
public:
    CRoute1(CPageSite* site, RouteEditState* state, QObject* owner);
};

class CRoute11 final : public CRouteWizardPage {
public:
    CRoute11(CPageSite* site, RouteEditState* state, QObject* owner);
};

// The point where the map centre is. The mark overlay is shown while the page is open.
class CRoute12 : public CRouteCommon {
public:
    CRoute12(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute12();
    ~CRoute12() override;

    const CNaviPoint& GetHomePoint() const { return home_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnClosePage() override;
    void OnUpdatePage() override;

    // To the home position of the common settings, which the page remembers; the message when it
    // cannot be read.
    void OnHome();
    // To the vehicle's latest raw position.
    void OnGps();
    // The point at the map centre: "ホーム" at the home point, else the map's place text.
    void OnNext();
    // Enabled exactly while guidance holds a raw position.
    void UpdateGpsButton();

private:
    void onCommand(int32_t id);
    void showMark(bool visible);

    CNaviPoint home_;
    std::unique_ptr<QObject> commands_;
};

// "はい" (0) or "いいえ" (1, the first choice). "いいえ" goes to the route conditions; "はい" takes
// nothing (there is no point to take) and stays.
class CRoute2 : public CRouteCommon {
public:
    CRoute2(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute2();
    ~CRoute2() override;

    int32_t GetChoice() const { return choice_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnNext();

private:
    int32_t choice_ = 1;
    std::unique_ptr<QObject> commands_;
};

}  // namespace navpilot
