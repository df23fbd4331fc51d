// The hyperlink item: its links saved to and loaded from table link through the real engine, drops
// of files and spots, the locked card, a failing save, painting, and the hyperlink edit and spot
// select dialogs driven directly.
#include "cardkit/hyperlink_dialogs.h"
#include "cardkit/hyperlink_item.h"
#include "cardkit/tests/card_test_support.h"

#include "chartview/shared/spot_clipboard.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/ui/runners.h"
#include "programkit/tk_url.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Drives a hyperlink item inside a real card document. Links enter its list directly, from dropped
// files or from dropped spots, go to table link when the card is saved, and return when it is
// loaded. A small COM object plays the map spot and is packed into arrays or clipboard payloads
// for the drop tests. The fixture joins engine, document, view and item before each test and
// separates them afterwards. Menus, dialogs and file choosers are answered by global hooks, which
// have to be set before the action that needs them.
struct IDropSpot : com::IDispatch {
    static constexpr com::IID iid = com::guid("{5A0D1E62-3B41-4F7C-8E21-6C7D8E9FA001}");
};

// A map spot as the map control hands it out: its user data, its ID and its label.
class DropSpot : public com::Object<DropSpot, IDropSpot> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{5A0D1E62-3B41-4F7C-8E21-6C7D8E9FA002}"),
                                              .name = "DropSpot"};
    // A variant and not a number, because a spot may carry no user data at all. The drop test uses
    // an empty one for a spot that belongs to the map document.
    com::Variant userData;
    std::string id;
    std::string label;
    com::Variant getUserData() const { return userData; }
    std::string getId() const { return id; }
    std::string getLabel() const { return label; }
    // IDropSpot declares no methods of its own, so code holding the spot reaches the three getters
    // only through this table, by number or by name.
    static constexpr auto members = com::members(com::property(2, "UserData", &DropSpot::getUserData),
                                                 com::property(91, "ID", &DropSpot::getId),
                                                 com::property(31, "Label", &DropSpot::getLabel));
};

// Packs the tuples (user data, ID, label) into a variant holding an array of objects, the form in
// which AddSpotArray and the payload writer take spots.
com::Variant spotArray(const std::vector<std::tuple<com::Variant, std::string, std::string>>& spots) {
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i) {
        auto spot = com::make<DropSpot>();
        spot->userData = std::get<0>(spots[i]);
        spot->id = std::get<1>(spots[i]);
        spot->label = std::get<2>(spots[i]);
        // The local reference ends with each pass of the loop, so the array element has to keep
        // the spot alive. The cast goes by way of IDropSpot to name which IDispatch base is
        // stored.
        array.set(static_cast<int32_t>(i), com::Variant(static_cast<com::IDispatch*>(static_cast<IDropSpot*>(spot.get()))));
    }
    return com::Variant(std::move(array));
}

QByteArray spotPayload(const std::vector<std::tuple<com::Variant, std::string, std::string>>& spots) {
    const auto bytes = chartview::WriteSpotPayload(spotArray(spots));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A card view that records the links it is asked to open.
class LinkView : public CTKCardView {
public:
    // Replaces the opening of a link with a note of it, so a test can check the address and text
    // without starting anything.
    void OnHyperLink(const std::string& url, const std::string& text) override { opened.emplace_back(url, text); }
    std::vector<std::pair<std::string, std::string>> opened;
};

class HyperLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetResolution(96);
        view.resize(400, 300);
        doc.AddView(&view);
        doc.SetUnkDBMEngine(engine.unknown());
        // CreateNew returns the base type. The unchecked cast holds because this kind always makes
        // a CTKHyperLinkItemObj.
        item = std::static_pointer_cast<CTKHyperLinkItemObj>(CTKItemObj::CreateNew(kItemHyperLink, CRect(10, 10, 300, 160)));
        // The item has to be in the document, and the engine set, before the card is loaded, since
        // loading fills the items that the document holds at that moment.
        doc.Add(item, false);
        card = engine.db.spots[2].id;
        ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    }
    void TearDown() override {
        // The hooks are global and capture local variables of the test by reference. Left in
        // place, they would be called in a later test with those variables gone.
        ui::setDialogHook({});
        ui::setMenuHook({});
        item->Remove();
        // The view is declared after the document and so destroyed before it. Detaching it here
        // keeps the document from holding a pointer to a dead view.
        doc.RemoveView(&view);
    }
    CHyperLinkList& list() { return *item->GetList(); }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < list().GetLinkCount(); ++i) out.push_back(list().GetLink(i)->GetTitle());
        return out;
    }
    struct Row {
        int32_t linkedType, linkedRecord;
        std::string text;
        bool operator==(const Row&) const = default;
    };
    // Reads table link directly for the current card, past the item and its list, so a fault in
    // loading cannot hide one in saving. Rows come in table order, which the tests expect to be
    // list order.
    std::vector<Row> storedRows() {
        std::vector<Row> out;
        auto rs = engine.database().openRecordset(
            "SELECT * FROM link WHERE link_table_id = ? AND link_record_id = ?", dao::kOpenSnapshot, 0,
            {dao::Value::integer(kCardSpot), dao::Value::integer(card)});
        for (; !rs->eof(); rs->moveNext())
            out.push_back({rs->value("linked_table_id").toInt32(), rs->value("linked_record_id").toInt32(),
                           rs->value("link_string").toString()});
        return out;
    }
    EngineDb engine;
    CTKCardDoc doc;
    LinkView view;
    std::shared_ptr<CTKHyperLinkItemObj> item;
    int32_t card = 0;
};

