// MapAdrs as its hosts meet it: created by ProgID from the build's registered module in a host
// window, searching the test directory registered under the address directory's ProgID in the
// test's root (scripted hits whose IDs carry level codes, spot objects from the map control's
// module); registration, persistence, drawing, Click, the About box and the property page.
#include "appservices/spot_directory.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/registry/registry.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "testing/spotdir/test_spot_directory.h"
#include "uicontrols/placepick/coordinate_text.h"
#include "uicontrols/placepick/mapaddr_art.h"
#include "uicontrols/placepick/placepick_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace placepick;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;
using torvek_testing::TestDirectoryScenario;
using torvek_testing::TestSearchScript;
using torvek_testing::TestSearchStep;
using torvek_testing::TestSpotNode;
using Kind = TestSearchStep::Kind;

// SetUp registers the test directory under this class ID and the address directory's ProgID, so a
// lookup of that ProgID finds the scripted directory.
constexpr com::CLSID kTestStreetClsid = com::guid("{7A41C0D2-9E35-4B8F-A16C-3D52E08B9F41}");

// Gives a position in 1/256 arc-second. The tenths are scaled last and truncated: 5 tenths give
// 128, 1 tenth gives 1 * 256 / 10 = 25. With position(35, 41, 38, 5) the whole seconds come to
// 128498, so the result is 128498 * 256 + 128. Whole degrees up to 180 stay well inside int32_t.
constexpr int32_t position(int degrees, int minutes, int seconds, int tenths) {
    return ((degrees * 60 + minutes) * 60 + seconds) * 256 + tenths * 256 / 10;
}

// One directory entry as the tests write it down. The same record builds the node the directory
// serves (nodeOf) and the values expected from the control (shownHit), so the two cannot drift
// apart.
struct Hit {
    std::string id;  // the entry's ID text: class name and level codes
    std::string address;
    std::string yomi;
    std::string zipCode;
    int32_t longitude;
    int32_t latitude;
};

// The three entries go one code deeper each time: the first "0" stands at L4, L5 and L6, which
// gives levels 2, 3 and 4. They are also in ascending order of ID text, since a tab sorts before
// any digit, so kHits[0] is hit 1 in a result that holds all three. Keep that order when adding
// entries, because the tests use array positions as hit numbers.
const Hit kHits[] = {
    {"lumvix.SpotObject\t01\t13\t0101\t0\t\t\t\t\t", "東京都千代田区", "とうきょうとちよだく", "1000000",
     position(139, 45, 13, 0), position(35, 41, 38, 5)},
    {"lumvix.SpotObject\t01\t13\t0101\t0001\t0\t\t\t\t", "東京都千代田区丸の内", "とうきょうとちよだくまるのうち",
     "1000005", position(139, 45, 50, 2), position(35, 40, 51, 1)},
    {"lumvix.SpotObject\t01\t13\t0101\t0001\t0002\t0\t\t\t", "東京都千代田区丸の内二丁目",
     "とうきょうとちよだくまるのうちにちょうめ", "1000005", position(139, 45, 47, 9), position(35, 40, 47, 6)},
};
// An entry the directory lists as a folder of its own class; its object answers like a spot.
const Hit kFolderHit{"SpotDirectoryService.StreetDirectory.1\t01\t14\t0\t\t\t\t\t\t", "神奈川県", "かながわけん",
                     "2310000", position(139, 38, 0, 0), position(35, 27, 0, 0)};

// The text keys must match the property names the control puts into its restrictions and reads
// back from a hit: "Address", "AddressPronounce" and "ZipCode". The ID text becomes the node's ID,
// which is how answerWith refers to it.
TestSpotNode nodeOf(const Hit& hit) {
    TestSpotNode node = torvek_testing::testSpot(hit.address, hit.id, hit.longitude, hit.latitude);
    node.texts = {{"Address", hit.address}, {"AddressPronounce", hit.yomi}, {"ZipCode", hit.zipCode}};
    return node;
}

// Returns a reference to the one shared scenario, so a change made here takes effect for controls
// that already exist as well as for later ones.
TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

// The directory's next searches answer these entries (ID texts of the scenario's nodes), in order.
void answerWith(const std::vector<std::string>& ids, com::HRESULT result = com::S_OK, bool giveContainer = true) {
    // The script is built from empty and replaces the previous one as a whole, so hits, result
    // code and container flag of an earlier call do not carry over.
    TestSearchScript script;
    for (const std::string& id : ids) script.steps.push_back(TestSearchStep{.kind = Kind::Hit, .text = id});
    script.result = result;
    script.giveContainer = giveContainer;
    scenario().script = script;
}

// Turns a refused property write into its error code, so a test can compare it with EXPECT_EQ.
// Both exception kinds carry the code in scode(); any other exception passes through and fails the
// test.
com::HRESULT putResult(com::IDispatch* d, com::DISPID id, const Variant& value) {
    try {
        com::putProperty(d, id, value);
        return com::S_OK;
    } catch (const com::DispatchException& e) {
        return e.scode();
    } catch (const com::OleException& e) {
        return e.scode();
    }
}

