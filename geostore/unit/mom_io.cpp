/*
 * Answers for a map source that has nothing open: each query gets null, zero, false, an empty text
 * or an empty geometry, so a derived source overrides only what it supports. The exceptions are
 * the rights notice, the creation date and the code page, which have real values here. No method
 * stores anything, so the calls need no order and no argument changes a result.
 */
#include "geostore/unit/mom_io.h"

#include "geostore/model/mom_set.h"
#include "platform/framework/clock.h"

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomIO)

namespace {
// Sources of real map data answer with their own notice.
constexpr const char* kBaseCopyright = "Copyright (C) Torvek map data";
}  // namespace

CMomRectangle CMomIO::GetArea() { return CMomRectangle(); }

std::chrono::sys_seconds CMomIO::GetCreationDate() {
    // Rounds down to whole seconds, also before 1970, where a plain cast would round toward zero
    // and give a later second.
    return std::chrono::floor<std::chrono::seconds>(framework::currentTime());
}

const char* CMomIO::GetCopyright(int32_t, int32_t, int32_t) { return kBaseCopyright; }
const char* CMomIO::GetTitle() { return nullptr; }
uint32_t CMomIO::GetDriveType() { return 0; }
const char* CMomIO::GetPathName() { return nullptr; }
bool CMomIO::CanCreateChild() { return false; }
bool CMomIO::HasAddressData() { return false; }
int CMomIO::GetPrefCode(int32_t, int32_t) { return 0; }
int CMomIO::GetAddressCode(int32_t, int32_t) { return 0; }
std::string CMomIO::GetPrefName(int) { return {}; }
std::string CMomIO::GetCityName(int) { return {}; }
std::string CMomIO::GetAddressName(int) { return {}; }
bool CMomIO::HasMonocrome() { return false; }
bool CMomIO::GetMonocrome() { return false; }
int CMomIO::SetMonocrome(bool) { return 0; }
bool CMomIO::HasNetwork() { return false; }
bool CMomIO::CanCalcRoute() { return false; }
bool CMomIO::Init(const char*) { return false; }
bool CMomIO::NowUsing() { return false; }

CMomSet* CMomIO::Load(MapDataType, RasterDataType, int32_t, int32_t, int32_t) { return nullptr; }

CMomLometricPoint CMomIO::GetMapUnitOrg(int32_t, int32_t, int32_t) { return CMomLometricPoint(0, 0); }
CMomLometricSize CMomIO::GetMapUnitSize(int32_t, int32_t, int32_t) { return CMomLometricSize(0, 0); }
std::string CMomIO::GetLandName(int32_t, int32_t) { return {}; }
uint32_t CMomIO::GetExistScale(int32_t, int32_t) { return 0; }
int CMomIO::GetExistRaster() { return 0; }
uint32_t CMomIO::GetCodepage() { return kMapCodepage; }
// The argument is dropped, so the "previous" code page answered here is also the one still in
// force.
uint32_t CMomIO::SetCodepage(uint32_t) { return kMapCodepage; }
