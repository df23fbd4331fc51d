// Spot objects from object blocks of the older map-object format (geostore/records/object_block.h lays
// out the block, geostore/records/tk_object.h the records). The block is borrowed with its length and
// checked whole before any record is read.
#include "chartview/exports/chartview_exports.h"
#include "chartview/spot_object.h"
#include "chartview/spot_shapes.h"
#include "geostore/records/object_block.h"
#include "geostore/records/route_block.h"
#include "geostore/shapes/mom_string.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/text/cp932.h"

#include <optional>
#include <vector>

namespace chartview {

// Declared ahead of its definition because textSpot, further up, already needs it to set
// properties on the spot it builds.
com::IDispatch* dispatchOf(const com::Ptr<SpotObject>& spot);

namespace {

// The drawing values of a record: its own optional fields, else the block's.
struct Style {
    // A field stays empty when neither the record nor the block carries the value. The matching
    // property is then not written, so the spot keeps whatever it was created with.
    std::optional<uint32_t> fore, back;
    std::optional<uint16_t> lineWidth;
};

// Each value falls back on its own. A record with only a fore colour keeps that colour and still
// takes the back colour and line width from the block, if the block has them.
Style styleOf(const CTKObject& record, const CTKObjectBlock& block) {
    Style s;
    if (record.HasForeColor()) s.fore = record.GetForeColor();
    else if (block.HasForeColor()) s.fore = block.GetForeColor();
    if (record.HasBackColor()) s.back = record.GetBackColor();
    else if (block.HasBackColor()) s.back = block.GetBackColor();
    if (record.HasLineWidth()) s.lineWidth = record.GetLineWidth();
    else if (block.HasLineWidth()) s.lineWidth = block.GetLineWidth();
    return s;
}

Positions positionsOf(const std::vector<CTKPoint256>& points) {
    Positions p;
    p.reserve(points.size());
    for (const CTKPoint256& pt : points) p.emplace_back(pt.x, pt.y);
    return p;
}

// The north-west and south-east corners of the record's rectangle.
std::optional<Positions> cornersOf(const CTKObject& record) {
    if (!record.HasRect()) return std::nullopt;
    int32_t west = 0, north = 0, east = 0, south = 0;
    record.GetRect(&west, &north, &east, &south);
    // The order matters to textSpot, which takes element 0, the north-west corner, as the text's
    // anchor.
    return Positions{{west, north}, {east, south}};
}

// The count is asked first to size the buffer, then the points are copied into it. A class without
// a point list, a count of zero or less, or a copy that delivers a different number gives no
// positions, and the caller then makes no spot for the record.
std::optional<Positions> pointsOf(const CTKObject& record) {
    int count = 0;
    switch (record.GetClass()) {
    case CTKObject::kPointSet: count = record.GetPolypointsPoints(); break;
    case CTKObject::kPolyline: count = record.GetPolylinePoints(); break;
    case CTKObject::kPolygon: count = record.GetPolygonPoints(); break;
    default: return std::nullopt;
    }
    if (count <= 0) return std::nullopt;
    std::vector<CTKPoint256> points(static_cast<size_t>(count));
    int copied = 0;
    switch (record.GetClass()) {
    case CTKObject::kPointSet: copied = record.GetPolypoints(points.data()); break;
    case CTKObject::kPolyline: copied = record.GetPolyline(points.data()); break;
    default: copied = record.GetPolygon(points.data()); break;
    }
    if (copied != count) return std::nullopt;
    return positionsOf(points);
}

// The nodes go through the same count-then-copy check as the points. Only x and y of each node
// survive, in stored order; whatever else the node holds does not reach the shape.
std::optional<Positions> routeNodesOf(const CTKObject& record) {
    CTKRouteBlock256 route;
    if (!record.GetRouteBlock(&route)) return std::nullopt;
    std::vector<CTKRouteNode256> nodes(route.GetNodeCount());
    if (nodes.empty() || route.GetNodes(nodes.data()) != static_cast<int>(nodes.size())) return std::nullopt;
    Positions p;
    for (const CTKRouteNode256& n : nodes) p.emplace_back(n.x, n.y);
    return p;
}

// Takes over the reference of a shape just made.
com::Ptr<SpotObject> newSpot(int32_t type, CMomObject* made) {
    // Adopting at once means the shape is released on each early return, including when
    // setMapObject refuses it. Only after success is the reference given up, as otherwise it would
    // be released here while the spot still relies on it.
    auto shape = com::Ptr<CMomObject>::adopt(made);
    if (!shape) return {};
    com::Ptr<SpotObject> spot = com::make<SpotObject>();
    if (com::FAILED(spot->setMapObject(type, shape.get()))) return {};
    shape.detach();  // the spot holds it now
    return spot;
}

com::Ptr<SpotObject> textSpot(const CTKObject& record, const Style& style) {
    auto corners = cornersOf(record);
    if (!corners) return {};
    std::vector<char> text(size_t{record.GetTextLength()} + 1);
    // Zero-filled so that a record without a face name leaves face[0] at 0, which is the test
    // below for keeping the default font's name.
    char face[CTKObject::kFaceNameBytes + 1] = {};
    uint16_t styleBits = 0, size = 0, placement = 0;
    record.GetText(text.data(), text.size(), &styleBits, &size, face, &placement);
    const std::string utf8 = record.GetTextUtf8();
    const int32_t x = (*corners)[0].first, y = (*corners)[0].second;
    // The line and both rectangles collapse onto the anchor: a rectangle at (1000, 2000) gives two
    // equal line points there and two boxes of size 0 by 0. Of the placement value only the low
    // four bits are passed on.
    auto* line = new CMomPointArray();
    line->Add(new CMomPoint256(x, y));
    line->Add(new CMomPoint256(x, y));
    const auto reference = com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(new CMomPoint256(x, y), new CMomSize256(0, 0), placement & 0x0F));
    const auto box = com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(new CMomPoint256(x, y), new CMomSize256(0, 0), placement & 0x0F));
    auto* shape =
        new CMomString(reference.get(), line, box.get(), utf8.c_str(), style.fore.value_or(0), placement & 0x0F);
    shape->SetArrowed(false);
    com::Ptr<SpotObject> spot = newSpot(lumvixObjectTextWithoutArrow, shape);
    if (!spot) return {};
    com::FontDescription font;
    // The module's default text font is the starting point, and adopt releases the reference the
    // call hands out. The record then replaces the name and size only if it has them, while italic
    // and weight are always taken from its style bits: 0x41 gives italic and weight 700.
    if (const auto d = com::Ptr<com::IUnknown>::adopt(GetDefaultTextFont())) {
        if (const auto disp = d.query<com::IDispatch>()) font = com::fontDescriptionOf(disp.get());
    }
    if (face[0]) font.name = text::cp932ToUtf8(face, u'?');
    // CY counts in ten-thousandths, so size 12 becomes 120000.
    if (size) font.size = com::CY{int64_t{size} * 10000};
    font.italic = (styleBits & 0x01) != 0;
    font.weight = (styleBits & 0x40) ? 700 : 400;
    spot->setTextFont(com::createFont(font));
    com::putProperty(dispatchOf(spot), spot::Text, utf8);
    if (style.fore) com::putProperty(dispatchOf(spot), spot::TextColor, static_cast<int32_t>(*style.fore & 0x00FFFFFF));
    return spot;
}

}  // namespace

