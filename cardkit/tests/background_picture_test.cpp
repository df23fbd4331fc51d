// The card's background picture: loaded from bitmap and PNG files, cleared and brought back by
// undo, kept in the form file exactly while it exists, read from a form row, tiled from the card's
// origin, and the two not-print rules.
#include "cardkit/cardkit_ids.h"
#include "cardkit/ole_field_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Each colour has one meaning in the rendered images: red and blue are the halves of the picture,
// green is the card's colour, and magenta marks pixels that nothing painted.
constexpr QRgb kPictureRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0),
               kMagenta = qRgb(255, 0, 255);

// 50 by 50 pixels at 100 dots per inch, so a tile is 50 card units: left half red, right half blue.
QImage halves() {
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(kBlue);
    // The painter is a temporary that ends with this statement, so it no longer holds the image
    // when the resolution is set and the image is returned.
    QPainter(&image).fillRect(0, 0, 25, 50, QColor(kPictureRed));
    // 3937 dots per metre are 100 per inch, as a metre has about 39.37 inches. The resolution
    // matters because the picture's extent, and so the tile size, is derived from it.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    return image;
}

// Returns the form as its archive writes it, so that whole forms can be compared byte for byte.
std::vector<uint8_t> archivedDoc(CTKCardDoc& doc) {
    framework::MemoryStream stream;
    framework::Archive ar(stream, framework::Archive::Mode::Store);
    doc.Serialize(ar);
    ar.flush();
    return {stream.bytes().begin(), stream.bytes().end()};
}

// Class names stand in the archive as plain bytes, so a search for the name tells whether an
// object of that class was written.
bool contains(const std::vector<uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Two pictures count as equal in these tests when their field values have the same bytes.
std::vector<uint8_t> valueOf(const COleFieldItem& item) {
    std::vector<uint8_t> value;
    item.WriteItemToLongBinary(value);
    return value;
}

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // At a resolution of 100 one card unit is one pixel, which lets the tests use card
        // coordinates directly as pixel positions.
        view.SetResolution(100);
        view.resize(400, 400);
        doc.AddView(&view);
        doc.SetBackgroundColor(0x00FF00);  // green
    }
    // The hooks are shared by the whole process and would otherwise reach later tests. The view is
    // declared after the document and destroyed before it, so the document has to let go of it
    // here.
    void TearDown() override {
        ui::setDialogHook({});
        ui::setFileChooserHook({});
        doc.RemoveView(&view);
    }
    // The image format follows from the suffix of the name, so back.bmp and back.png give two
    // different kinds of file.
    std::string saved(const QImage& image, const char* name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path.toStdString();
    }
    // The card drawn one unit to a pixel.
    QImage render(const CRect& clip, bool printing = false) {
        QImage image(200, 200, QImage::Format_RGB32);
        // Filling with magenta first makes a background that was deliberately not painted
        // distinguishable from one painted in any expected colour.
        image.fill(kMagenta);
        QPainter painter(&image);
        view.DrawBackground(painter, clip, printing);
        return image;
    }
    QTemporaryDir dir;
    CTKCardDoc doc;
    CTKCardView view;
};

// Both formats go through the same document. Each pass ends without a picture and with an empty
// undo list, so the second one starts from the same state as the first.
TEST_F(BackgroundTest, LoadedClearedAndBroughtBackByUndo) {
    for (const char* name : {"back.bmp", "back.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(doc.LoadBackgroundPicture(saved(halves(), name)));
        const COleFieldItem* picture = doc.GetBackgroundPicture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(doc.GetPictureFlag(), 1);
        // 50 pixels at 100 per inch are 0.5 inch, and an inch is 2540 HIMETRIC units, which gives
        // 1270.
        EXPECT_EQ(picture->GetExtentX(), 1270);  // half an inch
        const std::vector<uint8_t> value = valueOf(*picture);
        doc.ClearBackgroundPicture();
        EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
        EXPECT_EQ(doc.GetPictureFlag(), 0);
        // The first undo takes back the clearing and must restore the very same bytes, not just
        // some picture.
        doc.Undo();
        ASSERT_NE(doc.GetBackgroundPicture(), nullptr);
        EXPECT_EQ(doc.GetPictureFlag(), 1);
        EXPECT_EQ(valueOf(*doc.GetBackgroundPicture()), value);
        // The load's own record: no picture before it.
        doc.Undo();
        EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
        EXPECT_EQ(doc.GetPictureFlag(), 0);
        EXPECT_FALSE(doc.CanUndo());
    }
}

// The file begins like a bitmap but holds no image, so the loader has to look beyond the first
// letters. The failure must give one message and keep the picture loaded before.
TEST_F(BackgroundTest, AFileThatIsNoPictureChangesNothing) {
    ASSERT_TRUE(doc.LoadBackgroundPicture(saved(halves(), "back.png")));
    const QString junk = dir.filePath("junk.bmp");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM not really");
    f.close();
    // Created before the load, so that the message is recorded for the comparison below.
    MessageRecorder messages;
    EXPECT_FALSE(doc.LoadBackgroundPicture(junk.toStdString()));
    EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgPictureLoadFailed});
    EXPECT_NE(doc.GetBackgroundPicture(), nullptr);
}

