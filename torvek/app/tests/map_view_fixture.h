/*
 * Turns calls on a map view into lines of text that a test can compare as one list. The recording
 * view formats what reaches its hooks and handlers, and the fixture hands the address of its log
 * to the view, the fake control and the spots it makes. Serving the control comes first, then
 * creating the view, and a test that cares just for later changes restarts the log after that. The
 * templated fixture reuses the served control but puts the program's own view and document over
 * it, so there the log holds what the control and spots write.
 */
#pragma once
// A map view over the recording control: the view's spot hooks and event handlers write to the
// same log as the control and its spots, so a test reads the order of everything that happened.
#include "fake_map_control.h"
#include "served_map_view.h"

#include "platform/profile/app_profile.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/tk_map_view.h"
#include "torvek/app/mapview/torvek_map_view.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvek::map_testing {

// A null pointer is logged as "none". Otherwise the value is wrapped in a Variant, which picks the
// describe overload for Variant and not this one again.
inline std::string describe(const com::VARIANT* v) { return v ? describe(com::Variant(*v)) : "none"; }

// Joins the name and the arguments with one space before each argument. An empty name yields text
// that starts with a space, so it can be appended to another description and stay separated.
template <class... A>
std::string line(const char* name, const A&... args) {
    std::string text = name;
    ((text += " " + describe(com::Variant(args))), ...);
    return text;
}

class RecordingView : public CTKMapView {
public:
    // Not owned. While it is null, add() drops its text, so a view without a log can still be
    // driven.
    Log* log = nullptr;
    void add(std::string text) {
        if (log) log->push_back(std::move(text));
    }

    // Hooks.
    void OnResetUndo() override { add("OnResetUndo"); }
    void OnBeforeSpotChange(com::IDispatch* spot) override { add("OnBeforeSpotChange " + nameOf(spot)); }
    void OnAfterSpotChange(com::IDispatch* spot) override { add("OnAfterSpotChange " + nameOf(spot)); }
    void OnCancelSpotChange() override { add("OnCancelSpotChange"); }
    void OnSpotsCreated(com::VARIANT* spots) override { add("OnSpotsCreated " + describe(spots)); }
    void OnSpotsChanged(com::VARIANT* spots) override { add("OnSpotsChanged " + describe(spots)); }
    void OnSpotsDeleting(com::VARIANT* spots) override { add("OnSpotsDeleting " + describe(spots)); }

    // Events.
    void OnMapClick() override { add("Click"); }
    void OnMapDblClick() override { add("DblClick"); }
    void OnMapMouseMove(int16_t b, int16_t s, int32_t x, int32_t y) override { add(line("MouseMove", b, s, x, y)); }
    // Description and cancel may both be null: the line then says "none" and false. The line is
    // written before cancel is set, so it shows the value that came in. Setting it to true tells
    // the control not to show the error itself.
    void OnMapError(int16_t number, com::BSTR* description, int32_t scode, const std::string& source,
                    const std::string& helpFile, int32_t helpContext, com::VARIANT_BOOL* cancel) override {
        add(line("Error", number, std::string(description ? com::bstrView(*description) : "none"), scode, source,
                 helpFile, helpContext, cancel ? *cancel != 0 : false));
        if (cancel) *cancel = com::VARIANT_TRUE;
    }
    void OnMapDistanceFromHome(double d) override { add(line("DistanceFromHome", d)); }
    void OnMapScaleChanged(int32_t s) override { add(line("ScaleChanged", s)); }
    void OnMapAfterCreateSpotObject(com::VARIANT* v) override { add("AfterCreateSpotObject " + describe(v)); }
    void OnMapBeforeDeleteSpotObject(com::VARIANT* v) override { add("BeforeDeleteSpotObject " + describe(v)); }
    void OnMapBeforeModifySpotObject(com::VARIANT* v) override { add("BeforeModifySpotObject " + describe(v)); }
    void OnMapAfterModifySpotObject(com::VARIANT* v) override { add("AfterModifySpotObject " + describe(v)); }
    void OnMapBeforeOpenSpot(com::VARIANT* v) override {
        // Must come before the clear below, or the line would describe an empty variant.
        add("BeforeOpenSpot " + describe(v));
        com::VariantClear(v);  // the control then leaves the spot alone
    }
    void OnMapAfterSelect(com::VARIANT* v) override { add("AfterSelect " + describe(v)); }
    void OnMapAfterDeSelect(com::VARIANT* v) override { add("AfterDeSelect " + describe(v)); }
    void OnMapQueryCreateNewSpot(com::VARIANT* v) override { add("QueryCreateNewSpot " + describe(v)); }
    void OnMapOLEDragDrop(com::VARIANT* d, int32_t e, int16_t b, int16_t s, float x, float y) override {
        // The data goes through describe() because it may be null, while line() takes values that
        // a Variant can be made from. The empty name supplies the space between the two parts.
        add("OLEDragDrop " + describe(d) + line("", e, b, s, x, y));
    }
    void OnMapOLEDragOver(com::VARIANT* d, int32_t e, int16_t b, int16_t s, float x, float y, int16_t st) override {
        add("OLEDragOver " + describe(d) + line("", e, b, s, x, y, st));
    }
    void OnMapOLEStartDrag(com::VARIANT* d, int32_t e) override { add("OLEStartDrag " + describe(d) + line("", e)); }
    void OnMapOLECompleteDrag(int32_t e) override { add(line("OLECompleteDrag", e)); }
    void OnMapContextMenu(int32_t x, int32_t y, com::VARIANT* spot, int32_t hit, int32_t index) override {
        // Built in three parts to keep the event's argument order, with the spot in the middle.
        add(line("ContextMenu", x, y) + " " + describe(spot) + line("", hit, index));
    }
    void OnMapDrawComplete() override { add("DrawComplete"); }
    void OnMapCreatingDistance(double part, double all) override { add(line("CreatingDistance", part, all)); }
    void OnMapCreatingSurface(double s) override { add(line("CreatingSurface", s)); }
    void OnMapBeforeGrouping(com::VARIANT* v) override { add("BeforeGrouping " + describe(v)); }
    void OnMapBeforeUngrouping(com::VARIANT* v) override { add("BeforeUngrouping " + describe(v)); }
    void OnMapBeforeEditUndo(int32_t type, com::VARIANT* spot) override {
        add(line("BeforeEditUndo", type) + " " + describe(spot));
    }
    void OnMapAfterSelectionChanged() override { add("AfterSelectionChanged"); }
    void OnMapDrawBegin() override { add("DrawBegin"); }
    void OnMapAfterResetMap() override { add("AfterResetMap"); }
    void OnMapAfterSetMapData() override { add("AfterSetMapData"); }
    void OnMapAfterSelectArea(int32_t l, int32_t t, int32_t w, int32_t h) override {
        add(line("AfterSelectArea", l, t, w, h));
    }
    void OnMapClickedPosition(const std::string& lon, const std::string& lat) override {
        add(line("ClickedPosition", lon, lat));
    }
    void OnMapCenterPosition(const std::string& lon, const std::string& lat) override {
        add(line("CenterPosition", lon, lat));
    }
    void OnMapMouseDown(int16_t b, int16_t s, int32_t x, int32_t y) override { add(line("MouseDown", b, s, x, y)); }
    void OnMapMouseUp(int16_t b, int16_t s, int32_t x, int32_t y) override { add(line("MouseUp", b, s, x, y)); }
    void OnMapMousePosition(const std::string& lon, const std::string& lat) override {
        add(line("MousePosition", lon, lat));
    }

