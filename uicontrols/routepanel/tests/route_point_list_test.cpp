// RoutePanel2 as a route page uses it: a host collection of points copied in, edited through the
// members and by dragging rows with the mouse, and read back.
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace com;
using namespace routepanel;

Ptr<corebag::ICoreBag> makePoint(const std::string& name, int32_t longitude) {
    auto point = createInstance<corebag::ICoreBag>("qRC.Cartix.Core.CoreBagObject.5");
    Variant n(name), lon(longitude), lat(int32_t(128400 * 256));
    EXPECT_EQ(point->Write("Name", &n), S_OK);
    EXPECT_EQ(point->Write("Longitude", &lon), S_OK);
    EXPECT_EQ(point->Write("Latitude", &lat), S_OK);
    return point;
}

// The host's list: its points and its route conditions.
Ptr<corebag::IObjectCollection2> makeList(const std::string& names) {
    auto list = createInstance<corebag::IObjectCollection2>("qRC.Cartix.Core.ObjectCollection.5");
    int32_t lon = 0;
    for (char c : names) {
        EXPECT_EQ(list->AddTail(makePoint(std::string(1, c), lon += 256).get()), S_OK);
    }
    Variant on(true);
    EXPECT_EQ(list.query<corebag::ICoreBag>()->Write("Highway", &on), S_OK);
    return list;
}

std::string nameOf(IUnknown* item) {
    Variant name;
    EXPECT_EQ(Ptr<IUnknown>(item).query<corebag::ICoreBag>()->Read("Name", &name, nullptr), S_OK);
    return name.vt == VT_BSTR ? std::string(bstrView(name.bstrVal)) : "?";
}

std::vector<Ptr<IUnknown>> itemsOf(corebag::IObjectCollection2* list) {
    int32_t n = 0;
    EXPECT_EQ(list->get_Count(&n), S_OK);
    std::vector<Ptr<IUnknown>> items(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(list->get_Item(i, items[i - 1].put()), S_OK);
    }
    return items;
}

std::string namesOf(corebag::IObjectCollection2* list) {
    std::string names;
    for (const auto& item : itemsOf(list)) names += nameOf(item.get());
    return names;
}

HRESULT pointListResultOf(const std::function<void()>& f) {
    try {
        f();
        return S_OK;
    } catch (const DispatchException& e) {
        return e.scode();
    } catch (const OleException& e) {
        return e.scode();
    }
}

