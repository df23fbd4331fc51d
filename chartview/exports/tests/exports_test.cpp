/*
 * Exercises the module the way a host does: it is loaded by file name, each function is looked up
 * by its exported name and cast to its signature, and the answers are compared. The object block
 * tests write records with CTKObjectBlock, copy out the bytes, pass them to LoadTorvek2ObjectBlock
 * and read the resulting spots back through their dispatch properties. Home position, route memory
 * and fonts are module-wide and may outlive a single test, so the tests of home and memory read
 * the current value first instead of assuming a default.
 */
#include "chartview/chartview_ids.h"
#include "chartview/exports/chartview_exports.h"
#include "geostore/records/object_block.h"
#include "geostore/records/route_block.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/module_names.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <vector>

namespace {

using com::Variant;

// The module as hosts load it: by its Windows file name, never linked.
struct Module {
    // A failed load leaves the handle null; tests that assert on it stop before looking up any
    // name.
    Module() { handle = com::loadModuleByName("ChartView32.ocx"); }
    // Functions and objects obtained from the module must not be used after this. Tests therefore
    // declare the Module first: locals are destroyed in reverse order, so their COM pointers are
    // released while the code behind them is still loaded.
    ~Module() {
        if (handle) dlclose(handle);
    }
    // F has to match the exported signature exactly, because the cast checks nothing. An unknown
    // name yields a null pointer.
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* handle = nullptr;
};

// Lookup goes by the file name alone: letter case and a leading Windows directory make no
// difference, but another stem or another extension is not accepted.
TEST(ModuleNames, TheWindowsNameFindsTheBuiltModuleWithoutRegardToCase) {
    auto path = com::modulePathOfName("ChartView32.ocx");
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("ChartView32"), std::string::npos);
    EXPECT_EQ(com::modulePathOfName("CHARTVIEW32.OCX"), path);
    EXPECT_EQ(com::modulePathOfName("C:\\Program Files\\Torvek\\chartview32.ocx"), path);
    EXPECT_FALSE(com::modulePathOfName("ChartView31.ocx"));
    EXPECT_FALSE(com::modulePathOfName("ChartView32.dll"));
    EXPECT_FALSE(com::modulePathOfName(""));
    EXPECT_EQ(com::loadModuleByName("Unknown.ocx"), nullptr);
}

// Ties the name table to the built module: a function that is renamed or no longer exported fails
// here, with its name in the message.
TEST(Exports, AllSixteenNamesResolve) {
    Module m;
    ASSERT_NE(m.handle, nullptr) << dlerror();
    for (const char* name : chartview::kExportNames) EXPECT_NE(dlsym(m.handle, name), nullptr) << name;
}

TEST(Exports, SettingHomeAnswersThePreviousValue) {
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto setLon = m.get<chartview::SetHomeFn>("SetHomeLongitude");
    auto setLat = m.get<chartview::SetHomeFn>("SetHomeLatitude");
    auto getLon = m.get<int32_t (*)()>("GetHomeLongitude");
    auto getLat = m.get<int32_t (*)()>("GetHomeLatitude");
    const int32_t lon0 = getLon(), lat0 = getLat();
    // Each setter call is checked against the value the one before it left: the longitude goes
    // from lon0 to 503884800 to -1. The setters store what they are given without a range check,
    // which is why -1 and 7 come back unchanged.
    EXPECT_EQ(setLon(503884800), lon0);
    EXPECT_EQ(setLat(128592000), lat0);
    EXPECT_EQ(setLon(-1), 503884800);
    EXPECT_EQ(setLat(7), 128592000);
    EXPECT_EQ(getLon(), -1);
    EXPECT_EQ(getLat(), 7);

    auto setMemory = m.get<int32_t (*)(int32_t)>("SetRouteMemorySize");
    auto getMemory = m.get<int32_t (*)()>("GetRouteMemorySize");
    const int32_t memory = getMemory();
    EXPECT_GT(memory, 0);
    // 1 << 20 is 1048576 bytes, well above the 64 KB minimum, so it is accepted. The refused 0
    // still answers the current size, which is how the next line sees 1 << 20.
    EXPECT_EQ(setMemory(1 << 20), memory);
    EXPECT_EQ(setMemory(0), 1 << 20);  // refused, kept
    EXPECT_EQ(getMemory(), 1 << 20);

    auto calc = m.get<double (*)(const com::VARIANT*, int32_t)>("CalcDistance");
    EXPECT_EQ(calc(nullptr, 12500), 0.0);
    EXPECT_EQ(m.get<com::IDispatch* (*)(const char*)>("LoadSpotFromFile")("x.spt"), nullptr);
    // Only shows that the call goes through: the getter for this value is not exported, so nothing
    // can be read back by name.
    m.get<chartview::SetHostFn>("SetHost")(1);
}

