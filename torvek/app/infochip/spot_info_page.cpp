// Behaviour the page's callers leave open, decided here once:
// - Values taken from a spot are HTML-escaped where they are placed: spots come from web search
//   answers and shared databases, and the page is shown by the program itself.
// - A URL becomes a link only for http and https, a mail address a mailto link only when it holds
//   nothing but address characters; otherwise each is shown as plain text in a field row.
// - Arrays whose elements are neither IDispatch nor IUnknown pointers give an empty page.
// - A mesh code is made only when both position texts read back to a position.
// The fragments keep their historical spelling ("norwrap", the stray "</b>" of the mail row): pages
// and style sheets written against them match on them.
#include "torvek/app/infochip/spot_info_page.h"

#include "appservices/spot_directory.h"
#include "appservices/tk_link.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/coord_text.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerators.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/safearray.h"
#include "platform/text/ascii_case.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace torvek {
namespace {

// The page is put together in a fixed order: kFrameOpen, the title block, kBetweenTitleAndFields,
// the field rows, kFieldsClose, an optional row of icons, kFrameClose. The field rows rely on the
// inner table that the second fragment opens.
constexpr const char* kFrameOpen = "<center><table width=100%><tr><td>";
constexpr const char* kBetweenTitleAndFields = "</td></tr><tr><td><table cellpadding=4 cellspacing=2 width=100%>";
constexpr const char* kFieldsClose = "</table>";
constexpr const char* kFrameClose = "</td></tr></table></center>";

// Ties one bit of the "HighwayCode" number to its picture and to the text shown in the picture's
// place.
struct HighwayFacility {
    int bit;
    const char* icon;
    const char* name;
};

// Table order is display order, from bit 31 down to bit 19; lower bits have no entry and are
// ignored. The icon names have to match those InfoChipResource knows, or the pane shows no
// picture.
constexpr HighwayFacility kHighwayFacilities[] = {
    {31, "F3F0.ICO", "ガソリンスタンド"}, {30, "F3F1.ICO", "身障者用トイレ"}, {29, "F3F2.ICO", "レストラン"},
    {28, "F3F3.ICO", "おみやげ屋"},      {27, "F3F4.ICO", "休憩所"},         {26, "F3F5.ICO", "仮眠所"},
    {25, "F3F6.ICO", "案内所"},          {24, "F3F7.ICO", "シャワー"},       {23, "F3F8.ICO", "コインランドリー"},
    {22, "F3F9.ICO", "風呂"},            {21, "F3FA.ICO", "ファクシミリ"},   {20, "F3FB.ICO", "郵便ポスト"},
    {19, "F3FC.ICO", "キャッシュコーナー"},
};
// A line break follows this many icons.
constexpr int kIconsPerLine = 8;

// toHtmlEscaped leaves the apostrophe alone, but the rows put addresses into attributes quoted
// with apostrophes, so one inside a value would end the attribute early. It is therefore replaced
// as well.
std::string escaped(const std::string& text) {
    return QString::fromUtf8(text).toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")).toStdString();
}

// Both texts go in as they are, so the caller escapes them. An empty reading still leaves its line
// under the name.
std::string titleBlock(const std::string& name, const std::string& reading) {
    return "<table width=100% cellpadding=2><tr><td bgcolor=#666666 align=center valign=middle nowrap><b><font "
           "size=3 color=#ffffff>" +
           name + "</font></b><br><font size=1 color=#c0c0c0>" + reading + "</font></table>";
}

// Label and value are inserted unescaped: values from a spot have to pass through escaped() first,
// while labels and measures are the program's own texts.
std::string fieldRow(const std::string& label, const std::string& value) {
    return "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>" + label +
           "</font><td bgcolor=#e3e3e3 norwrap><font size=2>" + value + "</font>";
}

// The address appears twice, as the link target and as the visible text, so a single escaped form
// has to suit both places.
std::string linkRow(const std::string& label, const std::string& address) {
    return "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>" + label +
           "</font><td bgcolor=#e3e3e3 norwrap><a href='" + address + "' target='_new'><font size=2>" + address +
           "</font></a>";
}

std::string mailRow(const std::string& label, const std::string& address) {
    return "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>" + label +
           "</font></b><td bgcolor=#e3e3e3 norwrap><a href='mailto:" + address +
           "' target='_new'><font size=2>" + address + "</font></a>";
}

bool isWebAddress(const std::string& url) {
    const auto startsWith = [&](std::string_view scheme) {
        return url.size() >= scheme.size() && text::equalsIgnoreAsciiCase(std::string_view(url).substr(0, scheme.size()), scheme);
    };
    return startsWith("http://") || startsWith("https://");
}

// Letters, digits and the address punctuation, one "@" with text on both sides: nothing that could
// leave the attribute or the mailto address.
bool isMailAddress(const std::string& mail) {
    static constexpr std::string_view kPunctuation = ".!#$%*+-/=?^_{|}~";
    int ats = 0;
    for (char c : mail) {
        if (c == '@')
            ++ats;
        else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   kPunctuation.find(c) != std::string_view::npos))
            return false;
    }
    // For "a@b" the sign is at 1 and 2 differs from the size 3, so it passes; "@b" fails at
    // position 0, and "a@" because 1 + 1 equals its size. Without any sign the count test fails
    // first, and the position is not used.
    const std::size_t at = mail.find('@');
    return ats == 1 && at != 0 && at + 1 != mail.size();
}

