#pragma once
// CPageView: the base of every touch page. A page object lives for the whole run; its window (a
// scroll area whose surface holds the controls at absolute positions) exists only while the page is
// current: CreatePage builds it from the page's template, DestroyPage takes it down. The base gives
// each page a layout table (page_layout.h) that stretches the controls when the pane is larger than
// the design size, one worker thread for long jobs, and a background (plain, bitmap or picture).
// Pages talk to the frame only by posting page messages (page_message.h) to their owner.
//
// Threads: everything runs on the GUI thread except DoWork, which runs on the page's worker. The
// worker shares with the GUI thread only its job records, guarded by the work mutex: each job's
// cancel flag is atomic and set to false by StartWork before the worker can see the job, so a
// cancel right after StartWork is never lost. One job runs at a time per page; a StartWork while a
// job runs is queued. Every report carries its job's token (page_message.h). Before a page object
// is deleted its owner calls StopWork, so no job runs on a deleted page. A job that waits on another
// component (a search of the route engine or of a directory) is not held up by its cancel flag alone:
// the page's AbortWork stops that wait, and StopWork calls it before it waits for the worker.
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_message.h"
#include "navpilot/shell/page_template.h"
#include "navpilot/shell/page_transition_data.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QImage;
class QObject;
class QPainter;
class QWidget;

namespace control {
class ControlSite;
}

namespace navpilot {

class CLoadedPicture;
class CPageManager;

// The background kinds.
inline constexpr int32_t kBackgroundNone = 0;
inline constexpr int32_t kBackgroundBitmap = 1;
inline constexpr int32_t kBackgroundPicture = 2;

class CPageView {
public:
    // owner receives the page messages (the main frame's receiver).
    CPageView(std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only: named "default constructor", without an owner.
    CPageView();
    CPageView(const CPageView&) = delete;
    CPageView& operator=(const CPageView&) = delete;
    // Takes the window down and stops the worker; a page with a job should have been stopped by its
    // owner first (StopWork), while the derived page still exists.
    virtual ~CPageView();

    const std::string& GetPageId() const { return pageId_; }
    const PageTemplate& GetTemplate() const { return template_; }
    QObject* GetOwner() const { return owner_; }
    // The page manager that registered the page and the event type of its page messages.
    void SetPageManager(CPageManager* manager, int pageMessage = kPageMessage);
    CPageManager* GetPageManager() const { return manager_; }

    // ---- the page's operations, called by the page manager (DoWork on the worker thread)
    // Builds the window in parent at rect from the template: records every control's rectangle and
    // the design size (kPageRecordId), makes every button through CreateButton and SetupButton.
    // False when a control cannot be made or a button hook refuses; the window is then taken down.
    virtual bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId);
    virtual bool OnEnterPage(CPageTransitionData* incoming);
    virtual void OnLeavePage(CPageTransitionData* outgoing);
    virtual void OnClosePage();
    virtual void OnPageResized();
    virtual void OnUpdatePage();
    virtual bool CanLeaveMode();
    virtual void DoWork();
    virtual void OnWorkDone();
    virtual void OnWorkCanceled();
    // GUI thread, once the running job's cancel flag is set: ends soon whatever that job waits on
    // outside the page (aborts the engine's or the directory's search), so that the worker can be
    // waited for. The default has nothing to stop.
    virtual void AbortWork();
    // A key the frame hands on to the current page (WM_KEYDOWN: the virtual key and the key data
    // word, repeat count in the low 16 bits and the scan code from bit 16).
    virtual void OnKeyDown(const PageKeyMessage& key);
    // A new button for a "Button" item (a plain push button); the style word may be changed by
    // families that draw their buttons, and is then the button's style. The page owns the button
    // until DestroyButton.
    virtual QAbstractButton* CreateButton(uint32_t* style);
    virtual bool SetupButton(QAbstractButton* button);
    virtual void DestroyButton(QAbstractButton* button);

    // Destroys the page window, then: cancels the job, gives every button to DestroyButton and
    // forgets the layout rules and recorded rectangles (maximum sizes and the background stay).
    // A window destroyed with its parent takes the same step.
    void DestroyPage();
    QWidget* GetWindow() const;   // the page window; null while the page has none
    QWidget* GetSurface() const;  // the scrolled surface the controls live on
    QWidget* GetItem(int32_t id) const;
    control::ControlSite* GetControlSite(int32_t id) const;
    // The buttons CreatePage made, in template order (those still alive).
    std::vector<QAbstractButton*> GetButtons() const;

    // ---- radio groups
    // The group a radio button marked kItemGroup starts: it and the radio buttons after it in the
    // template, up to the next one so marked (other items in between are passed over). Each group is
    // exclusive on its own; a button's id in it is its index. Null when firstId starts no group.
    QButtonGroup* GetRadioGroup(int32_t firstId) const;
    // The index of the checked button; -1 when none is checked or there is no such group.
    int32_t GetRadioSelection(int32_t firstId) const;
    // Checks the button at index; an index outside the group leaves every button unchecked.
    void SetRadioSelection(int32_t firstId, int32_t index);

