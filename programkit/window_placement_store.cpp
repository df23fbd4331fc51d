/*
 * Puts a fallback rectangle around one placement record and a debug trace around class
 * registration. Load leaves fields it cannot read alone, so defaults meant to stand in for a
 * missing value have to be set before it, and RestoreWindowPlacement comes last. The full screen
 * size decides how a stored rectangle is clamped; the work area size decides the fallback.
 */
#include "programkit/window_placement_store.h"

#include "programkit/window_class.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace torvek {

namespace {

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Unlike the full geometry, the available one leaves out space the desktop reserves, such as a
// taskbar.
QSize primaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

// A work area of 1920 by 1040 gives the edges 15, 15, 1905 and 1025.
PlacementRect defaultRect(int32_t workWidth, int32_t workHeight) {
    return PlacementRect{kDefaultPlacementMargin, kDefaultPlacementMargin, workWidth - kDefaultPlacementMargin,
                         workHeight - kDefaultPlacementMargin};
}

}  // namespace

// The flags and the minimised position are not reset.
void CWindowPlacementStore::SetDefaultPlacement(int32_t workWidth, int32_t workHeight) {
    record_.showCmd = SW_SHOWNORMAL;
    record_.rcNormalPosition = defaultRect(workWidth, workHeight);
}

void CWindowPlacementStore::SetDefaultPlacement() {
    const QSize work = primaryWorkArea();
    SetDefaultPlacement(work.width(), work.height());
}

void CWindowPlacementStore::Capture(const QWidget* window) { record_.Capture(window); }

PlacementRect CWindowPlacementStore::RestoredRect(int32_t screenWidth, int32_t screenHeight, int32_t workWidth,
                                                  int32_t workHeight) const {
    const PlacementRect r = record_.ClampedNormalPosition(screenWidth, screenHeight);
    // Clamping only pulls the edges in: a rectangle stored right of or below the screen keeps a
    // left (or top) beyond its right (or bottom), a window nobody could see.
    if (r.right <= r.left || r.bottom <= r.top) return defaultRect(workWidth, workHeight);
    return r;
}

void CWindowPlacementStore::RestoreWindowPlacement(QWidget* window) {
    const QSize screen = primaryScreenSize();
    const QSize work = primaryWorkArea();
    // The rectangle must be settled before Apply, whose own clamp would pass an empty one on to
    // the window. The show command is kept, so a maximised window still opens maximised and the
    // fallback is what it restores to.
    record_.rcNormalPosition = RestoredRect(screen.width(), screen.height(), work.width(), work.height());
    record_.Apply(window);
}

void CWindowPlacementStore::Load(std::string_view section, std::string_view entry) {
    record_.LoadWindowPlacement(section, entry);
}

void CWindowPlacementStore::Save(std::string_view section, std::string_view entry) const {
    // A value that cannot be written is not reported; the next close tries again.
    record_.SaveWindowPlacement(section, entry);
}

std::optional<std::string> RegisterFrameClass(std::string_view newName, std::string_view existingName, int iconId) {
    // RegisterSimilarClass answers nothing for either failure, so the existing class is looked up
    // first to tell which message to trace.
    if (!FindWindowClass(existingName)) {
        qDebug().noquote() << QString::fromUtf8("ウィンドクラス名(%1)は存在しません。")
                                  .arg(QString::fromUtf8(existingName.data(),
                                                         static_cast<qsizetype>(existingName.size())));
        return std::nullopt;
    }
    std::optional<std::string> name = RegisterSimilarClass(newName, existingName, iconId);
    if (!name) {
        qDebug().noquote() << QString::fromUtf8("ウィンドクラス名(%1)を変更できませんでした。")
                                  .arg(QString::fromUtf8(newName.data(), static_cast<qsizetype>(newName.size())));
    }
    return name;
}

}  // namespace torvek
