#pragma once
// The resizable side bar that holds one explorer band: a dock widget whose client draws an etched
// caption with the band's name and a close button, and whose inner edge carries a 5-pixel splitter
// strip. Dragging the strip shows a tracking line and changes the bar's size when the drag ends
// (or is cancelled); the bar keeps at least 15 pixels across and stops 15 pixels short of the dock
// area on the other side of the frame.
#include "platform/com/unknown.h"

#include <QDockWidget>
#include <QPointer>

#include <memory>
#include <string>

class QMainWindow;
class QRubberBand;
class QToolButton;

namespace control {
class ControlSite;
}  // namespace control

namespace torvek {

struct ITKExplorerBand;

// The close button's command and the id of the button's toolbar.
inline constexpr unsigned kCmdCloseBar = 59392;
inline constexpr int kCloseButtonBarId = 500;

// Splitter strips by the side the bar is docked at: the strip lies on the opposite edge.
inline constexpr int kHitTopEdge = 101;     // bar docked at the bottom
inline constexpr int kHitBottomEdge = 102;  // bar docked at the top
inline constexpr int kHitLeftEdge = 201;    // bar docked at the right
inline constexpr int kHitRightEdge = 202;   // bar docked at the left

// Layout requests of the framework's dynamic sizing.
inline constexpr unsigned LM_STRETCH = 0x01;
inline constexpr unsigned LM_HORZ = 0x02;
inline constexpr unsigned LM_MRUWIDTH = 0x04;
inline constexpr unsigned LM_HORZDOCK = 0x08;
inline constexpr unsigned LM_VERTDOCK = 0x10;
inline constexpr unsigned LM_LENGTHY = 0x20;
inline constexpr unsigned LM_COMMIT = 0x40;

class CExplorerBar : public QDockWidget {
public:
    static constexpr int kSplitterWidth = 5;
    static constexpr int kMinimumAcross = 15;
    static constexpr int kMinimumAlong = 15;
    static constexpr int kCaptionHeight = 23;

    CExplorerBar();
    ~CExplorerBar() override;

    // Docks the bar at the side of the frame, width by height, hidden from nothing: the frame shows
    // and hides it. keepDocked makes a new floating length the docked length too.
    bool Create(QMainWindow* frame, Qt::DockWidgetArea side, int width, int height, int id, bool keepDocked);
    int Id() const { return id_; }
    Qt::DockWidgetArea Side() const { return side_; }

    // The hosted window becomes the bar's child, laid out in the child area.
    void SetChild(QWidget* child);
    QWidget* Child() const { return child_.data(); }
    void SetCaption(const std::string& text);
    std::string Caption() const;

    QSize BarSize() const { return barSize_; }
    QSize DockedSize() const { return dockedSize_; }
    QSize FloatingSize() const { return floatingSize_; }
    // The width the bar's client has now (what the frame saves).
    int ClientWidth() const;
    // The framework's size request (LM_* flags).
    QSize CalcDynamicLayout(int length, unsigned mode);

    // ---- the splitter, in client coordinates
    // The hit code of the strip under the point, 0 for none (and always 0 while floating).
    int HitTest(QPoint clientPoint) const;
    bool IsTracking() const { return tracking_; }
    QRect TrackingRect() const { return trackRect_; }
    // The range the pointer is held to while tracking.
    QRect TrackingRange() const { return QRect(QPoint(minX_, minY_), QPoint(maxX_, maxY_)); }
    // The system's cancel (a window switch): the drag applies as far as it went.
    void CancelMode();
    // The geometry of the client in its own coordinates.
    QRect CaptionRect() const;
    QRect CloseButtonRect() const;
    QRect ChildRect() const;
    QToolButton* CloseButton() const { return closeButton_; }

    // ---- the band the bar carries
    void SetBand(std::unique_ptr<control::ControlSite> site, com::Ptr<ITKExplorerBand> band, std::string displayName,
                 std::string progId);
    control::ControlSite* Site() const { return site_.get(); }
    ITKExplorerBand* Band() const { return band_.get(); }
    // The band control's own IUnknown (also for a band that is no explorer band).
    com::Ptr<com::IUnknown> BandObject() const;
    const std::string& DisplayName() const { return displayName_; }
    const std::string& ProgId() const { return progId_; }
    // Gives up the band's site and releases the band and its control.
    void ReleaseBand();

private:
    class Client;
    friend class Client;

    QRect insideRect() const;
    void startTracking(int hit, QPoint clientPoint);
    void trackTo(QPoint clientPoint);
    void stopTracking(bool apply);
    void applySize();
    void layoutClient();
    QRect dockAreaRect(Qt::DockWidgetArea area) const;
    QPoint toScreen(QPoint clientPoint) const;
    QPoint fromScreen(QPoint screenPoint) const;
    void showTrackingRect(bool show);

    QMainWindow* frame_ = nullptr;
    Client* client_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QPointer<QWidget> child_;
    int id_ = 0;
    Qt::DockWidgetArea side_ = Qt::LeftDockWidgetArea;
    QSize barSize_;
    QSize dockedSize_;
    QSize floatingSize_;
    bool keepDocked_ = false;

    bool tracking_ = false;
    int hitCode_ = 0;
    QRect trackRect_;
    QPoint start_;    // screen coordinates
    QPoint current_;  // screen coordinates
    int minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    QRubberBand* trackLine_ = nullptr;

    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<ITKExplorerBand> band_;
    std::string displayName_;
    std::string progId_;
};

}  // namespace torvek
