/*
 * Bounds the undo stack by trimming from the front after each push or resize, while pop takes from
 * the back.
 */
#include "chartview/control/spots/undo_buffer.h"

#include <algorithm>

namespace chartview {

void UndoBuffer::setCapacity(int16_t capacity) {
    capacity_ = std::max<int16_t>(capacity, 0);
    trim();
}

void UndoBuffer::push(UndoEntry entry) {
    if (capacity_ <= 0) return;
    entries_.push_back(std::move(entry));
    trim();
}

std::optional<UndoEntry> UndoBuffer::pop() {
    if (entries_.empty()) return std::nullopt;
    UndoEntry newest = std::move(entries_.back());
    entries_.pop_back();
    return newest;
}

// The cast relies on setCapacity clamping at 0: a negative capacity_ would turn into a huge size
// and nothing would be dropped.
void UndoBuffer::trim() {
    while (entries_.size() > static_cast<std::size_t>(capacity_)) entries_.pop_front();
}

}  // namespace chartview
