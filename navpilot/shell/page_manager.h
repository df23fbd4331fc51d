#pragma once
// CPageManager: switches the program between its registered pages. It owns the page objects, knows
// the current page (the one whose window exists, inside the main frame's page pane) and keeps a back
// stack of the data each page left behind, so that going back or returning to a marked menu restores
// a page with its earlier state. Pages never switch themselves: they post page messages
// (page_message.h), which the main frame hands to OnPageMessage on the GUI thread.
//
// The back stack has no size limit: each entry stands for one page the user passed through, and
// GoBack or ReturnToMark cut it. Its bottom entry, pushed by the first switch when no page was
// current, is empty and so never a target.
//
// GUI thread only. A message box a failed switch shows runs a nested event loop, so page messages
// may arrive inside GoTo or BackTo; neither keeps a pointer into the back stack across such a call.
#include "navpilot/shell/page_message.h"
#include "navpilot/shell/page_transition_data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace navpilot {

class CPageView;

// The target that closes the current page and enters none (the main window closing).
inline constexpr const char* kNoPage = "NONENONENONE";
// The control ID every page window is created with.
inline constexpr int32_t kPageWindowId = 1234;

// Why ActivatePage failed.
enum ActivateError : int32_t {
    kActivateOk = 0,
    kActivateNoSuchPage = 1,
    kActivateRefused = 2,   // the page's OnEnterPage answered false
    kActivateNoWindow = 3,  // the page window could not be made
};

// The texts of a failed switch.
inline constexpr const char* kNoSuchPageText = "移動に失敗しました。\n%sのページがありません。\n";
inline constexpr const char* kRefusedText = "初期化に失敗し移動できません。";
inline constexpr const char* kNoWindowText = "メモリ不足で移動できません。";

class CPageManager {
public:
    CPageManager();
    CPageManager(const CPageManager&) = delete;
    CPageManager& operator=(const CPageManager&) = delete;
    // Stops every page's work (as Shutdown does, without closing the current page), then deletes
    // the pages and the back stack. Windows are left to their parent, except that a page deleted
    // with a window takes it down.
    virtual ~CPageManager();

    // For the program's end: closes the current page and stops every page's work. Each page's
    // running job is cancelled and what it waits on aborted (a route or directory search), every
    // page's before any is waited for, then each worker is joined. From then on the manager enters
    // no page and drops every page message, so the stopped jobs' reports reach no page.
    void Shutdown();
    bool IsShutDown() const { return shutDown_; }

    // The page pane: parent of every page window; its height is a new page window's height.
    void SetPageParent(QWidget* parent) { pageParent_ = parent; }
    QWidget* GetPageParent() const { return pageParent_; }
    // The event type of page messages; handed to every registered page.
    void SetPageMessage(int type);
    int GetPageMessage() const { return pageMessage_; }

    // Appends the page and makes this its manager; the manager owns it from then on. False (and
    // the caller keeps the page) for no page or when the list cannot grow.
    bool RegisterPage(CPageView* page);

    // Leaves the current page (its leave data preset with "SYSTEM.PAGENAME" and "SYSTEM.SKIPBACK" =
    // 1), closes it, pushes the leave data and enters target with data (the caller's; null enters
    // with an empty bag). A failure is shown in a message box and followed by GoBack, which thus
    // returns to the page that asked unless it asked to be passed over. kNoPage only closes and
    // pushes nothing. Always true.
    bool GoTo(std::string_view target, CPageTransitionData* data);
    void GoBack();        // BackTo("SYSTEM.SKIPBACK")
    void ReturnToMark();  // BackTo("SYSTEM.BACKMARK")
    // Closes the current page (no OnLeavePage) and enters the page of the newest back-stack entry
    // whose value under key is the integer 1, with that entry as its data; the entry and every newer
    // one are dropped. Nothing happens with fewer than two entries or no such entry. A failed entry
    // is not reported.
    void BackTo(std::string_view key);
    // Finds the first page registered under pageId (byte for byte), makes its window in the page
    // pane, enters it and sets the focus. False with *error set (kActivateNoSuchPage, ...).
    bool ActivatePage(std::string_view pageId, CPageTransitionData* data, int32_t* error);
    // OnClosePage of the current page, then its window goes; no page is current afterwards.
    void CloseCurrentPage();
    bool CanLeaveMode();

    // When the record's data holds "USER.MESSAGE" as an integer: *code is set, the record is
    // deleted and the answer is true. Otherwise false and the record is left as it was.
    bool GetUserMessage(std::unique_ptr<PageMessage>& record, int32_t* code);
    // Acts on a page message (kinds of page_message.h) and deletes its record. Reports of a job go
    // to the current page only when the job is that page's latest; others are dropped. Answers 0.
    int OnPageMessage(int32_t kind, std::unique_ptr<PageMessage> record);

    void ResizeCurrentPage(int32_t width, int32_t height);
    void UpdateCurrentPage();
    // Hands the current page a key press (OnKeyDown) and gives its window the focus.
    void ForwardKey(uint32_t key, uint32_t repeat, uint32_t scanCode);

    CPageView* GetCurrentPage() const { return current_; }
    // The first page registered under pageId, or null.
    CPageView* FindPage(std::string_view pageId) const;
    std::size_t GetPageCount() const { return pages_.size(); }
    CPageView* GetPage(std::size_t index) const { return pages_.at(index).get(); }
    // The back stack, oldest first.
    std::size_t GetBackStackSize() const { return backStack_.size(); }
    const CPageTransitionData& GetBackStackEntry(std::size_t index) const { return *backStack_.at(index); }
    const std::string& GetLastErrorText() const { return lastErrorText_; }

private:
    void setFocusOnEntry(CPageView& page);
    void reportPage(CPageView& page);
    void stopAllWork();

    QWidget* pageParent_ = nullptr;
    std::vector<std::unique_ptr<CPageView>> pages_;
    CPageView* current_ = nullptr;
    std::vector<std::unique_ptr<CPageTransitionData>> backStack_;
    std::string lastErrorText_;
    int pageMessage_ = kPageMessage;
    bool shutDown_ = false;
};

}  // namespace navpilot
