// RoutePanel as a host uses it: created by ProgID in a sited window, fed routes built from the
// route servers' own objects, painted offscreen into an image.
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/object.h"
#include "platform/com/object_safety.h"
#include "testing/classes_root.h"
#include "tripobj/tripobj_interfaces.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace com;
using namespace routepanel;

struct Section {
    Variant name;
    std::vector<tripobj::ROUTENODE> nodes;
    std::optional<int32_t> isFixed;  // the route engine's mark of a route point, when written
};

Ptr<corebag::IObjectCollection2> makeRoute(const std::vector<Section>& sections) {
    auto trip = createInstance<corebag::IObjectCollection2>("qRC.Cartix.Route.TripObject.5");
    for (const Section& s : sections) {
        auto section = createInstance<IUnknown>("qRC.Cartix.Route.RouteSection.5");
        auto nodes = section.query<tripobj::INodeCollection2>();
        for (const auto& node : s.nodes) {
            EXPECT_EQ(nodes->Add(node), S_OK);
        }
        Variant name = s.name;
        EXPECT_EQ(section.query<corebag::ICoreBag>()->Write("Name", &name), S_OK);
        if (s.isFixed) {
            Variant fixed(*s.isFixed);
            EXPECT_EQ(section.query<corebag::ICoreBag>()->Write("IsFixed", &fixed), S_OK);
        }
        EXPECT_EQ(trip->AddTail(section.get()), S_OK);
    }
    return trip;
}

tripobj::ROUTENODE node(int32_t longitude, int32_t latitude) { return {longitude, latitude, VARIANT_FALSE}; }

constexpr int32_t kArcMinute = 60 * 256;
constexpr int32_t kLatitude = (35 * 60 + 40) * kArcMinute;
constexpr int32_t kLongitude = 139 * 60 * kArcMinute;

// Four sections; section s starts s arc-minutes east and its leg to the next is one arc-minute.
std::vector<Section> fourSections() {
    std::vector<Section> sections;
    const char* names[] = {"Start", "Bridge", "Tunnel", "Goal"};
    for (int s = 0; s < 4; ++s) {
        const int32_t lon = kLongitude + s * kArcMinute;
        sections.push_back({Variant(names[s]), {node(lon, kLatitude), node(lon + kArcMinute / 2, kLatitude)}});
    }
    return sections;
}

struct Panel {
    explicit Panel(int width = 300) {
        window.resize(width + 20, 420);
        window.show();
        site = control::ControlSite::create(kRoutePanelProgId, &window, {.rect = QRect(0, 0, width, 400)});
        view = qobject_cast<QTreeWidget*>(site->widget());
        site->onEvent(route_panel_events::SelChanged, [this](control::EventArgs&) { ++selChanged; });
        QApplication::processEvents();  // the window-created hook, as a host's loop runs it
    }
    IDispatch* control() const { return site->dispatch().get(); }
    void setRoute(IUnknown* route) { call(control(), route_panel::SetCurrentContainer, route); }
    Ptr<IUnknown> selectedItem() {
        Variant v = call(control(), route_panel::GetSelectedItem);
        return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH ? Ptr<IUnknown>(v.punkVal) : nullptr;
    }
    QImage paint() {
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    }
    QRect row(int i) const {
        const QRect r = view->visualItemRect(view->topLevelItem(i));
        return QRect(0, r.top(), view->viewport()->width(), r.height());
    }
    int fontHeight() const { return QFontInfo(view->font()).pixelSize(); }

    QWidget window;
    std::unique_ptr<control::ControlSite> site;
    QTreeWidget* view = nullptr;
    int selChanged = 0;
};

// The darkest pixel of an area: a label's text colour, whatever the anti-aliasing made of its edges.
QColor darkest(const QImage& image, const QRect& area) {
    QColor best(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < best.lightness()) best = c;
        }
    }
    return best;
}

