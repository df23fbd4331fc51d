#pragma once
// Route point records: the 16-byte big-endian points of a route block, their in-memory form, the
// removal of repeated points and the rule that makes a shape point a route node.
//
//   offset  width  field
//   0       u32    x in 1/256 arc-second
//   4       u32    y
//   8       u8     flags: 0x80 node, 0x40 modified, 0x20 fixed, 0x10 match to the crossing;
//                  bits 0-3 written as 0
//   9       u8     carried unchanged
//   10      2      0
//   12      u8     bits 0-3: road class of the arriving link
//   13      u8     arriving heading: bits 0-4 sector, 0x20 valid, 0x80 arriving link present
//   14      u8     bits 0-3: road class of the leaving link
//   15      u8     leaving heading: bits 0-4 sector, 0x20 valid, 0x80 calculate to the next node
#include <cstdint>

struct TKRoutePoint {
    static constexpr int kRecordBytes = 16;

    int32_t x = 0;
    int32_t y = 0;
    bool node = false, modified = false, fixed = false, matchToCross = false;
    uint8_t carried = 0;
    uint8_t arrivingClass = 0;    // 4 bits
    uint8_t arrivingHeading = 0;  // 5 bits
    bool arrivingValid = false, arrivingLink = false;
    uint8_t leavingClass = 0;
    uint8_t leavingHeading = 0;
    bool leavingValid = false, calculateToNext = false;

    static TKRoutePoint opDecode(const uint8_t* record);
    void opEncode(uint8_t* record) const;
    // Takes the headings (255: none); unless forced, a straight run on one road class makes no
    // node (false). Otherwise sets the node and match-to-the-crossing flags and the valid bits.
    bool opDecideNode(int arriving, int leaving, bool force);
};

// Drops each point at the place of the last kept one (a dropped node replaces it); the new count.
int RemoveRepeatedPoints(TKRoutePoint* points, int count);
