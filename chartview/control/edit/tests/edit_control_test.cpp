// The clipboard and drag-and-drop members on the map control itself: made in process (so the test's
// drag runner is the control's), sited in a window, called by dispatch id, its events sunk through its
// connection point as a host sinks them. Spots come from the registered module.
#include "chartview/control/edit/spot_transfer.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/runners.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <unistd.h>

#include <memory>
#include <vector>

using namespace chartview;
namespace L = chartview::lumvix;
namespace E = chartview::lumvix_events;

namespace {

// QApplication keeps references to argc and argv, so they are static like the pointer to it. It is
// made on the first call and not deleted, one instance for all tests of the process.
QApplication& app() {
    static int argc = 1;
    static char name[] = "edit_control_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A dispatch interface whose iid is that of the control's events, the same id that SetUp passes to
// advise.
struct EventsSink : com::IDispatch {
    static constexpr com::IID iid = DIID__DLumvixEvents;
};

// The host's side: the events that concern spots coming and going, and what OLEStartDrag's data
// object held when it fired.
class HostEvents : public com::Object<HostEvents, EventsSink> {
public:
    std::vector<com::DISPID> fired;
    // Plain pointers without references: they are compared for identity with spots that the test
    // itself holds.
    std::vector<com::IDispatch*> startDragSpots;
    // Starts true, so a test that expects false also fails when OLEStartDrag did not come or
    // brought no object.
    bool startDragOffersIgnore = true;
    // -1 is no drop effect, so it can't be mistaken for the effect of an OLECompleteDrag.
    int32_t completeEffect = -1;

    void afterCreate(com::Variant*) { fired.push_back(E::AfterCreateSpotObject); }
    void beforeDelete(com::Variant*) { fired.push_back(E::BeforeDeleteSpotObject); }
    void startDrag(com::Variant* data, int32_t effect) {
        fired.push_back(E::OLEStartDrag);
        com::Variant object;
        // The argument refers to another Variant; VariantCopyInd follows the reference, so that
        // object holds the dispatch pointer itself for the calls below.
        com::VariantCopyInd(&object, data);
        if (object.vt != com::VT_DISPATCH || !object.pdispVal) return;
        startDragOffersIgnore = com::call(object.pdispVal, spot_data::QueryGetData, std::string(kIgnoreFormat)).toBool();
        SpotRefs spots;
        // Read while the event is firing, before the drag runs, which shows that the drag's data
        // is already filled by then.
        spotsOfEventArray(com::call(object.pdispVal, spot_data::GetSpotObjects), spots);
        startDragSpots.clear();
        for (const auto& s : spots) startDragSpots.push_back(s.get());
        EXPECT_EQ(effect, edit::kDropCopy);
    }
    void completeDrag(int32_t effect) {
        fired.push_back(E::OLECompleteDrag);
        completeEffect = effect;
    }
    void selectArea(int32_t, int32_t, int32_t, int32_t) { fired.push_back(E::AfterSelectArea); }
    // fired keeps repeats, so this tells one event for several spots from one event per spot.
    int count(com::DISPID id) const { return static_cast<int>(std::count(fired.begin(), fired.end(), id)); }

    // Ties event ids to handlers; an event missing from this table, such as OLEDragOver, has no
    // handler here and leaves no trace in fired.
    static constexpr auto members = com::members(
        com::method(E::AfterCreateSpotObject, "AfterCreateSpotObject", &HostEvents::afterCreate),
        com::method(E::BeforeDeleteSpotObject, "BeforeDeleteSpotObject", &HostEvents::beforeDelete),
        com::method(E::OLEStartDrag, "OLEStartDrag", &HostEvents::startDrag),
        com::method(E::OLECompleteDrag, "OLECompleteDrag", &HostEvents::completeDrag),
        com::method(E::AfterSelectArea, "AfterSelectArea", &HostEvents::selectArea));
};

class EditControlTest : public ::testing::Test {
protected:
    // The application must exist before the clipboard is touched. Clipboard and drag hook outlast
    // a test, so both are emptied here; data left by an earlier test would make QueryEditPaste
    // true too early.
    void SetUp() override {
        app();
        QGuiApplication::clipboard()->clear();
        ui::setDragHook(nullptr);
        control = com::make<Lumvix>();
        map = com::Ptr<com::IDispatch>(control->as<DLumvix>());
        events = com::make<HostEvents>();
        ASSERT_EQ(sink.advise(map.get(), DIID__DLumvixEvents, static_cast<EventsSink*>(events.get())), com::S_OK);
        // Cutting and pasting need this mode, as the end of the first test shows for browse mode.
        com::putProperty(map.get(), L::EditMode, int32_t{lumvixEditNormal});
    }
    // A hook may refer to locals of the test that set it, so it is removed first. The sink is
    // unadvised before Close so that closing raises nothing in it, and the parent goes last
    // because the control was shown inside it.
    void TearDown() override {
        ui::setDragHook(nullptr);
        sink.unadvise();
        if (auto* ole = control->as<control::IOleObject>()) ole->Close();
        parent.reset();
    }

    // Sites the control in a 300 x 200 window; its parts take the window once the queued call ran.
    QWidget* site() {
        // The parent is larger than the control, so a point such as (350, 5) lies in the parent
        // but outside the control's window. The checks here are EXPECT, as a fatal assertion can't
        // stand in a function that returns a value; callers assert the window instead.
        parent = std::make_unique<QWidget>();
        parent->resize(400, 300);
        auto* ole = control->as<control::IOleObject>();
        EXPECT_EQ(ole->DoVerb(control::OLEIVERB_SHOW, nullptr, parent.get(), QRect(0, 0, 300, 200)), com::S_OK);
        QCoreApplication::processEvents();
        return control->widget();
    }
    // The position is set before the spot is added, and an answer of 0 from AddSpotObject counts
    // as a failure. The returned pointer keeps the spot alive for comparisons.
    com::Ptr<com::IDispatch> spotAt(int32_t lon, int32_t lat) {
        com::Ptr<com::IDispatch> spot;
        EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                        spot.putVoid()),
                  com::S_OK);
        com::putProperty(spot.get(), spot::Longitude, lon);
        com::putProperty(spot.get(), spot::Latitude, lat);
        EXPECT_NE(com::call(map.get(), L::AddSpotObject, spot).toInt32(), 0);
        return spot;
    }
    int32_t spotCount() { return com::call(map.get(), L::GetSpotObjectCount).toInt32(); }
    void selectAll() {
        // An empty Variant by reference selects all spots; the drag test passes an array here to
        // select just the spots in it.
        com::Variant all;
        com::call(map.get(), L::SelectSpotObject, com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &all));
    }
    // `button` is the one that changed and `held` the state after the change: a left release
    // passes LeftButton with NoButton held, a move the reverse. sendEvent delivers at once, so
    // results can be checked on the next line.
    static void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    int32_t centreLon() {
        // GetCenter writes both values through references; the latitude is read because the call
        // needs it and then dropped.
        int32_t lon = 0, lat = 0;
        com::call(map.get(), L::GetCenter, com::Variant::ref(&lon), com::Variant::ref(&lat));
        return lon;
    }

    // Empty until site() runs, so the tests that don't call it have a control without a window.
    // Members are destroyed in reverse order, which puts the sink first and the parent last.
    std::unique_ptr<QWidget> parent;
    com::Ptr<Lumvix> control;
    // The same object as `control`, held by its dispatch interface, through which the tests call
    // it as a host would.
    com::Ptr<com::IDispatch> map;
    com::Ptr<HostEvents> events;
    com::Advised sink;
};

