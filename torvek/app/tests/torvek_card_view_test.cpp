// The program's card view inside the frame, over the real engine control and a user database of
// RecLib's making, with the shipped forms copied from the build into the forms folder: card links,
// form choices, reloads, lock, printing, the commands and the view's object.
#include "frame_testing.h"

#include "appservices/application_interface.h"
#include "appservices/folders.h"
#include "cardkit/card_doc.h"
#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/docview/print.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/paintrecord/recording_device.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/cardview/torvek_card_view_object.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/frame/history_list.h"
#include "torvek/app/shipped/default_forms.h"
#include "torvek/app/viewhost/spot_change_messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace E = recgrid::engine;
using namespace frame_testing;
using torvek::CTorvekCardView;
using torvek::ITKView;

// The frame's engine with some answers of the test's choosing; everything else goes through.
class WrappedEngine : public com::Object<WrappedEngine, com::IDispatch> {
public:
    explicit WrappedEngine(com::IDispatch* real) : real_(real) {}
    bool isDBOpen() {
        if (failing) throw com::OleException(com::E_UNEXPECTED);
        return com::call(real_.get(), E::IsDBOpen).toBool();
    }
    int32_t getDaoDatabase() { return noDatabase ? 0 : com::call(real_.get(), E::GetDaoDatabase).toInt32(); }
    int32_t dbFlag() const { return com::getProperty(real_.get(), E::DBFlag).toInt32(); }
    com::Ptr<com::IDispatch> getCardSpotObject(int16_t type, int32_t id) {
        const com::Variant spot = com::call(real_.get(), E::GetCardSpotObject, type, id);
        return spot.vt == com::VT_DISPATCH ? spot.toDispatch() : nullptr;
    }
    bool updateSpotObject(const com::Variant& spots) {
        ++updates;
        return !refuseUpdate && com::call(real_.get(), E::UpdateSpotObject, spots).toBool();
    }
    bool onUpdateCard(const com::Ptr<com::IDispatch>&) { return com::call(real_.get(), E::OnUpdateCard, static_cast<com::IDispatch*>(nullptr)).toBool(); }
    bool resetUndo() { return com::call(real_.get(), E::ResetUndo).toBool(); }
    bool setUndo() { return com::call(real_.get(), E::SetUndo).toBool(); }
    bool canEdit(const com::Ptr<com::IDispatch>& spot) {
        return com::call(real_.get(), E::CanEdit, com::Variant(spot)).toBool();
    }
    std::string getAttribName(int32_t id) { return com::call(real_.get(), E::GetAttribName, id).toString(); }
    static constexpr auto members =
        com::members(com::property(E::DBFlag, "DBFlag", &WrappedEngine::dbFlag),
                     com::method(E::GetDaoDatabase, "GetDaoDatabase", &WrappedEngine::getDaoDatabase),
                     com::method(E::IsDBOpen, "IsDBOpen", &WrappedEngine::isDBOpen),
                     com::method(E::UpdateSpotObject, "UpdateSpotObject", &WrappedEngine::updateSpotObject),
                     com::method(E::OnUpdateCard, "OnUpdateCard", &WrappedEngine::onUpdateCard),
                     com::method(E::ResetUndo, "ResetUndo", &WrappedEngine::resetUndo),
                     com::method(E::SetUndo, "SetUndo", &WrappedEngine::setUndo),
                     com::method(E::CanEdit, "CanEdit", &WrappedEngine::canEdit),
                     com::method(E::GetCardSpotObject, "GetCardSpotObject", &WrappedEngine::getCardSpotObject),
                     com::method(E::GetAttribName, "GetAttribName", &WrappedEngine::getAttribName));
    bool noDatabase = false;
    bool refuseUpdate = false;
    bool failing = false;
    int updates = 0;

private:
    com::Ptr<com::IDispatch> real_;
};

std::unique_ptr<QPrinter> a4Printer() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setFullPage(true);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

class CardViewInFrameTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        docview::setDefaultPrinterHook([] { return a4Printer(); });
        CTorvekCardView::Register();
        // The engine is the build's own control; the other services are the fakes.
        fakes.emplace("", "DBMEngine");
        forms = appservices::GetFormsFolder(true);
        ASSERT_FALSE(forms.empty());
        const fs::path shipped = fs::path(appservices::GetSystemFolder(false)) / torvek::kDefaultFormsFolder;
        ASSERT_EQ(torvek::CopyDefaultForms(shipped, forms, true), "");
        torvek_testing::SpotDbSpec spec;
        spec.figures = true;
        // Places a map link can name (near Tokyo Station), for the commands that open the map.
        spec.positions = {{128812288, 32880512}, {128813312, 32881536}};
        db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "cards.dbm").string(), spec);
        ASSERT_TRUE(frame->Create());
        ASSERT_TRUE(messages.empty()) << messages.front();
        ASSERT_TRUE(frame->Databases().OpenDatabase(db.path, true));
        cardView = dynamic_cast<CTorvekCardView*>(frame->ViewSet().GetView(torvek::kViewKindCard));
        ASSERT_TRUE(cardView);
        object = frame->GetViewObject(torvek::kViewKindCard);
        ASSERT_TRUE(object);
    }
    void TearDown() override {
        object = nullptr;
        FrameTest::TearDown();
        fakes.reset();
        docview::setDefaultPrinterHook({});
        ui::setDialogHook({});
    }
    static std::string card(int16_t type, int32_t id) { return tklink::CardLink(type, id); }
    uint32_t navigate(const std::string& url, const std::string& name, bool addHistory) {
        uint32_t result = 99;
        EXPECT_EQ(object->Navigate(com::Bstr(url).get(), com::Bstr(name).get(),
                                   addHistory ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result),
                  com::S_OK);
        return result;
    }
    // Through the frame, which then shows the card view and routes its commands there.
    bool show(const std::string& url) { return frame->Navigation().NavigateTo(url, std::nullopt, 0); }
    cardkit::CTKCardDoc& doc() { return *cardView->GetDocument(); }
    // "edited" typed into the card's first text box the user can type into: the card then holds an edit.
    void editFirstTextBox() {
        QPlainTextEdit* field = nullptr;
        for (QPlainTextEdit* edit : cardView->findChildren<QPlainTextEdit*>())
            if (edit->isVisible() && !edit->isReadOnly() && !field) field = edit;
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, "edited");
        QApplication::processEvents();
        ASSERT_TRUE(doc().IsCardDirty());
    }
    std::string profileText(const char* entry) {
        return profile::GetProfileString(torvek::kCardSettingsSection, entry, "<none>");
    }
    QComboBox* formBox() { return frame->findChild<QComboBox*>("FormBox"); }
    std::vector<std::string> boxEntries() {
        std::vector<std::string> entries;
        for (int i = 0; i < formBox()->count(); ++i) entries.push_back(formBox()->itemText(i).toStdString());
        return entries;
    }
    // A copy of a shipped form under another name.
    void copyForm(const char* extension, const std::string& name) {
        fs::copy_file(forms / (std::string("標準.") + extension), forms / (name + "." + extension),
                      fs::copy_options::overwrite_existing);
    }
    int32_t storedLock(int32_t id) {
        auto rs = dao::Database::fromHandle(com::call(frame->Engine(), E::GetDaoDatabase).toInt32())
                      ->openRecordset("SELECT lock_flag FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                      {dao::Value::integer(id)});
        return rs->value(0).toBool() ? 1 : 0;
    }
    std::string storedName(int32_t id) {
        auto rs = dao::Database::fromHandle(com::call(frame->Engine(), E::GetDaoDatabase).toInt32())
                      ->openRecordset("SELECT name FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                      {dao::Value::integer(id)});
        return rs->value(0).toString();
    }
    // The spot sheet as the hook gets it: each text field's text is noted in `shown` under its
    // caption, the field captioned `caption` takes `typed` (when given), and the sheet ends with
    // `answer`.
    static std::function<int(QDialog&)> sheetHook(std::map<std::string, std::string>& shown, const char* caption,
                                                  const std::string& typed, int answer) {
        return [&shown, caption, typed, answer](QDialog& sheet) {
            for (QLabel* label : sheet.findChildren<QLabel*>()) {
                auto* field = qobject_cast<QLineEdit*>(label->buddy());
                if (!field) continue;
                shown[label->text().toStdString()] = field->text().toStdString();
                if (label->text() == QString::fromUtf8(caption) && !typed.empty())
                    field->setText(QString::fromStdString(typed));
            }
            return answer;
        };
    }
    com::Ptr<WrappedEngine> wrapEngine() {
        auto wrapped = com::make<WrappedEngine>(frame->Engine());
        doc().SetUnkDBMEngine(static_cast<com::IDispatch*>(wrapped.get()));
        return wrapped;
    }

    std::optional<ServedFakes> fakes;
    fs::path forms;
    torvek_testing::SpotDb db;
    CTorvekCardView* cardView = nullptr;
    com::Ptr<ITKView> object;
};

TEST_F(CardViewInFrameTest, ShowCardAnswersAsATable) {
    const int32_t spot = db.spots[1].id;
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string url;
        uint32_t code;
        std::vector<std::string> messages;
    };
    com::Ptr<WrappedEngine> wrapped;
    const Case cases[] = {
        {"not a card link", {}, "tk://torvek/map/pos?realscale=5000", torvek::kCardNotACardLink, {}},
        {"no such record", {}, card(1, 999999), torvek::kCardNoRecord, {}},
        {"a record type of neither kind is no card link", {}, card(3, spot), torvek::kCardNotACardLink, {}},
        {"no database behind the engine", [&] { wrapped = wrapEngine(); wrapped->noDatabase = true; }, card(1, spot),
         torvek::kCardNoDatabase, {}},
        {"no form for the type",
         [&] {
             doc().SetUnkDBMEngine(frame->Engine());
             fs::remove(forms / "標準.fst");
         },
         card(1, spot), torvek::kCardFormNotOpened, {cardkit::kMsgOpenFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        messages.clear();
        const size_t history = frame->Navigation().History().size();
        EXPECT_EQ(navigate(c.url, "", true), c.code);
        EXPECT_EQ(messages, c.messages);
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_EQ(frame->Navigation().History().size(), history);
        EXPECT_EQ(cardView->Spot(), nullptr);
        int32_t count = -1;
        ASSERT_EQ(object->get_SpotObjectCount(&count), com::S_OK);
        EXPECT_EQ(count, 0);
    }
    // Without spot forms the form path is empty and the profile keeps its (missing) choice.
    EXPECT_EQ(cardView->GetFormPath(1), "");
    EXPECT_EQ(profileText(torvek::kSpotFormEntry), "<none>");
}

TEST_F(CardViewInFrameTest, ACardShownGoesIntoTheHistoryUnderItsNameAndTheAddressBox) {
    const torvek_testing::SpotDbRow& row = db.spots[2];
    const std::string url = card(1, row.id);
    ASSERT_TRUE(frame->Navigation().NavigateTo(url, std::string("given title"), 1));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindCard);
    EXPECT_FALSE(frame->IsBusy());
    ASSERT_GE(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(frame->Navigation().History().at(frame->Navigation().History().size() - 1).GetTitle(), row.name);
    EXPECT_EQ(frame->Navigation().History().at(frame->Navigation().History().size() - 1).GetUrl(), url);
    EXPECT_EQ(frame->Navigation().AddressText(), url);
    EXPECT_EQ(doc().GetCardName(), row.name);
    EXPECT_EQ(doc().GetPathName(), (forms / "標準.fst").string());
    EXPECT_GT(doc().GetObjectCount(), 0);
    EXPECT_EQ(boxEntries(), (std::vector<std::string>{"標準"}));
    EXPECT_EQ(formBox()->currentText().toStdString(), "標準");

    // The object model's view of it.
    com::Bstr name, location;
    ASSERT_EQ(object->get_LocationName(name.put()), com::S_OK);
    EXPECT_EQ(com::bstrView(name.get()), row.name);
    ASSERT_EQ(object->get_LocationURL(location.put()), com::S_OK);
    EXPECT_EQ(com::bstrView(location.get()), url);
    int32_t count = 0, selected = 0;
    ASSERT_EQ(object->get_SpotObjectCount(&count), com::S_OK);
    ASSERT_EQ(object->get_SelectedSpotObjectCount(&selected), com::S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(selected, 1);
    for (auto get : {&ITKView::get_SpotObjectArray, &ITKView::get_SelectedSpotObjectArray}) {
        com::Variant spots;
        ASSERT_EQ((object.get()->*get)(&spots), com::S_OK);
        ASSERT_EQ(spots.vt, com::VT_ARRAY | com::VT_DISPATCH);
        const std::vector<com::Ptr<com::IDispatch>> elements = com::dispatchElements(spots);
        ASSERT_EQ(elements.size(), 1u);
        com::Ptr<com::IPropertyBag> bag = elements[0].query<com::IPropertyBag>();
        ASSERT_TRUE(bag);
        EXPECT_EQ(bag.get(), cardView->Spot());
    }
    com::Ptr<com::IUnknown> info;
    ASSERT_EQ(object->get_ViewInfo(info.put()), com::S_OK);
    EXPECT_EQ(info.query<com::IPropertyBag>().get(), cardView->Spot());
    com::Bstr file;
    auto formFile = object.query<torvek::ITKFormFile>();
    ASSERT_TRUE(formFile);
    ASSERT_EQ(formFile->get_FileName(file.put()), com::S_OK);
    EXPECT_EQ(com::bstrView(file.get()), (forms / "標準.fst").string());
    com::VARIANT_BOOL busy = com::VARIANT_TRUE;
    ASSERT_EQ(object->get_Busy(&busy), com::S_OK);
    EXPECT_EQ(busy, com::VARIANT_FALSE);
}

TEST_F(CardViewInFrameTest, SpotAndObjectCardsKeepTheirOwnFormChoices) {
    copyForm("fst", "Alpha");
    copyForm("fzt", "Zeta");
    ASSERT_TRUE(show(card(1, db.spots[0].id)));
    EXPECT_EQ(boxEntries(), (std::vector<std::string>{"Alpha", "標準"}));
    EXPECT_EQ(formBox()->currentText().toStdString(), "標準");
    // The user picks a form in the box: spot cards keep it.
    formBox()->setCurrentIndex(0);
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdFormBox));
    EXPECT_EQ(profileText(torvek::kSpotFormEntry), "Alpha");
    EXPECT_EQ(doc().GetPathName(), (forms / "Alpha.fst").string());
    // An object card lists the object forms and keeps its own choice.
    ASSERT_FALSE(db.figures.empty());
    ASSERT_TRUE(show(card(2, db.figures[0].id)));
    EXPECT_EQ(boxEntries(), (std::vector<std::string>{"Zeta", "標準"}));
    EXPECT_EQ(formBox()->currentText().toStdString(), "標準");
    EXPECT_EQ(doc().GetPathName(), (forms / "標準.fzt").string());
    EXPECT_EQ(profileText(torvek::kObjectFormEntry), "<none>");
    ASSERT_TRUE(show(card(1, db.spots[0].id)));
    EXPECT_EQ(doc().GetPathName(), (forms / "Alpha.fst").string());
    EXPECT_EQ(formBox()->currentText().toStdString(), "Alpha");
}

TEST_F(CardViewInFrameTest, AStoredFormThatIsGoneFallsBackToTheFirstAndTheProfileIsCorrected) {
    copyForm("fst", "Alpha");
    profile::WriteProfileString(torvek::kCardSettingsSection, torvek::kSpotFormEntry, "removed");
    ASSERT_TRUE(show(card(1, db.spots[0].id)));
    EXPECT_EQ(profileText(torvek::kSpotFormEntry), "Alpha");
    EXPECT_EQ(doc().GetPathName(), (forms / "Alpha.fst").string());
    EXPECT_EQ(formBox()->currentText().toStdString(), "Alpha");
    // A stored name matches the first entry it begins, without regard to case.
    profile::WriteProfileString(torvek::kCardSettingsSection, torvek::kSpotFormEntry, "alp");
    EXPECT_EQ(cardView->GetFormPath(1), (forms / "alp.fst").string());
    EXPECT_EQ(formBox()->currentText().toStdString(), "Alpha");
    EXPECT_EQ(profileText(torvek::kSpotFormEntry), "alp");
}

TEST_F(CardViewInFrameTest, RefreshDatabaseRefreshLockAndUnlockReloadWithoutHistory) {
    const int32_t id = db.spots[3].id;
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, id), std::nullopt, 1));
    ASSERT_FALSE(cardView->isHidden());
    const size_t history = frame->Navigation().History().size();
    const auto reloads = [&](const char* what, const std::function<void()>& act) {
        SCOPED_TRACE(what);
        // The card is emptied before it is loaded again: its name comes back only by a reload.
        doc().SetCardName("stale");
        act();
        EXPECT_EQ(doc().GetCardName(), db.spots[3].name);
        EXPECT_EQ(frame->Navigation().History().size(), history);
        EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindCard);
    };
    reloads("refresh", [&] { EXPECT_EQ(object->Refresh(), com::S_OK); });
    reloads("database refresh", [&] { EXPECT_EQ(object->DatabaseRefresh(), com::S_OK); });
    ASSERT_EQ(storedLock(id), 0);
    // The two commands are radio items showing the spot's state, both offered: the marked one as
    // well (choosing it changes nothing).
    const auto expectLockItems = [&](bool locked) {
        SCOPED_TRACE(locked ? "locked" : "not locked");
        docview::CommandUi lockUi(torvek::kCmdLockSpot), unlockUi(torvek::kCmdUnlockSpot);
        EXPECT_TRUE(frame->updateCommand(lockUi).enabled);
        EXPECT_EQ(lockUi.radio(), std::optional<bool>(locked));
        EXPECT_TRUE(frame->updateCommand(unlockUi).enabled);
        EXPECT_EQ(unlockUi.radio(), std::optional<bool>(!locked));
    };
    expectLockItems(false);
    EXPECT_TRUE(frame->routeCommand(torvek::kCmdUnlockSpot));
    EXPECT_FALSE(doc().IsLock());
    EXPECT_EQ(storedLock(id), 0);
    reloads("lock", [&] { ASSERT_TRUE(frame->routeCommand(torvek::kCmdLockSpot)); });
    EXPECT_TRUE(doc().IsLock());
    EXPECT_EQ(storedLock(id), 1);
    expectLockItems(true);
    reloads("unlock", [&] { ASSERT_TRUE(frame->routeCommand(torvek::kCmdUnlockSpot)); });
    EXPECT_FALSE(doc().IsLock());
    EXPECT_EQ(storedLock(id), 0);
    expectLockItems(false);
    // A hidden view does not reload on a database refresh.
    ASSERT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindMap));
    doc().SetCardName("stale");
    EXPECT_EQ(object->DatabaseRefresh(), com::S_OK);
    EXPECT_EQ(doc().GetCardName(), "stale");
}