// A property bag in memory that remembers the order of the first writes.
class MemoryBag : public com::Object<MemoryBag, control::IPropertyBag> {
public:
    // The class ID serves this in-memory object's own class information; the tests make the bag
    // directly with com::make and do not register it.
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{7A41C0D2-9E35-4B8F-A16C-3D52E08B9F42}"),
                                              .name = "MemoryBag"};
    std::map<std::string, Variant> values;
    std::vector<std::string> order;
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override {
        // A missing name gives an error and leaves the output untouched, which is how a load
        // learns that it must use the default. A found value is copied, so the bag keeps its own.
        auto it = values.find(name);
        if (it == values.end()) return com::E_INVALIDARG;
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        // This check has to come before the assignment: values[name] creates the entry, and after
        // that count() could no longer tell a first write from a repeated one.
        if (!values.count(name)) order.push_back(name);
        values[name] = *value;
        return com::S_OK;
    }
};

// Pumps the event loop until the condition holds, and gives up with false after two seconds. The
// condition is tested first, so one that already holds returns without processing an event.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 2000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the control shows of the selected hit.
struct Shown {
    // The tests fill this struct by position, so the order of the fields is part of its use:
    // longitude comes before latitude, both as numbers and as texts, and the three counters come
    // last as level, number, index.
    std::string address, yomi, zipCode;
    int32_t longitude, latitude;
    std::string szLongitude, szLatitude;
    int32_t level, number, indexNumber;
    // The defaulted comparison covers all fields, so one EXPECT_EQ on a Shown also proves that the
    // members a test did not mean to change stayed as they were.
    bool operator==(const Shown&) const = default;
};

// Lets GoogleTest print readable values when two Shown differ, instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.address << ", " << s.yomi << ", " << s.zipCode << ", " << s.longitude << ", " << s.latitude
              << ", " << s.szLongitude << ", " << s.szLatitude << ", Level " << s.level << ", Number " << s.number
              << ", IndexNumber " << s.indexNumber << "}";
}

// Reads the members through IDispatch, as a host does, and not through the class. Reading starts
// no search, so a test may call this at any point without changing the number of received
// searches.
Shown shown(com::IDispatch* d) {
    namespace M = mapadrs;
    return Shown{com::getProperty(d, M::Address).toString(),     com::getProperty(d, M::Yomi).toString(),
                 com::getProperty(d, M::ZipCode).toString(),     com::getProperty(d, M::Longitude).toInt32(),
                 com::getProperty(d, M::Latitude).toInt32(),     com::getProperty(d, M::szLongitude).toString(),
                 com::getProperty(d, M::szLatitude).toString(),  com::getProperty(d, M::Level).toInt32(),
                 com::getProperty(d, M::Number).toInt32(),       com::getProperty(d, M::IndexNumber).toInt32()};
}

// The expected state after a hit was taken over. The coordinate texts come from the same
// formatting functions that the address code tests check against literal texts, so here it is
// enough that text and number belong to the same position.
Shown shownHit(const Hit& hit, int32_t level, int32_t number, int32_t index) {
    return Shown{hit.address,
                 hit.yomi,
                 hit.zipCode,
                 hit.longitude,
                 hit.latitude,
                 InternalFormatLongitude(hit.longitude),
                 InternalFormatLatitude(hit.latitude),
                 level,
                 number,
                 index};
}

// IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so the
// comparison must be with S_OK itself and not with a general success test.
bool isDirty(com::IDispatch* d) {
    return Ptr<com::IDispatch>(d).query<control::IPersistStreamInit>()->IsDirty() == com::S_OK;
}

// Gives each test a fresh scenario with four entries, a registered test directory and a visible
// host window. A test scripts its answers, calls create() and then works through the returned
// IDispatch. TearDown lets the control go before it counts the directory objects, so a reference
// the control failed to release shows up as a failure.
class PlacePickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because the scenario is shared: entries, script and received
        // searches of the test before would otherwise still be there.
        scenario().reset();
        // Registered anew for each test, since one of them deletes the ProgID. The ASSERT keeps
        // the test body from running against a directory that is not there.
        ASSERT_EQ(torvek_testing::registerTestDirectory(kStreetDirectoryProgId, kTestStreetClsid, "TestStreetDirectory"),
                  com::S_OK);
        for (const Hit& hit : kHits) scenario().root.children.push_back(nodeOf(hit));
        scenario().root.children.push_back(nodeOf(kFolderHit));
        window_.resize(200, 200);
        window_.show();
    }
    void TearDown() override {
        // The site is dropped first, then pending events run so that deferred deletions are done,
        // and only then are the objects counted. Counting earlier would report objects that are
        // merely waiting to be released.
        site_.reset();
        QApplication::processEvents();
        EXPECT_EQ(scenario().liveObjects.load(), 0) << "directory objects left alive";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a wait cursor left behind";
    }

    // Puts a new control into the host window and returns its IDispatch as a borrowed pointer. The
    // pointer does not keep the control alive: a second create() replaces site_, so pointers from
    // the first must not be used afterwards.
    com::IDispatch* create(bool userMode = true, QRect rect = QRect(0, 0, 24, 24)) {
        site_ = control::ControlSite::create(kMapAdrsProgId, &window_, {.id = 1, .rect = rect, .userMode = userMode});
        return site_->dispatch().get();
    }

    std::vector<std::string> allHits() const { return {kHits[0].id, kHits[1].id, kHits[2].id}; }

    // Declared before site_, so the window is destroyed after the site that sits in it.
    QWidget window_;
    std::unique_ptr<control::ControlSite> site_;
};

