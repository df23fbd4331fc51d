// The item's archive record: its bytes, the three string length forms, class tags, object indices,
// the round trip and the classes an archive may create.
#include "cardkit/item_obj.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace cardkit;
using cardkit_testing::hex;

// Runs the given writes against an archive in memory. The flush is needed before the bytes are
// copied, because the archive may still hold written data in its buffer.
std::vector<uint8_t> stored(const std::function<void(framework::Archive&)>& write) {
    framework::MemoryStream stream;
    framework::Archive ar(stream, framework::Archive::Mode::Store);
    write(ar);
    ar.flush();
    return {stream.bytes().begin(), stream.bytes().end()};
}

std::vector<uint8_t> ascii(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A class seen for the first time is written as the marker FFFF, a 16-bit schema number, a 16-bit
// name length and the name without a terminator. Numbers are little-endian, so 0E00 is 14, the
// length of the name.
const std::vector<uint8_t> kRectClassTag = concat({hex("FFFF 0000 0E00"), ascii("CTKRectItemObj")});

// The bytes of an item record after its class (kind, position and a property record whose strings
// are all empty but the caption) for a caption given as stored bytes.
std::vector<uint8_t> recordWithCaption(const std::vector<uint8_t>& captionBytes) {
    // The first value is the item kind, followed by left, top, right and bottom: 0A, 14, 1E and 28
    // are the 10, 20, 30 and 40 that the fixture passes. The caption bytes include their own
    // length prefix, which lets a test try other prefixes.
    return concat({hex("01000000 0A000000 14000000 1E000000 28000000"), captionBytes,
                   hex("01000000 00000000 00"),                            // enabled, bound, bind field
                   hex("0E000000 00000000 FFFFFF00 00000000 01000000"),    // type, text, fill, fill on, border
                   hex("00000000 00000000 01000000 00000000 00000000 00000000"),  // ... picture alignment
                   hex("00 00000000"),                                     // text data, number data
                   hex("00000000 00000000 00000000 00000000 00000000"),    // font: five 32-bit values
                   hex("0000000000000000 00")});                           // eight bytes, face name
}

class ItemArchiveTest : public ::testing::Test {
protected:
    // The expected records have zeros for the font, so the result must not depend on the machine's
    // default font. The fixture's item is a member made before SetUp runs, so its own font is
    // cleared as well as the default that later items start from.
    void SetUp() override {
        CTKItemProperty::SetDefaultFont({});
        item->GetProperty().logFont = {};
    }
    std::shared_ptr<CTKItemObj> item = CTKItemObj::CreateNew(kItemRect, CRect(10, 20, 30, 40));
};

// An empty caption is the single byte 00, a length with no text after it.
TEST_F(ItemArchiveTest, RecordBytesOfANewRectangle) {
    const auto bytes = stored([&](framework::Archive& ar) { ar.writeObject(item.get()); });
    EXPECT_EQ(bytes, concat({kRectClassTag, recordWithCaption(hex("00"))}));
}

// The lengths sit on both sides of each switch. Up to 254 one byte is enough. From 255 the byte FF
// introduces a 16-bit length, so 255 is FF FF00. At 65534 the 16-bit value FFFF introduces a
// 32-bit length, because FFFE and FFFF are no longer used as plain 16-bit lengths.
TEST_F(ItemArchiveTest, CaptionLengthForms) {
    struct Case {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0, "00"}, {254, "FE"}, {255, "FF FF00"}, {65533, "FF FDFF"}, {65534, "FF FFFF FEFF0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        item->GetProperty().caption.assign(c.length, 'a');
        const auto bytes = stored([&](framework::Archive& ar) { ar.writeObject(item.get()); });
        const auto expected = concat({kRectClassTag, recordWithCaption(concat({hex(c.prefix), ascii(std::string(c.length, 'a'))}))});
        // The sizes are compared first, as a wrong prefix form shows there at once. The contents
        // are then compared as a plain truth value, which keeps tens of thousands of bytes out of
        // a failure message.
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes == expected);
    }
}

