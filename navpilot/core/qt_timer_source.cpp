#include "navpilot/core/qt_timer_source.h"

#include <QTimer>

namespace navpilot {

QtTimerSource::QtTimerSource() = default;
QtTimerSource::~QtTimerSource() = default;

void QtTimerSource::start(int id, std::chrono::milliseconds delay, std::function<void()> fire) {
    auto& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
    }
    // One handler at a time: a restart replaces the one before.
    timer->disconnect();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    timer->start(delay);
}

void QtTimerSource::stop(int id) {
    const auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool QtTimerSource::isActive(int id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace navpilot