TEST_F(PlacePickTest, EachTextSearchesWithOnePrefixRestrictionAndShowsTheFirstHit) {
    const struct {
        com::DISPID id;
        const char* property;
    } texts[] = {{mapadrs::Address, "Address"}, {mapadrs::Yomi, "AddressPronounce"}, {mapadrs::ZipCode, "ZipCode"}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.property);
        // The loop makes three controls against one scenario. Clearing here lets received[0] below
        // mean the search of the current round.
        scenario().received.clear();
        answerWith(allHits());
        com::IDispatch* d = create();
        // A fresh control must be unchanged, otherwise the dirty check at the end of the round
        // would prove nothing.
        EXPECT_FALSE(isDirty(d));
        com::putProperty(d, t.id, "東京都千代田");
        // The search has finished by the time the property write returns, so a wait cursor set for
        // it must already be gone.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_EQ(scenario().received.size(), 1u);
        const spotdirs::RestrictionList& set = scenario().received[0];
        EXPECT_EQ(set.orFlag, 0);
        ASSERT_EQ(set.items.size(), 1u);
        const spotdirs::Restriction& r = set.items[0];
        EXPECT_EQ(r.kind, spotdir::RT_PR);
        EXPECT_EQ(r.orFlag, 0);
        EXPECT_EQ(com::bstrView(r.name.get()), t.property);
        // The sign asks for texts that begin with the value. The value itself goes out just as the
        // host wrote it, with no wildcard added.
        EXPECT_EQ(r.sign, spotdir::IS_BEGIN);
        EXPECT_EQ(r.value.vt, com::VT_BSTR);
        EXPECT_EQ(r.value.toString(), "東京都千代田");
        // The script answers the same hits whatever is asked. The host wrote "東京都千代田", but Address
        // now reads "東京都千代田区": the first hit's own texts replace the one that was searched for.
        // Three hits make Number 3, and IndexNumber starts at 1.
        EXPECT_EQ(shown(d), shownHit(kHits[0], 2, 3, 1));
        EXPECT_TRUE(isDirty(d));
    }
}

TEST_F(PlacePickTest, IndexNumberStepsToAHitAndOutOfRangeOnlyStoresTheNumber) {
    answerWith(allHits());
    com::IDispatch* d = create();
    com::putProperty(d, mapadrs::Address, "東京都");
    // IndexNumber counts from 1, so 3 selects kHits[2], whose first "0" is at L6 and gives level
    // 4.
    com::putProperty(d, mapadrs::IndexNumber, 3);
    EXPECT_EQ(shown(d), shownHit(kHits[2], 4, 3, 3));
    com::putProperty(d, mapadrs::IndexNumber, 2);
    EXPECT_EQ(shown(d), shownHit(kHits[1], 3, 3, 2));
    // With three hits, 4 lies just past the end, 0 just before the start, and -1 is negative. In
    // each case IndexNumber reads back as written while the other members keep showing hit 2.
    for (int32_t n : {4, 0, -1}) {
        SCOPED_TRACE(n);
        com::putProperty(d, mapadrs::IndexNumber, n);
        EXPECT_EQ(shown(d), shownHit(kHits[1], 3, 3, n));
    }
    // Stepping reads the held result: no further search.
    EXPECT_EQ(scenario().received.size(), 1u);
}

