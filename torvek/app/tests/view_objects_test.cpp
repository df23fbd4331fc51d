// What the three views' objects answer alike, and where they differ, on objects whose view is gone:
// a client that kept one must never reach the window it described.
#include "platform/com/bstr.h"
#include "platform/com/object_with_site.h"
#include "platform/com/variant.h"
#include "programkit/object_model.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/cardview/torvek_card_view_object.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/mapview/torvek_map_view_object.h"
#include "torvek/app/webview/web_view.h"
#include "torvek/app/webview/web_view_object.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using torvek::IScrollWindow;
using torvek::ITKFormFile;
using torvek::ITKView;

// One row per view: the name shown in failure traces, the object held only by its identity, and
// the two answers in which the views differ. Because the row keeps IUnknown and not the concrete
// class, a test has to query for each interface it uses, just as a client would.
struct ViewObjectKind {
    const char* name;
    com::Ptr<com::IUnknown> object;
    bool formFile;
    // A page never scrolls from outside, whether or not its view is there.
    com::HRESULT scrollWithoutView;
};

// Each object as a client keeps it: made for a view, which then goes.
template <class Object>
com::Ptr<com::IUnknown> detachedObject() {
    // No view is built for this: the null given here and the Detach that follows put the object in
    // the state a client meets once the view has gone.
    com::Ptr<Object> object = com::make<Object>(nullptr);
    object->Detach();
    // The identity is taken while the local pointer still holds the object, so the returned
    // pointer must have its own reference before the local one is released at the end of this
    // function.
    return com::Ptr<com::IUnknown>(object->identity());
}

// Makes new objects on each call, so nothing one test does to an object is seen by the next.
std::vector<ViewObjectKind> viewObjectKinds() {
    return {
        {"map", detachedObject<torvek::CTorvekMapViewObject>(), false, com::E_FAIL},
        {"card", detachedObject<torvek::CTorvekCardViewObject>(), true, com::E_FAIL},
        {"web", detachedObject<torvek::CTorvekHtmlViewObject>(), false, com::E_NOTIMPL},
    };
}

TEST(ViewObjects, EachAnswersItsInterfacesAndNoOther) {
    for (const ViewObjectKind& kind : viewObjectKinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(kind.object.query<ITKView>());
        EXPECT_TRUE(kind.object.query<IScrollWindow>());
        EXPECT_TRUE(kind.object.query<com::IObjectWithSite>());
        // Comparing with the flag checks both directions: the card has to answer the form file
        // interface, the map and the web object have to refuse it.
        EXPECT_EQ(static_cast<bool>(kind.object.query<ITKFormFile>()), kind.formFile);
        EXPECT_FALSE(kind.object.query<com::IDispatch>());
        // Every interface leads back to the one identity.
        const com::Ptr<com::IUnknown> fromView = kind.object.query<ITKView>().query<com::IUnknown>();
        const com::Ptr<com::IUnknown> fromSite = kind.object.query<com::IObjectWithSite>().query<com::IUnknown>();
        // COM lets clients decide whether two pointers mean the same object by comparing their
        // IUnknown, so the route by which it was reached must not change it.
        EXPECT_EQ(fromView.get(), kind.object.get());
        EXPECT_EQ(fromSite.get(), kind.object.get());
    }
}

