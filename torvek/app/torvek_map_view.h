#pragma once
// The main program's map view: the map view base with the map library loaded, the route list bar,
// the control set up for editing spots, the display settings and the last position restored. The
// frame shows it as its map kind.
#include "torvek/app/tk_map_view.h"

#include <array>
#include <memory>

namespace torvek {

class CRouteBar;

class CTorvekMapDoc : public CTKMapDoc {};

class CTorvekMapView : public CTKMapView {
public:
    CTorvekMapView();
    ~CTorvekMapView() override;

    CRouteBar* GetRouteBar() const { return routeBar_.get(); }
    bool IsDrawing() const { return drawing_; }

    // Makes the frame show this view as its map kind.
    static void Register();

    // The fonts spot labels can take, largest first (18, 16, 12, 11 and 9 points), and the one in use.
    static constexpr int kLabelFontCount = 5;
    com::IFontDisp* LabelFont(int index) const;
    int32_t GetLabelFontIndex() const { return labelFontIndex_; }

    // The base's display settings, then the view's own: the defaults of new spots, the label font,
    // the map library's default text font and the print setup.
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void OnMapDrawBegin() override;
    void OnMapDrawComplete() override;

private:
    void setUpControl(com::IDispatch* map);
    void restoreLastPosition();

    std::unique_ptr<CRouteBar> routeBar_;
    std::array<com::Ptr<com::IFontDisp>, kLabelFontCount> labelFonts_;
    int32_t labelFontIndex_ = 2;
    bool drawing_ = false;
    bool created_ = false;
};

}  // namespace torvek
