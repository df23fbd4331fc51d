// Turning a unit's record blocks into map objects: notes, road numbers, polylines, polygons and
// roads, each placed in the unit's rectangle.
#include "geofetch/source/tk2_mom_io.h"

#include "geofetch/tkcontrol/note_block.h"
#include "geostore/byte_order.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/relative_point.h"
#include "geostore/model/mom_set.h"
#include "geostore/mul_div.h"
#include "geostore/notes/mom_char.h"
#include "geostore/notes/mom_char_set.h"
#include "geostore/records/object_block.h"
#include "geostore/records/tk_object.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/road_polyline.h"
#include "geostore/shapes/stock_icon.h"
#include "geostore/tk_numeric.h"

#include <vector>

namespace {

// The grid of a note block's positions in its coarsest part, per unit side.
constexpr int kNoteGridWidth = 320;
constexpr int kNoteGridHeight = 240;

// The coordinates go in unconverted, so x and y must be counted in the same grid as extent; mixing
// a position from one grid with the extent of another would shift the object inside rect.
CMomRelativePoint* relativePoint(int32_t x, int32_t y, TKRelPoint extent, CMomRectangle* rect) {
    const CMomSize::DeviceSize size{extent.x, extent.y};
    return new CMomRelativePoint(x, y, 0, &size, rect);
}

}  // namespace

// Scales a position on the unit's own grid to map coordinates and adds the unit's corner. With
// origin.x 1000, size.x 640 and an extent of 320, x 160 gives 1000 + 160 * 640 / 320 = 1320.
CTKPoint256 CTK2MomIO::Placement::absolute(int32_t x, int32_t y, int32_t extentWidth, int32_t extentHeight) const {
    return CTKPoint256(origin.x + geostore::mulDivOrMinusOne(x, size.x, extentWidth),
                       origin.y + geostore::mulDivOrMinusOne(y, size.y, extentHeight));
}

// Several codes share a size where two ranges meet: 8, 9 and 10 all give 10, 14 to 16 give 14, and
// 22 to 24 give 20. The tests run upwards and each relies on the earlier ones having returned, so
// their order matters. From 29 on the code is the size itself.
int CTK2MomIO::NoteFontSize(int code) {
    if (code <= 8) return code + 2;
    if (code == 9) return 10;
    if (code <= 14) return code;
    if (code == 15) return 14;
    if (code <= 22) return code - 2;
    if (code == 23) return 20;
    if (code <= 28) return code - 4;
    return code;
}

// Classes 10 to 14 fold onto types 2 to 6, so class 10 and class 2 end up with the same type. The
// class keeps the difference elsewhere: CreateRoad still takes the paid flag and the object code
// from the unfolded number.
int32_t CTK2MomIO::RoadTypeOfClass(int roadClass) {
    if (roadClass >= 10 && roadClass <= 14) return roadClass - 8;
    return roadClass;
}

// The limit is lower than the range folded by RoadTypeOfClass: 8 and 9 count as paid too, but keep
// their own numbers as types.
bool CTK2MomIO::IsPaidClass(int roadClass) { return roadClass >= 8; }

// CreateRoad passes a two-bit field, so the default branch serves the values 2 and 3.
int32_t CTK2MomIO::RoadWidthOfClass(int widthClass) {
    switch (widthClass) {
    case 0:
        return 3000;
    case 1:
        return 5500;
    default:
        return 13000;
    }
}

