/*
 * Drives two test controls, a gauge and a lister, through their COM interfaces and through
 * ControlSite, the way a host would. The tests cover use without a site, widget life and window
 * ids, events and commands, colours and fonts, drawing, persistence, registration and property
 * pages. Work that controls queue runs only when a test calls processEvents(), so the checks
 * before and after such a call look at different states. The sited tests declare their host window
 * before the site, so the site is destroyed first.
 */
#include "testing/classes_root.h"
#include "testing/ordinary_user.h"
#include "platform/com/control/control.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/tests/module/test_controls.h"
#include "platform/com/class_registry.h"
#include "platform/com/object_safety.h"
#include "platform/com/persist.h"
#include "platform/registry/registry.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/widget_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

using namespace com;
using namespace ctltest;

// Makes the application on the first call and returns the same one afterwards. It is not deleted,
// so it outlives the tests. Qt keeps references to argc and argv, which is why they are static.
// The first call has to come from the thread that will own the widgets.
QApplication& app() {
    static int argc = 1;
    static char name[] = "control_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A left press and release at the point, sent straight to the widget.
void leftClick(QWidget* widget, QPoint at) {
    // The buttons argument is the state after the event: the left button is held after the press
    // and no button after the release. sendEvent() delivers at once, so the handlers have run when
    // this function returns.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// A visible parent window for sited controls. It owns the widgets made inside it, so it has to
// outlast the sites that use them.
struct Host {
    Host() {
        app();
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
};

// A control has to keep its properties without a site, a widget or the main thread. The
// application is made on the test's own thread first, so that the worker does not become the
// thread that owns it.
TEST(Control, MembersWorkUnsitedAndOnAWorkerThread) {
    app();
    bool ok = false;
    std::thread worker([&] {
        Ptr<IDispatch> gauge = createInstance<IDispatch>(kGaugeProgId);
        putProperty(gauge.get(), kValue, int32_t(12));
        // "TEXT" and "value" differ in case from the names the control saves, \"Text\" and
        // \"Value\", so these lookups also check that case does not matter. The text is read back
        // through the stock id to show that both routes reach one property.
        putProperty(gauge.get(), dispidOf(gauge.get(), "TEXT"), "地図");
        ok = getProperty(gauge.get(), dispidOf(gauge.get(), "value")).toInt32() == 12 &&
             getProperty(gauge.get(), control::DISPID_TEXT).toString() == "地図" &&
             !getProperty(gauge.get(), kHasWidget).toBool() && getProperty(gauge.get(), control::DISPID_HWND).toInt32() == 0;
    });
    // The join orders the worker's write to `ok` before the read below, so a plain bool is enough.
    worker.join();
    EXPECT_TRUE(ok);
}

// Follows a widget from siting through Close() to a second widget, checking that the created hook
// is queued and runs once for each.
TEST(Control, SitingMakesTheWidgetAndTheCreatedHookRunsOncePerWidget) {
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {.id = 100, .rect = QRect(10, 10, 120, 40)});
    int ready = 0;
    // The handler is attached after create() has already made the widget. It still sees the event
    // because the hook waits in the event queue until the first processEvents().
    site->onEvent(kReadyCreate, [&](control::EventArgs&) { ++ready; });
    ASSERT_NE(site->widget(), nullptr);
    EXPECT_EQ(site->widget()->parentWidget(), &host.window);
    EXPECT_EQ(site->widget()->geometry(), QRect(10, 10, 120, 40));
    Ptr<IDispatch> gauge = site->dispatch();
    EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 0);  // queued, not yet run
    QApplication::processEvents();
    EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 1);
    EXPECT_EQ(ready, 1);
    // A second pass through the queue shows that the hook does not queue itself again.
    QApplication::processEvents();
    EXPECT_EQ(ready, 1);
    int32_t handle = getProperty(gauge.get(), control::DISPID_HWND).toInt32();
    EXPECT_EQ(control::widgetOfHandle(handle), site->widget());

    // Made again after closing: the hook runs again.
    Ptr<control::IOleObject> ole = site->object().query<control::IOleObject>();
    ole->Close();
    // The old handle has to stop resolving once the widget is destroyed; otherwise a host that
    // kept it would reach freed memory.
    EXPECT_EQ(control::widgetOfHandle(handle), nullptr);
    // Close() lets go of the site, and this call passes none, so the verb makes the widget from
    // the parent and rectangle alone.
    ole->DoVerb(control::OLEIVERB_SHOW, nullptr, &host.window, QRect(0, 0, 50, 20));
    QApplication::processEvents();
    EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 2);
}

TEST(Control, EventsReachTheHostWithInOutArguments) {
    // Calling kAsk makes the gauge raise kAsked with the text as an argument passed by reference.
    // What the handler puts in argument 0 comes back as the result of the call, which proves that
    // the change travels from host to control.
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {});
    std::string seen;
    site->onEvent(kAsked, [&](control::EventArgs& e) {
        seen = e.value(0).toString();
        e.set(0, Variant("changed by host"));
    });
    Variant answer = call(site->dispatch().get(), kAsk, "question");
    EXPECT_EQ(seen, "question");
    EXPECT_EQ(answer.toString(), "changed by host");
}

