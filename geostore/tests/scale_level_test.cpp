/*
 * Checks the conversions between real map scales, scale levels and one-bit scale masks, the
 * display names of scales, and two pieces of process-wide state: the default model frame and the
 * global lock. Levels 0 to 13 run from coarse to fine, and the mask of a level is 0x40000 shifted
 * left by that level. The frame setters and getters take the global lock themselves, so it has to
 * be recursive for callers that already hold it. Tests that change the frame put its initial
 * values back, because later tests read the same state.
 */
#include "geostore/scale_level.h"
#include "geostore/coord_unit.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/model_frame.h"
#include "geostore/tk_numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <mutex>
#include <thread>

namespace {

TEST(ScaleLevel, RealScaleToMaskAndLevel) {
    // A scale belongs to the finest level whose own scale is not smaller. 12500 is exactly level
    // 9, while 12501 no longer fits there and falls back to level 8. Values beyond either end are
    // clamped, so 0 and -5 give level 13 and 10000000 gives level 0.
    const struct { int32_t scale; uint32_t mask; int level; } cases[] = {
        {12500, 0x08000000, 9},  {12501, 0x04000000, 8},  {783, 0x40000000, 12},   {782, 0x80000000, 13},
        {0, 0x80000000, 13},     {-5, 0x80000000, 13},    {10000000, 0x00040000, 0}, {3200001, 0x00040000, 0},
        {3200000, 0x00080000, 1}, {6250, 0x10000000, 10}, {6251, 0x08000000, 9},   {1564, 0x20000000, 11},
        {1563, 0x40000000, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetTorvekScale(c.scale), c.mask) << c.scale;
        EXPECT_EQ(GetScaleLevelFromMomScale(c.scale), c.level) << c.scale;
    }
}

TEST(ScaleLevel, MaskToRealScale) {
    // The masks 0x0C000000, 1 and 0 are not the mask of any one level; all three give 12500, the
    // scale of level 9.
    const struct { uint32_t mask; int32_t scale; } cases[] = {
        {0x08000000, 12500}, {0x0C000000, 12500}, {0x80000000, 782}, {0x00040000, 6400000},
        {0x00000001, 12500}, {0, 12500},          {0x40000000, 1563}, {0x10000000, 6250},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMomScale(c.mask), c.scale) << std::hex << c.mask;
    }
}

TEST(ScaleLevel, LevelToRealScale) {
    EXPECT_EQ(GetMomScaleFromScaleLevel(9), 12500);
    // Levels outside 0 to 13 get the same 12500 as level 9, so the result alone does not reveal a
    // bad level.
    EXPECT_EQ(GetMomScaleFromScaleLevel(14), 12500);
    EXPECT_EQ(GetMomScaleFromScaleLevel(-1), 12500);
    EXPECT_EQ(GetMomScaleFromScaleLevel(0), 6400000);
    EXPECT_EQ(GetMomScaleFromScaleLevel(13), 782);
    // Every level's own scale maps back to it, and so does its mask.
    for (int level = 0; level < geostore::kScaleLevelCount; ++level) {
        const int32_t scale = GetMomScaleFromScaleLevel(level);
        EXPECT_EQ(GetScaleLevelFromMomScale(scale), level);
        // The constant is unsigned so that the shift for level 13 reaches 0x80000000 without
        // signed overflow.
        EXPECT_EQ(GetTorvekScale(scale), 0x40000u << level);
        EXPECT_EQ(GetMomScale(0x40000u << level), scale);
    }
}