TEST(Exports, TheDefaultTextFontIsOneObjectAcrossCalls) {
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto get = m.get<chartview::GetFontFn>("GetDefaultTextFont");
    // Each call hands out a reference of its own. Writing it through put() lets the Ptr own it and
    // release it at the end of the test.
    com::Ptr<com::IUnknown> a, b;
    *a.put() = get();
    *b.put() = get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    // Changes made on it are what later calls see.
    com::Ptr<com::IDispatch> font = a.query<com::IDispatch>();
    ASSERT_TRUE(font);
    // Properties are set by name, as a script host would do it. Bold shows up as weight 700 in the
    // description read back below.
    com::putProperty(font.get(), com::dispidOf(font.get(), "Bold"), true);
    com::putProperty(font.get(), com::dispidOf(font.get(), "Name"), "ＭＳ ゴシック");
    com::Ptr<com::IUnknown> c;
    *c.put() = get();
    EXPECT_EQ(com::fontDescriptionOf(c.query<com::IDispatch>().get()).name, "ＭＳ ゴシック");
    EXPECT_EQ(com::fontDescriptionOf(c.query<com::IDispatch>().get()).weight, 700);

    // Set replaces it by a copy of the font given.
    auto set = m.get<void (*)(com::IUnknown*)>("SetDefaultTextFont");
    com::FontDescription big;
    // 20 points in the ten-thousandths of CY.
    big.size = com::CY{200000};
    com::Ptr<com::IFontDisp> given = com::createFont(big);
    set(given.get());
    com::Ptr<com::IUnknown> d;
    *d.put() = get();
    // A different object with the same size proves a copy was taken, so later changes to the given
    // font do not reach the module's default.
    EXPECT_NE(d.get(), static_cast<com::IUnknown*>(given.get()));
    EXPECT_EQ(com::fontDescriptionOf(d.query<com::IDispatch>().get()).size.int64, 200000);
}

// Object blocks made by GeoStore's writer.
struct BlockCase {
    const char* name;
    // Adds the case's records to a fresh block.
    std::function<void(CTKObjectBlock&)> fill;
    std::vector<int32_t> types;  // the spots' Type, in order; empty: VT_EMPTY
};

// Cases use either the first two points or all three.
const CTKPoint256 kLine[] = {{100, 200}, {300, 400}, {500, 200}};

// A separate copy of the written bytes, so tests can shorten or damage it while the block stays
// intact.
std::vector<uint8_t> bytesOf(const CTKObjectBlock& block) {
    const uint8_t* p = block.GetBuffer();
    return std::vector<uint8_t>(p, p + block.GetSize());
}