TEST_F(HyperLinkTest, LinksSavedAndReadBack) {
    EXPECT_EQ(item->GetProperty().caption, "ハイパーリンク");
    ASSERT_NE(item->GetList(), nullptr);
    EXPECT_EQ(list().GetLinkCount(), 0);
    list().AddLink(std::make_unique<torvek::CTKUrl>("http://example.jp/", "http://example.jp/"));
    // The explicit integer widths select the constructor for card links, which takes a record type
    // and a record id.
    list().AddLink(std::make_unique<torvek::CTKUrl>("駅前の店", int16_t{2}, int32_t{77}));
    list().AddLink(std::make_unique<torvek::CTKUrl>("say \"hi\"", "C:\\say \"hi\".txt"));
    EXPECT_TRUE(item->IsDirty());
    ASSERT_TRUE(doc.SaveCardToDB());
    EXPECT_FALSE(item->IsDirty());
    // Web and file links store 0, 0 and their address, while a card link stores its type, record
    // and title. The third link's own title is therefore not kept, and after loading its path
    // serves as the title.
    EXPECT_EQ(storedRows(), (std::vector<Row>{{0, 0, "http://example.jp/"}, {2, 77, "駅前の店"}, {0, 0, "C:\\say \"hi\".txt"}}));

    // Emptying the list first proves that the three links below come from the table and are not
    // left over in memory.
    list().DeleteAllLinks();
    ASSERT_TRUE(doc.LoadCardFromDB(kCardSpot, card));
    ASSERT_EQ(list().GetLinkCount(), 3);
    EXPECT_EQ(titles(), (std::vector<std::string>{"http://example.jp/", "駅前の店", "C:\\say \"hi\".txt"}));
    EXPECT_EQ(list().GetLink(0)->GetUrl(), "http://example.jp/");
    EXPECT_EQ(list().GetLink(1)->GetKind(), torvek::kUrlKindCard);
    // The address of a card link is not stored as text; it is built again from type 2 and record
    // 77.
    EXPECT_EQ(list().GetLink(1)->GetUrl(), tklink::CardLink(2, 77));
    EXPECT_FALSE(item->IsDirty());

    // Saving again replaces the rows rather than adding to them.
    list().DeleteLink(0);
    // The flag is set by hand so that this save does not depend on whether DeleteLink marks the
    // item as changed.
    item->SetDirtyFlag(true);
    ASSERT_TRUE(doc.SaveCardToDB());
    // Two links remain in the list. Had the save only added rows, the table would now hold five.
    EXPECT_EQ(storedRows().size(), 2u);
}

TEST_F(HyperLinkTest, FailingInsertLeavesTheOldRowsAndADirtyList) {
    list().AddLink(std::make_unique<torvek::CTKUrl>("http://a.jp/", "http://a.jp/"));
    ASSERT_TRUE(doc.SaveCardToDB());
    // A unique index makes the second of two equal links fail.
    dao::IndexInfo unique{.name = "one_text", .fields = {{"link_record_id"}, {"link_string"}}, .unique = true};
    // The index is added after the first save and covers record and text together. The next save
    // offers a.jp, b.jp and b.jp again for the same record, and the repeated pair is refused.
    engine.database().appendIndex("link", unique);
    list().AddLink(std::make_unique<torvek::CTKUrl>("http://b.jp/", "http://b.jp/"));
    list().AddLink(std::make_unique<torvek::CTKUrl>("http://b.jp/", "http://b.jp/"));
    MessageRecorder messages;
    doc.SaveCardToDB();
    EXPECT_EQ(messages.texts.size(), 1u);
    // The save is all or nothing: neither the b.jp row that could be inserted remains, nor is the
    // old a.jp row lost.
    EXPECT_EQ(storedRows(), (std::vector<Row>{{0, 0, "http://a.jp/"}}));
    // The item stays dirty after the failure, so its links still count as unsaved and a later save
    // can try again.
    EXPECT_TRUE(item->IsDirty());
}

