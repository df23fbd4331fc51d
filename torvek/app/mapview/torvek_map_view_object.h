#pragma once
// The map view as the object model sees it ("MapView"): navigated with map links, asked for its
// place and its spots, scrolled, and sited with the application object. The object lives as long as
// outside references hold it; once its view is gone every member answers E_FAIL, so a client that
// kept it cannot reach a destroyed window.
#include "torvek/app/viewhost/view_object.h"

namespace torvek {

class CTorvekMapView;

class CTorvekMapViewObject : public ViewObjectBase<CTorvekMapViewObject, CTorvekMapView, ITKView, IScrollWindow,
                                                   com::IObjectWithSite> {
    using Base = ViewObjectBase<CTorvekMapViewObject, CTorvekMapView, ITKView, IScrollWindow, com::IObjectWithSite>;
    friend Base;

public:
    using Base::Base;

private:
    // A refused site also takes the application away, so that nothing reaches the frame through a
    // site the object was told to change.
    static constexpr ViewSite::OnRefusal kRefusedSite = ViewSite::OnRefusal::DropApplication;

    // The place's name and the spots are the map control's.
    static void refresh(CTorvekMapView& view);
    static std::string locationName(CTorvekMapView& view);
    static int32_t spotCount(CTorvekMapView& view);
    static com::Variant spots(CTorvekMapView& view);
    static int32_t selectedSpotCount(CTorvekMapView& view);
    static com::Variant selectedSpots(CTorvekMapView& view);
    static void scroll(CTorvekMapView& view, int32_t x, int32_t y);
};

}  // namespace torvek
