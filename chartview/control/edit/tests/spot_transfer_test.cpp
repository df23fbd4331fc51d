// The clipboard and drag and drop over a spot list of the module's own spots, with a recording host
// for the control's events and a picture and cutter area of the test's choosing.
#include "chartview/control/edit/spot_transfer.h"
#include "chartview/control/spots/tests/spot_fixture.h"
#include "chartview/shared/spot_data_object.h"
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

using namespace chartview;
using namespace chartview::testing;
using chartview::edit::SpotTransfer;

namespace {

// The application is built on the first call and kept for the whole process. argc and argv are
// static because QApplication holds on to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "spot_transfer_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Stands in for the control. It keeps a copy of each event for later checks, then calls the test's
// handler, which therefore runs while the transfer is still inside the call that fired the event.
class TransferHostForTests : public edit::TransferHost {
public:
    explicit TransferHostForTests(SpotList& list) : list_(list) {}
    // Clearing withList makes the host look like a control that has no spot list at all, which is
    // a different case from an empty or read-only list.
    SpotList* editedSpots() override { return withList ? &list_ : nullptr; }
    void fireTransferEvent(com::DISPID id, const com::Variant* args, uint32_t count) override {
        FiredEvent e{id, {}};
        for (uint32_t i = 0; i < count; ++i) {
            com::Variant value;
            // Copying through any by-reference variant leaves a plain value in the record, so it
            // can still be read after the caller's arguments are gone.
            com::VariantCopyInd(&value, &args[i]);
            e.args.push_back(value);
        }
        events.push_back(e);
        if (handler) handler(e);
    }
    QImage controlPicture() override { return picture; }
    std::optional<QRect> copyArea() override { return area; }
    bool selecterActive() override { return selecter; }
    // A fixed place lets a test tell a spot put in the middle of the view from one that kept its
    // own position.
    void pastePlace(int32_t& longitude, int32_t& latitude, int32_t& realScale) override {
        longitude = kCentreLon;
        latitude = kCentreLat;
        realScale = 25000;
    }
    static constexpr int32_t kCentreLon = 503000000, kCentreLat = 128000000;

    bool withList = true;
    std::vector<FiredEvent> events;
    std::function<void(const FiredEvent&)> handler;
    QImage picture;
    std::optional<QRect> area;
    bool selecter = true;

private:
    SpotList& list_;
};

int32_t intOf(com::IDispatch* spot, com::DISPID id) { return com::getProperty(spot, id).toInt32(); }

// Spots of a data object as an event handler reads them.
SpotRefs spotsOfDataObject(const com::Variant& object) {
    // A variant that holds no object gives an empty list, so a wrong event argument shows up as a
    // failed comparison and not as a crash.
    SpotRefs out;
    if (object.vt != com::VT_DISPATCH || !object.pdispVal) return out;
    spotsOfEventArray(com::call(object.pdispVal, spot_data::GetSpotObjects), out);
    return out;
}

class SpotTransferTest : public SpotListTest {
protected:
    // The application must exist before the clipboard is touched. Clipboard and drag hook are
    // shared by the whole process, so both are reset to keep one test's data out of the next.
    void SetUp() override {
        app();
        QGuiApplication::clipboard()->clear();
        ui::setDragHook(nullptr);
    }
    // The hooks capture locals of the test by reference, so none may stay installed after the test
    // body has ended.
    void TearDown() override { ui::setDragHook(nullptr); }

