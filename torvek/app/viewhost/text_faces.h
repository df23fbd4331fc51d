#pragma once
// The faces and sizes the map's texts can take, shared by the frame's font boxes and the map view.
#include <string>
#include <vector>

namespace torvek {

// The screen's scalable font families, without the vertical-writing "@" names, sorted.
std::vector<std::string> ScalableFontFamilies();
// The font-size list: "8" to "72".
std::vector<std::string> FontSizeTexts();
// The face the map's texts take when nothing else is set; the font-name box starts on its family.
inline constexpr const char* kDefaultTextFace = "ＭＳ Ｐゴシック";
// The installed family a face is drawn with: the face itself when installed, else its substitute
// (the Windows Japanese faces are drawn with the IPA fonts), else the desktop's fallback.
std::string InstalledFontFamily(const std::string& face);

}  // namespace torvek
