// The engine as a component: registration, creation, the interfaces it answers, Search through
// the vtable and late-bound, and the questions it cannot read.
#include "search_support.h"

#include "geostore/geometry/mom_point.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathfinder/path_finder_engine.h"
#include "platform/com/categories.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <dlfcn.h>

namespace {

using namespace pathfinder;
using namespace pathfinder_testing;
using com::Ptr;
using com::Variant;

// Reads one string below HKEY_CLASSES_ROOT; an empty name means the key's default value. Failure
// comes back as text, with different words for a missing key and a missing value, so a test can
// expect absence with the same comparison it uses for contents.
std::string classesRootString(const std::string& path, const char* name = "") {
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return "<no key>";
    std::string value;
    if (key.getString(name, value) != registry::ERROR_SUCCESS) return "<no value>";
    return value;
}

// A status callback that counts the calls it gets; it also shows that callers can implement the
// declared interfaces.
class CountingCallback : public com::Object<CountingCallback, IRouteSearchStatusCallback> {
public:
    // One counter serves all three methods, so a test sees the total number of calls but not which
    // method was called.
    int calls = 0;
    com::HRESULT OnStartSearching(uint32_t, IRouteSearching*) override { return ++calls, com::S_OK; }
    com::HRESULT OnProgress(uint32_t, uint32_t, uint32_t, com::BSTR) override { return ++calls, com::S_OK; }
    com::HRESULT OnStopSearching(com::HRESULT, com::BSTR) override { return ++calls, com::S_OK; }
};

// Answers IRouteSearching only: no collection, no bag.
class NotACollection : public com::Object<NotACollection, IRouteSearching> {
public:
    // The methods are placeholders: the tests use this object for what it fails to answer when
    // asked for a list or a bag, and as an outer object for aggregation.
    com::HRESULT Abort() override { return com::E_NOTIMPL; }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    com::HRESULT GetSearchResult(uint32_t*, com::BSTR*, uint32_t*) override { return com::E_NOTIMPL; }
};

TEST(PathFinderModule, RegisteredByTheToolWithItsTypeLibraryAndCategories) {
    // The versioned name is kept in a variable because it is expected three times: as a ProgID
    // that resolves to the class, as the target of CurVer, and as the class's own ProgID entry.
    const std::string versioned = "qRC.Cartix.Route.PathFinderEngine.5";
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(versioned, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_PathFinderEngine);
    ASSERT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.PathFinderEngine", &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_PathFinderEngine);
    EXPECT_EQ(classesRootString("qRC.Cartix.Route.PathFinderEngine\\CurVer"), versioned);
    const std::string key = "CLSID\\" + CLSID_PathFinderEngine.toString();
    EXPECT_EQ(classesRootString(key), "qRC PathFinderEngine Class");
    EXPECT_EQ(classesRootString(key + "\\ProgID"), versioned);
    EXPECT_EQ(classesRootString(key + "\\VersionIndependentProgID"), "qRC.Cartix.Route.PathFinderEngine");
    EXPECT_EQ(classesRootString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesRootString(key + "\\TypeLib"), LIBID_PATHFINDERLib.toString());
    // Expects the key itself to be absent. The Programmable check after it is the reverse: that
    // key must exist, and whether it has a default value does not matter.
    EXPECT_EQ(classesRootString(key + "\\Version"), "<no key>");
    EXPECT_NE(classesRootString(key + "\\Programmable"), "<no key>");
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_PATHFINDERLib.toString() + "\\1.0"), "PATHFINDERLib");
    // Membership is asked through the category lookup and not by reading registry keys, so it is
    // tested the way a program listing a category's classes would see it.
    for (const com::CATID& cat : kPathFinderCategories) {
        auto members = com::classesOfCategory(cat);
        EXPECT_NE(std::find(members.begin(), members.end(), CLSID_PathFinderEngine), members.end());
    }
}

TEST(PathFinderModule, UnregisteringRemovesTheClassAndTheTypeLibrary) {
    // The module's path is the default value of InprocServer32. It has to be read before
    // unregistering, which removes the class's keys.
    const std::string path = classesRootString("CLSID\\" + CLSID_PathFinderEngine.toString() + "\\InprocServer32");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // Both exports take no arguments and return an HRESULT, so the one function type serves for
    // unregistering and registering.
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.PathFinderEngine.5", &clsid), com::CO_E_CLASSSTRING);
    EXPECT_EQ(classesRootString("TypeLib\\" + LIBID_PATHFINDERLib.toString()), "<no key>");
    // Registers the class again through the module that is still loaded, so that it can be created
    // by name after this test. The lookup that follows uses the name without a version, which
    // shows that this entry is back too.
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID("qRC.Cartix.Route.PathFinderEngine", &clsid), com::S_OK);
    ::dlclose(module);
}

