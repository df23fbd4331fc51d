/*
 * Exercises the loading of the map control module, whose exported functions are kept in one table
 * for the whole process and called through forwarders, and the helpers that carry colour sets
 * between controls. The loader finds the module through its class registration, so the cases steer
 * it by pointing that registration at stub modules or by removing it. Because the table outlives a
 * single case, the fixture unloads it after each one. Message boxes are caught by a hook and
 * compared as text.
 */
#include "torvek/app/mapview/map_control_load_text.h"

#include "chartview/chartview_ids.h"
#include "chartview/exports/chartview_exports.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "app_testing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

using torvek::MapControlLibrary;

// Points the module name's registered server at another file (empty: removes the registration).
void registerMapModuleAs(const std::string& path) {
    com::CLSID clsid{};
    // A failed ASSERT only leaves this function, not the calling test, which is why callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid), com::S_OK)
        << "the map control module is not registered in the test's data root";
    const std::string key = "CLSID\\" + clsid.toString() + "\\InprocServer32";
    if (path.empty()) {
        // Only the server key goes. The ProgID and its class id stay, so a later call can still
        // look them up and register another path.
        ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, key), registry::ERROR_SUCCESS);
        return;
    }
    registry::Key k;
    ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, key, registry::KEY_ALL_ACCESS, k), registry::ERROR_SUCCESS);
    ASSERT_EQ(k.setString("", path), registry::ERROR_SUCCESS);
}

// Keeps the cases apart: each runs with its own message list and leaves the process-wide table
// unloaded.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook answers in place of a real box, so no case waits for a user. It captures this
        // and must be removed before the fixture goes away.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        // The unload comes first, while the hook can still catch a message it might show.
        torvek::UnloadMapControlLibrary();
        ui::setMessageBoxHook({});
    }
    // Empty means both that no function entry is set and that the module handle is null; a failed
    // load must leave neither behind.
    bool allEntriesEmpty() const {
        for (void* e : MapControlLibrary().entries)
            if (e)
                return false;
        return MapControlLibrary().module == nullptr;
    }
    std::vector<std::string> messages;
};

TEST_F(LoaderTest, LoadsOnceUnloadsAndLoadsAgain) {
    EXPECT_TRUE(allEntriesEmpty());
    ASSERT_TRUE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    void* module = MapControlLibrary().module;
    ASSERT_NE(module, nullptr);
    // Table and name list run in step: entry i must be the address the module exports under
    // kExportNames[i].
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(MapControlLibrary().entries[i], dlsym(module, chartview::kExportNames[i])) << chartview::kExportNames[i];

    // A second load loads nothing: the module answers from the table even when its file is gone.
    registerMapModuleAs("");
    EXPECT_TRUE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    EXPECT_EQ(MapControlLibrary().module, module);
    EXPECT_TRUE(messages.empty());

    EXPECT_TRUE(torvek::UnloadMapControlLibrary());
    EXPECT_TRUE(allEntriesEmpty());
    EXPECT_TRUE(torvek::UnloadMapControlLibrary());  // twice is harmless

    // Without the file a new load fails, says so and leaves the table empty...
    EXPECT_FALSE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    EXPECT_EQ(messages, std::vector<std::string>{"地図ＯＣＸのＬｏａｄＬｉｂｒａｒｙに失敗しました"});
    EXPECT_TRUE(allEntriesEmpty());
    // ...and a later call tries again.
    ASSERT_NO_FATAL_FAILURE(registerMapModuleAs(STUB_LACKING_CALC_SURFACE));
    // The failure before was not remembered, so loading works as soon as the registration names a
    // usable file. The table then holds the stub instead of the real module.
    EXPECT_TRUE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    EXPECT_NE(MapControlLibrary().module, nullptr);
}

