// The web search directories against the test server on 127.0.0.1, with their settings in the test's
// registry and the genre table and spot objects of the build's modules.
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "spotdirs/onlinedir/web_directory.h"
#include "spotdirs/onlinedir/web_texts.h"
#include "testing/http/test_http_server.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace onlinedir;
using spotdir::ISpotContainer;
using spotdirs::propertyRestriction;
using spotdirs_testing::RecordingCallback;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestHttpServer;
using V = std::vector<std::string>;

namespace {

// The request target a search must use when no settings exist. SetUp appends it to the test
// server's address to form the built-in address.
constexpr const char* kPath = "/Torvek/srch-bin/searchspot.cgi";

// Builds one hit of the answer. An empty id or genre leaves its element out altogether, so the
// tests meet a missing element and not an empty one. Position, telephone number and prefecture
// code are the same for every hit, so a check on them cannot tell two hits apart; name, ID and
// genre can.
std::string spot(std::string id, std::string name, std::string genre) {
    std::string s = "<spot>";
    if (!id.empty()) s += "<source><recordid>" + id + "</recordid></source>";
    s += "<position><point><longitude>503130880</longitude><latitude>128412672</latitude></point></position>";
    s += "<name>" + name + "</name><tel>03-3433-5111</tel><prefcode>13</prefcode>";
    if (!genre.empty()) s += "<genre>" + genre + "</genre>";
    return s + "</spot>";
}

// Three hits, the first two with one ID; the third without genre.
const std::string kAnswer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><poix class=\"TKW\"><header><status>200"
                            "</status></header><body><spotlist>" +
                            spot("R-1", "東京タワー", "TK080100") + spot("R-1", "二番目", "TK010101") +
                            spot("R-2", "無分類", "") + "</spotlist></body></poix>";

HttpResponse answer(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Records the connection events in the order they arrive. The prepare field is the answer to
// OnPrepareConnect, so a test refuses a connection by setting it to S_FALSE; OnDisconnect answers
// S_OK whatever happens.
class ConnectSink : public com::Object<ConnectSink, spotdir::IConnectServer> {
public:
    com::HRESULT prepare = com::S_OK;
    V calls;
    com::HRESULT OnPrepareConnect() override {
        calls.push_back("prepare");
        return prepare;
    }
    com::HRESULT OnDisconnect() override {
        calls.push_back("disconnect");
        return com::S_OK;
    }
};

// Gives each test its own server, temporary folder and empty settings. The built-in address is
// shared by the whole process, so it is set before each test and taken back afterwards.
class WebDirectoryTest : public ::testing::Test {
protected:
    torvek_testing::ScopedEnv proxies[8] = {{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt},
                                            {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                            {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt},
                                            {"no_proxy", std::nullopt},    {"NO_PROXY", std::nullopt}};
    // The process ID and the test name keep tests that run side by side out of each other's
    // folder, which matters because the tests count its files. The path is worked out while the
    // fixture is constructed, before SetUp redirects TMPDIR, so it lies in the ordinary temporary
    // directory.
    std::filesystem::path temp = std::filesystem::temp_directory_path() /
                                 ("webdir_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Stays empty until SetUp has created the folder, since temp_directory_path reports an error
    // for a TMPDIR that is not an existing directory.
    std::optional<torvek_testing::ScopedEnv> tmpdir;
    // Answers every request with the three hits, whatever its target or body. A test that needs a
    // failing server replaces this handler.
    TestHttpServer server{[](const HttpRequest&) { return answer(200, kAnswer); }};

    // The settings keys of both directories are deleted first, so values written by an earlier
    // test cannot reach this one. The server already listens here, which is why its port can go
    // into the address.
    void SetUp() override {
        std::filesystem::create_directories(temp);
        tmpdir.emplace("TMPDIR", temp.string());
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, settingsKeyPath("TorvekWeb"));
        registry::deleteTree(registry::HKEY_LOCAL_MACHINE, settingsKeyPath("TownPage"));
        setBuiltInAddressForTesting("http://127.0.0.1:" + std::to_string(server.port()) + kPath);
    }
    // An empty text takes the override away, after which builtInAddress answers the compiled-in
    // constant again.
    void TearDown() override {
        setBuiltInAddressForTesting("");
        std::filesystem::remove_all(temp);
    }

    // Creates the settings key of a directory for writing. A directory reads its settings when it
    // is made, and a search makes a fresh result object that reads them again, so a value must be
    // written before Search is called to count for it.
    registry::Key settings(std::string_view name = "TorvekWeb") {
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, settingsKeyPath(name), registry::KEY_ALL_ACCESS,
                                      key),
                  registry::ERROR_SUCCESS);
        return key;
    }
    // Counts what is left in the test's folder. TMPDIR points there, so an answer file that a
    // search did not remove shows up: 0 means removed, 1 means one was kept.
    std::size_t tempFiles() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(temp), {}));
    }

    static spotdirs::RestrictionSetPtr nameSet(std::string name = "東京") {
        spotdirs::RestrictionList list;
        list.items.push_back(propertyRestriction("Name", spotdir::IS_EQ, com::Variant(name)));
        return spotdirs::buildRestrictionSet(list);
    }
};

