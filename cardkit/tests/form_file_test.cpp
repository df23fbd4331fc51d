// The card form file: the archived document's bytes, long item lists, compound and flat files,
// damaged files, the clipboard format, and the form and item rows of the database.
#include "cardkit/tests/card_test_support.h"

#include "cardkit/card_clipboard.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/little_endian.h"
#include "platform/storage/compound_file.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Takes card documents through four ways of storing them: a bare archive in memory, a form file on
// disk, a clipboard block, and rows of the tables form and item. The helpers turn a document into
// bytes, move whole files to and from disk, and build small items whose coordinates follow from
// one number, so that a single value tells which item came back. The file tests share a filled
// source document, save or damage its bytes, and compare what a fresh document makes of them. The
// row tests run against an engine held by their fixture and read the tables directly as a
// cross-check.
std::vector<uint8_t> archived(CTKCardDoc& doc) {
    framework::MemoryStream stream;
    framework::Archive ar(stream, framework::Archive::Mode::Store);
    doc.Serialize(ar);
    ar.flush();
    return {stream.bytes().begin(), stream.bytes().end()};
}

// A file that cannot be opened gives an empty vector instead of an error, so a missing file shows
// up as a failed comparison in the calling test.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation matters because the tests write over an existing form: without it a shorter damaged
// image would keep the tail of the longer good file.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The class each item kind is read back as.
std::string classOfKind(int32_t kind) {
    // The fallback "?" is no class name, so a kind outside the nine listed fails the comparison in
    // the calling test instead of passing unnoticed.
    switch (kind) {
    case kItemRect: return "CTKRectItemObj";
    case kItemLabel: return "CTKLabelItemObj";
    case kItemOle: return "CTKOleItemObj";
    case kItemEdit: return "CTKEditItemObj";
    case kItemMap: return "CTKMapItemObj";
    case kItemHyperLink: return "CTKHyperLinkItemObj";
    case kItemKeyword: return "CTKKeywordItemObj";
    case kItemLine: return "CTKLineItemObj";
    case kItemDateTime: return "CTKDateTimeItemObj";
    default: return "?";
    }
}

// All four coordinates follow from x: rect(20) lies at 20, 21, 22, 23. A mixed-up or shifted
// coordinate is therefore visible as well as a wrong item.
std::shared_ptr<CTKItemObj> rect(int32_t x, const std::string& caption = {}) {
    auto item = CTKItemObj::CreateNew(kItemRect, CRect(x, x + 1, x + 2, x + 3));
    item->GetProperty().caption = caption;
    return item;
}

TEST(FormArchiveTest, DocumentFieldsWithoutAPicture) {
    CTKCardDoc doc;
    doc.SetSpotType(kCardSpot);
    doc.SetFormName("標準");
    doc.SetBackgroundColor(0x123456);
    doc.SetNotPrintPicture(1);
    // The bytes are compared whole, so any change to field order or width fails here. Numbers are
    // little-endian, so colour 0x123456 appears as 56 34 12 00. Each text has a length byte
    // counting encoded bytes, not characters: the two-character form name takes four bytes and is
    // preceded by 04. With a picture flag of 0 the item count follows at once.
    EXPECT_EQ(archived(doc),
              hex("01000000"                              // record type
                  "04 95578F80"                           // form name
                  "96000000 96000000 64000000 96000000"   // margins
                  "07 46696C653A2566 00 02 256E"          // headers "File:%f", "", "%n"
                  "00 04 2D25702D 00"                     // footers "", "-%p-", ""
                  "09000000 01000000"                     // paper size, orientation
                  "00000000 01000000"                     // not-print-paint, not-print-picture
                  "56341200 00000000"                     // background colour, picture flag
                  "0000"));                               // no picture object; no items
}

