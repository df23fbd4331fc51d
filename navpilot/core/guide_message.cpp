#include "navpilot/core/guide_message.h"

#include <utility>

namespace navpilot {

namespace {

// By event code; entry 0 is no event.
constexpr const char* kEventTexts[] = {
    "",
    "ルートが設定されました。",
    "ルート走行を開始しました。",
    "ルートから外れました。",
    "ルートに復帰しました。",
    "立寄地に到着しました。",
    "ルート走行を終了しました。",
    "測位不能になりました。",
    "測位可能になりました。",
    "ルートがクリアされました。",
    "左方向約３００ｍ手前です。",
    "左方向です。",
    "右方向約３００ｍ手前です。",
    "右方向です。",
    "ポイントを通過しました。",
};

// By guide state; the engine sets 0 to 4, 5 is for callers that need it.
constexpr const char* kStateTexts[] = {
    "ルート走行をしません。",
    "ルート走行を開始していません。",
    "ルート走行中です。",
    "ルートから外れています。",
    "ルート走行を終了しました。",
    "ルート走行ができません。",
};

template <std::size_t N>
std::string textAt(const char* const (&table)[N], int32_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= N) return {};
    return table[code];
}

}  // namespace

CGuideMessage::~CGuideMessage() {
    if (timers) timers->stop(kGuideMessageTimerId);
}

void CGuideMessage::SetWindow(TimerSource* source, std::function<void(int)> handler) {
    if (timers && timers != source) timers->stop(kGuideMessageTimerId);
    timers = source;
    timerHandler = std::move(handler);
}

void CGuideMessage::ShowEvent(int32_t code) {
    eventCode = code;
    showingEvent = true;
    if (!timers) return;
    timers->start(kGuideMessageTimerId, kGuideMessageDisplay, [this] {
        if (timerHandler) {
            timerHandler(kGuideMessageTimerId);
        } else {
            OnTimer(kGuideMessageTimerId);
        }
    });
}

bool CGuideMessage::OnTimer(int timerId) {
    if (timerId != kGuideMessageTimerId) return false;
    showingEvent = false;
    if (timers) timers->stop(kGuideMessageTimerId);
    eventCode = 0;
    return true;
}

std::string CGuideMessage::GetText() const {
    if (showingEvent) return EventText(eventCode);
    return receiverSilent ? kReceiverSilentText : StateText(stateCode);
}

std::string CGuideMessage::EventText(int32_t code) { return textAt(kEventTexts, code); }

std::string CGuideMessage::StateText(int32_t state) { return textAt(kStateTexts, state); }

}  // namespace navpilot
