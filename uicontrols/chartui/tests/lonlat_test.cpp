// The longitude and latitude field as its hosts meet it: created by ProgID in a host window, shown
// offscreen, typed into with QtTest's keys, persisted and registered.
#include "platform/com/class_registry.h"
#include "platform/com/control/colors.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "uicontrols/chartui/chartui_hooks.h"
#include "uicontrols/chartui/chartui_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace chartui;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootValue;

// Packs degrees, minutes, seconds and 256ths of a second into one count of 256ths: a degree is
// 3600 * 256 = 921600, a minute 60 * 256 = 15360. So coordinate(139, 45, 30, 128) is 128102400 +
// 691200 + 7680 + 128 = 128801408. The parts are not range checked, and a west or south value is
// made by negating the whole result, not one part.
constexpr int32_t coordinate(int d, int m, int s, int parts256) {
    return d * 921600 + m * 15360 + s * 256 + parts256;
}

// A property bag held in a map, so that a test can look at what a control saved or plant values
// for it to load. It offers no IViewObject, which also makes it the object that ReferControl has
// to refuse.
class MemoryBag : public com::Object<MemoryBag, control::IPropertyBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{5C3E2A61-0B7D-4F19-9E2B-6A1D3F7C8E11}"), .name = "MemoryBag"};
    std::map<std::string, Variant> values;
    // A name that was never written fails with E_INVALIDARG, which is how a control meets a
    // property missing from the bag. The lookup uses find, so reading adds no empty entry to
    // values.
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return com::E_INVALIDARG;
        return com::VariantCopy(value, &it->second);
    }
    // Writing a name again replaces its earlier value.
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = *value;
        return com::S_OK;
    }
};

// Puts a property and turns a thrown dispatch or OLE exception into its code, so that a test can
// compare a refusal with EXPECT_EQ. Other exceptions pass through.
com::HRESULT putResult(com::IDispatch* d, com::DISPID id, const Variant& value) {
    try {
        com::putProperty(d, id, value);
        return com::S_OK;
    } catch (const com::DispatchException& e) {
        return e.scode();
    } catch (const com::OleException& e) {
        return e.scode();
    }
}

// Each test gets a fresh window with a button on either side of the control in the tab order.
// Controls come from create(), and the helpers widget(), field(), texts() and type() work on the
// one created last, so a test with several controls must keep the dispatch pointers of the earlier
// ones.
class LonLatTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = new QPushButton("before", &window_);
        before_->setGeometry(0, 100, 50, 20);
        after_ = new QPushButton("after", &window_);
        after_->setGeometry(0, 130, 50, 20);
        window_.resize(400, 200);
        window_.show();
    }
    // The controls go first, while their parent window still exists, and the module's state is
    // reset after that. reset_ is null when the test never got as far as looking it up.
    void TearDown() override {
        sites_.clear();
        if (reset_) reset_();
        QApplication::processEvents();
    }

    // Adds a control to the window and returns a borrowed pointer: the site in sites_ keeps the
    // control until TearDown, so the caller releases nothing.
    com::IDispatch* create() {
        // Placed between the two buttons in the window's tab order.
        sites_.push_back(control::ControlSite::create(kLonLatProgId, &window_, {.id = 1, .rect = QRect(10, 10, 50, 50)}));
        // Looked up once per test, and only after the first site exists: creating the control is
        // what loads the module that is then searched.
        if (!reset_) {
            const auto path = classesRootValue("CLSID\\" + CLSID_LonLat.toString() + "\\InprocServer32");
            EXPECT_TRUE(path);
            // RTLD_NOLOAD yields a handle only if the module is already loaded. This reaches the
            // copy the control runs in and never loads one itself; the dlclose below gives back
            // just the reference taken here.
            void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_NE(module, nullptr);
            reset_ = reinterpret_cast<ResetForTestFn>(::dlsym(module, "ChartUI32ResetForTest"));
            ::dlclose(module);
            EXPECT_TRUE(reset_);
            // The reset runs with the test's first control already created, so later controls
            // start from the reset state.
            reset_();
        }
        QWidget::setTabOrder(before_, widget());
        QWidget::setTabOrder(widget(), after_);
        QApplication::processEvents();
        return sites_.back()->dispatch().get();
    }
    QWidget* widget() { return sites_.back()->widget(); }
    // Fields count from 1, left to right: degrees, minutes, seconds, fraction. Their object names
    // run from field101 to field104.
    QLineEdit* field(int i) { return widget()->findChild<QLineEdit*>(QStringLiteral("field%1").arg(100 + i)); }
    QStringList texts() {
        QStringList t;
        for (int i = 1; i <= 4; ++i) t << field(i)->text();
        return t;
    }
    // Selecting everything first makes the first key replace the old text. The keys arrive one by
    // one, so the control reacts to each intermediate text: "75" is seen as "7" and then "75".
    void type(int i, const char* text) {
        field(i)->setFocus();
        field(i)->selectAll();
        QTest::keyClicks(field(i), text);
    }

    // Declared before sites_, so it is destroyed after them; it also owns the two buttons as their
    // parent.
    QWidget window_;
    QPushButton* before_ = nullptr;
    QPushButton* after_ = nullptr;
    std::vector<std::unique_ptr<control::ControlSite>> sites_;
    ResetForTestFn reset_ = nullptr;
};

