/*
 * Checks routes, which mix real nodes with computed points between them, and the road points and
 * road polylines that share their drawing and storage. The helpers routeOf and roadOf build lines
 * from a short row of letters or road types, and rowOf and linesOf reduce the outcome to something
 * equally short to compare. The tests cover flags and link codes, node searches, editing,
 * archives, drawn runs and colours, direction chevrons and the exchange record. The chevron
 * setting is read once and kept for the process, so the test that changes it resets it before,
 * between and after its drawings.
 */
#include "geostore/shapes/route.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/module_strings.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/road_polyline.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/com/dispatch.h"
#include "platform/framework/little_endian.h"
#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Routes : public ModelFrame {};

// A route from a row of 'N' (node) and 'p' (computed point) letters, 2560 apart eastwards.
com::Ptr<CMomRoute> routeOf(const std::string& row) {
    auto* points = new CMomPointArray();
    // The array is told to delete its points, because the helper keeps no other hold on the nodes
    // it creates.
    points->AutoDelete(true);
    for (std::size_t i = 0; i < row.size(); ++i) {
        auto* node = new CMomRouteNode(X0 + static_cast<int32_t>(i) * 2560, Y0, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        // A new node starts as a fixed, modified node, so the flags are set from the letter here.
        // Modified is cleared as well, so that any mark a test finds later was made by the
        // operation under test.
        node->SetIsNode(row[i] == 'N');
        node->SetIsFixed(row[i] == 'N');
        node->SetModified(false);
        points->Add(node);
    }
    return com::make<CMomRoute>(points, 0);
}

// The reverse of routeOf: it turns a route back into its letters, so an edit can be checked by
// comparing strings.
std::string rowOf(const CMomRoute& r) {
    std::string row;
    for (int32_t i = 0; i < r.GetPointCount(); ++i) row += r[i]->IsNode() ? 'N' : 'p';
    return row;
}

TEST_F(Routes, NodeFlagsAndLinkCodes) {
    CMomRouteNode node;
    EXPECT_TRUE(node.IsNode());
    EXPECT_TRUE(node.IsFixed());
    EXPECT_TRUE(node.IsModified());
    EXPECT_TRUE(node.IsToBeCalcToNextNode());
    EXPECT_EQ(node.GetSoundCode(), -1);
    EXPECT_EQ(node.GetRoadWidth(), 3000);
    // Only the node flag is cleared; fixed and modified then read as false without being reset
    // themselves.
    node.SetIsNode(0);
    EXPECT_FALSE(node.IsFixed()) << "bits 1 and 2 count only on a node";
    EXPECT_FALSE(node.IsModified());
    EXPECT_TRUE(node.IsRoute());
    EXPECT_TRUE(node.IsRoad());

    // Each entry is the code set, the type read back and the toll flag. Codes 10 to 14 are the
    // paid forms of types 2 to 6, so 12 gives type 4 with toll. 8, 9 and 15 keep their number and
    // are paid, while 0, 7, 16 and -1 pass unchanged and free.
    const struct {
        int32_t code, type;
        int toll;
    } links[] = {{12, 4, 1}, {7, 7, 0}, {16, 16, 0}, {0, 0, 0}, {8, 8, 1}, {9, 9, 1}, {10, 2, 1}, {14, 6, 1},
                 {15, 15, 1}, {-1, -1, 0}};
    for (const auto& c : links) {
        CMomRouteNode n;
        n.SetOutLinkCode(c.code);
        // The outgoing code comes back as an unsigned 16-bit value, so -1 reads as 65535. The
        // incoming code below keeps its sign and reads as -1.
        EXPECT_EQ(n.GetOutLinkCode(), c.type & 0xFFFF) << c.code;
        EXPECT_EQ(n.IsPaid(), c.toll) << c.code;
        n.SetInLinkCode(c.code);
        EXPECT_EQ(n.GetInLinkCode(), c.type) << c.code;
        EXPECT_EQ(n.GetInLinkPaid(), c.toll) << c.code;
    }

    CMomRoadPoint256 road;
    road.SetRoadType(8);
    road.SetTrafficDirection(0, 1);
    road.SetTrafficLink(2);
    // The type is set again after the direction and the link to show that writing one field leaves
    // the others alone.
    road.SetRoadType(3);
    EXPECT_EQ(road.GetRoadType(), 3);
    EXPECT_EQ(road.GetTrafficDirection(), 1) << "stored as given";
    EXPECT_EQ(road.GetTrafficLink(), 2);
}

TEST_F(Routes, GuidanceTextsAndTheStringTable) {
    CMomRouteNode node;
    EXPECT_EQ(node.GetSoundCodeString(2), "まもなくゴールです");
    EXPECT_EQ(node.GetSoundCodeString(3), "直進です");
    EXPECT_EQ(node.GetSoundCodeString(4), "まもなく右です");
    EXPECT_EQ(node.GetSoundCodeString(5), "まもなく左です");
    // Only codes 2 to 5 of those tried have a text; 6 and the default -1 give an empty string, not
    // an error.
    EXPECT_EQ(node.GetSoundCodeString(6), "");
    EXPECT_EQ(node.GetSoundCodeString(-1), "");
    // Numbers 2 and 19 share one text. The last three entries are gaps in the table, which must
    // give an empty string.
    const std::pair<uint32_t, std::string_view> table[] = {
        {1, "実体ないものを保存しようとしました。"}, {2, "描画割り込みが発生しました。"},
        {19, "描画割り込みが発生しました。"}, {1008, "高速道路"}, {1016, "私道"}, {1101, "無料"},
        {1201, "順方向通行禁止"}, {1305, "補間点"}, {1400, "なし"}, {20, ""}, {1010, ""}, {0, ""}};
    for (auto [id, text] : table) {
        EXPECT_EQ(geostore::LoadModuleString(id), text) << id;
    }
}

TEST_F(Routes, NodeSearches) {
    auto r = routeOf("NNpN");
    EXPECT_EQ(r->NextNodeIndex(0), 1);
    EXPECT_EQ(r->PrevNodeIndex(0), -1);
    // The search starts beyond the given index and skips computed points: from 1 it passes the p
    // at 2 and finds the node at 3.
    EXPECT_EQ(r->NextNodeIndex(1), 3);
    EXPECT_EQ(r->PrevNodeIndex(3), 1);
    EXPECT_EQ(r->NextNodeIndex(3), -1);
    // Index 4 is one past the end and -1 below is one before the start. Both must give -1 without
    // touching a point.
    EXPECT_EQ(r->NextNodeIndex(4), -1);
    EXPECT_EQ(r->PrevNodeIndex(-1), -1);
    EXPECT_EQ(r->NextNode(1), (*r)[3]);
    EXPECT_EQ(r->PrevNode(0), nullptr);
}

TEST_F(Routes, RemovalTakesTheLegs) {
    // Removing a node makes the computed points beside it meaningless, so the range grows to the
    // neighbouring nodes: in NpNpN, removing index 2 takes 1 to 3. A computed point on its own
    // takes nothing else with it.
    const struct {
        const char* row;
        int32_t index, count;
        const char* left;
    } cases[] = {
        {"NpNpN", 2, 1, "NN"},    // the middle node and both legs' points
        {"NpNpp", 2, 1, "N"},     // the last node, what follows it and the points before it
        {"NpNpN", 1, 1, "NNpN"},  // a computed point alone
        {"NpNpN", 4, 1, "NpN"},   // the route's last point: no forward extension
        {"NNN", 0, 1, "NN"},
    };
    for (const auto& c : cases) {
        auto r = routeOf(c.row);
        r->RemovePoint(c.index, c.count);
        EXPECT_EQ(rowOf(*r), c.left) << c.row << " at " << c.index;
    }
    auto empty = com::make<CMomRoute>();
    // Editing a route that has no points must do nothing and must not fail.
    empty->RemovePoint(0, 1);
    EXPECT_EQ(empty->RemoveExceptFixed(), 0);

    auto r = routeOf("NppppN");
    // The result matches the 2 points left, not the 4 removed.
    EXPECT_EQ(r->RemoveExceptFixed(), 2);
    EXPECT_EQ(rowOf(*r), "NN");
    EXPECT_TRUE(r->IsModified()) << "the fixed nodes are marked";
    // Clearing goes through to the points: the marks left by the removal are gone afterwards.
    r->SetModified(false);
    EXPECT_FALSE(r->IsModified());
}

TEST_F(Routes, InsertionAndDraggingMarkTheNeighbours) {
    auto r = routeOf("NpN");
    // The name is set only to show that the inserted node does not inherit it from the node
    // before.
    static_cast<CMomRouteNode*>((*r)[0])->SetName("出発");
    // Inserts after index 0, halfway to the next point whether that is a node or not: between X0
    // and X0 + 2560 lies X0 + 1280.
    r->AddPoint(S, 0);
    ASSERT_EQ(r->GetPointCount(), 4);
    auto* added = static_cast<CMomRouteNode*>((*r)[1]);
    EXPECT_TRUE(added->IsNode());
    EXPECT_TRUE(added->IsFixed());
    EXPECT_TRUE(added->IsModified());
    EXPECT_TRUE(added->IsToBeCalcToNextNode());
    EXPECT_EQ(added->GetName(), nullptr);
    EXPECT_EQ((*r)[1]->Get256X(S), X0 + 1280) << "the middle of the side";
    auto* first = static_cast<CMomRouteNode*>((*r)[0]);
    EXPECT_TRUE(first->IsModified());
    EXPECT_TRUE(first->IsToBeCalcToNextNode());
    // Index 3 is the old last node. The computed point at 2 is passed over, since the marks go to
    // the neighbouring nodes.
    EXPECT_TRUE(static_cast<CMomRouteNode*>((*r)[3])->IsModified());
    // Index 4 is past the last point, so nothing is inserted and the count stays at 4.
    r->AddPoint(S, 4);
    EXPECT_EQ(r->GetPointCount(), 4);

    // A drag that ends where it began still fixes the node and marks its neighbours.
    Context ctx;
    auto t = routeOf("NpN");
    const int32_t x = (*t)[1]->Get256X(S);
    // Track takes a handle number counted from 1, as HitTestNode returns it, so 2 means the point
    // at index 1.
    EXPECT_EQ(t->Track(S, ctx.g.get(), nullptr, 2), 1);
    EXPECT_NEAR((*t)[1]->Get256X(S), x, 16) << "within a pixel of where it was";
    EXPECT_TRUE(static_cast<CMomRouteNode*>((*t)[1])->IsModified() == false) << "a computed point is no node";
    EXPECT_TRUE(static_cast<CMomRouteNode*>((*t)[0])->IsModified());
    EXPECT_TRUE(static_cast<CMomRouteNode*>((*t)[0])->IsToBeCalcToNextNode());
    EXPECT_TRUE(static_cast<CMomRouteNode*>((*t)[2])->IsModified());
    t->Offset(S, nullptr);  // a route is not moved as a whole
}

TEST_F(Routes, NodeArchiveRoundTrip) {
    CMomRouteNode node(X0 + 5, Y0 + 6, 0, 4500, 246, 3, 1, 1, 2, 1, 0);
    node.SetName("交差点");
    // The angle has its own presence flag, and a negative value is used to show that the sign
    // survives storage.
    node.SetOutAngle(-90), node.SetHasOutAngle(1);
    node.SetInAngle(45), node.SetHasInAngle(1);
    // Incoming code 11 is stored split up: it reads back as type 3 with the toll flag set.
    node.SetFacil(77), node.SetSoundCode(4), node.SetInLinkCode(11), node.SetToBeMatchTheCross(1);
    node.SetTrafficDirection(0, 2);
    const auto bytes = stored([&](framework::Archive& ar) { node.Serialize(ar); });
    const auto head = words({tagLE("PRND"), 0x10001});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    com::Ptr<CMomPoint> loaded;
    EXPECT_EQ(
        mom_testing::loaded(
            bytes, [&](framework::Archive& ar) { loaded = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); }),
        0u);
    // The cast proves that the tag PRND led the loader to a route node and not to a plainer point
    // class.
    auto* back = dynamic_cast<CMomRouteNode*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetName(), "交差点");
    EXPECT_EQ(back->GetNodeFlags(), node.GetNodeFlags());
    EXPECT_EQ(back->GetOutAngle(), -90);
    EXPECT_EQ(back->GetInAngle(), 45);
    EXPECT_EQ(back->GetFacil(), 77);
    EXPECT_EQ(back->GetSoundCode(), 4);
    EXPECT_EQ(back->GetInLinkCode(), 3);
    EXPECT_EQ(back->GetInLinkPaid(), 1);
    EXPECT_EQ(back->GetRoadWidth(), 4500);
    EXPECT_EQ(back->GetRoadNumber(), 246);
    EXPECT_EQ(back->GetRoadType(), 3);
    EXPECT_EQ(back->IsPaid(), 1);
    EXPECT_EQ(back->HasSignal(), 1);
    EXPECT_EQ(back->IsCross(), 1);
    EXPECT_EQ(back->IsDashed(), 0);
    EXPECT_EQ(back->GetTrafficLink(), 2);
    EXPECT_EQ(back->GetTrafficDirection(), 2);
    EXPECT_EQ(back->Get256X(S), X0 + 5);

    // The older road point record: booleans and unpacked words.
    auto old = words({tagLE("PRFF"), 0x10000, 0, 1, 0, 1, 12, 2500, 0x20008, 1, 2, tagLE("PTFF"), 0x10001, 100, 200});
    mom_testing::loaded(
        old, [&](framework::Archive& ar) { loaded = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); });
    // The loader chooses the class by the tag PRFF. The position comes from the nested PTFF record
    // at the end, so x is 100.
    auto* road = dynamic_cast<CMomRoadPoint256*>(loaded.get());
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->IsDashed(), 1);
    EXPECT_EQ(road->IsPaid(), 1);
    EXPECT_EQ(road->IsCross(), 0);
    EXPECT_EQ(road->GetRoadNumber(), 12);
    EXPECT_EQ(road->GetRoadWidth(), 2500);
    // The stored word is 0x20008, and only 0x0008 of it is the type.
    EXPECT_EQ(road->GetRoadType(), 8) << "low 16 bits";
    EXPECT_EQ(road->GetTrafficLink(), 1);
    EXPECT_EQ(road->GetTrafficDirection(), 2);
    EXPECT_EQ(road->Get256X(S), 100);
}

