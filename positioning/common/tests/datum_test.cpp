/*
 * Checks the datum shift against known coordinates, and the conversions between radians and the
 * integer units, 921600 to a degree.
 */
#include "positioning/common/datum.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace positioning;

TEST(Datum, Wgs84ToTokyoGoldenValues) {
    struct Case {
        int32_t longitude, latitude;
        int32_t tokyoLongitude, tokyoLatitude;
    } cases[] = {
        {124416000, 32256000, 124418580, 32253048},  // 135 E, 35 N
        {0, 0, 165883795, -5679},                    // no position: the eastern-range formula
    };
    for (const auto& c : cases) {
        int32_t lon = 0, lat = 0;
        ConvertWgs84ToTokyo(c.longitude, c.latitude, lon, lat);
        // One unit of difference is allowed for rounding.
        EXPECT_LE(std::abs(lon - c.tokyoLongitude), 1) << c.longitude;
        EXPECT_LE(std::abs(lat - c.tokyoLatitude), 1) << c.latitude;
    }
}

TEST(Datum, UnitConversionsTruncateTowardZero) {
    EXPECT_NEAR(UnitsToRadians(geostore::kUnitsPerDegree * 180), 3.14159265358979, 1e-12);
    EXPECT_EQ(RadiansToUnits(0.5), 26401895);
    EXPECT_EQ(RadiansToUnits(-0.5), -26401895);
    // This is about -0.05 units: truncation gives 0 where rounding down would give -1.
    EXPECT_EQ(RadiansToUnits(-1e-9), 0);
    // Not a number converts to 0.
    EXPECT_EQ(RadiansToUnits(0.0 / 0.0), 0);
}
