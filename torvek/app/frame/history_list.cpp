#include "torvek/app/frame/history_list.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace torvek {
namespace {

constexpr const char* kEmptyHistoryText = "(空)";
constexpr const char* kHistoryCommandProperty = "commandId";

QAction* makeItem(QMenu* menu, const QString& text, unsigned id) {
    auto* action = new QAction(text, menu);
    action->setProperty(kHistoryCommandProperty, id);
    return action;
}

}  // namespace

unsigned CHistoryList::CommandIdOf(const QAction* action) {
    return action ? action->property(kHistoryCommandProperty).toUInt() : 0u;
}

void CHistoryList::Add(const CTKUrl& url) {
    CTKUrl copy = url;
    if (current_ != -1)
        entries_.erase(entries_.begin() + current_ + 1, entries_.end());
    if (!entries_.empty() && entries_.back().GetUrl() == copy.GetUrl())
        entries_.back() = std::move(copy);
    else
        entries_.push_back(std::move(copy));
    current_ = static_cast<int>(entries_.size()) - 1;
}

std::optional<CTKUrl> CHistoryList::Back() {
    if (current_ - 1 < 0 || current_ - 1 >= static_cast<int>(entries_.size()))
        return std::nullopt;
    --current_;
    return entries_[current_];
}

std::optional<CTKUrl> CHistoryList::Forward() {
    if (current_ + 1 >= static_cast<int>(entries_.size()))
        return std::nullopt;
    ++current_;
    return entries_[current_];
}

void CHistoryList::SetCurrent(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) current_ = index;
}

bool CHistoryList::CanGoBack() const { return current_ >= 1 && !entries_.empty(); }

bool CHistoryList::CanGoForward() const {
    return !entries_.empty() && current_ < static_cast<int>(entries_.size()) - 1;
}

std::optional<CHistoryList::Window> CHistoryList::GetWindow() const {
    if (current_ < 0 || entries_.empty())
        return std::nullopt;
    const int count = static_cast<int>(entries_.size());
    return Window{std::max(0, current_ - kHistoryWindowSide), std::min(count - 1, current_ + kHistoryWindowSide),
                  current_};
}

void CHistoryList::FillMenu(QMenu* menu, unsigned baseId, int mode,
                            const std::function<QIcon(const CTKUrl&)>& iconOf) const {
    if (!menu)
        return;
    // Everything from the placeholder on goes.
    const QList<QAction*> actions = menu->actions();
    qsizetype from = actions.size();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (CommandIdOf(actions[i]) == baseId) {
            from = i;
            break;
        }
    }
    for (qsizetype i = from; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        delete actions[i];
    }

    const std::optional<Window> window = GetWindow();
    if (!window) {
        menu->addAction(makeItem(menu, QString::fromUtf8(kEmptyHistoryText), baseId));
        return;
    }
    int first = window->first;
    int last = window->last;
    if (mode == kHistoryModeBack)
        last = window->current;
    else if (mode == kHistoryModeForward)
        first = window->current;
    unsigned added = 0;
    QAction* top = nullptr;
    for (int i = first; i <= last; ++i) {
        if (mode != kHistoryModeFull && i == window->current)
            continue;
        const CTKUrl& entry = entries_[static_cast<std::size_t>(i)];
        QAction* item = makeItem(menu, QString::fromStdString(entry.GetTitle()), baseId + added++);
        if (iconOf)
            item->setIcon(iconOf(entry));
        if (mode == kHistoryModeFull && i == window->current) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        if (mode == kHistoryModeBack) {
            // Newest first: each item goes above the ones added before it.
            menu->insertAction(top, item);
            top = item;
        } else {
            menu->addAction(item);
        }
    }
}

std::optional<int> CHistoryList::indexOf(unsigned id, unsigned baseId, int mode) const {
    const std::optional<Window> window = GetWindow();
    if (!window || id < baseId)
        return std::nullopt;
    const int offset = static_cast<int>(id - baseId);
    const int index = mode == kHistoryModeForward ? window->current + 1 + offset : window->first + offset;
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return std::nullopt;
    return index;
}

std::optional<CTKUrl> CHistoryList::Jump(unsigned id, unsigned baseId, int mode) {
    const std::optional<int> index = indexOf(id, baseId, mode);
    if (!index)
        return std::nullopt;
    current_ = *index;
    return entries_[static_cast<std::size_t>(current_)];
}

std::optional<CTKUrl> CHistoryList::Peek(unsigned id, unsigned baseId, int mode) const {
    const std::optional<int> index = indexOf(id, baseId, mode);
    if (!index)
        return std::nullopt;
    return entries_[static_cast<std::size_t>(*index)];
}

void CHistoryList::Clear() {
    entries_.clear();
    current_ = -1;
}

}  // namespace torvek