// A missing bag, a missing property and a failed read all come back as the same empty variant, so
// the typed readers below need to handle only one case.
com::Variant readValue(com::IPropertyBag* bag, const char* name) {
    com::Variant value;
    if (!bag || com::FAILED(bag->Read(name, value.put(), nullptr)))
        return {};
    return value;
}

// A text property: present only with a non-empty text.
std::optional<std::string> readBagText(com::IPropertyBag* bag, const char* name) {
    // The conversion to text may throw for a value of an unsuitable type. Catching it here costs
    // the page only this row, whereas GetHtml would drop the whole page.
    try {
        const com::Variant value = readValue(bag, name);
        if (value.isEmpty())
            return std::nullopt;
        std::string text = value.toString();
        if (text.empty())
            return std::nullopt;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int32_t> readInt(com::IPropertyBag* bag, const char* name) {
    try {
        const com::Variant value = readValue(bag, name);
        if (value.isEmpty())
            return std::nullopt;
        return value.toInt32();
    } catch (...) {
        return std::nullopt;
    }
}

// A stored 0 counts as present here, unlike in readBagPosition. Measure relies on this: a stored 0
// keeps it from calling the spot's method.
std::optional<double> readDouble(com::IPropertyBag* bag, const char* name) {
    try {
        const com::Variant value = readValue(bag, name);
        if (value.isEmpty() || value.isNull())
            return std::nullopt;
        return value.toDouble();
    } catch (...) {
        return std::nullopt;
    }
}

// A point spot: no bag, no "Type" or "Type" 0.
bool isPointSpot(com::IPropertyBag* bag) {
    // A "Type" that cannot be read as a number also makes the spot a point, so such a spot still
    // shows its address and contact rows.
    const std::optional<int32_t> type = readInt(bag, "Type");
    return !type || *type == 0;
}

// A position value; 0 and what cannot be read count as absent.
std::optional<int32_t> readBagPosition(com::IPropertyBag* bag, const char* name) {
    const std::optional<int32_t> value = readInt(bag, name);
    if (!value || *value == 0)
        return std::nullopt;
    return value;
}

// "約 %d <unit>" below one big unit (n cut to tens), else "約 %d.%d <big unit>" in tenths.
std::string roundedMeasure(double value, int64_t bigUnit, const char* unit, const char* bigUnitName) {
    // Converting a double outside the range of int64_t is undefined, so the value is limited
    // first; infinities and NaN become 0.
    const double limited = std::isfinite(value) ? std::clamp(value, -9.0e15, 9.0e15) : 0.0;
    const int64_t n = static_cast<int64_t>(limited);
    char text[96];
    if (n < bigUnit) {
        // Digits are cut, not rounded: 987 metres read as 980. A negative value is below the big
        // unit too and so stays in the small one.
        std::snprintf(text, sizeof text, "約 %lld %s", static_cast<long long>(n / 10 * 10), unit);
    } else {
        // Counts tenths of the big unit. For 1234 metres with a big unit of 1000, q is 1234 / 100
        // = 12, shown as 1.2.
        const int64_t q = n / (bigUnit / 10);
        std::snprintf(text, sizeof text, "約 %lld.%lld %s", static_cast<long long>(q / 10),
                      static_cast<long long>(q % 10), bigUnitName);
    }
    return text;
}

// The leading decimal number of a text (sign allowed); 0 when there is none. Only the low 32 bits
// matter to the caller.
uint32_t leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    // Long digit strings may wrap around: unsigned arithmetic is modulo 2^64, which keeps the low
    // 32 bits right.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Codes written as signed or unsigned 32-bit numbers end in the same bits: "-2147483648" and
    // "2147483648" both give only bit 31.
    return static_cast<uint32_t>(negative ? 0 - value : value);
}

// The spots as one object: a pointer as it is, a one-element array its element, a longer array a
// new object collection of its elements; null for anything else.
com::Ptr<com::IUnknown> singleObject(const com::VARIANT& spots) {
    const com::VARTYPE vt = spots.vt;
    if (vt == com::VT_DISPATCH)
        return com::Ptr<com::IUnknown>(spots.pdispVal);
    if (vt == com::VT_UNKNOWN)
        return com::Ptr<com::IUnknown>(spots.punkVal);
    // With the array flag masked off, what remains is the element type. Arrays of other elements,
    // a null array pointer and arrays of more than one dimension end in a null object and so in an
    // empty page.
    const com::VARTYPE element = static_cast<com::VARTYPE>(vt & ~com::VT_ARRAY);
    if (!(vt & com::VT_ARRAY) || (element != com::VT_DISPATCH && element != com::VT_UNKNOWN) || !spots.parray ||
        com::SafeArrayGetDim(spots.parray) != 1)
        return {};
    const com::SafeArray array = com::SafeArray::copyOf(spots.parray);
    // A single selected spot is unwrapped, so it gets the full page of its properties and not a
    // sum over one spot.
    if (array.size() == 1)
        return array.at(array.lowerBound()).toUnknown();
    auto collection = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    // Counting runs from 0 and is added to the lower bound, since a SAFEARRAY need not start at 0.
    // An empty array skips the loop and gives an empty collection.
    for (uint32_t i = 0; i < array.size(); ++i) {
        const com::Ptr<com::IUnknown> item = array.at(array.lowerBound() + static_cast<int32_t>(i)).toUnknown();
        com::check(collection->AddTail(item.get()));
    }
    return com::Ptr<com::IUnknown>(collection.get());
}

}  // namespace

