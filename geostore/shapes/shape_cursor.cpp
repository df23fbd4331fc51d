/*
 * Keeps one process-wide cursor hook behind a mutex; ShowMomCursor calls a copy taken under the
 * lock, so the hook runs unlocked and may itself install another.
 */
#include "geostore/shapes/shape_cursor.h"

#include <mutex>

namespace {
std::mutex& cursorMutex() {
    static std::mutex m;
    return m;
}
MomCursorHook& cursorHook() {
    static MomCursorHook h;
    return h;
}
}  // namespace

void SetMomCursorHook(MomCursorHook hook) {
    std::lock_guard lock(cursorMutex());
    cursorHook() = std::move(hook);
}

MomCursorHook GetMomCursorHook() {
    std::lock_guard lock(cursorMutex());
    return cursorHook();
}

void geostore::ShowMomCursor(Qt::CursorShape shape) {
    if (MomCursorHook hook = GetMomCursorHook()) hook(shape);
}
