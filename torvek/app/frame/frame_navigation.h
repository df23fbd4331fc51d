#pragma once
// The frame's navigation: which view a link goes to and what goes to the desktop instead, the back
// and forward history with its commands, the start, home and last-position pages, the error pages,
// a link handed over by a second start, and the address list. The frame owns one for its whole life
// and hands it out (CMainFrame::Navigation); the views reach it as their host's ViewNavigation.
#include "torvek/app/frame/history_list.h"
#include "torvek/app/viewhost/view_host.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QMenu;

namespace com {
struct IUnknown;
}  // namespace com

namespace torvek {

class CMainFrame;
class CTKUrl;

class FrameNavigation : public ViewNavigation {
public:
    explicit FrameNavigation(CMainFrame& frame) : frame_(frame) {}
    FrameNavigation(const FrameNavigation&) = delete;
    FrameNavigation& operator=(const FrameNavigation&) = delete;

    // Back, Forward, Go > Map and the three history menus' ranges, bound on the frame.
    void RegisterCommands();

    // Shows the link in the view of its kind; false when it went elsewhere (the desktop, an error
    // page) or was refused. A map link with a malformed or out-of-range value is refused before
    // anything changes, its message shown on the event loop's next turn (so a second start that
    // handed it over is answered first). A failing call of a view or a spot's bag throws
    // com::OleException.
    bool Navigate(const CTKUrl* url, int addHistory) override;
    bool NavigateTo(const std::string& url, const std::optional<std::string>& title, int addHistory) override;
    // A spot's place in the view kind asked for (-1: the current kind), falling back to the kinds
    // that can show it.
    bool NavigateSpot(com::IUnknown* spot, int viewKind, int addHistory) override;
    void AddToHistory(const CTKUrl& url) override;
    // The not-found page (codes 2 to 5) or the error page, without history; code 0 does nothing.
    bool ShowErrorPage(uint32_t code);
    // A link handed over by a second start: the bytes up to the first zero, with history.
    bool OnCopyData(std::span<const uint8_t> data);
    void ShowInitialPage();
    bool GoStartPage();
    bool GoHome();
    bool GoLastPosition();
    bool GoBack();
    bool GoForward();
    // A history menu item's command (the back, forward and full-history ranges).
    bool GoHistory(unsigned id);
    CHistoryList& History() { return history_; }
    const CHistoryList& History() const { return history_; }
    // Refills a history menu from its placeholder on (base 32854 mode 1, 32866 mode 2, 32959 mode 0).
    void FillHistoryMenu(QMenu* menu, unsigned baseId, int mode) const;

    // The address list: leading blanks dropped; a blank text changes nothing. Appended to the list
    // unless an entry equals it without regard to case.
    void SetAddressText(const std::string& text, bool addToList = true) override;
    void OnAddressGo();
    const std::string& AddressText() const { return addressText_; }
    void SetAddressEditText(const std::string& text) { addressText_ = text; }
    const std::vector<std::string>& AddressList() const { return addressList_; }

    // Set until the first navigation has run: the place shown before it is not recorded.
    bool IsFirstNavigation() const { return firstNavigation_; }
    void SetFirstNavigation(bool first) { firstNavigation_ = first; }

private:
    bool PreNavigate(const CTKUrl& url);
    bool OpenOnDesktop(const std::string& text, bool ask);
    // Goes to the entry `step` makes current: a page that is not left (the user keeps a changed
    // card, or its save fails) stays the current entry, so the next step starts from it again.
    bool GoToHistoryEntry(const std::function<std::optional<CTKUrl>()>& step);

    CMainFrame& frame_;
    CHistoryList history_;
    std::string addressText_;
    std::vector<std::string> addressList_;
    bool showingErrorPage_ = false;
    // The error page last shown for an address that failed: when its view reports it as the new
    // address, the address box keeps the one that failed (what the user typed) instead.
    std::string errorPage_;
    bool firstNavigation_ = true;
    // Set by a navigation that left the page shown as it was, before anything was recorded.
    bool pageKept_ = false;
};

}  // namespace torvek
