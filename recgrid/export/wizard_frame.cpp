/*
 * Supplies the look and the common controls of a record wizard, while the caller keeps its pages
 * and their logic. SetUpRecordWizard dresses a QWizard once and keeps its caption in step with the
 * current page. The two Add functions append to a page's layout and return the control the caller
 * goes on to read or fill.
 */
#include "recgrid/export/wizard_frame.h"

#include "platform/ui/read_only_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

namespace recgrid {
namespace {

// A plain gradient with a folded sheet; an import's has an arrow into the sheet.
QPixmap wizardPicture(WizardDirection direction) {
    QPixmap picture(129, 210);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    // The export wizard test looks for dark blue in the top 60 rows (blue over 120, red under 80).
    // At row 60 this gradient is still near red 58, blue 165.
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    gradient.setColorAt(1, QColor(0x7f, 0xb2, 0xe5));
    painter.fillRect(picture.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.setPen(QColor(0x10, 0x30, 0x60));
    painter.drawRect(34, 60, 60, 80);
    painter.drawLine(44, 80, 84, 80);
    painter.drawLine(44, 95, 84, 95);
    painter.drawLine(44, 110, 74, 110);
    if (direction == WizardDirection::Import) {
        // The arrow stands on the sheet's middle, 34 + 60 / 2 = 64, with its tip 5 pixels above
        // the top edge at 60.
        painter.drawLine(64, 30, 64, 55);
        painter.drawLine(56, 47, 64, 55);
        painter.drawLine(72, 47, 64, 55);
    }
    return picture;
}

}  // namespace

void SetUpRecordWizard(QWizard& wizard, WizardDirection direction) {
    wizard.setWindowTitle("Wizard");
    wizard.setWizardStyle(QWizard::ClassicStyle);
    wizard.setPixmap(QWizard::WatermarkPixmap, wizardPicture(direction));
    wizard.setOption(QWizard::HaveHelpButton, false);
    QFont pageFont(QString::fromUtf8("ＭＳ Ｐゴシック"));
    pageFont.setPointSize(9);
    wizard.setFont(pageFont);
    QObject::connect(&wizard, &QWizard::currentIdChanged, &wizard, [&wizard](int id) {
        // The page is looked up at each change, so pages added after this call get their captions
        // too. An id without a page, such as -1, leaves the caption alone.
        if (QWizardPage* p = wizard.page(id)) wizard.setWindowTitle(p->title());
    });
}

QListWidget* AddChoiceList(QVBoxLayout& layout, const char* label) {
    auto* caption = new QLabel(QString::fromUtf8(label));
    auto* list = new QListWidget;
    caption->setBuddy(list);
    layout.addWidget(caption);
    layout.addWidget(list);
    return list;
}

QLineEdit* AddFileRow(QVBoxLayout& layout, const char* label, std::function<void()> browse) {
    auto* caption = new QLabel(QString::fromUtf8(label));
    auto* row = new QHBoxLayout;
    auto* path = new QLineEdit;
    ui::setReadOnlyLook(*path);
    caption->setBuddy(path);
    auto* button = new QPushButton(QString::fromUtf8("参照..."));
    // With the path box as context, the connection ends when that box is destroyed.
    QObject::connect(button, &QPushButton::clicked, path, std::move(browse));
    row->addWidget(path);
    row->addWidget(button);
    layout.addWidget(caption);
    layout.addLayout(row);
    return path;
}

QFont ListFont() {
    QFont font(QString::fromUtf8("ＭＳ ゴシック"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace recgrid