TEST_F(LonLatTest, ValuesShowInTheFieldsAndReadBackTheSame) {
    // The last field shows the 256ths scaled to nUnit and cut down: with unit 10, 128 gives 128 *
    // 10 / 256 = 5 and 26 gives 1.01, shown as 1. The fields carry no sign.
    const struct {
        int32_t value;
        int16_t unit;
        QStringList shown;
    } cases[] = {
        {coordinate(139, 45, 30, 128), 10, {"139", "45", "30", "5"}},
        {coordinate(139, 45, 30, 128), 256, {"139", "45", "30", "128"}},
        {-coordinate(75, 0, 59, 26), 10, {"75", "0", "59", "1"}},
        {-coordinate(33, 51, 0, 0), 10, {"33", "51", "0", "0"}},
        {0, 10, {"0", "0", "0", "0"}},
    };
    com::IDispatch* d = create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        com::putProperty(d, lonlat::nUnit, c.unit);
        com::putProperty(d, lonlat::lCoordinate, c.value);
        EXPECT_EQ(texts(), c.shown);
        // The exact value must come back even where the fields show less: 26 parts appear as "1",
        // yet 26 is read, since nothing has been edited.
        EXPECT_EQ(com::getProperty(d, lonlat::lCoordinate).toInt32(), c.value);
    }
    // An edit reads the fields back and keeps the sign the value had.
    com::putProperty(d, lonlat::nUnit, int16_t(10));
    com::putProperty(d, lonlat::lCoordinate, -coordinate(75, 0, 59, 26));
    type(2, "30");
    // After an edit the value is rebuilt from the texts, so the fraction loses precision: 26 was
    // shown as "1", and 1 * 256 / 10 gives 25.
    EXPECT_EQ(com::getProperty(d, lonlat::lCoordinate).toInt32(), -coordinate(75, 30, 59, 25));
    // Zero clears the minus sign of the value before, so the 5 typed next counts as positive.
    com::putProperty(d, lonlat::lCoordinate, 0);
    type(1, "5");
    EXPECT_EQ(com::getProperty(d, lonlat::lCoordinate).toInt32(), coordinate(5, 0, 0, 0));
}