TEST(RoutePanel, PaintsTheFourSectionExample) {
    Panel p;
    ASSERT_NE(p.view, nullptr);
    p.setRoute(makeRoute(fourSections()).get());
    ASSERT_EQ(p.view->topLevelItemCount(), 4);
    // The first node of section 2 is global node 4.
    call(p.control(), route_panel::SetPoint, int32_t(4), int32_t(0));
    const QImage image = p.paint();
    const int h = p.fontHeight();

    const QColor orange(231, 101, 26), grey(115, 115, 115);
    for (int i = 0; i < 4; ++i) {
        const QRect r = p.row(i);
        const QPoint bar(r.left() + 45, r.top() + h + 6 + (r.height() - h - 6) / 2);
        if (i < 3) {
            EXPECT_EQ(image.pixelColor(bar), i == 2 ? orange : grey) << "bar of row " << i;
        } else {
            EXPECT_EQ(image.pixelColor(bar), p.view->palette().color(QPalette::Base)) << "the last row has no bar";
        }
        // Row 3, the next point to reach, in the text colour; the others lightened.
        const QColor text = darkest(image, QRect(r.left() + 18, r.top() + 2, 120, h + 4));
        if (i == 3) {
            EXPECT_LT(text.red(), 60) << "label of row " << i;
        } else {
            EXPECT_GE(text.red(), 110) << "label of row " << i;
        }
    }
    // The marker at the top of row 2, 2 pixels in from the left.
    const QRect first = p.row(0);
    const QColor marker = image.pixelColor(first.left() + 2 + 8, first.top() + 2 * first.height() + 7);
    EXPECT_GT(marker.blue(), 180);
    EXPECT_LT(marker.red(), 60);
    // And nothing of it where it would stand at progress 0 of section 0.
    EXPECT_NE(image.pixelColor(first.left() + 10, first.top() + 7), marker);
}

TEST(RoutePanel, SetPointMovesTheMarkerAndKeepsTheSelection) {
    Panel p;
    p.setRoute(makeRoute(fourSections()).get());
    p.view->setCurrentItem(p.view->topLevelItem(1));
    ASSERT_EQ(p.selChanged, 1);
    // Halfway through section 0 (node 0 plus half of its 2-node span to section 1's start).
    const int32_t halfSection = kArcMinute / 2;
    call(p.control(), route_panel::SetPoint, int32_t(0), halfSection);
    QImage image = p.paint();
    const QRect first = p.row(0);
    const QColor marker = image.pixelColor(first.left() + 10, first.top() + first.height() / 2 + 7);
    EXPECT_GT(marker.blue(), 180);
    EXPECT_EQ(p.view->selectedItems().value(0), p.view->topLevelItem(1));
    EXPECT_EQ(p.selChanged, 1);

    // Outside the route: no section, so no orange bar anywhere and nothing scrolled or selected.
    call(p.control(), route_panel::SetPoint, int32_t(100), int32_t(0));
    image = p.paint();
    for (int i = 0; i < 3; ++i) {
        const QRect r = p.row(i);
        EXPECT_EQ(image.pixelColor(r.left() + 45, r.bottom() - 10), QColor(115, 115, 115)) << i;
    }
    call(p.control(), route_panel::SetPoint, int32_t(-1), int32_t(0));
    EXPECT_EQ(p.view->selectedItems().value(0), p.view->topLevelItem(1));
}

TEST(RoutePanel, UnnamedSectionsAndOneSectionRoutes) {
    Panel p;
    Variant nullName;
    nullName.vt = VT_NULL;
    p.setRoute(makeRoute({{Variant(""), {node(0, 0), node(100, 0)}}}).get());
    ASSERT_EQ(p.view->topLevelItemCount(), 1);
    const QImage image = p.paint();
    const QRect r = p.row(0);
    // No bar on the only row, and the marker at its bottom edge (progress 100).
    EXPECT_EQ(image.pixelColor(r.left() + 45, r.bottom() - 10), p.view->palette().color(QPalette::Base));
    EXPECT_GT(image.pixelColor(r.left() + 10, r.top() + r.height() + 7).blue(), 180);
    // Names: empty and not convertible show the same placeholder, painted without complaint.
    p.setRoute(makeRoute({{nullName, {node(0, 0)}}, {Variant(int32_t(42)), {node(5, 5)}}}).get());
    EXPECT_EQ(p.view->topLevelItemCount(), 2);
    p.paint();
}

