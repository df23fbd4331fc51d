/*
 * Checks route entries, which pack a position, flags and link data into 16 bytes, and the block
 * that owns an array of them. Most block tests draw a route as a string of N and L, run one
 * operation, and compare the surviving entries by the original index kept in each sound code. The
 * block caches its node and link counts, so edits are also checked against a recount of the flags.
 * Other tests cover thinning by scale, navigation between nodes, distance, and cropping to a
 * rectangle.
 */
#include "geostore/records/route_block.h"
#include "geostore/geometry/tk_rectangle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A route drawn as text: 'N' a node, 'L' a link; positions step 1000 units east.
std::vector<CTKRouteNode256> route(const std::string& shape) {
    std::vector<CTKRouteNode256> entries;
    for (size_t i = 0; i < shape.size(); ++i) {
        CTKRouteNode256 e;
        e = CTKPoint256(125000000 + static_cast<int32_t>(i) * 1000, 32000000);
        e.SetIsNode(shape[i] == 'N');
        // The sound code keeps eight bits, so these index marks are unique only for shapes of up
        // to 256 entries.
        e.StoreSoundCode(static_cast<uint16_t>(i));  // marks the original index
        entries.push_back(e);
    }
    return entries;
}

std::string shapeOf(const CTKRouteBlock256& block) {
    std::string s;
    const CTKRouteNode256* e = block.GetBuffer();
    // Each entry becomes its kind and its original index, so an untouched "NLN" reads "N0L1N2" and
    // a gap in the numbers shows what was removed.
    for (int i = 0; i < block.GetEntryCount(); ++i) s += (e[i].IsNode() ? 'N' : 'L') + std::to_string(e[i].GetSoundCode());
    return s;
}

CTKRouteBlock256 blockOf(const std::string& shape) {
    const auto entries = route(shape);
    CTKRouteBlock256 b;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions work only in functions that
    // return void.
    EXPECT_EQ(b.StoreNodes(static_cast<uint16_t>(entries.size()), entries.data()), 1);
    return b;
}

TEST(RouteNode, Bits) {
    CTKRouteNode256 e;
    e.SetIsNode(1);
    e.SetModified(1);
    e.SetIsUserPoint(1);
    e.SetIsToBeMatchTheCross(1);
    // The four flags fill the top four bits. Clearing the modified flag below leaves 0xB in that
    // digit, so its bit is 0x40000000.
    EXPECT_EQ(e.GetAttribute(), 0xF0000000u);
    e.SetModified(0);
    EXPECT_EQ(e.IsModified(), 0);
    // Values too wide for their field are cut, not refused: 0x1FF keeps its low eight bits, and
    // they land in bits 16 to 23 without touching the flags above.
    e.StoreSoundCode(0x1FF);
    EXPECT_EQ(e.GetSoundCode(), 0xFF);
    EXPECT_EQ(e.GetAttribute(), 0xB0FF0000u);

    e.StoreInLinkCode(0x1C);
    e.SetInContinue(1);
    e.StoreInAngle(33);
    EXPECT_EQ(e.GetInLinkCode(), 0xC);
    EXPECT_EQ(e.GetInAngle(), 1);
    EXPECT_EQ(e.HasInAngle(), 1);
    // 0x0CA1 is link code 0xC in bits 8 to 11, the continue flag 0x80, the angle-present flag 0x20
    // and angle 1, since 33 keeps only five bits. Deleting the angle clears 0x20 and the angle
    // together, leaving 0x0C80.
    EXPECT_EQ(e.GetInLink(), 0x0CA1);
    e.DeleteInAngle();
    EXPECT_EQ(e.GetInLink(), 0x0C80);
    e.StoreOutAngle(31);
    e.StoreOutLinkCode(3);
    e.SetOutContinue(1);
    EXPECT_EQ(e.GetOutLink(), 0x03BF);
    EXPECT_EQ(e.ContinueToNextNode(), 1);
}

TEST(RouteNode, StoredFormIsBigEndian) {
    CTKRouteNode256 e;
    e = CTKPoint256(0x01020304, -2);
    e.StoreAttribute(0x80112233);
    e.StoreInLink(0x0A0B);
    e.StoreOutLink(0x0C0D);
    uint8_t bytes[16];
    e.Store(bytes);
    // Position first, then attribute, in link and out link, with the high byte first in each. The
    // -2 checks that negative coordinates are stored in two's complement.
    const uint8_t expected[16] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x11, 0x22, 0x33, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(0, memcmp(bytes, expected, 16));
    const CTKRouteNode256 back = CTKRouteNode256::Load(bytes);
    EXPECT_EQ(back.GetPoint(), e.GetPoint());
    EXPECT_EQ(back.GetAttribute(), e.GetAttribute());
    EXPECT_EQ(back.GetOutLink(), 0x0C0D);
}