// If this throws, CInfoChipPane::Create catches it and returns false. The other constructor takes
// the directory from its caller; with a null one only the genre row is left out.
CSpotInfoPage::CSpotInfoPage() : genreCodes_(com::createInstance<spotdir::ISpotCodeInfo>(kEmptyDirectoryProgId)) {}

CSpotInfoPage::CSpotInfoPage(com::Ptr<spotdir::ISpotCodeInfo> genreCodes) : genreCodes_(std::move(genreCodes)) {}

CSpotInfoPage::~CSpotInfoPage() = default;

void CSpotInfoPage::SetSpots(const com::VARIANT& spots, int32_t realScale) {
    // Copied into a local first: if the copy fails and com::check throws, the former spots and
    // scale stay together unchanged.
    com::Variant copy;
    com::check(com::VariantCopy(copy.put(), &spots));
    spots_ = std::move(copy);
    realScale_ = realScale;
}

// Each call builds the page anew from the stored spots. Without a folder the pictures are named
// relative to ".", a form InfoChipResource accepts because it drops the leading "./".
std::string CSpotInfoPage::GetHtml(const char* imageFolder) {
    const std::string folder = imageFolder ? imageFolder : ".";
    try {
        const com::Ptr<com::IUnknown> object = singleObject(spots_);
        const com::Ptr<com::IPropertyBag> bag = object.query<com::IPropertyBag>();
        // The property bag is required before the kind of object is looked at, so a collection
        // that does not offer one gives an empty page too.
        if (!bag)
            return {};
        if (object.query<corebag::IObjectCollection>())
            return BuildMultiplePage(object.get());
        return BuildSinglePage(bag.get(), folder);
    } catch (...) {
        // A spot whose properties cannot be read shows no page.
        return {};
    }
}

