// The list box and the combo box linked in and sited in an offscreen host: what a fill shows (one
// table of collections on both controls), a fill that fails halfway, the first fill's row height,
// the combo box's shared picture images, the selection answers and a drawing check.
#include "listpanel_fixture.h"
#include "testing/com_references.h"
#include "uicontrols/listpanel/coll_combo_box.h"
#include "uicontrols/listpanel/coll_list_box.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

using namespace lp_testing;
using namespace listpanel;
using com::Ptr;
using com::Variant;

namespace {

// A sited control with the reading side the tests need. `texts()` is only declared here and gets a
// body per control type below, so using this with a third control type needs another
// specialisation, or the link fails. Those specialisations must stand before the first use that
// would instantiate them.
template <class C>
struct ComboSited : torvek_testing::SitedOf<C> {
    // `this->` is needed because the base depends on C; without it the names are not looked up
    // there.
    ComboSited() { this->site(QRect(10, 10, 200, 150)); }
    void show(const Ptr<com::IUnknown>& value) { this->put(coll::Item, value); }
    std::vector<std::string> texts() const;
};

template <>
std::vector<std::string> ComboSited<CollListBox>::texts() const {
    // The texts are read from the Qt widget itself, not from the control's own row functions, so
    // they tell what is really on show. A widget of another class makes the cast null, and the
    // result is then an empty list.
    std::vector<std::string> out;
    auto* view = qobject_cast<QListWidget*>(widget());
    for (int i = 0; view && i < view->count(); ++i) out.push_back(view->item(i)->text().toStdString());
    return out;
}

template <>
std::vector<std::string> ComboSited<CollComboBox>::texts() const {
    std::vector<std::string> out;
    auto* box = qobject_cast<QComboBox*>(widget());
    for (int i = 0; box && i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

// Has no state of its own; it only carries the control type. Each TYPED_TEST body is compiled and
// run once per type in the list, with the control class as `TypeParam`.
template <class C>
class BothControls : public ::testing::Test {};
using ControlTypes = ::testing::Types<CollListBox, CollComboBox>;
TYPED_TEST_SUITE(BothControls, ControlTypes);

// One value to write to Item and what both controls must then show. `value` is a function, so the
// COM objects are made when the case runs and not while the table is being built.
struct FillCase {
    const char* what;
    std::function<Ptr<com::IUnknown>()> value;
    std::vector<std::string> rows;
    // Positions (1-based) in the collection of the items the rows hold, in row order.
    std::vector<int> positions;
    // Whether reading Item gives the written object back. False goes with values that leave no
    // collection behind, where the property must read as null although the write itself succeeds.
    bool collectionShown = true;
};

// The table separates two things that look alike: an item without a property bag gives no row,
// while an item with a bag but without a name gives a row with an empty text.
std::vector<FillCase> fillCases() {
    return {
        {"an empty collection", [] { return collectionOf({}); }, {}, {}},
        {"items 2 and 4 nested collections",
         [] {
             // The nested collections have a Name in their own bag and are still left out, so
             // having a name is not enough for a row. Of the five items, positions 1, 3 and 5
             // become rows 0, 1 and 2.
             return collectionOf({bagItem("一"), collectionOf({bagItem("x")}, "folder"), bagItem("三"),
                                  collectionOf({}, "empty folder"), bagItem("五")});
         },
         {"一", "三", "五"},
         {1, 3, 5}},
        {"an item without a property bag",
         [] { return collectionOf({bagItem("a"), plainObject(), bagItem("c")}); },
         {"a", "c"},
         {1, 3}},
        {"a number as a name, and no name at all",
         [] { return collectionOf({bagItem(Variant(int32_t(42))), bagItem(Variant()), bagItem(Variant(2.5))}); },
         {"42", "", "2.5"},
         {1, 2, 3}},
        {"a text outside CP932 kept as it is", [] { return collectionOf({bagItem("한국 😀")}); }, {"한국 😀"}, {1}},
        {"a null value", [] { return Ptr<com::IUnknown>(); }, {}, {}, false},
        {"a value that is no collection", [] { return bagItem("not a collection"); }, {}, {}, false},
    };
}

TYPED_TEST(BothControls, FillShowsOneRowPerNamedItemInCollectionOrder) {
    ComboSited<TypeParam> s;
    for (const FillCase& c : fillCases()) {
        SCOPED_TRACE(c.what);
        // Each case replaces what the one before showed.
        s.show(collectionOf({bagItem("before")}));
        // Proves that a row was there before the case, so an empty result afterwards comes from
        // the write under test.
        ASSERT_EQ(s.texts().size(), 1u);
        Ptr<com::IUnknown> value = c.value();
        // S_OK is expected for the null value and for the object that is no collection too: both
        // empty the control instead of failing the write.
        ASSERT_EQ(putResult(s.dispatch.get(), coll::Item, Variant(value.get())), com::S_OK);
        EXPECT_EQ(s.texts(), c.rows);
        ASSERT_EQ(s.control->rowCount(), static_cast<int>(c.rows.size()));
        // Empty for null and for a value that is no collection; those cases have no positions
        // either, so nothing indexes into it.
        const auto items = itemsOf(value.get());
        for (std::size_t r = 0; r < c.positions.size(); ++r) {
            // Rows count from 0 and positions from 1. In the nested case row 1 has position 3 and
            // is compared with `items[2]`, which fails if the control mistakes its row number for
            // the collection's index.
            EXPECT_TRUE(com::sameObject(s.control->rowItem(int(r)).get(), items[std::size_t(c.positions[r] - 1)].get()))
                << "row " << r;
        }
        const Variant shown = com::getProperty(s.dispatch.get(), coll::Item);
        if (c.collectionShown) {
            EXPECT_TRUE(com::sameObject(shown.toUnknown().get(), value.get()));
        } else {
            EXPECT_FALSE(shown.toUnknown());
        }
        // Row 0 is chosen after a fill; nothing without rows.
        const Variant selected = com::getProperty(s.dispatch.get(), coll::SelectedItem);
        if (c.rows.empty()) {
            EXPECT_FALSE(selected.toUnknown());
        } else {
            EXPECT_TRUE(com::sameObject(selected.toUnknown().get(), items[std::size_t(c.positions[0] - 1)].get()));
        }
    }
}

TYPED_TEST(BothControls, AFailingItemFailsTheWriteAndKeepsTheRowsBeforeIt) {
    ComboSited<TypeParam> s;
    const com::HRESULT failure = com::E_ACCESSDENIED;
    // Items 1 and 2 are handed out and item 3 fails, so 4 and 5 must not appear. E_ACCESSDENIED
    // differs from the E_FAIL this collection gives for an index out of range, so the comparison
    // shows that the item's own code reaches the caller.
    EXPECT_EQ(putResult(s.dispatch.get(), coll::Item, Variant(failingCollection(5, 3, failure).get())), failure);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"item 1", "item 2"}));
    // The widget draws again after the failure.
    EXPECT_TRUE(s.control->widget()->updatesEnabled());
}