TEST(Control, StockEventsFromTheWidgetAndTheErrorEvent) {
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {.rect = QRect(0, 0, 60, 20)});
    std::vector<std::string> seen;
    // Argument 0 is the button, 1 for the left one, and arguments 2 and 3 are the position in the
    // widget. A press at (5, 7) therefore gives "down 1 5,7".
    site->onEvent(control::DISPID_MOUSEDOWN, [&](control::EventArgs& e) {
        seen.push_back("down " + e.value(0).toString() + " " + e.value(2).toString() + "," + e.value(3).toString());
    });
    site->onEvent(control::DISPID_CLICK, [&](control::EventArgs&) { seen.push_back("click"); });
    // The error event carries seven arguments, of which the test uses the number (0), the
    // description (1) and the cancel flag (6). The last two travel back: the gauge answers with
    // the changed description and adds "|cancel" when the flag was set.
    site->onEvent(control::DISPID_ERROREVENT, [&](control::EventArgs& e) {
        EXPECT_EQ(e.count(), 7u);
        EXPECT_EQ(e.value(0).toInt32(), 380);
        e.set(1, Variant("shown by host: " + e.value(1).toString()));
        e.set(6, Variant(true));
    });
    leftClick(site->widget(), QPoint(5, 7));
    // The click belongs to the release, so it has to follow the mouse-down event and appear once.
    EXPECT_EQ(seen, (std::vector<std::string>{"down 1 5,7", "click"}));
    EXPECT_EQ(call(site->dispatch().get(), kRaiseError, "bad value").toString(), "shown by host: bad value|cancel");
    // ScrollBars takes a boolean without an error, while FillStyle refuses the value 9 with an
    // exception.
    putProperty(site->dispatch().get(), control::DISPID_SCROLLBARS, false);
    EXPECT_THROW(putProperty(site->dispatch().get(), control::DISPID_FILLSTYLE, int16_t(9)), DispatchException);
}

// Covers how stock properties check and convert what they are given, who owns the font behind the
// Font property, and how the forms of OLE_COLOR translate.
TEST(Control, StockPropertiesAndColours) {
    app();
    Ptr<IDispatch> gauge = createInstance<IDispatch>(kGaugeProgId);
    putProperty(gauge.get(), control::DISPID_BACKCOLOR, int32_t(0x0000FF));
    EXPECT_EQ(getProperty(gauge.get(), control::DISPID_BACKCOLOR).toInt64(), 0x0000FF);
    // A system colour as a VT_I4 (negative) and as a VT_UI4 both mean the same; it reads back as VT_I4.
    putProperty(gauge.get(), control::DISPID_FORECOLOR, int32_t(0x8000000F));
    Variant fore = getProperty(gauge.get(), control::DISPID_FORECOLOR);
    EXPECT_EQ(fore.vt, VT_I4);
    EXPECT_EQ(static_cast<uint32_t>(fore.lVal), 0x8000000Fu);
    putProperty(gauge.get(), control::DISPID_FORECOLOR, uint32_t(0x80000012));
    EXPECT_EQ(static_cast<uint32_t>(getProperty(gauge.get(), control::DISPID_FORECOLOR).lVal), 0x80000012u);
    // A high byte of 0x05 is none of the colour forms in the table below, so the property refuses
    // it when it is set and not later when it is drawn.
    EXPECT_THROW(putProperty(gauge.get(), control::DISPID_BACKCOLOR, int32_t(0x05000000)), DispatchException);
    EXPECT_THROW(putProperty(gauge.get(), control::DISPID_APPEARANCE, int16_t(7)), DispatchException);
    Variant font = getProperty(gauge.get(), control::DISPID_FONT);
    ASSERT_EQ(font.vt, VT_DISPATCH);
    // Reading Font gives the control's live font object, so a change made through it shows in the
    // next read. Assigning a font works the other way, as the next steps show: later changes to
    // the assigned object do not reach the control.
    putProperty(font.pdispVal, DISPID_FONT_SIZE, CY{100000});  // in place: the control's own font
    EXPECT_EQ(getProperty(getProperty(gauge.get(), control::DISPID_FONT).pdispVal, DISPID_FONT_SIZE).toCurrency().int64,
              100000);
    Ptr<IFontDisp> other = createFont(FontDescription{});
    putProperty(gauge.get(), control::DISPID_FONT, Ptr<IDispatch>(other.get()));
    putProperty(other.get(), DISPID_FONT_NAME, "Changed later");  // the control took a copy
    EXPECT_NE(getProperty(getProperty(gauge.get(), control::DISPID_FONT).pdispVal, DISPID_FONT_NAME).toString(),
              "Changed later");

    const QList<QRgb>& palette = control::stockPalette();
    struct Case {
        uint32_t ole;
        std::optional<QColor> expected;
    };
    // The high byte picks the form: 0x00 is a plain colour with red lowest, 0x01 a palette index,
    // 0x02 the nearest palette entry and 0x80 a system colour. Index 0xFF is the last one accepted
    // here; 0x100 is one past it and gives no colour. 0x63 names no system colour and 0x03 is no
    // form at all, so both give nothing as well.
    const Case cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x01000000, QColor(palette[0])},
        {0x010000FF, QColor(palette[255])},
        {0x01000100, std::nullopt},
        {0x020000FE, QColor(255, 0, 0)},  // nearest entry of the stock palette
        {0x80000005, QGuiApplication::palette().color(QPalette::Base)},
        {0x8000000F, QGuiApplication::palette().color(QPalette::Button)},
        {0x80000063, std::nullopt},
        {0x03000000, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(control::translateColor(c.ole, palette), c.expected) << std::hex << c.ole;
    EXPECT_EQ(call(gauge.get(), kTranslate, int32_t(0x01000000)).toInt32(), 0);  // palette index 0 is black
}