TEST_F(HyperLinkTest, DroppedFilesBecomeLinks) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/home/u/地図/a.txt"), QUrl::fromLocalFile("/tmp/b c.pdf")});
    EXPECT_EQ(list().DragAction(), Qt::CopyAction);
    EXPECT_TRUE(list().DropData(&data, Qt::CopyAction));
    EXPECT_EQ(titles(), (std::vector<std::string>{"/home/u/地図/a.txt", "/tmp/b c.pdf"}));
    // A dropped file is kept as a plain local path, with the space as it is and not in its encoded
    // URL form.
    EXPECT_EQ(list().GetLink(1)->GetUrl(), "/tmp/b c.pdf");
    EXPECT_TRUE(item->IsDirty());
}

TEST_F(HyperLinkTest, DroppedSpots) {
    MessageRecorder messages;
    // The IDs come in two spellings, a bare "Type=1&Record=25" and a finished card link, and both
    // must end as card links. The second spot's user data says 1 while its ID says type 2, and the
    // ID decides. The third has neither and is refused with a message, without stopping the
    // others.
    list().AddSpotArray(spotArray({{com::Variant(int32_t{1}), "Type=1&Record=25", "店"},
                                   {com::Variant(int32_t{1}), tklink::CardLink(2, 9), "図形"},
                                   {com::Variant(), "", "地図の点"}}));
    ASSERT_EQ(list().GetLinkCount(), 2);
    EXPECT_EQ(list().GetLink(0)->GetTitle(), "店");
    EXPECT_EQ(list().GetLink(0)->GetUrl(), tklink::CardLink(1, 25));
    EXPECT_EQ(list().GetLink(1)->GetUrl(), tklink::CardLink(2, 9));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"マップ ドキュメントのスポットはハイパーリンクに登録できません"});

    // The same format carrying another process's tag adds nothing.
    QByteArray foreign = spotPayload({{com::Variant(int32_t{1}), "Type=1&Record=3", "他"}});
    const uint64_t self = chartview::SpotPayloadProcess(foreign.constData(), static_cast<size_t>(foreign.size()));
    ASSERT_NE(self, 0u);
    const uint64_t stranger = self + 1;
    // The tag is found by searching for its eight bytes in memory order, then overwritten with a
    // different value of the same length, which leaves the rest of the payload intact.
    const qsizetype at = foreign.indexOf(QByteArray(reinterpret_cast<const char*>(&self), sizeof self));
    ASSERT_GE(at, 0);
    foreign.replace(at, sizeof stranger, QByteArray(reinterpret_cast<const char*>(&stranger), sizeof stranger));
    // Reading the tag back confirms that the replacement hit the tag itself and not equal bytes
    // elsewhere in the payload.
    ASSERT_EQ(chartview::SpotPayloadProcess(foreign.constData(), static_cast<size_t>(foreign.size())), stranger);
    QMimeData other;
    other.setData(QString::fromLatin1(chartview::kSpotObjectFormat), foreign);
    // The drop still reports true although it adds nothing, so the return value does not tell
    // whether links were taken.
    EXPECT_TRUE(list().DropData(&other, Qt::CopyAction));
    EXPECT_EQ(list().GetLinkCount(), 2);
    // Anything but an array of objects adds nothing either.
    list().AddSpotArray(com::Variant(int32_t{5}));
    EXPECT_EQ(list().GetLinkCount(), 2);
}

