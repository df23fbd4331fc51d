#include "reclib/builtin_icons.h"

#include "platform/com/gui/icon.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/com/gui/placeholder_glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

using namespace reclib;
using Pixels = std::set<std::pair<int, int>>;

// The pixels of a number written with the placeholder glyphs at twice their size, moved so that
// the topmost and leftmost set pixels are at 0.
Pixels numberPixels(int number) {
    Pixels pixels;
    const std::string digits = std::to_string(number);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const com::Glyph* glyph = com::glyphOf(digits[i]);
        for (int y = 0; y < com::Glyph::kHeight; ++y)
            for (int x = 0; x < com::Glyph::kWidth; ++x)
                if (glyph->isSet(x, y))
                    for (int d = 0; d < 4; ++d)
                        pixels.insert({static_cast<int>(i) * 2 * com::Glyph::kWidth + 2 * x + d % 2, 2 * y + d / 2});
    }
    return pixels;
}

Pixels normalised(const Pixels& pixels) {
    int left = 1000, top = 1000;
    for (auto [x, y] : pixels) left = std::min(left, x), top = std::min(top, y);
    Pixels moved;
    for (auto [x, y] : pixels) moved.insert({x - left, y - top});
    return moved;
}

TEST(BuiltinIconsTest, EachIconShowsItsNumber) {
    for (int32_t id = 1; id <= kBuiltinIconCount; ++id) {
        const auto bytes = builtinIconResource(id);
        ASSERT_EQ(bytes.size(), 744u) << id;
        const QImage image = com::imageOfIconResource(bytes);
        ASSERT_EQ(image.size(), QSize(32, 32)) << id;
        // White pixels are the number's; the ground is a dark colour, the corners transparent.
        Pixels white;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (image.pixel(x, y) == qRgb(255, 255, 255)) white.insert({x, y});
        EXPECT_EQ(normalised(white), normalised(numberPixels(id))) << id;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << id;
        EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << id;
        EXPECT_EQ(qAlpha(image.pixel(3, 16)), 255) << id;
        EXPECT_NE(image.pixel(3, 16), qRgb(255, 255, 255)) << id;
    }
}

TEST(BuiltinIconsTest, HandlesAreSharedAndOnlyForBuiltInIdentifiers) {
    for (int32_t id : {0, -1, 172, 1000}) {
        EXPECT_TRUE(builtinIconResource(id).empty()) << id;
        EXPECT_TRUE(builtinIconHandle(id).isNull()) << id;
    }
    const com::IconHandle first = builtinIconHandle(171);
    EXPECT_EQ(first, builtinIconHandle(171));
    EXPECT_EQ(first.size(), QSize(32, 32));
    EXPECT_NE(first, builtinIconHandle(170));
    EXPECT_NE(first.image(), builtinIconHandle(170).image());
}

}  // namespace
