#pragma once
// CSpotItemData: what the directory tree and list controls keep with each row: the directory object
// the row shows (one reference held), a copy of the row's object path, and one value of the control
// (the list's row index at insertion, the tree's item id). The reference and the path go with it.
#include "uicontrols/spotpick/object_path.h"

#include "platform/com/unknown.h"

#include <cstdint>

namespace dirclient {

class CSpotItemData {
public:
    // Holds a reference on `object` (may be null) and a duplicate of `path` (none when `path` is
    // null, foreign or cannot be duplicated).
    CSpotItemData(com::IUnknown* object, const OBJECTPATH* path, int32_t value);

    com::IUnknown* object() const { return object_.get(); }
    const CObjectPathHolder& path() const { return path_; }
    CObjectPathHolder& path() { return path_; }
    int32_t value() const { return value_; }
    void setValue(int32_t value) { value_ = value; }

private:
    com::Ptr<com::IUnknown> object_;
    CObjectPathHolder path_;
    int32_t value_;
};

}  // namespace dirclient
