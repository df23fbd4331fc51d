/*
 * Walks the nodes of a route, a collection of sections that are themselves node collections, as
 * one continuous sequence in either direction. One section is open at a time; Next and Prev open
 * the neighbouring one when the current one runs out, and remember the last point read so that
 * each step after the first yields a segment. A walk starts at the first node, or where Seek or
 * SeekLast puts it before the first step.
 */
#include "navpilot/core/route_node_iterator.h"

#include "platform/com/exceptions.h"

namespace navpilot {

// Null when the item is missing or is no node collection; NodeCountOf turns that null into
// E_POINTER.
com::Ptr<tripobj::INodeCollection> RouteSectionNodes(corebag::IObjectCollection* route, int32_t s) {
    com::Ptr<com::IUnknown> item;
    com::check(route->get_Item(s + 1, item.put()));
    return item ? item.query<tripobj::INodeCollection>() : com::Ptr<tripobj::INodeCollection>();
}

int32_t NodeCountOf(tripobj::INodeCollection* nodes) {
    if (!nodes) throw com::OleException(com::E_POINTER);
    int32_t count = 0;
    com::check(nodes->get_Count(&count));
    return count;
}

CRouteNodeIterator::CRouteNodeIterator(com::Ptr<corebag::IObjectCollection> r) : route(std::move(r)) {
    if (!route) return;
    com::check(route->get_Count(&sectionCount));
    if (sectionCount <= 0) {
        sectionCount = 0;
        route = nullptr;
        return;
    }
    OpenSection(0);
}

void CRouteNodeIterator::OpenSection(int32_t index) {
    section = RouteSectionNodes(route.get(), index);
    nodeCount = NodeCountOf(section.get());
}

tripobj::ROUTENODE CRouteNodeIterator::ReadNode(int32_t nodeIndex) const {
    if (!section) throw com::OleException(com::E_POINTER);
    tripobj::ROUTENODE node;
    com::check(section->get_Item(nodeIndex + 1, &node));
    return node;
}

// Fetches each section separately, so the open section and the walk's position stay as they are.
int32_t CRouteNodeIterator::CountNodes() const {
    if (!route) return 0;
    int32_t total = 0;
    for (int32_t s = 0; s < sectionCount; ++s) total += NodeCountOf(RouteSectionNodes(route.get(), s).get());
    return total;
}

void CRouteNodeIterator::Seek(int32_t k) {
    if (!route) return;
    const int32_t wanted = k;
    for (sectionIndex = 0; sectionIndex < sectionCount; ++sectionIndex) {
        OpenSection(sectionIndex);
        // With sections of 3 and 4 nodes, k = 4 leaves 1 after the first section: node 1 of the
        // second, while cursor keeps the global 4.
        if (k - nodeCount < 0) {
            nodeInSection = k;
            cursor = wanted;
            return;
        }
        k -= nodeCount;
    }
    // Beyond the last node: sectionIndex == sectionCount, so the next Next answers false.
}

void CRouteNodeIterator::SeekLast() {
    if (!route) return;
    sectionIndex = sectionCount - 1;
    OpenSection(sectionIndex);
    nodeInSection = nodeCount - 1;
    // One more than the last node's index, so that Prev numbers segments as Next does, by their
    // end node. With 7 nodes the first step reports 7, and the second gives nodes 5 and 6 with
    // index 6.
    cursor = CountNodes();
}

bool CRouteNodeIterator::Next(CNaviPoint* a, CNaviPoint* b, int32_t* index, tripobj::ROUTENODE* node) {
    // A loop, because a section without nodes must be passed over too.
    for (;;) {
        if (sectionIndex >= sectionCount) return false;
        if (nodeInSection < nodeCount) break;
        nodeInSection = 0;
        if (++sectionIndex >= sectionCount) return false;
        OpenSection(sectionIndex);
    }
    const tripobj::ROUTENODE read = ReadNode(nodeInSection);
    if (node) *node = read;
    const CNaviPoint p = PointOf(read);
    // The first step has only one point: it fills a and leaves b untouched. From the second on, a
    // is the previous node and b the one just read, even across a section boundary.
    if (firstStep) {
        forwardPoint = p;
        if (a) *a = forwardPoint;
        firstStep = false;
    } else {
        if (a) *a = forwardPoint;
        if (b) *b = p;
        forwardPoint = p;
    }
    if (index) *index = cursor;
    ++cursor;
    ++nodeInSection;
    return true;
}

bool CRouteNodeIterator::Prev(CNaviPoint* a, CNaviPoint* b, int32_t* index, tripobj::ROUTENODE* node) {
    if (!route) return false;
    for (;;) {
        if (sectionIndex < 0) return false;
        if (nodeInSection >= 0) break;
        if (--sectionIndex < 0) return false;
        OpenSection(sectionIndex);
        // An empty section gives -1 here, so the loop goes on to the one before it.
        nodeInSection = nodeCount - 1;
    }
    const tripobj::ROUTENODE read = ReadNode(nodeInSection);
    if (node) *node = read;
    const CNaviPoint p = PointOf(read);
    // Mirrors Next: the first step fills only b, and later steps put the node just read in a, so a
    // to b still runs in route order.
    if (firstStep) {
        backwardPoint = p;
        if (b) *b = backwardPoint;
        firstStep = false;
    } else {
        if (b) *b = backwardPoint;
        if (a) *a = p;
        backwardPoint = p;
    }
    if (index) *index = cursor;
    --cursor;
    --nodeInSection;
    return true;
}

}  // namespace navpilot
