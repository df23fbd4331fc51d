#pragma once
// CPageSite: what every page and mode command reaches of the program's working objects. The frame
// controller makes the site and its two blocks after the objects they name, fills them once, hands
// the site to every page constructor and deletes the blocks before the objects. Nothing here owns
// what it points to, except the system block's reference to the internet connection.
//
// The blocks are typed records: each entry has its object's type (most of them declared ahead here,
// so the pages need only this header), in the order the pages and the settings know them. Every
// entry is empty at construction. Pages read entries and never write the system block; the data
// block's receiver entries are written by the settings and the fix handling.
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "webconnect/webconnect_interfaces.h"

#include <cstdint>
#include <string>

class QStatusBar;
class QWidget;

namespace navpilot {

class CGpsDevice;
class CGuideMessage;
class CGuideRoute;
class CMapPaneControl;
class CMarkOverlay;
class CPageManager;
class CPositionFilter;
class CRouteGuide;
class CRouteHolder;
class CRouteOverlay;
class CSkinTable;
class CSpotOverlay;
class CTrackLog;
class CTrackOverlay;
class CVehicleOverlay;
class SearchConditionModel;

// The main frame window and its status bar.
struct FrameBars {
    QWidget* mainFrame = nullptr;
    QStatusBar* statusBar = nullptr;
};

struct PageSystemObjects {
    CPageManager* pageManager = nullptr;
    CMapPaneControl* mapPane = nullptr;
    CRouteOverlay* routeOverlay = nullptr;
    CTrackOverlay* drivenTrackOverlay = nullptr;
    CSpotOverlay* spotOverlay = nullptr;              // search results
    CSpotOverlay* routePointOverlay = nullptr;        // the second spot overlay: route points
    CVehicleOverlay* vehicleOverlay = nullptr;        // the vehicle mark
    CVehicleOverlay* secondVehicleOverlay = nullptr;  // free for page use (the route check's mark)
    CMarkOverlay* markOverlay = nullptr;
    CGpsDevice* gpsDevice = nullptr;
    CPositionFilter* positionFilter = nullptr;
    CRouteGuide* routeGuide = nullptr;
    CGuideMessage* guideMessage = nullptr;
    FrameBars frameBars;
    // Holds one reference, released with the block; empty when the connection object could not be
    // made, which every page that uses it allows for.
    com::Ptr<webconnect::IINetConnect> internetConnection;
};

// The PC settings: what the computer may do while the program runs.
struct PcSettings {
    bool screenSaver = false;  // a running screen saver is left alone
    bool suspend = false;      // the system may suspend with a receiver connected
};

// The navigation settings.
struct NaviSettings {
    bool matching = false;   // fixes go through the filter and the road matcher
    bool centering = false;  // the map follows the vehicle
};

struct PageDataObjects {
    CTrackLog* rawTrackLog = nullptr;     // every fix; saved as the track at close
    CTrackLog* drivenTrackLog = nullptr;  // filtered and matched positions, shown by the track overlay
    CRouteHolder* routeHolder = nullptr;
    CGuideRoute* guideRoute = nullptr;
    // The receiver (written by the settings).
    int32_t comPort = 0;
    com::GUID deviceClass{};
    bool wgs84Datum = false;
    // Written by the fix handling: the speed of the last fix and the receiver status (0 no device
    // object, 1 no fix, 2 two-dimensional, 3 three-dimensional fix).
    int32_t currentSpeed = 0;
    int32_t receiverStatus = 0;
    CSkinTable* skinTable = nullptr;
    PcSettings pcSettings;
    NaviSettings naviSettings;
    // The frame controller's pointer to its profile copy of the search conditions: the pages follow
    // the pointer each time, so a model the controller replaces is the one they see.
    SearchConditionModel** searchConditionModel = nullptr;
    // The database the record pages last worked with (its whole path): their database page offers
    // it again, for the next export or import of the run.
    std::string recordDatabase;
};

class CPageSite {
public:
    PageSystemObjects* systemObjects = nullptr;
    PageDataObjects* dataObjects = nullptr;
};

}  // namespace navpilot
