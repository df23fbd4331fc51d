// The main program's card view: opening card links, the form choice per record type, the lock, the
// print settings of cards and the card commands.
//
// Behaviour the callers leave open, decided here:
// - SpotObjectCount and SelectedSpotObjectCount answer 0 while no card is shown, so that a count
//   never disagrees with its (empty) array.
// - A lock the engine refuses to write is set back on the spot and shown to the user.
// - A site whose application cannot be asked (an error other than "no such interface"), or whose
//   engine cannot be read, answers E_FAIL from SetSite and changes nothing.
// - The spot's property sheet stores its change at once, as the map's does, and the card shows it;
//   it is not offered while the card holds unsaved edits of its own.
#include "torvek/app/cardview/torvek_card_view.h"

#include "appservices/application_interface.h"
#include "chartview/chartview_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "platform/docview/frame.h"
#include "platform/profile/app_profile.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "programkit/resource_menu.h"
#include "programkit/tk_url.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/cardview/form_folder.h"
#include "torvek/app/cardview/torvek_card_view_object.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/spot_change_messages.h"
#include "torvek/app/viewhost/view_classes.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace torvek {

namespace {

namespace E = recgrid::engine;
namespace S = chartview::spot;

inline constexpr const char* kDefaultFormEntryValue = "標準";
inline constexpr const char* kLockNotWrittenMessage = "スポットのロックを変更できませんでした。";
// Said when the user types into the card of a locked spot.
inline constexpr const char* kLockedCardMessage =
    "このスポットはロックされているため、カードに入力できません。\nスポット › スポットのロック解除 の後で入力してください。";
inline constexpr const char* kFormBoxName = "FormBox";

// The print settings of cards in the profile, with their defaults.
inline constexpr const char* kPaperSizeEntry = "Print.PaperSize";
inline constexpr const char* kOrientationEntry = "Print.Orientation";
inline constexpr const char* kNotPrintPictureEntry = "Print.NotPrintPicture";
inline constexpr const char* kNotPrintPaintEntry = "Print.NotPrintPaint";
// Margins in the document's order: left, top, right, bottom (1/10 mm).
struct MarginEntry {
    const char* entry;
    int32_t fallback;
};
constexpr MarginEntry kMarginEntries[4] = {
    {"Print.MarginLeft", 100}, {"Print.MarginTop", 150}, {"Print.MarginRight", 100}, {"Print.MarginBottom", 150}};
struct TextEntry {
    const char* entry;
    const char* fallback;
};
constexpr TextEntry kHeaderEntries[3] = {
    {"Print.HeaderLeft", "File:%f"}, {"Print.HeaderCenter", ""}, {"Print.HeaderRight", "%n"}};
constexpr TextEntry kFooterEntries[3] = {
    {"Print.FooterLeft", ""}, {"Print.FooterCenter", "-%p-"}, {"Print.FooterRight", ""}};

const char* formEntryOf(int16_t type) { return type == cardkit::kCardSpot ? kSpotFormEntry : kObjectFormEntry; }

std::string textOf(const com::Variant& value) {
    if (value.vt == com::VT_EMPTY || value.vt == com::VT_NULL)
        return {};
    com::Variant copy(value);
    copy.changeType(com::VT_BSTR);
    return std::string(com::bstrView(copy.bstrVal));
}

// The frame's busy indicator from here to the end of the scope, whichever way it ends.
class BusyScope {
public:
    explicit BusyScope(ViewHost* host) : host_(host) {
        if (host_)
            host_->StartBusy();
    }
    ~BusyScope() {
        if (host_)
            host_->StopBusy();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ViewHost* host_;
};

// Menu 169 "カード", as data.
std::unique_ptr<dirclient::ContextMenuTable> cardMenu() {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    QMenu* popup = table->addPopup(QStringLiteral("カード"));
    dirclient::addMenuCommand(popup, QStringLiteral("地図で表示(&M)"), kCmdOpenMap);
    dirclient::addMenuCommand(popup, QStringLiteral("カードで表示(&C)"), kCmdOpenCard);
    dirclient::addMenuCommand(popup, QStringLiteral("Webページを表示(&W)"), kCmdOpenWebPage);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("スポットをロック(&L)"), kCmdLockSpot);
    dirclient::addMenuCommand(popup, QStringLiteral("スポットのロックを解除(&U)"), kCmdUnlockSpot);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("データの保存(&S)"), kCmdSpotUpdate);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("前に戻る(&B)\tAlt+←"), kCmdGoBack);
    dirclient::addMenuCommand(popup, QStringLiteral("次に進む(&F)\tAlt+→"), kCmdGoForward);
    popup->addSeparator();
    // The favourites menu fills the list's placeholder when the popup opens.
    QMenu* favorites = popup->addMenu(QStringLiteral("お気に入り一覧(&J)"));
    dirclient::addMenuCommand(favorites, QStringLiteral("お気に入り一覧"), 32849);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("印刷(&P)...\tCtrl+P"), kCmdPrint);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("プロパティ(&R)"), kCmdSpotProperties);
    return table;
}

}  // namespace