TYPED_TEST(BothControls, ANameWithoutATextFormFailsTheFill) {
    ComboSited<TypeParam> s;
    // An object without a default value has no text form.
    Variant unconvertible = Variant(plainObject().query<com::IDispatch>());
    // The third item has a good name on purpose: its absence below shows that the fill stops at
    // the bad name and does not skip over it.
    const auto value = collectionOf({bagItem("first"), bagItem(unconvertible), bagItem("third")});
    EXPECT_TRUE(com::FAILED(putResult(s.dispatch.get(), coll::Item, Variant(value.get()))));
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"first"}));
}

TYPED_TEST(BothControls, ASettingWriteMakesANewWidgetAndFillsItAgain) {
    ComboSited<TypeParam> s;
    // Sited and drained: the hook ran once; a setting write makes the widget and runs it again.
    const int32_t firstHandle = com::getProperty(s.dispatch.get(), control::DISPID_HWND).toInt32();
    EXPECT_NE(firstHandle, 0);
    s.show(collectionOf({bagItem("a"), bagItem("b")}));
    // The two controls number their properties separately, so the id is picked by class id while
    // the test body stays shared.
    ASSERT_EQ(putResult(s.dispatch.get(), TypeParam::classInfo.clsid == CLSID_CollListBox ? list_box::Sort : combo_box::Sort,
                        Variant(true)),
              com::S_OK);
    const int32_t secondHandle = com::getProperty(s.dispatch.get(), control::DISPID_HWND).toInt32();
    EXPECT_NE(secondHandle, firstHandle);
    // The old handle must no longer lead to a widget. Code that keeps a widget pointer or a handle
    // across a setting write is left with a stale one.
    EXPECT_EQ(control::widgetOfHandle(firstHandle), nullptr);
    // Refilled from the same collection, in its order whatever Sort says.
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.control->isModified(), true);
}

