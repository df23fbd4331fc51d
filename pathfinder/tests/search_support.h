#pragma once
// Questions and answers of the route engine as its callers make and read them, and installed maps
// written by the map-folder builder into the test's data root.
#include "corebag/corebag_interfaces.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/enumerators.h"
#include "platform/com/variant.h"
#include "testing/installed_maps.h"
#include "tripobj/tripobj_interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pathfinder_testing {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;  // the level 1:12,500 selects; units of 14,400 x 9,600
constexpr uint32_t kCoarse = 0x02000000;
inline const CTKPoint256 kOrigin =
    CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
constexpr int32_t W = 14400;
constexpr int32_t H = 9600;

inline CTKPoint256 at(int32_t x, int32_t y) { return CTKPoint256(kOrigin.x + x, kOrigin.y + y); }

using torvek_testing::installMap;

// Writes, below the data root, a map folder whose road network is
//
//        (5000,7000)
//            |
//   (1000,4000)---(5000,4000)---(9000,4000)
//            |
//        (5000,1000)
//
// (positions from kOrigin), all in the first fine unit, and installs it as Map_<slot>.
std::filesystem::path installCrossMap(int slot = 0);

struct QuestionPoint {
    CTKPoint256 at;
    std::string name;
};
using Values = std::map<std::string, com::Variant>;

// A route object as the navigation program makes it: one section per point with "Longitude",
// "Latitude" and "Name", and the given values on the route.
com::Ptr<com::IUnknown> tripQuestion(const std::vector<QuestionPoint>& points, const Values& routeValues = {});
// The same as an object collection of bags, as the record import passes it.
com::Ptr<com::IUnknown> bagQuestion(const std::vector<QuestionPoint>& points, const Values& routeValues = {});

// Every named value of an object (through its name list and its bag).
Values valuesOf(com::IUnknown* object);

struct AnswerSection {
    Values values;
    std::vector<tripobj::ROUTENODE> nodes;
};
struct Answer {
    Values values;
    std::vector<AnswerSection> sections;
};
Answer readAnswer(com::IUnknown* tripObject);

com::Ptr<pathfinder::IRouteSearch> createEngine();

struct SearchResult {
    com::HRESULT hr = com::E_UNEXPECTED;
    int32_t errorCode = -99;
    com::Ptr<com::IUnknown> tripObject;
};
// Search through the interface; the error code starts at a value the engine never answers.
SearchResult search(pathfinder::IRouteSearch* engine, com::IUnknown* question);

}  // namespace pathfinder_testing
