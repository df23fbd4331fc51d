// The four style pickers as hosts meet them: created by ProgID from the build's registered module in
// a host window, painted offscreen and checked pixel by pixel (cells, sunken and raised frames,
// pattern samples), clicked, linked to other controls' colour sets, persisted, edited through
// their pages, and registered.
#include "geostore/gdi/pattern_sheets.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/colors.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/stock_color_page.h"
#include "platform/com/exceptions.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"
#include "uicontrols/chartui/chartui_hooks.h"
#include "uicontrols/chartui/chartui_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace chartui;
using com::Ptr;
using com::Variant;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

// Serves both as the key to read values from and as the stem that callers extend with subkeys such
// as "\\InprocServer32" or "\\MiscStatus\\1".
std::string clsidKey(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

// Measures in the machine's general system font, so the expected sizes and cell positions move
// with the installed font instead of being fixed numbers. The tests pass the same string constants
// that give the pickers their row heights.
int textHeight(const char* text) {
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).boundingRect(QString::fromUtf8(text)).height();
}

// Takes edges, with right and bottom exclusive: rectOf(6, 28, 16, 38) is 10 by 10 and its right()
// is 15, the last pixel inside. The checks on r.right() and r.bottom() count on that.
QRect rectOf(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The colour cell k (1..48) and the two text rows of ColorSelecter, with h its text height.
QRect colorCell(int k, int h) {
    // Index 0 is the transparent row above the grid, which keeps the numbered colour cells
    // starting at 1.
    if (k == 0) return rectOf(6, 6, 128, 6 + h);
    // Eight cells to a row, 10 pixels wide at a pitch of 16. Cell 10 gives c = 1 and r = 1, so it
    // spans x 22 to 32 and y 28 + h to 38 + h. The 6 pixels between neighbours are just enough for
    // two frames drawn 3 pixels out not to share a pixel.
    const int c = (k - 1) % 8, r = (k - 1) / 8;
    return rectOf(6 + 16 * c, 12 + h + 16 * r, 16 + 16 * c, 22 + h + 16 * r);
}
// The last grid row ends at 102 + h, so this text row starts 6 pixels below it. It ends at 108 +
// 2h, and a margin of 6 gives the 114 + 2h height that the size test expects.
QRect otherRow(int h) { return rectOf(6, 108 + h, 128, 108 + 2 * h); }
QRect lineRow(int i) { return rectOf(6, 6 + 22 * i, 86, 22 + 22 * i); }
// Counts from 0, six cells to a row, each 20 by 16. Cell 7 is column 1, row 1, at (32, 28); the
// last one, 65, is column 5, row 10 and ends at (156, 242), which with a margin of 6 gives the 162
// by 248 picker.
QRect patCell(int k) { return rectOf(6 + 26 * (k % 6), 6 + 22 * (k / 6), 26 + 26 * (k % 6), 22 + 22 * (k / 6)); }
// Same pitch as the line rows, but as tall as the text. Row 8 ends at 182 + h, which with the
// margin gives the 188 + h height of the width picker.
QRect widthRow(int i, int h) { return rectOf(6, 6 + 22 * i, 86, 6 + 22 * i + h); }

// Resolves a system colour index (high bit set) through the stock palette to the colour it stands
// for. Going through rgb() leaves a plain opaque RGB colour, which == can compare with a pixel
// read from an image.
QColor sys(uint32_t c) { return QColor(control::translateColor(c, control::stockPalette()).value().rgb()); }
const QColor kBackground(10, 20, 30);  // the host's ambient back colour in every test

// Turns the exceptions of putProperty back into the HRESULT a COM caller would see, so a test can
// compare refusals by code. Exceptions of other types pass through and fail the test.
com::HRESULT selecterPutResult(com::IDispatch* d, com::DISPID id, const Variant& value) {
    try {
        com::putProperty(d, id, value);
        return com::S_OK;
    } catch (const com::DispatchException& e) {
        return e.scode();
    } catch (const com::OleException& e) {
        return e.scode();
    }
}

// IsDirty answers S_OK for modified and S_FALSE for unmodified, so the result must be compared
// with S_OK: both are success codes. An error code reads as unmodified here.
bool isDirty(com::IDispatch* d) { return Ptr<com::IDispatch>(d).query<control::IPersistStreamInit>()->IsDirty() == com::S_OK; }

// A property bag in memory.
class SelecterBag : public com::Object<SelecterBag, control::IPropertyBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{5C3E2A61-0B7D-4F19-9E2B-6A1D3F7C8E01}"), .name = "MemoryBag"};
    std::map<std::string, Variant> values;
    // A name that was never written yields E_INVALIDARG, the answer for a missing property. The
    // defaults test loads from an empty bag and so gets this answer for each name it asks. A found
    // value is copied out, so the bag can be read again by another control.
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return com::E_INVALIDARG;
        return com::VariantCopy(value, &it->second);
    }
    // Assignment replaces an earlier value of the same name, so the last write wins.
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = *value;
        return com::S_OK;
    }
};

// A control's view whose colour-set answer the test sets.
class TestView : public com::Object<TestView, control::IViewObject> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{5C3E2A61-0B7D-4F19-9E2B-6A1D3F7C8E02}"), .name = "TestView"};
    // Both the status returned and the switch that decides whether a palette is handed out: S_OK
    // gives one, S_FALSE means there is no colour set, and a failure code stands for a broken
    // view.
    com::HRESULT answer = com::S_OK;
    QList<QRgb> colours;
    com::HRESULT Draw(uint32_t, int32_t, QPainter*, const QRect&, const control::ContinueDraw&) override { return com::S_OK; }
    // The out pointer is cleared first, so S_FALSE and failures leave the caller with null and
    // nothing to free. On S_OK the palette belongs to the caller.
    com::HRESULT GetColorSet(uint32_t, int32_t, control::LOGPALETTE** out) override {
        *out = nullptr;
        if (answer == com::S_OK) *out = control::allocatePalette(colours);
        return answer;
    }
};

// Answers of the colour dialog, in order; records the colours it was started from.
struct Chooser {
    // An empty optional stands for a cancelled dialog. Colours are in OLE order, 0x00BBGGRR, so
    // 0x112233 has red 0x33 and blue 0x11.
    std::deque<std::optional<uint32_t>> answers;
    std::vector<uint32_t> initials;
    // Static, with the object passed as context, so that it fits a plain function pointer. The
    // start colour is recorded before the answer is looked up, which makes initials.size() the
    // number of dialogs opened, cancelled ones included. With no answers left it cancels.
    static bool answer(void* context, uint32_t initial, uint32_t* chosen) {
        auto* self = static_cast<Chooser*>(context);
        self->initials.push_back(initial);
        if (self->answers.empty()) return false;
        const std::optional<uint32_t> a = self->answers.front();
        // Removed before the test for cancel, so a cancel uses up its place in the queue and the
        // next dialog gets the following answer.
        self->answers.pop_front();
        if (!a) return false;
        *chosen = *a;
        return true;
    }
};

