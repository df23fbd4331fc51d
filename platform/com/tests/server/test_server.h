#pragma once
// The classes of the test server library, shared with the tests that create them.
#include "platform/com/guid.h"

namespace comtest {

constexpr com::CLSID CLSID_TestSpot = com::guid("{5E7A4C20-3333-4D2B-9A50-0000000000E1}");
constexpr com::CLSID CLSID_TestPoint = com::guid("{5E7A4C20-3333-4D2B-9A50-0000000000E2}");
constexpr com::GUID LIBID_TestServer = com::guid("{5E7A4C20-3333-4D2B-9A50-0000000000E0}");
constexpr com::CATID CATID_TestDevices = com::guid("{5E7A4C20-3333-4D2B-9A50-0000000000EC}");
constexpr const char* kSpotProgId = "TorvekTest.Spot.1";
constexpr const char* kSpotVersionIndependent = "TorvekTest.Spot";
constexpr const char* kPointProgId = "TorvekTest.Point.1";

// Dispatch ids of the test spot.
constexpr int kName = 1;
constexpr int kLongitude = 2;
constexpr int kChild = 3;
constexpr int kObjectCount = 10;  // live objects of the server (a method of the spot)

}  // namespace comtest