TEST(CollListBoxInProcess, TheFirstFillInTheControlsLifeRaisesTheRowHeightOnce) {
    ComboSited<CollListBox> s;
    const auto value = collectionOf({bagItem("a"), bagItem("b")});
    // The style's own height, measured on a widget no fill touched.
    QListWidget plain;
    // The row height hint depends on the font, so the comparison widget takes the control's font.
    plain.setFont(s.control->widget()->font());
    // One row has to exist, because the size hint for a missing row is -1.
    plain.addItem("a");
    const int natural = plain.sizeHintForRow(0);

    s.show(value);
    EXPECT_EQ(s.control->rowHeight(), natural + 2);
    s.show(value);
    // The second fill must not add to the height again: it stays at natural + 2 and does not
    // become natural + 4.
    EXPECT_EQ(s.control->rowHeight(), natural + 2);
    com::putProperty(s.dispatch.get(), list_box::Sort, true);
    ASSERT_EQ(s.control->rowCount(), 2);
    // The new widget was filled as well, yet its rows have the natural height. The raise belongs
    // to the first fill of the control, not to the first fill of each widget.
    EXPECT_EQ(s.control->rowHeight(), natural);
}

TEST(CollListBoxInProcess, SelectedItemFollowsTheSelectionMode) {
    ComboSited<CollListBox> s;
    const auto value = collectionOf({bagItem("0"), bagItem("1"), bagItem("2"), bagItem("3")});
    const auto items = itemsOf(value.get());
    com::putProperty(s.dispatch.get(), list_box::MultipleSel, true);
    s.show(value);
    auto* view = qobject_cast<QListWidget*>(s.control->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::MultiSelection);
    // The fill has chosen row 0, which would otherwise be part of the answer.
    view->clearSelection();
    EXPECT_FALSE(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown());
    // Selected in the order 3, 1 but expected back as 1, 3: the answer follows the rows, not the
    // order of the clicks.
    view->item(3)->setSelected(true);
    view->item(1)->setSelected(true);
    const auto chosen = itemsOf(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown().get());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(com::sameObject(chosen[0].get(), items[1].get()));
    EXPECT_TRUE(com::sameObject(chosen[1].get(), items[3].get()));

    com::putProperty(s.dispatch.get(), list_box::MultipleSel, false);
    com::putProperty(s.dispatch.get(), list_box::ExtendedSel, true);
    // Fetched again because the setting writes replaced the widget; the earlier `view` must not be
    // used any more.
    view = qobject_cast<QListWidget*>(s.control->widget());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The refill chose row 0 alone, and the answer is still a collection, now with one item.
    // `itemsOf` would give 0 here if the item itself were returned.
    EXPECT_EQ(itemsOf(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown().get()).size(), 1u);

    com::putProperty(s.dispatch.get(), list_box::ExtendedSel, false);
    view = qobject_cast<QListWidget*>(s.control->widget());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    view->setCurrentRow(2);
    // In single selection the property gives the item itself, without a collection around it.
    EXPECT_TRUE(com::sameObject(com::getProperty(s.dispatch.get(), coll::SelectedItem).toUnknown().get(), items[2].get()));
}

