/*
 * Checks an icon table kept in a DAO database, from its schema and the 171 built-in records it
 * starts with to adding, deleting, decoding and looking up icons. Each test starts from a new
 * database with a freshly filled table. Icons are addressed in two ways that the argument type
 * tells apart: an unsigned value is a zero-based position, a signed one is a stored identifier.
 * Failures come back as results, so the checks also pin down what happens to output arguments on
 * error. Pictures are cached in the application object, which outlives a single test and is
 * therefore emptied around each one.
 */
#include "reclib/builtin_icons.h"
#include "reclib/icon_table.h"
#include "reclib/reclib_app.h"
#include "reclib/tests/table_fixture.h"

#include "platform/com/dispatch.h"
#include "platform/com/gui/icon_resource.h"

#include <gtest/gtest.h>

namespace {

using namespace reclib;
using reclib_test::checkerIcon;
using reclib_test::checkerImage;
using reclib_test::FieldRow;
using reclib_test::IndexRow;

class IconTableTest : public ::testing::Test {
protected:
    // The cache is keyed by identifier, not by database, so a picture left under 172 by an earlier
    // test could be returned for a different icon here. CreateTable both makes the table and fills
    // it. If it fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        theApp().ClearIconPictures();
        db = reclib_test::newDatabase();
        icons.Create(db.get());
        ASSERT_EQ(icons.CreateTable(), kOk);
    }
    void TearDown() override { theApp().ClearIconPictures(); }

    // An empty table icon of the same schema, made without the built-in records.
    void makeEmptyIconTable(dao::Database& target) {
        dao::TableDef def;
        def.name = "icon";
        dao::FieldInfo id;
        id.name = "icon_id";
        id.type = dao::kLong;
        id.attributes = 17;
        dao::FieldInfo data;
        data.name = "icon_data";
        data.type = dao::kLongBinary;
        data.attributes = 34;
        def.fields = {id, data};
        target.appendTableDef(def);
    }

    // Declared before icons, which is given a raw pointer to this database. Members are destroyed
    // in reverse order, so the table object goes first; swapping the two would leave it with a
    // dangling pointer during its destruction.
    std::unique_ptr<dao::Database> db;
    CIconTable icons;
};

TEST_F(IconTableTest, SchemaIsTheIconTable) {
    EXPECT_EQ(reclib_test::fieldsOf(*db, "icon"),
              (std::vector<FieldRow>{{"icon_id", 4, 4, 17, false, false, "ｱｲｺﾝID"},
                                     {"icon_data", 11, 0, 34, false, false, "ｱｲｺﾝﾃﾞｰﾀ"}}));
    EXPECT_EQ(reclib_test::indexesOf(*db, "icon"),
              (std::vector<IndexRow>{{"PrimaryKey", "icon_id", true, true, true, false}}));
    // A second table of the same name cannot be made.
    CIconTable again;
    again.Create(db.get());
    EXPECT_EQ(again.CreateTable(), kDataAccessError);
}

TEST_F(IconTableTest, ANewTableHoldsTheBuiltInIconsInOrder) {
    uint32_t count = 0;
    EXPECT_EQ(icons.GetIconNum(count), kOk);
    ASSERT_EQ(count, 171u);
    for (uint32_t position = 0; position < count; ++position) {
        const int32_t expected = static_cast<int32_t>(position) + 1;
        int32_t id = 0;
        EXPECT_EQ(icons.GetIconID(position, id), kOk);
        EXPECT_EQ(id, expected);
        std::vector<uint8_t> data;
        EXPECT_EQ(icons.GetIconData(expected, data), kOk);
        const auto builtin = builtinIconResource(expected);
        EXPECT_EQ(data, std::vector<uint8_t>(builtin.begin(), builtin.end())) << expected;

        com::IconHandle byPosition, byId;
        QSize sizeByPosition, sizeById;
        // The variable's type selects the overload here. On the first pass position is 0 and
        // expected is 1, and both must lead to the same icon. Dropping the cast that makes
        // expected signed would turn the second call into a lookup by position.
        EXPECT_EQ(icons.GetIconHandle(position, byPosition, sizeByPosition), kOk);
        EXPECT_EQ(icons.GetIconHandle(expected, byId, sizeById), kOk);
        EXPECT_EQ(sizeByPosition, QSize(32, 32));
        EXPECT_EQ(sizeById, QSize(32, 32));
        ASSERT_FALSE(byId.isNull());
        EXPECT_EQ(byId.image(), com::imageOfIconResource(builtin)) << expected;
        EXPECT_EQ(byPosition, byId);
    }
    // The last valid position is 170, so 171 is one past the end. Starting from 7 shows that a
    // failed lookup resets the identifier to 0 and does not leave the old value.
    int32_t id = 7;
    EXPECT_EQ(icons.GetIconID(uint32_t{171}, id), kDataAccessError);
    EXPECT_EQ(id, 0);
}

