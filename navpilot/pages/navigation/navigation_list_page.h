#pragma once
// CNavigationListPage: a navigation page with a column of generated buttons (CButtonList) between
// three invisible markers of its template: where the buttons start, the size of one with the gap to
// the next, and where they end. The buttons are the page's own: made, drawn and destroyed through
// its button hooks, pressed as its commands 5000 to 5015, with its keys; the list takes page up and
// down, home, end and the arrows at its ends before the page does.
#include "navpilot/pages/navigation/navigation_common.h"

#include <cstdint>
#include <memory>
#include <set>

namespace navpilot {

inline constexpr int32_t kListStartMarkerId = 1056;
inline constexpr int32_t kListStepMarkerId = 1057;
inline constexpr int32_t kListEndMarkerId = 1058;
// △ and ▽ beside the list, on the pages whose template has them.
inline constexpr int32_t kScrollUpButtonId = 1005;
inline constexpr int32_t kScrollDownButtonId = 1006;
inline constexpr int32_t kFirstListCommand = 5000;
inline constexpr int32_t kLastListCommand = 5015;

class CNavigationListPage : public CNavigationCommon, public CButtonList {
public:
    CNavigationListPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    ~CNavigationListPage() override;

    // Destroys the buttons and their items.
    void OnClosePage() override;
    // Places as many buttons as now fit.
    void OnPageResized() override;
    bool FilterKey(QObject* target, QEvent* event) override;

    QAbstractButton* CreateButton(uint32_t* style) override;
    bool SetupButton(QAbstractButton* button) override;
    void DestroyButton(QAbstractButton* button) override;

protected:
    // Makes the 16 buttons at the size of the step marker; false when one cannot be made.
    bool CreateList();
    // After the items are in: lays the list out between the markers and makes the first list button
    // the control that has the focus once the entry is complete.
    void ShowList();
    // The list took a key (or the page resized it): △ and ▽, where the page has them, are enabled
    // while the list can move their way.
    virtual void OnListMoved();
    // Draws △ and ▽ as the arrows of the list pages (call on entry, when the template has them).
    void SetupScrollArrows();
    // △ (-1) or ▽ (1): moves the list by one and keeps the focus on the list button the user was on,
    // or on the first one in sight.
    void ScrollListBy(int32_t delta);
    // Takes the commands of △ and ▽; false for any other.
    bool OnScrollCommand(int32_t id);
    // The list button that last had the focus (null when none has, or it is gone).
    QAbstractButton* GetLastListFocus() const;

    // Destroys the buttons and their items.
    void clearList();

private:
    class ListWatcher;

    std::unique_ptr<ListWatcher> watcher_;
    // List buttons destroyed with the page window before the list let go of them.
    std::set<const QAbstractButton*> gone_;
};

}  // namespace navpilot
