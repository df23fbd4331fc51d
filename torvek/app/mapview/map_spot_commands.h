#pragma once
// The map view's commands on spots, routes and favourites, and its shortcut menu kept as data: the
// menu is built from these tables each time it shows, so its items take their state from the same
// update handlers as the frame's menus.
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/spot_change_messages.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace torvek {

// A spot's `Code` when it is a record of the user's database.
inline constexpr int32_t kSpotOfDatabase = 1;

// Registration of a new spot: at the map centre, and at the place the pointer last was.
inline constexpr unsigned kCmdSpotRegister = 32883;
inline constexpr unsigned kCmdSpotRegisterHere = 32957;
inline constexpr unsigned kCmdSpotProperties = 32882;
inline constexpr unsigned kCmdSpotLock = 32948;
inline constexpr unsigned kCmdSpotUnlock = 32949;
// Points of a line or area spot, at the node or side the last right click hit.
inline constexpr unsigned kCmdPointAdd = 32950;
inline constexpr unsigned kCmdPointDelete = 32951;
inline constexpr unsigned kCmdZOrderFront = 32892;
inline constexpr unsigned kCmdZOrderBack = 32893;
inline constexpr unsigned kCmdZOrderForward = 32894;
inline constexpr unsigned kCmdZOrderBackward = 32895;
// The first selected spot in the map, card or web view.
inline constexpr unsigned kCmdOpenSpotMap = 32946;
inline constexpr unsigned kCmdOpenSpotCard = 32945;
inline constexpr unsigned kCmdOpenSpotWeb = 32947;
inline constexpr unsigned kCmdRouteBar = 32884;
// A favourite of the map centre, and of the place the pointer last was: kCmdAddFavorite and
// kCmdAddFavoriteHere (frame_commands.h).

// A favourite's shortcut file that cannot be made is told as the web view tells one
// (kFavoriteNotWritten, programkit/favorites.h): the file and why.
// Written when the database does not take a spot made on the map (a full disk, a file that cannot
// be written), with the database's file and why (SpotNotStoredMessage): the map then shows what the
// database holds. A change of one it does not take, and a
// database opened for reading, are told in the words of spot_change_messages.h.
inline constexpr const char* kSpotNotStoredMessage = "スポットをデータベースに保存できませんでした。";

// ---- the shortcut menu
inline constexpr int kShortcutMenuId = 168;
// Its popups: the map alone, one spot selected, several spots selected.
inline constexpr int kShortcutPopupMap = 0;
inline constexpr int kShortcutPopupSpot = 1;
inline constexpr int kShortcutPopupSpots = 2;

// An entry of a popup: a command (id and text), a separator (no text), or a submenu (a text and
// entries of its own, id 0).
struct ShortcutMenuEntry {
    unsigned id = 0;
    std::string_view text;
    std::span<const ShortcutMenuEntry> submenu{};
};
struct ShortcutMenuPopup {
    std::string_view title;
    std::span<const ShortcutMenuEntry> entries;
};
// The three popups in order.
std::span<const ShortcutMenuPopup> ShortcutMenuPopups();
// The popup for a selection of this many spots.
int ShortcutPopupFor(int selectedCount);

// Runs a command's work: an error of the control, the engine or the route list shows its text in a
// message box and ends the command there.
void RunMapCommand(const std::function<void()>& work);

}  // namespace torvek
