/*
 * Makes the route engine's questions, runs searches and turns the answers into plain values that
 * tests can compare. A question is built by creating a list and its points by ProgID, writing the
 * points' values and then the route's. An answer is read the other way round: the route's values
 * first, then each section with its values and nodes. Objects are reached through their registered
 * names and interfaces, so the components must be registered before these helpers run. Failures
 * are recorded as test failures rather than thrown.
 */
#include "search_support.h"

#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <cstdio>

namespace pathfinder_testing {

using com::Ptr;
using com::Variant;
using corebag::ICoreBag;

namespace {

// Uses EXPECT because ASSERT needs a function returning void; a failure is recorded with the
// ProgID and the caller carries on with the pointer it gets.
template <class I>
Ptr<I> createByProgId(const char* progId) {
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
    Ptr<I> p;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, I::iid, p.putVoid()), com::S_OK)
        << progId;
    return p;
}

// Returns void so that ASSERT can be used, which leaves this helper but not the calling test. The
// value is a copy because Write is given the address of a variant that can be changed.
void write(com::IUnknown* object, const std::string& name, Variant value) {
    auto bag = Ptr<com::IUnknown>(object).query<ICoreBag>();
    ASSERT_TRUE(bag);
    ASSERT_EQ(bag->Write(name.c_str(), &value), com::S_OK);
}

// The list must also answer ICoreBag when route values are given, since they are written on the
// list object itself.
Ptr<com::IUnknown> question(const char* listProgId, const char* pointProgId, const std::vector<QuestionPoint>& points,
                            const Values& routeValues) {
    auto list = createByProgId<corebag::IObjectCollection2>(listProgId);
    for (const QuestionPoint& p : points) {
        auto point = createByProgId<com::IUnknown>(pointProgId);
        write(point.get(), "Longitude", Variant(p.at.x));
        write(point.get(), "Latitude", Variant(p.at.y));
        write(point.get(), "Name", Variant(p.name));
        EXPECT_EQ(list->AddTail(point.get()), com::S_OK);
    }
    for (const auto& [name, value] : routeValues) write(list.get(), name, value);
    return list.query<com::IUnknown>();
}

}  // namespace

// The folder's name contains the slot, map0 or map1 for example, so maps in different slots do not
// overwrite each other.
std::filesystem::path installCrossMap(int slot) {
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(kOrigin, kFine));
    const auto folder = torvek_testing::dataRoot() / ("map" + std::to_string(slot));
    builder.write(folder);
    installMap(slot, 1, folder.string());
    return folder;
}

Ptr<com::IUnknown> tripQuestion(const std::vector<QuestionPoint>& points, const Values& routeValues) {
    return question("qRC.Cartix.Route.TripObject.5", "qRC.Cartix.Route.RouteSection.5", points, routeValues);
}

Ptr<com::IUnknown> bagQuestion(const std::vector<QuestionPoint>& points, const Values& routeValues) {
    return question("qRC.Cartix.Core.ObjectCollection.5", "qRC.Cartix.Core.CoreBagObject.5", points, routeValues);
}

// The enumerator yields names alone, so each value is fetched from the bag by its name; an object
// therefore needs both interfaces.
Values valuesOf(com::IUnknown* object) {
    Values values;
    auto names = Ptr<com::IUnknown>(object).query<corebag::IPropertyNameCollection>();
    auto bag = Ptr<com::IUnknown>(object).query<ICoreBag>();
    if (!names || !bag) {
        ADD_FAILURE() << "no named values";
        return values;
    }
    Ptr<com::IUnknown> e;
    EXPECT_EQ(names->EnumPropertyName(e.put()), com::S_OK);
    auto strings = e.query<com::IEnumString>();
    char* s = nullptr;
    while (strings && strings->Next(1, &s, nullptr) == com::S_OK) {
        // The string belongs to the caller and is copied before it is freed; the copy is what the
        // bag is asked with.
        std::string name = s ? s : "";
        com::CoTaskMemFree(s);
        Variant v;
        EXPECT_EQ(bag->Read(name.c_str(), v.put(), nullptr), com::S_OK);
        values[name] = v;
    }
    return values;
}

Answer readAnswer(com::IUnknown* tripObject) {
    Answer answer;
    answer.values = valuesOf(tripObject);
    auto list = Ptr<com::IUnknown>(tripObject).query<corebag::IObjectCollection>();
    int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), com::S_OK);
    // Sections and their nodes are both counted from 1, hence the loops run up to and including
    // the count.
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<com::IUnknown> item;
        EXPECT_EQ(list->get_Item(i, item.put()), com::S_OK);
        AnswerSection section;
        section.values = valuesOf(item.get());
        auto nodes = item.query<tripobj::INodeCollection>();
        int32_t n = 0;
        EXPECT_EQ(nodes->get_Count(&n), com::S_OK);
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node;
            EXPECT_EQ(nodes->get_Item(k, &node), com::S_OK);
            section.nodes.push_back(node);
        }
        answer.sections.push_back(std::move(section));
    }
    return answer;
}

Ptr<pathfinder::IRouteSearch> createEngine() {
    return createByProgId<pathfinder::IRouteSearch>("qRC.Cartix.Route.PathFinderEngine.5");
}

SearchResult search(pathfinder::IRouteSearch* engine, com::IUnknown* question) {
    SearchResult r;
    // Both results are kept because the code alone does not show success: two points at one place
    // give code 0 together with E_FAIL.
    r.hr = engine->Search(question, nullptr, r.tripObject.put(), &r.errorCode);
    return r;
}

}  // namespace pathfinder_testing
