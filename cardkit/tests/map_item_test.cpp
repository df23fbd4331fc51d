// The map item with the real map control (made by ProgID from the module registered in the seed
// store): the properties it sets, the record's spot put on the map at every load, the font, design
// mode, a failed creation, and printing from one picture.
#include "cardkit/map_item.h"
#include "cardkit/tests/card_test_support.h"

#include "chartview/chartview_ids.h"
#include "platform/com/gui/ole_font.h"
#include "platform/dao/database.h"
#include "platform/registry/registry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;
namespace L = chartview::lumvix;

// 139°46'13.0" east and 35°40'20.5" north in 1/256 arc-second.
constexpr int32_t kLongitude = ((139 * 3600 + 46 * 60 + 13) * 256);
constexpr int32_t kLatitude = ((35 * 3600 + 40 * 60 + 20) * 256 + 128);

class MapItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        view.resize(500, 400);
        doc.AddView(&view);
        doc.SetUnkDBMEngine(engine.unknown());
        item = std::static_pointer_cast<CTKMapItemObj>(CTKItemObj::CreateNew(kItemMap, CRect(10, 10, 310, 210)));
        doc.Add(item, false);
        card = engine.db.spots[2].id;
        engine.database().execute("UPDATE spot SET longitude = ?, latitude = ? WHERE spot_id = ?", 0,
                                  {dao::Value::integer(kLongitude), dao::Value::integer(kLatitude),
                                   dao::Value::integer(card)});
    }
    void TearDown() override {
        item->Remove();
        doc.RemoveView(&view);
    }
    QImage draw(bool printing = false) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (printing)
            view.DrawCard(painter, CRect(0, 0, 400, 300), true);
        else
            item->Draw(painter, &view);
        return image;
    }
    EngineDb engine;
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKMapItemObj> item;
    int32_t card = 0;
};

TEST_F(MapItemTest, DesignModeMakesNoControlAndDrawsTheCaption) {
    EXPECT_EQ(item->GetProperty().caption, "ﾏｯﾌﾟ");
    view.SetDesign(true);
    const QImage image = draw();
    EXPECT_FALSE(item->ExistingControl());
    EXPECT_EQ(item->GetCtrl(), nullptr);
    int dark = 0;
    for (int y = 12; y < 60; ++y)
        for (int x = 12; x < 200; ++x) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
}

TEST_F(MapItemTest, ViewModeMakesTheControlWithItsProperties) {
    view.SetDesign(false);
    draw();
    const com::Ptr<com::IDispatch> map = item->ExistingControl();
    ASSERT_TRUE(map);
    ASSERT_NE(item->GetCtrl(), nullptr);
    EXPECT_TRUE(item->GetCtrl()->isVisibleTo(&view));
    EXPECT_TRUE(com::getProperty(map.get(), L::bAutoRedirectScale).toBool());
    EXPECT_FALSE(com::getProperty(map.get(), L::bContainerMenu).toBool());
    EXPECT_TRUE(com::getProperty(map.get(), L::bDrawInterrupt).toBool());
    EXPECT_FALSE(com::getProperty(map.get(), L::bDispSpotLabel).toBool());
    // Back in design mode the control is hidden, not destroyed.
    view.SetDesign(true);
    draw();
    EXPECT_EQ(item->ExistingControl(), map);
    EXPECT_FALSE(item->GetCtrl()->isVisibleTo(&view));
}

TEST_F(MapItemTest, LoadingTwiceLeavesOneSpotAndCentresOnIt) {
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    const com::Ptr<com::IDispatch> map = item->ExistingControl();
    ASSERT_TRUE(map);
    EXPECT_EQ(com::call(map.get(), L::GetSpotObjectCount).toInt32(), 1);
    com::Variant x(int32_t{0}), y(int32_t{0});
    com::call(map.get(), L::GetCenter, com::Variant::byRef(com::VT_VARIANT, &x), com::Variant::byRef(com::VT_VARIANT, &y));
    EXPECT_EQ(x.toInt32(), kLongitude);
    EXPECT_EQ(y.toInt32(), kLatitude);
    EXPECT_FALSE(item->IsDirty());
}

TEST_F(MapItemTest, BoldTwelvePointFont) {
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    item->GetProperty().SetPointSize(12);
    item->GetProperty().SetBold(true);
    item->OnChangeFont();
    const com::Variant font = com::getProperty(item->ExistingControl().get(), L::Font);
    const com::FontDescription d = com::fontDescriptionOf(font.toDispatch().get());
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.size.int64, 120000);
    EXPECT_EQ(d.charset, 128);
}

TEST_F(MapItemTest, FailedCreationIsReportedOnceUntilTheNextLoad) {
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, chartview::kLumvixProgId), registry::ERROR_SUCCESS);
    MessageRecorder messages;
    view.SetDesign(false);
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(messages.texts, std::vector<std::string>{"地図ＯＣＸの作成に失敗しました。"});
    EXPECT_FALSE(item->ExistingControl());
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    draw();
    EXPECT_EQ(messages.texts.size(), 2u);
}

TEST_F(MapItemTest, TwoPrintedPagesUseOnePicture) {
    view.SetDesign(false);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    const QImage first = draw(true);
    EXPECT_TRUE(item->HasPrintPicture());
    // The map moves between the pages; the second page still shows the first page's picture.
    com::call(item->ExistingControl().get(), L::DeleteSpotAll);
    com::putProperty(item->ExistingControl().get(), L::BackColor, int32_t{0x0000FF});
    com::call(item->ExistingControl().get(), L::Refresh);
    const QImage second = draw(true);
    const CRect inner = item->GetInnerRect();
    const QRect r(inner.left, inner.top, inner.Width(), inner.Height());
    EXPECT_EQ(first.copy(r), second.copy(r));
    draw(false);
    EXPECT_FALSE(item->HasPrintPicture());
}

}  // namespace
