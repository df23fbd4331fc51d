#pragma once
// The commands the map view takes while it is the frame's active view: scale, display, drawing
// tools, spot styles, text format, home and the map picture. The frame's menus and bars send these
// numbers; the font boxes, the zoom slider, the figure button and page setup keep the numbers the
// frame's bars already name (frame_bars.h).

namespace torvek {

// Scale levels 0 (least detailed) to 11, one command each, in order.
inline constexpr unsigned kCmdScaleLevelFirst = 32793;
inline constexpr unsigned kCmdScaleLevelLast = 32804;
inline constexpr unsigned kCmdScaleDown = 32933;
inline constexpr unsigned kCmdScaleUp = 32934;

// The map's look.
inline constexpr unsigned kCmdDisplayPlain = 32805;
inline constexpr unsigned kCmdDisplayRelief = 32806;
inline constexpr unsigned kCmdDisplayMono = 32807;
inline constexpr unsigned kCmdShowSpots = 32816;
inline constexpr unsigned kCmdShowSpotLabels = 32817;
inline constexpr unsigned kCmdShowFigures = 32818;
// Spot label sizes, largest first: the label font index is the command less the first.
inline constexpr unsigned kCmdLabelSizeFirst = 32819;
inline constexpr unsigned kCmdLabelSizeLast = 32823;
inline constexpr unsigned kCmdDisplaySettings = 32824;

// The map's picture on the clipboard: the whole control, or an area the user drags first.
inline constexpr unsigned kCmdCopyMap = 32791;
inline constexpr unsigned kCmdSelectMapArea = 32792;

// Drawing tools.
inline constexpr unsigned kCmdToolSelect = 32881;
inline constexpr unsigned kCmdToolLine = 32885;
inline constexpr unsigned kCmdToolRectangle = 32886;
inline constexpr unsigned kCmdToolEllipse = 32887;
inline constexpr unsigned kCmdToolPolyline = 32888;
inline constexpr unsigned kCmdToolPolygon = 32889;
inline constexpr unsigned kCmdToolTextBox = 32890;
inline constexpr unsigned kCmdToolArrowTextBox = 32891;
inline constexpr unsigned kCmdToolNewRoute = 32919;

// Spot styles, each through its picker pop-up.
inline constexpr unsigned kCmdLineColor = 32896;
inline constexpr unsigned kCmdFillColor = 32897;
inline constexpr unsigned kCmdTextColor = 32898;
inline constexpr unsigned kCmdFillPattern = 32899;
inline constexpr unsigned kCmdLineWidth = 32900;

// Text format.
inline constexpr unsigned kCmdBold = 32903;
inline constexpr unsigned kCmdItalic = 32904;
inline constexpr unsigned kCmdUnderline = 32905;
inline constexpr unsigned kCmdAlignLeft = 32906;
inline constexpr unsigned kCmdAlignCenter = 32907;
inline constexpr unsigned kCmdAlignRight = 32908;

// The map centre becomes the home position, after a question.
inline constexpr unsigned kCmdSetHome = 32828;

// What the home question asks.
inline constexpr const char* kSetHomeQuestion = "この場所(地図の中心地点)を、ホームにしますか？";

}  // namespace torvek
