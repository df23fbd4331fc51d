#pragma once
// The view of a map range document: the map control filling it, the range drawn as a rectangle
// the user can move, and the commands that choose the range, its levels and the view's scale.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/docview/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace control {
class ControlSite;
}  // namespace control

class QMenu;

namespace chartsetupce {

class CChartSetCEDoc;

// The texts of the status panes for the view's centre.
struct StatusTexts {
    std::string place;   // prefecture + " " + city
    std::string scale;
    std::string coordinates;  // latitude + " " + longitude
};

class CChartSetCEView : public docview::View {
public:
    CChartSetCEView();
    ~CChartSetCEView() override;

    CChartSetCEDoc* GetDocument() const;
    com::IDispatch* Control() const { return control_.get(); }
    // The id of the range rectangle (0 when none is drawn).
    int32_t RangeSpotId() const { return rangeSpot_; }
    StatusTexts GetStatusTexts() const;
    const std::string& LastMousePosition() const { return mouse_; }
    // Told when the centre or the scale the status panes show may have changed.
    std::function<void()> onStatusChanged;
    // Told when the control has finished drawing the map.
    std::function<void()> onDrawComplete;

    void OnInitialUpdate() override;
    void OnUpdate(docview::View* sender, long hint, QObject* object) override;

    // Commands the tests reach directly.
    void OnSelect();
    void OnToggleLevel(int level);
    void OnToggleColor();
    void OnProperties();
    void OnHome();
    // The context menu's items (Home, favourites, jump, the twelve scales), enabled and checked.
    void FillContextMenu(QMenu& menu);

    // Control events, also reached by the tests.
    void OnMapCenterPosition(const std::string& longitude, const std::string& latitude);
    void OnMapScaleChanged(int32_t mask);
    void OnMapAfterCreateSpotObject(com::VARIANT* spots);
    void OnMapAfterModifySpotObject(com::VARIANT* spots);
    void OnMapBeforeOpenSpot(com::VARIANT* spots);
    void OnMapContextMenu(int32_t x, int32_t y);

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sinkEvents();
    void registerCommands();
    void setUp();
    void drawRange();
    // Prefecture name + city name at a position.
    std::string PlaceName(int32_t longitude, int32_t latitude) const;
    uint32_t ScaleMaskHere() const;
    void setRangeTitle(const std::string& place);

    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> control_;
    int32_t rangeSpot_ = 0;
    bool adding_ = false;
    bool movingCenter_ = false;
    bool setUpDone_ = false;
    std::string mouse_;
};

}  // namespace chartsetupce