TEST_F(LonLatTest, TheLetterFollowsTypeAndSign) {
    const struct {
        int16_t type;
        int32_t value;
        const char* letter;
    } cases[] = {{0, 100, "E"}, {0, -100, "W"}, {1, 100, "N"}, {1, -100, "S"}, {2, -100, nullptr}, {3, 100, nullptr}};
    com::IDispatch* d = create();
    // Each letter painted alone, to compare the control's pixels left of the first field with.
    auto letterImage = [&](const char* letter) {
        // As wide as the strip left of field 1, the area in which the control paints its letter.
        QImage image(field(1)->geometry().left(), widget()->height(), QImage::Format_RGB32);
        image.fill(control::translateColor(0x80000005, control::stockPalette())->rgb());
        if (!letter) return image;
        QPainter p(&image);
        const QFont f = com::toQFont(com::fontDescriptionOf(com::getProperty(d, control::DISPID_FONT).toDispatch().get()));
        p.setFont(f);
        p.setPen(control::translateColor(0x80000008, control::stockPalette())->rgb());
        const QFontMetrics m(f);
        const QRect first = field(1)->geometry();
        // Centred in the strip by the letter's advance width, with the baseline one ascent below
        // the top of field 1.
        p.drawText(QPoint(first.left() / 2 - m.horizontalAdvance(letter) / 2, first.top() + m.ascent()), letter);
        return image;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        com::putProperty(d, lonlat::Type, c.type);
        com::putProperty(d, lonlat::lCoordinate, c.value);
        QApplication::processEvents();
        // Inside the 3-D edge, which has a test of its own.
        const QRect inside(3, 3, field(1)->geometry().left() - 3, widget()->height() - 6);
        // Converted to the format of letterImage, so that the comparison depends on the pixels
        // alone.
        const QImage shown = widget()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inside);
        EXPECT_EQ(shown, letterImage(c.letter).copy(inside));
        if (c.letter) {
            // Without this, a letter that drew nothing in either image would pass the comparison
            // above.
            EXPECT_NE(shown, letterImage(nullptr).copy(inside)) << "a letter shows";
        }
    }
}

TEST_F(LonLatTest, TypedNumbersBeyondTheBoundsBecomeTheBoundSelectedAndFireUpdate) {
    com::IDispatch* d = create();
    int updates = 0;
    sites_.back()->onEvent(lonlat::Update, [&](control::EventArgs&) { ++updates; });
    com::putProperty(d, lonlat::Type, int16_t(1));
    // Type 1 is the latitude kind, whose degrees stop at 89; the third key takes 13 to 139 and so
    // over the bound.
    type(1, "139");
    EXPECT_EQ(field(1)->text(), "89");
    EXPECT_EQ(field(1)->selectedText(), "89");
    EXPECT_GT(updates, 0);

    updates = 0;
    type(2, "75");
    EXPECT_EQ(field(2)->text(), "59");
    EXPECT_EQ(field(2)->selectedText(), "59");
    // Replacing 75 by the bound must not count as a further update.
    EXPECT_EQ(updates, 2);  // "7", then "75" as 59

    // An emptied field fires nothing and reads as 0.
    com::putProperty(d, lonlat::lCoordinate, coordinate(10, 20, 30, 0));
    updates = 0;
    field(3)->setFocus();
    field(3)->selectAll();
    QTest::keyClick(field(3), Qt::Key_Delete);
    EXPECT_EQ(field(3)->text(), "");
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(com::getProperty(d, lonlat::lCoordinate).toInt32(), coordinate(10, 20, 0, 0));

    // The fraction takes 0 .. nUnit - 1; letters cannot be typed.
    type(4, "12");
    // The unit is 10 here, so 9 is the largest fraction.
    EXPECT_EQ(field(4)->text(), "9");
    // The refused keys must also leave the selected 9 in place instead of deleting it.
    type(4, "a-");
    EXPECT_EQ(field(4)->text(), "9");
}

TEST_F(LonLatTest, UnitIsKeptWithinTenAnd256AndTypeDefaultsRunThroughTheFourKinds) {
    com::IDispatch* d = create();
    const struct {
        int16_t set, stored;
    } units[] = {{5, 10}, {1000, 256}, {-3, 10}, {60, 60}};
    for (const auto& u : units) {
        com::putProperty(d, lonlat::nUnit, u.set);
        EXPECT_EQ(com::getProperty(d, lonlat::nUnit).toInt32(), u.stored);
    }
    // Five controls placed one after another.
    std::vector<int> types;
    for (int i = 0; i < 5; ++i) {
        com::IDispatch* placed = create();
        // InitNew gives a new control its default type. The expected run starts at 0 although d
        // was created earlier, and wraps after 3.
        ASSERT_EQ(Ptr<com::IDispatch>(placed).query<control::IPersistStreamInit>()->InitNew(), com::S_OK);
        types.push_back(com::getProperty(placed, lonlat::Type).toInt32());
    }
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST_F(LonLatTest, TabMovesAcrossTheFieldsAndOutEscIsSwallowedAndDisablingMakesThemReadOnly) {
    create();
    // Focus moves only within the active window, so the window is activated before any key is
    // sent.
    QApplication::setActiveWindow(&window_);
    field(1)->setFocus();
    QApplication::processEvents();
    for (int i = 2; i <= 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), field(i));
    }
    QTest::keyClick(field(4), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after_);
    field(1)->setFocus();
    // Shift+Tab is tried in both forms Qt can deliver: Key_Tab with the shift modifier here,
    // Key_Backtab further down.
    QTest::keyClick(field(1), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before_);
    // Shift+Tab inside moves back one field; Esc does nothing.
    field(3)->setFocus();
    QTest::keyClick(field(3), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field(2));
    field(2)->setText("12");
    QTest::keyClick(field(2), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), field(2));
    EXPECT_EQ(field(2)->text(), "12");
    // The control's own focus goes to field 1.
    widget()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), field(1));

    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(field(i)->testAttribute(Qt::WA_InputMethodEnabled)) << "field " << i << " takes an input method";
        EXPECT_EQ(field(i)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    // Disabling is checked through the read-only state of the fields, and enabling again has to
    // undo it.
    com::putProperty(sites_.back()->dispatch().get(), control::DISPID_ENABLED, false);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(field(i)->isReadOnly()) << i;
    com::putProperty(sites_.back()->dispatch().get(), control::DISPID_ENABLED, true);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(field(i)->isReadOnly()) << i;
}