TEST(CollListBoxInProcess, ScrollBarsFollowStandardAndDisableNoScroll) {
    ComboSited<CollListBox> s;
    // Looks the widget up on each call, since a setting write between two calls may have replaced
    // it.
    auto policy = [&] { return qobject_cast<QListWidget*>(s.control->widget())->verticalScrollBarPolicy(); };
    EXPECT_EQ(policy(), Qt::ScrollBarAsNeeded);
    com::putProperty(s.dispatch.get(), list_box::DisableNoScroll, true);
    EXPECT_EQ(policy(), Qt::ScrollBarAlwaysOn);
    com::putProperty(s.dispatch.get(), list_box::Standard, false);
    // DisableNoScroll is still on here, so this also shows that switching Standard off wins over
    // it.
    EXPECT_EQ(policy(), Qt::ScrollBarAlwaysOff);
}

TEST(CollComboBoxInProcess, ItemsSharingAPictureShareOneImage) {
    ComboSited<CollComboBox> s;
    const auto red = solidPicture(qRgb(255, 0, 0));
    const auto blue = solidPicture(qRgb(0, 0, 255));
    s.show(collectionOf({bagItem("a", Variant(red)), bagItem("b", Variant(red)), bagItem("c", Variant(blue)),
                         bagItem("d", Variant(red)), bagItem("e", Variant("no picture")), bagItem("f")}));
    // The strip's two images, then one entry per picture object.
    EXPECT_EQ(s.control->imageCount(), 4);
    const std::vector<int> images = {s.control->rowImage(0), s.control->rowImage(1), s.control->rowImage(2),
                                     s.control->rowImage(3), s.control->rowImage(4), s.control->rowImage(5)};
    // Red is the first new picture and gets 2, blue gets 3, and the later red rows reuse 2. An
    // icon that is no picture and a missing icon both give image 0.
    EXPECT_EQ(images, (std::vector<int>{2, 2, 3, 2, 0, 0}));

    // Writing ShowIcon only stores it; the next widget builds no image list and forgets the pictures.
    com::putProperty(s.dispatch.get(), combo_box::ShowIcon, false);
    EXPECT_EQ(s.control->imageCount(), 4);
    // This write is here only because it makes a new widget, which is when the stored ShowIcon
    // takes effect.
    com::putProperty(s.dispatch.get(), combo_box::AutoHScroll, true);
    EXPECT_EQ(s.control->imageCount(), 0);
    EXPECT_EQ(s.control->rowImage(0), 0);
    // ShowIcon goes first, so that the widget made by the next write sees it. The list starts
    // afresh: two strip images plus red and blue make 4 again.
    com::putProperty(s.dispatch.get(), combo_box::ShowIcon, true);
    com::putProperty(s.dispatch.get(), combo_box::AutoHScroll, false);
    EXPECT_EQ(s.control->imageCount(), 4);
}

TEST(CollComboBoxInProcess, DropDownListDecidesWhetherTheTextCanBeEdited) {
    ComboSited<CollComboBox> s;
    EXPECT_FALSE(qobject_cast<QComboBox*>(s.control->widget())->isEditable());
    com::putProperty(s.dispatch.get(), combo_box::DropDownList, false);
    // The widget is looked up again after the write and not kept from the check above.
    EXPECT_TRUE(qobject_cast<QComboBox*>(s.control->widget())->isEditable());
}

