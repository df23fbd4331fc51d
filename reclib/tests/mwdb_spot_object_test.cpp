/*
 * The tests take a CMwdbSpotObject record through its conversions and back. Setters store a value
 * and raise a flag for it; GetSpotUserData packs flagged fields into a variant array,
 * GetSpotObject puts that array and further properties on a COM spot object, and SetSpotUserData
 * and SetSpotObject reverse the two. The type given to SetSpotObjType chooses the layout and must
 * be set before an exchange: a full spot record has 51 elements, a full object record five.
 * Reference counts are checked along the way, because the record counts a reference for its
 * picture but none for its drawing object.
 */
#include "reclib/mwdb_spot_object.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/safearray.h"
#include "testing/com_references.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace reclib;
namespace spot = chartview::spot;

// makeDate's result is dereferenced without a check, so the parts must form a real date.
com::DATE mwdbDate(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return *com::makeDate(y, m, d, h, mi, s); }

com::Variant mwdbVariantArray(std::vector<com::Variant> elements) {
    // The lower bound is 0, so an element's index in the vector is also its position in the user
    // data.
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(elements.size()), 0);
    for (std::size_t i = 0; i < elements.size(); ++i) array.set(static_cast<int32_t>(i), elements[i]);
    return com::Variant(std::move(array));
}

std::vector<com::Variant> mwdbElementsOf(const com::Variant& v) {
    std::vector<com::Variant> out;
    // Anything but an array of variants gives an empty vector, so a wrong type shows up in the
    // tests as a wrong size.
    if (v.vt != (com::VT_ARRAY | com::VT_VARIANT)) return out;
    const com::SafeArray array = com::SafeArray::copyOf(v.parray);
    // Counting starts at the array's own lower bound, so the result begins at 0 whatever that
    // bound is.
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)));
    return out;
}

using torvek_testing::referencesOf;

// This works only where the class is registered. The tests that call it belong to
// SpotObjectExchange, whose SetUp checks that first.
com::Ptr<com::IDispatch> newSpotObject() {
    return com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
}

com::Ptr<com::IDispatch> newPicture() {
    // Size and colour do not matter; the tests compare the picture's identity and its reference
    // count.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return com::Ptr<com::IDispatch>(com::createPicture(image));
}

// A record with every field of a spot row set to a value of its own.
void fillMwdbSpot(CMwdbSpotObject& r) {
    r.SetSpotID(25);
    r.SetLongitude(503884800);
    r.SetLatitude(128534400);
    r.SetAttribID(3);
    r.SetPrefCode(13);
    r.SetCreateDate(mwdbDate(2001, 2, 3, 4, 5, 6));
    r.SetUpdateDate(mwdbDate(2002, 3, 4));
    r.SetLockFlag(1);
    r.SetName("東京タワー");
    r.SetReading("とうきょうたわー");
    r.SetZipCode("105-0011");
    r.SetAddress("港区芝公園4-2-8");
    r.SetTel("03-0000-0000");
    r.SetFax("03-0000-0001");
    r.SetNetworkID("http://tower.example/");
    // Two calls build one list: the second appends, giving "計画,重要,".
    r.SetKeyword("計画");
    r.SetKeyword("重要");
    r.SetMemo("memo\r\nline 2");
    for (int i = 0; i < 10; ++i) r.SetOptText(i, "text" + std::to_string(i + 1));
    // The values differ by index so that swapped positions would show. For i = 4 they are "memo5",
    // -500, 9 March 1999 at 15:30, and 625000. A CY counts ten-thousandths, so that last one is
    // 62.5.
    for (int i = 0; i < 5; ++i) {
        r.SetOptMemo(i, "memo" + std::to_string(i + 1));
        r.SetOptNum(i, -100 * (i + 1));
        r.SetOptDateTime(i, mwdbDate(1999, 3, 5 + i, 15, 30));
        r.SetOptCurrency(i, com::CY{125000 * (i + 1)});
    }
    for (int i = 0; i < 10; ++i) r.SetOptOleObject(i, com::Variant(int32_t{i * 7}));
    // Zero is a real value here: the field is set, and the exchange test expects it back beside
    // 423.
    r.SetOffsetX(0);
    r.SetOffsetY(423);
    r.SetHyperTextArray(mwdbVariantArray({com::Variant("http://a.example/"), com::Variant("リンク")}));
}

// --- card references ----------------------------------------------------------------------------

