// The map item with the real map control (made by ProgID from the module registered in the seed
// store): the properties it sets, the record's spot put on the map at every load, the font, design
// mode, a failed creation, printing from one picture, the map on screen over an installed map
// folder, and a spot dragged from the map onto a hyperlink item. A recording stand-in served under
// the control's class id shows the order of what the item asks of the control.
#include "cardkit/hyperlink_item.h"
#include "cardkit/map_item.h"
#include "cardkit/tests/card_test_support.h"

#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "programkit/tk_url.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/installed_maps.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace cardkit;
using namespace cardkit_testing;
namespace L = chartview::lumvix;

using torvek_testing::MapControlCall;
using torvek_testing::MapControlDouble;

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
    void moveCardSpot(int32_t longitude, int32_t latitude) {
        engine.database().execute("UPDATE spot SET longitude = ?, latitude = ? WHERE spot_id = ?", 0,
                                  {dao::Value::integer(longitude), dao::Value::integer(latitude),
                                   dao::Value::integer(card)});
    }
    EngineDb engine;
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKMapItemObj> item;
    int32_t card = 0;
};

using torvek_testing::pumpUntil;

std::string describe(const MapControlCall& call) {
    std::string text = std::to_string(call.id);
    text += (call.flags & com::DISPATCH_PROPERTYPUT) ? " =" : " (";
    for (const com::Variant& arg : call.args) {
        if (arg.vt == com::VT_DISPATCH) text += " object";
        else if (arg.vt == com::VT_BOOL) text += arg.boolVal ? " true" : " false";
        else if (arg.vt == com::VT_I4) text += " i4:" + std::to_string(arg.lVal);
        else text += " vt" + std::to_string(arg.vt) + ":" + arg.toString();
    }
    return text;
}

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

TEST_F(MapItemTest, TheControlIsSetUpInOrderAndGivenTheCardsSpotAtEveryLoad) {
    torvek_testing::ServedMapControl served;
    ASSERT_TRUE(served.IsRegistered());
    item->GetProperty().SetPointSize(12);
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    ASSERT_EQ(item->ExistingControl().get(), static_cast<com::IDispatch*>(served.control.get()));
    const std::vector<std::string> load = {std::to_string(L::DeleteSpotAll) + " (",
                                           std::to_string(L::AddSpotObject) + " ( object",
                                           std::to_string(L::SetSpotObjectCenter) + " ( object true",
                                           std::to_string(L::Refresh) + " ("};
    std::vector<std::string> expected = {
        std::to_string(L::BackColor) + " = i4:16777216",    std::to_string(L::bAutoRedirectScale) + " = true",
        std::to_string(L::bContainerMenu) + " = false",    std::to_string(L::bDrawInterrupt) + " = true",
        std::to_string(L::ScrollBars) + " = false",        std::to_string(L::bDispSpotLabel) + " = false",
        std::to_string(L::Font) + " = object"};
    expected.insert(expected.end(), load.begin(), load.end());
    std::vector<std::string> got;
    for (const MapControlCall& call : served.control->calls) got.push_back(describe(call));
    EXPECT_EQ(got, expected);
    // The font the control was given: the item's size in the currency form, Shift-JIS.
    const auto fonts = served.control->callsOf(L::Font);
    ASSERT_EQ(fonts.size(), 1u);
    const com::FontDescription font = com::fontDescriptionOf(fonts[0].args[0].pdispVal);
    EXPECT_EQ(font.size.int64, 120000);
    EXPECT_EQ(font.charset, 128);
    // The spot put on the map is the one centred on.
    const auto added = served.control->callsOf(L::AddSpotObject);
    const auto centred = served.control->callsOf(L::SetSpotObjectCenter);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(added[0].args[0].pdispVal, centred[0].args[0].pdispVal);

    // The next load replaces the spot on the control made before: no second set-up.
    served.control->calls.clear();
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    got.clear();
    for (const MapControlCall& call : served.control->calls) got.push_back(describe(call));
    EXPECT_EQ(got, load);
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

TEST_F(MapItemTest, TheMapIsDrawnInTheItemsPlaceOnTheCard) {
    // Two roads crossing in a built map folder, installed as the machine's map 0; the card's spot
    // sits on the crossing, so the map loaded for the card is centred there.
    constexpr int32_t kDegree = geostore::kUnitsPerDegree;
    constexpr uint32_t kFine = 0x08000000;  // 1:12,500
    const CTKPoint256 origin = CTKUnitCode(CTKPoint256(139 * kDegree + 700000, 35 * kDegree + 600000), 0x02000000).opGetCorner();
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin, kFine));
    const auto folder = torvek_testing::dataRoot() / "cross";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
    moveCardSpot(origin.x + 5000, origin.y + 4000);

    MessageRecorder messages;
    view.SetDesign(false);
    view.show();
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    const com::Ptr<com::IDispatch> map = item->ExistingControl();
    ASSERT_TRUE(map);
    EXPECT_TRUE(messages.texts.empty());
    // The module reads the installed maps once, when the first control of the process needs
    // them: a map installed later is taken at a reset.
    com::call(map.get(), L::ResetMap);
    // The roads were written for 1:12,500 only.
    com::putProperty(map.get(), L::nRealScale, int32_t{12500});
    com::call(map.get(), L::Refresh);
    view.update();

    const QRect control = item->GetCtrlRect(&view);
    const QPoint middle = control.center();
    // Roads of this class are drawn as thin dark lines on the white paper; the card's spot is a
    // blue icon.
    const auto isRoad = [](QRgb c) { return qGray(c) < 128 && qBlue(c) < qRed(c) + 40; };
    const auto isIcon = [](QRgb c) { return qBlue(c) > qRed(c) + 60; };
    const auto count = [](const QImage& image, const QRect& r, const auto& is) {
        int n = 0;
        const QRect in = r.intersected(image.rect());
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x) n += is(image.pixel(x, y));
        return n;
    };
    const QRect across(control.left(), middle.y() - 3, control.width(), 7);
    const QRect upDown(middle.x() - 3, control.top(), 7, control.height());
    QImage shown;
    const bool drawn = pumpUntil([&] {
        shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return count(shown, across, isRoad) > control.width() / 2;
    });
    ASSERT_TRUE(drawn) << "no road drawn in the item's place";
    ASSERT_EQ(shown.size(), view.size());
    // The crossing is at the middle of the control: one road runs through its middle row, the
    // other through its middle column, and the spot's icon sits on the crossing.
    EXPECT_GT(count(shown, upDown, isRoad), control.height() / 2);
    EXPECT_GE(count(shown, QRect(middle - QPoint(8, 8), QSize(17, 17)), isIcon), 16);
    // The paper is white away from the roads.
    EXPECT_EQ(shown.pixel(control.left() + 10, control.top() + 10), qRgb(255, 255, 255));
    // The map stays inside the item: nothing of it on the card to its right or below it.
    const CRect outer = view.DocToClient(item->GetPosition());
    const QRect itemRect = QRect(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top).normalized();
    const QRect right(itemRect.right() + 4, 0, shown.width(), shown.height());
    const QRect below(0, itemRect.bottom() + 4, shown.width(), shown.height());
    for (const QRect& r : {right, below}) {
        EXPECT_EQ(count(shown, r, isRoad), 0);
        EXPECT_EQ(count(shown, r, isIcon), 0);
    }
    view.hide();
}

