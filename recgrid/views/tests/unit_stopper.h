#pragma once
// Stops a command's unit of work midway, as a user's Cancel or a logout does: at every turn of the
// loop the unit lets through it looks for the unit's progress window, and once the window's bar has
// moved (the unit has changed rows) hands it to `stop`, once.
#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace recgrid_test {

class UnitStopper {
public:
    explicit UnitStopper(std::function<void(QWidget& progress)> stop) : stop_(std::move(stop)) {
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            if (stopped_) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                const auto* bar = w->findChild<QProgressBar*>("Progress1");
                if (w->objectName() != "ConvertProgress" || !w->isVisible() || !bar || bar->value() == 0) continue;
                stopped_ = true;
                stop_(*w);
                return;
            }
        });
        watch_.start(0);
    }
    bool stopped() const { return stopped_; }

private:
    std::function<void(QWidget&)> stop_;
    QTimer watch_;
    bool stopped_ = false;
};

}  // namespace recgrid_test
