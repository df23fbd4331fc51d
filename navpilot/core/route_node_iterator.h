#pragma once
// A route as one flat sequence of nodes: the nodes of section 1, then those of section 2, and so
// on, walked forwards or backwards across section borders, sections without nodes passed over.
// Each step after the first gives the segment between the node just read and the one before it
// in the walking direction, with the global index of the segment's later node (so a segment's
// start node is index - 1 in both directions).
//
// Walks:  forward  — Next once (reads node 0), then Next(a, b, index) until false;
//         from k   — Seek(k), Next once (reads node k), then Next gives k -> k+1, ...;
//         backward — SeekLast, Prev once (reads the last node), then Prev(a, b, index) until false.
// Next and Prev share their first-step flag and cursor: one iterator walks one way only.
//
// Failed calls of the route or its sections throw com::OleException with their result; an item
// that is not a node list throws E_POINTER when it is read.
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"
#include "tripobj/tripobj_interfaces.h"

#include <cstdint>

namespace navpilot {

class CRouteNodeIterator {
public:
    // Holds its own reference. Without a route, or over a route without sections, the iterator is
    // empty: Next and Prev answer false, CountNodes 0, Seek and SeekLast do nothing.
    explicit CRouteNodeIterator(com::Ptr<corebag::IObjectCollection> route);

    // The sum of the sections' node counts, read afresh.
    int32_t CountNodes() const;
    // The next step reads the node with global index k; beyond the last node Next answers false.
    void Seek(int32_t k);
    // Prepares a backward walk from the last node.
    void SeekLast();
    // Each output may be null; an absent output is not written. False at the end, nothing written.
    bool Next(CNaviPoint* a = nullptr, CNaviPoint* b = nullptr, int32_t* index = nullptr,
              tripobj::ROUTENODE* node = nullptr);
    bool Prev(CNaviPoint* a = nullptr, CNaviPoint* b = nullptr, int32_t* index = nullptr,
              tripobj::ROUTENODE* node = nullptr);

private:
    void OpenSection(int32_t index);
    tripobj::ROUTENODE ReadNode(int32_t nodeIndex) const;

    com::Ptr<corebag::IObjectCollection> route;
    com::Ptr<tripobj::INodeCollection> section;
    int32_t sectionCount = 0;
    int32_t nodeCount = 0;
    int32_t cursor = 0;
    CNaviPoint forwardPoint;
    CNaviPoint backwardPoint;
    bool firstStep = true;
    int32_t sectionIndex = 0;
    int32_t nodeInSection = 0;
};

// The point of a node: x its longitude, y its latitude.
inline CNaviPoint PointOf(const tripobj::ROUTENODE& node) { return {node.Longitude, node.Latitude}; }

// Section s (0-based) of a route, queried for its node list; null when the item is not one.
com::Ptr<tripobj::INodeCollection> RouteSectionNodes(corebag::IObjectCollection* route, int32_t s);
// The node count of a node list; a null list throws E_POINTER.
int32_t NodeCountOf(tripobj::INodeCollection* nodes);

}  // namespace navpilot