// What frameAround finds at its four sample points. Other covers each mixture that is neither
// plain background nor a complete bevel, so a half-erased frame does not pass for None.
enum class Frame { None, Sunken, Raised, Other };

// Keeps a host window and the control sites made in it. The helpers work on the picker created
// last, so a test with two pickers clicks and grabs the second one. googletest builds a new
// fixture for each test, so the hooks are looked up anew each time.
class ChartUI32Test : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(400, 400);
        window_.show();
    }
    void TearDown() override {
        // Runs after the test body, when the Chooser on its stack is gone, so the module must drop
        // that pointer first. Both hooks are still null if no picker was created. The custom
        // colours are shared between instances, so the reset keeps one test's colours out of the
        // next.
        if (hooks_.setChooser) hooks_.setChooser(nullptr, nullptr);
        if (hooks_.reset) hooks_.reset();
        sites_.clear();
        // Takes away the damaged sheet a test may have installed; the source is global and would
        // otherwise stay for later tests.
        geostore::gdi::setPatternSheetSource(nullptr);
        // Delivers events still queued from closing the controls while the window is still there.
        QApplication::processEvents();
    }

    // Returns a borrowed pointer, good while sites_ holds the site. The rectangle asks for 10 by
    // 10, smaller than each picker, so the size checks show that the picker sets its own size. The
    // ambient colour comes right after creation, before anything is grabbed.
    com::IDispatch* create(const char* progId) {
        sites_.push_back(control::ControlSite::create(progId, &window_, {.id = int(sites_.size()) + 1, .rect = QRect(5, 5, 10, 10)}));
        sites_.back()->setAmbient(control::DISPID_AMBIENT_BACKCOLOR, Variant(int32_t(control::oleColorOf(kBackground))));
        loadHooks();
        return sites_.back()->dispatch().get();
    }
    // The newest site; needs a create() first, since back() on an empty vector is undefined.
    control::ControlSite& site() { return *sites_.back(); }
    QWidget* widget() { return sites_.back()->widget(); }

    // Must follow the creation of a control, because it looks for a module that is already loaded.
    // It returns void since ASSERT macros need that; a failed ASSERT leaves this function but not
    // create(), so the test goes on with the failure recorded.
    void loadHooks() {
        if (hooks_.reset) return;
        const auto path = classesRootValue(clsidKey(CLSID_ColorSelecter) + "\\InprocServer32");
        ASSERT_TRUE(path);
        // RTLD_NOLOAD gives a handle to the copy that is already loaded and null if there is none.
        // The hooks therefore act on the same globals as the pickers under test. The handle is
        // closed after the lookup, so the function pointers rely on the module staying loaded for
        // other reasons.
        void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr) << ::dlerror();
        hooks_.reset = reinterpret_cast<ResetForTestFn>(::dlsym(module, "ChartUI32ResetForTest"));
        hooks_.setChooser = reinterpret_cast<SetColorChooserForTestFn>(::dlsym(module, "ChartUI32SetColorChooserForTest"));
        ::dlclose(module);
        ASSERT_TRUE(hooks_.reset && hooks_.setChooser);
        // Starts the test from the module's initial state, whatever ran in this process before.
        hooks_.reset();
    }

    // Handles waiting events first, so pending layout and state changes are in the picture. It
    // renders the one widget alone, so pickers stacked at the same place in the window do not
    // cover each other. RGB32 makes the pixels opaque and comparable with ==.
    QImage grab(QWidget* w = nullptr) {
        if (!w) w = widget();
        QApplication::processEvents();
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The frame drawn `inset` pixels outside r.
    static Frame frameAround(const QImage& image, const QRect& r, int inset) {
        // Samples the middle of each side of the grown rectangle, not the whole outline. Colour
        // cell 10 covers x 22 to 31, so inset 2 reads at x 20 and 33. The tests use inset 2 for
        // the current choice and inset 3 for the cell under the pointer, so both frames can be
        // checked on one cell.
        const QRect f = r.adjusted(-inset, -inset, inset, inset);
        const QColor topLeft = image.pixelColor(f.left(), f.top() + f.height() / 2);
        const QColor bottomRight = image.pixelColor(f.right(), f.top() + f.height() / 2);
        const QColor top = image.pixelColor(f.left() + f.width() / 2, f.top());
        const QColor bottom = image.pixelColor(f.left() + f.width() / 2, f.bottom());
        const QColor shadow = sys(0x80000010), highlight = sys(0x80000014);
        if (topLeft == kBackground && bottomRight == kBackground && top == kBackground && bottom == kBackground)
            return Frame::None;
        // Light falls from the top left: dark there and light at the bottom right looks pressed
        // in, the reverse looks raised.
        if (topLeft == shadow && top == shadow && bottomRight == highlight && bottom == highlight) return Frame::Sunken;
        if (topLeft == highlight && top == highlight && bottomRight == shadow && bottom == shadow) return Frame::Raised;
        return Frame::Other;
    }

    // Takes a point in the picker's own coordinates and sends both events directly, so the picker
    // has handled them when this returns. The release reports no button as still held, as a real
    // one does. No move is sent.
    void click(const QPoint& p) {
        QWidget* w = widget();
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // Moves with no button held, so this is hovering in spite of the word dragging in the test
    // that uses it.
    void move(const QPoint& p) {
        QWidget* w = widget();
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Null until the first create(), which is why TearDown tests them before calling.
    struct {
        ResetForTestFn reset = nullptr;
        SetColorChooserForTestFn setChooser = nullptr;
    } hooks_;
    // Declared before sites_, so the sites are destroyed first and never outlive the window that
    // hosts them.
    QWidget window_;
    std::vector<std::unique_ptr<control::ControlSite>> sites_;
};

TEST_F(ChartUI32Test, EachPickerHasItsFixedSizeAndCellsFromTheFontMetrics) {
    // The colour and width pickers measure different strings, so their row heights may differ and
    // are kept apart.
    const int hColor = textHeight(kTransparentMeasure), hWidth = textHeight(kOtherText);
    const struct {
        const char* progId;
        QSize size;
        std::vector<QRect> cells;  // outlined in the button shadow colour (the width rows: none)
    } cases[] = {
        {kColorSelecterProgId, QSize(134, 114 + 2 * hColor), {colorCell(0, hColor), colorCell(1, hColor), colorCell(10, hColor), colorCell(48, hColor), otherRow(hColor)}},
        {kLineSelecterProgId, QSize(92, 138), {}},
        {kPatSelecterProgId, QSize(162, 248), {patCell(0), patCell(7), patCell(65)}},
        {kWidthSelecterProgId, QSize(92, 188 + hWidth), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        create(c.progId);
        EXPECT_EQ(widget()->size(), c.size);
        // The host cannot resize it.
        site().setRect(QRect(0, 0, 300, 300));
        // Compared again after the host asked for 300 by 300: the picker must keep its fixed size.
        EXPECT_EQ(widget()->size(), c.size);
        const QImage image = grab();
        const QColor shadow = sys(0x80000010);
        for (const QRect& r : c.cells) {
            // The two opposite corners of the outline pin both position and size of the cell. The
            // next check, one pixel further out diagonally, fails if the outline starts too early.
            // The frame of the current choice lies 2 pixels out and does not disturb it.
            EXPECT_EQ(image.pixelColor(r.topLeft()), shadow) << r.x() << "," << r.y();
            EXPECT_EQ(image.pixelColor(r.right(), r.bottom()), shadow) << r.x() << "," << r.y();
            EXPECT_NE(image.pixelColor(r.left() - 1, r.top() - 1), shadow);
        }
    }
    // The colour cells are filled with their colours: cell 10 red, cell 13 blue.
    create(kColorSelecterProgId);
    const QImage image = grab();
    EXPECT_EQ(image.pixelColor(colorCell(10, hColor).center()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(colorCell(13, hColor).center()), QColor(0, 0, 255));
    // The line rows: the invisible row shows no line, the solid one a full line.
    create(kLineSelecterProgId);
    const QImage lines = grab();
    const QRect invisible = lineRow(0), solid = lineRow(1);
    // The line runs through the middle of the row, halved in integers: row 0 gives (6 + 6 + 16) /
    // 2 = 14, row 1 gives (28 + 28 + 16) / 2 = 36.
    const int y0 = (invisible.top() + invisible.top() + invisible.height()) / 2, y1 = (solid.top() + solid.top() + solid.height()) / 2;
    // The whole width is scanned, so a single dash in the invisible row or one gap in the solid
    // row fails.
    for (int x = invisible.left(); x <= invisible.right(); ++x) EXPECT_EQ(lines.pixelColor(x, y0), kBackground) << x;
    for (int x = solid.left(); x <= solid.right(); ++x) EXPECT_EQ(lines.pixelColor(x, y1), sys(0x80000010)) << x;

    // Disabled: no frame for the current choice, the colour cells in the background colour.
    com::IDispatch* d = create(kColorSelecterProgId);
    com::putProperty(d, colorselecter::clrCurrent, int32_t(0x0000FF));
    // Makes sure the frame was there while enabled; without this, finding none after disabling
    // would prove nothing.
    ASSERT_EQ(frameAround(grab(), colorCell(10, hColor), 2), Frame::Sunken);
    com::putProperty(d, control::DISPID_ENABLED, false);
    const QImage disabled = grab();
    EXPECT_EQ(frameAround(disabled, colorCell(10, hColor), 2), Frame::None);
    // The outline is not checked here, only the fill: the red of cell 10 must have given way to
    // the host's background.
    EXPECT_EQ(disabled.pixelColor(colorCell(10, hColor).center()), kBackground);
}

TEST_F(ChartUI32Test, TheCurrentChoiceIsFramedSunkenAndClicksChooseFireAndLeaveModifiedAlone) {
    // One text height for each kind of picker with text rows; the line and pattern cells have
    // fixed sizes.
    const int h = textHeight(kTransparentMeasure), hw = textHeight(kOtherText);
    struct Case {
        const char* name;
        const char* progId;
        std::vector<std::pair<com::DISPID, Variant>> set;  // before the check
        std::optional<QPoint> clickAt;
        com::DISPID read;
        Variant expected;
        std::optional<QRect> framed;  // none: no cell framed
        std::vector<QRect> unframed;
        com::DISPID event = 0;
    };
    // Pattern cell k stands for fill style k + 2: style 4 is cell 2, style 9 is cell 7, and the
    // initial 8 is cell 6. The value 0x10004 keeps its low 16 bits, giving 4. Widths lose their
    // sign and snap to the nearest row: 35 gives 30, -120 becomes 120 and gives 100. INT32_MIN has
    // no positive counterpart in 32 bits, so it tests that taking the absolute value does not
    // overflow.
    const Case cases[] = {
        {"red frames cell 10", kColorSelecterProgId, {{colorselecter::clrCurrent, Variant(int32_t(0x0000FF))}}, {},
         colorselecter::clrCurrent, Variant(int32_t(0x0000FF)), colorCell(10, h), {colorCell(0, h), colorCell(9, h)}},
        {"transparent whatever the colour", kColorSelecterProgId,
         {{colorselecter::clrCurrent, Variant(int32_t(0x0000FF))}, {colorselecter::bTransparent, Variant(true)}}, {},
         colorselecter::bTransparent, Variant(true), colorCell(0, h), {colorCell(10, h)}},
        {"a colour without a cell", kColorSelecterProgId, {{colorselecter::clrCurrent, Variant(int32_t(0x123456))}}, {},
         colorselecter::clrCurrent, Variant(int32_t(0x123456)), {}, {colorCell(0, h), colorCell(1, h)}},
        {"clicking the transparent row", kColorSelecterProgId, {}, colorCell(0, h).center(), colorselecter::bTransparent,
         Variant(true), colorCell(0, h), {colorCell(1, h)}, colorselecter::SelectTransparent},
        {"clicking cell 13", kColorSelecterProgId, {{colorselecter::bTransparent, Variant(true)}}, colorCell(13, h).center(),
         colorselecter::clrCurrent, Variant(int32_t(0xFF0000)), colorCell(13, h), {colorCell(0, h)}, colorselecter::SelectColor},
        {"the first line row is invisible", kLineSelecterProgId, {}, lineRow(0).center(), control::DISPID_DRAWSTYLE,
         Variant(int16_t(5)), lineRow(0), {lineRow(1)}, DISPID_SELECT},
        {"style 7 has no row", kLineSelecterProgId, {{control::DISPID_DRAWSTYLE, Variant(int16_t(7))}}, {}, control::DISPID_DRAWSTYLE,
         Variant(int16_t(7)), {}, {lineRow(0), lineRow(1), lineRow(5)}},
        {"fill style 0 has no cell", kPatSelecterProgId, {{control::DISPID_FILLSTYLE, Variant(int16_t(0))}}, {},
         control::DISPID_FILLSTYLE, Variant(int16_t(0)), {}, {patCell(0), patCell(6)}},
        {"a 32-bit fill style is taken as a short", kPatSelecterProgId, {{control::DISPID_FILLSTYLE, Variant(int32_t(0x10004))}}, {},
         control::DISPID_FILLSTYLE, Variant(int16_t(4)), patCell(2), {patCell(6)}},
        {"clicking pattern 9", kPatSelecterProgId, {}, patCell(7).center(), control::DISPID_FILLSTYLE, Variant(int16_t(9)),
         patCell(7), {patCell(6)}, DISPID_SELECT},
        {"width 35 snaps to 30", kWidthSelecterProgId, {{DISPID_DRAWWIDTH, Variant(int32_t(35))}}, {}, DISPID_DRAWWIDTH,
         Variant(int32_t(30)), widthRow(1, hw), {widthRow(0, hw), widthRow(8, hw)}},
        {"width -120 snaps to 100", kWidthSelecterProgId, {{DISPID_DRAWWIDTH, Variant(int32_t(-120))}}, {}, DISPID_DRAWWIDTH,
         Variant(int32_t(100)), widthRow(3, hw), {widthRow(8, hw)}},
        {"width 0 stays 0", kWidthSelecterProgId, {{DISPID_DRAWWIDTH, Variant(int32_t(40))}, {DISPID_DRAWWIDTH, Variant(int32_t(0))}}, {},
         DISPID_DRAWWIDTH, Variant(int32_t(0)), widthRow(0, hw), {widthRow(1, hw)}},
        {"the most negative width snaps to 500", kWidthSelecterProgId, {{DISPID_DRAWWIDTH, Variant(int32_t(INT32_MIN))}}, {},
         DISPID_DRAWWIDTH, Variant(int32_t(500)), widthRow(8, hw), {widthRow(7, hw)}},
        {"clicking row 4", kWidthSelecterProgId, {}, widthRow(4, hw).center(), DISPID_DRAWWIDTH, Variant(int32_t(150)),
         widthRow(4, hw), {widthRow(0, hw)}, DISPID_SELECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com::IDispatch* d = create(c.progId);
        for (const auto& [id, value] : c.set) com::putProperty(d, id, value);
        // Taken after the setters, which mark the control modified themselves; the click is then
        // judged by whether it changes this state in either direction.
        const bool dirtyBefore = isDirty(d);
        int fired = 0;
        Variant argument;
        if (c.event) {
            // The handler refers to variables of this pass, so the site must not fire again once
            // the pass is over. Each case creates its own picker, so it does not.
            site().onEvent(c.event, [&](control::EventArgs& e) {
                ++fired;
                if (e.count() > 0) argument = e.value(0);
            });
        }
        if (c.clickAt) click(*c.clickAt);
        // Both sides go through toInt64 because the properties differ in type (boolean, short and
        // long), and equal values then compare equal.
        EXPECT_EQ(com::getProperty(d, c.read).toInt64(), c.expected.toInt64());
        const QImage image = grab();
        // Without a rectangle, there is nothing positive to check; that no cell is framed then
        // rests on the cells listed in unframed.
        if (c.framed) {
            EXPECT_EQ(frameAround(image, *c.framed, 2), Frame::Sunken);
        }
        for (const QRect& r : c.unframed) { EXPECT_EQ(frameAround(image, r, 2), Frame::None) << r.x() << "," << r.y(); }
        if (c.event) {
            EXPECT_EQ(fired, 1);
            // Compared as std::string, since == on two char pointers would compare addresses. For
            // the pattern picker the event's first argument must be the style chosen; the
            // arguments of the other pickers are not looked at.
            if (c.progId == std::string(kPatSelecterProgId)) {
                EXPECT_EQ(argument.toInt32(), c.expected.toInt32());
            }
        }
        if (c.clickAt) {
            EXPECT_EQ(isDirty(d), dirtyBefore) << "a click marked the control modified";
        }
    }
}

TEST_F(ChartUI32Test, SettersMarkModifiedAndTheSameStyleOrWidthChangesNothing) {
    // bTransparent is set to false, its initial value, and must still mark the control modified:
    // the colour picker's setters do not compare. For -30 the second put must be measured against
    // the stored 30, not the raw value.
    const struct {
        const char* progId;
        com::DISPID id;
        Variant value;
        bool again;  // setting it a second time marks modified again
    } cases[] = {
        {kColorSelecterProgId, colorselecter::clrCurrent, Variant(int32_t(0x00FF00)), true},
        {kColorSelecterProgId, colorselecter::bTransparent, Variant(false), true},
        {kLineSelecterProgId, control::DISPID_DRAWSTYLE, Variant(int16_t(2)), false},
        {kPatSelecterProgId, control::DISPID_FILLSTYLE, Variant(int16_t(12)), false},
        {kWidthSelecterProgId, DISPID_DRAWWIDTH, Variant(int32_t(30)), false},
        {kWidthSelecterProgId, DISPID_DRAWWIDTH, Variant(int32_t(-30)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        com::IDispatch* d = create(c.progId);
        auto persist = Ptr<com::IDispatch>(d).query<control::IPersistStreamInit>();
        EXPECT_FALSE(isDirty(d));
        com::putProperty(d, c.id, c.value);
        EXPECT_TRUE(isDirty(d));
        com::Ptr<com::IStream> stream = com::createMemoryStream();
        // Saving with the clear flag resets the modified state; otherwise the second put could not
        // be told from the first. The stream's content is not read.
        ASSERT_EQ(persist->Save(stream.get(), true), com::S_OK);
        com::putProperty(d, c.id, c.value);
        EXPECT_EQ(isDirty(d), c.again);
    }
    // 30 again, through a value of the same row, changes nothing either.
    com::IDispatch* d = create(kWidthSelecterProgId);
    com::putProperty(d, DISPID_DRAWWIDTH, 30);
    auto persist = Ptr<com::IDispatch>(d).query<control::IPersistStreamInit>();
    com::Ptr<com::IStream> stream = com::createMemoryStream();
    ASSERT_EQ(persist->Save(stream.get(), true), com::S_OK);
    // 35 differs from the stored 30 but snaps to it, so the comparison has to come after the
    // snapping.
    com::putProperty(d, DISPID_DRAWWIDTH, 35);
    EXPECT_FALSE(isDirty(d));
    EXPECT_EQ(com::getProperty(d, DISPID_DRAWWIDTH).toInt32(), 30);
}

TEST_F(ChartUI32Test, DialogColoursFillTheCustomSlotsFromTheBottomForEveryInstance) {
    const int h = textHeight(kTransparentMeasure);
    Chooser chooser;
    com::IDispatch* first = create(kColorSelecterProgId);
    // Comes after create(), which looks up the hooks and resets the module. The chooser is a local
    // object, and TearDown unhooks it.
    hooks_.setChooser(&Chooser::answer, &chooser);
    int selected = 0;
    site().onEvent(colorselecter::SelectColor, [&](control::EventArgs&) { ++selected; });
    com::putProperty(first, colorselecter::clrCurrent, int32_t(0x0000FF));
    // With transparent on, the first dialog must still start from the stored red, and picking a
    // colour must turn transparent off.
    com::putProperty(first, colorselecter::bTransparent, true);

    // Two new colours, a cancel, then red, which cell 10 already holds.
    chooser.answers = {0x112233, 0x445566, std::nullopt, 0x0000FF};
    click(otherRow(h).center());
    ASSERT_EQ(chooser.initials.size(), 1u);
    EXPECT_EQ(chooser.initials[0], 0x0000FFu) << "the dialog starts from the current colour";
    EXPECT_EQ(com::getProperty(first, colorselecter::clrCurrent).toInt32(), 0x112233);
    EXPECT_FALSE(com::getProperty(first, colorselecter::bTransparent).toBool());
    click(otherRow(h).center());
    EXPECT_EQ(selected, 2);
    // Cancel changes nothing and fires nothing.
    click(otherRow(h).center());
    EXPECT_EQ(selected, 2);
    // Still the second answer: the cancelled dialog left the colour as it was.
    EXPECT_EQ(com::getProperty(first, colorselecter::clrCurrent).toInt32(), 0x445566);
    // A colour already in the table is stored nowhere.
    click(otherRow(h).center());
    EXPECT_EQ(com::getProperty(first, colorselecter::clrCurrent).toInt32(), 0x0000FF);

    // A second instance shows both in cells 48 and 47, and 46 is still empty.
    com::IDispatch* second = create(kColorSelecterProgId);
    const QImage image = grab();
    // 0x112233 is in blue, green, red order, so it shows as red 0x33, green 0x22, blue 0x11.
    EXPECT_EQ(image.pixelColor(colorCell(48, h).center()), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(image.pixelColor(colorCell(47, h).center()), QColor(0x66, 0x55, 0x44));
    // An empty slot shows no colour: not black, as the table holds, but the ground of the picker.
    EXPECT_NE(image.pixelColor(colorCell(46, h).center()), QColor(0, 0, 0));
    // Cell 41 serves as the sample of an empty slot, so the picker's ground colour need not be
    // known here.
    EXPECT_EQ(image.pixelColor(colorCell(46, h).center()), image.pixelColor(colorCell(41, h).center()));
    // Cell 47 is filled, so the click selects its colour at once. Had a dialog been opened, the
    // chooser would have had no answer left and the colour would not have changed.
    click(colorCell(47, h).center());
    EXPECT_EQ(com::getProperty(second, colorselecter::clrCurrent).toInt32(), 0x445566);
    EXPECT_EQ(frameAround(grab(), colorCell(47, h), 2), Frame::Sunken);

    // Six more fill 46 to 41; a ninth goes back to 48 and nothing else changes.
    hooks_.setChooser(&Chooser::answer, &chooser);
    // Gives 0x111111 to 0x171717, all greys, so byte order plays no part. The first six fill cells
    // 46 down to 41, the last being 0x161616. The seventh, 0x171717, is the ninth new colour in
    // all and replaces 0x112233 in cell 48.
    for (uint32_t i = 1; i <= 7; ++i) chooser.answers.push_back(0x010101 * (i + 0x10));
    for (int i = 0; i < 7; ++i) click(otherRow(h).center());
    const QImage after = grab();
    EXPECT_EQ(after.pixelColor(colorCell(48, h).center()), QColor(0x17, 0x17, 0x17));
    EXPECT_EQ(after.pixelColor(colorCell(47, h).center()), QColor(0x66, 0x55, 0x44));
    EXPECT_EQ(after.pixelColor(colorCell(41, h).center()), QColor(0x16, 0x16, 0x16));
    // The cell just before the slots keeps its built-in colour, so the filling wraps at 41 and
    // does not run on upwards.
    EXPECT_EQ(after.pixelColor(colorCell(40, h).center()), QColor(204, 153, 255));
    EXPECT_EQ(after.pixelColor(colorCell(1, h).center()), QColor(0, 0, 0));
}

TEST_F(ChartUI32Test, TheEmptyCustomSlotsShowNoColourAndOpenTheColourDialog) {
    const int h = textHeight(kTransparentMeasure);
    Chooser chooser;
    com::IDispatch* picker = create(kColorSelecterProgId);
    hooks_.setChooser(&Chooser::answer, &chooser);
    const QImage fresh = grab();
    // No row of eight black swatches: the last row is empty cells of the picker's ground.
    const QColor empty = fresh.pixelColor(colorCell(48, h).center());
    EXPECT_NE(empty, QColor(0, 0, 0));
    for (int k = 41; k <= 48; ++k) EXPECT_EQ(fresh.pixelColor(colorCell(k, h).center()), empty) << k;
    EXPECT_EQ(fresh.pixelColor(colorCell(1, h).center()), QColor(0, 0, 0)) << "black itself stays in row 1";
    // Clicking one asks for a colour, which fills the first slot.
    chooser.answers = {0x0A0B0C};
    // The slot clicked and the slot filled differ: 44 is clicked, but the colour goes to 48, the
    // first in the filling order.
    click(colorCell(44, h).center());
    ASSERT_EQ(chooser.initials.size(), 1u);
    EXPECT_EQ(com::getProperty(picker, colorselecter::clrCurrent).toInt32(), 0x0A0B0C);
    EXPECT_EQ(grab().pixelColor(colorCell(48, h).center()), QColor(0x0C, 0x0B, 0x0A));
    // A filled slot is a colour like any other: no dialog.
    click(colorCell(48, h).center());
    // Still one dialog, so the click on the filled slot did not ask again.
    EXPECT_EQ(chooser.initials.size(), 1u);
    EXPECT_EQ(com::getProperty(picker, colorselecter::clrCurrent).toInt32(), 0x0A0B0C);
}

TEST_F(ChartUI32Test, DraggingThePointerLeavesExactlyOneRaisedFrameOnTheCellUnderIt) {
    const int h = textHeight(kTransparentMeasure);
    create(kColorSelecterProgId);
    // The two text rows come first, at 0 and 1, so colour cell k has index k + 1 and the last
    // index is 49.
    std::vector<QRect> cells = {colorCell(0, h), otherRow(h)};
    for (int k = 1; k <= 48; ++k) cells.push_back(colorCell(k, h));
    // Covers steps along a row (cells 1, 2, 3), down a column (3, 11, 19), onto the text rows and
    // to the far corner. The repeated 30 checks that a second move within the same cell keeps its
    // frame.
    const std::vector<int> path = {2, 3, 4, 12, 20, 0, 1, 49, 30, 30};
    for (int i : path) {
        SCOPED_TRACE(i);
        move(cells[static_cast<size_t>(i)].center());
        const QImage image = grab();
        int raised = 0;
        for (size_t j = 0; j < cells.size(); ++j) {
            // Each cell is looked at after each move, so a frame left behind on a former cell is
            // caught as well as a missing one.
            const Frame f = frameAround(image, cells[j], 3);
            if (f == Frame::Raised) {
                ++raised;
                EXPECT_EQ(static_cast<int>(j), i);
            }
        }
        EXPECT_EQ(raised, 1);
    }
    // Off every cell: no raised frame at all.
    move(QPoint(1, 1));
    const QImage image = grab();
    // Only a raised frame is ruled out here; the sunken frame of the current choice is not the
    // subject.
    for (const QRect& r : cells) { EXPECT_NE(frameAround(image, r, 3), Frame::Raised); }
    // Focus loss erases the frame but keeps the hot cell: a move within it draws nothing, a move
    // to another cell frames that one.
    move(cells[5].center());
    // Confirms the frame is there before the focus loss that must remove it.
    ASSERT_EQ(frameAround(grab(), cells[5], 3), Frame::Raised);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(widget(), &focusOut);
    EXPECT_EQ(frameAround(grab(), cells[5], 3), Frame::None);
    // One pixel off the centre is still inside the 10-pixel cell. Since the picker still counts
    // this cell as hot, the move is no change for it and the erased frame stays away.
    move(cells[5].center() + QPoint(1, 1));
    EXPECT_EQ(frameAround(grab(), cells[5], 3), Frame::None);
    move(cells[6].center());
    EXPECT_EQ(frameAround(grab(), cells[6], 3), Frame::Raised);

    // The frame shows before a click too, and on a picker of each other kind.
    create(kPatSelecterProgId);
    move(patCell(20).center());
    EXPECT_EQ(frameAround(grab(), patCell(20), 3), Frame::Raised);
    EXPECT_EQ(frameAround(grab(), patCell(19), 3), Frame::None);
}

TEST_F(ChartUI32Test, PatternCellsShowTheSheetBitsInForeAndBackColoursAndNothingForADamagedSheet) {
    com::IDispatch* d = create(kPatSelecterProgId);
    com::putProperty(d, control::DISPID_FORECOLOR, int32_t(0x0000FF));  // red
    com::putProperty(d, control::DISPID_BACKCOLOR, int32_t(0xFF0000));  // blue
    const QImage image = grab();
    for (int k : {0, 1, 2, 5, 6, 40, 65}) {
        SCOPED_TRACE(k);
        // The first cell shows pattern 2, so cell 65 shows pattern 67.
        const int pattern = k + 2;
        const QRect r = patCell(k);
        // Starts one pixel inside and stops before the last row and column, leaving the cell's
        // outline out of the comparison.
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            for (int x = r.left() + 1; x < r.right(); ++x) {
                // The 8 by 8 pattern is anchored at the picker's corner, not at the cell's: the
                // first inner row of the top cells is y = 7 and shows pattern row 7. Anchoring it
                // per cell would shift each sample.
                const uint8_t row = geostore::gdi::sheetCellRow(geostore::gdi::kPatternSheet, pattern, y % 8);
                // The highest bit is the leftmost pixel, so x = 8 reads bit 7 and x = 15 reads bit
                // 0. A clear bit is drawn in the fore colour and a set bit in the back colour.
                const bool ink = ((row >> (7 - x % 8)) & 1) == 0;
                ASSERT_EQ(image.pixelColor(x, y), ink ? QColor(255, 0, 0) : QColor(0, 0, 255)) << x << "," << y;
            }
        }
    }
    // A sheet that is not a bitmap: the cells stay empty, the outlines and the frame still show.
    geostore::gdi::setPatternSheetSource([](int) { return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{'X', 'Y', 0, 0}); });
    widget()->update();
    const QImage damaged = grab();
    const QRect r = patCell(3);
    // The host's ambient colour, although BackColor was set to blue above: that property colours
    // the pattern, not the ground an empty cell shows.
    EXPECT_EQ(damaged.pixelColor(r.center()), kBackground);
    EXPECT_EQ(damaged.pixelColor(r.topLeft()), sys(0x80000010));
    // Cell 6 belongs to the initial fill style 8, and its frame does not depend on the sheet.
    EXPECT_EQ(frameAround(damaged, patCell(6), 2), Frame::Sunken);
}

TEST_F(ChartUI32Test, ReferControlKeepsAViewAndItsColourSetAndRefusesWhatIsNoView) {
    for (const char* progId : {kColorSelecterProgId, kLineSelecterProgId, kPatSelecterProgId, kWidthSelecterProgId}) {
        SCOPED_TRACE(progId);
        com::IDispatch* d = create(progId);
        // The property has its own number in the colour picker and a shared one in the other
        // three.
        const com::DISPID refer = progId == std::string(kColorSelecterProgId) ? colorselecter::ReferControl : DISPID_REFERCONTROL;
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), nullptr);

        Ptr<TestView> good = com::make<TestView>();
        good->colours = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
        // The identity pointer is passed and later compared. COM promises a stable address for an
        // object's IUnknown alone, so comparing other interface pointers would not be reliable.
        ASSERT_EQ(selecterPutResult(d, refer, Variant(Ptr<com::IUnknown>(good->identity()))), com::S_OK);
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), good->identity());

        // Not a view: error 380, the old link stays.
        Ptr<SelecterBag> bag = com::make<SelecterBag>();
        // A bag is a proper COM object but does not offer IViewObject, so it is the missing
        // interface that gets it refused.
        EXPECT_EQ(selecterPutResult(d, refer, Variant(Ptr<com::IUnknown>(bag->identity()))),
                  com::CTL_E_INVALIDPROPERTYVALUE);
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), good->identity());
        // A failing colour set: the old link stays.
        Ptr<TestView> failing = com::make<TestView>();
        failing->answer = com::E_FAIL;
        // The put succeeds even though the link is not taken, so a caller learns of it only by
        // reading the property back, as the next check does.
        EXPECT_EQ(selecterPutResult(d, refer, Variant(Ptr<com::IUnknown>(failing->identity()))), com::S_OK);
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), good->identity());
        // No colour set: linked all the same.
        Ptr<TestView> none = com::make<TestView>();
        // S_FALSE is a success code meaning there is no colour set, and unlike E_FAIL it does not
        // stop the link.
        none->answer = com::S_FALSE;
        EXPECT_EQ(selecterPutResult(d, refer, Variant(Ptr<com::IUnknown>(none->identity()))), com::S_OK);
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), none->identity());
        // Null releases it.
        EXPECT_EQ(selecterPutResult(d, refer, Variant(Ptr<com::IUnknown>())), com::S_OK);
        EXPECT_EQ(com::getProperty(d, refer).toUnknown().get(), nullptr);
    }

    // ColorSelecter answers its own container's colour-set request with the linked set.
    com::IDispatch* d = create(kColorSelecterProgId);
    auto view = Ptr<com::IDispatch>(d).query<control::IViewObject>();
    control::LOGPALETTE* palette = nullptr;
    // Without a linked control there is no set to pass on, and the answer is S_FALSE rather than
    // an error.
    EXPECT_EQ(view->GetColorSet(control::DVASPECT_CONTENT, -1, &palette), com::S_FALSE);
    Ptr<TestView> good = com::make<TestView>();
    good->colours = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)};
    com::putProperty(d, colorselecter::ReferControl, Ptr<com::IUnknown>(good->identity()));
    ASSERT_EQ(view->GetColorSet(control::DVASPECT_CONTENT, -1, &palette), com::S_OK);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(control::paletteColours(palette), good->colours);
    // The palette from a successful call is the caller's, so it is released here once its colours
    // have been compared.
    com::CoTaskMemFree(palette);
}