// The name the reroute gives the car's own position is longer than the driving screen's column
// (194 pixels) is wide: it wraps within the row, above the leg, and no glyph is cut at the edge.
TEST(RoutePanel, ALongFirstNameIsReadWholeInTheDrivingScreensColumn) {
    const char* longName = "現在位置（ルートから外れた自車位置）";
    struct Case {
        int width;
        int lines;
    } cases[] = {{194, 2}, {420, 1}};
    for (const Case& c : cases) {
        Panel p(c.width);
        std::vector<Section> sections = fourSections();
        sections[0].name = Variant(longName);
        p.setRoute(makeRoute(sections).get());
        const QImage image = p.paint();
        const QRect r = p.row(0);
        // The leg's bar (orange: the car is on the first leg) is still drawn, below the whole label.
        int barTop = -1;
        for (int y = r.top(); y <= r.bottom() && barTop < 0; ++y) {
            const QColor bar = image.pixelColor(r.left() + 45, y);
            if (bar == QColor(115, 115, 115) || bar == QColor(231, 101, 26)) barTop = y;
        }
        ASSERT_GT(barTop, r.top()) << c.width;
        EXPECT_LE(barTop + 6, r.bottom()) << "the leg keeps its room, width " << c.width;
        // The label's ink: lines of text above the bar, none in the column's last pixels.
        auto inked = [&](int x, int y) { return image.pixelColor(x, y).lightness() < 220; };
        int lines = 0, inkRows = 0;
        bool inLine = false;
        int rightmost = -1;
        for (int y = r.top(); y < barTop; ++y) {
            bool any = false;
            for (int x = r.left() + 20; x < image.width(); ++x) {
                if (!inked(x, y)) continue;
                any = true;
                rightmost = std::max(rightmost, x);
            }
            if (any && !inLine) ++lines;
            inLine = any;
            inkRows += any ? 1 : 0;
        }
        EXPECT_EQ(lines, c.lines) << "width " << c.width;
        EXPECT_LT(rightmost, image.width() - 2) << "a glyph cut at the edge, width " << c.width;
        EXPECT_GE(inkRows, 7 * c.lines) << "lines too small to read, width " << c.width;
    }
}

TEST(RoutePanel, SelectionEventsAndTheSelectedItem) {
    Panel p;
    auto route = makeRoute(fourSections());
    p.setRoute(route.get());
    EXPECT_FALSE(p.selectedItem());

    // By mouse: one event.
    const QPoint centre = p.row(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, p.view->viewport()->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, p.view->viewport()->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.view->viewport(), &press);
    QApplication::sendEvent(p.view->viewport(), &release);
    EXPECT_EQ(p.selChanged, 1);
    Ptr<IUnknown> first;
    ASSERT_EQ(route->get_Item(1, first.put()), S_OK);
    EXPECT_TRUE(sameObject(p.selectedItem().get(), first.get()));

    // By keyboard: one more.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(p.view, &down);
    EXPECT_EQ(p.selChanged, 2);
    Ptr<IUnknown> second;
    ASSERT_EQ(route->get_Item(2, second.put()), S_OK);
    EXPECT_TRUE(sameObject(p.selectedItem().get(), second.get()));

    // A second route replaces the rows.
    p.setRoute(makeRoute({{Variant("Only"), {node(1, 1)}}}).get());
    EXPECT_EQ(p.view->topLevelItemCount(), 1);
    EXPECT_FALSE(p.selectedItem());
}

