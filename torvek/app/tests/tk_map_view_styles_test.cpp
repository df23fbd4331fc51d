// Restyling spots and texts, the alignment command and the control's events, over the recording
// control: the shared log shows what reached the spots, the control and the view's hooks, in order.
#include "map_view_fixture.h"

#include "platform/com/gui/ole_font.h"
#include "platform/docview/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;

// Describes a font by the few traits the tests vary. The size is a currency value, so 12 points
// become 120000, and bold is expressed only through the weight, 700 against 400.
com::FontDescription font(const char* face, int points, bool bold, bool italic, bool underline) {
    com::FontDescription d;
    d.name = face;
    d.size = com::CY{int64_t{points} * 10000};
    d.weight = bold ? 700 : 400;
    d.italic = italic;
    d.underline = underline;
    return d;
}

// GetTextStyle reduces the selected text spots to what they have in common: an effect stays only
// if they all have it, and a height or face that differs comes back as 0 or empty.
TEST_F(MapViewTest, TextStyleKeepsOnlyWhatTheTextSpotsShare) {
    createView();
    // A and C share this description. With B selected between them, a comparison of just the first
    // and last spot would wrongly report full agreement.
    const com::FontDescription gothic = font("Gothic", 12, true, true, false);
    com::Ptr<FakeSpot> a = textSpot(log, "A", gothic);
    // B is the other kind of text object, the one without an arrow, and has to count as text like
    // A and C.
    com::Ptr<FakeSpot> b = textSpot(log, "B", font("Mincho", 10, false, true, true), chartview::lumvixObjectTextWithoutArrow);
    com::Ptr<FakeSpot> c = textSpot(log, "C", gothic);
    com::Ptr<FakeSpot> shape = spot("R");  // not a text spot: its font, if any, does not count
    // The shape does carry a font, of 30 points and another face. If it were counted, the cases
    // that select it next to text spots would lose their height and face.
    shape->store[S::TextFont] = com::Variant(com::Ptr<com::IDispatch>(com::createFont(font("Other", 30, false, false, true)).get()));

    struct Case {
        const char* name;
        std::vector<com::Ptr<FakeSpot>> selection;
        TextFormat expected;
    };
    // The mask is expected in full in each case, even when no text spot is selected; missing
    // agreement shows in the values and not in the mask.
    constexpr uint32_t all = 0xA0000007;
    // For A, B and C together, bold and italic meet italic and underline, which leaves italic.
    // Heights 12 and 10 give 0, and Gothic against Mincho gives an empty face.
    const Case cases[] = {
        {"one text spot", {a, shape}, {all, TextFormat::kBold | TextFormat::kItalic, 12, "Gothic"}},
        {"A and C equal, B differs", {a, b, c}, {all, TextFormat::kItalic, 0, ""}},
        {"A and C only", {c, shape, a}, {all, TextFormat::kBold | TextFormat::kItalic, 12, "Gothic"}},
        {"no text spot", {shape}, {all, 0, 0, ""}},
        // Without a selection the map library's default text font counts; no library is loaded here.
        {"no selection", {}, {all, 0, 0, ""}},
    };
    for (const Case& c : cases) {
        map->selected.clear();
        for (const auto& s : c.selection) map->selected.push_back(com::Ptr<com::IDispatch>(s.get()));
        // The structure arrives filled with stale values, so a field that GetTextStyle leaves
        // untouched, the mask included, fails the comparison.
        TextFormat got{0x55, 0x55, 99, "stale"};
        view->GetTextStyle(got);
        EXPECT_EQ(got, c.expected) << c.name << ": mask " << std::hex << got.mask << " effects " << got.effects
                                   << std::dec << " height " << got.height << " face " << got.face;
    }
}

