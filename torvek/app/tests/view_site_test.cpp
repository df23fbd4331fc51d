// The site holder every view's object shares: which sites it takes, what a refusal leaves
// behind under each rule, and how failures of the site itself come through.
#include "torvek/app/frame/application_object.h"
#include "torvek/app/viewhost/view_site.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using torvek::ViewSite;

// A site whose QueryInterface answers a set code and, for a success, a null pointer.
struct AnsweringSite final : com::IUnknown {
    explicit AnsweringSite(com::HRESULT answer) : answer(answer) {}
    // The out pointer is cleared whatever the answer, so S_OK here means a success that delivers
    // no object.
    com::HRESULT QueryInterface(com::REFIID, void** out) override {
        *out = nullptr;
        return answer;
    }
    // The count is only recorded: these sites live on the stack, so Release must not delete them.
    // It starts at 1, and reading 1 after a call means every reference taken was given back.
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    com::HRESULT answer;
    uint32_t references = 1;
};

// Two outcomes are kept apart. E_NOINTERFACE, or a success with a null pointer, means the site has
// no application; any other failure code from the site is passed on unchanged.
TEST(ViewSite, QueryApplicationTellsNoApplicationFromAFailingSite) {
    const com::Ptr<torvek::CApplicationObject> application = com::make<torvek::CApplicationObject>(nullptr);
    struct Case {
        com::HRESULT answer;
        com::HRESULT expected;
    };
    const Case cases[] = {
        {com::E_NOINTERFACE, com::E_NOINTERFACE},
        {com::S_OK, com::E_NOINTERFACE},  // success without an object is no application either
        {com::E_OUTOFMEMORY, com::E_OUTOFMEMORY},
        {com::E_FAIL, com::E_FAIL},
    };
    for (const Case& c : cases) {
        AnsweringSite site(c.answer);
        com::Ptr<appservices::IApplication> out;
        EXPECT_EQ(ViewSite::QueryApplication(&site, out), c.expected) << c.answer;
        EXPECT_FALSE(out);
    }
    com::Ptr<appservices::IApplication> out;
    // A null site counts as one without an application and must not be called through.
    EXPECT_EQ(ViewSite::QueryApplication(nullptr, out), com::E_NOINTERFACE);
    ASSERT_EQ(ViewSite::QueryApplication(application->identity(), out), com::S_OK);
    EXPECT_TRUE(out);
}

// Runs the same steps under both rules. Set itself answers E_FAIL whatever code the refused site
// gave, unlike QueryApplication, and the site held before stays in place under either rule.
TEST(ViewSite, ARefusedSiteLeavesWhatTheRuleKeeps) {
    const com::Ptr<torvek::CApplicationObject> application = com::make<torvek::CApplicationObject>(nullptr);
    for (const auto rule : {ViewSite::OnRefusal::KeepAll, ViewSite::OnRefusal::DropApplication}) {
        ViewSite held;
        ASSERT_EQ(held.Set(application->identity(), rule), com::S_OK);
        ASSERT_TRUE(held.Application());
        for (const com::HRESULT answer : {com::E_NOINTERFACE, com::S_OK, com::E_OUTOFMEMORY}) {
            AnsweringSite stranger(answer);
            EXPECT_EQ(held.Set(&stranger, rule), com::E_FAIL) << answer;
            EXPECT_EQ(stranger.references, 1u) << "a refused site is not held";
            EXPECT_EQ(held.Site(), application->identity());
            // Under DropApplication the site and the application part ways: Site() still returns
            // the old one while Application() is null from the first refusal on. Under KeepAll
            // both survive all three strangers.
            EXPECT_EQ(held.Application() != nullptr, rule == ViewSite::OnRefusal::KeepAll);
        }
        com::Ptr<com::IUnknown> site;
        ASSERT_EQ(held.Get(com::IUnknown::iid, site.putVoid()), com::S_OK);
        EXPECT_EQ(site.get(), application->identity());

        // A null site is no refusal: it is accepted under both rules and empties the holder.
        ASSERT_EQ(held.Set(nullptr, rule), com::S_OK);
        EXPECT_EQ(held.Site(), nullptr);
        EXPECT_EQ(held.Application(), nullptr);
        // Pointing the variable at itself is just a handy non-null start, so that the null below
        // proves Get cleared it.
        void* none = &none;
        EXPECT_EQ(held.Get(com::IUnknown::iid, &none), com::E_FAIL);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(held.Get(com::IUnknown::iid, nullptr), com::E_POINTER);
    }
}

// Covers the four ways a call can end: a callable without a result counts as S_OK, a returned code
// is passed through, an exception becomes E_FAIL and does not escape to the COM caller, and a null
// view gives E_FAIL without running the callable.
TEST(ViewSite, CallOnViewAnswersEFailForAGoneViewOrAFailureInside) {
    int view = 0;
    EXPECT_EQ(torvek::CallOnView(&view, [](int& v) { ++v; }), com::S_OK);
    EXPECT_EQ(view, 1);
    EXPECT_EQ(torvek::CallOnView(&view, [](int&) { return com::E_POINTER; }), com::E_POINTER);
    EXPECT_EQ(torvek::CallOnView(&view, [](int&) { throw std::runtime_error("inside"); }), com::E_FAIL);
    int* gone = nullptr;
    EXPECT_EQ(torvek::CallOnView(gone, [](int& v) { ++v; }), com::E_FAIL);
    EXPECT_EQ(view, 1);
}

}  // namespace
