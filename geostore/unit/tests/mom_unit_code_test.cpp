/*
 * Tests the unit object mostly as a script uses it, by putting properties and calling methods
 * through IDispatch, then reading the result both from the properties and from the custom
 * interface. Expected units are built with CTKUnitCode and GetTorvekScale, so the tests check how
 * the object keeps code and properties in step, not the unit arithmetic itself. The shared helpers
 * compare both views in one call.
 */
#include "geostore/unit/mom_unit_code.h"

#include "geostore/scale_level.h"
#include "geostore/unit_code.h"

#include "geostore/coord_unit.h"
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace com;

// These must match the ids in the members table of CMomUnitCode, since the calls below go by
// number.
constexpr DISPID kLongitude = 1, kLatitude = 2, kScale = 3, kMoveUnit = 4, kChangeScale = 5,
                 kGetMovedUnit = 6, kGetNewScale = 7;

// Each level finer moves the mask bit up by one: level 5 is bit 23, level 9 bit 27 and level 13
// bit 31, the top bit.
constexpr uint32_t kLevel5 = 0x00800000, kLevel7 = 0x02000000, kLevel9 = 0x08000000, kLevel13 = 0x80000000;

// The starting values differ from the zero code of a fresh object, so a query that fails cannot
// pass for a real answer.
struct Members {
    int32_t x = -1, y = -1;
    uint32_t mask = 0xDEAD;
};

Members membersOf(IUnknown* unit) {
    Ptr<IMomUnitCode> code = Ptr<IUnknown>(unit).query<IMomUnitCode>();
    Members m;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the test of the pointer then guards the call.
    EXPECT_TRUE(code);
    if (code) {
        EXPECT_EQ(code->GetMember(&m.x, &m.y, &m.mask), S_OK);
    }
    return m;
}

int32_t read(IDispatch* d, DISPID id) {
    Variant v = getProperty(d, id);
    EXPECT_EQ(v.vt, VT_I4);
    return v.lVal;
}

// The position is passed apart from the code because the two may differ: after a property is set,
// the position need not be the unit's corner.
void expectUnit(IDispatch* d, const CTKUnitCode& code, int32_t longitude, int32_t latitude, int32_t scale) {
    Members m = membersOf(d);
    EXPECT_EQ(m.x, code.x);
    EXPECT_EQ(m.y, code.y);
    EXPECT_EQ(m.mask, code.mask);
    EXPECT_EQ(read(d, kLongitude), longitude);
    EXPECT_EQ(read(d, kLatitude), latitude);
    EXPECT_EQ(read(d, kScale), scale);
}

// The unit object as a script sees it.
Ptr<IDispatch> newUnit() {
    auto unit = make<CMomUnitCode>();
    // The returned pointer holds its own reference, so the object survives when the local one
    // goes.
    return Ptr<IDispatch>(static_cast<IDispatch*>(unit.get()));
}

TEST(MomUnit, FreshObjectHoldsTokyoAtOneToHundredThousand) {
    Ptr<IDispatch> unit = newUnit();
    // The default constructor does not locate, so the code is all zero while the properties
    // already name Tokyo. The two agree only after the first change.
    expectUnit(unit.get(), CTKUnitCode(0, 0, 0), 128761088, 32836352, 100000);
}

TEST(MomUnit, AnswersItsInterfacesAndNames) {
    auto unit = make<CMomUnitCode>();
    Ptr<IUnknown> asUnknown(unit->identity());
    EXPECT_TRUE(asUnknown.query<IMomUnitCode>());
    void* p = nullptr;
    ASSERT_EQ(unit->identity()->QueryInterface(DIID_IMomUnit, &p), S_OK);
    // Adopted, not wrapped, since QueryInterface has already added the reference that this pointer
    // will release.
    Ptr<IDispatch> d = Ptr<IDispatch>::adopt(static_cast<IDispatch*>(p));
    // The lower-case spelling shows that names are found without regard to case.
    EXPECT_EQ(dispidOf(d.get(), "moveunit"), kMoveUnit);
    EXPECT_EQ(dispidOf(d.get(), "GetNewScale"), kGetNewScale);
    GUID clsid;
    ASSERT_EQ(unit->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_MomUnit);
}

TEST(MomUnit, GetMemberFailsForEveryNullPointer) {
    auto unit = make<CMomUnitCode>();
    IMomUnitCode* code = unit.get();
    int32_t x = 7, y = 7;
    uint32_t mask = 7;
    EXPECT_EQ(code->GetMember(nullptr, &y, &mask), E_FAIL);
    EXPECT_EQ(code->GetMember(&x, nullptr, &mask), E_FAIL);
    EXPECT_EQ(code->GetMember(&x, &y, nullptr), E_FAIL);
    EXPECT_EQ(code->GetMember(nullptr, nullptr, nullptr), E_FAIL);
}