// A property bag held in memory. The map sorts its names, so the order in which a control writes
// them is kept separately for the tests that check it.
class MemoryBag : public Object<MemoryBag, control::IPropertyBag> {
public:
    std::map<std::string, Variant> values;
    std::vector<std::string> order;  // of the first writes
    HRESULT Read(const char* name, VARIANT* value, control::IErrorLog*) override {
        auto it = values.find(name);
        // This result for an absent name is what makes the loading side fall back to the
        // property's default.
        if (it == values.end()) return E_INVALIDARG;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(const char* name, VARIANT* value) override {
        // Writing a name again replaces its value but keeps its first place in the order.
        if (!values.count(name)) order.push_back(name);
        values[name] = *value;
        return S_OK;
    }
};

// Sets one property of the gauge's own and three stock ones, one of them through the font object,
// then carries them through both saved forms. Each load goes into an object whose values can be
// told from the expected ones.
TEST(Control, PersistenceRoundTripsAndDefaults) {
    app();
    Ptr<IDispatch> gauge = createInstance<IDispatch>(kGaugeProgId);
    putProperty(gauge.get(), kValue, int32_t(7));
    putProperty(gauge.get(), control::DISPID_BACKCOLOR, int32_t(0x123456));
    putProperty(gauge.get(), control::DISPID_TEXT, "保存");
    putProperty(getProperty(gauge.get(), control::DISPID_FONT).pdispVal, DISPID_FONT_NAME, "IPAGothic");
    Ptr<control::IPersistStreamInit> persist = gauge.query<control::IPersistStreamInit>();
    // Dirty is answered as S_OK and clean as S_FALSE. Both are success codes, so the exact value
    // has to be compared.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    auto stream = make<MemoryStream>();
    // Passing true for clearDirty is what makes the next IsDirty() answer S_FALSE.
    ASSERT_EQ(persist->Save(stream.get(), true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    Ptr<IDispatch> copy = createInstance<IDispatch>(kGaugeProgId);
    // Saving leaves the stream position after the last item, so the stream is rewound before it is
    // loaded.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(copy.query<control::IPersistStreamInit>()->Load(stream.get()), S_OK);
    EXPECT_EQ(getProperty(copy.get(), kValue).toInt32(), 7);
    EXPECT_EQ(getProperty(copy.get(), control::DISPID_BACKCOLOR).toInt64(), 0x123456);
    EXPECT_EQ(getProperty(copy.get(), control::DISPID_TEXT).toString(), "保存");
    EXPECT_EQ(getProperty(getProperty(copy.get(), control::DISPID_FONT).pdispVal, DISPID_FONT_NAME).toString(),
              "IPAGothic");

    // What an older version saved (only the version number) loads with defaults.
    auto old = make<MemoryStream>(std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00});
    ASSERT_EQ(copy.query<control::IPersistStreamInit>()->Load(old.get()), S_OK);
    // The copy held 7 from the load before. Getting 50 shows that a missing item resets the
    // property to its default and does not leave the old value standing.
    EXPECT_EQ(getProperty(copy.get(), kValue).toInt32(), 50);
    EXPECT_EQ(static_cast<uint32_t>(getProperty(copy.get(), control::DISPID_BACKCOLOR).toInt32()), 0x80000005u);

    // The property bag form.
    auto bag = make<MemoryBag>();
    ASSERT_EQ(gauge.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), S_OK);
    EXPECT_EQ(bag->values["Value"].toInt32(), 7);
    EXPECT_EQ(bag->values["_Version"].toInt32(), 0x10000);
    // Taking one name out of a full save checks that just this property falls back, to an empty
    // text, while Value still loads as 7.
    bag->values.erase("Text");
    Ptr<IDispatch> fromBag = createInstance<IDispatch>(kGaugeProgId);
    ASSERT_EQ(fromBag.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(getProperty(fromBag.get(), kValue).toInt32(), 7);
    EXPECT_EQ(getProperty(fromBag.get(), control::DISPID_TEXT).toString(), "");
    // InitNew() on an object that was already loaded has to bring the defaults back, so Value goes
    // from 7 to 50.
    ASSERT_EQ(fromBag.query<control::IPersistStreamInit>()->InitNew(), S_OK);
    EXPECT_EQ(getProperty(fromBag.get(), kValue).toInt32(), 50);
}

// An ambient palette set on the site has to reach the control as one change notice and be used by
// its later colour translations.
TEST(Control, AmbientPaletteChange) {
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {});
    Ptr<IDispatch> gauge = site->dispatch();
    // Siting the control may already have counted a palette change, so the checks compare with
    // this starting count and not with zero.
    int32_t before = getProperty(gauge.get(), kPaletteChanges).toInt32();
    SafeArray colours(VT_I4, 2);
    colours.set(0, Variant(int32_t(0x0000FF)));  // red first
    colours.set(1, Variant(int32_t(0x00FF00)));
    site->setAmbient(control::DISPID_AMBIENT_PALETTE, Variant(std::move(colours)));
    EXPECT_EQ(getProperty(gauge.get(), kPaletteChanges).toInt32(), before + 1);
    site->setAmbient(control::DISPID_AMBIENT_USERMODE, Variant(false));
    EXPECT_EQ(getProperty(gauge.get(), kPaletteChanges).toInt32(), before + 1);  // another ambient
    // Index 0 of the new palette is red. With the stock palette the same call gives black, so the
    // answer shows which palette is in use.
    EXPECT_EQ(call(gauge.get(), kTranslate, int32_t(0x01000000)).toInt32(), 0x0000FF);
    // By plain squared distance, 0x010101 is as far from red as from green: 254² + 1 + 1 = 64518
    // either way. The expected answer is the first entry, red.
    EXPECT_EQ(call(gauge.get(), kTranslate, int32_t(0x02010101)).toInt32(), 0x0000FF);  // nearest of the two
}

// One drawing routine has to serve the widget, IViewObject::Draw and the stock Picture, so their
// images are compared pixel by pixel.
TEST(Control, DrawingWithoutAWindowMatchesTheWidgetAndStops) {
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {.rect = QRect(0, 0, 80, 30)});
    Ptr<IDispatch> gauge = site->dispatch();
    putProperty(gauge.get(), control::DISPID_BACKCOLOR, int32_t(0x00FFFF));
    putProperty(gauge.get(), kValue, int32_t(40));
    QApplication::processEvents();
    // The images are brought to one format before they are compared, since equal pictures in
    // different formats can compare as unequal.
    QImage shown = site->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    Ptr<control::IViewObject> view = site->object().query<control::IViewObject>();
    // A new QImage has undefined pixels, so the comparison passes only if Draw() paints the whole
    // rectangle.
    QImage drawn(80, 30, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is compared, so that the painting is
        // finished by then.
        QPainter p(&drawn);
        ASSERT_EQ(view->Draw(control::DVASPECT_CONTENT, -1, &p, drawn.rect(), nullptr), S_OK);
    }
    EXPECT_EQ(drawn, shown);