TEST(ModelFrame, InitialValuesAndSetters) {
    // The initial values can be checked only while no earlier test has left the frame changed.
    EXPECT_EQ(GetDefaultBaseLongitude(), 0);
    EXPECT_EQ(GetDefaultBaseLatitude(), 0);
    EXPECT_EQ(GetDefaultBaseWidth(), 1505);
    EXPECT_EQ(GetDefaultBaseHeight(), 1693);
    EXPECT_EQ(GetDefaultBaseScale(), 125);

    SetDefaultBaseCoordinate(139 * geostore::kUnitsPerDegree, 35 * geostore::kUnitsPerDegree);
    SetDefaultBaseUnit(1, 2, 3);
    EXPECT_EQ(GetDefaultBaseLongitude(), 139 * geostore::kUnitsPerDegree);
    EXPECT_EQ(GetDefaultBaseLatitude(), 35 * geostore::kUnitsPerDegree);
    EXPECT_EQ(GetDefaultBaseWidth(), 1);
    EXPECT_EQ(GetDefaultBaseHeight(), 2);
    EXPECT_EQ(GetDefaultBaseScale(), 3);
    // Restores the values read at the start of the test; the lock test below works on the same
    // coordinates.
    SetDefaultBaseCoordinate(0, 0);
    SetDefaultBaseUnit(1505, 1693, 125);
}

TEST(GlobalLock, RecursiveOnOneThreadExclusiveAcrossThreads) {
    std::recursive_mutex* lock = GetGlobalSyncObject();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock, GetGlobalSyncObject());
    {
        std::lock_guard<std::recursive_mutex> outer(*lock);
        std::lock_guard<std::recursive_mutex> inner(*lock);
        // The frame functions take the same lock inside.
        SetDefaultBaseCoordinate(7, 8);
        EXPECT_EQ(GetDefaultBaseLongitude(), 7);
        // The attempt must come from another thread, since the owner of a recursive mutex can lock
        // it again. launch::async forces a new thread, and a lock taken there is released there,
        // as only the owning thread may unlock it.
        const bool otherGotIt = std::async(std::launch::async, [lock] {
            const bool got = lock->try_lock();
            if (got) lock->unlock();
            return got;
        }).get();
        EXPECT_FALSE(otherGotIt);
    }
    // A frame write from another thread completes once the lock is free.
    std::thread([] { SetDefaultBaseCoordinate(0, 0); }).join();
    EXPECT_EQ(GetDefaultBaseLongitude(), 0);
}

TEST(ScaleLevel, EachProgramNamesItsScalesByItsOwnRule) {
    using geostore::ScaleNaming;
    // The rows sit around the limits where the three rules part. Counting in 万 (ten thousands)
    // starts at 100000 for Levels, at 50000 for CameraLevels and just above 50000 for
    // CameraStatus. It cuts rather than rounds, so 99999 becomes 1/9万. The name 詳細図 (detail map)
    // begins at 3125 for the first two rules, but already below 6250 for CameraStatus.
    const struct { int32_t scale; const char* levels; const char* cameraLevels; const char* cameraStatus; } cases[] = {
        {10000000, "全国図", "全国図", "全国図"},   {6400000, "全国図", "全国図", "全国図"},
        {3200000, "1/320万", "1/320万", "1/320万"}, {100000, "1/10万", "1/10万", "1/10万"},
        {99999, "1/99999", "1/9万", "1/9万"},      {50001, "1/50001", "1/5万", "1/5万"},
        {50000, "1/50000", "1/5万", "1/50000"},     {25000, "1/25000", "1/25000", "1/25000"},
        {6250, "1/6250", "1/6250", "1/6250"},       {6249, "1/6249", "1/6249", "詳細図"},
        {3126, "1/3126", "1/3126", "詳細図"},       {3125, "詳細図", "詳細図", "詳細図"},
        {782, "詳細図", "詳細図", "詳細図"},        {0, "詳細図", "詳細図", "詳細図"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geostore::ScaleName(c.scale, ScaleNaming::Levels), c.levels) << c.scale;
        EXPECT_EQ(geostore::ScaleName(c.scale, ScaleNaming::CameraLevels), c.cameraLevels) << c.scale;
        EXPECT_EQ(geostore::ScaleName(c.scale, ScaleNaming::CameraStatus), c.cameraStatus) << c.scale;
    }
}

}  // namespace
