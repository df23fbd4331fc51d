// The OLE item: its picture drawn at each alignment and clipped, the texts of an item without an
// object, binding through byte arrays, the edit commands and their conditions in view mode, the
// drag rules, its menu, its archive body, and new items from pasted, dropped and inserted pictures.
#include "cardkit/card_clipboard.h"
#include "cardkit/card_tool.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/ole_field_item.h"
#include "cardkit/ole_item.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/olefield/ole_field.h"
#include "testing/paintrecord/recording_device.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// qRgb sets the alpha to 255, and pixel() on an RGB32 image reports 255 too, so pixels can be
// compared with this value by plain equality.
constexpr QRgb kRed = qRgb(255, 0, 0);

// A solid picture of that many pixels at 96 dots per inch: 48 pixels are half an inch, 50 card units.
QImage solid(int width, int height, QRgb color = kRed) {
    // The resolution matters as much as the pixels, because an item's natural size is worked out
    // from both. PNG keeps whole dots per metre, so the 3780 survives being encoded and read back.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

// QBuffer writes straight into the byte array, so the array is complete once save() returns.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The field value of a static object showing the image.
std::vector<uint8_t> fieldValueOf(const QImage& image) {
    // The value is made by the same class that reads it, so tests can compare bytes without
    // spelling out the format. EXPECT is used because ASSERT returns from the function and needs a
    // void one.
    COleFieldItem item;
    EXPECT_TRUE(item.CreateFromImage(image));
    std::vector<uint8_t> value;
    item.WriteItemToLongBinary(value);
    return value;
}

// Everything written, in order (a text of several scripts is drawn in runs).
std::string textOf(const torvek_testing::RecordingDevice& device) {
    std::string out;
    for (const auto& t : device.texts) out += t.text.toStdString();
    return out;
}

// The fixture holds one unbound item, 100 units square, shared between the document and the test.
// The test's own reference keeps the item alive even after the document has let it go.
class OleItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At 100 dots per inch one pixel is one card unit, so pixel positions in the tests can be
        // read directly as card positions.
        view.SetResolution(100);
        view.resize(400, 300);
        doc.AddView(&view);
        item = std::make_shared<CTKOleItemObj>(CRect(10, 10, 110, 110));
        doc.Add(item, false);
    }
    void TearDown() override {
        // The hooks and the current tool are shared by the whole process. Tests install hooks that
        // capture their local variables by reference, so a hook left in place would refer to dead
        // variables in the next test.
        ui::setDialogHook({});
        ui::setMenuHook({});
        CTKCardView::SetToolCmd(kToolData);
        doc.RemoveView(&view);
    }
    // View mode with the item bound to a field holding the picture, and active.
    void bindWithPicture(const QImage& image) {
        // The edit commands reach the item only when it is active, and view mode matters because a
        // bound item drops its object when drawn in design mode. Tests that need another state
        // change it after this call.
        item->SetBindField("ole_object1");
        item->FieldVarToItem(LongBinaryToVariant(fieldValueOf(image)));
        view.SetDesign(false);
        view.SetActiveItemObj(item.get());
    }
    // Asks for the state of a command over the same route a menu or toolbar would use, without
    // running it, so a check leaves the item and the clipboard alone.
    bool enabled(unsigned id) {
        docview::CommandUi ui(id);
        return docview::updateCommand(view.CommandRoute(), ui).enabled;
    }
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKOleItemObj> item;
};

