// The spot history writer: the file's bytes against files written out by hand from its layout,
// read-back through the XML library, the results of AddHistory, the object path records freed in
// every case, names taken in the same second, and pruning.
#include "appservices/folders.h"
#include "appservices/appservices_interfaces.h"
#include "appservices/history_helper.h"
#include "appservices/registry_values.h"
#include "history_fakes.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"
#include "xmldom/udox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace appservices;
using history_test::FakeContainer;
using history_test::FakeSpot;
using history_test::shop;
using history_test::tower;
using history_test::twoSpots;

namespace {

// Month, day, hour, minute and second are all single digits, so any zero padding in a name would
// show.
const LocalTime kMarch5{2000, 3, 5, 9, 7, 2};
const char* const kMarch5Name = "2000年3月5日9時7分2秒.spx";

// The folder name is not ASCII, so the tests that use it also take such a path through the
// registry value and the file calls.
fs::path historyDir() { return torvek_testing::dataRoot() / "履歴"; }

// Points the suite's history folder at the test's own and makes it (unless asked not to).
void useHistoryFolder(const fs::path& folder, bool create = true) {
    // The value is written even when the folder is not made, so a test can name a folder that does
    // not exist.
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "HistoryPath", folder.string());
    if (create) fs::create_directories(folder);
}

// Binary mode keeps line endings from being translated before a comparison. A path that cannot be
// opened reads as an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The clock stands still: two writes through one helper, or through two made with the same time,
// ask for the same file name. The time is captured by value because the argument may be a
// temporary that is gone before the clock is read.
com::Ptr<HistoryHelper> helperAt(const LocalTime& time) {
    auto h = com::make<HistoryHelper>();
    h->setClock([time] { return time; });
    return h;
}

// What one AddHistory call gave back. The flag keeps "no string" and "an empty string" apart,
// which path alone cannot.
struct Call {
    com::HRESULT hr;
    std::string path;
    bool pathSet;  // pVal received a string (an empty one included)
};

Call addHistory(HistoryHelper& helper, com::IUnknown* object) {
    com::BSTR out = nullptr;
    const com::HRESULT hr = helper.AddHistory(object, &out);
    // Taken before the string is adopted. out started as null, so any other value was set by
    // AddHistory.
    Call c{hr, {}, out != nullptr};
    c.path = com::Bstr::adopt(out).str();
    return c;
}

// Counts entries of any kind whose extension is .spx in lower case, a reserved but unwritten file
// included.
std::size_t spxCount(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".spx") ++n;
    return n;
}

// Counts whatever the folder holds, so a leftover temporary file shows here even though spxCount
// would pass over it.
std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// ---- the file --------------------------------------------------------------------------------------

TEST(SpotHistory, FileMatchesTheLayoutByteForByte) {
    useHistoryFolder(historyDir());
    struct Case {
        bool stylesheet;
        const char* golden;
    } cases[] = {{false, "history_two_spots.spx"}, {true, "history_two_spots_stylesheet.spx"}};
    for (const Case& c : cases) {
        // The clock stands still, so a file left from the round before would push this one's name
        // to the "_2" form.
        fs::remove_all(historyDir());
        fs::create_directories(historyDir());
        // The presence of default.xsl in the folder is all that differs between the two cases, and
        // it alone must change the file from one golden text to the other. The temporary stream
        // closes at the end of the statement, before AddHistory runs.
        if (c.stylesheet) std::ofstream(historyDir() / "default.xsl") << "<xsl/>";
        auto helper = helperAt(kMarch5);
        auto container = twoSpots();
        Call call = addHistory(*helper, container.get());
        ASSERT_EQ(call.hr, com::S_OK) << c.golden;
        EXPECT_EQ(call.path, historyDir().string() + "/" + kMarch5Name);
        // Bytes are compared because a parsed comparison would hide differences in encoding, line
        // endings and escaping.
        EXPECT_EQ(readBytes(call.path),
                  readBytes(torvek_testing::sourcePath(fs::path("appservices/tests/data") / c.golden)))
            << c.golden;
        // Only the new file and the stylesheet: no temporary file is left behind.
        EXPECT_EQ(entryCount(historyDir()), c.stylesheet ? 2u : 1u);
    }
}

TEST(SpotHistory, EmptyContainerWritesAnEmptySpotList) {
    useHistoryFolder(historyDir());
    // An empty array, and a null array with a count of 0, as plug-ins may answer.
    for (bool nullArray : {false, true}) {
        fs::remove_all(historyDir());
        fs::create_directories(historyDir());
        auto container = com::make<FakeContainer>();
        // Both shapes of an empty answer must give the same file. A writer that took the null
        // array for a failed enumeration would not return S_OK.
        container->nullArrayWhenEmpty = nullArray;
        auto helper = helperAt(kMarch5);
        Call call = addHistory(*helper, container.get());
        ASSERT_EQ(call.hr, com::S_OK);
        EXPECT_EQ(readBytes(call.path),
                  readBytes(torvek_testing::sourcePath("appservices/tests/data/history_empty.spx")));
    }
}