// Adds no reference: the pointer is good only while the spot is held elsewhere.
com::IDispatch* dispatchOf(const com::Ptr<SpotObject>& spot) { return static_cast<ISpotObject*>(spot.get()); }

// Each record's spot, or null when it has none; nothing at all when a record has a class without
// spots (the block then gives no spots).
static std::optional<std::vector<com::Ptr<SpotObject>>> spotsOfBlock(const void* data, size_t bytes) {
    // The length is compared with the header size before the block object is built over the bytes,
    // so a short buffer is turned away before its header is looked at.
    if (!data || bytes < CTKObjectBlock::kDefaultHeaderSize) return std::nullopt;
    CTKObjectBlock block(const_cast<void*>(data), bytes);
    // Blocks with unit-relative positions are refused as well, since no unit is passed in to place
    // them by.
    if (!block.IsValid() || !block.IsAbsolute()) return std::nullopt;
    std::vector<com::Ptr<SpotObject>> spots;
    for (uint16_t i = 0; i < block.GetCount(); ++i) {
        CTKObject record = block.GetAt(i);
        // One invalid record discards the spots already gathered, unlike a record that merely
        // fails to convert, which is skipped further down.
        if (!record.IsValid()) return std::nullopt;
        const Style style = styleOf(record, block);
        com::Ptr<SpotObject> spot;
        switch (record.GetClass()) {
        case CTKObject::kPointSet:
            if (auto p = pointsOf(record)) spot = newSpot(lumvixObjectPolypoints, makeShape(lumvixObjectPolypoints, *p));
            break;
        case CTKObject::kPolyline:
            if (auto p = pointsOf(record)) spot = newSpot(lumvixObjectPolyline, makeShape(lumvixObjectPolyline, *p));
            break;
        case CTKObject::kPolygon:
            if (auto p = pointsOf(record)) spot = newSpot(lumvixObjectPolygon, makeShape(lumvixObjectPolygon, *p));
            break;
        case CTKObject::kRectangle:
            if (auto c = cornersOf(record)) spot = newSpot(lumvixObjectRectangle, makeShape(lumvixObjectRectangle, *c));
            break;
        case CTKObject::kEllipse:
            if (auto c = cornersOf(record)) spot = newSpot(lumvixObjectEllipse, makeShape(lumvixObjectEllipse, *c));
            break;
        case CTKObject::kRoute:
            if (auto p = routeNodesOf(record)) spot = newSpot(lumvixObjectRoute, makeShape(lumvixObjectRoute, *p));
            break;
        case CTKObject::kText:
            spot = textSpot(record, style);
            break;
        // A class without spots voids the whole block: a rectangle followed by a bitmap gives
        // nothing, not one rectangle.
        default:
            return std::nullopt;
        }
        // The record is left out rather than kept as a null entry, so the result can be shorter
        // than the block's count and positions in it are not record indexes.
        if (!spot) continue;
        com::IDispatch* d = dispatchOf(spot);
        // The top byte of a stored colour is masked off before it becomes a property. Text spots
        // pass here too, so their fore colour ends up as both TextColor and LineColor.
        if (style.fore) com::putProperty(d, spot::LineColor, static_cast<int32_t>(*style.fore & 0x00FFFFFF));
        if (style.back) com::putProperty(d, spot::BackColor, static_cast<int32_t>(*style.back & 0x00FFFFFF));
        if (style.lineWidth) com::putProperty(d, spot::DrawWidth, static_cast<int32_t>(*style.lineWidth));
        spots.push_back(std::move(spot));
    }
    return spots;
}

}  // namespace chartview

// Hosts call this through a C function pointer, so no exception may leave it; failures end as
// VT_EMPTY, the same answer as a block without convertible records.
com::VARIANT LoadTorvek2ObjectBlock(const void* block, size_t bytes) {
    com::VARIANT result{};
    result.vt = com::VT_EMPTY;
    try {
        auto spots = chartview::spotsOfBlock(block, bytes);
        if (!spots || spots->empty()) return result;
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots->size()));
        for (uint32_t i = 0; i < spots->size(); ++i)
            array.set(static_cast<int32_t>(i), com::Variant(chartview::dispatchOf((*spots)[i])));
        // Detaching moves the array into the result. Without it the temporary would free the array
        // at the end of this statement and the caller would receive a dead pointer.
        com::Variant(std::move(array)).detach(&result);
    } catch (...) {
        // A block whose spots cannot be read answers no array: the map shows no spots of it.
        com::VariantClear(&result);
    }
    return result;
}