TEST(RouteBlock, CountsNodesAndLinks) {
    CTKRouteNode256 entries[4];
    // 0x80000000 is the node bit; entries without it count as links.
    entries[0].StoreAttribute(0x80000000);
    entries[3].StoreAttribute(0x80000000);
    CTKRouteBlock256 b;
    EXPECT_EQ(b.StoreNodes(4, entries), 1);
    EXPECT_EQ(b.GetNodeCount(), 2);
    EXPECT_EQ(b.GetLinkCount(), 2);
    CTKRouteNode256 more[3];
    more[1].SetIsNode(1);
    EXPECT_EQ(b.AddNode(more, 3), 1);
    EXPECT_EQ(b.GetNodeCount(), 3);
    EXPECT_EQ(b.GetLinkCount(), 4);
    CTKRouteNode256 nodes[3];
    EXPECT_EQ(b.GetNodes(nodes), 3);
    CTKRouteBlock256 copy = b;
    EXPECT_EQ(copy.GetEntryCount(), 7);
    // A copy must have its own array, or an edit to one block would show in the other.
    EXPECT_NE(copy.GetBuffer(), b.GetBuffer());
}

TEST(RouteBlock, UserNodesMarkOnlyNodes) {
    auto entries = route("NLN");
    CTKRouteBlock256 b;
    b.StoreUserNodes(3, entries.data());
    EXPECT_EQ(b.GetBuffer()[0].IsUserInputtedPoint(), 1);
    EXPECT_EQ(b.GetBuffer()[1].IsUserInputtedPoint(), 0);
    EXPECT_EQ(entries[2].IsUserInputtedPoint(), 1);  // the caller's array is marked too
}

TEST(RouteBlock, DeleteNodeJoinsItsNeighbours) {
    // Each row gives the shape, the index to delete, the expected return value and the entries
    // left. In the first row links 1, 2 and 4 go along with node 3, since they described the way
    // through it, and nothing is put between nodes 0 and 5.
    const struct { const char* shape; int index; int result; const char* after; } cases[] = {
        {"NLLNLN", 3, 1, "N0N5"},        // a via point with shape on both sides
        {"NLNLN", 4, 1, "N0L1N2"},       // the goal: the links before it go too
        {"NLNLN", 0, 1, "N2L3N4"},       // the start
        {"NLNL", 2, 0, "N0L1N2L3"},      // two nodes: refused
        {"NLNLNLL", 4, 1, "N0L1N2L6"},   // the very last entry is never skipped
    };
    for (const auto& c : cases) {
        CTKRouteBlock256 b = blockOf(c.shape);
        EXPECT_EQ(b.DeleteNode(c.index), c.result) << c.shape;
        EXPECT_EQ(shapeOf(b), c.after) << c.shape;
        int nodes = 0;
        // Recounts from the flags, so cached counts that fell out of step with the array after a
        // deletion would be caught.
        for (int i = 0; i < b.GetEntryCount(); ++i) nodes += b.GetBuffer()[i].IsNode();
        EXPECT_EQ(b.GetNodeCount(), nodes);
        EXPECT_EQ(b.GetLinkCount(), b.GetEntryCount() - nodes);
    }
}

TEST(RouteBlock, SupplyNodeInsertsHalfway) {
    CTKRouteBlock256 b = blockOf("NLN");
    b.GetBuffer()[1] = CTKPoint256(10, 20);
    b.GetBuffer()[1].StoreOutLinkCode(3);
    b.GetBuffer()[2] = CTKPoint256(30, 41);
    b.GetBuffer()[2].StoreInLinkCode(5);
    // The argument is a negated index: -2 places the new node at index 2, between (10, 20) and
    // (30, 41). The exact middle is (20, 30.5), and y rounds up to 31 because north is the larger
    // y.
    EXPECT_EQ(b.SupplyNode(-2), 1);
    ASSERT_EQ(b.GetEntryCount(), 4);
    const CTKRouteNode256& added = b.GetBuffer()[2];
    EXPECT_EQ(added.GetPoint(), CTKPoint256(20, 31));  // halves rounded toward the north-west
    EXPECT_EQ(added.GetAttribute(), 0xE0000000u);
    // The new node takes its in link code from the out code 3 of the entry before it, and its out
    // code from the in code 5 of the entry after it. Both sides also get the continue flag 0x80.
    EXPECT_EQ(added.GetInLink(), 0x0380);
    EXPECT_EQ(added.GetOutLink(), 0x0580);
    EXPECT_EQ(b.GetNodeCount(), 3);
    // Arguments that name no place between two entries still return 1, so only the entry count
    // tells whether a node was added.
    for (int arg : {0, -4, 1, -100}) {
        EXPECT_EQ(b.SupplyNode(arg), 1);
        EXPECT_EQ(b.GetEntryCount(), 4) << arg;
    }
}

