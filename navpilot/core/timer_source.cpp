/*
 * Keeps pending timers in a map by id and fires them from advance(), on the caller's stack.
 * start() fixes a due time against now_, which only advance() moves.
 */
#include "navpilot/core/timer_source.h"

#include "platform/framework/clock.h"

#include <algorithm>

namespace navpilot {

void ManualTimerSource::start(int id, std::chrono::milliseconds delay, std::function<void()> fire) {
    // A negative delay counts as zero, so no due time lies before now_. A restart takes a new
    // order number and so fires after timers already due at that moment.
    timers_[id] = Pending{now_ + std::max(delay, std::chrono::milliseconds{0}), started_++, std::move(fire)};
}

void ManualTimerSource::stop(int id) { timers_.erase(id); }

bool ManualTimerSource::isActive(int id) const { return timers_.count(id) != 0; }

void ManualTimerSource::advance(std::chrono::milliseconds step) {
    const auto end = now_ + step;
    // Searches afresh each round, since a handler may change the map. With a step of 100, a timer
    // due at 30 that restarts itself for 50 fires again at 80; its next, at 130, waits.
    for (;;) {
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > end) continue;
            if (earliest == timers_.end() || it->second.due < earliest->second.due ||
                (it->second.due == earliest->second.due && it->second.order < earliest->second.order))
                earliest = it;
        }
        if (earliest == timers_.end()) break;
        const auto due = earliest->second.due;
        // Both times move before the handler runs, so it sees its own due moment and its new
        // delays count from there.
        if (clock_) clock_->advance(due - now_);
        now_ = due;
        // Taken out before it runs: a single shot, and the handler may start the same id again.
        auto fire = std::move(earliest->second.fire);
        timers_.erase(earliest);
        if (fire) fire();
    }
    if (clock_) clock_->advance(end - now_);
    now_ = end;
}

}  // namespace navpilot
