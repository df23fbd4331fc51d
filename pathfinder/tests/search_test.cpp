// Searches end to end: a map folder written by the builder and listed as an installed map, a
// question made as callers make it, the answer read back through its interfaces.
//
// The checks hold whatever the path finder puts between the route points (today a searched leg
// gives its two ends; the assembled route adds the road's points and nodes): every point that is
// fixed or a node begins a section, the given points are the fixed sections, in order, each
// beginning with its own position.
#include "search_support.h"

#include "pathfinder/path_finder_engine.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace pathfinder;
using namespace pathfinder_testing;
using com::Ptr;
using com::Variant;

const std::vector<std::string> kSectionValues = {"Calc",   "FacilCode", "GetInLinkPaid", "InAngle", "InLinkCode",
                                                 "IsFixed", "IsNode",   "Latitude",      "Longitude", "Name",
                                                 "OutAngle", "OutLinkCode", "SoundCode"};

std::vector<std::string> namesOf(const Values& values) {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) names.push_back(name);
    return names;
}

// The sections that stand for given points (IsFixed 1).
std::vector<const AnswerSection*> fixedSections(const Answer& a) {
    std::vector<const AnswerSection*> fixed;
    for (const AnswerSection& s : a.sections)
        if (s.values.at("IsFixed").lVal == 1) fixed.push_back(&s);
    return fixed;
}

// What every answer must hold, whatever the path finder computed between the points.
void expectWellFormedAnswer(const Answer& a, const std::vector<QuestionPoint>& question) {
    ASSERT_FALSE(a.sections.empty());
    for (const AnswerSection& s : a.sections) {
        EXPECT_EQ(namesOf(s.values), kSectionValues);
        for (const auto& [name, value] : s.values)
            EXPECT_EQ(value.vt, name == "Name" ? com::VT_BSTR : com::VT_I4) << name;
        // A section begins at a fixed or node point, which is its own first node.
        EXPECT_TRUE(s.values.at("IsFixed").lVal == 1 || s.values.at("IsNode").lVal == 1);
        ASSERT_FALSE(s.nodes.empty());
        EXPECT_EQ(s.nodes.front().Longitude, s.values.at("Longitude").lVal);
        EXPECT_EQ(s.nodes.front().Latitude, s.values.at("Latitude").lVal);
        for (const tripobj::ROUTENODE& n : s.nodes)
            EXPECT_TRUE(n.MatchTheCross == com::VARIANT_FALSE || n.MatchTheCross == com::VARIANT_TRUE);
    }
    EXPECT_EQ(a.sections.front().values.at("IsFixed").lVal, 1);
    const auto fixed = fixedSections(a);
    ASSERT_EQ(fixed.size(), question.size());
    for (size_t i = 0; i < question.size(); ++i) {
        EXPECT_EQ(fixed[i]->values.at("Longitude").lVal, question[i].at.x) << i;
        EXPECT_EQ(fixed[i]->values.at("Latitude").lVal, question[i].at.y) << i;
        EXPECT_EQ(fixed[i]->values.at("Name").toString(), question[i].name) << i;
    }
    // The goal ends the route: its section holds it alone.
    EXPECT_EQ(fixed.back()->nodes.size(), 1u);
    EXPECT_EQ(fixed.back(), &a.sections.back());
}

class Search : public ::testing::Test {
protected:
    void SetUp() override { installCrossMap(); }
};

