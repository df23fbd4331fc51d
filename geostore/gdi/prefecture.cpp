/*
 * Turns a JIS prefecture code into the map data's own code, the name or the katakana reading. Each
 * exported function checks the range first and then reads one field of a constant table indexed by
 * the JIS code itself. Nothing here changes after start-up, so the functions can be called in any
 * order.
 */
#include "geostore/gdi/prefecture.h"

namespace {

struct Prefecture {
    int code;
    const char* name;
    const char* reading;  // katakana, as the address data spells it
};

// Indexed by JIS code; entry 0 is never given out. Yamaguchi (35) is the fifth prefecture of
// region 8 (Chugoku), after Tottori, Shimane, Okayama and Hiroshima, hence 0x85.
constexpr Prefecture kPrefectures[48] = {
    {0, nullptr, nullptr},
    {0x11, "北海道", "ホッカイドウ"},
    {0x21, "青森県", "アオモリケン"},
    {0x23, "岩手県", "イワテケン"},
    {0x24, "宮城県", "ミヤギケン"},
    {0x22, "秋田県", "アキタケン"},
    {0x25, "山形県", "ヤマガタケン"},
    {0x26, "福島県", "フクシマケン"},
    {0x33, "茨城県", "イバラキケン"},
    {0x32, "栃木県", "トチギケン"},
    {0x31, "群馬県", "グンマケン"},
    {0x34, "埼玉県", "サイタマケン"},
    {0x35, "千葉県", "チバケン"},
    {0x36, "東京都", "トウキョウト"},
    {0x37, "神奈川県", "カナガワケン"},
    {0x61, "新潟県", "ニイガタケン"},
    {0x62, "富山県", "トヤマケン"},
    {0x63, "石川県", "イシカワケン"},
    {0x64, "福井県", "フクイケン"},
    {0x41, "山梨県", "ヤマナシケン"},
    {0x42, "長野県", "ナガノケン"},
    {0x43, "岐阜県", "ギフケン"},
    {0x51, "静岡県", "シズオカケン"},
    {0x52, "愛知県", "アイチケン"},
    {0x53, "三重県", "ミエケン"},
    {0x71, "滋賀県", "シガケン"},
    {0x74, "京都府", "キョウトフ"},
    {0x75, "大阪府", "オオサカフ"},
    {0x76, "兵庫県", "ヒョウゴケン"},
    {0x73, "奈良県", "ナラケン"},
    {0x72, "和歌山県", "ワカヤマケン"},
    {0x81, "鳥取県", "トットリケン"},
    {0x82, "島根県", "シマネケン"},
    {0x83, "岡山県", "オカヤマケン"},
    {0x84, "広島県", "ヒロシマケン"},
    {0x85, "山口県", "ヤマグチケン"},
    {0x91, "徳島県", "トクシマケン"},
    {0x92, "香川県", "カガワケン"},
    {0x93, "愛媛県", "エヒメケン"},
    {0x94, "高知県", "コウチケン"},
    {0xA1, "福岡県", "フクオカケン"},
    {0xA2, "佐賀県", "サガケン"},
    {0xA3, "長崎県", "ナガサキケン"},
    {0xA4, "熊本県", "クマモトケン"},
    {0xA5, "大分県", "オオイタケン"},
    {0xA6, "宮崎県", "ミヤザキケン"},
    {0xA7, "鹿児島県", "カゴシマケン"},
    {0xA8, "沖縄県", "オキナワケン"},
};

// The lookups rely on this check before indexing: 0 would reach the null placeholder, and 48 or a
// negative number would read outside the 48 entries.
bool valid(int jis) { return jis >= 1 && jis <= 47; }

}  // namespace

// JIS code 13 answers 0x36, the sixth prefecture of region 3. The answers do not rise with the JIS
// code (3 gives 0x23 but 5 gives 0x22), so they have to be looked up.
extern "C" int GetPrefCodeFromJISCode(int jis) { return valid(jis) ? kPrefectures[jis].code : 0; }

extern "C" const char* GetPrefNameFromJISCode(int jis) { return valid(jis) ? kPrefectures[jis].name : nullptr; }

extern "C" const char* GetPrefReadingFromJISCode(int jis) { return valid(jis) ? kPrefectures[jis].reading : nullptr; }
