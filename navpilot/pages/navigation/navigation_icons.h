#pragma once
// The scroll arrows of the navigation list pages, icons 521 (down, "▽") and 522 (up, "△"), 32 x 32:
// a broad arrow head and the bar the list stops at, in one colour on a transparent ground, as the
// transparent buttons draw an image in their text colour.
#include <cstdint>

class QImage;

namespace navpilot {

inline constexpr int32_t kScrollDownIcon = 521;
inline constexpr int32_t kScrollUpIcon = 522;

// The icon's image, made once and kept for the run (the buttons borrow it); null for any other id.
const QImage* NavigationIcon(int32_t id);

}  // namespace navpilot
