#pragma once
// The system's word that it goes to sleep or has woken (the login manager's PrepareForSleep
// signal), handed on to a function. The bus delivers a signal only to a slot of a meta-object,
// so this one small class is made by the meta-object compiler; nothing else of the program is.
#include <QObject>

#include <functional>

namespace navpilot {

class SleepAnnouncementReceiver : public QObject {
    Q_OBJECT
public:
    // true: the sleep begins; false: the system woke again.
    std::function<void(bool sleeping)> sink;

public Q_SLOTS:
    void PrepareForSleep(bool sleeping) {
        if (sink) sink(sleeping);
    }
};

}  // namespace navpilot