TEST(PathFinderModule, CreatedByProgIdAndClassIdAnsweringItsThreeInterfacesOnly) {
    Ptr<IRouteSearch> byClsid;
    ASSERT_EQ(com::CoCreateInstance(CLSID_PathFinderEngine, nullptr, 0x17, IRouteSearch::iid, byClsid.putVoid()),
              com::S_OK);
    auto byProgId = createEngine();
    ASSERT_TRUE(byProgId);
    // Two creations must give two objects. The engine keeps a working route between calls, so a
    // shared instance would mix the searches of different callers.
    EXPECT_FALSE(com::sameObject(byClsid.get(), byProgId.get()));
    EXPECT_TRUE(byProgId.query<com::IDispatch>());
    // The interface for stopping a search is not part of the engine object; a caller receives it
    // through OnStartSearching of its callback. The callback interface is likewise something the
    // caller implements.
    EXPECT_FALSE(byProgId.query<IRouteSearching>());
    EXPECT_FALSE(byProgId.query<IRouteSearchStatusCallback>());
    EXPECT_FALSE(byProgId.query<corebag::ICoreBag>());
    Ptr<com::IUnknown> outer = com::make<NotACollection>().query<com::IUnknown>();
    // Inside an outer object only the engine's own IUnknown may be asked for.
    Ptr<com::IUnknown> aggregated;
    EXPECT_EQ(com::CoCreateInstance(CLSID_PathFinderEngine, outer.get(), com::CLSCTX_INPROC_SERVER,
                                    IRouteSearch::iid, aggregated.putVoid()),
              com::CLASS_E_NOAGGREGATION);
}

TEST(PathFinderEngine, NullOutPointersAnswerEPointer) {
    auto engine = createEngine();
    auto q = tripQuestion({{at(0, 0), "a"}, {at(10, 0), "b"}});
    // The value 55 shows whether the code was written. With no place for the answer, Search
    // returns before it touches the code, so 55 must still be there.
    int32_t code = 55;
    Ptr<com::IUnknown> trip;
    EXPECT_EQ(engine->Search(q.get(), nullptr, nullptr, &code), com::E_POINTER);
    EXPECT_EQ(code, 55);
    // An address that is no object stands for an uninitialized variable of the caller. Search must
    // overwrite it with null without releasing it, and must do so even though the pointer for the
    // code is null.
    com::IUnknown* raw = reinterpret_cast<com::IUnknown*>(0x1);
    EXPECT_EQ(engine->Search(q.get(), nullptr, &raw, nullptr), com::E_POINTER);
    EXPECT_EQ(raw, nullptr);
}

TEST(PathFinderEngine, QuestionsThatCannotBeReadAnswerOne) {
    auto engine = createEngine();
    auto sectionWithoutBag = bagQuestion({{at(0, 0), "a"}});
    // The first section is readable and the second is not, so the failure comes after reading has
    // already begun.
    ASSERT_EQ(sectionWithoutBag.query<corebag::IObjectCollection2>()->AddTail(
                  com::make<NotACollection>().query<com::IUnknown>().get()),
              com::S_OK);
    auto unconvertible = tripQuestion({{at(0, 0), "a"}, {at(10, 0), "b"}});
    {
        Ptr<com::IUnknown> second;
        // Items are counted from 1, so this fetches the second point. Its latitude becomes text
        // that is no number, which is refused, whereas an empty coordinate is read as 0.
        unconvertible.query<corebag::IObjectCollection>()->get_Item(2, second.put());
        Variant text("east");
        ASSERT_EQ(second.query<corebag::ICoreBag>()->Write("Latitude", &text), com::S_OK);
    }
    // The cases fail at different depths: some have no list, some have a section or value that
    // cannot be read, and the last two are readable but have fewer than the two points a route
    // needs. The caller sees the same result for all of them.
    struct Case {
        const char* what;
        Ptr<com::IUnknown> input;
    } cases[] = {
        {"no input", nullptr},
        {"no object collection", com::make<NotACollection>().query<com::IUnknown>()},
        {"a bag without a list", com::createInstance<com::IUnknown>("qRC.Cartix.Core.CoreBagObject.5")},
        {"a section without a bag", sectionWithoutBag},
        {"a latitude that does not convert", unconvertible},
        {"no point at all", tripQuestion({})},
        {"a single point", tripQuestion({{at(0, 0), "only"}})},
    };
    // One engine takes all the cases in turn, so a failed question must leave nothing behind that
    // changes the answer to the next.
    for (const Case& c : cases) {
        SearchResult r = search(engine.get(), c.input.get());
        EXPECT_EQ(r.hr, com::E_FAIL) << c.what;
        EXPECT_EQ(r.errorCode, PATHERROR_SHORTBUFFER) << c.what;
        EXPECT_FALSE(r.tripObject) << c.what;
    }
}