// Typing into the card of a locked spot says why nothing is typed, once per card shown; an unlocked
// card takes keys without a word, and a key that types nothing (an arrow) says nothing either.
TEST_F(CardViewInFrameTest, TypingIntoALockedCardSaysWhyOncePerCardShown) {
    const int32_t id = db.spots[3].id;
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, id), std::nullopt, 1));
    const auto told = [&](std::initializer_list<Qt::Key> keys) {
        messages.clear();
        for (Qt::Key key : keys) QTest::keyClick(cardView, key);
        return messages;
    };
    EXPECT_EQ(told({Qt::Key_X}), std::vector<std::string>{}) << "an unlocked card";
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdLockSpot));
    ASSERT_TRUE(doc().IsLock());
    EXPECT_EQ(told({Qt::Key_Left}), std::vector<std::string>{});
    const std::vector<std::string> first = told({Qt::Key_X, Qt::Key_Y, Qt::Key_Backspace});
    ASSERT_EQ(first.size(), 1u) << "said once, not for every key";
    EXPECT_EQ(first[0].rfind("このスポットはロックされているため、カードに入力できません。", 0), 0u) << first[0];
    EXPECT_NE(first[0].find("スポットのロック解除"), std::string::npos) << "the way out is not named";
    // The card shown again (a refresh) says it again.
    EXPECT_EQ(object->Refresh(), com::S_OK);
    EXPECT_EQ(told({Qt::Key_Delete}).size(), 1u);
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdUnlockSpot));
    EXPECT_EQ(told({Qt::Key_X}), std::vector<std::string>{}) << "unlocked again";
}

