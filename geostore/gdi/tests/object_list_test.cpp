/*
 * Checks the object lists as small caches ordered by last use: AddHead puts an object in front,
 * FindObject moves a hit to the front, and an add beyond the limit drops the object at the end.
 * Weak references show when an object is really deleted, since the list and a device share
 * ownership of it. The remaining tests cover which properties a pen or font lookup compares, and
 * two threads working on one list.
 */
#include "geostore/gdi/gdi_object_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<CPen> pen(int width, COLORREF color = 0) {
    return std::make_shared<CPen>(LogicalPen{PenStyle::Solid, width, color});
}

// Adds pens of widths 1..n and keeps weak references to see which are still alive.
std::vector<std::weak_ptr<CPen>> addPens(CGdiObjectList& list, int n) {
    // The weak reference is taken before the move, because p is empty afterwards. The result must
    // not hold strong references, or a dropped pen would stay alive.
    std::vector<std::weak_ptr<CPen>> added;
    for (int i = 1; i <= n; ++i) {
        auto p = pen(i);
        added.push_back(p);
        list.AddHead(std::move(p));
    }
    return added;
}

TEST(GdiObjectList, SeventhPenDeletesTheFirst) {
    CPenList list;
    auto pens = addPens(list, 7);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_TRUE(pens[0].expired());
    for (int i = 1; i < 7; ++i) EXPECT_FALSE(pens[static_cast<size_t>(i)].expired()) << i;
    // The newest pen is at index 0 and the oldest survivor at 5: widths 7, 6, 5, 4, 3, 2.
    EXPECT_EQ(list.GetAt(0), pens[6].lock().get());
    EXPECT_EQ(list.GetAt(5), pens[1].lock().get());
}

TEST(GdiObjectList, FindingTheFirstBeforeTheSeventhMakesTheSecondTheVictim) {
    CPenList list;
    auto pens = addPens(list, 6);
    // The hit moves pen 1 to the front, giving 1, 6, 5, 4, 3, 2, so adding pen 7 drops pen 2.
    CPen* first = list.FindObject(static_cast<int>(PenStyle::Solid), 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, pens[0].lock().get());
    EXPECT_EQ(list.GetAt(0), first);
    list.AddHead(pen(7));
    EXPECT_FALSE(pens[0].expired());
    EXPECT_TRUE(pens[1].expired());
    EXPECT_EQ(list.GetAt(1), first);
}

TEST(GdiObjectList, LowerLimitRemovesOneObjectPerAdd) {
    CPenList list;
    addPens(list, 6);
    // Lowering the limit removes nothing by itself. Each later add puts one pen in and takes one
    // out, so the count stays at 6 and does not fall to 2.
    list.SetLimit(2);
    EXPECT_EQ(list.GetLimit(), 2);
    EXPECT_EQ(list.GetCount(), 6);
    list.AddHead(pen(7));
    EXPECT_EQ(list.GetCount(), 6);
    list.AddHead(pen(8));
    EXPECT_EQ(list.GetCount(), 6);
}

TEST(GdiObjectList, LimitBelowOneKeepsTheObjectJustAdded) {
    CPenList list;
    list.SetLimit(0);
    auto p = pen(1);
    // Kept for comparing addresses only, since the second add deletes this pen. The second pen is
    // created before that, so it cannot be given the same address.
    CPen* raw = p.get();
    list.AddHead(std::move(p));
    list.AddHead(pen(2));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_NE(list.GetAt(0), raw);
    EXPECT_NE(list.GetAt(0), nullptr);
}

TEST(GdiObjectList, AnObjectStillSelectedOutlivesItsPlaceInTheList) {
    CPenList list;
    auto pens = addPens(list, 1);
    // What a device does for the object selected into it.
    std::shared_ptr<CGdiObject> selected = pens[0].lock()->shared();
    // Six more pens push the first one out of the list, leaving the selected reference as its only
    // owner.
    addPens(list, 6);
    EXPECT_FALSE(list.Contains(selected.get()));
    ASSERT_FALSE(pens[0].expired());
    EXPECT_EQ(static_cast<CPen*>(selected.get())->description().width, 1);
    selected.reset();
    EXPECT_TRUE(pens[0].expired());
}

