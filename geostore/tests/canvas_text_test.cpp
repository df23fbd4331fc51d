// Texts drawn from a layout kept by the canvas give the pixels of the painter's own text drawing
// in the measured box, wherever they are drawn and however often.
#include "geostore/drawing/canvas.h"
#include "geostore/tests/gui_application.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using geostore::QPainterCanvas;

// Builds a font description from a face and a height, with defaults of normal weight, upright and
// not underlined; fields not set here keep the values LogicalFont gives them.
LogicalFont font(const char* face, int32_t height, int32_t weight = 400, uint8_t italic = 0, uint8_t underline = 0) {
    LogicalFont f;
    f.faceName = face;
    f.height = height;
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    return f;
}

// The text as the painter draws it itself: laid out afresh in the box the canvas measures.
void drawReference(QImage& image, const LogicalFont& description, const std::string& text, QPoint at, QColor ink,
                   const QRect* clip) {
    QPainter painter(&image);
    // The clip goes on before the fill, so it confines the white ground as well as the glyphs.
    if (clip) painter.setClipRect(*clip);
    const QFont f = CFont(description).toQFont();
    painter.setFont(f);
    const QFontMetrics metrics(f);
    const QString q = QString::fromStdString(text);
    // The box is as wide as the text's advance, not its ink, so slanted glyphs such as those of
    // "fffj" can reach past the white ground.
    const QRect box(at, QSize(metrics.horizontalAdvance(q), metrics.height()));
    // A canvas starts in the opaque background mode, white.
    painter.fillRect(box, Qt::white);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, q);
}

struct TextCase {
    const char* what;
    LogicalFont font;
    std::string text;
    // True expects a count of one layout after all the draws and a shaped value in the prepared
    // text; false expects a count of zero and no shaped value.
    bool laidOutOnce;  // drawn from a kept layout
};

// The last three rows, underlined, trailing space and tab, are the ones expected to go without a
// kept layout; their pixels must match all the same.
std::vector<TextCase> cases() {
    return {
        {"one kanji", font("ＭＳ ゴシック", 12), "東", true},
        {"kanji at 9 px", font("ＭＳ ゴシック", 9), "京", true},
        {"a name in a proportional face", font("ＭＳ Ｐゴシック", -13), "東京都千代田区", true},
        {"bold latin", font("Arial", 15, 700), "Shinjuku 3-chome", true},
        {"italic overhang", font("ＭＳ 明朝", 17, 400, 1), "fffj", true},
        {"half-width kana and digits", font("ＭＳ ゴシック", 11), "ﾄｳｷｮｳ 123", true},
        {"a mark the face lacks", font("ＭＳ 明朝", 14), "東\u2603京", true},
        {"ampersand", font("System", 16), "A&B", true},
        {"large", font("ＭＳ ゴシック", 40, 700), "丸の内", true},
        {"underlined", font("ＭＳ ゴシック", 12, 400, 0, 1), "東京", false},
        {"trailing space", font("ＭＳ ゴシック", 12), "東京 ", false},
        {"tab", font("ＭＳ ゴシック", 12), "a\tb", false},
    };
}

class KeptLayout : public ::testing::TestWithParam<TextCase> {
protected:
    // Qt needs its application object before fonts are used, so it is ensured once ahead of the
    // suite's first case.
    static void SetUpTestSuite() { geostore_testing::ensureGuiApplication(); }
};

// Draws one text at five places through a single canvas, then the same places with the plain
// painter, and compares the two pictures pixel by pixel.
TEST_P(KeptLayout, DrawsThePaintersPixels) {
    const TextCase& t = GetParam();
    // Places on whole pixels, one cut by the picture's edge, one under a clip region.
    const QRect clip(20, 10, 37, 22);
    // The place at x = -5 starts outside the left edge, and the last one starts two pixels left of
    // and above the clip, which begins at (20, 10).
    const struct { QPoint at; bool clipped; } places[] = {{{3, 4}, false}, {{61, 37}, false}, {{-5, 50}, false},
                                                         {{140, 70}, false}, {{18, 8}, true}};
    QImage kept(160, 90, QImage::Format_RGB32), reference(160, 90, QImage::Format_RGB32);
    kept.fill(Qt::white);
    reference.fill(Qt::white);
    // Declared outside the block because the canvas that does the counting is gone before the
    // count is checked.
    size_t laidOut = 0;
    {
        // The inner block ends the painter before the picture is read; the canvas is declared
        // after the painter it uses, so it goes first.
        QPainter painter(&kept);
        QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(kept));
        canvas.selectFont(std::make_shared<CFont>(t.font));
        for (const auto& place : places) {
            // An empty optional lifts the clip, so each place states its own and inherits nothing
            // from the one before.
            canvas.setClipRegion(place.clipped ? std::optional<QRegion>(clip) : std::nullopt);
            // The canvas takes red in the low byte: 0x204060 is red 0x60, green 0x40, blue 0x20,
            // the QColor used for the reference. The ink changes at the last place, so a kept
            // layout must not fix the colour.
            canvas.setTextColor(place.clipped ? 0x0000FFu : 0x204060u);
            canvas.drawText(place.at, t.text);
        }
        laidOut = canvas.laidOutTexts();
    }
    // The order of places is the same as on the canvas, so where boxes overlap the same one ends
    // on top.
    for (const auto& place : places)
        drawReference(reference, t.font, t.text, place.at, place.clipped ? QColor(255, 0, 0) : QColor(0x60, 0x40, 0x20),
                      place.clipped ? &clip : nullptr);
    EXPECT_EQ(laidOut, t.laidOutOnce ? 1u : 0u) << t.what;
    QImage blank(reference.size(), reference.format());
    blank.fill(Qt::white);
    // Two empty pictures would also be equal, so the case stops here if the reference shows no
    // ink.
    ASSERT_NE(reference, blank) << t.what;
    int differing = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) differing += kept.pixel(x, y) != reference.pixel(x, y);
    EXPECT_EQ(differing, 0) << t.what;
    // With DUMP set in the environment, a mismatch saves both pictures and prints the first ten
    // differing pixels.
    if (differing && std::getenv("DUMP")) {
        kept.save(QString("/tmp/mc8_kept_%1.png").arg(t.what));
        reference.save(QString("/tmp/mc8_ref_%1.png").arg(t.what));
        for (int y = 0, shown = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                if (kept.pixel(x, y) != reference.pixel(x, y) && shown++ < 10)
                    printf("%d,%d kept %08x ref %08x\n", x, y, kept.pixel(x, y), reference.pixel(x, y));
    }
}