// Builds the page of one spot by appending rows in display order; a property without a usable
// value leaves no row. Values are escaped at the point where they are placed.
std::string CSpotInfoPage::BuildSinglePage(com::IPropertyBag* bag, const std::string& folder) const {
    std::string page = kFrameOpen;
    // Without a name the title block is left out, even if there is a reading; the frame around it
    // stays.
    if (const std::optional<std::string> name = readBagText(bag, "Name"))
        page += titleBlock(escaped(*name), escaped(readBagText(bag, "NamePronounce").value_or("")));
    page += kBetweenTitleAndFields;

    const std::optional<int32_t> longitude = readBagPosition(bag, "Longitude");
    const std::optional<int32_t> latitude = readBagPosition(bag, "Latitude");
    // Both coordinates are needed, and 0 counts as none, so a spot with only one of them gets
    // neither the position row nor the mesh code.
    if (longitude && latitude) {
        // The same two texts feed the link and the visible text, so the place that opens agrees
        // with the one shown.
        const std::string lon = geostore::InternalFormatLongitude(*longitude);
        const std::string lat = geostore::InternalFormatLatitude(*latitude);
        const std::string link = tklink::MapPositionLinkOfTexts(lon, lat);
        page += "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>経度・緯度</font><td bgcolor=#e3e3e3 "
                "norwrap><a href='" +
                link + "'><font size=2>" + lon + " " + lat + "</font></a>";
        if (const std::optional<int32_t> mesh = MeshCode(*longitude, *latitude))
            page += fieldRow("メッシュコード", std::to_string(*mesh));
    }

    // Decides the rest of the page: a point shows address, contact and genre rows and perhaps
    // highway icons, any other spot its description and measures.
    const bool point = isPointSpot(bag);
    if (point) {
        const std::pair<const char*, const char*> fields[] = {
            {"ZipCode", "郵便番号"}, {"Address", "住所"}, {"AddressPronounce", "住所読み"},
            {"Tel", "電話番号"},     {"Fax", "FAX番号"},
        };
        for (const auto& [property, label] : fields)
            if (const std::optional<std::string> value = readBagText(bag, property))
                page += fieldRow(label, escaped(*value));
        if (const std::optional<std::string> url = readBagText(bag, "URL"))
            page += isWebAddress(*url) ? linkRow("URL", escaped(*url)) : fieldRow("URL", escaped(*url));
        // An accepted address goes in unescaped, which works only because isMailAddress lets
        // through no angle bracket, quote or ampersand. Widening its set of characters would mean
        // escaping here.
        if (const std::optional<std::string> mail = readBagText(bag, "Mail"))
            page += isMailAddress(*mail) ? mailRow("メールアドレス", *mail) : fieldRow("メールアドレス", escaped(*mail));
        if (const std::optional<std::string> description = readBagText(bag, "Description"))
            page += fieldRow("説明", escaped(*description));
        if (const std::optional<std::string> genre = GenreName(bag))
            page += fieldRow("ジャンル", escaped(*genre));
    } else {
        if (const std::optional<std::string> description = readBagText(bag, "Description"))
            page += fieldRow("説明", escaped(*description));
        // A scale of 0 drops both measures, even those stored in the bag that need no scale.
        if (realScale_ != 0) {
            if (const std::optional<double> area = Measure(bag, "Surface", "GetSurface"))
                page += fieldRow("面積", AreaText(*area));
            if (const std::optional<double> length = Measure(bag, "Distance", "GetDistance"))
                page += fieldRow("距離", LengthText(*length));
        }
    }
    page += kFieldsClose;

    if (point) {
        if (const std::optional<std::string> code = readBagText(bag, "HighwayCode"))
            page += "<tr><td>" + HighwayFacilityIcons(*code, folder) + "</td></tr>";
    }
    page += kFrameClose;
    return page;
}