TEST_F(Search, ARouteQuestionGivesSectionsOfItsPointsWithTheConditionsCopied) {
    const std::vector<QuestionPoint> points = {
        {at(2000, 4100), "出発地"}, {at(5100, 6000), "経由地"}, {at(8000, 3900), "目的地"}};
    const Values conditions = {{"Public", Variant(int32_t{2})}, {"Highway", Variant(int32_t{3})},
                               {"Ferry", Variant(int32_t{1})},  {"Hier", Variant(int32_t{3})},
                               {"Rest", Variant("abc")}};
    auto engine = createEngine();
    auto q = tripQuestion(points, conditions);
    SearchResult r = search(engine.get(), q.get());
    ASSERT_EQ(r.hr, com::S_OK) << "error code " << r.errorCode;
    EXPECT_EQ(r.errorCode, PATHERROR_NOERROR);
    ASSERT_TRUE(r.tripObject);
    EXPECT_FALSE(com::sameObject(r.tripObject.get(), q.get()));
    const Answer a = readAnswer(r.tripObject.get());
    EXPECT_EQ(a.values, conditions);
    expectWellFormedAnswer(a, points);
    // Every point of a leg that was searched is to be calculated; the goal's is what it was given.
    const auto fixed = fixedSections(a);
    EXPECT_EQ(fixed[0]->values.at("Calc").lVal, 1);
    EXPECT_EQ(fixed[0]->values.at("IsNode").lVal, 1);
}

TEST_F(Search, AQuestionOfBagsInAnObjectCollectionWorksTheSame) {
    const std::vector<QuestionPoint> points = {{at(2000, 4100), "A"}, {at(5100, 6000), "B"}};
    auto engine = createEngine();
    const Values conditions = {{"Public", Variant(int32_t{1})}};
    SearchResult fromBags = search(engine.get(), bagQuestion(points, conditions).get());
    SearchResult fromRoute = search(engine.get(), tripQuestion(points, conditions).get());
    ASSERT_EQ(fromBags.hr, com::S_OK);
    ASSERT_EQ(fromRoute.hr, com::S_OK);
    const Answer a = readAnswer(fromBags.tripObject.get());
    const Answer b = readAnswer(fromRoute.tripObject.get());
    expectWellFormedAnswer(a, points);
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (size_t i = 0; i < a.sections.size(); ++i) {
        EXPECT_EQ(a.sections[i].values, b.sections[i].values) << i;
        EXPECT_EQ(a.sections[i].nodes, b.sections[i].nodes) << i;
    }
    // The missing conditions were read on the question and are copied as empty.
    EXPECT_EQ(a.values.at("Public").lVal, 1);
    for (const char* name : {"Highway", "Ferry", "Hier", "Rest"}) EXPECT_EQ(a.values.at(name).vt, com::VT_EMPTY);
}

TEST_F(Search, NamesShiftJisCannotHoldComeBackAsQuestionMarks) {
    const std::vector<QuestionPoint> points = {{at(2000, 4100), "caf\xC3\xA9 \xF0\x9F\x9A\x97"}, {at(8000, 3900), "駅"}};
    auto engine = createEngine();
    SearchResult r = search(engine.get(), tripQuestion(points).get());
    ASSERT_EQ(r.hr, com::S_OK);
    const Answer a = readAnswer(r.tripObject.get());
    const auto fixed = fixedSections(a);
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0]->values.at("Name").toString(), "caf? ?");
    EXPECT_EQ(fixed[1]->values.at("Name").toString(), "駅");
}

TEST_F(Search, OneEngineServesSearchesOneAfterTheOther) {
    auto engine = createEngine();
    const std::vector<QuestionPoint> first = {{at(2000, 4100), "a"}, {at(8000, 3900), "b"}};
    const std::vector<QuestionPoint> second = {{at(5100, 1500), "c"}, {at(5100, 6500), "d"}, {at(1500, 4000), "e"}};
    for (int round = 0; round < 3; ++round) {
        for (const auto* points : {&first, &second}) {
            SearchResult r = search(engine.get(), tripQuestion(*points).get());
            ASSERT_EQ(r.hr, com::S_OK) << round;
            expectWellFormedAnswer(readAnswer(r.tripObject.get()), *points);
        }
    }
}