TEST(FormArchiveTest, ItemListsBeyondTheShortCountsAndIndices) {
    CTKItemProperty::SetDefaultFont({});
    // Each count crosses a different limit. With 32768 items the object indices outgrow their
    // short form, since the class takes index 1 and the items 2 to 32769. 65535 is the first count
    // equal to the 0xFFFF marker, and 65536 is the first that no longer fits in 16 bits.
    for (uint32_t count : {32768u, 65535u, 65536u}) {
        SCOPED_TRACE(count);
        CTKCardDoc doc;
        for (uint32_t i = 0; i < count; ++i) doc.Add(rect(static_cast<int32_t>(i)), false);
        const auto bytes = archived(doc);
        // The list count after the picture flag: 16-bit below 0xFFFF, else 0xFFFF and 32-bit.
        // Fields 1 to 10 of a document with the default texts and an empty form name: 64 bytes.
        const size_t at = 64;
        size_t first;
        if (count < 0xFFFF) {
            EXPECT_EQ(framework::readU16LE(bytes.data() + at), count);
            first = at + 2;
        } else {
            // The marker takes two bytes and the real count four, which puts the first item six
            // bytes on. For 65536 the bytes are FF FF 00 00 01 00.
            EXPECT_EQ(framework::readU16LE(bytes.data() + at), 0xFFFFu);
            EXPECT_EQ(framework::readU32LE(bytes.data() + at + 2), count);
            first = at + 6;
        }
        EXPECT_EQ(framework::readU16LE(bytes.data() + first), 0xFFFFu);  // the first item's new class
        CTKCardDoc back;
        framework::ByteViewStream in(bytes);
        // Loading needs the table of card classes, because the archive has to turn stored class
        // names into objects. Storing gets by without it.
        framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
        back.Serialize(ar);
        ASSERT_EQ(back.GetObjectCount(), static_cast<int>(count));
        // Item i was placed at x = i, so the last item's left edge equals count - 1 only if every
        // class reference in between was read at its right width.
        EXPECT_EQ(back.GetObjects().back()->GetPosition().left, static_cast<int32_t>(count - 1));
        // Loaded items must point to the document that read them, not be left without an owner.
        EXPECT_EQ(back.GetObjects().front()->GetDocument(), &back);
    }
}

TEST(FormArchiveTest, AnItemWrittenAgainAfterTheShortIndicesTakesTheBigIndex) {
    std::vector<std::shared_ptr<CTKItemObj>> items;
    // The vector keeps all 32767 items alive. The archive recognises a repeated object by its
    // pointer, so a freed item whose address was used again could pass for one already written.
    for (int i = 0; i < 0x7FFF; ++i) items.push_back(rect(i));
    framework::MemoryStream stream;
    framework::Archive ar(stream, framework::Archive::Mode::Store);
    for (const auto& item : items) ar.writeObject(item.get());
    // Taking the size just before the repeated write isolates the reference itself: a two-byte
    // 0x7FFF marker and a four-byte index, six bytes together.
    const size_t before = stream.size();
    ar.writeObject(items.back().get());  // object index 0x8000: class 1, objects 2 to 0x8000
    ar.flush();
    const auto bytes = stream.bytes();
    ASSERT_EQ(bytes.size(), before + 6);
    EXPECT_EQ(framework::readU16LE(bytes.data() + before), 0x7FFFu);
    EXPECT_EQ(framework::readU32LE(bytes.data() + before + 2), 0x8000u);
}