TEST_F(Routes, RouteLevelConditionsAndBill) {
    CMomRoute fresh;
    // A route clears its conditions after they are built, so a mode of 3 on a fresh route would
    // mean that this step was lost.
    EXPECT_EQ(fresh.GetPathCond().roadClass7Mode, 0) << "cleared, not the 3 of fresh conditions";
    EXPECT_EQ(TKPathCond().roadClass7Mode, 3);
    CMomRoute coded(nullptr, 7);
    EXPECT_EQ(coded.GetCode(), 7u);

    auto r = routeOf("NpN");
    r->GetPathCond().highwayMode = 2;
    // The two halves differ, 1 above and 2 below, so swapped halves in the file would show.
    r->SetTotalBill(com::CY{0x0000000100000002LL});
    const auto bytes = stored([&](framework::Archive& ar) { r->Serialize(ar); });
    const auto head = words({tagLE("OBRO"), 0x10000});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The bill follows the 8 bytes of tag and version and 13 further bytes. Its upper half, 1, is
    // written before the lower half, 2, and the next tag and version come straight after.
    const std::size_t billAt = 8 + 13;
    const auto bill = words({0, 1, 2, tagLE("OBRO"), 0x10000});
    EXPECT_TRUE(std::equal(bill.begin(), bill.end(), bytes.begin() + billAt));

    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  bytes,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    auto* back = dynamic_cast<CMomRoute*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPathCond().highwayMode, 2);
    EXPECT_EQ(back->GetTotalBill().int64, 0x0000000100000002LL);
    EXPECT_EQ(rowOf(*back), "NpN");
    // The computed point in the middle also comes back as a route node; only its flag sets it
    // apart.
    EXPECT_NE(dynamic_cast<CMomRouteNode*>((*back)[1]), nullptr);

    com::Ptr<CMomObject> copy = com::Ptr<CMomObject>::adopt(r->Clone());
    EXPECT_EQ(static_cast<CMomRoute*>(copy.get())->GetPathCond().highwayMode, 2);
}

