// The main program's link records over the tk links' text (appservices/tk_link.h).
#include "programkit/tk_url.h"

#include "chartview/shared/lls.h"

namespace torvek {

// The tk test comes first, so kUrlKindOtherTk is left for a tk link that is neither a map position
// nor a card.
int GetUrlKind(const std::string& text) {
    if (!tklink::IsTk(text)) return kUrlKindNotTk;
    if (tklink::IsMapPosition(text)) return kUrlKindMapPosition;
    if (tklink::IsCard(text)) return kUrlKindCard;
    return kUrlKindOtherTk;
}

namespace {
std::optional<tklink::MapPosition> positionOf(const std::string& url) {
    return tklink::IsMapPosition(url) ? tklink::ReadMapPosition(url) : std::nullopt;
}
}  // namespace

// position_ is read from the member url_, as the parameter has been moved from by then; this needs
// url_ declared before position_ in the class.
CTKUrl::CTKUrl(std::string title, std::string url)
    : title_(std::move(title)), url_(std::move(url)), position_(positionOf(url_)) {}

CTKUrl::CTKUrl(const chartview::CLls& shortcut)
    : CTKUrl(shortcut.GetName(), shortcut.GetLongitude(), shortcut.GetLatitude(), shortcut.GetRealScale()) {}

// The position is read back from the link just built, not copied from the arguments, so it agrees
// with the text.
CTKUrl::CTKUrl(std::string title, int32_t longitude, int32_t latitude, int32_t realScale)
    : title_(std::move(title)),
      url_(tklink::MapPositionLink(longitude, latitude, realScale)),
      position_(positionOf(url_)) {}

// position_ stays empty here, so SaveAsShortcut returns false for a card.
CTKUrl::CTKUrl(std::string title, int16_t type, int32_t record)
    : title_(std::move(title)), url_(tklink::CardLink(type, record)) {}

bool CTKUrl::SaveAsShortcut(const std::filesystem::path& path) const {
    if (!position_) return false;
    return chartview::CLls(position_->longitude, position_->latitude, position_->realScale, title_).SaveToFile(path);
}

// kUrlKindOtherTk (-1) takes the default, so GetDisplayName then gives "title ()".
std::string GetUrlKindName(int kind) {
    switch (kind) {
    case kUrlKindCard: return "カード";
    case kUrlKindMapPosition: return "地図";
    case kUrlKindNotTk: return "Ｗｅｂ";
    default: return {};
    }
}

}  // namespace torvek