    // The stock Picture is the same drawing at the widget's size.
    Variant picture = getProperty(gauge.get(), control::DISPID_PICTURE);
    ASSERT_EQ(picture.vt, VT_DISPATCH);
    EXPECT_EQ(pictureImage(picture.pdispVal).convertToFormat(QImage::Format_RGB32), shown);

    int asked = 0;
    QImage stopped(80, 30, QImage::Format_RGB32);
    QPainter p(&stopped);
    // The callback allows the drawing at its first and second call and stops it at the third. The
    // gauge has then done two steps, which the next check reads, and Draw() answers E_ABORT.
    EXPECT_EQ(view->Draw(control::DVASPECT_CONTENT, -1, &p, stopped.rect(), [&] { return ++asked < 3; }), E_ABORT);
    EXPECT_EQ(getProperty(gauge.get(), kDrawSteps).toInt32(), 2);

    control::LOGPALETTE* colours = nullptr;
    // Having no colour set is a success with S_FALSE, and the pointer has to stay null because a
    // caller may free whatever it is given.
    EXPECT_EQ(view->GetColorSet(control::DVASPECT_CONTENT, -1, &colours), S_FALSE);
    EXPECT_EQ(colours, nullptr);
    call(gauge.get(), kSetColorSet, int32_t(16));
    ASSERT_EQ(view->GetColorSet(control::DVASPECT_CONTENT, -1, &colours), S_OK);
    EXPECT_EQ(colours->palVersion, 0x300);
    EXPECT_EQ(colours->palNumEntries, 16);
    // The structure declares one entry, but the allocation holds palNumEntries of them. Reading
    // the last of the 16 checks that the whole set was filled.
    EXPECT_EQ(colours->palPalEntry[15].peRed, 15);
    CoTaskMemFree(colours);
}

// Keeps three cases apart: a key that is absent gives "<missing>", a key without a default value
// gives an empty text, and any other gives its value. Marker keys such as Control have no value,
// so the first two must not be confused.
std::string readDefault(const std::string& path) {
    return torvek_testing::classesRootKeyExists(path) ? torvek_testing::classesRootValue(path).value_or("")
                                                      : "<missing>";
}