// Uses a picture much smaller than the item, so each alignment puts it in a clearly different
// place, then shrinks the item below the picture's size to show the clipping.
TEST_F(OleItemTest, ThePictureAtEachAlignmentClippedToTheInnerRectangle) {
    // Without border and fill the picture alone can colour the canvas, so a pixel that is not red
    // lies outside the picture.
    item->GetProperty().borderStyle = kBorderNone;
    item->GetProperty().fillOn = 0;
    // The order counts: the object is attached first, then given its picture, and UpdateExtent
    // comes last because it takes the size from the finished object.
    item->SetClientItem(item->MakeClientItem());
    ASSERT_TRUE(item->GetClientItem()->CreateFromImage(solid(20, 20)));
    item->UpdateExtent();
    // A first extent gives the item the picture's size: 20 pixels at 96 dpi are 21 units.
    ASSERT_EQ(item->GetPosition(), CRect(10, 10, 31, 31));
    item->MoveTo(CRect(10, 10, 110, 110), nullptr);  // drawn 22 units wide from here
    // Each case names one point the picture must cover and one it must leave alone; a single red
    // point could not tell a centred picture from a stretched one.
    struct Case {
        int align;
        QPoint red;
        QPoint notRed;
    };
    const Case cases[] = {
        {0, {60, 60}, {15, 15}},  // centred: 49 .. 70
        {1, {15, 15}, {40, 40}},  // top-left: 10 .. 31
        {2, {105, 105}, {111, 111}},  // stretched over the inner rectangle only
    };
    for (const Case& c : cases) {
        item->SetPictureAlign(c.align);
        // A new canvas for each alignment, since red left by the case before would spoil the check
        // for uncovered points.
        QImage canvas(200, 200, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        item->Draw(painter, &view);
        // Painting has to be finished before the pixels are read.
        painter.end();
        EXPECT_EQ(canvas.pixel(c.red), kRed) << c.align;
        EXPECT_NE(canvas.pixel(c.notRed), kRed) << c.align;
        if (c.align == 0) {
            // The item is 100 units wide and the picture 22, which leaves (100 - 22) / 2 = 39 on
            // each side: 10 + 39 = 49 is the first red pixel and 49 + 22 = 71 the first one past
            // it.
            EXPECT_EQ(canvas.pixel(49, 49), kRed);
            EXPECT_NE(canvas.pixel(48, 48), kRed);
            EXPECT_NE(canvas.pixel(71, 71), kRed);
        }
    }
    // A picture larger than the item stays inside it.
    item->MoveTo(CRect(10, 10, 20, 20), nullptr);
    // Top-left alignment starts the picture at 10 and would carry it to about 31, while the item
    // now ends at 20. So (25, 25) would be red if the drawing were not clipped.
    item->SetPictureAlign(1);
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    item->Draw(painter, &view);
    painter.end();
    EXPECT_EQ(canvas.pixel(15, 15), kRed);
    EXPECT_NE(canvas.pixel(25, 25), kRed);
}

// Covers what stands in for the picture when there is none. The recording device keeps the texts,
// so the wording is compared rather than pixels.
TEST_F(OleItemTest, ABoundItemOnANullFieldShowsTheNoDataTextAndItsCaptionInDesign) {
    item->SetBindField("ole_object1");
    item->FieldVarToItem(com::Variant::null());
    EXPECT_EQ(item->GetClientItem(), nullptr);
    // Design mode comes last, so the view is still in it when the loop ends, and the field value
    // given afterwards arrives in design mode.
    for (const bool design : {false, true}) {
        view.SetDesign(design);
        torvek_testing::RecordingDevice device(QSize(300, 300), 100);
        QPainter painter(&device);
        item->Draw(painter, &view);
        painter.end();
        const std::string text = textOf(device);
        EXPECT_EQ(text, design ? kOleItemCaption : kMsgNoMultimediaData) << design;
    }
    // In design mode a bound item lets go of its object.
    item->FieldVarToItem(LongBinaryToVariant(fieldValueOf(solid(4, 4))));
    // The value is taken even in design mode; without this check the test could pass with an item
    // that never had an object to let go of.
    ASSERT_NE(item->GetClientItem(), nullptr);
    view.SetDesign(true);
    // The canvas is left unfilled because only the object pointer is looked at after drawing.
    QImage canvas(200, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    item->Draw(painter, &view);
    EXPECT_EQ(item->GetClientItem(), nullptr);
}

TEST_F(OleItemTest, TheViewShowsTheObjectAndOpeningItShowsItsPictureInAViewer) {
    item->GetProperty().borderStyle = kBorderNone;
    // Stretched, the 8 pixel picture fills the whole item instead of a spot about 8 units wide.
    item->SetPictureAlign(2);
    bindWithPicture(solid(8, 8));
    view.show();
    const QImage shot = view.grab().toImage();
    // 10 .. 110 card units at 100 dots per inch: the item's middle is red, the card around it is not.
    EXPECT_EQ(shot.pixel(60, 60), kRed);
    EXPECT_NE(shot.pixel(150, 150), kRed);
    QImage shown;
    // The hook stands in for running the dialog: it takes a picture of the window and answers at
    // once, so OnOpen returns without a user. The dialog is never shown here, hence adjustSize to
    // give it its layout size first.
    ui::setDialogHook([&](QDialog& dialog) {
        dialog.adjustSize();
        shown = dialog.grab().toImage();
        return int(QDialog::Accepted);
    });
    item->OnOpen(&view);
    // The image stays null if no dialog was opened, so this also proves that the viewer came up.
    ASSERT_FALSE(shown.isNull());
    const QPoint middle(shown.width() / 2, shown.height() / 2);
    EXPECT_EQ(shown.pixel(middle), kRed);
    view.hide();
}

// Follows a field value into the item and back. A good value must return byte for byte, while
// broken or empty ones leave the item without an object and go back as null.
TEST_F(OleItemTest, BindingThroughByteArrays) {
    const std::vector<uint8_t> value = fieldValueOf(solid(48, 24));
    item->FieldVarToItem(LongBinaryToVariant(value));
    ASSERT_NE(item->GetClientItem(), nullptr);
    // 48 / 3780 m is 12.698 mm, or 1269.8 hundredths of a millimetre; the fraction is dropped.
    EXPECT_EQ(item->GetExtentX(), 1269);  // 48 pixels at 3780 dots a metre, in HIMETRIC
    const com::Variant back = item->ItemToFieldVar(11);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VariantToLongBinary(back, bytes));
    EXPECT_EQ(bytes, value) << "a value read and not changed goes back as it came";

    // The flag tells whether the user hears about it. Bytes that are present but cannot be read
    // give a message; a text, a null and an empty array count as no object and pass silently.
    struct Case {
        const char* what;
        com::Variant value;
        bool message;
    };
    std::vector<uint8_t> wrapped = value;
    // The numbers are stored low byte first, so the offset becomes 0xFFF0 and the length 0x0010.
    // Their sum 0x10000 is 0 in 16 bits, so a bounds check made on a 16-bit sum would let this
    // header through.
    wrapped[14] = 0xF0, wrapped[15] = 0xFF, wrapped[10] = 0x10, wrapped[11] = 0;  // class offset + length = 0x10000
    const Case cases[] = {
        {"three bytes", LongBinaryToVariant(std::vector<uint8_t>{1, 2, 3}), true},
        {"a wrapping header", LongBinaryToVariant(wrapped), true},
        {"text", com::Variant("text"), false},
        {"null", com::Variant::null(), false},
        {"an empty byte array", LongBinaryToVariant({}), false},
    };
    for (const Case& c : cases) {
        // A recorder for each case, so that a message from the case before is not counted again.
        MessageRecorder messages;
        item->FieldVarToItem(c.value);
        // The first case finds the good picture from above still attached, so it also shows that a
        // bad value removes the old object instead of leaving it on display.
        EXPECT_EQ(item->GetClientItem(), nullptr) << c.what;
        EXPECT_EQ(messages.texts, c.message ? std::vector<std::string>{"error skipping header"} : std::vector<std::string>{})
            << c.what;
        EXPECT_TRUE(item->ItemToFieldVar(11).isNull()) << c.what;
    }
}

TEST_F(OleItemTest, CopyingLeavesTheCardCleanAndTheObjectOnTheClipboard) {
    bindWithPicture(solid(8, 8));
    // Reading a field value into the item is no change by the user. The card has to be clean here,
    // or the checks after copying would prove nothing.
    ASSERT_FALSE(doc.IsCardDirty());
    ASSERT_TRUE(enabled(kCmdEditCopy));
    view.RunCommand(kCmdEditCopy);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Both forms are offered: the object format, and a plain image for programs that know nothing
    // of the object.
    EXPECT_TRUE(data->hasFormat(kOleObjectFormat));
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(item->IsDirty());
    EXPECT_FALSE(doc.IsCardDirty());
    // Cut clears the object and makes the card dirty; paste brings it back.
    view.RunCommand(kCmdEditCut);
    EXPECT_EQ(item->GetClientItem(), nullptr);
    EXPECT_TRUE(item->IsDirty());
    ASSERT_TRUE(enabled(kCmdEditPaste));
    view.RunCommand(kCmdEditPaste);
    ASSERT_NE(item->GetClientItem(), nullptr);
    // The colour shows that the object came back with its picture, not just that some object was
    // made.
    EXPECT_EQ(item->GetClientItem()->GetPicture()->pixel(0, 0), kRed);
}

TEST_F(OleItemTest, ConditionsFollowModeLockAndBinding) {
    bindWithPicture(solid(8, 8));
    auto clip = std::make_unique<QMimeData>();
    clip->setData("image/png", pngOf(solid(4, 4)));
    // The clipboard takes ownership of the data, hence release().
    QApplication::clipboard()->setMimeData(clip.release());
    EXPECT_TRUE(enabled(kCmdEditClear));
    EXPECT_TRUE(enabled(kCmdEditPaste));
    EXPECT_TRUE(enabled(kCmdOleInsertNew));
    EXPECT_FALSE(enabled(kCmdEditSelectAll));
    // The lock shuts off whatever would change the object; copying only reads it and stays
    // available.
    doc.SetLockFlag(true);
    EXPECT_FALSE(enabled(kCmdEditClear));
    EXPECT_FALSE(enabled(kCmdEditPaste));
    EXPECT_FALSE(enabled(kCmdOleInsertNew));
    EXPECT_TRUE(enabled(kCmdEditCopy)) << "copying needs only an object";
    // On a locked card a change never makes the item dirty.
    item->SetModified(true);
    EXPECT_FALSE(item->IsDirty());
    doc.SetLockFlag(false);
    item->SetModified(true);
    EXPECT_TRUE(item->IsDirty());
    // An unbound item takes no edits in view mode.
    item->SetBindField("");
    // The lock is off again by now, so it is the lost binding alone that disables these commands.
    EXPECT_FALSE(enabled(kCmdEditClear));
    EXPECT_FALSE(enabled(kCmdOleInsertNew));
}

// Checks the drag rule as a table, then that the kind of data matters as well, and at last a real
// drop.
TEST_F(OleItemTest, DragOverOffersACopyByModeAndBinding) {
    QMimeData data;
    data.setData("image/png", pngOf(solid(4, 4)));
    struct Case {
        bool design;
        bool bound;
        bool locked;
        Qt::DropAction action;
    };
    // A copy is offered when exactly one of design mode and binding holds and the card is not
    // locked. The last two rows are the two accepting rows again with the lock on.
    const Case cases[] = {
        {true, false, false, Qt::CopyAction},  {false, true, false, Qt::CopyAction},
        {true, true, false, Qt::IgnoreAction}, {false, false, false, Qt::IgnoreAction},
        {true, false, true, Qt::IgnoreAction}, {false, true, true, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        // Each round sets all three conditions, so no case depends on the one before.
        view.SetDesign(c.design);
        item->SetBindField(c.bound ? "ole_object1" : "");
        doc.SetLockFlag(c.locked);
        EXPECT_EQ(item->OnDragOver(&data), c.action) << c.design << c.bound << c.locked;
    }
    QMimeData text;
    text.setText("no picture");
    // This is the state in which the picture was accepted, so the refusal can only come from the
    // data being text.
    view.SetDesign(true);
    item->SetBindField("");
    doc.SetLockFlag(false);
    EXPECT_EQ(item->OnDragOver(&text), Qt::IgnoreAction);
    // Dropped in design mode, the unbound item takes the picture.
    EXPECT_TRUE(item->OnDrop(&data));
    ASSERT_NE(item->GetClientItem(), nullptr);
    EXPECT_EQ(item->GetClientItem()->GetPicture()->size(), QSize(4, 4));
}

TEST_F(OleItemTest, TheOleMenuOfABoundItemInViewModeOnly) {
    std::vector<std::string> shown;
    // The hook replaces the popup menu: it notes the entry texts and returns -1, which is no
    // entry's index, so nobody has to pick anything.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        for (const auto& entry : items) shown.push_back(entry.text);
        return -1;
    });
    view.SetDesign(false);
    item->OnContextMenu(&view, {0, 0});
    EXPECT_TRUE(shown.empty()) << "an unbound item has no menu in view mode";
    item->SetBindField("ole_object1");
    item->OnContextMenu(&view, {0, 0});
    // The entry reads "Insert new object" in Japanese. Nothing was noted by the first call, so
    // what is found here comes from the second.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "新しいオブジェクトの挿入(N)..."), shown.end());
}

