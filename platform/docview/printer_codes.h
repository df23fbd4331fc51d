#pragma once
// The printer codes page settings are kept in, as settings files, profiles and documents store
// them: one name per value. What a code is for a Qt printer lives with the programs that print.
#include <cstdint>

namespace docview {

inline constexpr int16_t kPaperA4 = 9;
inline constexpr int16_t kOrientationPortrait = 1;
inline constexpr int16_t kOrientationLandscape = 2;
// The paper source a page-setup dialog reads without a printer.
inline constexpr int16_t kPaperSourceManual = 4;

}  // namespace docview
