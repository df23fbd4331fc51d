/*
 * Places a text in a band above or below the printed page. Both routines save the painter, set the
 * shared font, derive the band from its line height, draw and restore, so the caller's font
 * survives.
 */
#include "cardkit/page_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace cardkit {

namespace {

constexpr const char* kPageTextFace = "ＭＳ ゴシック";
constexpr int kPageTextPoints = 10;

// The font of 10 points in card units (1/100 inch), and its line height in the same units.
QFont pageFont() {
    QFont font(QString::fromUtf8(kPageTextFace));
    // Integer arithmetic: 10 * 100 / 72 gives 13 units.
    font.setPixelSize(kPageTextPoints * 100 / 72);
    return font;
}

void drawBand(QPainter& painter, const CRect& band, const std::string& text, int align) {
    const int flags = Qt::AlignTop | Qt::TextExpandTabs |
                      (align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(QRect(band.left, band.top, band.Width(), band.Height()), flags, QString::fromStdString(text));
}

}  // namespace

void PrintPageHeader(QPainter& painter, const CRect& page, const std::string& text, int align) {
    painter.save();
    painter.setFont(pageFont());
    const int h = QFontMetrics(painter.font()).height();
    // With a line height of 14 the band starts 21 units above the page.
    drawBand(painter, CRect(page.left, page.top - 3 * h / 2, page.right, page.bottom), text, align);
    painter.restore();
}

void PrintPageFooter(QPainter& painter, const CRect& page, const std::string& text, int align) {
    painter.save();
    painter.setFont(pageFont());
    const int h = QFontMetrics(painter.font()).height();
    // With a line height of 14 the band runs from 4 to 28 units below the page.
    drawBand(painter, CRect(page.left, page.bottom + h / 3, page.right, page.bottom + 2 * h), text, align);
    painter.restore();
}

}  // namespace cardkit
