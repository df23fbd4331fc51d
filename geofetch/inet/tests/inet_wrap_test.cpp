// The internet source behind the installed-sources wrapper: a registry entry of type 2 beside a
// map folder, the wrapper's Referer, and which source answers the raster and figure layers.
#include "geofetch/inet/inet_mom_io.h"
#include "geofetch/inet/tests/gif_writer.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geofetch/wrap/tests/wrap_fixture.h"
#include "geostore/model/mom_object.h"
#include "geostore/model/mom_set.h"
#include "geostore/records/object_block.h"
#include "geostore/records/tk_object.h"
#include "geostore/shapes/bitmap.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/http/test_http_server.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace wrap_testing;
using torvek_testing::installMap;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestHttpServer;

constexpr const char* kWrapReferer = "http://torvek.test/map/";

class InternetEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // Image plugins are made on the main thread first (see the source's own tests).
        ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(picture())).isNull());
    }
    static const std::string& picture() {
        static const std::string gif = torvek_testing::gifPicture(320, 240, [](int x, int y) { return (x + y) % 4; });
        return gif;
    }

    void SetUp() override {
        CMomIOWrap::ResetOldSettingsCounter();
        CMomIOWrap::SetReferer(nullptr);
        maps = writeMapFolder(torvek_testing::dataRoot() / "maps" / "disc");
    }
    void TearDown() override { CMomIOWrap::SetReferer(nullptr); }

    TestHttpServer server{[](const HttpRequest&) { return HttpResponse{200, {}, picture()}; }};
    fs::path maps;
};

TEST_F(InternetEntry, ATypeTwoEntryIsAnInternetSourceOfThePathAsItIs) {
    const std::string base = server.origin() + "/map.cgi";
    installMap(0, 1, maps.string());
    installMap(1, 2, base);
    installMap(2, 2, "http://maps.test/cgi\\");  // no separator is added or taken away
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());  // the disc opened; the internet sources have no Referer yet
    const std::vector<CMomIO*> sources = wrap.GetSources();
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_NE(dynamic_cast<CTK2MomIO*>(sources[0]), nullptr);
    auto* inet = dynamic_cast<CInetMomIO*>(sources[1]);
    auto* other = dynamic_cast<CInetMomIO*>(sources[2]);
    ASSERT_TRUE(inet && other);
    EXPECT_EQ(std::string(inet->GetPathName()), base);
    EXPECT_EQ(std::string(other->GetPathName()), "http://maps.test/cgi\\");
    EXPECT_STREQ(wrap.GetTitle(), "Test mapTorvek on Page" "Torvek on Page");

    // Without a Referer the internet sources have no level: the disc alone answers, no request.
    const uint32_t disc = sources[0]->GetExistScale(kTokyo.x, kTokyo.y);
    EXPECT_NE(disc & kLevel9, 0u);
    EXPECT_EQ(wrap.GetExistScale(kTokyo.x, kTokyo.y), disc);
    auto raster = SetPtr::adopt(wrap.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, 12500));
    EXPECT_EQ(server.requestCount(), 0u);

    // The automation list shows the internet source's IMomIO.
    const com::Variant list = wrap.GetCurrentMaps();
    ASSERT_EQ(list.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    const auto items = com::SafeArray::copyOf(list.parray);
    ASSERT_EQ(items.size(), 3u);
    com::Ptr<IMomIO> mom;
    com::Ptr<com::IUnknown> second = items.at(1).toUnknown();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->QueryInterface(IID_IMomIO, mom.putVoid()), com::S_OK);
    int32_t type = 0;
    ASSERT_EQ(mom->GetDataType(&type), com::S_OK);
    EXPECT_EQ(type, momioTorvekOnPage);
}

TEST_F(InternetEntry, TheWrappersRefererOpensTheServerForRasterWhileTheDiscKeepsTheFigures) {
    installMap(0, 1, maps.string());
    installMap(3, 2, server.origin() + "/map.cgi");
    CMomIOWrap::SetReferer(kWrapReferer);
    EXPECT_EQ(CInetMomIO::GetReferer(), kWrapReferer);
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    const std::vector<CMomIO*> sources = wrap.GetSources();
    ASSERT_EQ(sources.size(), 2u);
    const uint32_t disc = sources[0]->GetExistScale(kTokyo.x, kTokyo.y);
    EXPECT_EQ(wrap.GetExistScale(kTokyo.x, kTokyo.y), disc | 0x3FF40000u);
    EXPECT_EQ(disc & 0x40000u, 0u);  // level 0 comes from the server alone

    CMomIOWrap::Position hint = 0;
    auto figures = SetPtr::adopt(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, kTokyo.x, kTokyo.y, 12500, &hint));
    ASSERT_TRUE(figures);
    EXPECT_EQ(wrap.GetAt(hint), sources[0]);
    EXPECT_EQ(server.requestCount(), 0u);

    // The disc has no raster: the first pass passes it by for the internet source.
    auto raster = SetPtr::adopt(wrap.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, 12500, &hint));
    ASSERT_TRUE(raster);
    EXPECT_EQ(wrap.GetAt(hint), sources[1]);
    ASSERT_EQ(raster->GetCount(), 1);
    EXPECT_NE(dynamic_cast<CMomBitmapHandler*>(raster->GetAt(0)), nullptr);
    ASSERT_EQ(server.requestCount(), 1u);
    const HttpRequest request = server.requests()[0];
    EXPECT_EQ(request.value("Referer"), std::optional<std::string>(kWrapReferer));
    auto* inet = dynamic_cast<CInetMomIO*>(sources[1]);
    ASSERT_NE(inet, nullptr);
    EXPECT_EQ(server.origin() + request.target, inet->RequestURL(kTokyo.x, kTokyo.y, 12500));
    EXPECT_TRUE(request.target.ends_with("&ZM=9&SZ=320,240&OPT=f000")) << request.target;

    // A level the disc lacks is served by the internet source alone.
    auto coarse = SetPtr::adopt(wrap.Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyo.x, kTokyo.y, 6400000, &hint));
    ASSERT_TRUE(coarse);
    EXPECT_EQ(wrap.GetAt(hint), sources[1]);
    EXPECT_TRUE(server.requests()[1].target.ends_with("&ZM=0&SZ=320,240&OPT=f000"));

    // Emptying the Referer closes every internet source again.
    CMomIOWrap::SetReferer(nullptr);
    EXPECT_EQ(CInetMomIO::GetReferer(), "");
    EXPECT_EQ(wrap.GetExistScale(kTokyo.x, kTokyo.y), disc);
}

}  // namespace