// Without map data the search fails at once; the callback hears its start, the first phase and
// its end.
TEST(PathFinderEngine, NoInstalledMapAnswersEightAndTheCallbackHearsStartAndStop) {
    auto engine = createEngine();
    auto callback = com::make<CountingCallback>();
    auto q = tripQuestion({{at(0, 0), "a"}, {at(10, 0), "b"}});
    int32_t code = -99;
    // Neither start value is one the engine answers, so the checks below prove that both
    // out-arguments were written on failure.
    com::IUnknown* trip = reinterpret_cast<com::IUnknown*>(0x1);
    EXPECT_EQ(engine->Search(q.get(), callback.get(), &trip, &code), com::E_FAIL);
    EXPECT_EQ(code, PATHERROR_UNKNOWN);
    EXPECT_EQ(trip, nullptr);
    // Three calls are one start, one progress report for the first phase and one stop. The stop is
    // reported although the search failed, so a caller can rely on it to end its display.
    EXPECT_EQ(callback->calls, 3);
}

TEST(PathFinderEngine, WorkingRouteHoldsEveryPointFixedWithItsConditions) {
    // No map is installed: the search stops after the question was read.
    auto engine = com::make<PathFinderEngine>();
    // The values cover an integer, text that converts, text that does not, and a floating-point
    // number, because callers may store a condition in any of these forms. The engine is made as
    // its concrete class, since workingRoute is not on the interface.
    auto q = tripQuestion({{at(1, 2), "start"}, {at(3, 4), "via"}, {at(5, 6), "goal"}},
                          {{"Public", Variant(int32_t{4})}, {"Highway", Variant("abc")}, {"Ferry", Variant("1")},
                           {"Hier", Variant(3.0)}, {"Rest", Variant(int32_t{1})}});
    {
        // The second point loses its longitude: it is read as 0.
        Ptr<com::IUnknown> second;
        q.query<corebag::IObjectCollection>()->get_Item(2, second.put());
        ASSERT_EQ(second.query<corebag::ICoreBag>()->Write("Longitude", nullptr), com::S_OK);
    }
    EXPECT_EQ(search(engine.get(), q.get()).errorCode, PATHERROR_UNKNOWN);
    // The working route stays available after the failed search, which lets the test look at what
    // was read from the question.
    const CMomRoute* route = engine->workingRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->GetPointCount(), 3);
    const int32_t xs[] = {at(1, 2).x, 0, at(5, 6).x};
    const int32_t ys[] = {at(1, 2).y, at(3, 4).y, at(5, 6).y};
    const char* names[] = {"start", "via", "goal"};
    for (int i = 0; i < 3; ++i) {
        // The route hands out base-class points; the cast proves that each given point was made a
        // route node, the type that has the name and the flags checked below.
        const auto* node = dynamic_cast<const CMomRouteNode*>((*route)[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetX(), xs[i]);
        EXPECT_EQ(node->GetY(), ys[i]);
        EXPECT_STREQ(node->GetName(), names[i]);
        EXPECT_TRUE(node->IsNode());
        EXPECT_TRUE(node->IsFixed());
        EXPECT_TRUE(node->IsToBeCalcToNextNode());
        EXPECT_FALSE(node->IsToBeMatchTheCross());
    }
    // The bytes follow the condition table: Public 4 gives 3, Ferry "1" converts to 1 and gives 3,
    // Hier 3.0 converts to 3 and gives 0, and Rest 1 gives 2 in the low nibble.
    const TKPathCond& c = route->GetPathCond();
    EXPECT_EQ(c.roadMode, 3);
    EXPECT_EQ(c.highwayMode, 0);   // "abc" does not convert
    EXPECT_EQ(c.ferryMode, 3);     // "1"
    EXPECT_EQ(c.hierarchyMode, 0);
    EXPECT_EQ(c.GetLowValue(), 2);
    // A new route starts with its first condition bytes cleared: streets (road class 7) are searched.
    EXPECT_EQ(c.roadClass7Mode, 0);

    // Without a bag of its own the question keeps the route's conditions; a new question
    // replaces the working route.
    auto bare = com::createInstance<com::IUnknown>("qRC.Cartix.Core.ObjectCollection.5");
    // This search replaces the working route, so the route pointer and the condition reference
    // taken above must not be used from here on.
    EXPECT_EQ(search(engine.get(), tripQuestion({{at(0, 0), "x"}, {at(9, 9), "y"}}).get()).errorCode,
              PATHERROR_UNKNOWN);
    const CMomRoute* second = engine->workingRoute();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPointCount(), 2);
    EXPECT_EQ(second->GetPathCond().ferryMode, 0);  // missing: read as 0, outside the enumeration
    EXPECT_EQ(second->GetPathCond().roadMode, 0);
    // An empty question gives an empty working route; one whose sections cannot be read, none.
    EXPECT_EQ(search(engine.get(), bare.get()).errorCode, PATHERROR_SHORTBUFFER);
    ASSERT_NE(engine->workingRoute(), nullptr);
    EXPECT_EQ(engine->workingRoute()->GetPointCount(), 0);
    auto unreadable = bagQuestion({{at(0, 0), "a"}});
    ASSERT_EQ(unreadable.query<corebag::IObjectCollection2>()->AddTail(
                  com::make<NotACollection>().query<com::IUnknown>().get()),
              com::S_OK);
    EXPECT_EQ(search(engine.get(), unreadable.get()).errorCode, PATHERROR_SHORTBUFFER);
    // The first section was readable, yet no partial route is kept once the second one fails.
    EXPECT_EQ(engine->workingRoute(), nullptr);
}