// Follows the counts: 2 spots copied and pasted make 4, cutting all 4 leaves 0, and pasting brings
// 4 back although the originals are no longer on the map.
TEST_F(EditControlTest, CopyCutAndPasteByDispatchId) {
    spotAt(1000, 2000);
    spotAt(3000, 4000);
    EXPECT_FALSE(com::call(map.get(), L::QueryEditCopy).toBool());
    EXPECT_FALSE(com::call(map.get(), L::QueryEditPaste).toBool());
    selectAll();
    EXPECT_TRUE(com::call(map.get(), L::QueryEditCopy).toBool());
    EXPECT_TRUE(com::call(map.get(), L::QueryEditCut).toBool());

    com::call(map.get(), L::EditCopy);
    ASSERT_TRUE(com::call(map.get(), L::QueryEditPaste).toBool());
    com::call(map.get(), L::EditPaste);
    EXPECT_EQ(spotCount(), 4);
    // Two spots came in with one paste, and the event fired once for both.
    EXPECT_EQ(events->count(E::AfterCreateSpotObject), 1);

    selectAll();
    com::call(map.get(), L::EditCut);
    EXPECT_EQ(events->count(E::BeforeDeleteSpotObject), 1);
    EXPECT_EQ(spotCount(), 0);
    com::call(map.get(), L::EditPaste);
    EXPECT_EQ(spotCount(), 4);

    // Browse mode: the user's edits wait for edit mode 1, copying does not.
    com::putProperty(map.get(), L::EditMode, int32_t{lumvixEditBrowse});
    // Selection and clipboard are both filled at this point, so the two false answers below come
    // from the mode alone.
    selectAll();
    EXPECT_TRUE(com::call(map.get(), L::QueryEditCopy).toBool());
    EXPECT_FALSE(com::call(map.get(), L::QueryEditCut).toBool());
    EXPECT_FALSE(com::call(map.get(), L::QueryEditPaste).toBool());
}