template <class T>
com::Ptr<T> root() {
    return com::make<T>();
}

// Takes the array over: each string is freed once it has been copied, then the array itself, so
// the caller must not touch it afterwards. A count of 0 with a null array, as ZipCode gives for
// its secondaries, yields an empty list.
V names(com::BSTR* array, int32_t n) {
    V out;
    for (int32_t i = 0; i < n; ++i) {
        out.emplace_back(com::bstrView(array[i]));
        com::SysFreeString(array[i]);
    }
    com::CoTaskMemFree(array);
    return out;
}

}  // namespace

TEST_F(WebDirectoryTest, IdentityOfBothClasses) {
    struct Case {
        com::Ptr<WebDirectory> dir;
        const char* name;
        V primaries;
    } cases[] = {{root<TorvekWebDirectory>(), "Torvek Web",
                  {"Name", "NamePronounce", "Tel", "Address", "AddressPronounce", "ZipCode"}},
                 {root<TownPageDirectory>(), "タウンページ", {"Name", "NamePronounce", "Tel"}}};
    for (auto& c : cases) {
        const auto& path = c.dir->ownPath();
        EXPECT_EQ(com::bstrView(path.Name), c.name);
        // The lowest bit marks a container, which is how GetObject tells a folder (5) from a spot
        // (4).
        EXPECT_EQ(path.Attribute, 5);
        EXPECT_EQ(path.Order, 0);
        EXPECT_EQ(spotdirs::objectPathKey(path), "0");
        int32_t count = -1;
        com::BSTR* list = nullptr;
        ASSERT_EQ(c.dir->EnumSearchProperty(&count, &list), com::S_OK);
        EXPECT_EQ(names(list, count), c.primaries);
        // A new directory has search properties but no children; hits appear only in the container
        // that a search returns.
        EXPECT_EQ(c.dir->get_Count(&count), com::S_OK);
        EXPECT_EQ(count, 0);

        void* p = nullptr;
        for (const com::IID& iid : {ISpotContainer::iid, corebag::ICoreBag::iid, spotdir::ISpotSearch::iid,
                                    spotdir::ISpotCodeInfo::iid, spotdir::IAuthenticationInfo::iid,
                                    spotdir::IConnectionInfo::iid, spotdir::IDirectoryServiceInfo::iid,
                                    com::ISupportErrorInfo::iid, com::IConnectionPointContainer::iid,
                                    com::IProvideClassInfo2::iid}) {
            EXPECT_EQ(c.dir->QueryInterface(iid, &p), com::S_OK);
            // Each successful QueryInterface adds a reference, which has to be given back before p
            // is reused for the next interface.
            if (p) static_cast<com::IUnknown*>(p)->Release();
        }
        // The searching interface reaches clients through the callback's start call and cannot be
        // queried from the directory.
        EXPECT_EQ(c.dir->QueryInterface(spotdir::ISpotSearching::iid, &p), com::E_NOINTERFACE);
        com::GUID events{};
        EXPECT_EQ(c.dir->GetGUID(com::GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), com::S_OK);
        EXPECT_EQ(events, spotdir::IConnectServer::iid);
        com::Variant v;
        com::Bstr lon("Longitude");
        // The directory's own path carries the ID "0", for which it holds no hit, so a property
        // that belongs to hits has nothing to answer from.
        EXPECT_EQ(c.dir->GetProperty(lon.get(), &v), com::E_FAIL);
    }
}

