// The splash. Qt has no message pre-translation: while the splash lives it filters every event of
// the application, which is where the program's pre-translation ran first.
#include "programkit/splash_wnd.h"

#include "platform/com/gui/packed_dib.h"
#include "platform/framework/little_endian.h"
#include "programkit/dib.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <span>
#include <vector>

namespace torvek {

namespace {

// The band's colours to the nearest of at most `count` colours: the most frequent colours, taken
// at four bits a channel and averaged within each, so the band's ground, the ink and the emblem's
// main colours stay exact and its antialiased edges fall to the nearest of them.
std::vector<QRgb> bandPalette(const QImage& band, std::size_t count) {
    // Channel sums and the pixel count of one coarse colour; dividing them later gives the bin's
    // average.
    struct Bin {
        long long r = 0, g = 0, b = 0, n = 0;
    };
    // Four bits for each of three channels make 16 * 16 * 16 = 4096 bins.
    std::vector<Bin> bins(4096);
    for (int y = 0; y < band.height(); ++y) {
        for (int x = 0; x < band.width(); ++x) {
            const QRgb c = band.pixel(x, y);
            // The top four bits of red, green and blue form a 12-bit index: the ground (240, 240,
            // 240) falls into 15 << 8 | 15 << 4 | 15 = 4095.
            Bin& bin = bins[static_cast<std::size_t>((qRed(c) >> 4) << 8 | (qGreen(c) >> 4) << 4 | qBlue(c) >> 4)];
            bin.r += qRed(c), bin.g += qGreen(c), bin.b += qBlue(c), ++bin.n;
        }
    }
    std::vector<const Bin*> used;
    for (const Bin& bin : bins)
        if (bin.n) used.push_back(&bin);
    // A stable sort leaves equally frequent bins in index order, so the same band gives the same
    // palette order.
    std::stable_sort(used.begin(), used.end(), [](const Bin* a, const Bin* b) { return a->n > b->n; });
    std::vector<QRgb> colours;
    for (std::size_t i = 0; i < used.size() && i < count; ++i) {
        const Bin& bin = *used[i];
        colours.push_back(
            qRgb(static_cast<int>(bin.r / bin.n), static_cast<int>(bin.g / bin.n), static_cast<int>(bin.b / bin.n)));
    }
    return colours;
}

// Compares squared RGB distances, which order the colours as real distances would without a root.
// A tie keeps the lower index; an empty list gives 0.
int nearest(const std::vector<QRgb>& colours, QRgb c) {
    int best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const long long dr = qRed(c) - qRed(colours[i]), dg = qGreen(c) - qGreen(colours[i]),
                        db = qBlue(c) - qBlue(colours[i]);
        const long long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) best = static_cast<int>(i), bestDistance = distance;
    }
    return best;
}

}  // namespace

// Works in two layers: the band is painted in true colour and reduced to at most 64 colours, then
// an indexed image gets its shaded rows and the band's pixels are written over the middle ones.
QImage SplashPicture(const char* name, const QImage& emblem, QRgb darkest, QRgb lightest, QRgb ink) {
    constexpr int kWidth = 400, kHeight = 247;
    // The rows' shades take the first entries of the colour table, the band's colours the rest.
    constexpr int kShades = 192, kBandColours = 256 - kShades;
    constexpr int kBandTop = 96, kBandHeight = 56, kEmblemSide = 44, kGap = 12;
    // Runs from `from` at i = 0 to `to` at i = 191. Between 10 and 200, step 96 gives 10 + 96 *
    // 190 / 191 = 105.
    const auto shade = [](int from, int to, int i) { return from + i * (to - from) / (kShades - 1); };
    // All 256 entries exist from the start; those the band leaves unused stay black.
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    for (int i = 0; i < kShades; ++i) {
        colours[i] = qRgb(shade(qRed(darkest), qRed(lightest), i), shade(qGreen(darkest), qGreen(lightest), i),
                          shade(qBlue(darkest), qBlue(lightest), i));
    }
    // The band: the emblem and the name in the suite's font, side by side and centred.
    QImage band(kWidth, kBandHeight, QImage::Format_RGB32);
    band.fill(qRgb(240, 240, 240));
    {
        // The painter lives only in this block, so drawing has ended before bandPalette reads the
        // pixels.
        QPainter painter(&band);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(30);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        painter.setFont(font);
        const QString text = QString::fromUtf8(name);
        const int textWidth = painter.fontMetrics().horizontalAdvance(text);
        const int emblemWidth = emblem.isNull() ? 0 : kEmblemSide + kGap;
        // With an emblem (44 + 12) and a text 144 wide, left is (400 - 56 - 144) / 2 = 100 and the
        // text starts at 156.
        const int left = (kWidth - emblemWidth - textWidth) / 2;
        if (!emblem.isNull())
            painter.drawImage(QRect(left, (kBandHeight - kEmblemSide) / 2, kEmblemSide, kEmblemSide), emblem);
        painter.setPen(QColor(ink));
        painter.drawText(QRect(left + emblemWidth, 0, textWidth + 4, kBandHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    }
    const std::vector<QRgb> bandColours = bandPalette(band, kBandColours);
    for (std::size_t i = 0; i < bandColours.size(); ++i) colours[kShades + static_cast<int>(i)] = bandColours[i];
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    image.setColorTable(colours);
    // Each row is one palette index: row 0 gets 0, row 123 gets 123 * 191 / 246 = 95 and row 246
    // gets 191, the last shade.
    for (int y = 0; y < kHeight; ++y)
        std::fill_n(image.scanLine(y), kWidth, static_cast<uchar>(y * (kShades - 1) / (kHeight - 1)));
    // Replaces rows 96 to 151. At most 64 band colours after the 192 shades keep the index within
    // 255, so it fits a byte.
    for (int y = 0; y < kBandHeight; ++y) {
        uchar* row = image.scanLine(kBandTop + y);
        for (int x = 0; x < kWidth; ++x) row[x] = static_cast<uchar>(kShades + nearest(bandColours, band.pixel(x, y)));
    }
    return image;
}

namespace {

// The state behind the static members of CSplashWnd. `current` does not own the window; Hide and
// the destructor clear it.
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
    // Leaves before the division by the count below and before the header's first four bytes are
    // read.
    if (!count || !bytes || *count == 0 || dib.size() < 4) return colours;
    const uint32_t headerSize = framework::readU32LE(dib.data());
    // A table of 1024 bytes for 256 colours gives 4 bytes an entry; after a 40-byte header, entry
    // 2 then starts at byte 48.
    const uint64_t entrySize = *bytes / *count;
    if (headerSize + *bytes > dib.size()) return colours;
    colours.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t* entry = dib.data() + headerSize + i * entrySize;
        // A DIB stores its colours as blue, green, red, hence the reversed indexes.
        colours.push_back(qRgb(entry[2], entry[1], entry[0]));
    }
    return colours;
}

// Wheel turns, releases and the extra mouse buttons do not count as a press.
bool isPress(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: return true;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        const auto button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    }
    default: return false;
    }
}

}  // namespace