TEST_F(OleItemTest, ArchiveKeepsTheObjectOfAnUnboundItemOnly) {
    item->SetClientItem(item->MakeClientItem());
    ASSERT_TRUE(item->GetClientItem()->CreateFromImage(solid(6, 3)));
    // Gives the item a real extent, so comparing it after loading means something.
    item->UpdateExtent();
    // Stores the item and loads it again as a new one, returning the raw bytes too, so a test can
    // see what was written as well as what was read.
    const auto roundTrip = [&](CTKOleItemObj& source) {
        framework::MemoryStream stream;
        {
            framework::Archive ar(stream, framework::Archive::Mode::Store);
            ar.writeObject(&source);
            // The archive is flushed and closed before the stream's bytes are copied, so none
            // remain in its buffer.
            ar.flush();
        }
        std::vector<uint8_t> bytes(stream.bytes().begin(), stream.bytes().end());
        framework::ByteViewStream in(bytes);
        // Loading needs the class table to create the object whose class the archive names.
        framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
        ar.setOwner(&doc);
        auto loaded = std::dynamic_pointer_cast<CTKOleItemObj>(ar.readObject());
        EXPECT_TRUE(loaded);
        return std::make_pair(loaded, bytes);
    };
    // Looks for the object's bytes as one unbroken run within the stored form.
    const auto contains = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    const auto [unbound, unboundBytes] = roundTrip(*item);
    ASSERT_NE(unbound->GetClientItem(), nullptr);
    EXPECT_EQ(unbound->GetExtentX(), item->GetExtentX());
    // The loaded object must belong to the loaded item, not to the one it was stored from.
    EXPECT_EQ(unbound->GetClientItem()->GetOwner(), unbound.get());
    std::vector<uint8_t> a, b;
    item->GetClientItem()->WriteItemToLongBinary(a);
    unbound->GetClientItem()->WriteItemToLongBinary(b);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(contains(unboundBytes, a));
    // The same item is stored a second time and only its binding differs, so that decides whether
    // the object is written.
    item->SetBindField("ole_object1");
    const auto [bound, boundBytes] = roundTrip(*item);
    EXPECT_EQ(bound->GetClientItem(), nullptr);
    EXPECT_FALSE(contains(boundBytes, a)) << "a bound item keeps no object in the form";
}

