// The splash. Qt has no message pre-translation: while the splash lives it filters every event of
// the application, which is where the program's pre-translation ran first.
#include "torvek/shared/splash_wnd.h"

#include "platform/com/gui/packed_dib.h"
#include "platform/com/gui/placeholder_glyphs.h"
#include "platform/framework/little_endian.h"
#include "torvek/shared/dib.h"

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <span>

namespace torvek {

// Draws an indexed picture: colours 0 to 249 form a vertical gradient from darkest to lightest,
// 250 is the band behind the name and 251 the ink.
QImage PlaceholderSplashPicture(const char* name, QRgb darkest, QRgb lightest, QRgb ink) {
    constexpr int kWidth = 400, kHeight = 247;
    constexpr int kShades = 250, kBandIndex = 250, kTextIndex = 251;
    // Integer steps that hit both ends exactly: i = 0 gives from and i = 249 gives to. From 10 to
    // 60, i = 100 gives 10 + 5000 / 249 = 30.
    const auto shade = [](int from, int to, int i) { return from + i * (to - from) / (kShades - 1); };
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    for (int i = 0; i < kShades; ++i) {
        colours[i] = qRgb(shade(qRed(darkest), qRed(lightest), i), shade(qGreen(darkest), qGreen(lightest), i),
                          shade(qBlue(darkest), qBlue(lightest), i));
    }
    colours[kBandIndex] = qRgb(240, 240, 240);
    colours[kTextIndex] = ink;
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    image.setColorTable(colours);
    // Spreads the 250 shades over 247 rows: row 0 takes index 0, row 123 index 124 and row 246
    // index 249.
    for (int y = 0; y < kHeight; ++y)
        std::fill_n(image.scanLine(y), kWidth, static_cast<uchar>(y * (kShades - 1) / (kHeight - 1)));
    constexpr int kBandTop = 96, kBandHeight = 56;
    for (int y = kBandTop; y < kBandTop + kBandHeight; ++y) std::fill_n(image.scanLine(y), kWidth, uchar{kBandIndex});
    // The name, each glyph pixel drawn as a 4 x 4 block.
    QImage text(com::glyphTextWidth(name), com::Glyph::kHeight, QImage::Format_Indexed8);
    text.setColorCount(256);
    text.fill(0);
    com::drawGlyphText(text, QPoint(0, 0), name, 1);
    // Centres the enlarged name: a text 60 glyph pixels wide covers 240 columns and starts at
    // column 80.
    const int left = (kWidth - text.width() * 4) / 2;
    const int top = kBandTop + (kBandHeight - text.height() * 4) / 2;
    for (int y = 0; y < text.height() * 4; ++y) {
        for (int x = 0; x < text.width() * 4; ++x) {
            // Dividing by 4 maps a picture pixel back to its glyph pixel. Unset pixels are
            // skipped, so the band shows between the strokes.
            if (text.pixelIndex(x / 4, y / 4) == 1) image.scanLine(top + y)[left + x] = kTextIndex;
        }
    }
    return image;
}
namespace {

// What the static members share. Show sets current once a splash is up; Hide and the destructor
// clear it, so at most one splash is current.
struct SplashState {
    bool enabled = false;
    CSplashWnd::Picture picture;
    CSplashWnd* current = nullptr;
};

SplashState& state() {
    static SplashState s;
    return s;
}

// The colour table's entries as opaque colours, in table order.
std::vector<QRgb> paletteOf(std::span<const uint8_t> dib) {
    std::vector<QRgb> colours;
    const std::optional<uint32_t> count = DIBNumColors(dib);
    const std::optional<uint64_t> bytes = DIBPaletteSize(dib);
    // Without a colour table the result is empty. A count of zero must stop here because it
    // divides below, and four bytes are needed to read the header size.
    if (!count || !bytes || *count == 0 || dib.size() < 4)
        return colours;
    const uint32_t headerSize = framework::readU32LE(dib.data());
    // Comes to 4 or 3 bytes: 256 colours in 1024 bytes give 4, in 768 bytes 3.
    const uint64_t entrySize = *bytes / *count;
    // A table running past the end of the bytes is not read at all. The sum is made in 64 bits, so
    // a huge header size can't wrap round.
    if (headerSize + *bytes > dib.size())
        return colours;
    colours.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t* entry = dib.data() + headerSize + i * entrySize;
        // Entries are stored blue, green, red.
        colours.push_back(qRgb(entry[2], entry[1], entry[0]));
    }
    return colours;
}

// Any key counts, but of the mouse buttons just left, right and middle; side buttons and the wheel
// leave the splash up.
bool isPress(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        const auto button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    }
    default:
        return false;
    }
}

}  // namespace

