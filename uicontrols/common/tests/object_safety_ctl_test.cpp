// The control base: the suite's object-safety answers on a control that adds nothing of its own,
// the not-safe answers for controls that ask for them, and every framework interface still there.
#include "uicontrols/common/object_safety_ctl.h"
#include "testing/object_safety_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

using namespace com;

// Both test controls use this empty interface as their main one. Its own IID lets the tests ask
// for it apart from plain IDispatch.
struct DPlain : IDispatch {
    static constexpr IID iid = guid("{5E0A2C14-7B3D-4A61-8F29-3C1D0E6B7A01}");
};
// Serves through its IID alone, which both class records name as the event interface.
struct DPlainEvents : IDispatch {
    static constexpr IID iid = guid("{5E0A2C14-7B3D-4A61-8F29-3C1D0E6B7A02}");
};

// Lists the stock window handle and nothing else, and leaves kNotSafeForScripting undeclared, so
// the safety answers it gives are those of the base.
class Plain : public uicontrols::CObjectSafetyCtl<Plain, DPlain, DPlainEvents> {
public:
    static constexpr ClassInfo classInfo{.clsid = guid("{5E0A2C14-7B3D-4A61-8F29-3C1D0E6B7A03}"),
                                         .name = "Plain",
                                         .eventInterface = DPlainEvents::iid,
                                         .progId = "TorvekTest.Plain.1"};
    static constexpr control::ControlInfo controlInfo{};
    static constexpr auto members = com::members(control::stockHWnd());
};

// Differs from Plain in its class identity and in the flag below, so a different answer to the
// safety table comes from the flag.
class Unsafe : public uicontrols::CObjectSafetyCtl<Unsafe, DPlain, DPlainEvents> {
public:
    static constexpr bool kNotSafeForScripting = true;
    static constexpr ClassInfo classInfo{.clsid = guid("{5E0A2C14-7B3D-4A61-8F29-3C1D0E6B7A04}"),
                                         .name = "Unsafe",
                                         .eventInterface = DPlainEvents::iid,
                                         .progId = "TorvekTest.Unsafe.1"};
    static constexpr control::ControlInfo controlInfo{};
    static constexpr auto members = com::members(control::stockHWnd());
};

// Widgets need an application object before the first of them is made. QApplication keeps
// references to argc and argv, so these are static too; the object is made at the first call and
// shared by the tests after it.
QApplication& app() {
    static int argc = 1;
    static char name[] = "object_safety_ctl_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The cast to DPlain names one base to call through, since a control offers several interfaces
// that each derive from IUnknown. Asking that one for IUnknown then gives the pointer that stands
// for the object's identity.
template <class T>
Ptr<IUnknown> unknownOf(const Ptr<T>& control) {
    Ptr<IUnknown> out;
    static_cast<DPlain*>(control.get())->QueryInterface(IUnknown::iid, out.putVoid());
    return out;
}

// Sites the control in a host widget the way a container activates it in place.
template <class T>
void site(const Ptr<T>& control, QWidget& host) {
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void.
    Ptr<control::IOleObject> ole = unknownOf(control).template query<control::IOleObject>();
    ASSERT_TRUE(ole);
    ASSERT_EQ(ole->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, &host, QRect(0, 0, 80, 40)), S_OK);
    ASSERT_NE(control->widget(), nullptr);
}

// The table is checked twice because activation gives the control a widget, and the answers must
// be the same before and after it.
TEST(ObjectSafetyCtl, AnswersTheSafetyTableUnsitedAndSited) {
    app();
    Ptr<Plain> plain = make<Plain>();
    torvek_testing::expectObjectSafetyTable(unknownOf(plain).get());
    QWidget host;
    site(plain, host);
    torvek_testing::expectObjectSafetyTable(unknownOf(plain).get());
    // Plain declares no runtime class name, so the name comes from the base and differs from the
    // "Plain" in its class record.
    EXPECT_STREQ(Plain::runtimeClassName(), "CObjectSafetyCtl");
}

TEST(ObjectSafetyCtl, NotSafeControlsClaimNothingEnabledAndRefuseEveryOption) {
    app();
    Ptr<Unsafe> unsafe = make<Unsafe>();
    torvek_testing::expectObjectSafetyTable(unknownOf(unsafe).get(), torvek_testing::SafetyAnswer::NotSafe);
    QWidget host;
    site(unsafe, host);
    torvek_testing::expectObjectSafetyTable(unknownOf(unsafe).get(), torvek_testing::SafetyAnswer::NotSafe);
}

TEST(ObjectSafetyCtl, EveryFrameworkInterfaceStaysAvailableThroughTheSafetyInterface) {
    app();
    Ptr<Plain> plain = make<Plain>();
    Ptr<IObjectSafety> safety = unknownOf(plain).query<IObjectSafety>();
    ASSERT_TRUE(safety);
    const IID framework[] = {IDispatch::iid,
                             DPlain::iid,
                             control::IOleObject::iid,
                             control::IOleControl::iid,
                             control::IViewObject::iid,
                             control::IPersistPropertyBag::iid,
                             control::IPersistStreamInit::iid,
                             control::ISpecifyPropertyPages::iid,
                             IConnectionPointContainer::iid};
    // Each interface is asked for through the safety pointer, not through the control. It must be
    // answered there and must lead back to the same identity; the IID is printed to tell which
    // round failed.
    for (const IID& iid : framework) {
        Ptr<IUnknown> p;
        EXPECT_EQ(safety->QueryInterface(iid, p.putVoid()), S_OK) << iid.toString();
        EXPECT_TRUE(sameObject(p.get(), unknownOf(plain).get())) << iid.toString();
    }
    // The base adds no member of its own: only what the control lists is there.
    Ptr<IDispatch> dispatch = unknownOf(plain).query<IDispatch>();
    // Enabled is a stock property that Plain does not list, so looking up its name has to fail;
    // any code other than S_OK will do.
    const char* name = "Enabled";
    DISPID id = 0;
    EXPECT_NE(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
}

}  // namespace
