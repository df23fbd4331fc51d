/*
 * Keeps one process-wide table of classes by name, guarded by a mutex, and marks windows with
 * names found in it. Registering and finding each hold the lock for a single table access and hand
 * classes in and out as copies, so no caller keeps a reference into the map. A window's class is
 * stored on the window itself, so reading it back does not touch the table.
 */
#include "programkit/window_class.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <map>
#include <mutex>

namespace torvek {
namespace {

constexpr const char* kClassProperty = "windowClass";

struct ClassTable {
    std::mutex lock;
    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, WindowClass, std::less<>> classes{{kFrameWindowClass, {kFrameWindowClass, 0}}};
};

ClassTable& table() {
    static ClassTable t;
    return t;
}

}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name.empty()) return false;
    ClassTable& t = table();
    std::lock_guard guard(t.lock);
    return t.classes.emplace(windowClass.name, windowClass).second;
}

std::optional<WindowClass> FindWindowClass(std::string_view name) {
    ClassTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.classes.find(name);
    if (it == t.classes.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> RegisterSimilarClass(std::string_view newName, std::string_view existingName, int iconId) {
    std::optional<WindowClass> existing = FindWindowClass(existingName);
    if (!existing || newName.empty()) return std::nullopt;
    WindowClass copy = *existing;
    copy.name = std::string(newName);
    copy.iconId = iconId;
    // The lock is free between these calls, so a refused name is settled by looking again: icon 5
    // asked and 5 present answers the name, 5 against 7 answers nothing.
    if (!RegisterWindowClass(copy)) {
        std::optional<WindowClass> present = FindWindowClass(newName);
        if (!present || present->iconId != iconId) return std::nullopt;
    }
    return copy.name;
}

bool SetWindowClass(QWidget* window, std::string_view name) {
    if (!window || !FindWindowClass(name)) return false;
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    window->setProperty(kClassProperty, text);
    window->setObjectName(text);
    return true;
}

std::string WindowClassOf(const QWidget* window) {
    if (!window) return {};
    return window->property(kClassProperty).toString().toStdString();
}

}  // namespace torvek