TEST(CardReference, FormatAndParse) {
    EXPECT_EQ(FormatCardReference(1, 25), "Type=1&Record=25");
    EXPECT_EQ(FormatCardReference(2, -7), "Type=2&Record=-7");
    // A case gives the text, the number of parts read, and the kind and id afterwards. Reading
    // stops at the first part that does not fit: "Type=3&Record=x" yields the kind alone. Blanks
    // before a number and a sign are accepted, trailing text is ignored, and the key words must
    // match in case. 99999999999 does not fit 32 bits and counts as unread, while -2147483648, the
    // smallest value, is accepted.
    struct Case {
        std::string text;
        int count;
        int kind;
        int32_t id;
    };
    // Kind and id start at 9 and 99: what is not read keeps them.
    const Case cases[] = {
        {"Type=1&Record=25", 2, 1, 25},
        {"Type=2&Record=7", 2, 2, 7},
        {"Type= -4&Record=+6", 2, -4, 6},
        {"Type=1&Record=25&more", 2, 1, 25},
        {"Type=3", 1, 3, 99},
        {"Type=3&Record=x", 1, 3, 99},
        {"Type=1&Record=99999999999", 1, 1, 99},
        {"Type=1&Record=-2147483648", 2, 1, INT32_MIN},
        {"abc", 0, 9, 99},
        {"", 0, 9, 99},
        {"type=1&record=2", 0, 9, 99},
        {"Type=x&Record=5", 0, 9, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int kind = 9;
        int32_t id = 99;
        EXPECT_EQ(CMwdbSpotObject::ParseCardReference(c.text, &kind, &id), c.count);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(id, c.id);
    }
    // Either result may be left out; the return value still counts both parts.
    EXPECT_EQ(CMwdbSpotObject::ParseCardReference("Type=1&Record=2", nullptr, nullptr), 2);
}

// --- fields -------------------------------------------------------------------------------------

TEST(SpotRecord, NewRecordAndClear) {
    CMwdbSpotObject r;
    // A new record is a spot record until SetSpotObjType says otherwise, which is why many tests
    // do not call it.
    EXPECT_EQ(r.GetSpotObjType(), kSpotRecord);
    EXPECT_FALSE(r.IsSpotID());
    EXPECT_EQ(r.GetSpotID(), 0);
    EXPECT_EQ(r.GetCreateDate(), 0.0);
    EXPECT_EQ(r.GetName(), "");
    fillMwdbSpot(r);
    EXPECT_TRUE(r.IsSpotID() && r.IsName() && r.IsOptOleObject(9) && r.IsHyperTextArray() && r.IsKeyword());
    r.Clear();
    EXPECT_FALSE(r.IsSpotID() || r.IsName() || r.IsOptOleObject(9) || r.IsHyperTextArray() || r.IsKeyword() ||
                 r.IsLockFlag() || r.IsOptCurrency(4));
    // Values stay; only the flags are cleared.
    EXPECT_EQ(r.GetName(), "東京タワー");
    // The array keeps its full length after Clear, but its elements are empty: what goes into it
    // depends on the flags and not on the values still held.
    EXPECT_EQ(r.GetSpotUserData(kFullDetail).vt, com::VT_ARRAY | com::VT_VARIANT);
    for (const com::Variant& e : mwdbElementsOf(r.GetSpotUserData(kFullDetail))) { EXPECT_TRUE(e.isEmpty()); }
}

TEST(SpotRecord, Keyword) {
    // Calls are applied in order to one record. A non-empty keyword is appended and gets a comma
    // unless it already ends in one, so "a," then "b" gives "a,b,". An empty keyword adds nothing
    // but still raises the flag.
    struct Case {
        std::vector<std::string> calls;
        std::string keyword;
    };
    const Case cases[] = {
        {{"a", "b"}, "a,b,"},
        {{""}, ""},
        {{"a", ""}, "a,"},
        {{"a,b,"}, "a,b,"},
        {{"a,", "b"}, "a,b,"},
        {{"計画", "重要"}, "計画,重要,"},
    };
    for (const Case& c : cases) {
        CMwdbSpotObject r;
        for (const std::string& k : c.calls) r.SetKeyword(k);
        EXPECT_TRUE(r.IsKeyword());
        EXPECT_EQ(r.GetKeyword(), c.keyword) << ::testing::PrintToString(c.calls);
    }
    // Read and written again, the list keeps its length.
    CMwdbSpotObject r;
    r.SetKeyword("a,b,");
    CMwdbSpotObject again;
    // Without the rule about an existing trailing comma, a list would grow by one comma each time
    // it was read and stored again.
    again.SetKeyword(r.GetKeyword());
    EXPECT_EQ(again.GetKeyword(), "a,b,");
    // After Clear the next keyword replaces the list.
    r.Clear();
    // The old text "a,b," is still held after Clear, but the flag is down, so the new keyword
    // starts a fresh list and is not appended.
    r.SetKeyword("c");
    EXPECT_EQ(r.GetKeyword(), "c,");
    // Replacing takes the new list whatever was set, and later keywords append to it.
    r.ReplaceKeyword("d,e,");
    EXPECT_EQ(r.GetKeyword(), "d,e,");
    r.ReplaceKeyword("");
    EXPECT_TRUE(r.IsKeyword());
    EXPECT_EQ(r.GetKeyword(), "");
    r.SetKeyword("f");
    // Appending to an empty list puts no comma in front.
    EXPECT_EQ(r.GetKeyword(), "f,");
}

TEST(SpotRecord, NumberedFieldsOutOfRange) {
    CMwdbSpotObject r;
    // Optional texts and OLE values have the indexes 0 to 9. The test takes the neighbours on both
    // sides: setters ignore them, flags read false and getters return an empty value.
    for (int bad : {-1, 10}) {
        r.SetOptText(bad, "x");
        r.SetOptOleObject(bad, com::Variant(int32_t{1}));
        EXPECT_FALSE(r.IsOptText(bad));
        EXPECT_EQ(r.GetOptText(bad), "");
        EXPECT_TRUE(r.GetOptOleObject(bad).isEmpty());
    }
    // Memos, numbers, dates and currencies have five places, 0 to 4, so 5 is already out of range
    // here.
    for (int bad : {-1, 5}) {
        r.SetOptMemo(bad, "x");
        r.SetOptNum(bad, 5);
        r.SetOptDateTime(bad, 5);
        r.SetOptCurrency(bad, com::CY{5});
        EXPECT_FALSE(r.IsOptMemo(bad) || r.IsOptNum(bad) || r.IsOptDateTime(bad) || r.IsOptCurrency(bad));
        EXPECT_EQ(r.GetOptNum(bad), 0);
        EXPECT_EQ(r.GetOptDateTime(bad), 0.0);
        EXPECT_EQ(r.GetOptCurrency(bad).int64, 0);
    }
    // The last valid index of both ranges still works after the ignored writes.
    r.SetOptText(9, "last");
    r.SetOptNum(4, 44);
    EXPECT_EQ(r.GetOptText(9), "last");
    EXPECT_EQ(r.GetOptNum(4), 44);
    // A copy comes out; the held value does not change through it.
    r.SetOptOleObject(0, com::Variant("ole"));
    com::Variant copy = r.GetOptOleObject(0);
    copy.clear();
    EXPECT_EQ(r.GetOptOleObject(0).toString(), "ole");
}

TEST(SpotRecord, PictureHoldsOneReference) {
    const com::Ptr<com::IDispatch> picture = newPicture();
    // The count is compared with this starting value, because the test's own pointer already holds
    // a reference.
    const uint32_t before = referencesOf(picture.get());
    {
        CMwdbSpotObject r;
        EXPECT_FALSE(r.GetPictDisp());
        r.SetPictDisp(picture.get());
        EXPECT_TRUE(r.IsPictDisp());
        // The record counts a reference of its own, so the caller keeps his and may release it at
        // any time.
        EXPECT_EQ(referencesOf(picture.get()), before + 1);
        EXPECT_EQ(r.GetPictDisp().get(), picture.get());
        // GetPictDisp returns a counting pointer. The one made in the line above is gone by now,
        // so the count is back to the test's reference and the record's.
        EXPECT_EQ(referencesOf(picture.get()), before + 1);
        r.Clear();
        // Clear lowers the flag but keeps the picture, like other values. The reference goes when
        // the record is destroyed or the picture is replaced.
        EXPECT_EQ(referencesOf(picture.get()), before + 1);
    }
    EXPECT_EQ(referencesOf(picture.get()), before);
    CMwdbSpotObject r;
    r.SetPictDisp(picture.get());
    // Setting null releases the held picture at once and also lowers the flag.
    r.SetPictDisp(nullptr);
    EXPECT_FALSE(r.IsPictDisp());
    EXPECT_EQ(referencesOf(picture.get()), before);
}

TEST(SpotRecord, HyperTextArray) {
    CMwdbSpotObject r;
    r.SetHyperTextArray(mwdbVariantArray({com::Variant("http://a.example/")}));
    EXPECT_TRUE(r.IsHyperTextArray());
    EXPECT_EQ(mwdbElementsOf(r.GetHyperTextArray())[0].toString(), "http://a.example/");
    // An empty variant means no links: it lowers the flag instead of storing an empty value as a
    // set field.
    r.SetHyperTextArray(com::Variant());
    EXPECT_FALSE(r.IsHyperTextArray());
    EXPECT_TRUE(r.GetHyperTextArray().isEmpty());
    // Position 50 of a full user data array does the same.
    r.SetHyperTextArray(mwdbVariantArray({com::Variant("x")}));
    // 51 empty elements reach exactly up to position 50, the place of the links. The call still
    // succeeds, since an empty element just leaves its field unset.
    std::vector<com::Variant> data(51);
    EXPECT_TRUE(r.SetSpotUserData(kFullDetail, mwdbVariantArray(data)));
    EXPECT_FALSE(r.IsHyperTextArray());
}

// --- user data ----------------------------------------------------------------------------------

TEST(SpotRecord, UserDataOfARecordWithOnlyTheKind) {
    CMwdbSpotObject r;
    r.SetAttribID(4);
    const auto brief = mwdbElementsOf(r.GetSpotUserData(0));
    ASSERT_EQ(brief.size(), 1u);
    EXPECT_EQ(brief[0].vt, com::VT_I4);
    EXPECT_EQ(brief[0].lVal, 4);
    // Detail 2 gives the brief form as well, one element with the kind.
    EXPECT_EQ(mwdbElementsOf(r.GetSpotUserData(2)).size(), 1u);
    const auto full = mwdbElementsOf(r.GetSpotUserData(kFullDetail));
    ASSERT_EQ(full.size(), 51u);
    EXPECT_EQ(full[0].lVal, 4);
    // Unset fields still take up their places, so positions do not depend on which fields a record
    // has.
    for (std::size_t p = 1; p < full.size(); ++p) EXPECT_TRUE(full[p].isEmpty()) << p;

    // In an object record, position 0 carries the view level and not the kind, so the same array
    // means different things to the two record types.
    CMwdbSpotObject o;
    o.SetSpotObjType(kObjectRecord);
    o.SetViewLevel(6);
    const auto objectBrief = mwdbElementsOf(o.GetSpotUserData(0));
    ASSERT_EQ(objectBrief.size(), 1u);
    EXPECT_EQ(objectBrief[0].lVal, 6);
    const auto objectFull = mwdbElementsOf(o.GetSpotUserData(kFullDetail));
    ASSERT_EQ(objectFull.size(), 5u);
    EXPECT_EQ(objectFull[0].lVal, 6);

    // A type that is neither spot nor object has no layout: reading gives an empty variant and
    // writing is refused.
    CMwdbSpotObject other;
    other.SetSpotObjType(3);
    EXPECT_TRUE(other.GetSpotUserData(kFullDetail).isEmpty());
    EXPECT_FALSE(other.SetSpotUserData(kFullDetail, mwdbVariantArray({com::Variant(int32_t{1})})));
}

TEST(SpotRecord, FullUserDataLayoutAndRoundTrip) {
    CMwdbSpotObject r;
    fillMwdbSpot(r);
    // The layout is: 0 the kind, 1 and 2 the dates, 3 to 9 the texts, 10 to 19 optional texts, 20
    // to 24 memos, 25 to 29 numbers, 30 to 34 dates, 35 to 39 currencies, 40 to 49 OLE values and
    // 50 the links. Both directions depend on these positions, so a moved one would put values
    // into the wrong fields.
    const auto data = mwdbElementsOf(r.GetSpotUserData(kFullDetail));
    ASSERT_EQ(data.size(), 51u);
    // The positions and their element types.
    EXPECT_EQ(data[0].lVal, 3);
    EXPECT_EQ(data[1].vt, com::VT_DATE);
    EXPECT_EQ(data[1].date, mwdbDate(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(data[2].date, mwdbDate(2002, 3, 4));
    // Listed in the order of positions 3 to 9, so the text for position p is at p - 3.
    const char* texts[] = {"とうきょうたわー", "105-0011", "港区芝公園4-2-8", "03-0000-0000", "03-0000-0001",
                           "http://tower.example/", "計画,重要,"};
    for (int p = 3; p <= 9; ++p) {
        EXPECT_EQ(data[p].vt, com::VT_BSTR);
        EXPECT_EQ(data[p].toString(), texts[p - 3]) << p;
    }
    EXPECT_EQ(data[10].toString(), "text1");
    EXPECT_EQ(data[19].toString(), "text10");
    EXPECT_EQ(data[20].toString(), "memo1");
    EXPECT_EQ(data[25].vt, com::VT_I4);
    // Position 29 is number 4 of its group: -100 * 5 = -500.
    EXPECT_EQ(data[29].lVal, -500);
    EXPECT_EQ(data[30].vt, com::VT_DATE);
    EXPECT_EQ(data[34].date, mwdbDate(1999, 3, 9, 15, 30));
    EXPECT_EQ(data[35].vt, com::VT_CY);
    EXPECT_EQ(data[39].cyVal.int64, 625000);
    // Position 47 is OLE value 7 of its group, filled with 7 * 7 = 49.
    EXPECT_EQ(data[47].lVal, 49);
    EXPECT_EQ(mwdbElementsOf(data[50]).size(), 2u);

    CMwdbSpotObject back;
    ASSERT_TRUE(back.SetSpotUserData(kFullDetail, r.GetSpotUserData(kFullDetail)));
    EXPECT_EQ(back.GetAttribID(), 3);
    EXPECT_EQ(back.GetCreateDate(), r.GetCreateDate());
    EXPECT_EQ(back.GetUpdateDate(), r.GetUpdateDate());
    EXPECT_EQ(back.GetReading(), r.GetReading());
    EXPECT_EQ(back.GetNetworkID(), r.GetNetworkID());
    // The list is passed on unchanged, although it already ends in a comma.
    EXPECT_EQ(back.GetKeyword(), "計画,重要,");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back.GetOptText(i), r.GetOptText(i));
        EXPECT_EQ(back.GetOptOleObject(i), r.GetOptOleObject(i));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.GetOptMemo(i), r.GetOptMemo(i));
        EXPECT_EQ(back.GetOptNum(i), r.GetOptNum(i));
        EXPECT_EQ(back.GetOptDateTime(i), r.GetOptDateTime(i));
        EXPECT_EQ(back.GetOptCurrency(i), r.GetOptCurrency(i));
    }
    EXPECT_EQ(back.GetHyperTextArray(), r.GetHyperTextArray());
    // Fields that have no place in the array stay unset.
    EXPECT_FALSE(back.IsName() || back.IsSpotID() || back.IsLockFlag() || back.IsMemo());
}