// The level is the position of the first "0" code minus 2: "01", "13", "0" has it at L3, hence 1.
// A "0" at L1 gives -1 by the same rule, and -1 also stands for no "0" among the eight codes.
TEST_F(PlacePickTest, LevelComesFromTheFirstCodeThatIsExactlyZero) {
    const struct {
        const char* codes;  // after the class name
        int32_t level;
    } cases[] = {
        {"\t01\t13\t0\t\t\t\t\t\t", 1},                       // L3: the prefecture is known
        {"\t01\t13\t0101\t0\t\t\t\t\t", 2},                   // L4
        {"\t01\t13\t0101\t0001\t0\t\t\t\t", 3},               // L5
        {"\t01\t0\t\t\t\t\t\t\t", 0},                         // L2
        {"\t0\t\t\t\t\t\t\t\t", -1},                          // L1
        {"\t01\t13\t0101\t0001\t0002\t0\t\t\t", 4},          // L6
        {"\t01\t13\t0101\t0001\t0002\t0003\t0\t\t", 5},       // L7
        {"\t01\t13\t0101\t0001\t0002\t0003\t0004\t0\t", 6},   // L8
        {"\t01\t13\t0101\t0001\t0002\t0003\t0004\t0005\t", -1},  // none
        {"\t01\t00\t0\t\t\t\t\t\t", 1},                       // "00" is not "0"
        {"\t01\t13\t0000\t0\t\t\t\t\t", 2},                   // nor is "0000"
        {"", -1},                                             // no codes: L1 counts as "0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        Hit hit = kHits[0];
        // The new ID goes into both the node and the script, because a scripted hit finds its node
        // by ID text. Changing one alone would leave the search without this entry.
        hit.id = std::string("lumvix.SpotObject") + c.codes;
        scenario().root.children = {nodeOf(hit)};
        answerWith({hit.id});
        com::IDispatch* d = create();
        com::putProperty(d, mapadrs::ZipCode, "100");
        // The position and texts are taken over in all cases, also where the level is -1. The
        // "100" written by the host gives way to the hit's full ZipCode.
        EXPECT_EQ(shown(d), shownHit(hit, c.level, 1, 1));
    }
}

// The script names the spot first, but "S" sorts before "l", so in the result the folder is hit 1
// and the spot is hit 2. Only a hit whose ID carries the spot class name is taken over; the folder
// still counts in Number.
TEST_F(PlacePickTest, AHitOfAnotherClassChangesNothing) {
    // The result lists its entries in the order of their ID text: the folder's class name first.
    answerWith({kHits[1].id, kFolderHit.id});
    com::IDispatch* d = create();
    com::putProperty(d, mapadrs::Address, "東京都");
    // As the first hit: the search's own clearing stays, and the host's text.
    EXPECT_EQ(shown(d), (Shown{"東京都", "", "", 0, 0, "", "", 0, 2, 1}));
    // Moving on to the spot proves that the result is usable, and gives the control values that
    // the step back to the folder could wrongly overwrite.
    com::putProperty(d, mapadrs::IndexNumber, 2);
    const Shown spot = shownHit(kHits[1], 3, 2, 2);
    ASSERT_EQ(shown(d), spot);
    com::putProperty(d, mapadrs::IndexNumber, 1);
    Shown expected = spot;
    expected.indexNumber = 1;
    EXPECT_EQ(shown(d), expected);
}

TEST_F(PlacePickTest, DesignModeStoresTheTextAndSearchesNothing) {
    answerWith(allHits());
    com::IDispatch* d = create();
    com::putProperty(d, mapadrs::Address, "東京都");
    ASSERT_EQ(scenario().received.size(), 1u);
    // The mode is switched on the live control instead of making a new one, so that it still holds
    // the result of the search above.
    site_->setAmbient(control::DISPID_AMBIENT_USERMODE, Variant(false));
    com::putProperty(d, mapadrs::Address, "大阪府");
    com::putProperty(d, mapadrs::Yomi, "おおさかふ");
    com::putProperty(d, mapadrs::ZipCode, "5300001");
    com::putProperty(d, mapadrs::IndexNumber, 3);  // stored, not read
    EXPECT_EQ(scenario().received.size(), 1u);
    // Only the three texts and IndexNumber differ from the first hit. Position, level and Number
    // keep their run-time values, because without a search nothing clears them.
    Shown expected = shownHit(kHits[0], 2, 3, 3);
    expected.address = "大阪府";
    expected.yomi = "おおさかふ";
    expected.zipCode = "5300001";
    EXPECT_EQ(shown(d), expected);

    // Back at run time the held result is still there.
    site_->setAmbient(control::DISPID_AMBIENT_USERMODE, Variant(true));
    // IndexNumber already reads 3 from design mode. Writing the same number again must still fetch
    // the hit, so the control may not skip a write just because the value is unchanged.
    com::putProperty(d, mapadrs::IndexNumber, 3);
    EXPECT_EQ(shown(d), shownHit(kHits[2], 4, 3, 3));
}

TEST_F(PlacePickTest, WithoutAnAddressDirectoryEverySearchFindsNothing) {
    // Removing the ProgID makes the directory impossible to find by name, which the lookup below
    // confirms before the control is tried. SetUp registers it again for the next test.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, kStreetDirectoryProgId), registry::ERROR_SUCCESS);
    com::CLSID clsid;
    ASSERT_NE(com::CLSIDFromProgID(kStreetDirectoryProgId, &clsid), com::S_OK);
    com::IDispatch* d = create();
    for (com::DISPID id : {mapadrs::Address, mapadrs::Yomi, mapadrs::ZipCode}) {
        com::putProperty(d, id, "東京都");
        EXPECT_EQ(com::getProperty(d, mapadrs::Number).toInt32(), 0);
    }
    // Each write kept its own text and left the other two alone, so all three remain. IndexNumber
    // is 1 even though there are no hits, because a search sets it whatever it finds.
    EXPECT_EQ(shown(d), (Shown{"東京都", "東京都", "東京都", 0, 0, "", "", 0, 0, 1}));
    EXPECT_TRUE(scenario().received.empty());
}

