#pragma once
// NavPilot's resources by their numbers: the strings of the toolbar commands, the scale menu, the
// toolbar's pictures and the splash (drawn under platform/art/pictures/navpilot).
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navpilot {

// Commands of the main frame.
enum NavCommand : unsigned {
    ID_MODE_NAVIGATION = 32776,
    ID_MODE_RECORD = 32790,
    ID_MODE_CONFIGURATION = 32791,
    ID_MODE_ROUTE = 32805,
    ID_CHANGE_DISC = 1179,
    ID_SCALE = 1182,
    ID_SCALE_FIRST = 32793,  // the scale rows of the scale menu, 32793 to 32804
    ID_SCALE_LAST = 32804,
    ID_HELP_FINDER = 57670,
};

inline constexpr int IDR_MAINFRAME = 128;    // the main toolbar's button table
inline constexpr int IDB_TOOLBAR = 136;      // the toolbar's pictures
inline constexpr int IDB_TOOLBAR_HOT = 137;  // the same, under the mouse
inline constexpr int IDR_SCALE_MENU = 173;
inline constexpr int IDB_VEHICLE_MARKER = 147;  // the vehicle marker: 32 × 32
inline constexpr int kVehicleMarkerSize = 32;
inline constexpr int IDB_SPLASH = 169;  // the splash picture: 400 × 247, 256 colours
inline constexpr int kSplashWidth = 400;
inline constexpr int kSplashHeight = 247;
inline constexpr QRgb kToolBarMaskColour = 0xFFFF00FF;  // magenta: transparent in the toolbar pictures

struct MenuEntry {
    unsigned command;
    std::string text;
};

// The string of an id; none when the program has none.
std::optional<std::string> NavPilotString(unsigned id);
// The button table of a toolbar resource (0 for a separator); empty when there is none.
std::vector<unsigned> NavPilotToolBar(int id);
// The entries of a popup menu resource (IDR_MAINFRAME: the command menu); empty when there is none.
std::vector<MenuEntry> NavPilotMenu(int id);
// A bitmap resource; a null image when there is none.
QImage NavPilotBitmap(int id);
// A bitmap resource as a packed bitmap (header, colour table, rows); empty when there is none.
std::vector<uint8_t> NavPilotPackedBitmap(int id);

}  // namespace navpilot