// Needs a parent that is not null. A missing element fails the test here, whereas childElement
// below gives null and leaves the check to its caller.
std::u16string childText(uDOX::Node* parent, const char16_t* name) {
    for (uDOX::Node* n = parent->GetFirstChild(); n; n = n->GetNextSibling())
        if (n->GetNodeType() == uDOX::ELEMENT_NODE && n->GetNodeName() == name) return n->GetText();
    ADD_FAILURE() << "no element " << text::toUtf8(name);
    return {};
}

uDOX::Node* childElement(uDOX::Node* parent, const char16_t* name) {
    for (uDOX::Node* n = parent->GetFirstChild(); n; n = n->GetNextSibling())
        if (n->GetNodeType() == uDOX::ELEMENT_NODE && n->GetNodeName() == name) return n;
    return nullptr;
}

TEST(SpotHistory, FileReadsBackWithTheValuesWritten) {
    useHistoryFolder(historyDir());
    auto helper = helperAt(kMarch5);
    auto container = twoSpots();
    Call call = addHistory(*helper, container.get());
    ASSERT_EQ(call.hr, com::S_OK);

    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    uDOX::FileInputSource source(text::toUtf16(call.path));
    ASSERT_TRUE(doc->Load(source));
    // The index counts elements only, so a declaration or a stylesheet instruction before the root
    // does not shift it.
    uDOX::Node* root = doc->GetChild(0, uDOX::ELEMENT_NODE);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetNodeName(), u"spotx");
    uDOX::Node* list = childElement(childElement(root, u"body"), u"spotlist");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildCount(uDOX::ELEMENT_NODE), 2);

    // Built afresh, so the comparison does not lean on the objects the writer has already handled.
    const com::Ptr<FakeSpot> expected[] = {tower(), shop()};
    for (int i = 0; i < 2; ++i) {
        const FakeSpot& s = *expected[i];
        uDOX::Node* spot = list->GetChild(i, uDOX::ELEMENT_NODE);
        // Fifteen text elements from the table below plus position, which holds the coordinates.
        // The count catches an extra element that the lookups by name would pass over.
        EXPECT_EQ(spot->GetChildCount(uDOX::ELEMENT_NODE), 16);
        const std::pair<const char16_t*, std::string> values[] = {
            {u"order", std::to_string(s.order)},
            {u"prefcode", std::to_string(s.prefCode)},
            {u"highwaycode", std::to_string(s.highwayCode)},
            {u"attribute", std::to_string(s.attribute)},
            {u"name", s.label},
            {u"namepronounce", s.labelPronounce},
            {u"address", s.address},
            {u"addresspronounce", s.addressPronounce},
            {u"zipcode", s.zipCode},
            {u"tel", s.tel},
            {u"fax", s.fax},
            {u"url", s.url},
            {u"mail", s.mail},
            {u"description", s.text},
            {u"genre", s.genreCode},
        };
        for (const auto& [name, value] : values) {
            // Empty fields are checked as well: shop sets no tel, yet its element must be there,
            // since childText fails the test for a missing one.
            EXPECT_EQ(text::toUtf8(childText(spot, name)), value) << text::toUtf8(name);
        }
        uDOX::Node* point = childElement(childElement(spot, u"position"), u"point");
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(text::toUtf8(childText(point, u"longitude")), std::to_string(s.longitude));
        EXPECT_EQ(text::toUtf8(childText(point, u"latitude")), std::to_string(s.latitude));
    }
}

// ---- results ----------------------------------------------------------------------------------------