// Walks the pieces of one note block and adds an object for each piece whose kind the requested
// type covers. The ratio of wanted level to data level picks how fine a part of the block is used;
// ratios 0, 1 and 3 fall to part 0.
void CTK2MomIO::CreateNote(CMomSet* set, const uint8_t* block, size_t length, const Placement& place, int ratio,
                           MapDataType type, bool level10) {
    TKNoteBlock notes;
    notes.opSetDataBlock(block, length);
    // The block's part 2 is its finest: it also serves units drawn at more than four times their
    // scale (a map that lacks every level near the wanted one is drawn from 1:12,500).
    const int part = ratio == 2 ? 1 : ratio >= 4 ? 2 : 0;
    notes.opSetUsingPart(part, level10);
    // Two grids are in play: this one comes from the block itself and is the one a text's edge
    // position is counted in, while the positions read per character use positionExtent below.
    const TKRelPoint noteExtent(static_cast<int16_t>(notes.opGetUnitWidth()),
                                static_cast<int16_t>(notes.opGetUnitHeight()));
    // The positions lie on the grid of the part asked for, whatever the ratio: 320 x 240 per unit
    // side in part 0, twice as fine in part 1, four times in part 2 (a coarser part used in place
    // of an empty one comes with its positions doubled onto the finer grid). A grid taken from the
    // ratio put the names of units drawn at 8 and 16 times their scale a half and a sixteenth of
    // their distances from the unit's corner, far from their roads.
    const int fineness = 1 << part;
    // Part 2 gives 1280 by 960, where (640, 480) is the same place as (160, 120) in part 0.
    const TKRelPoint positionExtent(static_cast<int16_t>(fineness * kNoteGridWidth),
                                    static_cast<int16_t>(fineness * kNoteGridHeight));
    const bool texts = type == AllData || type == NoteData;
    const bool marks = type == AllData || type == MarkData;
    for (int i = 0; i < notes.opGetNoteCount(); ++i) {
        const TKNotePeace piece = notes.opGetNotePeace(i);
        // One unusable piece is passed over without ending the walk, so the pieces after it still
        // appear.
        if (!piece.isValid()) continue;
        CMomObject* made = nullptr;
        switch (piece.opGetKind()) {
        case 0:
        case 1:
            if (texts) made = CreateNoteArrowed(piece, positionExtent, noteExtent, place);
            break;
        case 2:
            if (marks) made = CreateMark(piece, positionExtent, place);
            break;
        // Road numbers go with the marks: a request for NoteData alone leaves them out, and one
        // for MarkData includes them.
        case 3:
            if (marks) made = CreateNoteRoadNumber(piece, positionExtent, place);
            break;
        default:
            break;
        }
        // Still null for a kind that was not requested or is not handled here.
        if (made) set->Add(made);
    }
}

// Builds one character object per stored position, so the number of positions, not the length of
// the text, decides how many are made. The text is read alongside as a byte string.
CMomCharSet* CTK2MomIO::CreateNoteArrowed(const TKNotePeace& piece, TKRelPoint positionExtent, TKRelPoint noteExtent,
                                          const Placement& place) {
    const int count = piece.opGetPositionCount();
    const size_t bytes = 2 * static_cast<size_t>(count);
    // Room for two bytes per position, plus zeroed bytes so that looking one byte ahead at the end
    // stays inside the buffer. A longer text is cut at this room; a shorter one leaves zeros
    // behind it.
    std::vector<uint8_t> name(bytes + 33, 0);
    const std::string text = piece.opGetNameString();
    std::copy_n(text.begin(), std::min(text.size(), bytes), name.begin());
    name[bytes] = 0;

    auto* chars = new CMomCharSetArrowed();
    chars->AutoDelete(true);
    const int code = piece.opGetFontSize();
    // Code 0 is replaced by 10 before the mapping, which gives size 10 instead of the 2 that
    // NoteFontSize would return for it.
    chars->SetFontSize(NoteFontSize(code == 0 ? 10 : code));
    // The same low byte marks every character and the set as a whole. The arrow bit tested further
    // down lies above it and is not carried in the code.
    const uint32_t codeByte = static_cast<uint32_t>(piece.opGetNotationClass()) & 0xFF;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // Moves the position from the part's grid to the note's grid, so that the characters and
        // the edge position share one extent. With extents of 1280 and 320, position 640 becomes
        // 160.
        const int32_t x = geostore::mulDivOrMinusOne(piece.opGetDeviceXCoord(i), noteExtent.x, positionExtent.x);
        const int32_t y = geostore::mulDivOrMinusOne(piece.opGetDeviceYCoord(i), noteExtent.y, positionExtent.y);
        const uint8_t low = at < bytes ? name[at] : 0;
        const uint8_t high = at + 1 < name.size() ? name[at + 1] : 0;
        // The first byte of the text becomes the low half: the bytes 0x82 0xA0 give 0xA082.
        const uint16_t character = static_cast<uint16_t>(low | (high << 8));
        chars->Add(new CMomChar(relativePoint(x, y, noteExtent, place.rect), character, 17, codeByte));
        at += high != 0 ? 2 : 1;
    }
    const bool arrowed = (piece.opGetNotationClass() & 0x2000) != 0;
    // The edge position is already counted in noteExtent, so unlike the character positions it
    // goes in without rescaling.
    chars->SetEdgePosition(relativePoint(piece.opGetXPosition(), piece.opGetYPosition(), noteExtent, place.rect),
                           arrowed);
    // The qualified name picks the base class's SetCode, whatever the derived classes declare
    // under that name.
    chars->CMomObject::SetCode(codeByte);
    return chars;
}

