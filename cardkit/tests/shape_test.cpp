// The rectangle's frame styles, shadow and fill in pixels; the line's hit band; the label's and the
// line's defaults and archive round trips.
#include "cardkit/tests/card_test_support.h"

#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// A background that no item in these tests is drawn with, so a pixel of this colour was left
// unpainted.
constexpr QRgb kBack = qRgb(255, 0, 255);
constexpr QRgb kGrey = qRgb(0x80, 0x80, 0x80);
constexpr QRgb kLightGrey = qRgb(0xC8, 0xC8, 0xC8);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// The item drawn at one device pixel per card unit.
QImage drawn(CTKItemObj& item) {
    // Large enough for the items drawn here, whose coordinates do not go beyond 70.
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter painter(&image);
    item.Draw(painter, nullptr);
    return image;
}

// Raised and sunken frames are two rings, each one unit wide, with one colour for the top and left
// sides and another for the bottom and right. The rectangle's right and bottom edges are
// exclusive: for (10, 10, 50, 40) the last painted column is 49 and the last row is 39.
TEST(ShapeItemTest, FrameStyles) {
    struct Case {
        int32_t style;
        QRgb outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    } cases[] = {
        {kBorderRaised, kLightGrey, kBlack, kWhite, kGrey},
        {kBorderSunken, kGrey, kWhite, kBlack, kLightGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto item = CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 50, 40));
        item->SetBorderStyle(static_cast<uint32_t>(c.style));
        item->SetPaint(true);
        // Colours are given with red in the lowest byte, the reverse of qRgb.
        item->SetFillColor(0x0000FF);  // red
        const QImage image = drawn(*item);
        EXPECT_EQ(image.pixel(30, 10), c.outerTopLeft);
        EXPECT_EQ(image.pixel(10, 25), c.outerTopLeft);
        EXPECT_EQ(image.pixel(30, 39), c.outerBottomRight);
        EXPECT_EQ(image.pixel(49, 25), c.outerBottomRight);
        EXPECT_EQ(image.pixel(30, 11), c.innerTopLeft);
        EXPECT_EQ(image.pixel(11, 25), c.innerTopLeft);
        EXPECT_EQ(image.pixel(30, 38), c.innerBottomRight);
        EXPECT_EQ(image.pixel(48, 25), c.innerBottomRight);
        EXPECT_EQ(image.pixel(30, 25), qRgb(255, 0, 0));
        // The first pixel inside both rings at the corner, so the fill must begin directly after
        // the frame.
        EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(50, 25), kBack);
    }
}

// A solid frame grows inwards from the edge: width 2 paints rows 10 and 11 and leaves row 12
// alone.
TEST(ShapeItemTest, SolidFrameOfTheLineWidthAndNone) {
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 50, 40));
    EXPECT_EQ(item->GetProperty().borderStyle, kBorderSolid);
    EXPECT_EQ(item->GetProperty().fillOn, 0);
    item->SetLineColor(0x0000FF);
    item->SetLineWidth(2);
    QImage image = drawn(*item);
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(30, 11), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(30, 12), kBack);  // no fill
    // A stored width of 0 draws as 1 and is kept as 1.
    item->GetProperty().lineWidth = 0;
    image = drawn(*item);
    EXPECT_EQ(item->GetProperty().lineWidth, 1);
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(30, 11), kBack);
    item->SetBorderStyle(kBorderNone);
    EXPECT_EQ(drawn(*item).pixel(30, 10), kBack);
}

// The shadow is a strip along the bottom and one along the right, both inside the item's
// rectangle. They take the line colour even when no frame is drawn.
TEST(ShapeItemTest, ShadowStripsInTheBorderColour) {
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 50, 40));
    item->SetBorderStyle(kBorderNone);
    item->SetLineColor(0xFF0000);  // blue
    item->SetShadow(true);
    const QImage image = drawn(*item);
    EXPECT_EQ(image.pixel(30, 38), qRgb(0, 0, 255));  // the bottom strip
    EXPECT_EQ(image.pixel(47, 20), qRgb(0, 0, 255));  // the right strip
    EXPECT_EQ(image.pixel(12, 38), kBack);            // the strip starts 4 units in
    // The right strip starts at y = 10 + 4 = 14, so row 12 is still background.
    EXPECT_EQ(image.pixel(47, 12), kBack);
    // The frame goes 5 units inside the right and bottom edges.
    auto framed = CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 50, 40));
    framed->SetLineColor(0x00FF00);
    framed->SetShadow(true);
    const QImage withFrame = drawn(*framed);
    // The frame's right edge is at 50 - 5 = 45 and its bottom at 40 - 5 = 35. Since edges are
    // exclusive, the last painted column is 44 and the last row is 34.
    EXPECT_EQ(withFrame.pixel(44, 20), qRgb(0, 255, 0));
    EXPECT_EQ(withFrame.pixel(30, 34), qRgb(0, 255, 0));
}