TEST(SpotHistory, ResultsOfAddHistory) {
    useHistoryFolder(historyDir());
    auto helper = helperAt(kMarch5);
    auto container = twoSpots();

    // Called directly because the addHistory wrapper passes a valid pointer for the result and so
    // cannot reach this case.
    EXPECT_EQ(helper->AddHistory(container.get(), nullptr), com::E_POINTER);
    EXPECT_EQ(addHistory(*helper, nullptr).hr, com::E_FAIL);
    auto stranger = com::make<history_test::Stranger>();
    EXPECT_EQ(addHistory(*helper, stranger.get()).hr, com::E_FAIL);
    // The refusals above must leave no file, not even an empty one that holds a name.
    EXPECT_EQ(spxCount(historyDir()), 0u);

    auto failingCount = twoSpots();
    // A container that cannot list its contents gives the mild S_FALSE, while an object that is no
    // container gives E_FAIL above.
    failingCount->failCount = true;
    Call call = addHistory(*helper, failingCount.get());
    EXPECT_EQ(call.hr, com::S_FALSE);
    EXPECT_TRUE(call.pathSet);  // an empty text: none written
    EXPECT_EQ(call.path, "");

    auto failingEnum = twoSpots();
    failingEnum->failEnum = true;
    call = addHistory(*helper, failingEnum.get());
    EXPECT_EQ(call.hr, com::S_FALSE);
    EXPECT_EQ(call.path, "");

    // An unreadable property of the second spot: nothing of the first is written either.
    auto unreadable = twoSpots();
    com::Ptr<FakeSpot> second = shop();
    // The first spot and the earlier records are fine, so the call is already under way when this
    // one id answers DISP_E_MEMBERNOTFOUND. The result is E_FAIL and not the S_FALSE of a failed
    // listing.
    second->failing = spot_dispid::Latitude;
    unreadable->objects[1] = second;
    EXPECT_EQ(addHistory(*helper, unreadable.get()).hr, com::E_FAIL);
    EXPECT_EQ(spxCount(historyDir()), 0u);
}

