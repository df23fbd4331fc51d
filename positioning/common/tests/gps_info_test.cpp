#include "positioning/common/gps_info.h"

#include <gtest/gtest.h>

using namespace positioning;

TEST(GpsInfo, ByteFormIsTheFieldTable) {
    tagComGPSINFO info;
    info.m_lUseGpsCount = 11;
    info.GPSINFODetail[0] = {1, 78, 221, 141};
    info.GPSINFODetail[31] = {-2, 3, 4, 5};
    info.m_lgpsstat = 3;
    info.m_luseGpsCnt = 5;
    info.m_luseGpsNo[0] = 1;
    info.m_luseGpsNo[11] = 28;

    auto bytes = info.toBytes();
    ASSERT_EQ(bytes.size(), 572u);
    EXPECT_EQ(bytes[0], 11);
    EXPECT_EQ(bytes[4], 1);    // first entry's number
    EXPECT_EQ(bytes[8], 78);   // its elevation
    EXPECT_EQ(bytes[12], 221);
    EXPECT_EQ(bytes[16], 141);
    EXPECT_EQ(bytes[4 + 31 * 16], 0xFE);  // -2, little-endian
    EXPECT_EQ(bytes[4 + 31 * 16 + 3], 0xFF);
    EXPECT_EQ(bytes[516], 3);
    EXPECT_EQ(bytes[520], 5);
    EXPECT_EQ(bytes[524], 1);
    EXPECT_EQ(bytes[524 + 44], 28);

    tagComGPSINFO back;
    ASSERT_TRUE(back.fromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(back, info);
    tagComGPSINFO untouched;
    EXPECT_FALSE(untouched.fromBytes(bytes.data(), 571));
    EXPECT_EQ(untouched, tagComGPSINFO{});
}
