/*
 * Checks safe arrays through both the plain functions and the owning SafeArray class. The function
 * tests cover bounds, index errors and locking. The class tests cover ownership of strings and
 * variants, resizing, and conversion from and to plain bytes and 32-bit integers.
 */
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

namespace {

using namespace com;

TEST(SafeArray, BoundsAndIndexChecks) {
    // Four elements from lower bound -2 give the valid indices -2 to 1; the calls below try one
    // step past each end.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, -2, 4);
    ASSERT_NE(psa, nullptr);
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 1);
    int16_t value = 9;
    int32_t index = 1;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &value), S_OK);
    index = 2;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &value), DISP_E_BADINDEX);
    index = -3;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &value), DISP_E_BADINDEX);
    index = 1;
    value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &value), S_OK);
    EXPECT_EQ(value, 9);
    void* data = nullptr;
    // Access locks the array, so destroying it fails and leaves it usable until the matching
    // SafeArrayUnaccessData().
    EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, nullptr), nullptr);
}

TEST(SafeArray, OwnsItsStringsAndVariants) {
    SafeArray names(VT_BSTR, 2);
    names.set(0, Variant("東京"));
    names.set(1, Variant(Bstr()));
    SafeArray copy = names;
    // Drops the first array before the copy is read, which shows that the copy has strings of its
    // own.
    names = SafeArray();
    EXPECT_EQ(copy.at(0).toString(), "東京");
    EXPECT_EQ(copy.at(1).bstrVal, nullptr);
    SafeArray mixed(VT_VARIANT, 2);
    mixed.set(0, Variant(int32_t(5)));
    mixed.set(1, Variant("x"));
    EXPECT_EQ(mixed.at(0).vt, VT_I4);
    EXPECT_EQ(mixed.at(1).vt, VT_BSTR);
    // One element from index 0: the resize drops the text at index 1, and reading there then
    // throws.
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayRedim(mixed.get(), &b), S_OK);
    EXPECT_EQ(mixed.size(), 1u);
    EXPECT_THROW(mixed.at(1), OleException);
}

TEST(SafeArray, ByteArrays) {
    const uint8_t bytes[] = {0, 1, 254, 255};
    Variant v(SafeArray::fromBytes(bytes));
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    SafeArray back = SafeArray::copyOf(v.parray);
    EXPECT_EQ(back.bytes(), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
    EXPECT_THROW(SafeArray(VT_EMPTY, 1), OleException);
}

TEST(SafeArray, Int32ArraysKeepEveryValueAndTheLowerBound) {
    const int32_t values[] = {INT32_MIN, -1, 0, 503, INT32_MAX};
    // The lower bound is 1, so values[i] sits at index i + 1.
    SafeArray a = SafeArray::fromInt32s(values, 1);
    EXPECT_EQ(a.elementType(), VT_I4);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a.lowerBound(), 1);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.at(i + 1).toInt32(), values[i]) << i;
    }
    EXPECT_EQ(SafeArray::fromInt32s({}).size(), 0u);
}

}  // namespace