    // ---- page messages to the owner
    // Kind 1 with the target and a copy of the data.
    void GoToPage(std::string_view target, const CPageTransitionData& data);
    void GoBack();        // kind 0
    void ReturnToMark();  // kind 2
    // Kind 3, its data "USER.MESSAGE" = code.
    void PostUserMessage(int32_t code);

    // ---- work
    // Starts a job (DoWork on a worker thread), or queues it behind the running one.
    void StartWork();
    // Cancels the running job and the queued ones; each still reports, as cancelled.
    void CancelWork();
    // For DoWork: whether its job was cancelled.
    bool IsWorkCanceled() const;
    // Whether the report's job is this page's most recently started one.
    bool IsLatestWork(const WorkToken& token) const;
    bool IsWorkRunning() const;
    // Waits until every started job has ended (its report posted).
    void WaitForWork();
    // Cancels the running job, drops the queued ones unreported and aborts what the running job
    // waits on (AbortWork), without waiting: the page manager asks every page before it waits for
    // any, so their searches wind down together.
    void RequestStopWork();
    // RequestStopWork, then waits for the worker: called before the page object goes.
    void StopWork();

    // ---- layout
    // A rule for a control the window lacks is reported ("アイテムが無い:%d") and kept all the same.
    void AddLayoutRule(int32_t control, int32_t edge, int32_t reference, int32_t mode);
    // One rule per control (a -1 ends the list early).
    void AddLayoutRules(int32_t reference, int32_t mode, int32_t edge, std::initializer_list<int32_t> controls);
    void LayoutBelow(int32_t anchor);
    // The editors of the recorded rectangles (each makes the record when there is none).
    void MoveItemOrigin(int32_t id, int32_t x, int32_t y);
    void SetItemRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    void ResizeItem(int32_t id, int32_t left, int32_t top);
    void SetItemExtent(int32_t id, int32_t width, int32_t height);
    // Moves the window in its parent, then lays the controls out for width × height.
    void MovePage(int32_t x, int32_t y, int32_t width, int32_t height);
    void ApplyLayout(int32_t width, int32_t height);
    // The control's rectangle relative to the page window; false for an unknown control.
    bool GetItemRect(int32_t id, PageRect* rect) const;
    const std::map<int32_t, PageRect>& GetRecordedRects() const { return recorded_; }
    const std::vector<LayoutRule>& GetLayoutRules() const { return rules_; }
    const std::map<int32_t, PageExtent>& GetMaximumSizes() const { return maximumSizes_; }

    // ---- background (both borrowed; null gives kind 0)
    void SetBackgroundBitmap(const QImage* bitmap);
    void SetBackgroundPicture(const CLoadedPicture* picture);
    int32_t GetBackgroundKind() const { return backgroundKind_; }

    // ---- texts and the rest of the page's state
    // Replaces every occurrence in the control's text; false when the control has no text.
    bool ReplaceItemText(int32_t id, std::string_view oldText, std::string_view newText);
    // Sets the text and repaints the page under the control at once.
    void SetItemTextRedraw(int32_t id, std::string_view text);
    std::string GetItemText(int32_t id) const;
    void SetErrorText(std::string text) { errorText_ = std::move(text); }
    const std::string& GetErrorText() const { return errorText_; }
    void SetInitialControl(int32_t id) { initialControl_ = id; }
    int32_t GetInitialControl() const { return initialControl_; }
    void SetDefaultButtonFlag(bool on) { defaultButtonFlag_ = on; }
    bool GetDefaultButtonFlag() const { return defaultButtonFlag_; }

private:
    class Surface;
    struct Window;
    struct Work;

    void post(int32_t kind, std::unique_ptr<PageMessage> record) const;
    void paintBackground(QPainter& painter, QWidget& surface) const;
    void runWorker();
    void makeRadioGroups();
    void afterDestroy();
    void windowLost();

    std::string pageId_;
    PageTemplate template_;
    QObject* owner_ = nullptr;
    CPageManager* manager_ = nullptr;
    int pageMessage_ = kPageMessage;

    std::map<int32_t, PageRect> recorded_;
    std::vector<LayoutRule> rules_;
    std::map<int32_t, PageExtent> maximumSizes_;
    int32_t backgroundKind_ = kBackgroundNone;
    const QImage* backgroundBitmap_ = nullptr;
    const CLoadedPicture* backgroundPicture_ = nullptr;
    std::string errorText_;
    int32_t initialControl_ = -1;
    bool defaultButtonFlag_ = false;

    std::unique_ptr<Window> window_;
    std::unique_ptr<Work> work_;
};

}  // namespace navpilot