TEST_F(CardViewInFrameTest, ALockTheEngineRefusesIsSetBackAndShown) {
    const int32_t id = db.spots[3].id;
    ASSERT_EQ(navigate(card(1, id), "", false), 0u);
    com::Ptr<WrappedEngine> wrapped = wrapEngine();
    wrapped->refuseUpdate = true;
    messages.clear();
    EXPECT_FALSE(cardView->SetSpotLock(true));
    EXPECT_EQ(wrapped->updates, 1);
    ASSERT_EQ(messages.size(), 1u);
    const com::Ptr<com::IDispatch> spot = com::Ptr<com::IPropertyBag>(cardView->Spot()).query<com::IDispatch>();
    EXPECT_FALSE(com::getProperty(spot.get(), chartview::spot::Lock).toBool());
    EXPECT_EQ(storedLock(id), 0);
    // Accepted, the lock stays on the spot and reaches the record.
    wrapped->refuseUpdate = false;
    messages.clear();
    EXPECT_TRUE(cardView->SetSpotLock(true));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(com::getProperty(spot.get(), chartview::spot::Lock).toBool());
    EXPECT_EQ(storedLock(id), 1);
}

TEST_F(CardViewInFrameTest, WithoutProfileValuesACardPrintsOnA4WithTheDefaultTexts) {
    const torvek_testing::SpotDbRow& row = db.spots[0];
    ASSERT_TRUE(show(card(1, row.id)));
    EXPECT_EQ(doc().GetPaperSize(), 9);
    EXPECT_EQ(doc().GetOrientation(), 1);
    EXPECT_EQ(doc().GetMargins(), (std::array<int32_t, 4>{100, 150, 100, 150}));
    EXPECT_EQ(doc().GetNotPrintPicture(), 1);
    EXPECT_EQ(doc().GetNotPrintPaint(), 1);
    // A4 (827 x 1169 hundredths of an inch) less 10 mm at each side and 15 mm above and below.
    EXPECT_EQ(cardView->GetPageSize(), (cardkit::CSize{827 - 2 * 39, 1169 - 2 * 59}));
    docview::PrintInfo info;
    ASSERT_TRUE(cardView->OnPreparePrinting(info));
    torvek_testing::RecordingDevice device(QSize(827, 1169), 100);
    {
        QPainter painter(&device);
        info.currentPage = 1;
        cardView->OnPrint(painter, info);
    }
    const auto find = [&](const std::string& text) -> const torvek_testing::RecordedText* {
        for (const auto& t : device.texts)
            if (t.text.toStdString() == text) return &t;
        return nullptr;
    };
    const auto* file = find("File:" + db.path);
    const auto* page = find("-1-");
    ASSERT_TRUE(file && page);
    EXPECT_NEAR(file->origin.x(), 39, 2);
    EXPECT_LT(file->origin.y(), 59);
    // The card's name at the header's right, above the page (drawn in runs of one script each).
    std::string right;
    for (const auto& t : device.texts) {
        if (t.origin.y() >= 59 || t.origin.x() < 827 / 2) continue;
        right += t.text.toStdString();
        EXPECT_LT(t.origin.x(), 827 - 39);
    }
    EXPECT_EQ(right, row.name);
    EXPECT_NEAR(page->origin.x(), 827 / 2, 30);
    EXPECT_GT(page->origin.y(), 1169 - 59);
}