// The prefix counts stored bytes, not characters. Two kanji take two bytes each and two half-width
// katakana one each, so four characters give a length of 6.
TEST_F(ItemArchiveTest, TextIsStoredAsShiftJis) {
    item->GetProperty().caption = "日本ｶﾅ";
    const auto bytes = stored([&](framework::Archive& ar) { ar.writeObject(item.get()); });
    EXPECT_EQ(bytes, concat({kRectClassTag, recordWithCaption(hex("06 93FA 967B B6 C5"))}));
}

// Classes and objects share one numbering in the order they are first written. A reference to a
// class has the high bit set, so class 1 is 0x8001, stored as 01 80. A reference to an object is
// its plain number, and null is 0.
TEST_F(ItemArchiveTest, ClassTagOnceThenIndexAndObjectsByIndex) {
    auto second = CTKItemObj::CreateNew(kItemRect, CRect(10, 20, 30, 40));
    const auto bytes = stored([&](framework::Archive& ar) {
        ar.writeObject(item.get());
        ar.writeObject(second.get());
        ar.writeObject(item.get());
        ar.writeObject(static_cast<const framework::Serializable*>(nullptr));
    });
    const auto record = recordWithCaption(hex("00"));
    // Class 1, object 2; the second object's class by index 0x8001; object 2 again by index; null.
    EXPECT_EQ(bytes, concat({kRectClassTag, record, hex("0180"), record, hex("0200"), hex("0000")}));
}

// Sets the properties to recognisable values, stores the item, loads it through the card's class
// table and compares. The last four properties set are not part of the record, and the test pins
// that as well.
TEST_F(ItemArchiveTest, RoundTripKeepsAllButTheUnstoredFields) {
    CTKItemProperty& p = item->GetProperty();
    p.caption = "見出し";
    p.enabled = 0;
    p.bindField = "memo1";
    p.bound = 1;
    p.dataType = kDataTypeLong;
    p.textColor = 0x112233;
    p.fillColor = 0x445566;
    p.fillOn = 0;
    p.borderStyle = kBorderRaised;
    p.borderColor = 0x778899;
    p.shadow = 1;
    p.wordWrap = 0;
    p.textAlign = 2;
    p.multiline = 1;
    p.pictureAlign = 2;
    p.textData = "値";
    p.numberData = -7;
    p.logFont = {12, 3, 4, 5, kFontWeightBold, 1, 1, 1, 128, 1, 2, 3, 49, "ＭＳ Ｐゴシック"};
    p.lineWidth = 3;
    p.lineStyle = 2;
    p.layout = 5;
    p.indent = 6;
    // A copy is kept for the comparison, because p refers to the item's own property record.
    const CTKItemProperty before = p;
    const auto bytes = stored([&](framework::Archive& ar) { ar.writeObject(item.get()); });

    // An address that stands for a document. The test only compares it and never follows it, so no
    // document has to be built.
    CTKCardDoc* owner = reinterpret_cast<CTKCardDoc*>(0x1000);
    framework::ByteViewStream in(bytes);
    framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
    // The owner must be set before reading, since the loaded item takes its document from the
    // archive.
    ar.setOwner(owner);
    auto back = ar.readObjectAs<CTKItemObj>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->runtimeClass().name, "CTKRectItemObj");
    EXPECT_EQ(back->GetItemType(), kItemRect);
    EXPECT_EQ(back->GetPosition(), CRect(10, 20, 30, 40));
    EXPECT_EQ(back->GetDocument(), owner);
    const CTKItemProperty& q = back->GetProperty();
    EXPECT_EQ(q.caption, before.caption);
    EXPECT_EQ(q.enabled, 0);
    EXPECT_EQ(q.bound, 1);
    EXPECT_EQ(q.bindField, "memo1");
    EXPECT_EQ(q.dataType, kDataTypeLong);
    EXPECT_EQ(q.textColor, before.textColor);
    EXPECT_EQ(q.fillColor, before.fillColor);
    EXPECT_EQ(q.fillOn, 0);
    EXPECT_EQ(q.borderStyle, kBorderRaised);
    EXPECT_EQ(q.borderColor, before.borderColor);
    EXPECT_EQ(q.shadow, 1);
    EXPECT_EQ(q.wordWrap, 0);
    EXPECT_EQ(q.textAlign, 2);
    EXPECT_EQ(q.multiline, 1);
    EXPECT_EQ(q.pictureAlign, 2);
    EXPECT_EQ(q.textData, "値");
    EXPECT_EQ(q.numberData, -7);
    LogFont expectedFont = before.logFont;
    // The loaded height is the one of a font made at the screen's resolution: 12 points are whole
    // pixels at the common resolutions.
    EXPECT_EQ(q.logFont, expectedFont);
    // These were 3, 2, 5 and 6 when the item was stored. They come back as the values of a newly
    // made item, which shows that the record does not carry them.
    EXPECT_EQ(q.lineWidth, 1);
    EXPECT_EQ(q.lineStyle, 0);
    EXPECT_EQ(q.layout, 0);
    EXPECT_EQ(q.indent, 0);
}