// Needs just position 0, and leaves it on the position grid by passing that grid as the extent, so
// no rescaling takes place as it does for texts.
CMomCharSet* CTK2MomIO::CreateNoteRoadNumber(const TKNotePeace& piece, TKRelPoint positionExtent,
                                             const Placement& place) {
    auto* number = new CMomCharSetRoadNumber();
    number->AutoDelete(true);
    number->SetEdgePosition(
        relativePoint(piece.opGetDeviceXCoord(0), piece.opGetDeviceYCoord(0), positionExtent, place.rect), false);
    number->SetNumber(piece.opGetRoadNumber());
    const int kind = piece.opGetMarkCode();
    number->SetRoadType(kind);
    // These are the codes CreateRoad gives to roads of classes 2 and 4. With another kind the
    // number keeps the code it was constructed with.
    if (kind == 2 || kind == 3) number->CMomObject::SetCode(uint32_t{0x12});
    if (kind == 4 || kind == 5) number->CMomObject::SetCode(uint32_t{0x14});
    return number;
}

CMomObject* CTK2MomIO::CreateMark(const TKNotePeace& piece, TKRelPoint positionExtent, const Placement& place) {
    auto* icon = new CMomStockIcon(
        relativePoint(piece.opGetDeviceXCoord(0), piece.opGetDeviceYCoord(0), positionExtent, place.rect),
        piece.opGetMarkCode());
    icon->CMomObject::SetCode(static_cast<uint32_t>(piece.opGetNotationClass()) & 0xFF);
    return icon;
}

// Turns records of class 34 into polylines and of class 35 into polygons; other classes add
// nothing.
void CTK2MomIO::CreateObjectBlock(CMomSet* set, const uint8_t* block, size_t length, const Placement& place,
                                  uint32_t mask) {
    CTKObjectBlock objects(const_cast<uint8_t*>(block), length);
    if (!objects.IsValid() || objects.GetCount() == 0) return;
    // This default stays for an absolute block. createPolypoints applies the extent just to
    // records that are not absolute themselves.
    TKRelPoint extent(1280, 960);
    if (!objects.IsAbsolute()) extent = objects.GetUnitSize();
    for (uint16_t i = 0; i < objects.GetCount(); ++i) {
        const CTKObject record = objects.GetAt(i);
        CMomObject* made = nullptr;
        if (record.GetClass() == 34) made = CreatePolyline(record, extent, place, mask);
        else if (record.GetClass() == 35) made = CreatePolygon(record, extent, place, mask);
        if (made) set->Add(made);
    }
}

CMomObject* CTK2MomIO::CreatePolyline(const CTKObject& record, TKRelPoint extent, const Placement& place, uint32_t) {
    return createPolypoints(record, extent, place, false);
}

CMomObject* CTK2MomIO::CreatePolygon(const CTKObject& record, TKRelPoint extent, const Placement& place, uint32_t) {
    return createPolypoints(record, extent, place, true);
}

