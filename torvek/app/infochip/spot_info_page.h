#pragma once
// The spot-information page: the spots the user points at (one spot, a list of them, or a view's
// place) as a small HTML page for the info-chip pane. One spot gives its name, position with a map
// link, mesh code, postal and contact data, description, genre, area or length and highway
// facility icons; several give their count and the totals of their areas and lengths. Every value
// is read by name through the spot's property bag, so any object with a bag can be shown.
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>
#include <optional>
#include <string>

namespace com {
struct IPropertyBag;
}  // namespace com

namespace spotdir {
struct ISpotCodeInfo;
}  // namespace spotdir

namespace torvek {

inline constexpr const char* kEmptyDirectoryProgId = spotdirs::kEmptyDirectoryProgId;
inline constexpr const char* kObjectCollectionProgId = "qRC.Cartix.Core.ObjectCollection.5";

class CSpotInfoPage {
public:
    // Takes the genre names from EmptyDir; throws com::OleException when it cannot be made.
    CSpotInfoPage();
    // The genre names from the object given (null: no genre rows).
    explicit CSpotInfoPage(com::Ptr<spotdir::ISpotCodeInfo> genreCodes);
    virtual ~CSpotInfoPage();
    CSpotInfoPage(const CSpotInfoPage&) = delete;
    CSpotInfoPage& operator=(const CSpotInfoPage&) = delete;

    // A spot, a spot collection or an array of spots, and the scale denominator that measures spots
    // without a stored area or length (0: none). Throws com::OleException when the copy fails.
    virtual void SetSpots(const com::VARIANT& spots, int32_t realScale);
    // The page; empty when there is nothing to show or anything failed. The icons are looked up
    // under imageFolder ("." without one).
    virtual std::string GetHtml(const char* imageFolder = nullptr);

    // The texts of the page, exposed for their own tests.
    // "約 %d 平方メートル" below a square kilometre, else tenths of square kilometres.
    static std::string AreaText(double squareMetres);
    // "約 %d メートル" below a kilometre, else tenths of kilometres.
    static std::string LengthText(double metres);
    // The icon block for a "HighwayCode" text; empty for a code without facility bits.
    static std::string HighwayFacilityIcons(const std::string& code, const std::string& folder);
    // The second-level regional mesh code of a position (1/256 arc-second), read from the position's
    // texts, so it is that of the position rounded to a tenth of a second; none when the texts
    // cannot be read back.
    static std::optional<int32_t> MeshCode(int32_t longitude, int32_t latitude);

private:
    std::string BuildSinglePage(com::IPropertyBag* bag, const std::string& folder) const;
    std::string BuildMultiplePage(com::IUnknown* collection) const;
    std::optional<std::string> GenreName(com::IPropertyBag* bag) const;
    // Stored "Surface"/"Distance", else measured at the real scale for a figure; none for no value.
    std::optional<double> Measure(com::IPropertyBag* bag, const char* stored, const char* method) const;

    com::Variant spots_;
    int32_t realScale_ = 0;
    com::Ptr<spotdir::ISpotCodeInfo> genreCodes_;
};

}  // namespace torvek
