#pragma once
// Page messages: how a page asks the frame for a page switch and how its worker reports. Each one is
// a queued event posted to the frame's receiver, of the type the page manager gives (by default
// kPageMessage), carrying its kind and a record the receiver owns once the event is delivered.
#include "navpilot/shell/page_transition_data.h"

#include <QEvent>

#include <cstdint>
#include <memory>
#include <string>

namespace navpilot {

class CPageView;

// The frame's private message number for page messages (above QEvent::User).
inline constexpr int kPageMessage = 0x4C9;

enum PageMessageKind : int32_t {
    kPageGoBack = 0,
    kPageGoTo = 1,
    kPageReturnToMark = 2,
    kPageUserMessage = 3,
    kPageWorkDone = 4,
    kPageWorkCanceled = 5,
};

// Which job a worker's report belongs to: the page that started it and the page's job number
// (from 1). The page manager hands a report only to that page, while it is current and the job is
// its latest (CPageView::IsLatestWork).
struct WorkToken {
    const CPageView* page = nullptr;
    uint64_t job = 0;
};

struct PageMessage {
    std::string target;        // the page to go to (kind 1)
    CPageTransitionData data;  // the incoming data (kind 1) or the user message (kind 3)
    WorkToken token;           // the job (kinds 4 and 5)
};

class PageMessageEvent : public QEvent {
public:
    PageMessageEvent(int type, int32_t kind, std::unique_ptr<PageMessage> record)
        : QEvent(static_cast<QEvent::Type>(type)), kind_(kind), record_(std::move(record)) {}
    int32_t kind() const { return kind_; }
    const PageMessage& record() const { return *record_; }
    // Hands the record on (the receiver may keep it past the event).
    std::unique_ptr<PageMessage> takeRecord() { return std::move(record_); }

private:
    int32_t kind_;
    std::unique_ptr<PageMessage> record_;
};

}  // namespace navpilot
