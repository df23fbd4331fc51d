/*
 * Builds a spot database through RecLib: user kinds with their icons, spot records, figures if
 * asked for, and a saved query each for spots and objects. makeSpotDb() makes the kinds first
 * because spots refer to their ids, and notes what it stores in the SpotDb that it returns once
 * the file is closed. makeFigure() supplies the drawn objects, through the making methods of the
 * spot object where it has them and otherwise by giving it a map object from mapObjectOf(). A
 * failure in a checked step ends the build with an exception.
 */
#include "testing/spotdb/spot_db.h"

#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/framework/little_endian.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace torvek_testing {

namespace {

void check(reclib::Result r, const char* what) {
    if (r != reclib::kOk) throw std::runtime_error(std::string("spot database fixture: ") + what);
}

// Names cycle through a few cities so that searches find several rows; keywords are RecLib's
// comma-terminated lists, one of them a longer keyword beginning with a shorter one.
constexpr const char* kCities[] = {"東京", "大阪", "札幌", "那覇"};
// Read with the same index as kCities: 13 goes with 東京, 27 with 大阪, 1 with 札幌 and 47 with 那覇.
// makeSpotDb() counts on four elements in each of these lists.
constexpr int32_t kPrefs[] = {13, 27, 1, 47};
constexpr const char* kKeywords[] = {"食事,", "買物,食事,", "食事処,", "観光,"};

// A kind added by the fixture; the colour is 0xRRGGBB, as solidIconImage() takes it.
struct UserKind {
    const char* name;
    const char* comment;
    uint32_t colour;
};
constexpr UserKind kUserKinds[] = {{"お店", "店舗を格納します", 0xC04020}, {"景勝地", "景色のよい所", 0x2080C0}};

// Each element is a variant holding an integer, so the array is one of variants and not of plain
// integers.
com::Variant int32s(std::vector<int32_t> values) {
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(values[i]));
    return com::Variant(std::move(array));
}

CMomPointArray* lineOf(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto* line = new CMomPointArray();
    line->AutoDelete(true);
    for (auto [x, y] : points) line->Add(new CMomPoint256(x, y));
    return line;
}

// Encodes the picture in memory, so the picture figures need no image file. png is declared before
// the buffer that writes into it and so outlives it.
std::vector<uint8_t> pngBytes() {
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png.begin(), png.end()};
}

// The map object of the kinds the spot object has no making method for; null for the others.
CMomObject* mapObjectOf(int32_t type) {
    switch (type) {
    case chartview::lumvixObjectRectangle:
        return new CMomRectangleObject(new CMomRectangle(new CMomPoint256(100, 900), new CMomSize256(700, 800), 0x20), 7);
    case chartview::lumvixObjectPolygon:
        return new CMomPolygon(lineOf({{0, 0}, {500, 0}, {500, 500}, {0, 500}}), 3);
    case chartview::lumvixObjectText:
    case chartview::lumvixObjectTextWithoutArrow: {
        // adopt() takes over the reference that comes with new, so both rectangles are let go when
        // this case ends, while the text goes out as a bare pointer for the caller to hand on.
        auto reference = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(20, 20), 0x11));
        auto box = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(60, 30), 0));
        auto* text = new CMomString(reference.get(), lineOf({{20, 20}, {60, 60}, {100, 100}}), box.get(), "注記",
                                    0x0000FF, 0x11);
        text->Relink();
        // The two text types differ only in this flag.
        text->SetArrowed(type == chartview::lumvixObjectText);
        return text;
    }
    case chartview::lumvixObjectPicture:
    case chartview::lumvixObjectFixedPicture: {
        const std::vector<uint8_t> png = pngBytes();
        auto* picture = new CMomBitmapHandler();
        const auto size = static_cast<uint32_t>(png.size());
        const bool loaded = type == chartview::lumvixObjectFixedPicture
                                ? picture->Load(new CMomPoint256(1000, 2000), png.data(), size, 0x20)
                                : picture->Load(new CMomPoint256(1000, 2000), 25000, png.data(), size, 0x20);
        // The half-made picture is released here because the caller sees only null, which
        // makeFigure() turns into an exception.
        if (!loaded) {
            picture->Release();
            return nullptr;
        }
        return picture;
    }
    default:
        return nullptr;
    }
}