// A text prepared on one canvas and drawn by others (a map's tiles) gives the pixels each canvas
// draws from the text itself, alone and in copies at once, under a clip and on an opaque ground.
TEST_P(KeptLayout, PreparedOnceDrawsAsTheTextItself) {
    const TextCase& t = GetParam();
    // The first two copies lie one pixel apart, so their boxes overlap and the order of grounds
    // and ink shows in the result.
    const std::vector<QPoint> copies = {{3, 4}, {4, 4}, {61, 37}, {-5, 50}, {140, 70}, {18, 8}};
    const QRect clip(20, 10, 37, 22);
    QImage scratch(8, 8, QImage::Format_RGB32);
    // Declared outside the block: the prepared text has to outlive the canvas and painter that
    // made it.
    QPainterCanvas::PreparedText prepared;
    {
        QPainter painter(&scratch);
        QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(scratch));
        canvas.selectFont(std::make_shared<CFont>(t.font));
        prepared = canvas.prepareText(t.text);
    }
    EXPECT_EQ(prepared.shaped.has_value(), t.laidOutOnce) << t.what;
    for (const bool opaque : {false, true}) {
        QImage fromPrepared(160, 90, QImage::Format_RGB32), fromText(160, 90, QImage::Format_RGB32);
        // Gray rather than white, so that the white ground of the opaque mode can be told from
        // untouched pixels.
        fromPrepared.fill(Qt::gray);
        fromText.fill(Qt::gray);
        for (QImage* image : {&fromPrepared, &fromText}) {
            QPainter painter(image);
            QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(*image));
            // Only the canvas drawing the prepared text is told it is the sole painter, so the
            // comparison also shows that this setting leaves the pixels unchanged.
            canvas.setSolePainter(image == &fromPrepared);
            canvas.selectFont(std::make_shared<CFont>(t.font));
            canvas.setBkMode(opaque ? geostore::kOpaque : geostore::kTransparent);
            canvas.setTextColor(0x204060u);
            if (image == &fromPrepared) {
                canvas.drawPreparedAt(copies, prepared);
                // Set after the copies, so it cuts only the single draw at (25, 12).
                canvas.setClipRegion(QRegion(clip));
                canvas.drawPrepared({25, 12}, prepared);
            } else {
                canvas.drawTextAt(copies, t.text);
                canvas.setClipRegion(QRegion(clip));
                canvas.drawText({25, 12}, t.text);
            }
        }
        QImage blank(fromText.size(), fromText.format());
        blank.fill(Qt::gray);
        ASSERT_NE(fromText, blank) << t.what;
        EXPECT_EQ(fromPrepared, fromText) << t.what << (opaque ? " on an opaque ground" : "");
    }
}

// Cases are named by index because GoogleTest names may not contain the blanks and punctuation
// found in the descriptions.
INSTANTIATE_TEST_SUITE_P(Canvas, KeptLayout, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Measuring and drawing in several fonts keeps one layout per font and text.
TEST(CanvasText, OneLayoutPerFontAndText) {
    geostore_testing::ensureGuiApplication();
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(image));
    for (int round = 0; round < 3; ++round) {
        for (int32_t height : {10, 12}) {
            // Each round makes new font objects, so a layout can be found again only by what the
            // font describes, not by the object's identity.
            canvas.selectFont(std::make_shared<CFont>(font("ＭＳ ゴシック", height)));
            for (const char* text : {"東", "京", "都"}) canvas.drawText({round * 10, height}, text);
        }
    }
    // Two heights times three texts make 6; without reuse the three rounds would have laid out 18.
    EXPECT_EQ(canvas.laidOutTexts(), 6u);
}

}  // namespace