TEST_F(Search, TwoEnginesOnTwoThreadsSearchAtOnce) {
    const std::vector<QuestionPoint> points = {{at(2000, 4100), "a"}, {at(5100, 6500), "b"}, {at(8000, 3900), "c"}};
    // Questions and engines are made here; each thread searches with its own engine.
    std::vector<Ptr<IRouteSearch>> list = {createEngine(), createEngine()};
    std::vector<Ptr<com::IUnknown>> questions = {tripQuestion(points), bagQuestion(points)};
    std::vector<SearchResult> results(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                results[t] = SearchResult();
                results[t] = search(list[t].get(), questions[t].get());
                if (results[t].hr != com::S_OK) return;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(results[t].hr, com::S_OK) << t << " code " << results[t].errorCode;
        expectWellFormedAnswer(readAnswer(results[t].tripObject.get()), points);
    }
}

TEST_F(Search, FailedSearchesAnswerTheMappedCodeAndNoRoute) {
    const CTKPoint256 offData = at(5 * W + 3000, 4000);  // beyond the map's data, no road near
    const CTKPoint256 farther = at(5 * W + 6000, 4000);
    struct Case {
        const char* what;
        std::vector<QuestionPoint> points;
        int32_t code;
    } cases[] = {
        // The start lies outside the folder's data: the control is still that folder's (the first
        // map-file source in use) and road matching finds no road near the start.
        {"no road near the start", {{offData, "s"}, {at(8000, 3900), "g"}}, PATHERROR_RNOSTART},
        {"no road near the goal", {{at(2000, 4100), "s"}, {offData, "g"}}, PATHERROR_RNOEND},
        {"every leg fails", {{at(2000, 4100), "s"}, {offData, "v"}, {farther, "g"}}, PATHERROR_NOCOMPUTE},
        {"one leg of two fails", {{at(2000, 4100), "s"}, {at(8000, 3900), "v"}, {offData, "g"}},
         PATHERROR_PARTFAIL},
    };
    auto engine = createEngine();
    for (const Case& c : cases) {
        auto q = tripQuestion(c.points);
        SearchResult r = search(engine.get(), q.get());
        EXPECT_EQ(r.hr, com::E_FAIL) << c.what;
        EXPECT_EQ(r.errorCode, c.code) << c.what;
        EXPECT_FALSE(r.tripObject) << c.what;
    }
    // The engine goes on serving.
    SearchResult ok = search(engine.get(), tripQuestion({{at(2000, 4100), "s"}, {at(8000, 3900), "g"}}).get());
    EXPECT_EQ(ok.hr, com::S_OK);
}

TEST_F(Search, PointsAtOnePlaceComputeNoRouteAndAnswerZeroWithEFail) {
    auto engine = createEngine();
    // Both on the crossing of the two roads: the route is that one place.
    SearchResult r = search(engine.get(), tripQuestion({{at(5000, 4000), "a"}, {at(5000, 4000), "b"}}).get());
    EXPECT_EQ(r.hr, com::E_FAIL);
    EXPECT_EQ(r.errorCode, PATHERROR_NOERROR);
    EXPECT_FALSE(r.tripObject);
}

TEST(SearchSources, AnInstalledFolderThatDoesNotOpenAnswersEight) {
    installMap(0, 1, (torvek_testing::dataRoot() / "no such folder").string());
    auto engine = createEngine();
    SearchResult r = search(engine.get(), tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}}).get());
    EXPECT_EQ(r.hr, com::E_FAIL);
    EXPECT_EQ(r.errorCode, PATHERROR_UNKNOWN);
    EXPECT_FALSE(r.tripObject);
}

// Counts the work buffers asked for.
class CountingEngine : public PathFinderEngine {
public:
    int buffers = 0;

protected:
    std::unique_ptr<uint8_t[]> allocateWorkBuffer(std::size_t size) override {
        ++buffers;
        return PathFinderEngine::allocateWorkBuffer(size);
    }
};