TEST_F(LonLatTest, TheLayoutComesFromTheFontMetricsWithAndWithoutTheEdges) {
    com::IDispatch* d = create();
    const QFont f = com::toQFont(com::fontDescriptionOf(com::getProperty(d, control::DISPID_FONT).toDispatch().get()));
    const QFontMetrics m(f);
    const int a = m.averageCharWidth(), w = m.maxWidth(), t = m.height();
    const QPoint topLeft = widget()->pos();
    for (int16_t appearance : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(appearance);
        com::putProperty(d, control::DISPID_APPEARANCE, appearance);
        const int edge = appearance == 1 ? 3 : 0;
        // A column w wide for the letter, then four fields of 4a with gaps of a between them: 4 *
        // 4a + 3a = 19a. With a = 6 and w = 12 the flat fields start at 12, 42, 72 and 102, and
        // the last ends at 126 = 12 + 19 * 6.
        EXPECT_EQ(widget()->size(), QSize(w + 19 * a + 2 * edge, t + 2 * edge));
        EXPECT_EQ(widget()->pos(), topLeft);
        for (int i = 0; i < 4; ++i) { EXPECT_EQ(field(i + 1)->geometry(), QRect(edge + w + 5 * a * i, edge, 4 * a, t)); }
    }
    // The container cannot resize it.
    const QSize size = widget()->size();
    // The new rectangle differs in both width and height, so a size taken from the container would
    // show.
    sites_.back()->setRect(QRect(0, 0, 300, 100));
    EXPECT_EQ(widget()->size(), size);
}

// Appearance 1 paints the sunken 3-D edge in the margin the layout keeps: shadow and dark shadow
// at top and left, highlight and light at bottom and right; flat, the face reaches the border.
TEST_F(LonLatTest, TheThreeDAppearancePaintsTheSunkenEdge) {
    com::IDispatch* d = create();
    auto colour = [](control::OLE_COLOR c) { return control::translateColor(c, control::stockPalette())->rgb(); };
    const QRgb window = colour(0x80000005), shadow = colour(0x80000010), highlight = colour(0x80000014),
               darkShadow = colour(0x80000015), light = colour(0x80000016);
    for (int16_t appearance : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(appearance);
        com::putProperty(d, control::DISPID_APPEARANCE, appearance);
        QApplication::processEvents();
        const QImage image = widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // x lies midway between the border and field 1, so the samples at top and bottom hit the
        // control's own painting and not a field.
        const int w = image.width(), h = image.height(), x = field(1)->geometry().left() / 2;
        // True for appearance 1, where the sunken edge is expected. The edge fills two pixels of
        // the three-pixel margin, so the pixel at 2 keeps the window colour in both cases.
        const bool raised = appearance == 1;
        const struct {
            QPoint at;
            QRgb colour;
        } pixels[] = {
            {{0, h / 2}, raised ? shadow : window},       {{1, h / 2}, raised ? darkShadow : window},
            {{x, 0}, raised ? shadow : window},           {{x, 1}, raised ? darkShadow : window},
            {{w - 1, h / 2}, raised ? highlight : window}, {{w - 2, h / 2}, raised ? light : window},
            {{x, h - 1}, raised ? highlight : window},     {{x, h - 2}, raised ? light : window},
            {{2, h / 2}, window},
        };
        for (const auto& p : pixels)
            EXPECT_EQ(image.pixel(p.at), p.colour) << p.at.x() << "," << p.at.y();
    }
}

