// The code lists the search page offers: every list loads from the module's resources into a
// collection with its items in order, read as the band reads them.
#include "band_fixture.h"
#include "corebag/corebag_interfaces.h"
#include "sidepanes/code_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using com::Ptr;

// For nested lists: index counts from 1, and the result is null if the item is missing or is not
// itself a collection.
Ptr<corebag::IObjectCollection> itemAt(corebag::IObjectCollection* list, int32_t index) {
    Ptr<com::IUnknown> item;
    EXPECT_EQ(list->get_Item(index, item.put()), com::S_OK);
    return item ? item.query<corebag::IObjectCollection>() : nullptr;
}

// Failures are reported through EXPECT and give an empty Variant, so the caller's comparison fails
// too instead of crashing.
com::Variant valueOf(com::IUnknown* object, const char* name) {
    auto bag = Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    EXPECT_TRUE(bag) << name;
    com::Variant v;
    if (bag) {
        EXPECT_EQ(bag->Read(name, v.put(), nullptr), com::S_OK);
    }
    return v;
}

// Reads one property of a leaf item. The item need not be a collection, as it must be for itemAt.
com::Variant itemValue(corebag::IObjectCollection* list, int32_t index, const char* name) {
    Ptr<com::IUnknown> item;
    EXPECT_EQ(list->get_Item(index, item.put()), com::S_OK);
    return item ? valueOf(item.get(), name) : com::Variant();
}

int32_t countOf(corebag::IObjectCollection* list) {
    // Starts at -1 so that a failed get_Count cannot pass for an empty list.
    int32_t n = -1;
    EXPECT_EQ(list->get_Count(&n), com::S_OK);
    return n;
}

class CodeListsTest : public ::testing::Test {
protected:
    // Brings up the QApplication before a test body runs.
    sp_band_testing::WithApp app_;
};

TEST_F(CodeListsTest, ResourcesAreShiftJisObjectstoreDocuments) {
    for (const char* name : {sidepanes::kSearchPropNameList, sidepanes::kSearchRadiusList, sidepanes::kPrefCodeList,
                             sidepanes::kTK99GenreCodeList, sidepanes::kTownPageGenreCodeList}) {
        const QByteArray bytes = sidepanes::codeListResource(name);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        // Compares raw bytes, before any parser has decoded the text, so a resource saved again in
        // another encoding is noticed.
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>")) << name;
        EXPECT_TRUE(bytes.contains("<objectstore><objectcollection>")) << name;
    }
    // "名称" in Shift_JIS, not in UTF-8.
    const QByteArray names = sidepanes::codeListResource(sidepanes::kSearchPropNameList);
    EXPECT_TRUE(names.contains(QByteArray("\x96\xBC\x8F\xCC")));
    EXPECT_FALSE(names.contains(QByteArray("\xE5\x90\x8D\xE7\xA7\xB0")));
}

TEST_F(CodeListsTest, SearchPropertyNamesInOrder) {
    auto list = sidepanes::LoadCodeList(sidepanes::kSearchPropNameList);
    ASSERT_TRUE(list);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Name", "名称"},       {"NamePronounce", "名称読み"},     {"Tel", "電話番号"},    {"Address", "住所"},
        {"AddressPronounce", "住所読み"}, {"ZipCode", "郵便番号"}, {"Keyword", "キーワード"}};
    // ASSERT stops here on a wrong count, before the loop reads items that are not there.
    ASSERT_EQ(countOf(list.get()), 7);
    for (int32_t i = 0; i < 7; ++i) {
        // The collection counts from 1 and the vector from 0, hence i + 1 against i.
        EXPECT_EQ(itemValue(list.get(), i + 1, "Code").toString(), expected[i].first);
        EXPECT_EQ(itemValue(list.get(), i + 1, "Name").toString(), expected[i].second);
    }
}

TEST_F(CodeListsTest, RadiiAreNumbersInMetres) {
    auto list = sidepanes::LoadCodeList(sidepanes::kSearchRadiusList);
    ASSERT_TRUE(list);
    ASSERT_EQ(countOf(list.get()), 4);
    const std::pair<int32_t, const char*> expected[] = {
        {5000, "半径 約5Km"}, {3000, "半径 約3Km"}, {1000, "半径 約1Km"}, {500, "半径 約500m"}};
    for (int32_t i = 0; i < 4; ++i) {
        const com::Variant radius = itemValue(list.get(), i + 1, "Radius");
        // The type is checked apart from the value, because a text "5000" could convert to the
        // same number.
        EXPECT_EQ(radius.vt, com::VT_I4);
        EXPECT_EQ(radius.toInt32(), expected[i].first);
        EXPECT_EQ(itemValue(list.get(), i + 1, "Name").toString(), expected[i].second);
    }
}