// Checks what registering the module wrote for its classes, then makes registration fail on
// purpose to see the result codes.
TEST(Control, RegistrationEntriesAndTheirErrors) {
    TORVEK_RUN_AS_ORDINARY_USER();  // the store made read-only must refuse the class
    const std::string key = "CLSID\\" + CLSID_Gauge.toString();
    EXPECT_EQ(readDefault(key + "\\Control"), "");
    // The status is stored as decimal text. 0x20191 is 0x20000 + 0x100 + 0x80 + 0x10 + 0x1: site
    // first, activate when visible, inside out, cannot link inside and recompose on resize. The
    // engine's 0x20591 below adds 0x400, invisible at run time.
    EXPECT_EQ(readDefault(key + "\\MiscStatus\\1"), std::to_string(0x20191));
    EXPECT_NE(readDefault(key + "\\ToolboxBitmap32").find(", 3"), std::string::npos);
    EXPECT_EQ(readDefault(key + "\\InprocServer32").front(), '/');
    EXPECT_EQ(readDefault("CLSID\\" + CLSID_Engine.toString() + "\\MiscStatus\\1"), std::to_string(0x20591));
    EXPECT_EQ(readDefault("CLSID\\" + CLSID_GaugePage.toString() + "\\Control"), "<missing>");  // a page is no control
    EXPECT_EQ(readDefault(key + "\\Insertable"), "<missing>");

    // A type library without an id, and a class the store cannot take, give the self-registration codes.
    EXPECT_EQ(registerTypeLib(TypeLibInfo{}, "/x.so"), SELFREG_E_TYPELIB);
    auto config = registry::storePath(registry::HKEY_LOCAL_MACHINE).parent_path();
    // Both the directory and the file lose their write permission: the first stops a new file from
    // being put in place of the store, the second stops a write into the existing one.
    std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::filesystem::permissions(registry::storePath(registry::HKEY_LOCAL_MACHINE), std::filesystem::perms::owner_read);
    ClassInfo info{.clsid = CLSID_Gauge, .name = "Gauge", .progId = kGaugeProgId};
    // The result is kept and compared only after the permissions are back, because later tests and
    // their clean-up need a store that can be written.
    HRESULT hr = registerClass(info, "/x.so");
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    std::filesystem::permissions(registry::storePath(registry::HKEY_LOCAL_MACHINE),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(hr, SELFREG_E_CLASS);
}

// The engine's status has the invisible-at-run-time bit, so a site in user mode makes no widget
// for it, while the same class sited with userMode false gets one.
TEST(Control, InvisibleAtRunTimeShowsNoWidget) {
    Host host;
    auto site = control::ControlSite::create(kEngineProgId, &host.window, {.rect = QRect(0, 0, 30, 30)});
    EXPECT_EQ(site->widget(), nullptr);
    EXPECT_FALSE(getProperty(site->dispatch().get(), kHasWidget).toBool());
    // At design time it shows.
    auto design = control::ControlSite::create(kEngineProgId, &host.window, {.userMode = false});
    EXPECT_NE(design->widget(), nullptr);
}

// Goes through the property sheet as a user would: open it, change the value, press OK and see the
// control change.
TEST(Control, APropertyPageChangesAProperty) {
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {});
    // The sheet is shown without a modal loop, so the call returns with the sheet open and the
    // test can work its fields.
    ASSERT_EQ(site->showProperties(&host.window), S_OK);
    QDialog* sheet = host.window.findChild<QDialog*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto* spin = sheet->findChild<QSpinBox*>("value");
    ASSERT_NE(spin, nullptr);
    // The page starts from the control's current value, here the default 50, which shows that it
    // was given the object before its widget was made.
    EXPECT_EQ(spin->value(), 50);
    spin->setValue(321);
    // click() runs the OK handler before it returns, so the value is already applied at the next
    // line.
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(getProperty(site->dispatch().get(), kValue).toInt32(), 321);
    // The dialog deletes itself on closing, but Qt posts that deletion, so the dialog disappears
    // only once the events have run.
    QApplication::processEvents();
    EXPECT_EQ(host.window.findChild<QDialog*>(), nullptr);  // closed and gone
}

// ---- one window-id table, widget re-make

TEST(Control, HWndAndFrameIdsComeFromOneTable) {
    Host host;
    QWidget frame;
    frame.resize(50, 50);
    frame.show();
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {.rect = QRect(0, 0, 60, 20)});
    // An ordinary widget and a control's widget draw their ids from the same table. If there were
    // two tables, one number could name two widgets, and either lookup could return the wrong one.
    const uint32_t frameId = ui::widgetId(&frame);
    const int32_t handle = getProperty(site->dispatch().get(), control::DISPID_HWND).toInt32();
    ASSERT_GT(handle, 0);
    EXPECT_NE(static_cast<uint32_t>(handle), frameId);
    EXPECT_EQ(static_cast<uint32_t>(handle), ui::widgetId(site->widget()));
    // Each id names its own widget through either lookup.
    EXPECT_EQ(control::widgetOfHandle(handle), site->widget());
    EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(handle)), site->widget());
    EXPECT_EQ(control::widgetOfHandle(static_cast<int32_t>(frameId)), &frame);
    EXPECT_EQ(ui::widgetOfId(frameId), &frame);
    // Zero, negative numbers and an id not yet given out have to answer null. INT32_MIN is
    // included because it has no positive counterpart in 32 bits.
    for (int32_t none : {0, -1, INT32_MIN, handle + 100000}) EXPECT_EQ(control::widgetOfHandle(none), nullptr) << none;
}

// A control may have to replace its widget while it is sited. The new widget has to take over
// parent, rectangle and visibility, while the old id has to die with the old widget. The loop runs
// once for a shown and once for a hidden control.
TEST(Control, RemakeKeepsPlaceAndVisibilityWithANewId) {
    Host host;
    for (bool visible : {true, false}) {
        auto site = control::ControlSite::create(kGaugeProgId, &host.window,
                                                 {.id = 7, .rect = QRect(10, 20, 120, 40), .visible = visible});
        Ptr<IDispatch> gauge = site->dispatch();
        // Lets the hook of the first widget run, so that the counts below belong to the new widget
        // alone.
        QApplication::processEvents();
        ASSERT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 1);
        const int32_t before = getProperty(gauge.get(), control::DISPID_HWND).toInt32();
        ASSERT_NE(control::widgetOfHandle(before), nullptr);

        call(gauge.get(), kRemake);
        // The site is asked again because the earlier widget no longer exists; a pointer kept from
        // before the call would dangle.
        QWidget* remade = site->widget();
        ASSERT_NE(remade, nullptr);
        EXPECT_EQ(remade->parentWidget(), &host.window);
        EXPECT_EQ(remade->geometry(), QRect(10, 20, 120, 40));
        // isHidden() reads the widget's own state, while isVisible() would also depend on whether
        // its parent is shown.
        EXPECT_EQ(remade->isHidden(), !visible) << visible;
        const int32_t after = getProperty(gauge.get(), control::DISPID_HWND).toInt32();
        EXPECT_NE(after, before);
        // The old id must not pass to the new widget, so a host that kept it gets null and has to
        // ask for the handle again.
        EXPECT_EQ(control::widgetOfHandle(before), nullptr);
        EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(before)), nullptr);
        EXPECT_EQ(control::widgetOfHandle(after), remade);
        // The created hook is queued for the new widget, once.
        EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 1);
        QApplication::processEvents();
        EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 2);
        QApplication::processEvents();
        EXPECT_EQ(getProperty(gauge.get(), kWindowCreatedCount).toInt32(), 2);
    }
    // Without a widget there is nothing to make again.
    Ptr<IDispatch> unsited = createInstance<IDispatch>(kGaugeProgId);
    // Without a widget the call does nothing: no widget appears, the handle stays 0 and no created
    // hook is queued.
    call(unsited.get(), kRemake);
    QApplication::processEvents();
    EXPECT_FALSE(getProperty(unsited.get(), kHasWidget).toBool());
    EXPECT_EQ(getProperty(unsited.get(), control::DISPID_HWND).toInt32(), 0);
    EXPECT_EQ(getProperty(unsited.get(), kWindowCreatedCount).toInt32(), 0);
}