TEST(SearchSources, OnlyAFolderOfUnitPicturesGivesNoControlAndAnswersElevenAtOnce) {
    const auto folder = torvek_testing::dataRoot() / "pictures";
    std::filesystem::create_directories(folder);
    // The level-3 unit holding 35 deg 40' N, 139 deg 37'30" E.
    std::ofstream(folder / "533945.3.bmp") << "BM";
    installMap(0, 3, folder.string());
    auto engine = com::make<CountingEngine>();
    SearchResult r = search(engine.get(), tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}}).get());
    EXPECT_EQ(r.hr, com::E_FAIL);
    EXPECT_EQ(r.errorCode, PATHERROR_RNOSTART);
    EXPECT_FALSE(r.tripObject);
    EXPECT_EQ(engine->buffers, 0);

    // With a map-file source listed after it, that source's control is taken.
    installCrossMap(1);
    r = search(engine.get(), tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}}).get());
    EXPECT_EQ(r.hr, com::S_OK) << r.errorCode;
    EXPECT_EQ(engine->buffers, 1);
}

// The work buffer cannot be had: nothing else is given out.
class NoBufferEngine : public PathFinderEngine {
protected:
    std::unique_ptr<uint8_t[]> allocateWorkBuffer(std::size_t size) override {
        EXPECT_EQ(size, std::size_t{4194304});
        return nullptr;
    }
};

TEST_F(Search, AWorkBufferThatCannotBeHadAnswersOne) {
    auto engine = com::make<NoBufferEngine>();
    SearchResult r = search(engine.get(), tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}}).get());
    EXPECT_EQ(r.hr, com::E_FAIL);
    EXPECT_EQ(r.errorCode, PATHERROR_SHORTBUFFER);
    EXPECT_FALSE(r.tripObject);
}

TEST_F(Search, LateBoundSearchGivesTheRoute) {
    auto dispatch = createEngine().query<com::IDispatch>();
    auto q = tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}});
    Variant trip;
    int32_t code = -99;
    Variant args[] = {Variant(q.get()), Variant(), Variant::ref(&trip), Variant::ref(&code)};
    com::invoke(dispatch.get(), DISPID_RouteSearchSearch, com::DISPATCH_METHOD, args, 4);
    EXPECT_EQ(code, PATHERROR_NOERROR);
    ASSERT_EQ(trip.vt, com::VT_UNKNOWN);
    expectWellFormedAnswer(readAnswer(trip.punkVal), {{at(2000, 4100), "a"}, {at(8000, 3900), "b"}});
}

