#pragma once
// The skin look every touch page family shares: DrawPageBackground tiles a page with the skin's
// pictures, and CPageSkin hooks a page window so that its background is painted that way and its
// statics and buttons take the skin's text colour. The navigation, route, record and configuration
// pages all paint through these. GUI thread only.
#include <QObject>

#include <cstdint>
#include <functional>

class QPainter;
class QRect;

namespace navpilot {

class CPageView;
class CSkinTable;

// The background kinds of the skin table.
inline constexpr int kRouteBackground = 0;
inline constexpr int kNavigationBackground = 1;

// Paints rect (the page's scrolled surface): the shared frame picture tiled along the top edge at
// its own size, then below it one row of the kind's background picture and solid rows of the
// kind's colour down to the bottom. False, with nothing painted, without the frame picture; false
// with the top strip alone without the background picture. The first tile of a row is drawn
// whenever the width is positive.
bool DrawPageBackground(QPainter& painter, const QRect& rect, CSkinTable& skin, int kind);
// The same over the page's whole surface; false when the page has no window.
bool DrawPageBackground(const CPageView& page, QPainter& painter, CSkinTable& skin, int kind);

// Installed on a page window after it was made: each time the page's surface is painted, erase
// paints the background (its answer is kept as the erase answer) and the statics and buttons get
// a text colour of the skin's current scheme: colour 0, or the one the page's chooser names.
class CPageSkin : public QObject {
public:
    using EraseHandler = std::function<bool(QPainter&)>;
    // The skin text colour (0 or 1) for a control id.
    using TextColorChooser = std::function<int(int32_t)>;
    CPageSkin(CSkinTable* skin, EraseHandler erase, TextColorChooser chooser = {});

    // Hooks the page's current window; a page without a window is left alone.
    void Attach(CPageView& page);
    // The text colour of the current scheme onto the page's statics and buttons.
    void ApplyTextColor(CPageView& page);
    bool GetLastEraseAnswer() const { return lastErase_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSkinTable* skin_;
    EraseHandler erase_;
    TextColorChooser chooser_;
    CPageView* page_ = nullptr;
    bool lastErase_ = false;
};

}  // namespace navpilot