// ---- object safety

TEST(Control, AControlCanAnswerNoObjectSafety) {
    app();
    Ptr<IUnknown> gauge = createInstance<IUnknown>(kGaugeProgId);
    Ptr<IObjectSafety> safety = gauge.query<IObjectSafety>();
    ASSERT_TRUE(safety);
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
    // The value 3 is both option bits, 1 and 2, so both are supported and already switched on.
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);

    Ptr<IUnknown> lister = createInstance<IUnknown>(kListerProgId);
    // The pointer starts with a value that is not null, so the check below proves that a refused
    // query clears it, as COM requires.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(lister->QueryInterface(IObjectSafety::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Every other interface stays.
    EXPECT_TRUE(lister.query<IDispatch>());
    EXPECT_TRUE(lister.query<control::IOleObject>());
    EXPECT_TRUE(lister.query<control::IViewObject>());
    EXPECT_TRUE(lister.query<control::IPersistStreamInit>());
    EXPECT_TRUE(lister.query<control::IPersistPropertyBag>());
    EXPECT_TRUE(lister.query<IProvideClassInfo>());
}

// ---- persistence with and without a stock-property list

// The items of a stream-form save: the version, then every variant in order.
struct StreamItems {
    uint32_t version = 0;
    std::vector<Variant> items;
};
// Reads a saved stream without going through a control. The form stores no item count, so reading
// goes on until the archive throws at the end. A broken item would end the list in the same way,
// which is why the callers compare the number of items or the whole list. The stream is left at
// its end and has to be rewound before it is loaded.
StreamItems streamItems(IStream* stream) {
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ComByteStream bytes(stream);
    framework::Archive ar(bytes, framework::Archive::Mode::Load);
    StreamItems out;
    ar >> out.version;
    for (;;) {
        try {
            out.items.push_back(readVariant(ar));
        } catch (const framework::ArchiveException&) {
            break;
        }
    }
    return out;
}

// Puts the variant type in front of the text, so an item saved with the right value but the wrong
// type still fails: a 32-bit 1 is "3:1" and a 16-bit one "2:1". Objects become one fixed word, as
// two saves can hold different objects.
std::string describe(const Variant& v) {
    if (v.vt == VT_DISPATCH) return "object";
    return std::to_string(v.vt) + ":" + v.toString();
}