TEST_F(WebDirectoryTest, SecondarySearchProperties) {
    struct Case {
        com::Ptr<WebDirectory> dir;
        const char* primary;
        com::HRESULT hr;
        V expected;
    } cases[] = {
        {root<TorvekWebDirectory>(), "Name", com::S_OK, {"PrefCode", "TK99GenreCode", "AroundRestriction"}},
        {root<TorvekWebDirectory>(), "NamePronounce", com::S_OK, {"PrefCode", "TK99GenreCode", "AroundRestriction"}},
        {root<TorvekWebDirectory>(), "ZipCode", com::S_OK, {}},
        {root<TorvekWebDirectory>(), "name", com::E_FAIL, {}},
        {root<TownPageDirectory>(), "Name", com::S_OK, {"TownpageGenreCode", "AroundRestriction"}},
        {root<TownPageDirectory>(), "Tel", com::S_OK, {}},
        {root<TownPageDirectory>(), "Address", com::E_FAIL, {}},
    };
    // The table covers three outcomes: a name search has further properties, another known
    // property succeeds with an empty list, and an unknown one fails. Names are compared exactly,
    // so "name" is unknown, and Address is known to the first directory but not to the second.
    for (auto& c : cases) {
        // A value no list can have, so the check in the failing cases proves that the count was
        // left untouched.
        int32_t count = -7;
        com::BSTR* list = nullptr;
        com::Bstr primary(c.primary);
        EXPECT_EQ(c.dir->EnumSecondarySearchProperty(primary.get(), &count, &list), c.hr) << c.primary;
        if (c.hr == com::S_OK) {
            EXPECT_EQ(names(list, count), c.expected) << c.primary;
        }
        else EXPECT_EQ(count, -7);
    }
}

TEST_F(WebDirectoryTest, ModuleServesBothProgIds) {
    // Goes through the class registry by ProgID instead of constructing the classes directly, so
    // it also covers their registration.
    for (const char* progId : {spotdirs::kTorvekWebDirectory.progId, spotdirs::kTownPageDirectory.progId}) {
        auto container = com::createInstance<ISpotContainer>(progId);
        ASSERT_TRUE(container) << progId;
        com::Ptr<spotdir::ISpotSearch> search;
        EXPECT_EQ(container->QueryInterface(spotdir::ISpotSearch::iid, search.putVoid()), com::S_OK);
    }
}