// A value may arrive in another type than its element suggests. If it converts, its text is
// written: the short -5 gives "-5" and the text "27" gives "27". The text "abc" in place of a
// number fails the whole call.
TEST(SpotHistory, PropertyValuesOfOtherTypes) {
    useHistoryFolder(historyDir());
    struct Case {
        const char* what;
        com::DISPID id;
        com::Variant value;
        com::HRESULT hr;
        // Null marks a case in which no file may be written, so there is nothing to read back.
        const char16_t* element;
        const char* text;
    } cases[] = {
        {"a null text", spot_dispid::Label, com::Variant(static_cast<const char*>(nullptr)), com::S_OK, u"name", ""},
        {"a short number", spot_dispid::Order, com::Variant(int16_t{-5}), com::S_OK, u"order", "-5"},
        {"a number as text", spot_dispid::PrefCode, com::Variant("27"), com::S_OK, u"prefcode", "27"},
        {"a number in a text", spot_dispid::Tel, com::Variant(int32_t{110}), com::S_OK, u"tel", "110"},
        {"text that is no number", spot_dispid::Order, com::Variant("abc"), com::E_FAIL, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove_all(historyDir());
        fs::create_directories(historyDir());
        auto spot = tower();
        // The rest of tower stays as it is, so the outcome can be put down to the one replaced
        // property.
        spot->replaced = c.id;
        spot->replacement = c.value;
        auto container = com::make<FakeContainer>();
        container->objects = {spot};
        Call call = addHistory(*helperAt(kMarch5), container.get());
        ASSERT_EQ(call.hr, c.hr) << c.what;
        if (!c.element) {
            EXPECT_EQ(spxCount(historyDir()), 0u) << c.what;
            continue;
        }
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        uDOX::FileInputSource source(text::toUtf16(call.path));
        ASSERT_TRUE(doc->Load(source)) << c.what;
        uDOX::Node* list = childElement(childElement(doc->GetChild(0, uDOX::ELEMENT_NODE), u"body"), u"spotlist");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(text::toUtf8(childText(list->GetChild(0, uDOX::ELEMENT_NODE), c.element)), c.text) << c.what;
    }
}

// Two failures are kept apart. A spot that cannot be obtained ends the list and the call still
// succeeds, while a spot that is obtained but has an unreadable property fails the call and leaves
// no file.
TEST(SpotHistory, ASpotThatCannotBeHadEndsTheListButKeepsTheFile) {
    useHistoryFolder(historyDir());
    struct Case {
        const char* what;
        bool strangerSecond;
        int32_t failGetObjectAt;
        // Spots expected in the file: those before the one that stops the list. A failure at index
        // 0 still gives a file, with an empty list.
        int spots;
    } cases[] = {
        {"GetObject fails on the second", false, 1, 1},
        {"GetObject fails on the first", false, 0, 0},
        {"the second is no spot", true, -1, 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(historyDir());
        fs::create_directories(historyDir());
        auto container = twoSpots();
        container->failGetObjectAt = c.failGetObjectAt;
        // GetObject succeeds for this one; it is the missing spot interface that must stop the
        // list.
        if (c.strangerSecond) container->objects[1] = com::make<history_test::Stranger>();
        Call call = addHistory(*helperAt(kMarch5), container.get());
        ASSERT_EQ(call.hr, com::S_OK) << c.what;
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        uDOX::FileInputSource source(text::toUtf16(call.path));
        ASSERT_TRUE(doc->Load(source)) << c.what;
        uDOX::Node* list = childElement(childElement(doc->GetChild(0, uDOX::ELEMENT_NODE), u"body"), u"spotlist");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetChildCount(uDOX::ELEMENT_NODE), c.spots) << c.what;
    }
}

TEST(SpotHistory, MissingOrUnknownHistoryFolderWritesNothing) {
    auto container = twoSpots();
    // A folder that does not exist is not created.
    useHistoryFolder(historyDir(), false);
    Call call = addHistory(*helperAt(kMarch5), container.get());
    EXPECT_EQ(call.hr, com::S_FALSE);
    EXPECT_EQ(call.path, "");
    // Checked after the call, so it also shows that trying to write did not make the folder.
    EXPECT_FALSE(fs::exists(historyDir()));

    // No install root and no override: the folder is not known.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath());
    // The key deleted just above held the HistoryPath value. This one goes too, so that
    // GetHistoryFolder is left with nothing to answer from.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Torvek.exe");
    // Settles the precondition: the S_FALSE below then comes from an unknown folder and not from a
    // known one that is missing, which is the case tested above.
    ASSERT_EQ(GetHistoryFolder(false), "");
    call = addHistory(*helperAt(kMarch5), container.get());
    EXPECT_EQ(call.hr, com::S_FALSE);
    EXPECT_EQ(call.path, "");
}

TEST(SpotHistory, FolderObjectThatCannotBeMadeFails) {
    useHistoryFolder(historyDir());
    // The history folder itself exists, so the one thing that can go wrong is creating the folder
    // object by its ProgID. That gives E_FAIL, where a missing folder on disk gives S_FALSE.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId);
    Call call = addHistory(*helperAt(kMarch5), twoSpots().get());
    EXPECT_EQ(call.hr, com::E_FAIL);
    EXPECT_EQ(spxCount(historyDir()), 0u);
}

TEST(SpotHistory, FolderObjectIsCreatedOnceAndKept) {
    useHistoryFolder(historyDir());
    auto helper = helperAt(kMarch5);
    ASSERT_EQ(addHistory(*helper, twoSpots().get()).hr, com::S_OK);
    // Once made, the object no longer needs its registration.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId);
    // Also asks for the name taken by the first call, so S_OK here includes finding a free one.
    EXPECT_EQ(addHistory(*helper, twoSpots().get()).hr, com::S_OK);
    // The counter-check: a new helper has no object kept from before and fails. That shows the
    // registration is really gone and that the success above came from the kept object.
    EXPECT_EQ(addHistory(*helperAt(kMarch5), twoSpots().get()).hr, com::E_FAIL);
}

TEST(SpotHistory, ObjectPathRecordsAreFreedInEveryCase) {
    useHistoryFolder(historyDir());
    struct Case {
        const char* what;
        int32_t failGetObjectAt;
        com::DISPID failing;
        com::HRESULT hr;
    } cases[] = {
        {"all written", -1, com::DISPID_UNKNOWN, com::S_OK},
        {"stopped early", 0, com::DISPID_UNKNOWN, com::S_OK},
        {"a property fails", -1, spot_dispid::Label, com::E_FAIL},
    };
    for (const Case& c : cases) {
        auto container = twoSpots();
        container->failGetObjectAt = c.failGetObjectAt;
        // The cast holds because twoSpots puts a FakeSpot first. For the cases that pass
        // DISPID_UNKNOWN the spot goes on answering as usual.
        static_cast<FakeSpot*>(container->objects[0].get())->failing = c.failing;
        // Must be zero before each round, or a tracker left over from one case would be blamed on
        // the next.
        ASSERT_EQ(history_test::Tracked::live(), 0);
        EXPECT_EQ(addHistory(*helperAt(kMarch5), container.get()).hr, c.hr) << c.what;
        // Both records are handed out even when the writer stops at the first, so the one it did
        // not get to has to be freed as well.
        EXPECT_EQ(container->handedOut, 2) << c.what;
        EXPECT_EQ(history_test::Tracked::live(), 0) << c.what << ": a record's ID was not cleared";
    }
}

TEST(SpotHistory, LateBoundAddHistory) {
    useHistoryFolder(historyDir());
    auto helper = helperAt(kMarch5);
    com::Ptr<com::IDispatch> dispatch = helper.query<com::IDispatch>();
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(com::dispidOf(dispatch.get(), "AddHistory"), 1);
    auto container = twoSpots();
    // The file path, an out parameter in the direct call, comes back here as the value of the
    // call.
    com::Variant path = com::call(dispatch.get(), 1, com::Ptr<com::IUnknown>(container.query<com::IUnknown>()));
    EXPECT_EQ(path.toString(), historyDir().string() + "/" + kMarch5Name);

    auto failing = twoSpots();
    failing->failCount = true;
    // A late-bound caller does not see S_FALSE. It has to tell this outcome by the empty text,
    // whereas E_FAIL reaches it as an exception below.
    EXPECT_EQ(com::call(dispatch.get(), 1, failing.query<com::IUnknown>()).toString(), "");

    auto stranger = com::make<history_test::Stranger>();
    // Either exception type will do as long as it carries E_FAIL; a call that returns normally is
    // the failure.
    try {
        com::call(dispatch.get(), 1, stranger.query<com::IUnknown>());
        ADD_FAILURE() << "no error for an object that is no container";
    } catch (const com::DispatchException& e) {
        EXPECT_EQ(e.scode(), com::E_FAIL);
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_FAIL);
    }
}

