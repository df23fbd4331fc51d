#pragma once
// A part of a leg (the links a level search found, in travel order) turned into route points
// that follow the roads' shapes from the matched start to the goal, with the joints where the
// route turns onto another road made route nodes, and the highway codes met on the way.
#include "pathcore/path_error.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"

#include <cstdint>

class TKCtlCore;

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

private:
    struct Walk;
    TKCtlCore* controller_;
};
