#pragma once
// Road matching: the road nearest to a point at one scale, found among the 3 x 3 units around
// it (the centre first, then the others nearest border first), turned into candidate links,
// one record per direction of travel.
#include "pathcore/path_error.h"
#include "pathcore/road_block.h"

#include <cstdint>

class TKCtlCore;

class TKRoadFinder {
public:
    static constexpr int kMaxCandidates = 16;

    struct SMatch {
        uint16_t chain = 65535;
        uint16_t point = 0;
        uint16_t link = 0;
        int8_t fraction = 0;
        bool onNode = false;
    };

    explicit TKRoadFinder(TKCtlCore& controller) : controller_(&controller) {}

    int32_t directionMode = 1;      // 1 a leg's start, -1 its goal, 0 one-way rules not used
    uint32_t classMask = 0xFFFF;    // bit c allows road class c
    bool matchToNode = false;
    int32_t bufferSize = 0;         // the work buffer road blocks are read into
    uint8_t* buffer = nullptr;

    bool opFind(const CTKPoint256& point, uint32_t scaleMask);
    int opCopyCandidates(STransLink* target) const;

    double opGetBestDistance() const { return bestDistance_; }
    int opGetBestCell() const { return bestCell_; }
    const SMatch& opGetMatch() const { return match_; }
    int opGetCandidateCount() const { return count_; }
    const STransLink& opGetCandidate(int i) const { return candidates_[i]; }
    int32_t opGetLastBlockSize() const { return lastBlockSize_; }

    // Distance from p to the segment a-b in relative steps, and the fraction along it (0-100).
    static double PointToSegment(TKRelPoint a, TKRelPoint b, TKRelPoint p, int* fraction);
    static int SectorOf(double angle);

private:
    // Reads a cell's road block into the buffer; false when it has none, does not fit or is
    // damaged.
    bool readCell(const CTKUnitCode& unit, TKRoadBlock& block);
    bool nearestLink(TKRoadBlock& block, TKRelPoint p, SMatch& out, double& distance) const;
    bool nearestNode(TKRoadBlock& block, TKRelPoint p, SMatch& out, double& distance) const;
    void candidatesFromLink(TKRoadBlock& block, const CTKUnitCode& unit);
    void candidatesFromNode(TKRoadBlock& block, const CTKUnitCode& unit);

    TKCtlCore* controller_;
    double bestDistance_ = 2147483647.0;
    uint16_t bestCell_ = 65535;
    int16_t count_ = 0;
    STransLink candidates_[kMaxCandidates];
    SMatch match_;
    int32_t lastBlockSize_ = 0;
};
