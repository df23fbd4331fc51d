// The search history writer of the results page: the documents it builds from a container (the
// main application's spot fakes and golden files), the file names on the test clock, the bytes it
// writes, and the pruning of the folder as a table.
#include "navpilot/pages/route/search/search_results_page.h"

#include "appservices/history_files.h"
#include "appservices/tests/history_fakes.h"
#include "platform/framework/clock.h"
#include "platform/text/utf.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"
#include "xmldom/udox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using history_test::FakeContainer;
using history_test::FakeSpot;
using history_test::Stranger;
using navpilot::CRoute11111;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tree as text: an element as name{children}, a leaf element as name=text, an instruction as
// ?target(data).
std::string shape(const uDOX::Node& node) {
    std::string out;
    for (const uDOX::Node* child = node.GetFirstChild(); child; child = child->GetNextSibling()) {
        if (!out.empty()) out += ",";
        const std::string name = text::toUtf8(child->GetNodeName());
        if (child->GetNodeType() == uDOX::PROCESSING_INSTRUCTION_NODE) {
            out += "?" + name + "(" + text::toUtf8(child->GetNodeValue()) + ")";
        } else if (child->GetNodeType() == uDOX::ELEMENT_NODE) {
            const uDOX::Node* first = child->GetFirstChild();
            if (first && first->GetNodeType() == uDOX::TEXT_NODE && !first->GetNextSibling())
                out += name + "=" + text::toUtf8(first->GetNodeValue());
            else if (!first)
                out += name + "{}";
            else
                out += name + "{" + shape(*child) + "}";
        }
    }
    return out;
}

const std::string kEmptySpotChildren =
    "order=0,prefcode=0,highwaycode=0,attribute=0,name=,namepronounce=,address=,addresspronounce=,zipcode=,tel=,"
    "fax=,url=,mail=,description=,genre=,";

TEST(SearchHistoryDocument, TheContainersSpotsInOrderWithTheInstructionOnlyForAReference) {
    auto named = com::make<FakeSpot>();
    named->label = "駅";
    named->longitude = 503000000;
    named->latitude = -128;
    auto second = com::make<FakeSpot>();
    second->label = "二";
    const std::string namedSpot = "spot{" + kEmptySpotChildren.substr(0, kEmptySpotChildren.find("name=")) +
                                  "name=駅" + kEmptySpotChildren.substr(kEmptySpotChildren.find(",namepronounce")) +
                                  "position{point{longitude=503000000,latitude=-128}}}";
    struct Case {
        const char* what;
        std::vector<com::Ptr<com::IUnknown>> objects;
        std::string stylesheet;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", {}, "", "spotx{body{spotlist{}}}"},
        {"empty with the style sheet",
         {},
         "default.xsl",
         "?xml-stylesheet(type=\"text/xsl\" href=\"default.xsl\"),spotx{body{spotlist{}}}"},
        {"a name and a position", {named}, "", "spotx{body{spotlist{" + namedSpot + "}}}"},
        {"the third no spot",
         {named, second, com::make<Stranger>(), second},
         "",
         "spotx{body{spotlist{" + namedSpot + ",spot{" + kEmptySpotChildren.substr(0, kEmptySpotChildren.find("name=")) +
             "name=二" + kEmptySpotChildren.substr(kEmptySpotChildren.find(",namepronounce")) +
             "position{point{longitude=0,latitude=0}}}}}}"},
    };
    for (const Case& c : cases) {
        auto container = com::make<FakeContainer>();
        container->objects = c.objects;
        const int before = history_test::Tracked::live();
        std::unique_ptr<uDOX::Document> document = CRoute11111::MakeHistoryDocument(container.get(), c.stylesheet);
        ASSERT_TRUE(document) << c.what;
        EXPECT_EQ(shape(*document), c.expected) << c.what;
        // Every object path record was freed, also after the early end.
        EXPECT_EQ(history_test::Tracked::live(), before) << c.what;
    }
}

TEST(SearchHistoryDocument, NoDocumentWhenTheContainerOrASpotCannotBeRead) {
    auto failing = com::make<FakeContainer>();
    failing->failEnum = true;
    EXPECT_FALSE(CRoute11111::MakeHistoryDocument(failing.get(), ""));
    failing->failEnum = false;
    failing->failCount = true;
    EXPECT_FALSE(CRoute11111::MakeHistoryDocument(failing.get(), ""));

    auto spot = history_test::tower();
    spot->failing = appservices::spot_dispid::Tel;
    auto container = com::make<FakeContainer>();
    container->objects = {spot};
    EXPECT_FALSE(CRoute11111::MakeHistoryDocument(container.get(), ""));
    std::unique_ptr<uDOX::Document> document(uDOX::DOMImplementation().CreateDocument());
    EXPECT_EQ(CRoute11111::MakeSpotElement(*document, spot.get()), nullptr);
    spot->failing = com::DISPID_UNKNOWN;
    std::unique_ptr<uDOX::Element> element(CRoute11111::MakeSpotElement(*document, spot.get()));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetParentNode(), nullptr) << "the caller places the element";
    EXPECT_EQ(text::toUtf8(element->GetNodeName()), "spot");
}

