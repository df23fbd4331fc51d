/*
 * Builds a row's data, testing for a null path first because DuplicateObjectPath(nullptr) returns
 * a blank record; the holder adopts the duplicate.
 */
#include "uicontrols/spotpick/spot_item_data.h"

namespace dirclient {

CSpotItemData::CSpotItemData(com::IUnknown* object, const OBJECTPATH* path, int32_t value)
    : object_(object), path_(path ? DuplicateObjectPath(path) : nullptr, false), value_(value) {}

}  // namespace dirclient