// The lister names the stock properties it wants saved. Its form then has the extent and a mask of
// those properties in front of them, followed by its own properties, in both the bag and the
// stream.
TEST(Control, AStockListPersistsTheExtentMaskAndListedPropertiesInOrder) {
    Host host;
    auto site = control::ControlSite::create(kListerProgId, &host.window, {.rect = QRect(0, 0, 96, 48)});
    Ptr<IDispatch> lister = site->dispatch();
    // The values set here differ from the defaults the later checks expect, so an item that was
    // not saved or not loaded shows up.
    putProperty(lister.get(), control::DISPID_BORDERSTYLE, int16_t(1));
    putProperty(lister.get(), control::DISPID_ENABLED, false);
    putProperty(lister.get(), control::DISPID_APPEARANCE, int16_t(0));
    putProperty(lister.get(), control::DISPID_BACKCOLOR, int32_t(0x123456));  // offered, not listed
    putProperty(lister.get(), kSort, true);
    putProperty(lister.get(), kNotify, false);

    auto bag = make<MemoryBag>();
    ASSERT_EQ(lister.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), S_OK);
    const std::vector<std::string> names = {"_Version", "_ExtentX", "_ExtentY", "_StockProps", "BorderStyle",
                                            "Enabled",  "Appearance", "Sort",   "Notify"};
    // The order is checked because the stream form has no names: there, an item's position is all
    // that tells which property it belongs to.
    EXPECT_EQ(bag->order, names);
    // 96 x 48 pixels are one inch by half an inch; the mask is BorderStyle | Enabled | Appearance;
    // booleans are -1 and 0.
    const std::vector<std::string> values = {"3:65536", "3:2540", "3:1270", "3:28", "2:1",
                                             "11:0",    "2:0",    "11:-1",  "11:0"};
    std::vector<std::string> seen;
    for (const std::string& n : bag->order) seen.push_back(describe(bag->values[n]));
    EXPECT_EQ(seen, values);

    // The stream form: the same items in the same order.
    auto stream = make<MemoryStream>();
    ASSERT_EQ(lister.query<control::IPersistStreamInit>()->Save(stream.get(), false), S_OK);
    StreamItems saved = streamItems(stream.get());
    EXPECT_EQ(saved.version, 0x10000u);
    // The stream's version is a bare number and not a variant, so it is written here in the form
    // describe() gives, which lets one list of expected values serve both forms.
    std::vector<std::string> streamed{"3:" + std::to_string(saved.version)};
    for (const Variant& v : saved.items) streamed.push_back(describe(v));
    EXPECT_EQ(streamed, values);

    // Both load back, and save again the same; a listed-out property keeps its default.
    for (bool fromStream : {false, true}) {
        Ptr<IDispatch> copy = createInstance<IDispatch>(kListerProgId);
        if (fromStream) {
            stream->Seek(0, STREAM_SEEK_SET, nullptr);
            ASSERT_EQ(copy.query<control::IPersistStreamInit>()->Load(stream.get()), S_OK);
        } else {
            ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), S_OK);
        }
        EXPECT_EQ(getProperty(copy.get(), control::DISPID_BORDERSTYLE).toInt32(), 1);
        EXPECT_FALSE(getProperty(copy.get(), control::DISPID_ENABLED).toBool());
        EXPECT_EQ(getProperty(copy.get(), control::DISPID_APPEARANCE).toInt32(), 0);
        EXPECT_EQ(static_cast<uint32_t>(getProperty(copy.get(), control::DISPID_BACKCOLOR).toInt32()), 0x80000005u);
        EXPECT_TRUE(getProperty(copy.get(), kSort).toBool());
        EXPECT_FALSE(getProperty(copy.get(), kNotify).toBool());
        auto again = make<MemoryBag>();
        ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Save(again.get(), true, true), S_OK);
        EXPECT_EQ(again->order, names);
        std::vector<std::string> resaved;
        for (const std::string& n : again->order) resaved.push_back(describe(again->values[n]));
        // The loaded copy was never sited, so it can only have the extent from what it loaded.
        // Saving must hand that extent on and not replace it with zeros.
        EXPECT_EQ(resaved, values) << fromStream;  // the extent too, without a widget
    }

    // Missing items take defaults; a saved mask without a property leaves that one at its default.
    struct Case {
        const char* what;
        std::map<std::string, Variant> items;
        bool enabled;
        int16_t border;
    };
    // The full mask is 28, or 0x1C. The last case uses 0x18, which leaves out the bit 0x04 for
    // Enabled: the bag says false, yet Enabled has to be true. Without a mask the listed
    // properties are read from the bag if they are there, so the second case does get false.
    const Case cases[] = {
        {"only the version", {{"_Version", Variant(int32_t(0x10000))}}, true, 0},
        {"no mask", {{"Enabled", Variant(false)}, {"BorderStyle", Variant(int16_t(1))}}, false, 1},
        {"mask without Enabled",
         {{"_StockProps", Variant(int32_t(0x18))}, {"Enabled", Variant(false)}, {"BorderStyle", Variant(int16_t(1))}},
         true, 1},
    };
    for (const Case& c : cases) {
        auto partial = make<MemoryBag>();
        partial->values = c.items;
        Ptr<IDispatch> copy = createInstance<IDispatch>(kListerProgId);
        // Enabled starts as the opposite of the expected value, so the check passes only if
        // loading really set it, even where the result is the default.
        putProperty(copy.get(), control::DISPID_ENABLED, !c.enabled);
        ASSERT_EQ(copy.query<control::IPersistPropertyBag>()->Load(partial.get(), nullptr), S_OK) << c.what;
        EXPECT_EQ(getProperty(copy.get(), control::DISPID_ENABLED).toBool(), c.enabled) << c.what;
        EXPECT_EQ(getProperty(copy.get(), control::DISPID_BORDERSTYLE).toInt32(), c.border) << c.what;
        EXPECT_TRUE(getProperty(copy.get(), kNotify).toBool()) << c.what;
    }
}

// The gauge gives no stock list, so its form has the ten stock properties, no extent and no mask,
// and then its own Value. Controls that were saved this way load correctly only while this order
// stays the same.
TEST(Control, WithoutAStockListTheFormIsTheTenStockPropertiesAndNoExtent) {
    app();
    Ptr<IDispatch> gauge = createInstance<IDispatch>(kGaugeProgId);
    putProperty(gauge.get(), kValue, int32_t(7));
    auto bag = make<MemoryBag>();
    ASSERT_EQ(gauge.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), S_OK);
    const std::vector<std::string> names = {"_Version",  "BackColor", "ForeColor", "Enabled",    "BorderStyle", "Appearance",
                                            "Text",      "DrawStyle", "FillStyle", "ScrollBars", "Font",        "Value"};
    EXPECT_EQ(bag->order, names);

    auto stream = make<MemoryStream>();
    ASSERT_EQ(gauge.query<control::IPersistStreamInit>()->Save(stream.get(), true), S_OK);
    StreamItems saved = streamItems(stream.get());
    EXPECT_EQ(saved.version, 0x10000u);
    // The version is read apart from the items, so there is one item fewer than names, and item i
    // belongs to name i + 1. The size is asserted first because the loop indexes the names by it.
    ASSERT_EQ(saved.items.size(), names.size() - 1);
    for (size_t i = 0; i < saved.items.size(); ++i)
        EXPECT_EQ(describe(saved.items[i]), describe(bag->values[names[i + 1]])) << names[i + 1];
}

// ---- commands from a control to its host