TEST_F(ChartUI32Test, EachPickerSavesAndLoadsItsChoiceUnderVersionFive) {
    struct Case {
        const char* progId;
        std::vector<std::pair<com::DISPID, Variant>> values;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {kColorSelecterProgId, {{colorselecter::clrCurrent, Variant(int32_t(0x123456))}, {colorselecter::bTransparent, Variant(true)}},
         {"clrCurrent", "bTransparent"}},
        {kLineSelecterProgId, {{control::DISPID_DRAWSTYLE, Variant(int16_t(7))}}, {"DrawStyle"}},
        {kPatSelecterProgId, {{control::DISPID_FILLSTYLE, Variant(int16_t(33))}, {control::DISPID_FORECOLOR, Variant(int32_t(0x00FF00))}},
         {"FillStyle", "ForeColor"}},
        {kWidthSelecterProgId, {{DISPID_DRAWWIDTH, Variant(int32_t(400))}}, {"DrawWidth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        com::IDispatch* d = create(c.progId);
        for (const auto& [id, value] : c.values) com::putProperty(d, id, value);
        Ptr<SelecterBag> bag = com::make<SelecterBag>();
        // The first flag clears the modified state; the second asks for all properties, including
        // those still at their defaults.
        ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
        // The major version is in the high word: 5 shifted left by 16 is 0x50000, version 5.0.
        EXPECT_EQ(bag->values["_Version"].toInt64(), 0x50000);
        for (const char* name : c.names) EXPECT_TRUE(bag->values.count(name)) << name;

        // A fresh picker, so the values read back can only have come from the bag.
        com::IDispatch* loaded = create(c.progId);
        ASSERT_EQ(Ptr<com::IDispatch>(loaded).query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr), com::S_OK);
        for (const auto& [id, value] : c.values) EXPECT_EQ(com::getProperty(loaded, id).toInt64(), value.toInt64()) << id;
    }
    // Loaded without values: the defaults, FillStyle 8 among them.
    const struct {
        const char* progId;
        com::DISPID id;
        int64_t value;
    } defaults[] = {{kColorSelecterProgId, colorselecter::clrCurrent, 0},
                    {kColorSelecterProgId, colorselecter::bTransparent, 0},
                    {kLineSelecterProgId, control::DISPID_DRAWSTYLE, 0},
                    {kPatSelecterProgId, control::DISPID_FILLSTYLE, 8},
                    {kWidthSelecterProgId, DISPID_DRAWWIDTH, 0}};
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.progId);
        com::IDispatch* d = create(c.progId);
        // Another value goes in before loading, so that Load has to restore the default and not
        // merely leave the property alone. FillStyle, for example, is set to 3 and must come back
        // as 8.
        com::putProperty(d, c.id, c.id == colorselecter::bTransparent ? Variant(true) : Variant(int16_t(3)));
        Ptr<SelecterBag> empty = com::make<SelecterBag>();
        ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::IPersistPropertyBag>()->Load(empty.get(), nullptr), com::S_OK);
        EXPECT_EQ(com::getProperty(d, c.id).toInt64(), c.value);
    }
}

