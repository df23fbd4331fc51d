#pragma once
// The program's four modes (navigation, route, record, configuration), each a family of pages with
// a root page, and the list that knows which one is current. A mode is entered by going to its root
// page and left only when the current page allows it; leaving tidies what the mode's pages may have
// left on the map. GUI thread only.
#include <cstdint>
#include <vector>

namespace navpilot {

class CPageSite;
class RouteEditState;

// The root pages of the modes.
inline constexpr const char* kNavigationRootPage = "NAVIGATION0";
inline constexpr const char* kRouteRootPage = "ROUTE0";
inline constexpr const char* kRecordRootPage = "RECORD0";
inline constexpr const char* kConfigurationRootPage = "CONFIGURATION0";

// Reaches everything through the site; the frame controller owns the commands and what the site
// names.
class CModeCommand {
public:
    explicit CModeCommand(CPageSite& site) : site_(site) {}
    CModeCommand(const CModeCommand&) = delete;
    CModeCommand& operator=(const CModeCommand&) = delete;
    virtual ~CModeCommand() = default;

    // Goes to the mode's root page (with empty transition data); true when the page was reached.
    virtual bool Enter() = 0;
    // False, with nothing done, when the current page refuses to be left; otherwise tidies up for
    // the next mode.
    virtual bool Leave() = 0;

protected:
    bool GoToRoot(const char* pageId);
    // The page manager's answer whether the current page may be left.
    bool PageAllowsLeaving();
    void RefreshMap();
    void ShowGuidedRoute();

    CPageSite& site_;
};

class CNavigationMode : public CModeCommand {
public:
    using CModeCommand::CModeCommand;
    bool Enter() override;
    bool Leave() override;
};

class CRouteMode : public CModeCommand {
public:
    // The route-edit state is borrowed (the frame controller's).
    CRouteMode(CPageSite& site, RouteEditState& routeEdit) : CModeCommand(site), routeEdit_(routeEdit) {}
    bool Enter() override;
    bool Leave() override;

private:
    RouteEditState& routeEdit_;
};

class CRecordMode : public CModeCommand {
public:
    using CModeCommand::CModeCommand;
    bool Enter() override;
    bool Leave() override;
};

class CConfigurationMode : public CModeCommand {
public:
    using CModeCommand::CModeCommand;
    bool Enter() override;
    bool Leave() override;
};

// The modes in the order they were added, and the current one. The commands are borrowed.
class CModeList {
public:
    CModeList() = default;
    CModeList(const CModeList&) = delete;
    CModeList& operator=(const CModeList&) = delete;

    // The mode's index: its position in the list.
    int32_t Add(CModeCommand* mode);
    // 0 (the first mode's) while no mode is current.
    int32_t GetCurrentIndex() const;
    // Leaves the current mode and enters the one at index. A refused leave changes nothing; a
    // refused entry enters the previous mode again and keeps it current. Switching to the current
    // mode leaves and enters it again (back to its root page). An index Add never gave answers
    // false and changes nothing.
    bool SwitchTo(int32_t index);
    // Lets the current mode tidy up while the map still exists; it stays current.
    void LeaveCurrent();

    CModeCommand* GetCurrent() const { return current_; }
    int32_t GetCount() const { return static_cast<int32_t>(modes_.size()); }

private:
    CModeCommand* current_ = nullptr;
    std::vector<CModeCommand*> modes_;
};

}  // namespace navpilot
