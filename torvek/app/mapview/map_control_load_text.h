#pragma once
// The map control module's loader is shared with the other programs that host the control; Torvek
// words its failure its own way.
#include "programkit/map_control_library.h"

namespace torvek {

inline constexpr const char* kMapControlLoadFailedText = "地図ＯＣＸのＬｏａｄＬｉｂｒａｒｙに失敗しました";

}  // namespace torvek