    // Adds a spot to the list at the given position. A kind of 0 leaves UserData untouched, and
    // the spot is returned so that the test can compare identities later.
    com::Ptr<com::IDispatch> placed(const std::string& label, int32_t lon, int32_t lat, int32_t kind = 0) {
        auto spot = newSpot(label);
        com::putProperty(spot.get(), spot::Longitude, lon);
        com::putProperty(spot.get(), spot::Latitude, lat);
        if (kind) com::putProperty(spot.get(), spot::UserData, kind);
        EXPECT_NE(list.addSpotObject(spot.get()), 0);
        return spot;
    }
    // Counts events, not spots: two spots pasted together are reported by one event and give 1
    // here.
    int created() const {
        int n = 0;
        for (const auto& e : host.events) n += e.id == lumvix_events::AfterCreateSpotObject;
        return n;
    }
    // The ids in the order they were fired, so one comparison checks both which events came and
    // their sequence.
    std::vector<com::DISPID> transferIds() const {
        std::vector<com::DISPID> out;
        for (const auto& e : transferHost.events) out.push_back(e.id);
        return out;
    }
    // Data holding the spots as a copy in this process writes them.
    static std::unique_ptr<QMimeData> spotData(const SpotRefs& spots) {
        auto data = std::make_unique<QMimeData>();
        EXPECT_TRUE(putSpots(*data, spotArray(spots)));
        return data;
    }
    // Makes the data look as if another process had written it. Bytes 8 to 15 are replaced with
    // this process's id plus one, lowest byte first: an id of 0x1234 gives 0x35, 0x12 and then six
    // zeros. data() returns a copy, so the changed bytes have to be set again.
    static void retag(QMimeData& data) {
        QByteArray bytes = data.data(kSpotObjectFormat);
        const uint64_t other = static_cast<uint64_t>(getpid()) + 1;
        for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>(other >> (8 * i));
        data.setData(kSpotObjectFormat, bytes);
    }