// Gives each file test a source document whose values differ from those of a new document: margins
// 1 to 4 instead of 150 and 100, paper size 11 instead of 9, orientation 2 instead of 1. A field
// that the reader skips therefore cannot pass by keeping its default.
class FormFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default font belongs to the class and not to a document, so it is reset before the
        // items are made. A font set by an earlier test would otherwise carry over.
        CTKItemProperty::SetDefaultFont({});
        source.SetSpotType(kCardObject);
        source.SetFormName("図形標準");
        source.SetMargins({1, 2, 3, 4});
        source.SetHeaders({"左", "中", "右"});
        source.SetPaperSize(11);
        source.SetOrientation(2);
        source.SetBackgroundColor(0x00FF00);
        source.Add(rect(10, "一"), false);
        source.Add(rect(20, "二"), false);
    }
    // Compares a loaded document with the values from SetUp. It looks at the caption of the first
    // item and the position of the last, which also catches items that come back in the wrong
    // order.
    void expectLikeSource(const CTKCardDoc& doc) {
        EXPECT_EQ(doc.GetSpotType(), kCardObject);
        EXPECT_EQ(doc.GetFormName(), "図形標準");
        EXPECT_EQ(doc.GetMargins(), (std::array<int32_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(doc.GetHeaders()[2], "右");
        EXPECT_EQ(doc.GetPaperSize(), 11);
        EXPECT_EQ(doc.GetOrientation(), 2);
        EXPECT_EQ(doc.GetBackgroundColor(), 0x00FF00u);
        // The count has to be settled before front() and back() are used, as both are undefined on
        // an empty list. A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(doc.GetObjectCount(), 2);
        EXPECT_EQ(doc.GetObjects().front()->GetProperty().caption, "一");
        EXPECT_EQ(doc.GetObjects().back()->GetPosition(), CRect(20, 21, 22, 23));
    }
    std::filesystem::path path = torvek_testing::dataRoot() / "form.fst";
    CTKCardDoc source;
};

TEST_F(FormFileTest, RoundTripAndTheRecordTypeReadBack) {
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
    EXPECT_EQ(source.GetPathName(), path.string());
    EXPECT_TRUE(storage::CompoundFile::isCompoundFile(fileBytes(path)));
    CTKCardDoc doc;
    // The document starts with the other record type on purpose. expectLikeSource wants
    // kCardObject, so the test passes only if the type in the file replaces the one set here.
    doc.SetSpotType(kCardSpot);
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    expectLikeSource(doc);
    // Opening fills the document through the same object that records edits, yet it must count as
    // neither a change nor a step that can be undone.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.GetPathName(), path.string());
}

TEST_F(FormFileTest, AFormOfEveryKindComesBackInItsClasses) {
    CTKCardDoc every;
    every.SetSpotType(kCardSpot);
    // The kinds are consecutive numbers, which lets one loop make an item of each. A new kind put
    // inside this range also needs a case in classOfKind and a higher count below.
    for (int32_t kind = kItemRect; kind <= kItemDateTime; ++kind) {
        auto item = CTKItemObj::CreateNew(kind, CRect(kind * 20, kind, kind * 20 + 15, kind + 10));
        item->GetProperty().caption = "項目" + std::to_string(kind);
        every.Add(item, false);
    }
    ASSERT_TRUE(every.OnSaveDocument(path.string()));
    CTKCardDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    ASSERT_EQ(doc.GetObjectCount(), 9);
    int32_t kind = kItemRect;
    for (const auto& item : doc.GetObjects()) {
        EXPECT_EQ(item->GetItemType(), kind);
        // The item type is a stored number, while the runtime class is what the archive really
        // created. Checking both catches an item with the right number in the wrong class.
        EXPECT_EQ(item->runtimeClass().name, classOfKind(kind));
        EXPECT_EQ(item->GetPosition(), CRect(kind * 20, kind, kind * 20 + 15, kind + 10));
        EXPECT_EQ(item->GetProperty().caption, "項目" + std::to_string(kind));
        EXPECT_EQ(item->GetDocument(), &doc);
        ++kind;
    }
}

TEST_F(FormFileTest, SaveFormModifiedYesSavesTheFile) {
    // This first save gives the document its path. The later Yes then writes to the same file,
    // which is where the test looks for the new colour.
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
    source.ChangeBackgroundColor(0x0000FF);
    // The recorder holds the answer Yes and must exist before SaveFormModified asks its question.
    MessageRecorder messages({ui::IDYES});
    ASSERT_TRUE(source.SaveFormModified(true));
    // A successful save also ends the undo history, so the change cannot be taken back afterwards.
    EXPECT_FALSE(source.CanUndo());
    CTKCardDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    EXPECT_EQ(doc.GetBackgroundColor(), 0x0000FFu);
}

TEST_F(FormFileTest, ContentsReadByAnotherReader) {
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
    storage::CompoundFile expected;
    // SaveToStorage builds the same storage in memory without touching the disk, which supplies
    // the expected stream for comparison with what the outside reader extracts.
    source.SaveToStorage(expected);
    const std::filesystem::path out = torvek_testing::dataRoot() / "contents.bin";
    const std::string command = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                "open(sys.argv[2],'wb').write(o.openstream('Contents').read())\" '" +
                                path.string() + "' '" + out.string() + "'";
    // A missing interpreter or module gives a non-zero result just as an unreadable file does, so
    // the machine running this test needs python3 with olefile.
    ASSERT_EQ(std::system(command.c_str()), 0) << "olefile (python3-olefile) could not read the form file";
    EXPECT_EQ(fileBytes(out), expected.stream("Contents"));
}

TEST_F(FormFileTest, AFlatArchiveOpensAndIsLeftAsItIs) {
    storage::CompoundFile file;
    source.SaveToStorage(file);
    // The "Contents" stream is the complete archived document. Written to disk by itself it makes
    // a flat form file, without the compound file's header and directory.
    const std::vector<uint8_t> flat = file.stream("Contents");
    writeFile(path, flat);
    const auto stamp = std::filesystem::last_write_time(path);
    CTKCardDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    expectLikeSource(doc);
    EXPECT_EQ(fileBytes(path), flat);
    // Equal bytes alone would not reveal a file that was rewritten with the same content. The
    // unchanged time shows that opening did not write to it.
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

TEST_F(FormFileTest, DamagedFilesGiveTheMessageAndAnEmptyDocument) {
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
    const std::vector<uint8_t> good = fileBytes(path);
    storage::CompoundFile file;
    source.SaveToStorage(file);
    const std::vector<uint8_t> flat = file.stream("Contents");
    // Each entry breaks at a different depth. A compound file's header takes 512 bytes, so a cut
    // at 700 leaves the header but not what it points to. Three bytes end inside the four-byte
    // record type, the very first field.
    std::vector<std::vector<uint8_t>> damaged = {
        {good.begin(), good.begin() + 700},                      // compound file cut short
        {flat.begin(), flat.end() - 5},                          // archive cut short
        {flat.begin(), flat.begin() + 3},
    };
    std::vector<uint8_t> badSector = good;
    // Offset 48 of the header holds the number of the first directory sector. Even with sectors of
    // 512 bytes, number 70000 would lie almost 36 million bytes into the file.
    framework::writeU32LE(badSector.data() + 48, 70000);        // directory beyond the file
    damaged.push_back(badSector);
    std::vector<uint8_t> badClass = flat;
    const std::string name = "CTKRectItemObj";
    // The class name stands as plain text where its first item is stored. Changing one letter
    // keeps every length and offset valid, so only the class lookup can refuse the archive.
    auto at = std::search(badClass.begin(), badClass.end(), name.begin(), name.end());
    ASSERT_NE(at, badClass.end());
    *at = 'X';                                                   // a class the card does not list
    damaged.push_back(badClass);
    storage::CompoundFile noContents;
    // This container is well formed and even holds a good archive, but under another stream name.
    // The reader must not settle for whatever stream it finds.
    noContents.setStream("Other", flat);
    damaged.push_back(noContents.write());
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        writeFile(path, damaged[i]);
        CTKCardDoc doc;
        // The item added here makes the later count of 0 meaningful: a failed open has to clear
        // what the document held before, not merely add nothing.
        doc.Add(rect(1), false);
        MessageRecorder messages;
        EXPECT_FALSE(doc.OnOpenDocument(path.string()));
        // Comparing the whole list demands exactly one message, so an error reported at two levels
        // would fail too.
        EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgOpenFailed});
        EXPECT_EQ(doc.GetObjectCount(), 0);
        EXPECT_FALSE(doc.CanUndo());
    }
}