TEST_F(OleItemTest, CopyToGivesTheTargetItsOwnObject) {
    item->SetClientItem(item->MakeClientItem());
    ASSERT_TRUE(item->GetClientItem()->CreateFromImage(solid(6, 3)));
    // The clone pointer owns the new item; the cast below only borrows it.
    auto clone = item->Clone(&doc);
    auto* copy = dynamic_cast<CTKOleItemObj*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetClientItem(), nullptr);
    EXPECT_NE(copy->GetClientItem(), item->GetClientItem());
    EXPECT_EQ(copy->GetClientItem()->GetOwner(), copy);
    // Removing the original's object must not touch the copy's, which would happen if both items
    // shared one.
    item->Remove();
    EXPECT_EQ(item->GetClientItem(), nullptr);
    EXPECT_NE(copy->GetClientItem(), nullptr);
}

// ---- new items from pictures (design mode)

class OleDesignTest : public ::testing::Test {
protected:
    // The document starts empty and the view is in design mode, so any object found later was made
    // by the command under test.
    void SetUp() override {
        view.SetResolution(100);
        view.resize(400, 300);
        doc.AddView(&view);
        view.SetDesign(true);
        view.SetActive(true);
    }
    void TearDown() override {
        ui::setDialogHook({});
        ui::setFileChooserHook({});
        doc.RemoveView(&view);
    }
    // Reports a wrong count but goes on, so the empty list is tested before front() is called. The
    // result is null for an empty document or an object of another class, and callers assert on
    // it.
    CTKOleItemObj* onlyItem() {
        EXPECT_EQ(doc.GetObjectCount(), 1);
        return doc.GetObjects().empty() ? nullptr : dynamic_cast<CTKOleItemObj*>(doc.GetObjects().front().get());
    }
    CTKCardDoc doc;
    CTKCardView view;
};