    // Members are built in the order they are declared, after the base's list. The host needs that
    // list and the transfer needs the host, so these two lines can't change places.
    TransferHostForTests transferHost{list};
    SpotTransfer transfer{transferHost};
};

// Each row puts one kind of content on the clipboard, then checks that the query and the paste
// agree about it. The mixed rows fix the precedence: spots win over text, and text wins over a
// picture.
TEST_F(SpotTransferTest, WhatAPasteTakesFromTheClipboard) {
    auto station = newSpot("駅"), port = newSpot("港");
    // A longitude away from the host's centre shows that pasted spots keep their own position, so
    // atCentre is expected to be false for them.
    com::putProperty(station.get(), spot::Longitude, int32_t{10});
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    auto withSpots = [&](bool otherProcess, bool ignore) {
        auto d = spotData({station, port});
        if (otherProcess) retag(*d);
        if (ignore) putIgnore(*d);
        // The clipboard takes ownership of the data it is given, so the pointer is released here
        // and not deleted by the test.
        return d.release();
    };
    auto withText = [](const QString& text, bool ignore = false) {
        auto* d = new QMimeData;
        d->setText(text);
        if (ignore) putIgnore(*d);
        return d;
    };
    auto withImage = [&](bool ignore) {
        auto* d = new QMimeData;
        d->setImageData(picture);
        if (ignore) putIgnore(*d);
        return d;
    };
    // What a paste made: each spot's kind, its text and whether it lies in the middle of the view.
    struct Made {
        int32_t type;
        std::string text;
        bool atCentre;
        bool operator==(const Made&) const = default;
    };
    const int32_t none = lumvixObjectNone, text = lumvixObjectTextWithoutArrow, image = lumvixObjectPicture;
    struct Row {
        const char* name;
        std::function<QMimeData*()> content;
        bool query;
        std::vector<Made> made;
    } rows[] = {
        {"spots of this process", [&] { return withSpots(false, false); }, true, {{none, "", false}, {none, "", false}}},
        {"spots tagged with another process", [&] { return withSpots(true, false); }, false, {}},
        {"spots with lumvix.Ignore", [&] { return withSpots(false, true); }, false, {}},
        {"spots with text", [&] {
             auto* d = withSpots(false, false);
             d->setText("新宿駅");
             return d;
         }, true, {{none, "", false}, {none, "", false}}},
        {"text", [&] { return withText("新宿駅\n西口"); }, true, {{text, "新宿駅\n西口", true}}},
        {"text of blanks", [&] { return withText(" \n\t"); }, false, {}},
        {"text with lumvix.Ignore", [&] { return withText("新宿駅", true); }, false, {}},
        {"picture", [&] { return withImage(false); }, true, {{image, "", true}}},
        {"picture with lumvix.Ignore", [&] { return withImage(true); }, false, {}},
        {"picture and text", [&] {
             auto* d = withImage(false);
             d->setText("表");
             return d;
         }, true, {{text, "表", true}}},
        {"empty", [] { return new QMimeData; }, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.deleteSpotAll();
        host.events.clear();
        // The content is built only now, once for each row, because setMimeData replaces and
        // deletes what the clipboard held before.
        QGuiApplication::clipboard()->setMimeData(row.content());
        // The query comes before the paste, so its answer is checked against a list that the paste
        // has not yet changed.
        EXPECT_EQ(transfer.queryEditPaste(), row.query);
        transfer.editPaste();
        // One paste gives one creation event however many spots it brings: the rows with two spots
        // expect 1, and the rows that paste nothing expect 0.
        EXPECT_EQ(created(), row.made.empty() ? 0 : 1);
        std::vector<Made> made;
        for (const auto& spot : list.all()) {
            // A paste has to make new objects. The originals were never added to the list, so
            // finding one there would mean that it was put in without being cloned.
            EXPECT_NE(spot.get(), station.get());
            EXPECT_NE(spot.get(), port.get());
            const int32_t type = intOf(spot.get(), spot::Type);
            // Only text spots have their text read. The other types get an empty string, which is
            // what their rows expect.
            made.push_back({type, type == text ? com::getProperty(spot.get(), spot::Text).toString() : "",
                            intOf(spot.get(), spot::Longitude) == TransferHostForTests::kCentreLon &&
                                intOf(spot.get(), spot::Latitude) == TransferHostForTests::kCentreLat});
        }
        EXPECT_EQ(made, row.made);
        if (!row.made.empty() && row.made[0].type == none) {
            EXPECT_EQ(labels(), (std::vector<std::string>{"駅", "港"}));
        }
    }
}

// Text and pictures that a paste makes into spots take the control's defaults, as the tools' spots do.
TEST_F(SpotTransferTest, PastedTextAndPicturesTakeTheDefaultsOfNewSpots) {
    // Two different colours are used, so a mix-up between the text and line defaults would show.
    // The fore colour and PrefCode checked below are not set here and come from the control
    // itself.
    list.defaults().textColor = 0x0000FF;
    list.defaults().lineColor = 0x00FF00;
    for (const bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "picture");
        list.deleteSpotAll();
        auto* data = new QMimeData;
        if (asText) {
            data->setText("港");
        } else {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            data->setImageData(picture);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        transfer.editPaste();
        ASSERT_EQ(list.count(), 1);
        com::IDispatch* made = list.all()[0].get();
        EXPECT_EQ(intOf(made, spot::TextColor), 0x0000FF);
        EXPECT_EQ(intOf(made, spot::LineColor), 0x00FF00);
        EXPECT_EQ(intOf(made, spot::ForeColor), 0x00112233) << "the control's stock fore colour";
        EXPECT_EQ(intOf(made, spot::PrefCode), 13101);
    }
}

TEST_F(SpotTransferTest, CopyThenPasteTwiceGivesTwoNewSpotsWithThePositionsAndUserData) {
    auto source = placed("駅", 503000000, 128000000, 7);
    placed("other", 1, 2);
    // A null argument means all spots, both for selecting and for deselecting. The selection is
    // emptied in this way before the single source spot is chosen, so the copy can't pick up the
    // other one.
    list.selectSpotObject(nullptr);
    ASSERT_TRUE(list.deSelectSpotObject(nullptr));
    com::Variant one(source);
    ASSERT_TRUE(list.selectSpotObject(&one));
    ASSERT_TRUE(transfer.queryEditCopy());
    transfer.editCopy();
    // Placing the spots also fired events, so they are dropped here and created() counts the
    // pastes alone.
    host.events.clear();

    ASSERT_TRUE(transfer.queryEditPaste());
    transfer.editPaste();
    transfer.editPaste();
    EXPECT_EQ(created(), 2);
    ASSERT_EQ(list.count(), 4);
    const SpotRefs all = list.all();
    // Pasted spots go to the end of the list: two were placed, so indexes 2 and 3 hold the clones
    // from the two pastes.
    SpotRefs pasted(all.begin() + 2, all.end());
    EXPECT_NE(pasted[0].get(), pasted[1].get());
    for (const auto& spot : pasted) {
        EXPECT_NE(spot.get(), source.get());
        EXPECT_EQ(intOf(spot.get(), spot::Longitude), 503000000);
        EXPECT_EQ(intOf(spot.get(), spot::Latitude), 128000000);
        EXPECT_EQ(intOf(spot.get(), spot::UserData), 7);
        EXPECT_EQ(labelOf(spot.get()), "駅");
    }
    // The clones are spots of their own: changing one leaves the source alone.
    com::putProperty(pasted[0].get(), spot::Label, std::string("changed"));
    EXPECT_EQ(labelOf(source.get()), "駅");
}

TEST_F(SpotTransferTest, AHostThatRefusesThePastedSpotsKeepsThemOffTheMap) {
    auto source = placed("駅", 10, 20);
    list.selectSpotObject(nullptr);
    transfer.editCopy();
    host.handler = [](com::DISPID id, com::VARIANT* inout) {
        // Clearing the variant passed with the event is how a host refuses the new spots. The
        // event has still been fired by then, so created() gives 1 while the list keeps only its
        // source spot.
        if (id == lumvix_events::AfterCreateSpotObject && inout) com::VariantClear(inout);
    };
    transfer.editPaste();
    EXPECT_EQ(created(), 1);
    EXPECT_EQ(list.count(), 1);
}

// Two spots are cut together and BeforeDelete is expected once for both. The old events are
// cleared first, so the count belongs to the cut alone.
TEST_F(SpotTransferTest, CutFiresBeforeDeleteOnceAndThePasteBringsAClone) {
    auto a = placed("a", 10, 20), b = placed("b", 30, 40);
    list.selectSpotObject(nullptr);
    host.events.clear();
    ASSERT_TRUE(transfer.queryEditCut());
    transfer.editCut();
    int deletes = 0;
    for (const auto& e : host.events) deletes += e.id == lumvix_events::BeforeDeleteSpotObject;
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(list.count(), 0);
    // The cut emptied the list, so nothing is selected any more and neither query may say yes,
    // although the clipboard still holds the spots for the paste below.
    EXPECT_FALSE(transfer.queryEditCut());
    EXPECT_FALSE(transfer.queryEditCopy());

    transfer.editPaste();
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(list.contains(a.get()));
}

TEST_F(SpotTransferTest, AReadOnlyListCopiesButNeitherCutsNorPastes) {
    placed("a", 10, 20);
    list.selectSpotObject(nullptr);
    list.setEditable(false);
    EXPECT_TRUE(transfer.queryEditCopy());
    EXPECT_FALSE(transfer.queryEditCut());
    // The cut is called although its query said no, because the method has to refuse by itself and
    // can't rely on callers asking first. The same holds for the paste below.
    transfer.editCut();
    EXPECT_EQ(list.count(), 1);
    // The copy puts real spots on the clipboard, so the refused paste that follows is due to the
    // read-only list and not to missing data.
    transfer.editCopy();
    EXPECT_FALSE(transfer.queryEditPaste());
    transfer.editPaste();
    EXPECT_EQ(list.count(), 1);
    // Without a spot list nothing is possible.
    transferHost.withList = false;
    EXPECT_FALSE(transfer.queryEditCopy());
    EXPECT_FALSE(transfer.queryEditPaste());
}

// Three spots are placed and two selected, so the test can tell a drag of the selection from a
// drag of the whole list. The data is read twice: in the start event and again from the drag
// itself.
TEST_F(SpotTransferTest, TheDataSeenInOLEStartDragHoldsTheSelectedSpots) {
    QWidget window;
    auto a = placed("a", 10, 20), b = placed("b", 30, 40);
    placed("c", 50, 60);
    com::Variant two(spotArray({a, b}));
    list.selectSpotObject(&two);

    SpotRefs seenAtStart;
    // Starts as true so that the check for false further down also fails when the handler was not
    // called at all.
    bool ignoreOffered = true;
    transferHost.handler = [&](const FiredEvent& e) {
        if (e.id != lumvix_events::OLEStartDrag) return;
        seenAtStart = spotsOfDataObject(e.args[0]);
        ignoreOffered = com::call(e.args[0].pdispVal, spot_data::QueryGetData, std::string(kIgnoreFormat)).toBool();
        EXPECT_EQ(e.args[1].toInt32(), edit::kDropCopy);
    };
    SpotRefs carried;
    // The hook takes the place of the real drag loop: it gets the prepared drag and the allowed
    // actions, and what it returns counts as the action the target chose.
    ui::setDragHook([&](QDrag& drag, Qt::DropActions actions) {
        spotsOfEventArray(spotsOfData(*drag.mimeData()), carried);
        EXPECT_EQ(actions, Qt::CopyAction);
        return Qt::CopyAction;
    });

    // Manual drag mode starts nothing.
    EXPECT_FALSE(transfer.startDrag(&window));
    EXPECT_TRUE(transferHost.events.empty());

    transfer.setOleDragMode(lumvixOLEDragAutomatic);
    ASSERT_TRUE(transfer.startDrag(&window));
    EXPECT_EQ(seenAtStart, (SpotRefs{a, b}));
    EXPECT_FALSE(ignoreOffered);
    EXPECT_EQ(carried, (SpotRefs{a, b}));
    // The start event must come before the complete event, and each is fired once. The complete
    // event carries the resulting action as its only checked argument.
    ASSERT_EQ(transferIds(), (std::vector<com::DISPID>{lumvix_events::OLEStartDrag, lumvix_events::OLECompleteDrag}));
    EXPECT_EQ(transferHost.events[1].args[0].toInt32(), edit::kDropCopy);
    EXPECT_EQ(list.count(), 3);  // a drag copies: the spots stay on the map

    // A drag that no target took completes with no effect.
    transferHost.events.clear();
    // Returning IgnoreAction plays a target that refuses. startDrag still returns true, since a
    // drag did take place, and only the completed effect tells that nothing was taken.
    ui::setDragHook([](QDrag&, Qt::DropActions) { return Qt::IgnoreAction; });
    ASSERT_TRUE(transfer.startDrag(&window));
    EXPECT_EQ(transferHost.events.back().args[0].toInt32(), edit::kDropNone);

    // Nothing selected: no drag.
    list.deSelectSpotObject(nullptr);
    transferHost.events.clear();
    // With nothing to carry, startDrag has to give up before it fires OLEStartDrag, or a host
    // would see a drag start that has no matching end.
    EXPECT_FALSE(transfer.startDrag(&window));
    EXPECT_TRUE(transferHost.events.empty());
}

// A drop event over synthetic data at a point of the window.
std::unique_ptr<QDropEvent> dropOf(const QMimeData* data, QEvent::Type type = QEvent::Drop) {
    // The point (12, 34), the left button and Shift are distinct values that the tests look for
    // again in the fired arguments. The event only points to the data, so the data must outlive
    // it.
    return std::make_unique<QDropEvent>(QPointF(12, 34), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                                        Qt::ShiftModifier, type);
}

// Runs entering and dropping for each mode and kind of data. Both steps must agree: data refused
// on entering is also refused when a drop arrives anyway.
TEST_F(SpotTransferTest, AnAutomaticDropMakesNewSpotsReportedOnce) {
    auto a = newSpot("a"), b = newSpot("b");
    struct Row {
        const char* name;
        int32_t mode;
        bool ignore, foreign;
        int made;
    } rows[] = {
        {"spots of this process", lumvixOLEDropAutomatic, false, false, 2},
        {"with lumvix.Ignore", lumvixOLEDropAutomatic, true, false, 0},
        {"tagged with another process", lumvixOLEDropAutomatic, false, true, 0},
        {"drop mode none", lumvixOLEDropNone, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.deleteSpotAll();
        host.events.clear();
        transfer.setOleDropMode(row.mode);
        auto data = spotData({a, b});
        if (row.ignore) putIgnore(*data);
        if (row.foreign) retag(*data);

        QDragEnterEvent enter(QPoint(12, 34), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        transfer.dragEnter(enter);
        EXPECT_EQ(enter.isAccepted(), row.made > 0);
        auto event = dropOf(data.get());
        transfer.drop(*event);
        EXPECT_EQ(event->isAccepted(), row.made > 0);
        EXPECT_EQ(list.count(), row.made);
        // The two spots of the first row arrive as one group, so the list grows by 2 while one
        // event is reported.
        EXPECT_EQ(created(), row.made ? 1 : 0);
        EXPECT_FALSE(list.contains(a.get()));
    }
    EXPECT_TRUE(transferHost.events.empty());  // automatic drops fire no drag events
}

// Dropping the list's own spots back on it would duplicate them. Here the drop happens inside the
// drag hook, so startDrag has not returned yet and the transfer can know the drag as its own.
TEST_F(SpotTransferTest, TheControlsOwnDragComingBackAddsNothing) {
    QWidget window;
    placed("a", 10, 20);
    list.selectSpotObject(nullptr);
    transfer.setOleDragMode(lumvixOLEDragAutomatic);
    transfer.setOleDropMode(lumvixOLEDropAutomatic);
    // Starts as true so that the test fails if the hook is not run.
    bool accepted = true;
    ui::setDragHook([&](QDrag& drag, Qt::DropActions) {
        auto event = dropOf(drag.mimeData());
        transfer.drop(*event);
        accepted = event->isAccepted();
        // The drop was refused, so the hook reports no action, just as a drag without a taker
        // ends.
        return Qt::IgnoreAction;
    });
    ASSERT_TRUE(transfer.startDrag(&window));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(list.count(), 1);
}

// In manual mode the transfer only reports and leaves the work to the host. Five calls that matter
// are made (enter, move, leave, enter, drop) and each gives one event in that order.
TEST_F(SpotTransferTest, AManualDropFiresTheDragEventsAndTakesNothing) {
    auto a = newSpot("a");
    transfer.setOleDropMode(lumvixOLEDropManual);
    auto data = spotData({a});
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    transfer.dragEnter(enter);
    QDragMoveEvent move(QPoint(7, 8), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    transfer.dragMove(move);
    transfer.dragLeave();
    auto event = dropOf(data.get());
    // The pointer left the window just before, so it has to enter again for the drop to follow a
    // natural sequence. This gives the fourth OLEDragOver.
    transfer.dragEnter(enter);
    transfer.drop(*event);

    ASSERT_EQ(transferIds(), (std::vector<com::DISPID>{lumvix_events::OLEDragOver, lumvix_events::OLEDragOver,
                                                       lumvix_events::OLEDragOver, lumvix_events::OLEDragOver,
                                                       lumvix_events::OLEDragDrop}));
    // State: enter, over, leave.
    EXPECT_EQ(transferHost.events[0].args[6].toInt32(), edit::kDragEnter);
    EXPECT_EQ(transferHost.events[1].args[6].toInt32(), edit::kDragOver);
    EXPECT_EQ(transferHost.events[1].args[3].toInt32(), 2);  // control key
    EXPECT_FLOAT_EQ(transferHost.events[1].args[4].toFloat(), 7.0f);
    EXPECT_EQ(transferHost.events[2].args[6].toInt32(), edit::kDragLeave);
    const FiredEvent& dropped = transferHost.events[4];
    EXPECT_EQ(spotsOfDataObject(dropped.args[0]), SpotRefs{a});
    // The effects are bit flags: the drop event allowed copy and move, so both bits are expected
    // together.
    EXPECT_EQ(dropped.args[1].toInt32(), edit::kDropCopy | edit::kDropMove);
    EXPECT_EQ(dropped.args[2].toInt32(), 1);  // left button
    EXPECT_EQ(dropped.args[3].toInt32(), 1);  // shift
    EXPECT_FLOAT_EQ(dropped.args[4].toFloat(), 12.0f);
    EXPECT_FLOAT_EQ(dropped.args[5].toFloat(), 34.0f);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(created(), 0);
}

// A picture whose every pixel tells its place.
QImage placedPicture(int width, int height) {
    // Red holds x and green holds y, so a shifted copy can't match. Each channel has 8 bits, so
    // sides of up to 256 pixels keep every pixel's colour unique.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 100));
    return image;
}

// The area is cut to the control's picture. From (150, 100), a 100 by 100 area in a 200 by 120
// picture keeps 50 by 20 pixels. An area that misses the picture entirely counts as none, so the
// whole control is copied.
TEST_F(SpotTransferTest, EditCopyMapCopiesTheCutterAreaOrTheWholeControl) {
    transferHost.picture = placedPicture(200, 120);
    struct Row {
        const char* name;
        std::optional<QRect> area;
        QRect copied;
    } rows[] = {
        {"no cutter area", std::nullopt, QRect(0, 0, 200, 120)},
        {"an area inside", QRect(10, 20, 50, 30), QRect(10, 20, 50, 30)},
        {"an area past the right edge", QRect(150, 100, 100, 100), QRect(150, 100, 50, 20)},
        {"an area outside the control", QRect(300, 300, 10, 10), QRect(0, 0, 200, 120)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing first means that a copy which does nothing can't pass with the picture left by
        // the row before.
        QGuiApplication::clipboard()->clear();
        transferHost.area = row.area;
        transfer.editCopyMap();
        const QImage copied = QGuiApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), row.copied.size());
        // Images in different pixel formats don't compare as equal, so the clipboard's image is
        // brought to the source's format first.
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), transferHost.picture.copy(row.copied));
    }
}

// Works through the attached window with real Qt events, not by calling startDrag. The window is
// 100 wide, so x = 60 is inside while 130 and -5 are outside.
TEST_F(SpotTransferTest, ThePointerLeavingTheWindowWithTheSelecterStartsTheDrag) {
    QWidget window;
    window.resize(100, 80);
    transfer.attachWindow(&window);
    placed("a", 10, 20);
    list.selectSpotObject(nullptr);
    transfer.setOleDragMode(lumvixOLEDragAutomatic);
    int drags = 0;
    ui::setDragHook([&](QDrag&, Qt::DropActions) {
        ++drags;
        return Qt::CopyAction;
    });
    auto press = [&] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(50, 40), window.mapToGlobal(QPointF(50, 40)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    auto moveTo = [&](QPointF p) {
        // A move has no button of its own. The held left button is passed in the buttons argument,
        // which is what marks the move as part of a press.
        QMouseEvent e(QEvent::MouseMove, p, window.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    auto release = [&] {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(50, 40), window.mapToGlobal(QPointF(50, 40)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };

    press();
    moveTo(QPointF(60, 40));  // inside: the selecter's own move
    EXPECT_EQ(drags, 0);
    // Leaving the window is what turns the press into a drag. The hook returns at once, so the
    // count can be checked right after the event.
    moveTo(QPointF(130, 40));
    EXPECT_EQ(drags, 1);
    moveTo(QPointF(140, 40));  // the drag ended the press
    EXPECT_EQ(drags, 1);

    // Another tool: the press is the tool's own.
    transferHost.selecter = false;
    press();
    moveTo(QPointF(-5, 40));
    release();
    EXPECT_EQ(drags, 1);

    // Drops are taken by the window only in a drop mode.
    EXPECT_FALSE(window.acceptDrops());
    transfer.setOleDropMode(lumvixOLEDropAutomatic);
    EXPECT_TRUE(window.acceptDrops());
    // The list holds one spot, so dropping a clone of it brings the count to 2.
    auto data = spotData(list.all());
    // A drop reaches the window that accepted the drag's entering.
    QDragEnterEvent enter(QPoint(12, 34), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    auto dropped = dropOf(data.get());
    QCoreApplication::sendEvent(&window, dropped.get());
    EXPECT_EQ(list.count(), 2);
    transfer.setOleDropMode(lumvixOLEDropNone);
    EXPECT_FALSE(window.acceptDrops());
}

}  // namespace