// Takes effect at the next Show; a splash already up keeps the picture and time that Create read.
void CSplashWnd::SetPicture(Picture picture) { state().picture = std::move(picture); }

void CSplashWnd::Enable(bool enable) { state().enabled = enable; }

bool CSplashWnd::IsEnabled() { return state().enabled; }

CSplashWnd* CSplashWnd::Current() { return state().current; }

void CSplashWnd::Show(QWidget* owner) {
    SplashState& s = state();
    if (!s.enabled || s.current || !s.picture.bitmap) return;
    auto* splash = new CSplashWnd(owner);
    // Create can fail only before it shows the window or installs the filter, so a plain delete is
    // enough. `current` is set after success, and events that pass during Create find no splash in
    // PreTranslate.
    if (!splash->Create(s.picture.bitmap())) {
        delete splash;
        return;
    }
    s.current = splash;
    // Paints now instead of queuing a paint event, since the caller may not return to the event
    // loop for a while.
    splash->repaint();
}

bool CSplashWnd::PreTranslate(const QEvent* event) {
    CSplashWnd* splash = state().current;
    if (!splash || !event) return false;
    // Once a timer has fired, Qt's event loop serves the next ones only when nothing else waits: a
    // program busy drawing may go on well past the splash's time without its timer. The time decides.
    if (splash->due_.hasExpired()) {
        // With a time of 750 ms, a click at 300 ms is swallowed below, while one at 800 ms removes
        // the splash here and still reaches its target.
        splash->Hide();
        return false;
    }
    if (!isPress(event)) return false;
    splash->Hide();
    return true;
}

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    // The picture covers the whole window, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keeps the keyboard focus where it was when the splash appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::ArrowCursor);
}

CSplashWnd::~CSplashWnd() {
    // Needed when the splash goes without Hide, for instance when its owner deletes it as a child;
    // otherwise `current` would dangle.
    if (state().current == this) state().current = nullptr;
    // The application object may already be gone when the splash is destroyed.
    if (qApp) qApp->removeEventFilter(this);
    delete image_;
}

bool CSplashWnd::Create(const std::vector<uint8_t>& bitmap) {
    const std::span<const uint8_t> dib(bitmap);
    const std::optional<int32_t> w = DibWidth(dib);
    const std::optional<int32_t> h = DibHeight(dib);
    QImage image = com::imageOfPackedDib(dib);
    if (!w || !h || image.isNull()) return false;
    width_ = *w;
    // A negative height marks a bitmap stored from the top row down; -247 still means 247 rows.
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
    // On a 1920 x 1080 screen at the origin the centre is (959, 539), so a 400 x 247 picture goes
    // to (759, 416). Without a valid area the window is not moved.
    if (area.isValid()) move(area.center() - QPoint(width_ / 2, height_ / 2));

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(state().picture.timeoutMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { Hide(); });
    timer_->start();
    // The same time as the timer's, kept apart so PreTranslate can test it even when the timeout
    // has not been delivered.
    due_ = QDeadlineTimer(state().picture.timeoutMs);

    // A filter on the application object sees events before the filters of their targets, which is
    // how a press in any window reaches PreTranslate.
    qApp->installEventFilter(this);
    QWidget::show();
    raise();
    return true;
}

void CSplashWnd::Hide() {
    // The timer, a press and the deadline can each call this, and hide() and repaint() below can
    // deliver events in turn; only the first call does the work.
    if (hiding_) return;
    hiding_ = true;
    // Cleared before the window is hidden, so events sent meanwhile pass PreTranslate untouched.
    if (state().current == this) state().current = nullptr;
    qApp->removeEventFilter(this);
    if (timer_) timer_->stop();
    hide();
    if (owner_) owner_->window()->repaint();
    // Hide may be running inside this object's own event filter or timer slot, so it must not be
    // deleted on the spot.
    deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_) painter.drawImage(QPoint(0, 0), *image_);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    // Answering true stops the event before its target sees it.
    if (PreTranslate(event)) return true;
    return QWidget::eventFilter(watched, event);
}

}  // namespace torvek