TEST_F(OleDesignTest, APastedPngBecomesAnItemOfItsNaturalSize) {
    auto data = std::make_unique<QMimeData>();
    data->setData("image/png", pngOf(solid(48, 24)));
    QApplication::clipboard()->setMimeData(data.release());
    ASSERT_TRUE(view.RunCommand(kCmdEditPaste));
    CTKOleItemObj* pasted = onlyItem();
    ASSERT_NE(pasted, nullptr);
    const CPoint at = view.GetInitialPosition().TopLeft();
    // 48 pixels at 96 dots per inch are half an inch, 50 units, and 24 are 25 units.
    EXPECT_EQ(pasted->GetPosition(), CRect(at.x, at.y, at.x + 50, at.y + 25));
    EXPECT_EQ(view.GetSelection(), std::vector<CTKItemObj*>{pasted});
    // One undo step takes it away again.
    doc.Undo();
    EXPECT_EQ(doc.GetObjectCount(), 0);
}

TEST_F(OleDesignTest, ADroppedPngBecomesAnItemWhereItIsDropped) {
    QMimeData data;
    data.setData("image/png", pngOf(solid(48, 24)));
    // Checked first, so that a failure further down points at the view's event handling and not at
    // the picture data.
    ASSERT_TRUE(COleFieldItem::CanCreateFromData(&data));
    QDragEnterEvent over(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, {});
    // sendEvent delivers at once, so the result can be checked right after it. The events do not
    // own the data, which lives on the stack.
    QCoreApplication::sendEvent(&view, &over);
    EXPECT_TRUE(over.isAccepted());
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &drop);
    CTKOleItemObj* dropped = onlyItem();
    ASSERT_NE(dropped, nullptr);
    // The drop point is in window pixels and becomes the new item's top-left corner once converted
    // to card units.
    const CPoint at = view.ClientToDoc(CPoint{200, 150});
    EXPECT_EQ(dropped->GetPosition(), CRect(at.x, at.y, at.x + 50, at.y + 25));
    EXPECT_TRUE(drop.isAccepted());
    // Data that is no picture makes nothing.
    QMimeData text;
    text.setText("x");
    QDropEvent none(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &none);
    EXPECT_EQ(doc.GetObjectCount(), 1);
}

