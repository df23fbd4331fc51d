/*
 * Turns key presses into map commands and fills print templates, using plain values so no control
 * is needed. A key becomes an action with a direction number, and a second step turns that number
 * into a pixel offset. Template text gets its tokens replaced one after another from values the
 * caller has already gathered. Nothing here keeps state between calls.
 */
#include "torvek/app/mapview/map_view_input.h"

#include <Qt>

#include <array>

namespace torvek {

// The index is the direction number, so direction 1 (up and right) gives (24, -24); y grows
// downwards.
bool ScrollDirectionOffset(int32_t direction, ScrollOffset& offset) {
    constexpr int32_t s = kKeyScrollStep;
    static constexpr std::array<ScrollOffset, 8> kOffsets = {{
        {0, -s}, {s, -s}, {s, 0}, {s, s}, {0, s}, {-s, s}, {-s, 0}, {-s, -s},
    }};
    if (direction < 0 || direction >= static_cast<int32_t>(kOffsets.size()))
        return false;
    offset = kOffsets[static_cast<size_t>(direction)];
    return true;
}

MapKeyCommand MapKeyCommandOf(int qtKey, bool keypad) {
    auto scroll = [](int32_t direction) { return MapKeyCommand{MapKeyAction::Scroll, direction}; };
    switch (qtKey) {
        case Qt::Key_Up: return scroll(0);
        case Qt::Key_Right: return scroll(2);
        case Qt::Key_Down: return scroll(4);
        case Qt::Key_Left: return scroll(6);
        default: break;
    }
    // Keypad arrows were already taken above; from here digits and signs count only with the
    // keypad flag, so a plain 8 gives None.
    if (!keypad)
        return {};
    switch (qtKey) {
        case Qt::Key_8: return scroll(0);
        case Qt::Key_9: return scroll(1);
        case Qt::Key_6: return scroll(2);
        case Qt::Key_3: return scroll(3);
        case Qt::Key_2: return scroll(4);
        case Qt::Key_1: return scroll(5);
        case Qt::Key_4: return scroll(6);
        case Qt::Key_7: return scroll(7);
        case Qt::Key_Plus: return {MapKeyAction::ScaleUp, -1};
        case Qt::Key_Minus: return {MapKeyAction::ScaleDown, -1};
        default: return {};
    }
}

void ReplaceFirst(std::string& text, std::string_view token, std::string_view value) {
    // An empty token would be found at position 0 and put the value in front of the text.
    if (token.empty())
        return;
    const size_t at = text.find(token);
    if (at != std::string::npos)
        text.replace(at, token.size(), value);
}

std::string ExpandPrintTemplate(std::string_view templateText, const PrintTemplateValues& values) {
    std::string text(templateText);
    if (text.empty())
        return text;
    char date[32] = {};
    char time[32] = {};
    std::strftime(date, sizeof date, "%Y/%m/%d ", &values.now);
    std::strftime(time, sizeof time, "%H:%M:%S ", &values.now);
    ReplaceFirst(text, "%c", values.centre);
    ReplaceFirst(text, "%s", values.scaleName);
    ReplaceFirst(text, "%l", values.landName);
    ReplaceFirst(text, "%d", date);
    ReplaceFirst(text, "%t", time);
    return text;
}

}  // namespace torvek