struct PointList {
    PointList() {
        window.resize(320, 420);
        window.show();
        site = control::ControlSite::create(kRoutePanel2ProgId, &window, {.rect = QRect(0, 0, 300, 400)});
        view = qobject_cast<QTreeWidget*>(site->widget());
        site->onEvent(route_panel2_events::FireSelChanged, [this](control::EventArgs&) { ++selChanged; });
        QApplication::processEvents();  // the window-created hook, as a host's loop runs it
    }
    IDispatch* control() const { return site->dispatch().get(); }
    bool set(IUnknown* list) { return call(control(), route_panel2::SetCurrentContainer, list, int32_t(0)).toBool(); }
    int32_t rowId(int i) const { return view->topLevelItem(i)->data(0, kRowIdRole).toInt(); }
    int32_t endRow() const { return rowId(view->topLevelItemCount() - 1); }
    int32_t selectedIndex() { return call(control(), route_panel2::GetSelectedIndex).toInt32(); }
    void moveUp(int32_t row) { call(control(), route_panel2::MoveUp, row); }
    void moveDown(int32_t row) { call(control(), route_panel2::MoveDown, row); }
    void remove(int32_t row) { call(control(), route_panel2::Remove, row); }
    void add(IUnknown* point) { call(control(), route_panel2::Add, int32_t(0), point); }
    Ptr<IUnknown> item(int32_t row) {
        Variant v = call(control(), route_panel2::GetItem, row);
        return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH ? Ptr<IUnknown>(v.punkVal) : nullptr;
    }
    Ptr<corebag::IObjectCollection2> result() {
        Variant out;
        out.vt = VT_UNKNOWN;
        out.punkVal = nullptr;
        Variant ref = Variant::byRef(VT_UNKNOWN, &out.punkVal);
        EXPECT_TRUE(invoke(control(), route_panel2::GetCurrentContainer, DISPATCH_METHOD, &ref, 1).toBool());
        return out.punkVal ? Ptr<IUnknown>(out.punkVal).query<corebag::IObjectCollection2>() : nullptr;
    }
    // Names and marks (S, V, G) of the point rows, top to bottom; the end row checked on the way.
    std::string rows() const {
        std::string text;
        const int n = view->topLevelItemCount();
        for (int i = 0; i < n; ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            const int mark = item->data(0, kRowMarkRole).toInt();
            if (i == n - 1) {
                EXPECT_EQ(mark, -1) << "the end row is last";
                EXPECT_TRUE(item->text(0).isEmpty());
                break;
            }
            text += item->text(0).toStdString();
            text += "SGV"[mark];
        }
        return text;
    }
    QPoint centreOf(int i) const { return view->visualItemRect(view->topLevelItem(i)).center(); }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void drag(const QPoint& from, const QPoint& over, const QPoint& to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, over, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void dragRow(int from, const QPoint& to) { drag(centreOf(from), centreOf(from) + QPoint(0, 12), to); }

    QWidget window;
    std::unique_ptr<control::ControlSite> site;
    QTreeWidget* view = nullptr;
    int selChanged = 0;
};

TEST(RoutePanel2, EditsByMembersAndDrags) {
    struct Case {
        const char* what;
        const char* points;
        std::function<void(PointList&)> act;
        const char* rows;  // name then mark, per point row
    };
    const std::vector<Case> cases = {
        {"one point", "X", [](PointList&) {}, "XS"},
        {"three points", "ABC", [](PointList&) {}, "ASBVCG"},
        {"MoveDown on the first", "ABC", [](PointList& p) { p.moveDown(p.rowId(0)); }, "BSAVCG"},
        {"MoveUp on the second", "ABC", [](PointList& p) { p.moveUp(p.rowId(1)); }, "BSAVCG"},
        {"MoveUp on the first", "ABC", [](PointList& p) { p.moveUp(p.rowId(0)); }, "ASBVCG"},
        {"MoveDown on the last point", "ABC", [](PointList& p) { p.moveDown(p.rowId(2)); }, "ASBVCG"},
        {"MoveUp of no row", "ABC", [](PointList& p) { p.moveUp(0); }, "ASBVCG"},
        {"Add", "ABC", [](PointList& p) { p.add(makePoint("N", 9).get()); }, "NSAVBVCG"},
        {"Remove the middle", "ABC", [](PointList& p) { p.remove(p.rowId(1)); }, "ASCG"},
        {"Remove the end row", "ABC", [](PointList& p) { p.remove(p.endRow()); }, "ASBVCG"},
        {"drop on itself", "ABC", [](PointList& p) { p.dragRow(0, p.centreOf(0) + QPoint(0, 15)); }, "ASBVCG"},
        {"drop on the row below", "ABC", [](PointList& p) { p.dragRow(0, p.centreOf(1)); }, "ASBVCG"},
        {"drop on the end row", "ABC", [](PointList& p) { p.dragRow(0, p.centreOf(3)); }, "BSCVAG"},
        {"drop below the last row", "ABC", [](PointList& p) { p.dragRow(0, QPoint(100, 350)); }, "BSCVAG"},
        {"drop on the first row", "ABC", [](PointList& p) { p.dragRow(2, p.centreOf(0)); }, "CSAVBG"},
        {"release outside the control", "ABC", [](PointList& p) { p.dragRow(0, QPoint(-30, -30)); }, "ASBVCG"},
        {"the end row is not dragged", "ABC", [](PointList& p) { p.dragRow(3, p.centreOf(0)); }, "ASBVCG"},
    };
    for (const Case& c : cases) {
        PointList p;
        auto host = makeList(c.points);
        const std::vector<Ptr<IUnknown>> before = itemsOf(host.get());
        ASSERT_TRUE(p.set(host.get())) << c.what;
        putProperty(p.control(), route_panel2::DragDrop, true);
        c.act(p);
        EXPECT_EQ(p.rows(), c.rows) << c.what;

        // The answer lists the rows' own points in row order, and the host's list is untouched.
        auto result = p.result();
        ASSERT_TRUE(result) << c.what;
        std::string expected;
        for (std::size_t i = 0; c.rows[i]; i += 2) expected += c.rows[i];
        EXPECT_EQ(namesOf(result.get()), expected) << c.what;
        const std::vector<Ptr<IUnknown>> after = itemsOf(host.get());
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].get(), before[i].get()) << c.what;
        }
        EXPECT_EQ(namesOf(host.get()), c.points) << c.what;
        // Copies, not the host's objects.
        for (const auto& item : itemsOf(result.get())) {
            for (const auto& original : before) {
                EXPECT_FALSE(sameObject(item.get(), original.get())) << c.what;
            }
        }
    }
}