TEST(SpotRecord, ShortUserDataTakesOnlyItsPositions) {
    CMwdbSpotObject r;
    // Both fields lie past the end of the array used below, at positions 10 and 25, and must come
    // through untouched.
    r.SetOptText(0, "kept");
    r.SetOptNum(0, 12);
    std::vector<com::Variant> data = {com::Variant(int32_t{8}), com::Variant(com::Date{mwdbDate(2010, 1, 2)}),
                                      com::Variant(com::Date{mwdbDate(2011, 1, 2)})};
    // Seven texts follow the kind and the two dates, which fills positions 0 to 9 and stops just
    // before the optional texts.
    for (const char* t : {"r", "z", "a", "t", "f", "n", "k"}) data.emplace_back(t);
    ASSERT_EQ(data.size(), 10u);
    ASSERT_TRUE(r.SetSpotUserData(kFullDetail, mwdbVariantArray(data)));
    EXPECT_EQ(r.GetAttribID(), 8);
    EXPECT_EQ(r.GetUpdateDate(), mwdbDate(2011, 1, 2));
    EXPECT_EQ(r.GetReading(), "r");
    EXPECT_EQ(r.GetFax(), "f");
    // The keyword is taken as it stands: no comma added.
    EXPECT_EQ(r.GetKeyword(), "k");
    EXPECT_EQ(r.GetOptText(0), "kept");
    EXPECT_TRUE(r.IsOptNum(0));
    EXPECT_FALSE(r.IsOptText(1) || r.IsOptMemo(0) || r.IsHyperTextArray());
    // Brief data takes position 0 alone.
    CMwdbSpotObject brief;
    // The same ten elements are passed, so it is the detail level and not the length that limits
    // what is read.
    ASSERT_TRUE(brief.SetSpotUserData(0, mwdbVariantArray(data)));
    EXPECT_EQ(brief.GetAttribID(), 8);
    EXPECT_FALSE(brief.IsCreateDate() || brief.IsReading());
}

