#pragma once
// The state of one walk of a part maker, shared by its route-point and route-node forms.
// Internal to PathCore.
#include "geofetch/tkcontrol/ctl_core.h"
#include "pathcore/part_route.h"
#include "pathcore/road_block.h"
#include "pathcore/work_pool.h"

#include <memory>
#include <vector>

// Everything one call needs: the pool over the caller's buffer, a road block reader per unit,
// and the appending of points.
struct TKPartRouteMaker::Walk {
    TKPartRouteMaker& maker;
    TKWorkPool pool;
    std::vector<std::unique_ptr<TKRoadBlockReader>> readers;
    std::vector<uint8_t*> holders;
    int count = 0;
    int nodes = 0;
    // Route points go to the pool's linear area; for route nodes they are kept here with the
    // road attributes each node takes.
    bool forNodes = false;
    std::vector<TKRoutePoint> kept;
    std::vector<SPointRoad> roads;
    SPointRoad road;  // the attributes of the next point appended

    Walk(TKPartRouteMaker& m, int units)
        : maker(m), readers(static_cast<size_t>(units)), holders(static_cast<size_t>(units)) {
        pool.opAttachBuffer(m.bufferSize, m.buffer);
        pool.opSetHandleCount(static_cast<int16_t>(units));
    }

    TKRoadBlockReader* open(int column, int row) {
        const int index = column * maker.rows + row;
        if (index < 0 || index >= static_cast<int>(readers.size())) return nullptr;
        auto& reader = readers[static_cast<size_t>(index)];
        if (reader) return reader->opIsOpen() ? reader.get() : nullptr;
        reader = std::make_unique<TKRoadBlockReader>(*maker.controller_);
        const CTKUnitCode unit = maker.origin.opGetMovedCode(column, row);
        const int32_t size = reader->opGetBlockSize(unit);
        if (size <= 0) return nullptr;
        SWorkBlock* block = pool.opAllocBlock(static_cast<int32_t>(size));
        if (block != nullptr) {
            holders[static_cast<size_t>(index)] = pool.opGetAddress(block);
            reader->opOpen(unit, size, &holders[static_cast<size_t>(index)]);
        } else {
            reader->opOpen(unit, size);  // a buffer of its own from the general heap
        }
        if (!reader->opIsOpen()) return nullptr;
        maker.extentX = static_cast<uint16_t>(reader->opGetExtentX());
        maker.extentY = static_cast<uint16_t>(reader->opGetExtentY());
        return reader.get();
    }

    TKRoutePoint* at(int i) {
        if (forNodes) return &kept[static_cast<size_t>(i)];
        return reinterpret_cast<TKRoutePoint*>(pool.opGetDataArea()) + i;
    }

    bool append(const TKRoutePoint& p) {
        if (forNodes) {
            kept.push_back(p);
            roads.push_back(road);
        } else if (!pool.opAppend(&p, sizeof p)) {
            return false;
        }
        ++count;
        road.facility = false;
        road.decided = false;
        return true;
    }
};
