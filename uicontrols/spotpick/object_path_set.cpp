#include "uicontrols/spotpick/object_path_set.h"

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dirclient {

using namespace com;

namespace {

// The ID's text form; none when the ID has none (VT_NULL and the like) or memory ran out.
std::optional<std::string> keyOf(const OBJECTPATH& record) {
    Variant text;
    if (FAILED(VariantChangeType(&text, &record.ID, 0, VT_BSTR))) return std::nullopt;
    return std::string(bstrView(text.bstrVal));
}

}  // namespace

CObjectPathSet::~CObjectPathSet() { clear(); }

bool CObjectPathSet::Fill(OBJECTPATH** array, int32_t count, bool freeArray) {
    clear();
    if (count == 0) return true;
    if (!array || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        // A duplicate that memory did not allow is one entry fewer, not a failure of the listing.
        if (array[i]) Add(DuplicateObjectPath(array[i]));
    }
    if (freeArray) FreeObjectPathArray(array, count);
    return true;
}

bool CObjectPathSet::Add(OBJECTPATH* record) {
    if (ObjectPathSize(record) == 0) return false;
    std::optional<std::string> key = keyOf(*record);
    bool taken = false;
    try {
        if (key) taken = records_.try_emplace(std::move(*key), record).second;
    } catch (...) {
        FreeObjectPath(record);
        throw;
    }
    if (!taken) FreeObjectPath(record);
    return taken;
}

OBJECTPATH* CObjectPathSet::First() {
    walk_.clear();
    cursor_ = 0;
    if (records_.empty()) return nullptr;
    walk_.reserve(records_.size());
    for (const auto& entry : records_) walk_.push_back(entry.second);
    // Stable over key order, so that entries of equal Order come in the order of their keys.
    std::stable_sort(walk_.begin(), walk_.end(),
                     [](const OBJECTPATH* a, const OBJECTPATH* b) { return a->Order < b->Order; });
    cursor_ = 1;
    return walk_.front();
}

OBJECTPATH* CObjectPathSet::Next() {
    if (cursor_ >= walk_.size()) return nullptr;
    return walk_[cursor_++];
}

OBJECTPATH** CObjectPathSet::ExportArray(int32_t* count) const {
    if (count) *count = 0;
    if (records_.empty()) return nullptr;
    const auto n = static_cast<int32_t>(records_.size());
    auto** array = static_cast<OBJECTPATH**>(CoTaskMemAlloc(sizeof(OBJECTPATH*) * records_.size()));
    if (!array) return nullptr;
    std::memset(array, 0, sizeof(OBJECTPATH*) * records_.size());
    int32_t i = 0;
    for (const auto& entry : records_) {
        // All or nothing: a caller walking `count` entries never meets a hole.
        array[i] = DuplicateObjectPath(entry.second);
        if (!array[i]) {
            FreeObjectPathArray(array, i);
            return nullptr;
        }
        ++i;
    }
    if (count) *count = n;
    return array;
}

void CObjectPathSet::clear() {
    // The walk holds the same records: it ends with them, so Next never hands out a freed one.
    walk_.clear();
    cursor_ = 0;
    for (auto& entry : records_) FreeObjectPath(entry.second);
    records_.clear();
}

}  // namespace dirclient
