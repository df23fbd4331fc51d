#pragma once
// Conditions of one route search and the cost tables the path search weighs links and turns by.
//
// Byte map (one byte each, in this order; the route search and every other reader use these
// members, never their own offsets):
//
//   byte  member          values
//   0     roadMode        0 standard, 1 prefer straight roads, 2 prefer wide roads,
//                         3 shortest distance only (the path search reads 3; no table here)
//   1     turnCostMode    2 the caller supplies the turn costs; the path search reads 1 as
//                         "no turn costs"
//   2     linkCostMode    2 the caller supplies the link costs
//   3     hierarchyMode   not used here; the path search: 0 standard, 1 detailed, 2 rough
//   4     highwayMode     0 standard, 1 prefer, 2 avoid; the path search reads 3 as "highways
//                         (road classes 8-14) not used"
//   5     ferryMode       0 standard, 1 prefer, 2 avoid; 3 "ferries (road class 15) not used"
//   6     roadClass7Mode  not used here, 3 when constructed; the path search reads 3 as "road
//                         class 7 not used"
//   7     low nibble, high nibble: two signed 4-bit values (GetLowValue/GetHighValue); the
//                         path search reads the low one as the restriction mode: 0 one-way rules
//                         and turn restrictions obeyed, 1 one-way only, 2 and above neither
//   8     turnCosts[32]   cost by turn angle (the 5-bit heading difference of route entries)
//   40    linkCosts[16]   cost by road class; 8-14 the highway classes, 15 the ferry
//   56    widthCosts[4]   cost by road width class
//
// Archive form (13 bytes, little-endian framework archive): u32 version 1, the seven condition
// bytes 0-6, the low value sign-extended to a byte, the high value sign-extended to a byte.
// The tables are not stored; callers run opCreateCost after loading.
#include "geocore_export.h"

#include <cstdint>

namespace framework {
class Archive;
}

class GEOCORE_EXPORT TKPathCond {
public:
    uint8_t roadMode = 0;
    uint8_t turnCostMode = 0;
    uint8_t linkCostMode = 0;
    uint8_t hierarchyMode = 0;
    uint8_t highwayMode = 0;
    uint8_t ferryMode = 0;
    uint8_t roadClass7Mode = 3;
    uint8_t nibbles = 0;  // low value in bits 0-3, high value in bits 4-7
    uint8_t turnCosts[32] = {};
    uint8_t linkCosts[16] = {};
    uint8_t widthCosts[4] = {};

    // Signed 4-bit values of byte 7.
    int GetLowValue() const { return static_cast<int8_t>(static_cast<uint8_t>(nibbles << 4)) >> 4; }
    int GetHighValue() const { return static_cast<int8_t>(nibbles) >> 4; }
    void SetLowValue(int v) { nibbles = static_cast<uint8_t>((nibbles & 0xF0) | (v & 0x0F)); }
    void SetHighValue(int v) { nibbles = static_cast<uint8_t>((nibbles & 0x0F) | ((v & 0x0F) << 4)); }

    // Fills the three tables from the condition bytes.
    void opCreateCost();
    // Copy the caller's tables, only when the matching cost mode is 2.
    void opSetCustomLinkCost(const unsigned char* costs16);
    void opSetCustomTurnCost(const unsigned char* costs32);

    // Table entries. An index beyond the table is taken modulo its size (the indexes are a
    // 4-bit road class, a 5-bit angle code and a 2-bit width class).
    uint8_t opGetLinkCost(int index) const { return linkCosts[index & 15]; }
    uint8_t opGetTurnCost(int index) const { return turnCosts[index & 31]; }
    uint8_t opGetWidthCost(int index) const { return widthCosts[index & 3]; }

    // Stores or loads the 13-byte archive form. Loading another version than 1 reads nothing
    // more and changes nothing; a short archive raises framework::ArchiveException.
    void Serialize(framework::Archive& archive);

private:
    void fnSetLinkCost(const unsigned char* costs);
    void fnSetTurnCost(const unsigned char* costs);
    void fnSetWidthCost(const unsigned char* costs);
    void fnSetPublicDefaultCost();
    void fnSetStraightPriorCost();
    void fnSetWidthPriorCost();
    void fnSetHighwayDefaultCost();
    void fnSetHighwayPriorCost();
    void fnSetHighwayAvoidCost();
    void fnSetFerryDefaultCost();
    void fnSetFerryPriorCost();
    void fnSetFerryAvoidCost();
};