// The route the engine answers across a grid of three road levels, re-costed on the finest
// level with the turns at every crossing it passes: it follows the roads from the start to the
// goal and costs no more than a tenth above the finest level's optimum. The grid has one-way
// roads but no forbidden turns: a turn forbidden at a crossing that a coarser level passes
// as a mere shape point is unknown up there, and a route over that level may take it.
TEST(SearchOnAGrid, TheAnsweredRouteCostsCloseToTheFinestLevelsOptimum) {
    using namespace torvek_testing;
    GridNetworkOptions o = gridOptionsForLinks(40000, 77);
    o.linesPerUnit = 16;
    o.levels = {0x08000000, 0x02000000, 0x00800000};
    o.forbiddenTurnShare = 0;
    const GridNetwork grid = makeGridNetwork(o);
    MapFolderBuilder builder;
    const RoadNetworkModel model = writeRoadNetwork(builder, grid.description);
    const auto folder = dataRoot() / "grid-map";
    builder.write(folder);
    installMap(0, 1, folder.string());
    const RoadLevelModel& fine = model.levels[0];
    // Midway along the link between two neighbouring grid points of a row.
    auto midway = [&](int i, int j, bool goal) {
        const CTKPoint256 a = grid.at(i, j), b = grid.at(i + 1, j);
        for (size_t u = 0; u < fine.units.size(); ++u) {
            const auto& unit = fine.units[u];
            for (size_t k = 0; k < unit.links.size(); ++k) {
                const CTKPoint256& p = unit.nodes[static_cast<size_t>(unit.links[k].first)].at;
                const CTKPoint256& q = unit.nodes[static_cast<size_t>(unit.links[k].second)].at;
                const bool forward = p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y;
                const bool backward = p.x == b.x && p.y == b.y && q.x == a.x && q.y == a.y;
                if ((forward || backward) && unit.links[k].lastPoint == unit.links[k].firstPoint + 1) {
                    return std::make_pair(CTKPoint256((a.x + b.x) / 2, (a.y + b.y) / 2),
                                          candidatesOnLink(fine, static_cast<int>(u), static_cast<int>(k),
                                                           unit.links[k].firstPoint, 50, goal, 0));
                }
            }
        }
        ADD_FAILURE() << "no whole link between grid points " << i << ", " << j;
        return std::make_pair(a, std::vector<STransLink>());
    };
    TKPathCond cond;
    cond.opCreateCost();
    const ReferenceSearch reference(fine, cond);
    auto engine = createEngine();
    int judged = 0;
    for (const auto& [from, to] : {std::pair{std::pair{3, 3}, std::pair{60, 70}}, std::pair{std::pair{90, 20}, std::pair{10, 95}}}) {
        SCOPED_TRACE(testing::Message() << from.first << "," << from.second << " to " << to.first << "," << to.second);
        const auto [s, starts] = midway(from.first, from.second, false);
        const auto [g, goals] = midway(to.first, to.second, true);
        if (starts.empty() || goals.empty()) continue;
        auto q = tripQuestion({{s, "s"}, {g, "g"}});
        SearchResult r = search(engine.get(), q.get());
        ASSERT_EQ(r.hr, com::S_OK) << "error code " << r.errorCode;
        ASSERT_EQ(r.errorCode, PATHERROR_NOERROR);
        std::vector<CTKPoint256> polyline;
        for (const AnswerSection& section : readAnswer(r.tripObject.get()).sections) {
            for (const tripobj::ROUTENODE& n : section.nodes) {
                if (polyline.empty() || polyline.back().x != n.Longitude || polyline.back().y != n.Latitude)
                    polyline.emplace_back(n.Longitude, n.Latitude);
            }
        }
        const int64_t optimum = reference.cost(starts, goals);
        ASSERT_GT(optimum, 0);
        const int64_t cost = routeCostOnLevel(fine, cond, polyline, starts, goals);
        ASSERT_GT(cost, 0) << "the route leaves the roads";
        EXPECT_GE(cost, optimum);
        EXPECT_LE(cost, optimum * 110 / 100);
        ++judged;
    }
    EXPECT_EQ(judged, 2);
}

// Records what the engine reports; on the first report of the searching phase it can have the
// search stopped, from inside the callback or by another thread.
class RecordingCallback : public com::Object<RecordingCallback, IRouteSearchStatusCallback> {
public:
    enum class Stop { Never, FromCallback, FromAnotherThread };
    Stop stop = Stop::Never;
    int starts = 0, stops = 0;
    com::HRESULT stopResult = com::S_FALSE;
    std::vector<std::pair<uint32_t, uint32_t>> reports;  // phase, percent
    bool searcherGiven = false;
    uint32_t resultDuringSearch = 99;