TEST(RouteBlock, SelectedPointsThinNodesByScale) {
    CTKRouteBlock256 b;
    // An empty block has to answer before it touches the output, as the pointer here is null.
    EXPECT_EQ(b.GetSelectedPoint(nullptr, 0x80000000), 0);
    CTKRouteNode256 e[4];
    for (auto& n : e) n.SetIsNode(1);
    // Assigning a point replaces only the position, so the node bits set in the loop above stay.
    e[0] = CTKPoint256(1000, 1000);
    e[1] = CTKPoint256(1003, 1000);  // 3 units on: below the tolerance of 5 at level 13
    e[2] = CTKPoint256(1008, 1000);  // 5 from the reference
    e[3] = CTKPoint256(1009, 1000);
    e[3].StoreOutLinkCode(2);        // a new link code is always drawn
    b.StoreNodes(4, e);
    CTKRouteNode256 out[4];
    // A scale mask of 0 selects nothing, although the same block yields three entries at the
    // finest level.
    EXPECT_EQ(b.GetSelectedPoint(out, 0), 0);
    EXPECT_EQ(b.GetSelectedPoint(out, 0x80000000), 3);
    EXPECT_EQ(out[1].GetPoint(), e[2].GetPoint());
    // Level 9: tolerance 80, so only the first node and the code change remain.
    EXPECT_EQ(b.GetSelectedPoint(out, 0x08000000), 2);
    // Links are always drawn.
    CTKRouteNode256 link;
    // The added link lies 8 units from the last node, far inside the tolerance of 80, and still
    // raises the count from 2 to 3.
    link = CTKPoint256(1001, 1000);
    b.AddNode(&link, 1);
    EXPECT_EQ(b.GetSelectedPoint(out, 0x08000000), 3);
}

TEST(RouteBlock, NodeNavigation) {
    // Nodes sit at indices 1 and 4 with links at both ends, so the searches have to cope with a
    // start and a finish that are not nodes. The entry passed in is never its own answer: the node
    // after index 1 is index 4.
    CTKRouteBlock256 b = blockOf("LNLLNL");
    CTKRouteNode256* first = b.GetBuffer();
    EXPECT_EQ(b.NextNode(first), &first[1]);
    EXPECT_EQ(b.NextNode(&first[1]), &first[4]);
    EXPECT_EQ(b.NextNode(&first[4]), nullptr);
    EXPECT_EQ(b.PrevNode(first), nullptr);
    EXPECT_EQ(b.PrevNode(&first[3]), &first[1]);
    EXPECT_EQ(b.PrevNodeIndex(0), -1);
    EXPECT_EQ(b.PrevNodeIndex(5), 4);
    // Index 6 is one past the last of the six entries and gives -1, like a search that finds
    // nothing.
    EXPECT_EQ(b.PrevNodeIndex(6), -1);
    EXPECT_EQ(b.Node(0), &first[1]);
    EXPECT_EQ(b.Node(1), &first[4]);
    EXPECT_EQ(b.Node(2), nullptr);
    // This entry lies outside the block's array, and both searches answer null for such a pointer.
    CTKRouteNode256 foreign;
    EXPECT_EQ(b.NextNode(&foreign), nullptr);
    EXPECT_EQ(b.PrevNode(&foreign), nullptr);
}

TEST(RouteBlock, DistanceAndPoints) {
    CTKRouteBlock256 b = blockOf("NLN");
    // The entries lie on one line going east, so the sum of the two legs must match the direct
    // distance from first to last.
    EXPECT_NEAR(b.GetDistance(), CTKPoint256(125000000, 32000000).GetDistance(CTKPoint256(125002000, 32000000)), 0.01);
    CTKPoint256 pts[3];
    EXPECT_EQ(b.GetPoints(pts), 3);
    EXPECT_EQ(pts[2], CTKPoint256(125002000, 32000000));
    EXPECT_EQ(CTKRouteBlock256().GetDistance(), 0.0);
}

TEST(RouteNode, OffsetAndCrop) {
    auto entries = route("NLLN");
    CTKRouteNode256::OffsetPoints(CTKPoint256(-125000000, -32000000), entries.data(), 4);
    EXPECT_EQ(entries[3].GetPoint(), CTKPoint256(3000, 0));
    const CTKRectangle256 rect(CTKPoint256(500, 10), CTKPoint256(2500, -10));
    int count = 4;
    EXPECT_EQ(CTKRouteNode256::CropPoints(rect, entries.data(), count), entries.data());
    // The count is both input and output. Only x = 1000 and x = 2000 lie inside the rectangle, yet
    // three entries remain, so cropping keeps more than the points within.
    EXPECT_EQ(count, 3);
}

}  // namespace
