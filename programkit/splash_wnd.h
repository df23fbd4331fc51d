#pragma once
// The splash window of the suite's programs: a picture over the screen while the main window
// creates itself, gone after a short time or at the first key or mouse-button press anywhere in the
// program (that press is consumed). At most one exists per process. Each program names its picture
// (a packed bitmap resource) and how long it stays before it enables the splash.
#include "programkit_export.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace torvek {

// A program's splash: a 400 x 247 picture of 256 colours whose rows shade from `darkest` to
// `lightest`, with a light band across the middle carrying the emblem (none when null) and `name` in
// the suite's font, drawn in `ink`.
PROGRAMKIT_EXPORT QImage SplashPicture(const char* name, const QImage& emblem, QRgb darkest, QRgb lightest, QRgb ink);

class PROGRAMKIT_EXPORT CSplashWnd : public QWidget {
public:
    struct Picture {
        // The packed bitmap (header, colour table, rows) of the program's splash resource.
        std::function<std::vector<uint8_t>()> bitmap;
        int timeoutMs = 750;
    };

    // The program's picture and time; set before the first Show.
    static void SetPicture(Picture picture);
    // The class-wide switch the program sets once at start-up (its command line's splash flag).
    static void Enable(bool enable);
    static bool IsEnabled();
    // When enabled and no splash exists: makes the splash over the owner (or the screen) and paints
    // it at once. No splash shows when its picture cannot be read.
    static void Show(QWidget* owner);
    // A key press or a mouse-button press while a splash shows hides it and answers true (the
    // event is consumed); anything else answers false. While a splash exists every event of the
    // program passes here first. A splash past its time is taken away by the first event that
    // passes here, and that event goes on where it was sent: a program whose event loop is never
    // idle may hold back the splash's timer, and the user's first click then still counts.
    static bool PreTranslate(const QEvent* event);
    // The splash showing now; null when none.
    static CSplashWnd* Current();

    // Takes the splash away and repaints its owner at once. The object goes at the next turn of
    // the event loop.
    void Hide();

    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }
    // The logical palette made from the picture's colour table (empty when it has none).
    const std::vector<QRgb>& Palette() const { return palette_; }
    // The timer that hides the splash (tests fire it).
    QTimer* HideTimer() const { return timer_; }

    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWnd(QWidget* owner);
    bool Create(const std::vector<uint8_t>& bitmap);

    QPointer<QWidget> owner_;
    QImage* image_ = nullptr;
    std::vector<QRgb> palette_;
    int width_ = 0;
    int height_ = 0;
    QTimer* timer_ = nullptr;
    // When the splash's time is up, whether or not its timer has been served yet.
    QDeadlineTimer due_;
    bool hiding_ = false;
};

}  // namespace torvek