TEST_F(Routes, SelecterAndNodeHits) {
    Context ctx;
    auto r = routeOf("NpN");
    EXPECT_EQ(r->DrawSelecter(S, ctx.g.get(), nullptr, 0, 0), 1);
    // One operation for each of the two nodes at the ends, none for the computed point between
    // them.
    EXPECT_EQ(ctx.canvas.ops.size(), 2u) << "handles on the nodes only";
    auto stop = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_ANY_THROW(r->DrawSelecter(S, ctx.g.get(), stop, 0, 0));
    const int32_t x1 = (*r)[1]->GetLometricX(S), y1 = (*r)[1]->GetLometricY(S);
    const int32_t x2 = (*r)[2]->GetLometricX(S), y2 = (*r)[2]->GetLometricY(S);
    EXPECT_EQ(r->HitTestNode(S, spot(x1, y1).get(), ctx.g.get()), 0) << "a computed point has no handle";
    // The result is the index plus one, 2 + 1 = 3, which leaves 0 free to mean that nothing was
    // hit.
    EXPECT_EQ(r->HitTestNode(S, spot(x2, y2).get(), ctx.g.get()), 3);
}

// A road of lometric-placed road points: types and flags per point.
com::Ptr<CMomRoadPolyline> roadOf(std::initializer_list<int32_t> types, int paid = 0) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    int32_t i = 0;
    for (int32_t type : types) {
        // Points lie 40 apart on one horizontal line, at x 20, 60, 100 and so on. They are placed
        // in lometric units and converted, so the recorded canvas positions come out as round
        // numbers.
        const CMomLometricPoint at(20 + 40 * i++, 100);
        points->Add(new CMomRoadPoint256(at.Get256X(S), at.Get256Y(S), 0, 3000, 0, type, paid, 0, 0, 0, 0));
    }
    return com::make<CMomRoadPolyline>(points, 0);
}

