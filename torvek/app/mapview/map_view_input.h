#pragma once
// What the map view makes of the keyboard, and the text of its print and status templates. Kept
// apart from the view so that the control-free rules can be checked on their own.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace torvek {

// One step of keyboard scrolling, in pixels.
inline constexpr int32_t kKeyScrollStep = 24;

struct ScrollOffset {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScrollOffset&) const = default;
};

// The pixel offset of a scroll direction 0 to 7, clockwise from up; false (offset untouched) for
// any other direction.
bool ScrollDirectionOffset(int32_t direction, ScrollOffset& offset);

enum class MapKeyAction { None, Scroll, ScaleUp, ScaleDown };

struct MapKeyCommand {
    MapKeyAction action = MapKeyAction::None;
    int32_t direction = -1;  // with Scroll only
    bool operator==(const MapKeyCommand&) const = default;
};

// The command of a key press: a Qt key code and whether it came from the numeric keypad. Arrows
// scroll wherever they come from; digits scroll only from the keypad (the digit row types text).
MapKeyCommand MapKeyCommandOf(int qtKey, bool keypad);

// Replaces the first occurrence of token in text with value; text without the token is unchanged.
void ReplaceFirst(std::string& text, std::string_view token, std::string_view value);

// What the template tokens stand for at one moment.
struct PrintTemplateValues {
    std::string centre;     // %c: longitude text, one blank, latitude text
    std::string scaleName;  // %s
    std::string landName;   // %l: empty when the control knows no place name
    std::tm now{};          // %d "YYYY/MM/DD " and %t "HH:MM:SS ", each with a trailing blank
};

// Expands %c, %s, %l, %d and %t in that order, each at its first occurrence only; an empty
// template gives an empty text.
std::string ExpandPrintTemplate(std::string_view templateText, const PrintTemplateValues& values);

}  // namespace torvek