TEST(Exports, ObjectBlocksBecomeSpots) {
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto load = m.get<chartview::LoadTorvek2ObjectBlockFn>("LoadTorvek2ObjectBlock");
    ASSERT_NE(load, nullptr);

    // Built outside the table because the route case captures it by reference; it has to live
    // until the loop below has run.
    CTKRouteBlock256 route;
    {
        CTKRouteNode256 nodes[3];
        for (int i = 0; i < 3; ++i) {
            nodes[i] = kLine[i];
            nodes[i].SetIsNode(1);
        }
        ASSERT_TRUE(route.StoreNodes(3, nodes));
    }
    const std::vector<BlockCase> cases = {
        {"rectangle", [](auto& b) { b.AddRectangle(CTKRectangle256({10, 90}, {50, 20})); }, {chartview::lumvixObjectRectangle}},
        {"ellipse", [](auto& b) { b.AddEllipse(CTKEllipse256(CTKRectangle256({10, 90}, {50, 20}))); }, {chartview::lumvixObjectEllipse}},
        {"polyline", [](auto& b) { b.AddPolyline(kLine, 3); }, {chartview::lumvixObjectPolyline}},
        {"polygon", [](auto& b) { b.AddPolygon(kLine, 3); }, {chartview::lumvixObjectPolygon}},
        {"point set", [](auto& b) { b.AddPolypoints(kLine, 3, 0); }, {chartview::lumvixObjectPolypoints}},
        {"route", [&](auto& b) { b.AddRouteBlock(route); }, {chartview::lumvixObjectRoute}},
        {"text",
         [](auto& b) {
             CTKObject text(0x8000);
             text.SetRect(1000, 2000, 1000, 2000);
             text.SetText("abc", 0x41, 12, "", 3);
             b.AddList(text);
         },
         {chartview::lumvixObjectTextWithoutArrow}},
        {"mixed in order",
         [](auto& b) {
             // Two points are enough for a polyline, unlike the polygon of two further down, which
             // gives no spot.
             b.AddPolyline(kLine, 2);
             b.AddRectangle(CTKRectangle256({1, 2}, {3, 4}));
             b.AddPolypoints(kLine, 3, 0);
         },
         {chartview::lumvixObjectPolyline, chartview::lumvixObjectRectangle, chartview::lumvixObjectPolypoints}},
        {"empty block", [](auto&) {}, {}},
        // A polygon of two points has no spot; the records around it still convert.
        {"polygon too small",
         [](auto& b) {
             b.AddPolygon(kLine, 2);
             b.AddEllipse(CTKEllipse256(CTKRectangle256({10, 90}, {50, 20})));
         },
         {chartview::lumvixObjectEllipse}},
        {"bitmap", [](auto& b) { b.AddRectangle(CTKRectangle256({1, 2}, {3, 4})); b.AddBitmap("BM", 1, 2); }, {}},
        {"information", [](auto& b) { b.AddInformation("info", 4); }, {}},
    };
    for (const BlockCase& c : cases) {
        CTKObjectBlock block(0x8000);
        SCOPED_TRACE(c.name);
        c.fill(block);
        auto bytes = bytesOf(block);
        // The returned VARIANT is stored in a Variant so that its destructor frees the array,
        // which belongs to the caller.
        Variant result;
        *static_cast<com::VARIANT*>(&result) = load(bytes.data(), bytes.size());
        if (c.types.empty()) {
            EXPECT_EQ(result.type(), com::VT_EMPTY) << c.name;
            continue;
        }
        // Has to stop the test on a mismatch, because parray is only meaningful when the type says
        // array.
        ASSERT_EQ(result.type(), com::VT_ARRAY | com::VT_DISPATCH) << c.name;
        com::SafeArray array = com::SafeArray::copyOf(result.parray);
        // The count is asserted before the elements are compared, so a dropped or extra spot
        // cannot turn into reads past the end of the array.
        ASSERT_EQ(array.size(), c.types.size()) << c.name;
        for (size_t i = 0; i < c.types.size(); ++i) {
            com::Ptr<com::IDispatch> spot = array.at(static_cast<int32_t>(i)).toDispatch();
            ASSERT_TRUE(spot) << c.name;
            EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::Type).toInt32(), c.types[i]) << c.name << " " << i;
        }
    }
}

