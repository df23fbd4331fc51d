#include "navpilot/shell/page_view.h"

#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/control/control_site.h"
#include "platform/ui/message_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace navpilot {

namespace {

// A radio button whose text breaks onto the lines its rectangle has room for, as a static's does:
// some choices are longer than the page pane is wide.
class WrappingRadioButton : public QRadioButton {
public:
    // What the text needs at the button's width: its one line when that fits, else its lines.
    QSize sizeHint() const override {
        const QSize natural = QRadioButton::sizeHint();
        if (width() <= 0 || natural.width() <= width()) return natural;
        const QRect room = labelRect();
        const QRect need = fontMetrics().boundingRect(QRect(0, 0, room.width(), 0), Qt::TextWordWrap, text());
        return {width(), std::max(natural.height(), need.height() + height() - room.height())};
    }

protected:
    // A click anywhere in the button's rectangle chooses it, as on the page's own radio buttons: a
    // short choice ("ファイル") in a wide row otherwise takes only clicks on its few letters, and a
    // broken choice only clicks on its first line.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString label = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_RadioButton, option);
        style()->drawItemText(&painter, labelRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                              palette(), isEnabled(), label, QPalette::WindowText);
    }

private:
    QRect labelRect() const {
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    }
};

}  // namespace

// The scrolled surface of a page window: the controls' parent, painting the page's background.
class CPageView::Surface : public QWidget {
public:
    explicit Surface(const CPageView& page) : page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        page_.paintBackground(painter, *this);
    }

private:
    const CPageView& page_;
};

struct CPageView::Window {
    QPointer<QScrollArea> area;
    QPointer<Surface> surface;
    // Every control of the template by ID (the last of one ID wins); a hosted control that shows
    // no widget is here with a null widget.
    std::map<int32_t, QPointer<QWidget>> items;
    std::map<int32_t, std::unique_ptr<control::ControlSite>> sites;
    std::vector<QPointer<QAbstractButton>> buttons;
    // The radio groups by the ID of their first button (the groups belong to the surface).
    std::map<int32_t, QPointer<QButtonGroup>> radioGroups;
    QMetaObject::Connection lost;  // the window destroyed with its parent
};

struct CPageView::Work {
    struct Job {
        uint64_t number = 0;
        std::atomic<bool> canceled{false};
        QObject* owner = nullptr;
        int messageType = kPageMessage;
    };
    // Guards the job records and the thread's activity (not the thread object, which only the GUI
    // thread touches).
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<Job>> queued;
    std::shared_ptr<Job> running;  // the job DoWork is working on
    bool threadActive = false;     // the worker has jobs or has not yet left
    uint64_t lastJob = 0;          // the number of the newest StartWork
    std::thread thread;
};

namespace {

std::optional<QString> textOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    return std::nullopt;
}

bool setTextOf(QWidget* w, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
        return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
        return true;
    }
    return false;
}

Qt::Alignment alignmentOf(uint32_t style) {
    const Qt::Alignment vertical = Qt::AlignTop;
    if (style & kItemCenter) return Qt::AlignHCenter | vertical;
    if (style & kItemRight) return Qt::AlignRight | vertical;
    return Qt::AlignLeft | vertical;
}

// Statics and buttons show the page's background; the other controls fill with the window colour.
void setBackgroundOf(QWidget* w, bool transparent) {
    if (transparent) {
        w->setAutoFillBackground(false);
        return;
    }
    // The role, not today's colour: the control follows the window's colours from day to night.
    w->setBackgroundRole(QPalette::Base);
    w->setAutoFillBackground(true);
}

