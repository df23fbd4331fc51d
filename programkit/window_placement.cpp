/*
 * Moves a window's placement between a Qt widget, a record and the profile's text. On the way out
 * Capture fills the record and SaveWindowPlacement writes its text; on the way back
 * LoadWindowPlacement parses the text and Apply shows the window. Qt keeps a corner and a size
 * while the record keeps edges, so each direction converts. Apply also leaves the clamped
 * rectangle in the record, so a later save writes what the window was given.
 */
#include "programkit/window_placement.h"

#include "platform/profile/app_profile.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <array>
#include <charconv>
#include <cstdio>

namespace torvek {
namespace {

// The system metric of a window border's width and height.
constexpr int32_t kWindowBorder = 1;

std::string_view entryOrDefault(std::string_view entry) { return entry.empty() ? kDefaultPlacementEntry : entry; }

}  // namespace

WindowPlacementRecord::WindowPlacementRecord() { ptMaxPosition = {-kWindowBorder, -kWindowBorder}; }

std::string WindowPlacementRecord::ToText() const {
    char text[128];
    // Eight 32-bit numbers of at most 11 characters, seven commas and the terminator need 96
    // bytes, so the buffer holds any record. The flags are written signed because FromText reads
    // every field as int32_t.
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d", showCmd, static_cast<int32_t>(flags), ptMinPosition.x,
                  ptMinPosition.y, rcNormalPosition.left, rcNormalPosition.top, rcNormalPosition.right,
                  rcNormalPosition.bottom);
    return text;
}

void WindowPlacementRecord::FromText(std::string_view text) {
    // Starts from the present flags, so that a scan stopping before the second number writes them
    // back unchanged.
    int32_t flagsValue = static_cast<int32_t>(flags);
    const std::array<int32_t*, 8> fields{&showCmd,
                                         &flagsValue,
                                         &ptMinPosition.x,
                                         &ptMinPosition.y,
                                         &rcNormalPosition.left,
                                         &rcNormalPosition.top,
                                         &rcNormalPosition.right,
                                         &rcNormalPosition.bottom};
    // As the eight-number scan does: numbers separated by commas (blanks before a number allowed),
    // stopping at the first field that does not read.
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // With "3,0,5" the first three fields are set, then the missing comma ends the scan and
        // the other five keep their values. A blank before a comma ends it too.
        if (i > 0) {
            if (p == end || *p != ',') break;
            ++p;
        }
        while (p != end && (*p == ' ' || *p == '\t')) ++p;
        // from_chars does not accept a leading plus, so it is skipped here.
        if (p != end && *p == '+') ++p;
        int32_t value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // A number too large for int32_t also ends the scan, with its field untouched.
        if (ec != std::errc()) break;
        *fields[i] = value;
        p = next;
    }
    flags = static_cast<uint32_t>(flagsValue);
    length = kWindowPlacementLength;
}

void WindowPlacementRecord::LoadWindowPlacement(std::string_view section, std::string_view entry) {
    FromText(profile::GetProfileString(section, entryOrDefault(entry), ToText()));
}

bool WindowPlacementRecord::SaveWindowPlacement(std::string_view section, std::string_view entry) const {
    return profile::WriteProfileString(section, entryOrDefault(entry), ToText());
}

void WindowPlacementRecord::Capture(const QWidget* window) {
    length = kWindowPlacementLength;
    if (!window) return;
    const Qt::WindowStates state = window->windowState();
    // Minimised is tested first because a window can be in both states at once; the flags below
    // then remember the maximised one.
    if (state & Qt::WindowMinimized)
        showCmd = SW_SHOWMINIMIZED;
    else if (state & Qt::WindowMaximized)
        showCmd = SW_SHOWMAXIMIZED;
    else
        showCmd = SW_SHOWNORMAL;
    // A window minimised from the maximised state goes back to it.
    flags = (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized) ? 2u : 0u;
    // In these states geometry() is not the restored rectangle. Full screen has no show command of
    // its own and is recorded as normal.
    const QRect normal = (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                             ? window->normalGeometry()
                             : window->geometry();
    // Left plus width gives the outside edge: left 100 and width 800 store 900, where
    // QRect::right() would answer 899.
    rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
}

// Edges are cut, not moved: left -20 and right 900 become 0 and 900, so the window gets 20
// narrower.
PlacementRect WindowPlacementRecord::ClampedNormalPosition(int32_t screenWidth, int32_t screenHeight) const {
    PlacementRect r = rcNormalPosition;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > screenWidth) r.right = screenWidth;
    if (r.bottom > screenHeight) r.bottom = screenHeight;
    return r;
}

void WindowPlacementRecord::Apply(QWidget* window) {
    length = kWindowPlacementLength;
    if (!window) return;
    QSize screen(1024, 768);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->geometry().size();
    rcNormalPosition = ClampedNormalPosition(screen.width(), screen.height());
    const QRect normal(rcNormalPosition.left, rcNormalPosition.top, rcNormalPosition.right - rcNormalPosition.left,
                       rcNormalPosition.bottom - rcNormalPosition.top);

    // The restored rectangle is set while the window is in its normal state, so that it is what a
    // later restore goes back to.
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    window->setGeometry(normal);
    // A new record's showCmd is 0, which is SW_HIDE, so the command has to be loaded, captured or
    // set before this for the window to appear.
    switch (showCmd) {
    case SW_HIDE: window->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: window->showMinimized(); break;
    case SW_SHOWMAXIMIZED: window->showMaximized(); break;
    default: window->showNormal(); break;
    }
}

}  // namespace torvek