TEST_F(LoaderTest, ForwardersCallTheModule) {
    ASSERT_NO_FATAL_FAILURE(registerMapModuleAs(STUB_LACKING_CALC_SURFACE));
    // Nothing loaded: the forwarders do nothing.
    EXPECT_EQ(torvek::MapControlSetHomeLongitude(5), 0);
    EXPECT_FALSE(torvek::MapControlGetDefaultTextFont());
    torvek::MapControlSetHost(1);

    // The name is written in other letter case than elsewhere and still leads to the registered
    // module.
    ASSERT_TRUE(torvek::LoadMapControlLibrary("chartview32.OCX", torvek::kMapControlLoadFailedText));
    // The unused export the module lacks stays empty; the rest are there.
    EXPECT_EQ(MapControlLibrary().entries[2], nullptr);
    EXPECT_NE(MapControlLibrary().entries[3], nullptr);
    // The setter returns the value it replaces: 0 at first, then 503884800 when 1 is set. The
    // latitude behaves the same way.
    EXPECT_EQ(torvek::MapControlSetHomeLongitude(503884800), 0);
    EXPECT_EQ(torvek::MapControlSetHomeLongitude(1), 503884800);
    EXPECT_EQ(torvek::MapControlSetHomeLatitude(128592000), 0);
    EXPECT_EQ(torvek::MapControlSetHomeLatitude(2), 128592000);
    torvek::MapControlSetHost(1);
    // The host setter returns nothing to check, so the stub's own export is asked what arrived.
    auto host = reinterpret_cast<int32_t (*)()>(dlsym(MapControlLibrary().module, "StubHost"));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host(), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LoaderTest, AModuleLackingACalledExportDoesNotLoad) {
    // Unlike the export missing in the stub above, this one is called by a forwarder. Its absence
    // fails the whole load, and the entries that were found are dropped as well.
    ASSERT_NO_FATAL_FAILURE(registerMapModuleAs(STUB_LACKING_SET_HOST));
    EXPECT_FALSE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    EXPECT_EQ(messages, std::vector<std::string>{"地図ＯＣＸのＬｏａｄＬｉｂｒａｒｙに失敗しました"});
    EXPECT_TRUE(allEntriesEmpty());
}

TEST_F(LoaderTest, TheRealModuleGivesItsDefaultTextFont) {
    ASSERT_TRUE(torvek::LoadMapControlLibrary("ChartView32.ocx", torvek::kMapControlLoadFailedText));
    com::Ptr<com::IUnknown> first = torvek::MapControlGetDefaultTextFont();
    com::Ptr<com::IUnknown> second = torvek::MapControlGetDefaultTextFont();
    // Checked before the comparison, which would say nothing about two null results.
    ASSERT_TRUE(first);
    EXPECT_TRUE(com::sameObject(first.get(), second.get()));
}

// ---- colour sets

// A palette as controls hand them out (the caller frees it with CoTaskMemFree).
control::LOGPALETTE* paletteOf(const std::vector<QRgb>& colours) {
    const std::size_t n = colours.size();
    // The structure already has room for one entry, so n colours need n - 1 more: three colours
    // add two. Zero is handled apart because n is unsigned and 0 - 1 would wrap to a huge size.
    auto* p = static_cast<control::LOGPALETTE*>(
        com::CoTaskMemAlloc(sizeof(control::LOGPALETTE) + (n ? n - 1 : 0) * sizeof(control::PALETTEENTRY)));
    p->palVersion = 0x300;
    p->palNumEntries = static_cast<uint16_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        p->palPalEntry[i] = {static_cast<uint8_t>(qRed(colours[i])), static_cast<uint8_t>(qGreen(colours[i])),
                             static_cast<uint8_t>(qBlue(colours[i])), 0};
    return p;
}

// Reads the entries back without freeing the palette, which stays with the caller.
std::vector<QRgb> coloursOf(const control::LOGPALETTE* p) {
    std::vector<QRgb> colours;
    for (uint16_t i = 0; i < p->palNumEntries; ++i)
        colours.push_back(qRgb(p->palPalEntry[i].peRed, p->palPalEntry[i].peGreen, p->palPalEntry[i].peBlue));
    return colours;
}

// A map control recording what it is given.
class RecordingMap : public com::Object<RecordingMap, com::IDispatch> {
public:
    void setColorSet(const com::Variant& colours) {
        calls.push_back("SetColorSet");
        // The array belongs to the caller's variant, so it is copied before its values are read.
        com::SafeArray array = com::SafeArray::copyOf(colours.parray);
        type = colours.vt;
        // Just the last colour set is kept, while calls goes on growing and shows the order.
        values.clear();
        for (uint32_t i = 0; i < array.size(); ++i) values.push_back(array.at(static_cast<int32_t>(i)).toInt32());
    }
    void refresh() { calls.push_back("Refresh"); }
    // The dispatch ids must be those of the real control, since the map is called by id through
    // IDispatch.
    static constexpr auto members =
        com::members(com::method(chartview::lumvix::SetColorSet, "SetColorSet", &RecordingMap::setColorSet),
                     com::method(chartview::lumvix::Refresh, "Refresh", &RecordingMap::refresh));
    std::vector<std::string> calls;
    std::vector<int32_t> values;
    com::VARTYPE type = com::VT_EMPTY;
};