TEST_F(FormFileTest, AFailedSaveLeavesTheOldForm) {
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
    const auto old = fileBytes(path);
    MessageRecorder messages;
    CTKCardDoc other;
    // The folder does not exist, so the file cannot be created. The save has to answer with false
    // and one message instead of an exception.
    EXPECT_FALSE(other.OnSaveDocument((torvek_testing::dataRoot() / "no-such-folder" / "x.fst").string()));
    EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgSaveFailed});
    EXPECT_EQ(fileBytes(path), old);
}

TEST(CardClipboardTest, ItemsComeBackInTheWritingProcessOnly) {
    CTKCardDoc doc;
    auto a = rect(5, "甲");
    auto b = rect(6, "乙");
    QMimeData data;
    WriteCardItems(data, {a.get(), b.get()});
    ASSERT_TRUE(data.hasFormat(kCardClipboardFormat));
    const auto items = ReadCardItems(data, &doc);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetProperty().caption, "甲");
    EXPECT_EQ(items[1]->GetPosition(), b->GetPosition());
    EXPECT_EQ(items[0]->GetDocument(), &doc);
    // Reading gives the items their document but does not add them to it; putting them on the card
    // is left to the caller.
    EXPECT_EQ(doc.GetObjectCount(), 0);
    // Another process's block.
    QByteArray block = data.data(kCardClipboardFormat);
    // The block begins with the writer's process id, low byte first. XOR with a non-zero value
    // always changes that byte, so the id can no longer match this process.
    block[0] = static_cast<char>(block[0] ^ 0x5A);
    QMimeData foreign;
    foreign.setData(kCardClipboardFormat, block);
    EXPECT_TRUE(ReadCardItems(foreign, &doc).empty());
    // A damaged block of this process.
    QMimeData cut;
    // Twenty bytes keep the process id and the item count but end inside the first item, before
    // its 14-letter class name is complete. The reader must return nothing, not throw.
    cut.setData(kCardClipboardFormat, data.data(kCardClipboardFormat).left(20));
    EXPECT_TRUE(ReadCardItems(cut, &doc).empty());
    EXPECT_TRUE(ReadCardItems(QMimeData(), &doc).empty());
}