// The three failures must look the same to a host: an empty result, an error code, and success
// without a container. None of them may raise an error from the property write.
TEST_F(PlacePickTest, ASearchThatFindsNothingClearsThePreviousHitsPositionAndLevel) {
    const struct {
        const char* what;
        com::HRESULT result;
        bool container;
    } failures[] = {
        {"no hits", com::S_OK, true},
        {"the search fails", com::E_FAIL, true},
        {"no result container", com::S_OK, false},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        answerWith(allHits());
        // A new control per case, first filled by a good search, so that there is a position, a
        // level and a held result to clear.
        com::IDispatch* d = create();
        com::putProperty(d, mapadrs::Address, "東京都");
        ASSERT_EQ(shown(d), shownHit(kHits[0], 2, 3, 1));
        answerWith({}, f.result, f.container);
        com::putProperty(d, mapadrs::Address, "存在しない住所");
        // Address keeps what the host wrote, while Yomi and ZipCode still show the previous hit.
        // Position, coordinate texts, level and Number are cleared, and IndexNumber goes back to
        // 1.
        EXPECT_EQ(shown(d), (Shown{"存在しない住所", kHits[0].yomi, kHits[0].zipCode, 0, 0, "", "", 0, 0, 1}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The old result is gone: stepping selects nothing.
        com::putProperty(d, mapadrs::IndexNumber, 2);
        EXPECT_EQ(com::getProperty(d, mapadrs::Level).toInt32(), 0);
        EXPECT_EQ(com::getProperty(d, mapadrs::Address).toString(), "存在しない住所");
    }
}

TEST_F(PlacePickTest, ReadOnlyMembersRefuseAWriteAndTheBooleansAreOnlyStored) {
    answerWith(allHits());
    com::IDispatch* d = create();
    for (com::DISPID id : {mapadrs::Longitude, mapadrs::Latitude, mapadrs::szLatitude, mapadrs::szLongitude,
                           mapadrs::Level, mapadrs::Number}) {
        // The write must fail with this exact code and not be silently ignored, so a script in the
        // host sees an error it can handle.
        EXPECT_EQ(putResult(d, id, Variant(int32_t(5))), com::CTL_E_SETNOTSUPPORTED) << id;
    }
    // Relies on the IDs db1 to db11 being consecutive. Each flag starts as true, so storing false
    // is a visible change, and it must still read back as a boolean and not as a number.
    for (com::DISPID id = mapadrs::db1; id <= mapadrs::db11; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(com::getProperty(d, id).toBool());
        com::putProperty(d, id, false);
        EXPECT_FALSE(com::getProperty(d, id).toBool());
        EXPECT_EQ(com::getProperty(d, id).vt, com::VT_BOOL);
    }
    EXPECT_TRUE(isDirty(d));
    EXPECT_TRUE(scenario().received.empty());
    // IndexNumber is 0 here, not 1, which shows that no search has run. The refused writes of 5
    // have left no trace either.
    EXPECT_EQ(shown(d), (Shown{"", "", "", 0, 0, "", "", 0, 0, 0}));
}

std::map<std::string, Variant> savedValues(uint32_t version) {
    std::map<std::string, Variant> v{{"_Version", Variant(int32_t(version))},
                                     {"Address", Variant("東京都千代田区")},
                                     {"Latitude", Variant(int32_t(123))},
                                     {"Longitude", Variant(int32_t(456))},
                                     {"szLatitude", Variant("N0.0.0.5")},
                                     {"szLongitude", Variant("E0.0.1.8")},
                                     {"db3", Variant(false)},
                                     {"Level", Variant(int32_t(2))},
                                     {"ZipCode", Variant("1000000")},
                                     {"Number", Variant(int32_t(3))},
                                     {"IndexNumber", Variant(int32_t(2))},
                                     {"Yomi", Variant("とうきょうと")}};
    return v;
}

TEST_F(PlacePickTest, SavesVersionFourAndLoadsOlderDataWithTheLaterFieldsAtTheirDefaults) {
    // Made without a site, so saving and loading must work before a host has placed the control.
    Ptr<com::IDispatch> control = com::createInstance<com::IDispatch>(kMapAdrsProgId);
    auto persist = control.query<control::IPersistPropertyBag>();
    auto saved = com::make<MemoryBag>();
    ASSERT_EQ(persist->Save(saved.get(), true, true), com::S_OK);
    // The order of writing is checked as well as the names. Version and the general control fields
    // come first, then the control's own members, with the four that version 1 data lacks at the
    // end.
    std::vector<std::string> names = {"_Version", "_ExtentX", "_ExtentY", "_StockProps", "Address", "Latitude",
                                      "Longitude", "szLatitude", "szLongitude"};
    for (int i = 1; i <= 11; ++i) names.push_back("db" + std::to_string(i));
    for (const char* name : {"Level", "ZipCode", "Number", "IndexNumber", "Yomi"}) names.push_back(name);
    EXPECT_EQ(saved->order, names);
    // The major version sits in the upper 16 bits and the minor in the lower: 4.0 is 4 << 16 =
    // 0x40000.
    EXPECT_EQ(saved->values["_Version"].toInt32(), 0x40000);
    // 24 x 24 pixels, taken when the control was made.
    EXPECT_EQ(saved->values["_ExtentX"].toInt32(), 635);
    // Extents are in hundredths of a millimetre: 24 pixels at 96 to the inch are 24 * 2540 / 96 =
    // 635.
    EXPECT_EQ(saved->values["_ExtentY"].toInt32(), 635);
    EXPECT_EQ(saved->values["_StockProps"].toInt32(), 0);
    EXPECT_TRUE(saved->values["db1"].toBool());

    // The later fields count from major version 2. The entry 0x10005 shows that a higher minor
    // number within version 1 does not bring them in.
    const struct {
        uint32_t version;
        bool laterFields;
    } versions[] = {{0x10000, false}, {0x10005, false}, {0x20000, true}, {0x40000, true}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        auto bag = com::make<MemoryBag>();
        bag->values = savedValues(v.version);
        ASSERT_EQ(persist->Load(bag.get(), nullptr), com::S_OK);
        // What all versions carry: address, position, both coordinate texts and level. For version
        // 1 data Yomi, ZipCode, Number and IndexNumber stay at their defaults, although the bag
        // contains values for them.
        Shown expected{"東京都千代田区", "", "", 456, 123, "E0.0.1.8", "N0.0.0.5", 2, 0, 0};
        if (v.laterFields) {
            expected.yomi = "とうきょうと";
            expected.zipCode = "1000000";
            expected.number = 3;
            expected.indexNumber = 2;
        }
        EXPECT_EQ(shown(control.get()), expected);
        // db1 + 2 is db3, the one flag stored as false; db11 is missing from the bag and so must
        // be true.
        EXPECT_FALSE(com::getProperty(control.get(), mapadrs::db1 + 2).toBool());
        EXPECT_TRUE(com::getProperty(control.get(), mapadrs::db11).toBool());
    }
    EXPECT_TRUE(scenario().received.empty());  // loading searches nothing

    // Damaged data: values of the wrong kind and missing ones take their defaults.
    auto damaged = com::make<MemoryBag>();
    // Loaded into the same control right after a complete set of values. Fields that are absent
    // here, such as Address, must therefore be reset to their defaults and not keep what the
    // previous load left.
    damaged->values = {{"_Version", Variant(int32_t(0x40000))},
                       {"Latitude", Variant("北緯")},
                       {"db1", Variant("not a flag")},
                       {"Number", Variant("three")}};
    // Bad values do not make the load fail: "three" becomes 0, and a text that is no flag gives
    // db1 its default, true.
    ASSERT_EQ(persist->Load(damaged.get(), nullptr), com::S_OK);
    EXPECT_EQ(shown(control.get()), (Shown{"", "", "", 0, 0, "", "", 0, 0, 0}));
    EXPECT_TRUE(com::getProperty(control.get(), mapadrs::db1).toBool());
}

TEST_F(PlacePickTest, AfterALoadNumberWithoutAResultHeldMakesIndexNumberSelectNothing) {
    com::IDispatch* d = create();
    auto bag = com::make<MemoryBag>();
    bag->values = savedValues(0x40000);
    // Loads straight into the control that is already placed and running, so the run-time path of
    // IndexNumber is the one tried below.
    ASSERT_EQ(site_->object().query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
    const Shown loaded = shown(d);
    ASSERT_EQ(loaded.number, 3);
    // 1 lies within the loaded Number of 3, so a range check against Number alone would let it
    // through. What decides is whether a result is held, and a load brings none.
    com::putProperty(d, mapadrs::IndexNumber, 1);
    Shown expected = loaded;
    expected.indexNumber = 1;
    EXPECT_EQ(shown(d), expected);
    EXPECT_TRUE(scenario().received.empty());
}

// A host may ask for the safety options before or after it places the control, so the answers must
// not depend on having a site.
TEST_F(PlacePickTest, AnswersTheObjectSafetyTableUnsitedAndSited) {
    Ptr<com::IUnknown> unsited = com::createInstance<com::IUnknown>(kMapAdrsProgId);
    torvek_testing::expectObjectSafetyTable(unsited.get());
    create();
    torvek_testing::expectObjectSafetyTable(site_->object().get());
}

std::string clsidKey(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

// Called before the module is unregistered and again after it has registered itself anew, so both
// states are held to the same list. An ASSERT in here ends this function but not the test that
// called it.
void expectRegistered() {
    const std::string control = clsidKey(CLSID_MapAdrs), page = clsidKey(CLSID_MapaddrPropPage);
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kMapAdrsProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_MapAdrs);
    ASSERT_EQ(com::CLSIDFromProgID(kMapaddrPropPageProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_MapaddrPropPage);
    EXPECT_EQ(classesRootValue(control), "qRC Torvek Address Search Control");
    EXPECT_EQ(classesRootValue(page), "qRC Torvek Address Search Property Page");
    EXPECT_TRUE(classesRootValue(control + "\\InprocServer32"));
    // A server without this value is loaded into the process's main single-threaded apartment, so
    // its absence is part of the registration and not an omission.
    EXPECT_FALSE(classesRootValue(control + "\\InprocServer32", "ThreadingModel"));
    EXPECT_EQ(classesRootValue(control + "\\MiscStatus\\1"), "131473");  // 0x20191
    EXPECT_TRUE(classesRootKeyExists(control + "\\Control"));
    EXPECT_EQ(classesRootValue(control + "\\TypeLib"), LIBID_MAPADRSLib.toString());
    EXPECT_EQ(classesRootValue(control + "\\Version"), "4.0");
    EXPECT_EQ(classesRootValue("TypeLib\\" + LIBID_MAPADRSLib.toString() + "\\4.0"), "MAPADRSLib");
    // The old library version must be absent each time. The registration test puts such a record
    // in place before it registers again, so the second call proves that it is removed.
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_MAPADRSLib.toString() + "\\1.0"));
    const struct {
        com::GUID catid;
        const char* description;
    } categories[] = {{com::guid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}"), "Controls that are safely scriptable"},
                      {com::guid("{7DD95802-9882-11CF-9FA9-00AA006C42C4}"),
                       "Controls safely initializable from persistent data"}};
    // Two things are needed per category: its description in the shared list of categories, and
    // the control's own key that says it belongs there.
    for (const auto& c : categories) {
        EXPECT_EQ(com::categoryDescription(c.catid, 1033), c.description);
        EXPECT_TRUE(classesRootKeyExists(control + "\\Implemented Categories\\" + c.catid.toString()));
    }
}

TEST_F(PlacePickTest, RegistersTheControlItsPageTypeLibraryAndBothSafeCategories) {
    expectRegistered();
    // The path is taken from the registry, so the module opened below is the same one that
    // creating the control by ProgID would load.
    const auto path = classesRootValue(clsidKey(CLSID_MapAdrs) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);

    // After unregistering, the names, both class keys and the whole library key must be gone, not
    // just the entries of one version.
    ASSERT_EQ(unreg(), com::S_OK);
    com::CLSID clsid;
    EXPECT_NE(com::CLSIDFromProgID(kMapAdrsProgId, &clsid), com::S_OK);
    EXPECT_NE(com::CLSIDFromProgID(kMapaddrPropPageProgId, &clsid), com::S_OK);
    EXPECT_FALSE(classesRootKeyExists(clsidKey(CLSID_MapAdrs)));
    EXPECT_FALSE(classesRootKeyExists(clsidKey(CLSID_MapaddrPropPage)));
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_MAPADRSLib.toString()));

    // An older module's library record at 1.0 goes when this one registers.
    registry::Key old;
    ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "TypeLib\\" + LIBID_MAPADRSLib.toString() + "\\1.0", registry::KEY_ALL_ACCESS,
                                  old),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(old.setString("", "MAPADRSLib"), registry::ERROR_SUCCESS);
    ASSERT_EQ(reg(), com::S_OK);
    expectRegistered();

    // A store that cannot be written: the library record fails first when registering, the classes
    // when unregistering.
    const std::filesystem::path store = registry::storePath(registry::HKEY_CLASSES_ROOT);
    // A directory in the place of the store file makes writing fail without touching permissions,
    // which would not stop a test run as root. The two different error codes then show which step
    // each function tries first.
    std::filesystem::remove(store);
    std::filesystem::create_directories(store);
    EXPECT_EQ(reg(), com::SELFREG_E_TYPELIB);
    EXPECT_EQ(unreg(), com::SELFREG_E_CLASS);
    std::filesystem::remove_all(store);
    ::dlclose(module);
}