CTorvekCardView::CTorvekCardView() : object_(com::make<CTorvekCardViewObject>(this)) { registerCommands(); }

CTorvekCardView::~CTorvekCardView() {
    // The print settings outlive the window: the next card view starts with them.
    if (created_ && GetDocument()) {
        try {
            SavePrintSettings();
        } catch (const std::exception&) {
        }
    }
    // The items' controls are this window's children: the items go while their controls are still
    // there, not after the window has taken the controls with it.
    if (CTorvekCardDoc* doc = GetDocument())
        doc->DeleteContents();
    // Clients still holding the view's object find it answering E_FAIL from here on.
    object_->Detach();
    spot_ = nullptr;
    site_.Release();
}

com::IUnknown* CTorvekCardView::GetAutomationObject() { return object_->identity(); }

CTorvekCardViewObject& CTorvekCardView::Object() const { return *object_; }

void CTorvekCardView::Register() {
    RegisterViewClass(kViewKindCard, {[] { return std::make_unique<CTorvekCardDoc>(); },
                                      []() -> docview::View* { return new CTorvekCardView; }});
    registerResourceMenu(kCardMenuResourceId, cardMenu);
}

CTorvekCardDoc* CTorvekCardView::GetDocument() const {
    return dynamic_cast<CTorvekCardDoc*>(docview::View::GetDocument());
}

bool CTorvekCardView::OnCreate(const docview::CreateContext& context) {
    if (!cardkit::CTKCardView::OnCreate(context))
        return false;
    created_ = true;
    if (GetDocument()) {
        LoadPrintSettings();
        OnInitialUpdate();
    }
    return true;
}

// ---- the site

com::HRESULT CTorvekCardView::SetSite(com::IUnknown* site) {
    CTorvekCardDoc* doc = GetDocument();
    if (!site) {
        spot_ = nullptr;
        if (doc)
            doc->SetUnkDBMEngine(nullptr);
        site_.Release();
        return com::S_OK;
    }
    com::Ptr<appservices::IApplication> application;
    const com::HRESULT hr = ViewSite::QueryApplication(site, application);
    if (hr == com::E_NOINTERFACE)
        return com::E_FAIL;
    com::check(hr);
    com::Ptr<com::IUnknown> engine;
    com::check(application->get_DatabaseEngine(engine.put()));
    // The card library reaches the engine through its dispatch interface.
    com::Ptr<com::IDispatch> dispatch = engine ? engine.query<com::IDispatch>() : nullptr;
    site_.Hold(site, std::move(application));
    if (doc)
        doc->SetUnkDBMEngine(dispatch ? static_cast<com::IUnknown*>(dispatch.get()) : nullptr);
    return com::S_OK;
}

// ---- the card shown

com::Ptr<com::IDispatch> CTorvekCardView::engine() const {
    const CTorvekCardDoc* doc = GetDocument();
    const com::Ptr<com::IUnknown> unknown = doc ? doc->GetUnkDBMEngine() : nullptr;
    return unknown ? unknown.query<com::IDispatch>() : nullptr;
}

