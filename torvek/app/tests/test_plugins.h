#pragma once
// Classes of the test plug-in module: an explorer band, a band control that is no explorer band,
// helper objects (one refusing its site) and an extension object. The module records what is done
// to its objects in one log and takes switches that set their answers (see the exported functions).
#include "platform/com/guid.h"

namespace plugtest {

constexpr com::CLSID CLSID_Band = com::guid("{5D2E7C10-9A41-4B6E-8F21-000000000201}");
constexpr com::CLSID CLSID_PlainBand = com::guid("{5D2E7C10-9A41-4B6E-8F21-000000000202}");
constexpr com::CLSID CLSID_Helper = com::guid("{5D2E7C10-9A41-4B6E-8F21-000000000203}");
constexpr com::CLSID CLSID_RefusingHelper = com::guid("{5D2E7C10-9A41-4B6E-8F21-000000000204}");
constexpr com::CLSID CLSID_Extension = com::guid("{5D2E7C10-9A41-4B6E-8F21-000000000205}");

constexpr const char* kBandProgId = "TorvekTest.Plugins.Band.1";
constexpr const char* kPlainBandProgId = "TorvekTest.Plugins.PlainBand.1";
constexpr const char* kHelperProgId = "TorvekTest.Plugins.Helper.1";
constexpr const char* kRefusingHelperProgId = "TorvekTest.Plugins.RefusingHelper.1";
constexpr const char* kExtensionProgId = "TorvekTest.Plugins.Extension.1";

// Dispatch id of every object's "Number": its kind's creation count ("band3" is the third band).
constexpr int kNumber = 1;

// Switches (TorvekTestPluginsSet):
//   "bandFocus"      1: bands answer HasFocusIO with S_OK
//   "bandTakesKeys"  1: bands take the keys they are offered
//   "helperTakesKeys" 1: helper objects take the keys they are offered
//   "extensionFlags" the OLECMDF_* flags extension objects answer QueryStatus with
//   "bandRefreshFails" 1: bands answer Refresh with E_FAIL
// The log lines: "<kind><n> site+", "site-", "gone", "exec <command>", "key <key>", "status",
// "refresh".
using ResetFn = void (*)();
using SetFn = void (*)(const char* name, int value);
using LogFn = const char* (*)();

}  // namespace plugtest