TEST_F(LonLatTest, PropertiesPersistAndADamagedBagGivesTheCorrectedValues) {
    com::IDispatch* d = create();
    com::putProperty(d, lonlat::Type, int16_t(3));
    com::putProperty(d, lonlat::nUnit, int16_t(100));
    com::putProperty(d, lonlat::lCoordinate, -coordinate(1, 2, 3, 4));
    Ptr<MemoryBag> bag = com::make<MemoryBag>();
    // The two flags ask to clear the modified state and to write all properties, including those
    // at their defaults.
    ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    EXPECT_EQ(bag->values["_Version"].toInt64(), 0x50000);
    EXPECT_EQ(bag->values["Unit"].toInt32(), 100);

    com::IDispatch* loaded = create();
    ASSERT_EQ(Ptr<com::IDispatch>(loaded).query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
    EXPECT_EQ(com::getProperty(loaded, lonlat::Type).toInt32(), 3);
    EXPECT_EQ(com::getProperty(loaded, lonlat::nUnit).toInt32(), 100);
    EXPECT_EQ(com::getProperty(loaded, lonlat::lCoordinate).toInt32(), -coordinate(1, 2, 3, 4));
    // 4 parts at unit 100 are 4 * 100 / 256 = 1.56, shown as 1.
    EXPECT_EQ(texts(), (QStringList{"1", "2", "3", "1"}));

    Ptr<MemoryBag> damaged = com::make<MemoryBag>();
    // A unit below the range and a coordinate that is no number. Load still succeeds, raising the
    // unit to 10 and setting the coordinate to 0 instead of keeping the values loaded before.
    damaged->values["Unit"] = Variant(int16_t(2));
    damaged->values["lCoordinate"] = Variant("not a number");
    ASSERT_EQ(Ptr<com::IDispatch>(loaded).query<control::IPersistPropertyBag>()->Load(damaged.get(), nullptr), com::S_OK);
    EXPECT_EQ(com::getProperty(loaded, lonlat::nUnit).toInt32(), 10);
    EXPECT_EQ(com::getProperty(loaded, lonlat::lCoordinate).toInt32(), 0);
}

TEST_F(LonLatTest, RegisteredSafeWithTheFontPageAndReferControlRefusesWhatIsNoView) {
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kLonLatProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_LonLat);
    const std::string key = "CLSID\\" + CLSID_LonLat.toString();
    EXPECT_EQ(classesRootValue(key), std::string(kLonLatTypeName));
    EXPECT_EQ(classesRootValue(key + "\\MiscStatus\\1"), std::string("131473"));
    const auto bitmap = classesRootValue(key + "\\ToolboxBitmap32");
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(bitmap->ends_with(", 204"));

    com::IDispatch* d = create();
    control::CAUUID pages{};
    ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::ISpecifyPropertyPages>()->GetPages(&pages), com::S_OK);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], com::guid("{7EBDAAE0-8120-11CF-899F-00AA00688B10}"));
    // The caller of GetPages owns the array and has to free it with the COM allocator.
    com::CoTaskMemFree(pages.pElems);
    torvek_testing::expectObjectSafetyTable(d);

    Ptr<MemoryBag> notAView = com::make<MemoryBag>();
    EXPECT_EQ(putResult(d, lonlat::ReferControl, Variant(Ptr<com::IUnknown>(notAView->identity()))),
              com::CTL_E_INVALIDPROPERTYVALUE);
    // The refused object must not stay behind as the link.
    EXPECT_EQ(com::getProperty(d, lonlat::ReferControl).toUnknown().get(), nullptr);
    // Text is the stock text, not the value.
    com::putProperty(d, control::DISPID_TEXT, "label");
    com::putProperty(d, lonlat::lCoordinate, 256);
    EXPECT_EQ(com::getProperty(d, control::DISPID_TEXT).toString(), "label");
}

}  // namespace
