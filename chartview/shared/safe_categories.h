#pragma once
// Component-category registration as the suite's control modules do it at registration time.
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/standard_categories.h"

#include <string_view>

namespace chartview {

using com::CATID_SafeForInitializing;
using com::CATID_SafeForScripting;

// Registers one category with locale 1033 and the description cut to 127 characters.
com::HRESULT RegisterComponentCategory(const com::GUID& catid, std::string_view description);
// Marks the class as safe for scripting and for initialising; SELFREG_E_CLASS on any failure.
com::HRESULT RegisterSafeCategories(const com::GUID& clsid);

}  // namespace chartview