TEST_F(IconTableTest, AnAddedIconIsDecodedFromItsBytes) {
    ASSERT_EQ(icons.CreateIcon(checkerIcon(32, 32)), kOk);
    ASSERT_EQ(icons.CreateIcon(checkerIcon(16, 24)), kOk);
    uint32_t count = 0;
    icons.GetIconNum(count);
    EXPECT_EQ(count, 173u);
    // Numbering continues after the built-in records: the two new icons get identifiers 172 and
    // 173 and sit at positions 171 and 172.
    int32_t id = 0;
    EXPECT_EQ(icons.GetIconID(uint32_t{171}, id), kOk);
    EXPECT_EQ(id, 172);

    com::IconHandle icon;
    QSize size;
    // The number 172 is used twice with different meanings. As a signed identifier it finds the
    // first added icon, 32 by 32; as an unsigned position it finds the second, 16 by 24.
    EXPECT_EQ(icons.GetIconHandle(int32_t{172}, icon, size), kOk);
    EXPECT_EQ(size, QSize(32, 32));
    EXPECT_EQ(icon.image(), checkerImage(32, 32));
    EXPECT_EQ(icons.GetIconHandle(uint32_t{172}, icon, size), kOk);
    EXPECT_EQ(size, QSize(16, 24));
    EXPECT_EQ(icon.image(), checkerImage(16, 24));

    // Filled beforehand to show that the result replaces earlier contents and is not appended to
    // them. The failing call further down must empty the vector again.
    std::vector<uint8_t> data{1, 2, 3};
    EXPECT_EQ(icons.GetIconData(172, data), kOk);
    EXPECT_EQ(data, checkerIcon(32, 32));
    EXPECT_EQ(icons.GetIconData(999, data), kDataAccessError);
    EXPECT_TRUE(data.empty());
}

TEST_F(IconTableTest, PositionsOfIdentifiers) {
    ASSERT_EQ(icons.CreateIcon(checkerIcon(32, 32)), kOk);
    ASSERT_EQ(icons.DeleteIcon(uint32_t{2}), kOk);  // identifier 3 goes, later positions move up
    struct Case {
        int32_t id;
        Result result;
        uint32_t position;
    };
    // Of 172 records one is gone, leaving positions 0 to 170. Identifiers 1 and 2 keep their
    // places, while 4 moves from position 3 to 2 and 172 from 171 to 170. An identifier that is
    // not found sets the position to 0xFFFFFFFF.
    for (const Case& c : {Case{1, kOk, 0}, Case{2, kOk, 1}, Case{4, kOk, 2}, Case{171, kOk, 169},
                          Case{172, kOk, 170}, Case{3, kDataAccessError, 0xFFFFFFFF},
                          Case{0, kDataAccessError, 0xFFFFFFFF}, Case{-5, kDataAccessError, 0xFFFFFFFF}}) {
        uint32_t position = 12345;
        EXPECT_EQ(icons.GetIconPos(c.id, position), c.result) << c.id;
        EXPECT_EQ(position, c.position) << c.id;
    }

    auto other = reclib_test::newDatabase("empty.dbm");
    makeEmptyIconTable(*other);
    CIconTable empty;
    empty.Create(other.get());
    ASSERT_EQ(empty.OpenTable(), kOk);
    uint32_t position = 12345;
    // With no records at all the call fails without touching the position, unlike a missing
    // identifier in a filled table. Callers must therefore test the result and not compare the
    // position with 0xFFFFFFFF.
    EXPECT_EQ(empty.GetIconPos(1, position), kDataAccessError);
    EXPECT_EQ(position, 12345u);
}