QRect qrectOf(const PageRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

CPageView::CPageView(std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : pageId_(std::move(pageId)), template_(std::move(pageTemplate)), owner_(owner), work_(std::make_unique<Work>()) {}

CPageView::CPageView() : CPageView("default constructor", PageTemplate{}, nullptr) {}

CPageView::~CPageView() {
    DestroyPage();
    StopWork();
}

void CPageView::SetPageManager(CPageManager* manager, int pageMessage) {
    manager_ = manager;
    pageMessage_ = pageMessage;
}

// ---- the default operations

bool CPageView::OnEnterPage(CPageTransitionData*) { return true; }
void CPageView::OnLeavePage(CPageTransitionData*) {}
void CPageView::OnClosePage() {}
void CPageView::OnPageResized() {}
void CPageView::OnUpdatePage() {}
bool CPageView::CanLeaveMode() { return true; }
void CPageView::DoWork() {}
void CPageView::OnWorkDone() {}
void CPageView::OnWorkCanceled() {}
void CPageView::AbortWork() {}
void CPageView::OnKeyDown(const PageKeyMessage&) {}
QAbstractButton* CPageView::CreateButton(uint32_t* style) {
    if (*style & kItemRadio) return new WrappingRadioButton;
    if (*style & kItemCheckBox) return new QCheckBox;
    return new QPushButton;
}
bool CPageView::SetupButton(QAbstractButton*) { return true; }
void CPageView::DestroyButton(QAbstractButton* button) { delete button; }

// ---- the window

bool CPageView::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (window_) DestroyPage();
    window_ = std::make_unique<Window>();
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString::fromStdString(pageId_));
    area->setProperty("controlId", controlId);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setFixedWidth(kScrollBarSize);
    area->horizontalScrollBar()->setFixedHeight(kScrollBarSize);
    auto* surface = new Surface(*this);
    surface->resize(template_.width, template_.height);
    area->setWidget(surface);
    area->setGeometry(qrectOf(rect));
    window_->area = area;
    window_->surface = surface;
    window_->lost = QObject::connect(area, &QObject::destroyed, [this] { windowLost(); });

    // The controls in z-order, with their design rectangles; then the page's own record.
    recorded_.clear();
    std::vector<std::pair<const PageItem*, QWidget*>> buttonItems;
    for (const PageItem& item : template_.items) {
        const QRect geometry(item.x, item.y, item.width, item.height);
        const QString text = QString::fromStdString(item.text);
        QWidget* widget = nullptr;
        switch (item.kind) {
        case PageItemKind::Static: {
            auto* label = new QLabel(text, surface);
            label->setAlignment(alignmentOf(item.style));
            // A static breaks its text at words onto the lines its rectangle has room for.
            label->setWordWrap(true);
            setBackgroundOf(label, true);
            widget = label;
            break;
        }
        case PageItemKind::Edit: {
            auto* edit = new QLineEdit(text, surface);
            edit->setAlignment(alignmentOf(item.style) & ~Qt::AlignTop);
            edit->setReadOnly(item.style & kItemReadOnly);
            setBackgroundOf(edit, false);
            widget = edit;
            break;
        }
        case PageItemKind::List: {
            auto* list = new QListWidget(surface);
            setBackgroundOf(list, false);
            widget = list;
            break;
        }
        case PageItemKind::ComboBox: {
            auto* box = new QComboBox(surface);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setEditText(text);
            setBackgroundOf(box, false);
            widget = box;
            break;
        }
        case PageItemKind::Progress: {
            auto* bar = new QProgressBar(surface);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        case PageItemKind::Button: {
            // Buttons are made by the page's hooks (below), in their place in the z-order.
            buttonItems.emplace_back(&item, nullptr);
            break;
        }
        case PageItemKind::Control: {
            std::unique_ptr<control::ControlSite> site;
            try {
                site = control::ControlSite::create(
                    item.text, surface, {.id = item.id, .rect = geometry, .visible = !(item.style & kItemHidden)});
            } catch (const std::exception&) {
                DestroyPage();
                return false;
            }
            widget = site->widget();
            window_->sites[item.id] = std::move(site);
            break;
        }
        }
        if (item.kind != PageItemKind::Button) {
            if (widget) {
                widget->setGeometry(geometry);
                widget->setEnabled(!(item.style & kItemDisabled));
                widget->setVisible(!(item.style & kItemHidden));
            }
            window_->items[item.id] = widget;
        }
        recorded_[item.id] = PageRect{item.x, item.y, item.x + item.width, item.y + item.height};
    }
    recorded_[kPageRecordId] = PageRect{0, 0, template_.width, template_.height};

    for (auto& [item, unused] : buttonItems) {
        uint32_t style = item->style;
        QAbstractButton* button = CreateButton(&style);
        if (!button) {
            DestroyPage();
            return false;
        }
        button->setParent(surface);
        button->setText(QString::fromStdString(item->text));
        button->setGeometry(item->x, item->y, item->width, item->height);
        button->setEnabled(!(item->style & kItemDisabled));
        if (auto* push = qobject_cast<QPushButton*>(button)) push->setDefault(item->style & kItemDefaultButton);
        setBackgroundOf(button, true);
        // The template's order is the z-order: a button goes below the controls that follow it.
        button->setVisible(!(item->style & kItemHidden));
        window_->items[item->id] = button;
        window_->buttons.emplace_back(button);
        if (!SetupButton(button)) {
            DestroyPage();
            return false;
        }
    }
    makeRadioGroups();
    // Restore the template's stacking: later items above earlier ones.
    for (const PageItem& item : template_.items) {
        auto it = window_->items.find(item.id);
        if (it != window_->items.end() && it->second) it->second->raise();
    }
    if (parent) area->show();
    return true;
}

void CPageView::DestroyPage() {
    if (!window_) return;
    std::unique_ptr<Window> window = std::move(window_);
    QObject::disconnect(window->lost);
    // Hosted controls close while their parent still stands.
    window->sites.clear();
    afterDestroy();
    for (auto& button : window->buttons)
        if (button) DestroyButton(button.data());
    delete window->area.data();
}

// The page window is going with its parent (the frame closing first). Its children still stand
// while it announces that, so the controls close and the buttons go back through DestroyButton as
// when the page takes its window down itself.
void CPageView::windowLost() {
    if (!window_) return;
    std::unique_ptr<Window> window = std::move(window_);
    window->sites.clear();
    afterDestroy();
    for (auto& button : window->buttons)
        if (button) DestroyButton(button.data());
}

// What follows the window's destruction: the job learns it was cancelled and the per-window tables
// go; the maximum sizes and the background stay for the next window.
void CPageView::afterDestroy() {
    CancelWork();
    rules_.clear();
    recorded_.clear();
}

QWidget* CPageView::GetWindow() const { return window_ ? window_->area.data() : nullptr; }
QWidget* CPageView::GetSurface() const { return window_ ? window_->surface.data() : nullptr; }

QWidget* CPageView::GetItem(int32_t id) const {
    if (!window_) return nullptr;
    auto it = window_->items.find(id);
    return it == window_->items.end() ? nullptr : it->second.data();
}

control::ControlSite* CPageView::GetControlSite(int32_t id) const {
    if (!window_) return nullptr;
    auto it = window_->sites.find(id);
    return it == window_->sites.end() ? nullptr : it->second.get();
}

std::vector<QAbstractButton*> CPageView::GetButtons() const {
    std::vector<QAbstractButton*> out;
    if (window_)
        for (const auto& b : window_->buttons)
            if (b) out.push_back(b.data());
    return out;
}

// ---- radio groups

void CPageView::makeRadioGroups() {
    // Without groups every radio button of the surface would exclude every other.
    QButtonGroup* group = nullptr;
    for (const PageItem& item : template_.items) {
        if (item.kind != PageItemKind::Button || !(item.style & kItemRadio)) continue;
        auto* button = qobject_cast<QAbstractButton*>(GetItem(item.id));
        if (!button) continue;
        if ((item.style & kItemGroup) || !group) {
            group = new QButtonGroup(window_->surface.data());
            window_->radioGroups[item.id] = group;
        }
        button->setCheckable(true);
        group->addButton(button, static_cast<int>(group->buttons().size()));
    }
}

QButtonGroup* CPageView::GetRadioGroup(int32_t firstId) const {
    if (!window_) return nullptr;
    auto it = window_->radioGroups.find(firstId);
    return it == window_->radioGroups.end() ? nullptr : it->second.data();
}

int32_t CPageView::GetRadioSelection(int32_t firstId) const {
    const QButtonGroup* group = GetRadioGroup(firstId);
    return group ? group->checkedId() : -1;
}

void CPageView::SetRadioSelection(int32_t firstId, int32_t index) {
    QButtonGroup* group = GetRadioGroup(firstId);
    if (!group) return;
    if (QAbstractButton* button = group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: it lets go only while it is not exclusive.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
}

// ---- page messages

void CPageView::post(int32_t kind, std::unique_ptr<PageMessage> record) const {
    // A page without an owner (made for dynamic creation) has nobody to ask.
    if (!owner_) return;
    QCoreApplication::postEvent(owner_, new PageMessageEvent(pageMessage_, kind, std::move(record)));
}

void CPageView::GoToPage(std::string_view target, const CPageTransitionData& data) {
    auto record = std::make_unique<PageMessage>();
    record->target = std::string(target);
    record->data.CopyFrom(data);
    post(kPageGoTo, std::move(record));
}

void CPageView::GoBack() { post(kPageGoBack, std::make_unique<PageMessage>()); }
void CPageView::ReturnToMark() { post(kPageReturnToMark, std::make_unique<PageMessage>()); }

void CPageView::PostUserMessage(int32_t code) {
    auto record = std::make_unique<PageMessage>();
    record->data.SetLong(keys::kUserMessage, code);
    post(kPageUserMessage, std::move(record));
}

// ---- work

void CPageView::StartWork() {
    auto job = std::make_shared<Work::Job>();
    job->owner = owner_;
    job->messageType = pageMessage_;
    job->canceled.store(false);
    std::unique_lock lock(work_->mutex);
    job->number = ++work_->lastJob;
    work_->queued.push_back(job);
    if (work_->threadActive) return;  // the running worker takes it when its job ends
    work_->threadActive = true;
    lock.unlock();
    // The previous worker has left its loop; only its thread remains to be collected.
    if (work_->thread.joinable()) work_->thread.join();
    try {
        work_->thread = std::thread([this] { runWorker(); });
    } catch (const std::system_error&) {
        // No thread: the job ends at once, as cancelled.
        lock.lock();
        work_->queued.clear();
        work_->threadActive = false;
        lock.unlock();
        auto record = std::make_unique<PageMessage>();
        record->token = WorkToken{this, job->number};
        post(kPageWorkCanceled, std::move(record));
    }
}

void CPageView::runWorker() {
    for (;;) {
        std::shared_ptr<Work::Job> job;
        {
            std::lock_guard lock(work_->mutex);
            if (work_->queued.empty()) {
                work_->running.reset();
                work_->threadActive = false;
                return;
            }
            job = work_->queued.front();
            work_->queued.pop_front();
            work_->running = job;
        }
        try {
            DoWork();
        } catch (...) {
            // A job that throws has ended; it reports like any other, through the job's end below.
        }
        auto record = std::make_unique<PageMessage>();
        record->token = WorkToken{this, job->number};
        const int32_t kind = job->canceled.load() ? kPageWorkCanceled : kPageWorkDone;
        if (job->owner)
            QCoreApplication::postEvent(job->owner, new PageMessageEvent(job->messageType, kind, std::move(record)));
    }
}

void CPageView::CancelWork() {
    std::lock_guard lock(work_->mutex);
    if (work_->running) work_->running->canceled.store(true);
    for (auto& job : work_->queued) job->canceled.store(true);
}

bool CPageView::IsWorkCanceled() const {
    std::lock_guard lock(work_->mutex);
    return work_->running && work_->running->canceled.load();
}

bool CPageView::IsLatestWork(const WorkToken& token) const {
    std::lock_guard lock(work_->mutex);
    return token.page == this && token.job != 0 && token.job == work_->lastJob;
}

bool CPageView::IsWorkRunning() const {
    std::lock_guard lock(work_->mutex);
    return work_->threadActive;
}

void CPageView::WaitForWork() {
    if (work_->thread.joinable()) work_->thread.join();
}

void CPageView::RequestStopWork() {
    {
        std::lock_guard lock(work_->mutex);
        if (work_->running) work_->running->canceled.store(true);
        work_->queued.clear();
    }
    AbortWork();
}

void CPageView::StopWork() {
    RequestStopWork();
    WaitForWork();
}

// ---- layout

void CPageView::AddLayoutRule(int32_t control, int32_t edge, int32_t reference, int32_t mode) {
    if (!window_ || window_->items.count(control) == 0)
        ui::messageBox("アイテムが無い:" + std::to_string(control), ui::Buttons::Ok);
    rules_.push_back(LayoutRule{control, edge, reference, mode});
}

void CPageView::AddLayoutRules(int32_t reference, int32_t mode, int32_t edge, std::initializer_list<int32_t> controls) {
    for (int32_t id : controls) {
        if (id == -1) break;
        AddLayoutRule(id, edge, reference, mode);
    }
}

void CPageView::LayoutBelow(int32_t anchor) {
    for (const LayoutRule& r : RulesBelow(recorded_, anchor)) AddLayoutRule(r.control, r.edge, r.reference, r.mode);
}

void CPageView::MoveItemOrigin(int32_t id, int32_t x, int32_t y) {
    PageRect& r = recorded_[id];
    r = PageRect{x, y, x + r.width(), y + r.height()};
}

void CPageView::SetItemRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    recorded_[id] = PageRect{x, y, x + width, y + height};
}

void CPageView::ResizeItem(int32_t id, int32_t left, int32_t top) {
    PageRect& r = recorded_[id];
    r.left = left;
    r.top = top;
}

void CPageView::SetItemExtent(int32_t id, int32_t width, int32_t height) {
    maximumSizes_[id] = PageExtent{width, height};
}

void CPageView::MovePage(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window_ || !window_->area) return;
    window_->area->setGeometry(x, y, width, height);
    ApplyLayout(width, height);
    window_->area->update();
}

