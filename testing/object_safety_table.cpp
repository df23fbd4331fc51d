#include "testing/object_safety_table.h"

#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/object_safety.h"

#include <gtest/gtest.h>

namespace torvek_testing {

namespace {

// No control answers this interface.
constexpr com::IID kMissing = com::guid("{0F3C7A52-6E1B-4D8A-9B24-51E0C7D3A9F6}");

struct SetCase {
    uint32_t mask;
    uint32_t enabled;
    com::HRESULT safe;     // the usual answer
    com::HRESULT notSafe;  // the answer of a control not safe to script
};

constexpr SetCase kSetCases[] = {
    {0, 0, com::S_OK, com::S_OK},     {0, 3, com::S_OK, com::S_OK},     {0, 0xFFFFFFFF, com::S_OK, com::S_OK},
    {3, 3, com::S_OK, com::E_FAIL},   {1, 1, com::S_OK, com::E_FAIL},   {1, 3, com::S_OK, com::E_FAIL},
    {2, 2, com::S_OK, com::E_FAIL},   {2, 3, com::S_OK, com::E_FAIL},   {1, 0, com::E_FAIL, com::E_FAIL},
    {3, 1, com::E_FAIL, com::E_FAIL}, {4, 4, com::E_FAIL, com::E_FAIL}, {7, 7, com::E_FAIL, com::E_FAIL},
    {2, 1, com::E_FAIL, com::E_FAIL},
};

}  // namespace

void expectObjectSafetyTable(com::IUnknown* control, SafetyAnswer answer) {
    ASSERT_NE(control, nullptr);
    com::Ptr<com::IObjectSafety> safety;
    ASSERT_EQ(control->QueryInterface(com::IObjectSafety::iid, safety.putVoid()), com::S_OK);
    ASSERT_TRUE(safety);
    const uint32_t enabledAnswer = answer == SafetyAnswer::Safe ? 3u : 0u;

    const com::IID present[] = {com::IDispatch::iid, control::IOleObject::iid, com::IUnknown::iid,
                                com::IObjectSafety::iid};
    auto expectGet = [&](const com::IID& iid, com::HRESULT expected) {
        uint32_t supported = 0xDEAD, enabled = 0xBEEF;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), expected) << iid.toString();
        EXPECT_EQ(supported, 3u) << iid.toString();
        EXPECT_EQ(enabled, enabledAnswer) << iid.toString();
    };

    for (const com::IID& iid : present) expectGet(iid, com::S_OK);
    expectGet(kMissing, com::E_NOINTERFACE);

    for (const SetCase& c : kSetCases) {
        const com::HRESULT expected = answer == SafetyAnswer::Safe ? c.safe : c.notSafe;
        for (const com::IID& iid : present) {
            EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, c.mask, c.enabled), expected)
                << "mask " << c.mask << " enabled " << c.enabled << " " << iid.toString();
        }
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(kMissing, c.mask, c.enabled), com::E_NOINTERFACE)
            << "mask " << c.mask << " enabled " << c.enabled;
    }

    // Nothing is recorded: two different requests in a row leave the answers as they were.
    safety->SetInterfaceSafetyOptions(com::IDispatch::iid, 1, 1);
    safety->SetInterfaceSafetyOptions(com::IDispatch::iid, 3, 0);
    expectGet(com::IDispatch::iid, com::S_OK);

    // A null output is refused rather than written through.
    uint32_t one = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(com::IDispatch::iid, nullptr, &one), com::E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(com::IDispatch::iid, &one, nullptr), com::E_POINTER);
}

}  // namespace torvek_testing