TEST(SpotRecord, UserDataOfTheWrongShapeOrType) {
    CMwdbSpotObject r;
    // A known value, to show below that a refused array changes nothing.
    r.SetAttribID(5);
    com::Variant notArray(int32_t{1});
    EXPECT_FALSE(r.SetSpotUserData(kFullDetail, notArray));
    // The elements must be variants; an array of plain integers is refused even though its values
    // could be converted.
    com::Variant ints(com::SafeArray(com::VT_I4, 3, 0));
    EXPECT_FALSE(r.SetSpotUserData(kFullDetail, ints));
    EXPECT_FALSE(r.SetSpotUserData(kFullDetail, com::Variant()));
    EXPECT_EQ(r.GetAttribID(), 5);

    // Elements that the variant conversion converts are taken; the rest leave their field unset.
    struct Case {
        const char* what;
        int position;
        com::Variant element;
        bool set;
    };
    const Case cases[] = {
        {"text of a number", 0, com::Variant("12"), true},
        {"text that is no number", 0, com::Variant("abc"), false},
        {"null for a date", 1, com::Variant::null(), false},
        {"a number for a text", 3, com::Variant(int32_t{42}), true},
        {"a date text", 30, com::Variant("2000/01/02"), true},
        {"a real for currency", 35, com::Variant(2.5), true},
        {"an array for a number", 25, com::Variant(com::SafeArray(com::VT_I4, 2, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMwdbSpotObject s;
        // The field under test starts out set. An element that cannot be converted therefore has
        // to lower the flag, not merely fail to raise it.
        fillMwdbSpot(s);
        // The record's own elements up to the position, then the element under test.
        std::vector<com::Variant> data = mwdbElementsOf(s.GetSpotUserData(kFullDetail));
        // The array is cut right behind the tested position, for example to 36 elements for
        // position 35, so the new element is the last.
        data.resize(static_cast<std::size_t>(c.position) + 1);
        data.back() = c.element;
        ASSERT_TRUE(s.SetSpotUserData(kFullDetail, mwdbVariantArray(data)));
        const auto back = mwdbElementsOf(s.GetSpotUserData(kFullDetail));
        // Reading the array back shows the flag without a separate getter for each field: an unset
        // field comes out as an empty element.
        EXPECT_EQ(!back[static_cast<std::size_t>(c.position)].isEmpty(), c.set);
    }
    CMwdbSpotObject s;
    ASSERT_TRUE(s.SetSpotUserData(kFullDetail, mwdbVariantArray({com::Variant("12")})));
    EXPECT_EQ(s.GetAttribID(), 12);
    // Three empty elements reach up to position 3, the reading, where the number 42 is turned into
    // text.
    ASSERT_TRUE(s.SetSpotUserData(
        kFullDetail, mwdbVariantArray({com::Variant(), com::Variant(), com::Variant(), com::Variant(int32_t{42})})));
    EXPECT_EQ(s.GetReading(), "42");
}

// --- spot objects -------------------------------------------------------------------------------

class SpotObjectExchange : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so a missing registration is
    // reported once and clearly, before a body asks for a spot object.
    void SetUp() override {
        com::CLSID clsid;
        ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid)))
            << "the map display module is not registered in the test's data root";
    }
};

