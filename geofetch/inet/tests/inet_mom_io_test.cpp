// The web map-image source against a map-image server of the test's own on 127.0.0.1: the request
// and each of its lines, the unit grid, the picture set, the login rounds, failures of the server
// and of the session, and the IMomIO answers.
#include "geofetch/inet/inet_mom_io.h"
#include "geofetch/inet/tests/gif_writer.h"
#include "geofetch/inet/tests/tokyo_request.h"
#include "geostore/coord_text.h"
#include "geostore/coord_unit.h"
#include "geostore/gdi/graphic_handler.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/model_frame.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/bitmap.h"
#include "platform/com/bstr.h"
#include "testing/http/test_http_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <atomic>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestHttpServer;

using inet_testing::kDegree;
using inet_testing::kLevel9Scale;
using inet_testing::kReferer;
using inet_testing::kTokyoX;
using inet_testing::kTokyoY;

// MapServer::base() appends this path to the server's origin, and the pattern in problemsOf
// expects the same path, so the two must change together.
constexpr const char* kScript = "/map.cgi";

// The picture the server answers: left half red, right half blue.
const std::string& mapPicture() {
    // Built on first use and then shared by every answer. In gifPicture's table index 1 is red and
    // 3 is blue, so column 159 is the last red one and 160 the first blue one.
    static const std::string gif =
        torvek_testing::gifPicture(320, 240, [](int x, int) { return x < 160 ? 1 : 3; });
    return gif;
}

HttpResponse picture() { return HttpResponse{200, {{"Content-Type", "image/gif"}}, mapPicture()}; }

// What is wrong with a request of the source, by the lines it must carry.
std::vector<std::string> problemsOf(const HttpRequest& r, const std::string& referer) {
    // Problems are gathered as text rather than asserted here, because this runs inside the
    // server's handler; the test reads them later through MapServer::problems(). An empty list
    // means the request is as it should be.
    std::vector<std::string> problems;
    auto expectOne = [&](const char* name, const std::string& wanted) {
        const auto v = r.value(name);
        if (!v) problems.push_back(std::string(name) + ": not sent exactly once");
        else if (*v != wanted) problems.push_back(std::string(name) + ": " + *v);
    };
    if (r.method != "GET") problems.push_back("method " + r.method);
    static const std::regex target(
        R"((/moved)?/map\.cgi\?MAP=[EW]\d{1,3}\.\d{1,2}\.\d{1,2}\.\d[NS]\d{1,2}\.\d{1,2}\.\d{1,2}\.\d&ZM=(\d|1[0-3])&SZ=320,240&OPT=f0[05]0)");
    if (!std::regex_match(r.target, target)) problems.push_back("target " + r.target);
    expectOne("Referer", referer);
    expectOne("User-Agent", "Lumvix");
    expectOne("From", CInetMomSession::kFromAddress);
    // The comparison above holds for whatever text the constant has; this one checks that the
    // constant itself looks like an address.
    if (std::string(CInetMomSession::kFromAddress).find('@') == std::string::npos) problems.push_back("From: no address");
    expectOne("Accept", "image/gif");
    expectOne("Cache-Control", "no-cache");
    expectOne("Pragma", "no-cache");
    // A conditional request could be answered with "not modified" instead of a picture, and a
    // cookie would mean that state was kept between requests.
    for (const char* cached : {"If-Modified-Since", "If-None-Match", "Cookie"})
        if (!r.values(cached).empty()) problems.push_back(std::string(cached) + " sent");
    return problems;
}

// A map-image server that answers a picture to every request that carries its lines, 400 otherwise.
class MapServer {
public:
    // The handler checks the request before it takes the lock, as that needs no shared state. A
    // request with problems gets a 400 even when a test has set an answer of its own, so a
    // malformed request cannot pass as a success.
    MapServer()
        : server([this](const HttpRequest& r) {
              const auto problems = problemsOf(r, kReferer);
              // Held until the response is built, so an answer set by a test runs under this lock
              // and must not call answerWith() or problems(), which would wait for the same mutex.
              std::lock_guard<std::mutex> guard(lock);
              wrong.insert(wrong.end(), problems.begin(), problems.end());
              if (!problems.empty()) return HttpResponse{400, {}, "bad request"};
              // With no handler set, or after answerWith({}), the server goes back to the plain
              // picture.
              return answer ? answer(r) : picture();
          }) {}

    std::string base() const { return server.origin() + kScript; }
    void answerWith(TestHttpServer::Handler h) {
        std::lock_guard<std::mutex> guard(lock);
        answer = std::move(h);
    }
    std::vector<std::string> problems() {
        std::lock_guard<std::mutex> guard(lock);
        return wrong;
    }

    std::mutex lock;
    TestHttpServer::Handler answer;
    std::vector<std::string> wrong;
    // Declared last so that the lock, the answer and the list exist before the handler can run,
    // and are destroyed only after the server.
    TestHttpServer server;
};

// Holds the one reference a Load returned and releases it at the end of the scope, also when an
// ASSERT leaves the test early. Null is allowed. It must not be copied, as each copy would release
// the same set.
struct SetHolder {
    CMomSet* set = nullptr;
    explicit SetHolder(CMomSet* s) : set(s) {}
    ~SetHolder() {
        if (set) set->Release();
    }
};