com::Ptr<com::IDispatch> CTorvekCardView::FindSpot(int16_t type, int32_t id) {
    const com::Ptr<com::IDispatch> dbm = engine();
    if (!dbm || !com::call(dbm.get(), E::IsDBOpen).toBool())
        return nullptr;
    const com::Variant answer = com::call(dbm.get(), E::GetCardSpotObject, type, id);
    if (answer.vt != com::VT_DISPATCH && answer.vt != com::VT_UNKNOWN)
        return nullptr;
    const com::Ptr<com::IUnknown> spot = answer.toUnknown();
    return spot ? spot.query<com::IDispatch>() : nullptr;
}

uint32_t CTorvekCardView::ShowCard(const CTKUrl& url, bool addHistory) {
    spot_ = nullptr;
    lockTold_ = false;
    const BusyScope busy(Host());
    int16_t type = 0;
    int32_t id = 0;
    if (!tklink::ReadCard(url.GetUrl(), type, id)) return kCardNotACardLink;
    if (!FindSpot(type, id))
        return kCardNoRecord;
    CTorvekCardDoc* doc = GetDocument();
    if (!doc || !doc->GetDaoDatabase())
        return kCardNoDatabase;
    if (!doc->OnOpenDocument(GetFormPath(type)))
        return kCardFormNotOpened;
    LoadPrintSettings();
    if (!doc->LoadCardFromDB(type, id))
        return kCardNoRecord;
    if (const com::Ptr<com::IDispatch> spot = FindSpot(doc->GetSpotType(), doc->GetCardID()))
        spot_ = spot.query<com::IPropertyBag>();
    // The new form's paper and items give the pages and the scroll range.
    ComputePageSize();
    SetPageScrollSize(GetPageSize(), CalcPageCount());
    UpdateTitle();
    ViewHost* host = Host();
    if (host) {
        if (addHistory) host->Navigation().AddToHistory(CTKUrl(doc->GetCardName(), url.GetUrl()));
        host->Navigation().SetAddressText(url.GetUrl());
    }
    update();
    if (ui::testReportAsked()) {
        // After the frame has switched to this view and drawn it.
        QTimer::singleShot(0, this, [this, link = url.GetUrl()] {
            if (isVisible())
                ui::reportTestEvent(std::string(kEventCardShown) + " " + link, window());
        });
    }
    return kCardShown;
}