// As the route engine answers a route whose start lies on a road's node: the start's own section of
// one node, then the road's section from the same point. The two share the first row, under the
// start's name, and its leg runs to the next place; a car standing there is in that row's leg.
TEST(RoutePanel, ARouteStartingOnARoadsNodeListsNoEmptyLeg) {
    Panel p;
    const int32_t east = kLongitude + kArcMinute;
    auto route = makeRoute({{Variant("出発地"), {node(kLongitude, kLatitude)}, 1},
                            {Variant("通三丁目"), {node(kLongitude, kLatitude), node(east - 100, kLatitude)}, 0},
                            {Variant("Bridge"), {node(east, kLatitude), node(east + 100, kLatitude)}, 0},
                            {Variant("目的地"), {node(east + kArcMinute, kLatitude)}, 1}});
    p.setRoute(route.get());
    ASSERT_EQ(p.view->topLevelItemCount(), 3);

    // The car on the road's first node (global node 1), where the route starts.
    call(p.control(), route_panel::SetPoint, int32_t(1), int32_t(0));
    const QImage image = p.paint();
    const int h = p.fontHeight();
    const QColor orange(231, 101, 26);
    for (int i = 0; i < 2; ++i) {
        const QRect r = p.row(i);
        const QPoint bar(r.left() + 45, r.top() + h + 6 + (r.height() - h - 6) / 2);
        EXPECT_EQ(image.pixelColor(bar) == orange, i == 0) << "bar of row " << i;
        const QColor text = darkest(image, QRect(r.left() + 18, r.top() + 2, 120, h + 4));
        EXPECT_EQ(text.red() < 60, i == 1) << "label of row " << i << ": only the next point stands out";
    }
    // The marker at the top of the first row.
    const QRect first = p.row(0);
    EXPECT_GT(image.pixelColor(first.left() + 10, first.top() + 7).blue(), 180);

    // The first row stands for the start's section, the second for the section after the road's.
    Ptr<IUnknown> start, bridge;
    ASSERT_EQ(route->get_Item(1, start.put()), S_OK);
    ASSERT_EQ(route->get_Item(3, bridge.put()), S_OK);
    p.view->setCurrentItem(p.view->topLevelItem(0));
    EXPECT_TRUE(sameObject(p.selectedItem().get(), start.get()));
    p.view->setCurrentItem(p.view->topLevelItem(1));
    EXPECT_TRUE(sameObject(p.selectedItem().get(), bridge.get()));
}

// A section whose node list fails at one item with a result of its own.
constexpr HRESULT kBrokenNode = static_cast<HRESULT>(0x80040A01);
class BrokenSection : public Object<BrokenSection, tripobj::INodeCollection> {
public:
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_Item(int32_t index, tripobj::ROUTENODE* out) override {
        if (index == 2) return kBrokenNode;
        *out = {index, index, VARIANT_FALSE};
        return S_OK;
    }
    HRESULT put_Item(int32_t, tripobj::ROUTENODE) override { return E_NOTIMPL; }
    HRESULT get_Count(int32_t* out) override {
        *out = 3;
        return S_OK;
    }
    static constexpr auto members = com::members();
};

HRESULT resultOfCall(const std::function<void()>& f) {
    try {
        f();
        return S_OK;
    } catch (const DispatchException& e) {
        return e.scode();
    } catch (const OleException& e) {
        return e.scode();
    }
}

TEST(RoutePanel, BadContainersFailTheMember) {
    Panel p;
    p.setRoute(makeRoute(fourSections()).get());
    ASSERT_EQ(p.view->topLevelItemCount(), 4);

    // No route: E_POINTER, the rows gone.
    EXPECT_EQ(resultOfCall([&] { p.setRoute(nullptr); }), E_POINTER);
    EXPECT_EQ(p.view->topLevelItemCount(), 0);
    p.setRoute(makeRoute(fourSections()).get());
    auto bag = createInstance<IUnknown>("qRC.Cartix.Core.CoreBagObject.5");
    EXPECT_EQ(resultOfCall([&] { p.setRoute(bag.get()); }), E_POINTER);
    EXPECT_EQ(p.view->topLevelItemCount(), 0);
    EXPECT_FALSE(p.selectedItem());

    // A node that cannot be read ends the call with its result.
    auto collection = createInstance<corebag::IObjectCollection2>("qRC.Cartix.Core.ObjectCollection.5");
    Ptr<BrokenSection> broken = make<BrokenSection>();
    ASSERT_EQ(collection->AddTail(static_cast<tripobj::INodeCollection*>(broken.get())), S_OK);
    EXPECT_EQ(resultOfCall([&] { p.setRoute(collection.get()); }), kBrokenNode);
    EXPECT_EQ(p.view->topLevelItemCount(), 0);
    // An item that is no section at all.
    auto notSections = createInstance<corebag::IObjectCollection2>("qRC.Cartix.Core.ObjectCollection.5");
    ASSERT_EQ(notSections->AddTail(bag.get()), S_OK);
    EXPECT_EQ(resultOfCall([&] { p.setRoute(notSections.get()); }), E_NOINTERFACE);
    // Painting and SetPoint afterwards are harmless.
    call(p.control(), route_panel::SetPoint, int32_t(2), int32_t(0));
    p.paint();
}