// Setting either coordinate locates the unit at the level of the current Scale; the position
// stays as set.
struct PositionCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    DISPID property;
    int32_t value;
    int32_t longitude, latitude;  // expected afterwards
};

class MomUnitPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(MomUnitPosition, LocatesTheUnitAtTheCurrentScale) {
    const PositionCase& c = GetParam();
    Ptr<IDispatch> unit = newUnit();
    // Only one coordinate is put; the other and the scale keep their defaults and still take part
    // in finding the unit.
    putProperty(unit.get(), c.property, c.value);
    const CTKUnitCode expected(CTKPoint256(c.longitude, c.latitude), GetTorvekScale(100000));
    // 100000 is level 6, bit 24. This pins the level itself, which comparing two results of
    // GetTorvekScale would not.
    ASSERT_EQ(expected.mask, 0x01000000u);
    expectUnit(unit.get(), expected, c.longitude, c.latitude, 100000);
}

// The last case puts the value already there: the code must still go from all zero to the Tokyo
// unit, so a setter that skipped equal values would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomUnitPosition,
    ::testing::Values(PositionCase{"Longitude", kLongitude, 130 * geostore::kUnitsPerDegree, 130 * geostore::kUnitsPerDegree, 32836352},
                      PositionCase{"Latitude", kLatitude, 43 * geostore::kUnitsPerDegree, 128761088, 43 * geostore::kUnitsPerDegree},
                      PositionCase{"LatitudeSouthOfZero", kLatitude, -5000, 128761088, -5000},
                      PositionCase{"LongitudeUnchanged", kLongitude, 128761088, 128761088, 32836352}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScaleCase {
    int32_t set;
    int32_t reads;
};

class MomUnitScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(MomUnitScale, SnapsToTheLevelServingIt) {
    const ScaleCase& c = GetParam();
    Ptr<IDispatch> unit = newUnit();
    putProperty(unit.get(), kScale, c.set);
    // The position put in is the default one, not the corner, because setting Scale must leave
    // Longitude and Latitude alone.
    const CTKUnitCode expected(CTKPoint256(128761088, 32836352), GetTorvekScale(c.set));
    expectUnit(unit.get(), expected, 128761088, 32836352, c.reads);
}

// 30000 lies between two levels and takes the coarser, 50000. Values beyond the ends are held to
// the range, 782 at the fine end and 6400000 at the coarse end. Negative values count as very
// fine; only 0 is refused.
INSTANTIATE_TEST_SUITE_P(Cases, MomUnitScale,
                         ::testing::Values(ScaleCase{30000, 50000}, ScaleCase{25000, 25000}, ScaleCase{782, 782},
                                           ScaleCase{1, 782}, ScaleCase{99999999, 6400000},
                                           ScaleCase{-5, 782}));

TEST(MomUnit, ScaleZeroRaisesAndChangesNothing) {
    Ptr<IDispatch> unit = newUnit();
    // Moves off the default 100000 first, so that a refusal which reset the object, rather than
    // keeping its state, would show.
    putProperty(unit.get(), kScale, int32_t{25000});
    const Members before = membersOf(unit.get());
    try {
        putProperty(unit.get(), kScale, int32_t{0});
        // Reached only when nothing was thrown; it fails the test and leaves it.
        FAIL() << "a Scale of 0 was taken";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_FALSE(e.description().empty());
    }
    const CTKUnitCode expected(before.x, before.y, before.mask);
    expectUnit(unit.get(), expected, 128761088, 32836352, 25000);
    ASSERT_EQ(before.mask, GetTorvekScale(25000));
}

TEST(MomUnit, MoveUnitTakesTheNewCorner) {
    const CTKUnitCode start(CTKPoint256(128761088, 32836352), kLevel9);
    auto made = make<CMomUnitCode>(start);
    Ptr<IDispatch> unit(static_cast<IDispatch*>(made.get()));
    call(unit.get(), kMoveUnit, int32_t{3}, int32_t{-2});
    const CTKUnitCode moved = start.opGetMovedCode(3, -2);
    // Unit x counts in steps of the finest level, 13. A level 9 unit is four levels coarser and so
    // 16 steps wide, which makes three units 48 steps.
    ASSERT_EQ(moved.x, start.x + 3 * 16);
    const CTKPoint256 corner = moved.opGetCorner();
    expectUnit(unit.get(), moved, corner.x, corner.y, 12500);
}

struct ChangeScaleCase {
    const char* name;
    uint32_t from;
    int32_t toScale;
    uint32_t toMask;
    int32_t reads;
};

class MomUnitChangeScale : public ::testing::TestWithParam<ChangeScaleCase> {};

// Coarser: the containing unit. Finer: the unit at the same south-west corner.
TEST_P(MomUnitChangeScale, TakesTheUnitAtTheNewLevel) {
    const ChangeScaleCase& c = GetParam();
    // The offset moves the start away from the Tokyo point, so a result taken from the default
    // position would not match.
    const CTKUnitCode start(CTKPoint256(128761088 + 123457, 32836352 + 65432), c.from);
    auto made = make<CMomUnitCode>(start);
    Ptr<IDispatch> unit(static_cast<IDispatch*>(made.get()));
    call(unit.get(), kChangeScale, c.toScale);
    // Built from the corner of the start unit, not from the point above. For a finer level the two
    // differ, as the point may lie in another small unit than the corner does.
    const CTKUnitCode expected(CTKPoint256(start.opGetCorner()), c.toMask);
    const CTKPoint256 corner = expected.opGetCorner();
    expectUnit(unit.get(), expected, corner.x, corner.y, c.reads);
}

// The second case asks for 30000, which no level has, and must land on level 7 and read 50000. The
// last keeps the level, so the unit must stay the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomUnitChangeScale,
    ::testing::Values(ChangeScaleCase{"Coarser", kLevel13, 100000, 0x01000000, 100000},
                      ChangeScaleCase{"CoarserBetweenLevels", kLevel9, 30000, kLevel7, 50000},
                      ChangeScaleCase{"Finer", kLevel5, 782, kLevel13, 782},
                      ChangeScaleCase{"Same", kLevel9, 12500, kLevel9, 12500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MomUnit, GetMovedUnitAndGetNewScaleLeaveThisUnit) {
    const CTKUnitCode start(CTKPoint256(128761088, 32836352), kLevel9);
    auto made = make<CMomUnitCode>(start);
    Ptr<IDispatch> unit(static_cast<IDispatch*>(made.get()));
    const CTKPoint256 corner = start.opGetCorner();

    // The negative step checks that a move west works as well as one north.
    Variant moved = call(unit.get(), kGetMovedUnit, int32_t{-1}, int32_t{4});
    ASSERT_EQ(moved.vt, VT_DISPATCH);
    ASSERT_NE(moved.pdispVal, nullptr);
    const CTKUnitCode movedCode = start.opGetMovedCode(-1, 4);
    expectUnit(moved.pdispVal, movedCode, movedCode.opGetCorner().x, movedCode.opGetCorner().y, 12500);

    Variant rescaled = call(unit.get(), kGetNewScale, int32_t{400000});
    ASSERT_EQ(rescaled.vt, VT_DISPATCH);
    ASSERT_NE(rescaled.pdispVal, nullptr);
    const CTKUnitCode coarse = start.opGetNewScale(GetTorvekScale(400000));
    expectUnit(rescaled.pdispVal, coarse, coarse.opGetCorner().x, coarse.opGetCorner().y, 400000);

    // Both calls must have worked on new objects, so the code and the properties here are still
    // those of the start.
    expectUnit(unit.get(), start, corner.x, corner.y, 12500);
    // The variant holds the only reference of each new object.
    moved.pdispVal->AddRef();
    // The AddRef before makes the count 2, and Release answers what is left, so the count is read
    // without giving up the variant's reference.
    EXPECT_EQ(moved.pdispVal->Release(), 1u);
}

TEST(MomUnit, CopiesTakeTheCodeAndDeriveTheProperties) {
    const CTKUnitCode code(CTKPoint256(128761088, 32836352), kLevel9);
    auto original = make<CMomUnitCode>(code);
    // Puts the properties and the corner apart, since without this a plain copy of the fields
    // would pass too.
    original->SetLongitude(130 * geostore::kUnitsPerDegree);  // position off the corner, same level
    auto copy = make<CMomUnitCode>(*original);
    EXPECT_TRUE(*copy == *original);
    const CTKPoint256 corner = original->GetUnitCode().opGetCorner();
    EXPECT_EQ(copy->GetLongitude(), corner.x);
    EXPECT_EQ(copy->GetLatitude(), corner.y);
    EXPECT_EQ(copy->GetScale(), 12500);

    auto other = make<CMomUnitCode>();
    EXPECT_FALSE(*other == *original);
    *other = *original;
    EXPECT_TRUE(*other == *original);
    // Assignment derives the properties as the copy constructor does: the corner is read, not the
    // 130 degrees that were set.
    EXPECT_EQ(other->GetLongitude(), corner.x);
}

TEST(MomUnit, PointConstructorTakesTheUnitHoldingThePoint) {
    const CTKPoint256 point(128761088 + 777, 32836352 - 999);
    auto unit = make<CMomUnitCode>(point, kLevel13);
    EXPECT_EQ(unit->GetUnitCode(), CTKUnitCode(point, kLevel13));
    EXPECT_EQ(unit->GetScale(), 782);
    // The point given is not kept; Longitude reads the corner of the unit that holds it.
    EXPECT_EQ(unit->GetLongitude(), CTKUnitCode(point, kLevel13).opGetCorner().x);
}

}  // namespace