// The width page in a sheet: while it shows, a system key (Alt held, or F10) pressed on another
// window of the sheet is swallowed, one pressed in the page reaches its window, other keys go
// everywhere; once the page is gone the sheet's windows get system keys again.
TEST_F(ChartUI32Test, TheWidthPageSwallowsSystemKeysOfTheSheetsOtherWindows) {
    com::IDispatch* width = create(kWidthSelecterProgId);
    Ptr<control::IPropertyPage> page;
    ASSERT_EQ(com::CoCreateInstance(CLSID_WidthSelecterPropPage, nullptr, com::CLSCTX_INPROC_SERVER,
                                    control::IPropertyPage::iid, page.putVoid()),
              com::S_OK);
    com::IUnknown* objects[] = {width};
    // The page is given its object before its widget is created, so the field can be filled from
    // the control's current width.
    ASSERT_EQ(page->SetObjects(1, objects), com::S_OK);
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    QWidget* pageWidget = nullptr;
    ASSERT_EQ(page->CreatePageWidget(&sheet, &pageWidget), com::S_OK);
    ASSERT_TRUE(pageWidget);
    layout->addWidget(pageWidget);
    auto* apply = new QPushButton(QStringLiteral("適用"), &sheet);
    layout->addWidget(apply);
    sheet.show();
    sheet.activateWindow();
    // Keyboard focus needs an active window; without the wait, setFocus and the key clicks could
    // run before the sheet is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* edit = pageWidget->findChild<QLineEdit*>(kWidthSelecterPropPageField);
    ASSERT_TRUE(edit);

    // The keys (other than the modifiers themselves) a window is given.
    struct Keys : QObject {
        std::vector<int> seen;
        // Only records and returns false, so it never swallows a key itself. The Alt key is left
        // out because keyClick with the Alt modifier sends a press of Alt too, which would appear
        // beside the letter.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Alt)
                seen.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } applyKeys, editKeys;
    apply->installEventFilter(&applyKeys);
    edit->installEventFilter(&editKeys);

    struct Case {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool reaches;
    } cases[] = {
        {apply, Qt::Key_A, Qt::AltModifier, false}, {apply, Qt::Key_F10, Qt::NoModifier, false},
        {apply, Qt::Key_Space, Qt::NoModifier, true}, {apply, Qt::Key_B, Qt::NoModifier, true},
        {edit, Qt::Key_A, Qt::AltModifier, true},    {edit, Qt::Key_F10, Qt::NoModifier, true},
    };
    // Each case clears its own recorder first and moves the focus to its target, so keys from an
    // earlier case do not count. A swallowed key leaves the list empty.
    for (const Case& c : cases) {
        Keys& keys = c.target == apply ? applyKeys : editKeys;
        keys.seen.clear();
        c.target->setFocus();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(keys.seen, c.reaches ? std::vector<int>{c.key} : std::vector<int>{})
            << c.target->metaObject()->className() << " " << std::hex << c.key;
    }

    // Without the page the sheet's button gets them.
    delete pageWidget;
    applyKeys.seen.clear();
    apply->setFocus();
    // The same Alt+A that was swallowed in the first case. The page object is still held here and
    // only its widget is gone, so the swallowing has to end with the widget.
    QTest::keyClick(apply, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(applyKeys.seen, std::vector<int>{Qt::Key_A});
}

TEST_F(ChartUI32Test, TheWidthPageAndTheStockColourPageWriteThroughDispatch) {
    com::IDispatch* width = create(kWidthSelecterProgId);
    com::IDispatch* pattern = create(kPatSelecterProgId);
    com::putProperty(width, DISPID_DRAWWIDTH, 150);

    // Holds the page together with its widget, so the page is not released while its widget is in
    // use.
    struct Page {
        Ptr<control::IPropertyPage> page;
        QWidget* widget = nullptr;
    };
    // Checks with EXPECT, since ASSERT cannot be used in a lambda that returns a value. If
    // creation fails it returns an empty Page, and the caller's check on the widget stops the
    // test.
    auto open = [&](const com::CLSID& clsid, com::IDispatch* target) {
        Page p;
        EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, control::IPropertyPage::iid, p.page.putVoid()), com::S_OK);
        if (!p.page) return p;
        com::IUnknown* objects[] = {target};
        EXPECT_EQ(p.page->SetObjects(1, objects), com::S_OK);
        EXPECT_EQ(p.page->CreatePageWidget(&window_, &p.widget), com::S_OK);
        return p;
    };

    Page w = open(CLSID_WidthSelecterPropPage, width);
    ASSERT_TRUE(w.widget);
    com::BSTR title = nullptr;
    ASSERT_EQ(w.page->GetTitle(&title), com::S_OK);
    EXPECT_EQ(com::bstrView(title), kWidthSelecterPropPageCaption);
    // GetTitle hands over a string that the caller must free.
    com::SysFreeString(title);
    auto* edit = w.widget->findChild<QLineEdit*>(kWidthSelecterPropPageField);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text().toStdString(), "150");
    // Setting the text from code is enough for this page to count as changed. The value loses its
    // sign and 45 lies nearer to 50 than to 30, so 50 is read back after Apply.
    edit->setText("-45");
    EXPECT_EQ(w.page->IsPageDirty(), com::S_OK);
    ASSERT_EQ(w.page->Apply(), com::S_OK);
    EXPECT_EQ(com::getProperty(width, DISPID_DRAWWIDTH).toInt32(), 50);

    com::putProperty(pattern, control::DISPID_FORECOLOR, int32_t(0x0000FF));
    Page c = open(control::CLSID_StockColorPage, pattern);
    ASSERT_TRUE(c.widget);
    auto* names = c.widget->findChild<QComboBox*>(control::StockColorPage::kPropertyField);
    auto* value = c.widget->findChild<QLineEdit*>(control::StockColorPage::kColorField);
    ASSERT_TRUE(names && value);
    QStringList listed;
    for (int i = 0; i < names->count(); ++i) listed << names->itemText(i);
    // Sorted so that the test does not depend on the order in which the page lists the properties.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"BackColor", "ForeColor"}));
    names->setCurrentText("ForeColor");
    // The page shows red, green, blue, the reverse of the stored order: 0x0000FF appears as
    // #ff0000.
    EXPECT_EQ(value->text().toStdString(), "#ff0000");
    value->setText("#00ff00");
    // setText emits textChanged but not textEdited, so the signal for typing by a user is sent by
    // hand.
    Q_EMIT value->textEdited(value->text());
    ASSERT_EQ(c.page->Apply(), com::S_OK);
    EXPECT_EQ(com::getProperty(pattern, control::DISPID_FORECOLOR).toInt32(), 0x00FF00);

    // ColorSelecter's clrCurrent is a colour property too.
    com::IDispatch* colour = create(kColorSelecterProgId);
    Page cc = open(control::CLSID_StockColorPage, colour);
    ASSERT_TRUE(cc.widget);
    auto* colourNames = cc.widget->findChild<QComboBox*>(control::StockColorPage::kPropertyField);
    ASSERT_TRUE(colourNames);
    EXPECT_GE(colourNames->findText("clrCurrent"), 0);
    // The widgets are deleted here, while the pages are still held; left to the window they would
    // outlive their pages.
    delete w.widget;
    delete c.widget;
    delete cc.widget;
}