// ---- names ------------------------------------------------------------------------------------------

TEST(SpotHistory, FileNamesFromTheLocalTime) {
    // The numbers carry no leading zeros, so midnight on 1 January reads 0時0分0秒. Sorted as text,
    // 10月 comes before 9月, so the order of the names cannot stand in for the order of the times.
    struct Case {
        LocalTime time;
        const char* name;
    } cases[] = {
        {{2000, 3, 5, 9, 7, 2}, "2000年3月5日9時7分2秒.spx"},
        {{2026, 12, 31, 23, 59, 59}, "2026年12月31日23時59分59秒.spx"},
        {{2026, 1, 1, 0, 0, 0}, "2026年1月1日0時0分0秒.spx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryFileName(c.time), c.name);
    }
}

TEST(SpotHistory, WithoutItsOwnClockTheHelperNamesFilesByTheSuitesClock) {
    useHistoryFolder(historyDir());
    // The sign in a POSIX zone is the reverse of the usual one: JST-9 is nine hours ahead of UTC.
    torvek_testing::ScopedEnv zone("TZ", "JST-9");
    // 00:07:02.750 UTC is 9:07:02 in Japan; the milliseconds never reach the name.
    framework::TestClock clock(framework::timeFromUtc({2000, 3, 5, 0, 7, 2, 750, 0}));
    // Made without helperAt, so no setClock call gives it a time of its own and the test clock
    // above decides the name.
    auto helper = com::make<HistoryHelper>();
    Call first = addHistory(*helper, twoSpots().get());
    ASSERT_EQ(first.hr, com::S_OK);
    EXPECT_EQ(fs::path(first.path).filename().string(), kMarch5Name);
    // 9:07:02 plus 15 hours and 1 second is 24:07:03, which is 0:07:03 on 6 March. Day and hour
    // must both change in the name.
    clock.advance(std::chrono::hours(15) + std::chrono::seconds(1));  // over midnight, Japan time
    Call second = addHistory(*helper, twoSpots().get());
    ASSERT_EQ(second.hr, com::S_OK);
    EXPECT_EQ(fs::path(second.path).filename().string(), "2000年3月6日0時7分3秒.spx");
    // A helper given a clock of its own keeps to it.
    Call own = addHistory(*helperAt({2001, 1, 2, 3, 4, 5}), twoSpots().get());
    EXPECT_EQ(fs::path(own.path).filename().string(), "2001年1月2日3時4分5秒.spx");
}

TEST(SpotHistory, ASecondWriteInTheSameSecondKeepsTheFirst) {
    useHistoryFolder(historyDir());
    // One helper with a clock that stands still, so all three writes ask for the same name. The
    // suffix goes before the extension and starts at 2.
    auto helper = helperAt(kMarch5);
    Call first = addHistory(*helper, twoSpots().get());
    auto one = com::make<FakeContainer>();
    one->objects = {shop()};
    Call second = addHistory(*helper, one.get());
    Call third = addHistory(*helper, com::make<FakeContainer>().get());
    ASSERT_EQ(first.hr, com::S_OK);
    ASSERT_EQ(second.hr, com::S_OK);
    ASSERT_EQ(third.hr, com::S_OK);
    EXPECT_EQ(fs::path(first.path).filename().string(), kMarch5Name);
    EXPECT_EQ(fs::path(second.path).filename().string(), "2000年3月5日9時7分2秒_2.spx");
    EXPECT_EQ(fs::path(third.path).filename().string(), "2000年3月5日9時7分2秒_3.spx");
    // Read after the later writes, so it shows that neither of them touched the first file. The
    // three containers differ in content, so a mix-up would show.
    EXPECT_EQ(readBytes(first.path),
              readBytes(torvek_testing::sourcePath("appservices/tests/data/history_two_spots.spx")));
    EXPECT_EQ(readBytes(third.path), readBytes(torvek_testing::sourcePath("appservices/tests/data/history_empty.spx")));
}

TEST(SpotHistory, WritersInParallelNeverShareAFile) {
    useHistoryFolder(historyDir());
    constexpr int kWriters = 8;
    // Sized before the threads start, so that each thread writes to its own element; the vector
    // never grows and needs no lock.
    std::vector<std::string> paths(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&paths, i] {
            auto container = com::make<FakeContainer>();
            // Writer i puts in i + 1 spots, from 1 for the first to 8 for the last, so the number
            // of spots in a file tells whose it is.
            for (int k = 0; k <= i; ++k) container->objects.push_back(shop());
            paths[i] = addHistory(*helperAt(kMarch5), container.get()).path;
        });
    }
    // The paths may be read only after all the threads have ended.
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(paths.begin(), paths.end());
    // All eight ask for the same name at the same time. Eight distinct paths mean that finding a
    // free name and taking it cannot be split by another writer.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
    // One failed call would add an empty path, which also counts as distinct, so the files
    // themselves are counted too.
    EXPECT_EQ(spxCount(historyDir()), static_cast<std::size_t>(kWriters));
    // Each file holds its own writer's spots, whole.
    for (int i = 0; i < kWriters; ++i) {
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        uDOX::FileInputSource source(text::toUtf16(paths[i]));
        ASSERT_TRUE(doc->Load(source)) << paths[i];
        uDOX::Node* list = childElement(childElement(doc->GetChild(0, uDOX::ELEMENT_NODE), u"body"), u"spotlist");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetChildCount(uDOX::ELEMENT_NODE), i + 1);
    }
}