// Keeps only the polylines, each as its point count and pen colour, with 0 for a missing pen;
// other operations are ignored.
std::vector<std::pair<std::size_t, COLORREF>> linesOf(const ModeCanvas& canvas) {
    std::vector<std::pair<std::size_t, COLORREF>> lines;
    for (const auto& op : canvas.ops)
        if (op.kind == OpKind::Polyline) lines.push_back({op.points.size(), op.pen ? op.pen->description().color : 0});
    return lines;
}

TEST_F(Routes, RoadRunsAndColours) {
    Context ctx;
    auto colour = [&](int32_t code) { return ctx.g->GetColorFromCode(code); };
    // A side takes the type of its first point, so in 3 3 3 8 8 the first run covers points 0 to
    // 3, four points, and the second starts again at point 3. The colour code is 16 plus the type,
    // so 3 gives 19; a paid 3 adds 8 for 27, while a paid 15 stays at 31.
    const struct {
        std::initializer_list<int32_t> types;
        int paid;
        std::vector<std::pair<std::size_t, int32_t>> lines;  // points, colour code
    } cases[] = {
        {{3, 3, 3, 3}, 0, {{4, 19}}},
        {{3, 3, 3, 8, 8}, 0, {{4, 19}, {2, 24}}},
        {{1, 3, 3, 8, 8}, 0, {{2, 24}}},
        {{1, 1, 1}, 0, {{3, 17}}},
        {{3, 3}, 1, {{2, 27}}},
        {{15, 15}, 1, {{2, 31}}},
    };
    for (const auto& c : cases) {
        ctx.canvas.ops.clear();
        auto road = roadOf(c.types, c.paid);
        EXPECT_EQ(road->DrawImage(S, ctx.g.get()), 1);
        std::vector<std::pair<std::size_t, COLORREF>> expected;
        for (auto [n, code] : c.lines) expected.push_back({n, colour(code)});
        EXPECT_EQ(linesOf(ctx.canvas), expected) << *c.types.begin();
    }
}