TEST_F(MapItemTest, ASpotDraggedFromTheMapBecomesACardLinkOnAHyperlinkItem) {
    auto links = std::static_pointer_cast<CTKHyperLinkItemObj>(
        CTKItemObj::CreateNew(kItemHyperLink, CRect(330, 10, 480, 210)));
    doc.Add(links, false);
    view.SetDesign(false);
    view.show();
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    const com::Ptr<com::IDispatch> map = item->ExistingControl();
    ASSERT_TRUE(map);
    ASSERT_EQ(com::call(map.get(), L::GetSpotObjectCount).toInt32(), 1);
    ASSERT_NE(links->GetList(), nullptr);
    CHyperLinkList& list = *links->GetList();
    ASSERT_EQ(list.GetLinkCount(), 0);
    com::Variant all;
    com::call(map.get(), L::SelectSpotObject, com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &all));
    const com::Variant selected = com::call(map.get(), L::GetSelectedSpotObject);
    ASSERT_EQ(selected.vt, com::VT_ARRAY | com::VT_DISPATCH);
    const com::SafeArray spots = com::SafeArray::copyOf(selected.parray);
    ASSERT_EQ(spots.size(), 1u);
    const com::Ptr<com::IDispatch> spot = spots.at(0).toDispatch();
    ASSERT_TRUE(spot);
    const std::string label = com::getProperty(spot.get(), chartview::spot::Label).toString();
    // The card's own map is only browsed; a map being edited, as the map view holds it, lets the
    // selecter drag its spots out.
    com::putProperty(map.get(), L::EditMode, int32_t{chartview::lumvixEditNormal});
    com::putProperty(map.get(), L::OLEDragMode, int32_t{chartview::lumvixOLEDragAutomatic});
    com::putProperty(map.get(), L::DrawTool, int16_t{chartview::lumvixToolSelecter});

    // The drag's data is dropped on the list as the window system would: enter, then drop.
    int drags = 0;
    ui::setDragHook([&](QDrag& drag, Qt::DropActions actions) {
        ++drags;
        QWidget* target = list.viewport();
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDropEvent drop(at, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    QWidget* window = item->GetCtrl();
    ASSERT_NE(window, nullptr);
    // The control's window takes the mouse once its queued set-up ran.
    QCoreApplication::processEvents();
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, window->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &e);
    };
    const QPointF centre(window->width() / 2.0, window->height() / 2.0);
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre + QPointF(10, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(window->width() + 60, centre.y()), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(window->width() + 60, centre.y()), Qt::LeftButton, Qt::NoButton);
    ui::setDragHook(nullptr);

    ASSERT_EQ(drags, 1);
    ASSERT_EQ(list.GetLinkCount(), 1);
    EXPECT_EQ(list.GetLink(0)->GetUrl(), tklink::CardLink(kCardSpot, card));
    EXPECT_EQ(list.GetLink(0)->GetTitle(), label);
    EXPECT_FALSE(label.empty());
    EXPECT_TRUE(links->IsDirty());
    // The spot dragged out stays on the map.
    EXPECT_EQ(com::call(map.get(), L::GetSpotObjectCount).toInt32(), 1);
    links->Remove();
    view.hide();
}

}  // namespace