TEST_F(IconTableTest, ABuiltInIdentifierAlwaysGivesTheBuiltInArt) {
    // The records of identifiers 1 and 2 deleted.
    ASSERT_EQ(icons.DeleteIcon(uint32_t{0}), kOk);
    // Position 0 again, because identifier 2 moved up when identifier 1 was deleted.
    ASSERT_EQ(icons.DeleteIcon(uint32_t{0}), kOk);
    com::IconHandle icon;
    QSize size;
    for (int32_t id : {1, 2}) {
        EXPECT_EQ(icons.GetIconHandle(id, icon, size), kOk);
        EXPECT_EQ(icon, builtinIconHandle(id));
        EXPECT_EQ(size, QSize(32, 32));
    }
    // Position 0 now holds identifier 3.
    EXPECT_EQ(icons.GetIconHandle(uint32_t{0}, icon, size), kOk);
    EXPECT_EQ(icon, builtinIconHandle(3));
}

TEST_F(IconTableTest, PicturesAreIconPicturesCachedByIdentifier) {
    ASSERT_EQ(icons.CreateIcon(checkerIcon(32, 32)), kOk);
    // Identifier 5 is a built-in icon and 172 an added one, so both sources go through the cache.
    for (int32_t id : {5, 172}) {
        com::Ptr<com::IPictureDisp> first, second;
        EXPECT_EQ(icons.GetIconPicture(id, first), kOk);
        EXPECT_EQ(icons.GetIconPicture(id, second), kOk);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(com::getProperty(first.get(), com::DISPID_PICT_TYPE).toInt16(), com::PICTYPE_ICON);
        com::IconHandle icon;
        QSize size;
        icons.GetIconHandle(id, icon, size);
        EXPECT_EQ(com::pictureImage(first.get()), icon.image());
        EXPECT_EQ(com::iconOfPicture(first.get()).image(), icon.image());
    }
    // Four requests for two identifiers leave two entries.
    EXPECT_EQ(theApp().IconPictureCount(), 2u);

    com::Ptr<com::IPictureDisp> before;
    icons.GetIconPicture(5, before);
    theApp().ClearIconPictures();
    EXPECT_EQ(theApp().IconPictureCount(), 0u);
    com::Ptr<com::IPictureDisp> after;
    EXPECT_EQ(icons.GetIconPicture(5, after), kOk);
    // Comparing addresses is meaningful because before still holds its reference, so the new
    // picture cannot be placed at the old one's address.
    EXPECT_NE(before.get(), after.get());
    // The picture the caller kept outlives the cache.
    EXPECT_EQ(com::getProperty(before.get(), com::DISPID_PICT_TYPE).toInt16(), com::PICTYPE_ICON);

    com::Ptr<com::IPictureDisp> none;
    EXPECT_EQ(icons.GetIconPicture(999, none), kDataAccessError);
    EXPECT_FALSE(none);
}

TEST_F(IconTableTest, DamagedIconDataGivesNoHandleAndNoPicture) {
    const std::vector<uint8_t> good = checkerIcon(32, 32);
    // Takes the bytes by value, so good stays intact for the next case. The value is written
    // lowest byte first: 64 becomes 64, 0, 0, 0.
    auto put32 = [](std::vector<uint8_t> b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    auto longer = good;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cases alter a valid icon at header offsets 0 (header size), 4 (width), 8 (height), 14
    // (bits) and 32 (colour count). The stored height is twice the visible one, so 32 rows are
    // stored as 64, and both 32 and 63 are refused. A depth of 4 bits allows 16 colours, which
    // makes 17 the first count too many.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the width's field", cut(6)},
        {"shorter than its header", cut(39)},
        {"the header alone", cut(40)},
        {"one byte short", cut(good.size() - 1)},
        {"one byte more", longer},
        {"width larger than the bytes", put32(good, 4, 64)},
        {"width of 2^31 - 1", put32(good, 4, 0x7FFFFFFF)},
        {"negative width", put32(good, 4, 0xFFFFFFFF)},
        {"height not doubled", put32(good, 8, 32)},
        {"odd height", put32(good, 8, 63)},
        {"height 0", put32(good, 8, 0)},
        {"header size 12", put32(good, 0, 12)},
        {"8 bits on 4-bit rows", put32(good, 14, 8)},
        {"colour count above the depth", put32(good, 32, 17)},
    };
    // CreateIcon stores whatever bytes it is given; damage shows up when an icon is decoded. The
    // cases receive identifiers from 172 upwards in list order, which the loop below relies on
    // when it steps id.
    for (const Case& c : cases) ASSERT_EQ(icons.CreateIcon(c.bytes), kOk) << c.what;

    const std::size_t cached = theApp().IconPictureCount();
    int32_t id = 172;
    for (const Case& c : cases) {
        com::IconHandle icon;
        // A size no case would produce, showing that a failed call leaves the size alone while the
        // handle ends up null.
        QSize size(7, 7);
        EXPECT_EQ(icons.GetIconHandle(id, icon, size), kDataAccessError) << c.what;
        EXPECT_TRUE(icon.isNull()) << c.what;
        EXPECT_EQ(size, QSize(7, 7)) << c.what;
        EXPECT_EQ(icons.GetIconHandle(static_cast<uint32_t>(id - 1), icon, size), kDataAccessError) << c.what;
        EXPECT_TRUE(icon.isNull()) << c.what;
        com::Ptr<com::IPictureDisp> picture;
        EXPECT_EQ(icons.GetIconPicture(id, picture), kDataAccessError) << c.what;
        EXPECT_FALSE(picture) << c.what;
        // The bytes themselves are kept as they were given.
        std::vector<uint8_t> data;
        EXPECT_EQ(icons.GetIconData(id, data), kOk) << c.what;
        EXPECT_EQ(data, c.bytes) << c.what;
        ++id;
    }
    // Failed requests must not leave entries in the cache.
    EXPECT_EQ(theApp().IconPictureCount(), cached);
}