void CPageView::ApplyLayout(int32_t width, int32_t height) {
    if (!window_ || !window_->area || !window_->surface) return;
    QScrollArea* area = window_->area;
    const auto designIt = recorded_.find(kPageRecordId);
    const PageRect design =
        designIt == recorded_.end() ? PageRect{0, 0, template_.width, template_.height} : designIt->second;
    // A scroll bar shows on an axis the pane cannot hold, and its width may make the other one show.
    bool vertical = height < design.height(), horizontal = width < design.width();
    if (vertical && !horizontal) horizontal = width - kScrollBarSize < design.width();
    if (horizontal && !vertical) vertical = height - kScrollBarSize < design.height();
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int surfaceWidth = std::max(design.width(), width - (vertical ? kScrollBarSize : 0));
    const int surfaceHeight = std::max(design.height(), height - (horizontal ? kScrollBarSize : 0));
    window_->surface->resize(surfaceWidth, surfaceHeight);
    const int scrollX = area->horizontalScrollBar()->value(), scrollY = area->verticalScrollBar()->value();

    const auto placed = LayOutPage(LayoutInput{.recorded = recorded_,
                                               .rules = rules_,
                                               .maximumSizes = maximumSizes_,
                                               .width = width,
                                               .height = height,
                                               .verticalScrollBar = vertical,
                                               .horizontalScrollBar = horizontal,
                                               .scrollX = scrollX,
                                               .scrollY = scrollY});
    // The answer is relative to the window; the controls live on the scrolled surface.
    for (const auto& [id, r] : placed) {
        const QRect onSurface = qrectOf(r).translated(scrollX, scrollY);
        if (auto site = window_->sites.find(id); site != window_->sites.end()) {
            site->second->setRect(onSurface);
            if (QWidget* w = site->second->widget()) w->setGeometry(onSurface);
            continue;
        }
        auto item = window_->items.find(id);
        if (item == window_->items.end() || !item->second) continue;
        item->second->setGeometry(onSurface);
    }
    window_->surface->update();
}

