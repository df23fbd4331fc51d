// The static edge over a plain window that paints its own face and holds a child, and on a frame.
#include "platform/ui/static_edge.h"
#include "ui_app.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ui_testing::app;

// Paints its whole face, as a control's window does.
class FaceWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(10, 200, 10)); }
};

// The expected layout is for a 40 by 30 window: shadow along row 0 and column 0, light along row
// 29 and column 39, with the face and the child inside.
TEST(StaticEdge, ShadowAtTopAndLeftLightAtBottomAndRightAroundWhatTheWindowHolds) {
    app();
    FaceWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(&window);
    layout->addWidget(child);
    window.resize(40, 30);
    ui::setStaticEdge(window);
    ui::setStaticEdge(window);  // once is enough
    window.show();
    EXPECT_TRUE(ui::hasStaticEdge(window));
    // One pixel goes on each side, so 40 by 30 leaves 38 by 28 at (1, 1) although the layout's
    // margins are zero. An edge added twice would have left 36 by 26 at (2, 2).
    EXPECT_EQ(child->geometry(), QRect(1, 1, 38, 28));

    const QImage image = window.grab().toImage();
    const QColor shadow = window.palette().color(QPalette::Dark), light = window.palette().color(QPalette::Light);
    const QColor face(10, 200, 10);
    // The light strips own the two shared corners, (39, 0) and (0, 29), so the shadow stops one
    // pixel short, at (38, 0) and (0, 28).
    struct Pixel {
        QPoint at;
        QColor colour;
    } pixels[] = {
        {{0, 0}, shadow},  {{20, 0}, shadow}, {{0, 15}, shadow}, {{38, 0}, shadow}, {{0, 28}, shadow},
        {{39, 0}, light},  {{39, 15}, light}, {{20, 29}, light}, {{0, 29}, light},  {{39, 29}, light},
        {{1, 1}, face},    {{38, 28}, face},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(image.pixel(p.at), p.colour.rgb()) << p.at.x() << "," << p.at.y();

    QWidget plain;
    EXPECT_FALSE(ui::hasStaticEdge(plain));
    QFrame frame;
    // A frame gets the edge through its own frame style, so the style is checked instead of
    // pixels.
    ui::setStaticEdge(frame);
    EXPECT_TRUE(ui::hasStaticEdge(frame));
    EXPECT_EQ(frame.frameShape(), QFrame::Panel);
    EXPECT_EQ(frame.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(frame.frameWidth(), 1);
}

}  // namespace