// A horizontal line has a rectangle of no height, which an ordinary overlap test could not hit. It
// is tested as the band from y = 40 up to but not including 50: a rectangle starting at 49 meets
// it, one starting at 50 does not, and one ending at 40 only touches it.
TEST(ShapeItemTest, AHorizontalLineIsHitWithinTenUnitsBelow) {
    auto line = CTKItemObj::CreateNew(kItemLine, CRect(0, 40, 70, 40));
    EXPECT_EQ(line->GetItemType(), kItemLine);
    EXPECT_EQ(line->runtimeClass().name, "CTKLineItemObj");
    EXPECT_TRUE(line->Intersects(CRect(30, 45, 40, 49)));
    EXPECT_TRUE(line->Intersects(CRect(30, 49, 40, 60)));
    EXPECT_FALSE(line->Intersects(CRect(30, 50, 40, 60)));
    EXPECT_FALSE(line->Intersects(CRect(30, 30, 40, 40)));
    line->SetLineColor(0x0000FF);
    // The band serves hit testing only; the line itself is still drawn at row 40.
    const QImage image = drawn(*line);
    EXPECT_EQ(image.pixel(35, 40), qRgb(255, 0, 0));
    // Kept as drawn: a line from bottom-left to top-right.
    auto rising = CTKItemObj::CreateNew(kItemLine, CRect(0, 70, 70, 0));
    EXPECT_EQ(rising->GetPosition(), CRect(0, 70, 70, 0));
    // At x = 30 this line passes y = 40, so the tested square is not on it. It is hit because the
    // test uses the rectangle around the line, put in order first, and not the slope.
    EXPECT_TRUE(rising->Intersects(CRect(30, 30, 31, 31)));
}

// Stores a label and a line through base pointers and reads them back. Each must return as its own
// class, in the same order, with its caption or position kept.
TEST(ShapeItemTest, LabelDefaultsAndRoundTripsOfTheKinds) {
    auto label = CTKItemObj::CreateNew(kItemLabel, CRect(1, 2, 3, 4));
    EXPECT_EQ(label->GetItemType(), kItemLabel);
    EXPECT_EQ(label->GetProperty().caption, "ﾗﾍﾞﾙ");
    EXPECT_EQ(label->GetProperty().borderStyle, kBorderNone);
    EXPECT_EQ(label->GetProperty().fillOn, 0);
    EXPECT_TRUE(label->CanBindDataType(10));
    EXPECT_TRUE(label->CanBindDataType(12));
    EXPECT_FALSE(label->CanBindDataType(4));
    auto line = CTKItemObj::CreateNew(kItemLine, CRect(5, 6, 7, 8));
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        ar.writeObjectList(std::vector<const framework::Serializable*>{label.get(), line.get()});
        // The archive is flushed before the stream's bytes are taken below, so that nothing is
        // left in its buffer.
        ar.flush();
    }
    framework::ByteViewStream in(stream.bytes());
    // Loading needs the class table to turn the stored classes into new objects.
    framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
    const auto items = ReadItemList(ar);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->runtimeClass().name, "CTKLabelItemObj");
    EXPECT_EQ(items[0]->GetItemType(), kItemLabel);
    EXPECT_EQ(items[0]->GetProperty().caption, "ﾗﾍﾞﾙ");
    EXPECT_EQ(items[1]->runtimeClass().name, "CTKLineItemObj");
    EXPECT_EQ(items[1]->GetPosition(), CRect(5, 6, 7, 8));
}

}  // namespace