// Each test gets a server of its own, so request counts start at zero and no answer or recorded
// problem carries over from another test.
class InetMomIOTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The servers are local: no proxy from the environment may stand between.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // Qt makes an image-format plugin on the thread of its first use and frees it at exit;
        // one made on a worker that has ended corrupts the heap then. Hosts load pictures on their
        // main thread first; so does this test before it loads on a worker.
        ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(mapPicture())).isNull());
    }
    // Referer, screen resolution and prompt are static in CInetMomIO and shared by all sources of
    // the process. They are set before each test and put back after it, so that a test that clears
    // the Referer cannot leave the next one without data.
    void SetUp() override {
        CInetMomIO::SetReferer(kReferer);
        CInetMomIO::SetScreenResolution(96, 96);
        CInetMomIO::SetCredentialPrompt({});
    }
    void TearDown() override {
        CInetMomIO::SetReferer(nullptr);
        CInetMomIO::SetScreenResolution(96, 96);
        CInetMomIO::SetCredentialPrompt({});
    }

    // A source of the server's script with short bounds.
    com::Ptr<CInetMomIO> source(const std::string& base) {
        auto io = com::Ptr<CInetMomIO>::adopt(new CInetMomIO());
        io->Init(base.c_str());
        // At most 2 seconds to connect and 3 for the whole exchange, so a request that gets no
        // answer fails quickly rather than after the 60 seconds that Timeouts holds by default.
        io->SetTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)});
        return io;
    }

    SetHolder load(CInetMomIO& io, int32_t x = kTokyoX, int32_t y = kTokyoY, int32_t scale = kLevel9Scale) {
        return SetHolder(io.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, x, y, scale));
    }

    MapServer map;
};

TEST_F(InetMomIOTest, ARasterRequestCarriesEveryLineAndGivesOnePictureAtTheUnitOrigin) {
    // NowUsing is false on a new source and becomes true with the first load, which is why it is
    // asked before and after the request.
    auto io = source(map.base());
    EXPECT_FALSE(io->NowUsing());
    // The request needs no event loop: it runs on a worker thread.
    CMomSet* fetched = std::async(std::launch::async, [&] {
                           return io->Load(CMomIO::AllData, CMomIO::DefaultRaster, kTokyoX, kTokyoY, kLevel9Scale);
                       }).get();
    SetHolder held(fetched);
    ASSERT_NE(held.set, nullptr);
    EXPECT_TRUE(map.problems().empty()) << map.problems().front();
    // Exactly one request: the load neither probes the server first nor asks twice.
    ASSERT_EQ(map.server.requestCount(), 1u);
    EXPECT_EQ(map.server.origin() + map.server.requests()[0].target, io->RequestURL(kTokyoX, kTokyoY, kLevel9Scale));
    EXPECT_TRUE(io->NowUsing());

    // One bitmap of the picture, its south-west corner at the unit's origin, its size the unit's.
    ASSERT_EQ(held.set->GetCount(), 1);
    auto* bitmap = dynamic_cast<CMomBitmapHandler*>(held.set->GetAt(0));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->GetImage(), nullptr);
    const QImage& image = bitmap->GetImage()->image();
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    // One sample well inside each half, away from the colour edge at column 160; it shows that the
    // picture is neither mirrored nor recoloured.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(300, 200)), QColor(0, 0, 255));
    const CMomLometricPoint origin = io->GetMapUnitOrg(kTokyoX, kTokyoY, kLevel9Scale);
    CMomRectangle* rect = held.set->GetRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_NE(rect, bitmap->GetRect(kLevel9Scale));  // the set has a rectangle of its own
    EXPECT_EQ(rect->GetPlacement(), 0u);
    EXPECT_EQ(rect->GetAnchor()->GetLometricX(kLevel9Scale), origin.x);
    EXPECT_EQ(rect->GetAnchor()->GetLometricY(kLevel9Scale), origin.y);
    // 320 pixels at 96 dpi are 320 * 254 / 96 = 846.67 units wide. The set's size is expected
    // rounded to 847, while the grid steps by the truncated 846. The height, 240 * 254 / 96, is
    // exactly 635.
    EXPECT_EQ(rect->GetSize()->GetLometricWidth(kLevel9Scale), 847);
    EXPECT_EQ(rect->GetSize()->GetLometricHeight(kLevel9Scale), 635);
    // The set covers the scales from its level's own, 12500, down to half of it, where the next
    // level begins.
    EXPECT_EQ(held.set->m_nUpperScale, 12500);
    EXPECT_EQ(held.set->m_nLowerScale, 6250);
    EXPECT_EQ(held.set->m_eRasterType, CMomIO::DefaultRaster);
}