TEST_F(CardViewInFrameTest, PageSetupTakesTheDialogsValuesAndKeepsThemInTheProfile) {
    ASSERT_TRUE(show(card(1, db.spots[0].id)));
    // Cancelled: nothing changes.
    ui::setDialogHook([](QDialog&) { return int(QDialog::Rejected); });
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdPageSetup));
    EXPECT_EQ(doc().GetMargins(), (std::array<int32_t, 4>{100, 150, 100, 150}));
    EXPECT_EQ(profileText("Print.HeaderLeft"), "<none>");
    // The dialog shows the margins in hundredths of a millimetre; 12.34 mm comes back as 123.
    std::vector<std::string> shown;
    ui::setDialogHook([&](QDialog& d) {
        auto& dialog = dynamic_cast<torvek::CCardPageSetupDialog&>(d);
        torvek::MarginRect m;
        dialog.GetMarginRect(m);
        shown = {std::to_string(m.left), std::to_string(m.top), std::to_string(m.right), std::to_string(m.bottom),
                 dialog.m_headerLeft, dialog.m_footerCenter};
        m.left = 1234;
        dialog.SetMarginRect(m);
        dialog.m_headerLeft = "左";
        dialog.m_noFill = 0;
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdPageSetup));
    EXPECT_EQ(shown, (std::vector<std::string>{"1000", "1500", "1000", "1500", "File:%f", "-%p-"}));
    EXPECT_EQ(doc().GetMargins()[0], 123);
    EXPECT_EQ(doc().GetHeaders()[0], "左");
    EXPECT_EQ(doc().GetNotPrintPaint(), 0);
    EXPECT_EQ(cardView->GetPageSize().cx, 827 - 48 - 39);
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.MarginLeft", -1), 123);
    EXPECT_EQ(profileText("Print.HeaderLeft"), "左");
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.NotPrintPaint", -1), 0);
    // The next card's form gives way to the kept settings.
    ASSERT_TRUE(show(card(1, db.spots[1].id)));
    EXPECT_EQ(doc().GetMargins()[0], 123);
    EXPECT_EQ(doc().GetHeaders()[0], "左");
}