// A figure of the type at 1/256 arc-second positions near Tokyo.
com::Ptr<com::IDispatch> makeFigure(int32_t type) {
    auto figure = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    if (!figure) throw std::runtime_error("spot database fixture: no spot object (ChartView32 not registered)");
    const int32_t x = 503'000'000, y = 128'000'000;
    // Two points as a flat list x, y, x, y: the second lies 5000 units further on both axes. The
    // four making methods below take the same list.
    const com::Variant twoPoints = int32s({x, y, x + 5000, y + 5000});
    bool made = false;
    switch (type) {
    case chartview::lumvixObjectEllipse:
        made = com::call(figure.get(), chartview::spot::CreateEllipse, twoPoints).toBool();
        break;
    case chartview::lumvixObjectPolyline:
        made = com::call(figure.get(), chartview::spot::CreatePolyline, twoPoints).toBool();
        break;
    case chartview::lumvixObjectPolypoints:
        made = com::call(figure.get(), chartview::spot::CreatePolypoints, twoPoints).toBool();
        break;
    case chartview::lumvixObjectRoute:
        made = com::call(figure.get(), chartview::spot::CreateRoute, twoPoints).toBool();
        break;
    default: {
        // The global lock is held while the map object is built and handed over, until the end of
        // this block.
        std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
        CMomObject* object = mapObjectOf(type);
        auto access = figure.query<chartview::ISpotObjectAccess>();
        // A type that mapObjectOf() does not know gives null, and a spot object without the access
        // interface does too; either leaves made false.
        made = object && access && access->setMapObject(type, object) == com::S_OK;
    }
    }
    if (!made) throw std::runtime_error("spot database fixture: figure of type " + std::to_string(type));
    return figure;
}

}  // namespace

std::vector<uint8_t> solidIconImage(uint32_t rgb) {
    constexpr int kSide = 16;
    constexpr size_t kHeader = 40, kPixels = kSide * kSide * 4, kMaskRow = 4;
    // 40 bytes of header, 16 * 16 * 4 = 1024 of pixels and 16 * 4 = 64 of mask make 1128. A mask
    // row needs only 16 bits but is padded to 4 bytes. Header fields not written below stay 0,
    // which among other things means uncompressed pixels.
    std::vector<uint8_t> b(kHeader + kPixels + kMaskRow * kSide, 0);
    framework::writeU32LE(&b[0], kHeader);
    framework::writeU32LE(&b[4], kSide);
    framework::writeU32LE(&b[8], 2 * kSide);  // colour and mask
    framework::writeU16LE(&b[12], 1);
    framework::writeU16LE(&b[14], 32);
    for (size_t i = 0; i < kSide * kSide; ++i) {
        uint8_t* p = &b[kHeader + 4 * i];
        // The bytes go blue, green, red, alpha, so 0xC04020 is stored as 20 40 C0 FF. All pixels
        // are alike, so the order of the rows does not matter.
        p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8), p[2] = static_cast<uint8_t>(rgb >> 16);
        p[3] = 0xFF;
    }
    return b;  // the mask stays 0: every pixel shown
}