TEST(RoutePanel2, SelectionRowIdsAndItems) {
    PointList p;
    ASSERT_TRUE(p.set(makeList("ABC").get()));
    EXPECT_EQ(p.selectedIndex(), 0);
    EXPECT_FALSE(p.item(p.endRow()));
    EXPECT_EQ(nameOf(p.item(p.rowId(1)).get()), "B");
    EXPECT_EQ(pointListResultOf([&] { p.moveUp(p.endRow()); }), E_POINTER);
    EXPECT_EQ(pointListResultOf([&] { p.moveDown(p.endRow()); }), E_POINTER);
    EXPECT_EQ(p.rows(), "ASBVCG");

    // A move selects the moved row (a new row id) and says so once.
    p.moveDown(p.rowId(0));
    EXPECT_EQ(p.selChanged, 1);
    EXPECT_EQ(p.selectedIndex(), p.rowId(1));
    EXPECT_EQ(nameOf(p.item(p.selectedIndex()).get()), "A");
    EXPECT_TRUE(p.view->topLevelItem(1)->isSelected());
    // MoveUp on the first row selects nothing new.
    p.moveUp(p.rowId(0));
    EXPECT_EQ(p.selChanged, 1);

    // The user's click is reported and readable.
    p.mouse(QEvent::MouseButtonPress, p.centreOf(2), Qt::LeftButton);
    p.mouse(QEvent::MouseButtonRelease, p.centreOf(2), Qt::NoButton);
    EXPECT_EQ(p.selChanged, 2);
    EXPECT_EQ(p.selectedIndex(), p.rowId(2));
    // Without DragDrop a press and move drags nothing.
    p.dragRow(0, p.centreOf(3));
    EXPECT_EQ(p.rows(), "BSAVCG");
}

TEST(RoutePanel2, BadInputKeepsTheList) {
    PointList p;
    // Before any list: nothing to select, move or remove; Add has nowhere to go and leaves no row.
    EXPECT_EQ(p.selectedIndex(), 0);
    EXPECT_FALSE(p.item(1));
    p.moveUp(1);
    p.moveDown(1);
    p.remove(1);
    EXPECT_EQ(pointListResultOf([&] { p.add(makePoint("N", 1).get()); }), E_POINTER);
    EXPECT_EQ(p.view->topLevelItemCount(), 0);
    auto empty = p.result();
    ASSERT_TRUE(empty);
    EXPECT_EQ(namesOf(empty.get()), "");

    ASSERT_TRUE(p.set(makeList("AB").get()));
    // Not a collection: E_POINTER, the rows stay.
    auto bag = createInstance<IUnknown>("qRC.Cartix.Core.CoreBagObject.5");
    EXPECT_EQ(pointListResultOf([&] { p.set(bag.get()); }), E_POINTER);
    EXPECT_EQ(pointListResultOf([&] { p.set(nullptr); }), E_POINTER);
    EXPECT_EQ(p.rows(), "ASBG");
    // An item that is no point: its error, the rows stay.
    auto plain = createInstance<corebag::IObjectCollection2>("qRC.Cartix.Core.ObjectCollection.5");
    ASSERT_EQ(plain->AddTail(makePoint("D", 1).get()), S_OK);
    // An object with no property bag at all.
    class Bare : public Object<Bare, corebag::ILockObject> {
    public:
        HRESULT get_Lock(VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT put_Lock(VARIANT_BOOL) override { return E_NOTIMPL; }
    };
    Ptr<Bare> bare = make<Bare>();
    ASSERT_EQ(plain->AddTail(static_cast<corebag::ILockObject*>(bare.get())), S_OK);
    EXPECT_EQ(pointListResultOf([&] { p.set(plain.get()); }), E_NOINTERFACE);
    EXPECT_EQ(p.rows(), "ASBG");
    // Adding something that is no point does nothing.
    p.add(static_cast<corebag::ILockObject*>(bare.get()));
    EXPECT_EQ(p.rows(), "ASBG");

    // The answer carries no route conditions of the host's list.
    auto result = p.result();
    Variant highway;
    ASSERT_EQ(result.query<corebag::ICoreBag>()->Read("Highway", &highway, nullptr), S_OK);
    EXPECT_EQ(highway.vt, VT_EMPTY);
}

// A drag shows the dragged row's picture, held where the pointer took the row, and the insert
// mark before the row under the pointer; the release takes the picture away and drops the row.
TEST(RoutePanel2, TheDragShowsTheRowsImageAtThePointerWithTheInsertMark) {
    PointList p;
    ASSERT_TRUE(p.set(makeList("ABC").get()));
    putProperty(p.control(), route_panel2::DragDrop, true);
    p.view->topLevelItem(0)->setSelected(true);
    QApplication::processEvents();
    auto rowRect = [&](int i) { return p.view->visualItemRect(p.view->topLevelItem(i)); };
    auto image = [&] { return p.view->viewport()->findChild<QLabel*>("DragImage"); };
    const QPalette& palette = p.view->palette();
    const QRect first = rowRect(0);
    const QPoint from = first.center() + QPoint(-40, 5);
    const QPoint held = from - first.topLeft();

    p.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_EQ(image(), nullptr) << "a press alone drags nothing";
    struct Step {
        int overRow;
        QPoint offset;  // from the row's centre, leaving the top of the row free of the picture
    } steps[] = {{2, {7, 12}}, {1, {-30, 14}}};
    for (const Step& step : steps) {
        const QPoint over = rowRect(step.overRow).center() + step.offset;
        p.mouse(QEvent::MouseMove, over, Qt::LeftButton);
        QLabel* picture = image();
        ASSERT_NE(picture, nullptr) << step.overRow;
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(picture->geometry(), QRect(over - held, first.size())) << step.overRow;
        // The start row's yellow disc, on the window's colour: the row without its selection.
        const QImage shown = picture->pixmap().toImage();
        int yellow = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x) yellow += shown.pixelColor(x, y) == QColor(255, 220, 0);
        EXPECT_GT(yellow, 60);
        EXPECT_EQ(shown.pixel(250, 40), palette.color(QPalette::Base).rgb());
        // The insert mark across the top of the row under the pointer only.
        QApplication::processEvents();
        const QImage view = p.view->viewport()->grab().toImage();
        for (int row = 1; row <= 2; ++row)
            EXPECT_EQ(view.pixel(rowRect(row).left() + 100, rowRect(row).top()) == palette.color(QPalette::Text).rgb(),
                      row == step.overRow)
                << "over row " << step.overRow << ", row " << row;
    }
    p.mouse(QEvent::MouseButtonRelease, rowRect(1).center(), Qt::NoButton);
    EXPECT_EQ(image(), nullptr);
    EXPECT_EQ(p.rows(), "ASBVCG") << "dropped before the row below: where it was";

    // Released outside the control: the picture goes too.
    p.mouse(QEvent::MouseButtonPress, rowRect(0).center(), Qt::LeftButton);
    p.mouse(QEvent::MouseMove, rowRect(0).center() + QPoint(0, 20), Qt::LeftButton);
    ASSERT_NE(image(), nullptr);
    p.mouse(QEvent::MouseButtonRelease, QPoint(-30, -30), Qt::NoButton);
    EXPECT_EQ(image(), nullptr);
}