TEST(PathFinderEngine, ConditionsMissingOnTheQuestionAreLeftThereEmpty) {
    auto engine = createEngine();
    auto q = tripQuestion({{at(0, 0), "a"}, {at(10, 0), "b"}}, {{"Hier", Variant(int32_t{2})}});
    // The result is ignored on purpose: the test is about what reading the conditions does to the
    // caller's question, whatever becomes of the search.
    search(engine.get(), q.get());
    Values values = valuesOf(q.get());
    for (const char* name : {"Public", "Highway", "Ferry", "Rest"}) {
        // Presence is asserted first because indexing the map inserts an empty variant for a
        // missing name, and the type check below would then pass by itself.
        ASSERT_EQ(values.count(name), 1u) << name;
        EXPECT_EQ(values[name].vt, com::VT_EMPTY) << name;
    }
    // A condition that was present keeps its own type and is not replaced by an empty value.
    EXPECT_EQ(values["Hier"].vt, com::VT_I4);
}

TEST(PathFinderEngine, LateBoundSearchWritesTheCodeAlsoWhenItFails) {
    auto engine = createEngine();
    auto dispatch = engine.query<com::IDispatch>();
    ASSERT_TRUE(dispatch);
    // The name is asked for in lower case although the method is Search: late-bound callers may
    // write names in any case.
    EXPECT_EQ(com::dispidOf(dispatch.get(), "search"), DISPID_RouteSearchSearch);

    com::IUnknown* trip = nullptr;
    int32_t code = -99;
    // The arguments stand in declared order: question, callback, answer, code. The question is an
    // object without a list, so the call fails while reading it.
    Variant args[] = {Variant(com::make<NotACollection>().query<com::IUnknown>().get()), Variant(),
                      Variant::byRef(com::VT_UNKNOWN | com::VT_BYREF, &trip), Variant::ref(&code)};
    // Late-bound failures may arrive as either exception type, depending on whether error details
    // travel with them, so both are accepted as long as the scode is E_FAIL.
    try {
        com::invoke(dispatch.get(), DISPID_RouteSearchSearch, com::DISPATCH_METHOD, args, 4);
        ADD_FAILURE() << "a failed search must reach the caller";
    } catch (const com::DispatchException& e) {
        EXPECT_EQ(e.scode(), com::E_FAIL);
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_FAIL);
    }
    // The code has reached the caller's variable although the call ended in an exception, so a
    // script that catches the error can still find out why.
    EXPECT_EQ(code, PATHERROR_SHORTBUFFER);
    EXPECT_EQ(trip, nullptr);

    // Out-arguments passed as references to the caller's variants.
    Variant tripOut, codeOut;
    // An empty variant stands for no question and a missing one for an omitted callback. The two
    // references point to variants, not to typed variables, which is how scripting callers pass
    // out-arguments.
    Variant byVariant[] = {Variant(), Variant::missing(), Variant::ref(&tripOut), Variant::ref(&codeOut)};
    EXPECT_THROW(com::invoke(dispatch.get(), DISPID_RouteSearchSearch, com::DISPATCH_METHOD, byVariant, 4),
                 framework::Exception);
    // The variant was empty before the call; the engine has to set its type as well as its value.
    EXPECT_EQ(codeOut.vt, com::VT_I4);
    EXPECT_EQ(codeOut.lVal, PATHERROR_SHORTBUFFER);
}

}  // namespace