// SetTextStyle edits the fonts of the selected spots in selection order. P has no font and is
// passed over, yet it still counts in the array of three handed to OnSpotsChanged.
TEST_F(MapViewTest, SetTextStyleChangesOnlyTheMaskedValuesOfSpotsWithAFont) {
    createView();
    com::Ptr<FakeSpot> a = textSpot(log, "A", font("Gothic", 12, true, false, false));
    com::Ptr<FakeSpot> plain = spot("P");  // no text font: skipped, hooks included
    com::Ptr<FakeSpot> b = textSpot(log, "B", font("Mincho", 10, false, false, true));
    select({a, plain, b});
    startLog();
    TextFormat format;
    // The mask says which values apply and effects says what they become. Bold is in the mask but
    // not in effects, so it is switched off; underline is not in the mask, so each spot keeps its
    // own.
    format.mask = TextFormat::kFace | TextFormat::kBold | TextFormat::kItalic;
    format.face = "Maru";
    format.effects = TextFormat::kItalic;  // bold off, italic on
    format.height = 40;                    // not in the mask
    view->SetTextStyle(format);
    // Each changed spot has its own pair of hooks, while OnSpotsChanged and the refresh come once,
    // after the last spot. Replacing the font itself leaves no entry.
    EXPECT_EQ(log, (V{"OnBeforeSpotChange A", "OnAfterSpotChange A", "OnBeforeSpotChange B", "OnAfterSpotChange B",
                      "OnSpotsChanged array(3)", "map.Refresh"}));
    const com::FontDescription fa = com::fontDescriptionOf(a->store[S::TextFont].pdispVal);
    const com::FontDescription fb = com::fontDescriptionOf(b->store[S::TextFont].pdispVal);
    EXPECT_EQ(fa.name, "Maru");
    EXPECT_EQ(fb.name, "Maru");
    // Both spots keep their own size, 12 and 10 points, because the height of 40 is not covered by
    // the mask.
    EXPECT_EQ(fa.size.int64, 120000);
    EXPECT_EQ(fb.size.int64, 100000);
    EXPECT_LT(fa.weight, 700);
    EXPECT_TRUE(fa.italic && fb.italic);
    // A had no underline and B had one; both stay as they were.
    EXPECT_FALSE(fa.underline);
    EXPECT_TRUE(fb.underline);
}

// SetSpotStyle gives the masked values to each selected spot, between its hooks, and then to the
// control's own properties, which serve as defaults. The refresh comes last.
TEST_F(MapViewTest, SpotStyleReachesTheSelectionAndTheDefaults) {
    createView();
    com::Ptr<FakeSpot> a = spot("A");
    com::Ptr<FakeSpot> b = spot("B");
    select({a, b});
    startLog();
    SpotStyle style;
    style.mask = SpotStyle::kForeColor | SpotStyle::kLineWidth | SpotStyle::kFillStyle;
    style.foreColor = 0x0000FF;
    style.lineColor = 0x00FF00;  // not in the mask
    style.fillStyle = 14;
    style.lineWidth = 2540;  // one inch
    view->SetSpotStyle(style);
    // The spots take the width in hundredths of a millimetre, the control in pixels. One inch is
    // therefore the view's dots per inch, for example 96 at 96 dpi, and the expected text follows
    // the screen in use.
    const std::string inch = std::to_string(view->logicalDpiX());
    // LineColor is absent because its bit is not in the mask. A BackColor put accompanies this
    // call, for the spots and for the control; the second call, with other bits, has none.
    EXPECT_EQ(log, (V{"OnBeforeSpotChange A", "A.ForeColor=255", "A.BackColor=16777216", "A.FillStyle=14",
                      "A.DrawWidth=2540", "OnAfterSpotChange A", "OnBeforeSpotChange B", "B.ForeColor=255",
                      "B.BackColor=16777216", "B.FillStyle=14", "B.DrawWidth=2540", "OnAfterSpotChange B",
                      "OnSpotsChanged array(2)", "map.ForeColor=255", "map.BackColor=16777216", "map.FillStyle=14",
                      "map.LineWidth=" + inch, "map.Refresh"}));

    // Without a selection only the defaults change, and no hook runs.
    select({});
    startLog();
    // The mask is replaced, not extended. The structure still holds the earlier fore colour, fill
    // style and width, which must not be put again, while the line colour set above now counts and
    // appears as 65280.
    style.mask = SpotStyle::kTextColor | SpotStyle::kLineColor | SpotStyle::kDrawStyle;
    style.textColor = 7;
    style.drawStyle = 2;
    view->SetSpotStyle(style);
    EXPECT_EQ(log, (V{"map.TextColor=7", "map.LineColor=65280", "map.DrawStyle=2", "map.Refresh"}));
}