// Text from the clipboard lands where the map is looking, after the map moved there.
TEST_F(EditControlTest, PastedTextIsATextSpotAtTheMapsCentre) {
    // The unit is 1/256 arc-second, 3600 * 256 = 921600 to a degree: 128654321 / 921600 is about
    // 139.60 and 32870123 / 921600 about 35.67.
    const int32_t lon = 128654321, lat = 32870123;  // E 139.6, N 35.7
    ASSERT_TRUE(com::call(map.get(), L::SetCenter, lon, lat).toBool());
    // Text outside ASCII also checks the conversion from the clipboard's QString to the UTF-8
    // string that the spot's Text gives back below.
    QGuiApplication::clipboard()->setText(QStringLiteral("新宿駅"));
    ASSERT_TRUE(com::call(map.get(), L::QueryEditPaste).toBool());
    com::call(map.get(), L::EditPaste);
    EXPECT_EQ(events->count(E::AfterCreateSpotObject), 1);
    ASSERT_EQ(spotCount(), 1);
    const std::vector<com::Ptr<com::IDispatch>> spots =
        com::dispatchElements(com::call(map.get(), L::GetSpotObject, com::Variant::missing(), com::Variant::missing()));
    // Asserted, because spots[0] is read next and must exist.
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(com::getProperty(spots[0].get(), spot::Type).toInt32(), lumvixObjectTextWithoutArrow);
    EXPECT_EQ(com::getProperty(spots[0].get(), spot::Text).toString(), "新宿駅");
    EXPECT_EQ(com::getProperty(spots[0].get(), spot::Longitude).toInt32(), lon);
    EXPECT_EQ(com::getProperty(spots[0].get(), spot::Latitude).toInt32(), lat);
}