TEST(SearchHistoryFile, NamedByTheLocalTimeAndNeverSharedWithinASecond) {
    torvek_testing::ScopedEnv zone("TZ", "JST-9");
    // 18:04:05 UTC is 3:04:05 the next day in Japan.
    framework::TestClock clock(framework::timeFromUtc({2000, 1, 1, 18, 4, 5, 0, 0}));
    const fs::path folder = torvek_testing::dataRoot() / "履歴";
    fs::create_directories(folder);
    const std::string name = CRoute11111::MakeHistoryFileName(folder.string());
    EXPECT_EQ(name, folder.string() + "/2000年1月2日3時4分5秒.spx");
    EXPECT_EQ(CRoute11111::MakeHistoryFileName(folder.string() + "/"), name) << "one separator";

    // The bytes are the main application's for the same spots.
    const std::string first = CRoute11111::SaveSearchHistory(name, history_test::twoSpots().get(), "");
    const std::string second = CRoute11111::SaveSearchHistory(name, history_test::twoSpots().get(), "");
    EXPECT_EQ(first, name);
    EXPECT_EQ(second, folder.string() + "/2000年1月2日3時4分5秒_2.spx");
    const std::string golden =
        readBytes(torvek_testing::sourcePath("appservices/tests/data/history_two_spots.spx"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readBytes(first), golden);
    EXPECT_EQ(readBytes(second), golden);
    EXPECT_EQ(readBytes(CRoute11111::SaveSearchHistory(folder.string() + "/s.spx", history_test::twoSpots().get(),
                                                       "default.xsl")),
              readBytes(torvek_testing::sourcePath("appservices/tests/data/history_two_spots_stylesheet.spx")));

    // A folder that is a file, or missing: nothing written, nothing left.
    const fs::path plain = torvek_testing::dataRoot() / "plain";
    std::ofstream(plain) << "x";
    EXPECT_EQ(CRoute11111::SaveSearchHistory((plain / "a.spx").string(), history_test::twoSpots().get(), ""), "");
    EXPECT_EQ(CRoute11111::SaveSearchHistory((folder / "missing" / "a.spx").string(), history_test::twoSpots().get(),
                                             ""),
              "");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Files named 01.spx, 02.spx, ... whose modification times (the creation time where the file
// system keeps no birth time) are the given seconds; the birth time, where kept, follows the order
// of making, which is the same.
void makeFiles(const fs::path& folder, const std::vector<int64_t>& times) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const fs::path file = folder / ((number.size() < 2 ? "0" : "") + number + ".spx");
        std::ofstream(file) << "<spotx/>";
        const timeval stamps[2] = {{static_cast<time_t>(times[i]), 0}, {static_cast<time_t>(times[i]), 0}};
        ASSERT_EQ(::utimes(file.c_str(), stamps), 0);
    }
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

TEST(SearchHistoryTrim, KeepsTheTenNewestByCreationTime) {
    const fs::path folder = torvek_testing::dataRoot() / "trim";
    // Where the file system keeps birth times the files are born in name order within a moment
    // (equal times go by name); elsewhere the modification times set here decide, in name order too.
    struct Case {
        const char* what;
        std::vector<int64_t> times;
        std::set<std::string> deleted;
    };
    const Case cases[] = {
        {"twelve", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {"01.spx", "02.spx"}},
        {"ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        {"eleven, the two oldest alike", {1, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {"01.spx"}},
    };
    for (const Case& c : cases) {
        makeFiles(folder, c.times);
        const std::set<std::string> before = namesIn(folder);
        CRoute11111::TrimHistory(folder.string(), 10);
        std::set<std::string> deleted;
        for (const std::string& n : before)
            if (!fs::exists(folder / n)) deleted.insert(n);
        EXPECT_EQ(deleted, c.deleted) << c.what;
    }
    // The file just written stays, whatever its time.
    makeFiles(folder, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1});
    CRoute11111::TrimHistory(folder.string(), 10, (folder / "11.spx").string());
    EXPECT_TRUE(fs::exists(folder / "11.spx"));
    EXPECT_EQ(namesIn(folder).size(), 10u);
}

}  // namespace
