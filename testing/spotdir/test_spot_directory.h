#pragma once
// The test directory: a loadable directory plug-in that tests register into their own data root
// under a ProgID and class id of their choosing (in the spot directory category), so that it can
// stand in for any plug-in. What it shows and how it searches is described in code through its
// process-wide scenario:
//   - a tree of folders and spots; folders open as linked test directories, spots as the class
//     registered under "lumvix.SpotObject" in the root (the map control's, or a test's fake),
//     given the node's name as Label, its position and its further texts;
//   - Search keeps a deep copy of every restriction set it receives, then answers with the scripted
//     course when there is one (callback calls, its ISpotSearching handed over or not, hits, a point
//     where it checks its abort flag, the result), else with a name search over the tree's spots
//     through the row collector ("Name" restriction: IS_EQ, IS_BEGIN, IS_CONTAIN; none lists all),
//     keeping only the spots within an around restriction's radius of its centre (planar distance
//     in position units, compared with the radius as it stands);
//   - a genre-code table it answers from when it is made under the genre table's class id (registered
//     as "SpotDirectoryService.EmptyDirectory.1", it is the other directories' inner object);
//   - a count of its live objects.
// Every object of the module, in every root, shares the one scenario.
#include "appservices/spot_directory.h"
#include "platform/com/gui/icon.h"
#include "spotdirs/common/restriction_copy.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

struct TestSpotNode {
    std::string name;
    std::string id;  // the path ID text, unique in the tree ("" for the root)
    bool folder = false;
    std::vector<TestSpotNode> children;
    // Spots only.
    int32_t longitude = 0;
    int32_t latitude = 0;
    std::string genreCode;
    // Further text properties written to the spot object by name ("Address", "ZipCode", ...).
    std::vector<std::pair<std::string, std::string>> texts;
};

TestSpotNode testFolder(std::string name, std::string id, std::vector<TestSpotNode> children);
TestSpotNode testSpot(std::string name, std::string id, int32_t longitude = 0, int32_t latitude = 0,
                      std::string genreCode = {});

struct TestSearchStep {
    enum class Kind {
        Start,       // OnStartSearching(0, its ISpotSearching with a reference, or null)
        Progress,    // OnProgress(progress, progressMax, code, text or the code's text)
        Stop,        // OnStopSearching(result, text)
        Hit,         // the spot or folder of id `text` goes into the result container
        CheckAbort,  // when the abort flag is set: code 6 reported, the hits dropped, the course ends
        Gate,        // waits until the scenario's gate is open or an abort is asked for
    };
    Kind kind = Kind::Progress;
    bool handOver = true;
    uint32_t progress = 0;
    uint32_t progressMax = 0;
    uint32_t code = 0;
    std::string text;
    com::HRESULT result = com::S_OK;
};

struct TestSearchScript {
    std::vector<TestSearchStep> steps;
    com::HRESULT result = com::S_OK;  // what Search answers
    bool giveContainer = true;        // a result container handed out (only with a success)
};

struct TestGenreCode {
    std::string code;
    std::string name;
    com::IconHandle icon;
};

struct TestDirectoryScenario {
    std::string rootName = "テスト";
    TestSpotNode root;
    std::optional<TestSearchScript> script;
    int32_t maxResultCount = 100;
    // Unscripted searches also take a property restriction other than "Name" as a condition on
    // the spot's text of that name (address and postal code searches); otherwise they ignore it.
    bool matchTexts = false;
    bool codeInfoLink = true;  // objects made from now on make the inner code-information object
    bool offerSearch = true;   // false: objects answer no ISpotSearch
    // The Gate step: open lets a waiting search on; atGate tells a test that a search waits.
    std::atomic<bool> gateOpen{true};
    std::atomic<bool> atGate{false};
    std::vector<TestGenreCode> codes;
    // Filled by the module: every restriction set Search received, in order.
    std::vector<spotdirs::RestrictionList> received;
    std::atomic<int> liveObjects{0};

    // Back to an empty tree and no script; the live count stays.
    void reset() {
        rootName = "テスト";
        root = TestSpotNode{};
        root.folder = true;
        script.reset();
        maxResultCount = 100;
        matchTexts = false;
        codeInfoLink = true;
        offerSearch = true;
        gateOpen = true;
        atGate = false;
        codes.clear();
        received.clear();
    }
};

// The module's scenario (the module is loaded on first use).
TestDirectoryScenario& testDirectoryScenario();
// The built module's path.
const char* testDirectoryModulePath();
// Registers (or removes) the module in the current data root under `progId` and `clsid`, through the
// directories' own registration (display name and description are the coclass name).
com::HRESULT registerTestDirectory(const std::string& progId, const com::CLSID& clsid,
                                   const std::string& coclass = "TestDirectory");
com::HRESULT unregisterTestDirectory(const std::string& progId, const com::CLSID& clsid,
                                     const std::string& coclass = "TestDirectory");

}  // namespace torvek_testing

// The module's one extra export, reached by the functions above.
using TorvekTestSpotDirectoryScenarioFn = torvek_testing::TestDirectoryScenario* (*)();
