#pragma once
// The arithmetic of the route column: lengths along a route of sections, where a position stands
// within its section, the legs between section starts and their text. No Qt, no COM: the control
// reads the route once and hands the nodes here.
//
// Nodes are numbered over the whole route, section after section (a section without nodes takes
// no numbers); the last node of one section and the first of the next are consecutive, so the
// segment between them counts. Coordinates are 1/256 arc-second. Planar lengths are in those
// units (no scaling between the axes), metric lengths in metres on the ellipsoid (hubenyDistance).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace routepanel {

struct NodePoint {
    int32_t longitude = 0;
    int32_t latitude = 0;
};

// A point on the route: its coordinates, the global index of the node it is at or beyond, and the
// planar units travelled beyond that node.
struct RoutePosition {
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t node = 0;
    int32_t offset = 0;
};

// Metres between two points (the Hubeny formula on the older Japanese ellipsoid, its constants
// rounded as the route guide has always used them).
double hubenyDistance(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2);

// "99m" below 100 metres, else kilometres with one truncated decimal ("1.2km" for 1234).
std::string legDistanceText(int32_t metres);

// Cumulative lengths over the global node numbering, built once per route, so that every length
// the rows show is the difference of two entries.
//
// Rows: sections that start at the very point where the section before them starts begin no leg
// (the route engine begins a route whose start lies on a road's node with the start's own section
// and the road's, both there), so they share that section's row. A row is named by its first route
// point (the user's start, via point or goal), else by its first section.
class RouteDistanceTable {
public:
    // The nodes of each section, in route order; routePoints[s] says that section s is a route
    // point (missing entries: it is not).
    void build(const std::vector<std::vector<NodePoint>>& sections, const std::vector<bool>& routePoints = {});
    void clear();

    int32_t sectionCount() const { return static_cast<int32_t>(counts_.size()); }
    int32_t nodeCount() const { return static_cast<int32_t>(nodes_.size()); }
    double planarAt(int32_t node) const { return planar_[node]; }
    double metricAt(int32_t node) const { return metric_[node]; }

    // The 0-based section holding global node `node`; -1 for an index outside the route.
    int32_t sectionOfNode(int32_t node) const;
    // {first node's coordinates, its global index, 0}; none for a section that is not there or has
    // no nodes.
    std::optional<RoutePosition> sectionStart(int32_t section) const;
    // The start of the section after p's (the last section's own start in the last section).
    std::optional<RoutePosition> nextStart(const RoutePosition& p) const;
    // Planar units from the route's start to p, truncated; none for a node outside the route.
    std::optional<int64_t> planarValue(const RoutePosition& p) const;
    // Metres from the route's start to p: to its node along the route, then straight to its point.
    std::optional<double> metricValue(const RoutePosition& p) const;
    // How far `current` is through its row, from its start to the next row's, 0 to 100 (100 where
    // that has no length, so always in the last row); none when its node is outside the route.
    std::optional<int32_t> progress(const RoutePosition& current) const;
    // Whole metres from the start of `section` to the start of the next; none for the last section
    // and where a start is missing.
    std::optional<int32_t> legLength(int32_t section) const;

    int32_t rowCount() const { return static_cast<int32_t>(rows_.size()); }
    // The section that names row `row` (and that the row stands for when chosen); -1 outside.
    int32_t rowSection(int32_t row) const;
    // The row that lists `section`; -1 outside.
    int32_t rowOfSection(int32_t section) const;
    // Whole metres from the start of row `row` to the start of the next; none for the last row and
    // where a start is missing.
    std::optional<int32_t> rowLegLength(int32_t row) const;

private:
    std::optional<int32_t> metresBetweenStarts(int32_t from, int32_t to) const;

    struct Row {
        int32_t first = 0;  // its first section
        int32_t named = 0;  // the section naming it
    };

    std::vector<int32_t> counts_;  // nodes per section
    std::vector<int32_t> firsts_;  // global index of each section's first node
    std::vector<Row> rows_;
    std::vector<int32_t> rowOf_;  // per section
    std::vector<NodePoint> nodes_;
    std::vector<double> planar_;
    std::vector<double> metric_;
};

}  // namespace routepanel
