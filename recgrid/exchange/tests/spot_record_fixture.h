/*
 * Builds sample spot records in memory and turns a record back into plain text, so that a test can
 * compare a whole record as one string. Data goes in through the record's setters, with helpers
 * that make the date and link values the setters take. It comes out through the dump, which asks
 * whether a field is set before printing it, so an unset field and a field holding zero give
 * different texts. The functions share no state: a call for the fixture gives new records, which
 * the caller owns.
 */
#pragma once
// Spot records for the text format tests: the fixture spots and a dump of a record's set fields,
// one "name: value" line each, with CR, LF and TAB written as \r, \n and \t.
#include "reclib/mwdb_spot_object.h"

#include "platform/com/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace recgrid_test {

// The result of makeDate is dereferenced without a test, so the arguments must form a real date
// and time. Day 1899-12-30 is day zero of a DATE, which is how the fixture gets a time without a
// date.
inline com::DATE dateOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *com::makeDate(y, mo, d, h, mi, s);
}

// The elements are Variants holding strings inside an array of Variants. dumpRecord and linksOf
// read bstrVal of the elements, so another element type would not work with them.
inline com::Variant linkArray(const std::vector<std::string>& links) {
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(links.size()));
    for (size_t i = 0; i < links.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(links[i]));
    return com::Variant(std::move(array));
}

// The spots every golden file is written from: a memo of two lines with a TAB, a TAB in a name,
// a quote and a comma in a name, keywords 計画 and 重要, two hyperlinks, a negative latitude, a
// currency of 12.5, dates, and an option date and currency left unset.
inline std::vector<std::unique_ptr<reclib::CMwdbSpotObject>> fixtureSpots() {
    std::vector<std::unique_ptr<reclib::CMwdbSpotObject>> spots;
    auto a = std::make_unique<reclib::CMwdbSpotObject>();
    a->SetName("東京\tタワー");
    a->SetReading("とうきょうたわー");
    // Coordinates are held in 1/256 arc second, so one degree is 3600 * 256 = 921600. The extra
    // 1000 is no whole number of tenths (39.06), so a file in tenths gives 998 back; the 256 in
    // the longitude is exactly 10 tenths and survives.
    a->SetLatitude(921600 * 35 + 1000);
    a->SetLongitude(921600 * 139 + 256);
    a->SetPrefCode(13);
    a->SetZipCode("105-0011");
    a->SetAddress("東京都港区芝公園4-2-8");
    a->SetTel("03-3433-5111");
    a->SetFax("03-3433-5112");
    a->SetNetworkID("http://example.jp/tower");
    a->SetLockFlag(0);
    a->SetKeyword("計画");
    // A second call adds a keyword and does not replace the first one.
    a->SetKeyword("重要");
    a->SetMemo("一行目\r\n二行目\tタブ");
    a->SetCreateDate(dateOf(2001, 2, 3, 4, 5, 6));
    a->SetUpdateDate(dateOf(2001, 2, 3));
    a->SetOptText(0, "展望台");
    a->SetOptMemo(1, "メモ二");
    a->SetOptNum(0, 42);
    a->SetOptNum(4, -7);
    a->SetOptDateTime(0, dateOf(2020, 1, 2, 3, 4, 5));
    // A CY counts ten-thousandths: 125000 / 10000 = 12.5.
    a->SetOptCurrency(0, com::CY{125000});
    a->SetHyperTextArray(linkArray({"a", "b"}));
    spots.push_back(std::move(a));

    auto b = std::make_unique<reclib::CMwdbSpotObject>();
    b->SetName("He said \"hi\", ok");
    b->SetReading("");
    // Minus one degree. A file in 1/10 arc second holds it as 36000, without the sign, while a
    // file in 1/256 keeps it as an unsigned 32-bit number.
    b->SetLatitude(-921600);
    b->SetLongitude(1000);
    b->SetPrefCode(-1);
    b->SetLockFlag(1);
    b->SetCreateDate(dateOf(1999, 12, 31, 23, 59, 59));
    // Day zero with a time of day, which the formats write as a time alone. The update date of the
    // first spot is the opposite case, a date at midnight, written without a time.
    b->SetUpdateDate(dateOf(1899, 12, 30, 12, 30, 0));
    b->SetOptDateTime(1, dateOf(1899, 12, 30, 9, 8, 7));
    b->SetOptCurrency(1, com::CY{-12345678});
    spots.push_back(std::move(b));
    return spots;
}

// Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all above
// 0x7F and can't equal CR, LF or TAB. It keeps a value of several lines on one line of the dump.
inline std::string visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// The field names and their order are part of the checked-in ".records" files and of texts
// expected in the tests, so changing either here changes what those must hold.
inline std::string dumpRecord(const reclib::CMwdbSpotObject& r) {
    std::string out;
    auto line = [&](const std::string& name, const std::string& value) { out += name + ": " + visible(value) + "\n"; };
    auto text = [&](const char* name, bool set, const std::string& v) { if (set) line(name, v); };
    auto number = [&](const std::string& name, bool set, int64_t v) { if (set) line(name, std::to_string(v)); };
    auto date = [&](const std::string& name, bool set, com::DATE v) {
        // Returns before splitDate, whose result is used without a test, so an unset date is not
        // split.
        if (!set) return;
        const auto p = com::splitDate(v);
        char b[40];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p->year, p->month, p->day, p->hour, p->minute,
                      p->second);
        line(name, b);
    };
    text("name", r.IsName(), r.GetName());
    text("reading", r.IsReading(), r.GetReading());
    number("latitude", r.IsLatitude(), r.GetLatitude());
    number("longitude", r.IsLongitude(), r.GetLongitude());
    number("prefecture", r.IsPrefCode(), r.GetPrefCode());
    date("created", r.IsCreateDate(), r.GetCreateDate());
    date("updated", r.IsUpdateDate(), r.GetUpdateDate());
    number("lock", r.IsLockFlag(), r.GetLockFlag());
    text("zip", r.IsZipCode(), r.GetZipCode());
    text("address", r.IsAddress(), r.GetAddress());
    text("tel", r.IsTel(), r.GetTel());
    text("fax", r.IsFax(), r.GetFax());
    text("network", r.IsNetworkID(), r.GetNetworkID());
    text("keyword", r.IsKeyword(), r.GetKeyword());
    text("memo", r.IsMemo(), r.GetMemo());
    // Indexes count from 0 and the printed names from 1, so index 9 is "text10". The getter runs
    // for unset fields too, because arguments are evaluated before the lambda looks at the flag.
    for (int i = 0; i < 10; ++i) text(("text" + std::to_string(i + 1)).c_str(), r.IsOptText(i), r.GetOptText(i));
    for (int i = 0; i < 5; ++i) text(("memo" + std::to_string(i + 1)).c_str(), r.IsOptMemo(i), r.GetOptMemo(i));
    for (int i = 0; i < 5; ++i) number("num" + std::to_string(i + 1), r.IsOptNum(i), r.GetOptNum(i));
    for (int i = 0; i < 5; ++i) date("date" + std::to_string(i + 1), r.IsOptDateTime(i), r.GetOptDateTime(i));
    for (int i = 0; i < 5; ++i) {
        if (r.IsOptCurrency(i)) line("currency" + std::to_string(i + 1), com::currencyText(r.GetOptCurrency(i)));
    }
    if (r.IsHyperTextArray()) {
        // Kept in a local so that the array behind parray stays alive while it is read.
        const com::Variant links = r.GetHyperTextArray();
        const com::SafeArray array = com::SafeArray::copyOf(links.parray);
        for (uint32_t i = 0; i < array.size(); ++i) {
            const com::Variant link = array.at(static_cast<int32_t>(i));
            line("link", std::string(com::bstrView(link.bstrVal)));
        }
    }
    return out;
}

// The hyperlinks of a record as texts.
inline std::vector<std::string> linksOf(const reclib::CMwdbSpotObject& r) {
    std::vector<std::string> out;
    // A record without links gives an empty list, the same as a set but empty array; a test that
    // must tell them apart has to ask IsHyperTextArray.
    if (!r.IsHyperTextArray()) return out;
    const com::Variant links = r.GetHyperTextArray();
    const com::SafeArray array = com::SafeArray::copyOf(links.parray);
    for (uint32_t i = 0; i < array.size(); ++i) {
        const com::Variant link = array.at(static_cast<int32_t>(i));
        out.emplace_back(com::bstrView(link.bstrVal));
    }
    return out;
}

}  // namespace recgrid_test