TEST_F(BackgroundTest, TheViewsCommandsThroughTheFileDialog) {
    view.SetDesign(true);
    const std::string path = saved(halves(), "back.bmp");
    std::string title;
    // The hook answers in place of the file dialog and hands back the path. It also keeps the
    // title, which shows that the command asked with the right one.
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Open);
        title = r.title;
        return std::vector<std::string>{path};
    });
    ASSERT_TRUE(view.RunCommand(kCmdFormLoadPicture));
    EXPECT_EQ(title, kLoadPictureTitle);
    EXPECT_NE(doc.GetBackgroundPicture(), nullptr);
    ASSERT_TRUE(view.RunCommand(kCmdFormClearPicture));
    EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
    // A cancelled dialog loads nothing.
    ui::setFileChooserHook([](const ui::FileChooserRequest&) { return std::vector<std::string>{}; });
    // Only the document's state is checked after a cancelled dialog, not the command's return
    // value.
    view.RunCommand(kCmdFormLoadPicture);
    EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
}

TEST_F(BackgroundTest, TheFormFileKeepsThePictureExactlyWhileThereIsOne) {
    // The archive of the form without a picture is the reference for both the size and the final
    // comparison.
    const std::vector<uint8_t> plain = archivedDoc(doc);
    EXPECT_FALSE(contains(plain, "COleFieldItem"));
    ASSERT_TRUE(doc.LoadBackgroundPicture(saved(halves(), "back.png")));
    const std::vector<uint8_t> bytes = archivedDoc(doc);
    EXPECT_TRUE(contains(bytes, "COleFieldItem"));
    const std::vector<uint8_t> value = valueOf(*doc.GetBackgroundPicture());
    // The picture adds 23 bytes besides its value: 2 + 2 + 2 for the class tag, 13 for the name
    // and 4 for the count. The sum works only because a form without a picture writes nothing in
    // its place, not even a null reference.
    EXPECT_EQ(bytes.size(), plain.size() + 2 + 2 + 2 + 13 + 4 + value.size()) << "class tag, schema, name length, name, count, value";

    CTKCardDoc loaded;
    loaded.LoadFormFile(bytes);
    ASSERT_NE(loaded.GetBackgroundPicture(), nullptr);
    EXPECT_EQ(loaded.GetPictureFlag(), 1);
    EXPECT_EQ(valueOf(*loaded.GetBackgroundPicture()), value);
    // Archiving the loaded form again must give identical bytes, which also covers the parts of
    // the form that this test does not look at singly.
    EXPECT_EQ(archivedDoc(loaded), bytes);
    // Cleared, the form is the plain one again.
    doc.ClearBackgroundPicture();
    EXPECT_EQ(archivedDoc(doc), plain);
}

TEST_F(BackgroundTest, TiledFromTheCardsOriginInPlaceOfTheColour) {
    ASSERT_TRUE(doc.LoadBackgroundPicture(saved(halves(), "back.png")));
    struct Case {
        QPoint at;
        QRgb color;
    };
    // Tiles repeat every 50 units, and the first 25 of each are red. At x = 85 the place in the
    // tile is 35, so blue; at x = 110 it is 10, so red. The last two points also lie in lower rows
    // of tiles.
    const Case cases[] = {{{10, 10}, kPictureRed},
                          {{35, 10}, kBlue},
                          {{60, 10}, kPictureRed},
                          {{85, 60}, kBlue},
                          {{110, 160}, kPictureRed}};
    const QImage whole = render(CRect(0, 0, 200, 200));
    for (const Case& c : cases) { EXPECT_EQ(whole.pixel(c.at), c.color) << c.at.x() << "," << c.at.y(); }
    // A clip that starts inside a tile still tiles from the origin.
    const QImage part = render(CRect(30, 30, 200, 200));
    EXPECT_EQ(part.pixel(35, 35), kBlue);
    EXPECT_EQ(part.pixel(60, 60), kPictureRed);
    // Without the picture the colour comes back.
    doc.ClearBackgroundPicture();
    EXPECT_EQ(render(CRect(0, 0, 200, 200)).pixel(10, 10), kGreen);
}