// A class in the process-wide table: data that names it must still not create it.
int gSpyCreated = 0;
// An item class that can be written like the others but is registered only in the process-wide
// table.
class SpyItem : public CTKItemObj {
public:
    static const framework::ClassInfo info;
    const framework::ClassInfo& runtimeClass() const override { return info; }
};
// The count is taken in the factory, not in a constructor, so it rises only when an archive or a
// class table creates the item. The test's own make_shared does not touch it.
const framework::ClassInfo SpyItem::info{"CSpyItem", 0, 0, [] {
                                             ++gSpyCreated;
                                             return std::static_pointer_cast<framework::Serializable>(std::make_shared<SpyItem>());
                                         }};
// Registers the class during static initialization. It must stay below the definition of info,
// because objects in one source file are initialized in the order they are written.
const framework::ClassRegistration spyRegistration(SpyItem::info);

TEST_F(ItemArchiveTest, ClassesOutsideTheCardTableAreRefused) {
    auto spy = std::make_shared<SpyItem>();
    const auto bytes = stored([&](framework::Archive& ar) { ar.writeObject(spy.get()); });
    // Confirms that the process-wide table does know the class. Without this the refusal below
    // could simply come from a class registered nowhere.
    ASSERT_NE(framework::ClassRegistry::global().find("CSpyItem"), nullptr);
    gSpyCreated = 0;
    framework::ByteViewStream in(bytes);
    framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
    try {
        // The table passed to the archive alone decides what may be created. The exception must
        // carry BadClass, so a failure for another reason, such as a short stream, does not pass.
        ar.readObject();
        FAIL() << "an unknown class was loaded";
    } catch (const framework::ArchiveException& e) {
        EXPECT_EQ(e.cause(), framework::ArchiveError::BadClass);
    }
    // A count of 0 shows that the class was refused before its factory ran, not created and then
    // thrown away.
    EXPECT_EQ(gSpyCreated, 0);
}

// Checks the separation from both sides: the card's table lacks the spy class, and the
// process-wide table lacks the card's classes.
TEST_F(ItemArchiveTest, OnlyTheItemClassesAreListed) {
    EXPECT_NE(cardClasses().find("CTKItemObj"), nullptr);
    EXPECT_NE(cardClasses().find("CTKRectItemObj"), nullptr);
    EXPECT_NE(cardClasses().find("CTKLabelItemObj"), nullptr);
    EXPECT_NE(cardClasses().find("CTKLineItemObj"), nullptr);
    EXPECT_EQ(cardClasses().find("CSpyItem"), nullptr);
    // Nothing of the card's is in the process-wide table.
    EXPECT_EQ(framework::ClassRegistry::global().find("CTKRectItemObj"), nullptr);
    EXPECT_EQ(framework::ClassRegistry::global().find("CTKItemObj"), nullptr);
}

}  // namespace