TEST_F(CardViewInFrameTest, CommandStatesFollowTheSpot) {
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, db.spots[0].id), std::nullopt, 1));
    const auto state = [&](unsigned id) { docview::CommandUi ui(id); return frame->updateCommand(ui).enabled; };
    // The builder's spots have no web address.
    EXPECT_FALSE(state(torvek::kCmdOpenWebPage));
    EXPECT_FALSE(state(torvek::kCmdOpenCard));
    EXPECT_TRUE(state(torvek::kCmdOpenMap));
    EXPECT_TRUE(state(torvek::kCmdSpotProperties));
    EXPECT_FALSE(state(torvek::kCmdSpotUpdate));  // nothing edited
    const com::Ptr<com::IDispatch> spot = com::Ptr<com::IPropertyBag>(cardView->Spot()).query<com::IDispatch>();
    com::putProperty(spot.get(), chartview::spot::URL, std::string("http://example.com/"));
    EXPECT_TRUE(state(torvek::kCmdOpenWebPage));
    // Open web page: the frame shows the spot's address in the web view.
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdOpenWebPage));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindWeb);
    EXPECT_EQ(view(torvek::kViewKindWeb)->object().navigations, (std::vector<std::string>{"http://example.com/"}));
    // Open map: the frame shows the spot's place in the map view, with history.
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, db.spots[0].id), std::nullopt, 1));
    const size_t history = frame->Navigation().History().size();
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdOpenMap));
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindMap);
    ASSERT_EQ(view(torvek::kViewKindMap)->object().navigations.size(), 1u);
    EXPECT_TRUE(view(torvek::kViewKindMap)->object().navigations[0].starts_with(tklink::kMapPositionLink));
    EXPECT_GT(frame->Navigation().History().size(), history);
}

// A card edited by typing, then a close the user cancels at the save question: the card stays, and
// its buttons (save, print, show on the map) work again once idle.
// スポット › プロパティ on a card: OK stores the sheet's change in the spot's row at once, as one undo
// step of the engine, and the card shows the row again. While the card holds an edit of its own
// the sheet is not offered; once the card is saved it opens on the row as saved, not on the spot
// the card was shown with.
TEST_F(CardViewInFrameTest, ThePropertySheetStoresItsChangeAndStartsFromTheStoredRow) {
    const int32_t id = db.spots[1].id;
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, id), std::nullopt, 1));
    ASSERT_FALSE(doc().IsLock());
    const auto offered = [&] {
        docview::CommandUi ui(torvek::kCmdSpotProperties);
        return frame->updateCommand(ui).enabled;
    };
    const std::string before = storedName(id);
    ASSERT_EQ(cardView->LocationName(), before);
    std::map<std::string, std::string> shown;
    ui::setDialogHook(sheetHook(shown, "名称", "新しい名前", QDialog::Accepted));
    messages.clear();
    ASSERT_TRUE(offered());
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdSpotProperties));
    ASSERT_TRUE(shown.count("名称")) << "no sheet";
    EXPECT_EQ(shown["名称"], before);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(storedName(id), "新しい名前");
    EXPECT_EQ(cardView->LocationName(), "新しい名前") << "the card does not show the stored row";
    EXPECT_FALSE(doc().IsCardDirty());
    ASSERT_TRUE(com::call(frame->Engine(), E::Undo).toBool());
    EXPECT_EQ(storedName(id), before) << "the change is not one undo step";

    // An edit on the card: no sheet until the card is saved; then the sheet shows the saved edit.
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, id), std::nullopt, 0));
    frame->show();
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(editFirstTextBox());
    EXPECT_FALSE(offered()) << "the sheet is offered over an unsaved card";
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdSpotUpdate));
    ASSERT_FALSE(doc().IsCardDirty());
    EXPECT_TRUE(offered());
    shown.clear();
    ui::setDialogHook(sheetHook(shown, "", "", QDialog::Rejected));
    ASSERT_TRUE(frame->routeCommand(torvek::kCmdSpotProperties));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const auto& field) { return field.second.find("edited") != std::string::npos; }))
        << "the sheet does not show the saved edit: " << ::testing::PrintToString(shown);
}

