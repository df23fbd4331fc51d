/*
 * Exercises a control built on CSafetyOleControl that has not been placed in a container. A small
 * picker is made, reached through its dispatch interface and queried from there for the safety and
 * control interfaces. Both tests call safetyApp before making the control, so that a QApplication
 * exists when palettes are asked for.
 */
#include "chartview/shared/safety_ole_control.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

using namespace com;

struct DPicker : IDispatch {
    static constexpr IID iid = guid("{2B7E6A30-1C4D-4F8E-9A21-7D3C5B0E9F01}");
};
struct DPickerEvents : IDispatch {
    static constexpr IID iid = guid("{2B7E6A30-1C4D-4F8E-9A21-7D3C5B0E9F02}");
};

class Picker : public chartview::CSafetyOleControl<Picker, DPicker, DPickerEvents> {
public:
    static constexpr ClassInfo classInfo{.clsid = guid("{2B7E6A30-1C4D-4F8E-9A21-7D3C5B0E9F03}"),
                                         .name = "Picker",
                                         .eventInterface = DPickerEvents::iid,
                                         .progId = "TorvekTest.Picker.1",
                                         .description = "Picker"};
    static constexpr control::ControlInfo controlInfo{};
    static constexpr auto members = com::members(control::stockBackColor());
    int paletteChanges = 0;

protected:
    void OnAmbientPaletteChanged() override { ++paletteChanges; }
};

Ptr<IDispatch> dispatchOf(const Ptr<Picker>& p) { return Ptr<IDispatch>(static_cast<DPicker*>(p.get())); }

// Built on the first call and shared by later ones. QApplication keeps a reference to argc and
// uses argv, so both are static and outlive this call.
QApplication& safetyApp() {
    static int argc = 1;
    static char name[] = "safety_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(SafetyOleControl, AnswersObjectSafetyAndTheStockPaletteUnsited) {
    safetyApp();
    Ptr<Picker> picker = make<Picker>();
    Ptr<IObjectSafety> safety = dispatchOf(picker).query<IObjectSafety>();
    ASSERT_TRUE(safety);
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
    // Both low option bits are set, and enabled already equals supported before
    // SetInterfaceSafetyOptions has been called.
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IDispatch::iid, 3, 3), S_OK);
    EXPECT_FALSE(picker->GetAmbientPalette().isEmpty());
    EXPECT_EQ(picker->GetAmbientPalette(), picker->ambientPalette());
}

TEST(SafetyOleControl, OnlyPaletteChangesReachTheHook) {
    safetyApp();
    Ptr<Picker> picker = make<Picker>();
    Ptr<control::IOleControl> ole = dispatchOf(picker).query<control::IOleControl>();
    ASSERT_TRUE(ole);
    // Sent first, so that the count moving from 0 to 1 can be put down to the palette id alone.
    ole->OnAmbientPropertyChange(control::DISPID_AMBIENT_BACKCOLOR);
    EXPECT_EQ(picker->paletteChanges, 0);
    ole->OnAmbientPropertyChange(control::DISPID_AMBIENT_PALETTE);
    EXPECT_EQ(picker->paletteChanges, 1);
    EXPECT_EQ(control::DISPID_AMBIENT_PALETTE, -726);
}

}  // namespace
