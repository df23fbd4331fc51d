// The date/time item: its texts on one and two lines, drawn in view mode, its binding to a Date
// field, the dialog driven directly, and the archive round trip.
#include "cardkit/datetime_dialog.h"
#include "cardkit/datetime_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <QDateEdit>
#include <QImage>
#include <QPainter>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// All six fields differ, so swapped fields show up, and the single digits reveal missing zero
// padding.
const framework::DateTime kStamp{2026, 3, 4, 5, 6, 7};

class DateTimeItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        view.resize(400, 300);
        doc.AddView(&view);
        item = std::static_pointer_cast<CTKDateTimeItemObj>(CTKItemObj::CreateNew(kItemDateTime, CRect(10, 10, 300, 60)));
        // With false the addition leaves no undo record.
        doc.Add(item, false);
    }
    // The view is destroyed before the document, so it must be detached while both still exist.
    void TearDown() override { doc.RemoveView(&view); }
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKDateTimeItemObj> item;
};

TEST_F(DateTimeItemTest, DefaultsAndTexts) {
    EXPECT_EQ(item->GetProperty().caption, "日付/時刻");
    EXPECT_EQ(item->GetProperty().fillOn, 1);
    EXPECT_EQ(item->GetProperty().borderStyle, kBorderSunken);
    EXPECT_TRUE(item->CanBindDataType(8));
    EXPECT_FALSE(item->CanBindDataType(10));
    item->SetValue(kStamp);
    // The item takes its text from the mode of the view: the caption in design mode, the formatted
    // value in view mode.
    view.SetDesign(true);
    EXPECT_EQ(item->GetText(), "日付/時刻");
    view.SetDesign(false);
    EXPECT_EQ(item->GetText(), "2026年03月04日 05時06分07秒");
    // Multiline only swaps the blank between date and time for a CR LF pair.
    item->GetProperty().multiline = 1;
    EXPECT_EQ(item->GetText(), "2026年03月04日\r\n05時06分07秒");
}

TEST_F(DateTimeItemTest, DrawnTextOnOneAndTwoLines) {
    item->SetValue(kStamp);
    item->SetFillColor(0xFFFFFF);
    item->SetTextColor(0x000000);
    view.SetDesign(false);
    // Rows holding dark text pixels inside the white fill.
    const auto darkRows = [&] {
        QImage image(300, 70, QImage::Format_RGB32);
        // Magenta has a grey value of 127, above the limit of 100 used below, so pixels that were
        // never painted don't count as dark.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        item->Draw(painter, &view);
        painter.end();
        int rows = 0;
        // The scan starts 3 pixels inside the item's rectangle and stops short of its far edges,
        // to keep the sunken frame out of the count.
        for (int y = 13; y < 55; ++y) {
            bool dark = false;
            // The inner loop ends at the first dark pixel, so a row adds at most 1.
            for (int x = 13; x < 290 && !dark; ++x) dark = qGray(image.pixel(x, y)) < 100;
            rows += dark;
        }
        return rows;
    };
    const int oneLine = darkRows();
    item->GetProperty().multiline = 1;
    item->GetProperty().wordWrap = 1;
    const int twoLines = darkRows();
    EXPECT_GT(oneLine, 5);
    // The margin of 5 rows asks for a real second line; text that merely moved would not pass.
    EXPECT_GT(twoLines, oneLine + 5);
}

TEST_F(DateTimeItemTest, ContextMenuByModeAndLock) {
    const struct {
        bool design, locked;
        int menu;
    } cases[] = {{true, false, 119}, {true, true, 119}, {false, false, 8003}, {false, true, 0}};
    // The lock matters in view mode only: there it turns the menu id into 0, while design mode
    // gives the same menu for both lock states.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.design) + std::to_string(c.locked));
        view.SetDesign(c.design);
        doc.SetLockFlag(c.locked);
        EXPECT_EQ(item->GetContextMenuId(&view), c.menu);
    }
}

TEST_F(DateTimeItemTest, Binding) {
    const com::Variant stored(com::Date{*com::makeDate(2001, 2, 3, 4, 5, 6)});
    item->FieldVarToItem(stored);
    EXPECT_EQ(item->GetValue(), (framework::DateTime{2001, 2, 3, 4, 5, 6}));
    // Whatever the field type, the value goes back as a date.
    const com::Variant back = item->ItemToFieldVar(10);
    // The date member is meaningful only for VT_DATE, so the test stops here on another type.
    ASSERT_EQ(back.vt, com::VT_DATE);
    EXPECT_DOUBLE_EQ(back.date, stored.date);

    // A null field shows the time of loading; the item stays clean, so a save writes nothing.
    const framework::DateTime before = framework::localDateTime();
    // The item reads the clock itself, so its value can't be compared with a constant; the
    // readings before and after bracket it.
    item->FieldVarToItem(com::Variant::null());
    const framework::DateTime after = framework::localDateTime();
    // Turns six fields into one ascending number, so the comparison also holds when a minute or a
    // day rolls over between the readings.
    const auto seconds = [](const framework::DateTime& d) { return *com::makeDate(d.year, d.month, d.day, d.hour, d.minute, d.second); };
    EXPECT_GE(seconds(item->GetValue()), seconds(before));
    EXPECT_LE(seconds(item->GetValue()), seconds(after));
    EXPECT_FALSE(item->IsDirty());
}

TEST(DateTimeDialogTest, DateFromTheFirstPickerTimeFromTheSecond) {
    CDateTimeDialog dialog(kStamp);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("日付/時間の入力"));
    EXPECT_EQ(dialog.dateEdit()->displayFormat(), QStringLiteral("yyyy'/'MM'/'dd"));
    EXPECT_EQ(dialog.timeEdit()->displayFormat(), QStringLiteral("HH':'mm':'ss"));
    EXPECT_EQ(dialog.dateEdit()->date(), QDate(2026, 3, 4));
    EXPECT_EQ(dialog.timeEdit()->time(), QTime(5, 6, 7));
    dialog.dateEdit()->setDate(QDate(2027, 12, 31));
    dialog.timeEdit()->setTime(QTime(23, 59, 58));
    // The dialog is never shown; calling accept directly sets the result without an event loop.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), (framework::DateTime{2027, 12, 31, 23, 59, 58}));
}

TEST(DateTimeArchiveTest, RoundTrip) {
    auto item = CTKItemObj::CreateNew(kItemDateTime, CRect(1, 2, 90, 40));
    // Differs from the default, so the value of 1 checked after loading must have come from the
    // archive.
    item->SetMultiline(true);
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        ar.writeObjectList(std::vector<const framework::Serializable*>{item.get()});
        // Pushes out what the archive still buffers, before the bytes are read below.
        ar.flush();
    }
    // This is a view over the bytes of the first stream, which must stay alive and unchanged while
    // loading.
    framework::ByteViewStream in(stream.bytes());
    // Loading needs the class table to create objects from the class names in the archive.
    framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
    const auto items = ReadItemList(ar);
    ASSERT_EQ(items.size(), 1u);
    // The list holds base pointers, so the class name shows that the concrete type was restored.
    EXPECT_EQ(items[0]->runtimeClass().name, "CTKDateTimeItemObj");
    EXPECT_EQ(items[0]->GetItemType(), kItemDateTime);
    EXPECT_EQ(items[0]->GetProperty().caption, "日付/時刻");
    EXPECT_EQ(items[0]->GetProperty().multiline, 1);
    EXPECT_EQ(items[0]->GetPosition(), CRect(1, 2, 90, 40));
}

}  // namespace