// Adds up the area and length of all spots in the collection. Without a scale the result is an
// empty page, not just one without totals.
std::string CSpotInfoPage::BuildMultiplePage(com::IUnknown* collection) const {
    if (realScale_ == 0)
        return {};
    com::Ptr<corebag::IObjectCollection> list;
    com::check(collection->QueryInterface(corebag::IObjectCollection::iid, list.putVoid()));
    com::Ptr<com::IUnknown> enumObject;
    com::check(list->get__NewEnum(enumObject.put()));
    com::Ptr<com::IEnumUnknown> items;
    com::check(enumObject->QueryInterface(com::IEnumUnknown::iid, items.putVoid()));

    int32_t count = 0;
    double area = 0.0;
    double length = 0.0;
    for (;;) {
        com::Ptr<com::IUnknown> item;
        uint32_t fetched = 0;
        if (items->Next(1, item.put(), &fetched) != com::S_OK || fetched != 1)
            break;
        // Counted before the bag is asked for: an item without a property bag is part of the
        // number in the title but adds nothing to the totals.
        ++count;
        const com::Ptr<com::IPropertyBag> bag = item.query<com::IPropertyBag>();
        if (!bag)
            continue;
        // The raw values are summed and cut to their shown digits only once. Two lengths of 405
        // metres make 810, while adding the shown 400s would give 800.
        area += Measure(bag.get(), "Surface", "GetSurface").value_or(0.0);
        length += Measure(bag.get(), "Distance", "GetDistance").value_or(0.0);
    }

    std::string page = kFrameOpen;
    page += titleBlock(std::to_string(count) + " 個のスポット", "");
    page += kBetweenTitleAndFields;
    // A total of 0 leaves its row out, so a selection of points shows only the count.
    if (area != 0.0)
        page += fieldRow("面積の合計", AreaText(area));
    if (length != 0.0)
        page += fieldRow("距離の合計", LengthText(length));
    page += kFieldsClose;
    page += kFrameClose;
    return page;
}

std::optional<std::string> CSpotInfoPage::GenreName(com::IPropertyBag* bag) const {
    if (!genreCodes_)
        return std::nullopt;
    std::optional<std::string> code;
    // The first property with a text wins, in this order. If the directory has no name for that
    // code, the later properties are not tried and the row is left out.
    for (const char* property : {"TK99GenreCode", "TK99SearchGenreCode", "GenreCode"})
        if ((code = readBagText(bag, property))) break;
    if (!code)
        return std::nullopt;
    com::Bstr name;
    const com::Bstr codeText(*code);
    if (com::FAILED(genreCodes_->GetNameFromCode(codeText.get(), name.put())) || name.view().empty())
        return std::nullopt;
    return std::string(name.view());
}