TEST_F(ChartUI32Test, PickersAreRegisteredSafeAndListTheirPages) {
    const struct {
        const char* progId;
        com::CLSID clsid;
        const char* typeName;
        int bitmap;
        std::vector<com::CLSID> pages;
    } cases[] = {
        {kColorSelecterProgId, CLSID_ColorSelecter, kColorSelecterTypeName, 202,
         {com::guid("{7EBDAAE0-8120-11CF-899F-00AA00688B10}"), control::CLSID_StockColorPage}},
        {kLineSelecterProgId, CLSID_LineSelecter, kLineSelecterTypeName, 203, {}},
        {kPatSelecterProgId, CLSID_PatSelecter, kPatSelecterTypeName, 205, {control::CLSID_StockColorPage}},
        {kWidthSelecterProgId, CLSID_WidthSelecter, kWidthSelecterTypeName, 206, {CLSID_WidthSelecterPropPage}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        com::CLSID clsid;
        ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_EQ(clsid, c.clsid);
        const std::string key = clsidKey(c.clsid);
        EXPECT_EQ(classesRootValue(key), std::string(c.typeName));
        EXPECT_EQ(classesRootValue(key + "\\InprocServer32", "ThreadingModel"), std::string("Apartment"));
        // The registry holds the status in decimal: 655761 is 0xA0191, the value GetMiscStatus
        // must report below.
        EXPECT_EQ(classesRootValue(key + "\\MiscStatus\\1"), std::string("655761"));
        const auto bitmap = classesRootValue(key + "\\ToolboxBitmap32");
        ASSERT_TRUE(bitmap);
        // The entry ends with the resource number of the bitmap; the module path before it depends
        // on the build and is not compared.
        EXPECT_TRUE(bitmap->ends_with(", " + std::to_string(c.bitmap))) << *bitmap;

        com::IDispatch* d = create(c.progId);
        uint32_t status = 0;
        ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::IOleObject>()->GetMiscStatus(control::DVASPECT_CONTENT, &status), com::S_OK);
        EXPECT_EQ(status, 0xA0191u);
        control::CAUUID pages{};
        ASSERT_EQ(Ptr<com::IDispatch>(d).query<control::ISpecifyPropertyPages>()->GetPages(&pages), com::S_OK);
        // The order of the pages counts too. For the line picker both ends are null and the list
        // is empty. The array belongs to the caller and is freed next.
        EXPECT_EQ(std::vector<com::CLSID>(pages.pElems, pages.pElems + pages.cElems), c.pages);
        com::CoTaskMemFree(pages.pElems);
        // The stock Caption is the stock Text under its other name.
        com::putProperty(d, DISPID_CAPTION, "見出し");
        // Written under one number and read under the other, so both must reach the same stored
        // text.
        EXPECT_EQ(com::getProperty(d, control::DISPID_TEXT).toString(), "見出し");
        torvek_testing::expectObjectSafetyTable(d);
    }
    EXPECT_EQ(classesRootValue(clsidKey(CLSID_WidthSelecterPropPage)), std::string(kWidthSelecterPropPageTypeName));
    EXPECT_TRUE(classesRootKeyExists("TypeLib\\" + LIBID_ChartUI32Lib.toString() + "\\5.0"));

    // Unregistering removes every class and the library; registering again brings them back.
    sites_.clear();
    // The path is read before unregistering, which removes the key it comes from.
    const auto path = classesRootValue(clsidKey(CLSID_ColorSelecter) + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Loads the module if need be, unlike loadHooks, since the controls were released just above
    // and it may no longer be in memory.
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(unreg(), com::S_OK);
    for (const auto& c : cases) {
        com::CLSID clsid;
        EXPECT_NE(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_FALSE(classesRootKeyExists(clsidKey(c.clsid)));
    }
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_ChartUI32Lib.toString()));
    // Later tests in this process create the pickers by ProgID, so the registration has to be back
    // before this test ends.
    ASSERT_EQ(reg(), com::S_OK);
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID(kPatSelecterProgId, &clsid), com::S_OK);
    ::dlclose(module);
}

}  // namespace
