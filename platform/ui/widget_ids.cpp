/*
 * Hands out numbers for widgets and turns them back into pointers through two mirrored maps under
 * one mutex. A widget is entered when its id is first asked for, and its destroyed signal takes it
 * out of both maps.
 */
#include "platform/ui/widget_ids.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <unordered_map>

namespace ui {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<uint32_t, QPointer<QWidget>> byId;
    std::unordered_map<const QWidget*, uint32_t> byWidget;
    uint32_t next = 1;
};

Table& table() {
    static Table* t = new Table;  // outlives every widget destroyed during exit
    return *t;
}

}  // namespace

uint32_t widgetId(QWidget* widget) {
    if (!widget) return 0;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.byWidget.find(widget); it != t.byWidget.end()) return it->second;
    uint32_t id = t.next++;
    if (t.next == 0) t.next = 1;
    t.byId.emplace(id, QPointer<QWidget>(widget));
    t.byWidget.emplace(widget, id);
    // The pointer serves only as a key here, as the widget is already being destroyed. Without
    // this erase, a new widget at the same address would be given the old one's id.
    QObject::connect(widget, &QObject::destroyed, [id, widget] {
        Table& tt = table();
        std::lock_guard l(tt.mutex);
        tt.byId.erase(id);
        tt.byWidget.erase(widget);
    });
    return id;
}

QWidget* widgetOfId(uint32_t id) {
    if (id == 0) return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.byId.find(id);
    return it == t.byId.end() ? nullptr : it->second.data();
}

}  // namespace ui
