// The device text codes and byte swaps, as tables of the edge cases the devices and the export
// depend on.
#include "devsync/exchange/navi_text_code.h"

#include "platform/text/cp932.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using devsync::CNaviTextCode;

std::size_t cp932Size(const std::string& utf8) { return text::utf8ToCp932(utf8, u'?').size(); }

TEST(NaviTextCode, SwapsBytes) {
    CNaviTextCode code;
    EXPECT_EQ(code.SwapLong(0x11223344u), 0x44332211u);
    EXPECT_EQ(code.SwapWord(0x0102), 0x0201);
    EXPECT_EQ(code.SwapLong(code.SwapLong(0x80000001u)), 0x80000001u);
}

TEST(NaviTextCode, PhoneDigits) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"０３１２３４５６７８", "0312345678"},   // full-width digits, the zero no hyphen
        {"03-1234-5678-9", "03-1234-56789"},     // third hyphen dropped
        {"1-2-3-4", "1-2-34"},
        {"123456789012", "12345678901"},         // twelfth digit dropped
        {"(03) 1234 ab-5678", "031234-5678"},    // letters, spaces, brackets go
        {"０３−１２", "0312"},                   // a double-byte minus is no hyphen
        {"0\t12", "02"},                         // a control byte takes the next byte with it
        {"12\t", "12"},                          // ... but not past the end
        {"", ""},
    };
    CNaviTextCode code;
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(code.ToPhoneDigits(text), 1);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(NaviTextCode, DeviceText) {
    struct Case {
        const char* in;
        const char* out;
        std::size_t bytes;
    } cases[] = {
        {"ABC", "ＡＢＣ", 6},
        {"あいうえおかきくけこさし", "あいうえおかきくけこ", 20},
        {"ｶﾞｷﾞ ﾊﾟ", "ガギ　パ", 8},                      // voiced marks combined, space widened
        {"a~1", "ａ～１", 6},
        {"\tあいうえおかきくけこ", "\tあいうえおかきくけ", 19},  // never half a character
        {"x😀", "ｘ？", 4},                               // no CP932 form
    };
    CNaviTextCode code;
    for (const Case& c : cases) {
        EXPECT_EQ(code.ToDeviceText(c.in), c.out) << c.in;
        EXPECT_EQ(cp932Size(code.ToDeviceText(c.in)), c.bytes) << c.in;
        EXPECT_EQ(code.ToDeviceText2(c.in), c.out) << c.in;
    }
    std::string longName(400, 'A');
    EXPECT_EQ(cp932Size(code.ToDeviceText(longName)), 20u);  // cut, never emptied
}

TEST(NaviTextCode, HasDoubleByte) {
    CNaviTextCode code;
    EXPECT_TRUE(code.HasDoubleByte("AB\tC"));
    EXPECT_FALSE(code.HasDoubleByte("Plain ASCII 123"));
    EXPECT_FALSE(code.HasDoubleByte("ｱｲｳｴｵ"));
    EXPECT_TRUE(code.HasDoubleByte("地図"));
    EXPECT_TRUE(code.IsDoubleByteLead(0x1F));
    EXPECT_FALSE(code.IsDoubleByteLead(0x20));
    EXPECT_TRUE(code.IsDoubleByteLead(0x9F));
    EXPECT_FALSE(code.IsDoubleByteLead(0xA0));
    EXPECT_TRUE(code.IsDoubleByteLead(0xE0));
}

TEST(NaviTextCode, ReadingCode) {
    struct Case {
        const char* reading;
        std::vector<uint8_t> device;
    } cases[] = {
        {"じたく", {0x1B, 0x22, 0x12}},
        {"ぁん", {0x04, 0x56}},
        {"カナabc漢", {}},     // not hiragana: nothing a device could not decode
        {"じカた", {0x1B, 0x22}},
    };
    CNaviTextCode code;
    for (const Case& c : cases) {
        std::string bytes = code.EncodeDeviceReading(c.reading);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.device) << c.reading;
    }
    struct Back {
        std::vector<uint8_t> device;
        const char* reading;
    } back[] = {
        {{0x1B, 0x22, 0x12, 0, 0, 0}, "じたく"},
        {{0x5C, 0x5D}, "へは"},
        {{0x03, 0x57, 0x04, 0xFF, 0x56}, "ぁん"},
    };
    for (const Back& b : back) EXPECT_EQ(code.DecodeDeviceReading(b.device), b.reading);
}

TEST(NaviTextCode, NameCode) {
    struct Case {
        std::vector<uint8_t> device;
        const char* name;
    } cases[] = {
        {{0x85, 0x60, 0x85, 0x81}, "Aa"},
        {{0x85, 0x40, 0x85, 0x7E, 0x85, 0x9E}, "!_~"},
        {{0x85, 0x9F, 0x85, 0xDD}, "｡ﾟ"},
        {{0x85, 0xDE, 0x85, 0x3F, 0x82, 0xA0}, "あ"},    // other 0x85 units dropped
        {{0x82, 0xA0, 0x00, 0x00, 0x82, 0xA2}, "あ"},    // ends at the first zero
        {{0x85, 0x60, 0x82}, "A"},                      // a field ending inside a pair
    };
    CNaviTextCode code;
    for (const Case& c : cases) EXPECT_EQ(code.DecodeDeviceName(c.device), c.name);
}

}  // namespace
