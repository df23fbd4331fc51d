#pragma once
// Classes and dispatch ids of the test control module.
#include "platform/com/guid.h"

namespace ctltest {

constexpr com::CLSID CLSID_Gauge = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000101}");
constexpr com::CLSID CLSID_Engine = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000102}");
constexpr com::CLSID CLSID_GaugePage = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000103}");
constexpr com::IID DIID_GaugeEvents = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000111}");
constexpr const char* kGaugeProgId = "TorvekTest.Gauge.1";
constexpr const char* kEngineProgId = "TorvekTest.Engine.1";

// Members of the gauge.
constexpr int kValue = 1;
constexpr int kWindowCreatedCount = 2;
constexpr int kAsk = 3;               // (VARIANT v) -> VARIANT: fires Asked with v by reference, answers v after
constexpr int kHasWidget = 4;
constexpr int kPaletteChanges = 6;
constexpr int kSetColorSet = 7;       // (long count): a colour set of count greys; 0 removes it
constexpr int kTranslate = 8;         // (long OLE colour) -> long RGB as the control sees it
constexpr int kDrawSteps = 9;         // steps drawn by the last draw
constexpr int kRaiseError = 10;       // (BSTR text) -> BSTR: fires Error; answers the text after it and "|cancel" when cancelled

// Events of the gauge.
constexpr int kAsked = 1;             // (VARIANT* value)
constexpr int kReadyCreate = 5;

}  // namespace ctltest