// One flag concerns the colour and the other the picture, and each is tried alone. Both apply only
// when printing.
TEST_F(BackgroundTest, NotPrintRules) {
    ASSERT_TRUE(doc.LoadBackgroundPicture(saved(halves(), "back.png")));
    doc.SetNotPrintPaint(1);
    EXPECT_EQ(render(CRect(0, 0, 200, 200), true).pixel(10, 10), kPictureRed)
        << "not-print-paint still prints the picture";
    doc.SetNotPrintPaint(0);
    doc.SetNotPrintPicture(1);
    // Leaving out the picture does not bring the colour back, so the paper stays bare, here
    // magenta.
    EXPECT_EQ(render(CRect(0, 0, 200, 200), true).pixel(10, 10), kMagenta) << "with a picture the colour is never painted";
    EXPECT_EQ(render(CRect(0, 0, 200, 200), false).pixel(10, 10), kPictureRed) << "the screen shows it";
    doc.ClearBackgroundPicture();
    // The picture flag is still set, but with no picture left it has no effect and the colour is
    // printed.
    EXPECT_EQ(render(CRect(0, 0, 200, 200), true).pixel(10, 10), kGreen);
}

TEST(BackgroundFormRowTest, TheFormRowsPictureIsRead) {
    EngineDb engine;
    COleFieldItem source;
    ASSERT_TRUE(source.CreateFromImage(halves()));
    const std::vector<uint8_t> value = valueOf(source);
    // Rewrites the flag and the picture of the one form row. The edit call has to come before the
    // values and the update after them, or nothing is stored.
    const auto setPicture = [&](bool flag, const com::Variant& picture) {
        auto form = engine.database().openRecordset("SELECT * FROM form WHERE form_name = ?", dao::kOpenDynaset, 0,
                                                    {dao::Value::text("標準")});
        form->edit();
        form->setValue("picture_flag", com::Variant(flag));
        if (picture.isNull())
            form->setNull(form->fieldIndex("picture"));
        else
            form->setValue("picture", picture);
        form->update();
    };
    // Opens a fresh recordset for each load, so that it sees the row as setPicture last left it.
    const auto load = [&](CTKCardDoc& doc) {
        auto rs = engine.database().openRecordset("SELECT * FROM form WHERE form_name = ?", dao::kOpenDynaset, 0,
                                                  {dao::Value::text("標準")});
        return doc.LoadFormPropertyFromDB(rs.get(), 0, "");
    };
    setPicture(true, LongBinaryToVariant(value));
    {
        CTKCardDoc doc;
        // A result above 0 means that the form was read. It is asserted in all three cases, as an
        // absent picture would prove nothing if the row had not been loaded.
        ASSERT_GT(load(doc), 0);
        ASSERT_NE(doc.GetBackgroundPicture(), nullptr);
        EXPECT_EQ(valueOf(*doc.GetBackgroundPicture()), value);
    }
    // The flag off: the bytes are not looked at.
    setPicture(false, LongBinaryToVariant(value));
    {
        // The row still holds a valid picture value here, so only the flag can be the reason that
        // none appears.
        CTKCardDoc doc;
        ASSERT_GT(load(doc), 0);
        EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
    }
    // A damaged value: its message, and no picture.
    std::vector<uint8_t> damaged = value;
    // Keeps the first 22 bytes, too few for the value's header to be read to its end.
    damaged.resize(22);
    setPicture(true, LongBinaryToVariant(damaged));
    {
        MessageRecorder messages;
        CTKCardDoc doc;
        // The damaged picture does not make the whole form fail: the load still succeeds and
        // reports the problem once.
        ASSERT_GT(load(doc), 0);
        EXPECT_EQ(doc.GetBackgroundPicture(), nullptr);
        // The row's flag was on, but the document's flag follows the picture it actually has.
        EXPECT_EQ(doc.GetPictureFlag(), 0);
        EXPECT_EQ(messages.texts, std::vector<std::string>{"error skipping header"});
    }
}

}  // namespace
