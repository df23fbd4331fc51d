#pragma once
// The fixed texts of the Torvek text spot format: the header line tags and the 16 column titles
// (UTF-8 here; files hold them in Shift_JIS). Header-only, so every reader and writer of the
// format, whatever its own line rules, names the lines and columns the same way.
#include <array>
#include <string_view>

namespace spot_text_format {

inline constexpr std::string_view kTextOutDataVersion = "#Torvek_TextOutData_Version";
inline constexpr std::string_view kApplicationVersion = "#Torvek_Application_Version";
inline constexpr std::string_view kDatabaseVersion = "#Torvek_Database_Version";
inline constexpr std::string_view kTotalSpotNumber = "#Total_Spot_Number";
inline constexpr std::string_view kSpotDataField = "#Spot_Data_Field";
inline constexpr std::string_view kSpotData = "#Spot_Data";
// An older record tag; its first TAB follows the tag.
inline constexpr std::string_view kSpotDataOld = "#SpotData";
inline constexpr std::string_view kGuideData = "#Guide_Data";
inline constexpr std::string_view kSpotPhoto = "#Spot_Photo";
// Written in the address and memo in place of each CR LF.
inline constexpr std::string_view kLineBreakMark = "<CR>";

inline constexpr std::array<std::string_view, 16> kColumnTitles = {
    "通し番号", "名称", "名称読み", "緯度", "経度", "都道府県コード", "住所", "電話番号",
    "FAX番号", "Network ID", "郵便番号", "レコード情報", "キーワード1", "キーワード2", "キーワード3", "メモ",
};

}  // namespace spot_text_format
