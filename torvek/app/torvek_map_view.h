#pragma once
// The main program's map view: the map view base with the map library loaded, the route list bar,
// the control set up for editing spots, the display settings and the last position restored. The
// frame shows it as its map kind.
#include "torvek/app/tk_map_view.h"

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

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void OnMapDrawBegin() override;
    void OnMapDrawComplete() override;

private:
    void restoreLastPosition();

    std::unique_ptr<CRouteBar> routeBar_;
    bool drawing_ = false;
    bool created_ = false;
};

}  // namespace torvek