TEST_F(Routes, ChevronsByDirectionAndLink) {
    Context ctx;
    // Drops a value that an earlier drawing in this process may have kept, so the first drawing
    // here reads the setting itself.
    geostore::ResetTrafficLinkAllSetting();
    auto road = roadOf({6, 6, 6});
    auto* p0 = static_cast<CMomRoadPoint256*>((*road)[0]);
    auto* p1 = static_cast<CMomRoadPoint256*>((*road)[1]);
    p0->SetTrafficDirection(0, 1);
    p1->SetTrafficDirection(0, 2);
    p1->SetTrafficLink(2);
    road->DrawTrafficDirection(S, ctx.g.get());
    ASSERT_EQ(ctx.canvas.ops.size(), 1u) << "link 2 draws no chevron";
    // Tip at the middle of (20, 100)-(60, 100), arms 10 back toward the first point.
    const std::vector<QPoint> chevron = {{30, 92}, {40, 100}, {30, 108}};
    EXPECT_EQ(ctx.canvas.ops[0].points, chevron);

    // The key is set first because the profile value written next is stored beneath it.
    profile::SetProductRegistryKey("Test Corp", "Shapes", "Shapes", "");
    profile::WriteProfileInt("Pavo", "TrafficLinkAll", 1);
    road->DrawTrafficDirection(S, ctx.g.get());
    // The list was not cleared, so 2 is the earlier chevron plus one more. The new setting has no
    // effect until the reset.
    EXPECT_EQ(ctx.canvas.ops.size(), 2u) << "still read once per process";
    geostore::ResetTrafficLinkAllSetting();
    ctx.canvas.ops.clear();
    road->DrawTrafficDirection(S, ctx.g.get());
    ASSERT_EQ(ctx.canvas.ops.size(), 2u);
    // The second side runs from x 60 to 100, so the tip is at 80. Its arms end at 90, ahead of the
    // tip, which turns the chevron round.
    const std::vector<QPoint> back = {{90, 92}, {80, 100}, {90, 108}};
    EXPECT_EQ(ctx.canvas.ops[1].points, back) << "direction 2 points back toward the first point";
    // The kept value is now 1, so it is dropped again to make a later test read the setting for
    // itself.
    geostore::ResetTrafficLinkAllSetting();
}

