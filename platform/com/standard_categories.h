#pragma once
// The system's two standard component categories a control or object marks itself with so that
// script hosts may create it and hand it initial data.
#include "platform/com/guid.h"

namespace com {

inline constexpr GUID CATID_SafeForScripting = guid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
inline constexpr GUID CATID_SafeForInitializing = guid("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");

}  // namespace com