// A database keeps an icon file's images after its directory; the first one is the icon.
TEST_F(IconTableTest, IconDataFollowedByFurtherImagesGivesTheFirst) {
    // Extra bytes are accepted here because they form a complete second image, whereas the single
    // stray byte in the damaged cases is refused.
    std::vector<uint8_t> bytes = checkerIcon(32, 32);
    const std::vector<uint8_t> further = checkerIcon(16, 16);
    bytes.insert(bytes.end(), further.begin(), further.end());
    ASSERT_EQ(icons.CreateIcon(bytes), kOk);
    com::IconHandle icon;
    QSize size;
    ASSERT_EQ(icons.GetIconHandle(172, icon, size), kOk);
    EXPECT_EQ(size, QSize(32, 32));
    EXPECT_EQ(icon.image(), com::IconHandle::fromResource(checkerIcon(32, 32)).image());
}

TEST_F(IconTableTest, AReadOnlyOrClosedDatabaseGivesResults) {
    // The table object lets go of the database before it is destroyed, and the file is then opened
    // again. The 171 records counted below show that the built-in icons were stored in that file.
    icons.Delete();
    db.reset();
    auto readOnly = dao::Database::open(reclib_test::databasePath(), false, true);
    CIconTable t;
    t.Create(readOnly.get());
    ASSERT_EQ(t.OpenTable(), kOk);
    EXPECT_EQ(t.CreateIcon(checkerIcon(32, 32)), kDataAccessError);
    EXPECT_EQ(t.DeleteIcon(uint32_t{0}), kDataAccessError);
    uint32_t count = 0;
    EXPECT_EQ(t.GetIconNum(count), kOk);
    EXPECT_EQ(count, 171u);
    CIconTable again;
    again.Create(readOnly.get());
    EXPECT_EQ(again.CreateTable(), kDataAccessError);

    readOnly->close();
    // After closing, counting still succeeds but reports 0, so a zero count alone does not tell a
    // closed database from an empty table.
    EXPECT_EQ(t.GetIconNum(count), kOk);
    EXPECT_EQ(count, 0u);
    int32_t id = 3;
    EXPECT_EQ(t.GetIconID(uint32_t{0}, id), kDataAccessError);
    EXPECT_EQ(id, 0);
    com::IconHandle icon;
    QSize size;
    EXPECT_EQ(t.GetIconHandle(uint32_t{0}, icon, size), kDataAccessError);
    EXPECT_TRUE(icon.isNull());
    // The built-in art needs no database.
    EXPECT_EQ(t.GetIconHandle(int32_t{9}, icon, size), kOk);
    EXPECT_EQ(icon, builtinIconHandle(9));
    std::vector<uint8_t> data{1};
    // Identifier 9 still yields a handle but not its bytes, since GetIconData reads the record
    // even for built-in identifiers.
    EXPECT_EQ(t.GetIconData(9, data), kDataAccessError);
    EXPECT_TRUE(data.empty());
    uint32_t position = 4;
    EXPECT_EQ(t.GetIconPos(9, position), kDataAccessError);
    EXPECT_EQ(position, 4u);
}

}  // namespace