// ---- pruning ----------------------------------------------------------------------------------------

// History files with given creation times; the new file is the newest unless a case says otherwise.
class Pruning : public ::testing::Test {
protected:
    // makeFile opens its files in this folder, so it has to exist before the body of a test runs.
    void SetUp() override { useHistoryFolder(historyDir()); }

    // The time goes into the map and not onto the file: run gives the map to the helper, so the
    // real creation time plays no part in these tests.
    void makeFile(const std::string& name, int64_t created) {
        std::ofstream(historyDir() / name) << "<spotx/>";
        times_[name] = created;
    }
    // Lists folders and links as well as files, whatever their extension.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(historyDir())) out.insert(e.path().filename().string());
        return out;
    }
    // The default lies above every time the tests give their files, the highest being 5010, which
    // makes the new file the newest.
    Call run(int64_t newFileTime = 1000000) {
        auto helper = helperAt(kMarch5);
        // Times from the map come first, then the new file's, and any other name has no known
        // time. The callback holds this fixture by pointer, which is enough because the helper
        // does not outlive run.
        helper->setCreationTimeSource([this, newFileTime](const std::string& path) -> std::optional<int64_t> {
            const std::string name = fs::path(path).filename().string();
            auto it = times_.find(name);
            if (it != times_.end()) return it->second;
            // Recognised by its plain name. That works because no test makes a file of that name,
            // so the new one gets no "_2" suffix.
            if (name == kMarch5Name) return newFileTime;
            return std::nullopt;
        });
        return addHistory(*helper, twoSpots().get());
    }
    std::map<std::string, int64_t> times_;
};

// The limit of ten includes the file just written: ten old ones and the new one make eleven, so
// old1, with the lowest time of 101, has to go.
TEST_F(Pruning, TenFilesStayTen) {
    for (int i = 1; i <= 10; ++i) makeFile("old" + std::to_string(i) + ".spx", 100 + i);
    ASSERT_EQ(run().hr, com::S_OK);
    std::set<std::string> expected{kMarch5Name};
    for (int i = 2; i <= 10; ++i) expected.insert("old" + std::to_string(i) + ".spx");
    EXPECT_EQ(names(), expected);
}

TEST_F(Pruning, FourteenBecomeTenWithTheFiveOldestGone) {
    // Names in an order unlike their times, so the times decide.
    const int64_t created[] = {50, 10, 40, 30, 20, 140, 130, 120, 110, 100, 90, 80, 70, 60};
    for (int i = 0; i < 14; ++i) makeFile("h" + std::to_string(i) + ".spx", created[i]);
    ASSERT_EQ(run().hr, com::S_OK);
    std::set<std::string> expected{kMarch5Name};
    // Fifteen files with the new one, so five go: those with times 10 to 50, which are h1, h4, h3,
    // h2 and h0. Nine old files and the new one remain.
    for (int i = 0; i < 14; ++i)
        if (created[i] > 50) expected.insert("h" + std::to_string(i) + ".spx");
    EXPECT_EQ(names(), expected);
}