TEST_F(HyperLinkTest, LockedCardOpensButTakesNoDropMenuOrEditing) {
    list().AddLink(std::make_unique<torvek::CTKUrl>("http://x.jp/", "http://x.jp/"));
    list().AddLink(std::make_unique<torvek::CTKUrl>("カード", int16_t{1}, int32_t{5}));
    doc.SetLockFlag(true);
    // On a locked card, making a row current is enough to open its link. The text handed over is
    // the display name, the title followed by the kind in brackets, and here both happen to be the
    // same word.
    list().setCurrentRow(1);
    ASSERT_EQ(view.opened.size(), 1u);
    EXPECT_EQ(view.opened[0].first, tklink::CardLink(1, 5));
    EXPECT_EQ(view.opened[0].second, "カード (カード)");
    EXPECT_EQ(list().DragAction(), Qt::IgnoreAction);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a")});
    // The ignore action that a locked list proposes is passed on as a real drop would do it, and
    // DropData refuses it.
    EXPECT_FALSE(list().DropData(&data, list().DragAction()));
    int menus = 0, dialogs = 0;
    // Returning -1 means that no entry was chosen, while the 0 used further down picks the first.
    // Here the hooks only count, to show that no menu or dialog appears.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>&) { ++menus; return -1; });
    ui::setDialogHook([&](QDialog&) { ++dialogs; return QDialog::Rejected; });
    EXPECT_FALSE(list().ShowContextMenu(QPoint(0, 0)));
    list().EditLinks();
    // The command is also sent past the menu, because the lock has to hold in the handler itself
    // and not only in the menu that leads to it.
    list().OnCommand(20001);
    EXPECT_EQ(menus + dialogs, 0);

    // Unlocked, the menu's one command runs the edit dialog, and OK marks the list changed.
    doc.SetLockFlag(false);
    // Adding the links had already marked the list as changed. Clearing the mark makes sure that
    // the final check sees only the effect of OK in the dialog.
    list().SetModified(false);
    std::vector<std::string> entries;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        for (const auto& i : items) entries.push_back(i.text);
        return 0;
    });
    ui::setDialogHook([&](QDialog& d) {
        ++dialogs;
        EXPECT_EQ(d.windowTitle().toStdString(), "ハイパーリンクの編集");
        return QDialog::Accepted;
    });
    EXPECT_TRUE(list().ShowContextMenu(QPoint(0, 0)));
    EXPECT_EQ(entries, std::vector<std::string>{"データ編集(E)..."});
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(list().IsModified());
}

TEST_F(HyperLinkTest, EmptyListAndEntriesPaintInTheLinkColour) {
    list().SetBkColor(0xFFFFFF);
    list().SetLinkColor(0xFF0000);  // blue
    // Counts clearly blue pixels in a picture of the widget. The limits leave out the pale edges
    // of smoothed letters, so more than ten means that text was really drawn in the link colour.
    const auto bluePixels = [&] {
        const QImage image = list().grab().toImage();
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 180 && c.red() < 80 && c.green() < 80;
            }
        return blue;
    };
    EXPECT_GT(bluePixels(), 10);  // the empty-list caption
    list().AddLink(std::make_unique<torvek::CTKUrl>("リンク", "http://x.jp/"));
    EXPECT_GT(bluePixels(), 10);
    // The row height is 1.2 times the font height with the fraction dropped: a height of 16 gives
    // 19.2 and thus 19.
    EXPECT_EQ(list().GetEntryHeight(), static_cast<int>(QFontMetrics(list().GetLinkFont()).height() * 1.2));
    EXPECT_TRUE(list().GetLinkFont().underline());
}

TEST_F(HyperLinkTest, MovingLinks) {
    for (const char* t : {"a", "b", "c"}) list().AddLink(std::make_unique<torvek::CTKUrl>(t, t));
    list().SetModified(false);
    list().clearSelection();
    // Without a current row there is nothing to move, and both calls must answer false instead of
    // acting on row -1.
    list().setCurrentRow(-1);
    EXPECT_FALSE(list().MoveLinkUp());
    EXPECT_FALSE(list().MoveLinkDown());
    list().setCurrentRow(0);
    EXPECT_FALSE(list().MoveLinkUp());
    EXPECT_TRUE(list().MoveLinkDown());
    EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a", "c"}));
    // The row is not set again before this call. The current row follows the moved link, so "a"
    // travels on to the end, where the next move is refused.
    EXPECT_TRUE(list().MoveLinkDown());
    EXPECT_FALSE(list().MoveLinkDown());
    EXPECT_EQ(titles(), (std::vector<std::string>{"b", "c", "a"}));
    // The visible rows have to move together with the links behind them. Checking the widget's own
    // text catches the two getting out of step.
    EXPECT_EQ(list().item(2)->text().toStdString(), "a");
    // Moving does not mark the list as changed by itself, unlike adding a link.
    EXPECT_FALSE(list().IsModified());
}