TEST_F(WebDirectoryTest, SearchWithoutSettingsUsesTheBuiltInAddress) {
    auto dir = root<TorvekWebDirectory>();
    auto callback = com::make<RecordingCallback>();
    auto set = nameSet();
    com::Ptr<ISpotContainer> result;
    ASSERT_EQ(dir->Search(set.get(), callback.get(), result.put()), com::S_OK);
    ASSERT_TRUE(result);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kPath);
    // The query travels in the request body, leading question mark included, while the target
    // stays the bare path.
    EXPECT_TRUE(requests[0].body.starts_with("?App=Torvek5&")) << requests[0].body;
    EXPECT_NE(requests[0].body.find("RtnNum=100"), std::string::npos);
    EXPECT_NE(requests[0].body.find("DataSrc=TKW_ALL"), std::string::npos);
    // Without settings the temporary answer file is removed once it has been read.
    EXPECT_EQ(tempFiles(), 0u);

    ASSERT_FALSE(callback->calls.empty());
    // A successful search starts at 0 and ends with the completion report. The stop call belongs
    // to failed and aborted searches, hence the loop below.
    EXPECT_EQ(callback->calls.front(), "start 0 searching");
    EXPECT_EQ(callback->calls.back(), "progress 100/100 code 3 検索は完了しました。");
    for (const auto& call : callback->calls) {
        EXPECT_FALSE(call.starts_with("stop")) << call;
    }

    // Two hits with one ID: the first stays.
    int32_t count = 0;
    ASSERT_EQ(result->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 2);
    spotdir::OBJECTPATH** paths = nullptr;
    ASSERT_EQ(result->EnumObjectPath(&paths, &count), com::S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(com::bstrView(paths[0]->Name), "東京タワー");
    // A spot has the container bit clear, so GetObject builds a spot object from this path and not
    // a child folder.
    EXPECT_EQ(paths[0]->Attribute, 4);

    com::Ptr<com::IUnknown> object;
    ASSERT_EQ(result->GetObject(paths[0], object.put()), com::S_OK);
    auto bag = object.query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    auto read = [&](const char* name) {
        com::Variant v;
        EXPECT_EQ(bag->Read(name, &v, nullptr), com::S_OK) << name;
        return v;
    };
    EXPECT_EQ(read("Label").toString(), "東京タワー");
    EXPECT_EQ(read("GenreCode").toString(), "TK080100");
    EXPECT_EQ(read("Tel").toString(), "03-3433-5111");
    EXPECT_EQ(read("Longitude").toInt32(), 503130880);
    EXPECT_EQ(read("PrefCode").toInt32(), 13);
    // The offset is 20 pixels expressed in hundredths of a millimetre at 96 pixels per inch: 20 *
    // 2540 / 96 = 529.17, so 529. The 20 are 15 for half the picture's height plus the fixed 5.
    EXPECT_EQ(read("OffsetY").toInt32(), 529);
    EXPECT_EQ(read("Picture").type(), com::VT_DISPATCH);
    EXPECT_EQ(read("ID").toString(), "R-1");

    // The hit without genre: the default code and the genre table's picture for it.
    com::Ptr<com::IUnknown> plain;
    ASSERT_EQ(result->GetObject(paths[1], plain.put()), com::S_OK);
    auto plainBag = plain.query<corebag::ICoreBag>();
    com::Variant genre, picture;
    EXPECT_EQ(plainBag->Read("GenreCode", &genre, nullptr), com::S_OK);
    EXPECT_EQ(genre.toString(), "TK00000");
    EXPECT_EQ(plainBag->Read("Picture", &picture, nullptr), com::S_OK);
    // The array belongs to the caller. It is freed last because both GetObject calls take their
    // path from it.
    spotdirs::freeObjectPathArray(paths, count);
}

TEST_F(WebDirectoryTest, SettingsReadAndOddValuesKeepDefaults) {
    {
        auto key = settings();
        key.setString("SearchMethod", "127.0.0.1:" + std::to_string(server.port()) + "/other%2Fpath");
        key.setDword("SearchReturnMaxNo", 7);
        key.setDword("DeleteTemporaryFile", 0);
    }
    WebSettings s = readWebSettings("TorvekWeb");
    EXPECT_EQ(s.searchMethod, "http://127.0.0.1:" + std::to_string(server.port()) + "/other%2Fpath");
    EXPECT_EQ(s.maxResults, 7);
    EXPECT_FALSE(s.deleteTemporaryFile);

    auto dir = root<TorvekWebDirectory>();
    com::Ptr<ISpotContainer> result;
    auto set = nameSet();
    ASSERT_EQ(dir->Search(set.get(), nullptr, result.put()), com::S_OK);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/other/path");
    EXPECT_NE(server.requests()[0].body.find("RtnNum=7"), std::string::npos);
    EXPECT_EQ(tempFiles(), 1u);  // kept when asked to

    {
        // Each value is now stored with the other registry type, a number for the text and texts
        // for the numbers. A value of the wrong type counts as absent, so the defaults come back
        // one by one.
        auto key = settings();
        key.setDword("SearchMethod", 3);
        key.setString("SearchReturnMaxNo", "9");
        key.setString("DeleteTemporaryFile", "0");
    }
    s = readWebSettings("TorvekWeb");
    EXPECT_EQ(s.searchMethod, builtInAddress());
    EXPECT_EQ(s.maxResults, 100);
    EXPECT_TRUE(s.deleteTemporaryFile);
}