TEST_F(PlacePickTest, TheButtonShowsItsFrameAndTheHousesStretchedInsideTheEdge) {
    // 36 x 34: the picture inside the two-pixel edge is exactly twice its size.
    create(true, QRect(10, 10, 36, 34));
    // The site's widget is compared in its own coordinates, so the button's offset of (10, 10) in
    // the window plays no part.
    QWidget* button = site_->widget();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->size(), QSize(36, 34));
    // Converted to RGB32 so that pixel() gives fully opaque colours, whatever format the grab
    // delivers.
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage houses = twoHousesBitmap();
    ASSERT_EQ(houses.size(), QSize(kHousesWidth, kHousesHeight));
    // Mismatches are counted and reported once. A check per pixel could print up to 32 * 30 = 960
    // failures.
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 32; ++x)
            if (shot.pixel(2 + x, 2 + y) != houses.pixel(x / 2, y / 2)) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels inside the edge that are not the picture";

    // The frame covers the bounds: drawn over magenta, the middle of each side is no longer magenta,
    // and the picture sits inside it.
    QImage drawn(36, 34, QImage::Format_RGB32);
    // Magenta serves as a marker for places the control did not paint.
    drawn.fill(Qt::magenta);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&drawn);
        Ptr<control::IViewObject> view = site_->object().query<control::IViewObject>();
        // Draws through the interface a container uses to print or show an inactive control, not
        // through the widget. The callback returns true, which lets the drawing continue.
        ASSERT_EQ(view->Draw(control::DVASPECT_CONTENT, -1, &painter, QRect(0, 0, 36, 34), [] { return true; }),
                  com::S_OK);
    }
    const QRgb magenta = QColor(Qt::magenta).rgb();
    for (QPoint edge : {QPoint(18, 0), QPoint(18, 33), QPoint(0, 17), QPoint(35, 17)})
        EXPECT_NE(drawn.pixel(edge), magenta) << edge.x() << "," << edge.y();
    EXPECT_EQ(drawn.pixel(2, 2), houses.pixel(0, 0));
    // The last picture pixel: (33, 31) less the two-pixel edge is (31, 29), and half of that,
    // rounded down, is (15, 14).
    EXPECT_EQ(drawn.pixel(33, 31), houses.pixel(15, 14));
}