TEST_F(HyperLinkTest, EditDialogAddsKindsAndCancelKeepsTheItem) {
    list().AddLink(std::make_unique<torvek::CTKUrl>("元", "http://orig.jp/"));
    CHyperLinkEditDialog dialog;
    // The dialog copies the target's links into a list of its own and works on that. The item's
    // list stays untouched until accept.
    dialog.SetTarget(&list());
    ASSERT_EQ(dialog.List()->GetLinkCount(), 1);
    dialog.Edit()->setText("http://www.example.jp/");
    dialog.OnAdd();
    EXPECT_TRUE(dialog.Edit()->text().isEmpty());
    dialog.List()->AddLink(std::make_unique<torvek::CTKUrl>("店", int16_t{1}, int32_t{3}));
    // Map positions are whole numbers in 1/256 of an arc second, so 139 degrees become 139 * 3600
    // * 256 = 128102400, which still fits in 32 bits.
    dialog.List()->AddLink(std::make_unique<torvek::CTKUrl>("皇居", 139 * 3600 * 256, 35 * 3600 * 256, 25000));
    const auto* web = dialog.List()->GetLink(1);
    EXPECT_EQ(web->GetTitle(), "http://www.example.jp/");
    EXPECT_EQ(web->GetUrl(), "http://www.example.jp/");
    EXPECT_EQ(web->GetDisplayName(), "http://www.example.jp/ (Ｗｅｂ)");
    EXPECT_EQ(dialog.List()->GetLink(2)->GetKindName(), "カード");
    EXPECT_EQ(dialog.List()->GetLink(3)->GetKindName(), "地図");
    EXPECT_EQ(torvek::GetUrlKindName(-1), "");

    // A spot choice of nothing adds nothing.
    ui::setDialogHook([](QDialog& d) {
        auto* spots = dynamic_cast<CSpotSelectDialog*>(&d);
        EXPECT_NE(spots, nullptr);
        if (spots) spots->accept();
        return QDialog::Accepted;
    });
    dialog.OnAddSpot();
    EXPECT_EQ(dialog.List()->GetLinkCount(), 4);

    // Rejecting writes nothing back but also keeps the working list. The accept that follows on
    // the same dialog can therefore still deliver all four links.
    dialog.reject();
    EXPECT_EQ(titles(), std::vector<std::string>{"元"});
    dialog.accept();
    EXPECT_EQ(titles(), (std::vector<std::string>{"元", "http://www.example.jp/", "店", "皇居"}));

    // The file chooser fills the edit with its full path.
    ui::setFileChooserHook([](const ui::FileChooserRequest&) { return std::vector<std::string>{"/data/地図.txt"}; });
    dialog.OnBrowse();
    // TearDown resets only the dialog and menu hooks, so this one has to be cleared here or it
    // would answer file choosers in later tests.
    ui::setFileChooserHook({});
    EXPECT_EQ(dialog.Edit()->text().toStdString(), "/data/地図.txt");
}

TEST_F(HyperLinkTest, SpotSelectDialogListsSpotsOrFigures) {
    CSpotSelectDialog dialog;
    int spots = 0;
    // The expected number comes from the table itself, so the test does not depend on how many
    // spots the engine's database holds.
    for (auto rs = engine.database().openRecordset("SELECT * FROM spot", dao::kOpenSnapshot); !rs->eof(); rs->moveNext()) ++spots;
    ASSERT_GT(spots, 0);
    EXPECT_EQ(dialog.RecordList()->count(), spots);
    dialog.accept();
    // Accepting without a selection is allowed and leaves -1 as the record id, while the type
    // already tells which table is shown.
    EXPECT_EQ(dialog.GetRecordID(), -1);
    EXPECT_EQ(dialog.GetRecordType(), 1);

    dialog.FigureButton()->setChecked(true);
    // Called directly to fill the list from the other table, in place of a user's click on the
    // button.
    dialog.OnTableChanged();
    ASSERT_GE(dialog.RecordList()->count(), 1);
    QListWidgetItem* figure = nullptr;
    // Each row carries its record id as user data. The figure is looked up by that id, because its
    // position in the list is not fixed.
    for (int i = 0; i < dialog.RecordList()->count(); ++i)
        if (dialog.RecordList()->item(i)->data(Qt::UserRole).toInt() == engine.objectId) figure = dialog.RecordList()->item(i);
    ASSERT_NE(figure, nullptr);
    dialog.RecordList()->setCurrentItem(figure);
    dialog.accept();
    EXPECT_EQ(dialog.GetRecordType(), 2);
    EXPECT_EQ(dialog.GetRecordID(), engine.objectId);
    EXPECT_EQ(dialog.GetRecordName(), figure->text().toStdString());
}

}  // namespace
