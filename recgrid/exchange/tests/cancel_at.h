#pragma once
// Presses the conversion progress window's Cancel button with the mouse once its percentage, while
// spots are converted, reaches the given one; until then it looks again at each turn of the event
// loop the run lets through. Shared by the export and import engines' cancel tests.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace recgrid_test {

struct CancelAt {
    int percent;
    std::function<int()> done;  // spots written or stored so far
    int doneAtClick = -1;
    int seenPercent = -1;
    void arm() {
        QTimer::singleShot(0, [this] {
            QWidget* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "ConvertProgress" && w->isVisible()) window = w;
            auto* shown = window ? window->findChild<QLabel*>("Percent") : nullptr;
            auto* line = window ? window->findChild<QLabel*>("Text") : nullptr;
            auto* cancel = window ? window->findChild<QPushButton*>("Cancel") : nullptr;
            const int now = shown ? shown->text().chopped(1).toInt() : -1;
            // Only while spots are converted: a database target first shows its creation at 100%.
            if (!shown || !line || !cancel || !line->text().contains(QStringLiteral("スポット変換中")) ||
                now < percent || now == 100) {
                arm();
                return;
            }
            seenPercent = now;
            doneAtClick = done();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
    }
};

}  // namespace recgrid_test