    // Spots name themselves by their store's owner.
    static std::string nameOf(com::IDispatch* spot) {
        // A null pointer or an object that isn't a FakeSpot fails the cast and is logged as "?".
        auto* fake = dynamic_cast<FakeSpot*>(spot);
        return fake ? fake->store.owner : "?";
    }
};

// For tests of the view class itself. A test calls createView(), acts on the view or the fake, and
// compares the log.
class MapViewTest : public ServedMapViewTest<RecordingView, FakeMap> {
protected:
    void SetUp() override {
        ServedMapViewTest::SetUp();
        profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
    }
    // Serves the fake (or nothing, when serve is false) and creates a view over it.
    void createView(bool serve = true) {
        // The class id must be served before the view is created, because creation looks the
        // control up.
        serveMap(serve);
        view = std::make_unique<RecordingView>();
        // Attached before creation, so what the view reports while it is being created is recorded
        // too.
        view->log = &log;
        createViewIn();
        view->resize(320, 240);
    }
    // Serves the fake under the control's class id; its changes are logged from its creation on.
    void serveMap(bool on = true) {
        // The callback runs on the fake as it is made, which is early enough to catch changes
        // during the view's creation.
        serve(on, [this](FakeMap& made) { made.store.log = &log; });
    }
    // From here on the control's changes go to the log too.
    void startLog() {
        // Drops the lines from creation, then attaches the log. It needs a served control, since
        // it writes through map.
        log.clear();
        map->store.log = &log;
    }
    // Delivered at once, so its effects are in the log on return. It sends the press without a
    // release, and to view, not to the program's view in the fixture below.
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    // The name is what nameOf() later puts in the log. The spot's own changes are logged from the
    // start.
    com::Ptr<FakeSpot> spot(const std::string& name) {
        com::Ptr<FakeSpot> s = com::make<FakeSpot>();
        s->store.owner = name;
        s->store.log = &log;
        return s;
    }
    // Replaces the fake's selection directly, without going through the control's selecting, so
    // this helper raises no selection event.
    void select(std::initializer_list<com::Ptr<FakeSpot>> spots) {
        map->selected.clear();
        for (const auto& s : spots) map->selected.push_back(com::Ptr<com::IDispatch>(s.get()));
    }

    // The view, the control and the spots point to this, so it has to outlive their last change.
    Log log;
};

// The program's map view (ProgramView: CTorvekMapView or a test's subclass of it) on its document
// over the recording control; the map control library is unloaded after each test.
template <class ProgramView>
class ProgramMapViewTest : public MapViewTest {
protected:
    // The view goes first, then what the base class holds, and the library last, when no view is
    // left that could call into it.
    void TearDown() override {
        mapView.reset();
        MapViewTest::TearDown();
        UnloadMapControlLibrary();
    }
    // Serves the fake and creates the view on the document in a new parent (of this size, when given).
    void createMapView(QSize parentSize = {}) {
        serveMap();
        parent = std::make_unique<QWidget>();
        // A default QSize is -1 by -1 and so invalid, which leaves the parent at its own size. 0
        // by 0 counts as valid and is applied.
        if (parentSize.isValid()) parent->resize(parentSize);
        mapView = std::make_unique<ProgramView>();
        docview::CreateContext context;
        context.document = &document;
        // A failure ends this helper, not the test that called it. The first message box text is
        // added to explain the failure.
        ASSERT_TRUE(mapView->Create(parent.get(), docview::kFirstPaneId, context))
            << (messages.empty() ? "" : messages.front());
        // The text after the assertion is evaluated on failure alone, so front() isn't called on
        // an empty list.
        ASSERT_TRUE(messages.empty()) << messages.front();
    }

    // Declared before the view so that it is destroyed after it: the view is created with a
    // pointer to this document.
    CTorvekMapDoc document;
    std::unique_ptr<ProgramView> mapView;
};

}  // namespace torvek::map_testing
