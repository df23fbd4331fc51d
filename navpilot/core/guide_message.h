#pragma once
// The one line of guidance text the driving screen shows: for 5 seconds after a guidance event the
// event's text, otherwise the text of the guide state. The frame hands it every event (after the
// state), and passes it the timers that are not the frame's own; when OnTimer answers true the
// display has ended and the frame refreshes the current page.
//
// The display timer runs on the frame's timer source under the id kGuideMessageTimerId; when it
// fires it is delivered to the frame's timer handler as that id, as every timer of the frame is.
// Texts are UTF-8. GUI thread only.
#include "navpilot/core/timer_source.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace navpilot {

inline constexpr int kGuideMessageTimerId = 1433;
inline constexpr std::chrono::milliseconds kGuideMessageDisplay{5000};

class CGuideMessage {
public:
    CGuideMessage() = default;
    CGuideMessage(const CGuideMessage&) = delete;
    CGuideMessage& operator=(const CGuideMessage&) = delete;
    ~CGuideMessage();

    // The frame's timer source (borrowed) and its timer handler, which gets the id when the timer
    // fires; without a handler the timer goes to OnTimer directly. Before this is set an event is
    // shown until OnTimer ends it.
    void SetWindow(TimerSource* timers, std::function<void(int timerId)> timerHandler = {});

    // Shows the event's text for the full display time, replacing an event being shown.
    void ShowEvent(int32_t code);
    // Ends the display for the display timer's id (true); any other id changes nothing (false).
    bool OnTimer(int timerId);
    // The state whose text shows when no event does; an event being shown stays.
    void SetState(int32_t state) { stateCode = state; }
    // While the receiver sends nothing at all (a pulled cable) the line says so in place of the
    // state's text; an event being shown stays.
    void SetReceiverSilent(bool silent) { receiverSilent = silent; }
    bool IsReceiverSilent() const { return receiverSilent; }
    // The event's text while one is shown, else the state's; empty for a code without a text.
    std::string GetText() const;

    // The texts themselves (empty outside 1 to 14, respectively 0 to 5).
    static std::string EventText(int32_t code);
    static std::string StateText(int32_t state);

private:
    TimerSource* timers = nullptr;
    std::function<void(int)> timerHandler;
    bool showingEvent = false;
    int32_t eventCode = 0;
    int32_t stateCode = 0;
    bool receiverSilent = false;
};

inline constexpr const char* kReceiverSilentText = "ＧＰＳ受信機からデータが届きません。";

}  // namespace navpilot