TEST(RoutePanel2, PaintsNamesMarksAndTheSelection) {
    PointList p;
    ASSERT_TRUE(p.set(makeList("ABC").get()));
    p.view->topLevelItem(1)->setSelected(true);
    QApplication::processEvents();
    const QImage image = p.view->viewport()->grab().toImage();
    const QPalette& palette = p.view->palette();
    auto rowTop = [&](int i) { return p.view->visualItemRect(p.view->topLevelItem(i)).topLeft(); };
    // Marks at each row's top-left corner, told apart by their colours: a yellow disc for the
    // start, a red one for the goal, a small yellow dot for a via point.
    const QColor yellow(255, 220, 0), red(220, 30, 30);
    auto count = [&](int row, const QColor& colour) {
        int n = 0;
        const QPoint origin = rowTop(row);
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 16; ++x) n += image.pixelColor(origin + QPoint(x, y)) == colour;
        }
        return n;
    };
    EXPECT_GT(count(0, yellow), 60);
    EXPECT_EQ(count(0, red), 0);
    EXPECT_GT(count(2, red), 30);
    EXPECT_GT(count(1, yellow), 5);
    EXPECT_LT(count(1, yellow), 40);
    EXPECT_EQ(count(1, red), 0);
    // The selected row's label area in the highlight colour, the others in the window colour.
    EXPECT_EQ(image.pixelColor(rowTop(1) + QPoint(250, 40)), palette.color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(rowTop(0) + QPoint(250, 40)), palette.color(QPalette::Base));
    // The end row is not drawn: its area is plain background.
    EXPECT_EQ(count(3, yellow) + count(3, red), 0);
    EXPECT_EQ(image.pixelColor(rowTop(3) + QPoint(100, 25)), palette.color(QPalette::Base));
}

}  // namespace