// GetSpotStyle reads one source as a whole: the control's defaults while nothing is selected,
// otherwise the first selected spot. Values of several spots are not merged, unlike in
// GetTextStyle.
TEST_F(MapViewTest, SpotStyleReadsTheFirstSelectedSpotOrTheDefaults) {
    createView();
    // Each property gets a number of its own, so that two values exchanged on the way would be
    // noticed.
    map->store[L::TextColor] = com::Variant(int32_t{1});
    map->store[L::ForeColor] = com::Variant(int32_t{2});
    map->store[L::LineColor] = com::Variant(int32_t{3});
    map->store[L::LineWidth] = com::Variant(int16_t{4});  // pixels, handed on as they stand
    map->store[L::DrawStyle] = com::Variant(int16_t{5});
    map->store[L::FillStyle] = com::Variant(int16_t{6});
    SpotStyle style;
    style.mask = SpotStyle::kLineWidth;
    view->GetSpotStyle(style);
    // The mask comes back as it went in, and the other fields are filled although it names only
    // the line width. The initialiser lists fill style, draw style and width in this order, hence
    // 6, 5, 4.
    EXPECT_EQ(style, (SpotStyle{SpotStyle::kLineWidth, 1, 2, 3, 6, 5, 4}));

    com::Ptr<FakeSpot> a = spot("A");
    com::Ptr<FakeSpot> b = spot("B");
    a->store[S::TextColor] = com::Variant(int32_t{11});
    a->store[S::ForeColor] = com::Variant(int32_t{12});
    a->store[S::LineColor] = com::Variant(int32_t{13});
    // A spot's width is called DrawWidth, the control's LineWidth; both end up in lineWidth. The
    // 1400 is expected back unconverted.
    a->store[S::DrawWidth] = com::Variant(int32_t{1400});
    a->store[S::DrawStyle] = com::Variant(int16_t{1});
    a->store[S::FillStyle] = com::Variant(int16_t{21});
    // B differs in its text colour, so 99 in the result would mean that the second spot had been
    // read.
    b->store[S::TextColor] = com::Variant(int32_t{99});
    select({a, b});
    // The same structure is used again and still holds the defaults, so each value has to be
    // overwritten by that of A.
    view->GetSpotStyle(style);
    EXPECT_EQ(style, (SpotStyle{SpotStyle::kLineWidth, 11, 12, 13, 21, 1, 1400}));
}

// The alignment is put on each selected spot whether it is a text spot or not: R gets the same
// hooks and the same put as A. The control's own alignment follows once, then the refresh.
TEST_F(MapViewTest, TextAlignReachesTheSelectionThenTheDefault) {
    createView();
    com::Ptr<FakeSpot> a = textSpot(log, "A", {});
    com::Ptr<FakeSpot> r = spot("R");
    select({a, r});
    startLog();
    view->SetTextAlign(chartview::lumvixAlignCenter);
    EXPECT_EQ(log, (V{"OnBeforeSpotChange A", "A.TextAlign=17", "OnAfterSpotChange A", "OnBeforeSpotChange R",
                      "R.TextAlign=17", "OnAfterSpotChange R", "OnSpotsChanged array(2)", "map.TextAlign=17",
                      "map.Refresh"}));
}

// UpdateTextAlign enables the command if a text spot or nothing at all is selected. It sets the
// mark only if the alignment asked about is the one shared by the selected text spots, or the
// control's own when nothing is selected.
TEST_F(MapViewTest, TextAlignCommandFollowsTheSelectedTextSpots) {
    createView();
    com::Ptr<FakeSpot> centred = textSpot(log, "A", {});
    centred->store[S::TextAlign] = com::Variant(int16_t{17});
    com::Ptr<FakeSpot> right = textSpot(log, "B", {}, chartview::lumvixObjectTextWithoutArrow);
    right->store[S::TextAlign] = com::Variant(int16_t{18});
    com::Ptr<FakeSpot> shape = spot("R");  // aligned left, but not a text spot
    // The control's alignment equals that of A. In the mixed selection 17 must still stay
    // unmarked, so neither the default nor the first spot may decide alone.
    map->store[L::TextAlign] = com::Variant(int16_t{17});
    struct Case {
        const char* name;
        std::vector<com::Ptr<FakeSpot>> selection;
        int16_t align;
        bool enabled;
        bool radio;
    };
    // With A at 17 and B at 18 selected together, neither value is marked, but the command stays
    // enabled so that one alignment can be given to both.
    const Case cases[] = {
        {"no selection, the default's alignment", {}, 17, true, true},
        {"no selection, another alignment", {}, 18, true, false},
        {"no text spot", {shape}, 0, false, false},
        {"the text spot's alignment, shape ignored", {centred, shape}, 17, true, true},
        {"text spots aligned differently", {centred, right}, 17, true, false},
        {"text spots aligned differently, other value", {centred, right}, 18, true, false},
    };
    for (const Case& c : cases) {
        map->selected.clear();
        for (const auto& s : c.selection) map->selected.push_back(com::Ptr<com::IDispatch>(s.get()));
        // A new object for each case keeps the state set by one case out of the next.
        docview::CommandUi ui(1);
        view->UpdateTextAlign(c.align, ui);
        EXPECT_EQ(ui.enabled(), c.enabled) << c.name;
        // The mark has to be set explicitly even for a disabled command. This also guards the
        // dereference below, since reading an empty optional is undefined.
        ASSERT_TRUE(ui.radio().has_value()) << c.name;
        EXPECT_EQ(*ui.radio(), c.radio) << c.name;
    }
}