TEST(CardClipboardTest, ANullEntryOrAnItemListedTwiceIsRefused) {
    CTKCardDoc doc;
    auto a = rect(5);
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice);
        framework::MemoryStream stream;
        uint8_t pid[4];
        // The block is built by hand with this process's own id. It therefore passes the process
        // check, and the refusal can only come from the item list.
        framework::writeU32LE(pid, static_cast<uint32_t>(::getpid()));
        stream.write(pid, 4);
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        ar.writeCount(2);
        ar.writeObject(a.get());
        // Writing the same pointer again stores a reference to the first object, so a reader would
        // get one item twice. The other pass stores a null object. Either way the whole block is
        // refused, including its good first item.
        ar.writeObject(twice ? static_cast<const framework::Serializable*>(a.get()) : nullptr);
        ar.flush();
        QMimeData data;
        data.setData(kCardClipboardFormat, QByteArray(reinterpret_cast<const char*>(stream.bytes().data()),
                                                      static_cast<qsizetype>(stream.size())));
        EXPECT_TRUE(ReadCardItems(data, &doc).empty());
    }
}

// ---- rows of tables form and item

class FormRowsTest : public ::testing::Test {
protected:
    dao::Database& db() { return engine.database(); }
    // Fills doc from the form row with this name and returns the form's id, so one call serves
    // tests that need either. The name is bound as a parameter and needs no quoting.
    int32_t formIdOf(const std::string& name, CTKCardDoc& doc) {
        auto rs = db().openRecordset("SELECT * FROM form WHERE form_name = ?", dao::kOpenDynaset, 0, {dao::Value::text(name)});
        return doc.LoadFormPropertyFromDB(rs.get(), 0, "");
    }
    EngineDb engine;
};