// Shared by polylines and polygons, which differ in the reader used, the least number of points
// and the class created. Null means the record yields no drawable shape, and the caller skips it.
CMomObject* CTK2MomIO::createPolypoints(const CTKObject& record, TKRelPoint extent, const Placement& place,
                                        bool polygon) {
    const int count = polygon ? record.GetPolygonPoints() : record.GetPolylinePoints();
    if (count < 2) return nullptr;
    std::vector<CTKPoint256> points(static_cast<size_t>(count));
    const int read = polygon ? record.GetPolygon(points.data()) : record.GetPolyline(points.data());
    if (read <= 0) return nullptr;
    // The reader may deliver fewer points than announced; without this the zero points left at the
    // end would be drawn as real ones.
    points.resize(std::min<size_t>(points.size(), static_cast<size_t>(read)));

    auto* array = new CMomPointArray();
    // The last point is this record's own: nothing is kept from one record to the next.
    bool any = false;
    CTKPoint256 last;
    for (const CTKPoint256& p : points) {
        const CTKPoint256 at = record.IsAbsolute() ? p : place.absolute(p.x, p.y, extent.x, extent.y);
        // Compared after scaling, since two different grid points can land on the same map point.
        // Just neighbours are compared, so a polygon whose last point repeats its first keeps
        // both.
        if (any && at.x == last.x && at.y == last.y) continue;
        array->Add(new CMomPoint256(at.x, at.y));
        last = at, any = true;
    }
    // Checked again because dropping repeats may have shortened the list: three points with two
    // equal neighbours leave two, enough for a line but not for a polygon. The array has no owner
    // yet here, so it is released by hand.
    if (array->GetSize() < (polygon ? 3 : 2)) {
        array->Release();
        return nullptr;
    }
    CMomObject* made = polygon ? static_cast<CMomObject*>(new CMomPolygon(array, record.GetDataCode()))
                               : static_cast<CMomObject*>(new CMomPolyline(array, record.GetDataCode()));
    return made;
}

// The block starts with a 28-byte header holding the road count, the width of a table entry, the
// table's offset and the grid size. Each table entry is the offset of a road from the start of the
// block. A road has 8 bytes of header, then 4 bytes per point.
void CTK2MomIO::CreateRoad(CMomSet* set, const uint8_t* block, size_t length, const Placement& place, uint32_t) {
    if (length < 28) return;
    const uint16_t count = geostore::readU16BE(block);
    const uint16_t width = geostore::readU16BE(block + 2);
    const size_t table = geostore::readU32BE(block + 4);
    const int32_t extentWidth = geostore::readU16BE(block + 24);
    const int32_t extentHeight = geostore::readU16BE(block + 26);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = table + i * width;
        if (width != 1 && width != 2 && width != 4) continue;
        // Comparing with what is left after entry avoids a sum that could wrap. Entries lie in
        // rising order, so once one is outside, the rest are too and the loop ends.
        if (entry > length || width > length - entry) break;
        const uint8_t* e = block + entry;
        const size_t offset = width == 1 ? e[0] : width == 2 ? geostore::readU16BE(e) : geostore::readU32BE(e);
        // A bad offset spoils just its own road; the next entry may point anywhere in the block,
        // so the loop goes on.
        if (offset > length || length - offset < 8) continue;
        const uint8_t* road = block + offset;
        const uint16_t flags = geostore::readU16BE(road);
        const size_t points = geostore::readU16BE(road + 4);
        if (points < 2 || points * 4 > length - offset - 8) continue;
        // The flags pack several fields: class in the top four bits, width in bits 6 and 7,
        // direction in bits 0 and 1. 0xA041 is class 10, hence type 2 and paid, with width 5500
        // and direction 1.
        const int roadClass = flags >> 12;
        auto* array = new CMomPointArray();
        for (size_t k = 0; k < points; ++k) {
            const uint16_t x = geostore::readU16BE(road + 8 + 4 * k);
            const uint16_t y = geostore::readU16BE(road + 10 + 4 * k);
            // The top bit of each coordinate is a separate flag handed to the point, so it must be
            // masked off before scaling: 0x8140 is coordinate 320 with the flag set.
            const CTKPoint256 at = place.absolute(x & 0x7FFF, y & 0x7FFF, extentWidth, extentHeight);
            auto* point = new CMomRoadPoint256(at.x, at.y, 0, RoadWidthOfClass((flags >> 6) & 3), 0,
                                               RoadTypeOfClass(roadClass), IsPaidClass(roadClass) ? 1 : 0, 0, 0,
                                               (x & 0x8000) ? 1 : 0, (y & 0x8000) ? 1 : 0);
            point->SetTrafficDirection(0, flags & 3);
            array->Add(point);
        }
        set->Add(new CMomRoadPolyline(array, 0x10u + static_cast<uint32_t>(roadClass)));
    }
}