TEST_F(InetMomIOTest, TheURLNamesTheCentreOfTheSnappedUnitTheLevelAndTheColourOption) {
    auto io = source("http://maps.test/map.cgi");
    // The centre, worked out here from the unit grid: 320 x 240 pixels at 96 dpi are 846 x 635.
    const CMomPoint256 point(kTokyoX, kTokyoY);
    // Division in C++ truncates toward zero, so negative values are rounded away from zero by
    // hand. For c = -847 and s = 846, (847 + 845) / 846 = 2 gives -1692; c = -1 gives -846.
    auto floorTo = [](int32_t c, int32_t s) { return (c >= 0 ? c / s : -((-c + s - 1) / s)) * s; };
    const CMomLometricPoint centre(floorTo(point.GetLometricX(kLevel9Scale), 846) + 423,
                                   floorTo(point.GetLometricY(kLevel9Scale), 635) + 317);
    const std::string lon = geostore::InternalFormatLongitude(centre.Get256X(kLevel9Scale));
    const std::string lat = geostore::InternalFormatLatitude(centre.Get256Y(kLevel9Scale));
    EXPECT_EQ(io->RequestURL(kTokyoX, kTokyoY, kLevel9Scale),
              "http://maps.test/map.cgi?MAP=" + lon + lat + "&ZM=9&SZ=320,240&OPT=f000");
    // These degrees and minutes are written out, not computed with the conversions used above, so
    // a mistake that both sides of the comparison share would still show here.
    EXPECT_EQ(lon.rfind("E139.45.", 0), 0u) << lon;
    EXPECT_EQ(lat.rfind("N35.40.", 0), 0u) << lat;
    // The centre lies within half a unit of the point asked for.
    EXPECT_LE(std::abs(centre.GetLometricX(kLevel9Scale) - point.GetLometricX(kLevel9Scale)), 423);
    // The point lies 0 to 634 above the unit's lower edge and the centre is at 317 (635 / 2
    // truncated), so the distance is at most 317; the bound leaves one to spare.
    EXPECT_LE(std::abs(centre.GetLometricY(kLevel9Scale) - point.GetLometricY(kLevel9Scale)), 318);

    // Scales halve from level to level, starting at 6400000 for level 0: six halvings give 100000,
    // nine give 12500, and thirteen give 781.25, which is written 782. OPT depends only on the
    // monochrome switch.
    struct Case {
        bool monochrome;
        int32_t scale;
        const char* tail;
    } cases[] = {
        {false, 6400000, "&ZM=0&SZ=320,240&OPT=f000"},
        {true, 12500, "&ZM=9&SZ=320,240&OPT=f050"},
        {true, 782, "&ZM=13&SZ=320,240&OPT=f050"},
        {false, 100000, "&ZM=6&SZ=320,240&OPT=f000"},
    };
    for (const Case& c : cases) {
        // One source is used for all cases, so the switch is also turned off again; the setter
        // returns the new state as 1 or 0.
        EXPECT_EQ(io->SetMonocrome(c.monochrome), c.monochrome ? 1 : 0);
        EXPECT_EQ(io->GetMonocrome(), c.monochrome);
        const auto url = io->RequestURL(kTokyoX, kTokyoY, c.scale);
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->ends_with(c.tail)) << *url;
    }
}

TEST_F(InetMomIOTest, MonochromeIsAskedOfTheServer) {
    auto io = source(map.base());
    io->SetMonocrome(true);
    SetHolder held = load(*io);
    ASSERT_NE(held.set, nullptr);
    ASSERT_EQ(map.server.requestCount(), 1u);
    // The test server sends its coloured picture whatever the option, so the request is the only
    // place where the switch can be seen.
    EXPECT_TRUE(map.server.requests()[0].target.ends_with("&OPT=f050"));
    EXPECT_TRUE(map.problems().empty());
}

TEST_F(InetMomIOTest, UnitOriginsSnapDownToMultiplesOfTheUnitOnBothSidesOfZero) {
    // The negative rows matter most. Truncating division would snap both -1 and 1 to 0, making the
    // unit around zero twice as wide; here -1 goes to -846. Exact multiples such as -846 stay
    // where they are, and -847 falls to the next unit, -1692.
    struct Case {
        int32_t c, s, snapped;
    } cases[] = {
        {0, 846, 0},       {1, 846, 0},        {845, 846, 0},        {846, 846, 846},     {1700, 846, 1692},
        {-1, 846, -846},   {-845, 846, -846},  {-846, 846, -846},    {-847, 846, -1692},  {-1692, 846, -1692},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInetMomIO::SnapToUnit(c.c, c.s), c.snapped) << c.c;
    }

    // Points west and south of the model frame's base give negative lometric values.
    auto io = source("http://maps.test/map.cgi");
    // Longitude grows with dx while latitude shrinks, so the list covers points on both sides of
    // the base on each axis, one unit of distance away and the base itself included.
    for (int32_t dx : {-3 * kDegree, -1, 0, 5000, 2 * kDegree}) {
        const int32_t x = GetDefaultBaseLongitude() + dx, y = GetDefaultBaseLatitude() - dx;
        const CMomLometricPoint org = io->GetMapUnitOrg(x, y, 25000);
        const CMomPoint256 p(x, y);
        // A unit includes its lower edge and excludes its upper one: the origin is a multiple of
        // the unit's size, at or below the point, and one step further lies beyond it. Every point
        // thus belongs to exactly one unit.
        EXPECT_EQ(org.x % 846, 0);
        EXPECT_EQ(org.y % 635, 0);
        EXPECT_LE(org.x, p.GetLometricX(25000));
        EXPECT_GT(org.x + 846, p.GetLometricX(25000));
        EXPECT_LE(org.y, p.GetLometricY(25000));
        EXPECT_GT(org.y + 635, p.GetLometricY(25000));
    }
}

TEST_F(InetMomIOTest, TheUnitIsTheScreenPictureWhateverThePointOrScale) {
    auto io = source("http://maps.test/map.cgi");
    // Each axis uses its own resolution and the fraction is cut off: 320 * 254 / 120 = 677.33
    // gives 677, and at 72 by 144 dpi the results are 1128 wide and 423 high.
    struct Case {
        int dpiX, dpiY;
        int32_t width, height;
    } cases[] = {{96, 96, 846, 635}, {120, 120, 677, 508}, {72, 144, 1128, 423}};
    for (const Case& c : cases) {
        CInetMomIO::SetScreenResolution(c.dpiX, c.dpiY);
        for (int32_t scale : {782, 12500, 6400000}) {
            // Adding the scale to the longitude varies the point together with the scale; neither
            // may change the size.
            const CMomLometricSize size = io->GetMapUnitSize(kTokyoX + scale, kTokyoY, scale);
            EXPECT_EQ(size.width, c.width) << c.dpiX;
            EXPECT_EQ(size.height, c.height) << c.dpiY;
        }
    }
}

