#pragma once
// The pages and pictures the info-chip pane shows from the program itself: its background page
// "bg.html", the tiled background picture "bg.gif" and the highway facility icons "F3F0.ICO" to
// "F3FC.ICO" the spot-information page names (the pictures torvek/facility-F3F0 to -F3FC).
#include <QByteArray>
#include <QString>

#include <optional>

namespace torvek {

inline constexpr const char* kInfoChipPageName = "bg.html";
inline constexpr const char* kInfoChipBackgroundName = "bg.gif";

// The resource of that name (letter case ignored, a leading "./" or "/" dropped); none for a name
// the program does not hold.
std::optional<QByteArray> InfoChipResource(const QString& name);

}  // namespace torvek