// Each event is fired through the control's connection point and must arrive as one log entry that
// shows its arguments in order.
TEST_F(MapViewTest, EveryEventReachesItsHandlerWithItsArguments) {
    createView();
    com::Ptr<FakeSpot> a = spot("A");
    // Each call builds a new array around A, so a handler that empties its argument does not
    // affect the arguments of the other cases.
    auto spots = [&] {
        com::SafeArray array(com::VT_DISPATCH, 1);
        array.set(0, com::Variant(static_cast<com::IDispatch*>(a.get())));
        return com::Variant(std::move(array));
    };
    namespace E = chartview::lumvix_events;
    struct Case {
        com::DISPID id;
        std::vector<com::Variant> args;  // by-reference ones point into `held`
        std::string expected;
    };
    // The size is fixed in advance because by-reference arguments keep the addresses of these
    // elements, and a growing vector would move them. The table below uses 15 of the 40 slots; ref
    // does not check the bound.
    std::vector<com::Variant> held(40);  // one slot per by-reference argument, never moved
    int next = 0;
    // Remains -1 until the table is built; the check after the loop makes sure that it names a
    // real slot before it is used as an index.
    int openSlot = -1;
    // Parks the value in the next free slot and returns a variant that points to it. Braced lists
    // are evaluated from left to right, so the slots follow the order of the table.
    auto ref = [&](com::Variant value) {
        held[next] = std::move(value);
        return com::Variant::byRef(com::VT_VARIANT, &held[next++]);
    };
    // The Error event passes this string by reference, so it has to live until the last event has
    // been fired and is freed at the end of the test.
    com::BSTR description = com::SysAllocString("bad data");
    // Starts false, so the true value found at the end can only have been written by the handler.
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    const int16_t s1 = 1, s2 = 2;
    // The comma expression at BeforeOpenSpot notes the slot number before ref moves on. Four
    // arrays are parked before it, so openSlot becomes 4.
    const std::vector<Case> cases = {
        {E::Click, {}, "Click"},
        {E::DblClick, {}, "DblClick"},
        {E::MouseMove, {com::Variant(s1), com::Variant(s2), com::Variant(30), com::Variant(40)}, "MouseMove 1 2 30 40"},
        {E::Error,
         {com::Variant(int16_t{380}), com::Variant::byRef(com::VT_BSTR, &description), com::Variant(-5),
          com::Variant("src"), com::Variant("help"), com::Variant(7), com::Variant::byRef(com::VT_BOOL, &cancel)},
         "Error 380 ''"},  // the description is checked below
        {E::DistanceFromHome, {com::Variant(1.5)}, "DistanceFromHome 1.5"},
        {E::ScaleChanged, {com::Variant(0x4000000)}, "ScaleChanged 67108864"},
        {E::AfterCreateSpotObject, {ref(spots())}, "AfterCreateSpotObject array(1)"},
        {E::BeforeDeleteSpotObject, {ref(spots())}, "BeforeDeleteSpotObject array(1)"},
        {E::BeforeModifySpotObject, {ref(spots())}, "BeforeModifySpotObject array(1)"},
        {E::AfterModifySpotObject, {ref(spots())}, "AfterModifySpotObject array(1)"},
        {E::BeforeOpenSpot, {(openSlot = next, ref(spots()))}, "BeforeOpenSpot array(1)"},
        {E::AfterSelect, {ref(spots())}, "AfterSelect array(1)"},
        {E::AfterDeSelect, {ref(spots())}, "AfterDeSelect array(1)"},
        {E::QueryCreateNewSpot, {ref(com::Variant(true))}, "QueryCreateNewSpot true"},
        {E::OLEDragDrop,
         {ref(com::Variant()), com::Variant(1), com::Variant(s1), com::Variant(s2), com::Variant(2.5f),
          com::Variant(3.5f)},
         "OLEDragDrop empty 1 1 2 2.5 3.5"},
        {E::OLEDragOver,
         {ref(com::Variant()), com::Variant(1), com::Variant(s1), com::Variant(s2), com::Variant(2.5f),
          com::Variant(3.5f), com::Variant(int16_t{3})},
         "OLEDragOver empty 1 1 2 2.5 3.5 3"},
        {E::OLEStartDrag, {ref(spots()), com::Variant(3)}, "OLEStartDrag array(1) 3"},
        {E::OLECompleteDrag, {com::Variant(2)}, "OLECompleteDrag 2"},
        {E::ContextMenu, {com::Variant(5), com::Variant(6), ref(com::Variant(static_cast<com::IDispatch*>(a.get()))),
                          com::Variant(24), com::Variant(3)},
         "ContextMenu 5 6 object 24 3"},
        {E::DrawComplete, {}, "DrawComplete"},
        {E::CreatingDistance, {com::Variant(10.0), com::Variant(25.0)}, "CreatingDistance 10 25"},
        {E::CreatingSurface, {com::Variant(0.25)}, "CreatingSurface 0.25"},
        {E::BeforeGrouping, {ref(spots())}, "BeforeGrouping array(1)"},
        {E::BeforeUngrouping, {ref(spots())}, "BeforeUngrouping array(1)"},
        {E::BeforeEditUndo, {com::Variant(2), ref(com::Variant())}, "BeforeEditUndo 2 empty"},
        {E::AfterSelectionChanged, {}, "AfterSelectionChanged"},
        {E::DrawBegin, {}, "DrawBegin"},
        {E::AfterResetMap, {}, "AfterResetMap"},
        {E::AfterSetMapData, {}, "AfterSetMapData"},
        {E::AfterSelectArea, {com::Variant(1), com::Variant(2), com::Variant(300), com::Variant(400)},
         "AfterSelectArea 1 2 300 400"},
        {E::ClickedPosition, {com::Variant("E139.46.13.0"), com::Variant("N35.40.39.5")},
         "ClickedPosition 'E139.46.13.0' 'N35.40.39.5'"},
        {E::CenterPosition, {com::Variant("E1"), com::Variant("N2")}, "CenterPosition 'E1' 'N2'"},
        {E::MouseDown, {com::Variant(s1), com::Variant(s2), com::Variant(3), com::Variant(4)}, "MouseDown 1 2 3 4"},
        {E::MouseUp, {com::Variant(s2), com::Variant(s1), com::Variant(5), com::Variant(6)}, "MouseUp 2 1 5 6"},
        {E::MousePosition, {com::Variant("E3"), com::Variant("N4")}, "MousePosition 'E3' 'N4'"},
    };
    // The table has to be as long as the control's event list, so an event added there without a
    // case here fails at this point.
    ASSERT_EQ(cases.size(), chartview::kLumvixEvents.size());
    for (const Case& c : cases) {
        log.clear();
        // The call needs arguments it may write to, while the case is const. By-reference
        // arguments in the copy still point to the original variables, so what a handler writes
        // can be checked after the loop.
        std::vector<com::Variant> args = c.args;
        EXPECT_EQ(com::fireDispatchEvent(map->connectionPoint<FakeMapEvents>(), c.id, args.data(),
                                         static_cast<uint32_t>(args.size())),
                  1);
        ASSERT_EQ(log.size(), 1u) << c.expected;
        // For Error the expected text serves only as a label in failure messages. The final false
        // is the cancel value as it came in; the handler sets it to true afterwards.
        if (c.id == E::Error)
            EXPECT_EQ(log[0], "Error 380 'bad data' -5 'src' 'help' 7 false");
        else
            EXPECT_EQ(log[0], c.expected);
    }
    // What a handler writes into a by-reference argument reaches the control.
    ASSERT_GE(openSlot, 0);
    // The handler of BeforeOpenSpot empties its argument, and the slot that held the array shows
    // it.
    EXPECT_EQ(held[openSlot].vt, com::VT_EMPTY);
    EXPECT_EQ(cancel, com::VARIANT_TRUE);
    com::SysFreeString(description);
}

}  // namespace
}  // namespace torvek