TEST_F(InetMomIOTest, WithoutARefererTheSourceHasNoData) {
    CInetMomIO::SetReferer(nullptr);
    auto io = com::Ptr<CInetMomIO>::adopt(new CInetMomIO());
    // The drive type follows Init, not the Referer: it is 0 before and 1 after, although Init
    // returns false here. The base URL is kept as well, so the source can start serving without a
    // second Init.
    EXPECT_EQ(io->GetDriveType(), 0u);
    EXPECT_FALSE(io->Init("http://maps.test/map.cgi"));
    EXPECT_EQ(io->GetDriveType(), 1u);
    EXPECT_STREQ(io->GetPathName(), "http://maps.test/map.cgi");
    EXPECT_EQ(io->GetExistScale(kTokyoX, kTokyoY), 0u);
    EXPECT_EQ(io->GetCopyright(kTokyoX, kTokyoY, kLevel9Scale), nullptr);

    // Setting the Referer serves every source, made before or after.
    CInetMomIO::SetReferer("");
    EXPECT_EQ(CInetMomIO::GetReferer(), "");
    CInetMomIO::SetReferer(kReferer);
    EXPECT_EQ(io->GetExistScale(kTokyoX, kTokyoY), 0x3FF40000u);
    // The mask does not depend on the point; coordinates far from Tokyo give the same one.
    EXPECT_EQ(io->GetExistScale(-5, 82943999), 0x3FF40000u);
    EXPECT_TRUE(io->Init("http://maps.test/map.cgi"));
}

