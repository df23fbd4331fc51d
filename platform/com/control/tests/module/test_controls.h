#pragma once
// Classes and dispatch ids of the test control module.
#include "platform/com/guid.h"

namespace ctltest {

constexpr com::CLSID CLSID_Gauge = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000101}");
constexpr com::CLSID CLSID_Engine = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000102}");
constexpr com::CLSID CLSID_GaugePage = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000103}");
constexpr com::CLSID CLSID_Lister = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000104}");
constexpr com::IID DIID_GaugeEvents = com::guid("{8C3B1A40-4444-4D2B-9A50-000000000111}");
constexpr const char* kGaugeProgId = "TorvekTest.Gauge.1";
constexpr const char* kEngineProgId = "TorvekTest.Engine.1";
// A list-box-like control: no IObjectSafety, persists BorderStyle, Enabled and Appearance (in that
// order) and then "Sort" and "Notify", and raises commands to its host.
constexpr const char* kListerProgId = "TorvekTest.Lister.1";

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
constexpr int kRemake = 11;           // (): makes the widget again

// Members of the lister (besides its stock BackColor, BorderStyle, Enabled, Appearance and hWnd).
constexpr int kSort = 1;              // VARIANT_BOOL, persisted as "Sort"
constexpr int kNotify = 2;            // VARIANT_BOOL, persisted as "Notify"
constexpr int kRaiseCommand = 3;      // (long code): raises a command to the host

// Events of the gauge.
constexpr int kAsked = 1;             // (VARIANT* value)
constexpr int kReadyCreate = 5;

}  // namespace ctltest