    com::HRESULT OnStartSearching(uint32_t, IRouteSearching* searching) override {
        ++starts;
        searching_ = com::Ptr<IRouteSearching>(searching);
        searcherGiven = searching != nullptr;
        if (searching_) searching_->GetSearchResult(&resultDuringSearch, nullptr, nullptr);
        return com::S_OK;
    }
    com::HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode, com::BSTR) override {
        EXPECT_EQ(progressMax, 100u);
        reports.emplace_back(statusCode, progress);
        if (statusCode == 2 && searching_ && stop != Stop::Never) {
            if (stop == Stop::FromCallback) {
                searching_->Abort();
            } else {
                std::thread other([s = searching_] { s->Abort(); });
                other.join();
            }
            stop = Stop::Never;
        }
        return com::S_OK;
    }
    com::HRESULT OnStopSearching(com::HRESULT result, com::BSTR) override {
        ++stops;
        stopResult = result;
        return com::S_OK;
    }
    uint32_t finalResult() {
        uint32_t code = 99;
        if (searching_) searching_->GetSearchResult(&code, nullptr, nullptr);
        return code;
    }
    int phaseReports(uint32_t phase) const {
        int n = 0;
        for (const auto& [p, percent] : reports) n += p == phase ? 1 : 0;
        return n;
    }

private:
    com::Ptr<IRouteSearching> searching_;
};

TEST_F(Search, TheCallbackHearsEachPhaseInOrderWithRisingProgress) {
    auto engine = createEngine();
    auto callback = com::make<RecordingCallback>();
    auto q = tripQuestion({{at(2000, 4100), "a"}, {at(5100, 6000), "b"}, {at(8000, 3900), "c"}});
    com::IUnknown* trip = nullptr;
    int32_t code = -99;
    ASSERT_EQ(engine->Search(q.get(), callback.get(), &trip, &code), com::S_OK);
    Ptr<com::IUnknown> answer = Ptr<com::IUnknown>::adopt(trip);
    EXPECT_EQ(code, PATHERROR_NOERROR);
    EXPECT_EQ(callback->starts, 1);
    EXPECT_TRUE(callback->searcherGiven);
    EXPECT_EQ(callback->resultDuringSearch, 0u);
    EXPECT_EQ(callback->stops, 1);
    EXPECT_EQ(callback->stopResult, com::S_OK);
    EXPECT_GE(callback->phaseReports(1), 1);
    EXPECT_GE(callback->phaseReports(2), 2);  // each of the two legs begins with a report
    EXPECT_GE(callback->phaseReports(3), 1);
    ASSERT_FALSE(callback->reports.empty());
    for (size_t i = 1; i < callback->reports.size(); ++i) {
        EXPECT_GE(callback->reports[i].first, callback->reports[i - 1].first) << i;
        EXPECT_GE(callback->reports[i].second, callback->reports[i - 1].second) << i;
    }
    EXPECT_EQ(callback->reports.back(), std::make_pair(3u, 100u));
    EXPECT_EQ(callback->finalResult(), 0u);
}

// A search stopped while it runs ends as cancelled, whichever thread stopped it, and the engine
// searches again afterwards.
TEST_F(Search, AbortEndsARunningSearchAsCancelled) {
    auto engine = createEngine();
    auto q = tripQuestion({{at(2000, 4100), "a"}, {at(8000, 3900), "b"}});
    for (auto stop : {RecordingCallback::Stop::FromCallback, RecordingCallback::Stop::FromAnotherThread}) {
        auto callback = com::make<RecordingCallback>();
        callback->stop = stop;
        com::IUnknown* trip = reinterpret_cast<com::IUnknown*>(0x1);
        int32_t code = -99;
        EXPECT_EQ(engine->Search(q.get(), callback.get(), &trip, &code), com::E_FAIL);
        EXPECT_EQ(trip, nullptr);
        EXPECT_EQ(code, PATHERROR_CANCEL);
        EXPECT_EQ(callback->stops, 1);
        EXPECT_EQ(callback->stopResult, com::E_FAIL);
        EXPECT_EQ(callback->finalResult(), static_cast<uint32_t>(PATHERROR_CANCEL));
        EXPECT_EQ(callback->phaseReports(3), 0) << "no answer is made";
    }
    SearchResult again = search(engine.get(), q.get());
    EXPECT_EQ(again.hr, com::S_OK);
    EXPECT_EQ(again.errorCode, PATHERROR_NOERROR);
}

}  // namespace