// Offers IPersist but neither IDispatch nor IViewObject, so it serves to provoke the failure of
// both colour set helpers.
class NoDispatch : public com::Object<NoDispatch, com::IPersist> {
public:
    com::HRESULT GetClassID(com::CLSID*) override { return com::E_NOTIMPL; }
};

// A control drawing with a colour set (or none).
class PaletteControl : public com::Object<PaletteControl, control::IViewObject> {
public:
    com::HRESULT Draw(uint32_t, int32_t, QPainter*, const QRect&, const control::ContinueDraw&) override {
        return com::S_OK;
    }
    com::HRESULT GetColorSet(uint32_t aspect, int32_t index, control::LOGPALETTE** out) override {
        // Noted before the colours are looked at, so the request is recorded in the empty case
        // too.
        asked = {static_cast<int32_t>(aspect), index};
        if (colours.empty()) {
            *out = nullptr;
            // S_FALSE is a success code: having no colour set is a valid answer and not an error.
            return com::S_FALSE;
        }
        *out = paletteOf(colours);
        return com::S_OK;
    }
    std::vector<QRgb> colours;
    std::pair<int32_t, int32_t> asked{0, 0};
};

TEST_F(LoaderTest, PalettesGoToTheMapAsPaletteRelativeColours) {
    struct Case {
        std::vector<QRgb> colours;
        std::vector<int32_t> expected;
    };
    // Each colour becomes a 2 in the top byte, then blue, green and red. So 0x11, 0x22, 0x33 turns
    // into 0x02332211 and pure red into 0x020000FF. An empty palette still sends an empty array.
    const Case cases[] = {
        {{}, {}},
        {{qRgb(0x11, 0x22, 0x33), qRgb(255, 0, 0), qRgb(0, 0, 255)}, {0x02332211, 0x020000FF, 0x02FF0000}},
    };
    for (const Case& c : cases) {
        com::Ptr<RecordingMap> map = com::make<RecordingMap>();
        control::LOGPALETTE* palette = paletteOf(c.colours);
        EXPECT_TRUE(torvek::SetMapColorSet(map.get(), palette));
        // The palette can go before the checks because the map has copied the values by then.
        com::CoTaskMemFree(palette);
        // The refresh has to follow the colour set, so that the map redraws with the new colours.
        EXPECT_EQ(map->calls, (std::vector<std::string>{"SetColorSet", "Refresh"}));
        EXPECT_EQ(map->type, com::VT_ARRAY | com::VT_I4);
        EXPECT_EQ(map->values, c.expected);
    }
    EXPECT_TRUE(messages.empty());

    com::Ptr<NoDispatch> plain = com::make<NoDispatch>();
    // The object has no IDispatch, so the call fails with a message.
    EXPECT_FALSE(torvek::SetMapColorSet(plain.get(), nullptr));
    EXPECT_EQ(messages, std::vector<std::string>{"_DLumvixが生成出来ません"});
}

TEST_F(LoaderTest, AControlsColourSetOrTheViewObjectMessage) {
    com::Ptr<PaletteControl> control = com::make<PaletteControl>();
    control->colours = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    control::LOGPALETTE* palette = torvek::GetControlColorSet(control.get());
    ASSERT_NE(palette, nullptr);
    // Aspect 1 is the content aspect of COM drawing and index -1 stands for the whole of it.
    EXPECT_EQ(control->asked, (std::pair<int32_t, int32_t>{1, -1}));
    EXPECT_EQ(coloursOf(palette), control->colours);
    // The palette was allocated by the control but is the caller's to free.
    com::CoTaskMemFree(palette);

    control->colours.clear();
    // A control without colours gives null silently; the message is kept for an object that has no
    // IViewObject at all, as below.
    EXPECT_EQ(torvek::GetControlColorSet(control.get()), nullptr);
    EXPECT_TRUE(messages.empty());

    com::Ptr<NoDispatch> plain = com::make<NoDispatch>();
    EXPECT_EQ(torvek::GetControlColorSet(plain.get()), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"ViewObjectの生成に失敗しました"});
}

}  // namespace