// Pixels of the colour (within a small tolerance) inside the rectangle.
int pixelsLike(const QImage& image, const QRect& r, QRgb colour) {
    int n = 0;
    // The rectangle is cut to the image because reading a pixel outside it is invalid. `bottom()`
    // and `right()` are the last row and column inside a QRect, hence `<=`.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            QRgb p = image.pixel(x, y);
            // Each channel has to be less than 24 away. For pure red, (232, 23, 23) still counts
            // and (231, 0, 0) does not.
            if (std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24 &&
                std::abs(qBlue(p) - qBlue(colour)) < 24)
                ++n;
        }
    return n;
}

// Counts pixels with a grey value under 96, cut to the image as above. Saturated colours can count
// as dark too: pure red has 255 * 11 / 32, rounded down to 87.
int comboDarkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++n;
    return n;
}

TEST(ListPanelDrawing, TheListBoxDrawsItsRowsAndTheComboBoxItsCurrentRowWithItsImage) {
    {
        ComboSited<CollListBox> s;
        s.show(collectionOf({bagItem("MMMMMM"), bagItem("WWWWWW"), bagItem("")}));
        drainEvents();
        auto* view = qobject_cast<QListWidget*>(s.control->widget());
        // The viewport is grabbed and not the whole list, because `visualItemRect` answers in
        // viewport coordinates.
        const QImage shot = view->viewport()->grab().toImage();
        // Row 0 is selected (highlighted), row 1 shows dark text, the empty row 2 none.
        const QRect row1 = view->visualItemRect(view->item(1));
        const QRect row2 = view->visualItemRect(view->item(2));
        EXPECT_GT(comboDarkPixels(shot, row1), 10);
        // The empty row is the control sample: with no dark pixel there, those in row 1 come from
        // its text and not from the background.
        EXPECT_EQ(comboDarkPixels(shot, row2), 0);
    }
    {
        ComboSited<CollComboBox> s;
        s.show(collectionOf({bagItem("MMMMMM", Variant(solidPicture(qRgb(255, 0, 0))))}));
        drainEvents();
        const QImage shot = s.control->widget()->grab().toImage();
        EXPECT_GT(pixelsLike(shot, shot.rect(), qRgb(255, 0, 0)), 100);
        // The picture's red would pass as dark, so 24 columns on either side are left out and the
        // count is taken from the middle, where the text is.
        EXPECT_GT(comboDarkPixels(shot, shot.rect().adjusted(24, 0, -24, 0)), 10);
    }
}

}  // namespace

namespace {

using torvek_testing::referencesOf;

TYPED_TEST(BothControls, RowsAndTheCollectionGiveTheirReferencesBack) {
    const auto item = bagItem("held");
    const auto value = collectionOf({item});
    const auto other = collectionOf({});
    // Counted after the collection is made, so the item's figure already holds the collection's
    // reference beside the test's own. Taken earlier, it could never be reached again while
    // `value` lives.
    const uint32_t itemAlone = referencesOf(item.get());
    const uint32_t valueAlone = referencesOf(value.get());
    {
        ComboSited<TypeParam> s;
        s.show(value);
        // Only more than before is asked, since how many references a control takes is its own
        // affair; giving them all back is what is checked exactly.
        EXPECT_GT(referencesOf(item.get()), itemAlone);
        EXPECT_GT(referencesOf(value.get()), valueAlone);
        // Another collection gives the first one and its rows back.
        s.show(other);
        EXPECT_EQ(referencesOf(item.get()), itemAlone);
        EXPECT_EQ(referencesOf(value.get()), valueAlone);
        // Shown again so that the setting write and then the control's end have references to give
        // back.
        s.show(value);
        // A setting write destroys the widget with its rows and fills the new one again.
        com::putProperty(s.dispatch.get(), TypeParam::classInfo.clsid == CLSID_CollListBox ? list_box::NoRedraw
                                                                                               : combo_box::HasStrings,
                         true);
        EXPECT_EQ(s.control->rowCount(), 1);
    }
    // The control is gone: nothing of it holds either.
    EXPECT_EQ(referencesOf(item.get()), itemAlone);
    EXPECT_EQ(referencesOf(value.get()), valueAlone);
}

}  // namespace