void CTorvekCardView::keyPressEvent(QKeyEvent* event) {
    // A locked card's fields are read-only and let typing through unused: text, or a key that
    // would delete some.
    const QString text = event->text();
    const bool typing = (!text.isEmpty() && text.at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
                        event->key() == Qt::Key_Delete;
    CTorvekCardDoc* doc = GetDocument();
    if (!typing || IsDesign() || !doc || !doc->IsLock() || !spot_ || lockTold_) {
        cardkit::CTKCardView::keyPressEvent(event);
        return;
    }
    lockTold_ = true;
    event->accept();
    ui::messageBox(doc->IsReadOnly() ? DatabaseNotEditableMessage(engine().get()) : kLockedCardMessage, ui::Buttons::Ok,
                   ui::Icon::Information);
}

void CTorvekCardView::NavigateToCard() {
    const CTorvekCardDoc* doc = GetDocument();
    ViewHost* host = Host();
    if (!doc || !host)
        return;
    const CTKUrl url("", tklink::CardLink(doc->GetSpotType(), doc->GetCardID()));
    host->Navigation().Navigate(&url, 0);
}

std::string CTorvekCardView::LocationName() const {
    if (!spot_)
        return {};
    com::Variant name;
    com::check(spot_->Read("Name", &name, nullptr));
    return textOf(name);
}

std::string CTorvekCardView::LocationUrl() const {
    const CTorvekCardDoc* doc = GetDocument();
    return doc ? tklink::CardLink(doc->GetSpotType(), doc->GetCardID()) : std::string();
}

void CTorvekCardView::DatabaseRefresh() {
    // The view's own visibility: the frame hides the views it does not show.
    if (!isHidden())
        NavigateToCard();
}

// ---- forms

std::string CTorvekCardView::GetFormPath(int16_t type) {
    const char* entry = formEntryOf(type);
    std::string name = profile::GetProfileString(kCardSettingsSection, entry, kDefaultFormEntryValue);
    const CFormFolder folder;
    std::vector<std::string> forms;
    folder.ListFormFiles(type, forms);
    // The box lists its entries sorted without regard to case.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const std::string& a, const std::string& b) { return text::compareIgnoreAsciiCase(a, b) < 0; });
    QWidget* frame = HostWindow();
    QComboBox* box = frame ? frame->findChild<QComboBox*>(QString::fromUtf8(kFormBoxName)) : nullptr;
    if (box) {
        box->clear();
        for (const std::string& form : forms)
            box->addItem(QString::fromStdString(form));
    }
    const auto match = std::find_if(forms.begin(), forms.end(), [&](const std::string& form) {
        return form.size() >= name.size() && text::equalsIgnoreAsciiCase(std::string_view(form).substr(0, name.size()), name);
    });
    int selected = static_cast<int>(match - forms.begin());
    if (match == forms.end()) {
        if (forms.empty())
            return {};
        // The stored form is gone: the first one stands in, and is remembered.
        selected = 0;
        name = forms.front();
        profile::WriteProfileString(kCardSettingsSection, entry, name);
    }
    if (box)
        box->setCurrentIndex(selected);
    return folder.GetFormFilePath(type, name);
}

void CTorvekCardView::OnSelectForm() {
    const CTorvekCardDoc* doc = GetDocument();
    QWidget* frame = HostWindow();
    if (!doc)
        return;
    const QComboBox* box = frame ? frame->findChild<QComboBox*>(QString::fromUtf8(kFormBoxName)) : nullptr;
    const std::string chosen = box && box->currentIndex() >= 0 ? box->currentText().toStdString() : std::string();
    profile::WriteProfileString(kCardSettingsSection, formEntryOf(doc->GetSpotType()), chosen);
    NavigateToCard();
}

// ---- lock

bool CTorvekCardView::SetSpotLock(bool lock) {
    const com::Ptr<com::IDispatch> dbm = engine();
    const com::Ptr<com::IDispatch> spot = spot_ ? spot_.query<com::IDispatch>() : nullptr;
    if (!dbm || !spot)
        return false;
    const bool before = com::getProperty(spot.get(), S::Lock).toBool();
    com::putProperty(spot.get(), S::Lock, lock);
    const com::Ptr<com::IDispatch> spots[] = {spot};
    if (com::call(dbm.get(), E::UpdateSpotObject, com::dispatchArray(spots)).toBool())
        return true;
    // The record keeps its lock: so does the spot, and the user hears of it.
    com::putProperty(spot.get(), S::Lock, before);
    ui::messageBox(kLockNotWrittenMessage, ui::Buttons::Ok, ui::Icon::Warning);
    return false;
}

// ---- the property sheet

bool CTorvekCardView::EditSpotProperties() {
    CTorvekCardDoc* doc = GetDocument();
    const com::Ptr<com::IDispatch> dbm = engine();
    if (!doc || !spot_ || !dbm || doc->IsCardDirty()) return false;
    // The sheet starts from the row as stored now: the card may have been saved since it was shown,
    // and the spot object taken then would write the older values back.
    const com::Ptr<com::IDispatch> spot = FindSpot(doc->GetSpotType(), doc->GetCardID());
    if (!spot) return false;
    spot_ = spot.query<com::IPropertyBag>();
    // A change the database does not take opens the sheet again on what the user typed, until it is
    // stored or the user cancels; the card then shows the row as stored.
    bool refused = false;
    for (;;) {
        if (!com::call(spot.get(), S::DoPropertySheet, int32_t{0}).toBool()) {
            if (refused) NavigateToCard();
            return false;
        }
        // The engine passes over a row it may not edit without a word: the refusal is said here.
        if (doc->IsReadOnly() || !com::call(dbm.get(), E::CanEdit, com::Variant(spot)).toBool()) {
            NavigateToCard();
            ui::messageBox(doc->IsReadOnly() ? DatabaseNotEditableMessage(dbm.get()) : kDatabaseNotEditableMessage,
                           ui::Buttons::Ok, ui::Icon::Warning);
            return false;
        }
        const com::Ptr<com::IDispatch> spots[] = {spot};
        if (com::call(dbm.get(), E::UpdateSpotObject, com::dispatchArray(spots)).toBool()) break;
        refused = true;
        ui::messageBox(SpotChangeNotStoredMessage(spot.get(), dbm.get()), ui::Buttons::Ok, ui::Icon::Warning);
    }
    // The engine began its undo step for the change as it stored it; a new step now would drop the
    // way back, so the change stays the one that 元に戻す takes back.
    NavigateToCard();
    return true;
}

// ---- print settings

void CTorvekCardView::LoadPrintSettings() {
    CTorvekCardDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->SetPaperSize(static_cast<int16_t>(profile::GetProfileInt(kCardSettingsSection, kPaperSizeEntry, 9)));
    doc->SetOrientation(static_cast<int16_t>(profile::GetProfileInt(kCardSettingsSection, kOrientationEntry, 1)));
    doc->SetNotPrintPicture(profile::GetProfileInt(kCardSettingsSection, kNotPrintPictureEntry, 1));
    doc->SetNotPrintPaint(profile::GetProfileInt(kCardSettingsSection, kNotPrintPaintEntry, 1));
    std::array<int32_t, 4> margins{};
    for (size_t i = 0; i < margins.size(); ++i)
        margins[i] = profile::GetProfileInt(kCardSettingsSection, kMarginEntries[i].entry, kMarginEntries[i].fallback);
    doc->SetMargins(margins);
    std::array<std::string, 3> headers, footers;
    for (size_t i = 0; i < 3; ++i) {
        headers[i] = profile::GetProfileString(kCardSettingsSection, kHeaderEntries[i].entry, kHeaderEntries[i].fallback);
        footers[i] = profile::GetProfileString(kCardSettingsSection, kFooterEntries[i].entry, kFooterEntries[i].fallback);
    }
    doc->SetHeaders(headers);
    doc->SetFooters(footers);
}

void CTorvekCardView::SavePrintSettings() {
    const CTorvekCardDoc* doc = GetDocument();
    if (!doc)
        return;
    profile::WriteProfileInt(kCardSettingsSection, kPaperSizeEntry, doc->GetPaperSize());
    profile::WriteProfileInt(kCardSettingsSection, kOrientationEntry, doc->GetOrientation());
    profile::WriteProfileInt(kCardSettingsSection, kNotPrintPictureEntry, doc->GetNotPrintPicture());
    profile::WriteProfileInt(kCardSettingsSection, kNotPrintPaintEntry, doc->GetNotPrintPaint());
    for (size_t i = 0; i < 4; ++i)
        profile::WriteProfileInt(kCardSettingsSection, kMarginEntries[i].entry, doc->GetMargins()[i]);
    for (size_t i = 0; i < 3; ++i) {
        profile::WriteProfileString(kCardSettingsSection, kHeaderEntries[i].entry, doc->GetHeaders()[i]);
        profile::WriteProfileString(kCardSettingsSection, kFooterEntries[i].entry, doc->GetFooters()[i]);
    }
}

void CTorvekCardView::OnFilePageSetup() {
    CTorvekCardDoc* doc = GetDocument();
    if (!doc)
        return;
    CCardPageSetupDialog dialog(this);
    dialog.SetPaperSize(doc->GetPaperSize());
    dialog.SetOrientation(doc->GetOrientation());
    dialog.SetDefaultSource(doc->GetPaperSource());
    // The dialog works in hundredths of a millimetre, the document in tenths.
    const std::array<int32_t, 4>& m = doc->GetMargins();
    dialog.SetMarginRect({m[0] * 10, m[1] * 10, m[2] * 10, m[3] * 10});
    dialog.m_noBackground = doc->GetNotPrintPicture();
    dialog.m_noFill = doc->GetNotPrintPaint();
    const auto& headers = doc->GetHeaders();
    const auto& footers = doc->GetFooters();
    dialog.m_headerLeft = headers[0];
    dialog.m_headerCenter = headers[1];
    dialog.m_headerRight = headers[2];
    dialog.m_footerLeft = footers[0];
    dialog.m_footerCenter = footers[1];
    dialog.m_footerRight = footers[2];
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    doc->SetPaperSize(dialog.GetPaperSize());
    doc->SetOrientation(dialog.GetOrientation());
    doc->SetPaperSource(dialog.GetDefaultSource());
    MarginRect margins;
    dialog.GetMarginRect(margins);
    doc->SetMargins({margins.left / 10, margins.top / 10, margins.right / 10, margins.bottom / 10});
    doc->SetNotPrintPicture(dialog.m_noBackground);
    doc->SetNotPrintPaint(dialog.m_noFill);
    doc->SetHeaders({dialog.m_headerLeft, dialog.m_headerCenter, dialog.m_headerRight});
    doc->SetFooters({dialog.m_footerLeft, dialog.m_footerCenter, dialog.m_footerRight});
    ComputePageSize();
    SavePrintSettings();
}

// ---- the card library's hooks

void CTorvekCardView::OnSubclassContextMenu(QWidget*, cardkit::CPoint) {
    TrackResourceMenu(this, kCardMenuResourceId, 0, QCursor::pos(), HostWindow());
}

void CTorvekCardView::OnHyperLink(const std::string& url, const std::string& text) {
    if (ViewHost* host = Host()) host->Navigation().NavigateTo(url, text, 1);
}

// ---- commands

void CTorvekCardView::showSpotIn(int viewKind) {
    ViewHost* host = Host();
    if (host && spot_) host->Navigation().NavigateSpot(spot_.get(), viewKind, 1);
}

void CTorvekCardView::registerCommands() {
    onCommand(kCmdSpotUpdate, [this] { DoSpotUpdate(); });
    onUpdate(kCmdSpotUpdate, [this](docview::CommandUi& ui) { DoUpdateSpotUpdate(ui); });
    onCommand(kCmdOpenMap, [this] { showSpotIn(kViewKindMap); });
    onUpdate(kCmdOpenMap, [this](docview::CommandUi& ui) { ui.Enable(spot_ != nullptr); });
    onCommand(kCmdOpenWebPage, [this] { showSpotIn(kViewKindWeb); });
    onUpdate(kCmdOpenWebPage, [this](docview::CommandUi& ui) {
        const com::Ptr<com::IDispatch> spot = spot_ ? spot_.query<com::IDispatch>() : nullptr;
        ui.Enable(spot && !textOf(com::getProperty(spot.get(), S::URL)).empty());
    });
    onCommand(kCmdOpenCard, [] {});
    onUpdate(kCmdOpenCard, [](docview::CommandUi& ui) { ui.Enable(false); });
    onCommand(kCmdLockSpot, [this] {
        const CTorvekCardDoc* doc = GetDocument();
        if (!doc || doc->IsLock())
            return;
        SetSpotLock(true);
        NavigateToCard();
    });
    // The two commands are a pair of radio items that show the spot's state: the one marked is
    // offered too (choosing it changes nothing), as a radio item is. Locking waits for the edits to
    // be saved; a database opened for reading shows every card locked and takes neither.
    onUpdate(kCmdLockSpot, [this](docview::CommandUi& ui) {
        CTorvekCardDoc* doc = GetDocument();
        ui.SetRadio(doc && doc->IsLock());
        ui.Enable(spot_ && doc && !doc->IsCardDirty() && !doc->IsReadOnly());
    });
    onCommand(kCmdUnlockSpot, [this] {
        const CTorvekCardDoc* doc = GetDocument();
        if (!doc || !doc->IsLock())
            return;
        SetSpotLock(false);
        NavigateToCard();
    });
    onUpdate(kCmdUnlockSpot, [this](docview::CommandUi& ui) {
        CTorvekCardDoc* doc = GetDocument();
        ui.SetRadio(!doc || !doc->IsLock());
        ui.Enable(spot_ && doc && !doc->IsReadOnly());
    });
    onCommand(kCmdSpotProperties, [this] { EditSpotProperties(); });
    // The sheet stores the row at once, and a save of the card afterwards would write the card's
    // older values over it: not while the card holds edits of its own.
    onUpdate(kCmdSpotProperties, [this](docview::CommandUi& ui) {
        CTorvekCardDoc* doc = GetDocument();
        ui.Enable(spot_ != nullptr && !(doc && doc->IsCardDirty()));
    });
    onCommand(kCmdFormBox, [this] { OnSelectForm(); });
    onCommand(kCmdPageSetup, [this] { OnFilePageSetup(); });
}

}  // namespace torvek
