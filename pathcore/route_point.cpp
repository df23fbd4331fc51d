/*
 * Converts route points between 16-byte records and their unpacked form, and works on the unpacked
 * form. opDecode and opEncode use the same masks, so a change to one needs the matching change in
 * the other. opDecideNode turns a shape point into a node, and RemoveRepeatedPoints lets that node
 * flag decide which of two points at one place survives.
 */
#include "pathcore/route_point.h"

#include "geostore/byte_order.h"

TKRoutePoint TKRoutePoint::opDecode(const uint8_t* r) {
    TKRoutePoint p;
    p.x = geostore::readI32BE(r);
    p.y = geostore::readI32BE(r + 4);
    p.node = (r[8] & 0x80) != 0;
    p.modified = (r[8] & 0x40) != 0;
    p.fixed = (r[8] & 0x20) != 0;
    p.matchToCross = (r[8] & 0x10) != 0;
    p.carried = r[9];
    p.arrivingClass = r[12] & 0x0F;
    p.arrivingHeading = r[13] & 0x1F;
    p.arrivingValid = (r[13] & 0x20) != 0;
    p.arrivingLink = (r[13] & 0x80) != 0;
    p.leavingClass = r[14] & 0x0F;
    p.leavingHeading = r[15] & 0x1F;
    // Bits read by neither side, such as 0x40 here, are lost when a decoded point is encoded
    // again.
    p.leavingValid = (r[15] & 0x20) != 0;
    p.calculateToNext = (r[15] & 0x80) != 0;
    return p;
}

void TKRoutePoint::opEncode(uint8_t* r) const {
    geostore::writeI32BE(r, x);
    geostore::writeI32BE(r + 4, y);
    r[8] = static_cast<uint8_t>((node ? 0x80 : 0) | (modified ? 0x40 : 0) | (fixed ? 0x20 : 0) | (matchToCross ? 0x10 : 0));
    r[9] = carried;
    r[10] = 0;
    r[11] = 0;
    r[12] = arrivingClass & 0x0F;
    r[13] = static_cast<uint8_t>((arrivingHeading & 0x1F) | (arrivingValid ? 0x20 : 0) | (arrivingLink ? 0x80 : 0));
    r[14] = leavingClass & 0x0F;
    r[15] = static_cast<uint8_t>((leavingHeading & 0x1F) | (leavingValid ? 0x20 : 0) | (calculateToNext ? 0x80 : 0));
}

bool TKRoutePoint::opDecideNode(int arriving, int leaving, bool force) {
    const bool hasArriving = arriving != 255;
    const bool hasLeaving = leaving != 255;
    if (hasArriving) arrivingHeading = static_cast<uint8_t>(arriving & 0x1F);
    if (hasLeaving) leavingHeading = static_cast<uint8_t>(leaving & 0x1F);
    // The classes must be set before the call. A false result leaves the flags alone, but the
    // headings above have already been stored.
    if (!force && arrivingClass == leavingClass && hasArriving && hasLeaving) {
        // Straight on means headings about half a circle (16 of 32 sectors) apart: arriving 30 and
        // leaving 14 give 16 - 16 = 0, no node; equal headings give -16, a node.
        const int d = ((leaving - arriving + 32) % 32) - 16;
        if (d >= -4 && d <= 4) return false;
    }
    node = true;
    matchToCross = true;
    arrivingValid = hasArriving;
    leavingValid = hasLeaving;
    return true;
}

int RemoveRepeatedPoints(TKRoutePoint* points, int count) {
    if (count <= 1) return count;
    int kept = 1;
    for (int i = 1; i < count; ++i) {
        TKRoutePoint& last = points[kept - 1];
        if (points[i].x == last.x && points[i].y == last.y) {
            // The whole record is replaced, so of two nodes at one place the later one stays.
            if (points[i].node) last = points[i];
            continue;
        }
        points[kept++] = points[i];
    }
    return kept;
}