// A change the engine does not take: the user reads why and the sheet comes back with what was
// typed; Cancel then leaves the row as it was, and the card shows it.
TEST_F(CardViewInFrameTest, ASheetChangeTheEngineRefusesIsToldAndTheSheetShownAgain) {
    const int32_t id = db.spots[1].id;
    ASSERT_EQ(navigate(card(1, id), "", false), 0u);
    const std::string before = storedName(id);
    com::Ptr<WrappedEngine> wrapped = wrapEngine();
    wrapped->refuseUpdate = true;
    std::map<std::string, std::string> first, second;
    int runs = 0;
    ui::setDialogHook([&](QDialog& sheet) {
        return ++runs == 1 ? sheetHook(first, "名称", "新しい名前", QDialog::Accepted)(sheet)
                           : sheetHook(second, "", "", QDialog::Rejected)(sheet);
    });
    messages.clear();
    EXPECT_FALSE(cardView->EditSpotProperties());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(wrapped->updates, 1);
    // The database's file on a line of its own (its disk shows no reason).
    EXPECT_EQ(messages, std::vector<std::string>{std::string(torvek::kSpotChangeNotStoredMessage) + "\n" + db.path});
    EXPECT_EQ(second["名称"], "新しい名前") << "the sheet came back without what was typed";
    EXPECT_EQ(storedName(id), before);
    EXPECT_EQ(cardView->LocationName(), before);
}

TEST_F(CardViewInFrameTest, CancellingTheSaveQuestionLeavesTheCardsCommandsEnabled) {
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, db.spots[0].id), std::nullopt, 1));
    if (doc().IsLock()) {
        ASSERT_TRUE(frame->routeCommand(torvek::kCmdUnlockSpot));
    }
    ASSERT_FALSE(doc().IsLock());
    frame->show();
    QApplication::processEvents();
    std::map<unsigned, QAction*> buttons;
    for (QToolBar* toolbar : frame->findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions())
            if (const unsigned id = action->property("commandId").toUInt()) buttons.emplace(id, action);
    const unsigned commands[] = {torvek::kCmdSpotUpdate, torvek::kCmdPrint, torvek::kCmdOpenMap};
    for (unsigned id : commands) ASSERT_TRUE(buttons.count(id)) << id;
    EXPECT_FALSE(buttons[torvek::kCmdSpotUpdate]->isEnabled());  // nothing edited yet

    ASSERT_NO_FATAL_FAILURE(editFirstTextBox());
    for (unsigned id : commands) EXPECT_TRUE(buttons[id]->isEnabled()) << "edited " << id;

    answer = ui::IDCANCEL;
    messages.clear();
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(messages.size(), 1u);  // the card's save question
    QApplication::processEvents();
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindCard);
    EXPECT_EQ(frame->GetActiveView(), cardView);
    for (unsigned id : commands) EXPECT_TRUE(buttons[id]->isEnabled()) << "cancelled " << id;
}

TEST_F(CardViewInFrameTest, ACardHyperlinkNavigatesTheFrameWithHistory) {
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, db.spots[0].id), std::nullopt, 1));
    const std::string target = card(1, db.spots[4].id);
    cardView->OnHyperLink(target, "リンク先");
    EXPECT_EQ(doc().GetCardName(), db.spots[4].name);
    EXPECT_EQ(frame->Navigation().History().at(frame->Navigation().History().size() - 1).GetUrl(), target);
    EXPECT_EQ(frame->Navigation().History().at(frame->Navigation().History().size() - 1).GetTitle(), db.spots[4].name);
    EXPECT_EQ(frame->Navigation().AddressText(), target);
}

