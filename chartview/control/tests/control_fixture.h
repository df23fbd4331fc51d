#pragma once
// What the map control's tests share: a GUI application, an event sink that records the control's
// events, sources whose scale masks follow a table, and a map folder with place names installed in
// the test's registry store.
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mc_testing {

inline constexpr int32_t kDegree = geostore::kUnitsPerDegree;          // 1/256 arc-second
inline constexpr int32_t kTokyoX = 139 * kDegree + 700 * 256;
inline constexpr int32_t kTokyoY = 35 * kDegree + 600 * 256;

QApplication& app();

// The events a control fired, in order: "CenterPosition E139.41.30.5 N35.38.20.0", "ScaleChanged 134217728".
class EventLog : public com::Object<EventLog, chartview::DLumvixEvents> {
public:
    std::vector<std::string> events;
    void centre(const std::string& lon, const std::string& lat) { events.push_back("CenterPosition " + lon + " " + lat); }
    void scale(int32_t mask) { events.push_back("ScaleChanged " + std::to_string(mask)); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    static constexpr auto members = com::members(com::method(2, "CenterPosition", &EventLog::centre),
                                                 com::method(4, "ScaleChanged", &EventLog::scale));
};

// A map source whose levels are given per area: the first rectangle (west, south, east, north)
// holding the point gives the mask; elsewhere 0.
class TableSource : public CMomIO {
public:
    struct Area {
        int32_t west, south, east, north;
        uint32_t mask;
    };
    std::vector<Area> areas;
    bool NowUsing() override { return true; }
    uint32_t GetExistScale(int32_t x, int32_t y) override {
        for (const Area& a : areas)
            if (x >= a.west && x < a.east && y >= a.south && y < a.north) return a.mask;
        return 0;
    }
    bool monochrome = false;
    bool HasMonocrome() override { return true; }
    bool GetMonocrome() override { return monochrome; }
    int SetMonocrome(bool on) override {
        monochrome = on;
        return 1;
    }
};

// Sources over one given map source (open), or over none (closed).
class FixedSources : public chartview::MapSources {
public:
    explicit FixedSources(CMomIO* source = nullptr) {
        if (source) wrap_.AddSource(source);
        open_ = source != nullptr;
    }
    CMomIOWrap* wrap() override { return &wrap_; }
    bool isOpen() override { return open_; }
    bool reset() override {
        ++generation_;
        return open_;
    }
    uint64_t generation() const override { return generation_; }

private:
    CMomIOWrap wrap_;
    bool open_;
    uint64_t generation_ = 1;
};

// A map folder around Tokyo (levels 6 to 13 there, nothing elsewhere) with the political table
// naming 13101, written below the data root and listed as installed map 0.
std::filesystem::path installPlacesFolder();

// A control made in process (not through the registry) with its events recorded.
struct TestControl {
    TestControl();
    ~TestControl();
    com::Ptr<chartview::Lumvix> control;
    com::Ptr<EventLog> log;
    com::Advised link;
    com::IDispatch* dispatch() const;
};

}  // namespace mc_testing
