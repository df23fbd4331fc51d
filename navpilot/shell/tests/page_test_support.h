#pragma once
// What the page tests share: a receiver that collects the page messages posted to it.
#include "navpilot/shell/page_message.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

namespace navpilot_test {

struct Received {
    int type;
    int32_t kind;
    std::unique_ptr<navpilot::PageMessage> record;
};

class Receiver : public QObject {
public:
    std::vector<Received> messages;
    // Delivers what was posted to this receiver so far.
    std::vector<Received>& drain() {
        QCoreApplication::sendPostedEvents(this, 0);
        return messages;
    }

protected:
    bool event(QEvent* e) override {
        if (auto* m = dynamic_cast<navpilot::PageMessageEvent*>(e)) {
            messages.push_back({static_cast<int>(e->type()), m->kind(), m->takeRecord()});
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace navpilot_test