SpotDb makeSpotDb(const std::string& path, const SpotDbSpec& spec) {
    reclib::CMWDBInterface c;
    check(c.CreateDB(path), "create");
    SpotDb db;
    db.path = path;
    reclib::CAttribTable& kinds = c.GetAttribTable();
    reclib::CIconTable& icons = c.GetIconTable();
    for (const UserKind& kind : kUserKinds) {
        check(icons.CreateIcon(solidIconImage(kind.colour)), "icon");
        uint32_t iconCount = 0;
        icons.GetIconNum(iconCount);
        int32_t iconId = 0;
        // The new icon's id is read back from the last index, which relies on the table adding
        // icons at its end.
        check(icons.GetIconID(iconCount - 1, iconId), "icon id");
        db.userIconIds.push_back(iconId);
        check(kinds.CreateAttrib(iconId, kind.name, kind.comment, 1, 0), "kind");
    }
    uint32_t kindCount = 0;
    kinds.GetAttribNum(kindCount);
    // Collects the id of each kind in the table, not just of the two made above, so the spots are
    // spread over any that a new database brings along too.
    for (uint32_t i = 0; i < kindCount; ++i) {
        int32_t id = 0;
        kinds.GetAttrib(i, id);
        db.kindIds.push_back(id);
    }
    for (int i = 0; i < spec.spotCount; ++i) {
        // Picks the built-in city, keyword and prefecture together: spot 5 has k = 1 and becomes
        // 大阪の店5 with prefecture 27.
        const int k = i % 4;
        SpotDbRow row;
        const auto n = static_cast<size_t>(i);
        // A list given in the spec replaces the built-in values and is cycled by its own length:
        // with three names, spot 4 gets names[1]. Lists of different lengths therefore drift
        // against each other.
        row.name = spec.names.empty() ? std::string(kCities[k]) + "の店" + std::to_string(i)
                                      : spec.names[n % spec.names.size()];
        row.keyword = spec.keywords.empty() ? std::string(kKeywords[k]) : spec.keywords[n % spec.keywords.size()];
        row.prefCode = spec.prefCodes.empty() ? kPrefs[k] : spec.prefCodes[n % spec.prefCodes.size()];
        row.kindId = db.kindIds[static_cast<size_t>(i) % db.kindIds.size()];
        // Only the first spot is locked.
        row.locked = i == 0;
        reclib::CMwdbSpotObject record;
        record.SetSpotObjType(reclib::kSpotRecord);
        record.SetAttribID(row.kindId);
        record.SetName(row.name);
        record.SetReading(spec.readings.empty() ? "みせ" + std::to_string(i) : spec.readings[n % spec.readings.size()]);
        record.SetKeyword(row.keyword);
        record.SetPrefCode(row.prefCode);
        const std::pair<int32_t, int32_t> at = spec.positions.empty()
                                                   ? std::pair(503'000'000 + i * 1000, 128'000'000 + i * 1000)
                                                   : spec.positions[n % spec.positions.size()];
        record.SetLongitude(at.first);
        record.SetLatitude(at.second);
        record.SetLockFlag(row.locked ? 1 : 0);
        // The row goes into the result after this call, which is given row.id to fill in; copied
        // earlier, it would lack the id.
        check(c.GetSpotTable().CreateRecord(row.id, reclib::kFullDetail, record.GetSpotObject(reclib::kFullDetail).get()),
              "spot");
        db.spots.push_back(row);
    }
    if (spec.figures) {
        for (size_t n = 0; n < std::size(kFigureTypes); ++n) {
            SpotDbFigure figure;
            figure.type = kFigureTypes[n];
            figure.name = "図形" + std::to_string(n);
            // Figures at even places take the keywords in turn, 0, 2, 4 and 6 getting the four
            // lists and 8 the first again. Those at odd places have none, and SetKeyword() is then
            // not called at all.
            figure.keyword = n % 2 == 0 ? kKeywords[n / 2 % 4] : "";
            reclib::CMwdbSpotObject record;
            record.SetSpotObjType(reclib::kObjectRecord);
            // detach() gives up the pointer's own reference, so releasing it is no longer up to
            // this function.
            record.SetObjDisp(makeFigure(figure.type).detach());
            record.SetName(figure.name);
            if (!figure.keyword.empty()) record.SetKeyword(figure.keyword);
            check(c.GetObjectTable().CreateRecord(figure.id, reclib::kFullDetail,
                                                  record.GetSpotObject(reclib::kFullDetail).get()),
                  "figure");
            db.figures.push_back(figure);
        }
    }
    // The search term is set first, then the query is created from it under its name; spots and
    // objects have separate query objects and name prefixes.
    check(c.GetUserSpotQuery().SetSearchTerm("name", 2, spec.spotQueryText), "spot query term");
    check(c.GetUserSpotQuery().CreateUserQuery("TKSpot/" + spec.spotQuery), "spot query");
    check(c.GetUserObjectQuery().SetSearchTerm("name", 2, spec.objectQueryText), "object query term");
    check(c.GetUserObjectQuery().CreateUserQuery("TKObject/" + spec.objectQuery), "object query");
    // Closing is checked like the other steps, so a SpotDb is returned only for a file that closed
    // without an error.
    check(c.CloseDB(), "close");
    return db;
}

}  // namespace torvek_testing
