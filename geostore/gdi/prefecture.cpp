#include "geostore/gdi/prefecture.h"

namespace {

struct Prefecture {
    int code;
    const char* name;
};

// Indexed by JIS code; entry 0 is never given out. Yamaguchi (35) is the fifth prefecture of
// region 8 (Chugoku), after Tottori, Shimane, Okayama and Hiroshima, hence 0x85.
constexpr Prefecture kPrefectures[48] = {
    {0, nullptr},
    {0x11, "北海道"},   {0x21, "青森県"}, {0x23, "岩手県"}, {0x24, "宮城県"},   {0x22, "秋田県"},
    {0x25, "山形県"},   {0x26, "福島県"}, {0x33, "茨城県"}, {0x32, "栃木県"},   {0x31, "群馬県"},
    {0x34, "埼玉県"},   {0x35, "千葉県"}, {0x36, "東京都"}, {0x37, "神奈川県"}, {0x61, "新潟県"},
    {0x62, "富山県"},   {0x63, "石川県"}, {0x64, "福井県"}, {0x41, "山梨県"},   {0x42, "長野県"},
    {0x43, "岐阜県"},   {0x51, "静岡県"}, {0x52, "愛知県"}, {0x53, "三重県"},   {0x71, "滋賀県"},
    {0x74, "京都府"},   {0x75, "大阪府"}, {0x76, "兵庫県"}, {0x73, "奈良県"},   {0x72, "和歌山県"},
    {0x81, "鳥取県"},   {0x82, "島根県"}, {0x83, "岡山県"}, {0x84, "広島県"},   {0x85, "山口県"},
    {0x91, "徳島県"},   {0x92, "香川県"}, {0x93, "愛媛県"}, {0x94, "高知県"},   {0xA1, "福岡県"},
    {0xA2, "佐賀県"},   {0xA3, "長崎県"}, {0xA4, "熊本県"}, {0xA5, "大分県"},   {0xA6, "宮崎県"},
    {0xA7, "鹿児島県"}, {0xA8, "沖縄県"},
};

bool valid(int jis) { return jis >= 1 && jis <= 47; }

}  // namespace

extern "C" int GetPrefCodeFromJISCode(int jis) { return valid(jis) ? kPrefectures[jis].code : 0; }

extern "C" const char* GetPrefNameFromJISCode(int jis) { return valid(jis) ? kPrefectures[jis].name : nullptr; }
