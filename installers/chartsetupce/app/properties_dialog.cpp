#include "installers/chartsetupce/app/properties_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace chartsetupce {

CMapPropertiesDialog::CMapPropertiesDialog(QWidget* parent)
    : QDialog(parent), title_(new QLineEdit(this)), information_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("地図のプロパティ"));
    title_->setReadOnly(true);
    title_->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("タイトル:"), title_);
    form->addRow(QStringLiteral("情報:"), information_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CMapPropertiesDialog::SetContent(const std::string& title, const std::string& information) {
    title_->setText(QString::fromStdString(title).left(255));
    information_->setText(QString::fromStdString(information));
}

QString CMapPropertiesDialog::Title() const { return title_->text(); }
QString CMapPropertiesDialog::Information() const { return information_->text(); }

}  // namespace chartsetupce
