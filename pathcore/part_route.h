#pragma once
// A part of a leg (the links a level search found, in travel order) turned into route points
// that follow the roads' shapes from the matched start to the goal, with the joints where the
// route turns onto another road made route nodes, and the highway codes met on the way.
#include "pathcore/path_error.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"
#include "platform/com/unknown.h"

#include <cstdint>

class TKCtlCore;
class CMomPointArray;

// What a route node takes from the road a point lies on (route points carry less).
struct SPointRoad {
    uint8_t roadClass = 0, linkKind = 0, widthClass = 0, oneWay = 0;
    bool against = false;   // made while walking against the chain's point order
    bool facility = false;  // a node point: facilityCode and name apply
    int32_t facilityCode = 0;
    const char* name = nullptr;  // Shift-JIS, in the road block
    bool decided = false;        // went through the node decision with these angles (255: none)
    uint8_t arrivingAngle = 255, leavingAngle = 255;
};

class TKPartRouteMaker {
public:
    explicit TKPartRouteMaker(TKCtlCore& controller) : controller_(&controller) {}
    TKPartRouteMaker(const TKPartRouteMaker&) = delete;
    TKPartRouteMaker& operator=(const TKPartRouteMaker&) = delete;
    virtual ~TKPartRouteMaker() = default;

    STransLink start;
    STransLink goal;
    CTKUnitCode origin;
    uint16_t extentX = 0, extentY = 0;
    uint16_t columns = 0, rows = 0;
    uint16_t modeWord = 0;
    uint16_t elementCount = 0;
    const SPathStep* elements = nullptr;
    int32_t bufferSize = 0;
    uint8_t* buffer = nullptr;
    // The part result: points in the pool's linear area at the start of the buffer.
    uint16_t pointCount = 0;
    uint16_t nodeCount = 0;
    TKRoutePoint* points = nullptr;

    // 0, 48 (a link not in its chain, a start or goal that cannot be placed) or 50 (the buffer
    // is full).
    virtual int fnCreatePoints(bool toGoal, TKIntList& highways);

protected:
    struct Walk;
    // Whether a joint between elements of these link kinds is always a node.
    virtual bool fnForced(int previousKind, int kind) const;
    int fnWalk(bool toGoal, TKIntList& highways, Walk& walk);
    TKCtlCore* controller_;
};

// The same walks for the path finder on route objects: route nodes in a point array of their
// own instead of route points in the buffer (which then holds only the road blocks).
class TKPartRouteMaker2 : public TKPartRouteMaker {
public:
    explicit TKPartRouteMaker2(TKCtlCore& controller);
    ~TKPartRouteMaker2() override;

    // 0 or 48 (a link not in its chain, a start or goal that cannot be placed, a node that
    // cannot be made).
    virtual int fnCreateNodes(bool toGoal);
    // The array made; the maker forgets it.
    com::Ptr<CMomPointArray> fnTakePointArray();

    static int32_t roadWidthOf(int widthClass);

protected:
    bool fnForced(int previousKind, int kind) const override;

private:
    com::Ptr<CMomPointArray> array_;
};