TEST_F(PlacePickTest, AClickOnTheButtonFiresClickAndNothingElse) {
    create();
    std::vector<com::DISPID> fired;
    int clicks = 0;
    site_->onEvent(control::DISPID_CLICK, [&](control::EventArgs&) { ++clicks; });
    // Handlers for other events are connected as well, so that one fired by mistake is recorded.
    // The variable other is captured by value because it changes with each round of the loop.
    for (com::DISPID other : {control::DISPID_DBLCLICK, -605, -606, -607})
        site_->onEvent(other, [&fired, other](control::EventArgs&) { fired.push_back(other); });
    QWidget* button = site_->widget();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    EXPECT_EQ(clicks, 1);
    // Neither of the next two actions is a click: the right button does not count, and a press
    // inside the 24 x 24 button that is released at (40, 40) is abandoned.
    QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, QPoint(12, 12));
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));  // let go outside
    EXPECT_EQ(clicks, 1);
    // After the double click only the recorded list is checked. It must not raise a double-click
    // event, and the number of clicks it yields is left open.
    QTest::mouseDClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    EXPECT_TRUE(fired.empty());
}

TEST_F(PlacePickTest, TheAboutBoxIsModalAndClosesFromAQueuedCall) {
    com::IDispatch* d = create();
    std::string title, text;
    bool closed = false;
    QTimer poll;
    // The call that opens the box does not return until the box is closed, so the test can reach
    // it only from a timer that fires inside the box's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // The first ticks may come before the box is up. Once closed is set, later ticks do
        // nothing, so the text is not collected twice while the queued reject is still waiting.
        if (!box || closed) return;
        title = box->windowTitle().toStdString();
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty()) text += label->text().toStdString();
        closed = true;
        // Queued, so the box closes after this handler has returned and not while its labels are
        // still in use here.
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    poll.start(10);
    com::call(d, control::DISPID_ABOUTBOX);
    poll.stop();
    EXPECT_TRUE(closed);
    EXPECT_EQ(title, "Torvek Address Search Control");
    EXPECT_NE(text.find("Torvek Address Search Control"), std::string::npos) << text;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PlacePickTest, TheOnlyPropertyPageSaysThereIsNothingToSet) {
    create();
    ASSERT_EQ(site_->showProperties(&window_), com::S_OK);
    QDialog* sheet = nullptr;
    // The property sheet is not handed back by showProperties, so it is looked up among the
    // visible top-level dialogs. That works because the call returns while the sheet is still
    // open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) sheet = dialog;
    ASSERT_NE(sheet, nullptr);
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "一般");
    bool found = false;
    // The page may hold several labels; it is enough that one of them carries the exact sentence.
    for (QLabel* label : tabs->widget(0)->findChildren<QLabel*>())
        found |= label->text().toStdString() == "このコントロールには、プロパティページで設定する項目が、ありません。";
    EXPECT_TRUE(found);
    sheet->close();
    // Closing may need further events to complete. Waiting here means no sheet is still showing
    // when TearDown removes the control it belongs to.
    ASSERT_TRUE(runUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible()) return false;
        return true;
    }));
}

}  // namespace