TEST(GdiObjectList, DestructionLetsGoOfEveryObject) {
    std::vector<std::weak_ptr<CPen>> pens;
    {
        CPenList list;
        pens = addPens(list, 4);
    }
    for (const auto& p : pens) EXPECT_TRUE(p.expired());
}

TEST(GdiObjectList, PenLookupComparesStyleWidthAndColour) {
    CPenList list;
    list.AddHead(std::make_shared<CPen>(LogicalPen{PenStyle::Dash, 1, 0x02112233}));
    list.AddHead(std::make_shared<CPen>(LogicalPen{PenStyle::Solid, 1, 0x02112233}));
    EXPECT_EQ(list.FindObject(static_cast<int>(PenStyle::Dash), 1, 0x02112233)->description().style, PenStyle::Dash);
    // Same red, green and blue, but another high byte: the lookup compares the whole colour value.
    EXPECT_EQ(list.FindObject(static_cast<int>(PenStyle::Solid), 1, 0x00112233), nullptr);
    EXPECT_EQ(list.FindObject(static_cast<int>(PenStyle::Solid), 2, 0x02112233), nullptr);
    EXPECT_EQ(list.FindObject(static_cast<int>(PenStyle::Dot), 1, 0x02112233), nullptr);
}

LogicalFont font(int weight, uint8_t italic, const char* face = "ＭＳ ゴシック") {
    LogicalFont f;
    f.height = -16;
    f.weight = weight;
    f.italic = italic;
    f.faceName = face;
    return f;
}

TEST(GdiObjectList, FontLookupWithBoldAndItalic) {
    CFontList list;
    list.AddHead(std::make_shared<CFont>(font(400, 1)));
    // bold TRUE wants weight 700
    EXPECT_EQ(list.FindObject(-16, "ＭＳ ゴシック", 1, 1, 0, 0, 0, 0), nullptr);
    // italic 2 is not the italic byte 1
    EXPECT_EQ(list.FindObject(-16, "ＭＳ ゴシック", 0, 2, 0, 0, 0, 0), nullptr);
    EXPECT_NE(list.FindObject(-16, "ＭＳ ゴシック", 0, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(list.FindObject(-16, "ＭＳ Ｐゴシック", 0, 1, 0, 0, 0, 0), nullptr);
    // The sign of the height counts, so 16 does not find the font of height -16.
    EXPECT_EQ(list.FindObject(16, "ＭＳ ゴシック", 0, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(list.FindObject(-16, "ＭＳ ゴシック", 0, 1, 0, 0, 900, 0), nullptr);

    list.AddHead(std::make_shared<CFont>(font(700, 0)));
    CFont* bold = list.FindObject(-16, "ＭＳ ゴシック", 1, 0, 0, 0, 0, 0);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->description().weight, 700);
}

TEST(GdiObjectList, FontLookupByDescriptionIgnoresWidthAndCharacterSet) {
    CFontList list;
    list.AddHead(std::make_shared<CFont>(font(400, 0)));
    LogicalFont wanted = font(400, 0);
    wanted.width = 7;
    wanted.charSet = 128;
    wanted.quality = 3;
    EXPECT_NE(list.FindObject(wanted), nullptr);
    wanted.underline = 1;
    EXPECT_EQ(list.FindObject(wanted), nullptr);
    // Put back so that the weight is the only remaining mismatch in the next lookup.
    wanted.underline = 0;
    wanted.weight = 700;
    EXPECT_EQ(list.FindObject(wanted), nullptr);
}

TEST(GdiObjectList, TwoThreadsSharingAListNeverLoseItsShape) {
    CPenList list;
    std::atomic<bool> failed{false};
    auto work = [&](int seed) {
        for (int i = 0; i < 5000; ++i) {
            // 7 and 10 have no common factor, so the widths run through all ten values, more than
            // the six places in the list, and pens keep being dropped.
            const int width = (i * 7 + seed) % 10;
            // The found pointer is only tested for null, because the other thread may drop that
            // pen at once. Lookup and add are separate steps, so both threads can add the same
            // width; the test therefore checks counts and not uniqueness.
            if (!list.FindObject(static_cast<int>(PenStyle::Solid), width, 0)) list.AddHead(pen(width));
            if (list.GetCount() > 6) failed = true;
        }
    };
    std::thread a(work, 0), b(work, 3);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(list.GetCount(), 6);
}

}  // namespace
