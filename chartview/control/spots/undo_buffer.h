#pragma once
// The map control's undo buffer: a bounded stack of entries, each the kind of change, the spot it
// was made to and a copy of that spot as it was before. The oldest entries are dropped when it is
// full; a size of 0 keeps nothing (a host that does its own undo switches the buffer off that way).
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace chartview {

struct UndoEntry {
    int32_t type = 0;                 // lumvixUndoTypes: new, modify or delete
    com::Ptr<com::IDispatch> spot;    // the spot made, changed or deleted
    com::Ptr<com::IDispatch> before;  // a copy of it before the change (null for a new spot)
};

class UndoBuffer {
public:
    // NavPilot adds and deletes spots at every position fix without ever sizing the buffer, so a
    // fresh control keeps only a few steps.
    static constexpr int16_t kDefaultCapacity = 16;

    int16_t capacity() const { return capacity_; }
    // A negative size is taken as 0; entries beyond the new size are dropped, oldest first.
    void setCapacity(int16_t capacity);
    // Whether a pushed entry would be kept (callers skip copying spots when not).
    bool keeps() const { return capacity_ > 0; }
    void push(UndoEntry entry);
    // The newest entry, taken out of the buffer.
    std::optional<UndoEntry> pop();
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    // The spot a host recorded before changing it, with its copy, until the host completes the entry.
    struct Source {
        com::Ptr<com::IDispatch> spot;
        com::Ptr<com::IDispatch> copy;
    };
    void setSource(Source source) { source_ = std::move(source); }
    void clearSource() { source_.reset(); }
    const std::optional<Source>& source() const { return source_; }

private:
    void trim();

    int16_t capacity_ = kDefaultCapacity;
    std::deque<UndoEntry> entries_;  // oldest first
    std::optional<Source> source_;
};

}  // namespace chartview