TEST_F(FormRowsTest, TheDefaultForms) {
    struct Case {
        const char* name;
        int items;
    } cases[] = {{"標準", 22}, {"図形標準", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTKCardDoc doc;
        const int32_t formId = formIdOf(c.name, doc);
        ASSERT_GT(formId, 0);
        // Loading the form properties leaves one undo entry, of the form property kind, unlike
        // opening a form file, which leaves none.
        ASSERT_EQ(doc.GetUndoList().size(), 1u);
        EXPECT_EQ(doc.GetUndoList().front()->GetKind(), kUndoFormProperty);
        doc.LoadFormItemsFromDB(&db(), formId);
        EXPECT_EQ(doc.GetObjectCount(), c.items);
        // The second query reads the kinds straight from the table, and the loop pairs them with
        // the loaded items by position. It relies on both reads giving the rows in the same order.
        auto kinds = db().openRecordset("SELECT item_type FROM item WHERE form_id = ?", dao::kOpenSnapshot, 0,
                                        {dao::Value::integer(formId)});
        for (const auto& item : doc.GetObjects()) {
            ASSERT_FALSE(kinds->eof());
            const int32_t kind = kinds->value(0).toInt32();
            kinds->moveNext();
            EXPECT_EQ(item->GetFormID(), formId);
            // Every kind loads into its own class.
            EXPECT_EQ(item->GetItemType(), kind);
            EXPECT_EQ(item->runtimeClass().name, classOfKind(kind)) << "kind " << kind;
        }
    }
}

TEST_F(FormRowsTest, FormRowValuesAndPageSizeZero) {
    {
        auto form = db().openRecordset("SELECT * FROM form WHERE form_name = ?", dao::kOpenDynaset, 0,
                                        {dao::Value::text("標準")});
        // Values can be set only between edit and update, and update is what stores them. The
        // enclosing block closes this recordset before the form is loaded again.
        form->edit();
        form->setValue("page_size", com::Variant(int32_t{0}));
        form->setValue("color", com::Variant(int32_t{255}));
        form->setValue("header1", com::Variant("H"));
        form->setNull(form->fieldIndex("footer3"));
        form->setValue("left", com::Variant(int32_t{77}));
        form->update();
    }
    CTKCardDoc doc;
    ASSERT_GT(formIdOf("標準", doc), 0);
    // A stored page size of 0 is replaced by 9 on loading, the paper size that a new document has.
    EXPECT_EQ(doc.GetPaperSize(), 9);
    EXPECT_EQ(doc.GetBackgroundColor(), 255u);
    EXPECT_EQ(doc.GetHeaders()[0], "H");
    // The Null footer reads as an empty text. Columns count from 1 and the arrays from 0, so
    // footer3 is element 2.
    EXPECT_EQ(doc.GetFooters()[2], "");
    EXPECT_EQ(doc.GetMargins()[0], 77);
    // A null recordset is answered with -1, so callers must test the id before loading items with
    // it.
    EXPECT_EQ(doc.LoadFormPropertyFromDB(nullptr, 0, ""), -1);
}

TEST_F(FormRowsTest, ItemRowRoundTripBoundAndUnbound) {
    auto unbound = CTKItemObj::CreateNew(kItemRect, CRect(10, 20, 110, 70));
    // The empty name here and the empty text data below are stored as Null, not as empty strings,
    // which the checks on the raw row confirm.
    unbound->SetItemName("");
    CTKItemProperty& p = unbound->GetProperty();
    p.caption = "見出し";
    p.dataType = kDataTypeLong;
    p.numberData = 1234;
    p.textData = "";
    p.logFont.faceName = "ＭＳ ゴシック";
    p.logFont.height = 12;
    p.logFont.weight = kFontWeightBold;
    p.logFont.italic = 1;
    p.textColor = 0x0000FF;
    p.fillColor = 0x00FF00;
    p.fillOn = 0;
    p.borderStyle = kBorderRaised;
    p.shadow = 1;
    p.lineWidth = 2;
    p.lineStyle = 1;
    p.layout = 3;
    p.wordWrap = 0;
    p.textAlign = 2;
    p.multiline = 1;
    p.pictureAlign = 1;
    p.indent = 4;
    auto bound = CTKItemObj::CreateNew(kItemRect, CRect(0, 0, 10, 10));
    // A bound item takes its value from the card, so its own data type and number are not stored.
    // The values set here must end up as Null in the row.
    bound->SetBindField("name");
    bound->GetProperty().dataType = kDataTypeLong;
    bound->GetProperty().numberData = 99;

    auto rs = db().openRecordset("SELECT * FROM item", dao::kOpenDynaset);
    for (const auto& item : {unbound, bound}) {
        rs->addNew();
        // The caller sets the form id, and SetProperties leaves it alone. The number 4242 also
        // serves to find just these two rows again.
        rs->setValue("form_id", com::Variant(int32_t{4242}));
        item->SetProperties(rs.get());
        rs->update();
    }
    auto back = db().openRecordset("SELECT * FROM item WHERE form_id = 4242", dao::kOpenDynaset);
    ASSERT_FALSE(back->eof());
    EXPECT_TRUE(back->value("item_name").isNull());
    EXPECT_TRUE(back->value("text_data").isNull());
    // Starting from an empty rectangle ensures that the position checked below can only have come
    // from the row.
    auto u = CTKItemObj::CreateNew(kItemRect, CRect());
    u->GetProperties(back.get());
    EXPECT_EQ(u->GetFormID(), 4242);
    EXPECT_GT(u->GetItemID(), 0);
    EXPECT_EQ(u->GetPosition(), CRect(10, 20, 110, 70));
    const CTKItemProperty& q = u->GetProperty();
    EXPECT_EQ(q.caption, "見出し");
    EXPECT_EQ(q.bound, 0);
    EXPECT_EQ(q.dataType, kDataTypeLong);
    EXPECT_EQ(q.numberData, 1234);
    EXPECT_EQ(q.logFont.faceName, "ＭＳ ゴシック");
    EXPECT_EQ(q.logFont.height, 12);
    EXPECT_TRUE(q.IsBold());
    EXPECT_TRUE(q.IsItalic());
    EXPECT_FALSE(q.IsUnderline());
    EXPECT_EQ(q.textColor, 0x0000FFu);
    EXPECT_EQ(q.fillColor, 0x00FF00u);
    EXPECT_EQ(q.fillOn, 0);
    EXPECT_EQ(q.borderStyle, kBorderRaised);
    EXPECT_EQ(q.shadow, 1);
    EXPECT_EQ(q.lineWidth, 2);
    EXPECT_EQ(q.lineStyle, 1);
    EXPECT_EQ(q.layout, 3);
    EXPECT_EQ(q.wordWrap, 0);
    EXPECT_EQ(q.textAlign, 2);
    EXPECT_EQ(q.multiline, 1);
    EXPECT_EQ(q.pictureAlign, 1);
    EXPECT_EQ(q.indent, 4);
    back->moveNext();
    ASSERT_FALSE(back->eof());
    EXPECT_TRUE(back->value("data_type").isNull());
    EXPECT_TRUE(back->value("num_data").isNull());
    auto b = CTKItemObj::CreateNew(kItemRect, CRect());
    // The 77 is a marker put in before loading. Its survival shows that GetProperties skips the
    // value columns of a bound row instead of turning Null into 0.
    b->GetProperty().dataType = 77;
    b->GetProperties(back.get());
    EXPECT_EQ(b->GetProperty().bound, 1);
    EXPECT_EQ(b->GetBindField(), "name");
    EXPECT_EQ(b->GetProperty().dataType, 77);  // a bound row leaves the unbound value alone
}

TEST_F(FormRowsTest, DatabaseErrorsReachTheCaller) {
    CTKCardDoc doc;
    db().execute("DROP TABLE item");
    EXPECT_THROW(doc.LoadFormItemsFromDB(&db(), 1), dao::Error);
    // Rows of another table lack the form's columns. That must surface as a dao::Error and not as
    // the -1 used for a missing recordset.
    auto keywords = db().openRecordset("SELECT * FROM keyword", dao::kOpenDynaset);
    EXPECT_THROW(doc.LoadFormPropertyFromDB(keywords.get(), 0, ""), dao::Error);
}

}  // namespace