// Follows single fields of one text record into the spot: the text itself, the colour, and the
// font made from the style bits and size.
TEST(Exports, TextAndStyleFieldsCarryOver) {
    Module m;
    auto load = m.get<chartview::LoadTorvek2ObjectBlockFn>("LoadTorvek2ObjectBlock");
    CTKObjectBlock block(0x8000);
    CTKObject text(0x8000);
    text.SetRect(1000, 2000, 1000, 2000);
    text.SetForeColor(0x0000FF);
    text.SetText("abc", 0x41, 12, "", 3);
    block.AddList(text);
    auto bytes = bytesOf(block);
    Variant result;
    *static_cast<com::VARIANT*>(&result) = load(bytes.data(), bytes.size());
    ASSERT_EQ(result.type(), com::VT_ARRAY | com::VT_DISPATCH);
    com::Ptr<com::IDispatch> spot = com::SafeArray::copyOf(result.parray).at(0).toDispatch();
    EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::Text).toString(), "abc");
    // The record's one fore colour is expected in two properties, as the line colour and as the
    // text colour.
    EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::LineColor).toInt32(), 0x0000FF);
    EXPECT_EQ(com::getProperty(spot.get(), chartview::spot::TextColor).toInt32(), 0x0000FF);
    com::Ptr<com::IDispatch> font = com::getProperty(spot.get(), chartview::spot::TextFont).toDispatch();
    com::FontDescription d = com::fontDescriptionOf(font.get());
    // Style 0x41 holds both bits that are looked at: 0x01 for italic and 0x40 for weight 700. Size
    // 12 times 10000 gives the 120000 below.
    EXPECT_TRUE(d.italic);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.size.int64, 120000);
}

TEST(Exports, DamagedBlocksGiveNothing) {
    Module m;
    auto load = m.get<chartview::LoadTorvek2ObjectBlockFn>("LoadTorvek2ObjectBlock");
    CTKObjectBlock block(0x8000);
    block.AddPolyline(kLine, 3);
    block.AddRectangle(CTKRectangle256({1, 2}, {3, 4}));
    auto bytes = bytesOf(block);
    // The cuts range from no bytes at all to a block that lacks just its last byte. Even that one
    // must give nothing, although the first record may still be complete.
    for (size_t cut : {size_t{0}, size_t{10}, size_t{64}, bytes.size() / 2, bytes.size() - 1}) {
        Variant result;
        *static_cast<com::VARIANT*>(&result) = load(bytes.data(), cut);
        EXPECT_EQ(result.type(), com::VT_EMPTY) << cut;
    }
    // Unit-relative positions cannot be placed without their unit.
    {
        CTKObjectBlock relative(0);
        relative.AddRectangle(CTKRectangle256({1, 2}, {3, 4}));
        auto rel = bytesOf(relative);
        Variant r;
        *static_cast<com::VARIANT*>(&r) = load(rel.data(), rel.size());
        EXPECT_EQ(r.type(), com::VT_EMPTY);
    }
    // A record size pointing past the bytes.
    auto damaged = bytes;
    // The table gives the first record's offset from the start of the block. The byte changed lies
    // in that record's size field and makes it claim far more than the block holds.
    const uint32_t first = block.OffsetTable(0);
    damaged[first + 8] = 0x7F;
    Variant result;
    *static_cast<com::VARIANT*>(&result) = load(damaged.data(), damaged.size());
    EXPECT_EQ(result.type(), com::VT_EMPTY);
    *static_cast<com::VARIANT*>(&result) = load(nullptr, 100);
    // A null pointer is refused even with a nonzero length. Overwriting result without clearing it
    // loses nothing, as it was just shown to be VT_EMPTY.
    EXPECT_EQ(result.type(), com::VT_EMPTY);
}

}  // namespace
