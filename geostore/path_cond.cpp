/*
 * Turns the condition bytes of a route search into its link, turn and width cost tables, and
 * stores or loads those bytes. opCreateCost lays down standard tables first and then runs the
 * helpers, which test their own mode and do nothing on a mismatch, so at most one helper per mode
 * byte takes effect. Custom tables are copied in afterwards by separate calls. Serialize carries
 * the conditions but not the tables.
 */
#include "geostore/path_cond.h"

#include "platform/framework/archive.h"

#include <cstring>

namespace {

// Entries 8 to 15 already equal the standard highway and ferry values, so a highway or ferry mode
// of 3 keeps those once this table has been copied.
const uint8_t kStandardLinkCosts[16] = {30, 30, 60, 50, 50, 40, 40, 30, 100, 80, 70, 70, 70, 70, 70, 30};
const uint8_t kStandardTurnCosts[32] = {255, 255, 255, 150, 150, 120, 120, 110, 100, 90, 80, 60, 40, 0, 0, 0,
                                        0,   0,   0,   0,   0,   0,   0,   0,   0,   40, 80, 100, 120, 255, 255, 255};
const uint8_t kStraightTurnCosts[32] = {150, 150, 150, 150, 150, 120, 120, 110, 100, 90, 80, 60, 40, 20, 10, 0,
                                        0,   10,  20,  40,  60,  80,  90,  100, 110, 120, 120, 150, 150, 150, 150, 150};
const uint8_t kStandardWidthCosts[4] = {13, 12, 11, 10};
const uint8_t kWideRoadWidthCosts[4] = {16, 14, 12, 10};
const uint8_t kHighwayStandard[7] = {100, 80, 70, 70, 70, 70, 70};
const uint8_t kHighwayPrefer[7] = {120, 100, 90, 90, 90, 90, 90};
const uint8_t kHighwayAvoid[7] = {30, 30, 30, 30, 30, 30, 30};
constexpr int kFirstHighwayClass = 8;
constexpr int kFerryClass = 15;

}  // namespace

// The size comes from the member array, not from the pointer, so the caller must supply at least
// 16 bytes here, 32 for the turns and 4 for the widths.
void TKPathCond::fnSetLinkCost(const unsigned char* costs) { std::memcpy(linkCosts, costs, sizeof linkCosts); }
void TKPathCond::fnSetTurnCost(const unsigned char* costs) { std::memcpy(turnCosts, costs, sizeof turnCosts); }
void TKPathCond::fnSetWidthCost(const unsigned char* costs) { std::memcpy(widthCosts, costs, sizeof widthCosts); }

void TKPathCond::fnSetPublicDefaultCost() {
    if (roadMode != 0) return;
    fnSetWidthCost(kStandardWidthCosts);
    fnSetTurnCost(kStandardTurnCosts);
}
void TKPathCond::fnSetStraightPriorCost() {
    if (roadMode != 1) return;
    fnSetTurnCost(kStraightTurnCosts);
    fnSetWidthCost(kStandardWidthCosts);
}
void TKPathCond::fnSetWidthPriorCost() {
    if (roadMode != 2) return;
    fnSetWidthCost(kWideRoadWidthCosts);
    fnSetTurnCost(kStandardTurnCosts);
}
void TKPathCond::fnSetHighwayDefaultCost() {
    if (highwayMode == 0) std::memcpy(linkCosts + kFirstHighwayClass, kHighwayStandard, sizeof kHighwayStandard);
}
void TKPathCond::fnSetHighwayPriorCost() {
    if (highwayMode == 1) std::memcpy(linkCosts + kFirstHighwayClass, kHighwayPrefer, sizeof kHighwayPrefer);
}
void TKPathCond::fnSetHighwayAvoidCost() {
    if (highwayMode == 2) std::memcpy(linkCosts + kFirstHighwayClass, kHighwayAvoid, sizeof kHighwayAvoid);
}
void TKPathCond::fnSetFerryDefaultCost() {
    if (ferryMode == 0) linkCosts[kFerryClass] = 30;
}
void TKPathCond::fnSetFerryPriorCost() {
    if (ferryMode == 1) linkCosts[kFerryClass] = 80;
}
void TKPathCond::fnSetFerryAvoidCost() {
    if (ferryMode == 2) linkCosts[kFerryClass] = 20;
}

void TKPathCond::opCreateCost() {
    if (linkCostMode != 2) fnSetLinkCost(kStandardLinkCosts);
    if (turnCostMode != 2) fnSetTurnCost(kStandardTurnCosts);
    fnSetWidthCost(kStandardWidthCosts);
    // Road modes 0 to 2 set the turn costs even when the caller supplies them: custom turn
    // costs go in after this call.
    fnSetPublicDefaultCost();
    fnSetStraightPriorCost();
    fnSetWidthPriorCost();
    // Highway and ferry modes 0 to 2 overwrite entries 8 to 15 even when linkCostMode is 2, so
    // custom link costs also go in after this call.
    fnSetHighwayDefaultCost();
    fnSetHighwayPriorCost();
    fnSetHighwayAvoidCost();
    fnSetFerryDefaultCost();
    fnSetFerryPriorCost();
    fnSetFerryAvoidCost();
}

// A custom table replaces all 16 entries, including the highway and ferry ones that opCreateCost
// adjusted.
void TKPathCond::opSetCustomLinkCost(const unsigned char* costs16) {
    if (linkCostMode == 2 && costs16 != nullptr) fnSetLinkCost(costs16);
}
void TKPathCond::opSetCustomTurnCost(const unsigned char* costs32) {
    if (turnCostMode == 2 && costs32 != nullptr) fnSetTurnCost(costs32);
}

void TKPathCond::Serialize(framework::Archive& archive) {
    if (archive.isStoring()) {
        archive << uint32_t{1} << roadMode << turnCostMode << linkCostMode << hierarchyMode << highwayMode << ferryMode
                << roadClass7Mode << static_cast<int8_t>(GetLowValue()) << static_cast<int8_t>(GetHighValue());
        return;
    }
    uint32_t version = 0;
    archive >> version;
    if (version != 1) return;
    uint8_t bytes[9];
    // All nine bytes are read before the first member changes, so an exception on a short archive
    // leaves the conditions as they were.
    archive.read(bytes, sizeof bytes);
    roadMode = bytes[0];
    turnCostMode = bytes[1];
    linkCostMode = bytes[2];
    hierarchyMode = bytes[3];
    highwayMode = bytes[4];
    ferryMode = bytes[5];
    roadClass7Mode = bytes[6];
    // The setter keeps the low four bits, which undoes the sign extension: -1 is stored as 0xFF,
    // masked to 0xF, and GetLowValue gives -1 again.
    SetLowValue(bytes[7]);
    SetHighValue(bytes[8]);
}