TEST_F(SpotObjectExchange, FullRecordToSpotObjectAndBack) {
    const com::Ptr<com::IDispatch> picture = newPicture();
    CMwdbSpotObject r;
    fillMwdbSpot(r);
    r.SetPictDisp(picture.get());
    const com::Ptr<com::IDispatch> s = r.GetSpotObject(kFullDetail);
    ASSERT_TRUE(s);
    com::IDispatch* d = s.get();
    EXPECT_EQ(com::getProperty(d, spot::Code).toInt32(), 1);
    EXPECT_EQ(com::getProperty(d, spot::ID).toString(), "Type=1&Record=25");
    // The property holds the prefecture code times 1000: 13 becomes 13000. Reading divides again.
    EXPECT_EQ(com::getProperty(d, spot::PrefCode).toInt32(), 13000);
    EXPECT_EQ(com::getProperty(d, spot::Label).toString(), "東京タワー");
    EXPECT_EQ(com::getProperty(d, spot::LabelPronounce).toString(), "とうきょうたわー");
    EXPECT_EQ(com::getProperty(d, spot::URL).toString(), "http://tower.example/");
    // 12 goes with a locked record; an unlocked one gets 58.
    EXPECT_EQ(com::getProperty(d, spot::Attribute).toInt32(), 12);
    EXPECT_TRUE(com::getProperty(d, spot::Lock).toBool());
    // The user data travels as one property. Fields without a place in it, such as name, memo,
    // picture and position, have to come back by other properties.
    EXPECT_EQ(mwdbElementsOf(com::getProperty(d, spot::UserData)).size(), 51u);

    CMwdbSpotObject back;
    ASSERT_TRUE(back.SetSpotObject(kFullDetail, d));
    EXPECT_EQ(back.GetSpotID(), 25);
    EXPECT_EQ(back.GetLongitude(), r.GetLongitude());
    EXPECT_EQ(back.GetLatitude(), r.GetLatitude());
    EXPECT_EQ(back.GetPrefCode(), 13);
    EXPECT_EQ(back.GetLockFlag(), 1);
    EXPECT_EQ(back.GetName(), r.GetName());
    EXPECT_EQ(back.GetMemo(), r.GetMemo());
    EXPECT_TRUE(back.IsPictDisp());
    EXPECT_TRUE(back.GetPictDisp());
    // A zero offset has to come back as 0 just as 423 does.
    EXPECT_EQ(back.GetOffsetX(), 0);
    EXPECT_EQ(back.GetOffsetY(), 423);
    EXPECT_EQ(back.GetAttribID(), 3);
    EXPECT_EQ(back.GetCreateDate(), r.GetCreateDate());
    EXPECT_EQ(back.GetUpdateDate(), r.GetUpdateDate());
    // These seven getters share one signature, so a list of member pointers can compare the user
    // data texts in one loop.
    for (auto get : {&CMwdbSpotObject::GetReading, &CMwdbSpotObject::GetZipCode, &CMwdbSpotObject::GetAddress,
                     &CMwdbSpotObject::GetTel, &CMwdbSpotObject::GetFax, &CMwdbSpotObject::GetNetworkID,
                     &CMwdbSpotObject::GetKeyword})
        EXPECT_EQ((back.*get)(), (r.*get)());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back.GetOptText(i), r.GetOptText(i));
        EXPECT_EQ(back.GetOptOleObject(i), r.GetOptOleObject(i));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.GetOptMemo(i), r.GetOptMemo(i));
        EXPECT_EQ(back.GetOptNum(i), r.GetOptNum(i));
        EXPECT_EQ(back.GetOptDateTime(i), r.GetOptDateTime(i));
        EXPECT_EQ(back.GetOptCurrency(i), r.GetOptCurrency(i));
    }
    EXPECT_EQ(back.GetHyperTextArray(), r.GetHyperTextArray());
    // A spot record copies what it needs out of the object and does not keep the object; an object
    // record does keep it.
    EXPECT_FALSE(back.IsObjDisp());
}