void CSplashWnd::SetPicture(Picture picture) { state().picture = std::move(picture); }

void CSplashWnd::Enable(bool enable) { state().enabled = enable; }

bool CSplashWnd::IsEnabled() { return state().enabled; }

CSplashWnd* CSplashWnd::Current() { return state().current; }

// Does nothing while disabled, while a splash is up or without a picture source. The splash
// becomes current after Create succeeds, so a bitmap that can't be read leaves the state as it
// was.
void CSplashWnd::Show(QWidget* owner) {
    SplashState& s = state();
    if (!s.enabled || s.current || !s.picture.bitmap)
        return;
    auto* splash = new CSplashWnd(owner);
    if (!splash->Create(s.picture.bitmap())) {
        delete splash;
        return;
    }
    s.current = splash;
    // Paints at once, without waiting for the event loop, which a starting program may not have
    // reached yet.
    splash->repaint();
}

// True means the press was used up in closing the splash and must not reach the widget it was
// meant for.
bool CSplashWnd::PreTranslate(const QEvent* event) {
    CSplashWnd* splash = state().current;
    if (!splash || !event || !isPress(event))
        return false;
    splash->Hide();
    return true;
}

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    // The picture covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::ArrowCursor);
}

// Also covers a splash destroyed without Hide, for example along with its owner; qApp may be gone
// by then.
CSplashWnd::~CSplashWnd() {
    if (state().current == this)
        state().current = nullptr;
    if (qApp)
        qApp->removeEventFilter(this);
    delete image_;
}

bool CSplashWnd::Create(const std::vector<uint8_t>& bitmap) {
    const std::span<const uint8_t> dib(bitmap);
    const std::optional<int32_t> w = DibWidth(dib);
    const std::optional<int32_t> h = DibHeight(dib);
    QImage image = com::imageOfPackedDib(dib);
    // Checked before any member or the screen changes, so Show can simply delete a splash that
    // failed.
    if (!w || !h || image.isNull())
        return false;
    width_ = *w;
    // A negative height marks a bitmap stored top row first; -247 means 247 rows.
    height_ = *h < 0 ? -*h : *h;
    palette_ = paletteOf(dib);
    image_ = new QImage(std::move(image));

    resize(width_, height_);
    // Centred on the owner while it shows, else on the screen.
    QRect area;
    if (owner_ && owner_->isVisible())
        area = owner_->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    if (area.isValid())
        move(area.center() - QPoint(width_ / 2, height_ / 2));

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    // Read here, so a picture set later does not change the time of a splash already showing.
    timer_->setInterval(state().picture.timeoutMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { Hide(); });
    timer_->start();

    qApp->installEventFilter(this);
    QWidget::show();
    raise();
    return true;
}

// The timer and a press can both lead here, and hiding_ lets the first one through. Current is
// cleared straight away, since the object lives on until its deferred deletion.
void CSplashWnd::Hide() {
    if (hiding_)
        return;
    hiding_ = true;
    if (state().current == this)
        state().current = nullptr;
    qApp->removeEventFilter(this);
    if (timer_)
        timer_->stop();
    hide();
    // Redraws the part the splash covered right away.
    if (owner_)
        owner_->window()->repaint();
    // Hide runs inside this object's own event filter or timer callback, so deleting it directly
    // would pull it from under the caller.
    deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_)
        painter.drawImage(QPoint(0, 0), *image_);
}

// Returning true stops the event for the whole application; events other than a closing press go
// on their normal way.
bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslate(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

}  // namespace torvek