TEST_F(InetMomIOTest, TheRefererIsSharedSafelyBetweenThreads) {
    auto io = source("http://maps.test/map.cgi");
    // The threads only record a mismatch here; the expectation is made on the test's own thread
    // after both have been joined.
    std::atomic<bool> odd{false};
    CInetMomIO::SetReferer(nullptr);
    std::thread writer([] {
        // The text is too long for the usual in-object storage of a std::string, so switching
        // between it and null keeps releasing and allocating memory. A read without proper locking
        // would then be likely to show.
        for (int i = 0; i < 2000; ++i) CInetMomIO::SetReferer(i % 2 ? nullptr : "http://torvek.test/a-longer-referer/page");
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            // The writer may run between these two calls, so mask and Referer need not agree with
            // each other. Each is checked alone: it must be one of its two whole values and
            // nothing in between.
            const uint32_t mask = io->GetExistScale(kTokyoX, kTokyoY);
            const std::string referer = CInetMomIO::GetReferer();
            if ((mask != 0 && mask != CInetMomIO::kExistScale) ||
                (!referer.empty() && referer != "http://torvek.test/a-longer-referer/page"))
                odd = true;
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(odd);
}

TEST_F(InetMomIOTest, CopyrightOnlyAtTheLevelsServed) {
    auto io = source("http://maps.test/map.cgi");
    // Level 1 lies between two served levels, so a plain range check would not pass; 12 and 13 lie
    // beyond the last one served.
    struct Case {
        int level;
        bool served;
    } cases[] = {{0, true}, {1, false}, {2, true}, {9, true}, {11, true}, {12, false}, {13, false}};
    for (const Case& c : cases) {
        const char* text = io->GetCopyright(kTokyoX, kTokyoY, GetMomScaleFromScaleLevel(c.level));
        if (!c.served) {
            EXPECT_EQ(text, nullptr) << c.level;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.level;
        const std::string notice = text;
        EXPECT_FALSE(notice.empty());
        EXPECT_NE(notice.back(), '.');
        // The source's own notice comes without the final period of momio::kCopyright, whereas the
        // IMomIO part returns the text with it, as the next test checks.
        EXPECT_EQ(notice + ".", momio::kCopyright);
    }
    EXPECT_STREQ(io->GetTitle(), "Torvek on Page");
    EXPECT_TRUE(io->HasMonocrome());
    EXPECT_EQ(io->GetExistRaster(), 1);
    // The answer is 932 although 65001 was asked for: the request does not change the code page.
    EXPECT_EQ(io->SetCodepage(65001), 932u);
    EXPECT_FALSE(io->HasAddressData());
    EXPECT_FALSE(io->CanCalcRoute());
}

TEST_F(InetMomIOTest, TheMomIOPartAnswersForTheInternetSource) {
    auto io = com::Ptr<CInetMomIO>::adopt(new CInetMomIO());
    com::Ptr<IMomIO> mom;
    // Both pointers lead to the same source, so what is done through io, such as Init or a load,
    // must show in the answers of mom.
    ASSERT_EQ(io->QueryInterface(IID_IMomIO, mom.putVoid()), com::S_OK);

    // 99 is neither of the expected answers, so a call that reports success without writing its
    // result would be noticed.
    uint32_t drive = 99;
    ASSERT_EQ(mom->GetDriveType(&drive), com::S_OK);
    EXPECT_EQ(drive, 0u);
    io->Init(map.base().c_str());
    ASSERT_EQ(mom->GetDriveType(&drive), com::S_OK);
    EXPECT_EQ(drive, 1u);

    com::BSTR text = nullptr;
    ASSERT_EQ(mom->GetTitle(&text), com::S_OK);
    EXPECT_EQ(com::bstrView(text), "Torvek on Page");
    // Each returned string belongs to the caller and must be freed before the variable is used for
    // the next one.
    com::SysFreeString(text);
    ASSERT_EQ(mom->GetCopyright(&text), com::S_OK);
    EXPECT_EQ(com::bstrView(text), momio::kCopyright);
    com::SysFreeString(text);
    ASSERT_EQ(mom->GetPathName(&text), com::S_OK);
    EXPECT_EQ(com::bstrView(text), map.base());
    com::SysFreeString(text);

    int32_t type = 0;
    ASSERT_EQ(mom->GetDataType(&type), com::S_OK);
    EXPECT_EQ(type, 2);
    // The start value 1 is neither of COM's two truth values, 0 and -1, so an untouched flag
    // cannot pass for an answer.
    com::VARIANT_BOOL flag = 1;
    ASSERT_EQ(mom->CanCreateChild(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    ASSERT_EQ(mom->HasNetwork(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    ASSERT_EQ(mom->NowUsing(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    SetHolder held = load(*io);
    ASSERT_NE(held.set, nullptr);
    ASSERT_EQ(mom->NowUsing(&flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);

    // The edges whatever the server.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(mom->GetArea(&left, &top, &right, &bottom), com::S_OK);
    // Top is larger than bottom because latitude grows to the north.
    EXPECT_EQ(left, 112435200);
    EXPECT_EQ(top, 46080000);
    EXPECT_EQ(right, 141926400);
    EXPECT_EQ(bottom, 18432000);
    // A single null among the four pointers makes the whole call fail.
    EXPECT_EQ(mom->GetArea(&left, nullptr, &right, &bottom), com::E_FAIL);
    EXPECT_EQ(mom->GetTitle(nullptr), com::E_FAIL);

    com::VARIANT none{};
    uint32_t mask = 0;
    int32_t space = 0;
    // These calls answer E_NOTIMPL even with null arguments, so the arguments are not what decides
    // the result.
    EXPECT_EQ(mom->IsDataAvailable(nullptr, &flag), com::E_NOTIMPL);
    EXPECT_EQ(mom->GetDiskSpace(none, -1, com::VARIANT_FALSE, &space), com::E_NOTIMPL);
    EXPECT_EQ(mom->GetUnitMask(&mask), com::E_NOTIMPL);
    EXPECT_EQ(mom->CreateChild(none, nullptr, -1, 0), com::E_NOTIMPL);
}

TEST_F(InetMomIOTest, OnlyRasterLoadsWithARasterKindAndABaseURLAreSent) {
    auto io = source(map.base());
    // Two separate reasons to refuse: the first three rows ask for something other than raster
    // data, the last two ask for it with NoRaster. AllData itself is accepted when a raster kind
    // is given, as the first test shows.
    struct Case {
        CMomIO::MapDataType type;
        CMomIO::RasterDataType raster;
    } refused[] = {{CMomIO::FigureData, CMomIO::DefaultRaster},
                   {CMomIO::MarkData, CMomIO::DefaultRaster},
                   {CMomIO::NoteData, CMomIO::Raster1},
                   {CMomIO::RasterLayer, CMomIO::NoRaster},
                   {CMomIO::AllData, CMomIO::NoRaster}};
    for (const Case& c : refused) { EXPECT_EQ(io->Load(c.type, c.raster, kTokyoX, kTokyoY, kLevel9Scale), nullptr); }
    auto empty = source("");
    EXPECT_EQ(empty->Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyoX, kTokyoY, kLevel9Scale), nullptr);
    // A null result alone could also come from a failed answer; the count shows that nothing was
    // sent.
    EXPECT_EQ(map.server.requestCount(), 0u);

    // Raster class 1 is asked the same way and labels its set so.
    SetHolder held(io->Load(CMomIO::RasterLayer, CMomIO::Raster1, kTokyoX, kTokyoY, kLevel9Scale));
    ASSERT_NE(held.set, nullptr);
    EXPECT_EQ(held.set->m_eRasterType, CMomIO::Raster1);
}

TEST_F(InetMomIOTest, TheSetTakesTheScaleOfTheLevel) {
    auto io = source(map.base());
    // 1:20,000 is served by level 8 (1:25,000).
    SetHolder held = load(*io, kTokyoX, kTokyoY, 20000);
    ASSERT_NE(held.set, nullptr);
    EXPECT_TRUE(map.server.requests()[0].target.find("&ZM=8&") != std::string::npos);
    EXPECT_EQ(held.set->m_nUpperScale, 25000);
    EXPECT_EQ(held.set->m_nLowerScale, 12500);
    // The origin is worked out at 25000, not at the 20000 asked for, since the grid of the level's
    // own scale decides where the picture lies.
    const CMomLometricPoint origin = io->GetMapUnitOrg(kTokyoX, kTokyoY, 25000);
    EXPECT_EQ(held.set->GetRect()->GetAnchor()->GetLometricX(25000), origin.x);
}

TEST_F(InetMomIOTest, FailedAnswersFailOnlyTheirRequest) {
    auto io = source(map.base());
    // One byte over the limit, the smallest body that must be refused; the next test takes one of
    // exactly the limit.
    std::string big(CInetMomIO::kMaxAnswer + 1, 'x');
    const std::string garbage = "GIF89a this is not a picture";
    // A few KB that decode to a picture of four megapixels.
    std::string huge;
    {
        // A single-colour image compresses very well. The assertion below makes sure that it
        // passes the byte limit, so that only its dimensions can get it refused.
        QImage image(2000, 2000, QImage::Format_Mono);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        ASSERT_LT(static_cast<size_t>(bytes.size()), CInetMomIO::kMaxAnswer);
        huge = bytes.toStdString();
    }
    // A small picture on a logical screen of 16 by 4,000: decoded, it takes the screen's size.
    std::string tall = torvek_testing::gifPicture(16, 12, [](int x, int) { return x % 4; });
    // The screen height sits in bytes 8 and 9, after the 6-byte signature and the 2-byte width,
    // low byte first: 4000 is 0x0FA0, so 0xA0 and then 0x0F. The image's own descriptor keeps
    // saying 16 by 12.
    tall[8] = static_cast<char>(4000 & 0xFF);
    tall[9] = static_cast<char>(4000 >> 8);
    // The 500 carries a valid picture, so its status must be what fails it. The two oversized
    // bodies differ in whether the length is announced: without it the excess shows only while the
    // body arrives.
    struct Case {
        const char* what;
        HttpResponse response;
    } cases[] = {
        {"not found", HttpResponse{404, {}, "missing"}},
        {"server error", HttpResponse{500, {}, mapPicture()}},
        {"empty answer", HttpResponse{200, {}, ""}},
        {"not a picture", HttpResponse{200, {}, garbage}},
        {"picture far larger than asked", HttpResponse{200, {}, huge}},
        {"GIF screen far larger than its image", HttpResponse{200, {}, tall}},
        {"too large, length given", HttpResponse{200, {}, big}},
        {"too large, no length", HttpResponse{200, {}, big, false}},
        {"redirect loop", HttpResponse{302, {{"Location", ""}}, ""}},
    };
    // Each failure is followed by a normal load from the same source, which must succeed: no
    // failure may leave the source or its session unusable.
    for (const Case& c : cases) {
        const HttpResponse response = c.response;
        map.answerWith([response](const HttpRequest& r) {
            HttpResponse answer = response;
            // The redirect case alone has a Location header. Its target is known only when the
            // request arrives, so it is filled in here, and the client goes round until its limit
            // of redirects ends it.
            for (auto& [name, value] : answer.headers)
                if (name == "Location") value = r.target;  // sent back where it came from
            return answer;
        });
        SetHolder failed = load(*io);
        EXPECT_EQ(failed.set, nullptr) << c.what;
        EXPECT_FALSE(io->IsStopped()) << c.what;
        map.answerWith({});
        SetHolder next = load(*io);
        EXPECT_NE(next.set, nullptr) << "after " << c.what;
    }
}

TEST_F(InetMomIOTest, AnAnswerOfExactlyTheLimitAndARedirectAreTaken) {
    auto io = source(map.base());
    // A picture padded to the limit (bytes after a GIF's trailer are ignored by readers).
    std::string full = mapPicture();
    // Padded to exactly kMaxAnswer and sent without a length, so the bytes are counted as they
    // arrive; the limit itself must still be accepted.
    full.resize(CInetMomIO::kMaxAnswer, '\0');
    map.answerWith([full](const HttpRequest&) { return HttpResponse{200, {}, full, false}; });
    SetHolder exact = load(*io);
    EXPECT_NE(exact.set, nullptr);

    map.answerWith([](const HttpRequest& r) {
        // The prefix tells the second request from the first; without this check the redirect
        // would never end.
        if (r.target.rfind("/moved", 0) == 0) return picture();
        return HttpResponse{302, {{"Location", "/moved" + r.target}}, ""};
    });
    SetHolder moved = load(*io);
    EXPECT_NE(moved.set, nullptr);
    // Both requests went through problemsOf, so the Referer and the other lines were sent again
    // after the redirect.
    EXPECT_TRUE(map.problems().empty());
}

TEST_F(InetMomIOTest, AServerThatDoesNotAnswerFailsThatCallOnly) {
    auto io = source(map.base());
    // The bound for the whole exchange is shorter than the one for connecting, so it is the 400
    // milliseconds that end this request.
    io->SetTimeouts({std::chrono::milliseconds(500), std::chrono::milliseconds(400)});
    map.answerWith([](const HttpRequest&) {
        HttpResponse r;
        r.hang = true;
        return r;
    });
    const auto start = std::chrono::steady_clock::now();
    SetHolder silent = load(*io);
    EXPECT_EQ(silent.set, nullptr);
    // Far above the 400 milliseconds, so a slow machine does not fail the test, yet low enough to
    // catch a load that ignores its bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // the bound ended it
    EXPECT_FALSE(io->IsStopped());

    map.answerWith({});
    SetHolder next = load(*io);
    EXPECT_NE(next.set, nullptr);
}

TEST_F(InetMomIOTest, NoServerAtAllFailsThatCallOnly) {
    std::string base;
    {
        // The server lives only in this block. Its port was really in use and is given up at the
        // closing brace, so the load meets an address where nothing listens.
        TestHttpServer gone([](const HttpRequest&) { return picture(); });
        base = gone.origin() + kScript;
    }
    auto io = source(base);
    SetHolder none = load(*io);
    EXPECT_EQ(none.set, nullptr);
    EXPECT_FALSE(io->IsStopped());
    // The session was opened although no server answered, and NowUsing reflects that; in the next
    // test, where no session exists, it stays false.
    EXPECT_TRUE(io->NowUsing());
}

// Stands in for a client library that gives no session, the case in which CInetMomSession::Open
// returns null, and counts how often the source tries.
class SessionlessInetMomIO : public CInetMomIO {
public:
    int opened = 0;

protected:
    std::unique_ptr<CInetMomSession> OpenSession() override {
        ++opened;
        return nullptr;
    }
};

TEST_F(InetMomIOTest, ASessionThatCannotBeOpenedStopsTheSource) {
    auto io = com::Ptr<SessionlessInetMomIO>::adopt(new SessionlessInetMomIO());
    io->Init(map.base().c_str());
    SetHolder first = load(*io);
    EXPECT_EQ(first.set, nullptr);
    EXPECT_TRUE(io->IsStopped());
    EXPECT_FALSE(io->NowUsing());
    SetHolder second = load(*io);
    EXPECT_EQ(second.set, nullptr);
    // The second load returned without trying to open a session again: a stopped source stays
    // stopped.
    EXPECT_EQ(io->opened, 1);
    EXPECT_EQ(map.server.requestCount(), 0u);
}

TEST_F(InetMomIOTest, OnlyHttpAndHttpsAreSpokenAndHttpsIsNotDowngraded) {
    // The address is the test server's own, so an ftp client that did connect would leave a trace
    // there; the checks below find neither a request nor a foreign greeting.
    auto ftp = source("ftp://127.0.0.1:" + std::to_string(map.server.port()) + "/map.cgi");
    SetHolder none = load(*ftp);
    EXPECT_EQ(none.set, nullptr);
    auto file = source("file:///etc/passwd");
    SetHolder local = load(*file);
    EXPECT_EQ(local.set, nullptr);
    EXPECT_EQ(map.server.requestCount(), 0u);
    EXPECT_TRUE(map.server.foreignGreetings().empty());

    // https to a server that speaks plain HTTP: the client opens with a TLS greeting and fails.
    auto secure = source("https://127.0.0.1:" + std::to_string(map.server.port()) + kScript);
    SetHolder refused = load(*secure);
    EXPECT_EQ(refused.set, nullptr);
    EXPECT_FALSE(secure->IsStopped());
    // A client that fell back to plain HTTP after the failed handshake would be counted here.
    EXPECT_EQ(map.server.requestCount(), 0u);
    const auto greetings = map.server.foreignGreetings();
    ASSERT_EQ(greetings.size(), 1u);
    ASSERT_FALSE(greetings[0].empty());
    EXPECT_EQ(static_cast<uint8_t>(greetings[0][0]), 0x16);  // a TLS handshake record
}

TEST_F(InetMomIOTest, AURLBeyondTheLimitIsRefusedNotCut) {
    // The padding makes the base exactly 20 characters shorter than kMaxUrl, so the base alone
    // fits and only the added query goes past the limit.
    const std::string prefix = map.base() + "?pad=";
    // The coordinate part of the URL takes well over 40 bytes; a base this long cannot fit.
    auto io = source(prefix + std::string(CInetMomIO::kMaxUrl - prefix.size() - 20, 'a'));
    EXPECT_FALSE(io->RequestURL(kTokyoX, kTokyoY, kLevel9Scale));
    SetHolder none = load(*io);
    EXPECT_EQ(none.set, nullptr);
    EXPECT_EQ(map.server.requestCount(), 0u);
    EXPECT_FALSE(io->IsStopped());

    auto fits = source(map.base());
    const auto url = fits->RequestURL(kTokyoX, kTokyoY, kLevel9Scale);
    ASSERT_TRUE(url);
    // Strictly below the limit, which leaves room for a terminating zero.
    EXPECT_LT(url->size(), CInetMomIO::kMaxUrl);
}

// A map server behind a login: Basic, user "reader", password "s3cret!", realm "maps".
class LoginTest : public InetMomIOTest {
protected:
    static constexpr const char* kGood = "Basic cmVhZGVyOnMzY3JldCE=";  // reader:s3cret!

    void SetUp() override {
        InetMomIOTest::SetUp();
        // The server compares the whole header value, so it needs no Base64 decoder. MapServer
        // checks the usual request lines before this runs, so the rounds of a login must carry
        // them as well.
        map.answerWith([](const HttpRequest& r) {
            if (r.value("Authorization") == std::optional<std::string>(kGood)) return picture();
            return HttpResponse{401, {{"WWW-Authenticate", "Basic realm=\"maps\""}}, "login"};
        });
    }

    // Shared between the test and the installed prompt, so a test can read what was asked and
    // change the password or the answers between two loads.
    struct Prompt {
        std::vector<InetCredentialRequest> asked;
        std::vector<InetCredentialAnswer> answers;  // the last one repeats
        std::string password = "s3cret!";
    };

    void install(std::shared_ptr<Prompt> p) {
        CInetMomIO::SetCredentialPrompt(
            [p](const InetCredentialRequest& request, std::string& user, InetSecret& password) {
                p->asked.push_back(request);
                user = "reader";
                password.assign(p->password);
                // The request was just added, so asked is at least 1. With three answers the first
                // question takes index 0 and the fifth takes index 2. answers must hold at least
                // one entry, or the subtraction would wrap around.
                const size_t i = std::min(p->asked.size(), p->answers.size()) - 1;
                // A bound of its own, so that a source asking forever cannot hang the test.
                if (p->asked.size() > 10) return InetCredentialAnswer::Cancel;
                return p->answers[i];
            });
    }
};

TEST_F(LoginTest, CancellingTheLoginStopsTheSourceForGood) {
    auto prompt = std::make_shared<Prompt>();
    prompt->answers = {InetCredentialAnswer::Cancel};
    install(prompt);
    auto io = source(map.base());
    SetHolder first = load(*io);
    EXPECT_EQ(first.set, nullptr);
    EXPECT_TRUE(io->IsStopped());
    ASSERT_EQ(prompt->asked.size(), 1u);
    // The one request is the round without credentials that the server met with a 401; cancelling
    // the prompt sends nothing more.
    const size_t sent = map.server.requestCount();
    EXPECT_EQ(sent, 1u);

    SetHolder second = load(*io);
    EXPECT_EQ(second.set, nullptr);
    EXPECT_EQ(map.server.requestCount(), sent);  // no further request from this object
    EXPECT_EQ(prompt->asked.size(), 1u);
}

TEST_F(LoginTest, ALoginIsAskedOnceAndServesTheLaterRequests) {
    auto prompt = std::make_shared<Prompt>();
    // Retry means that the request is to be sent again with the name and password the prompt
    // filled in.
    prompt->answers = {InetCredentialAnswer::Retry};
    install(prompt);
    auto io = source(map.base());
    SetHolder first = load(*io);
    ASSERT_NE(first.set, nullptr);
    ASSERT_EQ(prompt->asked.size(), 1u);
    // The prompt is told host and port but not the rest of the URL, and the realm comes from the
    // server's challenge.
    EXPECT_EQ(prompt->asked[0].server, "127.0.0.1:" + std::to_string(map.server.port()));
    EXPECT_EQ(prompt->asked[0].realm, "maps");
    EXPECT_FALSE(prompt->asked[0].secure);
    EXPECT_EQ(prompt->asked[0].attempt, 1);

    SetHolder second = load(*io, kTokyoX + 20000);
    ASSERT_NE(second.set, nullptr);
    // The second load asks for another point and the server demands the login for it too, so the
    // credentials must have been kept from the first.
    EXPECT_EQ(prompt->asked.size(), 1u);
    EXPECT_TRUE(map.problems().empty());
    // The password travels only in the Authorization line, never in the request's target.
    for (const HttpRequest& r : map.server.requests()) {
        EXPECT_EQ(r.target.find("s3cret"), std::string::npos);
    }
}

TEST_F(LoginTest, AWrongPasswordIsAskedAgainUntilTheUserAnswersOtherwise) {
    auto prompt = std::make_shared<Prompt>();
    prompt->password = "wrong";
    // The wrong password is refused after the first and second question, and the third answer ends
    // the request. The attempt numbers 1, 2 and 3 show that the count runs on within one load.
    prompt->answers = {InetCredentialAnswer::Retry, InetCredentialAnswer::Retry, InetCredentialAnswer::GiveUp};
    install(prompt);
    auto io = source(map.base());
    SetHolder given = load(*io);
    EXPECT_EQ(given.set, nullptr);
    ASSERT_EQ(prompt->asked.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prompt->asked[i].attempt, i + 1);
    }
    // Giving up fails the request only; the next one asks again and may succeed.
    EXPECT_FALSE(io->IsStopped());
    prompt->password = "s3cret!";
    prompt->answers = {InetCredentialAnswer::Retry};
    // Must be emptied, because the prompt picks its answer by the number of questions and the
    // count below expects one.
    prompt->asked.clear();
    SetHolder next = load(*io);
    EXPECT_NE(next.set, nullptr);
    EXPECT_EQ(prompt->asked.size(), 1u);
}

TEST_F(LoginTest, TheSourceServesOtherThreadsWhileThePromptIsOpen) {
    auto io = source(map.base());
    int calls = 0;
    bool nestedDone = false;
    std::future<CMomSet*> nested;  // outlives the prompt, so that a blocked Load cannot hang it
    CInetMomIO::SetCredentialPrompt([&](const InetCredentialRequest&, std::string& user, InetSecret& password) {
        // The first call belongs to the outer load and the second to the load started below, which
        // arrives while the first prompt is still open.
        if (calls++ > 0) return InetCredentialAnswer::GiveUp;  // the other thread's own login
        // As a host whose GUI thread loads another unit while it shows the question.
        nested = std::async(std::launch::async, [&] {
            return io->Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyoX + 20000, kTokyoY, kLevel9Scale);
        });
        // Were the source to hold a lock while it prompts, the inner load could not finish before
        // this prompt returns; the wait would then time out and leave nestedDone false instead of
        // hanging.
        nestedDone = nested.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        user = "reader";
        password.assign("s3cret!");
        return InetCredentialAnswer::Retry;
    });
    SetHolder held = load(*io);
    EXPECT_NE(held.set, nullptr);
    EXPECT_TRUE(nestedDone);
    SetHolder other(nested.get());
    EXPECT_EQ(other.set, nullptr);  // it gave up its own login
    // Two prompts in all: each load asked for itself, and giving up in one did not end the login
    // of the other.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(io->IsStopped());
}

TEST_F(LoginTest, WithoutAPromptALoginFailsOnlyThatRequest) {
    // SetUp left the prompt empty. The 401 then fails the load after a single request but, unlike
    // a cancelled prompt, does not stop the source.
    auto io = source(map.base());
    SetHolder none = load(*io);
    EXPECT_EQ(none.set, nullptr);
    EXPECT_FALSE(io->IsStopped());
    EXPECT_EQ(map.server.requestCount(), 1u);
}

TEST(InetSecretTest, ASecretMovesAndClearsWithoutCopies) {
    InetSecret a("pw-1");
    InetSecret b(std::move(a));
    // The standard leaves a moved-from string in an unspecified state; that it is empty here comes
    // from the wipe in InetSecret's move constructor.
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.reveal(), "pw-1");
    b.assign("pw-2");
    EXPECT_EQ(b.reveal(), "pw-2");
    b.clear();
    EXPECT_TRUE(b.empty());
}

}  // namespace