// All twelve calls run first, while the initialiser list below is evaluated from top to bottom.
// The output variables are looked at only afterwards, so a single check covers each call that
// shares a variable.
TEST(ViewObjects, WithoutTheirViewEveryMemberFailsAndNothingIsHandedOut) {
    for (const ViewObjectKind& kind : viewObjectKinds()) {
        SCOPED_TRACE(kind.name);
        const com::Ptr<ITKView> view = kind.object.query<ITKView>();
        com::Bstr text;
        // The outputs start from values a failing call would not write by chance. A member that
        // stored a default before failing would show, for example as a count of 0 where 7 was put
        // in.
        com::VARIANT_BOOL busy = com::VARIANT_TRUE;
        uint32_t result = 7;
        int32_t count = 7;
        com::Ptr<com::IUnknown> info;
        com::Variant spots;
        const std::pair<const char*, com::HRESULT> answers[] = {
            {"Refresh", view->Refresh()},
            {"Stop", view->Stop()},
            {"Busy", view->get_Busy(&busy)},
            {"LocationName", view->get_LocationName(text.put())},
            {"LocationURL", view->get_LocationURL(text.put())},
            {"DatabaseRefresh", view->DatabaseRefresh()},
            {"Navigate", view->Navigate(com::Bstr("tk://torvek/map/pos?realscale=100").get(), nullptr,
                                        com::VARIANT_TRUE, &result)},
            {"ViewInfo", view->get_ViewInfo(info.put())},
            {"SpotObjectCount", view->get_SpotObjectCount(&count)},
            {"SpotObjectArray", view->get_SpotObjectArray(&spots)},
            {"SelectedSpotObjectCount", view->get_SelectedSpotObjectCount(&count)},
            {"SelectedSpotObjectArray", view->get_SelectedSpotObjectArray(&spots)},
        };
        for (const auto& [name, hr] : answers) EXPECT_EQ(hr, com::E_FAIL) << name;
        EXPECT_EQ(busy, com::VARIANT_TRUE);
        EXPECT_EQ(result, 7u);
        EXPECT_EQ(count, 7);
        EXPECT_FALSE(info);
        // Both the name and the address were asked for into this string, so a null here means
        // neither call stored anything.
        EXPECT_EQ(text.get(), nullptr);
        EXPECT_EQ(kind.object.query<IScrollWindow>()->Scroll(3, 4), kind.scrollWithoutView);

        // GetSite differs from the members above: it fails too, but must clear its out pointer.
        // The pointer starts at a real address so that the null seen afterwards can only have been
        // written by the call.
        void* site = &result;
        EXPECT_EQ(kind.object.query<com::IObjectWithSite>()->GetSite(com::IUnknown::iid, &site), com::E_FAIL);
        EXPECT_EQ(site, nullptr);
        // The query gives an empty pointer for the other two views, and calling through that would
        // crash, hence the condition.
        if (kind.formFile) {
            EXPECT_EQ(kind.object.query<ITKFormFile>()->get_FileName(text.put()), com::E_FAIL);
        }
    }
}

// These objects have no view either, so a member that looked for its view first would answer
// E_FAIL. Getting E_POINTER shows that the argument is checked before the view.
TEST(ViewObjects, AMissingOutPointerIsRefusedBeforeTheViewIsAskedFor) {
    for (const ViewObjectKind& kind : viewObjectKinds()) {
        SCOPED_TRACE(kind.name);
        const com::Ptr<ITKView> view = kind.object.query<ITKView>();
        const std::pair<const char*, com::HRESULT> answers[] = {
            {"Busy", view->get_Busy(nullptr)},
            {"LocationName", view->get_LocationName(nullptr)},
            {"LocationURL", view->get_LocationURL(nullptr)},
            {"Navigate", view->Navigate(nullptr, nullptr, com::VARIANT_FALSE, nullptr)},
            {"ViewInfo", view->get_ViewInfo(nullptr)},
            {"SpotObjectCount", view->get_SpotObjectCount(nullptr)},
            {"SpotObjectArray", view->get_SpotObjectArray(nullptr)},
            {"SelectedSpotObjectCount", view->get_SelectedSpotObjectCount(nullptr)},
            {"SelectedSpotObjectArray", view->get_SelectedSpotObjectArray(nullptr)},
            {"GetSite", kind.object.query<com::IObjectWithSite>()->GetSite(com::IUnknown::iid, nullptr)},
        };
        for (const auto& [name, hr] : answers) EXPECT_EQ(hr, com::E_POINTER) << name;
    }
}

}  // namespace
