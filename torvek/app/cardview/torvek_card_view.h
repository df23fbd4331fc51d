#pragma once
// The main program's card view: the card library's document and view showing one spot or object
// record of the open user database on a card form. The view opens card links (the record's spot
// object, the form chosen for the record type, the card loaded, history and address box), keeps the
// form choice per record type and the print settings of cards in the profile, and offers the card
// commands and context menu. The frame shows it as its card kind and reaches it through its object
// (torvek_card_view_object.h).
#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "torvek/app/viewhost/view_automation.h"
#include "torvek/app/viewhost/view_host.h"
#include "torvek/app/viewhost/view_site.h"

#include "platform/com/unknown.h"

#include <cstdint>
#include <string>

namespace com {
struct IDispatch;
struct IPropertyBag;
}  // namespace com

namespace torvek {

class CTKUrl;
class CTorvekCardViewObject;

// The card view's commands.
inline constexpr unsigned kCmdSpotUpdate = 32942;
inline constexpr unsigned kCmdOpenCard = 32945;
inline constexpr unsigned kCmdOpenMap = 32946;
inline constexpr unsigned kCmdOpenWebPage = 32947;
inline constexpr unsigned kCmdLockSpot = 32948;
inline constexpr unsigned kCmdUnlockSpot = 32949;
inline constexpr unsigned kCmdSpotProperties = 32882;
// The card view's context menu ("カード").
inline constexpr int kCardMenuResourceId = 169;

// The profile of the card view: the form last chosen per record type and the print settings.
inline constexpr const char* kCardSettingsSection = "View.Card";
inline constexpr const char* kSpotFormEntry = "FstName";
inline constexpr const char* kObjectFormEntry = "FztName";

// What the program tells the tests that started it once a card link is shown ("card-shown <link>").
inline constexpr const char* kEventCardShown = "card-shown";

// ShowCard's answers: the frame shows its not-found page for every one but kCardShown.
inline constexpr uint32_t kCardShown = 0;
inline constexpr uint32_t kCardNotACardLink = 2;
inline constexpr uint32_t kCardNoDatabase = 3;
inline constexpr uint32_t kCardFormNotOpened = 4;
inline constexpr uint32_t kCardNoRecord = 5;

class CTorvekCardDoc : public cardkit::CTKCardDoc {};

class CTorvekCardView : public cardkit::CTKCardView, public CViewAutomation, public HostedView {
public:
    CTorvekCardView();
    ~CTorvekCardView() override;

    // The view's object of the object model (ITKView, IScrollWindow, ITKFormFile, IObjectWithSite).
    com::IUnknown* GetAutomationObject() override;
    CTorvekCardViewObject& Object() const;

    // Makes the frame show this view as its card kind, and registers the card menu.
    static void Register();

    CTorvekCardDoc* GetDocument() const;

    // ---- the site (the application object)
    // With a site: its application's database engine goes to the document; E_FAIL (nothing changed)
    // when the site is no application. Null drops the spot, the document's engine and the
    // application. A failing call of the application throws com::OleException.
    com::HRESULT SetSite(com::IUnknown* site);
    com::HRESULT GetSite(const com::IID& riid, void** out) const { return site_.Get(riid, out); }
    com::IUnknown* Site() const { return site_.Site(); }
    appservices::IApplication* Application() const { return site_.Application(); }

    // ---- the card shown
    // Opens a card link (kCardShown or the code naming the failure); the frame's busy indicator
    // runs until it returns. With addHistory the link goes into the frame's history titled with
    // the card's name.
    uint32_t ShowCard(const CTKUrl& url, bool addHistory);
    // The spot object of the record through the document's engine; null when no database is open
    // or there is no such record.
    com::Ptr<com::IDispatch> FindSpot(int16_t type, int32_t id);
    // The frame navigates to this card again, without history.
    void NavigateToCard();
    // The card's spot object; null while no card is shown.
    com::IPropertyBag* Spot() const { return spot_.get(); }
    // The spot's "Name" as text; empty without a spot.
    std::string LocationName() const;
    // The card link of the document's record.
    std::string LocationUrl() const;
    // The user database changed: a visible view shows the card again.
    void DatabaseRefresh();

    // ---- forms
    // The path of the form for the record type: the profile's choice, matched in the frame's form
    // box (filled with the forms of the type); empty when the type has no forms.
    std::string GetFormPath(int16_t type);
    // The form box's choice becomes the profile's for the card's record type; the card is shown
    // again.
    void OnSelectForm();

    // ---- lock
    // The spot's lock written through the engine; a refusal is shown and the spot's lock set back.
    // False when nothing was written.
    bool SetSpotLock(bool lock);

    // ---- the property sheet
    // The spot's property sheet over the row as stored; OK stores the change through the engine (the
    // engine's undo step) and the card shows it. A database opened for reading refuses it in words;
    // one that does not take it (a full disk) says so and opens the sheet again on what was typed.
    // Not while the card holds unsaved edits. True when a change was stored.
    bool EditSpotProperties();

    // ---- print settings
    void LoadPrintSettings();
    void SavePrintSettings();
    // The card page-setup dialog over the document's page settings; on OK they are taken and kept.
    void OnFilePageSetup();

    // ---- the card library's hooks
    void OnSubclassContextMenu(QWidget* window, cardkit::CPoint point) override;
    void OnHyperLink(const std::string& url, const std::string& text) override;

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    // A key the fields of a locked card did not take tells the user once per card shown why
    // nothing can be typed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void registerCommands();
    com::Ptr<com::IDispatch> engine() const;
    void showSpotIn(int viewKind);

    com::Ptr<com::IPropertyBag> spot_;
    ViewSite site_;
    com::Ptr<CTorvekCardViewObject> object_;
    bool created_ = false;
    bool lockTold_ = false;  // the card shown has said why it cannot be typed into
};

}  // namespace torvek
