#pragma once
// The frame's commands and control ids that views and panes name too: in their menus, in their
// routes, or to find a control of the frame's bars. One definition for every folder that names them.

namespace torvek {

// Navigation.
inline constexpr unsigned kCmdGoBack = 32825;
inline constexpr unsigned kCmdGoForward = 32826;
inline constexpr unsigned kCmdRefresh = 32814;
inline constexpr unsigned kCmdStop = 32815;
// The favourites list in the explorer bar.
inline constexpr unsigned kCmdFavoritesList = 32849;
// A favourite of what the view shows, and of the place the pointer last was (the page's menu).
inline constexpr unsigned kCmdAddFavorite = 32831;
inline constexpr unsigned kCmdAddFavoriteHere = 32956;

// Window ids that are protocol: commands posted by the bars' controls.
inline constexpr unsigned kCmdAddressGo = 59443;
inline constexpr unsigned kCmdFontName = 59444;
inline constexpr unsigned kCmdFontSize = 59445;
inline constexpr unsigned kZoomSliderId = 59446;
inline constexpr unsigned kCmdFormBox = 59447;

inline constexpr unsigned kCmdPageSetup = 57605;
inline constexpr unsigned kCmdPrint = 57607;
// The map's figure button.
inline constexpr unsigned kCmdShapes = 32913;

}  // namespace torvek