TEST_F(Pruning, ReadOnlyFilesAreDeletedToo) {
    for (int i = 1; i <= 10; ++i) makeFile("old" + std::to_string(i) + ".spx", 100 + i);
    // The read-only file is also the oldest, so pruning has to pick it. Under POSIX, removing a
    // file depends on the rights of its folder and not on its own.
    fs::permissions(historyDir() / "old1.spx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(run().hr, com::S_OK);
    EXPECT_FALSE(fs::exists(historyDir() / "old1.spx"));
    EXPECT_EQ(names().size(), 10u);
}

// Guards against keeping the files in a collection keyed by time alone, where twelve equal times
// would shrink to one entry and nothing would be deleted.
TEST_F(Pruning, EqualCreationTimesAreAllCounted) {
    // Twelve files of one second: the folder still ends with ten, the first by name going first.
    for (int i = 10; i < 22; ++i) makeFile("same" + std::to_string(i) + ".spx", 500);
    ASSERT_EQ(run().hr, com::S_OK);
    std::set<std::string> expected{kMarch5Name};
    // Twelve and the new one make thirteen, so same10, same11 and same12 go. The numbers all have
    // two digits, so the order by name is the order of the numbers.
    for (int i = 13; i < 22; ++i) expected.insert("same" + std::to_string(i) + ".spx");
    EXPECT_EQ(names(), expected);
}

TEST_F(Pruning, OnlyHistoryFilesOfTheFolderItselfCount) {
    // Nine here, UPPER.SPX and the new file make eleven that count, so exactly one is deleted.
    for (int i = 1; i <= 9; ++i) makeFile("old" + std::to_string(i) + ".spx", 100 + i);
    makeFile("UPPER.SPX", 1);  // counts, whatever the letter case, and is the oldest
    // Time 0 is older than any history file here, so this file and the stylesheet would be the
    // first to go if they were counted.
    makeFile("notes.txt", 0);
    makeFile("default.xsl", 0);
    // A folder whose name ends in .spx; the extension alone must not make an entry a history file.
    fs::create_directories(historyDir() / "folder.spx");
    fs::create_directories(historyDir() / "sub");
    std::ofstream(historyDir() / "sub" / "inner.spx") << "x";
    // The map goes by file name alone, so this file would look like the oldest if the search went
    // down into subfolders.
    times_["inner.spx"] = 0;
    ASSERT_EQ(run().hr, com::S_OK);
    const std::set<std::string> left = names();
    EXPECT_EQ(left.count("UPPER.SPX"), 0u);
    // old1 is the next oldest after UPPER.SPX. Its survival shows that nothing was deleted on
    // account of the entries that do not count.
    for (const char* kept : {"notes.txt", "default.xsl", "folder.spx", "sub", kMarch5Name, "old1.spx", "old9.spx"}) {
        EXPECT_EQ(left.count(kept), 1u) << kept;
    }
    EXPECT_TRUE(fs::exists(historyDir() / "sub" / "inner.spx"));
}

TEST_F(Pruning, ALinkIsRemovedAsALinkNeverItsTarget) {
    const fs::path target = torvek_testing::dataRoot() / "keep.spx";
    std::ofstream(target) << "mine";
    for (int i = 1; i <= 10; ++i) makeFile("old" + std::to_string(i) + ".spx", 100 + i);
    // The link counts as an entry of its own: ten old files, the link and the new file make
    // twelve. The link, with time 1, and old1 are the two that go.
    fs::create_symlink(target, historyDir() / "link.spx");
    times_["link.spx"] = 1;
    ASSERT_EQ(run().hr, com::S_OK);
    // Asks about the link itself. A check that follows links would look at the target, which still
    // exists.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(historyDir() / "link.spx")));
    EXPECT_EQ(readBytes(target), "mine");
    EXPECT_EQ(names().size(), 10u);
}

TEST_F(Pruning, TheNewFileIsKeptEvenWhenOthersLookNewer) {
    for (int i = 1; i <= 10; ++i) makeFile("future" + std::to_string(i) + ".spx", 5000 + i);
    // The new file's time of 100 lies below the 5001 to 5010 of the others, so by time alone it
    // would be the first to go. It must be passed over, and future1, the oldest of the rest, goes
    // instead.
    Call call = run(/*newFileTime=*/100);
    ASSERT_EQ(call.hr, com::S_OK);
    EXPECT_TRUE(fs::exists(call.path));
    EXPECT_EQ(names().size(), 10u);
    EXPECT_FALSE(fs::exists(historyDir() / "future1.spx"));
}

TEST(HistoryFiles, CreationTimeOfARealFile) {
    const fs::path file = torvek_testing::dataRoot() / "a.spx";
    // Whole seconds, as FileCreationTime gives them, taken on both sides of the write so that the
    // file's time must fall between the two.
    const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::ofstream(file) << "x";
    const auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::optional<int64_t> created = FileCreationTime(file.string());
    ASSERT_TRUE(created.has_value());
    // A second of slack on either side, because a file system may stamp its files from a coarser
    // clock than system_clock.
    EXPECT_GE(*created, before - 1);
    EXPECT_LE(*created, after + 1);
    // A missing file gives no value rather than 0, which pruning would take for a very old file.
    EXPECT_FALSE(FileCreationTime((torvek_testing::dataRoot() / "none.spx").string()).has_value());
}

}  // namespace