TEST(RoutePanelModule, RegistrationAndNoObjectSafety) {
    const std::string lib = "TypeLib\\" + LIBID_RoutePanelLib.toString() + "\\5.0";
    EXPECT_EQ(torvek_testing::classesRootValue(lib), "RoutePanelLib");
    struct Case {
        CLSID clsid;
        const char* name;
        const char* bitmap;
        const char* progId;
    };
    for (const Case& c : {Case{CLSID_RoutePanel, "qRC RoutePanel Control", ", 1", kRoutePanelProgId},
                          Case{CLSID_RoutePanel2, "qRC RoutePanel2 Control", ", 105", kRoutePanel2ProgId}}) {
        const std::string key = "CLSID\\" + c.clsid.toString();
        EXPECT_EQ(torvek_testing::classesRootValue(key), c.name);
        EXPECT_EQ(torvek_testing::classesRootValue(key + "\\MiscStatus\\1"), std::to_string(0x20191));
        EXPECT_EQ(torvek_testing::classesRootValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_NE(torvek_testing::classesRootValue(key + "\\ToolboxBitmap32").value_or("").find(c.bitmap),
                  std::string::npos);
        EXPECT_EQ(torvek_testing::classesRootValue(key + "\\TypeLib"), LIBID_RoutePanelLib.toString());
        EXPECT_EQ(torvek_testing::classesRootValue(std::string(c.progId) + "\\CLSID"), c.clsid.toString());

        // Created through a host site, and no object safety on offer.
        QWidget window;
        auto site = control::ControlSite::create(c.progId, &window, {});
        ASSERT_TRUE(site);
        EXPECT_NE(site->widget(), nullptr);
        EXPECT_FALSE(site->object().query<IObjectSafety>());
    }
    EXPECT_EQ(torvek_testing::classesRootValue("CLSID\\" + CLSID_RoutePanelPropPage.toString()),
              "qRC RoutePanel Property Page");
    EXPECT_EQ(torvek_testing::classesRootValue("CLSID\\" + CLSID_RoutePanel2PropPage.toString()),
              "qRC RoutePanel2 Property Page");
}

class MemoryBag : public Object<MemoryBag, control::IPropertyBag> {
public:
    std::map<std::string, Variant> values;
    std::vector<std::string> order;  // of the first writes
    HRESULT Read(const char* name, VARIANT* value, control::IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(const char* name, VARIANT* value) override {
        if (!values.count(name)) order.push_back(name);
        values[name] = *value;
        return S_OK;
    }
};

TEST(RoutePanelModule, BothControlsPersistOnlyAppearanceUnderVersionFive) {
    for (const char* progId : {kRoutePanelProgId, kRoutePanel2ProgId}) {
        Ptr<IDispatch> control = createInstance<IDispatch>(progId);
        putProperty(control.get(), control::DISPID_APPEARANCE, int16_t(0));
        if (std::string(progId) == kRoutePanel2ProgId) putProperty(control.get(), route_panel2::DragDrop, true);
        auto bag = make<MemoryBag>();
        ASSERT_EQ(control.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), S_OK) << progId;
        EXPECT_EQ(bag->order, (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps",
                                                        "Appearance"}))
            << progId;
        EXPECT_EQ(bag->values["_Version"].toInt32(), 0x50000) << progId;
        EXPECT_EQ(bag->values["_StockProps"].toInt32(), 0x10) << progId;

        Ptr<IDispatch> copy = createInstance<IDispatch>(progId);
        ASSERT_NE(getProperty(copy.get(), control::DISPID_APPEARANCE).toInt32(), 0) << progId;
        ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), S_OK) << progId;
        EXPECT_EQ(getProperty(copy.get(), control::DISPID_APPEARANCE).toInt32(), 0) << progId;
    }
    // DragDrop is not kept: a new list starts without it.
    Ptr<IDispatch> list = createInstance<IDispatch>(kRoutePanel2ProgId);
    EXPECT_FALSE(getProperty(list.get(), route_panel2::DragDrop).toBool());
}

}  // namespace
