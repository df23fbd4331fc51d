#pragma once
// The tables every client of the map data needs besides the units.
//
// Colour table "CCMT" (big-endian):
//   0       8      not read
//   8       4 each one entry per data code: u8 object colour, u8 notation colour, 2 bytes not
//                  read. A colour is a palette index; 0xFF means none.
//
// Political table "PLMT":
//   0       4      not read
//   4       u32    number of prefectures P
//   8       u32    number of cities C
//   12      u32    offset of the name area from the start of the table
//   16      4 each P prefecture entries: u16 not read, u16 offset of the name in the name area
//                  (entry i - 1 is prefecture number i)
//   16+4P   4 each C city entries: u16 city code, u16 offset of the name in the name area
//   name area      zero-terminated Shift-JIS names
//
// Colour map of raster class n (tag: n as four upper-case hexadecimal digits, "00A0"):
//   0       4      not read
//   4       u32    number of colours; the class's colour mask is this number minus 1
//   8       8      not read
//   16      256    palette index for each raster value
//
// Every offset and count is checked against the table's bytes; what does not fit reads as
// absent.
#include "tkcontrol_export.h"
#include "geofetch/tkcontrol/ctl_core.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKCONTROL_EXPORT TKColorTable {
public:
    void opSetTable(const uint8_t* table, size_t length) { table_ = table, length_ = table ? length : 0; }
    // Colours of a data code; -1 for none (0xFF) or a code beyond the table.
    int opGetObject(int code) const { return colour(code, 0); }
    int opGetNotation(int code) const { return colour(code, 1); }
    static int opGetGround() { return 111; }
    static int opGetNomap() { return 8; }
    static int opGetTorvek1() { return 190; }
    static int opGetKunsen() { return 230; }

private:
    int colour(int code, int which) const;
    const uint8_t* table_ = nullptr;
    size_t length_ = 0;
};

class TKCONTROL_EXPORT TKPoliticTable {
public:
    // Reads the counts and offsets and sorts the city entries in place by city code. A table
    // whose counts or offsets do not fit its bytes is refused (false, no table).
    bool opSetTable(uint8_t* table, size_t length);
    // Prefecture number 1 to P; null outside, or when the name does not end inside the table.
    const char* opGetPrefName(int number) const;
    // Binary search by city code; null when not present.
    const char* opGetCityName(int code) const;
    int opGetPrefCount() const { return static_cast<int>(prefectures_); }
    int opGetCityCount() const { return static_cast<int>(cities_); }

private:
    const char* nameAt(uint16_t offset) const;
    uint8_t* table_ = nullptr;
    size_t length_ = 0;
    uint32_t prefectures_ = 0;
    uint32_t cities_ = 0;
    size_t nameArea_ = 0;
};

// The map-data controller that the map sources hand out: TKCtlCore plus the colour and
// political tables, the raster colour maps and the geographic code at a point.
class TKCONTROL_EXPORT TKControl : public TKCtlCore {
public:
    enum : int {
        kColorTableUnreadable = 100,
        kPoliticTableUnreadable = 101,
    };

    explicit TKControl(int cacheCapacity = 0) : TKCtlCore(cacheCapacity) {}

    int opInitialize(const char* folder, bool readHeader);
    int opSelectMap(int i);

    int opGetObjectColor(int code) const { return colours_.opGetObject(code); }
    int opGetNotationColor(int code) const { return colours_.opGetNotation(code); }
    static int opGetGroundColor() { return TKColorTable::opGetGround(); }
    static int opGetNomapColor() { return TKColorTable::opGetNomap(); }
    static int opGetTK1ColorOffset() { return TKColorTable::opGetTorvek1(); }
    static int opGetGradationOffset() { return TKColorTable::opGetKunsen(); }

    // Colour mask and 256-byte colour map of a raster class. A class without a map, or beyond
    // the slots, gives the identity map and mask 255.
    int opGetColorMask(int rasterClass) const;
    const uint8_t* opGetColorTable(int rasterClass) const;
    int opGetRasterSlotCount() const { return static_cast<int>(slots_.size()); }

    const char* opGetPrefName(int number) const { return politics_.opGetPrefName(number); }
    const char* opGetCityName(int code) const { return politics_.opGetCityName(code); }

    // The data code of the area polygon ("FPBD") that contains the point; 0 when none.
    int opGetGeoCode(const CTKPoint256& point, uint32_t mask);
    int opGetGeoCode(int longitude, int latitude, uint32_t mask) { return opGetGeoCode(CTKPoint256(longitude, latitude), mask); }

    // The table tag of a raster class: its low 16 bits as four hexadecimal digits.
    static uint32_t fnClassToSigniture(int rasterClass);
    // The containment rule of the area polygons (edges between consecutive points only; the
    // boundary counts as inside).
    static bool pointInPolygon(const int16_t* xs, const int16_t* ys, int count, int px, int py);

private:
    struct Slot {
        uint16_t rasterClass = 0;
        uint16_t mask = 255;
        bool hasMap = false;
        std::array<uint8_t, 256> map{};
    };
    int fnSetTables();
    bool fnReadSpecifiedTable(uint32_t tag, std::vector<uint8_t>& out, size_t maxBytes = 0);

    std::vector<uint8_t> colourTable_;
    std::vector<uint8_t> politicTable_;
    TKColorTable colours_;
    TKPoliticTable politics_;
    std::vector<Slot> slots_;
};
