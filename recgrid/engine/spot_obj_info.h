#pragma once
// The spot object info record: every field of one row of table spot or object, as a host reads it
// from a spot object (GetSpotObjectInfo) and writes it back (SetSpotObjectInfo). Hosts pass it as
// an id of the process-wide handle table (platform/com/handle_table.h), added as a
// std::shared_ptr<recgrid::SpotObjInfo>; only the part of the record's kind is read or written.
// Texts are the record's own strings.
#include "platform/com/variant.h"

#include <array>
#include <cstdint>
#include <string>

namespace recgrid {

struct SpotObjInfoSpot {
    int32_t spot_id = 0;
    int32_t longitude = 0;  // 1/256 arc-second
    int32_t latitude = 0;
    int32_t attrib_id = 0;
    int32_t pref_code = 0;
    com::DATE create_date = 0;
    com::DATE update_date = 0;
    int32_t lock_flag = 0;
    std::string name, reading, zip_code, address, tel, fax, network_id;
    std::string keyword;  // each keyword followed by a comma
    std::string memo;
    std::array<std::string, 10> text;    // text1 to text10
    std::array<std::string, 5> memos;    // memo1 to memo5
    std::array<int32_t, 5> num{};        // num1 to num5
    std::array<com::DATE, 5> date_time{};  // date_time1 to date_time5
    std::array<int64_t, 5> currency{};   // currency1 to currency5, in ten-thousandths
    std::array<com::Variant, 10> ole_object;  // ole_object1 to ole_object10
    com::Variant hyper_text;             // the hyperlink strings: an array of texts, or empty
};

struct SpotObjInfoObject {
    int32_t object_id = 0;
    int32_t view_level = 0;
    int32_t object_type = 0;
    com::DATE create_date = 0;
    com::DATE update_date = 0;
    int32_t lock_flag = 0;
    std::string name;
    std::string keyword;
    std::string memo;
    com::Variant hyper_text;
};

struct SpotObjInfo {
    int32_t kind = 0;  // 1 spot, 2 figure
    SpotObjInfoSpot spot;
    SpotObjInfoObject object;
};

}  // namespace recgrid