TEST_F(CodeListsTest, PrefecturesAreSixRegionsOfFortySevenPrefectures) {
    auto root = sidepanes::LoadCodeList(sidepanes::kPrefCodeList);
    ASSERT_TRUE(root);
    EXPECT_EQ(valueOf(root.get(), "Name").toString(), "全国");
    ASSERT_EQ(countOf(root.get()), 6);
    const std::pair<const char*, int32_t> regions[] = {{"北海道・東北", 7}, {"関東", 7}, {"中部", 10},
                                                       {"関西", 6},       {"中国・四国", 9}, {"九州・沖縄", 8}};
    // Runs on across the regions and is not reset, so the test also proves that the codes have no
    // gap or repeat. The 6th prefecture of region 2 gets 7 + 6 = 13.
    int32_t code = 0;
    for (int32_t r = 0; r < 6; ++r) {
        auto region = itemAt(root.get(), r + 1);
        ASSERT_TRUE(region);
        EXPECT_EQ(valueOf(region.get(), "Name").toString(), regions[r].first);
        ASSERT_EQ(countOf(region.get()), regions[r].second);
        for (int32_t p = 1; p <= regions[r].second; ++p) {
            ++code;
            const com::Variant c = itemValue(region.get(), p, "Code");
            EXPECT_EQ(c.vt, com::VT_I4);
            EXPECT_EQ(c.toInt32(), code);
            // The area code is the region's own position: 1 for the first region, 6 for the last.
            EXPECT_EQ(itemValue(region.get(), p, "TK99AreaCode").toInt32(), r + 1);
            char kiwi[8];
            // Four upper-case hex digits: code 13 gives 0x000D and code 47 gives 0x002F. That is
            // six characters and the terminator, which fit in the eight bytes.
            std::snprintf(kiwi, sizeof kiwi, "0x%04X", code);
            EXPECT_EQ(itemValue(region.get(), p, "KiwiCode").toString(), kiwi);
        }
    }
    // The sum of the region sizes: 7 + 7 + 10 + 6 + 9 + 8.
    EXPECT_EQ(code, 47);
    auto kanto = itemAt(root.get(), 2);
    EXPECT_EQ(itemValue(kanto.get(), 6, "Name").toString(), "東京都");
    EXPECT_EQ(itemValue(kanto.get(), 6, "NamePronounce").toString(), "トウキョウト");
    auto north = itemAt(root.get(), 1);
    EXPECT_EQ(itemValue(north.get(), 1, "Name").toString(), "北海道");
    EXPECT_EQ(itemValue(north.get(), 1, "NamePronounce").toString(), "ホッカイドウ");
    auto south = itemAt(root.get(), 6);
    EXPECT_EQ(itemValue(south.get(), 8, "Name").toString(), "沖縄県");
    // The five regions before this one hold 39 prefectures, so its 8th has code 47.
    EXPECT_EQ(itemValue(south.get(), 8, "Code").toInt32(), 47);
}

TEST_F(CodeListsTest, GenreTables) {
    auto tk99 = sidepanes::LoadCodeList(sidepanes::kTK99GenreCodeList);
    ASSERT_TRUE(tk99);
    EXPECT_EQ(valueOf(tk99.get(), "Name").toString(), "Torvek");
    ASSERT_EQ(countOf(tk99.get()), 14);
    EXPECT_EQ(itemValue(tk99.get(), 1, "Code").toString(), "TK010000");
    EXPECT_EQ(itemValue(tk99.get(), 1, "Name").toString(), "駅・交通機関");
    // The digits after TK count in hex, so item 10 is 0A. The last item leaves the sequence: item
    // 14 is FF and not 0E.
    EXPECT_EQ(itemValue(tk99.get(), 10, "Code").toString(), "TK0A0000");
    EXPECT_EQ(itemValue(tk99.get(), 13, "Name").toString(), "お楽しみスポット");
    EXPECT_EQ(itemValue(tk99.get(), 14, "Code").toString(), "TKFF0000");

    auto townPage = sidepanes::LoadCodeList(sidepanes::kTownPageGenreCodeList);
    ASSERT_TRUE(townPage);
    EXPECT_EQ(valueOf(townPage.get(), "Name").toString(), "タウンページ");
    ASSERT_EQ(countOf(townPage.get()), 14);
    const com::Variant first = itemValue(townPage.get(), 1, "Code");
    EXPECT_EQ(first.vt, com::VT_BSTR);  // text: the leading zero stays
    EXPECT_EQ(first.toString(), "01");
    EXPECT_EQ(itemValue(townPage.get(), 7, "Name").toString(), "科学・ゴム・プラスチック製品");
    // These codes are decimal text, so item 14 is "14", unlike the hex codes of the table above.
    EXPECT_EQ(itemValue(townPage.get(), 14, "Code").toString(), "14");
    EXPECT_EQ(itemValue(townPage.get(), 14, "Name").toString(), "官公庁");
}

TEST_F(CodeListsTest, AMissingResourceGivesNoList) {
    // An unknown name and a null name both give a null pointer and not an empty collection, so a
    // caller has to test the result before using it.
    EXPECT_FALSE(sidepanes::LoadCodeList("NoSuchList.xml"));
    EXPECT_FALSE(sidepanes::LoadCodeList(nullptr));
    EXPECT_TRUE(sidepanes::codeListResource("NoSuchList.xml").isEmpty());
}

}  // namespace