TEST_F(Routes, RoadExchangeIdentifiers) {
    Context ctx;
    const struct {
        std::initializer_list<int32_t> types;
        int identifier;
    } cases[] = {{{8, 8}, 5}, {{15, 3}, 4}, {{2, 2}, 1}, {{4, 4}, 2}, {{5, 5}, 3}, {{9, 9}, 6}, {{7, 7}, 4}};
    for (const auto& c : cases) {
        auto road = roadOf(c.types);
        framework::MemoryStream out;
        road->Write(S, ctx.g.get(), &out, 1, nullptr);
        const std::vector<uint8_t> bytes(out.bytes().begin(), out.bytes().end());
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[0], 1);
        // The record is made of 16-bit words with the low byte first, so byte 2 holds the low half
        // of the second word.
        EXPECT_EQ(bytes[2], c.identifier) << *c.types.begin();
    }
    auto road = roadOf({8, 8});
    const auto stored1 = stored([&](framework::Archive& ar) { road->Serialize(ar); });
    // Tag and version stand three times in a row before any other data, and each time the tag is
    // the road's own, OBRP.
    const auto head = words({tagLE("OBRP"), 0x10000, tagLE("OBRP"), 0x10000, tagLE("OBRP"), 0x10000});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), stored1.begin()));
}

