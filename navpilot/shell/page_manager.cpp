#include "navpilot/shell/page_manager.h"

#include "navpilot/shell/key_message.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <new>
#include <utility>

namespace navpilot {

namespace {

// The page's child windows in tab order (the template's order, then what the page added itself).
std::vector<QWidget*> childWindowsOf(const CPageView& page) {
    std::vector<QWidget*> out;
    QWidget* surface = page.GetSurface();
    if (!surface) return out;
    for (QObject* child : surface->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) out.push_back(w);
    return out;
}

// Makes button the page's one default push button (null: none changes).
void makeDefaultButton(const std::vector<QWidget*>& children, QWidget* button) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push) return;
    for (QWidget* w : children)
        if (auto* other = qobject_cast<QPushButton*>(w); other && other != push) other->setDefault(false);
    push->setDefault(true);
}

void giveFocus(QWidget* w) {
    if (w) w->setFocus(Qt::OtherFocusReason);
}

std::string noSuchPageText(std::string_view target) {
    // Put together from the pieces around "%s": GCC 12 takes a replace in place for an
    // out-of-bounds copy.
    const std::string_view format = kNoSuchPageText;
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    std::string text(format.substr(0, at));
    text += target;
    text += format.substr(at + 2);
    return text;
}

}  // namespace

CPageManager::CPageManager() = default;

CPageManager::~CPageManager() {
    current_ = nullptr;
    // No job may run on a page being deleted; the derived pages still exist here.
    stopAllWork();
    pages_.clear();
    backStack_.clear();
}

void CPageManager::Shutdown() {
    CloseCurrentPage();
    shutDown_ = true;
    stopAllWork();
}

// Every search is asked to stop before any is waited for: closing takes as long as the slowest
// engine needs to notice its abort, not the sum of them.
void CPageManager::stopAllWork() {
    for (auto& page : pages_) page->RequestStopWork();
    for (auto& page : pages_) page->WaitForWork();
}

void CPageManager::SetPageMessage(int type) {
    pageMessage_ = type;
    for (auto& page : pages_) page->SetPageManager(this, pageMessage_);
}

bool CPageManager::RegisterPage(CPageView* page) {
    if (!page) return false;
    try {
        pages_.emplace_back(page);
    } catch (const std::bad_alloc&) { return false; }
    page->SetPageManager(this, pageMessage_);
    return true;
}

CPageView* CPageManager::FindPage(std::string_view pageId) const {
    for (const auto& page : pages_)
        if (page->GetPageId() == pageId) return page.get();
    return nullptr;
}

bool CPageManager::ActivatePage(std::string_view pageId, CPageTransitionData* data, int32_t* error) {
    int32_t unused = kActivateOk;
    if (!error) error = &unused;
    *error = kActivateOk;
    CPageView* page = FindPage(pageId);
    if (!page) {
        *error = kActivateNoSuchPage;
        return false;
    }
    lastErrorText_.clear();
    page->SetInitialControl(-1);

    // The window starts zero pixels wide; the relayout after the switch gives it the pane's size.
    const int32_t height = pageParent_ ? pageParent_->frameGeometry().height() : 0;
    bool created = false;
    try {
        created = page->CreatePage(pageParent_, PageRect{0, 0, 0, height}, kPageWindowId);
    } catch (const std::bad_alloc&) { page->DestroyPage(); }
    if (!created) {
        *error = kActivateNoWindow;
        return false;
    }

    CPageTransitionData empty;
    if (!page->OnEnterPage(data ? data : &empty)) {
        *error = kActivateRefused;
        lastErrorText_ = page->GetErrorText();
        page->DestroyPage();
        return false;
    }
    current_ = page;
    setFocusOnEntry(*page);
    if (ui::testReportAsked()) reportPage(*page);
    return true;
}

// For the tests that drive the program (platform/ui/test_report.h): the page entered and each shown
// control of its template where it is on the screen, once the switch has laid it out, in one line:
//   page <ID> | <control id> <x> <y> <w> <h> <text> | ...
void CPageManager::reportPage(CPageView& page) {
    QWidget* window = page.GetWindow();
    if (!window) return;
    QTimer::singleShot(0, window, [this, &page, window] {
        if (current_ != &page || page.GetWindow() != window) return;
        std::string line = "page " + page.GetPageId();
        for (const PageItem& item : page.GetTemplate().items) {
            QWidget* w = page.GetItem(item.id);
            if (!w || !w->isVisible()) continue;
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            line += " | " + std::to_string(item.id) + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                    " " + std::to_string(w->width()) + " " + std::to_string(w->height()) + " " +
                    page.GetItemText(item.id);
        }
        ui::reportTestEvent(line);
    });
}