// Prefers the value stored in the bag and otherwise calls the spot's own method through IDispatch
// with the current scale. Any failure on that way counts as no measure, so one bad spot does not
// spoil a page of many.
std::optional<double> CSpotInfoPage::Measure(com::IPropertyBag* bag, const char* stored, const char* method) const {
    if (const std::optional<double> value = readDouble(bag, stored))
        return value;
    try {
        com::Ptr<com::IDispatch> spot;
        if (com::FAILED(bag->QueryInterface(com::IDispatch::iid, spot.putVoid())) || !spot)
            return std::nullopt;
        // Points have no extent, so the method is not called for them. The type is read through
        // IDispatch here, and a failure to read it ends in the catch below.
        if (com::getProperty(spot.get(), com::dispidOf(spot.get(), "Type")).toInt32() == 0)
            return std::nullopt;
        const double value = com::call(spot.get(), com::dispidOf(spot.get(), method), realScale_).toDouble();
        // A computed 0 counts as no measure, so a single spot then has no such row; a stored 0 was
        // returned above and is shown.
        if (value == 0.0)
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::string CSpotInfoPage::AreaText(double squareMetres) {
    // From 1000000 square metres on, the text changes to square kilometres: 1560000 gives 15
    // tenths, shown as 1.5.
    return roundedMeasure(squareMetres, 1000000, "平方メートル", "平方キロメートル");
}

std::string CSpotInfoPage::LengthText(double metres) { return roundedMeasure(metres, 1000, "メートル", "キロメートル"); }

std::string CSpotInfoPage::HighwayFacilityIcons(const std::string& code, const std::string& folder) {
    // A code that does not begin with a number gives 0, and with it no table.
    const uint32_t bits = leadingNumber(code);
    if (bits == 0)
        return {};
    std::string icons;
    int shown = 0;
    for (const HighwayFacility& facility : kHighwayFacilities) {
        if (!(bits & (uint32_t{1} << facility.bit)))
            continue;
        icons += "<img src='" + folder + "/" + facility.icon + "' alt='" + facility.name + "'>";
        // The break comes once, after the eighth icon. The code "-1" sets every bit, so all 13
        // icons appear, eight on the first line and five on the second.
        if (++shown == kIconsPerLine)
            icons += "<br>";
    }
    return "<table><tr><td>" + icons + "</td></tr></table>";
}

std::optional<int32_t> CSpotInfoPage::MeshCode(int32_t longitude, int32_t latitude) {
    // Formatting and reading back brings the position to the precision of the texts the page
    // shows, so the code belongs to the displayed place. A result of 0 means the text did not give
    // a position.
    const int32_t lonValue = geostore::InternalConvertLongitude(geostore::InternalFormatLongitude(longitude).c_str());
    const int32_t latValue = geostore::InternalConvertLatitude(geostore::InternalFormatLatitude(latitude).c_str());
    if (lonValue == 0 || latValue == 0)
        return std::nullopt;
    // Positions are kept in 1/256 of an arc second; from here on the numbers are seconds.
    const double lon = lonValue / 256.0;
    const double lat = latValue / 256.0;
    // For 35°40' north and 139°45' east, lat is 128400 and lon 503100. Then a is floor(53.5) = 53
    // and b is 139 - 100 = 39. The rest in latitude, 128400 - 127200 = 1200, gives c = 4, and the
    // rest in longitude, 2700, gives d = 6. The result is 533946.
    const double a = std::floor(lat * 1.5 / 3600);
    const double b = std::floor(lon / 3600) - 100;
    const double c = std::floor((lat - a * 2400) / 300);
    const double d = std::floor((lon - (b + 100) * 3600) / 450);
    // The parts keep their own digits only while b lies between 0 and 99, that is for longitudes
    // from 100 to below 200 degrees; c and d stay between 0 and 7.
    return static_cast<int32_t>(a * 10000 + b * 100 + c * 10 + d);
}

}  // namespace torvek