// Every field of a record with its set flag, as text.
std::string describeRecord(const CMwdbSpotObject& r) {
    std::string out;
    const auto add = [&](const char* name, bool set, const std::string& value) {
        out += std::string(name) + (set ? "=" + value : "-") + " ";
    };
    const auto variant = [](const com::Variant& v) {
        // An array is written element by element, so two arrays with equal contents compare equal
        // although they are different objects.
        if (v.vt == (com::VT_ARRAY | com::VT_VARIANT)) {
            std::string t = "[";
            for (const com::Variant& e : mwdbElementsOf(v)) t += e.toString() + ";";
            return t + "]";
        }
        // The type number comes first so that, for example, a number and a text with the same
        // digits differ. Empty and null are not converted to text.
        return std::to_string(v.vt) + ":" + (v.vt == com::VT_EMPTY || v.vt == com::VT_NULL ? "" : v.toString());
    };
    add("id", r.IsSpotID(), std::to_string(r.GetSpotID()));
    add("lon", r.IsLongitude(), std::to_string(r.GetLongitude()));
    add("lat", r.IsLatitude(), std::to_string(r.GetLatitude()));
    add("kind", r.IsAttribID(), std::to_string(r.GetAttribID()));
    add("pref", r.IsPrefCode(), std::to_string(r.GetPrefCode()));
    // Dates are written with six decimals of a day, about 0.09 seconds, which is fine enough to
    // tell whole seconds apart.
    add("created", r.IsCreateDate(), std::to_string(r.GetCreateDate()));
    add("updated", r.IsUpdateDate(), std::to_string(r.GetUpdateDate()));
    add("lock", r.IsLockFlag(), std::to_string(r.GetLockFlag()));
    add("name", r.IsName(), r.GetName());
    add("reading", r.IsReading(), r.GetReading());
    add("zip", r.IsZipCode(), r.GetZipCode());
    add("address", r.IsAddress(), r.GetAddress());
    add("tel", r.IsTel(), r.GetTel());
    add("fax", r.IsFax(), r.GetFax());
    add("net", r.IsNetworkID(), r.GetNetworkID());
    add("keyword", r.IsKeyword(), r.GetKeyword());
    add("memo", r.IsMemo(), r.GetMemo());
    add("offx", r.IsOffsetX(), std::to_string(r.GetOffsetX()));
    add("offy", r.IsOffsetY(), std::to_string(r.GetOffsetY()));
    add("object", r.IsObjectID(), std::to_string(r.GetObjectID()));
    // Whether there is a picture is enough here; the address would say nothing about its content.
    add("picture", r.IsPictDisp(), r.GetPictDisp() ? "yes" : "no");
    add("links", r.IsHyperTextArray(), variant(r.GetHyperTextArray()));
    for (int i = 0; i < 10; ++i) add("text", r.IsOptText(i), r.GetOptText(i));
    for (int i = 0; i < 5; ++i) {
        add("memo", r.IsOptMemo(i), r.GetOptMemo(i));
        add("num", r.IsOptNum(i), std::to_string(r.GetOptNum(i)));
        add("date", r.IsOptDateTime(i), std::to_string(r.GetOptDateTime(i)));
        add("currency", r.IsOptCurrency(i), std::to_string(r.GetOptCurrency(i).int64));
    }
    for (int i = 0; i < 10; ++i) add("ole", r.IsOptOleObject(i), variant(r.GetOptOleObject(i)));
    return out;
}

