/*
 * Compares the built-in icons with the symbols they stand for, decoding each resource and checking
 * it pixel by pixel against builtinSymbolPixels, then checks how handles behave. Identifiers run
 * from 1 to kBuiltinIconCount while the symbol table counts from 0, hence the id - 1.
 */
#include "reclib/builtin_icons.h"

#include "geostore/spot_symbols.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/icon_resource.h"
#include "reclib/builtin_icon_art.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using namespace reclib;

TEST(BuiltinIconsTest, EachIconShowsItsSymbol) {
    for (int32_t id = 1; id <= kBuiltinIconCount; ++id) {
        const std::string_view symbol = geostore::kBuiltinIconSymbols[static_cast<std::size_t>(id - 1)];
        ASSERT_TRUE(art::hasSymbol(symbol)) << id << " " << symbol;
        const auto bytes = builtinIconResource(id);
        ASSERT_EQ(bytes.size(), 744u) << id;
        const QImage image = com::imageOfIconResource(bytes);
        ASSERT_EQ(image.size(), QSize(32, 32)) << id;
        // White pixels are the symbol's, as it draws today; the ground is a dark colour, the
        // corners transparent.
        const std::vector<bool> expected = builtinSymbolPixels(symbol);
        int white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool isWhite = image.pixel(x, y) == qRgb(255, 255, 255);
                white += isWhite;
                // Expected pixels are stored row by row, so x 3, y 16 is element 16 * 32 + 3 =
                // 515.
                ASSERT_EQ(isWhite, expected[static_cast<std::size_t>(y * 32 + x)]) << id << " at " << x << "," << y;
            }
        // Guards against a blank symbol, which would otherwise match a blank icon.
        EXPECT_GT(white, 20) << id;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << id;
        EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << id;
        EXPECT_EQ(qAlpha(image.pixel(3, 16)), 255) << id;
        EXPECT_NE(image.pixel(3, 16), qRgb(255, 255, 255)) << id;
    }
}

TEST(BuiltinIconsTest, HandlesAreSharedAndOnlyForBuiltInIdentifiers) {
    // 0 and -1 lie below the range and 172 just past 171, the last identifier used below.
    for (int32_t id : {0, -1, 172, 1000}) {
        EXPECT_TRUE(builtinIconResource(id).empty()) << id;
        EXPECT_TRUE(builtinIconHandle(id).isNull()) << id;
    }
    const com::IconHandle first = builtinIconHandle(171);
    EXPECT_EQ(first, builtinIconHandle(171));
    EXPECT_EQ(first.size(), QSize(32, 32));
    EXPECT_NE(first, builtinIconHandle(170));
    // Compares the images too, so the handles differ in content and not merely in identity.
    EXPECT_NE(first.image(), builtinIconHandle(170).image());
}

}  // namespace
