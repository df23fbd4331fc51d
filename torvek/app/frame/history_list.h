#pragma once
// The frame's back and forward history: copies of the links visited and the current one. It lives as
// long as the frame, starts empty and is never saved. The history menus show a window of at most
// nine entries on each side of the current one.
#include "programkit/tk_url.h"

#include <QIcon>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace torvek {

// The history menus: their first command id (also the id of the placeholder item) and mode.
inline constexpr unsigned kHistoryBackBase = 32854;     // to 32865, mode 1
inline constexpr unsigned kHistoryForwardBase = 32866;  // to 32877, mode 2
inline constexpr unsigned kHistoryFullBase = 32959;     // mode 0
inline constexpr int kHistoryModeFull = 0;
inline constexpr int kHistoryModeBack = 1;
inline constexpr int kHistoryModeForward = 2;
inline constexpr int kHistoryWindowSide = 9;

class CHistoryList {
public:
    struct Window {
        int first = 0;
        int last = 0;
        int current = 0;
    };

    // Drops the entries after the current one, then appends a copy; a copy whose URL equals the
    // last entry's (byte for byte) takes that entry's place. The new entry is current.
    void Add(const CTKUrl& url);
    std::optional<CTKUrl> Back();
    std::optional<CTKUrl> Forward();
    bool CanGoBack() const;
    bool CanGoForward() const;
    std::optional<Window> GetWindow() const;

    // Refills the menu from its placeholder item (the action whose id is the base id) to its end:
    // the back list newest first (mode 1), the forward list (mode 2) or the whole window with the
    // current entry checked (mode 0); "(空)" alone for an empty history. Each item's id is the base
    // plus its number; `iconOf` gives an entry's icon.
    void FillMenu(QMenu* menu, unsigned baseId, int mode,
                  const std::function<QIcon(const CTKUrl&)>& iconOf = {}) const;
    // The entry of a history menu item, made current; nothing for an id outside the list.
    std::optional<CTKUrl> Jump(unsigned id, unsigned baseId, int mode);
    // The same without changing the current entry.
    std::optional<CTKUrl> Peek(unsigned id, unsigned baseId, int mode) const;
    void Clear();
    // Makes the entry at `index` current again (a step whose page was not left); an index outside
    // the list changes nothing.
    void SetCurrent(int index);

    int GetCurrent() const { return current_; }
    std::size_t size() const { return entries_.size(); }
    const CTKUrl& at(std::size_t index) const { return entries_.at(index); }

    // The command id a menu action stands for (0 for none).
    static unsigned CommandIdOf(const class QAction* action);

private:
    std::optional<int> indexOf(unsigned id, unsigned baseId, int mode) const;

    std::vector<CTKUrl> entries_;
    int current_ = -1;
};

}  // namespace torvek