TEST_F(Routes, RoadPointDispatch) {
    auto node = com::make<CMomRouteNode>();
    // The cast goes through CMomPoint256 so that the properties are those of the point: number 1
    // is its x, as the check with Get256X shows.
    com::IDispatch* d = static_cast<CMomPoint256*>(node.get());
    com::putProperty(d, 1, int32_t{12345});
    com::putProperty(d, 2, int32_t{-7});
    EXPECT_EQ(node->Get256X(S), 12345);
    EXPECT_EQ(com::getProperty(d, 2).lVal, -7);
    com::GUID clsid{};
    EXPECT_EQ(node->GetClassID(&clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_MomRouteNode);
    com::Ptr<com::IUnknown> out;
    // QueryInterface returns a counted reference, which the smart pointer receives and releases at
    // the end.
    EXPECT_EQ(node->QueryInterface(DIID_IMomRouteNode, out.putVoid()), com::S_OK);
    EXPECT_TRUE(out);
}

}  // namespace

namespace {

TEST_F(Routes, RouteOverlayRuns) {
    Context ctx;
    // An overlay run ends on the point where the type changes, and the next run starts on that
    // same point: 3 3 8 8 gives points 0 to 2 and then 2 to 3. In 3 3 8 the final 8 has no side
    // after it, so it adds no run.
    const struct {
        std::vector<int32_t> types;
        std::vector<std::pair<std::size_t, int32_t>> overlays;  // points, colour code
    } cases[] = {
        {{3, 3, 8}, {{3, 19}}},            // the run closes with the point where the look changes
        {{3, 3, 8, 8}, {{3, 19}, {2, 24}}},
        {{1, 3, 8}, {}},                   // a route starting on a dummy link gets no overlay
        {{6, 6}, {{2, 22}}},
    };
    for (const auto& c : cases) {
        auto* points = new CMomPointArray();
        points->AutoDelete(true);
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            const CMomLometricPoint at(20 + 40 * static_cast<int32_t>(i), 100);
            points->Add(new CMomRouteNode(at.Get256X(S), at.Get256Y(S), 0, 3000, 0, c.types[i], 0, 0, 0, 0, 0));
        }
        auto route = com::make<CMomRoute>(points, 0);
        ctx.canvas.ops.clear();
        EXPECT_EQ(route->DrawImage(S, ctx.g.get()), 1);
        auto lines = linesOf(ctx.canvas);
        // Must hold before the first element is read and before the list is compared from its
        // second element on.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].first, c.types.size()) << "the whole route first";
        std::vector<std::pair<std::size_t, COLORREF>> expected;
        for (auto [n, code] : c.overlays) expected.push_back({n, ctx.g->GetColorFromCode(code)});
        EXPECT_EQ(std::vector(lines.begin() + 1, lines.end()), expected) << c.types[0];
    }
    // A single point has no side to draw. The call still returns 1, but the canvas stays empty.
    auto single = routeOf("N");
    ctx.canvas.ops.clear();
    EXPECT_EQ(single->DrawImage(S, ctx.g.get()), 1);
    EXPECT_TRUE(ctx.canvas.ops.empty());
}

}  // namespace