TEST_F(WebDirectoryTest, ServerAddresses) {
    struct Case {
        const char* text;
        bool ok;
        bool secure;
        const char* host;
        const char* path;
        int port;
    } cases[] = {
        {"http://a.example/x/y.cgi", true, false, "a.example", "/x/y.cgi", 80},
        {"http://a.example:8080/x%20y", true, false, "a.example", "/x y", 8080},
        {"https://a.example/x", true, true, "a.example", "/x", 443},
        {"http://a.example", true, false, "a.example", "/", 80},
        {"ftp://a.example/x", false, false, "", "", 0},
        {"http:///x", false, false, "", "", 0},
        {"http://a.example:99999/x", false, false, "", "", 0},
        {"http://a.example:8x/x", false, false, "", "", 0},
        {"http://http://a.example/x", false, false, "", "", 0},
    };
    for (const auto& c : cases) {
        ServerAddress a;
        ASSERT_EQ(splitServerAddress(c.text, a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(a.secure, c.secure) << c.text;
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.path, c.path) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    ServerAddress a;
    // The limit is 1024 characters for each part. The host has 1025; the path has 1024 letters
    // plus its leading slash, so both are one over.
    EXPECT_FALSE(splitServerAddress("http://" + std::string(1025, 'h') + "/x", a));
    EXPECT_FALSE(splitServerAddress("http://h/" + std::string(1024, 'p'), a));
}

TEST_F(WebDirectoryTest, TownPageSendsItsDataSource) {
    auto dir = root<TownPageDirectory>();
    com::Ptr<ISpotContainer> result;
    auto set = nameSet();
    ASSERT_EQ(dir->Search(set.get(), nullptr, result.put()), com::S_OK);
    ASSERT_EQ(server.requests().size(), 1u);
    // The built-in address is the same for both directories; only the data source in the body
    // tells the server which one is asking.
    EXPECT_NE(server.requests()[0].body.find("DataSrc=TOWNPAGE"), std::string::npos);
}

TEST_F(WebDirectoryTest, SinkRefusingTheConnection) {
    auto dir = root<TorvekWebDirectory>();
    auto first = com::make<ConnectSink>();
    auto last = com::make<ConnectSink>();
    com::Ptr<com::IConnectionPoint> point;
    ASSERT_EQ(dir->FindConnectionPoint(spotdir::IConnectServer::iid, point.put()), com::S_OK);
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first.get(), &c1), com::S_OK);
    ASSERT_EQ(point->Advise(last.get(), &c2), com::S_OK);

    // Only the last sink's answer counts.
    first->prepare = com::S_FALSE;
    auto callback = com::make<RecordingCallback>();
    auto set = nameSet();
    com::Ptr<ISpotContainer> result;
    EXPECT_EQ(dir->Search(set.get(), callback.get(), result.put()), com::S_OK);
    // The first sink refuses, yet the search goes on and both sinks also hear of the
    // disconnection, so a refusal by an earlier sink is overruled by a later one.
    EXPECT_EQ(first->calls, (V{"prepare", "disconnect"}));
    EXPECT_EQ(last->calls, (V{"prepare", "disconnect"}));

    last->prepare = com::S_FALSE;
    auto quiet = com::make<RecordingCallback>();
    result = nullptr;
    // The refusal comes back unchanged, before the search course starts: the callback hears
    // nothing and the server still counts only the one request from the first search.
    EXPECT_EQ(dir->Search(set.get(), quiet.get(), result.put()), com::S_FALSE);
    EXPECT_FALSE(result);
    EXPECT_TRUE(quiet->calls.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    point->Unadvise(c1);
    point->Unadvise(c2);
}

TEST_F(WebDirectoryTest, FailuresEndWithStatusAndText) {
    auto dir = root<TorvekWebDirectory>();
    auto set = nameSet();

    server.setHandler([](const HttpRequest&) { return answer(503, "busy"); });
    auto callback = com::make<RecordingCallback>();
    com::Ptr<ISpotContainer> result;
    EXPECT_EQ(dir->Search(set.get(), callback.get(), result.put()), com::E_FAIL);
    EXPECT_FALSE(result);
    // The three checks below index back from the end, which needs at least three calls.
    ASSERT_GE(callback->calls.size(), 3u);
    const auto n = callback->calls.size();
    EXPECT_TRUE(callback->calls[n - 3].starts_with("progress 90/100 code 8")) << callback->calls[n - 3];
    EXPECT_TRUE(callback->calls[n - 2].starts_with("progress 99/100 code 8")) << callback->calls[n - 2];
    // 80004005 is E_FAIL in hexadecimal. The same closing pair, progress 99 and then stop, also
    // ends the searches below that never reach the server.
    EXPECT_TRUE(callback->calls[n - 1].starts_with("stop 80004005")) << callback->calls[n - 1];
    EXPECT_EQ(tempFiles(), 0u);

    // Garbage: the reading fails, nothing is left behind.
    server.setHandler([](const HttpRequest&) { return answer(200, "not an answer"); });
    // The exchange itself succeeds with status 200 here, so the failure comes from parsing, by
    // which time the file has already been read and removed.
    EXPECT_EQ(dir->Search(set.get(), nullptr, result.put()), com::E_FAIL);
    EXPECT_EQ(tempFiles(), 0u);

    // A postal code the service cannot take: refused before any connection.
    spotdirs::RestrictionList list;
    list.items.push_back(propertyRestriction("ZipCode", spotdir::IS_EQ, com::Variant(std::string("123"))));
    auto zip = spotdirs::buildRestrictionSet(list);
    auto refused = com::make<RecordingCallback>();
    // Taken as a difference because the two failing searches above have already reached the
    // server.
    const auto before = server.requestCount();
    EXPECT_EQ(dir->Search(zip.get(), refused.get(), result.put()), com::E_FAIL);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(refused->calls.back(), std::string("stop 80004005 ") + kTextShortZip);
    EXPECT_EQ(refused->calls[refused->calls.size() - 2], std::string("progress 99/100 code 8 ") + kTextShortZip);

    // No restriction set: nothing happens at all.
    auto none = com::make<RecordingCallback>();
    // The missing set is refused before the sinks, the callback or the network are touched.
    EXPECT_EQ(dir->Search(nullptr, none.get(), result.put()), com::E_POINTER);
    EXPECT_TRUE(none->calls.empty());

    // A SearchMethod that names no server.
    settings().setString("SearchMethod", "");
    auto bad = root<TorvekWebDirectory>();
    auto badCallback = com::make<RecordingCallback>();
    EXPECT_EQ(bad->Search(set.get(), badCallback.get(), result.put()), com::E_FAIL);
    EXPECT_EQ(badCallback->calls.back(), std::string("stop 80004005 ") + kTextCannotConnect);
    // The temporary file is reserved before the address is split, so this checks that the failure
    // path removes it again.
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(WebDirectoryTest, AbortFromInsideCallbacks) {
    auto set = nameSet();
    // 1: during the exchange (its second report); 2: at the completion report.
    auto count = [&] {
        auto probe = com::make<RecordingCallback>();
        com::Ptr<ISpotContainer> result;
        root<TorvekWebDirectory>()->Search(set.get(), probe.get(), result.put());
        int n = 0;
        for (const auto& call : probe->calls) n += call.starts_with("progress");
        return n;
    }();
    // The first report is the course's own connecting message, so 2 lands in the exchange. In the
    // late case all hits are already listed, and the search must still end as aborted without a
    // result.
    for (int at : {2, count}) {
        auto dir = root<TorvekWebDirectory>();
        auto callback = com::make<RecordingCallback>();
        callback->abortAtProgress = at;
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(dir->Search(set.get(), callback.get(), result.put()), com::E_FAIL) << at;
        EXPECT_FALSE(result);
        ASSERT_GE(callback->calls.size(), 2u);
        EXPECT_EQ(callback->calls.back(), std::string("stop 80004005 ") + kTextAborted) << at;
        // Code 6 replaces the ordinary failure code 8: an abort is reported as such even when it
        // surfaces as a failed exchange.
        EXPECT_EQ(callback->calls[callback->calls.size() - 2], std::string("progress 99/100 code 6 ") + kTextAborted);
        EXPECT_EQ(tempFiles(), 0u) << at;
    }
}