TEST_F(EditControlTest, TheDragOfTheSelectedSpotsLeavingTheWindowFiresOLEStartDragWithThem) {
    QWidget* window = site();
    ASSERT_TRUE(window);
    auto a = spotAt(centreLon(), 0), b = spotAt(centreLon() + 10, 0);
    // Left unselected: the drag has to carry a and b without this one.
    spotAt(centreLon() + 20, 0);
    com::Variant two(spotArray({a, b}));
    com::call(map.get(), L::SelectSpotObject, com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &two));
    com::putProperty(map.get(), L::OLEDragMode, int32_t{lumvixOLEDragAutomatic});
    // Together with the edit mode from SetUp and the drag mode above, this meets the conditions
    // that the window filter tests before it starts a drag.
    com::putProperty(map.get(), L::DrawTool, int16_t{lumvixToolSelecter});
    ASSERT_EQ(com::getProperty(map.get(), L::OLEDragMode).toInt32(), lumvixOLEDragAutomatic);

    std::vector<com::IDispatch*> carried;
    // Takes the place of the real drag and answers that the spots were copied. It writes to
    // `carried` by reference, so it must not outlive this test; TearDown removes it.
    ui::setDragHook([&](QDrag& drag, Qt::DropActions) {
        SpotRefs spots;
        spotsOfEventArray(spotsOfData(*drag.mimeData()), spots);
        for (const auto& s : spots) carried.push_back(s.get());
        return Qt::CopyAction;
    });
    // A press in the window (on no spot: the selection is set already), then out of it. The selecter
    // may change the selection on the press; the drag carries what is selected when it starts.
    mouse(window, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    com::call(map.get(), L::SelectSpotObject, com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &two));
    // (20, 5) is still inside the 300 x 200 window and starts nothing; (350, 5) lies past its
    // right edge and starts the drag.
    mouse(window, QEvent::MouseMove, QPointF(20, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(events->count(E::OLEStartDrag), 0);
    mouse(window, QEvent::MouseMove, QPointF(350, 5), Qt::NoButton, Qt::LeftButton);

    ASSERT_EQ(events->count(E::OLEStartDrag), 1);
    // Compares pointers: the data carries the selected spots themselves, in the order of the
    // selection, and not copies of them.
    EXPECT_EQ(events->startDragSpots, (std::vector<com::IDispatch*>{a.get(), b.get()}));
    EXPECT_FALSE(events->startDragOffersIgnore);
    EXPECT_EQ(carried, (std::vector<com::IDispatch*>{a.get(), b.get()}));
    EXPECT_EQ(events->count(E::OLECompleteDrag), 1);
    EXPECT_EQ(events->completeEffect, edit::kDropCopy);
    // All three spots are still there, since the drag copies and does not move.
    EXPECT_EQ(spotCount(), 3);
}

TEST_F(EditControlTest, TheWindowTakesAnAutomaticDropOfSpots) {
    QWidget* window = site();
    ASSERT_TRUE(window);
    // This spot is not added to the map, so the map's count shows just what the drop made.
    com::Ptr<com::IDispatch> dragged;
    EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                    dragged.putVoid()),
              com::S_OK);
    // The later rows differ from the first in one condition, so a result of 0 can be put down to
    // that condition.
    struct Row {
        const char* name;
        int32_t mode;
        bool ignore, foreign;
        int made;
    } rows[] = {
        {"automatic", lumvixOLEDropAutomatic, false, false, 1},
        {"with lumvix.Ignore", lumvixOLEDropAutomatic, true, false, 0},
        {"tagged with another process", lumvixOLEDropAutomatic, false, true, 0},
        {"no drop mode", lumvixOLEDropNone, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        com::call(map.get(), L::DeleteSpotAll);
        // Cleared after the deletion, so that events it may fire don't count for this row.
        events->fired.clear();
        com::putProperty(map.get(), L::OLEDropMode, row.mode);
        QMimeData data;
        ASSERT_TRUE(putSpots(data, spotArray({dragged})));
        if (row.ignore) putIgnore(data);
        if (row.foreign) {
            QByteArray bytes = data.data(kSpotObjectFormat);
            // One more than this process's id is certain to differ from it. Its eight bytes are
            // written from offset 8, lowest first: for process 4660 the value is 4661, or 0x1235,
            // so byte 8 becomes 0x35, byte 9 becomes 0x12 and the rest 0.
            const uint64_t other = static_cast<uint64_t>(getpid()) + 1;
            for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>(other >> (8 * i));
            data.setData(kSpotObjectFormat, bytes);
        }
        // The enter goes before the drop, the order in which a real drag brings them.
        QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(40, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        EXPECT_EQ(spotCount(), row.made);
        EXPECT_EQ(events->count(E::AfterCreateSpotObject), row.made ? 1 : 0);
    }
}

TEST_F(EditControlTest, EditCopyMapCopiesTheCutterAreaOrTheWholeControl) {
    QWidget* window = site();
    ASSERT_TRUE(window);
    // No area has been dragged yet, so the picture has the size of the whole window.
    com::call(map.get(), L::EditCopyMap);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(300, 200));

    // The drag runs from (20, 30) to (120, 90), so the area is 120 - 20 = 100 wide and 90 - 30 =
    // 60 high; the move to (60, 50) is just a point on the way.
    com::putProperty(map.get(), L::DrawTool, int16_t{lumvixToolCutter});
    mouse(window, QEvent::MouseButtonPress, QPointF(20, 30), Qt::LeftButton, Qt::LeftButton);
    mouse(window, QEvent::MouseMove, QPointF(60, 50), Qt::NoButton, Qt::LeftButton);
    mouse(window, QEvent::MouseMove, QPointF(120, 90), Qt::NoButton, Qt::LeftButton);
    mouse(window, QEvent::MouseButtonRelease, QPointF(120, 90), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(events->count(E::AfterSelectArea), 1);
    // The host goes back to browsing before it copies; the area stays.
    com::putProperty(map.get(), L::DrawTool, int16_t{lumvixToolBrowse});
    // Emptied so that the 300 x 200 picture of the first copy can't be taken for the result of the
    // second.
    QGuiApplication::clipboard()->clear();
    com::call(map.get(), L::EditCopyMap);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The size is the distance between press and release. A QRect built from the two corner points
    // would count both edges and give 101 x 61.
    EXPECT_EQ(copied.width(), 100);
    EXPECT_EQ(copied.height(), 60);
}

}  // namespace