TEST_F(CardViewInFrameTest, TheSiteGivesTheEngineAndANullSiteDropsEverything) {
    ASSERT_EQ(navigate(card(1, db.spots[0].id), "", false), 0u);
    auto withSite = object.query<com::IObjectWithSite>();
    ASSERT_TRUE(withSite);
    com::Ptr<com::IUnknown> site;
    ASSERT_EQ(withSite->GetSite(com::IUnknown::iid, site.putVoid()), com::S_OK);
    EXPECT_TRUE(site);
    EXPECT_EQ(doc().GetUnkDBMEngine().query<com::IDispatch>().get(), frame->Engine());
    // A site that is no application is refused and changes nothing.
    auto bag = com::make<FakeBag>();
    EXPECT_EQ(withSite->SetSite(bag->identity()), com::E_FAIL);
    EXPECT_TRUE(doc().GetUnkDBMEngine());
    EXPECT_TRUE(cardView->Spot());
    ASSERT_EQ(withSite->SetSite(nullptr), com::S_OK);
    EXPECT_FALSE(doc().GetUnkDBMEngine());
    EXPECT_FALSE(cardView->Spot());
    EXPECT_FALSE(cardView->Application());
    void* out = nullptr;
    EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, &out), com::E_FAIL);
    EXPECT_EQ(withSite->GetSite(com::IUnknown::iid, nullptr), com::E_POINTER);
    int32_t count = -1;
    ASSERT_EQ(object->get_SpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    com::Variant spots;
    ASSERT_EQ(object->get_SpotObjectArray(&spots), com::S_OK);
    EXPECT_EQ(spots.vt, com::VT_EMPTY);
    // Without an engine no card can be found.
    EXPECT_EQ(navigate(card(1, db.spots[0].id), "", false), torvek::kCardNoRecord);
    // Sited again with the application, cards show again.
    ASSERT_EQ(withSite->SetSite(frame->GetApplicationObject().get()), com::S_OK);
    EXPECT_EQ(navigate(card(1, db.spots[0].id), "", false), 0u);
}

TEST_F(CardViewInFrameTest, TheContextMenuIsTheCardMenu) {
    ASSERT_TRUE(frame->Navigation().NavigateTo(card(1, db.spots[0].id), std::nullopt, 1));
    cardView->OnSubclassContextMenu(cardView, {0, 0});
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    std::vector<unsigned> ids;
    for (QAction* action : menu->actions())
        ids.push_back(action->isSeparator() ? 0u : action->menu() ? 1u : action->data().toUInt());
    menu->close();
    EXPECT_EQ(ids, (std::vector<unsigned>{32946, 32945, 32947, 0, 32948, 32949, 0, 32942, 0, 32825, 32826, 0, 1, 0,
                                          57607, 0, 32882}));
}

}  // namespace

namespace {

TEST_F(CardViewInFrameTest, ScrollMovesTheContentsAndThePrintSettingsOutliveTheView) {
    ASSERT_TRUE(show(card(1, db.spots[0].id)));
    cardView->resize(300, 200);
    auto scroll = object.query<torvek::IScrollWindow>();
    ASSERT_TRUE(scroll);
    // The contents move up by 40 pixels: the view now shows from 40 pixels down.
    ASSERT_EQ(scroll->Scroll(0, -40), com::S_OK);
    EXPECT_EQ(cardView->GetScrollPosition(), QPoint(0, 40));
    ASSERT_EQ(scroll->Scroll(0, 15), com::S_OK);
    EXPECT_EQ(cardView->GetScrollPosition(), QPoint(0, 25));
    // Settings changed on the document reach the profile when the view goes.
    doc().SetMargins({11, 22, 33, 44});
    doc().SetFooters({"a", "b", "c"});
    const com::Ptr<ITKView> kept = object;
    object = nullptr;
    frame.reset();
    // A client that kept the object reaches no destroyed window.
    uint32_t result = 0;
    com::Bstr text;
    int32_t count = 0;
    EXPECT_EQ(kept->Refresh(), com::E_FAIL);
    EXPECT_EQ(kept->get_LocationName(text.put()), com::E_FAIL);
    EXPECT_EQ(kept->get_SpotObjectCount(&count), com::E_FAIL);
    EXPECT_EQ(kept->Navigate(com::Bstr(card(1, 1)).get(), nullptr, com::VARIANT_FALSE, &result), com::E_FAIL);
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.MarginLeft", -1), 11);
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.MarginTop", -1), 22);
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.MarginRight", -1), 33);
    EXPECT_EQ(profile::GetProfileInt(torvek::kCardSettingsSection, "Print.MarginBottom", -1), 44);
    EXPECT_EQ(profileText("Print.FooterRight"), "c");
}

}  // namespace

namespace {

TEST_F(CardViewInFrameTest, AFailingEngineIsEFailToTheClientAndTheBusyIndicatorStops) {
    com::Ptr<WrappedEngine> wrapped = wrapEngine();
    wrapped->failing = true;
    uint32_t result = 99;
    EXPECT_EQ(object->Navigate(com::Bstr(card(1, db.spots[0].id)).get(), com::Bstr("").get(), com::VARIANT_TRUE, &result),
              com::E_FAIL);
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(cardView->Spot(), nullptr);
    EXPECT_EQ(object->Navigate(nullptr, nullptr, com::VARIANT_FALSE, nullptr), com::E_POINTER);
}

}  // namespace