TEST_F(OleDesignTest, CopyingOneObjectItemOffersItsObjectBesideTheCardFormat) {
    QMimeData data;
    data.setImageData(solid(4, 4));
    ASSERT_NE(view.PasteEmbedded(data, {10, 10}), nullptr);
    // Pasting leaves the new item selected, so the copy command has exactly one item to work on.
    view.RunCommand(kCmdEditCopy);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(clip->hasFormat(kCardClipboardFormat));
    EXPECT_TRUE(clip->hasFormat(kOleObjectFormat));
    // Two items: the card format alone.
    ASSERT_NE(view.PasteEmbedded(data, {100, 10}), nullptr);
    view.OnEditSelectAll();
    // With one item selected the object format would rightly be there, so the count has to be
    // certain before copying.
    ASSERT_EQ(view.GetSelectionCount(), 2);
    view.RunCommand(kCmdEditCopy);
    // The clipboard replaced its data with the second copy, so the earlier pointer must not be
    // used any longer.
    clip = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(clip->hasFormat(kCardClipboardFormat));
    EXPECT_FALSE(clip->hasFormat(kOleObjectFormat));
}

TEST_F(OleDesignTest, InsertObjectTakesAPictureFileOrSaysItFailed) {
    QTemporaryDir dir;
    const QString png = dir.filePath("p.png"), junk = dir.filePath("j.bmp");
    ASSERT_TRUE(solid(48, 24).save(png));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name ends like a picture's but the content is none, so the failure comes from
        // reading the file.
        f.write("not a picture");
    }
    QString chosen;
    std::string title;
    // Captures the path by reference: the hook is set once, and each step picks its file by
    // assigning to it beforehand.
    ui::setFileChooserHook([&](const ui::FileChooserRequest& r) {
        EXPECT_EQ(r.choice, ui::FileChoice::Open);
        title = r.title;
        return std::vector<std::string>{chosen.toStdString()};
    });
    chosen = png;
    ASSERT_TRUE(view.RunCommand(kCmdOleInsertNew));
    EXPECT_EQ(title, kInsertObjectTitle);
    CTKOleItemObj* inserted = onlyItem();
    ASSERT_NE(inserted, nullptr);
    const CPoint at = view.GetInitialPosition().TopLeft();
    EXPECT_EQ(inserted->GetPosition(), CRect(at.x, at.y, at.x + 50, at.y + 25));
    chosen = junk;
    // Created after the insert that succeeds and kept to the end, so later checks look at the last
    // message instead of the whole list.
    MessageRecorder messages;
    view.RunCommand(kCmdOleInsertNew);
    EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgOleCreateFailed});
    EXPECT_EQ(doc.GetObjectCount(), 1);
    // The item's own insert, in view mode on a bound item: the same file dialog.
    inserted->SetBindField("ole_object1");
    // The object is taken away first, so finding one after the command proves that the item's own
    // insert made it.
    inserted->SetClientItem(nullptr);
    view.SetDesign(false);
    view.SetActiveItemObj(inserted);
    chosen = png;
    view.RunCommand(kCmdOleInsertNew);
    ASSERT_NE(inserted->GetClientItem(), nullptr);
    EXPECT_TRUE(inserted->IsDirty());
    chosen = junk;
    view.RunCommand(kCmdOleInsertNew);
    // The item reports failure with a different text from the view's, which shows that the command
    // reached the active item.
    EXPECT_EQ(messages.texts.back(), kMsgOleItemCreateFailed);
    EXPECT_NE(inserted->GetClientItem(), nullptr) << "the old object stays";
}

}  // namespace