namespace {

TEST(HistoryFiles, AFailedWriteLeavesNoFileBehind) {
    const fs::path folder = torvek_testing::dataRoot() / "h";
    fs::create_directories(folder);
    // Writing takes two steps: the reservation creates the file and so claims the name, and
    // FillReservedFile then supplies the content. A failure in the second step must undo the
    // first.
    const std::optional<std::string> reserved = ReserveHistoryFile(folder.string(), kMarch5Name);
    ASSERT_TRUE(reserved.has_value());
    EXPECT_TRUE(fs::exists(*reserved));
    // Filled in by the callback, the one moment at which the temporary file can be seen, and
    // examined after the call.
    fs::path temp;
    EXPECT_THROW(FillReservedFile(*reserved,
                                  [&](framework::ByteStream& out) {
                                      out.write("<spotx>", 7);
                                      out.flush();
                                      // The half-written content waits beside the reserved file.
                                      for (const auto& entry : fs::directory_iterator(folder))
                                          if (entry.path() != fs::path(*reserved)) temp = entry.path();
                                      // Stands for a stream error in the middle of the file. It
                                      // must reach the caller with its type unchanged, after both
                                      // files have been removed.
                                      throw uDOX::UDOXStreamException(2);
                                  }),
                 uDOX::UDOXStreamException);
    EXPECT_EQ(temp.parent_path(), folder);
    // Without the .spx extension, half-written content cannot be counted or listed as a history.
    EXPECT_FALSE(temp.filename().string().ends_with(".spx")) << temp;
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(*reserved));
    EXPECT_TRUE(fs::is_empty(folder));
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so a
    // regular file of mode 0600 compares equal to 0600.
    return info.st_mode & 07777;
}

// A history says where the user searched: owner-only from the reservation on, the bytes being
// written included.
TEST(HistoryFiles, AHistoryIsOwnerOnlyFromItsFirstByte) {
    // Under this mask a file created with the usual 0666 would come out as 0644, so 0600 has to
    // come from the writer asking for it. The mask belongs to the whole process, hence the old one
    // is put back further down.
    const mode_t mask = ::umask(022);
    const fs::path folder = torvek_testing::dataRoot() / "private";
    fs::create_directories(folder);
    const std::optional<std::string> reserved = ReserveHistoryFile(folder.string(), kMarch5Name);
    ASSERT_TRUE(reserved.has_value());
    EXPECT_EQ(modeOf(*reserved), 0600u);
    std::vector<mode_t> whileWritten;
    FillReservedFile(*reserved, [&](framework::ByteStream& out) {
        out.write("<spotx>", 7);
        // Modes are collected here and compared after the call, when the old mask is back in
        // place. Two entries are expected because the temporary file lies beside the reserved one
        // while the callback runs.
        for (const auto& entry : fs::directory_iterator(folder)) whileWritten.push_back(modeOf(entry.path()));
    });
    ::umask(mask);
    EXPECT_EQ(whileWritten, (std::vector<mode_t>{0600u, 0600u})) << "the reserved file and its replacement";
    // The finished content now stands under the reserved name, and taking that name must not have
    // widened its rights.
    EXPECT_EQ(modeOf(*reserved), 0600u);
}

TEST(HistoryFiles, NoReservationWhereNoFileCanBeMade) {
    // An empty folder is refused, so the name is not tried in the current directory or at the
    // root.
    EXPECT_FALSE(ReserveHistoryFile("", kMarch5Name).has_value());
    EXPECT_FALSE(ReserveHistoryFile((torvek_testing::dataRoot() / "missing").string(), kMarch5Name).has_value());
    // A reservation that fails must not create the missing folder either, which matches what
    // AddHistory does with one.
    EXPECT_FALSE(fs::exists(torvek_testing::dataRoot() / "missing"));
}

}  // namespace