TEST(Control, CommandsReachTheHostWithTheSiteIdOnTheRaisingThread) {
    Host host;
    auto site = control::ControlSite::create(kListerProgId, &host.window, {.id = 1201});
    struct Seen {
        int id;
        int32_t code;
        std::thread::id thread;
    };
    std::vector<Seen> seen;
    // The handler runs on the test's thread and on the worker, so the list is guarded.
    std::mutex mutex;
    site->onCommand([&](int id, int32_t code) {
        std::lock_guard lock(mutex);
        seen.push_back({id, code, std::this_thread::get_id()});
    });
    Ptr<IDispatch> lister = site->dispatch();
    call(lister.get(), kRaiseCommand, int32_t(40));
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        call(lister.get(), kRaiseCommand, int32_t(41));
    });
    worker.join();
    // Asserted, not just expected, because the lines below index both entries. The worker has been
    // joined, so reading without the lock is fine here.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 1201);
    EXPECT_EQ(seen[0].code, 40);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[1].code, 41);
    EXPECT_EQ(seen[1].thread, workerId);

    // A handler that throws, no handler, and no site at all: the control goes on without an error.
    site->onCommand([](int, int32_t) { throw std::runtime_error("host failed"); });
    EXPECT_NO_THROW(call(lister.get(), kRaiseCommand, int32_t(42)));
    site->onCommand(nullptr);
    EXPECT_NO_THROW(call(lister.get(), kRaiseCommand, int32_t(43)));
    auto quiet = control::ControlSite::create(kListerProgId, &host.window, {.id = 5});
    EXPECT_NO_THROW(call(quiet->dispatch().get(), kRaiseCommand, int32_t(44)));
    Ptr<IDispatch> unsited = createInstance<IDispatch>(kListerProgId);
    EXPECT_NO_THROW(call(unsited.get(), kRaiseCommand, int32_t(45)));
    EXPECT_EQ(seen.size(), 2u);
}

// The gauge's events, for a sink that throws out of Invoke itself, as a host outside the runtime's
// helpers can: the widget's event reports the failure and goes on.
struct GaugeEventsOfTest : IDispatch {
    // The interface takes the id of the gauge's events, so a query for that id finds this sink.
    static constexpr IID iid = DIID_GaugeEvents;
};
struct ThrowingGaugeSink : com::Object<ThrowingGaugeSink, GaugeEventsOfTest> {
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
        // Only the press fails. The other events succeed, so exactly one report is expected for a
        // whole click.
        if (id == control::DISPID_MOUSEDOWN) throw std::runtime_error("the host's MouseDown failed");
        return S_OK;
    }
};

// The gauge has two listeners here: the site's own, with a click handler, and a second sink that
// throws on the press. The failure has to end up in the log and not escape through Qt's event
// delivery.
TEST(Control, AHostHandlerThatThrowsFromTheWidgetsEventIsLogged) {
    app();
    Host host;
    auto site = control::ControlSite::create(kGaugeProgId, &host.window, {.rect = QRect(0, 0, 60, 20)});
    std::vector<std::string> seen;
    site->onEvent(control::DISPID_CLICK, [&](control::EventArgs&) { seen.push_back("click"); });
    auto sink = make<ThrowingGaugeSink>();
    Advised link;
    ASSERT_EQ(link.advise(site->object().get(), DIID_GaugeEvents, static_cast<GaugeEventsOfTest*>(sink.get())), S_OK);
    std::vector<ui::FailureReport> reports;
    ui::setFailureHook([&](const ui::FailureReport& r) { reports.push_back(r); });
    leftClick(site->widget(), QPoint(5, 7));
    // The hook refers to the local list of reports, so it is removed before the checks and before
    // that list goes out of scope.
    ui::setFailureHook({});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.mode, ui::Report::Mode::Log);
    // The context text shows that the failure was caught where the widget calls host handlers and
    // not by some outer guard.
    EXPECT_STREQ(reports[0].report.context, control::kHostEventHandler.context);
    EXPECT_EQ(reports[0].text, "the host's MouseDown failed");
    // The release after the failed press still clicks.
    EXPECT_EQ(seen, std::vector<std::string>{"click"});
}

// A typed wrapper of the kind a host writes: each method is one property read, property write or
// call by dispatch id, with the variant converted at the edge.
class CGauge : public control::ControlWrapper {
public:
    using ControlWrapper::ControlWrapper;
    int32_t GetValue() const { return get(kValue).toInt32(); }
    void SetValue(int32_t v) const { set(kValue, v); }
    std::string Ask(const std::string& q) const { return invoke(kAsk, q).toString(); }
};

TEST(Control, WrappersAndErrorsAHostCanShow) {
    app();
    CGauge wrapper(createInstance<IDispatch>(kGaugeProgId));
    wrapper.SetValue(9);
    EXPECT_EQ(wrapper.GetValue(), 9);
    // With no handler attached to the event, the gauge answers the text it was asked, unchanged.
    EXPECT_EQ(wrapper.Ask("a"), "a");
    CGauge empty;
    try {
        // A wrapper without an object throws E_POINTER when it is used and does not crash. FAIL()
        // on the next line is reached only if nothing was thrown.
        empty.GetValue();
        FAIL();
    } catch (const OleException& e) {
        EXPECT_EQ(e.scode(), E_POINTER);
    }
    QWidget parent;
    try {
        control::ControlSite::create("No.Such.Control.1", &parent, {});
        FAIL();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.scode(), CO_E_CLASSSTRING);
        // The message has to contain the program id, so that a host showing it tells the user
        // which control is absent.
        EXPECT_NE(e.description().find("No.Such.Control.1"), std::string::npos);
    }
}

}  // namespace
