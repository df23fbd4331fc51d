#include "desktop/linkopen/link_open_dialog.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/linkopen/link_open.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/module_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/widget_ids.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace linkopen {
namespace {

struct Choice {
    int id;
    const char* text;
    const char* value;
    bool enabled;
};
constexpr std::array<Choice, 3> kChoices{{
    {1000, "Torvek", "Torvek", true},
    {1001, "Torvek Web", "TorvekWeb", true},
    {1002, "Internet Torvek !?", "INetTorvek", false},
}};

const Choice* choiceOf(int id) {
    for (const Choice& c : kChoices)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The suite's icon at `side` pixels with an orange disc in its lower right corner that holds a white
// arrow pointing out of it.
QImage programImage(int side) {
    QImage image = art::applicationIcon(side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    const QRectF disc(s * 0.44, s * 0.44, s * 0.54, s * 0.54);
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::max(1.0, s / 24)));
    p.setBrush(QColor(0xe8, 0x7a, 0x00));
    p.drawEllipse(disc);
    const QPointF from(disc.left() + disc.width() * 0.28, disc.bottom() - disc.height() * 0.28);
    const QPointF to(disc.right() - disc.width() * 0.3, disc.top() + disc.height() * 0.3);
    const qreal head = disc.width() * 0.26;
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(from, to);
    QPainterPath tip;
    tip.moveTo(to.x() - head, to.y());
    tip.lineTo(to);
    tip.lineTo(to.x(), to.y() + head);
    p.drawPath(tip);
    return image;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int side : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(programImage(side)));
    return icon;
}

CLinkOpenDialog::CLinkOpenDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("LinkOpen"));
    setObjectName(QStringLiteral("LinkOpenDialog"));
    setWindowIcon(ProgramIcon());
    QFont dialogFont(QStringLiteral("ＭＳ Ｐゴシック"));
    dialogFont.setPointSize(9);
    setFont(dialogFont);

    auto* text = new QLabel(QStringLiteral("tk:プロトコルのヘルパアプリケーションを、選択してください。"), this);
    auto* group = new QGroupBox(QStringLiteral("アプリケーション名"), this);
    auto* groupLayout = new QVBoxLayout(group);
    choices_ = new QButtonGroup(this);
    for (const Choice& c : kChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(c.text), group);
        button->setObjectName(QString::number(c.id));
        button->setEnabled(c.enabled);
        choices_->addButton(button, c.id);
        groupLayout->addWidget(button);
    }
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("IDOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("IDCANCEL"));
    // The About command of the system menu: a desktop's window menu takes no items, so it is a button.
    about_ = new QPushButton(QStringLiteral("LinkOpen のﾊﾞｰｼﾞｮﾝ情報(&A)..."), this);
    about_->setObjectName(QStringLiteral("About"));
    about_->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(group, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(body);
    layout->addWidget(about_, 0, Qt::AlignLeft);

    // The stored choice's button. Nothing stored (a fresh home) checks the program links open then,
    // as the launch table has it; a value without a button (one another program wrote) checks none.
    std::string stored = ReadStoredChoice();
    if (stored.empty())
        if (const LaunchRow* row = FindLaunchRow(stored)) stored = row->value;
    for (const Choice& c : kChoices)
        if (stored == c.value)
            choices_->button(c.id)->setChecked(true);
    // OK stores the checked choice: with none checked there is nothing to store, and the button says so.
    ok_->setEnabled(choices_->checkedId() != -1);
    connect(choices_, &QButtonGroup::idToggled, this, [this] { ok_->setEnabled(choices_->checkedId() != -1); });

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(about_, &QPushButton::clicked, this, [this] { OnAbout(); });
}

std::string CLinkOpenDialog::CheckedValue() const {
    const Choice* c = choiceOf(choices_->checkedId());
    return c ? c->value : std::string();
}

QRadioButton* CLinkOpenDialog::RadioButton(int id) const {
    return static_cast<QRadioButton*>(choices_->button(id));
}

void CLinkOpenDialog::OnOK() {
    const std::string value = CheckedValue();
    if (value.empty())
        return;
    // A choice that was not stored is not taken: the user hears why, and may make room and press
    // OK again, or cancel.
    std::string failure;
    if (!WriteStoredChoice(value, &failure)) {
        ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    accept();
}

void CLinkOpenDialog::OnAbout() {
    com::Ptr<appservices::IAboutDialog> about = com::tryCreateInstance<appservices::IAboutDialog>(kAboutProgId);
    if (!about) {
        ui::messageBox(kNoAboutText);
        return;
    }
    try {
        com::VARIANT_BOOL shown = com::VARIANT_FALSE;
        // The box's own answer is not looked at; only an error is.
        if (com::FAILED(about->Show(ui::widgetId(this), com::enterProgram(), &shown)))
            ui::messageBox(kAboutFailedText);
    } catch (...) {
        ui::messageBox(kAboutFailedText);
    }
}

void CLinkOpenDialog::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QSize size(32, 32);
    windowIcon().paint(&p, QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

}  // namespace linkopen