TEST_F(SpotObjectExchange, SpotObjectFormWithoutTheSpotObject) {
    // TakeSpotObjectForm should leave a record as it would be after a trip through a spot object,
    // without making one. The cases collect the values that such a trip can change.
    struct Case {
        const char* what;
        std::function<void(CMwdbSpotObject&)> fill;
    } cases[] = {
        {"every field", [](CMwdbSpotObject& r) { fillMwdbSpot(r); }},
        {"nothing but the kind", [](CMwdbSpotObject& r) { r.SetAttribID(4); }},
        {"a row as the tables read it", [](CMwdbSpotObject& r) {
             r.SetSpotID(7);
             r.SetLongitude(-5);
             r.SetLatitude(0);
             r.SetPrefCode(47);
             // The lock is read back as 0 or 1, so the direct way also has to turn -1 into 1.
             r.SetLockFlag(-1);
             r.SetAttribID(2);
             // An empty text, a zero date, a zero number and a null are set fields whose values
             // look like nothing, so they show whether flags survive as they do through the
             // object.
             r.SetAddress("");
             r.SetCreateDate(0);
             r.SetUpdateDate(mwdbDate(2020, 1, 2));
             r.SetKeyword("a,b");
             r.SetOptText(3, "ｶﾅ");
             r.SetOptNum(0, 0);
             r.SetOptCurrency(2, com::CY{-1});
             r.SetOptOleObject(1, com::Variant::null());
         }},
        {"unlocked, a prefecture past the thousands", [](CMwdbSpotObject& r) {
             r.SetLockFlag(0);
             // Times 1000 this is 5,000,000,000, more than 32 bits hold. The test names no
             // expected number; both ways just have to agree.
             r.SetPrefCode(5000000);
             r.SetMemo("only a memo");
             r.SetHyperTextArray(mwdbVariantArray({com::Variant("x")}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMwdbSpotObject r;
        c.fill(r);
        // The real trip is made first, because TakeSpotObjectForm changes the record it is called
        // on.
        const com::Ptr<com::IDispatch> made = r.GetSpotObject(kFullDetail);
        ASSERT_TRUE(made);
        CMwdbSpotObject back;
        back.SetSpotObjType(kSpotRecord);
        ASSERT_TRUE(back.SetSpotObject(kFullDetail, made.get()));
        ASSERT_TRUE(r.TakeSpotObjectForm(kFullDetail));
        EXPECT_EQ(describeRecord(r), describeRecord(back));
    }
    CMwdbSpotObject brief;
    // Just the full form of a spot record is supported; otherwise the call returns false and the
    // caller has to go through the object.
    EXPECT_FALSE(brief.TakeSpotObjectForm(0));
    CMwdbSpotObject object;
    object.SetSpotObjType(kObjectRecord);
    EXPECT_FALSE(object.TakeSpotObjectForm(kFullDetail));
}

TEST_F(SpotObjectExchange, BriefSpotObjectOfAnUnsetRecord) {
    CMwdbSpotObject r;
    const com::Ptr<com::IDispatch> s = r.GetSpotObject(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(com::getProperty(s.get(), spot::Code).toInt32(), 0);
    // The reference is written whether or not the id is set.
    EXPECT_EQ(com::getProperty(s.get(), spot::ID).toString(), "Type=1&Record=0");
    EXPECT_EQ(com::getProperty(s.get(), spot::Label).toString(), "");
    const auto data = mwdbElementsOf(com::getProperty(s.get(), spot::UserData));
    ASSERT_EQ(data.size(), 1u);
    // The single brief element is present but empty, because the kind was not set.
    EXPECT_TRUE(data[0].isEmpty());
}

TEST_F(SpotObjectExchange, LockAndAttribute) {
    struct Case {
        std::optional<int> lock;
        int32_t attribute;
        bool locked;
    };
    // Any lock value other than 0, negative ones included, means locked and attribute 12. Unset
    // and 0 both mean unlocked and 58.
    const Case cases[] = {{std::nullopt, 58, false}, {0, 58, false}, {1, 12, true}, {-3, 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock ? std::to_string(*c.lock) : "unset");
        CMwdbSpotObject r;
        if (c.lock) r.SetLockFlag(*c.lock);
        const com::Ptr<com::IDispatch> s = r.GetSpotObject(1);
        ASSERT_TRUE(s);
        EXPECT_EQ(com::getProperty(s.get(), spot::Attribute).toInt32(), c.attribute);
        EXPECT_EQ(com::getProperty(s.get(), spot::Lock).toBool(), c.locked);
        CMwdbSpotObject back;
        ASSERT_TRUE(back.SetSpotObject(1, s.get()));
        // The object knows just locked or not, so -3 comes back as 1 and an unset lock as a set 0.
        EXPECT_EQ(back.GetLockFlag(), c.locked ? 1 : 0);

        // An object record's drawing object is unlocked first.
        com::Ptr<com::IDispatch> drawing = newSpotObject();
        // The drawing object starts out locked, so the unlocked cases show that the old state is
        // removed even when the record has no lock value.
        com::putProperty(drawing.get(), spot::Lock, true);
        CMwdbSpotObject o;
        o.SetSpotObjType(kObjectRecord);
        if (c.lock) o.SetLockFlag(*c.lock);
        // detach gives up the pointer without releasing it, so the reference passes to the record
        // and on to the pointer GetSpotObject returns.
        o.SetObjDisp(drawing.detach());
        const com::Ptr<com::IDispatch> handed = o.GetSpotObject(1);
        ASSERT_TRUE(handed);
        EXPECT_EQ(com::getProperty(handed.get(), spot::Lock).toBool(), c.locked);
        EXPECT_EQ(com::getProperty(handed.get(), spot::Attribute).toInt32(), c.attribute);
    }
}

TEST_F(SpotObjectExchange, PrefectureCodes) {
    CMwdbSpotObject r;
    r.SetPrefCode(13);
    // The temporary spot object lives until the end of this expression, long enough for the
    // property to be read.
    EXPECT_EQ(com::getProperty(r.GetSpotObject(1).get(), spot::PrefCode).toInt32(), 13000);
    // The division drops the remainder towards zero: 13999 gives 13, -1500 gives -1 and 999 gives
    // 0.
    const std::pair<int32_t, int32_t> cases[] = {{13999, 13}, {-1500, -1}, {47000, 47}, {999, 0}};
    for (auto [property, code] : cases) {
        const com::Ptr<com::IDispatch> s = newSpotObject();
        com::putProperty(s.get(), spot::PrefCode, property);
        CMwdbSpotObject back;
        ASSERT_TRUE(back.SetSpotObject(1, s.get()));
        EXPECT_EQ(back.GetPrefCode(), code) << property;
    }
}

// A case has a value for "record" only if the id is a text with both parts and its kind matches
// the record type.
TEST_F(SpotObjectExchange, RecordIdFromTheSpotObjectsId) {
    struct Case {
        const char* what;
        int32_t kind;
        com::Variant id;
        std::optional<int32_t> record;
    };
    const Case cases[] = {
        {"spot reference", kSpotRecord, com::Variant("Type=1&Record=25"), 25},
        {"object reference read by a spot", kSpotRecord, com::Variant("Type=2&Record=7"), std::nullopt},
        {"object reference", kObjectRecord, com::Variant("Type=2&Record=7"), 7},
        {"spot reference read by an object", kObjectRecord, com::Variant("Type=1&Record=25"), std::nullopt},
        {"no reference", kSpotRecord, com::Variant("abc"), std::nullopt},
        {"kind only", kSpotRecord, com::Variant("Type=1"), std::nullopt},
        {"not a text", kSpotRecord, com::Variant(int32_t{25}), std::nullopt},
        {"empty", kSpotRecord, com::Variant(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        com::Ptr<com::IDispatch> s = newSpotObject();
        com::putProperty(s.get(), spot::ID, c.id);
        CMwdbSpotObject r;
        r.SetSpotObjType(c.kind);
        // An id from an earlier record must not survive.
        r.SetSpotID(99);
        r.SetObjectID(99);
        // An id that cannot be used is no failure: the call succeeds and leaves the id unset.
        ASSERT_TRUE(r.SetSpotObject(1, s.get()));
        // The flag decides whether the id counts; the number behind a lowered flag means nothing.
        const bool set = c.kind == kSpotRecord ? r.IsSpotID() : r.IsObjectID();
        const int32_t id = c.kind == kSpotRecord ? r.GetSpotID() : r.GetObjectID();
        EXPECT_EQ(set ? std::optional<int32_t>(id) : std::nullopt, c.record);
    }
}

TEST_F(SpotObjectExchange, ObjectRecordHandsBackItsDrawingObject) {
    com::Ptr<com::IDispatch> drawing = newSpotObject();
    com::IDispatch* raw = drawing.get();
    // The count before the hand-over; it has to stay the same through the whole exchange.
    const uint32_t references = referencesOf(raw);
    CMwdbSpotObject o;
    o.SetSpotObjType(kObjectRecord);
    o.SetObjectID(7);
    o.SetName("route");
    o.SetMemo("along the river");
    o.SetViewLevel(4);
    o.SetKeyword("計画");
    o.SetCreateDate(mwdbDate(2003, 4, 5));
    o.SetLockFlag(1);
    o.SetHyperTextArray(mwdbVariantArray({com::Variant("http://r.example/")}));
    // The record takes over the reference without counting one of its own.
    o.SetObjDisp(drawing.detach());
    EXPECT_EQ(referencesOf(raw), references);
    const com::Ptr<com::IDispatch> handed = o.GetSpotObject(kFullDetail);
    ASSERT_EQ(handed.get(), raw);
    // The reference that went in with SetObjDisp now belongs to "handed". From here on the object
    // lives as long as that pointer does, so "raw" must not be used after it.
    EXPECT_EQ(referencesOf(raw), references);
    EXPECT_TRUE(com::getProperty(raw, spot::Lock).toBool());
    EXPECT_EQ(com::getProperty(raw, spot::Code).toInt32(), 1);
    // Object records write 2 as the kind and take the object id, not the spot id.
    EXPECT_EQ(com::getProperty(raw, spot::ID).toString(), "Type=2&Record=7");
    EXPECT_EQ(com::getProperty(raw, spot::Label).toString(), "route");
    // The memo of an object record goes into the text property, since its five-element array has
    // no place for it.
    EXPECT_EQ(com::getProperty(raw, spot::Text).toString(), "along the river");
    EXPECT_EQ(com::getProperty(raw, spot::Attribute).toInt32(), 12);
    const auto data = mwdbElementsOf(com::getProperty(raw, spot::UserData));
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(data[0].lVal, 4);
    EXPECT_EQ(data[1].date, mwdbDate(2003, 4, 5));
    // The update date was not set; its place stays empty so that the keyword keeps position 3 and
    // the links position 4.
    EXPECT_TRUE(data[2].isEmpty());
    EXPECT_EQ(data[3].toString(), "計画,");
    EXPECT_EQ(mwdbElementsOf(data[4]).size(), 1u);

    // Read back into an object record: type, lock, texts and the object itself (no reference).
    CMwdbSpotObject back;
    back.SetSpotObjType(kObjectRecord);
    ASSERT_TRUE(back.SetSpotObject(kFullDetail, raw));
    EXPECT_EQ(referencesOf(raw), references);
    EXPECT_EQ(back.GetObjectID(), 7);
    EXPECT_EQ(back.GetObjectType(), 0);
    EXPECT_TRUE(back.IsObjectType());
    EXPECT_EQ(back.GetLockFlag(), 1);
    EXPECT_EQ(back.GetName(), "route");
    // The pointer is kept without a counted reference, so the caller must keep the drawing object
    // alive while the record may still use it.
    EXPECT_EQ(back.GetObjDisp(), raw);
    EXPECT_EQ(back.GetViewLevel(), 4);
    EXPECT_EQ(back.GetKeyword(), "計画,");
    // Coordinates and picture are read for spot records, not for object records.
    EXPECT_FALSE(back.IsLongitude() || back.IsPictDisp());
}

TEST_F(SpotObjectExchange, KindsWithoutASpotObject) {
    CMwdbSpotObject o;
    o.SetSpotObjType(kObjectRecord);
    // An object record does not create a drawing object itself; with none set there is nothing to
    // hand out and the result is null.
    EXPECT_FALSE(o.GetSpotObject(1));
    CMwdbSpotObject other;
    other.SetSpotObjType(3);
    const com::Ptr<com::IDispatch> s = newSpotObject();
    EXPECT_FALSE(other.GetSpotObject(1));
    // The type is refused although the spot object itself is usable.
    EXPECT_FALSE(other.SetSpotObject(1, s.get()));
    CMwdbSpotObject r;
    EXPECT_FALSE(r.SetSpotObject(1, nullptr));
}

// A spot object whose every call fails.
struct FailingSpot : com::IDispatch {
    // The count starts at 1 for the test's own hold, as for a newly made COM object.
    uint32_t references = 1;
    // Asking for the basic interfaces succeeds, so the failures under test come from the property
    // calls and not from a missing interface. A handed-out pointer is counted, as COM requires.
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override {
        if (riid == com::iidOf<com::IUnknown>() || riid == com::iidOf<com::IDispatch>()) {
            *out = this;
            AddRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    // The count goes down but nothing is deleted, because the object lives on the stack of the
    // test.
    uint32_t Release() override { return --references; }
    com::HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return com::S_OK;
    }
    com::HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo**) override { return com::E_FAIL; }
    com::HRESULT GetIDsOfNames(com::REFIID, const char* const*, uint32_t, com::LCID, com::DISPID*) override {
        return com::DISP_E_MEMBERNOTFOUND;
    }
    // Reading and writing a property both end here, so one failing method covers both directions.
    com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT*,
                        com::EXCEPINFO*, uint32_t*) override {
        return com::E_FAIL;
    }
};

TEST(SpotRecordFailures, FailingSpotObjectGivesFalseOrNull) {
    FailingSpot failing;
    CMwdbSpotObject r;
    // The record has to turn a failed property call into false, for both types, instead of letting
    // an error out.
    EXPECT_FALSE(r.SetSpotObject(1, &failing));
    CMwdbSpotObject o;
    o.SetSpotObjType(kObjectRecord);
    EXPECT_FALSE(o.SetSpotObject(1, &failing));
    // The hand-over just stores the pointer and calls no property, so the failure appears in
    // GetSpotObject below.
    o.SetObjDisp(&failing);
    EXPECT_FALSE(o.GetSpotObject(1));
    // The record never held a reference, so none was released.
    EXPECT_EQ(failing.references, 1u);
}

}  // namespace