bool CPageView::GetItemRect(int32_t id, PageRect* rect) const {
    if (!rect) return false;
    const QWidget* w = GetItem(id);
    if (!w || !window_->surface) return false;
    const QRect g = w->geometry().translated(window_->surface->pos());
    *rect = PageRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
}

// ---- background

void CPageView::SetBackgroundBitmap(const QImage* bitmap) {
    backgroundBitmap_ = bitmap;
    backgroundKind_ = bitmap ? kBackgroundBitmap : kBackgroundNone;
    if (QWidget* s = GetSurface()) s->update();
}

void CPageView::SetBackgroundPicture(const CLoadedPicture* picture) {
    backgroundPicture_ = picture;
    backgroundKind_ = picture ? kBackgroundPicture : kBackgroundNone;
    if (QWidget* s = GetSurface()) s->update();
}

void CPageView::paintBackground(QPainter& painter, QWidget& surface) const {
    // The plain erase first: a bitmap or picture smaller than the page leaves the rest plain.
    painter.fillRect(surface.rect(), surface.palette().color(QPalette::Window));
    const QWidget* viewport = surface.parentWidget();
    const QSize client = viewport ? viewport->size() : surface.size();
    const QPoint scroll = -surface.pos();
    if (backgroundKind_ == kBackgroundBitmap && backgroundBitmap_ && !backgroundBitmap_->isNull()) {
        // Fixed to the client area: the bitmap does not scroll.
        painter.drawImage(scroll, *backgroundBitmap_, QRect(QPoint(0, 0), client));
    } else if (backgroundKind_ == kBackgroundPicture && backgroundPicture_) {
        // The picture scrolls with the page, at its natural size from the page's corner.
        backgroundPicture_->Draw(painter, QRect(QPoint(0, 0), client), false);
    }
}

// ---- texts

bool CPageView::ReplaceItemText(int32_t id, std::string_view oldText, std::string_view newText) {
    QWidget* w = GetItem(id);
    if (!w) return false;
    std::optional<QString> text = textOf(w);
    if (!text) return false;
    if (oldText.empty()) return true;
    text->replace(QString::fromUtf8(oldText.data(), static_cast<qsizetype>(oldText.size())),
                  QString::fromUtf8(newText.data(), static_cast<qsizetype>(newText.size())));
    return setTextOf(w, *text);
}

void CPageView::SetItemTextRedraw(int32_t id, std::string_view text) {
    QWidget* w = GetItem(id);
    if (!w) return;
    setTextOf(w, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // A control that shows the page through itself would keep its old text on screen otherwise.
    if (QWidget* s = GetSurface()) s->repaint(w->geometry());
}

std::string CPageView::GetItemText(int32_t id) const {
    const QWidget* w = GetItem(id);
    if (!w) return {};
    const std::optional<QString> text = textOf(w);
    return text ? text->toStdString() : std::string();
}

}  // namespace navpilot