// The dialog rules: the default push button is the page's initial control, or with none the first
// button when the page asks for a default button; the focus goes to that control when the page asks
// for a default button, else to the first child.
void CPageManager::setFocusOnEntry(CPageView& page) {
    const std::vector<QWidget*> children = childWindowsOf(page);
    QWidget* firstChild = children.empty() ? nullptr : children.front();
    QWidget* firstButton = nullptr;
    for (QWidget* w : children)
        if (qobject_cast<QAbstractButton*>(w)) {
            firstButton = w;
            break;
        }
    const bool wantsDefault = page.GetDefaultButtonFlag();
    if (page.GetInitialControl() == -1) {
        if (wantsDefault && firstButton) {
            makeDefaultButton(children, firstButton);
            giveFocus(firstButton);
        } else {
            giveFocus(firstChild);
        }
        return;
    }
    QWidget* initial = page.GetItem(page.GetInitialControl());
    makeDefaultButton(children, initial);
    giveFocus(wantsDefault && initial ? initial : firstChild);
}

void CPageManager::CloseCurrentPage() {
    CPageView* page = std::exchange(current_, nullptr);
    if (!page) return;
    page->OnClosePage();
    page->DestroyPage();
}

bool CPageManager::GoTo(std::string_view target, CPageTransitionData* data) {
    if (shutDown_) return true;
    auto leave = std::make_unique<CPageTransitionData>();
    if (current_) {
        leave->SetString(keys::kPageName, current_->GetPageId());
        leave->SetLong(keys::kSkipBack, 1);
        current_->OnLeavePage(leave.get());
    }
    CloseCurrentPage();
    if (target == kNoPage) return true;

    // The leave data goes on the stack before the target is tried: when the target fails, GoBack
    // then returns to the page that asked (or past it, when it asked to be passed over), not to the
    // page before it.
    backStack_.push_back(std::move(leave));
    int32_t error = kActivateOk;
    if (!ActivatePage(target, data, &error)) {
        std::string text;
        switch (error) {
        case kActivateNoSuchPage: text = noSuchPageText(target); break;
        case kActivateRefused: text = lastErrorText_.empty() ? std::string(kRefusedText) : lastErrorText_; break;
        default: text = kNoWindowText; break;
        }
        ui::messageBox(text, ui::Buttons::Ok);
        GoBack();
    }
    return true;
}

void CPageManager::GoBack() { BackTo(keys::kSkipBack); }
void CPageManager::ReturnToMark() { BackTo(keys::kBackMark); }

void CPageManager::BackTo(std::string_view key) {
    if (shutDown_ || backStack_.size() < 2) return;
    std::size_t found = backStack_.size();
    while (found-- > 0) {
        const CPageTransitionData& entry = *backStack_[found];
        if (entry.Has(key) && entry.GetLong(key) == 1) break;
    }
    if (found == static_cast<std::size_t>(-1)) return;

    // The found entry and the newer ones leave the stack before the page is entered, so whatever a
    // nested event loop does to the stack meanwhile cannot pull the entry from under the page.
    std::vector<std::unique_ptr<CPageTransitionData>> dropped(
        std::make_move_iterator(backStack_.begin() + static_cast<std::ptrdiff_t>(found)),
        std::make_move_iterator(backStack_.end()));
    backStack_.resize(found);
    CPageTransitionData& entry = *dropped.front();
    const std::string pageId = entry.GetString(keys::kPageName);
    CloseCurrentPage();
    int32_t error = kActivateOk;
    ActivatePage(pageId, &entry, &error);
}

bool CPageManager::CanLeaveMode() { return current_ ? current_->CanLeaveMode() : true; }

bool CPageManager::GetUserMessage(std::unique_ptr<PageMessage>& record, int32_t* code) {
    if (!record) return false;
    if (record->data.GetValue(keys::kUserMessage).type() != com::VT_I4) return false;
    if (code) *code = record->data.GetLong(keys::kUserMessage);
    record.reset();
    return true;
}

int CPageManager::OnPageMessage(int32_t kind, std::unique_ptr<PageMessage> record) {
    if (!record || shutDown_) return 0;
    switch (kind) {
    case kPageGoBack: GoBack(); break;
    case kPageGoTo: GoTo(record->target, &record->data); break;
    case kPageReturnToMark: ReturnToMark(); break;
    case kPageWorkDone:
    case kPageWorkCanceled:
        // A report of a page left since, or of a job the page has replaced, is stale.
        if (current_ && record->token.page == current_ && current_->IsLatestWork(record->token)) {
            if (kind == kPageWorkDone) current_->OnWorkDone();
            else current_->OnWorkCanceled();
        }
        break;
    default: break;  // user messages are the frame's; other kinds mean nothing
    }
    return 0;
}

void CPageManager::ResizeCurrentPage(int32_t width, int32_t height) {
    if (!current_) return;
    current_->MovePage(0, 0, width, height);
    current_->OnPageResized();
}

void CPageManager::UpdateCurrentPage() {
    if (current_) current_->OnUpdatePage();
}

void CPageManager::ForwardKey(uint32_t key, uint32_t repeat, uint32_t scanCode) {
    if (!current_) return;
    current_->OnKeyDown(PageKeyMessage{WM_KEYDOWN, key, (repeat & 0xFFFFu) | (scanCode << 16)});
    // A message box the page showed for the key may have let a page switch through.
    if (current_)
        if (QWidget* window = current_->GetWindow()) window->setFocus(Qt::OtherFocusReason);
}

}  // namespace navpilot
