#pragma once
// What a view asks of the window that hosts it: the busy indicator, the status bar and title, the
// services the frame holds, and the window itself for menus and the command route; and, from the
// objects the host hands out, navigation with history and the address text (ViewNavigation) and
// the spots of the user database's band (ViewDatabases). The frame hands itself over to each view
// it makes (HostedView), so no view reaches for the process's frame; a view made without a host (a
// test's view on its own) goes without what the host would do.
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace appservices {
struct ICommonSettings;
struct ITorvekFolder;
}  // namespace appservices

namespace com {
struct IDispatch;
}  // namespace com

namespace docview {
class Frame;
}  // namespace docview

namespace torvek {

class CTKUrl;

// The kinds of view the frame switches between.
inline constexpr int kViewKindNone = -1;
inline constexpr int kViewKindCard = 0;
inline constexpr int kViewKindMap = 1;
inline constexpr int kViewKindWeb = 2;

// The host's navigation as a view drives it: where a link or a spot is shown, the history and the
// address box. The host keeps it for its whole life.
class ViewNavigation {
public:
    virtual ~ViewNavigation() = default;

    // Shows the link in the view of its kind; false when it went elsewhere or was refused.
    virtual bool Navigate(const CTKUrl* url, int addHistory) = 0;
    virtual bool NavigateTo(const std::string& url, const std::optional<std::string>& title, int addHistory) = 0;
    // A spot's place in the view kind asked for (-1: the current kind).
    virtual bool NavigateSpot(com::IUnknown* spot, int viewKind, int addHistory) = 0;
    virtual void AddToHistory(const CTKUrl& url) = 0;
    // The address box's text, added to its list unless told not to.
    virtual void SetAddressText(const std::string& text, bool addToList = true) = 0;
};

// What a view reads of the user database the host keeps open: the spots of the database band.
class ViewDatabases {
public:
    virtual ~ViewDatabases() = default;

    // 0 and an empty value without that band.
    virtual int32_t GetDatabaseBandSpotCount() const = 0;
    virtual com::Variant GetDatabaseBandSpots() const = 0;
    // At most count of them from position start; empty past the end, null while the band has not
    // read the part yet (ask again later). A band that reads no parts gives every spot at start 0.
    virtual com::Variant GetDatabaseBandSpotPart(int32_t start, int32_t count) const = 0;
};

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The host's navigation and user database, alive as long as the host.
    virtual ViewNavigation& Navigation() = 0;
    virtual ViewDatabases& Databases() = 0;

    // The busy indicator: started and stopped around work the user waits for; the throbber alone
    // plays for work that does not make the host busy.
    virtual void StartBusy() = 0;
    virtual void StopBusy() = 0;
    virtual void PlayThrobber(bool play) = 0;

    // The status bar's message and the window's title.
    virtual void SetMessageText(const std::string& text) = 0;
    virtual std::string GetMessageText() const = 0;
    virtual void UpdateFrameTitle() = 0;
    // The links bar follows the favourites' links folder.
    virtual void RebuildLinksBar() = 0;

    // The service objects and the database engine the host holds (null before it made them).
    virtual appservices::ICommonSettings* CommonSettings() const = 0;
    virtual appservices::ITorvekFolder* Folders() const = 0;
    virtual com::IDispatch* Engine() const = 0;
    // The home position (1/256 arc-second, scale denominator), then handed to the map control
    // module and the database engine.
    virtual void SetHomePosition(int32_t longitude, int32_t latitude, int32_t scale) = 0;
    virtual void SyncHomePosition() = 0;

    // The host's window: it owns the views' popup menus and routes their commands.
    virtual docview::Frame& HostWindow() = 0;
};

// A view the host is handed to when it is made; the view keeps it for its life.
class HostedView {
public:
    virtual ~HostedView() = default;
    void SetHost(ViewHost* host) { host_ = host; }
    // Null for a view made without a host.
    ViewHost* Host() const { return host_; }
    // The host's window; null without a host.
    docview::Frame* HostWindow() const { return host_ ? &host_->HostWindow() : nullptr; }

private:
    ViewHost* host_ = nullptr;
};

}  // namespace torvek
